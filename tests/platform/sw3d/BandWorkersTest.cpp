// The threads that share a job's pieces: every piece once per run, however runs follow each other, and
// no core spent while there is nothing to run.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sw3d/BandWorkers.h"

namespace {

using platform::sw3d::BandWorkers;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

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

// Between runs the threads sleep: runs a millisecond apart cost the process a small part of the time
// they span. Threads that poll for the next run would each burn a core for the whole gap.
TEST(BandWorkersTest, IdleThreadsSpendNoCore) {
    BandWorkers workers(4);
    std::atomic<int> sum{0};
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (int run = 0; run < 100; ++run) {
        workers.Run(8, [&](int piece, int) { sum += piece; });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    EXPECT_EQ(sum.load(), 100 * 28);
    EXPECT_LT(cpu, 0.25 * wall) << "cpu " << cpu << " s over " << wall << " s";
}

}  // namespace
