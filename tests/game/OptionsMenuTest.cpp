// The options dialog over a headless game: the sliders act at once, the boxes when it closes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ScreenHarness.h"
#include "app/AppDevice.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "render/FontRegistry.h"
#include "game/OptionsMenu.h"
#include "ui/widgets/Checkbox.h"

namespace {

// A device that only says whether the desktop has the game's shape.
class ShapeDevice final : public AppDevice {
public:
    explicit ShapeDevice(bool sameShape) : m_sameShape(sameShape) {}
    // Reports success without touching the window or either flag, so a test can run with no real
    // graphics device behind it.
    int InitDevice(platform::Window&, bool, bool) override { return kOk; }
    int GetRefreshRate() const override { return 60; }
    bool RefreshRateExact() const override { return false; }
    bool Present() override { return true; }
    void ReleaseDeviceObjects() override {}
    // The one answer that varies between tests. With true, the options dialog hides and disables
    // its stretch box, since stretching would change nothing.
    bool DesktopHasAppShape() const override { return m_sameShape; }

private:
    bool m_sameShape;
};

class OptionsScreen : public testing::Test {
protected:
    // Running and wanted mode are set to the same value, so no mode switch is pending when the
    // dialog opens. The flags and the device are in place before the menu is created, so whatever
    // it reads on opening is already there. By default the desktop has another shape, which lets
    // the stretch box show in full screen.
    OptionsMenu* Open(bool windowed, bool sameShape = false) {
        game.app.Screen().runningWindowed = windowed;
        game.app.Screen().windowedWanted = windowed;
        game.app.SetDevice(std::make_unique<ShapeDevice>(sameShape));
        return game.Show(new OptionsMenu(L"main_menu"));
    }

    // googletest builds a new fixture for each test, so the switches recorded by one test are not
    // seen by the next.
    ScreenHarness game;
};

TEST_F(OptionsScreen, SlidersActWhileTheyMoveAndTheMouseSpeedSnapsOnRelease) {
    OptionsMenu* menu = Open(false);
    EXPECT_TRUE(menu->FindVariable(L"main_menu")->ToBool()) << "the script knows where it was opened from";
    menu->OnSliderChanged(menu->GetMusicSlider(), 0.25);
    EXPECT_DOUBLE_EQ(game.app.GetNamedVolume(L"music"), 0.25);
    // The slider's 0 to 1 covers 19 steps above speed 1: 1 + 0.5 * 19 = 10.5, which rounds to 11.
    menu->OnSliderChanged(menu->GetMouseSpeedSlider(), 0.5);
    EXPECT_EQ(game.app.GetMouseSpeed(), 11);
    // Release moves the knob to the exact place of the rounded speed: (11 - 1) / 19 = 10/19, about
    // 0.526 rather than the 0.5 passed in.
    menu->OnSliderReleased(menu->GetMouseSpeedSlider(), 0.5);
    EXPECT_DOUBLE_EQ(menu->GetMouseSpeedSlider()->GetValue(), 10 / 19.0);
    // The ends of the slider are the speeds 1 and 20.
    menu->OnSliderChanged(menu->GetMouseSpeedSlider(), 0.0);
    EXPECT_EQ(game.app.GetMouseSpeed(), 1);
    menu->OnSliderChanged(menu->GetMouseSpeedSlider(), 1.0);
    EXPECT_EQ(game.app.GetMouseSpeed(), 20);
}

// Which controls show: the mouse speed only in full screen, the stretch box only in full screen
// and where stretching would change something.
struct VisibilityCase {
    const char* name;
    bool windowed;
    bool sameShape;
    bool mouseSpeed;
    bool stretch;
};
// googletest finds this by argument lookup and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }

const VisibilityCase kVisibilityCases[] = {
    {"windowed", true, false, false, false},
    {"full_screen", false, false, true, true},
    {"full_screen_desktop_of_the_same_shape", false, true, true, false},
    {"windowed_desktop_of_the_same_shape", true, true, false, false},
};

class OptionsVisibility : public OptionsScreen, public testing::WithParamInterface<VisibilityCase> {};
TEST_P(OptionsVisibility, FollowsTheScreenMode) {
    const VisibilityCase& c = GetParam();
    OptionsMenu* menu = Open(c.windowed, c.sameShape);
    EXPECT_EQ(menu->GetFullScreenBox()->IsChecked(), !c.windowed);
    EXPECT_EQ(menu->GetMouseSpeedSlider()->IsVisible(), c.mouseSpeed);
    EXPECT_EQ(menu->GetStretchScreenBox()->IsVisible(), c.stretch);
    // Disabling depends on the desktop's shape alone: in a window on a differently shaped desktop
    // the box is hidden yet not disabled.
    EXPECT_EQ(menu->GetStretchScreenBox()->IsDisabled(), c.sameShape);
    // The full-screen box turns both with it.
    menu->GetFullScreenBox()->SetChecked(c.windowed, true);
    // The box was just set to c.windowed, so that is now the full-screen state. The "windowed"
    // case ends with both controls showing, "full_screen" with neither.
    EXPECT_EQ(menu->GetMouseSpeedSlider()->IsVisible(), c.windowed);
    EXPECT_EQ(menu->GetStretchScreenBox()->IsVisible(), c.windowed && !c.sameShape);
}
// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OptionsVisibility, testing::ValuesIn(kVisibilityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In full screen, where every control shows, each control and its label lie on the board, clear
// of the Close button below it.
TEST_F(OptionsScreen, InFullScreenEveryControlAndLabelLiesOnTheBoard) {
    {
        // The two loaders live only inside this block, but the images and fonts are needed until
        // the test's last lines give them back.
        AssetManager assets(false);
        assets.Load();
        Fonts fonts(false);
    }
    OptionsMenu* menu = Open(false);
    // A missing name is recorded as a failure and yields an empty rectangle, so the test goes on
    // without following a null pointer. ASSERT_NE would not compile here, because it returns void
    // from a lambda that returns a Rect.
    const auto named = [&](const wchar_t* name) {
        const PropertyValue* value = menu->FindVariable(name);
        DynamicWidget* widget = value ? value->ToWidget() : nullptr;
        EXPECT_NE(widget, nullptr) << WideToNarrow(name);
        return widget ? Rect(int(widget->GetX()), int(widget->GetY()), widget->GetWidth(), widget->GetHeight()) : Rect();
    };
    const Rect board = named(L"board"), close = named(L"close_button");
    const auto text = [](const Rect& r) {
        return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.width) + " x " +
               std::to_string(r.height);
    };
    const auto check = [&](const std::string& what, const Rect& r) {
        // Touching the edge counts as on the board: with a board from x 100 and 400 wide, a
        // control at 300 may be 200 wide but not 201.
        EXPECT_TRUE(r.x >= board.x && r.y >= board.y && r.x + r.width <= board.x + board.width &&
                    r.y + r.height <= board.y + board.height)
            << what << " at " << text(r) << " is off the board " << text(board);
        EXPECT_EQ(Rect::Intersect(r, close), Rect()) << what << " at " << text(r) << " is under Close " << text(close);
    };
    int controls = 0;
    for (Widget* child : menu->GetChildren()) {
        auto* control = dynamic_cast<DynamicWidget*>(child);
        if (!control || !control->IsVisible() || !(dynamic_cast<Slider*>(control) || dynamic_cast<Checkbox*>(control))) continue;
        ++controls;
        check("a control", Rect(int(control->GetX()), int(control->GetY()), control->GetWidth(), control->GetHeight()));
    }
    // Without the count, a loop that matched no control would pass having checked nothing.
    EXPECT_EQ(controls, 6);
    const std::vector<OptionsMenu::Label> labels = menu->GetLabels();
    EXPECT_EQ(labels.size(), 6u);
    for (const OptionsMenu::Label& label : labels) check("'" + WideToNarrow(label.text) + "'", label.box);
    // The widgets show the registry's images: they go first.
    game.manager().RemoveAllWidgets(true, false);
    // Removed widgets are deleted later, so the queue is emptied before the images and fonts they
    // use are released.
    game.app.FlushDeferredDeletes();
    AssetManager::ForgetAll();
    ReleaseFonts();
}

