#pragma once
#include <map>
#include <string>
#include <vector>

namespace platform {
class Clipboard;
}
class CrashWindows;

// What the report process knows of the crash it shows: the report and what the submission sends.
struct CrashReportState {
    std::string reportPath;
    bool reportWritten = false;
    std::string report;
    std::string title;
    bool application = false;  // an application object existed: clipboard and submission
    std::string product;
    std::string version;
    std::string server;
    std::map<std::string, std::string> fields;  // the application's extra form fields
    std::string userText;                      // what the user adds in the details window

    std::wstring header = L"An unexpected error has occured!";
    std::wstring submitPrompt = L"Please help out by providing as much information as you can about this crash.";
    std::wstring failureText = L"Failed to connect to server.";
};

// The arguments that carry the state to the report process (after the reserved one), and back.
std::vector<std::string> CrashReportArguments(const CrashReportState& state);
// False, with the reason, for an argument the report process does not know.
[[nodiscard]] bool ParseCrashReportArguments(const std::vector<std::string>& arguments, CrashReportState& state,
                                             std::string& error);

// The report process: the report goes to the clipboard (when an application existed), the report
// server is set for the submission, and the windows run. The process's exit code.
int RunCrashReportProcess(const std::vector<std::string>& arguments, CrashWindows& windows,
                          platform::Clipboard& clipboard);
