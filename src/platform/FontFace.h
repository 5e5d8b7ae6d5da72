#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A face as the system font calls ask for it: a family that the font configuration resolves (an
// installed face stands in for a missing one), weight, slant and a height in pixels. A negative
// height asks for an em of that many pixels, a positive one for a cell (ascent plus descent) of
// that height, as the desktop's font calls take it.
struct FontRequest {
    std::string family;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int height = 0;
};

// A face's metrics at its size, in whole pixels, as the desktop's text metrics give them.
struct FontMetrics {
    int emPixels = 0;
    int ascent = 0;
    int descent = 0;
    int height = 0;  // ascent + descent
};

// One glyph's coverage, 0..255 per pixel, rows from the top. (left, -top) is its top-left corner
// relative to the pen on the baseline.
struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0, top = 0;
    int advance = 0;  // whole pixels
    std::vector<uint8_t> coverage;
};

class FontFace {
public:
    virtual ~FontFace() = default;
    virtual const FontMetrics& Metrics() const = 0;
    virtual bool HasGlyph(char32_t c) = 0;
    // Whole pixels; 0 for a character the face does not have.
    virtual int Advance(char32_t c) = 0;
    // False, with an empty bitmap, for a character the face does not have.
    virtual bool Render(char32_t c, GlyphBitmap& out) = 0;
    // The face's own pair adjustment in whole pixels; 0 when it has none.
    virtual int Kerning(char32_t left, char32_t right) = 0;
};

class FontFaceSource {
public:
    virtual ~FontFaceSource() = default;
    // Null when no installed face can stand in.
    [[nodiscard]] virtual std::unique_ptr<FontFace> Open(const FontRequest& request) = 0;
};

// The machine's faces through its font configuration; one for the process.
FontFaceSource& SystemFontFaces();

// One font file at an em of `emPixels`, whatever the configuration says: the content generators
// must give the same pictures on every machine. Null when the file is no font.
[[nodiscard]] std::unique_ptr<FontFace> OpenFontFile(const std::string& path, int emPixels);

}  // namespace platform
