#pragma once
#include <string>

// The display form of a text that content gives: with lookup, a non-empty text is replaced by its
// localized entry (a missing key gives the empty text); then every "[player]" becomes the
// application's player name.
std::wstring PrepareDisplayText(const std::wstring& text, bool lookup);

// Alignment words of the builders: "center" 0, the far word ("right" or "bottom") 1, else -1.
int AlignFactor(const std::wstring& word, const wchar_t* far);
