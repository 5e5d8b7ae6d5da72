/*
 * Appends one stamped line per report, opening and closing the file each time so that no line
 * waits in a buffer between reports. A mutex covers the whole write, which keeps lines from
 * different threads apart, while an atomic flag chooses between starting afresh and appending.
 */
#include "app/ErrorFile.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/StringUtil.h"
#include "platform/Clock.h"

namespace {

std::atomic<bool> gErrorFileStarted{false};
std::mutex gErrorFileLock;

std::tm LocalNow() {
    static std::mutex lock;
    const std::time_t now = std::time(nullptr);
    std::lock_guard guard(lock);
    // localtime returns a pointer to shared storage, so the result is copied while the lock is
    // held.
    return *std::localtime(&now);
}

}  // namespace

void ErrorFile::Write(const std::string& text) {
    std::lock_guard guard(gErrorFileLock);
    const std::tm t = LocalNow();
    const bool first = !gErrorFileStarted.exchange(true);
    std::FILE* file = std::fopen("ScrError.txt", first ? "w" : "a+");
    if (!file) return;
    const std::string line = NarrowFormat("%s %02d:%02d:%02d %llu\n", text.c_str(), t.tm_hour, t.tm_min, t.tm_sec,
                                          static_cast<unsigned long long>(platform::TickCountMs()));
    std::fputs(line.c_str(), file);
    std::fclose(file);
}

void ErrorFile::Restart() { gErrorFileStarted = false; }
