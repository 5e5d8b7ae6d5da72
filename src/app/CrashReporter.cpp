#include "app/CrashReporter.h"

#include <mutex>

#include "app/CommandLine.h"
#include "app/CrashReport.h"
#include "app/CrashReportProcess.h"
#include "app/ToviAppBase.h"
#include "core/FileUtil.h"
#include "platform/Process.h"
#include "platform/SdlVersion.h"

namespace {

constexpr unsigned kHideTimeoutSeconds = 5;

std::mutex gServerLock;
std::string gReportServer;
ReportProcessRunner gRunner = platform::RunProgramAndWait;

}  // namespace

void SetReportServer(const std::string& server) {
    std::lock_guard guard(gServerLock);
    gReportServer = server;
}

std::string GetReportServer() {
    std::lock_guard guard(gServerLock);
    return gReportServer;
}

void SetReportProcessRunner(ReportProcessRunner runner) {
    gRunner = runner ? runner : platform::RunProgramAndWait;
}

void InstallCrashReporter() { platform::InstallFaultHandler(ReportFault); }
void RemoveCrashReporter() { platform::RemoveFaultHandler(); }

std::string CrashReportPath() {
    const std::string& folder = GetAppDataFolder();
    return folder.empty() ? std::string("crash.txt") : AddTrailingSlash(folder) + "crash.txt";
}

// The report is written before the application is touched: hiding it calls into code that may
// hold a lock the fault left taken, and the report must not wait on that.
void ReportFault(const platform::FaultRecord& fault) {
    ToviAppBase* app = gAppBase;
    CrashAppInfo info;
    CrashReportState state;
    if (app) {
        info.exists = true;
        info.crashInfo = app->GetCrashInfo();
        info.sdlVersion = platform::SdlVersionText();
        state.application = true;
        state.product = app->GetProductName();
        state.version = app->GetVersion();
        app->GetCrashFields(state.fields);
    }
    const CrashReport report = BuildCrashReport(fault, info);
    state.report = report.text;
    state.title = report.title;
    state.server = GetReportServer();
    state.reportPath = CrashReportPath();
    const std::string file = report.text + "\r\n";
    state.reportWritten = WriteBufferToFile(state.reportPath, file.data(), file.size());

    if (app) {
        platform::SetFaultWatchdog(kHideTimeoutSeconds);
        app->HideApplication();
        platform::SetFaultWatchdog(0);
    }

    std::vector<std::string> arguments = {CommandLine::GetProgramPath(), kCrashReportArgument};
    for (std::string& argument : CrashReportArguments(state)) arguments.push_back(std::move(argument));
    // The running image, wherever it was started from and whatever its name.
    (void)gRunner("/proc/self/exe", arguments);
}
