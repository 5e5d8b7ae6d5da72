// The game's questions and notices on the demo content, asked by a stand-in menu that writes down
// what it is told to launch, with a player state on the level "high_street".
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScreenHarness.h"
#include "data/LocalizedText.h"
#include "game/ConfirmMenus.h"
#include "game/MainMenu.h"
#include "game/NoticeMenus.h"
#include "gamedata/PlayerState.h"

namespace {

// The play screen as the popups see it: a menu that launches animations by name.
class AskingMenu final : public Menu {
public:
    AskingMenu() : Menu(nullptr, false, false) {}
    void LaunchAnimationByName(const std::wstring& name) override { launched.push_back(name); }
    std::vector<std::wstring> launched;
};

class Popups : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        ASSERT_EQ(game.app.GetProfileManager().CreateProfile(L"Tess", -1, true), 0);
        CurrentPlayerState()->SetCurrentLevel(L"high_street");
        level = dynamic_cast<CORVANE_LEVEL*>(CurrentPlayerState()->GetCurrentLevel());
        ASSERT_NE(level, nullptr);
        asker = game.Show(new AskingMenu());
    }
    static std::wstring Text(const AnimationWidget& menu, const wchar_t* name) {
        const PropertyValue* value = menu.FindVariable(name);
        return value ? value->ToString() : L"<none>";
    }

    ScreenHarness game;
    CORVANE_LEVEL* level = nullptr;
    AskingMenu* asker = nullptr;
};

// A linen shirt unlocks for 30 x 2.5 = 75: enough money asks, one less says it is too dear.
TEST_F(Popups, TheClothingQuestionFollowsTheMoney) {
    level->money = 75;
    ConfirmUnlockClothingMenu enough(L"linen_shirt", asker);
    EXPECT_EQ(Text(enough, L"title"), L"Stock Linen shirt");
    EXPECT_EQ(Text(enough, L"text"), L"Stock it for $75?");
    EXPECT_EQ(Text(enough, L"clothing"), L"linen_shirt");
    level->money = 74;
    ConfirmUnlockClothingMenu short_(L"linen_shirt", asker);
    EXPECT_EQ(Text(short_, L"text"), L"It costs $75.\nThe till does not hold that much yet.");
}

// What the game does not know gives empty names and a cost of 0; a name is never a format.
TEST_F(Popups, UnknownRecordsAndOddNamesAreSafe) {
    ConfirmUnlockClothingMenu clothing(L"no_such_shirt", asker);
    EXPECT_EQ(Text(clothing, L"title"), L"Stock ");
    EXPECT_EQ(Text(clothing, L"text"), L"Stock it for $0?");
    ConfirmSellPropMenu prop(L"no_such_prop", asker);
    EXPECT_EQ(Text(prop, L"title"), L"Sell the ");
    EXPECT_EQ(Text(prop, L"text"), L"Sell it back for $0?");
    EXPECT_EQ(Text(prop, L"prop"), L"no_such_prop");
    ConfirmSellPropMenu rack(L"rack", asker);
    EXPECT_EQ(Text(rack, L"text"), L"Sell it back for $120?");
    ConfirmFireEmployeeMenu fire(L"50%s%n", asker);
    EXPECT_EQ(Text(fire, L"title"), L"Let 50%s%n go");
    // A translated text with more conversions than values, and one that writes, stays a text.
    gLocalizedText.Set(L"confirm_unlock_level_text", L"%s %d %n%s");
    ConfirmUnlockLevelMenu unlock(L"high_street", asker);
    EXPECT_EQ(Text(unlock, L"text").substr(0, 12), L"High Street ");
}

struct AskedCase {
    const char* name;
    std::function<ConfirmMenu*(AnimationWidget*)> make;
    const wchar_t* launched;
};
void PrintTo(const AskedCase& c, std::ostream* os) { *os << c.name; }

