/*
 * Exercises buttons, sliders, checkboxes, counters, edit fields and script-built widgets by
 * calling their handlers directly, then reading back state, listener logs or pixels. ControlsTest
 * loads animation scripts into shared tables and offers a widget manager with no application
 * behind it; EditFixture adds a ready edit field to that, and DrawingTest a software device, named
 * images and a log of script warnings. A script has to be loaded before the AnimationWidget that
 * plays it is made. The clipboard cases build an AppRig instead, because copy and paste go through
 * an application. Expected sizes rest on the fixed font, whose characters count 10 wide and whose
 * lines count 10 high, so they can be summed by hand.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../app/AppFakes.h"
#include "core/StringUtil.h"
#include "data/GlobalValues.h"
#include "data/ScriptServices.h"
#include "platform/Clipboard.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/FontRegistry.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "support/CapturedLog.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ButtonWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/Checkbox.h"
#include "ui/widgets/EditWidget.h"
#include "ui/widgets/RectWidget.h"
#include "ui/widgets/TextWidgets.h"
#include "ui/widgets/WidgetManager.h"
#include "FixedFont.h"

namespace {

// Members are destroyed in reverse order, so the manager goes first, then the folder, and the
// saved tables last. Derived fixtures clean up in their own destructors, while all three still
// exist.
struct ControlsTest : testing::Test {
    SavedScriptTables tables;
    TempFolder folder;
    WidgetManager manager{nullptr};

    ControlsTest() {
        // Scripts ask for this font as literal(fixed) and widgets look it up by the same name, so
        // it is registered before a test body or a derived fixture's constructor runs.
        gFontRegistry.Set(L"fixed", new FixedFont());
        ConnectScriptTables();
    }
    ~ControlsTest() override { manager.RemoveAllWidgets(false, false); }
    // Wraps the given animation elements in their root element, writes them to a.xml and reads
    // that file into the script tables. Call it before making an AnimationWidget, which finds its
    // script by name. A second call in one test would overwrite the same file.
    void Load(const std::string& animations) {
        WriteFile(folder / "a.xml", "<animations>" + animations + "</animations>");
        AnimationStats(false, nullptr, "a.xml", folder.str());
    }
};

// Records press and release as words in call order, so one comparison checks both which callbacks
// came and how many.
struct Presses : ButtonListener {
    std::vector<std::string> log;
    void OnButtonPressClicks(int, int) override { log.push_back("press"); }
    void OnButtonRelease(int) override { log.push_back("release"); }
};

// The state animation of a prefix wins over the generic one; a double click is no press.
TEST_F(ControlsTest, ButtonLaunchesStateAnimationsAndIgnoresDoubleClicks) {
    // The button's prefix is "ok". Hovering finds ok_hover under that prefix, while the press
    // falls back to button_down because no ok_down is defined. Each script stores its own name in
    // "seen", which tells which one ran.
    Load(R"xml(<animation name="ok_hover"><define seen="literal(ok_hover)"/></animation>
               <animation name="button_down"><define seen="literal(button_down)"/></animation>)xml");
    auto* button = new ButtonWidget(0, 0, L"ok", L"", false);
    button->Resize(0, 0, 20, 10);
    Presses presses;
    button->SetListener(&presses);
    manager.AddWidget(button);
    // No manager routes the mouse here, so the over and down flags are set by hand before the
    // handler that goes with them.
    button->m_isOver = true;
    button->MouseEnter();
    EXPECT_EQ(button->FindVariable(L"seen")->ToString(), L"ok_hover");
    EXPECT_TRUE(button->FindVariable(L"mouse_over")->ToBool());
    button->m_isDown = true;
    // The third argument is the click count: 2 is a double click. It must neither log a press nor
    // leave the button held down, hence the check that the flag was cleared.
    button->MouseDown(1, 1, 2);
    EXPECT_TRUE(presses.log.empty());
    EXPECT_FALSE(button->m_isDown);
    button->m_isDown = true;
    button->MouseDown(1, 1, 1);
    EXPECT_EQ(button->FindVariable(L"seen")->ToString(), L"button_down");
    EXPECT_EQ(presses.log, std::vector<std::string>{"press"});
    manager.RemoveWidget(button);
    delete button;
}

// A disabled button shows its disabled font only when it has one.
TEST_F(ControlsTest, ButtonStateFollowsFontsItHas) {
    auto button = std::make_unique<ButtonWidget>(0, 0, L"", L"go", false);
    button->SetStateFont(ButtonWidget::kNormal, gFontRegistry.Find(L"fixed"));
    button->SetDisabled(true);
    // Disabled, but with a normal font alone: the state stays kNormal until a disabled font is
    // set. The state is worked out again when asked for, as the second check needs no new
    // SetDisabled call.
    EXPECT_EQ(button->GetState(), ButtonWidget::kNormal);
    button->SetStateFont(ButtonWidget::kDisabled, gFontRegistry.Find(L"fixed"));
    EXPECT_EQ(button->GetState(), ButtonWidget::kDisabled);
    EXPECT_EQ(button->GetCurrentFont(), button->GetStateFont(ButtonWidget::kDisabled));
}

// Writes each callback with its value. std::to_string gives six decimals, so a quarter reads
// "0.250000" in the expected list.
struct SliderLog : SliderListener {
    std::vector<std::string> log;
    void OnSliderChanged(Slider*, double v) override { log.push_back("changed " + std::to_string(v)); }
    void OnSliderReleased(Slider*, double v) override { log.push_back("released " + std::to_string(v)); }
};

// Covers clamping to the range 0 to 1, a jump on a press away from the thumb, and a track with no
// length.
TEST_F(ControlsTest, SliderClampsJumpsAndReportsDrags) {
    SliderLog log;
    Slider slider(nullptr, nullptr, &log);
    slider.Resize(0, 0, 200, 10);
    slider.SetValue(1.5);
    EXPECT_EQ(slider.GetValue(), 1.0);
    slider.SetValue(-0.2);
    EXPECT_EQ(slider.GetValue(), 0.0);
    // With no thumb image the whole 200 pixels count, so a press at 50 gives 50 / 200 = 0.25. A
    // jump is complete in itself: the press alone reports both the change and the release. The two
    // SetValue calls above reported nothing, since the log holds just these two entries.
    slider.MouseDown(50, 5, 1);
    EXPECT_DOUBLE_EQ(slider.GetValue(), 0.25);
    EXPECT_EQ(log.log, (std::vector<std::string>{"changed 0.250000", "released 0.250000"}));
    // A thumb as long as the track: a drag has nowhere to go and divides by nothing.
    SliderLog full;
    Slider whole(nullptr, nullptr, &full);
    // Track width 0 and no thumb leave a travel of 0. Press, drag and release must still end at
    // 0.0, not at the result of a division by zero.
    whole.Resize(0, 0, 0, 10);
    whole.MouseDown(0, 5, 1);
    whole.MouseDrag(30, 5);
    whole.MouseReleased(30, 5);
    EXPECT_EQ(whole.GetValue(), 0.0);
}

// Keeps the new checked state of each change, so the order of toggles is visible as well as their
// number.
struct CheckLog : CheckboxListener {
    std::vector<bool> log;
    void OnCheckboxChanged(int, bool checked) override { log.push_back(checked); }
};

// The box has no images and belongs to no manager: toggling depends on neither. The last argument
// is 1 for one button and -1 for another, and both flip the state, giving true and then false.
TEST_F(ControlsTest, AnyButtonTogglesACheckbox) {
    CheckLog log;
    Checkbox box(nullptr, nullptr, nullptr, nullptr, &log);
    box.MouseDown(1, 1, 1);
    box.MouseDown(1, 1, -1);
    EXPECT_EQ(log.log, (std::vector<bool>{true, false}));
}

// A counter from 0 to 12345, step 1, period 1: 1000 first, then it slows; 267 updates in all. The
// template comes from content: "%n" in it writes nothing.
TEST_F(ControlsTest, CounterReachesItsTargetInTheCountedUpdates) {
    int value = 0;
    WatchedInt watched;
    // The counter watches this address and reads the number from it at each update, so changing
    // the local variable is enough to give it a new target.
    watched.address = &value;
    NumericalTextWidget counter(0, 0, -1, L"fixed", L"%d coins%n", watched, 1, 1);
    EXPECT_EQ(counter.GetText(), L"0 coins");
    value = 12345;
    int updates = 0;
    // The bound of 1000 updates ends the loop if the counter stalls or steps past its target; the
    // count below then fails instead of the run hanging.
    while (counter.GetDisplayed() != 12345 && updates < 1000) {
        counter.Update();
        if (++updates == 1) {
            EXPECT_EQ(counter.GetDisplayed(), 1000);
        }
    }
    // The total fits steps that shrink tenfold as the distance does: 3 of 1000 leave 9345, 84 of
    // 100 leave 945, 85 of 10 leave 95, and 95 of 1 finish, and 3 + 84 + 85 + 95 = 267.
    EXPECT_EQ(updates, 267);
    EXPECT_EQ(counter.GetText(), L"12345 coins");
    // The target is now below the shown number, so the counter has to run downwards. The distance
    // is 45, which gives a step of 1 and so 12344.
    value = 12300;
    counter.Update();
    EXPECT_EQ(counter.GetDisplayed(), 12344) << "a distance below 100 steps moves by the step itself";
}

// A template asking for a field of a million characters shows a capped label, and the cut is
// logged once however often the number changes.
TEST_F(ControlsTest, AHugeFieldInTheTemplateIsCappedAndLoggedOnce) {
    CapturedLog log;
    int value = 0;
    WatchedInt watched;
    watched.address = &value;
    NumericalTextWidget counter(0, 0, -1, L"fixed", L"%999999d", watched, 0, 1);
    // The watched number is itself the loop variable: it grows by one before each update, so the
    // counter catches up at once and formats the label three times. The loop leaves it at 4 with
    // no update after that, which is why 3 is still displayed.
    for (value = 1; value <= 3; ++value) counter.Update();
    EXPECT_EQ(counter.GetDisplayed(), 3);
    // The width is cut to 4096 characters, padding included: 4095 spaces and the digit.
    EXPECT_EQ(counter.GetText(), std::wstring(4095, L' ') + L"3");
    EXPECT_EQ(log.Count("NumericalTextWidget: the template '%999999d' asks for fields wider than 4096 characters"), 1)
        << log.Text();
}

// Sets whether the field may accept a new text: with refuse on, AllowText returns false and the
// edit must change nothing.
struct EditLog : EditListener {
    bool refuse = false;
    bool AllowText(int, const std::wstring&) override { return !refuse; }
};

// The base constructor has registered the font by the time this one sets it, and the listener is
// declared before the field that is given its address. The widget is owned here: it leaves the
// manager first and is deleted after, so the manager holds no dangling pointer.
struct EditFixture : ControlsTest {
    EditLog listener;
    EditWidget* edit = new EditWidget(&listener);
    EditFixture() {
        edit->Resize(0, 0, 200, 20);
        edit->SetFont(gFontRegistry.Find(L"fixed"), false);
        manager.AddWidget(edit);
    }
    ~EditFixture() override {
        manager.RemoveWidget(edit);
        delete edit;
    }
    // Sends characters straight to the field, as the text half of a key press. Keys such as
    // backspace go through KeyDown instead.
    void Type(const std::wstring& text) {
        for (wchar_t c : text) edit->KeyChar(c);
    }
};

// Three typed characters form one undo point, and the backspace opens another. Undo swaps the
// current text with the saved one, so the first returns "abc" and the second goes back to "ab".
TEST_F(EditFixture, TypingSharesOneUndoPointAndBackspaceStartsAnother) {
    Type(L"abc");
    edit->KeyDown(8);
    EXPECT_EQ(edit->GetText(), L"ab");
    // 26 is the character that Ctrl+Z produces.
    edit->KeyChar(26);
    EXPECT_EQ(edit->GetText(), L"abc");
    edit->KeyChar(26);
    EXPECT_EQ(edit->GetText(), L"ab") << "a second undo redoes";
    edit->SetText(L"", true);
    edit->KeyDown(8);
    EXPECT_EQ(edit->GetText(), L"");
    edit->SetText(L"xy", true);
    // An anchor of -1 means no selection. SetText had selected all of "xy", and with that
    // selection in place backspace would delete both letters rather than test the start of the
    // text.
    edit->SetCursorAndAnchor(0, -1);
    edit->KeyDown(8);
    EXPECT_EQ(edit->GetText(), L"xy") << "backspace at the start removes nothing";
    EXPECT_EQ(edit->GetCursor(), 0);
}

// SetText leaves the whole text selected, with the anchor at 0, so the next typed character takes
// its place.
TEST_F(EditFixture, SetTextSelectsAllAndTheNextCharacterReplacesIt) {
    edit->SetText(L"hello", true);
    EXPECT_EQ(edit->GetAnchor(), 0);
    Type(L"j");
    EXPECT_EQ(edit->GetText(), L"j");
    // A refused character must leave the cursor alone too: it stays at 1, behind the "j".
    listener.refuse = true;
    Type(L"k");
    EXPECT_EQ(edit->GetText(), L"j");
    EXPECT_EQ(edit->GetCursor(), 1);
}

// The two limits are tried apart, each with the other one off; -1 switches a limit off. Typing
// past a limit drops the extra characters and keeps those that fit.
TEST_F(EditFixture, LimitsCutTheText) {
    edit->SetMaxChars(3);
    Type(L"abcdef");
    EXPECT_EQ(edit->GetText(), L"abc");
    edit->SetText(L"", true);
    edit->SetMaxChars(-1);
    // 40 pixels hold four characters of 10, so "abcd" remains.
    edit->SetMaxPixels(40);
    Type(L"abcdef");
    EXPECT_EQ(edit->GetText(), L"abcd");
    // A width-limit font without a maximum width limits nothing.
    edit->SetText(L"", true);
    edit->SetMaxPixels(-1);
    edit->SetFont(gFontRegistry.Find(L"fixed"), true);
    Type(L"abcdef");
    EXPECT_EQ(edit->GetText(), L"abcdef");
}

// The underscore joins both halves into one word, from 4 up to 13. The selection ends at 14, so it
// takes in the space after the word as well.
TEST_F(EditFixture, DoubleClickSelectsAJoinedWord) {
    edit->SetText(L"one two_three four", true);
    edit->SetCursorAndAnchor(6, -1);
    edit->SelectWordAtCursor();
    EXPECT_EQ(edit->GetAnchor(), 4);
    EXPECT_EQ(edit->GetCursor(), 14);
}

}  // namespace

namespace {

// The sizes and places of what "add" makes, against the builders' tables.
TEST_F(ControlsTest, AddMakesWidgetsOfTheTablesSizes) {
    // Each element tries one sizing rule. The config-label comes after the label it changes, since
    // it finds that label by its id. The persist keeps the widget and its variables there to be
    // inspected.
    Load(R"xml(<animation name="main">
        <add text="literal(abc)" lookup="false" font="literal(fixed)" x="100" y="50" id="plain"/>
        <add text="literal(abc)" lookup="false" font="literal(fixed)" force_width="true" width="200" id="wide"/>
        <add text="literal(abc)" lookup="false" font="literal(fixed)" align="literal(right)" x="500" id="right"/>
        <add-rect x="10" y="10" width="21" height="11" align="literal(center)" valign="literal(bottom)" id="rect"/>
        <add-label text="literal(hi there)" lookup="false" font="literal(fixed)" justification="literal(right)" align="literal(right)" id="label"/>
        <add video="literal(intro)" width="64" height="48" x="5" y="6" id="movie"/>
        <add-button text="literal(go)" lookup="false" font="literal(fixed)" id="go"/>
        <config-label id="label" text="literal(bye)" lookup="false"/>
        <persist/>
      </animation>)xml");
    auto* widget = new AnimationWidget(L"main", 0, 0, false);
    manager.AddWidget(widget);
    // The id of an added widget is also the name of a script variable that holds it. The result is
    // used unchecked, so a missing id would crash here rather than fail.
    auto at = [&](const wchar_t* name) { return widget->FindVariable(name)->ToWidget(); };
    // Three characters make 30, plus 16 of horizontal margin; one line of 10 plus 8 of vertical
    // margin gives 18. Half of that 8 moves y from 50 to 46.
    EXPECT_EQ(at(L"plain")->GetWidth(), 46);
    EXPECT_EQ(at(L"plain")->GetHeight(), 18);
    EXPECT_EQ(at(L"plain")->GetY(), 46.0f) << "moved up by half the vertical margin";
    // A forced width replaces the text's own 30 pixels but still gets the margin: 200 + 16.
    EXPECT_EQ(at(L"wide")->GetWidth(), 216);
    // With right alignment x names the right edge, so position plus width has to come back to 500.
    EXPECT_EQ(at(L"right")->GetX() + float(at(L"right")->GetWidth()), 500.0f);
    // Centring takes half of the odd width in whole pixels: 10 - 21 / 2 = 10 - 10 = 0. Bottom
    // alignment takes the full height: 10 - 11 = -1.
    EXPECT_EQ(at(L"rect")->GetX(), 0.0f);
    EXPECT_EQ(at(L"rect")->GetY(), -1.0f);
    auto* label = dynamic_cast<TextLabel*>(at(L"label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), L"bye");
    // Right-justified text starts its own width to the left, and that width is measured again
    // after the text changed: "bye" gives -30, where the first text would have given -80.
    EXPECT_EQ(label->GetTextX(), -30);
    EXPECT_EQ(at(L"movie")->GetWidth(), 64);
    auto* go = dynamic_cast<ButtonWidget*>(at(L"go"));
    ASSERT_NE(go, nullptr);
    // A text button gets no margin: two characters make 20 by 10.
    EXPECT_EQ(go->GetWidth(), 20);
    EXPECT_EQ(go->GetHeight(), 10);
    // No launch, call or action: a press only names the button.
    widget->OnButtonPress(go->m_id);
    EXPECT_EQ(widget->FindVariable(L"button_id")->ToString(), L"go");
    manager.RemoveWidget(widget);
    delete widget;
}

// The width, height and ascent attributes name the variables that receive the measurements. The
// second analyze has no font, and its variable must stay undefined rather than become 0.
TEST_F(ControlsTest, AnalyzeMeasuresWrappedTextIntoTheRunningWidget) {
    Load(R"xml(<animation name="main">
        <analyze font="literal(fixed)" text="literal(aa bb cc)" lookup="false" maxWidth="50" width="w" height="h" ascent="a"/>
        <analyze text="literal(aa)" lookup="false" width="unset"/>
        <persist/>
      </animation>)xml");
    auto* widget = new AnimationWidget(L"main", 0, 0, false);
    manager.AddWidget(widget);
    int widest = 0;
    // The same wrapping is done directly, to compare with the script's results. "aa bb" is 5
    // characters and exactly 50 wide, so a line that just reaches the limit still fits.
    const int height = GetWordWrappedHeight(gFontRegistry.Find(L"fixed"), 50, L"aa bb cc", &widest);
    EXPECT_EQ(widest, 50) << "\"aa bb\" on the first line, \"cc\" on the second";
    ASSERT_NE(widget->FindVariable(L"w"), nullptr);
    EXPECT_EQ(widget->FindVariable(L"w")->ToInt(), widest);
    EXPECT_EQ(widget->FindVariable(L"h")->ToInt(), height);
    // More than one line's height proves that the text did wrap.
    EXPECT_GT(height, 10);
    EXPECT_EQ(widget->FindVariable(L"a")->ToReal(), 8.0f);
    EXPECT_EQ(widget->FindVariable(L"unset"), nullptr) << "without a font nothing is measured";
    manager.RemoveWidget(widget);
    delete widget;
}

}  // namespace

namespace {

// Keys and synthesised characters as the field receives them; Control and Shift are held through
// the manager's key table, as the desktop path holds them.
struct EditStep {
    // kChar and kKey go to the field itself; kHold and kLetGo go to the manager, where the field
    // looks for the modifier keys.
    enum Kind { kChar, kKey, kHold, kLetGo } kind;
    int code;
};
EditStep Ch(wchar_t c) { return {EditStep::kChar, c}; }
EditStep Key(int key) { return {EditStep::kKey, key}; }
EditStep Hold(int key) { return {EditStep::kHold, key}; }
EditStep LetGo(int key) { return {EditStep::kLetGo, key}; }
// Control with a letter arrives as the letter's place in the alphabet: C is 3, V is 22, X is 24, Z
// is 26.
constexpr wchar_t kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kCtrlZ = 26;
constexpr int kShiftKey = 16, kControlKey = 17, kLeftKey = 37, kRightKey = 39;

// One row holds the starting text, selection, mask and clipboard, the keys to send, and the same
// state expected afterwards. The cursor comes before the anchor, and an anchor of -1 means nothing
// is selected. A password of 0 means no mask.
struct ClipboardCase {
    const char* name;
    const wchar_t* text;
    int cursor, anchor;
    wchar_t password;
    const char* clipboardBefore;
    std::vector<EditStep> steps;
    const wchar_t* textAfter;
    int cursorAfter, anchorAfter;
    const char* clipboardAfter;
};

// In "one two_three  four" the words start at 0, 4 and 15 and the length is 19. Word jumps land on
// those starts, passing over both spaces, and on the end when no word follows. Undo after a cut
// restores text, cursor and anchor, but the clipboard keeps what was cut.
const ClipboardCase kClipboardCases[] = {
    {"copy_keeps_the_selection", L"hello world", 11, 6, 0, "", {Ch(kCtrlC)}, L"hello world", 11, 6, "world"},
    {"copy_without_selection_copies_nothing", L"hello", 5, -1, 0, "old", {Ch(kCtrlC)}, L"hello", 5, -1, "old"},
    {"cut_removes_and_undo_brings_back", L"hello world", 11, 6, 0, "", {Ch(kCtrlX)}, L"hello ", 6, -1, "world"},
    {"undo_after_cut", L"hello world", 11, 6, 0, "", {Ch(kCtrlX), Ch(kCtrlZ)}, L"hello world", 11, 6, "world"},
    {"paste_takes_the_first_line", L"a", 1, -1, 0, "red\r\nblue", {Ch(kCtrlV)}, L"ared", 4, -1, "red\r\nblue"},
    {"paste_replaces_the_selection", L"hello world", 0, 5, 0, "bye", {Ch(kCtrlV)}, L"bye world", 3, -1, "bye"},
    {"paste_skips_what_the_font_cannot_show", L"", 0, -1, 0, "a\tb", {Ch(kCtrlV)}, L"ab", 2, -1, "a\tb"},
    {"paste_of_utf8", L"", 0, -1, 0, "caf\xC3\xA9", {Ch(kCtrlV)}, L"caf\u00e9", 4, -1, "caf\xC3\xA9"},
    {"password_copy_gives_the_mask", L"secret", 6, 0, L'*', "", {Ch(kCtrlC)}, L"secret", 6, 0, "******"},
    {"ctrl_left_jumps_words", L"one two_three  four", 19, -1, 0, "",
     {Hold(kControlKey), Key(kLeftKey), LetGo(kControlKey)}, L"one two_three  four", 15, -1, ""},
    {"ctrl_left_twice", L"one two_three  four", 19, -1, 0, "",
     {Hold(kControlKey), Key(kLeftKey), Key(kLeftKey), LetGo(kControlKey)}, L"one two_three  four", 4, -1, ""},
    {"ctrl_right_to_the_next_word", L"one two_three  four", 0, -1, 0, "",
     {Hold(kControlKey), Key(kRightKey), LetGo(kControlKey)}, L"one two_three  four", 4, -1, ""},
    {"ctrl_right_over_a_joined_word", L"one two_three  four", 4, -1, 0, "",
     {Hold(kControlKey), Key(kRightKey), LetGo(kControlKey)}, L"one two_three  four", 15, -1, ""},
    {"ctrl_right_ends_at_the_end", L"one two", 4, -1, 0, "",
     {Hold(kControlKey), Key(kRightKey), LetGo(kControlKey)}, L"one two", 7, -1, ""},
    {"ctrl_shift_left_selects_a_word", L"one two", 7, -1, 0, "",
     {Hold(kShiftKey), Hold(kControlKey), Key(kLeftKey), LetGo(kControlKey), LetGo(kShiftKey)}, L"one two", 4, 7, ""},
};

class EditClipboardTest : public testing::TestWithParam<ClipboardCase> {};

TEST_P(EditClipboardTest, KeysAndClipboard) {
    const ClipboardCase& c = GetParam();
    // Declared ahead of the rig, so the saved tables outlive the application and its widgets.
    SavedScriptTables tables;
    AppRig rig;  // the application that holds the clipboard
    rig.app.SetClipboard(platform::MakeMemoryClipboard());
    rig.app.SetClipboardText(c.clipboardBefore);
    gFontRegistry.Set(L"fixed", new FixedFont());
    EditWidget* edit = new EditWidget(nullptr);
    edit->Resize(0, 0, 400, 20);
    edit->SetFont(gFontRegistry.Find(L"fixed"), false);
    edit->SetPasswordChar(c.password);
    rig.widgets->AddWidget(edit);
    // SetText selects the whole text, so the row's cursor and anchor have to be set after it.
    edit->SetText(c.text, true);
    edit->SetCursorAndAnchor(c.cursor, c.anchor);
    for (const EditStep& step : c.steps) {
        switch (step.kind) {
            case EditStep::kChar: edit->KeyChar(wchar_t(step.code)); break;
            case EditStep::kKey: edit->KeyDown(step.code); break;
            // The modifiers are held in the rig's manager, to which the field was added; a
            // separate manager's key table would leave the field seeing plain arrow keys.
            case EditStep::kHold: rig.widgets->KeyDown(step.code); break;
            case EditStep::kLetGo: rig.widgets->KeyUp(step.code); break;
        }
    }
    EXPECT_EQ(WideToNarrow(edit->GetText()), WideToNarrow(c.textAfter));
    EXPECT_EQ(edit->GetCursor(), c.cursorAfter);
    EXPECT_EQ(edit->GetAnchor(), c.anchorAfter);
    EXPECT_EQ(rig.app.GetClipboardText(), c.clipboardAfter);
    rig.widgets->RemoveWidget(edit);
    delete edit;
}

INSTANTIATE_TEST_SUITE_P(Cases, EditClipboardTest, testing::ValuesIn(kClipboardCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One-colour images by name, for the text box and the text ends.
struct SolidImages : AssetService {
    // Owns the images. GetImage hands out plain pointers into this map, so they are good just as
    // long as this object lives and the name is not added again.
    std::map<std::wstring, std::unique_ptr<ImageSurface>> images;
    // Registers itself as the asset service for its lifetime, and the destructor clears that
    // pointer before the object is gone.
    SolidImages() { SetAssetService(this); }
    ~SolidImages() override { SetAssetService(nullptr); }
    void Add(const std::wstring& name, int width, int height, uint32_t argb) {
        auto image = std::make_unique<ImageSurface>(false);
        std::vector<uint32_t> pixels(size_t(width) * size_t(height), argb);
        // The pixels live in a local vector that ends with this call, while the surface goes on
        // being used.
        image->SetBits(pixels.data(), width, height, true);
        images[name] = std::move(image);
    }
    Image* GetImage(const std::wstring& name) override {
        // An unknown name gives null, which is how the missing-parts cases for "nobox" and "none"
        // come about.
        const auto it = images.find(name);
        return it == images.end() ? nullptr : it->second.get();
    }
};

constexpr uint32_t kCorner = 0xFFFF0000u, kEdge = 0xFF00FF00u, kMiddle = 0xFF0000FFu;

// Builders that draw: on the software device, with one-colour images.
struct DrawingTest : ControlsTest {
    // The device is built on a reference to the host, so the host has to be declared first.
    FakeDeviceHost host{64, 48};
    D3DInterface device{host};
    SolidImages images;
    std::vector<std::string> warnings;
    AnimationWidget* widget = nullptr;

    DrawingTest() {
        EXPECT_EQ(device.Init(nullptr, true, false), 0);
        // A box of 4-wide left parts, 6-wide right parts, 3-high top and 5-high bottom rows.
        for (const wchar_t column : std::wstring(L"lcr")) {
            for (const wchar_t row : std::wstring(L"tcb")) {
                // Columns and rows have different sizes on purpose of the sums: swapping left with
                // right or top with bottom changes a checked pixel or total. The file's box names
                // put the column letter before the row letter, as in box_lt.
                const int w = column == L'l' ? 4 : column == L'r' ? 6 : 2;
                const int h = row == L't' ? 3 : row == L'b' ? 5 : 2;
                const bool corner = column != L'c' && row != L'c', middle = column == L'c' && row == L'c';
                images.Add(std::wstring(L"box_") + column + row, w, h, corner ? kCorner : middle ? kMiddle : kEdge);
            }
        }
        images.Add(L"tag_left", 5, 30, kCorner);
        images.Add(L"tag_center", 2, 30, kMiddle);
        images.Add(L"tag_right", 7, 30, kEdge);
        // The sink captures this fixture and writes into its list, so the destructor removes it
        // while the list still exists; the tables belong to the base and live longer.
        tables.SetOutputSink(
            [this](ScriptOutputKind, const std::wstring& text) { warnings.push_back(WideToNarrow(text)); });
    }
    ~DrawingTest() override {
        // The widget goes before the images and device members are destroyed. It stays null in a
        // test that never calls Play.
        if (widget) {
            manager.RemoveWidget(widget);
            delete widget;
        }
        tables.SetOutputSink(nullptr);
    }
    // Runs the commands as one script and makes the widget that the helpers look into. Call it
    // once per test: a second call would replace the pointer, and the destructor would free just
    // the later widget.
    void Play(const std::string& commands) {
        Load("<animation name=\"main\">" + commands + "<persist/></animation>");
        widget = new AnimationWidget(L"main", 0, 0, false);
        manager.AddWidget(widget);
    }
    // Gives null for an id that was not defined, so a test can check that an element made no
    // widget.
    DynamicWidget* Named(const wchar_t* name) {
        const PropertyValue* value = widget->FindVariable(name);
        return value ? value->ToWidget() : nullptr;
    }
    // Reads one pixel from rows stored one after another, with no bounds check: x and y must lie
    // inside the image.
    static uint32_t At(Image* image, int x, int y) {
        return image->GetSurface()->GetBits()[size_t(y) * size_t(image->GetWidth()) + size_t(x)];
    }
};

// The nine parts around a wrapped text: the widths of the left and right columns and the heights
// of the top and bottom rows add to the text's size; corners keep their size, the rest stretches.
TEST_F(DrawingTest, NineSliceTextBoxFramesItsText) {
    Play(R"xml(<add textbox="literal(box)" text="literal(abcd)" lookup="false" font="literal(fixed)" x="10" y="20" id="boxed"/>
               <add textbox="literal(box)" width="30" id="empty"/>
               <add textbox="literal(nobox)" text="literal(ab)" lookup="false" font="literal(fixed)" id="plain"/>)xml");
    DynamicWidget* boxed = Named(L"boxed");
    ASSERT_NE(boxed, nullptr);
    // Four characters of 10 plus the left and right columns give 50; one line plus the top and
    // bottom rows gives 18. The pixels below follow from this: (3, 2) is the last one of the 4 by
    // 3 top left corner, and (49, 17) the last of the whole box.
    EXPECT_EQ(boxed->GetWidth(), 40 + 4 + 6);
    EXPECT_EQ(boxed->GetHeight(), 10 + 3 + 5);
    EXPECT_EQ(boxed->GetX(), 10.0f) << "no vertical margin with a box";
    EXPECT_EQ(boxed->GetY(), 20.0f);
    Image* image = boxed->GetImage();
    EXPECT_EQ(At(image, 0, 0), kCorner);
    EXPECT_EQ(At(image, 3, 2), kCorner);
    EXPECT_EQ(At(image, 49, 17), kCorner);
    EXPECT_EQ(At(image, 20, 0), kEdge) << "the top edge stretched along the text";
    EXPECT_EQ(At(image, 0, 8), kEdge) << "the left edge stretched down";
    EXPECT_EQ(At(image, 20, 8), kMiddle);
    // No text: the given width, the default height plus the top and bottom rows.
    EXPECT_EQ(Named(L"empty")->GetWidth(), 30);
    EXPECT_EQ(Named(L"empty")->GetHeight(), 64 + 3 + 5);
    // A box whose parts are missing: said so, and the text is laid out without one.
    EXPECT_EQ(Named(L"plain")->GetWidth(), 20 + 16);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("nobox"), std::string::npos) << warnings[0];
}

// Text ends: a text that does not fit the area's height widens in steps of 10 until it does.
TEST_F(DrawingTest, TextEndsGrowUntilTheTextFits) {
    // Area height 30 - 4 - 6 = 20: two lines of the fixed font. "aaaa bbbb cccc" is 140 wide on one
    // line; at 20 to 40 it takes three lines or more; at 100 it takes two ("aaaa bbbb", "cccc").
    Play(R"xml(<add textends="literal(tag)" text="literal(aaaa bbbb cccc)" lookup="false" font="literal(fixed)"
                    margin_top="4" margin_bottom="6" x="0" y="0" id="grown"/>
               <add textends="literal(tag)" text="literal(ab)" lookup="false" font="literal(fixed)" min_width="60"
                    margin_top="4" margin_bottom="6" id="narrow"/>
               <add textends="literal(none)" text="literal(ab)" lookup="false" font="literal(fixed)" id="missing"/>
               <add textends="literal(tag)" text="literal(aaaa bbbb cccc)" lookup="false" font="literal(fixed)"
                    margin_top="25" id="never"/>)xml");
    DynamicWidget* grown = Named(L"grown");
    ASSERT_NE(grown, nullptr);
    // "aaaa bbbb" is 9 characters, so two lines first fit at 90. The end pieces add 5 and 7,
    // giving 102, which makes (101, 29) the last pixel of the right end.
    EXPECT_EQ(grown->GetWidth(), 5 + 90 + 7) << "the widest of the two lines, after growing to 90 or more";
    EXPECT_EQ(grown->GetHeight(), 30);
    EXPECT_EQ(At(grown->GetImage(), 0, 0), kCorner);
    EXPECT_EQ(At(grown->GetImage(), 50, 15), kMiddle);
    EXPECT_EQ(At(grown->GetImage(), 101, 29), kEdge);
    EXPECT_EQ(Named(L"narrow")->GetWidth(), 5 + 60 + 7) << "the least width holds a short text";
    EXPECT_EQ(Named(L"missing"), nullptr);
    // An area lower than a line never fits: the growing stops, and the text stays on one line.
    ASSERT_NE(Named(L"never"), nullptr);
    // The area is 30 - 25 = 5 high at most, less than one line of 10. The width is therefore the
    // unbroken 14 characters, 140, plus both ends. The single warning belongs to the missing
    // "none" images, so giving up on the growth is not reported.
    EXPECT_EQ(Named(L"never")->GetWidth(), 5 + 140 + 7);
    ASSERT_EQ(warnings.size(), 1u);
}

// "to" draws on another widget's own image at the same screen place; a missing one is said and
// skipped.
TEST_F(DrawingTest, TextDrawnIntoAnotherWidget) {
    // The board stands at (10, 10), so the screen point (20, 15) is (10, 5) in its image, and a
    // box of 20 by 10 ends at (29, 14). The target has to be added before the element that draws
    // into it.
    Play(R"xml(<add-rect x="10" y="10" width="40" height="30" red="1" green="1" blue="1" id="board"/>
               <add textbox="literal(box)" width="20" height="10" to="board" x="20" y="15"/>
               <add text="literal(ab)" lookup="false" font="literal(fixed)" to="nobody"/>
               <add image="literal(box_cc)" id="shared"/>
               <add textbox="literal(box)" width="20" height="10" to="shared"/>)xml");
    auto* board = dynamic_cast<RectWidget*>(Named(L"board"));
    ASSERT_NE(board, nullptr);
    ASSERT_NE(board->GetImage(), nullptr);
    EXPECT_EQ(At(board->GetImage(), 9, 4), 0xFFFFFFFFu) << "the board's own colour outside the box";
    EXPECT_EQ(At(board->GetImage(), 10, 5), kCorner) << "the box's corner at (20, 15) on the screen";
    EXPECT_EQ(At(board->GetImage(), 29, 14), kCorner);
    EXPECT_EQ(board->GetWidth(), 40) << "the board keeps its size";
    // Warnings come in script order: the unknown target first, then the shared image.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("nobody"), std::string::npos) << warnings[0];
    // Without an application to copy it, the image the registry shares is left as it is.
    EXPECT_NE(warnings[1].find("shared"), std::string::npos) << warnings[1];
    // Read from the registry rather than through the widget, since the concern is whether the
    // common image was painted over.
    EXPECT_EQ(At(images.GetImage(L"box_cc"), 0, 0), kMiddle);
}

// An expression label lays out again only when the text it shows changes.
TEST_F(ControlsTest, ExpressionLabelLaysOutOnlyOnChange) {
    Load(R"xml(<animation name="main">
        <define-global shown="3"/>
        <add-label expression="format(literal(%d left), constant(shown))" font="literal(fixed)" id="left"/>
        <persist/>
      </animation>)xml");
    auto* widget = new AnimationWidget(L"main", 0, 0, false);
    manager.AddWidget(widget);
    auto* label = dynamic_cast<ExpressionTextWidget*>(widget->FindVariable(L"left")->ToWidget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), L"3 left");
    // The count is taken after the first layout, so what follows measures the difference and does
    // not depend on how many layouts the construction needed.
    const int layouts = label->GetLayoutCount();
    for (int i = 0; i < 5; ++i) label->UpdateSmooth(1.0f);
    EXPECT_EQ(label->GetLayoutCount(), layouts);
    // The global changes without telling the label, which notices on its next update. The second
    // update finds the same text and must not lay out again, hence exactly one more layout.
    gGlobalValues.Set(L"shown", PropertyValue(2));
    label->UpdateSmooth(1.0f);
    label->UpdateSmooth(1.0f);
    EXPECT_EQ(label->GetText(), L"2 left");
    EXPECT_EQ(label->GetLayoutCount(), layouts + 1);
    manager.RemoveWidget(widget);
    delete widget;
}

// An expression label lets the loop wait while its expression gives the text it shows; one that
// draws random numbers never does, even when the number drawn shows the same.
TEST_F(ControlsTest, ExpressionLabelIsQuietWhileItsTextHolds) {
    // The random rows look for a call to rand, with or without a space before the bracket.
    // "grand(x)" inside a literal contains the same letters but draws nothing, so that label may
    // rest.
    const struct {
        const char* name;
        const char* expression;
        bool quiet;
    } kRows[] = {
        {"global", "format(literal(%d left), constant(shown))", true},
        {"sum", "1 + 2", true},
        {"random", "int(rand(1))", false},
        {"random_spaced", "int(rand (1))", false},
        {"random_named_in_a_literal", "literal(grand(x))", true},
    };
    gGlobalValues.Set(L"shown", PropertyValue(3));
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        VariableMap variables;
        ExpressionTextWidget label(variables, 0, 0, NarrowToWide(row.expression), 0, L"fixed", -1, -1, -1);
        label.UpdateSmooth(1.0f);
        // Zero ticks means the label needs its next update; a positive number means the loop may
        // wait.
        EXPECT_EQ(label.OwnQuietTicks() > 0, row.quiet) << WideToNarrow(label.GetText());
    }
    VariableMap variables;
    ExpressionTextWidget label(variables, 0, 0, L"format(literal(%d left), constant(shown))", 0, L"fixed", -1, -1, -1);
    gGlobalValues.Set(L"shown", PropertyValue(2));
    // The label was built while the global was 3 and has not been updated since the change to 2.
    // Asking for its quiet time has to compare the expression with the shown text, or the loop
    // would sleep on an outdated label.
    EXPECT_EQ(label.OwnQuietTicks(), 0) << "changed after its update";
    label.UpdateSmooth(1.0f);
    EXPECT_EQ(label.GetText(), L"2 left");
    EXPECT_GT(label.OwnQuietTicks(), 0);
}

// The widget that records the actions its buttons hand it.
struct ActionRecorder : AnimationWidget {
    using AnimationWidget::AnimationWidget;
    // One entry for each action, its name, parameter and object joined by spaces, as in "sell
    // shirt 4".
    std::vector<std::string> actions;
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) override {
        actions.push_back(WideToNarrow(action + L" " + parameter + L" " + object.ToString()));
    }
};

// The last three fields are expected results as text: the variable that the launched script sets,
// the number of calls counted in n, and the recorded action. An empty string means that it did not
// happen.
struct ActionCase {
    const char* name;
    const char* attributes;
    bool release;  // the action waits for the release
    const char* launched, *called, *action;
};

const ActionCase kActionCases[] = {
    {"launch", R"a(launch="literal(other)")a", false, "yes", "0", ""},
    {"call", R"a(call="literal(bump)")a", false, "", "1", ""},
    {"action", R"a(action="literal(sell)" parameter="literal(shirt)" object="4")a", false, "", "0", "sell shirt 4"},
    {"launch_wins_over_call", R"a(call="literal(bump)" launch="literal(other)")a", false, "yes", "0", ""},
    {"depress_waits_for_the_release", R"a(call="literal(bump)" depress="true")a", true, "", "1", ""},
};

// Takes the script loading from ControlsTest and adds the parameter, which a plain fixture lacks.
class ButtonActionTest : public ControlsTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(ButtonActionTest, PressOrReleaseRunsTheAction) {
    const ActionCase& c = GetParam();
    // The row's attributes are pasted into the button element. "bump" counts in the n that main
    // defined, so it has to run in the calling widget. "other" replaces main, yet n is still read
    // afterwards: variables survive a launch.
    Load(std::string(R"xml(<animation name="main">
        <define n="0"/>
        <add-button text="literal(go)" lookup="false" font="literal(fixed)" id="go" )xml") + c.attributes + R"xml(/>
        <persist/>
      </animation>
      <animation name="other"><define launched="literal(yes)"/><persist/></animation>
      <animation name="bump"><define n="n + 1"/></animation>)xml");
    auto* widget = new ActionRecorder(L"main", 0, 0, false);
    manager.AddWidget(widget);
    const int id = widget->FindVariable(L"go")->ToWidget()->m_id;
    widget->OnButtonPress(id);
    // With depress the press must leave n at 0, and the release then runs the call. The other rows
    // get no release, so their action has to come from the press.
    if (c.release) {
        EXPECT_EQ(widget->FindVariable(L"n")->ToInt(), 0) << "nothing on the press";
        widget->OnButtonRelease(id);
    }
    const PropertyValue* launched = widget->FindVariable(L"launched");
    EXPECT_EQ(launched ? WideToNarrow(launched->ToString()) : "", c.launched);
    EXPECT_EQ(std::to_string(widget->FindVariable(L"n")->ToInt()), c.called);
    EXPECT_EQ(widget->actions.empty() ? "" : widget->actions[0], c.action);
    // The button's name is recorded in every row, whichever kind of action it has.
    EXPECT_EQ(widget->FindVariable(L"button_id")->ToString(), L"go");
    manager.RemoveWidget(widget);
    delete widget;
}

INSTANTIATE_TEST_SUITE_P(Cases, ButtonActionTest, testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A call from a button during a wait runs the called script at once, then the same wait starts
// again.
TEST_F(ControlsTest, ButtonCallDuringAWaitRestartsTheWait) {
    // "done" is defined right after the wait, so its presence tells whether the wait is over.
    Load(R"xml(<animation name="main">
        <define n="0"/>
        <add-button text="literal(go)" lookup="false" font="literal(fixed)" call="literal(bump)" id="go"/>
        <wait-for time="5"/>
        <define done="true"/>
        <persist/>
      </animation>
      <animation name="bump"><define n="n + 1"/></animation>)xml");
    auto* widget = new AnimationWidget(L"main", 0, 0, false);
    manager.AddWidget(widget);
    // Each pass advances the widget by one update through the manager, as the wait is counted
    // there and not by the press.
    auto tick = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) manager.UpdateFrameSmooth(1.0f);
    };
    tick(3);
    widget->OnButtonPress(widget->FindVariable(L"go")->ToWidget()->m_id);
    EXPECT_EQ(widget->FindVariable(L"n")->ToInt(), 1);
    // Seven ticks have now passed in all, more than the 5 of the wait, but just 4 since the press.
    // Had the wait gone on with its remaining 2, "done" would exist already.
    tick(4);
    EXPECT_EQ(widget->FindVariable(L"done"), nullptr) << "the wait began again at the press";
    tick(3);
    ASSERT_NE(widget->FindVariable(L"done"), nullptr);
    // Restarting the wait must not run the called script again: one press, one count.
    EXPECT_EQ(widget->FindVariable(L"n")->ToInt(), 1);
    manager.RemoveWidget(widget);
    delete widget;
}

}  // namespace
