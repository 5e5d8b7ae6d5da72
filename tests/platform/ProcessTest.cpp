/*
 * Runs small shell commands through RunProgramAndWait and checks the exit code and the signal mask
 * the program starts with.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "platform/Process.h"

namespace {

TEST(ProcessTest, RunsAProgramAndGivesItsExitCode) {
    EXPECT_EQ(platform::RunProgramAndWait("/bin/sh", {"sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(platform::RunProgramAndWait("/nonexistent/program", {"program"}), -1);
    // A program ended by a signal has no exit code, so it gives -1 like one that could not start.
    EXPECT_EQ(platform::RunProgramAndWait("/bin/sh", {"sh", "-c", "kill -9 $$"}), -1);
}

TEST(ProcessTest, TheProgramStartsWithNoSignalBlocked) {
    // As in a fault handler, which runs with its signal blocked.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // The shell and grep inherit the mask, so an all-zero SigBlk line in grep's own status proves
    // it was cleared.
    const int code = platform::RunProgramAndWait("/bin/sh", {"sh", "-c", "grep -q '^SigBlk:[[:space:]]*0*$' /proc/self/status"});
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(code, 0);
}

}  // namespace
