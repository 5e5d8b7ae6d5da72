/*
 * Runs the commands of a font descriptor and builds from them the layers, character data and named
 * values that a font is made of. Load sets up the path and error caption before reading;
 * HandleCommand then finds a command by name, checks its parameter count and calls the matching
 * member. Those members convert their parameters through the shared Param helpers, which report
 * through Error and return false. Order in the descriptor matters: a layer must be created before
 * a command names it, and needs its image before its image map.
 */
#include "render/FontData.h"

#include <cmath>
#include <climits>
#include <cstdio>

#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "data/Parser.h"
#include "render/Image.h"
#include "render/ImageSurface.h"

namespace {

const std::wstring kInvalidParameterType = L"Invalid Parameter Type";

// The cast is unchecked: callers must have ruled out a list first.
const std::wstring& TextOf(const DataElement* value) { return static_cast<const SingleDataElement*>(value)->m_string; }

// Whole numbers from file values: NaN and values past int are refused rather than converted.
bool TruncToInt(double value, int& out) {
    // Written as a negated in-range test because comparisons with NaN are false. The upper bound
    // is exclusive: 2147483647.5 passes and truncates to the largest int, while 2147483648 is
    // refused.
    if (!(value >= -2147483648.0 && value < 2147483648.0)) return false;
    out = static_cast<int>(value);
    return true;
}

// Fractions are dropped towards zero, so -3.9 gives -3. Values out of range stick at the nearest
// int limit, and NaN, being neither above nor below zero, gives 0.
int ClampToInt(float value) {
    int out = 0;
    if (TruncToInt(value, out)) return out;
    return value > 0 ? INT_MAX : (value < 0 ? INT_MIN : 0);
}

// %g keeps six significant digits and drops trailing zeros, so 12.50 becomes "12.5" and 1234567
// becomes "1.23457e+06".
std::wstring FormatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return NarrowToWide(text);
}

}  // namespace

FontData::FontData(bool batch) : m_batch(batch) {
    // Each code maps to itself until SetCharMap changes it.
    for (size_t i = 0; i < m_charMap.size(); ++i) m_charMap[i] = static_cast<char32_t>(i);
}

FontData::~FontData() = default;

// Drops one reference; the last one destroys the object, so the caller must not touch it
// afterwards. It has to have been made with new.
void FontData::Release() {
    if (--m_refCount <= 0) delete this;
}

bool FontData::Load(const std::string& path) {
    // Both members are needed while the descriptor is being read: LayerSetImage finds image files
    // relative to m_path, and Error puts m_caption before its messages.
    m_path = path;
    m_caption = L"Font Descriptor Error in " + NarrowToWide(path) + L"\r\n";
    m_loaded = LoadDescriptor(path);
    // Error quotes the command text whenever there is any, so leaving it would tie a later error
    // to the last command read.
    m_commandText.clear();
    return m_loaded;
}

// Names are stored in upper case, which makes the lookup ignore case. The pointer is borrowed:
// m_layers owns the layer.
FontLayer* FontData::FindLayer(const std::wstring& name) const {
    const auto it = m_layerMap.find(ToUpperWide(name));
    return it == m_layerMap.end() ? nullptr : it->second;
}

// Returns false in every case, so that a failing command can report and leave in one statement.
bool FontData::Error(const std::wstring& message) {
    std::wstring text = m_caption + message;
    if (!m_commandText.empty())
        text += L" on Line " + std::to_wstring(GetLineNumber()) + L":\r\n\r\n" + m_commandText;
    // The player sees it as the reader's own errors: through the parser error handler.
    ReportParserError(text);
    return false;
}

