// The studio logo screen on the 800 x 600 test application, with the logo's images and sounds
// registered from content/ as the start-up pass does it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../app/AppFakes.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "media/DSoundManager.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "support/GoldenImage.h"
#include "support/WidgetShot.h"
#include "ui/LogoScreen.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// Without a mixer every sound loads; notes each one asked to play, by its registered name.
class PlayedSounds final : public DSoundManager {
public:
    PlayedSounds() : DSoundManager(nullptr) {}
    std::vector<std::string> played;
    SoundInstance* GetSoundInstance(int soundId) override {
        for (const wchar_t* name : {L"whoosh", L"bounce", L"land"})
            if (AssetManager::GetSoundId(name) == soundId) played.push_back(WideToNarrow(name));
        return DSoundManager::GetSoundInstance(soundId);
    }
};

struct LogoRig {
    AppRig rig;
    PlayedSounds* sounds;

    explicit LogoRig(bool withImages = true) {
        AssetManager::ForgetAll();
        auto manager = std::make_unique<PlayedSounds>();
        sounds = manager.get();
        rig.app.SetSoundManager(std::move(manager));
        if (withImages) {
            WorkingFolder content(CORVANE_SOURCE_DIR "/content");
            AssetManager startup(true);
            startup.Load();
        }
        // The logo hands over to the last start-up screen, so a hand-over shows as the loading screen.
        rig.app.SetSplashCounter(2);
    }
    ~LogoRig() {
        rig.widgets->RemoveAllWidgets(true, false);
        rig.app.FlushDeferredDeletes();
        AssetManager::ForgetAll();
    }

    LogoScreen* Show() {
        auto* screen = new LogoScreen();
        rig.app.AddDialog(screen);
        return screen;
    }
    // One tick as the frame runs it: the update pass, then a smooth pass of one tick.
    void Tick() {
        rig.app.UpdateOnce();
        rig.app.UpdateSmooth(1.0f);
        rig.app.FlushDeferredDeletes();
    }
    int HandOvers() const { return rig.app.GetSplashCounter() - 2; }
};

TEST(LogoLetterTest, DropsPastItsLineAndSpringsBackOntoIt) {
    LogoRig logo;
    LogoLetter letter(100, -250, AssetManager::GetImage(L"K"));
    letter.Start();
    EXPECT_EQ(logo.sounds->played, std::vector<std::string>{"whoosh"});
    float deepest = letter.GetY();
    int ticks = 0;
    for (; ticks < 400 && !letter.IsSettled(); ++ticks) {
        letter.UpdateSmooth(1.0f);
        deepest = std::max(deepest, letter.GetY());
    }
    ASSERT_TRUE(letter.IsSettled()) << "settled within 4 seconds";
    EXPECT_FLOAT_EQ(letter.GetY(), kHeight / 2);
    EXPECT_GT(deepest, kHeight / 2 + 10) << "the spring let it overshoot";
    EXPECT_EQ(letter.GetVelocity(), 0);
    // At rest it stays put.
    letter.UpdateSmooth(1.0f);
    EXPECT_FLOAT_EQ(letter.GetY(), kHeight / 2);
}

TEST(LogoLetterTest, TiltedLetterCarriesTheBallDownAndBackWithoutCountingAsSettled) {
    LogoRig logo;
    LogoLetter letter(100, kHeight / 2, AssetManager::GetImage(L"E"));
    letter.Start();  // for its resting line
    letter.SetPosition(letter.GetX(), kHeight / 2);
    DynamicWidget ball(120, kHeight / 2 - 101, nullptr, 1.0f);
    Image* tilted = AssetManager::GetImage(L"E_Tilt");
    letter.Tilt(&ball, tilted, -4, 5, 3.0);
    EXPECT_EQ(letter.GetImage(), tilted);
    EXPECT_FLOAT_EQ(letter.GetX(), 96);
    float deepest = letter.GetY();
    for (int i = 0; i < 600 && letter.GetVelocity() != 0; ++i) {
        letter.UpdateSmooth(1.0f);
        deepest = std::max(deepest, letter.GetY());
        ASSERT_FLOAT_EQ(ball.GetY() - letter.GetY(), -101) << "the ball rides on the letter";
    }
    EXPECT_EQ(letter.GetVelocity(), 0);
    EXPECT_FLOAT_EQ(letter.GetY(), kHeight / 2 + 5);
    EXPECT_GT(deepest, kHeight / 2 + 5);
    EXPECT_FALSE(letter.IsSettled()) << "a letter carrying the ball starts no next letter";
}

