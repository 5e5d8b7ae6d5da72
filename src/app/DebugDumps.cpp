/*
 * Gathers debugging output from the device, the sound manager and the registry of live images.
 * Screenshots are numbered by scanning their folder, so no counter is kept between runs. The image
 * dump holds the registry's lock from the snapshot until the page is written, since the snapshot
 * is only a list of plain pointers.
 */
#include "app/DebugDumps.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/AppDevice.h"
#include "app/ImageListDump.h"
#include "app/VideoStats.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "media/SoundManager.h"
#include "render/ImageFile.h"
#include "render/LiveImages.h"

namespace {

// The number in "image<N>.png", or -1 for any other name.
int ScreenshotNumber(const std::string& name) {
    const std::string prefix = "image", suffix = ".png";
    // At least one character must stand between prefix and suffix: "image.png" is refused here,
    // while "image12.png" leaves "12" to parse. The length test also keeps the subtractions below
    // from wrapping around.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return -1;
    }
    int number = 0;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return ParseIntNarrow(digits, number) && number >= 0 ? number : -1;
}

}  // namespace

std::string DebugDumps::TakeScreenshot(AppDevice* device) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!device || !device->CaptureScreen(pixels, width, height) || width <= 0 || height <= 0) return {};
    const std::string folder = "_screenshots";
    // The error is not examined: if the folder cannot be made or opened, the listing is empty and
    // the failure shows when the image is written.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // Other files give -1 and never beat the starting 0, so an empty folder begins with
        // image1.png. Gaps are not filled: with image1.png and image7.png present, the next is
        // image8.png.
        highest = std::max(highest, ScreenshotNumber(entry.path().filename().string()));
    }
    const std::string path = folder + "/" + NarrowFormat("image%d.png", highest + 1);
    if (!WritePNGImage(path, width, height, pixels.data())) return {};
    return path;
}

bool DebugDumps::DumpImageList() {
    std::string folder = GetAppDataFolder();
    if (folder.empty()) return false;
    // Held throughout: the loading thread may otherwise destroy an image while it is written.
    CriticalSectionGuard guard(LiveImages().Lock());
    const std::vector<Image*> images = LiveImages().Snapshot();
    if (folder.back() != '/') folder += '/';
    return ImageListDump::Write(folder + "_dump", images, std::time(nullptr));
}

std::string DebugDumps::GetVideoStatsText(AppDevice* device, SoundManager* sounds) {
    VideoStats stats;
    // Without a device its figures keep their initial values; the image and sound counts are
    // filled in either way.
    if (device) device->GetVideoStats(stats);
    stats.images = static_cast<int>(LiveImages().Size());
    stats.sounds = sounds ? sounds->GetLoadedSoundCount() : 0;
    return stats.Format();
}

std::vector<Image*> DebugDumps::GetLiveImages() { return LiveImages().Snapshot(); }
