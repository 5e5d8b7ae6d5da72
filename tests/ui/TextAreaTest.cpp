/*
 * Tests the editing, wrapping, scrolling and clicking of a multi-line text field. The fixture puts
 * one focused field into a widget manager, and input goes through the manager as it would in use,
 * after which text, caret index and line numbers are compared. The read-only field is called
 * directly, without a manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Messages.h"
#include "ui/widgets/TextArea.h"
#include "ui/widgets/WidgetManager.h"
#include "FixedFont.h"

namespace {

// A framed field 10 characters wide (6 inset + 16 scroll bar) and 3 lines high (4 inset).
struct TextAreaTest : testing::Test {
    FixedFont font;
    WidgetManager manager{nullptr};
    TextArea area{&font, false, true};

    TextAreaTest() {
        area.Resize(0, 0, 100 + 6 + TextArea::kScrollBarWidth, 34);
        // The field is a member of the fixture, so the manager must not delete it.
        area.SetDeleteWhenRemoved(false);
        manager.AddWidget(&area);
        manager.SetFocus(&area);
    }
    // Takes the field out of the manager while both still exist; the members are destroyed after
    // this body.
    ~TextAreaTest() override { manager.RemoveAllWidgets(false, false); }

    // Sends characters only, so Enter is typed as "\r", which the field stores as "\n".
    void Type(const std::wstring& text) {
        for (wchar_t c : text) manager.KeyChar(c);
    }
    void Keys(std::initializer_list<int> keys) {
        for (int key : keys) {
            manager.KeyDown(key);
            manager.KeyUp(key);
        }
    }
};

struct EditCase {
    const char* name;
    std::wstring typed;
    std::vector<int> keys;
    std::wstring text;  // afterwards
    int cursor;
    int lines;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

using namespace platform;
// The caret counts characters from the start of the text, line breaks included. "shirts and" fills
// the 10 columns exactly, so the second line starts at "socks", index 11, where Home lands. In
// "abcdef\nxy" the caret goes from 9 up to column 2, End takes it to 6, and Down is held at the
// short line's end, 7 + 2 = 9. A typed \x08 is ignored; erasing needs the VK_BACK key.
const EditCase kEditCases[] = {
    {"breaks_after_the_last_blank_that_fits", L"shirts and socks", {}, L"shirts and socks", 16, 2},
    {"cuts_a_word_wider_than_the_field", L"abcdefghijklmn", {}, L"abcdefghijklmn", 14, 2},
    {"enter_breaks_the_line", L"a\rb", {}, L"a\nb", 3, 2},
    {"control_characters_are_not_text", L"a\x16\x08\tb", {}, L"ab", 2, 1},
    {"backspace_and_delete", L"abcd", {VK_LEFT, VK_BACK, VK_DELETE}, L"ab", 2, 1},
    {"backspace_at_the_start_keeps_the_text", L"ab", {VK_HOME, VK_BACK}, L"ab", 0, 1},
    {"up_keeps_the_column", L"abcdef\rxy", {VK_UP}, L"abcdef\nxy", 2, 2},
    {"down_stops_at_a_short_line", L"abcdef\rxy", {VK_UP, VK_END, VK_DOWN}, L"abcdef\nxy", 9, 2},
    {"home_and_end_of_a_wrapped_line", L"shirts and socks", {VK_HOME}, L"shirts and socks", 11, 2},
    {"up_on_the_first_line_stays", L"ab", {VK_UP}, L"ab", 2, 1},
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
struct TextAreaEdits : TextAreaTest, testing::WithParamInterface<EditCase> {};

TEST_P(TextAreaEdits, EditTheText) {
    Type(GetParam().typed);
    for (int key : GetParam().keys) Keys({key});
    EXPECT_EQ(area.GetText(), GetParam().text);
    EXPECT_EQ(area.GetCursor(), GetParam().cursor);
    EXPECT_EQ(area.GetLineCount(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextAreaEdits, testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextAreaTest, TheViewFollowsTheCaretAndAReadOnlyFieldOnlyScrolls) {
    Type(L"1\r2\r3\r4\r5");
    EXPECT_EQ(area.GetVisibleLineCount(), 3);
    EXPECT_EQ(area.GetFirstLine(), 2) << "the caret's line at the bottom";
    Keys({VK_UP, VK_UP, VK_UP, VK_UP});
    EXPECT_EQ(area.GetFirstLine(), 0);

    TextArea report(&font, true, true);
    report.Resize(0, 0, 100 + 6 + TextArea::kScrollBarWidth, 34);
    report.SetText(L"a\r\nb\r\nc\r\nd\r\ne");
    EXPECT_EQ(report.GetText(), L"a\nb\nc\nd\ne") << "CR dropped";
    EXPECT_FALSE(report.WantsFocus());
    report.KeyChar(L'x');
    report.KeyDown(VK_BACK);
    EXPECT_EQ(report.GetText(), L"a\nb\nc\nd\ne");
    report.KeyDown(VK_NEXT);
    // A page is 3 lines, but with 5 lines of text the last possible first line is 5 - 3 = 2.
    EXPECT_EQ(report.GetFirstLine(), 2) << "a page down, kept within the text";
    report.KeyDown(VK_UP);
    EXPECT_EQ(report.GetFirstLine(), 1);
}

TEST_F(TextAreaTest, AClickPutsTheCaretAtTheNearestCharacter) {
    Type(L"abcdef\rxyz");
    manager.MouseMove(34, 4);
    manager.MouseDown(34, 4, 1);  // a third of the way into "d"
    manager.MouseUp(34, 4, 1);
    // Less than half of "d" lies left of the click, so the caret goes before it, behind "abc".
    EXPECT_EQ(area.GetCursor(), 3);
    manager.MouseMove(90, 14);
    manager.MouseDown(90, 14, 1);  // past the end of the second line
    manager.MouseUp(90, 14, 1);
    // The second line starts at index 7, after "abcdef" and the break, and its end is 7 + 3 = 10.
    EXPECT_EQ(area.GetCursor(), 10);
}

}  // namespace
