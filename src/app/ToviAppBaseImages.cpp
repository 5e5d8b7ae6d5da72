#include "app/ToviAppBase.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"

ImageSurface* ToviAppBase::CreateImageFromFile(const std::string& path, const std::wstring& name, bool premultiply,
                                               int columns, int rows, int loadFlags,
                                               const std::vector<AtlasPieceInfo>& pieces) {
    return CreateImageSurfaceFromFile(path, name, premultiply, columns, rows, loadFlags, pieces);
}

ImageSurface* ToviAppBase::CopyImageToNewSurface(Image* image) {
    if (!image) return nullptr;
    auto* copy = new ImageSurface();
    copy->Create(image->GetWidth(), image->GetHeight());
    // The pixels arrive as the source holds them (copy mode), so the copy must be drawn the same way.
    if (ImageSurface* source = image->GetSurface()) copy->m_premultiplied = source->m_premultiplied;
    Graphics g(copy);
    g.SetDrawMode(DrawMode::Copy);
    g.DrawWholeImage(image, 0, 0);
    return copy;
}
