/*
 * Keeps the program path and command text for the whole process, and splits that text into
 * switches. Arguments cuts off the program path, and Tokenize walks what is left, reporting each
 * name and value through the handlers, whose answers can change or stop the walk midway.
 */
#include "app/CommandLine.h"

#include "core/FileUtil.h"
#include "core/StringUtil.h"

namespace {

std::string& ProgramPathSlot() {
    static std::string path;
    return path;
}

std::string& TextSlot() {
    static std::string text;
    return text;
}

bool EqualsNoCase(const std::string& a, const std::string& b) { return ToLowerNarrow(a) == ToLowerNarrow(b); }

}  // namespace

void CommandLine::SetProgramPath(const std::string& path) { ProgramPathSlot() = path; }
const std::string& CommandLine::GetProgramPath() { return ProgramPathSlot(); }
void CommandLine::SetText(const std::string& text) { TextSlot() = text; }
const std::string& CommandLine::GetText() { return TextSlot(); }

bool CommandLine::NamesScreenSaver(const std::string& programPath) {
    const std::string fileName = GetFileNamePart(programPath);
    const size_t dot = fileName.rfind('.');
    return dot != std::string::npos && EqualsNoCase(fileName.substr(dot + 1), "scr");
}

// For "a b" /p the quote closes at index 4 and the result is " /p"; its leading blank does no
// harm, because Tokenize skips empty pairs.
std::optional<std::string> CommandLine::Arguments(const std::string& text) {
    size_t pos = 0;
    if (!text.empty() && text[0] == '"') {
        const size_t close = text.find('"', 1);
        if (close == std::string::npos) return std::nullopt;
        pos = close + 1;
    }
    const size_t blank = text.find(' ', pos);
    if (blank == std::string::npos) return std::nullopt;
    return text.substr(blank);
}

void CommandLine::Tokenize(const std::string& text, const Handlers& handlers) {
    std::string name, value;
    bool quoted = false, inValue = false;
    auto finish = [&] {
        // Runs of blanks report nothing, while "=x" still reports an empty name with value x.
        if (!name.empty() || inValue) handlers.onSwitch(name, value);
        name.clear();
        value.clear();
        inValue = false;
    };
    for (char c : text) {
        if (handlers.stopped()) return;
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && !inValue && (c == '=' || c == ':')) {
            inValue = true;
        } else if (!quoted && c == ' ') {
            // In that mode "/p 12" becomes one pair, /p with 12; the next blank ends it.
            if (handlers.screenSaverMode() && !inValue && EqualsNoCase(name, "/p")) {
                inValue = true;
            } else {
                finish();
            }
        } else {
            (inValue ? value : name) += c;
        }
    }
    // The last pair has no blank after it to end it.
    if (!handlers.stopped()) finish();
}
