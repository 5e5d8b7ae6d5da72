// The profile screen on the demo content's "profile_menu", over a profile manager that read a
// fixture profiles.xml. Clicks go to the screen as its buttons report them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenHarness.h"
#include "core/StringUtil.h"
#include "game/ConfirmMenus.h"
#include "game/ProfileMenu.h"
#include "game/ProfileNameFilter.h"
#include "ui/script/ScriptOutput.h"

namespace {

// ---- names ----

// The one filter of the profile slots and the name entry: what a name so far may take next.
struct NameCase {
    const char* name;
    std::wstring before;
    wchar_t typed;
    bool accepted;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNameCases[] = {
    {"first_letter", L"", L'A', true},
    {"tenth_character", L"Abcdefghi", L'j', true},
    {"eleventh_character", L"Abcdefghij", L'k', false},
    {"leading_space", L"", L' ', false},
    {"later_space", L"Ann", L' ', true},
    {"quote", L"Ann", L'"', false},
    {"backslash", L"Ann", L'\\', false},
    {"control_character", L"Ann", L'\t', false},
    {"backspace", L"Ann", L'\b', false},
    {"enter", L"", L'\r', false},
    {"accented_letter", L"Zo", L'\u00EB', true},
};

class ProfileNameFilterTest : public testing::TestWithParam<NameCase> {};
TEST_P(ProfileNameFilterTest, AcceptsOnlyWhatANameMayHold) {
    EXPECT_EQ(ProfileNameAccepts(GetParam().before, GetParam().typed), GetParam().accepted);
}
INSTANTIATE_TEST_SUITE_P(Cases, ProfileNameFilterTest, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a slot shows after keys typed into it from empty ('\b' backspace).
struct TypingCase {
    const char* name;
    std::wstring keys;
    std::wstring label;
    bool unnamed;
};
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

const TypingCase kTypingCases[] = {
    {"a_name", L"Ann", L"Ann", false},
    {"ten_then_more", L"Abcdefghijklm", L"Abcdefghij", false},
    {"leading_space_refused", L" Bo", L"Bo", false},
    {"quote_and_backslash_refused", L"A\"\\b", L"Ab", false},
    {"backspace_to_empty", L"Ab\b\b", L"Type your name", true},
    {"backspace_on_the_prompt", L"\b", L"Type your name", true},
};

class ProfileNameTypingTest : public testing::TestWithParam<TypingCase> {};
TEST_P(ProfileNameTypingTest, ShowsTheTypedName) {
    ScreenHarness game;
    auto* slot = new ProfileNameWidget(0, 0, L"profile_slot", L"", nullptr);
    game.manager().AddWidget(slot);
    EXPECT_EQ(slot->GetLabel(), L"- empty -");
    for (wchar_t key : GetParam().keys) slot->KeyChar(key);
    EXPECT_EQ(slot->GetLabel(), GetParam().label);
    EXPECT_EQ(slot->IsUnnamed(), GetParam().unnamed);
}
INSTANTIATE_TEST_SUITE_P(Cases, ProfileNameTypingTest, testing::ValuesIn(kTypingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- profiles ----

class ProfileScreen : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        menu = game.Show(new ProfileMenu());
        game.Tick(3);
        ASSERT_EQ(menu->GetSlotCount(), 4u);
    }
    void Click(size_t slot) { menu->OnButtonRelease(menu->GetNameButton(slot)->m_id); }
    void Type(size_t slot, const std::wstring& keys) {
        for (wchar_t key : keys) menu->GetNameButton(slot)->KeyChar(key);
    }
    bool Disabled(const wchar_t* name) {
        const PropertyValue* value = menu->FindVariable(name);
        return value && value->ToWidget() && value->ToWidget()->IsDisabled();
    }
    const ProfileManager& profiles() { return game.app.GetProfileManager(); }

    ScreenHarness game{"two_named.xml"};
    ProfileMenu* menu = nullptr;
};

TEST_F(ProfileScreen, WithoutANamedSlotChosenNothingActs) {
    const std::string before = game.SavedProfiles();
    EXPECT_EQ(menu->GetSelected(), -1);
    EXPECT_EQ(menu->GetNameButton(0)->GetLabel(), L"Ann");
    EXPECT_EQ(menu->GetNameButton(2)->GetLabel(), L"- empty -");
    EXPECT_TRUE(Disabled(L"main"));
    EXPECT_TRUE(Disabled(L"delete"));
    menu->HandleAction(L"main", L"", PropertyValue());
    menu->HandleAction(L"delete", L"", PropertyValue());
    // An empty slot being named is no named choice either.
    Click(2);
    menu->HandleAction(L"main", L"", PropertyValue());
    menu->HandleAction(L"delete", L"", PropertyValue());
    game.Tick(1);
    EXPECT_EQ(game.LastMenu(), menu) << "no question, and the screen stays";
    EXPECT_EQ(game.board->mainMenus, 0);
    EXPECT_EQ(game.SavedProfiles(), before);
}

TEST_F(ProfileScreen, ChoosingNamingAndDeletingFollowTheProfiles) {
    Click(1);
    EXPECT_EQ(profiles().GetSelected(), 1);
    EXPECT_EQ(game.app.GetPlayerName(), L"Bo");
    EXPECT_FALSE(Disabled(L"main"));
    EXPECT_FALSE(Disabled(L"delete"));

    // An empty slot: its OK button shows, the keys go to it, and the entry is cleared.
    Click(2);
    EXPECT_EQ(menu->GetSelected(), 2);
    EXPECT_TRUE(menu->GetCompanionButton(2)->IsVisible());
    EXPECT_EQ(game.manager().GetFocus(), menu->GetNameButton(2));
    EXPECT_EQ(menu->GetNameButton(2)->GetLabel(), L"Type your name");
    EXPECT_TRUE(Disabled(L"main"));
    Type(2, L"Cy\r");
    EXPECT_FALSE(menu->GetCompanionButton(2)->IsVisible());
    EXPECT_EQ(profiles().GetProfileName(2), L"Cy");
    EXPECT_EQ(profiles().GetSelected(), 2);
    EXPECT_EQ(game.app.GetPlayerName(), L"Cy");
    EXPECT_FALSE(Disabled(L"delete"));

    // Deleting asks first; the answer empties the slot and leaves nothing chosen.
    menu->HandleAction(L"delete", L"", PropertyValue());
    auto* question = dynamic_cast<ConfirmDeleteMenu*>(game.LastMenu());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->FindVariable(L"text")->ToString(), L"Delete Cy and all of the shop's progress?");
    question->HandleAction(L"ok", L"", PropertyValue());
    EXPECT_EQ(profiles().GetProfileName(2), L"");
    EXPECT_EQ(profiles().GetSelected(), -1);
    EXPECT_EQ(menu->GetSelected(), -1);
    EXPECT_TRUE(menu->GetNameButton(2)->IsUnnamed());
    EXPECT_EQ(menu->GetNameButton(2)->GetLabel(), L"- empty -");
    EXPECT_TRUE(Disabled(L"delete"));

    // Back to the main menu with "Ann": the file holds the names and the choice.
    Click(0);
    menu->HandleAction(L"main", L"", PropertyValue());
    game.Tick(1);
    EXPECT_EQ(game.board->mainMenus, 1);
    const std::string saved = game.SavedProfiles();
    EXPECT_NE(saved.find("<profiles selected=\"0\">"), std::string::npos) << saved;
    EXPECT_NE(saved.find("name=\"Ann\""), std::string::npos);
    EXPECT_NE(saved.find("name=\"Bo\""), std::string::npos);
    EXPECT_EQ(saved.find("name=\"Cy\""), std::string::npos);
}

// Enter with nothing typed (or the OK button) leaves the slot empty and nothing chosen.
TEST_F(ProfileScreen, FinishingAnEmptyNameChoosesNothing) {
    Click(0);
    Click(3);
    Type(3, L"\r");
    EXPECT_EQ(menu->GetSelected(), -1);
    EXPECT_EQ(profiles().GetProfileName(3), L"");
    EXPECT_EQ(menu->GetNameButton(3)->GetLabel(), L"- empty -");
    EXPECT_TRUE(Disabled(L"main"));
    Click(2);
    Type(2, L"Di");
    menu->OnButtonRelease(menu->GetCompanionButton(2)->m_id);
    EXPECT_EQ(profiles().GetProfileName(2), L"Di");
    EXPECT_EQ(profiles().GetSelected(), 2);
}

// A script's fifth slot, and a slot whose companion is no button, are refused with a warning.
TEST(ProfileScreenScript, AFifthSlotOrOneWithoutAButtonIsIgnored) {
    ScreenHarness game("two_named.xml");
    std::vector<std::wstring> warnings;
    game.SetOutputSink([&](ScriptOutputKind kind, const std::wstring& text) {
        if (kind == ScriptOutputKind::kWarning) warnings.push_back(text);
    });
    AnimationStats library(false, nullptr, "bad_profile_menu.xml", std::string(CORVANE_FIXTURES) + "/game/popups/",
                           &game.app.GetScriptVocabularies());
    auto* menu = game.Show(new ProfileMenu());
    game.Tick(3);
    EXPECT_EQ(menu->GetSlotCount(), 4u);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], L"ProfileMenu: 'add-profile' names no button as its \"button\" ('note'); ignored");
    EXPECT_EQ(warnings[1], L"ProfileMenu: 'add-profile' past the 4 profile slots; ignored");
    EXPECT_EQ(menu->GetNameButton(1)->GetLabel(), L"Bo") << "the refused slot took no profile";
}

}  // namespace
