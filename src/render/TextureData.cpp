/*
 * Splits a surface into a grid of textures the device can hold and keeps their pixels current.
 * CreateTextures picks the region to show, returns early when nothing has changed, and calls
 * Layout for a new grid when the size, format or flags differ. Each piece is then filled from the
 * surface's pixels, from an expanded compact cel, or by a device copy for render targets. Drawing
 * code afterwards asks GetPieceAt which piece lies under a point and how much of a span it covers.
 * The grid, region, format and change count are shared by these steps, so CreateTextures must come
 * before GetPieceAt.
 */
#include "render/TextureData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/CompactCel.h"
#include "render/D3DInterface.h"
#include "render/ImageSurface.h"

namespace d3d = platform::sw3d;

namespace {

// Entry n: the smallest power of two >= n, or half of it when that would pad by more than 64.
// Built from the first device's limits and grown when a later device allows larger textures.
std::vector<int>& PieceTable() {
    // With large enough limits, 300 gives 256, because 512 would waste 212, while 500 gives 512.
    // At exactly 64 of padding the larger size stays: 192 gives 256 and 191 gives 128.
    static std::vector<int> table;
    const TextureLimits& limits = CurrentTextureLimits();
    const size_t wanted = static_cast<size_t>(std::max({limits.maxWidth, limits.maxHeight, 1}));
    if (table.size() < wanted) {
        table.resize(wanted);
        for (size_t n = 0; n < wanted; ++n) {
            const int p = NextPowerOfTwo(static_cast<int>(n));
            table[n] = p - static_cast<int>(n) > 64 ? p / 2 : p;
        }
    }
    return table;
}

// Clearing the lowest set bit leaves zero only when there was just one; zero and negative numbers
// are refused first.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Each four-bit channel is multiplied by 16 and keeps its place in the ARGB order: 0xF80F becomes
// 0xF08000F0.
uint32_t Widen4444(uint16_t p) {
    return (uint32_t(p >> 12) * 16 << 24) | (uint32_t((p >> 8) & 15) * 16 << 16) | (uint32_t((p >> 4) & 15) * 16 << 8) |
           uint32_t(p & 15) * 16;
}

}  // namespace

// Copies the highest set bit of n - 1 into all lower bits, then adds one: 65 gives 64, then 127,
// then 128. Subtracting first keeps an exact power as it is, so 64 stays 64. The result fits an
// int for n up to 2^30.
int NextPowerOfTwo(int n) {
    if (n <= 1) return 1;
    uint32_t v = static_cast<uint32_t>(n) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1);
}

// Turns a wanted size into one the device accepts, in place. An ordinary piece may come out
// smaller than asked, and the grid then covers the rest with more pieces. A remainder is rounded
// up unless it hits the device's maximum, since it has to hold all that is left. A picture 300
// wide thus becomes 256 plus a remainder of 44 in a 64 wide piece, instead of one texture of 512.
void GetTexturePieceSize(int* width, int* height, bool remainder, bool powerOfTwo, int flags) {
    const TextureLimits& lim = CurrentTextureLimits();
    int w = *width, h = *height;
    if (!powerOfTwo) {
        // Without the power-of-two limit a size is only made even, so 301 becomes 302, and capped
        // at the device's maximum.
        w = w + (w & 1) < lim.maxWidth ? w + (w & 1) : lim.maxWidth;
        h = h + (h & 1) < lim.maxHeight ? h + (h & 1) : lim.maxHeight;
    } else if (!remainder && !(flags & kImageMinSubdivide)) {
        const std::vector<int>& table = PieceTable();
        w = w < lim.maxWidth && static_cast<size_t>(w) < table.size() ? table[static_cast<size_t>(std::max(w, 0))]
                                                                       : lim.maxWidth;
        h = h < lim.maxHeight && static_cast<size_t>(h) < table.size() ? table[static_cast<size_t>(std::max(h, 0))]
                                                                        : lim.maxHeight;
    } else {
        w = w < lim.maxWidth ? NextPowerOfTwo(w) : lim.maxWidth;
        h = h < lim.maxHeight ? NextPowerOfTwo(h) : lim.maxHeight;
    }
    w = std::max(w, lim.minWidth);
    h = std::max(h, lim.minHeight);
    // The shorter side doubles until the ratio is allowed: with a limit of 8, 256 x 8 grows to 256
    // x 32. The 64-bit type keeps the product from overflowing, and a limit below 1 counts as 1.
    const int64_t r = std::max(lim.maxAspectRatio, 1);
    if (h < w)
        while (r * h < w) h *= 2;
    else if (w < h)
        while (r * w < h) w *= 2;
    *width = w;
    *height = h;
}

