#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::sw3d {

// A fixed set of threads that run one job over numbered pieces; the caller works along and waits.
class BandWorkers {
public:
    explicit BandWorkers(int threads);
    ~BandWorkers();
    int Threads() const { return static_cast<int>(m_threads.size()) + 1; }
    // Calls job(piece, worker) for every piece in [0, pieces); worker is 0..Threads()-1.
    void Run(int pieces, const std::function<void(int, int)>& job);

private:
    void Loop(int worker);
    void Work(int worker);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void(int, int)>* m_job = nullptr;
    int m_pieces = 0;
    std::atomic<int> m_next{0};
    int m_busy = 0;
    uint64_t m_generation = 0;
    bool m_stop = false;
};

}  // namespace platform::sw3d
