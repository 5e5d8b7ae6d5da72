#include "data/AssetLoaders.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "data/PakInterface.h"
#include "render/ImageSurface.h"

namespace {

bool FileExists(const std::string& path) {
    PakFileHandle* handle = PakOpen(path, "rb");
    if (!handle) return false;
    PakClose(handle);
    return true;
}

std::mutex& LoadersLock() {
    static std::mutex lock;
    return lock;
}

AssetLoaders& InstalledLoaders() {
    static AssetLoaders loaders = DefaultAssetLoaders();
    return loaders;
}

}  // namespace

AssetLoaders SetAssetLoaders(AssetLoaders loaders) {
    std::lock_guard<std::mutex> guard(LoadersLock());
    std::swap(InstalledLoaders(), loaders);
    return loaders;
}

// A copy, so loaders replaced on another thread are never called half-swapped.
AssetLoaders CurrentAssetLoaders() {
    std::lock_guard<std::mutex> guard(LoadersLock());
    return InstalledLoaders();
}

namespace {

// The list's numbers are turned into pixel positions and cel counts: a value beyond any picture
// (or not a number) would not fit them.
float FrameValue(float value) {
    constexpr float kLimit = ImageSurface::kMaxDimension;
    return value >= -kLimit && value <= kLimit ? value : (value > 0 ? kLimit : (value < 0 ? -kLimit : 0.0f));
}

int CelCount(int count) { return std::clamp(count, 1, ImageSurface::kMaxDimension); }

}  // namespace

std::vector<AtlasPieceInfo> ToAtlasPieces(const std::vector<AssetPiece>& pieces) {
    std::vector<AtlasPieceInfo> result;
    result.reserve(pieces.size());
    for (const AssetPiece& piece : pieces) {
        AtlasPieceInfo info;
        info.name = piece.name;
        info.columns = CelCount(piece.columns);
        info.rows = CelCount(piece.rows);
        for (const AssetFrame& f : piece.frames) {
            CelFrame frame;
            frame.sourceX = FrameValue(f.sourceX);
            frame.sourceY = FrameValue(f.sourceY);
            frame.sourceWidth = FrameValue(f.sourceWidth);
            frame.sourceHeight = FrameValue(f.sourceHeight);
            frame.trimX = FrameValue(f.destOffsetX);
            frame.trimY = FrameValue(f.destOffsetY);
            frame.width = FrameValue(f.width);
            frame.height = FrameValue(f.height);
            info.frames.push_back(frame);
        }
        result.push_back(std::move(info));
    }
    return result;
}

Image* CreateImageFromDefinition(const ImageDefinition& definition) {
    return CreateImageSurfaceFromFile(definition.path, definition.name, definition.premultiply, definition.columns,
                                      definition.rows, definition.flags, ToAtlasPieces(definition.pieces));
}

AssetLoaders DefaultAssetLoaders() {
    AssetLoaders loaders;
    loaders.createImage = CreateImageFromDefinition;
    loaders.loadSound = [](int, const SoundDefinition& definition) {
        if (FileExists(definition.path)) return true;
        for (const char* extension : {".ogg", ".wav", ".mp3"})
            if (FileExists(definition.path + extension)) return true;
        return false;
    };
    loaders.loadTrack = [](int, const std::string& path, const std::wstring&) { return FileExists(path); };
    return loaders;
}
