/*
 * Keeps one picture in up to three forms, a pixel buffer in memory, a device surface and textures,
 * and moves it between them on demand. Create, SetBits and a postponed decode bring a picture in,
 * GetBits fetches it back from the form that holds it, and CreateTextures and CreateDeviceSurface
 * carry it to the device. m_changeCount ties the forms together: textures, the opacity answer and
 * the covered rectangles are each compared with it, so a change of pixels must raise it to be
 * noticed. PurgeBits, ReduceMemory and DropDecodedPixels then free forms that are held twice or
 * can be made again.
 */
#include "render/ImageSurface.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "render/D3DInterface.h"
#include "render/ImageChild.h"
#include "render/LiveImages.h"
#include "core/StringUtil.h"

namespace d3d = platform::sw3d;

namespace {

// Scales the colour channels by alpha, rounding down. 0x80FF4000 has a = 128, so red becomes 255 *
// 128 / 255 = 128 and green 64 * 128 / 255 = 32, which gives 0x80802000. A pixel of alpha 0
// becomes 0 whatever its colour was, so CoveredRect, which tests whole pixels against 0, counts it
// as empty.
uint32_t Premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    const uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Zero passes, so an empty picture is allowed. A negative side has to be refused here because
// PixelCount would cast it to a huge size_t.
bool ValidSize(int w, int h) {
    return w >= 0 && h >= 0 && w <= ImageSurface::kMaxDimension && h <= ImageSurface::kMaxDimension;
}

// Both sides are widened before they are multiplied: 50000 * 50000 is 2500000000, which would
// overflow an int.
size_t PixelCount(int w, int h) { return static_cast<size_t>(w) * static_cast<size_t>(h); }

// n counts pixels, not bytes. The plain path is a memcpy, so the two buffers must not overlap.
void CopyPixels(uint32_t* out, const uint32_t* in, size_t n, bool premultiply) {
    if (premultiply)
        for (size_t i = 0; i < n; ++i) out[i] = Premultiply(in[i]);
    else
        std::memcpy(out, in, n * 4);
}

}  // namespace

LiveSet<Image>& LiveImages() {
    // Never destroyed: an image may still leave during the program's exit.
    static auto* images = new LiveSet<Image>;
    return *images;
}

ImageSurface::ImageSurface(bool renderTarget)
    : m_format(gD3DInterface ? gD3DInterface->SurfaceFormat() : d3d::kFormatA8R8G8B8), m_renderTarget(renderTarget) {
    if (gD3DInterface) gD3DInterface->AddImageSurface(this);
    LiveImages().Add(this);
    if (renderTarget) {
        m_flags |= kImageMinSubdivide | kImageRenderTarget;
        // Device-only means GetBits never allocates a buffer for a render target, it gives null
        // when there is none. Device-owned makes RecoverBits refuse to rebuild the pixels from its
        // textures.
        m_deviceOnly = true;
        m_deviceOwned = true;
    }
}

ImageSurface::~ImageSurface() {
    LiveImages().Remove(this);
    if (gD3DInterface) {
        CriticalSectionGuard guard(gD3DInterface->DeviceLock());
        // The scene is ended while this surface still exists, so the device is not left drawing to
        // a target that has been destroyed.
        if (gD3DInterface->CurrentRenderTarget() == this) gD3DInterface->EndScene();
        // Out of the list before the textures go: a frame's end on the main thread frees the
        // textures of the listed surfaces, and this one may be going on another thread.
        gD3DInterface->RemoveImageSurface(this);
    }
    // Textures go before the device surface: when that surface is a level of a texture,
    // ReleaseTextures releases it and nulls the pointer, and the line below does not release it a
    // second time.
    ReleaseTextures();
    if (m_deviceSurface) m_deviceSurface->Release();
    m_deviceSurface = nullptr;
    if (m_depthStencil) m_depthStencil->Release();
    m_depthStencil = nullptr;
}

// With a frame list, frame 0 speaks for all frames, even where their sizes differ. In a grid the
// division rounds down: 100 pixels in 3 columns make cels of 33, and the last pixel column belongs
// to no cel. A grid without columns gives 0.
int ImageSurface::GetCelWidth() {
    if (!m_frames.empty()) return static_cast<int>(m_frames[0].width);
    return m_columns > 0 ? m_width / m_columns : 0;
}
int ImageSurface::GetCelHeight() {
    if (!m_frames.empty()) return static_cast<int>(m_frames[0].height);
    return m_rows > 0 ? m_height / m_rows : 0;
}
// Measured in the pixel buffer, where GetCelWidth measures the display size. A picture shown 200
// wide from a buffer 100 wide, in 2 columns, has cels 100 wide on display and 50 wide in the
// buffer.
int ImageSurface::GetCelSourceWidth() {
    if (!m_frames.empty()) return static_cast<int>(m_frames[0].width);
    return m_columns > 0 ? m_bufferWidth / m_columns : 0;
}
int ImageSurface::GetCelSourceHeight() {
    if (!m_frames.empty()) return static_cast<int>(m_frames[0].height);
    return m_rows > 0 ? m_bufferHeight / m_rows : 0;
}

// Scripts and content pick the cel: its corner is worked out in 64 bits, and one past int is no cel
// at all.
static Rect CelAt(int64_t column, int64_t row, int w, int h) {
    // The factors come from ints, so the product fits in 64 bits. Column 3000000 at width 1000
    // starts at 3000000000, past INT_MAX, and yields the default Rect instead of a wrapped
    // position.
    const int64_t x = column * w, y = row * h;
    if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX) return Rect();
    return Rect(static_cast<int>(x), static_cast<int>(y), w, h);
}

