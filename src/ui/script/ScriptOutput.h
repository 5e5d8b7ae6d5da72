#pragma once
#include <functional>
#include <string>

// What scripts and the animation loader report: a script's "print" and the notes on content that
// was refused or bounded (an include met again, a command outside any animation, a loop that
// never waits). By default both go to the debugger output and to the debug log; tests replace
// the sink to read them. The loader reports from the loading thread.
enum class ScriptOutputKind { kPrint, kWarning };
using ScriptOutputSink = std::function<void(ScriptOutputKind kind, const std::wstring& text)>;

// Returns the sink it replaces. An empty sink restores the default.
ScriptOutputSink SetScriptOutputSink(ScriptOutputSink sink);
void WriteScriptOutput(ScriptOutputKind kind, const std::wstring& text);
