#pragma once
#include <span>

#include "ui/script/ScriptVocabulary.h"

// The shop's commands, each acting on the widget "id" names and tried only on a subject of its
// kind: alerts and reminders over any widget, a customer's outfit, desires and satisfaction, an
// employee's skills, a shelf's stock. Joined before the grid task's commands.
std::span<const ScriptVerb> CorvaneGridTaskCommands();
// Registered at start-up under CorvaneGridTask::kVocabulary.
const ScriptVocabulary& CorvaneGridTaskScriptVocabulary();
