#pragma once
#include <span>

#include "ui/script/ScriptVocabulary.h"

// The commands every task answers: "add-task" and "finish-task". The tasks of the grid and the
// shop answer these too, with their own rows joined to them.
std::span<const ScriptVerb> TaskCommands();
// Registered at start-up under Task::kVocabulary.
const ScriptVocabulary& TaskScriptVocabulary();
