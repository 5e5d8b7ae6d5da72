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

}  // namespace
