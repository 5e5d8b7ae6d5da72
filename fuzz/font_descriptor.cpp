// A font descriptor of arbitrary bytes loaded as an image font, then measured and drawn at another
// size and with tags, as the game does with the fonts of fonts.xml.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/AssetLoaders.h"
#include "data/AssetManager.h"
#include "fuzz/FuzzSupport.h"
#include "render/Graphics.h"
#include "render/ImageAssets.h"
#include "render/ImageFile.h"
#include "render/ImageFont.h"

namespace {

// The glyph image a descriptor may name as 'glyphs.png', made once.
void PrepareImages() {
    static const bool done = [] {
        SetAssetImageKinds(&ImageAssetKinds());
        SetAssetLoaders(WithImageFiles(CurrentAssetLoaders()));
        std::vector<uint32_t> pixels(64 * 16);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        return WritePNGImage(fuzz::ScratchFile("glyphs.png"), 64, 16, pixels.data());
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceParserErrors();
    PrepareImages();
    // The first byte picks the batch flag, the scale and the point size drawn at.
    const uint8_t flags = size > 0 ? data[0] : 0;
    const std::string path = fuzz::ScratchFile("font.txt");
    fuzz::WriteBytes(path, size > 1 ? data + 1 : data, size > 1 ? size - 1 : 0);
    const double scales[] = {1.0, 0.5, 2.0, 1.5};
    ImageFont font(path, (flags & 1) != 0, scales[(flags >> 1) & 3]);
    const std::wstring text = L"Hello, World! \u00E9\u20AC\U0001F600 A-B\n";
    Graphics g;
    g.SetFont(&font);
    for (int pass = 0; pass < 2; ++pass) {
        (void)font.GetStringWidth(text);
        std::vector<GlyphPlacement> glyphs;
        int width = 0;
        font.DrawStringEx(&g, 3, 20, text, Color::White, FRect(0, 0, 100, 100), &glyphs, &width);
        (void)g.WriteWordWrapped(nullptr, Rect(0, 0, 40, 0), text, -1, 0);
        font.SetPointSize(float((flags >> 3) & 31));
        if (flags & 0x80) font.AddTag(L"bold");
    }
    ImageFont copy(font);
    (void)copy.GetStringWidth(text);
    return 0;
}
