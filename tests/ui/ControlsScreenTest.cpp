#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../app/AppFakes.h"
#include "core/FileUtil.h"
#include "data/AssetManager.h"
#include "data/GlobalValues.h"
#include "platform/Clipboard.h"
#include "platform/InputEvent.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/FontRegistry.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "support/GoldenImage.h"
#include "support/InputEvents.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ButtonWidget.h"
#include "ui/widgets/Checkbox.h"
#include "ui/widgets/EditWidget.h"
#include "ui/widgets/TextWidgets.h"

namespace {

using platform::InputEvent;
using K = InputEvent::Kind;

// The demo controls screen of content/ (see tests/fixtures/ui/controls.md), driven through the
// window's translation, the window procedure and the input queue, then drawn in software.
const std::string kGolden = std::string(CORVANE_FIXTURES) + "/ui/controls.png";
constexpr int kWidth = 240, kHeight = 160;

uint32_t Pixel(const std::vector<uint32_t>& shot, int x, int y) { return shot[static_cast<size_t>(y * kWidth + x)]; }

struct CheckLog : CheckboxListener {
    std::vector<bool> changes;
    void OnCheckboxChanged(int, bool checked) override { changes.push_back(checked); }
};

struct SliderLog : SliderListener {
    int changed = 0, released = 0;
    void OnSliderChanged(Slider*, double) override { ++changed; }
    void OnSliderReleased(Slider*, double) override { ++released; }
};

struct EditLog : EditListener {
    std::vector<std::wstring> entered;
    void OnEditEnter(int, const std::wstring& text) override { entered.push_back(text); }
};

struct ControlsScreen {
    // The software device the picture is drawn with.
    FakeDeviceHost host{kWidth, kHeight};
    D3DInterface device{host};
    bool deviceReady = device.Init(nullptr, true, false) == 0;
    TempFolder home;
    WorkingFolder cwd{CORVANE_SOURCE_DIR "/content"};
    CheckLog checkLog;
    SliderLog sliderLog;
    EditLog editLog;
    AppRig rig;
    AnimationWidget* screen = nullptr;
    Checkbox* check = nullptr;
    Slider* slider = nullptr;
    EditWidget* edit = nullptr;

    ControlsScreen() {
        setenv("HOME", home.path().c_str(), 1);
        SetAppDataFolder(home.str() + "data/");
        rig.app.Input().SetMouseInside(true);
        rig.app.SetClipboard(platform::MakeMemoryClipboard());
        rig.app.LoadResources();
        screen = new AnimationWidget(L"demo_controls", 0, 0, false);
        screen->Resize(0, 0, kWidth, kHeight);
        rig.widgets->AddWidget(screen);
        // The controls no script command makes, on the places the script leaves for them.
        auto image = [](const wchar_t* name) { return AssetManager::GetImage(name); };
        check = new Checkbox(image(L"demo_check"), image(L"demo_check_over"), image(L"demo_check_on"),
                             image(L"demo_check_on_over"), &checkLog);
        check->Resize(12, 70, 14, 14);
        slider = new Slider(image(L"demo_slider_track"), image(L"demo_slider_thumb"), &sliderLog);
        slider->Resize(36, 69, 120, 16);
        edit = new EditWidget(&editLog);
        edit->SetFont(gFontRegistry.Find(L"small"), false);
        edit->Resize(12, 120, 122, 20);
        screen->AddWidget(check);
        screen->AddWidget(slider);
        screen->AddWidget(edit);
    }

    ~ControlsScreen() {
        for (Widget* w : std::vector<Widget*>{check, slider, edit}) {
            screen->RemoveWidget(w);
            delete w;
        }
        rig.widgets->RemoveWidget(screen);
        delete screen;
    }

    // One event at a time, as a user makes them, each followed by loop steps until it is applied.
    void Feed(const std::vector<InputEvent>& events) {
        for (const InputEvent& e : events) {
            rig.window->Feed(e);
            for (int i = 0; i < 20; ++i) rig.app.RunApplicationStep(nullptr);
            EXPECT_EQ(rig.app.Input().GetQueuedInputCount(), 0u);
        }
    }
    void Click(int x, int y) {
        Feed({input::Mouse(K::MouseMove, x, y), input::Mouse(K::ButtonDown, x, y), input::Mouse(K::ButtonUp, x, y)});
    }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) {
            const char s[2] = {*c, 0};
            const int key = *c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c;
            Feed({input::KeyDown(key), input::Text(s), input::KeyUp(key)});
        }
    }
    // A key held with a modifier, as the desktop reports it: the modifier's own key first.
    void Chord(int modifierKey, uint32_t modifier, int key) {
        Feed({input::KeyDown(modifierKey, modifier), input::KeyDown(key, modifier), input::KeyUp(key, modifier),
              input::KeyUp(modifierKey)});
    }

    std::vector<uint32_t> Shoot() {
        ImageSurface surface(false);
        surface.Create(kWidth, kHeight);
        rig.widgets->SetDirty();
        rig.widgets->SetDrawImage(&surface);
        {
            Graphics g(&surface);
            g.SetDrawMode(DrawMode::Copy);
            g.SetColor(Color::FromPackedArgb(0xFF000000u));
            g.FillRect(0, 0, kWidth, kHeight);
            g.SetDrawMode(DrawMode::Normal);
            rig.widgets->DrawTo(&g);
        }
        rig.widgets->SetDrawImage(nullptr);
        const uint32_t* bits = surface.GetBits();
        if (!bits) return {};
        return std::vector<uint32_t>(bits, bits + size_t{kWidth} * kHeight);
    }
};

