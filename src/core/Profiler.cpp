/*
 * Times code in two ways: PerfTimer turns performance counter ticks into milliseconds, and a
 * shared profiler totals cycle counts by section name. A ProfileSection queues one sample when it
 * is built and another when it is destroyed. StopProfiling replays the queue into per-section
 * records and converts them to milliseconds, so a report describes a run only after that run has
 * been stopped. One lock guards the profiler's state.
 */
#include "core/Profiler.h"

#include <map>
#include <strings.h>
#include <vector>

#include "core/CriticalSection.h"
#include "core/StringUtil.h"
#include "platform/Clock.h"

void PerfTimer::Start() {
    m_running = true;
    m_start = static_cast<int64_t>(platform::PerformanceCounter());
}

void PerfTimer::Stop() {
    if (m_running) {
        Update();
        m_running = false;
    }
}

double PerfTimer::GetElapsedMs() {
    if (m_running) Update();
    return m_elapsedMs;
}

void PerfTimer::Update() {
    auto now = static_cast<int64_t>(platform::PerformanceCounter());
    // Measured from m_start each time, so the result is replaced, not added up. At 10,000,000
    // ticks a second, 25,000 ticks give 2.5 ms.
    m_elapsedMs = static_cast<double>(now - m_start) * 1000.0 / static_cast<double>(platform::PerformanceFrequency());
}

namespace {

struct Sample {
    // Only the pointer is kept, so the text must stay valid until the samples are flushed or
    // cleared; string literals meet this.
    const char* name;
    uint64_t stamp;
    bool begin;
};

struct SectionRecord {
    int calls = 0;
    int depth = 0;
    uint64_t startStamp = 0;
    uint64_t totalCycles = 0;
    double totalMs = 0.0;
    uint64_t longestCycles = 0;
    double longestMs = 0.0;
};

struct CaseInsensitiveLess {
    // Names that differ only in case share one record, listed under the spelling seen first.
    bool operator()(const std::string& a, const std::string& b) const { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct Profiler {
    CriticalSection lock;
    std::vector<Sample> samples;
    std::map<std::string, SectionRecord, CaseInsensitiveLess> sections;
    bool profiling = false;
    uint64_t startStamp = 0;
    uint64_t bookkeepingCycles = 0;
    double totalMs = 0.0;
    uint64_t cyclesPerSecond = 0;
};

Profiler& TheProfiler() {
    static Profiler profiler;
    return profiler;
}

// Measured once against the high-resolution counter over 10 ms.
uint64_t CyclesPerSecond(Profiler& p) {
    if (p.cyclesPerSecond == 0) {
        uint64_t frequency = platform::PerformanceFrequency();
        uint64_t target = platform::PerformanceCounter() + frequency / 100;
        uint64_t cyclesBefore = platform::CycleCounter();
        while (platform::PerformanceCounter() < target) {
        }
        uint64_t cycles = (platform::CycleCounter() - cyclesBefore) * 100;
        // At least 1, because the value is used as a divisor and 0 means not yet measured.
        p.cyclesPerSecond = cycles > 0 ? cycles : 1;
    }
    return p.cyclesPerSecond;
}

// The caller must hold the lock. Only the outermost pair of a nested section adds time: begins at
// 100 and 150 with ends at 180 and 300 count as 2 calls and 200 cycles.
void Flush(Profiler& p) {
    uint64_t flushStart = platform::CycleCounter();
    for (const Sample& s : p.samples) {
        if (s.begin) {
            SectionRecord& r = p.sections[s.name];
            r.calls += 1;
            r.depth += 1;
            if (r.depth == 1) r.startStamp = s.stamp;
        } else {
            auto it = p.sections.find(s.name);
            // An end without a record belongs to a section that was already open when profiling
            // started.
            if (it == p.sections.end()) continue;
            SectionRecord& r = it->second;
            r.depth -= 1;
            if (r.depth == 0) {
                uint64_t elapsed = s.stamp - r.startStamp;
                r.totalCycles += elapsed;
                if (elapsed > r.longestCycles) r.longestCycles = elapsed;
            }
        }
    }
    p.samples.clear();
    p.bookkeepingCycles += platform::CycleCounter() - flushStart;
}

}  // namespace

void StartProfiling() {
    Profiler& p = TheProfiler();
    CriticalSectionGuard guard(p.lock);
    p.sections.clear();
    p.samples.clear();
    p.bookkeepingCycles = 0;
    p.profiling = true;
    // Read last, so that clearing the old data is not counted in the run.
    p.startStamp = platform::CycleCounter();
}

void StopProfiling() {
    Profiler& p = TheProfiler();
    CriticalSectionGuard guard(p.lock);
    Flush(p);
    p.profiling = false;
    // Read before CyclesPerSecond, whose first call waits 10 ms that would otherwise count toward
    // the run.
    uint64_t now = platform::CycleCounter();
    auto perSecond = static_cast<double>(CyclesPerSecond(p));
    uint64_t spent = now - p.startStamp;
    // The values are unsigned, so a plain subtraction could wrap to a huge total.
    spent = spent > p.bookkeepingCycles ? spent - p.bookkeepingCycles : 0;
    p.totalMs = static_cast<double>(spent) * 1000.0 / perSecond;
    for (auto& [name, r] : p.sections) {
        r.totalMs = static_cast<double>(r.totalCycles) * 1000.0 / perSecond;
        r.longestMs = static_cast<double>(r.longestCycles) * 1000.0 / perSecond;
    }
}

bool IsProfiling() {
    Profiler& p = TheProfiler();
    CriticalSectionGuard guard(p.lock);
    return p.profiling;
}

std::string GetProfileReport() {
    Profiler& p = TheProfiler();
    CriticalSectionGuard guard(p.lock);
    std::string text = NarrowFormat("Total Time: %.2f\n", p.totalMs);
    // A section's time includes the sections inside it, so the percentages can add up to more than
    // 100.
    for (const auto& [name, r] : p.sections) {
        // An empty run has no total to share out; report 0% rather than divide by zero.
        double percent = p.totalMs > 0.0 ? r.totalMs * 100.0 / p.totalMs : 0.0;
        double average = r.calls > 0 ? r.totalMs / r.calls : 0.0;
        text += NarrowFormat("%s (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n", name.c_str(), r.calls,
                             percent, r.totalMs, average, r.longestMs);
    }
    return text;
}

void AddProfileSample(const char* name, uint64_t stamp, bool begin) {
    Profiler& p = TheProfiler();
    CriticalSectionGuard guard(p.lock);
    // Samples that arrive while profiling is off are dropped.
    if (p.profiling) p.samples.push_back({name, stamp, begin});
}

ProfileSection::ProfileSection(const char* name) : m_name(name) { AddProfileSample(name, platform::CycleCounter(), true); }

// The stamp is taken before AddProfileSample waits for the lock, so that wait does not lengthen
// this section.
ProfileSection::~ProfileSection() { AddProfileSample(m_name, platform::CycleCounter(), false); }
