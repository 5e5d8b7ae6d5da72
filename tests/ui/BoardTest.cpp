// The board under all menus: its play time, its place in the z-order while the pause count pauses
// it, its paused overlay and the play-time log line.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "ui/Board.h"
#include "ui/GameApp.h"
#include "ui/PlayTime.h"
#include "ui/TitleScreen.h"
#include "ui/widgets/WidgetManager.h"
#include "UiFakes.h"
#include "support/HostScopes.h"

namespace {

// A game whose player state exists exactly while hasPlayer is set.
class BoardGame final : public GameApp {
public:
    BoardGame() : GameApp("Board", "1.0", 1024, 768) {}
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
    PlayTime* GetPlayTime() override { return hasPlayer ? &playTime : nullptr; }

    bool hasPlayer = true;
    PlayTime playTime;
};

struct PlayTimeCase {
    const char* name;
    PlayTime before;
    int ticks;
    PlayTime after;
};
void PrintTo(const PlayTimeCase& c, std::ostream* os) { *os << c.name; }
const PlayTimeCase kPlayTimeCases[] = {
    {"one_tick", {0, 0, 0}, 1, {0, 0, 1}},
    {"a_minute", {0, 0, 5999}, 1, {0, 1, 0}},
    {"an_hour", {0, 59, 0}, 6000, {1, 0, 0}},
    {"past_the_hour", {2, 59, 5990}, 20, {3, 0, 10}},
    {"hours_saturate", {std::numeric_limits<int>::max(), 59, 5999}, 2, {std::numeric_limits<int>::max(), 59, 5999}},
};
class PlayTimeTest : public testing::TestWithParam<PlayTimeCase> {};

// The board advances the player's play time once per update; 6000 ticks make a minute, 60 minutes
// an hour.
TEST_P(PlayTimeTest, BoardUpdatesAdvanceIt) {
    BoardGame game;
    AppHosts hosts{game};
    game.playTime = GetParam().before;
    Board board;
    for (int i = 0; i < GetParam().ticks; ++i) board.Update();
    EXPECT_EQ(game.playTime.hours, GetParam().after.hours);
    EXPECT_EQ(game.playTime.minutes, GetParam().after.minutes);
    EXPECT_EQ(game.playTime.ticks, GetParam().after.ticks);
}
INSTANTIATE_TEST_SUITE_P(Cases, PlayTimeTest, testing::ValuesIn(kPlayTimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The board counts and logs the play time only while a player state exists; the log shows whole
// seconds.
TEST(BoardTest, PlayTimeIsCountedAndLoggedOnlyWithAPlayerState) {
    TempFolder folder;
    auto logged = [&](bool hasPlayer) {
        BoardGame game;
        AppHosts hosts{game};
        game.hasPlayer = hasPlayer;
        game.playTime = {1, 2, 344};
        const std::string path = folder / (hasPlayer ? "player.log" : "none.log");
        OpenLogAt(path);
        auto* board = new Board();
        game.GetWidgetManager()->AddWidget(board);
        board->Update();
        game.GetWidgetManager()->RemoveWidget(board);
        game.FlushDeferredDeletes();
        CloseLog();
        std::string text = ReadFile(path);
        std::erase(text, '\0');  // the log is UTF-16; its text here is ASCII
        return std::pair{game.playTime.ticks, text.find("Total play time: 1:02:03") != std::string::npos};
    };
    EXPECT_EQ(logged(true), std::pair(345, true));
    EXPECT_EQ(logged(false), std::pair(344, false));
}

// Paused the board lies on top of everything and draws its overlay; only the last resume of a
// pause count of 2 sends it back to the bottom.
TEST(BoardTest, ThePauseCountPutsTheBoardOnTopUntilTheLastResume) {
    BoardGame game;
    AppHosts hosts{game};
    WidgetManager& manager = *game.GetWidgetManager();
    EventLog log;
    auto* below = new Probe("below", &log);
    auto* board = new Board();
    auto* above = new Probe("above", &log);
    above->SetZOrder(5);
    manager.AddWidget(below);
    manager.AddWidget(board);
    manager.AddWidget(above);
    game.SetScriptRoot(board);
    EXPECT_EQ(board->GetWidth(), 1024);
    EXPECT_EQ(board->GetHeight(), 768);

    game.OnFocusLost();
    game.OnFocusLost();
    EXPECT_EQ(manager.GetLastChild(), board);
    EXPECT_EQ(board->GetZOrder(), Board::kPausedZOrder);
    RecordingTarget target(1024, 768);
    Graphics g(&target);
    board->Draw(&g);
    EXPECT_EQ(target.calls, (EventLog{"fill 0,0,1024,768"}));

    game.OnFocusGained();
    EXPECT_EQ(manager.GetLastChild(), board) << "one resume of two keeps it paused";
    EXPECT_TRUE(board->IsBoardPaused());
    game.OnFocusGained();
    EXPECT_EQ(manager.GetFirstChild(), board);
    EXPECT_EQ(board->GetZOrder(), 0);
    EXPECT_FALSE(board->IsBoardPaused());
    target.calls.clear();
    board->Draw(&g);
    EXPECT_TRUE(target.calls.empty());

    manager.RemoveAllWidgets(true, false);
    game.FlushDeferredDeletes();
}

}  // namespace
