#pragma once
#include <map>
#include <string>

#include "core/CriticalSection.h"

class LocalizedTextService;

// The process-wide table from key to user-visible text. The loading thread fills it while the main
// thread reads it, so every access takes the table's lock.
class LocalizedText {
public:
    using Texts = std::map<std::wstring, std::wstring>;

    LocalizedText() = default;
    LocalizedText(const LocalizedText&) = delete;
    LocalizedText& operator=(const LocalizedText&) = delete;

    // A copy of the text; a missing key is added with the empty text.
    std::wstring Get(const std::wstring& key);
    // Creates or overwrites the entry.
    void Set(const std::wstring& key, std::wstring text);
    // Asks without adding.
    bool IsDefined(const std::wstring& key) const;
    void Clear();
    size_t Size() const;
    // The whole table at once: these texts take its place, and it gives back what it held.
    Texts Exchange(Texts texts);

private:
    mutable CriticalSection m_lock;
    Texts m_texts;
};

extern LocalizedText gLocalizedText;

// The service through which the "localize" built-in reads gLocalizedText (InstallDataServices puts
// it in place).
LocalizedTextService& GetLocalizedTextTableService();
