#include "app/ToviAppBase.h"
#include "render/ImageFile.h"
#include "render/ImageSurface.h"

ImageSurface* ToviAppBase::CreateImageFromFile(const std::string& path, const std::wstring& name, bool premultiply,
                                               int columns, int rows, int loadFlags,
                                               const std::vector<AtlasPieceInfo>& pieces) {
    std::unique_ptr<ImageData> decoded = LoadImageData(path, true);
    if (!decoded || !decoded->GetBits()) return nullptr;
    auto* image = new ImageSurface();
    image->m_path = path;
    image->m_name = name;
    image->m_columns = columns;
    image->m_rows = rows;
    image->m_flags |= loadFlags;
    image->SetAtlasPieces(pieces);
    image->SetBits(decoded->GetBits(), decoded->GetWidth(), decoded->GetHeight(), premultiply);
    return image;
}
