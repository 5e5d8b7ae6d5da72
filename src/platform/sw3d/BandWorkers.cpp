#include "platform/sw3d/BandWorkers.h"

#include <emmintrin.h>

#include <chrono>
#include <string>

#include "platform/Threads.h"

namespace platform::sw3d {
namespace {

// How long the caller looks for the last pieces, or a thread for the next run after one the caller
// said more would follow soon (the next segment of a frame's draws), before it sleeps: about what a
// wake-up costs. On a virtual machine a wake-up took 15 microseconds of the waker's time and some 45
// more before the thread ran; with 4 here, threads slept between the segments of a frame and a frame
// of text drew no faster on them than on one thread.
constexpr auto kSpin = std::chrono::microseconds(20);
// After the last run of a burst the threads look only briefly: frames mostly come milliseconds apart,
// and an idle device costs nothing.
constexpr auto kLastSpin = std::chrono::microseconds(4);

// Polls until ready() or the time is over; true when ready.
template <class Ready>
bool SpinFor(std::chrono::microseconds time, Ready ready) {
    const auto start = std::chrono::steady_clock::now();
    for (int spins = 1; !ready(); ++spins) {
        _mm_pause();
        if (spins % 32 == 0 && std::chrono::steady_clock::now() - start > time) return false;
    }
    return true;
}

}  // namespace

BandWorkers::BandWorkers(int threads) {
    for (int i = 1; i < threads; ++i) m_threads.push_back(StartThread("band " + std::to_string(i), [this, i] { Loop(i); }));
}

BandWorkers::~BandWorkers() {
    m_stop.store(true, std::memory_order_relaxed);
    m_generation.fetch_add(1, std::memory_order_release);
    m_generation.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void BandWorkers::Work(uint32_t generation, int pieces, const Job& job, int worker) {
    for (;;) {
        uint64_t next = m_next.load(std::memory_order_acquire);
        do {
            if (next >> 32 != generation || static_cast<int>(next & 0xFFFFFFFFu) >= pieces) return;
        } while (!m_next.compare_exchange_weak(next, next + 1, std::memory_order_acquire));
        job(static_cast<int>(next & 0xFFFFFFFFu), worker);
        if (m_done.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces) m_done.notify_one();
    }
}

void BandWorkers::Start(int pieces, const Job& job, bool moreSoon) {
    m_pieces = pieces > 0 ? pieces : 0;
    if (m_pieces == 0) return;
    if (m_burstEnded) {
        m_burstsClose = std::chrono::steady_clock::now() - m_burstEnd < kSpin;
        m_burstEnded = false;
    }
    m_endsBurst = !moreSoon;
    m_moreSoon.store(moreSoon || m_burstsClose, std::memory_order_relaxed);
    const uint32_t generation = m_generation.load(std::memory_order_relaxed) + 1;
    m_started = generation;
    m_startedJob = &job;
    m_job.store(&job, std::memory_order_relaxed);
    m_done.store(0, std::memory_order_relaxed);
    m_next.store(uint64_t{generation} << 32, std::memory_order_relaxed);
    m_run.store(uint64_t{generation} << 32 | static_cast<uint32_t>(pieces), std::memory_order_release);
    m_generation.store(generation, std::memory_order_release);
    // After the generation: a thread late from the last run that took the flag before would wake the
    // sleepers to a generation they have seen.
    m_wakeOthers.store(true, std::memory_order_release);
    if (!m_threads.empty()) m_generation.notify_one();
}

std::chrono::nanoseconds BandWorkers::Finish() {
    const int pieces = m_pieces;
    if (pieces == 0) return {};
    m_pieces = 0;
    Work(m_started, pieces, *m_startedJob, 0);
    auto doneAll = [&] { return m_done.load(std::memory_order_acquire) == pieces; };
    if (doneAll()) {
        if (m_endsBurst) EndBurst(std::chrono::steady_clock::now());
        return {};
    }
    const auto waitStart = std::chrono::steady_clock::now();
    if (!SpinFor(kSpin, doneAll))
        for (int done = m_done.load(std::memory_order_acquire); done != pieces; done = m_done.load(std::memory_order_acquire))
            m_done.wait(done, std::memory_order_acquire);
    const auto end = std::chrono::steady_clock::now();
    if (m_endsBurst) EndBurst(end);
    return end - waitStart;
}

void BandWorkers::EndBurst(std::chrono::steady_clock::time_point at) {
    m_burstEnd = at;
    m_burstEnded = true;
}

void BandWorkers::Loop(int worker) {
    uint32_t seen = 0;
    for (;;) {
        const auto spin = m_moreSoon.load(std::memory_order_relaxed) ? kSpin : kLastSpin;
        if (!SpinFor(spin, [&] { return m_generation.load(std::memory_order_acquire) != seen; }))
            m_generation.wait(seen, std::memory_order_acquire);
        if (m_stop.load(std::memory_order_relaxed)) return;
        if (m_generation.load(std::memory_order_acquire) == seen) continue;  // woken without a new run
        const uint64_t run = m_run.load(std::memory_order_acquire);
        seen = static_cast<uint32_t>(run >> 32);
        const Job* job = m_job.load(std::memory_order_relaxed);
        if (m_wakeOthers.exchange(false, std::memory_order_acq_rel)) m_generation.notify_all();
        Work(seen, static_cast<int>(run & 0xFFFFFFFFu), *job, worker);
    }
}

}  // namespace platform::sw3d
