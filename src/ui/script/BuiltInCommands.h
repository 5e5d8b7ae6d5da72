#pragma once
#include <span>

#include "ui/script/ScriptVocabulary.h"

// The tables of the interpreter's own commands, one file a family; BuiltInScriptVocabulary joins
// them. A new built-in command is one row in its family's table and one function beside it.
std::span<const ScriptVerb> FlowCommands();     // ScriptFlowCommands.cpp
std::span<const ScriptVerb> MotionCommands();   // ScriptMotionCommands.cpp
std::span<const ScriptVerb> TreeCommands();     // ScriptTreeCommands.cpp
std::span<const ScriptVerb> SoundCommands();    // ScriptSoundCommands.cpp
std::span<const ScriptVerb> BuilderCommands();  // ScriptBuilderCommands.cpp
