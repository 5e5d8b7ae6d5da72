/*
 * Runs the real loading procedure on the content folder of the source tree and checks that images
 * and fonts can be found by name while the application lives, and are gone once it has been
 * destroyed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "AppFakes.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "render/Font.h"
#include "render/FontRegistry.h"

namespace {

// The loading procedure reads the demo asset list; the application frees the assets when it goes.
TEST(GameAssetsTest, LoadingReadsTheGameGroupAndShutdownReleasesIt) {
    TempFolder temp;
    setenv("HOME", temp.path().c_str(), 1);
    // The macro must be a string literal, as it is joined to "/content" at compile time. Loading
    // then runs with that folder as the working folder.
    WorkingFolder cwd(CORVANE_SOURCE_DIR "/content");
    {
        AppRig rig;
        SetAppDataFolder(temp.str() + "data/");
        rig.app.LoadResources();
        EXPECT_NE(AssetManager::GetImage(L"demo_cels"), nullptr);
        EXPECT_NE(AssetManager::GetImage(L"demo_tag"), nullptr);
        // Two names lead to the same image object, so the pointers are equal.
        EXPECT_EQ(AssetManager::GetImage(L"demo_shirts"), AssetManager::GetImage(L"demo_cels"));
        EXPECT_EQ(AssetManager::GetImage(L"demo_single"), nullptr) << "the start-up pass loads the intro";
        // The fonts the game's screens use, and the first as the default.
        for (const wchar_t* name : {L"large", L"menu", L"small", L"button", L"title", L""}) {
            // The empty name at the end of the list stands for the default font.
            Font* font = gFontRegistry.Find(name);
            ASSERT_NE(font, nullptr) << WideToNarrow(name);
            EXPECT_GT(font->GetStringWidth(L"Corvane Brindell"), 50.0f) << WideToNarrow(name);
            for (const wchar_t c : std::wstring(L"'\"\\"))
                EXPECT_GT(font->GetCharWidth(c), 0.0f) << char(c) << " in " << WideToNarrow(name);
        }
        EXPECT_NE(gFontRegistry.Find(L"system"), nullptr);
    }
    // The rig's block has ended here, so both registries must have been emptied by the
    // application's end.
    EXPECT_EQ(AssetManager::GetImage(L"demo_cels"), nullptr);
    EXPECT_EQ(gFontRegistry.Size(), 0u);
}

}  // namespace
