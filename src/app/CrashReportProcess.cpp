/*
 * Hands the state of a crash to another process as "key=value" arguments and shows it there.
 * CrashReportArguments writes the list, and RunCrashReportProcess reads it back through
 * ParseCrashReportArguments before it touches the clipboard, the report server or the windows.
 * Writer and parser must know the same keys, since one unknown key fails the whole parse. The
 * user's text and the window wordings are not carried and keep their defaults.
 */
#include "app/CrashReportProcess.h"

#include <cstdio>

#include "app/CrashReporter.h"
#include "app/CrashWindows.h"
#include "platform/Clipboard.h"

std::vector<std::string> CrashReportArguments(const CrashReportState& state) {
    std::vector<std::string> arguments = {
        "file=" + state.reportPath,
        std::string("written=") + (state.reportWritten ? "1" : "0"),
        "report=" + state.report,
        "title=" + state.title,
        std::string("application=") + (state.application ? "1" : "0"),
        "product=" + state.product,
        "version=" + state.version,
        "server=" + state.server,
    };
    // A field name may hold '=' itself: name and value go in arguments of their own.
    for (const auto& [name, value] : state.fields) {
        // The parser pairs a value with the name before it, so the name must go first.
        arguments.push_back("fieldname=" + name);
        arguments.push_back("fieldvalue=" + value);
    }
    return arguments;
}

bool ParseCrashReportArguments(const std::vector<std::string>& arguments, CrashReportState& state,
                               std::string& error) {
    std::string fieldName;
    bool named = false;
    for (const std::string& argument : arguments) {
        // Only the first '=' splits: "title=a=b" gives key title and value a=b.
        const size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            error = "crash report: argument without '=': " + argument;
            // On failure, state keeps what the earlier arguments have set.
            return false;
        }
        const std::string key = argument.substr(0, equals);
        const std::string value = argument.substr(equals + 1);
        if (key == "file") {
            state.reportPath = value;
        } else if (key == "written") {
            state.reportWritten = value == "1";
        } else if (key == "report") {
            state.report = value;
        } else if (key == "title") {
            state.title = value;
        } else if (key == "application") {
            state.application = value == "1";
        } else if (key == "product") {
            state.product = value;
        } else if (key == "version") {
            state.version = value;
        } else if (key == "server") {
            state.server = value;
        } else if (key == "fieldname") {
            fieldName = value;
            named = true;
        } else if (key == "fieldvalue" && named) {
            state.fields[fieldName] = value;
            // Each value needs a name of its own: a second fieldvalue in a row is refused as
            // unknown.
            named = false;
        } else {
            error = "crash report: unknown argument '" + key + "'";
            return false;
        }
    }
    return true;
}

int RunCrashReportProcess(const std::vector<std::string>& arguments, CrashWindows& windows,
                          platform::Clipboard& clipboard) {
    CrashReportState state;
    std::string error;
    if (!ParseCrashReportArguments(arguments, state, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        // Nothing has been shown or copied to the clipboard at this point.
        return 2;
    }
    if (state.application) clipboard.SetText(state.report);
    // Must come before Run, whose windows make the submission that needs the server.
    SetReportServer(state.server);
    windows.Run(state);
    return 0;
}
