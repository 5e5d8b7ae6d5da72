/*
 * Runs descriptor texts through a DescParser subclass that records each command it is handed, then
 * compares the records, error text, line number and log with a table. The base class splits the
 * file into commands and calls HandleCommand for each; the subclass stores definitions and calls
 * the value helpers, and its return value decides whether the load goes on. Further tests cover
 * unquoting, immediates, the lookup of definitions, deep copies of lists and a sample descriptor
 * read loose and from an archive.
 */
#include "data/DescParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/PakInterface.h"
#include "data/PakWriter.h"
#include "DataTestFiles.h"
#include "support/CapturedLog.h"

namespace {

// Records every command it is handed, and runs a few commands over the value helpers the way a
// descriptor loader does: a helper that fails makes the command fail.
class RecordingDescParser : public DescParser {
public:
    // The mode decides where a command ends, so it is set before LoadDescriptor runs. With the
    // default a semicolon ends the command; the LineStartMode case passes 3, where an indented
    // line continues the command above it.
    explicit RecordingDescParser(int mode = kSemicolonEndsCommand) { m_cmdMode = mode; }

    std::vector<std::wstring> commands;

protected:
    // The command is recorded before it is carried out, so one that fails is still the last entry.
    // Returning false stops the load, and the commands after it are never handed over.
    bool HandleCommand(const ListDataElement& command) override {
        commands.push_back(DataToString(&command));
        const std::wstring name = DataToString(command.m_elements[0].get());
        // Null for a command that has no argument; element 0 is the command's name.
        const DataElement* arg = command.m_elements.size() > 1 ? command.m_elements[1].get() : nullptr;
        if (name == L"Fail") return false;
        // A Define with any other number of elements matches none of the branches below and is
        // merely recorded, with success returned.
        if (name == L"Define" && command.m_elements.size() == 3) {
            const DataElement* value = command.m_elements[2].get();
            std::unique_ptr<DataElement> stored;
            // A list is stored with the names inside it already replaced, a known name is stored
            // as a copy of its definition, and anything else is copied as written. So after Define
            // name 'x y', the command Define alias name stores 'x y' under ALIAS.
            if (value->IsList()) {
                auto list = std::make_unique<ListDataElement>();
                if (!DereferenceList(*static_cast<const ListDataElement*>(value), *list)) return false;
                stored = std::move(list);
            } else if (DataElement* defined = GetDefine(DataToString(value))) {
                // The copy gives the new name an element of its own. Each entry owns its element,
                // so taking over the one that was found would empty the older definition.
                stored = defined->Duplicate();
            } else {
                stored = value->Duplicate();
            }
            // Keys are kept in upper case so that a lookup finds them whatever the case of the
            // name: Pair is stored as PAIR, and both pair and Pair reach it.
            m_defines[ToUpperWide(DataToString(arg))] = std::move(stored);
            return true;
        }
        std::wstring result;
        if (name == L"List") {
            ListDataElement list;
            if (!DataToList(arg, list)) return false;
            result = DataToString(&list);
        } else if (name == L"Strings") {
            std::vector<std::wstring> strings;
            if (!DataToStringVector(arg, strings)) return false;
            for (const auto& s : strings) result += L"[" + s + L"]";
        } else if (name == L"Floats") {
            std::vector<float> numbers;
            if (!DataToFloatVector(arg, numbers)) return false;
            for (float f : numbers) result += L"[" + std::to_wstring(f) + L"]";
        } else if (name == L"Value") {
            if (!DataToStringValue(arg, result)) return false;
        } else {
            return true;
        }
        // Replaces the raw record made on entry, but only once the helper has succeeded. A failed
        // helper leaves the raw form, as (Floats, (1, '2x')) shows.
        commands.back() = name + L" -> " + result;
        return true;
    }
};

// A line of 0 means that the line is not checked and, with an empty error, that the load succeeds.
// A command that fails without an error text is marked by its line alone, as in UnparsableFloat.
struct DescCase {
    const char* name;
    std::string file;
    std::vector<std::wstring> commands;  // in the order handled
    std::wstring error;                  // empty: the load succeeds
    int line = 0;
    bool logged = false;  // the reader logs the error itself (not a failed command)
    int mode = DescParser::kSemicolonEndsCommand;
};
void PrintTo(const DescCase& c, std::ostream* os) { *os << c.name; }

const DescCase kDescCases[] = {
    {"ListsAndQuotesKept", "Cmd a, (b c), 'd e';", {L"(Cmd, a, (b, c), 'd e')"}},
    {"CommentsAndBlankLines", "# note\n\n   # indented note\r\nA 1;  \n\nB;", {L"(A, 1)", L"(B)"}},
    {"LastCommandWithoutSemicolon", "A;\nB x\n", {L"(A)", L"(B, x)"}},
    {"CommandOverLines", "Cmd\r\n  a,\r\n  (b\r\n c);", {L"(Cmd, a, (b, c))"}},
    {"SemicolonAndOtherQuoteInsideQuotes", "Cmd 'x;y' \"a'b\";", {L"(Cmd, 'x;y', \"a'b\")"}},
    {"EscapedQuoteInsideQuotes", "Cmd 'a\\'b;c';", {L"(Cmd, 'a'b;c')"}},
    {"HashInsideLineIsText", "Cmd a#b;", {L"(Cmd, a#b)"}},
    {"EmptyCommandsSkipped", ";;  ;\n;", {}},
    {"LineStartMode", "A 1\n  2\nB 3\n# c\nC", {L"(A, 1, 2)", L"(B, 3)", L"(C)"}, L"", 0, false, 3},
    {"MissingCommand", "A;\n(a b) c;", {L"(A)"}, L"Missing Command", 2, true},
    {"UnexpectedListStart", "Cmd a(b);", {}, L"Unexpected List Start", 1, true},
    {"UnexpectedListEnd", "\nCmd a);", {}, L"Unexpected List End", 2, true},
    {"UnterminatedSingleQuotes", "Cmd 'abc;\nB;\n", {}, L"Unterminated Single Quotes", 3, true},
    {"UnterminatedDoubleQuotes", "Cmd \"abc;", {}, L"Unterminated Double Quotes", 1, true},
    {"UnterminatedList", "Cmd (a (b);", {}, L"Unterminated List", 1, true},
    {"NestingLimit", "Cmd " + std::string(300, '(') + ";", {}, L"Lists Nested Too Deeply", 1, true},
    {"FailedCommandEndsLoad", "A;\nFail;\nB;", {L"(A)", L"(Fail)"}, L"", 2},
    // The last command is cut short by the bad byte: it is not run, and the load fails.
    {"DecodingError", "\xEF\xBB\xBF" "A;\nB \xFF;", {L"(A)"}, L"Illegal Character", 2, true},
    {"DefinesAndHelpers",
     "Define Pair (1 '2');\nDefine name 'x y';\nDefine alias name;\n"
     "List (pair, 'q''s', (NAME 3));\nStrings Pair;\nFloats (1 2.5 -3);\nValue alias;\nValue 'it''s';",
     {L"(Define, Pair, (1, '2'))", L"(Define, name, 'x y')", L"(Define, alias, name)",
      L"List -> ((1, 2), q's, ('x y', 3))", L"Strings -> [1][2]", L"Floats -> [1.000000][2.500000][-3.000000]",
      L"Value -> 'x y'", L"Value -> it's"}},
    {"UndefinedName", "Define a (1);\n\nList (a b);", {L"(Define, a, (1))", L"(List, (a, b))"},
     L"Unable to Dereference \"b\"", 3},
    {"UnparsableFloat", "Floats (1 '2x');", {L"(Floats, (1, '2x'))"}, L"", 1},
};

class DescParserLoadTest : public testing::TestWithParam<DescCase> {};

TEST_P(DescParserLoadTest, HandsCommandsInOrderAndStopsAtTheFirstError) {
    const DescCase& c = GetParam();
    const std::string path = WriteScratchFile("font.txt", c.file);
    // Both captures are made before the load so that nothing it shows or logs is missed.
    CapturedParserErrors shown;
    const CapturedLog log;
    RecordingDescParser parser(c.mode);
    const bool loaded = parser.LoadDescriptor(path);
    const bool failedCommand = !c.commands.empty() && c.commands.back().starts_with(L"(Fail");
    // Success is expected only when the case names no error, has no Fail command at its end and
    // gives no line.
    const bool expectOk = c.error.empty() && !failedCommand && c.line == 0;
    EXPECT_EQ(loaded, expectOk);
    EXPECT_EQ(parser.commands, c.commands);
    EXPECT_EQ(parser.GetErrorText(), c.error);
    if (c.line != 0) {
        EXPECT_EQ(parser.GetLineNumber(), c.line);
    }
    // A reader's error is a line in the log, never a box.
    EXPECT_TRUE(shown.texts.empty());
    // An error found while splitting the file is logged by the reader; one from a failed command,
    // such as the undefined name b, leaves an error text but no log line. In that second case the
    // whole log must be empty.
    if (c.logged) {
        const std::string expected =
            WideToNarrow(c.error) + " on Line " + std::to_string(c.line) + " in File '" + path + "'\r\n";
        // A count of exactly 1 also catches an error that is logged twice.
        EXPECT_EQ(log.Count(expected), 1) << log.Text();
    } else {
        EXPECT_EQ(log.Text(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DescParserLoadTest, testing::ValuesIn(kDescCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnquoteCase {
    const char* name;
    std::wstring in;
    std::wstring out;
};
void PrintTo(const UnquoteCase& c, std::ostream* os) { *os << c.name; }

// Only the kind of quote that opens the text is halved when doubled: 'it''s' becomes it's, while
// the double quote in 'a"b' stays. Text that does not begin with a quote is returned unchanged,
// even with a quote inside it.
const UnquoteCase kUnquoteCases[] = {
    {"DoubledQuoteKeepsOne", L"'it''s'", L"it's"},
    {"DoubleQuotes", L"\"a\"\"b\"", L"a\"b"},
    {"OtherQuoteKept", L"'a\"b'", L"a\"b"},
    {"NotQuoted", L"ab'c", L"ab'c"},
    {"Empty", L"", L""},
    {"LoneQuote", L"'", L""},
};

class DescParserUnquoteTest : public testing::TestWithParam<UnquoteCase> {};

TEST_P(DescParserUnquoteTest, Unquotes) { EXPECT_EQ(DescParser::Unquote(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Cases, DescParserUnquoteTest, testing::ValuesIn(kUnquoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first character decides in these samples: a digit, a sign or a quote makes an immediate, so
// 0x and an unclosed 'q both count. A leading dot, blank or underscore does not.
TEST(DescParserTest, ImmediatesAreLiteralsNotNames) {
    for (const wchar_t* text : {L"0x", L"9", L"-a", L"+", L"'q", L"\"q"}) EXPECT_TRUE(DescParser::IsImmediate(text)) << text;
    for (const wchar_t* text : {L"", L"a1", L"_", L".5", L"(", L" 1"}) EXPECT_FALSE(DescParser::IsImmediate(text)) << text;
}

TEST(DescParserTest, DefinesAreFoundWhateverTheCase) {
    const std::string path = WriteScratchFile("defines.txt", "Define MixedCase (1 2);");
    RecordingDescParser parser;
    ASSERT_TRUE(parser.LoadDescriptor(path));
    for (const wchar_t* name : {L"MixedCase", L"MIXEDCASE", L"mixedcase"}) {
        DataElement* found = parser.GetDefine(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(DescParser::DataToString(found), L"(1, 2)");
    }
    // A name must match in full; the start of a stored name finds nothing.
    EXPECT_EQ(parser.GetDefine(L"Mixed"), nullptr);
}

TEST(DescParserTest, ListCopiesAreDeep) {
    ListDataElement original;
    auto inner = std::make_unique<ListDataElement>();
    inner->m_elements.push_back(std::make_unique<SingleDataElement>(L"a"));
    original.m_elements.push_back(std::move(inner));
    ListDataElement copy;
    copy = original;
    // Emptying the inner list of the original shows whether the copy shares it. A shallow copy
    // would now print (()) as well, instead of ((a)).
    static_cast<ListDataElement*>(original.m_elements[0].get())->m_elements.clear();
    EXPECT_EQ(DescParser::DataToString(&copy), L"((a))");
    EXPECT_EQ(DescParser::DataToString(&original), L"(())");
}

TEST(DescParserTest, MissingFileFailsQuietly) {
    CapturedParserErrors shown;
    RecordingDescParser parser;
    EXPECT_FALSE(parser.LoadDescriptor(ScratchFolder() + "/absent.txt"));
    EXPECT_TRUE(parser.commands.empty());
    EXPECT_TRUE(shown.texts.empty());
}

// The sample descriptor in the fixtures, read as a loose file and through an archive.
const std::vector<std::wstring> kSampleCommands = {
    L"(Define, Digits, ('0', '1', '2'))",
    L"(Define, Widths, (6, 6, 7))",
    L"(CreateLayer, Main)",
    L"(LayerSetImage, Main, 'images/sample font.png')",
    L"(LayerSetCharWidths, Main, Digits, Widths)",
    L"(LayerSetImageMap, Main, Digits, ((0, 0, 6, 9), (6, 0, 6, 9), (12, 0, 7, 9)))",
    L"(LayerSetKerningPairs, Main, (\"01\", \"12\"), (-1, -0.5))",
    L"(LayerSetOffset, Main, (0, -2))",
    L"(SetDefaultPointSize, 12)",
};

TEST(DescParserTest, SampleDescriptorFromLooseFile) {
    RecordingDescParser parser;
    ASSERT_TRUE(parser.LoadDescriptor(CORVANE_FIXTURES "/data/sample_font.txt"));
    EXPECT_EQ(parser.commands, kSampleCommands);
    // The recorded Define command still shows '0' in quotes, while the stored list holds plain 0,
    // because DereferenceList unquotes the items on the way into the definitions.
    EXPECT_EQ(DescParser::DataToString(parser.GetDefine(L"digits")), L"(0, 1, 2)");
}

TEST(DescParserTest, SampleDescriptorFromArchive) {
    const std::string bytes = ReadFile(CORVANE_FIXTURES "/data/sample_font.txt");
    PakWriter writer;
    // The entry is added with a backslash and opened below with a forward slash, so the two
    // spellings must lead to the same file.
    ASSERT_TRUE(writer.AddFile("desc_test_archive\\sample_font.txt", bytes, 0));
    const std::string archive = WriteScratchFile("test.pak", writer.Build());
    // Must stay alive until the descriptor has been read, since the mounted archive is where its
    // bytes come from.
    PakInterface pak;
    ASSERT_TRUE(pak.MountArchive(archive));
    RecordingDescParser parser;
    ASSERT_TRUE(parser.LoadDescriptor("desc_test_archive/sample_font.txt"));
    EXPECT_EQ(parser.commands, kSampleCommands);
}

}  // namespace