// The command must have at least one element, the first being plain text. A false result does not
// mean nothing changed: several list commands store their good entries before reporting a bad one.
bool FontData::HandleCommand(const ListDataElement& command) {
    struct Entry {
        size_t parameters;
        Command run;
    };
    // Built once, on the first call. Keys are in upper case to match the converted command name,
    // and the counts leave out the name itself.
    static const std::map<std::wstring, Entry> kCommands = {
        {L"DEFINE", {2, &FontData::Define}},
        {L"CREATEHORZSPANRECTLIST", {3, &FontData::CreateHorzSpanRectList}},
        {L"SETDEFAULTPOINTSIZE", {1, &FontData::SetDefaultPointSize}},
        {L"SETCHARMAP", {2, &FontData::SetCharMap}},
        {L"CREATELAYER", {1, &FontData::CreateLayer}},
        {L"CREATELAYERFROM", {2, &FontData::CreateLayerFrom}},
        {L"LAYERREQUIRETAGS", {2, &FontData::LayerRequireTags}},
        {L"LAYEREXCLUDETAGS", {2, &FontData::LayerExcludeTags}},
        {L"LAYERPOINTRANGE", {3, &FontData::LayerPointRange}},
        {L"LAYERSETPOINTSIZE", {2, &FontData::LayerSetPointSize}},
        {L"LAYERSETIMAGE", {2, &FontData::LayerSetImage}},
        {L"LAYERSETDRAWMODE", {2, &FontData::LayerSetDrawMode}},
        {L"LAYERSETHEIGHT", {2, &FontData::LayerSetHeight}},
        {L"LAYERSETASCENT", {2, &FontData::LayerSetAscent}},
        {L"LAYERSETASCENTPADDING", {2, &FontData::LayerSetAscentPadding}},
        {L"LAYERSETLINESPACINGOFFSET", {2, &FontData::LayerSetLineSpacingOffset}},
        {L"LAYERSETOFFSET", {2, &FontData::LayerSetOffset}},
        {L"LAYERSETCHARWIDTHS", {3, &FontData::LayerSetCharWidths}},
        {L"LAYERSETSPACING", {2, &FontData::LayerSetSpacing}},
        {L"LAYERSETIMAGEMAP", {3, &FontData::LayerSetImageMap}},
        {L"LAYERSETCHAROFFSETS", {3, &FontData::LayerSetCharOffsets}},
        {L"LAYERSETKERNINGPAIRS", {3, &FontData::LayerSetKerningPairs}},
        {L"LAYERSETBASEORDER", {2, &FontData::LayerSetBaseOrder}},
        {L"LAYERSETCHARORDERS", {3, &FontData::LayerSetCharOrders}},
    };
    // The reader has already let go of the command's text: the report shows it rebuilt from its
    // values.
    m_commandText.clear();
    for (const auto& element : command.m_elements) {
        if (!m_commandText.empty()) m_commandText += L' ';
        m_commandText += DataToString(element.get());
    }
    const auto it = kCommands.find(ToUpperWide(TextOf(command.m_elements[0].get())));
    if (it == kCommands.end()) return Error(L"Unknown Command");
    // The extra one is the command's name: LAYERSETOFFSET takes 2 parameters and so needs 3
    // elements. This check lets the handlers index p[1] onwards without testing the size.
    if (command.m_elements.size() != it->second.parameters + 1) return Error(L"Invalid Number of Parameters");
    return (this->*it->second.run)(command.m_elements);
}

bool FontData::LayerParam(const DataElement* value, FontLayer*& layer) {
    // A list cannot name a layer; it is handled like an unknown name, which also keeps it away
    // from TextOf.
    layer = value->IsList() ? nullptr : FindLayer(TextOf(value));
    return layer ? true : Error(L"Undefined Layer");
}

// Goes through text before parsing the number, and both steps fail with the same message.
bool FontData::FloatParam(const DataElement* value, float& out) {
    std::wstring text;
    if (!DataToStringValue(value, text) || !ParseFloatWide(text, out)) return Error(kInvalidParameterType);
    return true;
}

bool FontData::IntParam(const DataElement* value, int& out) {
    std::wstring text;
    if (!DataToStringValue(value, text) || !ParseIntWide(text, out)) return Error(kInvalidParameterType);
    return true;
}

// Names a define. Lists and immediate values are refused, and the upper-case form makes
// definitions that differ only in case share one entry.
bool FontData::NameParam(const DataElement* value, std::wstring& out) {
    if (value->IsList() || IsImmediate(TextOf(value))) return Error(kInvalidParameterType);
    out = ToUpperWide(TextOf(value));
    return true;
}

