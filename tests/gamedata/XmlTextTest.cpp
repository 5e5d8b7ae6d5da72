/*
 * Compares, byte for byte, what AppendAttribute and AppendTextChar add to the end of a narrow
 * string. The first test runs a table of wide strings through one attribute; the second chains
 * names, numbers and single characters into one output.
 */
#include "gamedata/XmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The exact bytes an attribute value becomes: markup and control characters as entities, what
// XML cannot carry as U+FFFD, everything else in UTF-8.
TEST(XmlTextTest, AttributeValuesAreWrittenAsTheirUtf8Bytes) {
    struct Case {
        const char* name;
        std::wstring value;
        std::string written;
    };
    // Where b follows \xBD the literal is split, because a hex escape would take the b as another
    // digit. The s suffix on the NUL row keeps the text after the zero.
    const Case cases[] = {
        {"plain", L"Player 1", "Player 1"},
        {"ASCII edges", L" ~\x7F", " ~\x7F"},
        {"plain after escaped", L"<ab", "&lt;ab"},
        {"markup", L"a<&>\"'b", "a&lt;&amp;&gt;&quot;&apos;b"},
        {"two and three bytes", L"Zo\u00eb \u20ac", "Zo\xC3\xAB \xE2\x82\xAC"},
        {"control characters", L"\t\n\x01", "&#9;&#10;&#1;"},
        {"NUL", L"a\0b"s, "a\xEF\xBF\xBD" "b"},
        {"lone surrogate", std::wstring(1, wchar_t(0xD800)), "\xEF\xBF\xBD"},
        {"past the basic plane", std::wstring(1, wchar_t(0x1F600)), "\xEF\xBF\xBD"},
        {"noncharacter", std::wstring(1, wchar_t(0xFFFE)), "&#65534;"},
        {"private use", L"x\uE000y", "x\xEE\x80\x80y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an open tag shows that the call appends and writes its own leading space.
        std::string out = "<a";
        AppendAttribute(out, L"n", c.value);
        EXPECT_EQ(out, "<a n=\"" + c.written + "\"");
    }
}

TEST(XmlTextTest, NamesNumbersAndTextCharacters) {
    std::string out;
    AppendAttribute(out, L"\u00e9clat", -3);
    AppendAttribute(out, L"on", true);
    AppendAttribute(out, L"half", 0.5f);
    for (wchar_t c : {L'x', L'<', L'\t', L'\u00eb'}) AppendTextChar(out, c);
    EXPECT_EQ(out, " \xC3\xA9" "clat=\"-3\" on=\"true\" half=\"0.5\"x&lt;&#9;\xC3\xAB");
}

}  // namespace
