#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/Font.h"
#include "render/FontRegistry.h"
#include "render/Graphics.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "ui/AnimationLibrary.h"
#include "ui/ButtonWidget.h"
#include "ui/Checkbox.h"
#include "ui/EditWidget.h"
#include "ui/TextWidgets.h"
#include "ui/WidgetManager.h"

namespace {

// Every character 10 pixels wide (none for control characters), ascent 8, height 10.
class FixedFont final : public Font {
public:
    FixedFont() {
        m_ascent = 8;
        m_height = 10;
    }
    float GetStringWidth(const std::wstring& text) override {
        float width = 0;
        for (wchar_t c : text) width += GetCharWidth(c);
        return width;
    }
    float GetCharWidth(wchar_t c) override { return c < 32 ? 0.0f : 10.0f; }
    [[nodiscard]] Font* Duplicate() override { return new FixedFont(*this); }
};

struct ControlsTest : testing::Test {
    TempFolder folder;
    WidgetManager manager{nullptr};

    ControlsTest() {
        gAnimationRegistry.Clear();
        gFontRegistry.Set(L"fixed", new FixedFont());
    }
    ~ControlsTest() override {
        manager.RemoveAllWidgets(false, false);
        gAnimationRegistry.Clear();
        gFontRegistry.Clear();
    }
    void Load(const std::string& animations) {
        WriteFile(folder / "a.xml", "<animations>" + animations + "</animations>");
        AnimationStats(false, nullptr, "a.xml", folder.str());
    }
};

struct Presses : ButtonListener {
    std::vector<std::string> log;
    void OnButtonPressClicks(int, int) override { log.push_back("press"); }
    void OnButtonRelease(int) override { log.push_back("release"); }
};

// The state animation of a prefix wins over the generic one; a double click is no press.
TEST_F(ControlsTest, ButtonLaunchesStateAnimationsAndIgnoresDoubleClicks) {
    Load(R"xml(<animation name="ok_hover"><define seen="literal(ok_hover)"/></animation>
               <animation name="button_down"><define seen="literal(button_down)"/></animation>)xml");
    auto* button = new ButtonWidget(0, 0, L"ok", L"", false);
    button->Resize(0, 0, 20, 10);
    Presses presses;
    button->SetListener(&presses);
    manager.AddWidget(button);
    button->m_isOver = true;
    button->MouseEnter();
    EXPECT_EQ(button->FindVariable(L"seen")->ToString(), L"ok_hover");
    EXPECT_TRUE(button->FindVariable(L"mouse_over")->ToBool());
    button->m_isDown = true;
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
    EXPECT_EQ(button->GetState(), ButtonWidget::kNormal);
    button->SetStateFont(ButtonWidget::kDisabled, gFontRegistry.Find(L"fixed"));
    EXPECT_EQ(button->GetState(), ButtonWidget::kDisabled);
    EXPECT_EQ(button->GetCurrentFont(), button->GetStateFont(ButtonWidget::kDisabled));
}

struct SliderLog : SliderListener {
    std::vector<std::string> log;
    void OnSliderChanged(Slider*, double v) override { log.push_back("changed " + std::to_string(v)); }
    void OnSliderReleased(Slider*, double v) override { log.push_back("released " + std::to_string(v)); }
};

TEST_F(ControlsTest, SliderClampsJumpsAndReportsDrags) {
    SliderLog log;
    Slider slider(nullptr, nullptr, &log);
    slider.Resize(0, 0, 200, 10);
    slider.SetValue(1.5);
    EXPECT_EQ(slider.GetValue(), 1.0);
    slider.SetValue(-0.2);
    EXPECT_EQ(slider.GetValue(), 0.0);
    slider.MouseDown(50, 5, 1);
    EXPECT_DOUBLE_EQ(slider.GetValue(), 0.25);
    EXPECT_EQ(log.log, (std::vector<std::string>{"changed 0.250000", "released 0.250000"}));
    // A thumb as long as the track: a drag has nowhere to go and divides by nothing.
    SliderLog full;
    Slider whole(nullptr, nullptr, &full);
    whole.Resize(0, 0, 0, 10);
    whole.MouseDown(0, 5, 1);
    whole.MouseDrag(30, 5);
    whole.MouseReleased(30, 5);
    EXPECT_EQ(whole.GetValue(), 0.0);
}

struct CheckLog : CheckboxListener {
    std::vector<bool> log;
    void OnCheckboxChanged(int, bool checked) override { log.push_back(checked); }
};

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
    watched.address = &value;
    NumericalTextWidget counter(0, 0, -1, L"fixed", L"%d coins%n", watched, 1, 1);
    EXPECT_EQ(counter.GetText(), L"0 coins");
    value = 12345;
    int updates = 0;
    while (counter.GetDisplayed() != 12345 && updates < 1000) {
        counter.Update();
        if (++updates == 1) {
            EXPECT_EQ(counter.GetDisplayed(), 1000);
        }
    }
    EXPECT_EQ(updates, 267);
    EXPECT_EQ(counter.GetText(), L"12345 coins");
    value = 12300;
    counter.Update();
    EXPECT_EQ(counter.GetDisplayed(), 12344) << "a distance below 100 steps moves by the step itself";
}

