#pragma once
#include <ctime>
#include <string>
#include <vector>

class Image;

// The developer's page of every live image: each picture, a thumbnail and what memory it holds.
class ImageListDump {
public:
    // Empties `folder` (made afresh) and writes "imagelist.html" with the pictures beside it.
    // False when the folder or the page could not be written; pictures that fail are skipped.
    [[nodiscard]] static bool Write(const std::string& folder, const std::vector<Image*>& images, std::time_t when);
};
