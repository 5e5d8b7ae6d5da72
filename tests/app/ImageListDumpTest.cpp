/*
 * Checks the HTML page, pictures and thumbnails produced when the list of images is dumped to a
 * folder. One test calls the writer directly with two surfaces and a fixed time and compares
 * pieces of the page text. The other goes through the application, which finds the live images
 * itself and writes below the application data folder. That folder is a global setting, so the
 * test puts the old value back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "AppFakes.h"
#include "core/FileUtil.h"
#include "app/ImageListDump.h"
#include "render/ImageFile.h"
#include "render/ImageSurface.h"

namespace {

TEST(ImageListDumpTest, PageListsEveryImageWithPictureThumbnailAndTotals) {
    TempFolder temp;
    const std::filesystem::path folder = temp.path() / "_dump";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "stale.txt") << "old";

    // At four bytes a pixel these take 300 * 20 * 4 = 24,000 and 3 * 2 * 4 = 24 bytes, which gives
    // the total of 24,024 on the page.
    std::vector<uint32_t> big(300 * 20, 0xFF336699), small(3 * 2, 0xFFFFFFFF);
    ImageSurface a, b;
    a.SetBits(big.data(), 300, 20, false);
    b.SetBits(small.data(), 3, 2, false);
    ASSERT_TRUE(ImageListDump::Write(folder.string(), {&a, &b}, std::time_t(0)));

    EXPECT_FALSE(std::filesystem::exists(folder / "stale.txt"));  // the folder starts afresh
    const std::string page = ReadFile(folder / "imagelist.html");
    const std::time_t zero = 0;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The time text comes from the same ctime call, so the local time zone does not matter.
    EXPECT_EQ(page.rfind(std::string("<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>") + std::ctime(&zero) +
                             "</B></FONT><BR>\nTotal ImageSurface Allocation: 24,024 bytes<BR></B></FONT><BR>"
                             "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>\n",
                         0),
              0u)
        << page;
    // The thumbnail is 64 wide and keeps the picture's shape: 20 * 64 / 300 is 4.27, cut to 4.
    EXPECT_NE(page.find("<TR><TD><A HREF=img0000.png><IMG SRC=thumb0000.jpg WIDTH=64 HEIGHT=4></A></TD>"
                        "<TD>300 x 20<BR>24,000 bytes</TD><TD>mBits<BR>24,000 bytes</TD><TD>&nbsp;</TD>"
                        "<TD>&nbsp;</TD></TR>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<TD>3 x 2<BR>24 bytes</TD>"), std::string::npos);
    EXPECT_NE(page.find("<TR><TD>Totals</TD><TD>24,024 bytes</TD><TD>mBits<BR>24,024 bytes</TD>"), std::string::npos);
    // The closing tags are 31 characters long, so nothing may follow them, not even a line break.
    EXPECT_EQ(page.substr(page.size() - 31), "</TABLE></CENTER></BODY></HTML>");

    const auto picture = ReadPNGImage((folder / "img0001.png").string());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 3);
    EXPECT_NE(ReadJPEGImage((folder / "thumb0000.jpg").string()), nullptr);
}

TEST(ImageListDumpTest, LiveImagesAreDumpedIntoTheDataFolder) {
    TempFolder temp;
    const std::string previous = GetAppDataFolder();
    SetAppDataFolder(temp.path().string());
    {
        AppRig rig;
        std::vector<uint32_t> pixels(4, 0xFF000000);
        // The surface is never handed to the application; it must still be alive when
        // DumpImageList runs to appear on the page.
        ImageSurface image;
        image.SetBits(pixels.data(), 2, 2, false);
        EXPECT_TRUE(rig.app.DumpImageList());
    }
    SetAppDataFolder(previous);
    const std::string page = ReadFile(temp.path() / "_dump" / "imagelist.html");
    EXPECT_NE(page.find("<TD>2 x 2<BR>16 bytes</TD>"), std::string::npos) << page;
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "_dump" / "img0000.png"));
}

}  // namespace
