#pragma once
#include <string>

#include "core/DebugLog.h"
#include "support/Files.h"
#include "support/TempFolder.h"

// The debug log, on for one test in a folder of its own. Text() reads it back without the
// byte-order mark and the UTF-16 zero bytes (the lines tests look for are ASCII).
class CapturedLog {
public:
    CapturedLog() { OpenLogAt(m_folder / "debug.log"); }
    ~CapturedLog() { CloseLog(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string Text() const {
        std::string text = ReadFile(m_folder / "debug.log");
        std::erase(text, '\0');
        if (text.rfind("\xFF\xFE", 0) == 0) text.erase(0, 2);
        return text;
    }
    // How many times the text is in the log.
    int Count(const std::string& needle) const {
        const std::string text = Text();
        int count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
        return count;
    }

private:
    TempFolder m_folder;
};
