#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace platform::sw3d {

// A fixed set of threads that run one job over numbered pieces; the caller works along and waits only
// for the pieces, never for a thread that has not woken yet. Between runs the threads sleep: a thread
// that polls steals its core from the work of other processes, and from the caller's.
class BandWorkers {
public:
    using Job = std::function<void(int, int)>;

    explicit BandWorkers(int threads);
    ~BandWorkers();
    int Threads() const { return static_cast<int>(m_threads.size()) + 1; }
    // Calls job(piece, worker) for every piece in [0, pieces); worker is 0..Threads()-1.
    void Run(int pieces, const Job& job) {
        Start(pieces, job);
        Finish();
    }
    // Run in two halves: the threads start on the pieces while the caller goes on, and Finish works
    // along as worker 0 on the pieces left and waits for the rest. One run at a time: the job must
    // live until Finish, which comes before the next Start. moreSoon: another run follows within
    // microseconds, so the threads look for it a while before they sleep. Without it the run ends a
    // burst, after which they look only briefly, unless the bursts themselves came that close (frames
    // drawn back to back).
    void Start(int pieces, const Job& job, bool moreSoon = false);
    // Whether every piece of the started run is done; Finish is still due.
    bool Done() const { return m_pieces == 0 || m_done.load(std::memory_order_acquire) == m_pieces; }
    // Returns how long the caller waited, once no piece was left to take, for those other threads had.
    std::chrono::nanoseconds Finish();

private:
    void Loop(int worker);
    void Work(uint32_t generation, int pieces, const Job& job, int worker);
    void EndBurst(std::chrono::steady_clock::time_point at);

    std::vector<std::thread> m_threads;
    // The run, written before its generation is published: the generation above the count of pieces,
    // read as one, and the job. A thread that reads the job late may see the next run's, but the
    // generation in m_next keeps it from taking a piece of a run it did not see.
    std::atomic<uint64_t> m_run{0};
    std::atomic<const Job*> m_job{nullptr};
    alignas(64) std::atomic<uint32_t> m_generation{0};  // the threads sleep on it
    std::atomic<bool> m_stop{false};
    // Set by Start, taken by the first thread up, which wakes the others: a wake-up costs the thread
    // that gives it many microseconds on some machines, and the caller has its own work to go on with.
    std::atomic<bool> m_wakeOthers{false};
    std::atomic<bool> m_moreSoon{false};  // the last run's word on the next
    // The run's generation above the next piece.
    alignas(64) std::atomic<uint64_t> m_next{0};
    alignas(64) std::atomic<int> m_done{0};  // the caller sleeps on it
    // The started run, as the caller knows it; no pieces once it is finished.
    alignas(64) int m_pieces = 0;
    uint32_t m_started = 0;
    const Job* m_startedJob = nullptr;
    // When the last burst ended, and whether the burst after it began within a look's time.
    bool m_endsBurst = false, m_burstEnded = false, m_burstsClose = false;
    std::chrono::steady_clock::time_point m_burstEnd;
};

}  // namespace platform::sw3d
