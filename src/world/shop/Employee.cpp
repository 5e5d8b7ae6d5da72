#include "world/shop/Employee.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <span>

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "gamedata/ItemStats.h"
#include "platform/sw3d/Kernels.h"
#include "render/D3DInterface.h"
#include "render/Graphics.h"
#include "render/ImageAtlasPiece.h"
#include "render/ImageSurface.h"

namespace {

// Whether the text holds exactly one conversion, and it takes an integer ("%d", "%03i", "%x" ...).
// A conversion that reads a width or precision argument ('*') counts as another kind.
bool HasOneIntegerConversion(const std::wstring& text) {
    int integers = 0, others = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') continue;
        if (++i < text.size() && text[i] == L'%') continue;
        while (i < text.size() && std::wstring_view(L"-+ #0").find(text[i]) != std::wstring_view::npos) ++i;
        while (i < text.size() && ((text[i] >= L'0' && text[i] <= L'9') || text[i] == L'.')) ++i;
        while (i < text.size() && (text[i] == L'h' || text[i] == L'l')) ++i;
        if (i < text.size() && std::wstring_view(L"diuxXo").find(text[i]) != std::wstring_view::npos)
            ++integers;
        else
            ++others;
    }
    return integers == 1 && others == 0;
}

// Where the visible part of a cel lies inside it; false for a cel the image does not have.
struct CelBox {
    float x = 0, y = 0, width = 0, height = 0;
};

bool FindCelBox(Image& image, int cel, CelBox& box) {
    const std::vector<CelFrame>* frames = nullptr;
    if (auto* piece = dynamic_cast<ImageAtlasPiece*>(&image))
        frames = &piece->Info().frames;
    else if (auto* surface = dynamic_cast<ImageSurface*>(&image))
        frames = &surface->m_frames;
    if (!frames || frames->empty()) {
        box = CelBox{0, 0, float(image.GetCelWidth()), float(image.GetCelHeight())};
        return true;
    }
    if (cel < 0 || size_t(cel) >= frames->size()) return false;
    const CelFrame& f = (*frames)[size_t(cel)];
    box = CelBox{f.trimX, f.trimY, f.sourceWidth, f.sourceHeight};
    return true;
}

// The union of one cel index over the layers, as it is packed into the composed image.
struct CelRecord {
    float left = -1, top = -1, right = 0, bottom = 0;
    float x = 0, y = 0;
    float celWidth = 0, celHeight = 0;
};

// A part's cel grid comes from the asset list unchecked: a grid of more cels than the picture has
// pixels is no picture of cels, and walking it could take forever.
bool HasSaneCelGrid(Image& image) {
    return image.m_columns > 0 && image.m_rows > 0 &&
           int64_t{image.m_columns} * image.m_rows <= std::max<int64_t>(int64_t{image.GetWidth()} * image.GetHeight(), 1);
}

// The surface and the whole-pixel place of a cel drawn 1:1 at (x, y), when its pixels can be
// blended here exactly as the device would blend them: 32-bit, premultiplied, readable.
struct CelPixels {
    ImageSurface* surface = nullptr;
    int x = 0, y = 0;
    Rect source;
};

bool FindCelPixels(Image& image, int cel, float x, float y, CelPixels& out) {
    FRect source(0, 0, float(image.GetCelWidth()), float(image.GetCelHeight()));
    ImageSurface* surface = image.ResolveCel(cel, &x, &y, &source, nullptr);
    if (!surface || !surface->CanGetBits() || !surface->m_premultiplied ||
        (surface->GetFlags() & (kImage16Bit | kImagePalette)) || x != std::floor(x) || y != std::floor(y) ||
        source.x != std::floor(source.x) || source.y != std::floor(source.y))
        return false;
    out = CelPixels{surface, int(x), int(y), Rect(int(source.x), int(source.y), int(source.width), int(source.height))};
    return true;
}

// Blends the cel's pixels over the canvas with the device's own "over": only the part of the cel its
// layer covers, as "over" leaves the canvas as it is under a pixel of 0.
void BlendCel(const CelPixels& cel, uint32_t* canvas, int width, int height) {
    const uint32_t* bits = cel.surface->GetBits();
    if (!bits) return;
    const Rect& s = cel.source;
    const Rect covered = cel.surface->CoveredRect(s);
    if (covered.width <= 0 || covered.height <= 0) return;
    const int left = std::max({0, -cel.x, -s.x, covered.x - s.x}), top = std::max({0, -cel.y, -s.y, covered.y - s.y});
    const int right = std::min({s.width, width - cel.x, cel.surface->m_bufferWidth - s.x, covered.x + covered.width - s.x});
    const int bottom =
        std::min({s.height, height - cel.y, cel.surface->m_bufferHeight - s.y, covered.y + covered.height - s.y});
    const auto over = platform::sw3d::BestKernels().over;
    for (int row = top; row < bottom && left < right; ++row)
        over(canvas + size_t(cel.y + row) * size_t(width) + size_t(cel.x + left),
             bits + size_t(s.y + row) * size_t(cel.surface->m_bufferWidth) + size_t(s.x + left), right - left);
}

