/*
 * Specifies the text helpers: number parsing and writing, printf-style formatting, XML entities,
 * character conversion, case and trimming. Most groups are tables of named rows run by one
 * parameterised test. The pairs that must undo each other, such as FormatReal with ParseDoubleWide
 * and the two entity functions, are also run as round trips. Two formatters are covered:
 * WideFormat takes C arguments as they come, while SafeFormat converts a typed list and tolerates
 * templates that don't match it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/StringUtil.h"

namespace {

struct IntCase {
    const char* name;
    std::wstring in;
    bool ok;
    int out;
};
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }
// Parsing is lenient: it reads digits up to the first character that does not fit and still
// reports success, with 0 if there were none. Hex needs "0x" at the very start, so "-0x10" stops
// at the x with 0. Values wrap to 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 0xFFFFFFFF
// gives -1.
const IntCase kIntCases[] = {
    {"decimal", L"123", true, 123},
    {"negative", L"-42", true, -42},
    {"hex_lower_x", L"0x1F", true, 31},
    {"hex_upper_x", L"0X1f", true, 31},
    {"hex_after_sign_refused", L"-0x10", true, 0},
    {"x_after_nonzero", L"1x5", true, 1},
    {"x_at_position_two", L"00x5", true, 0},
    {"stops_at_letter", L"12abc", true, 12},
    {"no_digits", L"abc", true, 0},
    {"lone_minus", L"-", true, 0},
    {"empty", L"", false, 0},
    {"wraps_32_bits", L"4294967297", true, 1},
    {"int_min", L"-2147483648", true, INT32_MIN},
    {"hex_all_bits", L"0xFFFFFFFF", true, -1},
    {"plus_not_accepted", L"+5", true, 0},
    {"leading_space_stops", L" 5", true, 0},
};
class ParseIntTest : public testing::TestWithParam<IntCase> {};
TEST_P(ParseIntTest, WideAndNarrowAgree) {
    const IntCase& c = GetParam();
    // 99 is in no row, so a parser that left its output unwritten would be noticed, even where it
    // returns false.
    int wide = 99;
    int narrow = 99;
    EXPECT_EQ(ParseIntWide(c.in, wide), c.ok);
    EXPECT_EQ(wide, c.out);
    EXPECT_EQ(ParseIntNarrow(WideToNarrow(c.in), narrow), c.ok);
    EXPECT_EQ(narrow, c.out);
}
INSTANTIATE_TEST_SUITE_P(Cases, ParseIntTest, testing::ValuesIn(kIntCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RealCase {
    const char* name;
    std::wstring in;
    bool ok;
    double out;
};
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }
// Unlike the integers, reals must match as a whole: a trailing letter or space, a second point, an
// exponent or a plus sign refuses the text and sets the output to 0. A point may lead or trail.
const RealCase kRealCases[] = {
    {"fraction", L"3.25", true, 3.25},
    {"two_points", L"3.2.5", false, 0},
    {"leading_point", L".5", true, 0.5},
    {"trailing_point", L"5.", true, 5},
    {"negative", L"-1.5", true, -1.5},
    {"exponent_refused", L"1e5", false, 0},
    {"plus_refused", L"+1", false, 0},
    {"trailing_letter", L"12f", false, 0},
    {"hex_refused", L"0x10", false, 0},
    {"space_refused", L"1 ", false, 0},
    {"empty", L"", false, 0},
    {"integer", L"42", true, 42},
};
class ParseRealTest : public testing::TestWithParam<RealCase> {};
TEST_P(ParseRealTest, DoubleAndFloat) {
    const RealCase& c = GetParam();
    double d = 99;
    float f = 99;
    EXPECT_EQ(ParseDoubleWide(c.in, d), c.ok);
    EXPECT_DOUBLE_EQ(d, c.out);
    EXPECT_EQ(ParseFloatWide(c.in, f), c.ok);
    EXPECT_FLOAT_EQ(f, static_cast<float>(c.out));
    // StringToFloat has no success flag, so a refusal is seen only as 0.
    EXPECT_FLOAT_EQ(StringToFloat(c.in), c.ok ? static_cast<float>(c.out) : 0.0f);
}
INSTANTIATE_TEST_SUITE_P(Cases, ParseRealTest, testing::ValuesIn(kRealCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseHexNarrowTest, DigitsOfBothCasesAndRefusal) {
    unsigned v = 7;
    EXPECT_TRUE(ParseHexNarrow("fF10", v));
    EXPECT_EQ(v, 0xFF10u);
    EXPECT_FALSE(ParseHexNarrow("12g", v));
    // A refusal overwrites the 0xFF10 of the previous call with 0, and the digits 12 already read
    // are discarded.
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(ParseHexNarrow("", v));
}

TEST(WideFormatTest, GrowsPastTheFirstBufferAndKeepsEverything) {
    // 500 characters plus the four around them make 504; the buffer has to grow without losing the
    // trailing argument.
    std::wstring longText(500, L'x');
    std::wstring out = WideFormat(L"<%s|%d>", longText.c_str(), 7);
    EXPECT_EQ(out, L"<" + longText + L"|7>");
    EXPECT_EQ(out.size(), 504u);
}

struct FormatCase {
    const char* name;
    std::wstring expected;
    std::wstring actual;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
class WideFormatCases : public testing::TestWithParam<FormatCase> {};
TEST_P(WideFormatCases, Formats) { EXPECT_EQ(GetParam().actual, GetParam().expected); }
// In a wide format %s takes a wide string and %S or %hs a narrow one, read as UTF-8. A null string
// prints "(null)". A conversion that is cut off or unknown is copied through as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideFormatCases,
    testing::Values(FormatCase{"wide_s_takes_wide", L"[h\u00e9llo]", WideFormat(L"[%s]", L"h\u00e9llo")},
                    FormatCase{"upper_S_takes_narrow", L"[h\u00e9]", WideFormat(L"[%S]", "h\xc3\xa9")},
                    FormatCase{"hs_takes_narrow", L"[ab]", WideFormat(L"[%hs]", "ab")},
                    FormatCase{"width_and_left", L"[  ab|ab  ]", WideFormat(L"[%4s|%-4s]", L"ab", L"ab")},
                    FormatCase{"precision_cuts", L"[abc]", WideFormat(L"[%.3s]", L"abcdef")},
                    FormatCase{"ints", L"-5 0042 ff FF 7", WideFormat(L"%d %04d %x %X %u", -5, 42, 255, 255, 7u)},
                    FormatCase{"long_long", L"9000000000", WideFormat(L"%lld", 9000000000LL)},
                    FormatCase{"floats", L"1.50 2.5e+00 0.25", WideFormat(L"%.2f %.1e %g", 1.5, 2.5, 0.25)},
                    FormatCase{"star_width", L"[   7]", WideFormat(L"[%*d]", 4, 7)},
                    FormatCase{"percent", L"100%", WideFormat(L"%d%%", 100)},
                    FormatCase{"wide_char", L"[\u00e9]", WideFormat(L"[%c]", static_cast<wint_t>(0xE9))},
                    FormatCase{"null_string", L"(null)", WideFormat(L"%s", static_cast<const wchar_t*>(nullptr))},
                    FormatCase{"cut_off_conversion", L"50%-", WideFormat(L"50%-")},
                    FormatCase{"unknown_conversion_kept", L"%y", WideFormat(L"%y")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NarrowFormatTest, StringsOfBothWidths) {
    // In a narrow format plain %s is the narrow string and %ls the wide one, and both come out as
    // UTF-8.
    EXPECT_EQ(NarrowFormat("%s/%ls", "a\xc3\xa9", L"\u00e9"), "a\xc3\xa9/\xc3\xa9");
    std::string longText(1000, 'q');
    EXPECT_EQ(NarrowFormat("%s!", longText.c_str()), longText + "!");
}

TEST(SafeFormatTest, ConvertsEachArgumentToWhatItsConversionNeeds) {
    // Each value is adapted to its conversion: 12 is written out for %s, 2.75 is cut to 2 for %d,
    // and the text "34" is parsed for the second %d.
    std::vector<FormatArg> args = {int64_t{12}, 2.75, std::wstring(L"34"), std::wstring(L"txt")};
    EXPECT_EQ(SafeFormat(L"%s|%d|%d|%s", args), L"12|2|34|txt");
    std::vector<FormatArg> reals = {std::wstring(L"1.5"), int64_t{3}};
    EXPECT_EQ(SafeFormat(L"%.1f %.2f", reals), L"1.5 3.00");
}

TEST(SafeFormatTest, RefusesWritesAndPointersAndSurvivesMissingArguments) {
    std::vector<FormatArg> args = {int64_t{5}};
    // %n uses up the only argument and %p finds none, so %d has nothing left and prints 0.
    EXPECT_EQ(SafeFormat(L"a%nb%pc%d", args), L"abc0");  // %n and %p consume, write nothing
    EXPECT_EQ(SafeFormat(L"%d %s %f", {}), L"0  0.000000");
}

// A template from content cannot make a text of megabytes: widths and precisions are capped, and
// the caller learns of the cut.
TEST(SafeFormatTest, CapsWidthsAndPrecisionsAndSaysSo) {
    const std::vector<FormatArg> args = {int64_t{5}};
    const std::vector<FormatArg> text = {std::wstring(5000, L'q')};
    struct Case {
        const wchar_t* format;
        std::vector<FormatArg> args;
        size_t size;
        bool capped;
    };
    // The limit applies to widths and precisions whether written in the template or passed through
    // *, where a negative width means left-aligned. A width of 4096 is exactly at the limit and is
    // not reported as cut. The %f row is two longer for the "5." before its decimals. The second
    // row's number does not even fit in 32 bits.
    const Case cases[] = {
        {L"%999999d", args, kMaxFormatField, true},
        {L"%99999999999d", args, kMaxFormatField, true},
        {L"%*d", {int64_t{-999999}, int64_t{5}}, kMaxFormatField, true},
        {L"%.999999d", args, kMaxFormatField, true},
        {L"%.999999f", args, kMaxFormatField + 2, true},
        {L"%4096d", args, kMaxFormatField, false},
        {L"%s", text, 5000, false},  // an argument's own length is not the template's doing
        {L"%.5s", text, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToNarrow(c.format));
        // Reset for each case, so a cut reported earlier cannot carry over.
        bool capped = false;
        EXPECT_EQ(SafeFormat(c.format, c.args, &capped).size(), c.size);
        EXPECT_EQ(capped, c.capped);
    }
}

TEST(FormatWithCommasTest, GroupsOfThree) {
    EXPECT_EQ(FormatWithCommas(0), L"0");
    EXPECT_EQ(FormatWithCommas(999), L"999");
    EXPECT_EQ(FormatWithCommas(1000), L"1,000");
    EXPECT_EQ(FormatWithCommas(1234567), L"1,234,567");
    EXPECT_EQ(FormatWithCommas(-5), L"");
}

struct EntityCase {
    const char* name;
    std::wstring in;
    std::wstring out;
};
void PrintTo(const EntityCase& c, std::ostream* os) { *os << c.name; }
// A reference runs from an ampersand to the next semicolon. If its name or number can't be read,
// the whole of it shrinks to a bare ampersand: "&&x;" becomes "&". With no semicolon the text
// stays as it is. Numbers that are 0 or above 0xFFFF, however long, give U+FFFD.
const EntityCase kEntityCases[] = {
    {"mixed", L"a &lt;b&gt; &amp; &#65; &x", L"a <b> & A &x"},
    {"named", L"&quot;&apos;&nbsp;&cr;", L"\"' \n"},
    {"hex_reference", L"&#x41;&#X42;", L"AB"},
    {"unknown_name_leaves_ampersand", L"&bogus;z", L"&z"},
    {"no_semicolon", L"&amp", L"&amp"},
    {"semicolon_far_away", L"&a b;c", L"&c"},
    {"bad_hex_digits", L"&#xZZ;", L"&"},
    {"empty_reference", L"&#;", L"&"},
    {"beyond_basic_plane", L"&#x1F600;", L"\uFFFD"},
    {"nul_reference", L"&#0;", L"\uFFFD"},
    {"huge_reference", L"&#99999999999999;", L"\uFFFD"},
    {"ampersands_and_no_semicolon", L"a&&&b", L"a&&&b"},
    {"ampersands_before_one_semicolon", L"&&x;y&z", L"&y&z"},
};
class DecodeXmlEntitiesTest : public testing::TestWithParam<EntityCase> {};
TEST_P(DecodeXmlEntitiesTest, Decodes) { EXPECT_EQ(DecodeXmlEntities(GetParam().in), GetParam().out); }
INSTANTIATE_TEST_SUITE_P(Cases, DecodeXmlEntitiesTest, testing::ValuesIn(kEntityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeXmlEntitiesTest, RoundTripsThroughTheDecoder) {
    std::wstring text = L"<a href=\"x\">&'</a>";
    EXPECT_EQ(DecodeXmlEntities(EncodeXmlEntities(text)), text);
    // Control characters would be folded or refused as raw text; U+FFFE/U+FFFF are refused by the
    // UTF-8 reader; what no reference can carry is written as the decoder reads its reference.
    std::wstring odd = L"a\tb\nc\x01\uFFFF\uFFFE\u00e9";
    EXPECT_EQ(EncodeXmlEntities(odd), L"a&#9;b&#10;c&#1;&#65535;&#65534;\u00e9");
    EXPECT_EQ(DecodeXmlEntities(EncodeXmlEntities(odd)), odd);
    // Built from a list because a literal would end at the zero character. Zero, a lone surrogate
    // and a character above 0xFFFF each become U+FFFD, so this text does not survive a round trip.
    std::wstring lost = {L'x', L'\0', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x1F600)};
    EXPECT_EQ(EncodeXmlEntities(lost), L"x\uFFFD\uFFFD\uFFFD");
}

struct RealTextCase {
    const char* name;
    float value;
    std::wstring text;
};
void PrintTo(const RealTextCase& c, std::ostream* os) { *os << c.name; }
const RealTextCase kRealTextCases[] = {
    {"millions_without_exponent", 2500000.0f, L"2500000"},
    {"half", 0.5f, L"0.5"},
    {"whole", 3.0f, L"3"},
    {"shortest_not_nine_digits", 0.1f, L"0.1"},
    {"negative", -1.25f, L"-1.25"},
    {"small", 0.000015f, L"0.000015"},
    {"nine_digits_needed", 1.2345678f, L"1.2345678"},
    {"large", 1e30f, L"1000000000000000000000000000000"},
    {"zero", 0.0f, L"0"},
    {"negative_zero", -0.0f, L"0"},
    {"nan", std::nanf(""), L"0"},
    {"infinity", INFINITY, L"340282350000000000000000000000000000000"},
    {"half_cut_off", 2.5f, L"2.5"},
    {"rounds_up_through_every_nine", 0.99999994f, L"0.99999994"},
    {"smallest", 1.0e-45f, L"0.000000000000000000000000000000000000000000001"},
};
class FormatRealTest : public testing::TestWithParam<RealTextCase> {};
TEST_P(FormatRealTest, Writes) { EXPECT_EQ(FormatReal(GetParam().value), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(Cases, FormatRealTest, testing::ValuesIn(kRealTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every finite float, whatever its exponent, comes back from the reader unchanged.
TEST(FormatRealTest, EveryFloatReadsBackTheSame) {
    // A fixed seed makes the sequence repeatable, so a failing value can be found again.
    uint32_t bits = 12345;
    for (int i = 0; i < 20000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float value;
        // Copies the raw bits, which reaches tiny, huge and negative values alike without breaking
        // the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        // NaN and infinity have no text that reads back as themselves.
        if (!std::isfinite(value)) continue;
        const std::wstring text = FormatReal(value);
        // Only digits, a point and a minus sign may appear, since the reader refuses exponents.
        ASSERT_EQ(text.find_first_not_of(L"-0123456789."), std::wstring::npos) << WideToNarrow(text);
        double back = 0;
        ASSERT_TRUE(ParseDoubleWide(text, back)) << WideToNarrow(text);
        ASSERT_EQ(static_cast<float>(back), value == 0.0f ? 0.0f : value) << WideToNarrow(text);
        const size_t first = text.find_first_of(L"123456789");
        const size_t last = text.find_last_of(L"123456789");
        size_t significant = 0;
        for (size_t k = first; k <= last; ++k) significant += text[k] != L'.';
        // Nine significant digits are enough to tell any two floats apart. Zeros before the first
        // or after the last nonzero digit are not counted, so 2500000 has two.
        ASSERT_LE(significant, 9u) << WideToNarrow(text);
    }
}

// Valid UTF-8 is decoded, and a byte that does not form a valid sequence is taken as a Latin-1
// character by itself, so no input is refused. A valid four-byte sequence gives one U+FFFD for the
// whole, not four characters.
TEST(TextConversionTest, Utf8BothWaysAndLatin1ForStrayBytes) {
    EXPECT_EQ(NarrowToWide("caf\xc3\xa9 \xe2\x82\xac"), L"caf\u00e9 \u20ac");
    EXPECT_EQ(NarrowToWide("a\xe9z"), L"a\u00e9z");              // stray byte read as Latin-1
    EXPECT_EQ(NarrowToWide("\xc0\xaf"), L"\u00c0\u00af");        // overlong form refused
    EXPECT_EQ(NarrowToWide("\xf0\x9f\x98\x80"), L"\uFFFD");      // outside the basic plane
    EXPECT_EQ(NarrowToWide("\xe2\x82"), L"\u00e2\u0082");        // cut short
    EXPECT_EQ(WideToNarrow(L"caf\u00e9 \u20ac"), "caf\xc3\xa9 \xe2\x82\xac");
    // A lone surrogate has no UTF-8 form and is written as a question mark.
    EXPECT_EQ(WideToNarrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "?");
}

TEST(CaseAndTrimTest, AsciiAndLatin1) {
    EXPECT_EQ(ToUpperWide(L"abc\u00e9\u00f7z"), L"ABC\u00c9\u00f7Z");
    // The narrow version changes ASCII only; a high byte may be part of a UTF-8 sequence and is
    // left as it is.
    EXPECT_EQ(ToLowerNarrow("MiXeD\xC9"), "mixed\xC9");
    // Only the ends are trimmed; the space between the words stays.
    EXPECT_EQ(TrimNarrow(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimWide(L"  \n"), L"");
    EXPECT_EQ(TrimWide(L"x"), L"x");
}

TEST(EncodeUtf16LeTest, LittleEndianUnits) {
    // 0x20AC is stored as AC 20. The explicit length of 4 keeps the zero byte after the A from
    // ending the string.
    EXPECT_EQ(EncodeUtf16Le(L"A\u20ac"), std::string("A\0\xac\x20", 4));
}

}  // namespace
