#pragma once
#include <functional>
#include <string>
#include <vector>

#include "data/AssetDefinitions.h"

class Image;
struct AtlasPieceInfo;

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
// The defaults: images decoded from files through the file-access layer; sounds and tracks are
// recorded when their file exists (playback is not wired yet).
AssetLoaders DefaultAssetLoaders();
// Builds an image surface from the file of a definition; null when it cannot be decoded.
Image* CreateImageFromDefinition(const ImageDefinition& definition);
// The pieces of a definition as the image keeps them.
std::vector<AtlasPieceInfo> ToAtlasPieces(const std::vector<AssetPiece>& pieces);
