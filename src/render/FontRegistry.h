#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/CriticalSection.h"
#include "data/Parser.h"

class Font;
class ImageFont;

// The application's fonts by name, owning them. The loading thread fills it while the start-up
// screens may already look fonts up, so every access takes the lock. A font found stays valid until
// its name is defined again or the fonts are released.
class FontRegistry {
public:
    using Fonts = std::map<std::wstring, std::unique_ptr<Font>>;

    FontRegistry() = default;
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;
    ~FontRegistry();

    // Null when no font has the name; a lookup never makes an entry.
    Font* Find(const std::wstring& name) const;
    // A copy the caller owns; null when no font has the name.
    [[nodiscard]] Font* Duplicate(const std::wstring& name) const;
    // Takes the font; an earlier font of the name is deleted.
    void Set(const std::wstring& name, Font* font);
    bool Contains(const std::wstring& name) const;
    size_t Size() const;
    std::vector<std::wstring> Names() const;
    // Deletes every font.
    void Clear();
    // The whole registry at once: these fonts take its place, and it gives back what it held.
    Fonts Exchange(Fonts fonts);

    CriticalSection& Lock() const { return m_lock; }

private:
    mutable CriticalSection m_lock;
    Fonts m_fonts;
};

extern FontRegistry gFontRegistry;

// At shut-down: deletes every font of the registry.
void ReleaseFonts();

// Reads "fonts.xml" into gFontRegistry while it is constructed, or only counts its "font" and
// "alias" elements for the loading progress. Image fonts of the same descriptor, scale and batch
// flag share one reading of it.
class Fonts final : public Parser {
public:
    // Called once per element read in full.
    using Progress = std::function<void()>;

    explicit Fonts(bool countOnly, Progress progress = {});  // "properties/fonts.xml"
    Fonts(bool countOnly, const std::string& path, Progress progress = {});
    ~Fonts() override;

    void OnStartElement(const std::wstring& name) override;
    int GetCount() const { return m_count; }
    // What was skipped, for the log.
    const std::vector<std::wstring>& GetWarnings() const { return m_warnings; }

private:
    void ReadFont();
    void ReadAlias();
    void Warn(const std::wstring& text);

    bool m_countOnly;
    Progress m_progress;
    int m_count = 0;
    // The reader's own copies: a registry entry may be replaced while the reader runs.
    std::map<std::string, std::unique_ptr<ImageFont>> m_cache;
    std::vector<std::wstring> m_warnings;
};
