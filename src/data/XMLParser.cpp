/*
 * Splits a stream of characters into XML items, one per call, using the type of the item so far as
 * the main state. ReadItem gathers the characters, and the two Finish methods complete a tag and
 * keep the path of open elements, which is one shared text plus the length that is still open. A
 * self-closing tag comes out as a start item, with its end tag pushed back into the input for the
 * next call. A false result means the end of input, a requested stop or an error.
 */
#include "data/XMLParser.h"

#include "core/StringUtil.h"

namespace {

void DecodeEntitiesInPlace(std::wstring& text) {
    if (text.find(L'&') != std::wstring::npos) text = DecodeXmlEntities(text);
}

bool IsTagSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

bool IsInstructionSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');  // tab, LF, VT, FF, CR
}

// The characters outside quotes that end a name or a word of text: spaces and control characters,
// the tag marks and the quote.
bool EndsWord(unsigned c) { return c <= 0x20 || c == '<' || c == '>' || c == '"'; }
bool EndsAttributeName(unsigned c) { return EndsWord(c) || c == '='; }
bool EndsQuote(unsigned c) { return c == '"'; }

// Characters read between two looks at the stop flag.
constexpr int kStopCheckInterval = 4096;

}  // namespace

void XMLParser::Reset() {
    EncodingParser::Reset();
    // Only the length goes to zero; the next start tag deals with the text left behind it.
    m_pathLength = 0;
    m_stopped = false;
}

bool XMLParser::NextElement(XMLElement& element) {
    for (;;) {
        if (!ReadItem(element)) return false;
        // Decoded only now, after the path has taken or matched the name as written, so both tags
        // of an element are compared in their raw form.
        DecodeEntitiesInPlace(element.name);
        if (element.type != XMLElement::kComment || m_keepComments) return true;
    }
}

void XMLParser::FlushAttribute(XMLElement& element) {
    // Decoding waits until the attribute has been split off, so an encoded quote or space in a
    // value cannot end it.
    DecodeEntitiesInPlace(m_attributeName);
    DecodeEntitiesInPlace(m_attributeValue);
    element.AddAttribute(m_attributeName, m_attributeValue);
    m_attributeName.clear();
    m_attributeValue.clear();
}

bool XMLParser::StopRequested() {
    // A stop, once seen, holds until Reset, even if the flag is lowered in the meantime.
    if (m_stopped) return true;
    m_stopCountdown = kStopCheckInterval;
    m_stopped = m_stopFlag && m_stopFlag->load(std::memory_order_relaxed);
    return m_stopped;
}

bool XMLParser::ReadItem(XMLElement& element) {
    element.Clear();
    if (StopRequested()) return false;
    // Taken before this item changes the path: in <a><b></b></a> the start of b has the section
    // "a" and its end has "a/b".
    element.section.Assign(m_pathText, m_pathLength);
    m_attributeName.clear();
    m_attributeValue.clear();
    bool inQuote = false;
    bool pendingSpace = false;
    bool attributeStarted = false;
    bool equalsSeen = false;
    // Tells a finished empty value, as in a="", from a value that has not begun, as after a= and a
    // space.
    bool quoteClosed = false;

    for (;;) {
        if (--m_stopCountdown <= 0 && StopRequested()) return false;
        wchar_t c;
        if (!GetChar(c)) {
            // An item in progress is lost; elements left open at the end are not an error.
            if (element.type != XMLElement::kNone) SetError(L"Unexpected End of File");
            return false;
        }
        const int type = element.type;

        if (type == XMLElement::kComment) {
            std::wstring& body = element.body;
            body += c;
            size_t n = body.size();
            // The three closing characters have been gathered with the text and are cut off again.
            // For <!-- x --> the body is "x " because the space that turned the item into a
            // comment was not stored.
            if (c == L'>' && n >= 3 && body[n - 2] == L'-' && body[n - 3] == L'-') {
                body.resize(n - 3);
                return true;
            }
            continue;
        }
        if (type == XMLElement::kInstruction) {
            // The first space switches from name to body for good and is itself kept: <?xml
            // version="1.0"?> gives the name "xml" and a body that starts with a space.
            std::wstring& target =
                (!element.body.empty() || IsInstructionSpace(c)) ? element.body : element.name;
            target += c;
            size_t n = target.size();
            if (c == L'>' && n >= 2 && target[n - 2] == L'?') {
                target.resize(n - 2);
                return true;
            }
            continue;
        }

        // Characters between quotes skip the checks for tag marks, spaces and control characters
        // below. In a tag the quotes themselves are dropped; elsewhere they are stored as text.
        bool store = inQuote;
        if (c == L'"') {
            inQuote = !inQuote;
            if (!inQuote) quoteClosed = true;
            if (type == XMLElement::kStart || type == XMLElement::kEnd) continue;
            store = true;
        }
        if (!store) {
            if (c == L'<') {
                if (type == XMLElement::kText) {
                    // The mark belongs to the next item, so it is given back for the next call to
                    // read.
                    PushBack(c);
                    return true;
                }
                if (type == XMLElement::kNone) {
                    element.type = XMLElement::kStart;
                    continue;
                }
                SetError(L"Unexpected '<'");
                return false;
            }
            if (c == L'>') {
                if (type == XMLElement::kStart) return FinishStartTag(element);
                if (type == XMLElement::kEnd) return FinishEndTag(element);
                SetError(L"Unexpected '>'");
                return false;
            }
            // A slash or question mark has this meaning only before the name has begun; in <a/>
            // the slash joins the name and FinishStartTag deals with it.
            if (type == XMLElement::kStart && element.name.empty()) {
                if (c == L'/') {
                    element.type = XMLElement::kEnd;
                    continue;
                }
                if (c == L'?') {
                    element.type = XMLElement::kInstruction;
                    continue;
                }
            }
            if (IsTagSpace(c)) {
                // A space is only remembered, and is written when another character follows.
                // Leading and trailing spaces thus vanish and "a  b " becomes "a b"; white space
                // between tags makes no item at all.
                if (!element.name.empty()) pendingSpace = true;
                if (type == XMLElement::kStart && element.name.size() == 3 && element.name[0] == L'!' &&
                    element.name[1] == L'-' && element.name[2] == L'-')
                    element.type = XMLElement::kComment;
                continue;
            }
            if (c < 0x20) {
                SetError(L"Illegal Character");
                return false;
            }
        }

        // Store the character.
        if (type == XMLElement::kNone) element.type = XMLElement::kText;
        // Tests element.type, not the copy in type, because the line above may just have turned
        // the item into a text.
        if (element.type != XMLElement::kStart) {
            if (pendingSpace) {
                element.name += L' ';
                pendingSpace = false;
            }
            element.name += c;
            // The rest of a word takes the same way: read at once.
            if (!inQuote) TakeRun(element.name, EndsWord);
            continue;
        }
        // The character after a space decides what the space meant. After the element name it
        // begins the first attribute; in a= "1" it merely precedes the value; in a="1" b it ends
        // the attribute a, which is flushed before b is stored.
        if (pendingSpace) {
            if (!attributeStarted) {
                attributeStarted = true;
                equalsSeen = false;
            } else if (!equalsSeen && c == L'=') {
                // "name =value": the '=' still belongs to the attribute being built.
            } else if (!equalsSeen || !m_attributeValue.empty() || quoteClosed) {
                FlushAttribute(element);
                equalsSeen = false;
            }
            pendingSpace = false;
        }
        if (!attributeStarted) {
            element.name += c;
            if (!inQuote) TakeRun(element.name, EndsWord);
        } else if (c == L'=' && !equalsSeen) {
            // Only the first '=' divides the attribute: a=b=c has the value "b=c".
            equalsSeen = true;
            quoteClosed = false;
        } else if (equalsSeen) {
            m_attributeValue += c;
            if (inQuote)
                TakeRun(m_attributeValue, EndsQuote);
            else
                TakeRun(m_attributeValue, EndsWord);
        } else {
            m_attributeName += c;
            if (!inQuote) TakeRun(m_attributeName, EndsAttributeName);
        }
    }
}

