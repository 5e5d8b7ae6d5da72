#pragma once
#include <string>
#include <vector>

#include "platform/FaultHandler.h"

// The last-chance fault handler: on a fault it hides the application, writes the report to
// "crash.txt" and runs the report process (this program with kCrashReportArgument) for the
// windows, waiting until the user is done; then the process ends by the fault. Nothing is drawn
// inside the handler.

// The reserved first argument: the process shows a report and runs nothing else.
inline constexpr char kCrashReportArgument[] = "--crash-report";

// The report server, "host" or "host:port". Empty, the default, offers no submission.
void SetReportServer(const std::string& server);
std::string GetReportServer();

void InstallCrashReporter();
void RemoveCrashReporter();  // at program end

// "crash.txt" in the per-user data folder, or in the working folder when there is none.
std::string CrashReportPath();

// The handler's work, on the faulting thread.
void ReportFault(const platform::FaultRecord& fault);

// How ReportFault starts the report process and waits for it: the program's path and its
// arguments. Tests replace it; nullptr restores the real one.
using ReportProcessRunner = int (*)(const std::string& path, const std::vector<std::string>& arguments);
void SetReportProcessRunner(ReportProcessRunner runner);
