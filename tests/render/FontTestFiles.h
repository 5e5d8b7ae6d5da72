#pragma once
// Font descriptors and their glyph images written into the running test's own folder, read through
// the image registry as the game reads them.
#include <cstdint>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/AssetLoaders.h"
#include "data/AssetManager.h"
#include "data/DataTestFiles.h"
#include "render/ImageAssets.h"
#include "render/ImageFile.h"
#include "render/ImageRenderTarget.h"
#include "render/ImageSurface.h"

// While it lives, image assets decode their files; the fonts' images are released at the end.
class FontFiles {
public:
    FontFiles() {
        SetAssetImageKinds(&ImageAssetKinds());
        m_previous = SetAssetLoaders(WithImageFiles(CurrentAssetLoaders()));
        // 64 x 16, each column band its own grey so that a drawn glyph shows where it came from.
        std::vector<uint32_t> pixels(64 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) pixels[size_t(y * 64 + x)] = 0xFF000000u | uint32_t(x * 4) * 0x010101u;
        (void)WritePNGImage(ScratchFolder() + "/glyphs.png", 64, 16, pixels.data());
    }
    ~FontFiles() {
        AssetManager::ReleaseAll();
        SetAssetLoaders(m_previous);
    }
    FontFiles(const FontFiles&) = delete;
    FontFiles& operator=(const FontFiles&) = delete;

    // The descriptor's path; its images resolve beside it.
    std::string Write(const std::string& name, const std::string& text) const { return WriteScratchFile(name, text); }

private:
    AssetLoaders m_previous;
};

// A destination that records the glyph draws that reach it.
class RecordingTarget final : public ImageRenderTarget {
public:
    struct Draw {
        ImageSurface* image;
        float x, y;
        FRect source;
        uint32_t color;
    };
    std::vector<Draw> draws;

    int GetWidth() override { return 1024; }
    int GetHeight() override { return 768; }
    void DrawImage(ImageSurface* surface, float x, float y, const FRect& source, const Color& color,
                   const DrawState&) override {
        draws.push_back({surface, x, y, source, color.ToPackedArgb()});
    }
    void DrawImageClipped(ImageSurface* surface, float x, float y, const FRect& source, const FRect&,
                          const Color& color, const DrawState& state) override {
        DrawImage(surface, x, y, source, color, state);
    }
    void DrawImageBatch(ImageSurface* surface, const std::vector<ImageDrawCommand>& commands,
                        const DrawState& state) override {
        ++batches;
        batchedDraws += int(commands.size());
        for (const ImageDrawCommand& c : commands)
            draws.push_back({surface, c.x, c.y, c.source, c.color.ToPackedArgb()});
    }
    int batches = 0;  // calls that brought queued draws
    int batchedDraws = 0;
};
