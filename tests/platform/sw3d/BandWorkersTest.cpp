// The threads that share a job's pieces: every piece once per run, however runs follow each other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sw3d/BandWorkers.h"

namespace {

using platform::sw3d::BandWorkers;

// Runs of varied sizes, back to back and after pauses long enough for the threads to sleep: each piece
// is run once, and only by a worker number the set has.
TEST(BandWorkersTest, RunsEveryPieceOnceInEveryRun) {
    for (const int threads : {1, 2, 5}) {
        BandWorkers workers(threads);
        ASSERT_EQ(workers.Threads(), threads);
        for (int run = 0; run < 300; ++run) {
            const int pieces = run % 7 == 0 ? 1 : 1 + (run * 37) % 60;
            std::vector<std::atomic<int>> counts(static_cast<size_t>(pieces));
            std::atomic<bool> badWorker{false};
            workers.Run(pieces, [&](int piece, int worker) {
                counts[static_cast<size_t>(piece)].fetch_add(1);
                if (worker < 0 || worker >= threads) badWorker = true;
            });
            for (int p = 0; p < pieces; ++p) ASSERT_EQ(counts[static_cast<size_t>(p)].load(), 1) << "run " << run << " piece " << p;
            ASSERT_FALSE(badWorker) << "run " << run;
            if (run % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// A started run goes on without the caller: the threads finish it while the caller does something else,
// and Finish then has nothing left to do. With no thread but the caller's, Finish does it all.
TEST(BandWorkersTest, StartedRunsFinishWithoutTheCaller) {
    for (const int threads : {1, 3}) {
        BandWorkers workers(threads);
        for (int run = 0; run < 50; ++run) {
            const int pieces = 1 + run % 9;
            std::vector<std::atomic<int>> counts(static_cast<size_t>(pieces));
            std::atomic<bool> callerWorked{false};
            const BandWorkers::Job job = [&](int piece, int worker) {
                counts[static_cast<size_t>(piece)].fetch_add(1);
                if (worker == 0) callerWorked = true;
            };
            workers.Start(pieces, job);
            if (threads > 1) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!workers.Done() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                ASSERT_TRUE(workers.Done()) << "run " << run;
            } else {
                ASSERT_FALSE(workers.Done());
            }
            workers.Finish();
            ASSERT_TRUE(workers.Done());
            for (int p = 0; p < pieces; ++p) ASSERT_EQ(counts[static_cast<size_t>(p)].load(), 1) << "run " << run << " piece " << p;
            EXPECT_EQ(callerWorked.load(), threads == 1) << "run " << run;
        }
    }
}

// Finish tells how long the caller waited for a piece another thread had in hand, and nothing when the
// caller drew the last piece itself.
TEST(BandWorkersTest, FinishTellsTheWaitForOtherThreadsPieces) {
    using namespace std::chrono_literals;
    BandWorkers workers(2);
    std::atomic<bool> taken{false};
    const BandWorkers::Job slow = [&](int, int) {
        taken = true;
        std::this_thread::sleep_for(30ms);
    };
    workers.Start(1, slow);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!taken && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(taken);
    EXPECT_GE(workers.Finish(), 10ms);

    BandWorkers alone(1);
    const BandWorkers::Job brief = [](int, int) { std::this_thread::sleep_for(1ms); };
    alone.Start(3, brief);
    EXPECT_EQ(alone.Finish(), 0ns);
}

}  // namespace
