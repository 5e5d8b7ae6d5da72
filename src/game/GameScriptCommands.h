#pragma once
#include <string_view>

#include "ui/script/ScriptVocabulary.h"

// The game's own script commands: money, metrics, unlocks, props, customers and employees of the
// current player state's current level. MyGameApp registers the vocabulary at start-up and asks
// it before the interpreter's built-ins. Without a current player state, a current level or the
// employee an "index" names, a command changes nothing and writes nothing.
inline constexpr std::wstring_view kGameVocabularyName = L"game";
const ScriptVocabulary& GameScriptVocabulary();
