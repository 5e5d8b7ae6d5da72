/*
 * Measures and draws text from a font's glyph images. The font keeps a list of active layers
 * chosen by point size and tags; changing size, scale or tags only marks the list stale, and
 * Prepare rebuilds it before the next measurement or drawing. A layer shown at another size may
 * get a strip of glyphs scaled beforehand, charged to a budget per font and one for the process.
 * DrawStringEx places glyphs in a shared record pool, sorts them into buckets by draw order and
 * then draws the buckets in turn.
 */
#include "render/ImageFont.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>

#include "core/CriticalSection.h"
#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "render/D3DInterface.h"
#include "render/FontData.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"

namespace {

// Gives a copied layer a strip of its own, as each owner deletes its image. A source whose bits
// cannot be read yields a surface without pixels, not null.
ImageSurface* CopySurface(ImageSurface* source) {
    if (!source) return nullptr;
    auto* copy = new ImageSurface(false);
    const uint32_t* bits = source->GetBits();
    if (bits) copy->SetBits(bits, source->m_bufferWidth, source->m_bufferHeight, false);
    copy->m_premultiplied = source->m_premultiplied;
    return copy;
}

// A whole number of pixels within what a surface takes; -1 for a size no surface can have.
int PixelSize(double value) {
    // Written as a negated test so that NaN gives 0 too. Fractions are cut off: 12.9 becomes 12.
    if (!(value > 0)) return 0;
    return value <= ImageSurface::kMaxDimension ? static_cast<int>(value) : -1;
}

// One glyph of the pool DrawStringEx fills before it draws.
struct GlyphRecord {
    ImageSurface* image;
    float x, y;
    FRect source;
    // A negative value keeps the mode the Graphics had on entry.
    int drawMode;
    Color tint;
};

// The buckets store record indexes as uint16_t, so the pool must not grow beyond 65536 records.
constexpr size_t kGlyphRecords = 4096;
// One bucket for each order from -2 to 2; orders further out share the end buckets.
constexpr int kBuckets = 5;

// The record pool and the draw-order buckets are shared by every text draw of the process, and
// the strip pixels by every font.
struct TextDrawer {
    // Guards the pool, the buckets and the factors. The strip count is atomic instead, because
    // fonts also build and free strips without holding this lock.
    CriticalSection lock;
    std::array<GlyphRecord, kGlyphRecords> records;
    size_t used = 0;
    std::array<std::vector<uint16_t>, kBuckets> buckets;
    std::vector<double> factors;  // each active layer's scale, found once per string
    std::atomic<int64_t> stripPixels{0};
};

TextDrawer& Drawer() {
    // Never destroyed: text may still be drawn while the program ends.
    static auto* drawer = new TextDrawer;
    return *drawer;
}

// Takes pixels from the budget of all fonts; false, taking nothing, when they do not fit.
bool TakeStripPixels(int64_t pixels) {
    std::atomic<int64_t>& used = Drawer().stripPixels;
    int64_t now = used.load();
    do {
        // When another thread changes the total first, the failed exchange reloads now and this
        // test runs again, so two fonts cannot both take the last room.
        if (pixels > ImageFont::kAllFontsStripPixels - now) return false;
    } while (!used.compare_exchange_weak(now, now + pixels));
    return true;
}

void ReturnStripPixels(int64_t pixels) { Drawer().stripPixels -= pixels; }

// The layer's own image and glyph rectangles: what an unscaled layer draws from, and a scaled one
// whose strip the budgets cannot afford.
void UseLayerImage(ActiveFontLayer& active, const FontLayer& layer) {
    // The image is borrowed and ownsImage is left alone, so this must only be called on a layer
    // that owns no strip; an owned one would be lost without being freed.
    active.image = layer.image;
    active.glyphs.clear();
    for (const auto& [c, data] : layer.characters)
        active.glyphs[c] = Rect(int(data.x), int(data.y), int(data.width), int(data.height));
}

float Kerning(const CharData& data, char32_t next) {
    const auto it = data.kerning.find(next);
    return it == data.kerning.end() ? 0.0f : it->second;
}

int Bucket(double order) {
    // Truncated before the range tests: 1.9 counts as order 1 and lands in bucket 3, -7 in bucket
    // 0, and NaN in the middle one, 2.
    const double o = std::trunc(order);
    if (o <= -2) return 0;
    if (o >= 2) return kBuckets - 1;
    return o == o ? static_cast<int>(o) + 2 : 2;
}

}  // namespace

