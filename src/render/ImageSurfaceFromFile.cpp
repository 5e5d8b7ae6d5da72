#include "render/ImageSurface.h"

#include <algorithm>

#include "render/ImageFile.h"

ImageSurface* CreateImageSurfaceFromFile(const std::string& path, const std::wstring& name, bool premultiply,
                                         int columns, int rows, int loadFlags,
                                         const std::vector<AtlasPieceInfo>& pieces) {
    auto files = std::make_unique<ImageFileRecord>();
    std::unique_ptr<ImageData> decoded = LoadImageData(
        path, true, [&files](const std::string& file, std::vector<uint8_t>& bytes) { return files->Read(file, bytes); });
    if (!decoded || !decoded->GetBits()) return nullptr;
    auto image = std::make_unique<ImageSurface>();
    image->m_path = path;
    image->m_name = name;
    // The list's "cols" and "rows" are taken as far as they make sense: at least one cel, and no
    // cel narrower or lower than a pixel (which would also let the cel count overflow).
    image->m_columns = std::clamp(columns, 1, std::max(1, decoded->GetWidth()));
    image->m_rows = std::clamp(rows, 1, std::max(1, decoded->GetHeight()));
    image->m_flags |= loadFlags;
    if (!pieces.empty()) image->SetAtlasPieces(pieces);
    // Decoded here all the same: a file that does not decode gives no image, as it always did. Cels
    // kept compact are made from the pixels now.
    if (image->m_flags & kImageCompactCels)
        image->SetBits(decoded->GetBits(), decoded->GetWidth(), decoded->GetHeight(), premultiply);
    else
        image->SetBitsDecodedLater(decoded->GetWidth(), decoded->GetHeight(), premultiply, path, std::move(files));
    return image.release();
}
