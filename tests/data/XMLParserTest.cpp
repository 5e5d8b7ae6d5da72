/*
 * Feeds small XML documents through the parser and compares what comes out with text written by
 * hand. Most cases are rows of a table: each row is encoded, written to a scratch folder or packed
 * into an archive there, parsed by a subclass that logs its callbacks as one string, and checked
 * together with the reported error. The remaining tests pull items one at a time through the
 * lower-level reader, or parse UTF-16 and deeply nested input that a table row would not suit. The
 * error handler is shared by the whole process, so each capture puts the previous one back.
 */
#include "data/XMLParser.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <tuple>
#include <vector>

#include "DataTestFiles.h"
#include "data/PakInterface.h"
#include "data/PakWriter.h"
#include "data/Parser.h"


namespace {

// Writes every item as text: "+name{k=v,...}" for a start (attributes in name order), "-name" for
// an end, "[text]" for text.
class Recorder : public Parser {
public:
    std::wstring events;

    void OnStartElement(const std::wstring& name) override {
        events += L"+" + name;
        if (!m_element.attributes.empty()) {
            events += L"{";
            // Each attribute leaves a trailing comma, and the last one is overwritten by the
            // closing brace: "{x=1," becomes "{x=1}". The enclosing check for attributes matters,
            // because with none the character overwritten would be the opening brace.
            for (const auto& [key, value] : m_element.attributes) events += key + L"=" + value + L",";
            events.back() = L'}';
        }
        events += L" ";
    }
    void OnEndElement(const std::wstring& name) override { events += L"-" + name + L" "; }
    void OnText(const std::wstring& text) override { events += L"[" + text + L"] "; }
};

// Catches the fatal-error reports for the life of the test.
class ErrorCapture {
public:
    ErrorCapture() {
        // The handler holds a pointer to this object, so the object must stay where it was built
        // until the destructor swaps the handler out. Captures that overlap have to end in reverse
        // order, or a handler for a dead object is put back.
        m_previous = SetParserErrorHandler([this](const std::wstring& caption, const std::wstring& text) {
            captions.push_back(caption);
            texts.push_back(text);
        });
    }
    ~ErrorCapture() { SetParserErrorHandler(m_previous); }
    std::vector<std::wstring> captions;
    std::vector<std::wstring> texts;

private:
    ParserErrorHandler m_previous;
};

struct SnippetCase {
    const char* name;
    std::wstring xml;
    std::wstring events;
    std::wstring error;  // without " in File ...", empty when none
};
// GoogleTest calls this to show a parameter when a test fails; the row's name is easier to read
// than its raw contents.
void PrintTo(const SnippetCase& c, std::ostream* os) { *os << c.name; }

const SnippetCase kSnippets[] = {
    {"self_closing_with_attribute", L"<a x=\"1\"/>", L"+a{x=1} -a ", L""},
    {"self_closing_bare", L"<a/>", L"+a -a ", L""},
    {"self_closing_after_space", L"<a />", L"+a -a ", L""},
    {"slash_ending_a_value_closes", L"<a x=\"1/\">", L"+a{x=1} -a ", L""},
    {"attribute_forms", L"<a x = \"1\" y='2' z w=\"\" v=\"a > b  c\">",
     L"+a{v=a > b  c,w=,x=1,y='2',z=} ", L""},
    {"later_duplicate_wins", L"<a k=\"1\" k=\"2\"/>", L"+a{k=2} -a ", L""},
    {"text_white_space_folded", L"<a>  b \t  c\r\n </a>", L"+a [b c] -a ", L""},
    {"white_space_only_text_dropped", L"<a>\r\n\t <b/>\n</a>", L"+a +b -b -a ", L""},
    {"quoted_text_keeps_quotes", L"<a>\"x > y\"</a>", L"+a [\"x > y\"] -a ", L""},
    {"comment_skipped", L"<a><!-- note <b> --></a>", L"+a -a ", L""},
    {"comment_needs_space", L"<!--note-->", L"+!--note-- ", L""},
    {"instruction_skipped", L"<?xml version=\"1.0\"?>\n<a/>", L"+a -a ", L""},
    {"named_entities", L"<a>&lt;b&gt; &nbsp;&foo;</a>", L"+a [<b>  &] -a ", L""},
    {"entities_in_attributes", L"<a q=\"&quot;&amp;&apos;\" r=\"&#65;&#x42;\">&#x43;&cr;</a>",
     L"+a{q=\"&',r=AB} [C\n] -a ", L""},
    {"latin1_characters", L"<caf\u00e9 n=\"\u00e0\">\u00ff</caf\u00e9>", L"+caf\u00e9{n=\u00e0} [\u00ff] -caf\u00e9 ",
     L""},
    {"open_elements_at_end_are_quiet", L"<a><b>text</b>\n", L"+a +b [text] -b ", L""},
    {"empty_file", L"", L"", L""},
    {"gt_in_text", L"<a>x > y</a>", L"+a ", L"Unexpected '>' on Line 1"},
    {"lt_in_tag", L"<a\n<b>", L"", L"Unexpected '<' on Line 2"},
    {"end_at_top_level", L"</a>", L"", L"Unexpected End on Line 1"},
    {"end_does_not_match", L"<a>\n\n</b>", L"+a ", L"End 'b' Doesn't Match Start 'a' on Line 3"},
    {"eof_inside_tag", L"<a>\n<b x=\"1\"", L"+a ", L"Unexpected End of File on Line 2"},
    {"eof_inside_text", L"<a>tail", L"+a ", L"Unexpected End of File on Line 1"},
    {"control_character", L"<a>\n\x01</a>", L"+a ", L"Illegal Character on Line 2"},
    {"control_character_in_quotes_is_kept", L"<a v=\"\x01\"/>", L"+a{v=\x01} -a ", L""},
    {"words_end_at_their_marks", L"<ab cd=ef gh=\"i j\"k>lm=no&amp;p</ab>", L"+ab{cd=ef,gh=i jk} [lm=no&p] -ab ", L""},
    {"lines_inside_quotes_count", L"<a v=\"1\n2\n\">\n</b>", L"+a{v=1\n2\n} ", L"End 'b' Doesn't Match Start 'a' on Line 4"},
    {"lines_in_quoted_text_count", L"<a>\"x\ny\"\n</b>", L"+a [\"x\ny\"] ", L"End 'b' Doesn't Match Start 'a' on Line 3"},
    {"long_names_cut_in_the_error", L"<" + std::wstring(300, L'x') + L">\n</" + std::wstring(201, L'y') + L">",
     L"+" + std::wstring(300, L'x') + L" ",
     L"End '" + std::wstring(100, L'y') + L"..." + std::wstring(100, L'y') + L"' Doesn't Match Start '" +
         std::wstring(100, L'x') + L"..." + std::wstring(100, L'x') + L"' on Line 2"},
};

enum class Source { Disk, Archive };

using SnippetParam = std::tuple<SnippetCase, Encoding, Source>;

// The label array is indexed by the enum's numeric value, so its order must follow the declaration
// of Encoding. GoogleTest accepts only letters, digits and underscores here and needs each name to
// be unique, which also binds the names given to the rows.
std::string ParamName(const testing::TestParamInfo<SnippetParam>& info) {
    static const char* const kEncodings[] = {"utf8bom", "utf16le", "utf16be", "nobom"};
    const auto& [snippet, encoding, source] = info.param;
    return std::string(snippet.name) + "_" + kEncodings[static_cast<int>(encoding)] +
           (source == Source::Disk ? "_disk" : "_archive");
}

class XMLSnippetTest : public testing::TestWithParam<SnippetParam> {};

TEST_P(XMLSnippetTest, GivesTheItemsAndTheFirstError) {
    const auto& [snippet, encoding, source] = GetParam();
    ScratchWorkingFolder scratch;
    ErrorCapture errors;
    const std::string bytes = Encode(snippet.xml, encoding);
    // Declared outside the branch so that the mounted archive is still alive during the parse. The
    // recorder gets only a file name, and in the archive case no loose snippet.xml exists on disk
    // to be found instead.
    std::unique_ptr<PakInterface> pak;
    if (source == Source::Disk) {
        WriteFile("snippet.xml", bytes);
    } else {
        PakWriter writer;
        ASSERT_TRUE(writer.AddFile("snippet.xml", bytes, 0));
        WriteFile("main.pak", writer.Build());
        pak = std::make_unique<PakInterface>();
        ASSERT_TRUE(pak->MountArchive("main.pak"));
    }
    Recorder recorder;
    recorder.ParseFile("snippet.xml");
    EXPECT_EQ(recorder.events, snippet.events);
    if (snippet.error.empty()) {
        // The message is streamed only when the expectation fails, which means there is at least
        // one text, so at(0) does not throw on a passing run.
        EXPECT_TRUE(errors.texts.empty()) << WideToNarrow(errors.texts.at(0));
    } else {
        // An assertion rather than an expectation: it leaves the test before the indexing below
        // could read an empty list. It also requires one report per parse, not a chain of
        // follow-on errors.
        ASSERT_EQ(errors.texts.size(), 1u);
        EXPECT_EQ(errors.texts[0], snippet.error + L" in File 'snippet.xml'");
        EXPECT_EQ(errors.captions[0], L"FATAL ERROR");
    }
}

// Every row runs eight times, in four encodings from two sources. The generators must stay in the
// order of the tuple's members.
INSTANTIATE_TEST_SUITE_P(Snippets, XMLSnippetTest,
                         testing::Combine(testing::ValuesIn(kSnippets),
                                          testing::Values(Encoding::Utf8Bom, Encoding::Utf16Le,
                                                          Encoding::Utf16Be, Encoding::NoBom),
                                          testing::Values(Source::Disk, Source::Archive)),
                         ParamName);

// Reads every item of a file, comments included.
std::vector<XMLElement> ReadItems(const std::string& text, bool keepComments, std::wstring* error) {
    ScratchWorkingFolder scratch;
    WriteFile("items.xml", text);
    XMLParser reader;
    reader.SetKeepComments(keepComments);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is recorded
    // and the function carries on.
    EXPECT_TRUE(reader.OpenFile("items.xml"));
    std::vector<XMLElement> items;
    XMLElement element;
    while (reader.NextElement(element)) items.push_back(element);
    // The loop ends in the same way at the end of the file and at an error; the error text, empty
    // after a clean read, tells the two apart.
    if (error) *error = reader.GetErrorText();
    return items;
}

TEST(XMLParserTest, ItemsCarryTheirSectionBodyAndAttributeOrder) {
    std::wstring error;
    auto items = ReadItems("<?xml version=\"1.0\"?><root><g><e b=\"1\" a=\"2\" b=\"3\"/></g><!-- c --></root>",
                           true, &error);
    EXPECT_EQ(error, L"");
    // The items are the instruction, the starts of root, g and e, the ends of e and g, the
    // comment, and the end of root. The self-closing e supplies both items 3 and 4. A start's
    // section holds only the elements around it, while an end's section still includes the element
    // itself.
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].type, XMLElement::kInstruction);
    EXPECT_EQ(items[0].name, L"xml");
    EXPECT_EQ(items[0].body, L" version=\"1.0\"");
    EXPECT_EQ(items[3].type, XMLElement::kStart);
    EXPECT_EQ(items[3].section, L"root/g");
    std::vector<std::wstring> order;
    for (auto it : items[3].attributeOrder) order.push_back(it->first);
    // The order list records each appearance, so the repeated b is there twice, while the map
    // keeps one b with the later value, 3.
    EXPECT_EQ(order, (std::vector<std::wstring>{L"b", L"a", L"b"}));
    EXPECT_EQ(items[3].attributes.at(L"b"), L"3");
    EXPECT_EQ(items[4].type, XMLElement::kEnd);
    EXPECT_EQ(items[4].section, L"root/g/e");
    EXPECT_EQ(items[6].type, XMLElement::kComment);
    EXPECT_EQ(items[6].body, L"c ");  // the space that made it a comment is not kept
    EXPECT_EQ(items[7].section, L"root");
}

