#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/DescParser.h"
#include "render/Font.h"

class FontData;
class ImageSurface;

// One character of a layer: where its glyph lies in the layer's image, how it sits on the pen,
// its advance and kerning.
class CharData {
public:
    virtual ~CharData() = default;

    float x = 0, y = 0, width = 0, height = 0;  // glyph rectangle, whole numbers
    float offsetX = 0, offsetY = 0;
    std::map<char32_t, float> kerning;  // by the character that follows
    float advance = 0;
    float order = 0;  // added to the layer's base order
};

// A set of glyphs drawn together: one image, its characters, the point sizes and tags it serves.
class FontLayer {
public:
    explicit FontLayer(FontData* owner) : owner(owner) {}
    virtual ~FontLayer() = default;
    FontLayer(const FontLayer&) = default;
    FontLayer& operator=(const FontLayer&) = default;

    const CharData* Find(char32_t c) const {
        const auto it = characters.find(c);
        return it == characters.end() ? nullptr : &it->second;
    }

    FontData* owner;
    std::vector<std::wstring> requiredTags;  // upper-cased
    std::vector<std::wstring> excludedTags;  // upper-cased
    std::map<char32_t, CharData> characters;
    ImageSurface* image = nullptr;  // the asset registry's
    int drawMode = -1;              // -1: the caller's
    int offsetX = 0, offsetY = 0;
    float spacing = 0;  // added to every advance that has a character after it
    float minPointSize = -1, maxPointSize = -1;
    float pointSize = 0;  // 0: drawn at its own size at any point size
    float ascent = 0, ascentPadding = 0, height = 0;
    float imageMapHeight = 0;
    float lineSpacingOffset = 0;
    int baseOrder = 0;
};

// The font a descriptor file describes: layers, character map and default point size. Shared,
// counted, by every copy of an image font.
class FontData : public DescParser {
public:
    explicit FontData(bool batch);
    ~FontData() override;

    void AddRef() { ++m_refCount; }
    // Deletes the object at 0.
    void Release();

    // True when the whole file was read without an error.
    bool Load(const std::string& path);
    bool IsLoaded() const { return m_loaded; }
    bool IsBatching() const { return m_batch; }
    float GetDefaultPointSize() const { return m_defaultPointSize; }
    // Codes below 256 go through the map; the others stay as they are.
    char32_t MapChar(wchar_t c) const {
        const char32_t code = CodePoint(c);
        return code < m_charMap.size() ? m_charMap[code] : code;
    }
    const std::vector<std::unique_ptr<FontLayer>>& Layers() const { return m_layers; }
    FontLayer* FindLayer(const std::wstring& name) const;  // any case
    const std::string& GetPath() const { return m_path; }

    // Shows caption + message, with the line and the command when known, through the parser
    // error handler; false, so that a command can return it.
    virtual bool Error(const std::wstring& message);

protected:
    bool HandleCommand(const ListDataElement& command) override;

private:
    using Params = std::vector<std::unique_ptr<DataElement>>;
    using Command = bool (FontData::*)(const Params&);

    bool Define(const Params& p);
    bool CreateHorzSpanRectList(const Params& p);
    bool SetDefaultPointSize(const Params& p);
    bool SetCharMap(const Params& p);
    bool CreateLayer(const Params& p);
    bool CreateLayerFrom(const Params& p);
    bool LayerRequireTags(const Params& p);
    bool LayerExcludeTags(const Params& p);
    bool LayerPointRange(const Params& p);
    bool LayerSetPointSize(const Params& p);
    bool LayerSetImage(const Params& p);
    bool LayerSetDrawMode(const Params& p);
    bool LayerSetHeight(const Params& p);
    bool LayerSetAscent(const Params& p);
    bool LayerSetAscentPadding(const Params& p);
    bool LayerSetLineSpacingOffset(const Params& p);
    bool LayerSetOffset(const Params& p);
    bool LayerSetCharWidths(const Params& p);
    bool LayerSetSpacing(const Params& p);
    bool LayerSetImageMap(const Params& p);
    bool LayerSetCharOffsets(const Params& p);
    bool LayerSetKerningPairs(const Params& p);
    bool LayerSetBaseOrder(const Params& p);
    bool LayerSetCharOrders(const Params& p);

    // Parameter readers; each reports "Invalid Parameter Type" (or "Undefined Layer") itself.
    bool LayerParam(const DataElement* value, FontLayer*& layer);
    bool FloatParam(const DataElement* value, float& out);
    bool IntParam(const DataElement* value, int& out);
    bool NameParam(const DataElement* value, std::wstring& out);
    bool StringListParam(const DataElement* value, std::vector<std::wstring>& out);
    bool FloatListParam(const DataElement* value, std::vector<float>& out);
    // A list whose items are lists of exactly `width` numbers; an item of another shape is left
    // empty in `out` (the caller reports it after applying the others).
    bool NumberRowsParam(const DataElement* value, size_t width, std::vector<std::vector<float>>& out);
    bool SetLayerFloat(const Params& p, float FontLayer::*field);
    // Characters (one-character strings) with a value each; entries of the wrong form are reported
    // after the others are applied.
    template <class Value, class Apply>
    bool ForEachChar(const std::vector<std::wstring>& chars, const std::vector<Value>& values, Apply apply);

    // Copies are made on the loading thread while the main thread may drop others.
    std::atomic<int> m_refCount{0};
    bool m_loaded = false;
    bool m_batch;
    float m_defaultPointSize = 0;
    std::array<char32_t, 256> m_charMap;
    std::vector<std::unique_ptr<FontLayer>> m_layers;
    std::map<std::wstring, FontLayer*> m_layerMap;  // by upper-cased name
    std::string m_path;
    std::wstring m_caption;
    std::wstring m_commandText;  // the command being run, for error reports
};