const CharData* ActiveFontLayer::Find(char32_t c) const {
    // Relies on IndexGlyphs having filled the table. A null entry there is final and means the
    // layer lacks the character; only codes past the table ask the base layer.
    if (c < m_table.size()) return m_table[c].data;
    return base ? base->Find(c) : nullptr;
}

Rect ActiveFontLayer::Source(char32_t c) const { return c < m_table.size() ? m_table[c].source : LookUpSource(c); }

Rect ActiveFontLayer::LookUpSource(char32_t c) const {
    auto glyph = glyphs.find(c);
    // A character without a rectangle borrows that of the space; without a space it gets an empty
    // one.
    if (glyph == glyphs.end()) glyph = glyphs.find(U' ');
    return glyph == glyphs.end() ? Rect() : glyph->second;
}

// Must run after base and glyphs are settled: the table holds copies of the rectangles and does
// not follow later changes.
void ActiveFontLayer::IndexGlyphs() {
    for (char32_t c = 0; c < m_table.size(); ++c) m_table[c] = {base ? base->Find(c) : nullptr, LookUpSource(c)};
}

ActiveFontLayer::~ActiveFontLayer() {
    // A borrowed image belongs to the base layer and was never charged, so there is nothing to
    // free or give back.
    if (!ownsImage) return;
    delete image;
    ReturnStripPixels(stripPixels);
}

// The table can be copied as it stands, because its character pointers come from the shared base
// layer and not from the other object.
ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other)
    : base(other.base), image(other.image), glyphs(other.glyphs), stripCut(other.stripCut), m_table(other.m_table) {
    if (!other.ownsImage) return;
    // A second strip costs as many pixels as the first. When they do not fit, the copy falls back
    // to the layer's own image, and the table is rebuilt because the copied rectangles are
    // positions in the strip.
    if (!TakeStripPixels(other.stripPixels)) {
        UseLayerImage(*this, *base);
        IndexGlyphs();
        stripCut = true;
        return;
    }
    image = CopySurface(other.image);
    ownsImage = true;
    stripPixels = other.stripPixels;
}

