#pragma once
#include <functional>
#include <string>
#include <vector>

#include "data/AssetDefinitions.h"

class Image;

// What the registries need of the images they hold. Images belong to the rendering layer above
// this one, which implements it (render/ImageAssets.h); the program's start-up installs it.
class AssetImageKinds {
public:
    virtual ~AssetImageKinds() = default;
    virtual bool IsAtlas(Image* image) = 0;
    // A new image showing piece `index` of an atlas's piece list.
    virtual Image* CreateAtlasPiece(Image* atlas, int index) = 0;
    // For an atlas piece, the image holding the atlas's pixels; null for any other image.
    virtual Image* AtlasOf(Image* image) = 0;
    virtual void Destroy(Image* image) = 0;
};

// Until it is installed the registries make no images.
void SetAssetImageKinds(AssetImageKinds* kinds);
AssetImageKinds* GetAssetImageKinds();

// What the asset registries call to turn a definition into a resident asset, and to report
// progress. The application installs its own; tests install fakes. Each member may be empty.
struct AssetLoaders {
    // A new image (owned by the registry) or null when the file cannot be read.
    std::function<Image*(const ImageDefinition&)> createImage;
    std::function<bool(int id, const SoundDefinition&)> loadSound;
    std::function<void(int id)> releaseSound;
    // The path carries its extension (".ogg" or ".mp3").
    std::function<bool(int id, const std::string& path, const std::wstring& group)> loadTrack;
    std::function<void(int id)> releaseTrack;
    std::function<void()> advanceProgress;
    std::function<void(const std::wstring& group)> ensureNamedVolume;
};

// A copy of the installed loaders.
AssetLoaders CurrentAssetLoaders();
// Replaces the installed loaders and returns the previous ones.
AssetLoaders SetAssetLoaders(AssetLoaders loaders);
// The defaults: no images (the rendering layer adds its file decoder, render/ImageAssets.h);
// sounds and tracks are recorded when their file exists (playback is not wired yet).
AssetLoaders DefaultAssetLoaders();
