#pragma once
#include "render/ImageSurface.h"

// A surface with its own textures and drawings that reads its geometry and pixels from a parent.
class ImageChild : public ImageSurface {
public:
    explicit ImageChild(Image* parent);

    int GetCelWidth() override { return m_parent->GetCelWidth(); }
    int GetCelHeight() override { return m_parent->GetCelHeight(); }
    int GetCelSourceWidth() override { return m_parent->GetCelSourceWidth(); }
    int GetCelSourceHeight() override { return m_parent->GetCelSourceHeight(); }
    ImageSurface* ResolveCel(int cel, float* x, float* y, FRect* source, Matrix4* matrix) override {
        return m_parent->ResolveCel(cel, x, y, source, matrix);
    }
    uint32_t GetPixel(int x, int y, int cel) override { return m_parent->GetPixel(x, y, cel); }
    bool CanGetBits() override { return m_parent->CanGetBits(); }
    Rect GetCelRect(int column, int row) override { return m_parent->GetCelRect(column, row); }
    Rect GetCelRectByIndex(int index) override { return m_parent->GetCelRectByIndex(index); }
    Rect GetCelSourceRect(int column, int row) override { return m_parent->GetCelSourceRect(column, row); }
    Rect GetCelSourceRectByIndex(int index) override { return m_parent->GetCelSourceRectByIndex(index); }
    ImageSurface* GetOwnerSurface() override { return m_parent->GetSurface(); }
    // Its textures copy the parent's pixels: they go, unless drawn from since the last flush.
    void ReduceMemory() override {
        if (!m_drawnSinceReduce.exchange(false, std::memory_order_relaxed)) ReleaseTextures();
    }

private:
    Image* m_parent;
};
