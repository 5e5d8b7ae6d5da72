#pragma once
#include <cstdint>
#include <string>

#include "platform/FaultHandler.h"

// What the application adds to a report; nothing when no application object exists.
struct CrashAppInfo {
    bool exists = false;
    std::string crashInfo;   // GetCrashInfo
    std::string sdlVersion;  // the window and sound library the program runs with
};

struct CrashReport {
    std::string text;   // every line ends with "\r\n"
    std::string title;  // "Exception at 0001:00001234"
};

// The exception code of a fault. A fault of no known kind gives its signal's number, which no
// name matches.
uint32_t ExceptionCode(platform::FaultKind kind, int signal);
// The name of an exception code, or nullptr for one outside the table.
const char* ExceptionName(uint32_t code);

CrashReport BuildCrashReport(const platform::FaultRecord& fault, const CrashAppInfo& app);
