#pragma once
#include <memory>
#include <string>

#include "data/AssetSet.h"
#include "data/PropertyTable.h"
#include "gamedata/BasicPlayerState.h"
#include "gamedata/CorvaneLevelStats.h"

// A player state with its own levels: the current level (by name, looked up once and cached) and
// the level metrics that scripts and the shop count.
class PlayerState : public BasicPlayerState {
public:
    // The player's levels in the level format, each line starting with `indent`.
    virtual void WriteLevels(std::string& out, const std::string& indent) = 0;
    // The player's levels become copies of the source's.
    virtual void CopyLevelsFrom(const LevelStats& source) = 0;
    virtual LEVEL* GetLevel(const std::wstring& name) const = 0;  // null when none has the name
    // ` started="0|1" hours="…" minutes="…" centiseconds="…"`
    virtual void WriteTimes(std::string& out);
    // Releases the old level's assets that the new one does not use and loads the new one's; the
    // current name again does nothing.
    virtual void SetCurrentLevel(const std::wstring& name);
    virtual void CollectLevelAssets(const LEVEL& level, AssetSet& set);
    // In the current level: the metric becomes `value`, or grows by it when `add` is set (a
    // missing metric counts as 0; sums stop at the int range). Nothing without a current level.
    virtual void SetMetric(const std::wstring& name, int value, bool add);
    // The current level's metric; 0 when it has none or there is no current level.
    virtual int GetMetric(const std::wstring& name);

    // The level named by the current name; null when none has it.
    LEVEL* GetCurrentLevel();
    const std::wstring& GetCurrentLevelName() const { return m_currentLevelName; }

protected:
    // The levels were replaced: the cached level may be gone.
    void ForgetCurrentLevel() { m_currentLevel = nullptr; }

    std::wstring m_currentLevelName;

private:
    LEVEL* m_currentLevel = nullptr;  // not owned; the player's own record of that name
};

// The game's player state: a private copy of every level of "levels.xml", taken when it is made.
class CorvanePlayerState : public PlayerState, public CorvaneLevelStats, public ExtendedPropertyInterface {
public:
    CorvanePlayerState();

    void WriteLevels(std::string& out, const std::string& indent) override;
    void CopyLevelsFrom(const LevelStats& source) override;
    LEVEL* GetLevel(const std::wstring& name) const override;
    void CollectLevelAssets(const LEVEL& level, AssetSet& set) override;
    void ClearLevels() override;
    // The metric summed over every level (0 for levels without it; the sum stops at the int range).
    virtual int GetMetricTotal(const std::wstring& name);

    // "current_level": the current level record (a null object without one); "level": the level
    // table by name.
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<CorvanePlayerState>> PropertyRows();
};

// The current player state as the game's own; null when none is current.
CorvanePlayerState* CurrentPlayerState();
// The current player's current level as a shop; null without a current player, without a current
// level, or when that level is not a shop's.
CORVANE_LEVEL* CurrentShopLevel();
