#pragma once
#include <memory>
#include <string>

#include "platform/FontFace.h"
#include "render/Font.h"

class DeviceFont;

// A font over an installed face. Metrics come from the face at the asked point size; measuring
// and drawing go through a device font (the face at the cell height with its glyph images), made
// on first use and dropped whenever the device is rebuilt, so a SysFont registers with the
// device layer.
class SysFont : public Font {
public:
    // The largest em, in pixels, a font is made at: a glyph costs its square in memory, and a size
    // from content must not ask for gigabytes.
    static constexpr int kMaxEmPixels = 512;
    // The point size asks for more than kMaxEmPixels (either sign), which the font is cut to.
    static bool IsPastLargestSize(int pointSize);

    // At 96 dots per inch: the point size asks for an em of size x 96 / 72 pixels, at most
    // kMaxEmPixels.
    SysFont(const std::string& face, int pointSize, bool bold, bool italic, bool underline,
            platform::FontFaceSource& faces = platform::SystemFontFaces());
    SysFont(const std::string& face, int pointSize);
    SysFont(const SysFont& other);
    SysFont& operator=(const SysFont&) = delete;
    ~SysFont() override;

    [[nodiscard]] Font* Duplicate() override { return new SysFont(*this); }
    // The widest line, in whole pixels; 0 without a device font. No kerning.
    float GetStringWidth(const std::wstring& text) override;
    // Only onto image surfaces. The text hangs from the top derived from the baseline y and is
    // cut at the clip's right and bottom edges only.
    void DrawString(Graphics* g, float x, float y, const std::wstring& text, const Color& color,
                    const FRect& clip) override;

    // Called by the device layer when the device goes.
    void ReleaseDeviceFont();
    // False when no device font can be had: no device, or no face.
    bool CreateDeviceFont();
    bool HasDeviceFont();

    void SetShadow(bool on) { m_shadow = on; }
    bool HasShadow() const { return m_shadow; }
    const std::string& GetFaceName() const { return m_request.family; }
    bool IsBold() const { return m_request.bold; }
    bool IsItalic() const { return m_request.italic; }
    // The height the face was asked for, as the desktop's font calls take it: negative for an em.
    int GetRequestedHeight() const { return m_request.height; }

private:
    void ReadMetrics();
    bool CreateDeviceFontLocked();  // the device lock held

    platform::FontFaceSource& m_faces;
    platform::FontRequest m_request;
    bool m_shadow = false;
    std::unique_ptr<DeviceFont> m_deviceFont;  // under the device lock
};