const AskedCase kAskedCases[] = {
    {"unlock_level", [](AnimationWidget* a) { return new ConfirmUnlockLevelMenu(L"high_street", a); },
     L"on_confirm_unlock_level"},
    {"unlock_clothing", [](AnimationWidget* a) { return new ConfirmUnlockClothingMenu(L"chinos", a); },
     L"on_confirm_unlock_clothing"},
    {"sell_prop", [](AnimationWidget* a) { return new ConfirmSellPropMenu(L"rack", a); }, L"on_confirm_sell_prop"},
    {"fire_employee", [](AnimationWidget* a) { return new ConfirmFireEmployeeMenu(L"Mirela", a); },
     L"on_confirm_fire_employee"},
};

class AskedQuestions : public Popups, public testing::WithParamInterface<AskedCase> {
protected:
    ConfirmMenu* Ask(AnimationWidget* by) {
        auto* question = GetParam().make(by);
        Menu::Show(question);
        game.Tick(25);
        return question;
    }
    // The player's levels as they would be saved (the play time runs on).
    std::string Saved() {
        std::string text;
        CurrentPlayerState()->WriteLevels(text, "");
        return text;
    }
};

TEST_P(AskedQuestions, OkLaunchesTheAskersAnimationAndCancelOnlyCloses) {
    const std::string before = Saved();
    ConfirmMenu* cancelled = Ask(asker);
    cancelled->HandleAction(L"close", L"", PropertyValue());
    game.Tick(40);
    EXPECT_FALSE(IsLiveWidget(cancelled));
    EXPECT_TRUE(asker->launched.empty());
    EXPECT_EQ(Saved(), before) << "cancelling changes nothing";

    ConfirmMenu* confirmed = Ask(asker);
    confirmed->HandleAction(L"ok", L"", PropertyValue());
    confirmed->HandleAction(L"ok", L"", PropertyValue());
    game.Tick(40);
    EXPECT_FALSE(IsLiveWidget(confirmed));
    EXPECT_EQ(asker->launched, std::vector<std::wstring>{GetParam().launched}) << "once, however often answered";

    // Without an asker the answer only closes.
    ConfirmMenu* alone = Ask(nullptr);
    alone->HandleAction(L"ok", L"", PropertyValue());
    game.Tick(40);
    EXPECT_FALSE(IsLiveWidget(alone));
    EXPECT_EQ(asker->launched.size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(Cases, AskedQuestions, testing::ValuesIn(kAskedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Confirming the map takes the play screen down and asks the board for the map once.
TEST_F(Popups, TheMapQuestionShowsOneMap) {
    auto* question = new ConfirmMapMenu(asker);
    Menu::Show(question);
    EXPECT_EQ(Text(*question, L"ok_text"), L"confirm_map_ok");
    question->HandleAction(L"close", L"", PropertyValue());
    game.Tick(40);
    EXPECT_TRUE(IsLiveWidget(asker)) << "cancelled: the play screen stays";
    EXPECT_EQ(game.board->maps, 0);

    question = new ConfirmMapMenu(asker);
    Menu::Show(question);
    question->HandleAction(L"ok", L"", PropertyValue());
    question->OnConfirm();
    game.Tick(40);
    EXPECT_FALSE(IsLiveWidget(asker));
    EXPECT_EQ(game.board->maps, 1);
}

struct StarCase {
    const char* name;
    const wchar_t* key;
    std::wstring text;
};
void PrintTo(const StarCase& c, std::ostream* os) { *os << c.name; }

// high_street needs an appeal of 4, has room for 2 employees and asks for 2 perfect days.
const StarCase kStarCases[] = {
    {"appeal", L"appeal_star", L"The shop's appeal reached 6."},
    {"staff", L"staff_star", L"2 people work in the shop."},
    {"perfect", L"perfect_star", L"2 perfect days in a row."},
    {"other_key_unformatted", L"confirm_unlock_clothing_text", L"Stock it for $%d?"},
    {"case_matters", L"Appeal_star", L""},
};

class StarNotices : public Popups, public testing::WithParamInterface<StarCase> {};
TEST_P(StarNotices, ShowTheLevelsFigure) {
    NoticeStarMenu notice(GetParam().key);
    EXPECT_EQ(Text(notice, L"title"), L"A star for the shop");
    EXPECT_EQ(Text(notice, L"text"), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Cases, StarNotices, testing::ValuesIn(kStarCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that cannot be written is told on top of everything, naming the folder and the reason:
// once while saves keep failing, again after one has worked. Until a save works again the Quit
// question claims none.
TEST_F(Popups, AFailedSaveIsToldOnceAndTheQuitQuestionClaimsNoSave) {
    ProfileManager& profiles = game.app.GetProfileManager();
    const std::string good = GetAppDataFolder();
    TempFolder elsewhere;
    WriteFile(elsewhere / "user", "a file where the folder should be");
    const std::string blocked = elsewhere.str() + "user/";
    const auto& menus = game.app.GetMenus();
    auto quitText = [&] {
        game.Show(new MainMenu())->HandleAction(L"quit", L"", PropertyValue());
        return Text(*game.LastMenu(), L"text");
    };

    SetAppDataFolder(blocked);
    EXPECT_FALSE(profiles.Save());
    ASSERT_NE(game.LastMenu(), asker) << "no notice";
    EXPECT_EQ(Text(*game.LastMenu(), L"title"), L"Not saved");
    EXPECT_EQ(Text(*game.LastMenu(), L"text"),
              L"Your progress could not be saved to\n" + NarrowToWide(blocked) + L"\n(Not a directory)");
    const size_t shown = menus.size();
    EXPECT_FALSE(profiles.Save());
    EXPECT_EQ(menus.size(), shown) << "told once";
    EXPECT_EQ(quitText(), L"Close the shop for today?\nYour progress could not be saved.");

    SetAppDataFolder(good);
    EXPECT_TRUE(profiles.Save());
    EXPECT_EQ(quitText(), L"Close the shop for today?\nYour progress is saved.");
    const size_t before = menus.size();
    SetAppDataFolder(blocked);
    EXPECT_FALSE(profiles.Save());
    EXPECT_EQ(menus.size(), before + 1) << "a new failure is told again";
    SetAppDataFolder(good);
}

TEST_F(Popups, NoticesSetWhatTheirLayoutShows) {
    NoticeLoanMenu loan(0);
    EXPECT_EQ(Text(loan, L"text"), L"The shop owes the bank $0.\nSell your way out of it.");
    EXPECT_EQ(loan.FindVariable(L"amount")->GetTag(), PropertyValue::kInt);
    EXPECT_EQ(loan.FindVariable(L"amount")->ToInt(), 0);

    NoticeOutfitMenu outfit(L"weekday");
    EXPECT_EQ(Text(outfit, L"outfit_name"), L"weekday");
    EXPECT_EQ(outfit.FindVariable(L"level")->GetTag(), PropertyValue::kObject);
    NoticeGoalMenu goal(L"unreachable_text");
    EXPECT_EQ(Text(goal, L"title"), L"Goal reached");
    EXPECT_EQ(Text(goal, L"text"), L"Customers cannot get to that spot.");
    EXPECT_EQ(Text(NoticeNoEmployeesMenu(), L"text"), L"The shop needs at least one employee to open.");
    EXPECT_EQ(Text(NoticeUnreachableMenu(), L"text"), L"Customers cannot get to that spot.");

    // Shown, each plays its own layout to the end and closes on "close".
    auto* customers = new NoticeCustomersMenu();
    Menu::Show(customers);
    game.Tick(30);
    EXPECT_EQ(Text(*customers, L"title"), L"New customers") << "set by its layout";
    customers->HandleAction(L"close", L"", PropertyValue());
    game.Tick(40);
    EXPECT_FALSE(IsLiveWidget(customers));
}

// Without a current level the figures read 0.
TEST(StarNoticesWithoutALevel, ReadZero) {
    ScreenHarness game;
    EXPECT_EQ(StarNoticeText(L"staff_star"), L"0 people work in the shop.");
}

}  // namespace