// Stays on the grid even when there are frames, using the size of frame 0; GetCelSourceRect turns
// the column and row into a frame index instead.
Rect ImageSurface::GetCelRect(int column, int row) { return CelAt(column, row, GetCelWidth(), GetCelHeight()); }

// Gives the place of the frame's stored part in the sheet, cut to whole pixels. The trim offset is
// not in it, so GetPixel and SetCompactBits apply that themselves.
static Rect FrameRect(const CelFrame& f) {
    return Rect(static_cast<int>(f.sourceX), static_cast<int>(f.sourceY), static_cast<int>(f.sourceWidth),
                static_cast<int>(f.sourceHeight));
}

Rect ImageSurface::GetCelRectByIndex(int index) {
    if (!m_frames.empty()) {
        if (index < 0 || static_cast<size_t>(index) >= m_frames.size()) return Rect();
        return FrameRect(m_frames[static_cast<size_t>(index)]);
    }
    // A column count below 1 is taken as 1 to keep the division defined. In 3 columns, index 7 is
    // column 7 % 3 = 1 of row 7 / 3 = 2.
    const int columns = std::max(m_columns, 1);
    return CelAt(index % columns, index / columns, GetCelWidth(), GetCelHeight());
}

Rect ImageSurface::GetCelSourceRect(int column, int row) {
    if (!m_frames.empty()) return GetCelSourceRectByIndex(CelIndex(m_columns, column, row));
    return CelAt(column, row, GetCelSourceWidth(), GetCelSourceHeight());
}

Rect ImageSurface::GetCelSourceRectByIndex(int index) {
    if (!m_frames.empty()) return GetCelRectByIndex(index);
    const int columns = std::max(m_columns, 1);
    return CelAt(index % columns, index / columns, GetCelSourceWidth(), GetCelSourceHeight());
}

// Turns a request in the coordinates of one cel into one in the coordinates of the sheet, changing
// the arguments in place; each of the four pointers may be null. The result is this surface on
// every path, so a cel that cannot be drawn shows only in the empty source.
ImageSurface* ImageSurface::ResolveCel(int cel, float* x, float* y, FRect* source, Matrix4* matrix) {
    if (m_frames.empty()) {
        // Cel 0 of a grid is the top-left one: glyphs and most images draw it, with no offset to add.
        if (source && cel != 0) {
            const Rect r = GetCelRectByIndex(cel);
            source->x += static_cast<float>(r.x);
            source->y += static_cast<float>(r.y);
        }
        return this;
    }
    // An index outside the frame list draws nothing rather than reading past it.
    if (cel < 0 || static_cast<size_t>(cel) >= m_frames.size()) {
        if (source) *source = FRect();
        return this;
    }
    // A frame stores just the trimmed part of its cel. Take a cel 64 wide with trimX 10,
    // sourceWidth 20 and sourceX 100: a request for 0 to 64 is cut to 10 to 30, cutLeft is 10, the
    // source becomes x = 100 with width 20, and the draw moves right by 10.
    const CelFrame& f = m_frames[static_cast<size_t>(cel)];
    const FRect requested = source ? *source : FRect(0, 0, f.width, f.height);
    const FRect in = FRect::Intersect(requested, FRect(f.trimX, f.trimY, f.sourceWidth, f.sourceHeight));
    const float cutLeft = in.x - requested.x, cutTop = in.y - requested.y;
    if (source) *source = FRect(in.x - f.trimX + f.sourceX, in.y - f.trimY + f.sourceY, in.width, in.height);
    if (!matrix) {
        if (x) *x += cutLeft;
        if (y) *y += cutTop;
    } else {
        Matrix4 shift;
        // With a matrix the shift runs between centres instead of left edges. In a cel 64 wide
        // whose kept part spans 10 to 30, the centre moves from 32 to 20, and the formula gives 10
        // + (20 - 64) * 0.5 = -12.
        shift.Translate(cutLeft + (in.width - requested.width) * 0.5f, cutTop + (in.height - requested.height) * 0.5f,
                        0);
        Matrix4::Multiply(*matrix, *matrix, shift);
    }
    return this;
}

// x and y count within the untrimmed cel. A position in the trimmed margin, an index outside the
// frames and a picture without readable pixels all give 0. The call can be slow, since GetBits may
// have to decode the picture or read it back from the device.
uint32_t ImageSurface::GetPixel(int x, int y, int cel) {
    const Rect r = GetCelSourceRectByIndex(cel);
    if (!m_frames.empty() && cel >= 0 && static_cast<size_t>(cel) < m_frames.size()) {
        x -= static_cast<int>(m_frames[static_cast<size_t>(cel)].trimX);
        y -= static_cast<int>(m_frames[static_cast<size_t>(cel)].trimY);
    }
    if (x < 0 || y < 0 || x >= r.width || y >= r.height) return 0;
    const uint32_t* bits = GetBits();
    if (!bits) return 0;
    const int bx = r.x + x, by = r.y + y;
    // A cel's rectangle may reach past the buffer, as nothing ties the frame list or the index to
    // the buffer size, so the final position is tested once more before the read.
    if (bx < 0 || by < 0 || bx >= m_bufferWidth || by >= m_bufferHeight) return 0;
    return bits[static_cast<size_t>(by) * static_cast<size_t>(m_bufferWidth) + static_cast<size_t>(bx)];
}

ImageChild* ImageSurface::CreateChild() { return new ImageChild(this); }

