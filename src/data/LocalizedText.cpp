/*
 * Each operation holds the table's lock from start to finish, so a reader never meets a half-made
 * change; a small service object lets expressions read the same table.
 */
#include "data/LocalizedText.h"

#include "data/ScriptServices.h"

LocalizedText gLocalizedText;

std::wstring LocalizedText::Get(const std::wstring& key) {
    CriticalSectionGuard guard(m_lock);
    // operator[] inserts an empty text for an unknown key, so this lookup can change the table:
    // IsDefined then gives true for that key.
    return m_texts[key];
}

void LocalizedText::Set(const std::wstring& key, std::wstring text) {
    CriticalSectionGuard guard(m_lock);
    m_texts[key] = std::move(text);
}

bool LocalizedText::IsDefined(const std::wstring& key) const {
    CriticalSectionGuard guard(m_lock);
    return m_texts.count(key) != 0;
}

void LocalizedText::Clear() {
    CriticalSectionGuard guard(m_lock);
    m_texts.clear();
}

LocalizedText::Texts LocalizedText::Exchange(Texts texts) {
    CriticalSectionGuard guard(m_lock);
    m_texts.swap(texts);
    // After the swap this holds the former table.
    return texts;
}

size_t LocalizedText::Size() const {
    CriticalSectionGuard guard(m_lock);
    return m_texts.size();
}

namespace {

// "localize" in expressions reads this table.
class LocalizedTextTableService final : public LocalizedTextService {
public:
    std::wstring GetLocalizedText(const std::wstring& key) override { return gLocalizedText.Get(key); }
};

}  // namespace

LocalizedTextService& GetLocalizedTextTableService() {
    static LocalizedTextTableService service;
    return service;
}
