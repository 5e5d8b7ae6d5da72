/*
 * Writes small files byte by byte and checks which characters, line numbers and errors
 * EncodingParser gives back for them. Opening a file picks the decoder from its leading bytes
 * unless one was fixed beforehand, and GetChar then hands out characters until the end or the
 * first error. DecodeFile runs that sequence for the table-driven tests, while the others drive
 * the parser directly for push-back, a missing file and a fixed decoder.
 */
#include "data/EncodingParser.h"

#include <gtest/gtest.h>

#include "DataTestFiles.h"


namespace {

// Every character of a file up to the end or the first error.
struct Decoded {
    std::wstring text;
    std::wstring error;
    int lines = 0;
    EncodingParser::Decoder decoder = EncodingParser::Decoder::Utf8;
};

// GetChar returns false both at the end of the file and on an error, so the error text is kept to
// tell the two apart. Text read before an error stays in the result.
Decoded DecodeFile(const std::string& bytes) {
    ScratchWorkingFolder scratch;
    WriteFile("t.txt", bytes);
    EncodingParser parser;
    Decoded result;
    // An ASSERT macro returns without a value and cannot be used in a function that returns one,
    // hence EXPECT.
    EXPECT_TRUE(parser.OpenFile("t.txt"));
    result.decoder = parser.GetDecoder();
    for (wchar_t c; parser.GetChar(c);) result.text += c;
    result.error = parser.GetErrorText();
    result.lines = parser.GetLineNumber();
    return result;
}

struct Utf8Case {
    const char* name;
    std::string bytes;  // after the byte-order mark
    std::wstring text;
    bool illegal;
};
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

// The euro sign shows the arithmetic: E2 82 AC carries 2, 02 and 2C, and 0x2000 + 0x80 + 0x2C is
// 0x20AC. The overlong cases spell a value that fits a shorter form, such as C1 BF for 0x7F. ED A0
// 80 would give the surrogate D800.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "Az", L"Az", false},
    {"two_bytes", "\xC3\xA9", L"\u00e9", false},
    {"three_bytes", "\xE2\x82\xAC", L"\u20ac", false},
    {"beyond_16_bits_is_replacement", "\xF0\x9F\x98\x80!", L"\ufffd!", false},
    {"second_mark_is_kept", "a\xEF\xBB\xBF", L"a\ufeff", false},
    {"continuation_as_lead", "a\x80", L"a", true},
    {"lead_fe", "\xFE", L"", true},
    {"overlong_two", "\xC1\xBF", L"", true},
    {"overlong_three", "\xE0\x9F\xBF", L"", true},
    {"overlong_four", "\xF0\x8F\xBF\xBF", L"", true},
    {"surrogate", "\xED\xA0\x80", L"", true},
    {"ffff", "\xEF\xBF\xBF", L"", true},
    {"bad_continuation", "\xC3\x41", L"", true},
    {"cut_at_end", "x\xE2\x82", L"x", true},
};

class Utf8DecoderTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8DecoderTest, Decodes) {
    // The mark put in front selects the UTF-8 decoder and does not appear in the decoded text.
    Decoded d = DecodeFile("\xEF\xBB\xBF" + GetParam().bytes);
    EXPECT_EQ(d.decoder, EncodingParser::Decoder::Utf8);
    EXPECT_EQ(d.text, GetParam().text);
    EXPECT_EQ(d.error, GetParam().illegal ? L"Illegal Character" : L"");
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8DecoderTest, testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts with zero bytes need an explicit length, or the string would end at the first zero. In the
// third case 3D D8 00 DE gives the units D83D and DE00, kept as two characters, and the lone
// seventh byte is dropped. Two bytes of a UTF-8 mark are not a mark, so they are read as
// characters.
TEST(EncodingParserTest, ChoosesTheDecoderFromTheMark) {
    const struct {
        std::string bytes;
        EncodingParser::Decoder decoder;
        std::wstring text;
    } cases[] = {
        {std::string("\xFF\xFE" "a\0\x0D\x01", 6), EncodingParser::Decoder::Utf16, L"a\u010d"},
        {std::string("\xFE\xFF" "\0a\x01\x0D", 6), EncodingParser::Decoder::Utf16, L"a\u010d"},
        {std::string("\xFF\xFE" "=\xD8\0\xDE" "b", 7), EncodingParser::Decoder::Utf16, L"\xd83d\xde00"},  // odd byte dropped
        {"\xEF\xBB\xBF" "\xC3\xA9", EncodingParser::Decoder::Utf8, L"\u00e9"},
        {"\xC3\xA9", EncodingParser::Decoder::SingleByte, L"\u00c3\u00a9"},  // no mark: one byte each
        {"\xEF\xBB", EncodingParser::Decoder::SingleByte, L"\u00ef\u00bb"},
        {"x", EncodingParser::Decoder::SingleByte, L"x"},
    };
    for (const auto& c : cases) {
        Decoded d = DecodeFile(c.bytes);
        EXPECT_EQ(d.decoder, c.decoder);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.error, L"");
    }
}

TEST(EncodingParserTest, CountsLinesAndReadsPushedBackCharactersFirst) {
    ScratchWorkingFolder scratch;
    WriteFile("t.txt", "a\r\nb\n");
    EncodingParser parser;
    ASSERT_TRUE(parser.OpenFile("t.txt"));
    EXPECT_EQ(parser.GetLineNumber(), 1);
    EXPECT_EQ(parser.GetFileName(), "t.txt");
    // Pushed-back characters come out last in, first out: y then x reads as xy, before anything
    // from the file.
    parser.PushBack(L'y');
    parser.PushBack(L'x');
    std::wstring text;
    for (wchar_t c; parser.GetChar(c);) text += c;
    EXPECT_EQ(text, L"xya\r\nb\n");
    // Counting starts at 1 and each \n adds one, so two line ends give 3; the \r adds nothing.
    EXPECT_EQ(parser.GetLineNumber(), 3);
}

TEST(EncodingParserTest, AMissingFileSaysSoWithLineZero) {
    ScratchWorkingFolder scratch;
    EncodingParser parser;
    EXPECT_FALSE(parser.OpenFile("nothing/here.xml"));
    EXPECT_TRUE(parser.HasError());
    EXPECT_EQ(parser.GetErrorText(), L"Unable to open file nothing/here.xml");
    EXPECT_EQ(parser.GetLineNumber(), 0);
    wchar_t c;
    EXPECT_FALSE(parser.GetChar(c));
}

TEST(EncodingParserTest, AFixedDecoderSkipsDetection) {
    ScratchWorkingFolder scratch;
    WriteFile("t.txt", "\xC3\xA9");
    EncodingParser parser;
    // Fixed before OpenFile, because opening is when the decoder is otherwise chosen. Without it
    // these two bytes have no mark and would read as two characters.
    parser.SetFixedDecoder(EncodingParser::Decoder::Utf8);
    ASSERT_TRUE(parser.OpenFile("t.txt"));
    wchar_t c;
    ASSERT_TRUE(parser.GetChar(c));
    EXPECT_EQ(c, L'\u00e9');
}

}  // namespace
