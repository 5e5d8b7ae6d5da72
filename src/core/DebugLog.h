#pragma once
#include <string>

// The debug log: one UTF-16 file with a byte-order mark. The game application opens it on the
// user's desktop, named after the product, when its logging flag is on.
void WriteLogLine(const std::wstring& text, bool withTimestamp);
void CloseLog();
bool IsLogging();
const std::string& GetLogPath();
// Logging on at the given path.
void OpenLogAt(const std::string& path);