// Works out the grid only; the textures are made later. The old pieces are overwritten without
// being released, so ReleasePieces must run first.
void TextureData::Layout(int width, int height) {
    const bool pow2 = CurrentTextureLimits().powerOfTwoOnly;
    const int flags = m_surface->GetFlags();
    int pw = width, ph = height;
    // For a sheet of several cels, a piece the size of one cel lets each cel be drawn from a
    // single texture. This is done only when the cel's size already suits the device, as rounding
    // it would move the piece edges off the cel edges.
    if (m_surface->CelCount() > 1 && !(flags & kImageMinSubdivide)) {
        const int cw = m_surface->GetCelWidth(), ch = m_surface->GetCelHeight();
        if (cw > 0 && ch > 0 &&
            ((!pow2 && cw % 2 == 0 && ch % 2 == 0) || (IsPowerOfTwo(cw) && IsPowerOfTwo(ch)))) {
            pw = cw;
            ph = ch;
        }
    }
    GetTexturePieceSize(&pw, &ph, false, pow2, flags);
    pw = std::max(pw, 1);
    ph = std::max(ph, 1);
    int rightW = pw, rightH = ph;
    // The part of the last column that holds picture decides its width: 300 over pieces of 256
    // leaves 44. The height goes through the sizing again because the narrower shape may break the
    // aspect limit.
    if (width % pw > 0) {
        rightW = width % pw;
        GetTexturePieceSize(&rightW, &rightH, true, pow2, flags);
    }
    int bottomW = pw, bottomH = ph;
    if (height % ph > 0) {
        bottomH = height % ph;
        GetTexturePieceSize(&bottomW, &bottomH, true, pow2, flags);
    }
    // The corner piece is the last in both directions, so it takes the right column's width and
    // the bottom row's height.
    int cornerW = rightW, cornerH = bottomH;
    GetTexturePieceSize(&cornerW, &cornerH, true, pow2, flags);
    m_pieceWidth = pw;
    m_pieceHeight = ph;
    // Rounds up so that a part piece counts: (300 + 255) / 256 = 2 columns.
    m_columns = (width + pw - 1) / pw;
    m_rows = (height + ph - 1) / ph;
    m_pieces.assign(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows), Piece{nullptr, pw, ph});
    // The order matters: the bottom row overwrites the last piece of the right column, and the
    // corner is then set over both. With a single row or column the corner step still gives the
    // last piece its right size.
    for (int r = 0; r < m_rows; ++r) {
        Piece& p = m_pieces[static_cast<size_t>(r * m_columns + m_columns - 1)];
        p.width = rightW;
        p.height = rightH;
    }
    for (int c = 0; c < m_columns; ++c) {
        Piece& p = m_pieces[static_cast<size_t>((m_rows - 1) * m_columns + c)];
        p.width = bottomW;
        p.height = bottomH;
    }
    if (!m_pieces.empty()) {
        m_pieces.back().width = cornerW;
        m_pieces.back().height = cornerH;
    }
    // The picture's size counted in ordinary pieces: 300 over 256 gives about 1.17.
    m_scaleX = static_cast<float>(width) / static_cast<float>(pw);
    m_scaleY = static_cast<float>(height) / static_cast<float>(ph);
}

// Each piece owns one reference to its texture, given back here. The destructor comes through here
// as well.
void TextureData::ReleasePieces() {
    for (Piece& p : m_pieces)
        if (p.texture) p.texture->Release();
    m_pieces.clear();
    m_memory = 0;
}

