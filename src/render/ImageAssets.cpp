/*
 * Connects the asset registries to the concrete image classes. A definition's pieces are first
 * converted to the form a surface keeps, with their numbers forced into the range of picture
 * sizes, and then go to the file loader together with the path, name, flags and grid.
 * WithImageFiles plugs that route into a set of loaders, while the kinds object answers questions
 * about atlases and pieces.
 */
#include "render/ImageAssets.h"

#include <algorithm>
#include <utility>

#include "render/ImageAtlasPiece.h"
#include "render/ImageSurface.h"

namespace {

class RenderImageKinds final : public AssetImageKinds {
public:
    bool IsAtlas(Image* image) override { return image->IsAtlas(); }
    Image* CreateAtlasPiece(Image* atlas, int index) override {
        return new ImageAtlasPiece(index, atlas->GetSurface());
    }
    Image* AtlasOf(Image* image) override {
        // The cast tells a piece from other images: a piece yields the surface it was cut from,
        // anything else, null included, yields null.
        auto* piece = dynamic_cast<ImageAtlasPiece*>(image);
        return piece ? piece->GetSurface() : nullptr;
    }
    void Destroy(Image* image) override { delete image; }
};

// The list's numbers are turned into pixel positions and cel counts: a value beyond any picture
// (or not a number) would not fit them.
float FrameValue(float value) {
    constexpr float kLimit = ImageSurface::kMaxDimension;
    // NaN fails every comparison and falls through to 0; infinities and oversized values take the
    // limit of their sign.
    return value >= -kLimit && value <= kLimit ? value : (value > 0 ? kLimit : (value < 0 ? -kLimit : 0.0f));
}

// A grid has at least one column and one row, so a count of 0 or -3 becomes 1.
int CelCount(int count) { return std::clamp(count, 1, ImageSurface::kMaxDimension); }

}  // namespace

AssetImageKinds& ImageAssetKinds() {
    // Built on the first call; later calls return the same object.
    static RenderImageKinds kinds;
    return kinds;
}

AssetLoaders WithImageFiles(AssetLoaders loaders) {
    loaders.createImage = CreateImageFromDefinition;
    return loaders;
}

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