bool XMLParser::FinishStartTag(XMLElement& element) {
    bool selfClosing = false;
    bool flushed = false;
    if (m_attributeName.size() == 1 && m_attributeName[0] == L'/') {
        // "<a />": the slash closes the element; it is no attribute.
        selfClosing = true;
        m_attributeName.clear();
        m_attributeValue.clear();
    } else {
        // No space followed the last attribute, so it is still waiting to be stored.
        if (!m_attributeName.empty()) {
            // FlushAttribute clears the name, and the map is keyed by the decoded form, so a
            // decoded copy is kept for the lookup below.
            m_flushedName = m_attributeName;
            DecodeEntitiesInPlace(m_flushedName);
            FlushAttribute(element);
            flushed = true;
        }
        if (flushed) {
            // In <a b="1"/> the slash was gathered after the closing quote, giving "1/"; it is
            // removed from the stored value.
            std::wstring& value = element.attributes[m_flushedName];
            if (!value.empty() && value.back() == L'/') {
                value.pop_back();
                selfClosing = true;
            }
        } else if (!element.name.empty() && element.name.back() == L'/') {
            element.name.pop_back();
            selfClosing = true;
        }
    }
    if (selfClosing) {
        // Read next, in order: "</" name ">".
        PushBack(L'>');
        // The name goes back undecoded, just as the path is about to hold it, so the coming end
        // tag will match.
        for (auto it = element.name.rbegin(); it != element.name.rend(); ++it) PushBack(*it);
        PushBack(L'/');
        PushBack(L'<');
    }
    std::wstring* path = m_pathText.get();
    if (m_pathLength < path->size()) {
        // Names of closed elements are written over: when an item other than the current one
        // may view them, the open part goes to a text of its own instead.
        if (m_pathText.use_count() > 2) {
            m_pathText = std::make_shared<std::wstring>(*path, 0, m_pathLength);
            path = m_pathText.get();
        } else {
            path->resize(m_pathLength);
        }
    }
    // The first element gets no slash: "a", then "a/b". Appending leaves older views unchanged,
    // since each stops at its own length.
    if (m_pathLength > 0) *path += L'/';
    *path += element.name;
    m_pathLength = path->size();
    return true;
}

bool XMLParser::FinishEndTag(XMLElement& element) {
    // An end tag with no element open has nothing to match.
    if (m_pathLength == 0) {
        SetError(L"Unexpected End");
        return false;
    }
    const std::wstring_view path(m_pathText->data(), m_pathLength);
    const size_t slash = path.rfind(L'/');
    // For the path "a/b" the slash is at 1 and the part is "b"; for "a" there is no slash and the
    // whole path is the part.
    const std::wstring_view part = path.substr(slash == std::wstring_view::npos ? 0 : slash + 1);
    if (part != element.name) {
        SetError(L"End '" + QuotedForMessage(element.name) + L"' Doesn't Match Start '" + QuotedForMessage(part) +
                 L"'");
        return false;
    }
    // The text itself is left alone because this item's section still views the closed name; "a/b"
    // goes from length 3 to 1, and "a" to 0.
    m_pathLength = slash == std::wstring_view::npos ? 0 : slash;
    return true;
}
