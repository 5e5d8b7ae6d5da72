#pragma once
#include <string>
#include <vector>

// One frame rectangle of an atlas piece, as the asset list gives it.
struct AssetFrame {
    float width = 0, height = 0;
    float destOffsetX = 0, destOffsetY = 0;
    float sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
};

// A named sub-image of an atlas image.
struct AssetPiece {
    std::wstring name;
    int columns = 1, rows = 1;
    std::vector<AssetFrame> frames;
};

// Image load flags of the asset list, handed unchanged to the image builder.
enum AssetImageFlags : int {
    kAssetMinSubdivide = 0x01,
    kAssetSingleFrame = 0x08,
    kAssetPalette = 0x10,
    kAsset32Bit = 0x20,
    kAsset16Bit = 0x40,
};

struct ImageDefinition {
    std::string path;  // list path + "/" + file name
    std::wstring name;  // registry name
    int columns = 1, rows = 1;
    int flags = 0;
    bool premultiply = true;
    std::vector<AssetPiece> pieces;
};

// A sound or a music track; the group is used by tracks only.
struct SoundDefinition {
    std::string path;
    std::wstring name;
    std::wstring group;
    int id = 0;
};
using TrackDefinition = SoundDefinition;
