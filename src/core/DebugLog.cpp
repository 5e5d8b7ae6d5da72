/*
 * Appends text lines to one UTF-16 log file, which it opens and closes again for every line.
 * OpenLogAt sets the path and then the switch; WriteLogLine drops its text while the switch is
 * off.
 */
#include "core/DebugLog.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "platform/FileSystem.h"

namespace {

std::atomic<bool> gLogging{false};
std::mutex gLogLock;
std::string gLogPath;

}  // namespace

void OpenLogAt(const std::string& path) {
    std::lock_guard guard(gLogLock);
    gLogPath = path;
    gLogging = true;
}

void CloseLog() { gLogging = false; }
bool IsLogging() { return gLogging; }

const std::string& GetLogPath() { return gLogPath; }

void WriteLogLine(const std::wstring& text, bool withTimestamp) {
    if (!gLogging) return;
    std::wstring line;
    if (withTimestamp) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        {
            // std::localtime returns shared storage, so the result is copied under a lock.
            static std::mutex timeLock;
            std::lock_guard guard(timeLock);
            local = *std::localtime(&now);
        }
        line = WideFormat(L"[%02d/%02d/%02d %02d:%02d:%02d] ", local.tm_mon + 1, local.tm_mday, local.tm_year % 100,
                          local.tm_hour, local.tm_min, local.tm_sec);
    }
    line += text + L"\r\n";

    // Held from the existence test to the append, so two threads cannot both find the file missing
    // and each write the byte-order mark.
    std::lock_guard guard(gLogLock);
    const std::string path = platform::ToPosixPath(gLogPath);
    std::string bytes;
    if (!FileExists(path)) bytes = "\xFF\xFE";
    bytes += EncodeUtf16Le(line);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
