/*
 * Checks how a video widget behaves when no movie can be played, both when an animation script
 * creates it and when it is built directly. The rig writes a script to a temporary folder, loads
 * it, and draws the widget manager through a fake device, so the tests can compare whole frames
 * pixel by pixel.
 */
#include "ui/widgets/FlashWidget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "support/WidgetShot.h"
#include "support/WorkingFolder.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/widgets/WidgetManager.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr uint32_t kBackground = 0xFF336699u;

// Member order matters: `cwd` is built from `folder` and `di` from `host`, and destruction runs in
// reverse, so each outlives what was built on it.
struct FlashRig {
    SavedScriptTables tables;
    TempFolder folder;
    WorkingFolder cwd{folder.path()};
    FakeDeviceHost host{kWidth, kHeight};
    D3DInterface di{host};
    WidgetManager manager{nullptr};

    // Runs before any member is destroyed, so widgets left behind by a failed ASSERT leave while
    // the device and script tables still exist.
    ~FlashRig() { manager.RemoveAllWidgets(false, false); }
    void Load(const std::string& animations) {
        WriteFile(folder / "a.xml", "<animations>" + animations + "</animations>");
        AnimationStats(false, nullptr, "a.xml", folder.str());
    }
    std::vector<uint32_t> Shoot() { return DrawWidgetsAndCapture(di, manager, kBackground, kWidth, kHeight); }
};

// No movie player exists here: the widget takes the movie's size, asks for the movie by its full
// path, shows nothing, never plays, and a script waiting for it goes straight on.
TEST(FlashWidgetTest, AVideoTakesItsSizeShowsNothingAndKeepsNoScriptWaiting) {
    FlashRig rig;
    ASSERT_EQ(rig.di.Init(nullptr, true, false), 0);
    rig.Load(R"xml(<animation name="main">
        <add video="literal(intro)" width="640" height="480" x="2" y="3" loop="true" id="movie"/>
        <wait-for id="movie"/>
        <define waited="literal(no)"/>
        <persist/>
      </animation>)xml");
    // Taken before any widget is added, so it is the bare background that every later frame must
    // equal.
    const std::vector<uint32_t> before = rig.Shoot();
    auto* script = new AnimationWidget(L"main", 0, 0, false);
    rig.manager.AddWidget(script);
    // The define comes after the wait in the script, so finding it before any Update call proves
    // the wait held nothing up.
    ASSERT_NE(script->FindVariable(L"waited"), nullptr) << "the wait ended at once";
    auto* movie = dynamic_cast<FlashWidget*>(script->FindVariable(L"movie")->ToWidget());
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetWidth(), 640);
    EXPECT_EQ(movie->GetHeight(), 480);
    EXPECT_TRUE(movie->IsLooping());
    EXPECT_FALSE(movie->IsAnimating());
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(movie->GetPlayer().GetMoviePath(), cwd + "/flash/intro.swf");
    EXPECT_EQ(movie->GetPlayer().GetListener(), movie);

    for (int i = 0; i < 100; ++i) {
        movie->Update();
        ASSERT_EQ(rig.Shoot(), before) << "update " << i;
    }
    // Taken out before the delete, so the manager is not left holding a dangling pointer when the
    // rig ends.
    rig.manager.RemoveWidget(script);
    delete script;
}

TEST(FlashWidgetTest, ASizeOfNothingMakesOnePixel) {
    const struct {
        int width, height;
    } cases[] = {{0, 10}, {10, -5}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        FlashWidget movie(0, 0, "none", c.width, c.height, false);
        // Each side is raised on its own: 10 x -5 becomes 10 x 1, and 0 x 10 becomes 1 x 10.
        EXPECT_EQ(movie.GetWidth(), std::max(c.width, 1));
        EXPECT_EQ(movie.GetHeight(), std::max(c.height, 1));
        EXPECT_FALSE(movie.GetPlayer().LoadMovie("flash/none.swf"));
        EXPECT_TRUE(movie.GetPlayer().Draw()) << "the surface is there, left as it is";
    }
    // Unlike the widget's own player above, one built from two nulls reports failure from Draw.
    FlashPlayer bare(nullptr, nullptr);
    EXPECT_FALSE(bare.Draw());
    EXPECT_FALSE(bare.IsPlaying());
}

}  // namespace
