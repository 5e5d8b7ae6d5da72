/*
 * Looks localized texts up and fills in their values.
 */
#include "game/GameTexts.h"

#include <vector>

#include "data/LocalizedText.h"

std::wstring LocalizedOrEmpty(const std::wstring& key) {
    return gLocalizedText.IsDefined(key) ? gLocalizedText.Get(key) : std::wstring();
}

std::wstring FormatLocalized(const std::wstring& key, std::initializer_list<FormatArg> args) {
    const std::vector<FormatArg> values(args);
    // An undefined key gives an empty format, leaving the values unused.
    return SafeFormat(LocalizedOrEmpty(key), values);
}
