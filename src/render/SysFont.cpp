/*
 * Draws and measures text with glyph images packed onto shared pages, which are drawn like other
 * images. The constructor opens the face once at the em height to read its metrics, then lets it
 * go. Measuring or drawing later opens it again at the resulting cell height inside a DeviceFont.
 * Each character is rendered on first lookup, packed onto a page and cached. DrawString looks up
 * the whole text and commits the changed pages before it draws anything. The DeviceFont is reached
 * under the device lock whenever a device layer exists.
 */
#include "render/SysFont.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "render/D3DInterface.h"
#include "render/DeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"

namespace {

constexpr int kDotsPerInch = 96;
constexpr int kPageSize = 256;

// Pixels for a point size at 96 dots per inch, rounded to nearest: 10 points gives (960 + 36) / 72
// = 13, and -10 gives -13. The product is taken in long long so that a huge point size cannot
// overflow.
long long EmPixels(int pointSize) {
    // The desktop's MulDiv rounds half away from zero.
    const long long scaled = static_cast<long long>(pointSize) * kDotsPerInch;
    return scaled >= 0 ? (scaled + 36) / 72 : (scaled - 36) / 72;
}

// The sign is turned because a negative height asks for an em: 12 points gives -16. Clamping comes
// before the narrowing cast, so 1000 points (1333 pixels) gives -512.
int EmHeight(int pointSize) {
    return -static_cast<int>(std::clamp<long long>(EmPixels(pointSize), -SysFont::kMaxEmPixels, SysFont::kMaxEmPixels));
}

}  // namespace

// The face at the font's cell height with the images of the glyphs drawn so far, kept on pages of
// white, premultiplied coverage: a glyph is drawn like any image, tinted by the text colour.
class DeviceFont {
public:
    struct Glyph {
        ImageSurface* page = nullptr;  // null: nothing to draw (a space, a missing character)
        Rect source;
        // Offsets from the pen to the image: left runs rightwards, top runs up from the baseline,
        // so drawing subtracts top.
        int left = 0, top = 0;
        int advance = 0;
    };

    explicit DeviceFont(std::unique_ptr<platform::FontFace> face) : m_face(std::move(face)) {}

    const platform::FontMetrics& Metrics() const { return m_face->Metrics(); }

    // A character the face cannot render is cached too, as an empty glyph with no advance, so it
    // is not tried again. The returned reference stays good while more glyphs are added, because
    // unordered_map does not move its elements when it grows.
    const Glyph& Find(char32_t c) {
        if (const auto it = m_glyphs.find(c); it != m_glyphs.end()) return it->second;
        Glyph glyph;
        platform::GlyphBitmap bitmap;
        if (m_face->Render(c, bitmap)) {
            glyph.advance = bitmap.advance;
            glyph.left = bitmap.left;
            glyph.top = bitmap.top;
            // A space has an advance but no pixels: it takes no room on a page and its page stays
            // null.
            if (bitmap.width > 0 && bitmap.height > 0) Place(bitmap, glyph);
        }
        return m_glyphs.emplace(c, glyph).first->second;
    }

    // The pages changed since the last draw get their new pixels.
    void Commit() {
        // New glyphs exist only in the page's own pixel array until this runs, so it must come
        // after the last Find and before the first draw.
        for (Page& page : m_pages) {
            if (!page.changed) continue;
            page.surface->SetBits(page.pixels.data(), page.width, page.height, false);
            page.surface->m_premultiplied = true;
            page.changed = false;
        }
    }

    // The widest line; a line feed starts a new line.
    int Measure(const std::wstring& text) {
        // With advances of 7, "ab" then a line feed then "c" counts 14, restarts and reaches 7,
        // and returns 14. Lookups go through Find, so measuring also renders glyphs and places
        // them for a later draw.
        int widest = 0, line = 0;
        for (const wchar_t c : text) {
            if (c == L'\n') {
                line = 0;
                continue;
            }
            line += Find(CodePoint(c)).advance;
            widest = std::max(widest, line);
        }
        return widest;
    }

private:
    // The pixel array is the working copy and the surface is what gets drawn. The pen marks the
    // next free spot, and rowHeight is the tallest glyph in the current row.
    struct Page {
        std::unique_ptr<ImageSurface> surface;
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        int penX = 0, penY = 0, rowHeight = 0;
        bool changed = false;
    };

