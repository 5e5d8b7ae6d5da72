#pragma once
#include "render/ImageSurface.h"

// One named piece of a texture atlas: its own grid of frames inside the atlas's frame list.
class ImageAtlasPiece : public Image {
public:
    // Null-safe: an index outside the atlas's pieces gives an empty piece that draws nothing.
    ImageAtlasPiece(int index, ImageSurface* atlas);

    int GetCelWidth() override { return m_celWidth; }
    int GetCelHeight() override { return m_celHeight; }
    int GetCelSourceWidth() override { return m_celWidth; }
    int GetCelSourceHeight() override { return m_celHeight; }
    int GetFlags() override { return m_atlas->GetFlags(); }
    bool IsAtlas() override { return false; }
    ImageSurface* GetSurface() override { return m_atlas; }
    ImageSurface* ResolveCel(int cel, float* x, float* y, FRect* source, Matrix4* matrix) override;
    uint32_t GetPixel(int x, int y, int cel) override;
    bool CanGetBits() override { return m_atlas->CanGetBits(); }
    [[nodiscard]] ImageChild* CreateChild() override;
    Rect GetCelRect(int column, int row) override;
    Rect GetCelRectByIndex(int index) override;
    Rect GetCelSourceRect(int column, int row) override;
    Rect GetCelSourceRectByIndex(int index) override;

    const AtlasPieceInfo& Info() const { return m_info; }

private:
    // The atlas index of a cel of this piece, or -1 when the cel is not one of the piece's.
    int AtlasCel(int cel) const;

    ImageSurface* m_atlas;
    AtlasPieceInfo m_info;
    int m_celWidth = 0, m_celHeight = 0;
};
