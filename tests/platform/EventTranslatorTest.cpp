/*
 * Feeds input events to an EventTranslator and compares the messages it appends to a queue. A
 * table holds the bulk of the cases: each row lists events and the exact messages expected. The
 * translator keeps state between events, such as held keys, held buttons and wheel fractions, so
 * the order of events within a row matters. It also depends on the queue it is given, because a
 * mouse move merges into one still waiting there. Two further tests cover what the table does not:
 * unpacking signed words from a message, and reading a message between two events.
 */
#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <vector>

#include "platform/EventTranslator.h"
#include "support/InputEvents.h"

namespace platform {

// Lives in namespace platform because googletest finds PrintTo through the namespace of the
// argument's type.
void PrintTo(const Message& m, std::ostream* os) {
    *os << std::hex << "{id 0x" << m.id << ", wParam 0x" << m.wParam << ", lParam 0x" << m.lParam << "}";
}

}  // namespace platform

namespace {

using namespace platform;
using K = InputEvent::Kind;
using B = InputEvent::Button;

// Ctrl and Alt together cancel each other's special handling: Ctrl+Alt+Q gives no control
// character, Ctrl+Alt+Delete stays WM_KEYDOWN, and text typed meanwhile is a plain WM_CHAR.
constexpr uint32_t kCtrl = InputEvent::kControl;
constexpr uint32_t kAlt = InputEvent::kAlt;
constexpr uint32_t kShift = InputEvent::kShift;
constexpr WindowHandle kWindow = 7;

using input::KeyDown;
using input::KeyUp;
using input::Mouse;
using input::Text;
// The position is fixed, so every wheel row expects MakeLParam(3, 4). Fractions are held back
// until they reach a whole notch: 0.25 + 0.25 + 0.5 sends 120 once, and a further 0.5 sends
// nothing yet. A turn back is subtracted: 0.75 - 0.75 leaves 0, then two steps of -0.5 send -120.
InputEvent Wheel(float notches) { return input::Wheel(notches, 3, 4); }
// What x and y mean depends on the kind: a size for Restored, Maximized and DisplayChanged, a
// position for Moved. The other kinds leave them at 0.
InputEvent Window(K kind, int x = 0, int y = 0) { return input::Simple(kind, x, y); }

Message M(uint32_t id, uint64_t wParam, int64_t lParam) { return Message{kWindow, id, wParam, lParam}; }

constexpr int64_t kDown = 1;                 // repeat count 1
// Follows the event's Alt modifier, not the message id: Ctrl+Alt+Delete is WM_KEYDOWN and carries
// the bit, while F10 is WM_SYSKEYDOWN without it.
constexpr int64_t kAltBit = int64_t{1} << 29;
// Bit 30 says the key was already down. The character made from a repeated key press carries the
// same lParam.
constexpr int64_t kRepeat = kDown | int64_t{1} << 30;
// Bit 31 marks the release, giving 0xC0000001. The 64-bit shift keeps the value positive; a signed
// 32-bit one would turn negative when widened and no longer compare equal.
constexpr int64_t kUp = kDown | int64_t{1} << 30 | int64_t{1} << 31;

// The expected list is complete, so an empty one means that every event of the row must be
// dropped.
struct TranslationCase {
    const char* name;
    std::vector<InputEvent> events;
    std::vector<Message> expected;
};
void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.name; }