    // Fills rows from left to right and top to bottom, on the last page only; earlier pages are
    // never filled further. On a 256 wide page with the pen at 250, a glyph 10 wide moves to a new
    // row below the tallest glyph of the old one. If it does not fit there either, a new page is
    // started.
    void Place(const platform::GlyphBitmap& bitmap, Glyph& glyph) {
        Page* page = m_pages.empty() ? nullptr : &m_pages.back();
        if (page && page->penX + bitmap.width > page->width) {
            page->penX = 0;
            page->penY += page->rowHeight + 1;
            page->rowHeight = 0;
        }
        if (!page || page->penY + bitmap.height > page->height || bitmap.width > page->width) {
            Page& added = m_pages.emplace_back();
            // A glyph larger than a page gets a page of its own size.
            added.width = std::max(kPageSize, bitmap.width);
            added.height = std::max(kPageSize, bitmap.height);
            added.pixels.assign(size_t(added.width) * size_t(added.height), 0);
            added.surface = std::make_unique<ImageSurface>(false);
            // On devices limited to powers of two this keeps an oversized page from being split
            // into smaller pieces: a width of 300 asks for 512 instead of 256.
            added.surface->m_flags |= kImageMinSubdivide;
            page = &added;
        }
        for (int y = 0; y < bitmap.height; ++y) {
            for (int x = 0; x < bitmap.width; ++x) {
                const uint32_t a = bitmap.coverage[size_t(y) * size_t(bitmap.width) + size_t(x)];
                // White multiplied by its coverage has the same value in all four channels:
                // coverage 128 is stored as 0x80808080.
                page->pixels[size_t(page->penY + y) * size_t(page->width) + size_t(page->penX + x)] =
                    a << 24 | a << 16 | a << 8 | a;
            }
        }
        // The glyph keeps a bare pointer. It survives growth of the page vector because each
        // surface is held by a unique_ptr and does not move with its Page.
        glyph.page = page->surface.get();
        glyph.source = Rect(page->penX, page->penY, bitmap.width, bitmap.height);
        // One clear pixel stays between neighbours, as it does between rows, so filtering at a
        // glyph's edge does not pick up the next one.
        page->penX += bitmap.width + 1;
        page->rowHeight = std::max(page->rowHeight, bitmap.height);
        page->changed = true;
    }

    std::unique_ptr<platform::FontFace> m_face;
    std::unordered_map<char32_t, Glyph> m_glyphs;
    std::vector<Page> m_pages;
};

// The face source is kept by reference and used again whenever a device font is made, so it must
// outlive the font and its copies.
SysFont::SysFont(const std::string& face, int pointSize, bool bold, bool italic, bool underline,
                 platform::FontFaceSource& faces)
    : m_faces(faces) {
    m_request.family = face;
    m_request.bold = bold;
    m_request.italic = italic;
    m_request.underline = underline;
    m_request.height = EmHeight(pointSize);
    ReadMetrics();
    if (gD3DInterface) gD3DInterface->AddSysFont(this);
}

SysFont::SysFont(const std::string& face, int pointSize) : SysFont(face, pointSize, false, false, false) {}

// Works on the rounded size: 384 points is exactly 512 pixels and passes, while 385 points gives
// 513 and is past the limit.
bool SysFont::IsPastLargestSize(int pointSize) {
    const long long em = EmPixels(pointSize);
    return em > kMaxEmPixels || em < -kMaxEmPixels;
}

// The device font is not shared or copied; the copy makes its own on first use. It registers
// itself because the device layer has to reach each font separately.
SysFont::SysFont(const SysFont& other)
    : Font(other), m_faces(other.m_faces), m_request(other.m_request), m_shadow(other.m_shadow) {
    if (gD3DInterface) gD3DInterface->AddSysFont(this);
}

SysFont::~SysFont() {
    ReleaseDeviceFont();
    // The device layer must not be left holding a pointer to a font that is gone.
    if (gD3DInterface) gD3DInterface->RemoveSysFont(this);
}

void SysFont::ReadMetrics() {
    m_ascent = m_height = 0;
    m_ascentPadding = m_lineSpacingOffset = 0;
    m_color = Color::White;
    const std::unique_ptr<platform::FontFace> face = m_faces.Open(m_request);
    // Without a face the height stays 0, which later keeps CreateDeviceFontLocked from opening
    // one.
    if (!face) return;
    m_height = float(face->Metrics().height);
    m_ascent = float(face->Metrics().ascent);
}

