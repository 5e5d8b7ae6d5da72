#include "platform/sw3d/BandWorkers.h"

#include <emmintrin.h>

#include <chrono>
#include <string>

#include "platform/Threads.h"

namespace platform::sw3d {
namespace {

// How long a thread polls for the next run before it sleeps. A frame flushes its queue again within
// this time, and waking a sleeping thread costs the caller several microseconds per thread.
constexpr auto kSpin = std::chrono::microseconds(250);

}  // namespace

BandWorkers::BandWorkers(int threads) {
    for (int i = 1; i < threads; ++i) m_threads.push_back(StartThread("band " + std::to_string(i), [this, i] { Loop(i); }));
}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_published.store(~uint32_t{0}, std::memory_order_release);
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void BandWorkers::Work(uint32_t generation, int pieces, const Job& job, int worker) {
    for (;;) {
        uint64_t next = m_next.load(std::memory_order_relaxed);
        do {
            if (next >> 32 != generation || static_cast<int>(next & 0xFFFFFFFFu) >= pieces) return;
        } while (!m_next.compare_exchange_weak(next, next + 1, std::memory_order_relaxed));
        job(static_cast<int>(next & 0xFFFFFFFFu), worker);
        if (m_done.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces) {
            std::lock_guard lock(m_mutex);
            m_finished.notify_one();
        }
    }
}

void BandWorkers::Run(int pieces, const Job& job) {
    if (pieces <= 0) return;
    uint32_t generation = 0;
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        m_pieces = pieces;
        generation = ++m_generation;
        m_done.store(0, std::memory_order_relaxed);
        m_next.store(uint64_t{generation} << 32, std::memory_order_relaxed);
        m_published.store(generation, std::memory_order_release);
        sleeping = m_sleeping > 0;
    }
    // One thread is woken here and it wakes the others, so that the caller starts working at once.
    if (sleeping) m_wake.notify_one();
    Work(generation, pieces, job, 0);
    if (m_done.load(std::memory_order_acquire) == pieces) return;
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return m_done.load(std::memory_order_acquire) == pieces; });
}

void BandWorkers::Wake() {
    {
        std::lock_guard lock(m_mutex);
        if (m_sleeping == 0) return;
        ++m_wakeUps;
    }
    m_wake.notify_one();
}

void BandWorkers::Loop(int worker) {
    uint32_t seen = 0;
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        for (int spins = 1; m_published.load(std::memory_order_acquire) == seen; ++spins) {
            _mm_pause();
            if (spins % 64 == 0 && std::chrono::steady_clock::now() - start > kSpin) break;
        }
        std::unique_lock lock(m_mutex);
        if (!m_stop && m_generation == seen) {
            ++m_sleeping;
            const uint32_t wakeUps = m_wakeUps;
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen || m_wakeUps != wakeUps; });
            --m_sleeping;
            // Each woken thread wakes up to two more: all are up after a few wake-up times.
            for (int i = 0; i < 2 && i < m_sleeping && !m_stop; ++i) m_wake.notify_one();
        }
        if (m_stop) return;
        if (m_generation == seen) continue;  // woken ahead of a run: poll for it
        seen = m_generation;
        const Job* job = m_job;
        const int pieces = m_pieces;
        lock.unlock();
        Work(seen, pieces, *job, worker);
    }
}

}  // namespace platform::sw3d
