/*
 * Starts a child program with posix_spawn and collects its exit code with waitpid. The process id
 * joins the two steps, and a failed start hands on -1, which the wait refuses at once.
 */
#include "platform/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace platform {

int StartProgram(const std::string& path, const std::vector<std::string>& arguments) {
    if (arguments.empty()) return -1;
    std::vector<char*> argv;
    // The pointers borrow the callers' strings, which outlive the spawn call.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A caller inside a signal handler has that signal blocked; the program must not inherit that.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return failed != 0 ? -1 : static_cast<int>(pid);
}

int WaitForProgram(int pid) {
    // To waitpid, zero or a negative id means a group or any child, so a failed start must not get
    // there.
    if (pid <= 0) return -1;
    int status = 0;
    // A signal can interrupt the wait while the child still runs; only other errors end it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgramAndWait(const std::string& path, const std::vector<std::string>& arguments) {
    return WaitForProgram(StartProgram(path, arguments));
}

}  // namespace platform