// The state checks read the surface passed in, but the pixels are taken from m_surface, so both
// must be the same surface.
bool TextureData::CreateTextures(ImageSurface* surface, d3d::Device* device, const FPoint* source) {
    if (!device || !gD3DInterface) return false;
    D3DInterface& di = *gD3DInterface;
    const int flags = surface->GetFlags();
    Rect region(0, 0, surface->m_bufferWidth, surface->m_bufferHeight);
    // Compact cels are expanded one at a time, so the region is a single cel and the source point
    // chooses which.
    if (flags & kImageCompactCels) {
        const int cw = surface->CompactCelWidth(), ch = surface->CompactCelHeight();
        region.width = cw;
        region.height = ch;
        // With no source point, whatever cel the pieces already hold is kept; if there are none
        // yet, the region at the origin is used.
        if (!source) {
            if (!m_pieces.empty()) return true;
        } else if (surface->m_frames.empty()) {
            if (cw > 0 && ch > 0) {
                // The half pixel absorbs a point that falls just short of a cel's edge: with cels
                // 32 wide, 95.7 becomes 96.2, which is column 3 and x = 96.
                region.x = static_cast<int>((source->x + 0.5f) / static_cast<float>(cw)) * cw;
                region.y = static_cast<int>((source->y + 0.5f) / static_cast<float>(ch)) * ch;
            }
        } else {
            // Frames may start at any pixel, so the tolerance here is only enough for float error:
            // 63.9995 still counts as 64.
            const int px = static_cast<int>(source->x + 0.001f), py = static_cast<int>(source->y + 0.001f);
            region.x = px;
            region.y = py;
            // The first frame containing the point gives the corner. If none does, the region
            // starts at the point itself.
            for (const CelFrame& f : surface->m_frames) {
                const Rect fr(static_cast<int>(f.sourceX), static_cast<int>(f.sourceY), static_cast<int>(f.sourceWidth),
                              static_cast<int>(f.sourceHeight));
                if (px >= fr.x && py >= fr.y && px < fr.x + fr.width && py < fr.y + fr.height) {
                    region.x = fr.x;
                    region.y = fr.y;
                    break;
                }
            }
        }
    }
    if (region.width <= 0 || region.height <= 0) return true;
    // Pixels, flags and region must all match, and the device must not hold newer content, before
    // the pieces count as current. A surface that is itself a texture needs no pieces.
    if ((region == m_region && surface->ChangeCount() == m_changeCount && flags == m_flags &&
         m_format != d3d::kFormatUnknown && !surface->IsDeviceNewer()) ||
        (flags & kImageSurfaceIsTexture))
        return true;

    const bool renderTarget = (flags & kImageRenderTarget) != 0;
    // The 16-bit format is used only when it is asked for alone; a 32-bit request or a render
    // target overrides it.
    const d3d::Format format = ((flags & kImage16Bit) && !(flags & kImage32Bit) && !renderTarget)
                                   ? d3d::kFormatA4R4G4B4
                                   : d3d::kFormatA8R8G8B8;
    bool fresh = false;
    // When only the pixels or the region's position changed, the textures are kept and refilled.
    // Moving to another compact cel of the same size therefore creates nothing.
    if (region.width != m_region.width || region.height != m_region.height || format != m_format || flags != m_flags ||
        m_pieces.empty()) {
        ReleasePieces();
        m_format = format;
        m_flags = flags;
        Layout(region.width, region.height);
        fresh = true;
    }
    // Set after the comparison above, which needs the old region, and before the loop, because
    // CopyFromDevice clips against it.
    m_region = region;
    d3d::Surface* ds = surface->DeviceSurface();
    // A direct device copy is used only when the formats agree. A render target without a matching
    // device surface is neither copied nor filled.
    const bool copy = ds && renderTarget && ds->GetFormat() == format;
    const bool fill = !copy && !renderTarget;
    bool ok = true;
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            Piece& piece = m_pieces[static_cast<size_t>(r * m_columns + c)];
            // Steps by the ordinary piece size even for the last column and row, as only the
            // pieces at the far edges can differ from it.
            const int x = region.x + c * m_pieceWidth, y = region.y + r * m_pieceHeight;
            if (!piece.texture) {
                const uint32_t usage = renderTarget ? d3d::kUsageRenderTarget : 0;
                // Direct3D allows render targets only in the default pool. Other textures go in
                // the managed pool, which restores them after a device loss.
                const d3d::Pool pool = renderTarget ? d3d::kPoolDefault : d3d::kPoolManaged;
                if (di.CheckD3DError("CreateTexture",
                                     device->CreateTexture(static_cast<uint32_t>(piece.width),
                                                           static_cast<uint32_t>(piece.height), 1, usage, format, pool,
                                                           &piece.texture))) {
                    piece.texture = nullptr;
                    // The unknown format matches no request, so the next call releases the whole
                    // grid and starts over. The loop goes on with the remaining pieces meanwhile.
                    m_format = d3d::kFormatUnknown;
                    ok = false;
                    continue;
                }
                m_memory += piece.width * piece.height * (format == d3d::kFormatA4R4G4B4 ? 2 : 4);
                // A new render target with nothing to copy starts out transparent, as its memory
                // is otherwise undefined. This happens only on creation, so later calls leave its
                // content alone.
                if (!copy && !fill) {
                    d3d::Surface* level = nullptr;
                    if (!di.CheckD3DError("GetSurfaceLevel", piece.texture->GetSurfaceLevel(0, &level))) {
                        di.CheckD3DError("ColorFill", device->ColorFill(level, nullptr, 0));
                        level->Release();
                    }
                }
            }
            if (copy)
                CopyFromDevice(device, piece, x, y);
            else if (fill)
                CopyImageToTexture(piece.texture, x, y, piece.width, piece.height, format);
        }
    }
    (void)fresh;
    if (!ok) return false;
    // Recorded only after every piece was made, so a failed round is not taken for current.
    m_changeCount = surface->ChangeCount();
    return true;
}

