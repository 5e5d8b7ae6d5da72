/*
 * Turns a descriptor's characters into commands and a command's values into strings, lists and
 * numbers. LoadDescriptor drops comments and indentation and gathers text in m_currentCommand; at
 * a command's end EndCommand has Tokenize build a value tree and passes it to HandleCommand. The
 * handler can then call the DataTo functions, which look names up through GetDefine. Errors go
 * through SetError, which keeps the first, and EndCommand checks for one even after a handler
 * succeeds, so a failed lookup stops the load too.
 */
#include "data/DescParser.h"

#include "core/DebugLog.h"
#include "core/StringUtil.h"

namespace {

// Deeper nesting than any descriptor needs; the limit keeps the recursive value operations (copy,
// destruction, printing) far from the stack's end whatever the file holds.
constexpr int kMaxListDepth = 256;

bool IsQuote(wchar_t c) { return c == L'\'' || c == L'"'; }

}  // namespace

DescParser::DescParser() = default;
DescParser::~DescParser() = default;

// The lookup ignores case because the key is upper-cased here; whoever fills m_defines must store
// upper-cased keys. The element still belongs to the table, so a caller that keeps the value must
// duplicate it.
DataElement* DescParser::GetDefine(const std::wstring& name) {
    auto it = m_defines.find(ToUpperWide(name));
    return it == m_defines.end() ? nullptr : it->second.get();
}

// Only the first character counts, so 12pt and -x are literals as well. DereferenceList asks this
// before it looks at the defines, so a define with such a name is never found there.
bool DescParser::IsImmediate(const std::wstring& text) {
    if (text.empty()) return false;
    wchar_t c = text[0];
    return (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || IsQuote(c);
}

std::wstring DescParser::Unquote(const std::wstring& text) {
    if (text.empty() || !IsQuote(text[0])) return text;
    // The first character fixes which kind of quote is removed; the other kind is ordinary text.
    // In "a""b" the outer marks have no equal neighbour and vanish, while the inner pair is
    // written once, giving a"b.
    const wchar_t quote = text[0];
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != quote) {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
            out += quote;
            ++i;
        }
    }
    return out;
}

// Lists print recursively with their nesting kept, such as (a, b, (c, d)); an empty list gives ()
// and null gives an empty string. Texts are printed as stored, without resolving names.
std::wstring DescParser::DataToString(const DataElement* value) {
    if (!value) return std::wstring();
    if (!value->IsList()) return static_cast<const SingleDataElement*>(value)->m_string;
    std::wstring out = L"(";
    bool first = true;
    for (const auto& element : static_cast<const ListDataElement*>(value)->m_elements) {
        if (!first) out += L", ";
        first = false;
        out += DataToString(element.get());
    }
    out += L")";
    return out;
}

// Only records the error; the log line is written by EndCommand once the handler has returned.
void DescParser::RecordDereferenceError(const std::wstring& name) {
    SetError(L"Unable to Dereference \"" + name + L"\"");
}

// The result is built apart and moved into out at the end, so a failure at any depth leaves out as
// it was, and in and out may be the same list.
bool DescParser::DereferenceList(const ListDataElement& in, ListDataElement& out) {
    std::vector<std::unique_ptr<DataElement>> result;
    result.reserve(in.m_elements.size());
    for (const auto& element : in.m_elements) {
        if (element->IsList()) {
            auto sublist = std::make_unique<ListDataElement>();
            if (!DereferenceList(*static_cast<const ListDataElement*>(element.get()), *sublist)) return false;
            result.push_back(std::move(sublist));
            continue;
        }
        const std::wstring& text = static_cast<const SingleDataElement*>(element.get())->m_string;
        if (IsImmediate(text)) {
            result.push_back(std::make_unique<SingleDataElement>(Unquote(text)));
        } else if (DataElement* defined = GetDefine(text)) {
            // The defined value goes in as it stands: names inside it are not looked up again, so
            // a define that mentions itself cannot cause endless recursion.
            result.push_back(defined->Duplicate());
        } else {
            RecordDereferenceError(text);
            return false;
        }
    }
    out.m_elements = std::move(result);
    return true;
}

