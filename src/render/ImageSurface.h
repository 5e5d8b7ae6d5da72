#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sw3d/Surface.h"
#include "render/CompactCel.h"
#include "render/Image.h"
#include "render/ImageFile.h"
#include "render/ImageRenderTarget.h"
#include "render/TextureData.h"

// One frame of a trimmed sheet: where its pixels lie in the buffer and where they sit in the frame.
struct CelFrame {
    float sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    float trimX = 0, trimY = 0;
    float width = 0, height = 0;  // untrimmed
};

struct AtlasPieceInfo {
    std::wstring name;
    int columns = 1, rows = 1;
    int firstCel = 0;
    std::vector<CelFrame> frames;
};

// The only image that owns pixels. They live in memory, in a device surface, or both; drawing onto
// it happens on the device.
class ImageSurface : public Image, public ImageRenderTarget {
public:
    explicit ImageSurface(bool renderTarget = false);
    ~ImageSurface() override;
    ImageSurface(const ImageSurface&) = delete;
    ImageSurface& operator=(const ImageSurface&) = delete;

    // Image.
    int GetCelWidth() override;
    int GetCelHeight() override;
    int GetCelSourceWidth() override;
    int GetCelSourceHeight() override;
    int GetFlags() override { return m_flags; }
    bool IsAtlas() override { return !m_atlasPieces.empty() && !m_atlasPieces[0].name.empty(); }
    ImageSurface* GetSurface() override { return this; }
    ImageSurface* ResolveCel(int cel, float* x, float* y, FRect* source, Matrix4* matrix) override;
    uint32_t GetPixel(int x, int y, int cel) override;
    bool CanGetBits() override { return !m_deviceOnly && m_compactCels.empty(); }
    [[nodiscard]] ImageChild* CreateChild() override;
    Rect GetCelRect(int column, int row) override;
    Rect GetCelRectByIndex(int index) override;
    Rect GetCelSourceRect(int column, int row) override;
    Rect GetCelSourceRectByIndex(int index) override;
    virtual ImageSurface* GetOwnerSurface() { return this; }
    virtual void ReduceMemory();

    // ImageRenderTarget.
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    void FillRect(const Rect& rect, const Color& color, const DrawState& state) override;
    void ClearRect(const Rect& rect) override;
    void ClearStencil() override;
    void DrawLine(float x1, float y1, float x2, float y2, const Color& color, const DrawState& state) override;
    void DrawLines(const std::vector<FPoint>& points, const FRect& clip, const Color& color,
                   const DrawState& state) override;
    void DrawLineAA(float x1, float y1, float x2, float y2, const Color& color, const DrawState& state) override;
    void DrawImage(ImageSurface* surface, float x, float y, const FRect& source, const Color& color,
                   const DrawState& state) override;
    void DrawImageClipped(ImageSurface* surface, float x, float y, const FRect& source, const FRect& clip,
                          const Color& color, const DrawState& state) override;
    void DrawImageMatrix(ImageSurface* surface, float x, float y, const Matrix4& matrix, const FRect& clip,
                         const Color& color, const DrawState& state, const FRect& source) override;
    void DrawTexturedPolygon(ImageSurface* surface, const std::vector<TexturedPoint>& points,
                             const std::vector<uint16_t>& indices, const FRect& clip, float dx, float dy,
                             const Color& color, const DrawState& state) override;
    void FillPolygon(const std::vector<FPoint>& points, const std::vector<uint16_t>& indices, const FRect& clip,
                     float dx, float dy, const Color& color, const DrawState& state) override;
    void DrawImageMasked(ImageSurface* surface, float x, float y, const FRect& source, ImageSurface* second,
                         const FRect& secondSource, const Color& color, const DrawState& state) override;
    void DrawImageMaskedClipped(ImageSurface* surface, float x, float y, const FRect& source, ImageSurface* second,
                                const FRect& secondSource, const FRect& clip, const Color& color,
                                const DrawState& state) override;
    void DrawImageBatch(ImageSurface* surface, const std::vector<ImageDrawCommand>& commands,
                        const DrawState& state) override;
    void DrawImageBatchMasked(ImageSurface* surface, ImageSurface* second,
                              const std::vector<MaskedImageDrawCommand>& commands, const DrawState& state) override;
    void DrawImageMatrixEx(ImageSurface* surface, float x, float y, const Matrix4& matrix, const FRect& clip,
                           const Color& color, const DrawState& state, const FRect& source, int columns,
                           int rows) override;

