#pragma once
#include <string>

// "ScrError.txt" in the working folder: where a screen saver reports what would have been a
// message box. One line per report, "<text> HH:MM:SS <ticks>"; the first report of a run starts
// the file afresh. Reports may come from any thread.
class ErrorFile {
public:
    // Silent when the file cannot be opened: there is nowhere else to say it.
    static void Write(const std::string& text);
    // The next report starts the file afresh, as the first of a run does.
    static void Restart();
};