// Drops the old picture and allocates nothing: a surface that is not device-only gets its zeroed
// buffer at the next GetBits. A size that ValidSize refuses gives an empty picture of 0 by 0
// instead of leaving the old one in place.
void ImageSurface::Create(int width, int height) {
    // Comes first, so that a decode still pending cannot fill the new picture with pixels of the
    // old file.
    CancelDecode();
    if (!ValidSize(width, height)) width = height = 0;
    ReleaseTextures();
    if (m_deviceSurface) m_deviceSurface->Release();
    m_deviceSurface = nullptr;
    m_pixels.reset();
    m_width = m_bufferWidth = width;
    m_height = m_bufferHeight = height;
    BitsChanged();
}

// With null pixels this only sizes the buffer: the same size keeps the pixels held, a new size
// gives zeros. A size out of range leaves the surface untouched.
void ImageSurface::SetBits(const uint32_t* pixels, int width, int height, bool premultiply) {
    // The surface's own buffer is turned away, since a reallocation below would free it before the
    // copy and premultiplying it again would darken it. Such a call does not count as a change.
    if (pixels && pixels == m_pixels.get()) return;
    if (!ValidSize(width, height)) return;
    // Without pixels the picture keeps what it holds, so a pending one is decoded first.
    if (pixels)
        CancelDecode();
    else
        EnsureDecoded();
    m_premultiplied = premultiply;
    if (m_flags & kImageCompactCels) {
        SetCompactBits(pixels, width, height, premultiply);
        return;
    }
    // At an unchanged size the buffer is reused, so pointers handed out by GetBits stay valid and
    // a display size set apart from the buffer size is kept. The empty parentheses after new[]
    // zero a fresh buffer.
    if (!m_pixels || width != m_bufferWidth || height != m_bufferHeight) {
        m_pixels.reset(new uint32_t[PixelCount(width, height)]());
        m_width = m_bufferWidth = width;
        m_height = m_bufferHeight = height;
    }
    if (pixels) CopyPixels(m_pixels.get(), pixels, PixelCount(width, height), premultiply);
    BitsChanged();
}

// Takes the size now and the pixels at the first need: the record supplies the file contents again
// when EnsureDecoded runs. A bad size or a null record leaves the surface as it was.
void ImageSurface::SetBitsDecodedLater(int width, int height, bool premultiply, const std::string& path,
                                       std::unique_ptr<ImageFileRecord> files) {
    if (!ValidSize(width, height) || !files) return;
    ReleaseTextures();
    m_pixels.reset();
    m_premultiplied = premultiply;
    m_width = m_bufferWidth = width;
    m_height = m_bufferHeight = height;
    BitsChanged();
    std::lock_guard guard(m_decodeLock);
    m_decodePath = path;
    m_decodeFiles = std::move(files);
    // Noted after BitsChanged has raised the count. As long as the two are equal the picture is
    // the one the record can give back, which DropDecodedPixels and ReleaseTexturesUndrawnSince
    // rely on before they free anything.
    m_decodedChange = m_changeCount;
    // Set last and with release order, so a thread that sees the flag also sees the size, path and
    // record written before it.
    m_decodePending.store(true, std::memory_order_release);
}

void ImageSurface::EnsureDecoded() {
    // The first test needs no lock, which keeps GetBits cheap when nothing is pending. It is
    // repeated under the lock because another thread may have finished the decode while this one
    // waited.
    if (!m_decodePending.load(std::memory_order_acquire)) return;
    std::lock_guard guard(m_decodeLock);
    if (!m_decodePending.load(std::memory_order_relaxed)) return;
    const ImageFileRecord& files = *m_decodeFiles;
    const std::unique_ptr<ImageData> decoded =
        LoadImageData(m_decodePath, true, [&files](const std::string& path, std::vector<uint8_t>& bytes) {
            return files.Replay(path, bytes);
        });
    const size_t n = PixelCount(m_bufferWidth, m_bufferHeight);
    // The same bytes decoded at the load; only running out of memory gives something else. The
    // decoded buffer becomes the surface's: a copy would hold the picture twice at once.
    if (decoded && decoded->GetBits() && decoded->GetWidth() == m_bufferWidth && decoded->GetHeight() == m_bufferHeight) {
        // The change count stays as it is: this is the picture the surface already stood for, so
        // textures and cached answers made from it remain current.
        m_pixels = decoded->TakeBits();
        if (m_premultiplied)
            for (size_t i = 0; i < n; ++i) m_pixels[i] = Premultiply(m_pixels[i]);
    } else {
        m_pixels.reset(new uint32_t[n]());
        OutputDebugText("ImageSurface: '" + m_decodePath + "' did not decode again; it shows empty\r\n");
        // With the record gone, DropDecodedPixels leaves the zeroed buffer alone, and the failed
        // decode is not tried again.
        m_decodeFiles.reset();
    }
    // Cleared only once m_pixels is complete, because a thread that reads false here skips the
    // lock and uses the buffer at once.
    m_decodePending.store(false, std::memory_order_release);
}

// Taking the lock makes this wait for a decode running on another thread. Afterwards the pixels
// held, if there are any, can no longer be dropped and decoded again.
void ImageSurface::CancelDecode() {
    std::lock_guard guard(m_decodeLock);
    m_decodeFiles.reset();
    m_decodePending.store(false, std::memory_order_release);
}

// Frees a buffer that the record can fill again and marks the decode as pending, so the next
// GetBits runs it. It refuses when a device form may hold the picture instead, or when the count
// shows that the pixels have changed since they were set for decoding.
void ImageSurface::DropDecodedPixels() {
    if (!m_pixels || m_deviceSurface || m_deviceNewer || m_attached || m_renderTarget) return;
    std::lock_guard guard(m_decodeLock);
    if (!m_decodeFiles || m_decodedChange != m_changeCount) return;
    m_pixels.reset();
    m_decodePending.store(true, std::memory_order_release);
}

