#pragma once
#include <memory>
#include <ostream>

struct CrashReportState;

// The report process's windows: the report with "Send Report" (only when a report server is set)
// and "Close Now", the details the user adds, and the submission's progress. Run returns when the
// user is done with them.
class CrashWindows {
public:
    virtual ~CrashWindows() = default;
    virtual void Run(CrashReportState& state) = 0;
};

// No windows: says where the report was written, and nothing is submitted.
std::unique_ptr<CrashWindows> MakeLoggingCrashWindows(std::ostream& out);