std::unique_ptr<ImageSurface> NewComposedSurface() {
    auto image = std::make_unique<ImageSurface>();
    image->m_flags = kImageMinSubdivide | kImageCompactCels;
    return image;
}

// Drawing nothing, and never a 0 x 0 surface: some devices refuse one.
std::unique_ptr<ImageSurface> ImageWithoutCels() {
    auto image = NewComposedSurface();
    image->m_columns = image->m_rows = 0;
    const uint32_t clear = 0;
    image->SetBits(&clear, 1, 1, false);
    return image;
}

}  // namespace

std::wstring LayerPartName(const std::wstring& layerTemplate, int variant) {
    if (!HasOneIntegerConversion(layerTemplate)) return layerTemplate;
    const FormatArg arg = int64_t{variant};
    return SafeFormat(layerTemplate, std::span<const FormatArg>(&arg, 1));
}

std::unique_ptr<ImageSurface> ComposeLayerImage(const std::wstring& type, const std::wstring& action,
                                                const std::vector<std::wstring>& parts) {
    AssetSet loaded;
    std::vector<std::wstring> names;
    for (const std::wstring& part : parts) {
        names.push_back(type + L"_" + action + L"_" + part);
        if (AssetManager::IsImageDefined(names.back(), true)) loaded.m_images.insert(names.back());
    }
    if (!loaded.m_images.empty()) {
        const std::atomic<bool> stop{false};
        AssetManager::LoadAssetSet(loaded, &stop);
    }
    struct Unload {
        const AssetSet& set;
        ~Unload() { AssetManager::UnloadAssetSet(set); }
    } unload{loaded};

    std::vector<Image*> layers;
    for (const std::wstring& name : names) {
        Image* image = AssetManager::GetImage(name);
        if (!image) continue;
        if (!HasSaneCelGrid(*image)) {
            WriteLogLine(L"Employee: the part image '" + name + L"' has " + std::to_wstring(image->m_columns) + L" x " +
                             std::to_wstring(image->m_rows) + L" cels on " + std::to_wstring(image->GetWidth()) +
                             L" x " + std::to_wstring(image->GetHeight()) + L" pixels; it is left out",
                         true);
            continue;
        }
        layers.push_back(image);
    }
    if (layers.empty()) return ImageWithoutCels();

    // The composed image has the last layer's cel grid: cels past it could never be shown.
    Image& last = *layers.back();
    const int cels = last.CelCount();
    std::vector<CelRecord> records;
    for (Image* layer : layers) {
        const int count = std::min(layer->CelCount(), cels);
        for (int i = 0; i < count; ++i) {
            CelBox box;
            if (!FindCelBox(*layer, i, box)) continue;
            while (records.size() <= size_t(i)) {
                records.emplace_back();
                records.back().celWidth = float(layer->GetCelWidth());
                records.back().celHeight = float(layer->GetCelHeight());
            }
            CelRecord& r = records[size_t(i)];
            r.left = r.left < 0 ? box.x : std::min(r.left, box.x);
            r.top = r.top < 0 ? box.y : std::min(r.top, box.y);
            r.right = std::max(r.right, box.x + box.width);
            r.bottom = std::max(r.bottom, box.y + box.height);
        }
    }

    // Rows of at most the last layer's columns, and never wider than a texture.
    const int perRow = std::max(last.m_columns, 1);
    const float maxWidth = float(CurrentTextureLimits().maxWidth);
    float x = 0, y = 0, rowHeight = 0, canvasWidth = 0;
    int inRow = 0;
    for (CelRecord& r : records) {
        r.left = std::max(r.left, 0.0f);
        r.top = std::max(r.top, 0.0f);
        const float width = std::max(r.right - r.left, 0.0f), height = std::max(r.bottom - r.top, 0.0f);
        if (inRow == perRow || (inRow > 0 && x + width > maxWidth)) {
            y += rowHeight;
            x = rowHeight = 0;
            inRow = 0;
        }
        r.x = x;
        r.y = y;
        x += width;
        rowHeight = std::max(rowHeight, height);
        canvasWidth = std::max(canvasWidth, x);
        ++inRow;
    }
    const int width = int(canvasWidth), height = int(y + rowHeight);
    if (width <= 0 || height <= 0 || width > ImageSurface::kMaxDimension || height > ImageSurface::kMaxDimension) {
        if (width > 0 && height > 0)
            WriteLogLine(L"Employee: the image '" + type + L"_" + action + L"' would be " + std::to_wstring(width) +
                             L" x " + std::to_wstring(height) + L" pixels; it is left without cels",
                         true);
        return ImageWithoutCels();
    }

    // Cels whose pixels lie in memory are blended here, as the device would blend them; only
    // otherwise is the canvas drawn on the device and read back, which costs many times more.
    std::vector<CelPixels> blends;
    bool inMemory = true;
    for (Image* layer : layers) {
        const int count = std::min(layer->CelCount(), int(records.size()));
        for (int i = 0; i < count && inMemory; ++i) {
            const CelRecord& r = records[size_t(i)];
            CelPixels cel;
            inMemory = FindCelPixels(*layer, i, r.x - r.left, r.y - r.top, cel);
            blends.push_back(cel);
        }
    }
    std::vector<uint32_t> pixels;
    ImageSurface canvas;
    const uint32_t* bits = nullptr;
    if (inMemory) {
        pixels.assign(size_t(width) * size_t(height), 0);
        for (const CelPixels& cel : blends) BlendCel(cel, pixels.data(), width, height);
        bits = pixels.data();
    } else {
        canvas.Create(width, height);
        {
            Graphics g(&canvas);
            for (Image* layer : layers) {
                const FRect cel(0, 0, float(layer->GetCelWidth()), float(layer->GetCelHeight()));
                const int count = std::min(layer->CelCount(), int(records.size()));
                for (int i = 0; i < count; ++i) {
                    const CelRecord& r = records[size_t(i)];
                    g.DrawImage(layer, i, r.x - r.left, r.y - r.top, cel);
                }
            }
        }
        bits = canvas.GetBits();
    }

    AtlasPieceInfo piece;
    for (const CelRecord& r : records)
        piece.frames.push_back(CelFrame{r.x, r.y, r.right - r.left, r.bottom - r.top, r.left, r.top, r.celWidth,
                                        r.celHeight});
    auto image = NewComposedSurface();
    image->m_columns = last.m_columns;
    image->m_rows = last.m_rows;
    image->SetAtlasPieces({std::move(piece)});
    // The canvas holds the layers blended as premultiplied colours already: premultiplying again
    // would darken every edge.
    image->SetBits(bits, width, height, false);
    image->m_premultiplied = true;
    image->PurgeBits();
    return image;
}

