#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "AppFakes.h"
#include "core/FileUtil.h"
#include "data/AssetManager.h"

namespace {

// The loading procedure reads the demo asset list; the application frees the assets when it goes.
TEST(GameAssetsTest, LoadingReadsTheGameGroupAndShutdownReleasesIt) {
    TempFolder temp;
    setenv("HOME", temp.path().c_str(), 1);
    WorkingFolder cwd(CORVANE_SOURCE_DIR "/content");
    {
        AppRig rig;
        SetAppDataFolder(temp.str() + "data/");
        rig.app.LoadResources();
        EXPECT_NE(AssetManager::GetImage(L"demo_cels"), nullptr);
        EXPECT_NE(AssetManager::GetImage(L"demo_tag"), nullptr);
        EXPECT_EQ(AssetManager::GetImage(L"demo_shirts"), AssetManager::GetImage(L"demo_cels"));
        EXPECT_EQ(AssetManager::GetImage(L"demo_single"), nullptr) << "the start-up pass loads the intro";
    }
    EXPECT_EQ(AssetManager::GetImage(L"demo_cels"), nullptr);
}

}  // namespace
