#pragma once
#include <string>

#include "world/grid/Grid.h"
#include "world/grid/GridItem.h"
#include "world/grid/PathMover.h"

// A grid item that walks: it follows a path of tiles found by the grid's search, one step at a
// time with a tween of its position, re-plans once when a step is blocked, and keeps its one
// covered tile under its feet.
class Person : public GridItem, public PathMover {
public:
    // The controller that moves the person between two tiles; a step is in progress while it exists.
    static constexpr const wchar_t* kPathTween = L"path_tween";

    explicit Person(const std::wstring& type);

    // Widget and DynamicWidget.
    void OnAddedToManager(WidgetManager* manager) override;
    void Update() override;
    // It walks and thinks on its ticks.
    // Busy while it walks a path.
    int OwnQuietTicks() const override { return m_following ? 0 : GridItem::OwnQuietTicks(); }
    float* FindAnimatableProperty(const std::wstring& name, int& bits) override;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<Person>> PropertyRows();
    // GridItem.
    void StartDrag(int x, int y) override;
    TilePoint GetTileUnder(int dx, int dy) override;
    void AssignTiles() override;
    void StartTask() override;

    virtual void WalkToTile(TilePoint tile);
    // Without a filter, walks the path already held. The filter is only read during the call.
    virtual void WalkToFilter(GridTileFilter* filter);
    virtual void StopFollowingPath();
    virtual bool IsFollowingPath() const { return m_following; }
    // PathMover: the search asks this instead of the tiles.
    bool CanEnter(int x, int y) override;
    virtual void UpdatePath();

    const TilePath& GetPath() const { return m_path; }
    TilePoint GetNext() const { return m_next; }
    float GetPathSpeed() const { return m_pathSpeed; }
    void SetPathSpeed(float speed) { m_pathSpeed = speed; }
    float GetFootOffset() const { return m_footOffset; }
    bool IsStepInProgress() const { return HasController(kPathTween); }

protected:
    bool CanEnter(TilePoint p) { return CanEnter(p.x, p.y); }
    // A step may be taken onto next: enterable, and a diagonal needs one enterable side tile.
    bool PassesCornerTest(TilePoint cur, TilePoint next);
    // Moves the footprint to the tile under the feet.
    void FollowFeet();
    // Starts the tween toward next from cur.
    void StartStep(TilePoint cur, TilePoint next);

    bool m_following = false;
    TilePath m_path;
    TilePoint m_next{0, 0};
    float m_pathSpeed = 0;
    float m_footOffset = 0;
    bool m_reportedStep = false;
};
