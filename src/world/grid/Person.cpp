#include "world/grid/Person.h"

#include <algorithm>
#include <cmath>

#include "core/DebugLog.h"
#include "gamedata/ItemStats.h"
#include "ui/script/ScriptCall.h"
#include "ui/widgets/EasingCurve.h"
#include "world/grid/WorldPlayedNames.h"

namespace {

// A point far enough outside any grid that it reads as no tile, and still a safe int.
int ClampedPixel(double v) { return int(std::clamp(v, -1e7, 1e7)); }

}  // namespace

Person::Person(const std::wstring& type) : GridItem(type) {}

void Person::OnAddedToManager(WidgetManager* manager) {
    GridItem::OnAddedToManager(manager);
    if (const auto* type = dynamic_cast<const PERSON_TYPE*>(FindType())) {
        m_pathSpeed = type->path_speed;
        m_footOffset = type->foot_offset;
    }
    if (!std::isfinite(m_footOffset)) m_footOffset = 0;
    if (m_footOffset == 0) {
        // The grid may not be set yet: an item is added to the tree before it learns its grid.
        TileImages images;
        if (m_grid)
            images = m_grid->GetTileImages();
        else
            images.Load();
        m_footOffset = float(images.stepHeight) * 0.25f;
    }
}

std::span<const PropertyRow<Person>> Person::PropertyRows() {
    using Row = PropertyRow<Person>;
    static constexpr Row kRows[] = {
        Row::Member<&Person::m_following>(L"following_path"),
        Row::Animated<&Person::m_pathSpeed>(L"path_speed"),
        Row::Member<&Person::m_footOffset>(L"foot_offset"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool Person::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || GridItem::FindProperty(name, out);
}

float* Person::FindAnimatableProperty(const std::wstring& name, int& bits) {
    if (float* p = AnimatePropertyRow(PropertyRows(), *this, name, bits)) return p;
    return GridItem::FindAnimatableProperty(name, bits);
}

TilePoint Person::GetTileUnder(int dx, int dy) {
    return GridItem::GetTileUnder(dx, ClampedPixel(double(dy) - double(m_footOffset)));
}

void Person::AssignTiles() {
    ClearTiles(true);
    if (m_grid) {
        const TilePoint p = GetTilePosition();
        AddTile(m_grid->GetTile(p.x, p.y), true);
    }
}

void Person::StartDrag(int x, int y) {
    GridItem::StartDrag(x, y);
    StopFollowingPath();
}

void Person::StartTask() {
    const std::wstring byType = m_type + world_names::kPersonTaskSuffix,
                       byCategory = m_category + world_names::kPersonTaskSuffix;
    if (TaskExists(byType))
        AddTask(CreateTask(byType), 0.5f);
    else if (TaskExists(byCategory))
        AddTask(CreateTask(byCategory), 0.5f);
}

bool Person::CanEnter(int x, int y) { return m_grid && m_grid->IsTilePassable(x, y); }

void Person::WalkToTile(TilePoint tile) {
    if (m_grid)
        m_grid->FindPathToTile(m_path, GetTilePosition(), tile, this);
    else
        m_path.clear();
    WalkToFilter(nullptr);
}

void Person::WalkToFilter(GridTileFilter* filter) {
    if (filter) {
        if (m_grid)
            m_grid->FindPathToFilter(m_path, GetTilePosition(), filter, this, 1);
        else
            m_path.clear();
    }
    m_following = true;
    UpdatePath();
}

void Person::StopFollowingPath() {
    m_following = false;
    m_path.clear();
    StopController(kPathTween);
    if (m_grid) {
        m_grid->SetTilesDirty();
        m_grid->RequestRedraw();
    }
}

void Person::Update() {
    GridItem::Update();
    if (!m_following) return;
    // Also once the step has ended: a step of a tick or two may end before the feet were seen
    // on its tile, and the next step starts from the footprint.
    FollowFeet();
    if (!IsStepInProgress()) UpdatePath();
}

void Person::FollowFeet() {
    const TilePoint under = GetTileUnder(0, 0);
    if (under == GetTilePosition()) return;
    GetFootprint().SetPosition(under.x, under.y);
    if (m_grid) {
        m_grid->SetDepthDirty();
        m_grid->RequestRedraw();
        m_grid->SetTilesDirty();
        m_grid->RequestRedraw();
    }
    AssignTiles();
}

bool Person::PassesCornerTest(TilePoint cur, TilePoint next) {
    if (!CanEnter(next)) return false;
    if (next == cur) return true;
    const int s = next.x > cur.x ? 1 : -1;
    if (CanEnter(cur.x + s, cur.y)) return true;
    const int t = next.y > cur.y ? 1 : -1;
    return CanEnter(cur.x, cur.y + t);
}

// A loop rather than a call of itself: a long path of the person's own tile cannot deepen the stack.
void Person::UpdatePath() {
    for (;;) {
        if (m_path.empty()) return StopFollowingPath();
        const TilePoint cur = GetTilePosition();
        m_next = m_path.front();
        m_path.pop_front();
        if (!PassesCornerTest(cur, m_next)) {
            // One re-plan toward the end of the walk; no corner test after it.
            if (m_path.empty() || !m_grid) return StopFollowingPath();
            const TilePoint goal = m_path.back();
            m_grid->FindPathToTile(m_path, cur, goal, this);
            if (m_path.empty()) return StopFollowingPath();
            m_next = m_path.front();
            m_path.pop_front();
            if (!CanEnter(m_next)) return StopFollowingPath();
        }
        if (m_next == cur) continue;
        StartStep(cur, m_next);
        return;
    }
}

void Person::StartStep(TilePoint cur, TilePoint next) {
    // A mover that lets the search through may still name a tile the grid lacks: no screen
    // point to walk to.
    if (!m_grid || !m_grid->GetTile(next.x, next.y)) {
        WriteLogLine(L"Person: '" + m_type + L"' stops: its next step (" + std::to_wstring(next.x) + L", " +
                         std::to_wstring(next.y) + L") is off the grid",
                     true);
        return StopFollowingPath();
    }
    const TileImages& images = m_grid->GetTileImages();
    const FPoint p = m_grid->TileToScreen(next.x, next.y);
    const int targetX = TruncateScriptNumber(p.x) - GetWidth() / 2;
    const int targetY = TruncateScriptNumber(p.y) + images.stepHeight / 2 - GetHeight();
    FaceDirection(next.x - cur.x, next.y - cur.y);
    const double dx = double(targetX) - double(TruncateScriptNumber(GetX()));
    const double dy = double(targetY) - double(TruncateScriptNumber(GetY()));
    const double distance = std::sqrt(dx * dx + dy * dy);
    const double stepWidth = images.stepWidth, stepHeight = images.stepHeight;
    const double stepLength = std::sqrt((stepWidth * stepWidth + stepHeight * stepHeight) * 0.25);
    double ticks = distance * 100.0 / double(m_pathSpeed) / stepLength;
    // A speed of 0 (or a grid without tile images) would give a step that never ends or a NaN
    // position: such a step takes one tick instead.
    if (!(m_pathSpeed > 0) || !(stepLength > 0) || !std::isfinite(ticks)) {
        if (!m_reportedStep) {
            m_reportedStep = true;
            WriteLogLine(L"Person: '" + m_type + L"' walks with path_speed " + std::to_wstring(m_pathSpeed) +
                             L" over a step of " + std::to_wstring(stepLength) +
                             L" pixels; each step takes one tick",
                         true);
        }
        ticks = 1;
    }
    StopController(kPathTween);
    TweenProperty(kPathTween, L"x", L"y", float(targetX), float(targetY), float(ticks), std::make_unique<Linear>(),
                  false);
}