// Needs a surface that has a device surface, which the caller has checked. Nothing passes through
// system memory.
void TextureData::CopyFromDevice(d3d::Device* device, Piece& piece, int x, int y) {
    D3DInterface& di = *gD3DInterface;
    d3d::Surface* level = nullptr;
    if (di.CheckD3DError("GetSurfaceLevel", piece.texture->GetSurfaceLevel(0, &level))) return;
    d3d::Surface* src = m_surface->DeviceSurface();
    // The copy ends at the piece, the region or the source surface, whichever comes first. For a
    // region 300 wide, a 64 wide piece at x = 256 copies 44 columns, and column 44 then repeats
    // pixel 299.
    const int right = std::min({x + piece.width, m_region.x + m_region.width, src->Width()});
    const int bottom = std::min({y + piece.height, m_region.y + m_region.height, src->Height()});
    const int w = right - x, h = bottom - y;
    if (w > 0 && h > 0) {
        const d3d::Rect sr{x, y, right, bottom};
        const d3d::Rect dr{0, 0, w, h};
        di.CheckD3DError("StretchRect", device->StretchRect(src, &sr, level, &dr, d3d::kFilterNone));
        // One texel beyond the copied part repeats its edge, so filtering at the seam reads no garbage.
        if (w < piece.width) {
            const d3d::Rect s{right - 1, y, right, bottom}, d{w, 0, w + 1, h};
            di.CheckD3DError("StretchRect", device->StretchRect(src, &s, level, &d, d3d::kFilterNone));
        }
        if (h < piece.height) {
            const d3d::Rect s{x, bottom - 1, right, bottom}, d{0, h, w, h + 1};
            di.CheckD3DError("StretchRect", device->StretchRect(src, &s, level, &d, d3d::kFilterNone));
        }
        // The two strips above leave out the texel diagonally past the corner, which filtering
        // also reads.
        if (w < piece.width && h < piece.height) {
            const d3d::Rect s{right - 1, bottom - 1, right, bottom}, d{w, h, w + 1, h + 1};
            di.CheckD3DError("StretchRect", device->StretchRect(src, &s, level, &d, d3d::kFilterNone));
        }
    }
    di.CheckD3DError("Release Texture Surface", d3d::kOk);
    // GetSurfaceLevel handed out a reference, and it has to go back on this path.
    level->Release();
}

