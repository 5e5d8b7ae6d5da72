/*
 * Sends script output through one replaceable callback. The setter swaps it under a mutex; the
 * writer copies it under the same mutex, then calls the copy.
 */
#include "ui/script/ScriptOutput.h"

#include <mutex>

#include "core/DebugLog.h"
#include "core/StringUtil.h"

namespace {

void WriteToDebugger(ScriptOutputKind, const std::wstring& text) {
    // The text is an argument, never the format: content may hold '%'.
    DebugPrintf(L"%s\n", text.c_str());
    WriteLogLine(text, true);
}

std::mutex gSinkLock;
ScriptOutputSink gSink = WriteToDebugger;

}  // namespace

ScriptOutputSink SetScriptOutputSink(ScriptOutputSink sink) {
    std::lock_guard lock(gSinkLock);
    ScriptOutputSink previous = std::move(gSink);
    gSink = sink ? std::move(sink) : ScriptOutputSink(WriteToDebugger);
    return previous;
}

void WriteScriptOutput(ScriptOutputKind kind, const std::wstring& text) {
    ScriptOutputSink sink;
    {
        std::lock_guard lock(gSinkLock);
        sink = gSink;
    }
    // Called with the lock released, so a sink may itself write output or replace the sink without
    // deadlock.
    sink(kind, text);
}