// Keeps the picture only as encoded cels; no flat buffer is left, so GetBits gives null for such a
// surface. Null pixels produce cels that are empty.
void ImageSurface::SetCompactBits(const uint32_t* pixels, int width, int height, bool premultiply) {
    m_width = m_bufferWidth = width;
    m_height = m_bufferHeight = height;
    m_pixels.reset();
    if (m_frames.empty()) {
        m_compactCelWidth = m_columns > 0 ? width / m_columns : 0;
        m_compactCelHeight = m_rows > 0 ? height / m_rows : 0;
    } else {
        m_compactCelWidth = static_cast<int>(m_frames[0].width);
        m_compactCelHeight = static_cast<int>(m_frames[0].height);
    }
    m_compactCels.clear();
    const int cw = std::max(m_compactCelWidth, 0), ch = std::max(m_compactCelHeight, 0);
    std::vector<uint32_t> cel;  // premultiplied cels are filled out here first
    // Columns and rows come from asset lists unchecked. A cel must hold at least one pixel, so a grid
    // of more cels than the picture has pixels is refused: no cels are kept and the image draws
    // nothing, instead of encoding billions of empty cels.
    int64_t cels = int64_t{std::max(m_columns, 0)} * std::max(m_rows, 0);
    // For example, a grid of 1000 by 1000 on a picture of 256 by 256 asks for 1000000 cels against
    // 65536 pixels, so none are made.
    if (cels > int64_t{width} * height) cels = 0;
    for (int i = 0; i < cels; ++i) {
        // The count comes from the grid even when there are frames; an index past the frame list
        // gets the default rectangle and adds an empty cel, which keeps the cel numbers in step.
        const Rect r = GetCelSourceRectByIndex(i);
        int dx = 0, dy = 0;
        if (!m_frames.empty() && static_cast<size_t>(i) < m_frames.size()) {
            dx = static_cast<int>(m_frames[static_cast<size_t>(i)].trimX);
            dy = static_cast<int>(m_frames[static_cast<size_t>(i)].trimY);
        }
        // Only pixels inside both the buffer and the cel are read.
        const int x0 = std::max({0, -r.x, -dx}), x1 = std::min({r.width, width - r.x, cw - dx});
        // The x range counts from the rectangle's left edge: with r.x = -5 and no trim, x0 is 5
        // and the five columns left of the buffer are skipped. Pixels that need no premultiplying
        // are encoded straight from the caller's buffer, without a temporary cel.
        if (pixels && !premultiply) {
            // Encoded from the buffer's rows as they lie: the rows of the cel within both.
            const int y0 = std::max({0, -r.y, -dy}), y1 = std::min({r.height, height - r.y, ch - dy});
            const bool any = x0 < x1 && y0 < y1;
            // The address is worked out only when there is an overlap; without one the offset
            // could lie outside the buffer, where merely forming the pointer is undefined.
            const uint32_t* first =
                any ? pixels + static_cast<size_t>(r.y + y0) * static_cast<size_t>(width) + static_cast<size_t>(r.x + x0)
                    : pixels;
            m_compactCels.push_back(EncodeCompactCelBlock(first, static_cast<size_t>(width), dx + x0, dy + y0,
                                                          any ? x1 - x0 : 0, any ? y1 - y0 : 0, cw, ch, m_flags));
            continue;
        }
        // Zeroes the whole cel on every pass, so that margins and skipped rows do not show pixels
        // of the cel before.
        cel.assign(PixelCount(cw, ch), 0u);
        for (int y = 0; y < r.height && x0 < x1; ++y) {
            const int sy = r.y + y, ty = dy + y;
            if (!pixels || sy < 0 || sy >= height || ty < 0 || ty >= ch) continue;
            const uint32_t* in = pixels + static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(r.x + x0);
            uint32_t* out = cel.data() + static_cast<size_t>(ty) * cw + static_cast<size_t>(dx + x0);
            if (premultiply)
                for (int x = 0; x < x1 - x0; ++x) out[x] = Premultiply(in[x]);
            else
                std::memcpy(out, in, static_cast<size_t>(x1 - x0) * 4);
        }
        m_compactCels.push_back(EncodeCompactCel(cel.data(), cel.size(), m_flags));
    }
    BitsChanged();
}

// Tries the cheapest form first: a pending decode, then the buffer, then the device surface or the
// textures. Null means a compact or device-only surface without a buffer, or a failed read-back.
// The pointer belongs to the surface and dies when the buffer is replaced, purged or dropped;
// writes through it go unnoticed until the change count is raised.
uint32_t* ImageSurface::GetBits() {
    EnsureDecoded();
    if (m_pixels) return m_pixels.get();
    if (m_flags & kImageCompactCels) return nullptr;
    if (m_deviceOnly) return nullptr;
    if (!m_deviceSurface) {
        // The buffer starts as zeros and is returned even if RecoverBits refuses, so a surface
        // just sized by Create reads as empty.
        m_pixels.reset(new uint32_t[PixelCount(m_bufferWidth, m_bufferHeight)]());
        if (m_textures) RecoverBits();
        return m_pixels.get();
    }
    if (!ReadBackDevice()) return m_pixels.get();
    return m_pixels.get();
}

