/*
 * Byte strings go through Utf8ToWide and wide strings through WideToUtf8, and the results are
 * compared exactly. Decoding runs from a table, one named test per row; encoding is one test that
 * ends with a round trip through both directions. A wide character here holds a whole code point,
 * so the expectations need a 32-bit wchar_t.
 */
#include <gtest/gtest.h>

#include "platform/Utf8.h"

namespace {

struct DecodeCase {
    const char* name;
    std::string in;
    std::wstring out;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Bytes that form no valid sequence come back one for one as the character of the same value: E2
// 82, cut short, gives U+00E2 and U+0082.
const DecodeCase kDecodeCases[] = {
    {"ascii", "Shop 1", L"Shop 1"},
    {"two_and_three_bytes", "\xC3\xA9\xE2\x82\xAC", L"\u00E9\u20AC"},
    {"four_bytes", "\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
    {"stray_byte_is_latin1", "a\xE9z", L"a\u00E9z"},
    {"truncated_sequence", "\xE2\x82", L"\u00E2\u0082"},
    {"overlong_slash", "\xC0\xAF", L"\u00C0\u00AF"},
    {"encoded_surrogate", "\xED\xA0\x80", L"\u00ED\u00A0\u0080"},
    {"past_last_code_point", "\xF4\x90\x80\x80", L"\u00F4\u0090\u0080\u0080"},
    {"five_byte_lead", "\xF8\x88\x80\x80\x80", L"\u00F8\u0088\u0080\u0080\u0080"},
};

class Utf8DecodeTest : public testing::TestWithParam<DecodeCase> {};
TEST_P(Utf8DecodeTest, Decodes) { EXPECT_EQ(platform::Utf8ToWide(GetParam().in), GetParam().out); }
INSTANTIATE_TEST_SUITE_P(Cases, Utf8DecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Utf8EncodeTest, EncodesAndMarksWhatCannotBe) {
    EXPECT_EQ(platform::WideToUtf8(L"caf\u00E9 \u20AC"), "caf\xC3\xA9 \xE2\x82\xAC");
    std::wstring bad = L"a";
    bad.push_back(static_cast<wchar_t>(0xD800));
    bad.push_back(static_cast<wchar_t>(0x110000));
    EXPECT_EQ(platform::WideToUtf8(bad), "a??");
    const std::wstring round = L"\u00E9\u20AC\U0001F600";
    EXPECT_EQ(platform::Utf8ToWide(platform::WideToUtf8(round)), round);
}

}  // namespace
