/*
 * Keeps the process-wide script host pointer, which is never null.
 */
#include "ui/script/ScriptHost.h"

namespace {

ScriptHost gDefaultHost;
ScriptHost* gHost = &gDefaultHost;

}  // namespace

ScriptHost& GetScriptHost() { return *gHost; }
void SetScriptHost(ScriptHost* host) { gHost = host ? host : &gDefaultHost; }