// Ctrl with a letter gives the letter's code less 64: 'Z' is 90, so 26. Mouse messages name the
// buttons held after the event, so a press includes its own button and a release does not. An odd
// click count is a plain press and an even one a double click, which makes press 3 start a new
// pair. Shift and Ctrl reach the mouse wParam from the last key event's modifiers. After a focus
// loss Alt is forgotten, so "a" arrives as WM_CHAR instead of WM_SYSCHAR.
const TranslationCase kTranslationCases[] = {
    // Control characters the original platform synthesises from key presses.
    {"ctrl_a_is_1", {KeyDown('A', kCtrl)}, {M(WM_KEYDOWN, 'A', kDown), M(WM_CHAR, 1, kDown)}},
    {"ctrl_shift_z_is_26", {KeyDown('Z', kCtrl | kShift)}, {M(WM_KEYDOWN, 'Z', kDown), M(WM_CHAR, 26, kDown)}},
    {"ctrl_v_is_22", {KeyDown('V', kCtrl)}, {M(WM_KEYDOWN, 'V', kDown), M(WM_CHAR, 22, kDown)}},
    {"backspace_is_8", {KeyDown(VK_BACK)}, {M(WM_KEYDOWN, VK_BACK, kDown), M(WM_CHAR, 8, kDown)}},
    {"tab_is_9", {KeyDown(VK_TAB)}, {M(WM_KEYDOWN, VK_TAB, kDown), M(WM_CHAR, 9, kDown)}},
    {"enter_is_13", {KeyDown(VK_RETURN)}, {M(WM_KEYDOWN, VK_RETURN, kDown), M(WM_CHAR, 13, kDown)}},
    {"escape_is_27", {KeyDown(VK_ESCAPE)}, {M(WM_KEYDOWN, VK_ESCAPE, kDown), M(WM_CHAR, 27, kDown)}},
    {"ctrl_enter_is_10", {KeyDown(VK_RETURN, kCtrl)}, {M(WM_KEYDOWN, VK_RETURN, kDown), M(WM_CHAR, 10, kDown)}},
    {"ctrl_backspace_is_127", {KeyDown(VK_BACK, kCtrl)}, {M(WM_KEYDOWN, VK_BACK, kDown), M(WM_CHAR, 127, kDown)}},
    {"repeat_sends_char_again", {KeyDown(VK_BACK, 0, true)}, {M(WM_KEYDOWN, VK_BACK, kRepeat), M(WM_CHAR, 8, kRepeat)}},
    {"letter_without_ctrl_types_by_text", {KeyDown('A'), Text("a")}, {M(WM_KEYDOWN, 'A', kDown), M(WM_CHAR, 'a', 1)}},
    {"ctrl_alt_letter_is_no_control_code", {KeyDown('Q', kCtrl | kAlt)}, {M(WM_KEYDOWN, 'Q', kDown | kAltBit)}},
    {"arrow_has_no_char", {KeyDown(VK_LEFT)}, {M(WM_KEYDOWN, VK_LEFT, kDown)}},
    {"key_up", {KeyUp('A')}, {M(WM_KEYUP, 'A', kUp)}},
    // System keys: Alt without Ctrl, F10, and Alt itself.
    {"alt_enter", {KeyDown(VK_RETURN, kAlt)},
     {M(WM_SYSKEYDOWN, VK_RETURN, kDown | kAltBit), M(WM_SYSCHAR, 13, kDown | kAltBit)}},
    {"alt_f4", {KeyDown(VK_F4, kAlt)}, {M(WM_SYSKEYDOWN, VK_F4, kDown | kAltBit)}},
    {"alt_c", {KeyDown('C', kAlt), KeyUp('C', kAlt)},
     {M(WM_SYSKEYDOWN, 'C', kDown | kAltBit), M(WM_SYSKEYUP, 'C', kUp | kAltBit)}},
    {"alt_press_and_release", {KeyDown(VK_MENU, kAlt), KeyUp(VK_MENU)},
     {M(WM_SYSKEYDOWN, VK_MENU, kDown | kAltBit), M(WM_SYSKEYUP, VK_MENU, kUp)}},
    {"f10", {KeyDown(VK_F10), KeyUp(VK_F10)}, {M(WM_SYSKEYDOWN, VK_F10, kDown), M(WM_SYSKEYUP, VK_F10, kUp)}},
    {"ctrl_alt_is_not_system", {KeyDown(VK_DELETE, kCtrl | kAlt)}, {M(WM_KEYDOWN, VK_DELETE, kDown | kAltBit)}},
    {"key_code_out_of_range_dropped", {KeyDown(0), KeyDown(300)}, {}},
    // Typed text.
    {"text_utf8", {Text("\xC3\xA9\xE2\x82\xAC")}, {M(WM_CHAR, 0xE9, 1), M(WM_CHAR, 0x20AC, 1)}},
    {"text_beyond_basic_plane_dropped", {Text("a\xF0\x9F\x98\x80" "b")}, {M(WM_CHAR, 'a', 1), M(WM_CHAR, 'b', 1)}},
    {"text_while_ctrl_held_dropped", {KeyDown(VK_CONTROL, kCtrl), Text("1")}, {M(WM_KEYDOWN, VK_CONTROL, kDown)}},
    {"text_while_alt_held_is_syschar", {KeyDown(VK_MENU, kAlt), Text(" ")},
     {M(WM_SYSKEYDOWN, VK_MENU, kDown | kAltBit), M(WM_SYSCHAR, ' ', 1)}},
    {"altgr_text_is_char", {KeyDown(VK_MENU, kAlt | kCtrl), Text("@")},
     {M(WM_KEYDOWN, VK_MENU, kDown | kAltBit), M(WM_CHAR, '@', 1)}},
    // Buttons: the second press of a pair is the double click.
    {"left_click_and_double_click",
     {Mouse(K::ButtonDown, 10, 20), Mouse(K::ButtonUp, 10, 20), Mouse(K::ButtonDown, 10, 20, B::Left, 2),
      Mouse(K::ButtonUp, 10, 20, B::Left, 2)},
     {M(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 20)), M(WM_LBUTTONUP, 0, MakeLParam(10, 20)),
      M(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(10, 20)), M(WM_LBUTTONUP, 0, MakeLParam(10, 20))}},
    {"third_press_starts_a_new_pair",
     {Mouse(K::ButtonDown, 1, 1, B::Left, 3), Mouse(K::ButtonDown, 1, 1, B::Left, 4)},
     {M(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 1)), M(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(1, 1))}},
    {"right_double_click", {Mouse(K::ButtonDown, 5, 6, B::Right, 1), Mouse(K::ButtonDown, 5, 6, B::Right, 2)},
     {M(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(5, 6)), M(WM_RBUTTONDBLCLK, MK_RBUTTON, MakeLParam(5, 6))}},
    {"middle_double_click", {Mouse(K::ButtonDown, 5, 6, B::Middle, 2), Mouse(K::ButtonUp, 5, 6, B::Middle)},
     {M(WM_MBUTTONDBLCLK, MK_MBUTTON, MakeLParam(5, 6)), M(WM_MBUTTONUP, 0, MakeLParam(5, 6))}},
    {"held_buttons_and_keys_in_wparam",
     {Mouse(K::ButtonDown, 0, 0, B::Left), KeyDown(VK_SHIFT, kShift | kCtrl), Mouse(K::ButtonDown, 0, 0, B::Right)},
     {M(WM_LBUTTONDOWN, MK_LBUTTON, 0), M(WM_KEYDOWN, VK_SHIFT, kDown),
      M(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL, 0)}},
    {"focus_loss_forgets_keys_and_buttons",
     {KeyDown(VK_MENU, kAlt), Mouse(K::ButtonDown, 0, 0), Window(K::FocusLost), Window(K::FocusGained), Text("a"),
      Mouse(K::MouseMove, 1, 1)},
     {M(WM_SYSKEYDOWN, VK_MENU, kDown | kAltBit), M(WM_LBUTTONDOWN, MK_LBUTTON, 0), M(WM_ACTIVATEAPP, 0, 0),
      M(WM_ACTIVATEAPP, 1, 0), M(WM_CHAR, 'a', 1), M(WM_MOUSEMOVE, 0, MakeLParam(1, 1))}},
    // Moves merge while nobody has read them, but never across another message.
    {"moves_merge", {Mouse(K::MouseMove, 1, 2), Mouse(K::MouseMove, 3, 4), Mouse(K::MouseMove, 5, 6)},
     {M(WM_MOUSEMOVE, 0, MakeLParam(5, 6))}},
    {"moves_keep_order_around_a_press",
     {Mouse(K::MouseMove, 1, 2), Mouse(K::ButtonDown, 1, 2), Mouse(K::MouseMove, 3, 4), Mouse(K::MouseMove, 7, 8)},
     {M(WM_MOUSEMOVE, 0, MakeLParam(1, 2)), M(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 2)),
      M(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(7, 8))}},
    {"drag_left_of_the_window_is_negative", {Mouse(K::MouseMove, -5, 300)}, {M(WM_MOUSEMOVE, 0, MakeLParam(-5, 300))}},
    // The wheel in units of 120, positive away from the user.
    {"wheel_one_notch", {Wheel(1.0f)}, {M(WM_MOUSEWHEEL, MakeWParam(0, 120), MakeLParam(3, 4))}},
    {"wheel_two_notches", {Wheel(2.0f)}, {M(WM_MOUSEWHEEL, MakeWParam(0, 240), MakeLParam(3, 4))}},
    {"wheel_toward_user", {Wheel(-1.0f)}, {M(WM_MOUSEWHEEL, MakeWParam(0, -120), MakeLParam(3, 4))}},
    {"wheel_fractions_add_up_to_a_notch", {Wheel(0.25f), Wheel(0.25f), Wheel(0.5f), Wheel(0.5f)},
     {M(WM_MOUSEWHEEL, MakeWParam(0, 120), MakeLParam(3, 4))}},
    {"wheel_turning_back_cancels_fractions", {Wheel(0.75f), Wheel(-0.75f), Wheel(-0.5f), Wheel(-0.5f)},
     {M(WM_MOUSEWHEEL, MakeWParam(0, -120), MakeLParam(3, 4))}},
    // The window's own state.
    {"close", {Window(K::Close)}, {M(WM_CLOSE, 0, 0)}},
    {"minimize_and_restore", {Window(K::Minimized), Window(K::Restored, 640, 480)},
     {M(WM_SIZE, SIZE_MINIMIZED, 0), M(WM_SIZE, SIZE_RESTORED, MakeLParam(640, 480))}},
    {"maximize", {Window(K::Maximized, 800, 600)}, {M(WM_SIZE, SIZE_MAXIMIZED, MakeLParam(800, 600))}},
    {"moved", {Window(K::Moved, 64, 64)}, {M(WM_MOVE, 0, MakeLParam(64, 64))}},
    {"focus", {Window(K::FocusLost), Window(K::FocusGained)}, {M(WM_ACTIVATEAPP, 0, 0), M(WM_ACTIVATEAPP, 1, 0)}},
    {"exposures_make_one_paint", {Window(K::Exposed), Window(K::Exposed)}, {M(WM_PAINT, 0, 0)}},
    {"display_changed", {Window(K::DisplayChanged, 1920, 1080)}, {M(WM_DISPLAYCHANGE, 32, MakeLParam(1920, 1080))}},
    {"session_end", {Window(K::SessionEnd)}, {M(WM_ENDSESSION, 1, 0)}},
};

