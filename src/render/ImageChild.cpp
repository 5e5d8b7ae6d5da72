/*
 * Creates a child surface with its parent's size, flags, grid and premultiplied state, copied once
 * at construction.
 */
#include "render/ImageChild.h"

ImageChild::ImageChild(Image* parent) : ImageSurface(false), m_parent(parent) {
    m_name = parent->m_name + L"____CHILD";
    Create(parent->GetWidth(), parent->GetHeight());
    m_flags = parent->GetFlags();
    m_premultiplied = parent->m_premultiplied;
    m_columns = parent->m_columns;
    m_rows = parent->m_rows;
}