TEST(ControlsScreenTest, EveryControlAnswersTheDesktopAndTheScreenMatchesTheFixture) {
    ControlsScreen s;
    ASSERT_TRUE(s.deviceReady);
    ASSERT_NE(s.screen->FindVariable(L"sell"), nullptr) << "the script built the screen";
    auto* sell = dynamic_cast<ButtonWidget*>(s.screen->FindVariable(L"sell")->ToWidget());
    ASSERT_NE(sell, nullptr);
    auto* sold = dynamic_cast<TextLabel*>(s.screen->FindVariable(L"sold")->ToWidget());
    ASSERT_NE(sold, nullptr);

    // The button calls the script that counts a sale; its state animation tints it while over it.
    s.Click(30, 44);
    EXPECT_FLOAT_EQ(sell->GetRed(), 0.6f);
    s.Click(31, 44);
    EXPECT_EQ(GetGlobalInt(L"demo_sold"), 2);
    EXPECT_EQ(sold->GetText(), L"sold: 2");

    // The checkbox toggles on a click.
    s.Click(19, 77);
    EXPECT_EQ(s.checkLog.changes, std::vector<bool>{true});
    EXPECT_FLOAT_EQ(sell->GetRed(), 1.0f) << "left the button";

    // The thumb dragged half way along the track.
    s.Feed({input::Mouse(K::MouseMove, 41, 77), input::Mouse(K::ButtonDown, 41, 77),
            input::Mouse(K::MouseMove, 70, 77), input::Mouse(K::MouseMove, 96, 77),
            input::Mouse(K::ButtonUp, 96, 77)});
    EXPECT_DOUBLE_EQ(s.slider->GetValue(), 0.5);
    EXPECT_EQ(s.sliderLog.released, 1);

    // The field does not take the focus on a click; its owner gives it. Typed, copied, pasted.
    s.Click(60, 130);
    s.rig.widgets->SetFocus(s.edit);
    s.Type("shirt");
    s.Chord(16, InputEvent::kShift, 36);  // Shift+Home selects it all
    s.Chord(17, InputEvent::kControl, 'C');
    EXPECT_EQ(s.rig.app.GetClipboardText(), "shirt");
    s.Feed({input::KeyDown(35), input::KeyUp(35)});  // End
    s.Type(" ");
    s.Chord(17, InputEvent::kControl, 'V');
    EXPECT_EQ(s.edit->GetText(), L"shirt shirt");
    s.Feed({input::KeyDown(13), input::KeyUp(13)});
    EXPECT_EQ(s.editLog.entered, std::vector<std::wstring>{L"shirt shirt"});
    // Ctrl+Shift+Left selects the pasted word, so the picture shows a selection and no caret.
    s.Feed({input::KeyDown(16, InputEvent::kShift), input::KeyDown(17, InputEvent::kShift | InputEvent::kControl),
            input::KeyDown(37, InputEvent::kShift | InputEvent::kControl), input::KeyUp(37, InputEvent::kShift | InputEvent::kControl),
            input::KeyUp(17, InputEvent::kShift), input::KeyUp(16)});
    EXPECT_EQ(s.edit->GetAnchor(), 11);
    EXPECT_EQ(s.edit->GetCursor(), 6);

    // The pointer rests on the checkbox: its checked look under the pointer.
    s.Feed({input::Mouse(K::MouseMove, 20, 78)});
    const std::vector<uint32_t> shot = s.Shoot();
    ASSERT_EQ(shot.size(), size_t{kWidth} * kHeight);

    // Element by element: the backdrop, the button's lower half untinted, the tick under the
    // pointer's orange rim, the thumb at the middle of the track, the field's selection.
    EXPECT_EQ(Pixel(shot, 230, 150) & 0xFFFFFF, 0x283342u & 0xFFFFFF) << std::hex << Pixel(shot, 230, 150);
    EXPECT_EQ(Pixel(shot, 14, 50) & 0xFFFFFF, 0x3A8F47u);
    EXPECT_EQ(Pixel(shot, 12, 70) & 0xFFFFFF, 0xE0A020u);
    EXPECT_EQ(Pixel(shot, 12 + 6, 70 + 9) & 0xFFFFFF, 0x208030u);
    EXPECT_EQ(Pixel(shot, 36 + 55 + 3, 69 + 8) & 0xFFFFFF, 0x6080D0u);
    EXPECT_EQ(Pixel(shot, 36 + 20, 69 + 8) & 0xFFFFFF, 0x808080u) << "the track left of the thumb";

    ExpectMatchesGolden(kGolden, kWidth, kHeight, shot);
}

}  // namespace
