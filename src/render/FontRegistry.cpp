/*
 * Keeps fonts by name behind a lock and fills that store from an XML file. Parsing runs inside the
 * reader's constructor: each font or alias element reaches OnStartElement, which either counts it
 * or builds a font and hands it to gFontRegistry. Elements take effect in file order, so an alias
 * finds only names that are already registered. Image fonts also leave a private copy in the
 * reader's cache, which spares a second reading of the same descriptor.
 */
#include "render/FontRegistry.h"

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "render/Font.h"
#include "render/ImageFont.h"
#include "render/SysFont.h"

namespace {

// A system font without a "size" gets the size the desktop's dialogs use.
constexpr int kDefaultSystemFontSize = 12;

}  // namespace

FontRegistry gFontRegistry;

// Defined here because the header only forward-declares Font, and deleting the map's fonts needs
// the full type.
FontRegistry::~FontRegistry() = default;

Font* FontRegistry::Find(const std::wstring& name) const {
    CriticalSectionGuard guard(m_lock);
    const auto it = m_fonts.find(name);
    return it == m_fonts.end() ? nullptr : it->second.get();
}

Font* FontRegistry::Duplicate(const std::wstring& name) const {
    CriticalSectionGuard guard(m_lock);
    const auto it = m_fonts.find(name);
    // The copy is made while the lock is held, so another thread's Set or Clear can't delete the
    // source halfway through.
    return it == m_fonts.end() ? nullptr : it->second->Duplicate();
}

// The font must not be null, since Duplicate calls through the stored pointer, and must not
// already be the entry of this name, or it would be deleted as the old one.
void FontRegistry::Set(const std::wstring& name, Font* font) {
    // Declared outside the locked block so that the earlier font is destroyed after the lock is
    // released.
    std::unique_ptr<Font> old;
    {
        CriticalSectionGuard guard(m_lock);
        std::unique_ptr<Font>& slot = m_fonts[name];
        old = std::move(slot);
        slot.reset(font);
    }
}

bool FontRegistry::Contains(const std::wstring& name) const {
    CriticalSectionGuard guard(m_lock);
    return m_fonts.count(name) != 0;
}

size_t FontRegistry::Size() const {
    CriticalSectionGuard guard(m_lock);
    return m_fonts.size();
}

std::vector<std::wstring> FontRegistry::Names() const {
    CriticalSectionGuard guard(m_lock);
    std::vector<std::wstring> names;
    for (const auto& [name, font] : m_fonts) names.push_back(name);
    return names;
}

void FontRegistry::Clear() {
    std::map<std::wstring, std::unique_ptr<Font>> fonts;
    {
        CriticalSectionGuard guard(m_lock);
        fonts.swap(m_fonts);
    }
}

FontRegistry::Fonts FontRegistry::Exchange(Fonts fonts) {
    CriticalSectionGuard guard(m_lock);
    m_fonts.swap(fonts);
    return fonts;
}

void ReleaseFonts() { gFontRegistry.Clear(); }

Fonts::Fonts(bool countOnly, Progress progress) : m_countOnly(countOnly), m_progress(std::move(progress)) {
    LoadPropertiesFile("fonts.xml");
}

Fonts::Fonts(bool countOnly, const std::string& path, Progress progress)
    : m_countOnly(countOnly), m_progress(std::move(progress)) {
    // Parsing comes after the members are initialised, because OnStartElement already uses the
    // cache, the warnings and the progress callback.
    ParseFile(path);
}

Fonts::~Fonts() = default;

void Fonts::OnStartElement(const std::wstring& name) {
    if (name != L"font" && name != L"alias") return;
    if (m_countOnly) {
        ++m_count;
        return;
    }
    if (name == L"font")
        ReadFont();
    else
        ReadAlias();
    if (m_progress) m_progress();
}

void Fonts::ReadFont() {
    const std::wstring name = GetAttribute(L"name");
    const std::string path = WideToNarrow(GetAttribute(L"path"));
    Font* font = nullptr;
    ImageFont* made = nullptr;
    if (path.empty()) {
        const int size = GetIntAttributeOr(L"size", kDefaultSystemFontSize);
        if (SysFont::IsPastLargestSize(size))
            Warn(L"fonts.xml: font \"" + name + L"\" size " + std::to_wstring(size) + L" is past the largest, " +
                 std::to_wstring(SysFont::kMaxEmPixels) + L" pixels to the em; made at that");
        auto* sys = new SysFont(WideToNarrow(GetAttribute(L"face")), size, GetBoolAttribute(L"bold"),
                                GetBoolAttribute(L"italics"), GetBoolAttribute(L"underline"));
        sys->SetShadow(GetBoolAttribute(L"shadow"));
        font = sys;
    } else {
        const double scale = GetFloatAttributeOr(L"scale", 1.0f);
        const bool batch = GetBoolAttributeOr(L"batch", true);
        const auto cached = m_cache.find(path);
        // The cache holds one entry per path, so scales 1, 2, 1 for one path cause three readings:
        // the second replaces the entry that the third would have matched.
        if (cached != m_cache.end() && cached->second->GetScale() == scale && cached->second->IsBatching() == batch) {
            font = new ImageFont(*cached->second);
        } else {
            made = new ImageFont("fonts/" + path, batch, scale);
            font = made;
        }
    }
    if (HasAttribute(L"line-spacing-offset")) font->SetLineSpacingOffset(GetFloatAttribute(L"line-spacing-offset"));
    font->SetColor(Color(GetIntAttributeOr(L"red", 255), GetIntAttributeOr(L"green", 255),
                         GetIntAttributeOr(L"blue", 255), GetIntAttributeOr(L"alpha", 255)));
    // The cache keeps a copy as the registry entry stands now, so that a later font of the same
    // descriptor starts from it even when this name is defined again.
    if (made) m_cache[path].reset(new ImageFont(*made));
    // Copied before Set, because from then on the registry owns the font and may delete it.
    Font* first = gFontRegistry.Contains(L"") ? nullptr : font->Duplicate();
    gFontRegistry.Set(name, font);
    if (first) gFontRegistry.Set(L"", first);
}

void Fonts::ReadAlias() {
    const std::wstring name = GetAttribute(L"name");
    const std::wstring target = GetAttribute(L"font");
    // The alias gets a font of its own, so defining the target again later leaves the alias as it
    // was.
    Font* copy = gFontRegistry.Duplicate(target);
    if (!copy) {
        Warn(L"fonts.xml: alias \"" + name + L"\" names no font \"" + target + L"\"; skipped");
        return;
    }
    gFontRegistry.Set(name, copy);
}

void Fonts::Warn(const std::wstring& text) {
    m_warnings.push_back(text);
    WriteLogLine(text, true);
}
