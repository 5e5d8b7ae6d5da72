// Each row plays the animation "main" of tests/fixtures/game/commands/<name>.xml on a widget of a
// headless game whose data stores read the fixture folder's properties/, with a player state on
// the level "corner_shop" unless the row says otherwise. The transcript holds what the game's
// commands answered, the prints and warnings, the widget's variables and the level as it ends.
#include <gtest/gtest.h>

#include <string>

#include "core/StringUtil.h"
#include "data/Constants.h"
#include "game/GameScriptCommands.h"
#include "game/MyGameApp.h"
#include "gamedata/PlayerState.h"
#include "support/ScriptTables.h"
#include "support/SeededRandom.h"
#include "support/ScriptTranscript.h"
#include "support/WorkingFolder.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptCommand.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"
#include "support/InstalledGame.h"

namespace {

// Ends in a slash because file names are appended to it directly.
const std::string kFixtures = std::string(CORVANE_FIXTURES) + "/game/commands/";
// Also the level reported at the end of rows that never make it the current one.
const std::wstring kLevel = L"corner_shop";

// The game with its answers written down; only the game's own commands are shown.
class TranscribedGame final : public MyGameApp {
public:
    explicit TranscribedGame(ScriptTranscript& transcript) : m_transcript(transcript) {}
    // The base class runs the command first, so whatever it prints comes before its answer in the
    // transcript. The answer is passed on unchanged, and commands outside the game's vocabulary
    // are handled without a line.
    int HandleScriptCommand(const ScriptCommand& command, AnimationWidget* widget) override {
        const int answer = MyGameApp::HandleScriptCommand(command, widget);
        if (GameScriptVocabulary().Find(command.GetName()))
            m_transcript.Add(WideToNarrow(command.GetName()) + " answers " + std::to_string(answer));
        return answer;
    }

private:
    // Borrowed, so the transcript has to outlive the game; the test declares it outside the game's
    // block.
    ScriptTranscript& m_transcript;
};

// Without a level there is still a player, only with no current level set. Without a player no
// profile is created and CurrentPlayerState() is null.
enum class Start { kOnLevel, kNoLevel, kNoPlayer };

struct CommandCase {
    const char* name;
    Start start = Start::kOnLevel;
    const char* script = nullptr;  // <name>.xml when null
    bool texts = true;             // the game's texts (and their people) are read
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Puts a comma before each name but the first: "a" and "b" give "a,b", and an empty list gives an
// empty text.
std::string Join(const std::vector<std::wstring>& names) {
    std::string text;
    for (const std::wstring& name : names) text += (text.empty() ? "" : ",") + WideToNarrow(name);
    return text;
}

// Entries follow the table's own iteration order, as in "a=1,b=2", so the expected files depend on
// that order.
std::string Describe(const ExtendedPropertyMap<int>& table) {
    std::string text;
    for (const auto& [key, value] : table) text += (text.empty() ? "" : ",") + WideToNarrow(key) + "=" + std::to_string(value);
    return text;
}

// The level as the commands left it: counters, metrics, unlocks, customers and employees.
void AddLevelLines(ScriptTranscript& transcript, const CORVANE_LEVEL& level) {
    // Flags such as unlocked, changing room and hired are written only when set, while clothing
    // and outfits state both cases. Any change of wording here alters the expected text of every
    // row.
    transcript.AddUntimed("level " + WideToNarrow(level.name) + ": money " + std::to_string(level.money) + ", hints " +
                          std::to_string(level.hints) + ", day " + std::to_string(level.day) +
                          (level.unlocked ? ", unlocked" : ""));
    transcript.AddUntimed("metrics " + Describe(level.metric));
    for (const auto& entry : level.clothing)
        transcript.AddUntimed("clothing " + WideToNarrow(entry->name) + (entry->unlocked ? " unlocked" : " locked"));
    for (const auto& entry : level.outfits)
        transcript.AddUntimed("outfit " + WideToNarrow(entry->name) + (entry->unlocked ? " unlocked" : " locked") +
                              ", hints " + Join(entry->hints));
    for (const auto& customer : level.customers)
        transcript.AddUntimed("customer " + WideToNarrow(customer->type) + " frequency " +
                              std::to_string(customer->frequency) + (customer->changing_room ? ", changing room" : "") +
                              ", desires " + Join(customer->desires));
    for (const auto& employee : level.employees)
        transcript.AddUntimed("employee " + WideToNarrow(employee->name) + " (" + WideToNarrow(employee->type) + ", " +
                              WideToNarrow(employee->level_name) + ")" + (employee->hired ? " hired" : "") + ", styles " +
                              Describe(employee->style) + ", skills " + Describe(employee->skill));
}

// A new row needs an expected file of its own name, and an animation file too unless it names
// another script.
const CommandCase kCommandCases[] = {
    {"set_metric"},
    {"metric_total"},
    {"money"},
    {"records"},
    {"has_clothing"},
    {"unlock_clothing"},
    {"unlock_outfit"},
    {"use_hint"},
    {"props"},
    {"customers"},
    {"setup_customers"},
    {"hire"},
    {"train"},
    {"fire"},
    {"reset_employee"},
    {"reset_bounds"},
    {"refused_keys"},
    {"bad_index"},
    {"no_level", Start::kNoLevel},
    {"no_player", Start::kNoPlayer, "no_level"},
    // Without people in the texts there is no candidate: nothing changes.
    {"no_people", Start::kOnLevel, "reset_employee", false},
};

class ScriptCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(ScriptCommands, MatchesExpected) {
    const CommandCase& c = GetParam();
    // The transcript and the saved tables stand outside the block below, so they outlive the game
    // that writes to them. Capturing starts before anything loads, so output from loading is
    // recorded too.
    ScriptTranscript transcript;
    SavedScriptTables tables;
    transcript.CaptureOutput(tables);
    {
        // A fixed seed makes random draws repeat from run to run. Another seed, or an added draw,
        // can change the expected transcripts.
        SeededRandom seeded(4357);
        // Entered before the stores load, since they find their properties folder relative to the
        // working folder.
        WorkingFolder folder(kFixtures);
        TranscribedGame game(transcript);
        InstalledGame installed{game};
        Constants constants;
        ASSERT_TRUE(game.GetGameStats().Load());
        ASSERT_TRUE(game.GetItemStats().Load());
        ASSERT_TRUE(game.GetLevelStats().Load());
        if (c.texts) {
            ASSERT_TRUE(game.GetLocalization().Load());
        }
        if (c.start != Start::kNoPlayer) {
            ASSERT_EQ(game.GetProfileManager().CreateProfile(L"Tess", -1, true), 0);
            // The level is set on the player state that the new profile brought, so the profile
            // has to come first.
            if (c.start == Start::kOnLevel) CurrentPlayerState()->SetCurrentLevel(kLevel);
        }
        // Installed by the application's Init, which a headless run skips.
        WidgetScriptObjects objects;
        // Registered before the library loads and the widget runs, and taken back at the end of
        // the block while the objects still exist.
        tables.SetScriptObjects(&objects);
        AnimationStats library(false, nullptr, std::string(c.script ? c.script : c.name) + ".xml", kFixtures, &game.GetScriptVocabularies());
        WidgetManager& manager = *game.GetWidgetManager();
        auto* probe = new AnimationWidget(L"main", 0, 0, false);
        probe->SetIdName(L"main");
        manager.AddWidget(probe);
        // The loop counts in the transcript's own tick, so that lines added during an update can
        // be told apart by it. Each script gets exactly two updates, and what it would do later is
        // not seen.
        for (transcript.tick = 1; transcript.tick <= 2; ++transcript.tick) {
            manager.UpdateWidgets();
            game.FlushDeferredDeletes();
        }
        // The variables are read while the probe is alive; the manager removes it further down.
        AddVariableLines(transcript, probe->GetVariables());
        // A player state is itself a set of levels, and the commands' changes are read from it.
        // Without a player the levels loaded by the game are reported instead.
        const LevelStats* levels = CurrentPlayerState();
        if (!levels) levels = &game.GetLevelStats();
        const auto* level = dynamic_cast<const CORVANE_LEVEL*>(levels->GetLevel(kLevel));
        ASSERT_NE(level, nullptr);
        AddLevelLines(transcript, *level);
        // The widgets go while the library and the script objects they may use still exist. Then
        // the table lets go of the objects, which end with this block.
        manager.RemoveAllWidgets(true, false);
        game.FlushDeferredDeletes();
        tables.SetScriptObjects(nullptr);
    }
    // Compared after the game is gone, so anything it wrote while shutting down counts as well.
    ExpectTranscript(transcript, kFixtures + c.name + ".expected");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ScriptCommands, testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The game registers its vocabulary before any library loads, one row for each of its commands.
TEST(ScriptCommandsTest, TheGameRegistersEveryCommand) {
    MyGameApp game;
    InstalledGame installed{game};
    // Compares addresses: the registered vocabulary has to be the very object
    // GameScriptVocabulary() returns, not an equal copy.
    EXPECT_EQ(game.GetScriptVocabularies().Find(kGameVocabularyName), &GameScriptVocabulary());
    const wchar_t* const names[] = {
        L"get-metric-total", L"unlock-level", L"set-metric", L"earn-money", L"get-clothing", L"get-outfit",
        L"has-clothing", L"get-item", L"unlock-clothing", L"unlock-outfit", L"sell-outfit", L"use-hint",
        L"buy-prop", L"sell-prop", L"reset-customers", L"setup-customers", L"setup-customer",
        L"get-training-cost", L"deduct-salary", L"hire-employee", L"train-employee", L"fire-employee",
        L"reset-employee", L"set-style", L"deduct-rent"};
    // The three checks complete each other. This one finds a missing name, the count of 25 rows
    // finds a command that is not listed here, and the last finds a name registered twice. A new
    // command therefore has to be added to the list above.
    for (const wchar_t* name : names) EXPECT_TRUE(game.GetScriptVocabularies().Knows(name)) << WideToNarrow(name);
    EXPECT_EQ(GameScriptVocabulary().GetRows().size(), std::size(names));
    EXPECT_TRUE(GameScriptVocabulary().GetDuplicates().empty());
}

}  // namespace
