/*
 * Keeps sound buffers by id and hands out instances that play them. LoadSound fills an id from a
 * cached copy or a source file; GetSoundInstance then places a new instance with that id's base
 * volume and pan in a free slot. The manager owns the instances, and callers hold plain pointers
 * that end when a released instance is swept or all are dropped. Instances ask the manager for its
 * volume, even while it holds its lock, so the same thread must be able to enter the lock twice.
 * Without a mixer, loading succeeds and instances are silent.
 */
#include "media/DSoundManager.h"

#include <algorithm>
#include <utility>

#include "core/DebugLog.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "media/DSoundInstance.h"
#include "media/SoundFile.h"
#include "media/SoundReaders.h"
#include "platform/AudioMixer.h"
#include "platform/Clock.h"
#include "platform/DirectorySearch.h"

namespace {

// Released instances are deleted at most this often.
constexpr int64_t kSweepIntervalMs = 1000;

bool ValidId(int id) { return id >= 0 && id < SoundManager::kSoundIds; }

// Compares whole path components, with either slash: "a/../b" matches, "a..b" does not.
bool HasParentComponent(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// A reader's refusal is worth a log line; a file that is not there is the normal case.
void LogRefusal(const std::string& error) {
    if (!error.empty()) WriteLogLine(NarrowToWide(error), true);
}

}  // namespace

std::unique_ptr<SoundManager> MakeSoundManager(platform::AudioMixer* mixer) {
    return std::make_unique<DSoundManager>(mixer);
}

DSoundManager::DSoundManager(platform::AudioMixer* mixer)
    : m_mixer(mixer), m_storedMixerGain(platform::kMaxMasterGain) {
    m_baseVolumes.fill(1.0);
}

// Destroying an instance gives its voice back to the mixer, so the mixer must outlive the manager.
DSoundManager::~DSoundManager() {
    ReleaseAllInstances();
    ReleaseAllSounds();
}

// "sounds/click" becomes "cached/sounds/click.wav" in the application data folder. Rooted paths,
// drive paths and names of up to two characters give an empty text, which means no cached copy.
std::string DSoundManager::CachedCopyPath(const std::string& path) {
    const bool relative = path.size() > 2 && path[0] != '\\' && path[0] != '/' && path[1] != ':';
    // A ".." would climb out of the cache into the user's folder.
    if (!relative || HasParentComponent(path)) return std::string();
    return GetAppDataFolder() + "cached/" + path + ".wav";
}

int DSoundManager::FindSoundId(const std::string& path) {
    int freeId = -1;
    {
        CriticalSectionGuard guard(m_lock);
        for (int id = 0; id < kSoundIds; ++id)
            if (m_buffers[id] && m_names[id] == path) return id;
        // Searches from the top id down, while GetFreeSoundId searches from 0 up, so sounds loaded
        // by path stay away from the low ids.
        for (int id = kSoundIds - 1; id >= 0 && freeId < 0; --id)
            if (!m_buffers[id]) freeId = id;
    }
    // Loading happens after the lock is released, so file reading does not hold up other threads.
    if (freeId < 0 || !LoadSound(freeId, path)) return -1;
    return freeId;
}

bool DSoundManager::LoadSound(int id, const std::string& path) {
    if (!ValidId(id)) return false;
    // The old sound goes first, so a failed load leaves the id empty instead of keeping the
    // previous sound.
    ReleaseSound(id);
    if (!m_mixer) return true;
    std::shared_ptr<const platform::AudioBuffer> buffer = LoadFromFiles(path);
    if (!buffer) return false;
    CriticalSectionGuard guard(m_lock);
    m_buffers[id] = std::move(buffer);
    m_names[id] = path;
    return true;
}

// Tries a current cached copy, then ".wav", ".ogg" and ".au", and last an outdated copy. The path
// comes without an extension. A file that is refused is logged and the next one is tried.
std::shared_ptr<const platform::AudioBuffer> DSoundManager::LoadFromFiles(const std::string& path) {
    const std::string cached = CachedCopyPath(path);
    std::string error;  // stays empty for a file that is not there
    bool staleCopy = false;
    if (!cached.empty()) {
        platform::FileInfo copy;
        if (platform::GetFileInfo(cached, copy)) {
            // A source changed since the copy was made: decode it again.
            uint64_t newestSource = 0;
            for (const char* extension : {".wav", ".ogg", ".au"})
                newestSource = std::max(newestSource, GetFileWriteTime(path + extension));
            // A copy written at 100 is outdated if a source has time 120, and still current at an
            // equal time.
            staleCopy = copy.fileTime < newestSource;
            if (!staleCopy) {
                if (auto buffer = LoadWav(cached, &error)) return buffer;
                LogRefusal(error);
            }
        }
    }
    error.clear();
    if (auto buffer = LoadWav(path + ".wav", &error)) return buffer;
    LogRefusal(error);
    // What has to be decoded is kept as a plain copy for the next start.
    using Reader = std::shared_ptr<const platform::AudioBuffer> (*)(const std::string&, std::string*);
    const std::pair<const char*, Reader> decoded[] = {{".ogg", &LoadOgg}, {".au", &LoadAu}};
    for (const auto& [extension, reader] : decoded) {
        error.clear();
        if (auto buffer = reader(path + extension, &error)) {
            // A failed write costs only the log line and another decoding at the next load; the
            // decoded sound is used all the same.
            if (!cached.empty() && !WriteCachedWav(*buffer, cached))
                WriteLogLine(L"DSoundManager: cannot write " + NarrowToWide(cached), true);
            return buffer;
        }
        LogRefusal(error);
    }
    // The source no longer decodes: the old copy is better than silence.
    if (staleCopy) return LoadWav(cached);
    return nullptr;
}

void DSoundManager::ReleaseSound(int id) {
    if (!ValidId(id)) return;
    CriticalSectionGuard guard(m_lock);
    if (!m_buffers[id]) return;
    m_buffers[id].reset();
    m_names[id].clear();
}

// Each instance reads the master volume back through GetVolume, so the new value must be stored
// before the loop.
void DSoundManager::SetVolume(double volume) {
    CriticalSectionGuard guard(m_lock);
    m_masterVolume = volume;
    for (auto& instance : m_instances)
        if (instance) instance->RefreshVolume();
}

double DSoundManager::GetVolume() {
    CriticalSectionGuard guard(m_lock);
    return m_masterVolume;
}

bool DSoundManager::SetBaseVolume(int id, double volume) {
    if (!ValidId(id)) return false;
    CriticalSectionGuard guard(m_lock);
    // Only instances made later take this value; existing ones keep the base volume they were
    // given.
    m_baseVolumes[id] = volume;
    return true;
}

bool DSoundManager::SetBasePan(int id, int pan) {
    if (!ValidId(id)) return false;
    CriticalSectionGuard guard(m_lock);
    m_basePans[id] = pan;
    return true;
}

// Returns an empty slot, or -1 when every slot is in use. The sweep over all slots runs only when
// more than a second has passed; between sweeps the search recycles just the first released
// instance it meets.
int DSoundManager::FindFreeInstanceSlotLocked() {
    const int64_t now = platform::TickCountMs();
    if (now - m_lastSweep > kSweepIntervalMs) {
        for (auto& instance : m_instances)
            if (instance && instance->IsReleased()) instance.reset();
        m_lastSweep = now;
    }
    for (int slot = 0; slot < kInstanceSlots; ++slot) {
        if (!m_instances[slot]) return slot;
        if (m_instances[slot]->IsReleased()) {
            m_instances[slot].reset();
            return slot;
        }
    }
    return -1;
}

SoundInstance* DSoundManager::GetSoundInstance(int id) {
    if (!ValidId(id)) return nullptr;
    CriticalSectionGuard guard(m_lock);
    const int slot = FindFreeInstanceSlotLocked();
    if (slot < 0) return nullptr;
    // An id with nothing loaded gives null when there is a mixer. Without one no buffer is ever
    // stored, so a silent instance is made instead.
    if (m_mixer && !m_buffers[id]) return nullptr;
    auto instance = std::make_unique<DSoundInstance>(this, m_mixer, id, m_buffers[id]);
    instance->SetBasePan(m_basePans[id]);
    instance->SetBaseVolume(m_baseVolumes[id]);
    m_instances[slot] = std::move(instance);
    return m_instances[slot].get();
}

// With several playing instances of one sound, the one in the lowest slot is returned.
SoundInstance* DSoundManager::GetPlayingInstance(int id) {
    CriticalSectionGuard guard(m_lock);
    for (auto& instance : m_instances)
        if (instance && instance->GetSoundId() == id && instance->IsPlaying()) return instance.get();
    return nullptr;
}

void DSoundManager::ReleaseAllSounds() {
    CriticalSectionGuard guard(m_lock);
    // The names stay behind, which does no harm: FindSoundId compares a name only where a buffer
    // is present.
    for (auto& buffer : m_buffers) buffer.reset();
}

void DSoundManager::ReleaseAllInstances() {
    CriticalSectionGuard guard(m_lock);
    for (auto& instance : m_instances) instance.reset();
}

// Without a mixer this returns the gain SetMixerVolume stored, which starts at full.
double DSoundManager::GetMixerVolume() {
    const int gain = m_mixer ? m_mixer->GetMasterGain() : m_storedMixerGain;
    return gain / double(platform::kMaxMasterGain);
}

void DSoundManager::SetMixerVolume(double volume) {
    const double scaled = volume * platform::kMaxMasterGain;
    // Values from 1.0 up give full gain; negative ones and NaN give 0. The range is tested before
    // the cast, so int never receives a value it cannot hold.
    const int gain = scaled >= platform::kMaxMasterGain ? platform::kMaxMasterGain : scaled > 0 ? int(scaled) : 0;
    if (m_mixer) m_mixer->SetMasterGain(gain);
    else m_storedMixerGain = gain;
}

// A negative id stops the instances of all sounds. The instances stay in their slots.
void DSoundManager::StopInstancesLocked(int id) {
    for (auto& instance : m_instances) {
        if (!instance || (id >= 0 && instance->GetSoundId() != id)) continue;
        // Stop clears auto-release; an instance that had it must still be recycled.
        const bool autoRelease = instance->GetAutoRelease();
        instance->Stop();
        instance->SetAutoRelease(autoRelease);
    }
}

void DSoundManager::StopAllSounds() {
    CriticalSectionGuard guard(m_lock);
    StopInstancesLocked(-1);
}

void DSoundManager::StopSound(int id) {
    if (!ValidId(id)) return;
    CriticalSectionGuard guard(m_lock);
    StopInstancesLocked(id);
}

// The id is not reserved: it is returned again until LoadSound has stored a buffer under it.
int DSoundManager::GetFreeSoundId() {
    CriticalSectionGuard guard(m_lock);
    for (int id = 0; id < kSoundIds; ++id)
        if (!m_buffers[id]) return id;
    return -1;
}

int DSoundManager::GetLoadedSoundCount() {
    CriticalSectionGuard guard(m_lock);
    int count = 0;
    for (const auto& buffer : m_buffers) count += buffer ? 1 : 0;
    return count;
}