TEST_F(OptionsScreen, WithoutAWindowedModeTheBoxComesBackWithANotice) {
    // Set before the dialog opens; unchecking the box then asks for a mode that cannot be had.
    game.app.Screen().windowedUnavailable = true;
    OptionsMenu* menu = Open(false);
    menu->GetFullScreenBox()->SetChecked(false, true);
    EXPECT_TRUE(menu->GetFullScreenBox()->IsChecked());
    EXPECT_TRUE(menu->GetMouseSpeedSlider()->IsVisible()) << "the re-check ran the rules again";
    auto* notice = dynamic_cast<NoticeMenu*>(game.LastMenu());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->FindVariable(L"title")->ToString(), L"Full screen only");
    EXPECT_EQ(notice->FindVariable(L"text_font")->ToString(), L"menu");
    menu->HandleAction(L"close", L"", PropertyValue());
    // Each entry is true for a window, false for full screen. Closing still records one switch, to
    // full screen, because the box was checked again.
    EXPECT_EQ(game.app.switches, std::vector<bool>{false});
}

TEST_F(OptionsScreen, TheBoxesActOnlyWhenTheDialogCloses) {
    OptionsMenu* menu = Open(false);
    // The starting value is read rather than assumed, and the box is set to its opposite, so the
    // change shows whichever way the default goes.
    const bool cursors = game.app.AreCustomCursorsEnabled();
    ASSERT_EQ(menu->GetCustomCursorsBox()->IsChecked(), cursors);
    // Stretching must start off, or checking its box below would prove nothing.
    ASSERT_FALSE(game.app.IsStretchScreen());
    menu->GetCustomCursorsBox()->SetChecked(!cursors, true);
    menu->GetStretchScreenBox()->SetChecked(true, true);
    menu->GetFullScreenBox()->SetChecked(false, true);
    EXPECT_EQ(game.app.AreCustomCursorsEnabled(), cursors);
    EXPECT_FALSE(game.app.IsStretchScreen());
    // Unchecking full screen has already changed the box, but no switch is recorded until the
    // close action.
    EXPECT_TRUE(game.app.switches.empty());
    menu->HandleAction(L"close", L"", PropertyValue());
    EXPECT_EQ(game.app.AreCustomCursorsEnabled(), !cursors);
    EXPECT_TRUE(game.app.IsStretchScreen());
    EXPECT_EQ(game.app.switches, std::vector<bool>{true});
    EXPECT_TRUE(menu->IsOutroRunning());
    // Closing only starts the outro, and the menu outlives the action by some ticks. Once it has
    // run, the pointer may dangle, so it is only handed to IsLiveWidget and not followed.
    game.Tick(40);
    EXPECT_FALSE(IsLiveWidget(menu));
}

}  // namespace
