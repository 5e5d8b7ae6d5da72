#pragma once
#include <string>
#include <vector>

class AppDevice;
class Image;
class SoundManager;

// What the developer keys write and show: a screenshot, the page of every live image, and the
// figures of the video statistics box.
class DebugDumps {
public:
    // Saves the device's picture as "_screenshots/image<N>.png", N one above the highest there;
    // the path, or empty when there is no picture or it could not be written.
    [[nodiscard]] static std::string TakeScreenshot(AppDevice* device);
    // Writes "_dump/imagelist.html" in the data folder over the live images; false when it could
    // not. Call it only while no loading thread builds images.
    [[nodiscard]] static bool DumpImageList();
    static std::string GetVideoStatsText(AppDevice* device, SoundManager* sounds);
    // Images are made and destroyed on the loading thread too: a copy of the set at one moment.
    static std::vector<Image*> GetLiveImages();
};
