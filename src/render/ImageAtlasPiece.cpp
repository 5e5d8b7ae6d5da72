/*
 * Presents one piece of an atlas as an image of its own. The constructor copies the piece's record
 * and cel size, and later calls translate a cel number of the piece into one of the atlas and let
 * the atlas answer. The atlas is held by bare pointer, so it must outlive the piece.
 */
#include "render/ImageAtlasPiece.h"

#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "render/ImageChild.h"

ImageAtlasPiece::ImageAtlasPiece(int index, ImageSurface* atlas) : m_atlas(atlas) {
    if (index >= 0 && static_cast<size_t>(index) < atlas->m_atlasPieces.size())
        m_info = atlas->m_atlasPieces[static_cast<size_t>(index)];
    m_name = m_info.name;
    m_path = AddTrailingSlash(atlas->m_path) + WideToNarrow(m_info.name);
    m_premultiplied = atlas->m_premultiplied;
    m_columns = m_info.columns;
    m_rows = m_info.rows;
    // The first frame sets the cel size for the whole piece; a piece without frames stays 0 x 0.
    if (!m_info.frames.empty()) {
        m_celWidth = static_cast<int>(m_info.frames[0].width);
        m_celHeight = static_cast<int>(m_info.frames[0].height);
    }
    m_width = m_bufferWidth = m_celWidth;
    m_height = m_bufferHeight = m_celHeight;
}

int ImageAtlasPiece::AtlasCel(int cel) const {
    if (cel < 0 || static_cast<size_t>(cel) >= m_info.frames.size()) return -1;
    // With firstCel 10 and 4 frames, cel 3 becomes 13, while cel 4 was already turned into -1.
    return m_info.firstCel + cel;
}

ImageSurface* ImageAtlasPiece::ResolveCel(int cel, float* x, float* y, FRect* source, Matrix4* matrix) {
    return m_atlas->ResolveCel(AtlasCel(cel), x, y, source, matrix);
}

uint32_t ImageAtlasPiece::GetPixel(int x, int y, int cel) {
    const int c = AtlasCel(cel);
    return c < 0 ? 0 : m_atlas->GetPixel(x, y, c);
}

ImageChild* ImageAtlasPiece::CreateChild() {
    ImageChild* child = m_atlas->CreateChild();
    child->m_columns = m_info.columns;
    child->m_rows = m_info.rows;
    return child;
}

Rect ImageAtlasPiece::GetCelRect(int column, int row) {
    // The piece's own column count applies: column 1, row 2 in a grid of 4 columns is cel 9.
    return m_atlas->GetCelRectByIndex(AtlasCel(CelIndex(m_info.columns, column, row)));
}
Rect ImageAtlasPiece::GetCelRectByIndex(int index) { return m_atlas->GetCelRectByIndex(AtlasCel(index)); }
Rect ImageAtlasPiece::GetCelSourceRect(int column, int row) {
    return m_atlas->GetCelSourceRectByIndex(AtlasCel(CelIndex(m_info.columns, column, row)));
}
Rect ImageAtlasPiece::GetCelSourceRectByIndex(int index) { return m_atlas->GetCelSourceRectByIndex(AtlasCel(index)); }
