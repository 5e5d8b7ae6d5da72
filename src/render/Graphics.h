#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "render/DrawBatchTable.h"
#include "render/GraphicsState.h"
#include "render/ImageRenderTarget.h"
#include "core/Matrix4.h"

class Font;
class Image;
class ImageSurface;

// Does nothing, 1 x 1: the destination of a Graphics made without one (text measuring).
extern ImageRenderTarget NullRenderTarget;

// The drawing context every widget draws with: a GraphicsState bound to one destination. Positions
// are offset by the translation, cut by the clip, and colours pass through the modulation.
class Graphics : public GraphicsState {
public:
    explicit Graphics(ImageRenderTarget* destination = nullptr);
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics& other);
    virtual ~Graphics();

    ImageRenderTarget* GetDestination() const { return m_destination; }
    const GraphicsState& GetState() const { return *this; }
    void SetState(const GraphicsState& state);

    Font* GetFont() const { return font; }
    void SetFont(Font* f) { font = f; }
    void SetColor(const Color& c) { color = c; }
    void ModulateColor(const Color& c);
    Color GetEffectiveColor(const Color& c) const;
    void SetDrawMode(DrawMode mode);
    DrawMode GetDrawMode() const { return drawState.drawMode; }
    void SetStencilMode(int mode) { drawState.stencilMode = mode; }
    void SetCulling(bool on) { drawState.cull = on; }
    void SetTextureWrap(bool on) { drawState.wrap = on; }
    void SetColorizeImages(bool on) { colorizeImages = on; }
    void SetShader(ShaderProgram* shader);
    void MultiplyMatrix(const Matrix4& m);
    void Translate(float dx, float dy) {
        translateX += dx;
        translateY += dy;
    }
    void SetClipRect(float x, float y, int w, int h);
    void SetClipRectR(const Rect& r) { SetClipRect(float(r.x), float(r.y), r.width, r.height); }
    void ClipRect(float x, float y, int w, int h);
    void ClipRectF(const FRect& r) { ClipRect(r.x, r.y, static_cast<int>(r.width), static_cast<int>(r.height)); }

    void FillRect(int x, int y, int w, int h);
    void FillRectR(const Rect& r) { FillRect(r.x, r.y, r.width, r.height); }
    void ClearRect(int x, int y, int w, int h);
    void ClearRectR(const Rect& r) { ClearRect(r.x, r.y, r.width, r.height); }
    void DrawPolyline(const std::vector<FPoint>& points);
    void DrawRectFrame(int width, int height);

    void DrawImageRegion(ImageSurface* surface, float x, float y, const FRect& source);
    void DrawImage(Image* image, int cel, float x, float y, const FRect& source);
    void DrawImageCel(Image* image, int cel, float x, float y);
    void DrawWholeImage(Image* image, float x, float y);
    void DrawImageCelTransformed(Image* image, int cel, Transform& transform, float x, float y, const FRect& source);
    void DrawImageTransformed(Image* image, Transform& transform, float x, float y);
    void DrawImageRectTransformed(Image* image, const FRect& source, Transform& transform, float x, float y) {
        DrawImageCelTransformed(image, 0, transform, x, y, source);
    }
    void DrawImageStretched(Image* image, const FRect& source, const FRect& dest);
    void DrawImageScaledTo(Image* image, float x, float y, float w, float h);
    void DrawImageMatrix(Image* image, int cel, const Matrix4& matrix, float x, float y, const FRect& source);
    void DrawImageMatrixEx(Image* image, int cel, Transform& transform, float x, float y, const FRect& source,
                           int columns, int rows);
    void DrawImageMasked(Image* image, int cel, const FRect& source, Image* second, int secondCel,
                         const FRect& secondSource, float x, float y);

    // Text in the current font; y is the baseline. Nothing without a font.
    void DrawString(const std::wstring& text, int x, int y);
    // The slice of `length` characters from `start` (to the end when negative or past it), within
    // `width`: justification 0 centres it, 1 aligns it right, anything else left. Drawn when `draw`
    // is set; the result is the slice's width either way.
    int WriteString(const std::wstring& text, int x, int y, int width, int justification, bool draw = true,
                    int start = 0, int length = -1);
    // The text wrapped into the rectangle's width from its top; the rectangle's height is not used.
    // A line spacing of -1 takes the font's. Returns the height of the block; the widest line goes
    // to `widest` when given.
    int WriteWordWrapped(int* widest, const Rect& rect, const std::wstring& text, int lineSpacing,
                         int justification);
    // The same with y the baseline of the first line.
    int WriteWordWrappedAt(int x, int y, const std::wstring& text, int width, int justification,
                           int* widest = nullptr);

    // Deferred drawing: while batching is on, image draws wait in a table and reach the destination
    // grouped by batch layer, draw mode and image, one call per image.
    void SetBatching(bool on);
    bool IsBatching() const { return batching; }
    // Later draws go to a later layer and replay above earlier ones. The sum stops at the ends of
    // the range: a widget at the top z-order (the pause overlay) still draws text in layers.
    void AddBatchLayer(int32_t delta) {
        batchLayer = int32_t(std::clamp<int64_t>(int64_t{batchLayer} + delta, INT32_MIN, INT32_MAX));
    }
    void FlushBatch();

    // An offscreen layer: everything drawn while it is open goes into a scratch surface of the
    // destination's size, composed back onto the destination in one draw when it ends.
    void SetOffscreenLayer(bool on);
    // A cleared scratch surface of the destination's size; goes back through ReleaseScratchSurface.
    [[nodiscard]] ImageSurface* AcquireTargetSizedSurface();

    // Draws through the application's blend shader for the current draw mode, over a copy of the
    // destination behind the image; nothing without such a shader.
    void DrawImageBlended(const FRect& source, Image* image, float x, float y, int cel);
    void DrawImageTransformedBlended(Image* image, Transform& transform, int cel, const FRect& source, float centreX,
                                     float centreY);

private:
    Color Tint() const { return GetEffectiveColor(colorizeImages ? color : Color::White); }
    void QueueImage(ImageSurface* surface, float x, float y, const FRect& source);
    // Whether a matrix draw at (x, y) may wait in the table: it cannot be cut by the clip.
    bool CanQueueMatrixDraw(const Matrix4& matrix, float x, float y, const FRect& source) const;

    ImageRenderTarget* m_destination;
    ImageRenderTarget* m_savedDestination = nullptr;  // set only in the Graphics that opened the layer
    ImageSurface* m_layerSurface = nullptr;
    DrawBatchTable m_batch;
};

// The word wrapper's output of one line: `length` characters from `start`, cut at the string's
// end; -1, drawing nothing, when no character is left.
int WriteLineSlice(int length, int stringLength, int start, Graphics& g, const std::wstring& text, int x, int y,
                   int width, int justification);
// The height `text` takes wrapped in `font` at `width`, measured without drawing anywhere.
int GetWordWrappedHeight(Font* font, int width, const std::wstring& text, int* widest = nullptr);
