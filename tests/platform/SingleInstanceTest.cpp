/*
 * Checks that one product runs once per folder and that a later start can wake the running one.
 * Acquire takes a lock, WakeRunning knocks at the holder, and TakeWakeups hands the holder the
 * number of knocks since it last asked. The tests play both sides with two objects in one process,
 * and once with a forked child. Several of them break the folder, the socket or its name to show
 * which part still works.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "support/TempFolder.h"
#include "platform/SingleInstance.h"

namespace {

using platform::SingleInstance;

TEST(SingleInstanceTest, SecondObjectIsRefusedAndWakesTheFirst) {
    TempFolder folder;
    SingleInstance first(folder.path(), "Corvane");
    ASSERT_TRUE(first.Acquire()) << first.LastError();
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(first.TakeWakeups(), 0);

    SingleInstance second(folder.path(), "Corvane");
    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.WakeRunning());
    EXPECT_TRUE(second.WakeRunning());
    // Knocks are counted, not merged into a flag, and reading the count sets it back to zero.
    EXPECT_EQ(first.TakeWakeups(), 2);
    EXPECT_EQ(first.TakeWakeups(), 0);

    // Another product is another instance.
    SingleInstance other(folder.path(), "Other");
    EXPECT_TRUE(other.Acquire());
}

// A loop asleep until input learns of a knock at once: the watch takes it on its own thread,
// counts it and calls back, also for a knock that came before the watch began.
TEST(SingleInstanceTest, WatchedKnocksCallBackAndAreCounted) {
    TempFolder folder;
    SingleInstance first(folder.path(), "Corvane");
    ASSERT_TRUE(first.Acquire());
    SingleInstance second(folder.path(), "Corvane");
    ASSERT_TRUE(second.WakeRunning());

    std::mutex lock;
    std::condition_variable called;
    int calls = 0;
    first.WatchWakeups([&] {
        std::lock_guard guard(lock);
        ++calls;
        called.notify_all();
    });
    EXPECT_EQ(first.TakeWakeups(), 1) << "the knock before the watch";
    ASSERT_TRUE(second.WakeRunning());
    std::unique_lock wait(lock);
    // The callback runs on another thread and changes calls under the same mutex. Testing calls in
    // the predicate means a callback that ran before this wait began is still seen; the 20 seconds
    // are only an upper limit.
    ASSERT_TRUE(called.wait_for(wait, std::chrono::seconds(20), [&] { return calls == 1; }));
    EXPECT_EQ(first.TakeWakeups(), 1);
    EXPECT_EQ(first.TakeWakeups(), 0);
}

TEST(SingleInstanceTest, SecondProcessIsRefusedAndWakesTheFirst) {
    TempFolder folder;
    SingleInstance first(folder.path(), "Corvane");
    ASSERT_TRUE(first.Acquire());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to leave by _exit. Returning would carry on with the test run in a second
    // process and destroy its copy of folder, deleting the directory the parent still uses. Its
    // exit code carries both results: 0 for refused and woke, 2 for refused only, 3 for not
    // refused.
    if (child == 0) {
        SingleInstance second(folder.path(), "Corvane");
        const bool refused = !second.Acquire();
        const bool woke = second.WakeRunning();
        ::_exit(refused && woke ? 0 : refused ? 2 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not woken, 3: lock taken twice";
    EXPECT_EQ(first.TakeWakeups(), 1);
}

TEST(SingleInstanceTest, EndedInstanceLeavesNothingThatBlocks) {
    TempFolder folder;
    {
        SingleInstance first(folder.path(), "Corvane");
        ASSERT_TRUE(first.Acquire());
    }
    // A socket left by an instance that crashed is not an instance.
    std::ofstream(folder / "CorvaneNotify") << "stale";
    SingleInstance next(folder.path(), "Corvane");
    // The plain file sits where the socket belongs; the knock that arrives further down shows it
    // was replaced by a working one.
    ASSERT_TRUE(next.Acquire()) << next.LastError();
    SingleInstance third(folder.path(), "Corvane");
    EXPECT_FALSE(third.Acquire());
    EXPECT_TRUE(third.WakeRunning());
    EXPECT_EQ(next.TakeWakeups(), 1);
}

TEST(SingleInstanceTest, MissingFolderIsMade) {
    TempFolder folder;
    // Neither share nor Kelvro exists yet, so more than one level has to be created.
    SingleInstance first(folder / "share/Kelvro", "Corvane");
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(first.Held()) << first.LastError();
    SingleInstance second(folder / "share/Kelvro", "Corvane");
    EXPECT_FALSE(second.Acquire());
}

TEST(SingleInstanceTest, NobodyToWake) {
    TempFolder folder;
    SingleInstance alone(folder.path(), "Corvane");
    EXPECT_FALSE(alone.WakeRunning());
    EXPECT_EQ(alone.TakeWakeups(), 0);
}

TEST(SingleInstanceTest, BrokenLockFolderStillLetsTheGameStart) {
    TempFolder folder;
    std::ofstream(folder / "file") << "not a folder";
    SingleInstance instance(folder / "file/sub", "Corvane");
    // A regular file stands in the middle of the path, so no lock can be made there. Acquire still
    // answers true: it means the program may start, and Held tells whether a lock backs that up.
    EXPECT_TRUE(instance.Acquire());
    EXPECT_FALSE(instance.Held());
    EXPECT_NE(instance.LastError().find("SingleInstance: cannot open '" + folder / "file/sub/CorvaneMutex" + "'"),
              std::string::npos)
        << instance.LastError();
}

TEST(SingleInstanceTest, SocketPathTooLongStillLocks) {
    TempFolder folder;
    // On Linux a Unix socket path has room for 108 bytes, while a file name may have 255. A name
    // of 150 characters therefore fits the lock file but not the socket, so LastError is set
    // although Acquire succeeds, and nobody can be woken.
    const std::string longName(150, 'n');
    SingleInstance first(folder.path(), longName);
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(first.Held());
    EXPECT_NE(first.LastError().find("too long"), std::string::npos);
    SingleInstance second(folder.path(), longName);
    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(second.WakeRunning());
}

}  // namespace