// The answer is kept until the change count moves. Compact and device-only pictures are not
// examined and count as not opaque.
bool ImageSurface::IsOpaque() {
    if (m_opaqueChange == m_changeCount) return m_opaque;
    const uint32_t* bits = (m_flags & kImageCompactCels) || m_deviceOnly ? nullptr : GetBits();
    uint32_t alpha = bits ? 0xFF000000u : 0;
    const size_t n = bits ? PixelCount(m_bufferWidth, m_bufferHeight) : 0;
    // In runs, so that a picture with transparency stops at its first transparent run.
    constexpr size_t kRun = 4096;
    // Colour bits are filled with ones so that only alpha takes part: 0x80123456 becomes
    // 0x80FFFFFF, which brings alpha down to 0x80000000 and ends the outer loop after the current
    // run.
    for (size_t at = 0; at < n && alpha == 0xFF000000u; at += kRun)
        for (size_t i = at; i < std::min(n, at + kRun); ++i) alpha &= bits[i] | 0x00FFFFFFu;
    m_opaque = alpha == 0xFF000000u;
    // Read after the scan, since GetBits can itself raise the count through a read-back.
    m_opaqueChange = m_changeCount;
    return m_opaque;
}

// Finds the smallest rectangle within source that holds all its non-zero pixels, or an empty one
// at the clipped corner if there are none. The lock covers the list of remembered answers, which
// belongs to one change count and is emptied when that moves.
Rect ImageSurface::CoveredRect(const Rect& source) {
    std::lock_guard guard(m_coveredLock);
    const uint32_t* bits = GetBits();
    const Rect within = Rect::Intersect(source, Rect(0, 0, m_bufferWidth, m_bufferHeight));
    if (!bits || within.width <= 0 || within.height <= 0) return Rect(within.x, within.y, 0, 0);
    if (m_coveredChange != m_changeCount) {
        m_covered.clear();
        m_coveredChange = m_changeCount;
    }
    for (const auto& [from, covered] : m_covered)
        if (from == source) return covered;
    // The edges start crossed over, left at the far right and right at the far left, so the first
    // row with a pixel sets both. A top of -1 means that no such row has been met.
    int left = within.x + within.width, right = within.x, top = -1, bottom = -1;
    for (int y = within.y; y < within.y + within.height; ++y) {
        const uint32_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(m_bufferWidth);
        int first = within.x, last = within.x + within.width - 1;
        while (first <= last && row[first] == 0) ++first;
        // A row of zeros is left here, so the scan from the right is sure to stop at the pixel
        // found from the left and needs no bound of its own.
        if (first > last) continue;
        while (row[last] == 0) --last;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        if (top < 0) top = y;
        bottom = y + 1;
    }
    // right and bottom lie one past the last pixel: pixels in columns 3 to 7 give left 3, right 8
    // and a width of 5.
    const Rect covered = top < 0 ? Rect(within.x, within.y, 0, 0) : Rect(left, top, right - left, bottom - top);
    // A sheet has a few dozen cels; a caller asking for ever new sources is not kept for.
    if (m_covered.size() < 256) m_covered.emplace_back(source, covered);
    return covered;
}

// Copies the device surface into a fresh buffer. When there is no device or the lock fails it
// returns false and leaves the buffer as it was.
bool ImageSurface::ReadBackDevice() {
    if (!gD3DInterface || !gD3DInterface->Device() || !m_deviceSurface) return false;
    D3DInterface& di = *gD3DInterface;
    CriticalSectionGuard guard(di.DeviceLock());
    // Drawing to this surface may still be under way, so its scene is ended before the pixels are
    // read.
    if (m_deviceNewer && di.CurrentRenderTarget() == this) di.EndScene();
    // The software device lets its own surface be read where it lies: a copy of the whole surface on
    // the way would hold a screen-sized picture once more for nothing.
    bool ok = false;
    d3d::LockedRect locked;
    if (!di.CheckD3DError("GetBits::LockRect", m_deviceSurface->LockRect(&locked, nullptr, d3d::kLockReadOnly))) {
        // Only the area common to buffer and device surface is copied; the rest of the new buffer
        // stays zero.
        const int w = std::min<int>(m_bufferWidth, static_cast<int>(m_desc.width));
        const int h = std::min<int>(m_bufferHeight, static_cast<int>(m_desc.height));
        m_pixels.reset(new uint32_t[PixelCount(m_bufferWidth, m_bufferHeight)]());
        for (int y = 0; y < h; ++y) {
            const auto* row = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
            uint32_t* out = m_pixels.get() + static_cast<size_t>(y) * m_bufferWidth;
            for (int x = 0; x < w; ++x) {
                if (m_desc.format == d3d::kFormatA4R4G4B4) {
                    uint16_t p;
                    std::memcpy(&p, row + x * 2, 2);
                    // Each 4-bit channel is multiplied by 16, so 0xF48C becomes 0xF04080C0. The
                    // low four bits stay zero, and pixels that went through this format do not
                    // come back exactly.
                    out[x] = (uint32_t(p >> 12) * 16 << 24) | (uint32_t((p >> 8) & 15) * 16 << 16) |
                             (uint32_t((p >> 4) & 15) * 16 << 8) | uint32_t(p & 15) * 16;
                } else {
                    uint32_t p;
                    std::memcpy(&p, row + x * 4, 4);
                    // The top byte of X8R8G8B8 carries no alpha, so the pixel is made opaque.
                    out[x] = m_desc.format == d3d::kFormatX8R8G8B8 ? (p | 0xFF000000u) : p;
                }
            }
        }
        di.CheckD3DError("GetBits::UnlockRect", m_deviceSurface->UnlockRect());
        ok = true;
    }
    // What the device drew reaches memory here and counts as a change once. BitsChanged would not
    // do, as it releases the device surface that was just read.
    if (ok && m_deviceNewer) {
        ++m_changeCount;
        m_deviceNewer = false;
    }
    return ok;
}

