/*
 * Checks the video statistics text, the live image list behind its counts, and the debug key that
 * shows it in a message box. The first test formats a hand-filled VideoStats; the others go
 * through the app rig.
 */
#include <gtest/gtest.h>

#include "AppFakes.h"
#include "app/VideoStats.h"
#include "render/ImageSurface.h"

namespace {

TEST(VideoStatsTest, TextHasEveryLineWithKilobytesGrouped) {
    VideoStats stats;
    stats.images = 12;
    stats.sounds = 3;
    stats.availableTextureMemory = 268435456;  // 262,144 KB
    stats.texturesA8R8G8B8 = 5;
    stats.textureBytesA8R8G8B8 = 4 * 1024 * 1024 + 1023;  // the odd bytes drop
    stats.surfacesA8R8G8B8 = 2;
    stats.surfaceBytesA8R8G8B8 = 2048;
    stats.imagesInRam = 7;
    stats.ramBytes = 1234567 * 1024LL;
    // Surface A4R4G4B4 was left unset, yet its line is still printed with zeros.
    EXPECT_EQ(stats.Format(),
              "Num Images: 12\r\nNum Sounds: 3\r\nAvailable Texture Memory: 262,144 KB\r\n"
              "Texture A8R8G8B8: 5 - 4,096 KB\r\nSurface A8R8G8B8: 2 - 2 KB\r\n"
              "Surface A4R4G4B4: 0 - 0 KB\r\nRAM: 7 - 1,234,567 KB\r\n");
}

TEST(VideoStatsTest, LiveImagesAreCountedWhileTheyExist) {
    AppRig rig;
    EXPECT_TRUE(rig.app.GetLiveImages().empty());
    {
        // The surfaces are never handed to the app: constructing them is enough to be listed, and
        // leaving the scope takes them off again.
        ImageSurface a, b;
        EXPECT_EQ(rig.app.GetLiveImages().size(), 2u);
        EXPECT_EQ(rig.app.GetVideoStatsText().rfind("Num Images: 2\r\nNum Sounds: 0\r\n", 0), 0u);
    }
    EXPECT_TRUE(rig.app.GetLiveImages().empty());
}

TEST(VideoStatsTest, F8ShowsTheBoxThenResetsTheClock) {
    AppRig rig;
    rig.EnableDebugKeys();
    rig.Owe(80);
    // Makes sure there is owed time to clear, or the final check for 0 would prove nothing.
    ASSERT_EQ(rig.app.Loop().GetTimer().GetElapsedMs(), 80.0);
    EXPECT_TRUE(rig.app.HandleDebugKey(0x77));  // F8
    ASSERT_EQ(rig.box->titles.size(), 1u);
    EXPECT_EQ(rig.box->titles[0], L"Video Stats");
    EXPECT_EQ(rig.box->texts[0].rfind(L"Num Images: 0\r\n", 0), 0u);
    EXPECT_EQ(rig.app.Loop().GetTimer().GetElapsedMs(), 0.0);
}

}  // namespace
