// Faces over FreeType, found through fontconfig. The only file that includes either.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/FontFace.h"

namespace platform {
namespace {

// A library object serves one thread at a time, and faces are made on the loading thread while
// the main thread draws: every FreeType call of the process goes under this lock.
std::mutex& FreeTypeLock() {
    // Not recursive: a method that holds it must not call another that takes it, nor destroy a
    // face.
    static std::mutex lock;
    return lock;
}

// Faces hold the library, so that it outlives the last of them whatever the order of exit.
class Library {
public:
    Library() {
        // A null handle records the failure, and OpenFaceFile then refuses to open any face.
        if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
    }
    ~Library() {
        if (m_library) FT_Done_FreeType(m_library);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    FT_Library Get() const { return m_library; }

private:
    FT_Library m_library = nullptr;
};

std::shared_ptr<Library> SharedLibrary() {
    // This reference lasts until exit, and each face adds its own, so the library is closed when
    // the last of them goes.
    static const std::shared_ptr<Library> library = std::make_shared<Library>();
    return library;
}

// Font units to whole pixels at the given em: 1900 units of 2048 at 16 pixels are 14.84, so 15.
long RoundedScale(long units, int em, long unitsPerEm) {
    return static_cast<long>(std::lround(static_cast<double>(units) * em / static_cast<double>(unitsPerEm)));
}

// One face at one size. FreeType loads each glyph into the face's single slot, overwriting the one
// before, so the lock is held from loading a glyph until its values have been copied out.
class FreeTypeFace final : public FontFace {
public:
    FreeTypeFace(std::shared_ptr<Library> library, FT_Face face) : m_library(std::move(library)), m_face(face) {}
    // The body runs before the members are released, so the library is still open when the face is
    // closed.
    ~FreeTypeFace() override {
        std::lock_guard guard(FreeTypeLock());
        FT_Done_Face(m_face);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    // Lock held. The cell and the ascent come from the face's OS/2 win ascent and descent when it has them,
    // as the desktop's text metrics do; otherwise from its horizontal header.
    bool SetHeight(int height) {
        // FreeType gives the descender as negative below the baseline; here it is a positive
        // distance.
        long ascent = m_face->ascender, descent = -m_face->descender;
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
            os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
            ascent = os2->usWinAscent;
            descent = os2->usWinDescent;
        }
        const long unitsPerEm = m_face->units_per_EM;
        // Faces with only fixed bitmaps are refused, as are those whose units would make the
        // divisions below meaningless.
        if (!FT_IS_SCALABLE(m_face) || unitsPerEm <= 0 || ascent + descent <= 0) return false;
        // Used when the request gives a height of 0.
        int em = 12;
        if (height < 0) em = -height;
        else if (height > 0)
            em = static_cast<int>(std::lround(double(height) * double(unitsPerEm) / double(ascent + descent)));
        // A small cell can round to an em of 0: height 1 does so when ascent plus descent exceed
        // two ems.
        em = std::max(em, 1);
        if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(em)) != 0) return false;
        m_metrics.emPixels = em;
        m_metrics.ascent = static_cast<int>(RoundedScale(ascent, em, unitsPerEm));
        m_metrics.descent = static_cast<int>(RoundedScale(descent, em, unitsPerEm));
        // The sum of the rounded parts, so it can differ by a pixel from the cell asked for. For
        // height 20, with 1900 and 500 units of 2048, the em is 17, the parts 16 and 4, and the
        // sum 20.
        m_metrics.height = m_metrics.ascent + m_metrics.descent;
        return true;
    }

    const FontMetrics& Metrics() const override { return m_metrics; }

    bool HasGlyph(char32_t c) override {
        std::lock_guard guard(FreeTypeLock());
        // Index 0 is the face's "missing glyph" picture, so it counts as not having the character.
        return GlyphIndex(c) != 0;
    }

    int Advance(char32_t c) override {
        if (auto it = m_advances.find(c); it != m_advances.end()) return it->second;
        std::lock_guard guard(FreeTypeLock());
        const FT_UInt index = GlyphIndex(c);
        int advance = 0;
        // Advances come in 64ths of a pixel, and adding 32 before the shift rounds to the nearest:
        // 480 (7.5 pixels) gives 8.
        if (index != 0 && FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) == 0)
            advance = static_cast<int>((m_face->glyph->advance.x + 32) >> 6);
        // Zeros for missing characters are kept as well, so they are not looked up again.
        m_advances.emplace(c, advance);
        return advance;
    }

