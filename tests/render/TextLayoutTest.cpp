/*
 * Pins down how text is cut into lines and where each line lands. FixedFont measures by plain
 * arithmetic and, instead of drawing, appends each line's text and position to a vector of the
 * test's. A test sets it on a Graphics, calls a write function and compares the recorded lines and
 * returned size with values worked out by hand. The last test uses an ImageFont and a recording
 * target instead, to count draws.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "render/FontTestFiles.h"
#include "render/Graphics.h"
#include "render/ImageFont.h"

namespace {

// Every character 10 wide ('!' 31, a line feed 0) unless told otherwise; ascent 8 with padding 1,
// height 10 and line spacing 12. Records the lines it is asked to draw.
class FixedFont final : public Font {
public:
    struct Line {
        std::wstring text;
        float x, y;
    };
    // Owned by the test, which must keep it alive as long as the font draws; a Duplicate writes to
    // the same vector.
    std::vector<Line>* lines;
    float letterWidth = 10.0f;

    explicit FixedFont(std::vector<Line>* out) : lines(out) {
        // With these numbers the first baseline falls 8 - 1 = 7 below the block's top, and lines
        // step by 10 + 2 = 12.
        m_ascent = 8;
        m_ascentPadding = 1;
        m_height = 10;
        m_lineSpacingOffset = 2;
    }
    float GetStringWidth(const std::wstring& text) override {
        float width = 0;
        for (wchar_t c : text) width += GetCharWidth(c);
        return width;
    }
    float GetCharWidth(wchar_t c) override { return c == L'\n' ? 0.0f : c == L'!' ? 31.0f : letterWidth; }
    void SetAscent(float ascent) { m_ascent = ascent; }
    void DrawString(Graphics*, float x, float y, const std::wstring& text, const Color&, const FRect&) override {
        lines->push_back({text, x, y});
    }
    [[nodiscard]] Font* Duplicate() override { return new FixedFont(*this); }
};

struct WrapCase {
    const char* name;
    std::wstring text;
    int width;
    std::vector<std::wstring> lines;
    int height;
};
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

// Heights: descent 2 + first baseline 7 + 12 per line after the first.
const WrapCase kWrapCases[] = {
    {"empty", L"", 100, {}, -3},
    {"one_line", L"a b c", 100, {L"a b c"}, 9},
    {"break_at_the_space", L"a b", 20, {L"a", L"b"}, 21},
    {"hyphen_ends_the_first_line", L"ab-cd", 40, {L"ab-", L"cd"}, 21},
    {"two_newlines_make_an_empty_line", L"a\n\nb", 100, {L"a", L"", L"b"}, 33},
    {"final_newline_adds_a_line", L"a\n", 100, {L"a"}, 21},
    {"long_word_cut", L"abcdefg", 25, {L"ab", L"cd", L"ef", L"g"}, 45},
    {"one_character_at_least", L"abc", 5, {L"a", L"b", L"c"}, 33},
    {"spaces_at_a_line_start_dropped", L"ab   cd", 30, {L"ab ", L"cd"}, 21},
    {"spaces_then_newline_dropped", L"ab  \ncd", 30, {L"ab ", L"cd"}, 21},
    {"negative_width", L"a b-\n", -5, {L"a", L"", L"b", L"-"}, 45},
};

class WordWrapTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WordWrapTest, WritesTheLinesAndReturnsTheBlockHeight) {
    std::vector<FixedFont::Line> lines;
    FixedFont font(&lines);
    Graphics g;
    g.SetFont(&font);
    // Empty text must set this to 0; a -1 left here would show that the call never wrote it.
    int widest = -1;
    const int height = g.WriteWordWrapped(&widest, Rect(5, 100, GetParam().width, 0), GetParam().text, -1, -1);
    // Empty text has no first line, hence 2 + 7 - 12 = -3. A final newline adds 12 though no line
    // is drawn for it.
    EXPECT_EQ(height, GetParam().height);
    std::vector<std::wstring> texts;
    size_t longest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        texts.push_back(lines[i].text);
        longest = std::max(longest, lines[i].text.size());
        EXPECT_EQ(lines[i].x, 5.0f);
        EXPECT_EQ(lines[i].y, 107.0f + 12.0f * float(i));
    }
    EXPECT_EQ(texts, GetParam().lines);
    EXPECT_EQ(widest, int(longest) * 10);
    EXPECT_EQ(GetWordWrappedHeight(&font, GetParam().width, GetParam().text), height);
}

// Case names become part of the test names, so GoogleTest needs each to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WordWrapTest, testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteStringTest, JustifiesTheSliceByItsMeasuredWidth) {
    std::vector<FixedFont::Line> lines;
    FixedFont font(&lines);
    Graphics g;
    g.SetFont(&font);
    // The slice is the "!" alone, 31 wide: centred in 100 it starts at (100 - 31) / 2 = 34.5, cut
    // to 34. Right-justified, it starts at 100 - 31 = 69.
    EXPECT_EQ(g.WriteString(L"x!y", 0, 50, 100, 0, true, 1, 1), 31);
    EXPECT_EQ(g.WriteString(L"!", 0, 50, 100, 1), 31);
    EXPECT_EQ(g.WriteString(L"!", 7, 50, 100, -1), 31);
    EXPECT_EQ(g.WriteString(L"abc", 0, 50, 100, -1, false, 1, 99), 20);  // past the end: to the end
    // The fourth call only measured, its draw flag being false, so it recorded no line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, L"!");
    EXPECT_EQ(lines[0].x, 34.0f);
    EXPECT_EQ(lines[1].x, 69.0f);
    EXPECT_EQ(lines[2].x, 7.0f);
}

struct ExtremeCase {
    const char* name;
    float letterWidth;
    int width;
    int justification;
    float x;  // where the line is drawn
};
void PrintTo(const ExtremeCase& c, std::ostream* os) { *os << c.name; }

// A font's numbers come from content: justifying by them stays within int, worked out wide.
const ExtremeCase kExtremeCases[] = {
    {"centred_past_int", -3e9f, INT_MAX, 0, float(INT_MAX)},
    {"right_past_int", -3e9f, 100, 1, float(INT_MAX)},
    {"right_below_int", 3e9f, INT_MIN, 1, float(INT_MIN)},
};

class ExtremeWidthTest : public testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeWidthTest, JustifyingStaysWithinInt) {
    std::vector<FixedFont::Line> lines;
    FixedFont font(&lines);
    font.letterWidth = GetParam().letterWidth;
    Graphics g;
    g.SetFont(&font);
    g.WriteString(L"ab", 0, 50, GetParam().width, GetParam().justification);
    ASSERT_EQ(lines.size(), 1u);
    // Two letters of -3e9 make -6e9, so right-justifying in 100 would start near 6e9; the line is
    // drawn at INT_MAX instead. Float rounds INT_MAX to 2147483648 on both sides, so they compare
    // equal.
    EXPECT_EQ(lines[0].x, GetParam().x);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtremeWidthTest, testing::ValuesIn(kExtremeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An endless letter is wider than any line; a letter of no number is no width at all.
TEST(WriteStringTest, WrappingTakesEndlessAndNoNumberWidths) {
    // Infinity overfills a line with one letter, but a line takes at least one, so each stands
    // alone. With minus infinity or no number the text never counts as wider than 100, and both
    // letters stay together.
    const std::pair<float, std::vector<std::wstring>> cases[] = {
        {std::numeric_limits<float>::infinity(), {L"a", L"b"}},
        {-std::numeric_limits<float>::infinity(), {L"ab"}},
        {std::numeric_limits<float>::quiet_NaN(), {L"ab"}},
    };
    for (const auto& [letterWidth, expected] : cases) {
        SCOPED_TRACE(letterWidth);
        std::vector<FixedFont::Line> lines;
        FixedFont font(&lines);
        font.letterWidth = letterWidth;
        font.SetAscent(-3e9f);
        Graphics g;
        g.SetFont(&font);
        g.WriteWordWrappedAt(0, 40, L"ab", 100, -1);
        std::vector<std::wstring> texts;
        for (const auto& line : lines) texts.push_back(line.text);
        EXPECT_EQ(texts, expected);
    }
}

TEST(WriteStringTest, ALineSliceWithNothingLeftIsRefused) {
    std::vector<FixedFont::Line> lines;
    FixedFont font(&lines);
    Graphics g;
    g.SetFont(&font);
    // Starting at 3, the end of "abc", leaves nothing: -1 comes back and no line is drawn.
    // Starting at 1 leaves "bc", 20 wide.
    EXPECT_EQ(WriteLineSlice(5, 3, 3, g, L"abc", 0, 0, 100, -1), -1);
    EXPECT_EQ(WriteLineSlice(5, 3, 1, g, L"abc", 0, 0, 100, -1), 20);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, L"bc");
}

TEST(WriteStringTest, TheFirstBaselineOfWrappedTextAtIsY) {
    std::vector<FixedFont::Line> lines;
    FixedFont font(&lines);
    Graphics g;
    g.SetFont(&font);
    // Unlike WriteWordWrapped, which starts 7 below the rectangle's top, this takes y as the
    // baseline itself; the second line follows 12 lower.
    g.WriteWordWrappedAt(3, 40, L"a b", 20, -1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].y, 40.0f);
    EXPECT_EQ(lines[1].y, 52.0f);
}

TEST(WriteStringTest, WrappingStopsAtTheLineLimit) {
    std::vector<FixedFont::Line> lines;
    FixedFont font(&lines);
    Graphics g;
    g.SetFont(&font);
    // A width of 0 puts one letter on each line, so 100005 letters reach the limit of 100000 and
    // the last five are not drawn.
    g.WriteWordWrapped(nullptr, Rect(0, 0, 0, 0), std::wstring(100005, L'a'), -1, -1);
    EXPECT_EQ(lines.size(), 100000u);
}

TEST(WriteStringTest, ABatchingFontFlushesAllLinesOnceAtTheEnd) {
    FontFiles files;
    const std::string descriptor =
        "CreateLayer Main; LayerSetImage Main 'glyphs.png'; LayerSetAscent Main 10; LayerSetHeight Main 12;"
        "LayerSetCharWidths Main ('A' ' ') (8 4); LayerSetImageMap Main ('A' ' ') ((0 0 8 12) (14 0 4 12));";
    for (const bool batch : {true, false}) {
        ImageFont font(files.Write("font.txt", descriptor), batch, 1.0);
        RecordingTarget target;
        Graphics g(&target);
        g.SetFont(&font);
        g.WriteWordWrapped(nullptr, Rect(0, 0, 20, 0), L"AA AA AA", -1, -1);
        // Each "AA" is 16 wide and a third letter would pass 20, so the text makes three lines of
        // two letters: 6 draws. The spaces at the breaks are dropped, not drawn.
        EXPECT_EQ(target.draws.size(), 6u);
        EXPECT_EQ(target.batchedDraws, batch ? 6 : 0) << batch;
        EXPECT_FALSE(g.IsBatching());
    }
}

}  // namespace