TEST(XMLParserTest, ArchivedUtf16KeepsBytesThatLookLikeCarriageReturns) {
    // U+010D is 0D 01 in UTF-16 LE: a reader that dropped CR bytes would lose half of it.
    const std::wstring xml = L"<a v=\"\u010d\u0d0d\">\u010d\r\n</a>";
    // Both byte orders are needed: U+010D is 0D 01 in one and 01 0D in the other, and U+0D0D has
    // the byte in both halves. The real line break after the text must still be folded away.
    for (Encoding encoding : {Encoding::Utf16Le, Encoding::Utf16Be}) {
        ScratchWorkingFolder scratch;
        PakWriter writer;
        ASSERT_TRUE(writer.AddFile("u.xml", Encode(xml, encoding), 0));
        WriteFile("main.pak", writer.Build());
        PakInterface pak;
        ASSERT_TRUE(pak.MountArchive("main.pak"));
        Recorder recorder;
        ErrorCapture errors;
        recorder.ParseFile("u.xml");
        EXPECT_EQ(recorder.events, L"+a{v=\u010d\u0d0d} [\u010d] -a ");
        EXPECT_TRUE(errors.texts.empty());
    }
}

TEST(XMLParserTest, TheFirstErrorIsTheOneKept) {
    // The bad byte ends the parse inside a tag: "Unexpected End of File" must not replace it.
    std::wstring error;
    // After the UTF-8 byte order mark, a lone 80 is a continuation byte with no lead byte, hence
    // illegal. The reader's own error text carries no line or file name, unlike the reports
    // checked in the table.
    ReadItems("\xEF\xBB\xBF<a>\n<b x=\"\x80\"/>", false, &error);
    EXPECT_EQ(error, L"Illegal Character");
}

