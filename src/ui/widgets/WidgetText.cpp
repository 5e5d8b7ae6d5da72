/*
 * Turns texts and alignment words from content into the form that widgets use.
 */
#include "ui/widgets/WidgetText.h"

#include "data/LocalizedText.h"
#include "ui/widgets/UiHost.h"

std::wstring PrepareDisplayText(const std::wstring& text, bool lookup) {
    std::wstring result = (!text.empty() && lookup) ? gLocalizedText.Get(text) : text;
    static const std::wstring kPlayer = L"[player]";
    const std::wstring name = GetUiHost().GetPlayerName();
    // The search resumes after the inserted name, so a name that itself contains "[player]" is not
    // expanded again and cannot loop forever.
    for (size_t at = result.find(kPlayer); at != std::wstring::npos; at = result.find(kPlayer, at + name.size())) {
        result.replace(at, kPlayer.size(), name);
    }
    return result;
}

int AlignFactor(const std::wstring& word, const wchar_t* far) {
    if (word == L"center") return 0;
    return word == far ? 1 : -1;
}
