/*
 * Keeps track of which level the player is in and of the metrics counted there. The level is known
 * by its name, and the pointer to its record is only a cache that GetCurrentLevel fills on demand
 * through the virtual GetLevel. Whatever replaces or clears the levels must therefore drop the
 * cache first. SetCurrentLevel compares the assets of the old and new level to decide what to
 * unload and load, and the derived state adds assets found by the level's name.
 */
#include "gamedata/PlayerState.h"

#include "data/AssetManager.h"
#include "ui/script/AssetCollector.h"

// ---- PlayerState ----

void PlayerState::WriteTimes(std::string& out) {
    out += started ? " started=\"1\" hours=\"" : " started=\"0\" hours=\"";
    out += std::to_string(playTime.hours);
    out += "\" minutes=\"";
    out += std::to_string(playTime.minutes);
    out += "\" centiseconds=\"";
    out += std::to_string(playTime.ticks);
    out += '"';
}

LEVEL* PlayerState::GetCurrentLevel() {
    // A failed lookup is not remembered: while no level has the name, each call searches again.
    if (!m_currentLevel) m_currentLevel = GetLevel(m_currentLevelName);
    return m_currentLevel;
}

void PlayerState::SetCurrentLevel(const std::wstring& name) {
    if (name == m_currentLevelName) return;
    AssetSet previous;
    // The old level must be looked up before the name changes, since an empty cache is filled by
    // the current name.
    if (const LEVEL* old = GetCurrentLevel()) CollectLevelAssets(*old, previous);
    m_currentLevel = nullptr;
    m_currentLevelName = name;
    const LEVEL* level = GetCurrentLevel();
    AssetSet next;
    if (level) CollectLevelAssets(*level, next);
    // What the next level uses too stays: whatever still shows it keeps a live image, and it is
    // not read again.
    AssetManager::UnloadAssetSet(previous, next);
    // A name without a level is still stored: the old assets go and nothing is loaded.
    if (level) AssetManager::LoadAssetSet(next);
}

void PlayerState::CollectLevelAssets(const LEVEL& level, AssetSet& set) { set.m_images.insert(level.background); }

void PlayerState::SetMetric(const std::wstring& name, int value, bool add) {
    LEVEL* level = GetCurrentLevel();
    if (!level) return;
    int& metric = level->metric[name];
    // The sum is made in 64 bits, so 2147483647 plus 1 reaches ClampToInt intact instead of
    // overflowing an int.
    metric = add ? ClampToInt(int64_t{metric} + value) : value;
}

int PlayerState::GetMetric(const std::wstring& name) {
    const LEVEL* level = GetCurrentLevel();
    if (!level) return 0;
    auto it = level->metric.find(name);
    return it == level->metric.end() ? 0 : it->second;
}

// ---- CorvanePlayerState ----

CorvanePlayerState::CorvanePlayerState() {
    if (gLevelStats) CopyFrom(*gLevelStats);
}

void CorvanePlayerState::WriteLevels(std::string& out, const std::string& indent) {
    // The base is named because a plain WriteLevels here would call this override again without
    // end.
    CorvaneLevelStats::WriteLevels(out, indent);
}

void CorvanePlayerState::CopyLevelsFrom(const LevelStats& source) {
    // The cached record belongs to the levels about to be replaced. The name stays, so the next
    // GetCurrentLevel finds the new copy.
    ForgetCurrentLevel();
    CopyFrom(source);
}

LEVEL* CorvanePlayerState::GetLevel(const std::wstring& name) const { return CorvaneLevelStats::GetLevel(name); }

void CorvanePlayerState::ClearLevels() {
    ForgetCurrentLevel();
    CorvaneLevelStats::ClearLevels();
}

void CorvanePlayerState::CollectLevelAssets(const LEVEL& level, AssetSet& set) {
    PlayerState::CollectLevelAssets(level, set);
    // An empty name is in every path: it would load every asset there is.
    if (level.name.empty()) return;
    AssetManager::CollectAssetsMatching(set, level.name);
    CollectAnimationAssetsByName(level.name + L"_start", set, nullptr);
}

int CorvanePlayerState::GetMetricTotal(const std::wstring& name) {
    int64_t total = 0;
    // Clamping waits until the end so that order does not matter: 2147483647, 1 and -5 give
    // 2147483643, where clamping at each step would give 2147483642.
    for (const auto& [levelName, level] : GetLevels()) {
        auto it = level->metric.find(name);
        if (it != level->metric.end()) total += it->second;
    }
    return ClampToInt(total);
}

std::span<const PropertyRow<CorvanePlayerState>> CorvanePlayerState::PropertyRows() {
    using Row = PropertyRow<CorvanePlayerState>;
    static constexpr Row kRows[] = {
        Row::Computed(L"current_level",
                      [](CorvanePlayerState& p) { return PropertyValue(static_cast<ExtendedPropertyInterface*>(p.GetCurrentLevel())); }),
        Row::Computed(L"level",
                      [](CorvanePlayerState& p) { return PropertyValue(static_cast<ExtendedPropertyInterface*>(&p.GetLevels())); }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool CorvanePlayerState::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

CorvanePlayerState* CurrentPlayerState() { return dynamic_cast<CorvanePlayerState*>(gPlayerState); }

CORVANE_LEVEL* CurrentShopLevel() {
    CorvanePlayerState* state = CurrentPlayerState();
    // Casting a null level gives null, so a missing level needs no check of its own.
    return state ? dynamic_cast<CORVANE_LEVEL*>(state->GetCurrentLevel()) : nullptr;
}
