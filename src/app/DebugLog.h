#pragma once
#include <string>

// The debug log: one UTF-16 file on the user's desktop, named after the product, kept only when
// the game's logging flag is on.
void OpenLog();
void WriteLogLine(const std::wstring& text, bool withTimestamp);
void CloseLog();
bool IsLogging();
const std::string& GetLogPath();
// Logging on at the given path, whatever the game's flag says (tests and tools).
void OpenLogAt(const std::string& path);
