#include "platform/sw3d/BandWorkers.h"

namespace platform::sw3d {

BandWorkers::BandWorkers(int threads) {
    for (int i = 1; i < threads; ++i) m_threads.emplace_back([this, i] { Loop(i); });
}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void BandWorkers::Work(int worker) {
    for (int piece = m_next.fetch_add(1); piece < m_pieces; piece = m_next.fetch_add(1)) (*m_job)(piece, worker);
}

void BandWorkers::Run(int pieces, const std::function<void(int, int)>& job) {
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        m_pieces = pieces;
        m_next = 0;
        m_busy = static_cast<int>(m_threads.size());
        ++m_generation;
    }
    m_wake.notify_all();
    Work(0);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_busy == 0; });
    m_job = nullptr;
}

void BandWorkers::Loop(int worker) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = m_generation;
        }
        Work(worker);
        {
            std::lock_guard lock(m_mutex);
            if (--m_busy == 0) m_done.notify_one();
        }
    }
}

}  // namespace platform::sw3d