bool FontData::StringListParam(const DataElement* value, std::vector<std::wstring>& out) {
    return DataToStringVector(value, out) ? true : Error(kInvalidParameterType);
}

bool FontData::FloatListParam(const DataElement* value, std::vector<float>& out) {
    return DataToFloatVector(value, out) ? true : Error(kInvalidParameterType);
}

// Gives one row per list item, in order. An item that is not exactly width numbers leaves an empty
// row rather than being dropped, so rows stay lined up with the caller's character list. With
// width 4, the items (0, 0, 8, 12) and (8, 0, 8) give one full row and one empty; callers treat
// the empty one as a wrong entry.
bool FontData::NumberRowsParam(const DataElement* value, size_t width, std::vector<std::vector<float>>& out) {
    ListDataElement list;
    if (!DataToList(value, list)) return Error(kInvalidParameterType);
    out.assign(list.m_elements.size(), {});
    for (size_t i = 0; i < list.m_elements.size(); ++i) {
        const DataElement* item = list.m_elements[i].get();
        if (!item->IsList()) continue;
        const auto& numbers = static_cast<const ListDataElement*>(item)->m_elements;
        if (numbers.size() != width) continue;
        std::vector<float> row(width);
        bool ok = true;
        // Already dereferenced: every item is a literal.
        for (size_t k = 0; k < width && ok; ++k)
            ok = !numbers[k]->IsList() && ParseFloatWide(TextOf(numbers[k].get()), row[k]);
        if (ok) out[i] = std::move(row);
    }
    return true;
}

// Pairs each character with the value at the same index. Unequal lists are refused before anything
// is applied, but a bad entry does not stop the loop: the good ones still take effect and one
// error is reported at the end. Strings that are not exactly one wchar_t long never reach apply,
// which includes surrogate pairs where wchar_t has 16 bits.
template <class Value, class Apply>
bool FontData::ForEachChar(const std::vector<std::wstring>& chars, const std::vector<Value>& values, Apply apply) {
    if (chars.size() != values.size()) return Error(L"List Size Mismatch");
    bool wrongEntry = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].size() != 1 || !apply(CodePoint(chars[i][0]), values[i])) wrongEntry = true;
    }
    return wrongEntry ? Error(kInvalidParameterType) : true;
}

// Stores a value under a name, replacing an earlier definition. References are resolved now, not
// at use, so redefining a source name later leaves this entry as it is.
bool FontData::Define(const Params& p) {
    std::wstring name;
    if (!NameParam(p[1].get(), name)) return false;
    const DataElement* value = p[2].get();
    if (value->IsList()) {
        auto list = std::make_unique<ListDataElement>();
        // A name that is not defined leaves the table as it was; the reader reports it.
        if (!DereferenceList(*static_cast<const ListDataElement*>(value), *list)) return true;
        m_defines[name] = std::move(list);
    } else if (DataElement* defined = GetDefine(TextOf(value))) {
        // Duplicated because each entry owns its element; an alias must survive the replacement of
        // the name it was copied from.
        m_defines[name] = defined->Duplicate();
    } else {
        m_defines[name] = value->Duplicate();
    }
    return true;
}

// Cuts a strip into side-by-side rectangles, one per width, and defines them as a list that
// LayerSetImageMap can take.
bool FontData::CreateHorzSpanRectList(const Params& p) {
    std::wstring name;
    std::vector<float> rect, widths;
    if (!NameParam(p[1].get(), name) || !FloatListParam(p[2].get(), rect) || !FloatListParam(p[3].get(), widths))
        return false;
    if (rect.size() != 4) return Error(kInvalidParameterType);
    auto list = std::make_unique<ListDataElement>();
    double offset = 0;
    for (float width : widths) {
        auto item = std::make_unique<ListDataElement>();
        // Stored as text, the form in which NumberRowsParam parses its numbers.
        for (double number : {double(rect[0] + float(offset)), double(rect[1]), double(width), double(rect[3])})
            item->m_elements.push_back(std::make_unique<SingleDataElement>(FormatNumber(number)));
        list->m_elements.push_back(std::move(item));
        // The running offset is cut to a whole number after each step. A strip starting at x 10
        // with widths 5, 7.5 and 6 gives x 10, 15 and 22, as 12.5 becomes 12; the widths keep
        // their fractions.
        offset = std::trunc(offset + width);
    }
    m_defines[name] = std::move(list);
    return true;
}

