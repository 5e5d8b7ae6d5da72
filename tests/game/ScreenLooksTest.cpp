// What a player sees on the demo's screens, measured on their widgets: every button's label fits
// the button at the demo's fonts, and the play screen's boxes leave its labels readable.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ScreenHarness.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "game/ConfirmMenus.h"
#include "game/LoadingMenu.h"
#include "game/MainMenu.h"
#include "game/MapMenus.h"
#include "game/NoticeMenus.h"
#include "game/OptionsMenu.h"
#include "game/PlayMenu.h"
#include "game/ProfileMenu.h"
#include "gamedata/PlayerState.h"
#include "render/Font.h"
#include "render/FontRegistry.h"
#include "support/Files.h"
#include "ui/script/ButtonWidget.h"
#include "ui/widgets/RectWidget.h"
#include "ui/widgets/TextWidgets.h"

namespace {

// A label needs this much room at each end of its button: the pictures' rims are not room.
constexpr float kLabelMargin = 4;

// The demo's content with its pictures and a player, Ada, in her first shop.
struct ContentScreens {
    ScreenHarness game;
    ContentScreens() {
        // These checks are EXPECT, not ASSERT, because gtest's ASSERT macros return from the
        // function and cannot be used in a constructor. Construction therefore goes on after a
        // failed load, and the test body still runs.
        EXPECT_TRUE(game.loaded);
        {
            // Both loaders end with this block, yet the tests measure with the pictures and fonts
            // they read. Those stay registered outside the loaders until the destructor gives them
            // up.
            AssetManager assets(false);
            assets.Load();
            Fonts fonts(false);
        }
        // The harness got no profiles fixture, so the new profile is expected in slot 0. It has to
        // exist before the next line, since there is no current player state to dereference
        // without a player.
        EXPECT_EQ(game.app.GetProfileManager().CreateProfile(L"Ada", -1, true), 0);
        CurrentPlayerState()->SetCurrentLevel(L"high_street");
    }
    // Widgets go first, and their deferred deletes are flushed, while the pictures and fonts they
    // use still exist. Only then are those dropped. The harness's own destructor runs after this
    // body and finds the widgets already removed.
    ~ContentScreens() {
        game.manager().RemoveAllWidgets(true, false);
        game.app.FlushDeferredDeletes();
        AssetManager::ForgetAll();
        ReleaseFonts();
    }
    PlayMenu* ShowPlay() {
        auto* screen = game.Show(new PlayMenu());
        game.Tick(1);
        return screen;
    }
    // Shows a content script that has no menu class of its own, on a bare widget. The position is
    // arbitrary, as the label test compares sizes only.
    void ShowScript(const wchar_t* animation) {
        game.manager().AddWidget(new AnimationWidget(animation, 100, 100, false));
        game.Tick(1);
    }
};

// Walks the tree depth first, a parent before its children, and visits the starting widget too.
// AllOf relies on that to find matches among the manager's top widgets.
void Collect(Widget* widget, const std::function<void(Widget*)>& visit) {
    visit(widget);
    if (auto* container = dynamic_cast<WidgetContainer*>(widget))
        for (Widget* child : container->GetChildren()) Collect(child, visit);
}

// Finds widgets by dynamic_cast, so classes derived from W are included. Visibility is not looked
// at, so a hidden button or label is measured like a shown one. The pointers are borrowed from the
// widget tree and should not be kept across a Tick, which flushes deferred deletes.
template <class W>
std::vector<W*> AllOf(WidgetManager& manager) {
    std::vector<W*> found;
    for (Widget* top : manager.GetChildren())
        Collect(top, [&](Widget* w) {
            if (auto* typed = dynamic_cast<W*>(w)) found.push_back(typed);
        });
    return found;
}

// Rectangles of widgets in different containers can be compared only after both are brought to
// screen coordinates, which is what the two overloads do.
FRect OnScreen(const WidgetContainer& widget, const FRect& local) { return widget.LocalToScreenRect(local); }
FRect OnScreen(const DynamicWidget& widget) {
    return OnScreen(widget, FRect(0, 0, float(widget.GetWidth()), float(widget.GetHeight())));
}
// Where a label's letters are drawn.
FRect LetterBox(TextLabel& label) {
    // The text's y is its baseline, so the box starts one ascent higher: a text y of 20 with an
    // ascent of 15 gives a top of 5 in the label's own coordinates. A label without a font counts
    // as having no ascent.
    const float ascent = label.GetFont() ? label.GetFont()->GetAscent() : 0.0f;
    return OnScreen(label, FRect(float(label.GetTextX()), float(label.GetTextY()) - ascent, float(label.GetTextWidth()),
                                 float(label.GetTextHeight())));
}
// The comparisons are strict, so boxes that merely touch do not overlap: one from x 0 with width
// 10 and one starting at x 10 are clear of each other.
bool Overlap(const FRect& a, const FRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
std::string Describe(const FRect& r) {
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
    return out.str();
}

// A screen as the demo shows it, and the content scripts whose buttons it shows.
struct ScreenCase {
    // Becomes the end of the gtest case name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // Read only by the coverage test below; the label test runs show and ignores these names. A
    // name may appear here only if its script makes buttons.
    std::vector<std::string> scripts;
    std::function<void(ContentScreens&)> show;
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// Puts off building the screen until a test has its ContentScreens, because the table is filled at
// static initialisation, before any game exists. The arguments are captured by copy for the same
// reason. Their types are deduced, so the rows cast null pointers to the type the constructor
// takes.
template <class M, class... A>
std::function<void(ContentScreens&)> Shows(A... args) {
    return [=](ContentScreens& s) {
        s.game.Show(new M(args...));
        s.game.Tick(1);
    };
}

// Each row is shown in a game of its own, so a row may change the player's state without touching
// the next one.
const ScreenCase kScreens[] = {
    {"loading", {}, [](ContentScreens& s) { s.game.Show(new LoadingMenu())->OnLoadingComplete(); }},
    {"name_entry", {}, Shows<EnterNameMenu>(nullptr)},
    {"main_menu", {"main_menu"}, Shows<MainMenu>()},
    {"profiles", {"profile_menu"}, Shows<ProfileMenu>()},
    {"options", {"options_menu"}, Shows<OptionsMenu>(std::wstring(L"main_menu"))},
    {"credits", {"credits_menu"}, Shows<CreditsMenu>()},
    {"map", {"map_menu", "map_level"}, Shows<MapMenu>()},
    {"map_unlocked", {},
     [](ContentScreens& s) {
         // The level is unlocked before the map is created, so the screen is built with it open.
         // The cast to a reference throws if the level is of another type, which fails the row.
         dynamic_cast<CORVANE_LEVEL&>(*CurrentPlayerState()->GetLevel(L"harbour_lane")).unlocked = true;
         Shows<MapMenu>()(s);
     }},
    {"quit", {"confirm_menu"}, Shows<ConfirmQuitMenu>()},
    {"delete", {}, Shows<ConfirmDeleteMenu>(std::wstring(L"Ada"), static_cast<ProfileMenu*>(nullptr))},
    {"back_to_map", {}, Shows<ConfirmMapMenu>(static_cast<Widget*>(nullptr))},
    {"unlock_level", {}, Shows<ConfirmUnlockLevelMenu>(std::wstring(L"harbour_lane"), static_cast<AnimationWidget*>(nullptr))},
    {"unlock_clothing", {}, Shows<ConfirmUnlockClothingMenu>(std::wstring(L"wool_scarf"), static_cast<AnimationWidget*>(nullptr))},
    {"sell_prop", {}, Shows<ConfirmSellPropMenu>(std::wstring(L"rack"), static_cast<AnimationWidget*>(nullptr))},
    {"fire", {}, Shows<ConfirmFireEmployeeMenu>(std::wstring(L"Mirela"), static_cast<AnimationWidget*>(nullptr))},
    {"notice", {"notice_menu"}, Shows<NoticeMenu>(std::wstring(L"no_windowed_mode"), static_cast<Widget*>(nullptr), std::wstring(L"menu"))},
    {"notice_outfit", {"notice_layout"}, Shows<NoticeOutfitMenu>(std::wstring(L"garden_party"))},
    {"notice_customers", {}, Shows<NoticeCustomersMenu>()},
    {"notice_goal", {}, Shows<NoticeGoalMenu>(std::wstring(L"first_takings"))},
    {"notice_star", {}, Shows<NoticeStarMenu>(std::wstring(L"staff_star"))},
    {"notice_loan", {}, Shows<NoticeLoanMenu>(46)},
    {"notice_unreachable", {}, Shows<NoticeUnreachableMenu>()},
    {"notice_no_employees", {}, Shows<NoticeNoEmployeesMenu>()},
    {"play", {"play_menu", "play_staff_buttons", "tutorial_panel"}, [](ContentScreens& s) { s.ShowPlay(); }},
    {"play_tutorial_last", {},
     [](ContentScreens& s) {
         // Step 3 is the highest step the tests show. The action is followed by another tick so
         // that its effect is in the widgets before they are measured.
         s.ShowPlay()->HandleAction(L"show_tutorial", L"3", PropertyValue());
         s.game.Tick(1);
     }},
    {"selection_menu", {"selection_menu"}, [](ContentScreens& s) { s.ShowScript(L"selection_menu"); }},
    {"controls_demo", {"demo_controls"}, [](ContentScreens& s) { s.ShowScript(L"demo_controls"); }},
};

class ButtonLabels : public testing::TestWithParam<ScreenCase> {};

// Each button's label, in the font it is drawn in, on one line with room at both ends.
TEST_P(ButtonLabels, FitTheirButtons) {
    ContentScreens screens;
    GetParam().show(screens);
    const std::vector<ButtonWidget*> buttons = AllOf<ButtonWidget>(screens.game.manager());
    // Without this a screen that made no buttons would pass, as the loop would have nothing to
    // check.
    EXPECT_FALSE(buttons.empty());
    for (ButtonWidget* button : buttons) {
        Font* font = button->GetCurrentFont();
        ASSERT_NE(font, nullptr) << WideToNarrow(button->m_label);
        // A button without a picture is its label.
        const float needed = font->GetStringWidth(button->m_label) + (button->GetImage() ? 2 * kLabelMargin : 0);
        // With a picture, a label 80 px wide needs 80 + 2 * 4 = 88 px: a button of 88 passes and
        // one of 87 fails. The height below is compared without any margin.
        EXPECT_LE(needed, float(button->GetWidth()))
            << "'" << WideToNarrow(button->m_label) << "' needs " << needed << " px; its button is "
            << button->GetWidth() << " px wide";
        EXPECT_LE(font->GetHeight(), float(button->GetHeight())) << WideToNarrow(button->m_label);
    }
}
INSTANTIATE_TEST_SUITE_P(Screens, ButtonLabels, testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

// The table above covers every script of the content that makes buttons.
TEST(ButtonLabelsTable, CoversEveryScriptThatMakesButtons) {
    std::set<std::string> covered;
    for (const ScreenCase& c : kScreens) covered.insert(c.scripts.begin(), c.scripts.end());
    // The body is matched with [\s\S] because a dot does not match line breaks in this grammar,
    // and lazily so that it stops at the first closing tag. Only an opening tag whose sole
    // attribute is the name is recognised.
    const std::regex animation(R"re(<animation name="([^"]+)">([\s\S]*?)</animation>)re");
    int scripts = 0;
    // The files are listed by hand, so a new animation file is covered only once it is added here.
    for (const char* file : {"animations.xml", "animations_controls.xml", "animations_demo.xml", "animations_front.xml",
                             "animations_menus.xml", "animations_motion.xml", "animations_play.xml",
                             "animations_popups.xml", "animations_screens.xml", "animations_shop.xml",
                             "animations_staff.xml"}) {
        const std::string text = ReadFile(std::string(CORVANE_SOURCE_DIR) + "/content/properties/" + file);
        // An empty text has no matches and would slip through the loop unnoticed, so it stops the
        // test.
        ASSERT_FALSE(text.empty()) << file;
        for (std::sregex_iterator it(text.begin(), text.end(), animation), end; it != end; ++it) {
            if ((*it)[2].str().find("<add-button") == std::string::npos) continue;
            ++scripts;
            EXPECT_TRUE(covered.count((*it)[1].str())) << file << ": " << (*it)[1].str() << " makes buttons no screen shows";
        }
    }
    // The loop finds scripts missing from the table; this finds the reverse. The rows name 14
    // different scripts, so 14 must have been counted, and a stale fifteenth name would fail only
    // here.
    EXPECT_EQ(size_t(scripts), covered.size()) << "a script the table names makes no buttons";
}

// On the play screen, with each of the tutorial's steps over it, no box (the tutorial's, a
// button) lies over a label that is not its own.
class PlayScreenLabels : public testing::TestWithParam<int> {};
TEST_P(PlayScreenLabels, AreClearOfItsBoxes) {
    ContentScreens screens;
    PlayMenu* screen = screens.ShowPlay();
    screen->HandleAction(L"show_tutorial", std::to_wstring(GetParam()), PropertyValue());
    screens.game.Tick(1);
    const PropertyValue* tutorial = screen->FindVariable(L"tutorial");
    ASSERT_NE(tutorial, nullptr);
    auto* panel = dynamic_cast<AnimationWidget*>(tutorial->ToWidget());
    ASSERT_NE(panel, nullptr);
    const PropertyValue* frame = panel->FindVariable(L"frame");
    ASSERT_NE(frame, nullptr);

    struct Box {
        std::string name;
        FRect place;
        Widget* owner;  // its own labels lie on it
    };
    // The box is the frame's rectangle but its owner is the whole panel, so the tutorial's text is
    // let off wherever it hangs in the panel.
    std::vector<Box> boxes{{"the tutorial", OnScreen(*frame->ToWidget()), panel}};
    // The tutorial's own buttons are boxes as well, so one lying over the tutorial's text is still
    // reported.
    for (ButtonWidget* button : AllOf<ButtonWidget>(screens.game.manager()))
        boxes.push_back({"button '" + WideToNarrow(button->m_label) + "'", OnScreen(*button), button});
    // True for the owner itself and anything below it, compared by identity.
    const auto within = [](Widget* widget, Widget* owner) {
        bool found = false;
        Collect(owner, [&](Widget* w) { found = found || w == widget; });
        return found;
    };
    int labels = 0;
    for (TextLabel* label : AllOf<TextLabel>(screens.game.manager())) {
        // A label without text draws no letters that could be covered.
        if (label->GetText().empty()) continue;
        ++labels;
        const FRect letters = LetterBox(*label);
        // Which of the two is drawn on top is not considered: any overlap with a foreign box
        // fails.
        for (const Box& box : boxes)
            EXPECT_FALSE(!within(label, box.owner) && Overlap(letters, box.place))
                << box.name << " at " << Describe(box.place) << " covers '" << WideToNarrow(label->GetText()) << "' at "
                << Describe(letters);
    }
    // Keeps the test from passing because the labels were not found.
    EXPECT_GE(labels, 8) << "the money, the goal, the panels' titles and the tutorial's text";
}
INSTANTIATE_TEST_SUITE_P(TutorialSteps, PlayScreenLabels, testing::Values(1, 2, 3));

}  // namespace
