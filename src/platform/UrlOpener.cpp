/*
 * Checks an address against a short list of schemes and passes it, unchanged, as a single argument
 * to a program started through a replaceable spawner. The default spawner starts the child
 * directly and leaves a detached thread to wait for it, so the caller never blocks on the child's
 * exit.
 */
#include "platform/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <thread>

#include "platform/Threads.h"

extern char** environ;

namespace platform {

namespace {

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

UrlOpener::UrlOpener() : m_spawner(SpawnDetached) {}

bool UrlOpener::IsOpenable(const std::string& url) {
    const char* const schemes[] = {"http://", "https://", "mailto:"};
    bool known = false;
    for (const char* scheme : schemes) known = known || (StartsWithNoCase(url, scheme) && url.size() > std::char_traits<char>::length(scheme));
    if (!known) return false;
    // Control characters have no place in an address and could confuse the browser's own parsing.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool UrlOpener::Open(const std::string& url) {
    // Calling an empty std::function would throw, so a missing spawner counts as failure.
    if (!IsOpenable(url) || !m_spawner) return false;
    return m_spawner({"xdg-open", url});
}

bool SpawnDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    std::vector<char*> argv;
    // These pointers borrow from the arguments, which stay alive until the spawn call returns.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Without a wait the ended child would remain a zombie. Its exit status is dropped, so true
    // means started, not succeeded.
    StartThread("spawn wait", [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace platform