// Makes the memory pixels the newest form. The device surface is released because GetBits could
// later read the old picture from it; textures stay, and the raised count marks them as out of
// date.
void ImageSurface::BitsChanged() {
    ++m_changeCount;
    if (m_deviceSurface) m_deviceSurface->Release();
    m_deviceSurface = nullptr;
}

// The reverse of BitsChanged: the device now holds the newest picture. The buffer goes so that a
// stale copy cannot be read, and the change count rises later, when ReadBackDevice fetches the
// pixels.
void ImageSurface::InvalidateBits() {
    CancelDecode();
    m_deviceNewer = true;
    m_pixels.reset();
}

void ImageSurface::ReleaseTextures() {
    if ((m_flags & kImageSurfaceIsTexture) && m_deviceSurface) {
        // The device surface is a level of the texture going away.
        m_deviceSurface->Release();
        m_deviceSurface = nullptr;
    }
    m_textures.reset();
    // Once cleared, a device surface made on its own later is not mistaken for a level of a
    // texture and released along with the textures.
    m_flags &= ~kImageSurfaceIsTexture;
}

// Rebuilds the memory pixels from the textures for GetBits. The textures must have been made at
// the current change count, as older ones hold an older picture.
bool ImageSurface::RecoverBits() {
    if (!m_textures || m_textures->Pieces().empty() || m_deviceOwned) return false;
    if ((m_flags & kImageRenderTarget) && m_deviceSurface) return false;
    if (m_textures->ChangeCount() != m_changeCount || !gD3DInterface) return false;
    if (!m_pixels) m_pixels.reset(new uint32_t[PixelCount(m_bufferWidth, m_bufferHeight)]());
    TextureData& t = *m_textures;
    for (int r = 0; r < t.Rows(); ++r) {
        for (int c = 0; c < t.Columns(); ++c) {
            const TextureData::Piece& piece = t.Pieces()[static_cast<size_t>(r * t.Columns() + c)];
            if (!piece.texture) continue;
            platform::sw3d::LockedRect locked;
            // A piece that cannot be locked is passed over and its area keeps what the buffer
            // held, zeros if it is new; the result is still true.
            if (gD3DInterface->CheckD3DError("RecoverBits::LockRect",
                                             piece.texture->LockRect(0, &locked, nullptr, d3d::kLockReadOnly)))
                continue;
            // Pieces tile the picture and may reach past its edge. With pieces of 256 by 256 in a
            // buffer 600 wide, the piece at column 2, row 1 starts at 512, 256, and only min(256,
            // 600 - 512) = 88 of its columns are copied.
            const int x0 = c * t.PieceWidth(), y0 = r * t.PieceHeight();
            const int w = std::min(piece.width, m_bufferWidth - x0), h = std::min(piece.height, m_bufferHeight - y0);
            for (int y = 0; y < h; ++y) {
                const auto* row = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
                uint32_t* out = m_pixels.get() + static_cast<size_t>(y0 + y) * m_bufferWidth + x0;
                for (int x = 0; x < w; ++x) {
                    if (t.Format() == d3d::kFormatA4R4G4B4) {
                        uint16_t p;
                        std::memcpy(&p, row + x * 2, 2);
                        out[x] = (uint32_t(p >> 12) * 16 << 24) | (uint32_t((p >> 8) & 15) * 16 << 16) |
                                 (uint32_t((p >> 4) & 15) * 16 << 8) | uint32_t(p & 15) * 16;
                    } else {
                        std::memcpy(&out[x], row + x * 4, 4);
                    }
                }
            }
            gD3DInterface->CheckD3DError("RecoverBits::UnlockRect", piece.texture->UnlockRect(0));
        }
    }
    return true;
}

bool ImageSurface::CreateTextures(const FPoint* source) {
    if (!gD3DInterface || !gD3DInterface->Device()) return false;
    if (!m_textures) m_textures = std::make_unique<TextureData>(this);
    // Remembered so that a real upload can be told from a call that found the textures current.
    const int uploaded = m_textures->ChangeCount();
    const bool ok = m_textures->CreateTextures(this, gD3DInterface->Device(), source);
    // Carries out a purge that was asked for before there were textures to take over from the
    // buffer.
    if (ok && m_purgePending) PurgeBits();
    // Only right after an upload: pixels decoded for a reader since stay with that reader's next ask.
    if (ok && uploaded != m_textures->ChangeCount()) DropDecodedPixels();
    return ok;
}

// Notes the draw for the two memory savers before it makes the textures: ReduceMemory reads the
// flag, ReleaseTexturesUndrawnSince the frame number and the thread mark.
bool ImageSurface::CreateTexturesToDraw(const FPoint* source) {
    m_drawnSinceReduce.store(true, std::memory_order_relaxed);
    if (gD3DInterface) {
        m_drawnFrame.store(gD3DInterface->FrameNumber(), std::memory_order_relaxed);
        if (!m_drawnOffThread.load(std::memory_order_relaxed) && !gD3DInterface->OnDeviceThread()) {
            // ReleaseTexturesUndrawnSince tests the mark under this same lock, so it either sees
            // it and keeps the textures, or has released them before this draw goes on to make
            // them again.
            std::lock_guard guard(m_decodeLock);
            m_drawnOffThread.store(true, std::memory_order_relaxed);
        }
    }
    return CreateTextures(source);
}