    bool Render(char32_t c, GlyphBitmap& out) override {
        // Cleared before anything can fail, so a reused bitmap never keeps the previous
        // character's pixels.
        out = GlyphBitmap();
        std::lock_guard guard(FreeTypeLock());
        const FT_UInt index = GlyphIndex(c);
        // Loaded with the same flags as in Advance, so both report the same width for a character.
        if (index == 0 || FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) != 0) return false;
        FT_GlyphSlot slot = m_face->glyph;
        out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_Bitmap& bitmap = slot->bitmap;
        out.width = static_cast<int>(bitmap.width);
        out.height = static_cast<int>(bitmap.rows);
        out.left = slot->bitmap_left;
        out.top = slot->bitmap_top;
        // Starts at zero, which is also what remains for a pixel format that the loop does not
        // handle. A glyph without ink, such as a space, leaves this empty and still succeeds.
        out.coverage.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
        const int pitch = std::abs(bitmap.pitch);
        for (int y = 0; y < out.height; ++y) {
            const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * pitch;
            // Rows are packed here at exactly the glyph's width, while FreeType's rows may carry
            // padding.
            uint8_t* dest = out.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width);
            for (int x = 0; x < out.width; ++x) {
                // One bit per pixel, highest bit first: x = 10 is mask 0x20 of byte 1. Grey with
                // fewer levels is stretched to 0..255, so level 15 of 16 becomes 255.
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    dest[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                    dest[x] = static_cast<uint8_t>(
                        bitmap.num_grays == 256 ? row[x] : row[x] * 255 / std::max(1, bitmap.num_grays - 1));
            }
        }
        return true;
    }

    int Kerning(char32_t left, char32_t right) override {
        std::lock_guard guard(FreeTypeLock());
        if (!FT_HAS_KERNING(m_face)) return 0;
        FT_Vector delta{};
        if (FT_Get_Kerning(m_face, GlyphIndex(left), GlyphIndex(right), FT_KERNING_DEFAULT, &delta) != 0) return 0;
        // Rounds as the advances do, also below zero: -70 (about -1.1 pixels) gives -1.
        return static_cast<int>((delta.x + 32) >> 6);
    }

private:
    // Lock held. Code points are taken whole: one past the basic plane is never cut to 16 bits.
    FT_UInt GlyphIndex(char32_t c) const { return FT_Get_Char_Index(m_face, static_cast<FT_ULong>(c)); }

    std::shared_ptr<Library> m_library;
    FT_Face m_face;
    FontMetrics m_metrics;
    // Holds for one size only. SetHeight runs once, before the face is handed out; a later call
    // would have to clear this.
    std::unordered_map<char32_t, int> m_advances;
};

// The index picks a face within a collection file, and the height follows FontRequest's signs.
std::unique_ptr<FontFace> OpenFaceFile(const std::string& path, int index, int height) {
    std::shared_ptr<Library> library = SharedLibrary();
    std::unique_ptr<FreeTypeFace> result;
    bool sized = false;
    {
        std::lock_guard guard(FreeTypeLock());
        if (!library->Get()) return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Face(library->Get(), path.c_str(), index, &face) != 0) return nullptr;
        // The result is not checked: a face without a Unicode map still opens.
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        // From here the wrapper owns the FreeType face and closes it.
        result = std::make_unique<FreeTypeFace>(library, face);
        sized = result->SetHeight(height);
    }
    // A face that cannot be sized goes here, outside the lock its destructor takes.
    if (!sized) return nullptr;
    return result;
}

// The machine's fonts through fontconfig. A family is resolved to a file once: the lookup reads
// the configuration, far slower than opening the file.
class SystemFaces final : public FontFaceSource {
public:
    ~SystemFaces() override {
        if (m_config) FcConfigDestroy(m_config);
    }

    // Only the family's file is remembered; each call opens a new face of its own.
    std::unique_ptr<FontFace> Open(const FontRequest& request) override {
        const std::optional<std::pair<std::string, int>> file = Resolve(request);
        if (!file) return nullptr;
        return OpenFaceFile(file->first, file->second, request.height);
    }

private:
    std::optional<std::pair<std::string, int>> Resolve(const FontRequest& request) {
        std::lock_guard guard(m_lock);
        // Height and underline are left out, as they play no part in choosing the file.
        const auto key = std::make_tuple(request.family, request.bold, request.italic);
        if (auto it = m_files.find(key); it != m_files.end()) return it->second;
        // Loaded at the first lookup, and tried again at the next new key if it failed.
        if (!m_config) m_config = FcInitLoadConfigAndFonts();
        std::optional<std::pair<std::string, int>> found;
        FcPattern* pattern = FcPatternCreate();
        if (m_config && pattern) {
            if (!request.family.empty())
                FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
            FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
            // FcFontMatch expects both substitutions to have been made: the configuration's rules
            // first, then defaults for whatever is still unset.
            FcConfigSubstitute(m_config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(m_config, pattern, &result)) {
                FcChar8* path = nullptr;
                int index = 0;
                // The path belongs to the match, so it is copied into the result before the match
                // is destroyed.
                if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
                    FcPatternGetInteger(match, FC_INDEX, 0, &index);
                    found.emplace(reinterpret_cast<const char*>(path), index);
                }
                FcPatternDestroy(match);
            }
        }
        if (pattern) FcPatternDestroy(pattern);
        // A failed lookup is remembered too, so a font installed later is not found for this key
        // until the process restarts.
        m_files.emplace(key, found);
        return found;
    }

    // Guards the configuration and the map. Resolve releases it before the file is opened, so it
    // is never held together with the FreeType lock.
    std::mutex m_lock;
    FcConfig* m_config = nullptr;
    std::map<std::tuple<std::string, bool, bool>, std::optional<std::pair<std::string, int>>> m_files;
};

}  // namespace

FontFaceSource& SystemFontFaces() {
    static SystemFaces faces;
    return faces;
}

std::unique_ptr<FontFace> OpenFontFile(const std::string& path, int emPixels) {
    // Negative, so the number is taken as the em and not the cell. The minimum of 1 keeps 0 from
    // selecting SetHeight's default of 12.
    return OpenFaceFile(path, 0, -std::max(emPixels, 1));
}

}  // namespace platform
