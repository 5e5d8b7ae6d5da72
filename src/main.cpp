#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "app/AppD3DDevice.h"
#include "app/CommandLine.h"
#include "app/CrashReportProcess.h"
#include "app/CrashReporter.h"
#include "game/GameServices.h"
#include "game/MyGameApp.h"
#include "platform/Clipboard.h"
#include "ui/CrashDialogs.h"

namespace {

// The command line as one text, as the application parses it: blanks inside an argument are
// kept by quoting it.
std::string JoinCommandLine(int argc, char** argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (i > 0) text += ' ';
        if (i == 0 || arg.find(' ') != std::string::npos) {
            text += '"' + arg + '"';
        } else {
            text += arg;
        }
    }
    return text;
}

// The program file's whole path. The name it was started by counts (a link named "*.scr" starts
// the screen saver); a bare name found on the PATH is resolved through the running image.
std::string ProgramPath(const char* argv0) {
    std::error_code error;
    const std::string name = argv0 ? argv0 : "";
    if (name.find('/') != std::string::npos) {
        const auto path = std::filesystem::absolute(name, error);
        if (!error) return path.lexically_normal().string();
    }
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? name : self.string();
}

}  // namespace

int main(int argc, char** argv) {
    // The report process a fault started: taken before any switch is read, and without a fault
    // handler of its own, so a fault while reporting cannot start another report.
    if (argc > 1 && std::string(argv[1]) == kCrashReportArgument) {
        auto clipboard = platform::MakeClipboard();
        auto windows = MakeWidgetCrashWindows(std::cerr);
        return RunCrashReportProcess({argv + 2, argv + argc}, *windows, *clipboard);
    }
    CommandLine::SetProgramPath(ProgramPath(argc > 0 ? argv[0] : nullptr));
    InstallCrashReporter();
    CommandLine::SetText(JoinCommandLine(argc, argv));
    auto* app = new MyGameApp();
    InstallGame(*app);
    app->SetDevice(MakeD3DAppDevice(*app));
    app->Init();
    app->Start();
    const int code = app->GetExitCode();
    delete app;
    RemoveCrashReporter();
    return code;
}
