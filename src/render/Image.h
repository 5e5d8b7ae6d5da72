#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "data/PropertyTable.h"
#include "render/ImageInterface.h"
#include "core/Matrix4.h"
#include "core/Rect.h"

class ImageSurface;
class ImageChild;

// Image flag word.
enum ImageFlags : int {
    kImageMinSubdivide = 0x01,
    kImageRenderTarget = 0x02,
    kImageSurfaceIsTexture = 0x04,
    kImageCompactCels = 0x08,
    kImagePalette = 0x10,
    kImage32Bit = 0x20,
    kImage16Bit = 0x40,
    kImageRepeat = 0x80,
};

// The handle every drawing call takes: a grid of cels over the pixels of some surface.
class Image : public ImageInterface, public ExtendedPropertyInterface {
public:
    Image() = default;
    ~Image() override = default;

    virtual int GetCelWidth() = 0;
    virtual int GetCelHeight() = 0;
    virtual int GetCelSourceWidth() = 0;
    virtual int GetCelSourceHeight() = 0;
    virtual int GetFlags() = 0;
    virtual bool IsAtlas() { return false; }
    virtual ImageSurface* GetSurface() = 0;
    // Maps a cel to the surface to draw; may move the position, cut the source and adjust a matrix.
    virtual ImageSurface* ResolveCel(int cel, float* x, float* y, FRect* source, Matrix4* matrix) = 0;
    // 32-bit ARGB; 0 outside the cel or when the pixels cannot be read.
    virtual uint32_t GetPixel(int x, int y, int cel) = 0;
    virtual bool CanGetBits() = 0;
    [[nodiscard]] virtual ImageChild* CreateChild() = 0;
    virtual Rect GetCelRect(int column, int row) = 0;
    virtual Rect GetCelRectByIndex(int index) = 0;
    virtual Rect GetCelSourceRect(int column, int row) = 0;
    virtual Rect GetCelSourceRectByIndex(int index) = 0;

    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    // What scripts read of an image, one row a property.
    static std::span<const PropertyRow<Image>> PropertyRows();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Columns and rows come from asset lists unchecked: counts and indexes are worked out in 64 bits,
    // the count saturates, and an index past int reads as -1 (no such cel).
    int CelCount() const {
        return static_cast<int>(std::clamp<int64_t>(int64_t{m_rows} * m_columns, INT_MIN, INT_MAX));
    }
    static int CelIndex(int columns, int column, int row) {
        const int64_t index = int64_t{columns} * row + column;
        return index < INT_MIN || index > INT_MAX ? -1 : static_cast<int>(index);
    }

    std::string m_path;
    bool m_premultiplied = true;
    int m_rows = 1;
    int m_columns = 1;
};
