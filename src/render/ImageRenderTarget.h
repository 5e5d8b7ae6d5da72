/*
 * Declares the drawing calls a destination takes: fills, lines, images drawn plain, clipped or
 * through a matrix, polygons, masks made of two images, and batches. Geometry, colour and
 * DrawState come with each call and the class has no fields, so at this level no call depends on
 * an earlier one. Since none of the methods is pure, a subclass that overrides only part of them
 * still compiles, and a call it leaves out draws nothing and reports nothing.
 */
#pragma once
#include <vector>

#include "core/Color.h"
#include "render/DrawBatchTable.h"
#include "render/DrawState.h"
#include "core/Matrix4.h"
#include "core/Rect.h"

class ImageSurface;

// A point of a textured polygon; a colour of 0 takes the draw colour.
struct TexturedPoint {
    float x = 0, y = 0, u = 0, v = 0;
    // Zero is the default too, so points given only a position and u, v take the draw colour.
    uint32_t color = 0;
};

// Something that can be drawn onto. Every drawing operation does nothing here; the surface that
// lives on the device overrides them.
class ImageRenderTarget {
public:
    // A target that overrides neither size reports 1 by 1, which can still be divided by.
    virtual int GetWidth() { return 1; }
    virtual int GetHeight() { return 1; }
    virtual ~ImageRenderTarget() = default;
    virtual void FillRect(const Rect& rect, const Color& color, const DrawState& state) {}
    virtual void Unused(int, int, int) {}
    virtual void ClearRect(const Rect& rect) {}
    virtual void ClearStencil() {}
    virtual void DrawLine(float x1, float y1, float x2, float y2, const Color& color, const DrawState& state) {}
    virtual void DrawLines(const std::vector<FPoint>& points, const FRect& clip, const Color& color,
                           const DrawState& state) {}
    virtual void DrawLineAA(float x1, float y1, float x2, float y2, const Color& color, const DrawState& state) {}
    // The image is not const: drawing may upload its textures, which changes the surface drawn
    // from.
    virtual void DrawImage(ImageSurface* surface, float x, float y, const FRect& source, const Color& color,
                           const DrawState& state) {}
    virtual void DrawImageClipped(ImageSurface* surface, float x, float y, const FRect& source, const FRect& clip,
                                  const Color& color, const DrawState& state) {}
    virtual void DrawImageMatrix(ImageSurface* surface, float x, float y, const Matrix4& matrix, const FRect& clip,
                                 const Color& color, const DrawState& state, const FRect& source) {}
    // The 16-bit indices can address at most 65536 points in one call; a larger mesh has to be
    // split.
    virtual void DrawTexturedPolygon(ImageSurface* surface, const std::vector<TexturedPoint>& points,
                                     const std::vector<uint16_t>& indices, const FRect& clip, float dx, float dy,
                                     const Color& color, const DrawState& state) {}
    virtual void FillPolygon(const std::vector<FPoint>& points, const std::vector<uint16_t>& indices,
                             const FRect& clip, float dx, float dy, const Color& color, const DrawState& state) {}
    virtual void DrawImageMasked(ImageSurface* surface, float x, float y, const FRect& source, ImageSurface* second,
                                 const FRect& secondSource, const Color& color, const DrawState& state) {}
    virtual void DrawImageMaskedClipped(ImageSurface* surface, float x, float y, const FRect& source,
                                        ImageSurface* second, const FRect& secondSource, const FRect& clip,
                                        const Color& color, const DrawState& state) {}
    // The queued draws of one image (and of it over one second image), in one go.
    virtual void DrawImageBatch(ImageSurface* surface, const std::vector<ImageDrawCommand>& commands,
                                const DrawState& state) {}
    // One DrawState covers the whole list, so commands that need another state go into a call of
    // their own.
    virtual void DrawImageBatchMasked(ImageSurface* surface, ImageSurface* second,
                                      const std::vector<MaskedImageDrawCommand>& commands, const DrawState& state) {}
    virtual void DrawImageMatrixEx(ImageSurface* surface, float x, float y, const Matrix4& matrix, const FRect& clip,
                                   const Color& color, const DrawState& state, const FRect& source, int columns,
                                   int rows) {}
};
