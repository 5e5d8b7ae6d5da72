#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/FixedText.h"
#include "platform/FaultHandler.h"

// What the application adds to a report; nothing when no application object exists.
struct CrashAppInfo {
    bool exists = false;
    std::string_view crashInfo;   // GetCrashInfo
    std::string_view sdlVersion;  // the window and sound library the program runs with
};

struct CrashReport {
    std::string text;   // every line ends with "\r\n"
    std::string title;  // "Exception at 0001:00001234"
};

// Room enough for 64 frames of long symbol names; a longer report is cut.
inline constexpr size_t kCrashReportCapacity = 256 * 1024;
inline constexpr size_t kCrashTitleCapacity = 64;

// The exception code of a fault. A fault of no known kind gives its signal's number, which no
// name matches.
uint32_t ExceptionCode(platform::FaultKind kind, int signal);
// The name of an exception code, or nullptr for one outside the table.
const char* ExceptionName(uint32_t code);

// How frames name their functions: as the linker knows them, which needs no heap (the report a
// fault in the allocator still gets), or demangled.
enum class CrashSymbols { AsLinked, Demangled };

void WriteCrashReport(const platform::FaultRecord& fault, const CrashAppInfo& app, CrashSymbols symbols,
                      FixedText& text, FixedText& title);
// The report with demangled names.
CrashReport BuildCrashReport(const platform::FaultRecord& fault, const CrashAppInfo& app);