// Fills one piece from system memory: (x0, y0) is its corner in the sheet, w and h its size. The
// source is brought to 32-bit rows first, so one copying loop serves both kinds of surface.
void TextureData::CopyImageToTexture(d3d::Texture* texture, int x0, int y0, int w, int h, d3d::Format format) {
    if (!texture) return;
    D3DInterface& di = *gD3DInterface;
    d3d::LockedRect locked;
    if (di.CheckD3DError("CopyImageToTexture::LockRect", texture->LockRect(0, &locked, nullptr, d3d::kLockNoSysLock)))
        return;
    ImageSurface& s = *m_surface;
    // The source pixels as 32-bit ARGB rows: the buffer, or the expanded compact cel.
    const uint32_t* src = nullptr;
    int srcPitch = 0, srcW = 0, srcH = 0, ox = 0, oy = 0;
    std::vector<uint32_t> cel;
    if (!(s.GetFlags() & kImageCompactCels)) {
        src = s.GetOwnerSurface()->GetBits();
        srcPitch = srcW = s.m_bufferWidth;
        srcH = s.m_bufferHeight;
    } else {
        const int cw = s.CompactCelWidth(), ch = s.CompactCelHeight();
        int index = -1;
        if (s.m_frames.empty()) {
            if (cw > 0 && ch > 0) {
                // Cels are numbered row by row: with four columns of 32 x 32 cels, the point (70,
                // 40) is in row 1, column 2, so the index is 6 and the cel's corner is (64, 32).
                index = (y0 / ch) * s.m_columns + x0 / cw;
                ox = x0 / cw * cw;
                oy = y0 / ch * ch;
            }
        } else {
            for (size_t i = 0; i < s.m_frames.size(); ++i) {
                const CelFrame& f = s.m_frames[i];
                const int fx = static_cast<int>(f.sourceX), fy = static_cast<int>(f.sourceY);
                if (x0 >= fx && y0 >= fy && x0 < fx + static_cast<int>(f.sourceWidth) &&
                    y0 < fy + static_cast<int>(f.sourceHeight)) {
                    // The expanded cel is whole, its frame's pixels at the frame's trim offset:
                    // the frame's corner in the sheet is that far into it.
                    index = static_cast<int>(i);
                    // A frame at x = 100 trimmed by 3 gives 97, so the piece starting at 100 reads
                    // from column 3 of the expanded cel.
                    ox = fx - static_cast<int>(f.trimX);
                    oy = fy - static_cast<int>(f.trimY);
                    break;
                }
            }
            // No frame holds the point, so there is no source: the texture is locked and unlocked
            // without a pixel being written.
            if (index < 0) {
                ox = x0;
                oy = y0;
            }
        }
        // Expanding the whole cel first lets a cel split over several pieces fill each one right.
        if (index >= 0 && static_cast<size_t>(index) < s.CompactCels().size() && cw > 0 && ch > 0) {
            const CompactCel& cc = s.CompactCels()[static_cast<size_t>(index)];
            // Starts transparent, so that pixels the cel does not cover stay clear.
            cel.assign(static_cast<size_t>(cw) * static_cast<size_t>(ch), 0);
            if (cc.bytesPerItem == 4) {
                ExpandCompactCel(cc, reinterpret_cast<uint8_t*>(cel.data()), cw * 4, cw, ch);
            } else {
                // A 16-bit cel is expanded at its own width and then widened, because the copy
                // below reads 32-bit pixels.
                std::vector<uint16_t> narrow(cel.size(), 0);
                ExpandCompactCel(cc, reinterpret_cast<uint8_t*>(narrow.data()), cw * 2, cw, ch);
                for (size_t i = 0; i < cel.size(); ++i) cel[i] = narrow[i] ? Widen4444(narrow[i]) : 0;
            }
            src = cel.data();
            srcPitch = srcW = cw;
            srcH = ch;
        }
    }
    // Where this piece begins within the source. The spans that follow are zero or negative when
    // it begins past the end, and the copy is then skipped.
    const int lx = x0 - ox, ly = y0 - oy;
    const int cw = std::min(w, srcW - lx), chh = std::min(h, srcH - ly);
    auto* bits = static_cast<uint8_t*>(locked.bits);
    const int texW = texture->Level()->Width(), texH = texture->Level()->Height();
    // Texels all from an opaque picture, or the one padding texel past its edge that repeats it, are
    // copied when drawn over.
    const bool opaque = src && cel.empty() && cw > 0 && chh > 0 && format == d3d::kFormatA8R8G8B8 && cw + 1 >= texW && chh + 1 >= texH &&
                        s.GetOwnerSurface()->IsOpaque();
    if (src && cw > 0 && chh > 0) {
        // Also bounded by the texture's real size, so a larger w or h cannot write outside the
        // locked memory.
        const int copyW = std::min(cw, texW), copyH = std::min(chh, texH);
        for (int y = 0; y < copyH; ++y) {
            const uint32_t* in = src + static_cast<size_t>(ly + y) * srcPitch + lx;
            // The pitch is in bytes and may exceed the row's pixels, so rows are stepped on the
            // byte pointer.
            uint8_t* row = bits + static_cast<size_t>(y) * locked.pitch;
            const int extra = copyW < texW ? 1 : 0;  // the edge texel repeats the last pixel
            if (format == d3d::kFormatA4R4G4B4) {
                auto* out = reinterpret_cast<uint16_t*>(row);
                for (int x = 0; x < copyW; ++x) out[x] = ToA4R4G4B4(in[x]);
                if (extra) out[copyW] = out[copyW - 1];
            } else {
                auto* out = reinterpret_cast<uint32_t*>(row);
                std::memcpy(out, in, static_cast<size_t>(copyW) * 4);
                if (extra) out[copyW] = out[copyW - 1];
            }
        }
        // Runs after the loop because it duplicates the finished last row. The width takes in the
        // repeated edge texel, which fills the corner too.
        if (copyH < texH) {
            const size_t bytes = static_cast<size_t>(std::min(copyW + 1, texW)) * (format == d3d::kFormatA4R4G4B4 ? 2 : 4);
            std::memcpy(bits + static_cast<size_t>(copyH) * locked.pitch, bits + static_cast<size_t>(copyH - 1) * locked.pitch,
                        bytes);
        }
    }
    di.CheckD3DError("CopyImageToTexture::UnlockRect", texture->UnlockRect(0));
    // Compact cels and 16-bit textures never get the mark, nor does a piece with more than one
    // texel of padding on either axis.
    if (opaque) texture->Level()->MarkOpaque();
}

