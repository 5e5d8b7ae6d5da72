#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/DataElement.h"
#include "data/EncodingParser.h"

// Reads a description file (the command language of font descriptors) command by command, splits
// each command into a tree of values and hands it to HandleCommand. Keeps the table of named values
// ("defines") that the subclass fills, and turns values into strings and lists.
//
// Errors of the reader itself (tokens, lists, quotes, a missing command name, a decoding error) are
// recorded with SetError and written to the debug log with the line and the file, never shown in a
// box. A false HandleCommand is the subclass's failure: it reports that itself.
class DescParser : public EncodingParser {
public:
    // Command-mode bits.
    static constexpr int kSemicolonEndsCommand = 1;
    static constexpr int kLineStartEndsCommand = 2;  // a line not indented starts a new command

    DescParser();
    ~DescParser() override;

    virtual DataElement* GetDefine(const std::wstring& name);  // null when not defined

    // False when the file cannot be opened, and after the first error.
    [[nodiscard]] bool LoadDescriptor(const std::string& path);

    // A literal rather than a name: begins with a digit, '-', '+', an apostrophe or a double quote.
    static bool IsImmediate(const std::wstring& text);
    // 'it''s' -> it's: every quote of the opening kind goes, of two adjacent ones one stays.
    static std::wstring Unquote(const std::wstring& text);
    static std::wstring DataToString(const DataElement* value);

    // Names replaced by their defined values, literals unquoted, sub-lists copied the same way.
    bool DereferenceList(const ListDataElement& in, ListDataElement& out);
    bool DataToStringValue(const DataElement* value, std::wstring& out);
    bool DataToStringVector(const DataElement* value, std::vector<std::wstring>& out);
    bool DataToList(const DataElement* value, ListDataElement& out);
    bool DataToFloatVector(const DataElement* value, std::vector<float>& out);

protected:
    // The first element is the command name.
    virtual bool HandleCommand(const ListDataElement& command) = 0;

    int m_cmdMode = kSemicolonEndsCommand;
    std::wstring m_currentCommand;
    std::map<std::wstring, std::unique_ptr<DataElement>> m_defines;  // by upper-cased name

private:
    bool EndCommand();
    bool Tokenize(ListDataElement& list, bool insideList, size_t& pos, int depth);
    void RecordDereferenceError(const std::wstring& name);
    void ReportError();
};
