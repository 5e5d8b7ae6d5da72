#pragma once
#include <cstdint>
#include <vector>

#include "platform/sw3d/Device.h"
#include "platform/sw3d/Texture.h"
#include "core/Rect.h"

class Image;
class ImageSurface;

// Devices limit texture sizes and some take only powers of two, so a surface is drawn from a grid of
// texture pieces. The last column and row may be smaller than the ordinary piece.
class TextureData {
public:
    struct Piece {
        platform::sw3d::Texture* texture = nullptr;
        int width = 0, height = 0;
    };

    explicit TextureData(ImageSurface* surface) : m_surface(surface) {}
    ~TextureData() { ReleasePieces(); }
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;

    void Layout(int width, int height);
    // Makes the pieces current; false only when creating a texture failed.
    [[nodiscard]] bool CreateTextures(ImageSurface* surface, platform::sw3d::Device* device, const FPoint* source);
    // The piece under image point (x, y): the span of w x h that fits in it and its texture corners.
    platform::sw3d::Texture* GetPieceAt(float x, float y, float* w, float* h, float* uL, float* vT, float* uR,
                                        float* vB, int* index = nullptr) const;
    void ReleasePieces();
    void CopyImageToTexture(platform::sw3d::Texture* texture, int x, int y, int width, int height,
                            platform::sw3d::Format format);

    const std::vector<Piece>& Pieces() const { return m_pieces; }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    int PieceWidth() const { return m_pieceWidth; }
    int PieceHeight() const { return m_pieceHeight; }
    int Memory() const { return m_memory; }
    float ScaleX() const { return m_scaleX; }
    float ScaleY() const { return m_scaleY; }
    const Rect& Region() const { return m_region; }
    int ChangeCount() const { return m_changeCount; }
    platform::sw3d::Format Format() const { return m_format; }

private:
    void CopyFromDevice(platform::sw3d::Device* device, Piece& piece, int x, int y);

    std::vector<Piece> m_pieces;
    Rect m_region;
    int m_columns = 0, m_rows = 0;
    int m_pieceWidth = 64, m_pieceHeight = 64;
    int m_changeCount = -1;
    int m_memory = 0;
    float m_scaleX = 1, m_scaleY = 1;
    platform::sw3d::Format m_format = platform::sw3d::kFormatUnknown;
    int m_flags = 0;
    ImageSurface* m_surface;
};

int NextPowerOfTwo(int n);
void GetTexturePieceSize(int* width, int* height, bool remainder, bool powerOfTwo, int flags);
// Makes the image's textures current before a draw.
[[nodiscard]] bool CreateImageTexture(Image* image);
