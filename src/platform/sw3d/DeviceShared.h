#pragma once
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/sw3d/Types.h"

namespace platform::sw3d {

// Counts that tests and the video statistics read. Memory is in bytes.
struct DeviceStats {
    int texturesA8R8G8B8 = 0, texturesA4R4G4B4 = 0;
    int64_t textureBytesA8R8G8B8 = 0, textureBytesA4R4G4B4 = 0;
    int surfacesA8R8G8B8 = 0, surfacesA4R4G4B4 = 0, surfacesOther = 0;
    int64_t surfaceBytesA8R8G8B8 = 0, surfaceBytesA4R4G4B4 = 0, surfaceBytesOther = 0;
    int64_t drawCalls = 0, primitives = 0, pixelsWritten = 0;
    int64_t presents = 0, presentUploads = 0, clears = 0, stateChanges = 0;
    int64_t bandFlushes = 0;  // flushes drawn by the band threads
};

// What a device and the resources it made share. Resources may outlive the device object (the
// application releases them in any order), so this lives as long as the last of them.
struct DeviceShared {
    std::recursive_mutex mutex;
    DeviceStats stats;
    // Finishes queued drawing before anyone reads or changes pixels; empty once the device is gone.
    std::function<void()> flush;

    void Flush() {
        std::lock_guard lock(mutex);
        if (flush) flush();
    }
};

}  // namespace platform::sw3d