// Unlike DereferenceList, an unknown name is no error here: it stands for itself. A define is
// tried first, even for a literal, and one that holds a list is passed over in favour of the text.
// Null or a list gives false with no error recorded.
bool DescParser::DataToStringValue(const DataElement* value, std::wstring& out) {
    if (!value || value->IsList()) return false;
    const std::wstring& text = static_cast<const SingleDataElement*>(value)->m_string;
    DataElement* defined = GetDefine(text);
    if (defined && !defined->IsList()) out = static_cast<const SingleDataElement*>(defined)->m_string;
    else out = Unquote(text);
    return true;
}

// Accepts a list or the name of a list, but no nested lists. As in DataToFloatVector, out changes
// only when every element has been converted.
bool DescParser::DataToStringVector(const DataElement* value, std::vector<std::wstring>& out) {
    ListDataElement list;
    if (!DataToList(value, list)) return false;
    std::vector<std::wstring> strings;
    strings.reserve(list.m_elements.size());
    for (const auto& element : list.m_elements) {
        if (element->IsList()) return false;
        strings.push_back(Unquote(static_cast<const SingleDataElement*>(element.get())->m_string));
    }
    out = std::move(strings);
    return true;
}

// A list written in place has its names resolved; a name must stand for a defined list, which is
// taken as stored. An unknown name records an error, while a define that is not a list only
// returns false.
bool DescParser::DataToList(const DataElement* value, ListDataElement& out) {
    if (!value) return false;
    if (value->IsList()) return DereferenceList(*static_cast<const ListDataElement*>(value), out);
    const std::wstring& name = static_cast<const SingleDataElement*>(value)->m_string;
    DataElement* defined = GetDefine(name);
    if (!defined) {
        RecordDereferenceError(name);
        return false;
    }
    if (!defined->IsList()) return false;
    out = *static_cast<const ListDataElement*>(defined);
    return true;
}

bool DescParser::DataToFloatVector(const DataElement* value, std::vector<float>& out) {
    std::vector<std::wstring> strings;
    if (!DataToStringVector(value, strings)) return false;
    std::vector<float> numbers(strings.size());
    for (size_t i = 0; i < strings.size(); ++i) {
        if (!ParseFloatWide(strings[i], numbers[i])) return false;
    }
    out = std::move(numbers);
    return true;
}

bool DescParser::LoadDescriptor(const std::string& path) {
    if (!OpenFile(path)) return false;
    m_currentCommand.clear();

    bool atLineStart = true;
    bool leadingWhiteSpace = false;
    bool inComment = false;
    bool inSingle = false;
    bool inDouble = false;
    bool escapePending = false;
    wchar_t c;
    while (GetChar(c)) {
        // Dropping carriage returns makes files with either line ending read alike.
        if (c == L'\r') continue;
        if (atLineStart) {
            if (c == L' ' || c == L'\t') {
                leadingWhiteSpace = true;
                continue;
            }
            if (c == L'\n') continue;
            // This comes before the character is stored, so it begins the next command. It also
            // comes before the comment test, so an unindented # line ends the pending command too.
            if ((m_cmdMode & kLineStartEndsCommand) && !leadingWhiteSpace && !m_currentCommand.empty()) {
                if (!EndCommand()) return false;
            }
            atLineStart = false;
            if (c == L'#') {
                inComment = true;
                continue;
            }
        }
        if (c == L'\n') {
            if (inComment) inComment = false;
            else m_currentCommand += c;
            atLineStart = true;
            leadingWhiteSpace = false;
            continue;
        }
        if (inComment) continue;
        if (escapePending) {
            // The backslash stays in the command for Tokenize to remove. Here the pair is only
            // passed over, so that in 'a\'b;c' the middle quote does not close the string and the
            // semicolon does not end the command.
            m_currentCommand += L'\\';
            m_currentCommand += c;
            escapePending = false;
            continue;
        }
        if (c == L'\\' && (inSingle || inDouble)) {
            escapePending = true;
            continue;
        }
        // Inside one kind of quote the other kind is plain text, so "it's" opens and closes just
        // once.
        if (c == L'\'' && !inDouble) inSingle = !inSingle;
        else if (c == L'"' && !inSingle) inDouble = !inDouble;
        else if (c == L';' && (m_cmdMode & kSemicolonEndsCommand) && !inSingle && !inDouble) {
            if (!EndCommand()) return false;
            continue;
        }
        m_currentCommand += c;
    }
    // A decoding error is not the end of the file: the command it cut short is not run and the
    // load fails.
    if (HasError()) {
        m_currentCommand.clear();
        ReportError();
        return false;
    }
    if (escapePending) m_currentCommand += L'\\';
    // The last command needs no terminator; an open quote or list is found by Tokenize.
    return EndCommand();
}

