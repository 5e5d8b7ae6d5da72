/*
 * Shows the mouse pointer as a stock shape, as a picture drawn in the tables here, or as an image
 * supplied by the caller. Shapes are made on first use and kept until the end, while at most one
 * image cursor is held and replaced. Both paths make the new cursor current before the old image
 * is freed. Without SDL video, requests do nothing or report failure.
 */
#include <SDL.h>

#include <array>
#include <string_view>

#include "platform/Cursor.h"

namespace platform {
namespace {

// 32 x 32 two-colour pictures: 'X' black, '.' white, anything else transparent.
constexpr std::string_view kHand[] = {
    "", "",
    "          XXX",
    "         X...X",
    "         X...X",
    "         X...X",
    "         X...XXX",
    "         X...X..XXX",
    "         X...X..X..XXX",
    "         X...X..X..X..X",
    "    XXX  X...X..X..X..X",
    "    X..X X............X",
    "    X...XX............X",
    "     X...X............X",
    "      X...............X",
    "      X...............X",
    "       X..............X",
    "       X.............X",
    "        X............X",
    "        X...........X",
    "         X..........X",
    "         X..........X",
    "         XXXXXXXXXXXX",
};

constexpr std::string_view kDragging[] = {
    "", "", "", "", "", "", "",
    "         XXXXXXXXXX",
    "        X..X..X..X.X",
    "        X..X..X..X..X",
    "     XXXX...........X",
    "    X...X...........X",
    "    X...............X",
    "     X..............X",
    "      X.............X",
    "      X............X",
    "       X...........X",
    "        X..........X",
    "        X..........X",
    "        XXXXXXXXXXXX",
};

// Packs the rows into the two bit planes SDL expects, 32 pixels or 4 bytes to a row. Short or
// absent rows stay zero and hence transparent.
template <size_t N>
SDL_Cursor* MakeMonochrome(const std::string_view (&rows)[N], int hotX, int hotY) {
    std::array<Uint8, 32 * 4> data{}, mask{};
    for (size_t y = 0; y < N && y < 32; ++y) {
        for (size_t x = 0; x < rows[y].size() && x < 32; ++x) {
            const char c = rows[y][x];
            // The leftmost pixel is the highest bit. For x = 10, y = 2 this is byte 2 * 4 + 1 = 9
            // and bit 0x80 >> 2 = 0x20.
            const size_t byte = y * 4 + x / 8;
            const Uint8 bit = static_cast<Uint8>(0x80 >> (x % 8));
            // To SDL, mask and data both set means black, mask alone means white, and neither
            // means transparent.
            if (c == 'X' || c == '.') mask[byte] |= bit;
            if (c == 'X') data[byte] |= bit;
        }
    }
    return SDL_CreateCursor(data.data(), mask.data(), 32, 32, hotX, hotY);
}

class SdlCursors final : public Cursors {
public:
    SdlCursors() { m_ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

    ~SdlCursors() override {
        if (!m_ready) return;
        // The default cursor becomes current first, so none of those freed below is still in use.
        // The subsystem goes last, since the cursors belong to it.
        SDL_SetCursor(SDL_GetDefaultCursor());
        for (SDL_Cursor*& c : m_shapes) {
            if (c) SDL_FreeCursor(c);
        }
        if (m_image) SDL_FreeCursor(m_image);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void SetShape(CursorShape shape) override {
        if (!m_ready) return;
        // Hiding leaves the current cursor and any image in place; the next shape or image shows
        // the pointer again.
        if (shape == CursorShape::Hidden) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_Cursor* cursor = Shape(shape);
        SDL_SetCursor(cursor ? cursor : SDL_GetDefaultCursor());
        SDL_ShowCursor(SDL_ENABLE);
        // Comes after SDL_SetCursor, because DropImage keeps an image that is still current.
        DropImage();
    }

    // The previous cursor stays in place on every failure, as nothing is switched until the new
    // one exists.
    bool SetImage(const uint32_t* pixels, int width, int height, int pitchPixels, int hotX, int hotY) override {
        if (!m_ready || !IsUsableCursorImage(pixels, width, height, pitchPixels)) return false;
        // The surface borrows the caller's pixels without copying them. SDL wants the pitch in
        // bytes, so 40 pixels become 160.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                                  pitchPixels * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return false;
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
        // The cursor has its own copy of the picture by now.
        SDL_FreeSurface(surface);
        if (!cursor) return false;
        SDL_SetCursor(cursor);
        SDL_ShowCursor(SDL_ENABLE);
        DropImage();
        // DropImage has already freed the old image, as the new cursor is the current one.
        m_image = cursor;
        return true;
    }

private:
    SDL_Cursor* Shape(CursorShape shape) {
        // A reference, so that the cursor made below is stored in the table. A failed creation
        // leaves null there and is tried again next time.
        SDL_Cursor*& slot = m_shapes[static_cast<size_t>(shape)];
        if (slot) return slot;
        switch (shape) {
            // The hot spot at column 11, row 4 is in the middle of the narrow white strip near the
            // top of the picture.
            case CursorShape::Hand: slot = MakeMonochrome(kHand, 11, 4); break;
            case CursorShape::Dragging: slot = MakeMonochrome(kDragging, 15, 10); break;
            case CursorShape::IBeam: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM); break;
            case CursorShape::No: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO); break;
            case CursorShape::SizeAll: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL); break;
            case CursorShape::SizeNESW: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENESW); break;
            case CursorShape::SizeNS: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS); break;
            case CursorShape::SizeNWSE: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENWSE); break;
            case CursorShape::SizeWE: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE); break;
            default: slot = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW); break;
        }
        return slot;
    }

    // The image cursor is freed only once another cursor is current.
    void DropImage() {
        if (m_image && SDL_GetCursor() != m_image) {
            SDL_FreeCursor(m_image);
            m_image = nullptr;
        }
    }

    bool m_ready = false;
    // Indexed by the shape's value, so no shape may have a value above that of Hidden.
    std::array<SDL_Cursor*, static_cast<size_t>(CursorShape::Hidden) + 1> m_shapes{};
    SDL_Cursor* m_image = nullptr;
};

}  // namespace

std::unique_ptr<Cursors> MakeCursors() { return std::make_unique<SdlCursors>(); }

}  // namespace platform
