#include "render/ImageFile.h"
#include "render/ImageSurface.h"

ImageSurface* CreateImageSurfaceFromFile(const std::string& path, const std::wstring& name, bool premultiply,
                                         int columns, int rows, int loadFlags,
                                         const std::vector<AtlasPieceInfo>& pieces) {
    std::unique_ptr<ImageData> decoded = LoadImageData(path, true);
    if (!decoded || !decoded->GetBits()) return nullptr;
    auto image = std::make_unique<ImageSurface>();
    image->m_path = path;
    image->m_name = name;
    // A list entry with "cols" or "rows" of 0 or less would leave the image without a cel to draw.
    image->m_columns = columns > 0 ? columns : 1;
    image->m_rows = rows > 0 ? rows : 1;
    image->m_flags |= loadFlags;
    if (!pieces.empty()) image->SetAtlasPieces(pieces);
    image->SetBits(decoded->GetBits(), decoded->GetWidth(), decoded->GetHeight(), premultiply);
    return image.release();
}
