#pragma once
#include <span>

#include "ui/script/ScriptVocabulary.h"

// The commands of the grid's tasks: the grid's own ("add-item", "find-item", "find-tile",
// "get-tile", "set-tile") and those acting on the item "id" names, joined to every task's commands.
std::span<const ScriptVerb> GridTaskCommands();
// Registered at start-up under GridTask::kVocabulary.
const ScriptVocabulary& GridTaskScriptVocabulary();

// A result attribute names, by its raw text, the task variable that receives the result; a search
// that finds nothing removes that variable. Without the attribute nothing is written.
void WriteResult(ScriptCall& call, std::wstring_view attribute, const PropertyValue& value);
void EraseResult(ScriptCall& call, std::wstring_view attribute);
