#pragma once
#include <string>

// The root of every image: a name, the display size and the size of the pixel buffer behind it.
class ImageInterface {
public:
    virtual ~ImageInterface() = default;

    std::wstring m_name;
    int m_width = 0, m_height = 0;
    int m_bufferWidth = 0, m_bufferHeight = 0;
};