// Frees the textures of a picture that can be decoded again and tells whether it did. With frame =
// 100, a picture last drawn in frame 90 qualifies and one drawn in frame 100 does not.
bool ImageSurface::ReleaseTexturesUndrawnSince(uint64_t frame) {
    if (!m_textures || m_drawnFrame.load(std::memory_order_relaxed) >= frame || m_deviceSurface || m_deviceOnly ||
        m_renderTarget || m_attached)
        return false;
    std::lock_guard guard(m_decodeLock);
    if (m_drawnOffThread.load(std::memory_order_relaxed) || !m_decodeFiles || m_decodedChange != m_changeCount)
        return false;
    ReleaseTextures();
    return true;
}

void ImageSurface::ReleaseDeviceSurface() {
    if (!m_deviceSurface) return;
    // The device surface may hold the only copy, so it is read back before it is released.
    if (!m_pixels) GetBits();
    m_deviceSurface->Release();
    m_deviceSurface = nullptr;
}

// Gives up the memory buffer in favour of the textures. Until there are pieces the buffer stays
// and the request is remembered for CreateTextures. Attached and compact surfaces are left alone.
void ImageSurface::PurgeBits() {
    if (m_attached || (m_flags & kImageCompactCels)) return;
    m_purgePending = true;
    if (m_deviceSurface) ReleaseDeviceSurface();
    if (m_textures && !m_textures->Pieces().empty()) {
        m_pixels.reset();
        m_purgePending = false;
    }
}

// Called with the device still usable, it saves the picture before letting the device objects go:
// GetBits reads it from the surface or the textures, whichever is there.
void ImageSurface::ReleaseDeviceObjects() {
    const bool held = m_deviceSurface || m_textures;
    // Drawing that lived only on the device is gone with it; the owner learns to draw it again.
    if (m_deviceOnly) {
        // An attached surface reports no loss, and neither does one that held nothing on the
        // device.
        if (held && !m_attached) m_contentsLost = true;
    } else if (held) {
        GetBits();
    }
    ReleaseTextures();
    if (m_deviceSurface) m_deviceSurface->Release();
    m_deviceSurface = nullptr;
    if (m_depthStencil) m_depthStencil->Release();
    m_depthStencil = nullptr;
}

void ImageSurface::ReduceMemory() {
    // Reads and clears the flag in one step, so a draw on another thread is not lost between the
    // two.
    const bool drawn = m_drawnSinceReduce.exchange(false, std::memory_order_relaxed);
    if (m_deviceOnly) return;
    const bool textures = m_textures && !m_textures->Pieces().empty();
    // A picture still being loaded on another thread has neither yet: it is left before its pixels,
    // which that thread is filling, are looked at.
    if (!textures && !m_deviceSurface) return;
    // Counts the forms held. A single one is the picture itself and has to stay.
    if (int(m_pixels != nullptr) + int(m_deviceSurface != nullptr) + int(textures) < 2) return;
    if (m_frames.empty()) {
        if (m_pixels && m_deviceSurface) ReleaseDeviceSurface();
        if (!m_pixels || !textures) return;
        // At equal cost the textures stay: dropping them would mean uploading again at the next draw.
        if (static_cast<size_t>(m_textures->Memory()) <= PixelCount(m_bufferWidth, m_bufferHeight) * 4) {
            PurgeBits();
            return;
        }
    }
    // Padded textures, or a sheet of frames, cost more than the memory copy; but an image drawn in
    // this frame is drawn in the next, and would be uploaded again at every frame. Both copies stay
    // until a frame goes by without it.
    if (drawn) return;
    ReleaseTextures();
}

// An ordinary picture gets a surface of its own, filled from its pixels. A render target first
// tries to draw straight into its texture, so that the result can be used as an image without a
// copy. True means that a device surface exists, including one made earlier.
bool ImageSurface::CreateDeviceSurface() {
    if (!gD3DInterface || !gD3DInterface->Device()) return false;
    D3DInterface& di = *gD3DInterface;
    CriticalSectionGuard guard(di.DeviceLock());
    if (m_deviceSurface || m_bufferWidth <= 0 || m_bufferHeight <= 0) return m_deviceSurface != nullptr;
    char text[64];
    if (!m_renderTarget) {
        // Without this a pending picture would have no pixels yet, and the new surface would be
        // filled with zeros as though it were empty.
        EnsureDecoded();
        std::snprintf(text, sizeof text, "Error creating surface [%d,%d]", m_bufferWidth, m_bufferHeight);
        if (di.CheckD3DError(text, di.CreateDeviceRenderTarget(m_bufferWidth, m_bufferHeight, m_format,
                                                               &m_deviceSurface))) {
            m_deviceSurface = nullptr;
            return false;
        }
        if (!m_pixels) {
            di.CheckD3DError("ColorFill", di.Device()->ColorFill(m_deviceSurface, nullptr, 0));
        } else {
            // Written where it lies, as it is read back: a copy of the whole surface on the way would
            // hold a screen-sized picture once more for nothing.
            d3d::LockedRect locked;
            if (!di.CheckD3DError("LockRect", m_deviceSurface->LockRect(&locked, nullptr, 0))) {
                for (int y = 0; y < m_bufferHeight; ++y) {
                    auto* row = static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
                    const uint32_t* in = m_pixels.get() + static_cast<size_t>(y) * m_bufferWidth;
                    if (m_format == d3d::kFormatA4R4G4B4) {
                        for (int x = 0; x < m_bufferWidth; ++x) {
                            const uint32_t p = in[x];
                            // Keeps the top four bits of each channel: 0xF14A8BC7 becomes 0xF48C.
                            const uint16_t q = static_cast<uint16_t>(((p >> 16) & 0xF000) | ((p >> 12) & 0x0F00) |
                                                                     ((p >> 8) & 0x00F0) | ((p >> 4) & 0x000F));
                            std::memcpy(row + x * 2, &q, 2);
                        }
                    } else {
                        std::memcpy(row, in, static_cast<size_t>(m_bufferWidth) * 4);
                    }
                }
                di.CheckD3DError("UnlockRect", m_deviceSurface->UnlockRect());
            }
        }
    } else {
        if (m_deviceSurface) m_deviceSurface->Release();
        m_deviceSurface = nullptr;
        ReleaseTextures();
        if (!m_textures) m_textures = std::make_unique<TextureData>(this);
        (void)m_textures->CreateTextures(this, di.Device(), nullptr);  // a failed piece has no texture, tested next
        // Drawing into the texture works only if one piece covers the whole target; a picture
        // split into several pieces takes the separate surface below.
        if (m_textures->Pieces().size() == 1 && m_textures->Pieces()[0].texture) {
            if (!di.CheckD3DError("GetSurfaceLevel", m_textures->Pieces()[0].texture->GetSurfaceLevel(0, &m_deviceSurface))) {
                // Tells ReleaseTextures that this surface has to go together with the texture it
                // is a level of.
                m_flags |= kImageSurfaceIsTexture;
                m_desc = m_deviceSurface->GetDesc();
                return true;
            }
            m_deviceSurface = nullptr;
        }
        std::snprintf(text, sizeof text, "Error creating render target [%d,%d]", m_bufferWidth, m_bufferHeight);
        // The separate surface is A8R8G8B8 whatever m_format says.
        if (di.CheckD3DError(text, di.CreateDeviceRenderTarget(m_bufferWidth, m_bufferHeight, d3d::kFormatA8R8G8B8,
                                                               &m_deviceSurface))) {
            m_deviceSurface = nullptr;
            return false;
        }
        di.CheckD3DError("ColorFill", di.Device()->ColorFill(m_deviceSurface, nullptr, 0));
    }
    // Taken from the surface as it was really made: ReadBackDevice decodes by this format and
    // CreateDepthStencil takes its size from it.
    m_desc = m_deviceSurface->GetDesc();
    return true;
}

