#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Rect.h"
#include "render/Font.h"

class CharData;
class FontData;
class FontLayer;
class ImageSurface;

// A layer of the font as the current point size, scale and tags select it: the layer's own image,
// or a strip of its glyphs drawn again at the size they are shown at.
class ActiveFontLayer {
public:
    ActiveFontLayer() = default;
    ~ActiveFontLayer();
    // A copy draws from its own copy of an owned strip.
    ActiveFontLayer(const ActiveFontLayer& other);
    ActiveFontLayer& operator=(const ActiveFontLayer& other);
    ActiveFontLayer(ActiveFontLayer&& other) noexcept;
    ActiveFontLayer& operator=(ActiveFontLayer&& other) noexcept;

    // The character's data, null when the layer has none.
    const CharData* Find(char32_t c) const;
    // Where the character's glyph lies in the image: its own, else the space's, else nothing.
    Rect Source(char32_t c) const;
    // Fills the table below from the glyphs; after every change to them.
    void IndexGlyphs();

    const FontLayer* base = nullptr;
    ImageSurface* image = nullptr;
    bool ownsImage = false;
    std::map<char32_t, Rect> glyphs;
    int64_t stripPixels = 0;  // what the owned strip takes from the budget of all fonts
    bool stripCut = false;    // a strip the budgets could not afford: the layer draws unscaled

private:
    Rect LookUpSource(char32_t c) const;

    // Find and Source of the codes below 256, which are nearly all text, without a look-up in a map.
    struct Glyph {
        const CharData* data = nullptr;
        Rect source;
    };
    std::array<Glyph, 256> m_table{};
};

// Where DrawStringEx put one glyph: the index of its character, its position and source size.
struct GlyphPlacement {
    int index = 0;
    float x = 0, y = 0;
    float width = 0, height = 0;
};

// The font of bitmap glyphs a descriptor file describes (FontData). Its layers are chosen by the
// point size and the tags set on the font; layers shown at another size than their own draw from
// a rescaled strip. Copies share the descriptor.
class ImageFont : public Font {
public:
    // What rescaled strips may hold, in pixels (4 bytes each): for one font, and for every font
    // and copy of a font together. Past them a layer draws its own glyphs unscaled.
    static constexpr int64_t kFontStripPixels = int64_t{2048} * 2048;
    static constexpr int64_t kAllFontsStripPixels = 4 * kFontStripPixels;
    static int64_t GetStripPixelsInUse();

    ImageFont(const std::string& path, bool batch, double scale);
    ImageFont(const ImageFont& other);
    ImageFont& operator=(const ImageFont&) = delete;
    ~ImageFont() override;

    float GetStringWidth(const std::wstring& text) override;
    float GetCharWidth(wchar_t c) override { return GetCharWidthKerned(c, 0); }
    float GetCharWidthKerned(wchar_t c, wchar_t previous) override;
    void DrawString(Graphics* g, float x, float y, const std::wstring& text, const Color& color,
                    const FRect& clip) override {
        DrawStringEx(g, x, y, text, color, clip, nullptr, nullptr);
    }
    [[nodiscard]] Font* Duplicate() override { return new ImageFont(*this); }

    virtual void RebuildActiveLayers();
    // x and y are the pen's start on the baseline. The placements and the drawn width are given
    // out when asked for.
    virtual void DrawStringEx(Graphics* g, float x, float y, const std::wstring& text, const Color& color,
                              const FRect& clip, std::vector<GlyphPlacement>* glyphs, int* width);
    // The size, scale and tags take effect at the next measure or draw.
    virtual void SetPointSize(float size);
    virtual float GetPointSize() { return m_pointSize; }
    virtual void SetScale(double scale);
    virtual float GetDefaultPointSize();
    virtual bool AddTag(const std::wstring& tag);
    virtual bool RemoveTag(const std::wstring& tag);
    // Compares as given: the stored tags are upper-cased.
    virtual bool HasTag(const std::wstring& tag);
    // The text of the descriptor's value under `name`; empty when none.
    virtual std::wstring GetDefine(const std::wstring& name);
    virtual void Prepare();

    double GetScale() const { return m_scale; }
    bool IsLoaded() const;
    const FontData* GetFontData() const { return m_data; }
    const std::vector<ActiveFontLayer>& GetActiveLayers() const { return m_activeLayers; }

private:
    // The strip of a layer's glyphs at factor f, within fontRoom pixels and the budget of all fonts.
    void BuildStrip(ActiveFontLayer& active, const FontLayer& layer, double factor, int64_t fontRoom);
    void LogStripCut();  // once per font, when a layer of it draws unscaled

    FontData* m_data;
    float m_pointSize = 0;
    std::vector<std::wstring> m_tags;
    bool m_layersValid = false;
    std::vector<ActiveFontLayer> m_activeLayers;
    double m_scale = 1.0;
    bool m_stripCutLogged = false;
};