// The device font is a device object: it is made, used and dropped under the device lock, the lock
// the device layer holds while it drops it. Without a device layer there is none to guard.
void SysFont::ReleaseDeviceFont() {
    if (!gD3DInterface) {
        m_deviceFont.reset();
        return;
    }
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    m_deviceFont.reset();
}

bool SysFont::CreateDeviceFont() {
    if (!gD3DInterface) return false;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    return CreateDeviceFontLocked();
}

bool SysFont::HasDeviceFont() {
    if (!gD3DInterface) return m_deviceFont != nullptr;
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    return m_deviceFont != nullptr;
}

bool SysFont::CreateDeviceFontLocked() {
    // Callers can ask before each use, since an existing device font is simply kept. A failure is
    // not remembered, so the next call tries again.
    if (m_deviceFont) return true;
    if (!gD3DInterface || !gD3DInterface->Device()) return false;
    platform::FontRequest request = m_request;
    // The height is now positive and asks for the cell, where the first request asked for the em.
    // m_height came from that first face.
    request.height = static_cast<int>(m_height);
    std::unique_ptr<platform::FontFace> face = request.height > 0 ? m_faces.Open(request) : nullptr;
    if (!face) {
        gD3DInterface->Host().DebugPrint("D3DXCreateFont: no face for \"" + m_request.family + "\"\n");
        return false;
    }
    m_deviceFont = std::make_unique<DeviceFont>(std::move(face));
    return true;
}

float SysFont::GetStringWidth(const std::wstring& text) {
    if (!gD3DInterface) return 0;
    // Held through the measuring as well, because Measure adds to the glyph cache and the font
    // must not be dropped meanwhile.
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    if (!CreateDeviceFontLocked()) return 0;
    return float(m_deviceFont->Measure(text));
}

void SysFont::DrawString(Graphics* g, float x, float y, const std::wstring& text, const Color& color,
                         const FRect& clip) {
    auto* surface = g ? dynamic_cast<ImageSurface*>(g->GetDestination()) : nullptr;
    if (!surface || !gD3DInterface) return;
    // Draws waiting in the batch lie beneath the text.
    if (g->IsBatching()) g->FlushBatch();
    CriticalSectionGuard guard(gD3DInterface->DeviceLock());
    if (!CreateDeviceFontLocked()) return;

    const Color tint = color * m_color;
    const int left = static_cast<int>(g->translateX + x);
    // The given y is the baseline: with no translation, y 20 and an ascent of 15, the top is 6.
    // The drawing below adds the face's ascent to get back to a baseline.
    const int top = static_cast<int>(g->translateY + y - m_ascent + 1.0f);
    const int right = static_cast<int>(clip.x + clip.width);
    const int bottom = static_cast<int>(clip.y + clip.height);
    DeviceFont& font = *m_deviceFont;
    // Every glyph is placed before the pages are committed. Were this left to the drawing loop, a
    // new glyph could be drawn from a page that has not received its pixels.
    for (const wchar_t c : text) font.Find(CodePoint(c));
    font.Commit();

    const int ascent = font.Metrics().ascent, lineHeight = font.Metrics().height;
    DrawState state;
    // Only the right and bottom edges cut the text.
    auto drawText = [&](int l, int t, int r, int b, const Color& ink) {
        // The left and top edges are pushed out of reach while the far edges stay put: l = 10 and
        // r = 110 give x = -65526 and width 65636, which still ends at 110.
        const FRect cut(float(l) - 65536.0f, float(t) - 65536.0f, float(r - l) + 65536.0f, float(b - t) + 65536.0f);
        int penX = l, baseline = t + ascent;
        for (const wchar_t c : text) {
            if (c == L'\n') {
                penX = l;
                baseline += lineHeight;
                continue;
            }
            const DeviceFont::Glyph& glyph = font.Find(CodePoint(c));
            if (glyph.page)
                surface->DrawImageClipped(glyph.page, float(penX + glyph.left), float(baseline - glyph.top),
                                          FRect(float(glyph.source.x), float(glyph.source.y), float(glyph.source.width),
                                                float(glyph.source.height)),
                                          cut, ink, state);
            // The pen moves on even when there was nothing to draw, which is what makes a space
            // take room.
            penX += glyph.advance;
        }
    };
    // The shadow goes first so that the text covers it. Its cut moves by the same pixel, and its
    // ink is black whatever the tint.
    if (m_shadow) drawText(left + 1, top + 1, right + 1, bottom + 1, Color::Black);
    drawText(left, top, right, bottom, tint);
}