bool FontData::SetDefaultPointSize(const Params& p) {
    float size = 0;
    if (!FloatParam(p[1].get(), size)) return false;
    m_defaultPointSize = size;
    return true;
}

bool FontData::SetCharMap(const Params& p) {
    std::vector<std::wstring> from, to;
    if (!StringListParam(p[1].get(), from) || !StringListParam(p[2].get(), to)) return false;
    if (from.size() != to.size()) return Error(L"List Size Mismatch");
    bool wrongEntry = false;
    for (size_t i = 0; i < from.size(); ++i) {
        // The map has 256 entries: a character past them is refused, not cut to its low byte
        // (which would remap some other letter).
        if (from[i].size() != 1 || to[i].size() != 1 || CodePoint(from[i][0]) >= m_charMap.size() ||
            CodePoint(to[i][0]) >= m_charMap.size()) {
            wrongEntry = true;
            continue;
        }
        // Entries are written directly and do not chain: mapping a to b and then b to c leaves a
        // at b. If a character is listed twice, the last mapping wins.
        m_charMap[CodePoint(from[i][0])] = CodePoint(to[i][0]);
    }
    return wrongEntry ? Error(kInvalidParameterType) : true;
}

bool FontData::CreateLayer(const Params& p) {
    if (p[1]->IsList()) return Error(kInvalidParameterType);
    const std::wstring name = ToUpperWide(TextOf(p[1].get()));
    if (m_layerMap.count(name)) return Error(L"Layer Already Exists");
    m_layers.push_back(std::make_unique<FontLayer>(this));
    // The map borrows what m_layers owns. Growing the vector moves the unique_ptrs but not the
    // layers, so these pointers stay good.
    m_layerMap[name] = m_layers.back().get();
    return true;
}

// The new layer starts as a copy of the source at this point in the descriptor. The source is
// looked up first, so an undefined one is reported even when the new name is also taken.
bool FontData::CreateLayerFrom(const Params& p) {
    if (p[1]->IsList()) return Error(kInvalidParameterType);
    const std::wstring name = ToUpperWide(TextOf(p[1].get()));
    FontLayer* source = nullptr;
    if (!LayerParam(p[2].get(), source)) return false;
    if (m_layerMap.count(name)) return Error(L"Layer Already Exists");
    m_layers.push_back(std::make_unique<FontLayer>(*source));
    m_layerMap[name] = m_layers.back().get();
    return true;
}

bool FontData::LayerRequireTags(const Params& p) {
    FontLayer* layer = nullptr;
    std::vector<std::wstring> tags;
    if (!LayerParam(p[1].get(), layer) || !StringListParam(p[2].get(), tags)) return false;
    // Tags are appended, so repeating the command adds to the list instead of replacing it.
    // LayerExcludeTags works the same way.
    for (const std::wstring& tag : tags) layer->requiredTags.push_back(ToUpperWide(tag));
    return true;
}

bool FontData::LayerExcludeTags(const Params& p) {
    FontLayer* layer = nullptr;
    std::vector<std::wstring> tags;
    if (!LayerParam(p[1].get(), layer) || !StringListParam(p[2].get(), tags)) return false;
    for (const std::wstring& tag : tags) layer->excludedTags.push_back(ToUpperWide(tag));
    return true;
}

bool FontData::LayerPointRange(const Params& p) {
    FontLayer* layer = nullptr;
    float low = 0, high = 0;
    // Both numbers are read before either is stored, so a bad second one leaves the old range
    // whole.
    if (!LayerParam(p[1].get(), layer) || !FloatParam(p[2].get(), low) || !FloatParam(p[3].get(), high)) return false;
    layer->minPointSize = low;
    layer->maxPointSize = high;
    return true;
}