// On entry w and h are the wanted span; on return they are what this piece can give, so a caller
// covers a larger area by stepping on. With pieces 256 wide, x = 200 and w = 100 give w = 56 and
// texture edges of about 0.78 and 1. Outside the grid it returns null and leaves the outputs
// untouched.
d3d::Texture* TextureData::GetPieceAt(float x, float y, float* w, float* h, float* uL, float* vT, float* uR, float* vB,
                                      int* index) const {
    // Points come in sheet coordinates, while the pieces start at the region's corner, which for a
    // compact cel is seldom the origin.
    x -= static_cast<float>(m_region.x);
    y -= static_cast<float>(m_region.y);
    if (x < 0 || y < 0 || m_pieceWidth <= 0 || m_pieceHeight <= 0) return nullptr;
    const int column = static_cast<int>(x / static_cast<float>(m_pieceWidth));
    const int row = static_cast<int>(y / static_cast<float>(m_pieceHeight));
    if (column >= m_columns || row >= m_rows) return nullptr;
    const int i = row * m_columns + column;
    if (i < 0 || static_cast<size_t>(i) >= m_pieces.size()) return nullptr;
    const Piece& p = m_pieces[static_cast<size_t>(i)];
    const float lx = x - static_cast<float>(column * m_pieceWidth), ly = y - static_cast<float>(row * m_pieceHeight);
    // Bounded by this piece's own size, since edge pieces can differ from the ordinary one. The
    // texture corners are divided by that same size.
    const float ex = std::min(lx + *w, static_cast<float>(p.width)), ey = std::min(ly + *h, static_cast<float>(p.height));
    *w = ex - lx;
    *h = ey - ly;
    *uL = lx / static_cast<float>(p.width);
    *vT = ly / static_cast<float>(p.height);
    *uR = ex / static_cast<float>(p.width);
    *vB = ey / static_cast<float>(p.height);
    if (index) *index = i;
    // The texture stays owned by the grid and no reference is added, so it is good only until the
    // pieces are released.
    return p.texture;
}

// An image without a surface, or a missing device, gives false before any texture work, so the
// caller can skip the draw.
bool CreateImageTexture(Image* image) {
    if (!image || !gD3DInterface || !gD3DInterface->Device()) return false;
    ImageSurface* s = image->GetSurface();
    if (!s) return false;
    return s->CreateTextures(nullptr);
}
