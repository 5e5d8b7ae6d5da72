/*
 * Calls ReportFault with a made-up fault and checks both of its results: the crash.txt file and
 * the command it would run to show the report. RecordRun replaces the process runner and keeps the
 * path and arguments, which RanState parses back into a CrashReportState. An AppRig in scope makes
 * an application exist, which changes the folder's contents and adds its details to the report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "app/CrashReportProcess.h"
#include "app/CrashReporter.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"

namespace {

// What ReportFault asked to run, instead of running it.
std::string gRanPath;
std::vector<std::string> gRanArguments;
int RecordRun(const std::string& path, const std::vector<std::string>& arguments) {
    gRanPath = path;
    gRanArguments = arguments;
    return 0;
}

class CrashReporterTest : public testing::Test {
protected:
    CrashReporterTest() : m_previousFolder(GetAppDataFolder()), m_working(m_folder.path()) {
        SetReportProcessRunner(RecordRun);
        gRanArguments.clear();
    }
    // The runner, data folder and report server outlive the fixture, so they are put back for the
    // tests that follow.
    ~CrashReporterTest() override {
        SetReportProcessRunner(nullptr);
        SetAppDataFolder(m_previousFolder);
        SetReportServer("");
    }

    // The report process's view of the state, from the arguments after the reserved one.
    CrashReportState RanState() {
        EXPECT_EQ(gRanPath, "/proc/self/exe");
        EXPECT_GE(gRanArguments.size(), 2u);
        // ASSERT macros cannot be used in a function that returns a value, so this check is what
        // protects the indexing below.
        if (gRanArguments.size() < 2) return {};
        EXPECT_EQ(gRanArguments[1], kCrashReportArgument);
        CrashReportState state;
        std::string error;
        EXPECT_TRUE(ParseCrashReportArguments({gRanArguments.begin() + 2, gRanArguments.end()}, state, error)) << error;
        return state;
    }

    static platform::FaultRecord Fault() {
        platform::FaultRecord fault;
        fault.signal = SIGSEGV;
        fault.kind = platform::FaultKind::AccessViolation;
        // Any function of this binary will do: the address has to lie inside a loaded module.
        fault.registers.rip = reinterpret_cast<uint64_t>(&RecordRun);
        return fault;
    }

    // Declared first because members are built in this order and m_working takes this folder's
    // path. On destruction m_working goes first, while the folder still exists.
    TempFolder m_folder;
    std::string m_previousFolder;
    WorkingFolder m_working;
};

TEST_F(CrashReporterTest, WithoutAPerUserFolderTheReportGoesToTheWorkingFolder) {
    SetAppDataFolder("");
    SetReportServer("reports.example:8080");
    ReportFault(Fault());

    const CrashReportState state = RanState();
    EXPECT_EQ(state.reportPath, "crash.txt");
    EXPECT_TRUE(state.reportWritten);
    EXPECT_FALSE(state.application);
    EXPECT_EQ(state.server, "reports.example:8080");
    EXPECT_EQ(state.report.rfind("Exception: Access Violation (code 0xc0000005) at address ", 0), 0u);
    // The file carries one more line end than the report passed in the arguments.
    EXPECT_EQ(ReadFile(m_folder / "crash.txt"), state.report + "\r\n");
}

TEST_F(CrashReporterTest, WithAnApplicationTheReportGoesToItsFolderWithItsInformation) {
    AppRig rig;
    const std::string data = m_folder.str() + "data/";
    SetAppDataFolder(data);
    ReportFault(Fault());

    const CrashReportState state = RanState();
    EXPECT_EQ(state.reportPath, data + "crash.txt");
    EXPECT_TRUE(state.application);
    EXPECT_EQ(state.product, "Test Product");
    EXPECT_EQ(state.version, "2.5");
    EXPECT_EQ(state.title.rfind("Exception at ", 0), 0u);
    EXPECT_NE(state.report.find("\r\nSDL Ver: "), std::string::npos);
    // The application's information forms its own section, set off by an empty line.
    EXPECT_NE(state.report.find("\r\n\r\n" + rig.app.GetCrashInfo()), std::string::npos);
    EXPECT_EQ(ReadFile(data + "crash.txt"), state.report + "\r\n");
    EXPECT_FALSE(FileExists(m_folder / "crash.txt"));
    // The application was hidden before the report process came up.
    EXPECT_TRUE(std::count(rig.window->shows.begin(), rig.window->shows.end(), platform::ShowCommand::Hide) > 0);
}

// Both ids are the kernel's: a reader tells from the report whether the main thread faulted.
TEST_F(CrashReporterTest, TheFaultingThreadComparesWithThePrimaryThread) {
    AppRig rig;
    // Must precede ReportFault, since the id reaches the report through the application. It is
    // recorded on the thread whose id the fault is given below, so both lines must show the same
    // number.
    rig.app.RecordPrimaryThread();
    SetAppDataFolder(m_folder.str());
    platform::FaultRecord fault = Fault();
    fault.threadId = platform::CurrentThreadId();
    ReportFault(fault);

    const std::string report = RanState().report;
    const std::string id = NarrowFormat("%llX", static_cast<unsigned long long>(fault.threadId));
    EXPECT_NE(report.find(" in thread " + id + "\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nPrimary ThreadId: " + id + "\r\n"), std::string::npos) << report;
}

}  // namespace