struct EditLog : EditListener {
    bool refuse = false;
    bool AllowText(int, const std::wstring&) override { return !refuse; }
};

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
    void Type(const std::wstring& text) {
        for (wchar_t c : text) edit->KeyChar(c);
    }
};

TEST_F(EditFixture, TypingSharesOneUndoPointAndBackspaceStartsAnother) {
    Type(L"abc");
    edit->KeyDown(8);
    EXPECT_EQ(edit->GetText(), L"ab");
    edit->KeyChar(26);
    EXPECT_EQ(edit->GetText(), L"abc");
    edit->KeyChar(26);
    EXPECT_EQ(edit->GetText(), L"ab") << "a second undo redoes";
    edit->SetText(L"", true);
    edit->KeyDown(8);
    EXPECT_EQ(edit->GetText(), L"");
    edit->SetText(L"xy", true);
    edit->SetCursorAndAnchor(0, -1);
    edit->KeyDown(8);
    EXPECT_EQ(edit->GetText(), L"xy") << "backspace at the start removes nothing";
    EXPECT_EQ(edit->GetCursor(), 0);
}

TEST_F(EditFixture, SetTextSelectsAllAndTheNextCharacterReplacesIt) {
    edit->SetText(L"hello", true);
    EXPECT_EQ(edit->GetAnchor(), 0);
    Type(L"j");
    EXPECT_EQ(edit->GetText(), L"j");
    listener.refuse = true;
    Type(L"k");
    EXPECT_EQ(edit->GetText(), L"j");
    EXPECT_EQ(edit->GetCursor(), 1);
}

TEST_F(EditFixture, LimitsCutTheText) {
    edit->SetMaxChars(3);
    Type(L"abcdef");
    EXPECT_EQ(edit->GetText(), L"abc");
    edit->SetText(L"", true);
    edit->SetMaxChars(-1);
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
    auto at = [&](const wchar_t* name) { return widget->FindVariable(name)->ToWidget(); };
    EXPECT_EQ(at(L"plain")->m_width, 46);
    EXPECT_EQ(at(L"plain")->m_height, 18);
    EXPECT_EQ(at(L"plain")->m_y, 46.0f) << "moved up by half the vertical margin";
    EXPECT_EQ(at(L"wide")->m_width, 216);
    EXPECT_EQ(at(L"right")->m_x + float(at(L"right")->m_width), 500.0f);
    EXPECT_EQ(at(L"rect")->m_x, 0.0f);
    EXPECT_EQ(at(L"rect")->m_y, -1.0f);
    auto* label = dynamic_cast<TextLabel*>(at(L"label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), L"bye");
    EXPECT_EQ(label->GetTextX(), -30);
    EXPECT_EQ(at(L"movie")->m_width, 64);
    auto* go = dynamic_cast<ButtonWidget*>(at(L"go"));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->m_width, 20);
    EXPECT_EQ(go->m_height, 10);
    // No launch, call or action: a press only names the button.
    widget->OnButtonPress(go->m_id);
    EXPECT_EQ(widget->FindVariable(L"button_id")->ToString(), L"go");
    manager.RemoveWidget(widget);
    delete widget;
}

TEST_F(ControlsTest, AnalyzeMeasuresWrappedTextIntoTheRunningWidget) {
    Load(R"xml(<animation name="main">
        <analyze font="literal(fixed)" text="literal(aa bb cc)" lookup="false" maxWidth="50" width="w" height="h" ascent="a"/>
        <analyze text="literal(aa)" lookup="false" width="unset"/>
        <persist/>
      </animation>)xml");
    auto* widget = new AnimationWidget(L"main", 0, 0, false);
    manager.AddWidget(widget);
    int widest = 0;
    const int height = GetWordWrappedHeight(gFontRegistry.Find(L"fixed"), 50, L"aa bb cc", &widest);
    EXPECT_EQ(widest, 50) << "\"aa bb\" on the first line, \"cc\" on the second";
    ASSERT_NE(widget->FindVariable(L"w"), nullptr);
    EXPECT_EQ(widget->FindVariable(L"w")->ToInt(), widest);
    EXPECT_EQ(widget->FindVariable(L"h")->ToInt(), height);
    EXPECT_GT(height, 10);
    EXPECT_EQ(widget->FindVariable(L"a")->ToReal(), 8.0f);
    EXPECT_EQ(widget->FindVariable(L"unset"), nullptr) << "without a font nothing is measured";
    manager.RemoveWidget(widget);
    delete widget;
}

}  // namespace