    void Create(int width, int height);
    void SetBits(const uint32_t* pixels, int width, int height, bool premultiply);
    // Takes the size of a picture that a load of `path` decoded from `files` but holds no pixels:
    // they are decoded again from those same bytes when first needed. Most pictures are not drawn on
    // any one screen, and their pixels were most of the program's memory.
    void SetBitsDecodedLater(int width, int height, bool premultiply, const std::string& path,
                             std::unique_ptr<ImageFileRecord> files);
    bool IsDecodePending() const { return m_decodePending.load(std::memory_order_acquire); }
    uint32_t* GetBits();
    void BitsChanged();
    void InvalidateBits();
    void ReleaseTextures();
    void ReleaseDeviceSurface();
    void PurgeBits();
    void ReleaseDeviceObjects();
    [[nodiscard]] bool CreateDeviceSurface();
    platform::sw3d::Surface* EnsureDeviceSurface();
    void CreateDepthStencil();
    void AttachDeviceSurface(platform::sw3d::Surface* surface);
    void CopyImageInfo(Image& image);
    void SetAtlasPieces(std::vector<AtlasPieceInfo> pieces);
    void Clear();

    // Makes the textures current for drawing the cel under `source` (null: as they are); frees the
    // memory copy afterwards when a purge is pending.
    [[nodiscard]] bool CreateTextures(const FPoint* source);
    // The same for a draw from this surface: textures drawn from since the last device flush are
    // kept by it, as the next frame would only make them again.
    [[nodiscard]] bool CreateTexturesToDraw(const FPoint* source);
    bool RecoverBits();
    TextureData* Textures() const { return m_textures.get(); }
    const std::vector<CompactCel>& CompactCels() const { return m_compactCels; }
    int CompactCelWidth() const { return m_compactCelWidth; }
    int CompactCelHeight() const { return m_compactCelHeight; }
    bool HasMemoryPixels() const { return m_pixels != nullptr; }
    // Whether every pixel's alpha is 255: found once for the pixels a load or change gave (scanned at
    // the first ask, as most pictures loaded are never drawn), so that drawing them can copy.
    bool IsOpaque();
    // The smallest part of `source` (within the buffer) that holds every pixel not 0, empty when there
    // is none: drawn over anything, the rest changes nothing. Found once for each source and the
    // pixels as they are, so that a part drawn again and again blends only what it covers.
    Rect CoveredRect(const Rect& source);
    bool IsPurgePending() const { return m_purgePending; }

    platform::sw3d::Surface* DeviceSurface() const { return m_deviceSurface; }
    platform::sw3d::Surface* DepthStencilSurface() const { return m_depthStencil; }
    bool IsRenderTarget() const { return m_renderTarget; }
    bool IsDeviceOnly() const { return m_deviceOnly; }
    bool IsDeviceNewer() const { return m_deviceNewer; }
    int ChangeCount() const { return m_changeCount; }
    const Matrix4& Projection() const { return m_projection; }
    void SetProjection(const Matrix4& m) { m_projection = m; }
    void SetDeviceOwned(bool owned) { m_deviceOwned = owned; }
    bool IsDeviceOwned() const { return m_deviceOwned; }
    // Set when a device rebuild dropped drawing that lived only on the device; the owner redraws
    // and clears it.
    bool ContentsLost() const { return m_contentsLost; }
    void SetContentsLost(bool lost) { m_contentsLost = lost; }
    // The largest buffer edge accepted: keeps width x height x 4 far from overflowing.
    static constexpr int kMaxDimension = 16384;
    // The most cells a mesh draw of the surface is cut into, along a side and in all; a finer mesh
    // from content is made coarser.
    static constexpr int kMaxMeshSide = 4096;
    static constexpr int64_t kMaxMeshCells = 256 * 256;