d3d::Surface* ImageSurface::EnsureDeviceSurface() {
    if (!m_deviceSurface) (void)CreateDeviceSurface();  // on failure the surface stays null
    return m_deviceSurface;
}

// Needs a device surface made or attached beforehand, as the size comes from m_desc. A buffer that
// exists already is kept.
void ImageSurface::CreateDepthStencil() {
    if (m_depthStencil || !gD3DInterface || !gD3DInterface->Device()) return;
    D3DInterface& di = *gD3DInterface;
    CriticalSectionGuard guard(di.DeviceLock());
    if (di.CheckD3DError("CreateDepthStencilSurface",
                         di.Device()->CreateDepthStencilSurface(m_desc.width, m_desc.height, d3d::kFormatD24S8,
                                                                d3d::kMultisampleNone, 0, true, &m_depthStencil))) {
        m_depthStencil = nullptr;
        return;
    }
    // A surface that is already the current target was set without this buffer, so it is bound at
    // once instead of at the next change of target.
    if (di.CurrentRenderTarget() == this)
        di.CheckD3DError("SetDepthStencilSurface", di.Device()->SetDepthStencilSurface(m_depthStencil));
}

void ImageSurface::AttachDeviceSurface(d3d::Surface* surface) {
    if (!surface) return;
    // The new reference is taken before the old one is given up, so attaching the surface already
    // held cannot free it in between.
    surface->AddRef();
    if (m_deviceSurface) m_deviceSurface->Release();
    m_deviceSurface = surface;
    m_desc = surface->GetDesc();
    m_width = m_bufferWidth = static_cast<int>(m_desc.width);
    m_height = m_bufferHeight = static_cast<int>(m_desc.height);
    m_format = m_desc.format;
    // Marks the surface as someone else's: PurgeBits leaves it alone and ReleaseDeviceObjects does
    // not report its contents as lost.
    m_attached = true;
    m_deviceOnly = true;
}

// Takes over how the picture is described and divided, not the picture: pixels, sizes and frames
// stay as they are. An image without a surface changes nothing.
void ImageSurface::CopyImageInfo(Image& image) {
    ImageSurface* s = image.GetSurface();
    if (!s) return;
    m_premultiplied = s->m_premultiplied;
    m_columns = s->m_columns;
    m_rows = s->m_rows;
    m_name = s->m_name;
    m_path = s->m_path;
    m_flags = s->m_flags;
}

void ImageSurface::SetAtlasPieces(std::vector<AtlasPieceInfo> pieces) {
    m_atlasPieces = std::move(pieces);
    for (AtlasPieceInfo& piece : m_atlasPieces) {
        // Noted before the piece's frames are appended, so it is the index of its first frame in
        // the joined list. Starting from an empty list, pieces of 4 and 3 frames get 0 and 4, and
        // cel 2 of the second piece is frame 6.
        piece.firstCel = static_cast<int>(m_frames.size());
        m_frames.insert(m_frames.end(), piece.frames.begin(), piece.frames.end());
    }
}

void ImageSurface::Clear() {
    if (m_deviceSurface && gD3DInterface && gD3DInterface->Device()) {
        CriticalSectionGuard guard(gD3DInterface->DeviceLock());
        gD3DInterface->CheckD3DError("ColorFill", gD3DInterface->Device()->ColorFill(m_deviceSurface, nullptr, 0));
        // The device now holds the cleared picture, so the old pixels in memory are dropped before
        // a reader can get them.
        InvalidateBits();
    } else {
        ClearRect(Rect(0, 0, m_width, m_height));
    }
}