// Shared body of the one-number layer commands below; the member pointer says which field to
// write, and only after both parameters have passed.
bool FontData::SetLayerFloat(const Params& p, float FontLayer::*field) {
    FontLayer* layer = nullptr;
    float value = 0;
    if (!LayerParam(p[1].get(), layer) || !FloatParam(p[2].get(), value)) return false;
    layer->*field = value;
    return true;
}

bool FontData::LayerSetPointSize(const Params& p) { return SetLayerFloat(p, &FontLayer::pointSize); }
bool FontData::LayerSetHeight(const Params& p) { return SetLayerFloat(p, &FontLayer::height); }
bool FontData::LayerSetAscent(const Params& p) { return SetLayerFloat(p, &FontLayer::ascent); }
bool FontData::LayerSetAscentPadding(const Params& p) { return SetLayerFloat(p, &FontLayer::ascentPadding); }
bool FontData::LayerSetLineSpacingOffset(const Params& p) { return SetLayerFloat(p, &FontLayer::lineSpacingOffset); }
bool FontData::LayerSetSpacing(const Params& p) { return SetLayerFloat(p, &FontLayer::spacing); }

bool FontData::LayerSetImage(const Params& p) {
    FontLayer* layer = nullptr;
    if (!LayerParam(p[1].get(), layer)) return false;
    std::wstring file;
    if (!DataToStringValue(p[2].get(), file)) return Error(kInvalidParameterType);
    // Image names are relative to the descriptor's folder. The separator is kept, so
    // "fonts/main.txt" with "glyphs" gives "fonts/glyphs"; a path without a slash adds no prefix.
    const size_t slash = m_path.find_last_of("/\\");
    const std::string path = (slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1)) +
                             WideToNarrow(file);
    Image* image = AssetManager::GetOrLoadImage(NarrowToWide(path), path);
    // An image that cannot be had is not an error here: the layer's image becomes null, and a
    // later LayerSetImageMap reports it.
    layer->image = image ? image->GetSurface() : nullptr;
    if (layer->image && m_batch) layer->image->m_flags |= kImageMinSubdivide;
    return true;
}

bool FontData::LayerSetDrawMode(const Params& p) {
    FontLayer* layer = nullptr;
    int mode = 0;
    if (!LayerParam(p[1].get(), layer) || !IntParam(p[2].get(), mode)) return false;
    // 0 to 10 are the numbers DrawMode defines. Others are refused here, although
    // DrawModeFromNumber would accept them.
    if (mode < 0 || mode > 10) return Error(kInvalidParameterType);
    layer->drawMode = mode;
    return true;
}

bool FontData::LayerSetOffset(const Params& p) {
    FontLayer* layer = nullptr;
    std::vector<float> offset;
    if (!LayerParam(p[1].get(), layer) || !FloatListParam(p[2].get(), offset)) return false;
    if (offset.size() != 2) return Error(kInvalidParameterType);
    // Layer offsets are whole pixels: (2.7, -1.5) is stored as (2, -1).
    layer->offsetX = ClampToInt(offset[0]);
    layer->offsetY = ClampToInt(offset[1]);
    return true;
}

bool FontData::LayerSetCharWidths(const Params& p) {
    FontLayer* layer = nullptr;
    std::vector<std::wstring> chars;
    std::vector<float> widths;
    if (!LayerParam(p[1].get(), layer) || !StringListParam(p[2].get(), chars) || !FloatListParam(p[3].get(), widths))
        return false;
    return ForEachChar(chars, widths, [&](char32_t c, float width) {
        // Indexing creates the character's entry if it has none, so widths may come before or
        // after the image map.
        layer->characters[c].advance = width;
        return true;
    });
}

