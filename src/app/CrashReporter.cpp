#include "app/CrashReporter.h"

#include <mutex>

#include "app/CommandLine.h"
#include "app/CrashReport.h"
#include "app/CrashReportProcess.h"
#include "app/ToviAppBase.h"
#include "core/FileUtil.h"
#include "core/FixedText.h"
#include "platform/Process.h"
#include "platform/SdlVersion.h"

namespace {

constexpr size_t kPathCapacity = 4096;
constexpr size_t kSdlVersionCapacity = 32;

// Reserved with the program, not at the fault: a fault inside the allocator leaves the heap
// unusable (its lock held, its lists broken), and crash.txt must still be written.
struct ReservedReport {
    char text[kCrashReportCapacity];
    char title[kCrashTitleCapacity];
    char info[ToviAppBase::kCrashInfoCapacity];
    char sdlVersion[kSdlVersionCapacity];
    char path[kPathCapacity];
};

ReservedReport& Reserved() {
    static ReservedReport reserved;
    return reserved;
}

std::mutex gServerLock;
std::string gReportServer;

// The report process is up once it has started: the user may take as long as they like in its
// windows, so the watchdog stops there.
int RunReportProcess(const std::string& path, const std::vector<std::string>& arguments) {
    const int pid = platform::StartProgram(path, arguments);
    platform::SetFaultWatchdog(0);
    return platform::WaitForProgram(pid);
}

ReportProcessRunner gRunner = RunReportProcess;

// "crash.txt" in the per-user folder, or in the working folder when there is none.
void WriteReportPath(FixedText& out) {
    const std::string& folder = GetAppDataFolder();
    out << folder;
    if (const char separator = MissingTrailingSeparator(folder)) out << std::string_view(&separator, 1);
    out << "crash.txt";
}

}  // namespace

void SetReportServer(const std::string& server) {
    std::lock_guard guard(gServerLock);
    gReportServer = server;
}

std::string GetReportServer() {
    std::lock_guard guard(gServerLock);
    return gReportServer;
}

void SetReportProcessRunner(ReportProcessRunner runner) { gRunner = runner ? runner : RunReportProcess; }

void InstallCrashReporter() { platform::InstallFaultHandler(ReportFault); }
void RemoveCrashReporter() { platform::RemoveFaultHandler(); }

std::string CrashReportPath() {
    char path[kPathCapacity];
    FixedText out(path, sizeof path);
    WriteReportPath(out);
    return std::string(out.View());
}

// crash.txt is written first, from what needs no heap, with the symbols as the linker names them;
// then again with demangled names once the heap has proved usable. Should the heap hang, the
// fault handler's watchdog ends the process with the first report in place. The report is written
// before the application is touched: hiding it calls into code that may hold a lock the fault left
// taken.
void ReportFault(const platform::FaultRecord& fault) {
    ReservedReport& reserved = Reserved();
    ToviAppBase* app = gAppBase;
    CrashAppInfo info;
    if (app) {
        FixedText crashInfo(reserved.info, sizeof reserved.info);
        app->WriteCrashInfo(crashInfo);
        FixedText sdlVersion(reserved.sdlVersion, sizeof reserved.sdlVersion);
        const platform::SdlVersion linked = platform::LinkedSdlVersion();
        sdlVersion.Decimal(linked.major) << ".";
        sdlVersion.Decimal(linked.minor) << ".";
        sdlVersion.Decimal(linked.patch);
        info = {true, crashInfo.View(), sdlVersion.View()};
    }
    FixedText path(reserved.path, sizeof reserved.path - 1);
    WriteReportPath(path);
    reserved.path[path.Size()] = '\0';
    {
        FixedText text(reserved.text, sizeof reserved.text), title(reserved.title, sizeof reserved.title);
        WriteCrashReport(fault, info, CrashSymbols::AsLinked, text, title);
        text << "\r\n";
        (void)platform::WriteFileWithoutHeap(reserved.path, text.View().data(), text.Size());
    }

    CrashReportState state;
    const CrashReport report = BuildCrashReport(fault, info);
    state.report = report.text;
    state.title = report.title;
    state.reportPath = reserved.path;
    const std::string file = report.text + "\r\n";
    state.reportWritten = WriteBufferToFile(state.reportPath, file.data(), file.size());
    state.server = GetReportServer();
    if (app) {
        state.application = true;
        state.product = app->GetProductName();
        state.version = app->GetVersion();
        app->GetCrashFields(state.fields);
        platform::SetFaultWatchdog(platform::kFaultWatchdogSeconds);
        app->HideApplication();
    }

    std::vector<std::string> arguments = {CommandLine::GetProgramPath(), kCrashReportArgument};
    for (std::string& argument : CrashReportArguments(state)) arguments.push_back(std::move(argument));
    // The running image, wherever it was started from and whatever its name.
    (void)gRunner("/proc/self/exe", arguments);
    platform::SetFaultWatchdog(0);
}