// The whole run: letters drop one after another, the ball bounces on E and V, which tilt, and lands
// beside R; the sounds come in that order.
TEST(LogoScreenTest, LettersDropThenTheBallBouncesTwiceAndLands) {
    LogoRig logo;
    LogoScreen* screen = logo.Show();
    const std::vector<LogoLetter*> letters = screen->GetLetters();
    ASSERT_EQ(letters.size(), 5u);
    const int x0 = kWidth / 2 - 270;
    for (size_t i = 0; i < letters.size(); ++i) {
        EXPECT_FLOAT_EQ(letters[i]->GetX(), float(x0 + std::vector<int>{0, 88, 172, 263, 354}[i]));
        EXPECT_FLOAT_EQ(letters[i]->GetY(), float(kHeight / 2 - 550));
    }
    std::vector<int> landings;  // the tick of each landing
    std::vector<int> finalCels;
    for (int tick = 0; tick < 500; ++tick) {
        const int bounces = screen->GetBall() ? screen->GetBall()->GetBounceIndex() : 0;
        logo.Tick();
        LogoBall* ball = screen->GetBall();
        if (ball && ball->GetBounceIndex() != bounces) landings.push_back(tick);
        if (ball && ball->GetBounceIndex() == 3 && (finalCels.empty() || finalCels.back() != ball->GetCel()))
            finalCels.push_back(ball->GetCel());
    }
    const std::vector<std::string> expected = {"whoosh", "whoosh", "whoosh", "whoosh", "whoosh",
                                               "bounce", "bounce", "land"};
    std::vector<std::string> played = logo.sounds->played;
    // The letters keep dropping while the ball flies: only the order within each kind is fixed.
    std::stable_sort(played.begin(), played.end(), [](const std::string& a, const std::string& b) {
        return (a == "whoosh") > (b == "whoosh");
    });
    EXPECT_EQ(played, expected);
    EXPECT_EQ(logo.sounds->played.back(), "land");
    ASSERT_EQ(landings.size(), 3u);
    EXPECT_LT(landings[0], landings[1]);

    LogoBall* ball = screen->GetBall();
    ASSERT_NE(ball, nullptr);
    EXPECT_FLOAT_EQ(ball->GetY(), float(kHeight / 2 + 4)) << "on the floor beside the letters";
    EXPECT_EQ(ball->GetVelocityX(), 0);
    EXPECT_EQ(ball->GetFrameCounter(), -1);
    EXPECT_EQ(finalCels, (std::vector<int>{1, 2, 1, 0})) << "squashed, more squashed, squashed, round";
    EXPECT_GT(ball->GetX(), letters[4]->GetX()) << "it lands after the last letter";
    // E and V tilted under the ball and came to rest lower by their dips; the others on the line.
    EXPECT_EQ(letters[1]->GetImage(), AssetManager::GetImage(L"E_Tilt"));
    EXPECT_EQ(letters[3]->GetImage(), AssetManager::GetImage(L"V_Tilt"));
    const float line = kHeight / 2;
    EXPECT_FLOAT_EQ(letters[0]->GetY(), line);
    EXPECT_FLOAT_EQ(letters[1]->GetY(), line + 5);
    EXPECT_FLOAT_EQ(letters[2]->GetY(), line);
    EXPECT_FLOAT_EQ(letters[3]->GetY(), line + 17);
    EXPECT_FLOAT_EQ(letters[4]->GetY(), line);
    EXPECT_FLOAT_EQ(letters[1]->GetX(), float(x0 + 88 - 4));
    EXPECT_FLOAT_EQ(letters[3]->GetX(), float(x0 + 263 - 6));
}

TEST(LogoScreenTest, HandsOverOnceAtThe501stUpdate) {
    LogoRig logo;
    logo.Show();
    for (int tick = 0; tick < 500; ++tick) logo.Tick();
    EXPECT_EQ(logo.HandOvers(), 0);
    logo.Tick();
    EXPECT_EQ(logo.HandOvers(), 1);
    ASSERT_NE(logo.rig.app.GetLoadingScreen(), nullptr);
    for (int tick = 0; tick < 5; ++tick) logo.Tick();
    EXPECT_EQ(logo.HandOvers(), 1);
    EXPECT_EQ(logo.rig.widgets->GetChildren(), std::vector<Widget*>{logo.rig.app.GetLoadingScreen()});
}