Employee::Employee(const std::wstring& type) : CorvanePerson(type) {
    SetMouseVisible(true);
    SetDraggable(true, false);
}

Employee::~Employee() = default;

std::span<const PropertyRow<Employee>> Employee::PropertyRows() {
    using Row = PropertyRow<Employee>;
    static constexpr Row kRows[] = {
        Row::Member<&Employee::m_name>(L"name"),
        Row::Record<&Employee::m_style>(L"style"),
        Row::Record<&Employee::m_skill>(L"skill"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool Employee::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || CorvanePerson::FindProperty(name, out);
}

void Employee::OnRemovedFromManager(WidgetManager* manager) {
    CorvanePerson::OnRemovedFromManager(manager);
    if (m_composedImages.empty()) return;
    // Neither the picture shown nor one a crossfade still fades from may outlive its image.
    for (const auto& [key, image] : m_composedImages)
        if (GetImage() == image.get()) SetImage(nullptr);
    if (GetCrossfadeAmount() > 0) ClearControllers();
    m_composedImages.clear();
}

Image* Employee::LoadImage() {
    if (m_action.empty()) return nullptr;
    const std::wstring key = m_type + L"_" + m_action;
    if (auto found = m_composedImages.find(key); found != m_composedImages.end()) return found->second.get();
    if (Image* direct = AssetManager::GetImage(key)) return direct;
    std::vector<std::wstring> parts;
    if (const auto* type = dynamic_cast<const EMPLOYEE_TYPE*>(FindType())) {
        for (const std::wstring& layer : type->layers) {
            const auto style = type->style.find(layer);
            // A style the employee lacks reads as variant 0, and is kept from then on.
            parts.push_back(style == type->style.end() ? layer : LayerPartName(layer, m_style[style->second]));
        }
    }
    std::unique_ptr<ImageSurface>& image = m_composedImages[key];
    image = ComposeImage(m_action, parts);
    return image.get();
}

std::unique_ptr<ImageSurface> Employee::ComposeImage(const std::wstring& action, const std::vector<std::wstring>& parts) {
    return ComposeLayerImage(m_type, action, parts);
}
