#pragma once
#include <cstdint>
#include <string>

// Measures one interval in milliseconds with the monotonic high-resolution clock. Main thread only.
class PerfTimer {
public:
    void Start();
    void Stop();
    double GetElapsedMs();
    bool IsRunning() const { return m_running; }

private:
    void Update();
    int64_t m_start = 0;
    double m_elapsedMs = 0.0;
    bool m_running = false;
};

// The section profiler: timed, named sections aggregated by cycle count.
void StartProfiling();
void StopProfiling();
bool IsProfiling();
std::string GetProfileReport();

// Appends a begin sample now and an end sample when it goes out of scope. The name must outlive
// the profiling run (a literal).
class ProfileSection {
public:
    explicit ProfileSection(const char* name);
    ~ProfileSection();
    ProfileSection(const ProfileSection&) = delete;
    ProfileSection& operator=(const ProfileSection&) = delete;

private:
    const char* m_name;
};

// For tests and tools: append one sample with an explicit cycle stamp.
void AddProfileSample(const char* name, uint64_t stamp, bool begin);
