/*
 * Turns the elements of an XML file into calls to virtual handlers and gives those handlers typed
 * access to attributes. ParseFile opens a reader and ParseElements runs the loop, keeping the
 * current element in m_element, so the getters answer for the element being handled. Errors from
 * the reader or in m_errorText go to OnParseError, which here passes them to one process-wide
 * handler.
 */
#include "data/Parser.h"

#include <cstdio>
#include <mutex>

#include "core/StringUtil.h"
#include "data/XMLParser.h"

namespace {

void WriteToStderr(const std::wstring& caption, const std::wstring& text) {
    std::fprintf(stderr, "%s: %s\n", WideToNarrow(caption).c_str(), WideToNarrow(text).c_str());
}

std::mutex gHandlerLock;
ParserErrorHandler gHandler = WriteToStderr;

void ReportFatalError(const std::wstring& text) {
    ParserErrorHandler handler;
    {
        std::lock_guard lock(gHandlerLock);
        // Copied under the lock but called outside it, so a handler may itself call
        // SetParserErrorHandler without a deadlock.
        handler = gHandler;
    }
    handler(L"FATAL ERROR", text);
}

// GetAttribute returns a reference, so a missing attribute needs an empty string that outlives the
// call.
const std::wstring kEmpty;

}  // namespace

ParserErrorHandler SetParserErrorHandler(ParserErrorHandler handler) {
    std::lock_guard lock(gHandlerLock);
    ParserErrorHandler previous = std::move(gHandler);
    // An empty handler restores the stderr one, so gHandler can be called without a check.
    gHandler = handler ? std::move(handler) : ParserErrorHandler(WriteToStderr);
    return previous;
}

Parser::~Parser() = default;

bool Parser::LoadPropertiesFile(const std::string& name) { return ParseFile("properties/" + name); }

bool Parser::ParseFile(const std::string& path) {
    XMLParser reader;
    if (!reader.OpenFile(path)) return false;
    return ParseElements(reader);
}

void ReportParserError(const std::wstring& text) { ReportFatalError(text); }

void Parser::OnParseError(const std::wstring& text) { ReportFatalError(text); }

int Parser::GetLineNumber() const { return m_reader ? m_reader->GetLineNumber() : 0; }

bool Parser::ParseElements(XMLParser& reader) {
    if (reader.HasError()) return false;
    reader.SetStopFlag(m_stopFlag);
    m_stop = false;
    m_reader = &reader;
    // Clears m_reader on every way out, exceptions included, as the reader may not outlive the
    // parse. OnParseError still runs before that, so GetLineNumber works inside it.
    struct Forget {
        const XMLParser*& reader;
        ~Forget() { reader = nullptr; }
    } forget{m_reader};
    while (reader.NextElement(m_element)) {
        switch (m_element.type) {
            case XMLElement::kStart: OnStartElement(m_element.name); break;
            case XMLElement::kEnd: OnEndElement(m_element.name); break;
            case XMLElement::kText: OnText(m_element.name); break;
            default: break;
        }
        if (m_stop) break;
    }
    // A reading given up has read only part of the file: nothing of it is told.
    if (reader.WasStopped()) return false;
    // Skipped after a stop or an error. m_errorText is tested again below, so an error set by
    // OnEndOfInput still fails the parse.
    if (!m_stop && !reader.HasError() && m_errorText.empty()) OnEndOfInput(reader.GetPath().Text());
    if (!reader.HasError() && m_errorText.empty()) return true;
    // The parser's own message takes precedence over the reader's.
    std::wstring message = m_errorText.empty() ? reader.GetErrorText() : m_errorText;
    if (reader.GetLineNumber() > 0) message += L" on Line " + std::to_wstring(reader.GetLineNumber());
    if (!reader.GetFileName().empty()) message += L" in File '" + NarrowToWide(reader.GetFileName()) + L"'";
    OnParseError(message);
    return false;
}

bool Parser::HasAttribute(std::wstring_view name) const {
    return m_element.attributes.find(name) != m_element.attributes.end();
}

const std::wstring& Parser::GetAttribute(std::wstring_view name) const {
    auto it = m_element.attributes.find(name);
    return it == m_element.attributes.end() ? kEmpty : it->second;
}

std::wstring Parser::GetAttributeOr(std::wstring_view name, const std::wstring& fallback) const {
    auto it = m_element.attributes.find(name);
    return it == m_element.attributes.end() ? fallback : it->second;
}

int Parser::GetIntAttribute(std::wstring_view name) const { return StringToInt(GetAttribute(name)); }

int Parser::GetIntAttributeOr(std::wstring_view name, int fallback) const {
    // The fallback serves only a missing attribute; one that is present but empty gives 0.
    return HasAttribute(name) ? GetIntAttribute(name) : fallback;
}

float Parser::GetFloatAttribute(std::wstring_view name) const {
    double value = 0;
    ParseDoubleWide(GetAttribute(name), value);
    return static_cast<float>(value);
}

float Parser::GetFloatAttributeOr(std::wstring_view name, float fallback) const {
    return HasAttribute(name) ? GetFloatAttribute(name) : fallback;
}

bool Parser::GetBoolAttribute(std::wstring_view name) const {
    const std::wstring& value = GetAttribute(name);
    // Case matters: "True" counts as false.
    return value == L"true" || value == L"1";
}

bool Parser::GetBoolAttributeOr(std::wstring_view name, bool fallback) const {
    return HasAttribute(name) ? GetBoolAttribute(name) : fallback;
}

int Parser::StringToInt(const std::wstring& text) {
    int value = 0;
    if (text.empty()) return 0;
    ParseIntWide(text, value);
    return value;
}