bool FontData::LayerSetImageMap(const Params& p) {
    FontLayer* layer = nullptr;
    std::vector<std::wstring> chars;
    std::vector<std::vector<float>> rects;
    if (!LayerParam(p[1].get(), layer) || !StringListParam(p[2].get(), chars) || !NumberRowsParam(p[3].get(), 4, rects))
        return false;
    if (chars.size() != rects.size()) return Error(L"List Size Mismatch");
    // The bounds check below needs the image's size, so LayerSetImage must have succeeded earlier.
    if (!layer->image) return Error(L"Layer image not set");
    const double imageWidth = layer->image->GetWidth(), imageHeight = layer->image->GetHeight();
    bool wrongEntry = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].size() != 1 || rects[i].empty()) {
            wrongEntry = true;
            continue;
        }
        // Worked out in doubles: a huge or negative size must be refused, never wrap into range.
        const double x = std::trunc(rects[i][0]), y = std::trunc(rects[i][1]);
        const double w = std::trunc(rects[i][2]), h = std::trunc(rects[i][3]);
        // Negated so that NaN is refused too. Touching the edge is allowed: in an image 256 wide,
        // x 250 with width 6 fits and width 7 does not. Unlike a malformed entry, which is skipped
        // and reported at the end, this stops the command at once; rectangles already stored stay.
        if (!(x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= imageWidth && y + h <= imageHeight))
            return Error(L"ImageSurface rectangle out of bounds");
        CharData& data = layer->characters[CodePoint(chars[i][0])];
        data.x = float(x);
        data.y = float(y);
        data.width = float(w);
        data.height = float(h);
    }
    bool any = false;
    float highest = 0;
    // Finds the lowest glyph bottom over all of the layer's characters, including those from
    // earlier commands. The any flag lets the first one count even when negative: height 12 with
    // offset -20 gives -8, not 0. Vertical offsets count only if set before this command, since
    // LayerSetCharOffsets does not work the height out again.
    for (const auto& [code, data] : layer->characters) {
        const float bottom = data.height + data.offsetY;
        if (!any || bottom > highest) highest = bottom;
        any = true;
    }
    layer->imageMapHeight = highest;
    return wrongEntry ? Error(kInvalidParameterType) : true;
}

bool FontData::LayerSetCharOffsets(const Params& p) {
    FontLayer* layer = nullptr;
    std::vector<std::wstring> chars;
    std::vector<std::vector<float>> offsets;
    if (!LayerParam(p[1].get(), layer) || !StringListParam(p[2].get(), chars) ||
        !NumberRowsParam(p[3].get(), 2, offsets))
        return false;
    return ForEachChar(chars, offsets, [&](char32_t c, const std::vector<float>& offset) {
        // An empty row marks a malformed item. It is refused before the lookup, so no blank
        // character entry is created for it.
        if (offset.empty()) return false;
        CharData& data = layer->characters[c];
        data.offsetX = offset[0];
        data.offsetY = offset[1];
        return true;
    });
}

bool FontData::LayerSetKerningPairs(const Params& p) {
    FontLayer* layer = nullptr;
    std::vector<std::wstring> pairs;
    std::vector<float> values;
    if (!LayerParam(p[1].get(), layer) || !StringListParam(p[2].get(), pairs) || !FloatListParam(p[3].get(), values))
        return false;
    if (pairs.size() != values.size()) return Error(L"List Size Mismatch");
    bool wrongEntry = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].size() != 2) {
            wrongEntry = true;
            continue;
        }
        // Kerning is kept with the first character and keyed by the second: the pair "AV" with -1
        // is stored in A's table under V. A repeated pair takes the last value.
        layer->characters[CodePoint(pairs[i][0])].kerning[CodePoint(pairs[i][1])] = values[i];
    }
    return wrongEntry ? Error(kInvalidParameterType) : true;
}

bool FontData::LayerSetBaseOrder(const Params& p) {
    FontLayer* layer = nullptr;
    int order = 0;
    if (!LayerParam(p[1].get(), layer) || !IntParam(p[2].get(), order)) return false;
    layer->baseOrder = order;
    return true;
}

bool FontData::LayerSetCharOrders(const Params& p) {
    FontLayer* layer = nullptr;
    std::vector<std::wstring> chars;
    std::vector<float> orders;
    if (!LayerParam(p[1].get(), layer) || !StringListParam(p[2].get(), chars) || !FloatListParam(p[3].get(), orders))
        return false;
    return ForEachChar(chars, orders, [&](char32_t c, float order) {
        // Kept as a float for one character, whereas the layer's base order is a whole number.
        layer->characters[c].order = order;
        return true;
    });
}
