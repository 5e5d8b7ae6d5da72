#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::sw3d {

// A fixed set of threads that run one job over numbered pieces; the caller works along and waits only
// for the pieces, never for a thread that has not woken yet.
class BandWorkers {
public:
    explicit BandWorkers(int threads);
    ~BandWorkers();
    int Threads() const { return static_cast<int>(m_threads.size()) + 1; }
    // Calls job(piece, worker) for every piece in [0, pieces); worker is 0..Threads()-1.
    void Run(int pieces, const std::function<void(int, int)>& job);
    // Gets sleeping threads up ahead of a Run that is coming soon, so that it need not wait for them.
    void Wake();

private:
    using Job = std::function<void(int, int)>;
    void Loop(int worker);
    void Work(uint32_t generation, int pieces, const Job& job, int worker);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;  // guards the run below and the sleeping count
    std::condition_variable m_wake, m_finished;
    const Job* m_job = nullptr;
    int m_pieces = 0;
    uint32_t m_generation = 0;
    uint32_t m_wakeUps = 0;  // Wake calls, which end a sleep as a new run does
    int m_sleeping = 0;
    bool m_stop = false;
    alignas(64) std::atomic<uint32_t> m_published{0};  // m_generation, for threads that spin
    // The run's generation above the next piece: a thread that comes late can never take a piece of
    // a later run.
    alignas(64) std::atomic<uint64_t> m_next{0};
    alignas(64) std::atomic<int> m_done{0};
};

}  // namespace platform::sw3d