class TranslationTest : public testing::TestWithParam<TranslationCase> {};

TEST_P(TranslationTest, GivesMessages) {
    // A new translator for each row, so keys, buttons or wheel fractions left over from one row
    // cannot affect the next.
    EventTranslator translator(kWindow);
    std::deque<Message> queue;
    // All events go into one queue that is not read in between, which is the condition for moves
    // to merge.
    for (const InputEvent& e : GetParam().events) translator.Translate(e, queue);
    // Must stop the test on a mismatch, because the loop below indexes the expected list by
    // positions in the queue.
    ASSERT_EQ(queue.size(), GetParam().expected.size());
    for (size_t i = 0; i < queue.size(); ++i) {
        const Message& got = queue[i];
        const Message& want = GetParam().expected[i];
        // Fields are compared one at a time so that a failure names the field and the message that
        // differ.
        EXPECT_EQ(got.window, want.window) << "message " << i;
        EXPECT_EQ(got.id, want.id) << "message " << i;
        EXPECT_EQ(got.wParam, want.wParam) << "message " << i;
        EXPECT_EQ(got.lParam, want.lParam) << "message " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslationTest, testing::ValuesIn(kTranslationCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TranslationTest, MessagesReadBackAsTheWindowProcedureReadsThem) {
    EventTranslator translator(kWindow);
    std::deque<Message> queue;
    translator.Translate(Mouse(K::MouseMove, -3, 700), queue);
    InputEvent wheel = Wheel(-2.0f);
    translator.Translate(wheel, queue);
    ASSERT_EQ(queue.size(), 2u);
    // -3 is packed into 16 bits as 0xFFFD; read without a sign it would be 65533, far to the right
    // instead of left of the window.
    EXPECT_EQ(SignedLowWord(queue[0].lParam), -3);
    EXPECT_EQ(SignedHighWord(queue[0].lParam), 700);
    // Two notches toward the user are -240, held in the high word as 0xFF10. Read as signed and
    // divided by 120, that gives -2.
    EXPECT_EQ(SignedHighWord(static_cast<int64_t>(queue[1].wParam)) / WHEEL_DELTA, -2);
}

// Merging must go by what is still queued. Once the first move is taken, the second has to become
// a message of its own; a translator that only remembered having sent a move last would lose the
// new position.
TEST(TranslationTest, AReadMoveIsNotMergedInto) {
    EventTranslator translator(kWindow);
    std::deque<Message> queue;
    translator.Translate(Mouse(K::MouseMove, 1, 1), queue);
    queue.pop_front();  // the window procedure took it
    translator.Translate(Mouse(K::MouseMove, 2, 2), queue);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].lParam, MakeLParam(2, 2));
}

}  // namespace
