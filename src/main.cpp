#include <filesystem>
#include <string>
#include <system_error>

#include "app/AppD3DDevice.h"
#include "app/CommandLine.h"
#include "game/MyGameApp.h"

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
    CommandLine::SetProgramPath(ProgramPath(argc > 0 ? argv[0] : nullptr));
    CommandLine::SetText(JoinCommandLine(argc, argv));
    auto* app = new MyGameApp();
    app->SetDevice(MakeD3DAppDevice(*app));
    app->Init();
    app->Start();
    const int code = app->GetExitCode();
    delete app;
    return code;
}
