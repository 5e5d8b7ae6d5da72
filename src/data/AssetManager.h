#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "data/AssetDefinitions.h"
#include "data/AssetSet.h"
#include "data/Parser.h"

class Image;
class AssetService;

// The groups of the asset list: "intro" is freed once the loading screen closes, "persistent"
// stays, "game" is loaded by the loading thread.
enum class AssetGroup { Intro, Persistent, Game };

// Reads "properties/assets.xml" and keeps the process-wide image, sound and track registries.
// The loading thread and the main thread share them, so each registry has its own lock; only
// ReleaseAll holds more than one (image, then sound, then track).
class AssetManager : public Parser {
public:
    // The start-up pass loads "intro" and "persistent" and only counts "game"; the game pass
    // loads "game".
    explicit AssetManager(bool startup);

    void Load();
    void OnStartElement(const std::wstring& name) override;
    void OnEndElement(const std::wstring& name) override;

    // The steps the start-up pass counted for the game pass.
    int GetStepCount() const { return m_stepCount; }

    // Main thread: frees what was queued for release (the intro's assets).
    static void ProcessReleaseQueues();
    static void ReleaseAll();
    // ReleaseAll, then forgets every definition, alias and id counter: the registries as at program
    // start, so each test or fuzz input starts from the same state.
    static void ForgetAll();

    // `stop` is tested before every name; names that nothing defines go to `missing` when
    // `reportMissing` is set.
    static void LoadAssetSet(const AssetSet& set, const std::atomic<bool>* stop = nullptr, bool reportMissing = false,
                             std::vector<std::wstring>* missing = nullptr);
    // Releases what the set names and LoadAssetSet can load again: an asset listed outside the
    // dynamic folders stays for the whole run, as nothing could bring it back. What `keep` names
    // (through its aliases and atlases) stays too.
    static void UnloadAssetSet(const AssetSet& set, const AssetSet& keep = {});
    static void CollectAssetsMatching(AssetSet& set, const std::wstring& pattern);

    static bool IsImageDefined(const std::wstring& name, bool skipLoaded);
    static bool IsSoundDefined(const std::wstring& name);
    static bool IsTrackDefined(const std::wstring& name);

    static Image* GetOrLoadImage(const std::wstring& name, const std::string& path);
    static void ReleaseImage(const std::wstring& name);
    static void LoadSound(const SoundDefinition& definition);
    static void LoadTrack(const TrackDefinition& definition);

    // Locked lookups: null / -1 when absent.
    static Image* GetImage(const std::wstring& name);
    static int GetSoundId(const std::wstring& name);
    static int GetTrackId(const std::wstring& name);

private:
    bool IsDynamicPath(const std::string& path) const;
    void Advance();

    bool m_startup;
    AssetGroup m_group = AssetGroup::Intro;
    int m_stepCount = 0;
    ImageDefinition m_image;
    bool m_imageDynamic = false;
    bool m_inImage = false;
    std::vector<std::string> m_dynamicDirectories;
};

// The service through which "image", "sound" and "track" in expressions read the registries
// (InstallDataServices puts it in place).
AssetService& GetAssetRegistryService();
