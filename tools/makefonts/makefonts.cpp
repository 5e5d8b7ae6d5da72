// Renders the game's image fonts: a glyph sheet per font and the descriptor that maps it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/FontFace.h"
#include "render/ImageData.h"
#include "render/ImageFile.h"

namespace {

// Renders each listed font at a fixed pixel em into a PNG glyph sheet and writes a text descriptor
// of layer commands that refers to it. MakeFont rasterises the characters, packs them in rows, has
// WriteSheet paint them, then builds the descriptor from the same Placed list, which keeps the
// sheet and the parallel Chars, Widths, Rects and Offsets lists in step. Images are written before
// the text, and a failure ends that font only: main goes on to the next.
const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";

struct FontSpec {
    const char* name;
    const char* file;
    const char* family;
    int em;        // pixels
    bool shadow;   // a second, dark layer drawn beneath, two pixels down and right
};

const FontSpec kFonts[] = {
    {"large", "DejaVuSans-Bold.ttf", "DejaVu Sans Bold", 28, true},
    {"menu", "DejaVuSans.ttf", "DejaVu Sans", 20, false},
    {"small", "DejaVuSans.ttf", "DejaVu Sans", 12, false},
    {"button", "DejaVuSans-Bold.ttf", "DejaVu Sans Bold", 16, false},
};

constexpr int kSheetWidth = 512;

// Printable ASCII and Latin-1.
std::vector<char32_t> Characters() {
    std::vector<char32_t> chars;
    // The gap from 127 to 159 holds control characters, which have nothing to draw.
    for (char32_t c = 32; c < 127; ++c) chars.push_back(c);
    for (char32_t c = 160; c < 256; ++c) chars.push_back(c);
    return chars;
}

// Encodes one code point up to U+FFFF. U+00E9 takes the two-byte branch: 0xE9 >> 6 is 3, giving
// 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// A character as a quoted value of the description language, a backslash escaped. A character
// list is unquoted twice on its way to a command (once as a value, once as a string), which a
// lone quote character would not survive: it is written as six.
std::string Quoted(const std::string& text) {
    // These tests compare the whole text, so callers pass one character at a time.
    if (text == "'") return "''''''";
    if (text == "\"") return "\"\"\"\"\"\"";
    std::string out = "'";
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// A rendered glyph and its top left corner on the sheet. The order of these in their vector is the
// order of every descriptor list.
struct Placed {
    char32_t c;
    platform::GlyphBitmap bitmap;
    int x = 0, y = 0;
};

// The top byte of colour must be zero, because each pixel's coverage is ORed in there as alpha:
// coverage 0x80 with 0x00FFFFFF gives 0x80FFFFFF.
bool WriteSheet(const std::string& path, int height, const std::vector<Placed>& glyphs, uint32_t colour) {
    ImageData image;
    if (!image.Allocate(kSheetWidth, height)) return false;
    uint32_t* bits = image.GetBits();
    // Clears the gaps between glyphs and the row ends, which the loop below never touches.
    std::fill(bits, bits + size_t(kSheetWidth) * size_t(height), 0u);
    for (const Placed& g : glyphs)
        for (int y = 0; y < g.bitmap.height; ++y)
            for (int x = 0; x < g.bitmap.width; ++x) {
                const uint32_t a = g.bitmap.coverage[size_t(y) * size_t(g.bitmap.width) + size_t(x)];
                bits[size_t(g.y + y) * kSheetWidth + size_t(g.x + x)] = a ? (a << 24 | colour) : 0u;
            }
    return WritePNGImage(path, image);
}

bool MakeFont(const std::string& out, const FontSpec& spec) {
    const std::unique_ptr<platform::FontFace> face =
        platform::OpenFontFile(std::string(kFontFolder) + spec.file, spec.em);
    if (!face) {
        std::fprintf(stderr, "makefonts: cannot open %s%s\n", kFontFolder, spec.file);
        return false;
    }
    const platform::FontMetrics& metrics = face->Metrics();
    // Glyphs in rows, a pixel apart so that scaling never bleeds one into the next.
    std::vector<Placed> glyphs;
    int x = 0, y = 0, rowHeight = 0;
    for (char32_t c : Characters()) {
        // A skipped character is missing from the sheet and from all the lists alike, so their
        // entries still line up.
        if (!face->HasGlyph(c)) continue;
        Placed placed{c, {}, 0, 0};
        if (!face->Render(c, placed.bitmap)) continue;
        // Wraps before placing: at x = 500 a glyph 20 wide would end at 520, past 512, so it
        // starts a new row one pixel below the tallest glyph of this one.
        if (x + placed.bitmap.width > kSheetWidth) {
            x = 0;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        placed.x = x;
        placed.y = y;
        x += placed.bitmap.width + 1;
        rowHeight = std::max(rowHeight, placed.bitmap.height);
        glyphs.push_back(std::move(placed));
    }
    // The last row has not been added to y yet.
    const int sheetHeight = y + rowHeight;
    const std::string name = spec.name;
    if (!WriteSheet(out + "/" + name + ".png", sheetHeight, glyphs, 0x00FFFFFFu)) return false;
    // The shadow uses the same glyph positions and height, so one set of rectangles fits both
    // images.
    if (spec.shadow && !WriteSheet(out + "/" + name + "_shadow.png", sheetHeight, glyphs, 0x00101018u)) return false;

    // Pixels to points at 96 pixels per inch: an em of 28 gives 21 points, 20 gives 15.
    const int points = spec.em * 72 / 96;
    std::string chars, widths, rects, offsets, pairs, kerning;
    for (const Placed& g : glyphs) {
        // Taken before chars grows, so the first entry of all four lists goes without a space.
        const std::string sep = chars.empty() ? "" : " ";
        chars += sep + Quoted(Utf8(g.c));
        widths += sep + std::to_string(g.bitmap.advance);
        rects += sep + "(" + std::to_string(g.x) + " " + std::to_string(g.y) + " " + std::to_string(g.bitmap.width) +
                 " " + std::to_string(g.bitmap.height) + ")";
        // Subtracting from the ascent turns a height above the baseline into a distance below the
        // top of the line: ascent 26 and top 20 give 6.
        offsets +=
            sep + "(" + std::to_string(g.bitmap.left) + " " + std::to_string(metrics.ascent - g.bitmap.top) + ")";
    }
    // The face's own pair adjustments between letters and digits.
    for (const Placed& a : glyphs)
        for (const Placed& b : glyphs) {
            // Letters and digits also need no escaping inside the quoted pairs below.
            auto plain = [](char32_t c) {
                return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
            };
            if (!plain(a.c) || !plain(b.c)) continue;
            // Order matters: "AV" and "VA" are looked up and listed as separate pairs.
            const int k = face->Kerning(a.c, b.c);
            if (k == 0) continue;
            pairs += std::string(pairs.empty() ? "" : " ") + "'" + Utf8(a.c) + Utf8(b.c) + "'";
            kerning += std::string(kerning.empty() ? "" : " ") + std::to_string(k);
        }

    // The UTF-8 byte order mark, as the character list holds two-byte characters.
    std::string text = "\xEF\xBB\xBF";
    text += "# " + name + ": " + spec.family + " at an em of " + std::to_string(spec.em) +
            " pixels, rendered by tools/makefonts from fonts-dejavu-core.\n";
    text += "Define Chars (" + chars + ");\n";
    text += "Define Widths (" + widths + ");\n";
    text += "Define Rects (" + rects + ");\n";
    text += "Define Offsets (" + offsets + ");\n\n";
    text += "SetDefaultPointSize " + std::to_string(points) + ";\n";
    text += "CreateLayer Main;\n";
    text += "LayerSetImage Main '" + name + ".png';\n";
    text += "LayerSetPointSize Main " + std::to_string(points) + ";\n";
    text += "LayerSetAscent Main " + std::to_string(metrics.ascent) + ";\n";
    text += "LayerSetHeight Main " + std::to_string(metrics.height) + ";\n";
    text += "LayerSetCharWidths Main Chars Widths;\n";
    text += "LayerSetImageMap Main Chars Rects;\n";
    text += "LayerSetCharOffsets Main Chars Offsets;\n";
    if (!pairs.empty()) text += "LayerSetKerningPairs Main (" + pairs + ") (" + kerning + ");\n";
    // Comes after all the Main commands, since this layer is created from Main and then changes
    // only its image, offset and order.
    if (spec.shadow) {
        text += "\nCreateLayerFrom Shadow Main;\n";
        text += "LayerSetImage Shadow '" + name + "_shadow.png';\n";
        text += "LayerSetOffset Shadow (2 2);\n";
        text += "LayerSetBaseOrder Shadow -1;\n";
    }
    const std::string path = out + "/" + name + ".txt";
    std::ofstream file(path, std::ios::binary);
    file << text;
    // One test covers a failed open and a failed write, as either leaves the stream in a failed
    // state.
    if (!file) {
        std::fprintf(stderr, "makefonts: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makefonts OUTPUT_FOLDER\n");
        return 2;
    }
    bool ok = true;
    // &= does not short-circuit, so every font is tried even after one fails.
    for (const FontSpec& spec : kFonts) ok &= MakeFont(argv[1], spec);
    return ok ? 0 : 1;
}
