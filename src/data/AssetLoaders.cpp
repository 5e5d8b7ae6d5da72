/*
 * Holds the process-wide asset hooks: a set of loader callbacks guarded by a mutex, and an atomic
 * pointer to the image operations. Callers run their own copy of the callbacks, so the lock is not
 * held during a load.
 */
#include "data/AssetLoaders.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "data/PakInterface.h"

namespace {

bool FileExists(const std::string& path) {
    PakFileHandle* handle = PakOpen(path, "rb");
    if (!handle) return false;
    PakClose(handle);
    return true;
}

std::mutex& LoadersLock() {
    static std::mutex lock;
    return lock;
}

AssetLoaders& InstalledLoaders() {
    static AssetLoaders loaders = DefaultAssetLoaders();
    return loaders;
}

// Not owned: nothing here deletes the object, so it must outlive its use.
std::atomic<AssetImageKinds*> gImageKinds{nullptr};

}  // namespace

void SetAssetImageKinds(AssetImageKinds* kinds) { gImageKinds = kinds; }
AssetImageKinds* GetAssetImageKinds() { return gImageKinds; }

AssetLoaders SetAssetLoaders(AssetLoaders loaders) {
    std::lock_guard<std::mutex> guard(LoadersLock());
    // After the swap the parameter holds the previous set, which the caller can later reinstall.
    std::swap(InstalledLoaders(), loaders);
    return loaders;
}

// A copy, so loaders replaced on another thread are never called half-swapped.
AssetLoaders CurrentAssetLoaders() {
    std::lock_guard<std::mutex> guard(LoadersLock());
    return InstalledLoaders();
}

AssetLoaders DefaultAssetLoaders() {
    AssetLoaders loaders;
    loaders.loadSound = [](int, const SoundDefinition& definition) {
        if (FileExists(definition.path)) return true;
        // The path is tried as given first, then with each extension appended.
        for (const char* extension : {".ogg", ".wav", ".mp3"})
            if (FileExists(definition.path + extension)) return true;
        return false;
    };
    loaders.loadTrack = [](int, const std::string& path, const std::wstring&) { return FileExists(path); };
    return loaders;
}