bool DescParser::EndCommand() {
    // Nothing gathered is a success, so a doubled semicolon or an empty file does no harm.
    if (m_currentCommand.empty()) return true;
    ListDataElement command;
    size_t pos = 0;
    const bool tokenized = Tokenize(command, false, pos, 0);
    // Tokenize reads this string by reference, so it is cleared only afterwards, and before any
    // return so that the next command starts empty.
    m_currentCommand.clear();
    if (!tokenized) {
        ReportError();
        return false;
    }
    // Text made only of blanks, newlines or commas gives no elements and is skipped.
    if (command.m_elements.empty()) return true;
    if (command.m_elements.front()->IsList()) {
        SetError(L"Missing Command");
        ReportError();
        return false;
    }
    if (!HandleCommand(command)) return false;
    // An error a helper recorded that the handler let pass still ends the load: the reader stops
    // at its first error, and a later decoding error must not be taken for the end of the file.
    if (HasError()) {
        ReportError();
        return false;
    }
    return true;
}

// Each nested call shares pos and returns just past its closing parenthesis, where the caller goes
// on. Quotes stay in the tokens, because IsImmediate and Unquote need them later. For example,
// size (1, 'a b') gives size and a list of 1 and 'a b'.
bool DescParser::Tokenize(ListDataElement& list, bool insideList, size_t& pos, int depth) {
    const std::wstring& text = m_currentCommand;
    SingleDataElement* token = nullptr;
    bool inSingle = false;
    bool inDouble = false;
    auto store = [&](wchar_t ch) {
        if (!token) {
            auto element = std::make_unique<SingleDataElement>();
            // The raw pointer stays valid when the vector grows, since the vector holds pointers
            // to the elements. Null means that the next stored character starts a new element.
            token = element.get();
            list.m_elements.push_back(std::move(element));
        }
        token->m_string += ch;
    };
    while (pos < text.size()) {
        wchar_t c = text[pos++];
        const bool quoted = inSingle || inDouble;
        // Commas count as blanks, so a,,b gives two elements and no empty one between them.
        if (!quoted && (c == L' ' || c == L'\t' || c == L'\n' || c == L',')) {
            token = nullptr;
        } else if (c == L'\\') {
            // An escaped character is stored without being examined, so an escaped blank or
            // parenthesis becomes part of the token.
            if (pos < text.size()) store(text[pos++]);
        } else if (c == L'\'' && !inDouble) {
            inSingle = !inSingle;
            store(c);
        } else if (c == L'"' && !inSingle) {
            inDouble = !inDouble;
            store(c);
        } else if (quoted) {
            store(c);
        } else if (c == L'(') {
            // A list must be separated from a token before it: a(b) is refused, a (b) is accepted.
            if (token) {
                SetError(L"Unexpected List Start");
                return false;
            }
            // The command itself is depth 0, so 256 lists may be nested and the next one is
            // refused.
            if (depth >= kMaxListDepth) {
                SetError(L"Lists Nested Too Deeply");
                return false;
            }
            auto sublist = std::make_unique<ListDataElement>();
            ListDataElement* inner = sublist.get();
            list.m_elements.push_back(std::move(sublist));
            if (!Tokenize(*inner, true, pos, depth + 1)) return false;
        } else if (c == L')') {
            if (insideList) return true;
            SetError(L"Unexpected List End");
            return false;
        } else {
            store(c);
        }
    }
    // Quotes are tested first because an unclosed quote swallows the closing parenthesis, which
    // would otherwise be reported as an open list.
    if (inSingle) SetError(L"Unterminated Single Quotes");
    else if (inDouble) SetError(L"Unterminated Double Quotes");
    else if (insideList) SetError(L"Unterminated List");
    else return true;
    return false;
}

// A file that cannot be read as a descriptor ends its load with a line in the debug log, not a box:
// the descriptor's font does not load, and the program goes on without it.
void DescParser::ReportError() {
    std::wstring message = GetErrorText();
    // This is the line the reader has reached, which can lie after the command's own when the
    // start of a new line ended it.
    if (GetLineNumber() > 0) message += L" on Line " + std::to_wstring(GetLineNumber());
    if (!GetFileName().empty()) message += L" in File '" + NarrowToWide(GetFileName()) + L"'";
    WriteLogLine(message, true);
}