struct ClickCase {
    const char* name;
    int ticks;   // before the click
    int clicks;  // 1 left, 2 double, -1 right
    bool ends;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

const ClickCase kLogoClicks[] = {
    {"left_at_once", 0, 1, true},
    {"left_midway", 250, 1, true},
    {"double_late", 480, 2, true},
    {"right_never", 250, -1, false},
};

class LogoClickTest : public testing::TestWithParam<ClickCase> {};

TEST_P(LogoClickTest, LeftClickEndsTheLogoAtAnyTime) {
    LogoRig logo;
    LogoScreen* screen = logo.Show();
    for (int tick = 0; tick < GetParam().ticks; ++tick) logo.Tick();
    screen->MouseDown(kWidth / 2, kHeight / 2, GetParam().clicks);
    EXPECT_EQ(logo.HandOvers(), GetParam().ends ? 1 : 0);
    // A second click before the screen is gone hands over nothing more.
    screen->MouseDown(kWidth / 2, kHeight / 2, GetParam().clicks);
    logo.Tick();
    EXPECT_EQ(logo.HandOvers(), GetParam().ends ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogoClickTest, testing::ValuesIn(kLogoClicks),
                         [](const auto& info) { return std::string(info.param.name); });

// Without any of its images the logo keeps its timing: the ball still flies (unseen), the letters
// still tilt, and the screen hands over at the same update.
TEST(LogoScreenTest, MissingImagesKeepTheTimingAndTheHandOver) {
    LogoRig logo(false);
    LogoScreen* screen = logo.Show();
    for (int tick = 0; tick < 500; ++tick) logo.Tick();
    ASSERT_NE(screen->GetBall(), nullptr);
    EXPECT_EQ(screen->GetBall()->GetBounceIndex(), 3);
    EXPECT_EQ(logo.HandOvers(), 0);
    // Drawing draws what there is: nothing of the missing pictures.
    FakeDeviceHost host{kWidth, kHeight};
    D3DInterface device{host};
    ASSERT_EQ(device.Init(nullptr, true, false), 0);
    const std::vector<uint32_t> shot = DrawWidgetsAndCapture(device, *logo.rig.widgets, 0xFF000000u, kWidth, kHeight);
    EXPECT_TRUE(std::all_of(shot.begin(), shot.end(), [](uint32_t p) { return (p | 0xFF000000u) == 0xFFFFFFFFu; }));
    logo.Tick();
    EXPECT_EQ(logo.HandOvers(), 1);
}

TEST(LogoScreenTest, BallWithoutItsThreeCelsIsAFatalErrorAndIsNotDrawn) {
    LogoRig logo(false);
    logo.rig.app.Screen().runningWindowed = true;  // a full-screen game would go to the task bar for the box
    {
        WorkingFolder content(CORVANE_SOURCE_DIR "/content");
        ASSERT_NE(AssetManager::GetOrLoadImage(L"Ball", "images/Ball"), nullptr);  // one column
    }
    LogoScreen* screen = logo.Show();
    int tick = 0;
    for (; tick < 60 && !screen->GetBall(); ++tick) logo.Tick();
    ASSERT_NE(screen->GetBall(), nullptr);
    EXPECT_EQ(logo.rig.box->texts, std::vector<std::wstring>{L"Ball aImage needs 3 columns specified"});
    for (; tick < 200; ++tick) logo.Tick();
    FakeDeviceHost host{kWidth, kHeight};
    D3DInterface device{host};
    ASSERT_EQ(device.Init(nullptr, true, false), 0);
    const std::vector<uint32_t> shot = DrawWidgetsAndCapture(device, *logo.rig.widgets, 0xFF000000u, kWidth, kHeight);
    EXPECT_TRUE(std::all_of(shot.begin(), shot.end(), [](uint32_t p) { return (p | 0xFF000000u) == 0xFFFFFFFFu; }));
    for (; tick < 501; ++tick) logo.Tick();
    EXPECT_EQ(logo.HandOvers(), 1);
}

// The picture at two moments: the ball dropping into its landing with the trail revealed down to
// it, and the finished logo with the trademark sign (tests/fixtures/ui/logo_*.png).
TEST(LogoScreenGolden, TrailFollowsTheBallAndTheSignShowsOnceItRests) {
    LogoRig logo;
    FakeDeviceHost host{kWidth, kHeight};
    D3DInterface device{host};
    ASSERT_EQ(device.Init(nullptr, true, false), 0);
    LogoScreen* screen = logo.Show();
    int tick = 0;
    for (const int shotTick : {330, 450}) {
        for (; tick < shotTick; ++tick) logo.Tick();
        SCOPED_TRACE("tick " + std::to_string(shotTick));
        const std::vector<uint32_t> shot =
            DrawWidgetsAndCapture(device, *logo.rig.widgets, 0xFF000000u, kWidth, kHeight);
        ASSERT_EQ(shot.size(), size_t{kWidth} * kHeight);
        LogoBall* ball = screen->GetBall();
        ASSERT_NE(ball, nullptr);
        // White everywhere the logo leaves alone.
        EXPECT_EQ(shot[5] | 0xFF000000u, 0xFFFFFFFFu);
        EXPECT_EQ(shot[size_t(kHeight - 5) * kWidth + kWidth - 5] | 0xFF000000u, 0xFFFFFFFFu);
        ExpectMatchesGolden(std::string(CORVANE_FIXTURES) + "/ui/logo_" + std::to_string(shotTick) + ".png", kWidth,
                            kHeight, shot);
    }
    EXPECT_EQ(screen->GetBall()->GetVelocityX(), 0) << "the ball rests in the second picture";
}

}  // namespace