// Reading stays linear in the file however deep it nests: an item must not copy the path of the
// elements open around it. 2.2 MB of nested elements took minutes when each item did; read in
// linear time they take a small part of the bound in a sanitizer build. The bound counts processor time, which a busy
// machine stretches far less than the time on the clock.
TEST(XMLParserTest, ADeeplyNestedFileReadsInLinearTime) {
    constexpr int kDepth = 68000;
    const std::string name = "section_of_a_deeply_nested_file";
    class Clocked : public Parser {
    public:
        int starts = 0;
        std::wstring openAtEnd;
        // One second of processor time, counted from the reader's construction. The reader is
        // therefore created after the file has been built and written, so that work is not charged
        // to the parse.
        std::clock_t deadline = std::clock() + CLOCKS_PER_SEC;
        // The clock is read once per 1024 elements, which keeps its cost out of the measurement.
        // Stopping early leaves the count short of kDepth, and that is what fails the test.
        void OnStartElement(const std::wstring&) override {
            // Past the bound the reading stops: a slow reader fails here instead of holding the run.
            if (++starts % 1024 == 0 && std::clock() > deadline) m_stop = true;
        }

    protected:
        void OnEndOfInput(const std::wstring& openElements) override { openAtEnd = openElements; }
    };
    ScratchWorkingFolder scratch;
    std::string xml;
    for (int i = 0; i < kDepth; ++i) xml += "<" + name + ">";
    WriteFile("deep.xml", xml);
    ErrorCapture errors;
    Clocked reader;
    EXPECT_TRUE(reader.ParseFile("deep.xml"));
    EXPECT_EQ(reader.starts, kDepth) << "elements read within the bound";
    // The name has 31 characters, plus one separator per element except the first: 32 * 68000 - 1
    // = 2175999.
    EXPECT_EQ(reader.openAtEnd.size(), (name.size() + 1) * kDepth - 1) << "every element is still open at the end";
    EXPECT_TRUE(errors.texts.empty());
}

}  // namespace