ActiveFontLayer& ActiveFontLayer::operator=(const ActiveFontLayer& other) {
    if (this != &other) {
        // The copy is complete before the old strip is released, so for a moment both count
        // against the budget.
        ActiveFontLayer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ActiveFontLayer::ActiveFontLayer(ActiveFontLayer&& other) noexcept
    : base(other.base),
      image(other.image),
      ownsImage(other.ownsImage),
      glyphs(std::move(other.glyphs)),
      stripPixels(other.stripPixels),
      stripCut(other.stripCut),
      m_table(other.m_table) {
    // The strip and its charge change hands together. Left in the source, they would be freed and
    // given back a second time by its destructor.
    other.image = nullptr;
    other.ownsImage = false;
    other.stripPixels = 0;
}

ActiveFontLayer& ActiveFontLayer::operator=(ActiveFontLayer&& other) noexcept {
    if (this != &other) {
        // The layer's previous strip has to be settled before its pointer is overwritten. Moving
        // onto itself is skipped, as that would delete the strip being kept.
        if (ownsImage) {
            delete image;
            ReturnStripPixels(stripPixels);
        }
        base = other.base;
        image = other.image;
        ownsImage = other.ownsImage;
        glyphs = std::move(other.glyphs);
        stripPixels = other.stripPixels;
        stripCut = other.stripCut;
        m_table = other.m_table;
        other.image = nullptr;
        other.ownsImage = false;
        other.stripPixels = 0;
    }
    return *this;
}

ImageFont::ImageFont(const std::string& path, bool batch, double scale) : m_data(new FontData(batch)), m_scale(scale) {
    m_batch = batch;
    m_data->AddRef();
    m_data->Load(path);
    m_pointSize = m_data->GetDefaultPointSize();
    // After a failed load this returns at once and the font has no layers. The list still counts
    // as valid, so Prepare does nothing until a setter marks it stale.
    RebuildActiveLayers();
    m_layersValid = true;
}

ImageFont::ImageFont(const ImageFont& other)
    : Font(other),
      m_data(other.m_data),
      m_pointSize(other.m_pointSize),
      m_tags(other.m_tags),
      m_layersValid(other.m_layersValid),
      m_activeLayers(other.m_activeLayers),
      m_scale(other.m_scale),
      m_stripCutLogged(other.m_stripCutLogged) {
    // The font data is shared and counted, but the layers copied above duplicate their strips.
    // That can run into the budget, hence the check for a log line.
    m_data->AddRef();
    LogStripCut();
}

ImageFont::~ImageFont() {
    // The layers point into the font data, so they go before the reference that keeps it alive.
    m_activeLayers.clear();
    m_data->Release();
}

bool ImageFont::IsLoaded() const { return m_data->IsLoaded(); }

float ImageFont::GetDefaultPointSize() { return m_data->GetDefaultPointSize(); }

void ImageFont::SetPointSize(float size) {
    m_pointSize = size;
    // Several setters in a row thus cost a single rebuild.
    m_layersValid = false;
}

void ImageFont::SetScale(double scale) {
    m_scale = scale;
    m_layersValid = false;
}

bool ImageFont::AddTag(const std::wstring& tag) {
    if (HasTag(tag)) return false;
    m_tags.push_back(ToUpperWide(tag));
    m_layersValid = false;
    return true;
}

bool ImageFont::RemoveTag(const std::wstring& tag) {
    // Searches in upper case, the form in which AddTag stores tags.
    const auto it = std::find(m_tags.begin(), m_tags.end(), ToUpperWide(tag));
    if (it == m_tags.end()) return false;
    m_tags.erase(it);
    m_layersValid = false;
    return true;
}

bool ImageFont::HasTag(const std::wstring& tag) { return std::find(m_tags.begin(), m_tags.end(), tag) != m_tags.end(); }

std::wstring ImageFont::GetDefine(const std::wstring& name) {
    const DataElement* value = m_data->GetDefine(name);
    return value ? DescParser::DataToString(value) : std::wstring();
}

void ImageFont::Prepare() {
    if (m_layersValid) return;
    RebuildActiveLayers();
    m_layersValid = true;
}

void ImageFont::RebuildActiveLayers() {
    if (!m_data->IsLoaded()) return;
    m_activeLayers.clear();
    m_ascent = m_ascentPadding = m_height = m_lineSpacingOffset = 0;
    bool first = true;
    // Strip pixels spent by the layers so far; a layer late in the list may find the font's room
    // used up.
    int64_t fontPixels = 0;
    auto contains = [](const std::vector<std::wstring>& tags, const std::wstring& tag) {
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    };
    for (const auto& owned : m_data->Layers()) {
        const FontLayer& layer = *owned;
        // A maxPointSize of -1 means there is no upper limit.
        if (!(layer.minPointSize <= m_pointSize && (m_pointSize <= layer.maxPointSize || layer.maxPointSize == -1)))
            continue;
        // All required tags must be set on the font, and none of the font's tags may be excluded
        // by the layer. A layer that names no tags passes both tests.
        if (!std::all_of(layer.requiredTags.begin(), layer.requiredTags.end(),
                         [&](const std::wstring& tag) { return contains(m_tags, tag); }))
            continue;
        if (std::any_of(m_tags.begin(), m_tags.end(),
                        [&](const std::wstring& tag) { return contains(layer.excludedTags, tag); }))
            continue;

        ActiveFontLayer& active = m_activeLayers.emplace_back();
        active.base = &layer;
        double factor = 1;
        if (m_scale == 1.0 && (layer.pointSize == 0 || layer.pointSize == m_pointSize)) {
            UseLayerImage(active, layer);
        } else {
            // A layer made at point size 20, shown at 30 with a scale of 2, gets factor 3. A layer
            // with point size 0 has no size to compare with and follows the scale alone.
            factor = layer.pointSize != 0 ? double(m_pointSize) * m_scale / layer.pointSize : m_scale;
            BuildStrip(active, layer, factor, kFontStripPixels - fontPixels);
            fontPixels += active.stripPixels;
        }
        active.IndexGlyphs();

        const float ascent = float(layer.ascent * factor);
        const float height = float((layer.height != 0 ? layer.height : layer.imageMapHeight) * factor);
        const float padding = float(layer.ascentPadding * factor);
        const float spacing = float(layer.lineSpacingOffset * factor);
        m_ascent = std::max(m_ascent, ascent);
        m_height = std::max(m_height, height);
        // The first layer sets these two outright. Starting from 0, the minimum could never rise
        // to a positive padding, nor the maximum fall to a negative spacing.
        if (first) {
            m_ascentPadding = padding;
            m_lineSpacingOffset = spacing;
            first = false;
        } else {
            m_ascentPadding = std::min(m_ascentPadding, padding);
            m_lineSpacingOffset = std::max(m_lineSpacingOffset, spacing);
        }
    }
    LogStripCut();
}

void ImageFont::LogStripCut() {
    // One line for each font is enough: rebuilding at every new size would repeat it, and a copy
    // inherits the flag.
    if (m_stripCutLogged || std::none_of(m_activeLayers.begin(), m_activeLayers.end(),
                                         [](const ActiveFontLayer& layer) { return layer.stripCut; }))
        return;
    m_stripCutLogged = true;
    WriteLogLine(WideFormat(L"%s: glyph strips at point size %g, scale %g pass the budget of %lld pixels a font, "
                            L"%lld for all fonts; the text draws unscaled",
                            NarrowToWide(m_data->GetPath()).c_str(), double(m_pointSize), m_scale,
                            static_cast<long long>(kFontStripPixels), static_cast<long long>(kAllFontsStripPixels)),
                 true);
}

int64_t ImageFont::GetStripPixelsInUse() { return Drawer().stripPixels.load(); }

// Goes over the characters twice: first to lay out their rectangles, then to draw into them, so
// the strip's size is known and paid for before a surface is made. fontRoom is what the font's
// earlier strips left of its budget.
void ImageFont::BuildStrip(ActiveFontLayer& active, const FontLayer& layer, double factor, int64_t fontRoom) {
    // The glyphs side by side, in code order, at their new size.
    int64_t stripWidth = 0;
    int stripHeight = 0;
    for (const auto& [c, data] : layer.characters) {
        // A glyph 10 wide at factor 1.55 takes 15 pixels; one that shrinks below a pixel gets an
        // empty rectangle and is not drawn.
        const int w = PixelSize(std::trunc(data.width * factor)), h = PixelSize(std::trunc(data.height * factor));
        if (w < 0 || h < 0 || stripWidth + w > ImageSurface::kMaxDimension) {
            // No surface can hold the strip: the layer measures but draws nothing.
            active.glyphs.clear();
            return;
        }
        active.glyphs[c] = Rect(int(stripWidth), 0, w, h);
        stripWidth += w;
        stripHeight = std::max(stripHeight, h);
    }
    // With only empty glyphs no strip is made and nothing is charged.
    if (stripWidth == 0 || stripHeight == 0) return;
    // A point size far from the layer's (or many layers drawn large) would ask for strips of
    // gigabytes: past the budgets the layer draws its own glyphs, unscaled.
    const int64_t stripPixels = stripWidth * stripHeight;
    // The font's own room is tested first, so the shared budget is charged only for a strip that
    // will be built, and a refusal leaves nothing to give back.
    if (stripPixels > fontRoom || !TakeStripPixels(stripPixels)) {
        UseLayerImage(active, layer);
        active.stripCut = true;
        return;
    }
    const int width = int(stripWidth);

    auto* strip = new ImageSurface(false);
    strip->Create(width, stripHeight);
    // From here on the layer's destructor frees the strip and returns its pixels, which also
    // covers the early return for a layer without an image.
    active.image = strip;
    active.ownsImage = true;
    active.stripPixels = stripPixels;
    if (!layer.image) return;

    const TextureLimits& limits = CurrentTextureLimits();
    if (width <= limits.maxWidth && stripHeight <= limits.maxHeight) {
        Graphics g(strip);
        g.SetDrawMode(DrawMode::Copy);
        for (const auto& [c, data] : layer.characters) {
            const Rect& r = active.glyphs[c];
            if (r.width > 0 && r.height > 0)
                g.DrawImageStretched(layer.image, FRect(data.x, data.y, data.width, data.height),
                                     FRect(float(r.x), float(r.y), float(r.width), float(r.height)));
        }
        return;
    }

    // Wider or taller than a texture: each glyph is drawn in tiles the device takes, and the tiles'
    // rows are copied into the strip's memory.
    const int tileWidth = std::max(1, limits.maxWidth), tileHeight = std::max(1, limits.maxHeight);
    std::vector<uint32_t> pixels(size_t(width) * size_t(stripHeight), 0);
    ImageSurface tile(false);
    for (const auto& [c, data] : layer.characters) {
        const Rect& r = active.glyphs[c];
        for (int ty = 0; ty < r.height; ty += tileHeight) {
            for (int tx = 0; tx < r.width; tx += tileWidth) {
                const int tw = std::min(tileWidth, r.width - tx), th = std::min(tileHeight, r.height - ty);
                tile.Create(tw, th);
                {
                    // This Graphics ends with its scope, before the tile's pixels are read back.
                    Graphics g(&tile);
                    g.SetDrawMode(DrawMode::Copy);
                    // The whole scaled glyph is drawn, shifted so that only this tile's part lands
                    // on the surface. With tiles 2048 wide, a glyph 3000 wide has a second tile of
                    // 952 pixels, drawn from -2048.
                    g.DrawImageStretched(layer.image, FRect(data.x, data.y, data.width, data.height),
                                         FRect(float(-tx), float(-ty), float(r.width), float(r.height)));
                }
                const uint32_t* bits = tile.GetBits();
                // A tile that cannot be read leaves its area of the strip at 0.
                if (!bits) continue;
                for (int y = 0; y < th; ++y)
                    std::copy_n(bits + size_t(y) * size_t(tile.m_bufferWidth), tw,
                                pixels.begin() + ptrdiff_t(size_t(ty + y) * size_t(width) + size_t(r.x + tx)));
            }
        }
    }
    strip->SetBits(pixels.data(), width, stripHeight, false);
    strip->m_premultiplied = true;
}

// Returns the widest result among the layers that have the character, or 0 when none has. Spacing
// and kerning count towards the second character of a pair here, whereas DrawStringEx adds them
// after the first.
float ImageFont::GetCharWidthKerned(wchar_t c, wchar_t previous) {
    Prepare();
    const char32_t code = m_data->MapChar(c);
    const char32_t before = previous != 0 ? m_data->MapChar(previous) : 0;
    bool found = false;
    double widest = 0;
    for (const ActiveFontLayer& active : m_activeLayers) {
        const FontLayer& layer = *active.base;
        const CharData* data = active.Find(code);
        if (!data) continue;
        double width = data->advance * m_scale, advance = 0;
        if (previous != 0) {
            const CharData* prior = active.Find(before);
            advance = (layer.spacing + (prior ? Kerning(*prior, code) : 0.0f)) * m_scale;
        }
        if (layer.pointSize != 0) {
            const double factor = double(m_pointSize) / layer.pointSize;
            width *= factor;
            advance *= factor;
        }
        // The sum is cut to whole pixels, not each part: an advance of 10.5 with a spacing of -1
        // gives 9.
        const double candidate = std::trunc(advance + width);
        // The first candidate is taken whatever its sign; compared with a start of 0, a negative
        // width would be lost.
        if (!found || candidate > widest) widest = candidate;
        found = true;
    }
    return found ? float(widest) : 0.0f;
}

float ImageFont::GetStringWidth(const std::wstring& text) {
    float width = 0;
    // The first character is passed 0 as its predecessor, which leaves out spacing and kerning.
    for (size_t i = 0; i < text.size(); ++i) width += GetCharWidthKerned(text[i], i > 0 ? text[i - 1] : 0);
    return width;
}

// Nothing is drawn until the whole string is placed, so that a low-order layer of a later
// character cannot cover a high-order layer of an earlier one. The glyphs and width outputs are
// optional.
void ImageFont::DrawStringEx(Graphics* g, float x, float y, const std::wstring& text, const Color& color,
                             const FRect& clip, std::vector<GlyphPlacement>* glyphs, int* width) {
    TextDrawer& drawer = Drawer();
    // Held to the end, because the drawing loop still reads the records; another string starting
    // in between would reset the pool.
    CriticalSectionGuard guard(drawer.lock);
    drawer.used = 0;
    for (auto& bucket : drawer.buckets) bucket.clear();
    if (glyphs) glyphs->clear();
    if (!m_data->IsLoaded()) {
        if (width) *width = 0;
        return;
    }
    Prepare();
    const Color tint = color * m_color;

    // Entries match m_activeLayers by index, so they are worked out after Prepare, which may
    // replace the list.
    drawer.factors.clear();
    for (const ActiveFontLayer& active : m_activeLayers) {
        const FontLayer& layer = *active.base;
        drawer.factors.push_back(layer.pointSize != 0 ? double(m_pointSize) / layer.pointSize * m_scale : m_scale);
    }

    float pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = m_data->MapChar(text[i]);
        // 0 stands for the end of the text and turns off spacing and kerning after the last
        // character.
        const char32_t next = i + 1 < text.size() ? m_data->MapChar(text[i + 1]) : 0;
        // Each layer starts at the same pen, and the one reaching furthest moves it: from 100,
        // layers ending at 108 and 111 give 111. As end starts at the pen, the pen never moves
        // back.
        float end = pen;
        for (size_t l = 0; l < m_activeLayers.size(); ++l) {
            const ActiveFontLayer& active = m_activeLayers[l];
            const FontLayer& layer = *active.base;
            const CharData* data = active.Find(c);
            if (!data) continue;
            const double factor = drawer.factors[l];
            float gx, gy, w, k = 0;
            if (factor == 1) {
                gx = float(layer.offsetX) + pen + data->offsetX;
                gy = y - (layer.ascent - float(layer.offsetY) - data->offsetY);
                w = data->advance;
                if (next != 0) k = Kerning(*data, next) + layer.spacing;
            } else {
                // Scaled offsets are cut to whole pixels, so 3 at factor 1.5 becomes 4; the
                // advance keeps its fraction. At factor 1 nothing is rounded.
                gx = float(std::trunc((layer.offsetX + data->offsetX) * factor)) + pen;
                gy = y - float(std::trunc((layer.ascent - layer.offsetY - data->offsetY) * factor));
                w = float(data->advance * factor);
                if (next != 0) k = float(std::trunc((Kerning(*data, next) + layer.spacing) * factor));
            }
            const int bucket = Bucket(double(layer.baseOrder) + data->order);
            const Rect source = active.Source(c);
            // A full pool leaves the rest of the string undrawn; its width still counts.
            if (drawer.used < kGlyphRecords) {
                drawer.records[drawer.used] = {active.image, gx, gy,
                                               FRect(float(source.x), float(source.y), float(source.width),
                                                     float(source.height)),
                                               layer.drawMode, tint};
                drawer.buckets[size_t(bucket)].push_back(uint16_t(drawer.used));
                ++drawer.used;
                // Reports one entry for each record, not for each character: a character found in
                // three layers appears three times with the same text index.
                if (glyphs) glyphs->push_back({int(i), gx, gy, float(source.width), float(source.height)});
            }
            end = std::max(end, pen + k + w);
        }
        pen = end;
    }
    // Clamped while still a double, since converting a value outside int's range is undefined.
    if (width) *width = int(std::clamp(std::trunc(double(pen) - x), double(INT_MIN), double(INT_MAX)));

    const GraphicsState saved = g->GetState();
    // Kept apart because the loop below changes the mode for each record, and a record with a
    // negative mode has to return to this one.
    const DrawMode entryMode = saved.drawState.drawMode;
    g->SetColorizeImages(true);
    // The colour handed in is final (Graphics::DrawString already modulated it): the Graphics'
    // modulation would count twice.
    g->hasModulation = false;
    if (m_batch) g->SetBatching(true);
    // Runs from the lowest order to the highest; within a bucket the glyphs keep the order of the
    // text.
    for (const auto& bucket : drawer.buckets) {
        for (const uint16_t index : bucket) {
            const GlyphRecord& r = drawer.records[index];
            g->SetDrawMode(r.drawMode < 0 ? entryMode : DrawModeFromNumber(r.drawMode));
            g->SetColor(r.tint);
            g->DrawImage(r.image, 0, r.x, r.y, r.source);
        }
        if (m_batch) g->AddBatchLayer(1);
    }
    g->SetState(saved);
}
