#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "data/XMLElement.h"

class XMLParser;

// Shows a fatal parse error. The default writes to stderr; the application routes it to its
// message box, tests capture it.
using ParserErrorHandler = std::function<void(const std::wstring& caption, const std::wstring& text)>;
// Returns the handler it replaces. An empty handler restores the default.
ParserErrorHandler SetParserErrorHandler(ParserErrorHandler handler);
// Shows a fatal error of a reader's own (a descriptor command it refused) through the same handler.
void ReportParserError(const std::wstring& text);

// Base of every XML reader: drives the reader over a file and hands each item to the callbacks.
// The attributes of a start element are read through the getters while OnStartElement runs.
class Parser {
public:
    virtual ~Parser();

    virtual void OnStartElement(const std::wstring& name) {}
    virtual void OnEndElement(const std::wstring& name) {}
    virtual void OnText(const std::wstring& text) {}

    // A file that cannot be opened ends the parse silently. A syntax error, or an error text set
    // by a handler, goes to OnParseError with the line and the file. True when the file was opened
    // and read to its end without an error (a handler may still have stopped early).
    bool ParseFile(const std::string& path);
    bool LoadPropertiesFile(const std::string& name);  // "properties/" + name; as ParseFile

    // Once the flag is set, reading stops soon and quietly, as a failure with nothing reported:
    // the application sets it when it ends while it still loads.
    void StopWhen(const std::atomic<bool>* flag) { m_stopFlag = flag; }

    bool HasAttribute(std::wstring_view name) const;
    const std::wstring& GetAttribute(std::wstring_view name) const;  // "" when absent
    std::wstring GetAttributeOr(std::wstring_view name, const std::wstring& fallback) const;
    int GetIntAttribute(std::wstring_view name) const;  // 0 when absent or empty
    int GetIntAttributeOr(std::wstring_view name, int fallback) const;
    float GetFloatAttribute(std::wstring_view name) const;  // 0 when absent
    float GetFloatAttributeOr(std::wstring_view name, float fallback) const;
    bool GetBoolAttribute(std::wstring_view name) const;  // exactly "true" or "1"
    bool GetBoolAttributeOr(std::wstring_view name, bool fallback) const;

    static int StringToInt(const std::wstring& text);

protected:
    // Shows the error through the error handler; a reader whose file may be damaged by accident
    // (the user's own settings) reports it its own way.
    virtual void OnParseError(const std::wstring& text);
    // The input ended without an error; `openElements` are the elements still open, joined by '/'
    // (the reader itself accepts that). A reader that needs a whole file sets m_errorText here.
    virtual void OnEndOfInput(const std::wstring& openElements) {}
    bool ParseElements(XMLParser& reader);
    // The line the reader stands on while a callback runs; 0 outside a parse.
    int GetLineNumber() const;

    XMLElement m_element;
    bool m_stop = false;       // set by a handler to end the parse
    std::wstring m_errorText;  // set by a handler; shown after the parse

private:
    const XMLParser* m_reader = nullptr;  // while ParseElements runs
    const std::atomic<bool>* m_stopFlag = nullptr;
};