    int m_flags = 0;
    std::vector<CelFrame> m_frames;
    std::vector<AtlasPieceInfo> m_atlasPieces;

protected:
    [[nodiscard]] bool ReadBackDevice();
    void DrawLineStrip(const std::vector<FPoint>& points, const FRect* clip, const Color& color,
                       const DrawState& state);
    void DrawTransformed(ImageSurface* surface, float x, float y, const Matrix4& matrix, const FRect* clip,
                         const Color& color, const DrawState& state, const FRect& source, bool centred);

    void SetCompactBits(const uint32_t* pixels, int width, int height, bool premultiply);
    // The pixels a pending decode owes, before anything reads m_pixels.
    void EnsureDecoded();
    void CancelDecode();
    // Once the textures hold a picture that is still as its file gave it, the memory copy goes: the
    // file's bytes decode it again for whoever reads pixels later.
    void DropDecodedPixels();

public:
    // Frees the textures of a picture its file can give again when no frame from `frame` on drew
    // it (a frame: D3DInterface::FrameNumber); true when they went.
    bool ReleaseTexturesUndrawnSince(uint64_t frame);

protected:

    std::unique_ptr<uint32_t[]> m_pixels;
    // The main and the loading thread may both be the first to need a pending picture.
    std::atomic<bool> m_decodePending{false};
    std::mutex m_decodeLock;
    std::string m_decodePath;
    // Kept after the decode, while the pixels are as the files gave them (the change count then).
    std::unique_ptr<ImageFileRecord> m_decodeFiles;
    int m_decodedChange = -1;
    std::unique_ptr<TextureData> m_textures;
    std::vector<CompactCel> m_compactCels;
    int m_compactCelWidth = 0, m_compactCelHeight = 0;
    int m_changeCount = 0;
    int m_opaqueChange = -1;  // the change count m_opaque was found for
    bool m_opaque = false;
    std::mutex m_coveredLock;  // parts are composed on the loading thread too
    int m_coveredChange = -1;  // the change count m_covered was found for
    std::vector<std::pair<Rect, Rect>> m_covered;  // source, covered part
    bool m_purgePending = false;
    std::atomic<bool> m_drawnSinceReduce{false};  // the loading thread may draw too
    std::atomic<uint64_t> m_drawnFrame{0};
    // Drawn from by another thread than the device's, which may be using the textures at any time:
    // they are kept. Set and read under m_decodeLock where textures are released.
    std::atomic<bool> m_drawnOffThread{false};
    platform::sw3d::Surface* m_deviceSurface = nullptr;
    platform::sw3d::SurfaceDesc m_desc;
    platform::sw3d::Format m_format;
    platform::sw3d::Surface* m_depthStencil = nullptr;
    bool m_attached = false;
    bool m_deviceOnly = false;
    bool m_deviceOwned = false;
    bool m_deviceNewer = false;
    bool m_contentsLost = false;
    bool m_meshCutLogged = false;  // as the source of a mesh draw
    Matrix4 m_projection;
    bool m_renderTarget;
};

// A new surface (the caller owns it) holding the decoded file, companion alpha included, with its
// path, name, cel layout, load flags and atlas pieces; null when the file cannot be decoded.
[[nodiscard]] ImageSurface* CreateImageSurfaceFromFile(const std::string& path, const std::wstring& name,
                                                       bool premultiply, int columns, int rows, int loadFlags,
                                                       const std::vector<AtlasPieceInfo>& pieces);

// Frees the vertex and index lists the batch replay keeps between frames (the device flush, the end
// of loading).
void FreeTexturedDrawArrays();
