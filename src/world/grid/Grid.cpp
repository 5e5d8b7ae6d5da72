/*
 * Runs the playing field: a background that scrolls within the screen, a tile array indexed by
 * column and then row, and the items standing on it. The level record is the source of both:
 * entering the widget tree builds tiles and then items from it, and leaving the tree writes them
 * back before the tiles are deleted. Changes in between set dirty flags; Update checks goals and
 * restamps tile states, while Draw puts the items in depth order. Items are child widgets and are
 * also listed in m_items, so both have to change together.
 */
#include "world/grid/Grid.h"

#include <algorithm>

#include "core/DebugLog.h"
#include "core/Random.h"
#include "data/AssetManager.h"
#include "data/GlobalValues.h"
#include "gamedata/ItemStats.h"
#include "gamedata/LevelStats.h"
#include "gamedata/PlayerState.h"
#include "render/Graphics.h"
#include "render/Image.h"
#include "ui/widgets/UiHost.h"
#include "world/grid/Building.h"
#include "world/grid/GridItem.h"
#include "world/grid/GridTask.h"
#include "world/grid/Person.h"
#include "world/grid/WorldPlayedNames.h"

namespace {

float GlobalReal(const wchar_t* name) {
    // An undefined global reads as 0, which the constructor takes as unset for the push values.
    return gGlobalValues.IsDefined(name) ? gGlobalValues.Get(name).ToReal() : 0.0f;
}

PlayerState* CurrentState() { return dynamic_cast<PlayerState*>(gPlayerState); }

bool GoalMet(const LEVEL_GOAL& goal, PlayerState& state) {
    const int metric = state.GetMetric(goal.metric);
    const float need = goal.requirement;
    // Above and below include the limit itself: a metric of 10 meets a requirement of 10 under all
    // three comparisons. An unknown comparison is not met.
    return (goal.comparison == LEVEL_GOAL::kAbove && float(metric) >= need) ||
           (goal.comparison == LEVEL_GOAL::kExactly && float(metric) == need) ||
           (goal.comparison == LEVEL_GOAL::kBelow && float(metric) <= need);
}

// The finders' rule: accepted candidates in order, a preferred one taking the first place and the
// former first moving to the end.
template <class Candidate>
void Offer(std::vector<Candidate*>& out, GridFilter<Candidate>& filter, Candidate* candidate) {
    if (!filter.Accept(candidate)) return;
    // The candidate is compared with the first place alone, so the rest are not ranked. With A, B
    // in the list, a preferred C gives C, B, A.
    if (!out.empty() && filter.Prefer(candidate, out[0]) == candidate) {
        out.push_back(out[0]);
        out[0] = candidate;
    } else {
        out.push_back(candidate);
    }
}

template <class Candidate>
Candidate* Choose(const std::vector<Candidate*>& found, bool random) {
    // Tested first, so that no random index is drawn from an empty list.
    if (found.empty()) return nullptr;
    // The first place holds the filter's preferred candidate; a random choice ignores that
    // preference.
    return random ? found[size_t(RandomInt(int(found.size())))] : found[0];
}

}  // namespace

Grid::Grid() : DragWidget(L"", 0, 0, false, true) {
    m_images.Load();
    PlayerState* state = CurrentState();
    // Without a level the grid has no columns or rows, and the code below works with zero sizes.
    m_level = state ? state->GetCurrentLevel() : nullptr;
    if (!m_level) WriteLogLine(L"Grid: there is no current level; the grid stays empty", true);
    EnableOffscreenCache(true, false, nullptr);
    m_cols = m_level ? std::max(m_level->cols, 0) : 0;
    m_rows = m_level ? std::max(m_level->rows, 0) : 0;
    // The image comes before the camera and push setup, which depend on its size.
    if (m_level) SetImage(AssetManager::GetImage(m_level->background));

    const int screenWidth = GetUiHost().GetScreenWidth(), screenHeight = GetUiHost().GetScreenHeight();
    Image* image = GetImage();
    const int imageWidth = image ? image->GetWidth() : 0, imageHeight = image ? image->GetHeight() : 0;
    int px = m_level ? m_level->camera_x : 0, py = m_level ? m_level->camera_y : 0;
    // A camera value of 0 means centred: an image 2000 wide on a screen of 800 gives 600, and so a
    // widget position of -600.
    if (px == 0) px = (imageWidth - screenWidth) / 2;
    if (py == 0) py = (imageHeight - screenHeight) / 2;
    // Looking further right means moving the background left, hence the sign. The position must be
    // set before SetPushMargin, which works out the confined push box from it.
    SetPosition(float(-px), float(-py));

    Axes axes;
    axes.originToNextX = GlobalReal(world_names::Constant(L"grid_origin_to_next_x"));
    axes.prevToOriginX = GlobalReal(world_names::Constant(L"grid_prev_to_origin_x"));
    axes.originToNextY = GlobalReal(world_names::Constant(L"grid_origin_to_next_y"));
    axes.prevToOriginY = GlobalReal(world_names::Constant(L"grid_prev_to_origin_y"));
    // The step sizes are read from the tile images, so Load has to come first.
    axes.stepWidth = m_images.stepWidth;
    axes.stepHeight = m_images.stepHeight;
    axes.cols = m_cols;
    axes.rows = m_rows;
    axes.originX = m_level ? m_level->grid_x : 0;
    axes.originY = m_level ? m_level->grid_y : 0;
    axes.imageWidth = imageWidth;
    axes.imageHeight = imageHeight;
    (void)BuildProjection(axes);

    float pushWidth = GlobalReal(world_names::Constant(L"grid_push_width")), pushHeight = GlobalReal(world_names::Constant(L"grid_push_height"));
    float pushSpeed = GlobalReal(world_names::Constant(L"grid_push_speed"));
    // On a screen of 800 by 600 the defaults are margins of 160 and 120 and a speed of 1400 *
    // 0.0027 = 3.78.
    if (pushWidth == 0) pushWidth = 0.2f * float(screenWidth);
    if (pushHeight == 0) pushHeight = 0.2f * float(screenHeight);
    if (pushSpeed == 0) pushSpeed = float(screenWidth + screenHeight) * 0.0027f;
    SetPushMargin(pushWidth, pushHeight);
    SetPushSpeed(pushSpeed);
    // Mouse moves over the grid do not scroll it; a dragged child can still do so through Push.
    SetPushing(false);
    SetAnimationListener(this);
}

Grid::~Grid() {
    DeleteTiles();
}

void Grid::DeleteTiles() {
    // Items and tiles refer to each other by plain pointers, so both sides let go before a tile is
    // deleted.
    for (GridItem* item : m_items) item->ClearTiles(false);
    for (auto& column : m_tiles) {
        for (GridTile* tile : column) {
            tile->ForgetItems();
            delete tile;
        }
    }
    m_tiles.clear();
}

void Grid::OnAddedToManager(WidgetManager* manager) {
    DragWidget::OnAddedToManager(manager);
    StartTaskSequence(*this);
    // Added again after a removal: the items left are in the level's records, from which they
    // come back; kept too, they would stand twice.
    const std::vector<GridItem*> previous = m_items;
    // Walks a copy, because RemoveWidget erases from m_items.
    for (GridItem* item : previous) RemoveWidget(item);
    DeleteTiles();
    m_tiles.resize(size_t(m_cols));
    for (int x = 0; x < m_cols; ++x) {
        m_tiles[size_t(x)].reserve(size_t(m_rows));
        // Columns or rows that the level's text lacks are filled with 'X': with 5 columns and text
        // for 3, the last two consist of 'X' alone.
        const std::wstring* column = m_level && size_t(x) < m_level->tiles.size() ? &m_level->tiles[size_t(x)] : nullptr;
        for (int y = 0; y < m_rows; ++y) {
            const wchar_t material = column && size_t(y) < column->size() ? (*column)[size_t(y)] : L'X';
            m_tiles[size_t(x)].push_back(CreateTile(material, x, y));
        }
    }
    if (!m_level) return;
    // Items come after the tiles, since a building looks up its door tiles when it is assigned to
    // them.
    for (const auto& record : m_level->items) AddLevelItem(*record);
}

void Grid::OnRemovedFromManager(WidgetManager* manager) {
    // Must come before DeleteTiles, because the materials are read from the live tiles.
    SaveToLevel();
    DragWidget::OnRemovedFromManager(manager);
    DeleteTiles();
}

GridTile* Grid::CreateTile(wchar_t material, int x, int y) {
    // Owned by the tile array once stored there, and freed in DeleteTiles.
    auto* tile = new GridTile(material, x, y, &m_images);
    tile->state = m_defaultState;
    return tile;
}

GridItem* Grid::CreateItem(const std::wstring& type) {
    const ITEM_TYPE* record = gItemStats ? gItemStats->GetItemType(type) : nullptr;
    if (dynamic_cast<const PERSON_TYPE*>(record)) return new Person(type);
    if (dynamic_cast<const BUILDING_TYPE*>(record)) return new Building(type);
    // A type without a record, or a game without item stats, still gets a plain item.
    return new GridItem(type);
}

Task* Grid::CreateTask(const std::wstring& name) { return new GridTask(name, this, this); }

GridItem* Grid::AddLevelItem(const LEVEL_ITEM& record) {
    return AddItemOnGrid(record.type, record.col, record.row, record.orientation, record.action);
}

GridItem* Grid::AddItemOnGrid(const std::wstring& type, int col, int row, int orientation,
                              const std::wstring& action) {
    // The anchor is one of the tiles the footprint covers: one off the grid is refused before the
    // position takes part in any sum (a door's shift, a rotation).
    GridItem* item = RectInGrid(col, row, 1, 1) ? AddItem(type, col, row, orientation, action) : nullptr;
    if (item) {
        const GridFootprint& f = item->GetFootprint();
        // The anchor may lie inside while the footprint does not: 2 wide at column 0 reaches
        // column -1. The test comes after AddItem because the orientation can swap the sides.
        if (RectInGrid(f.x, f.y, f.width, f.height)) return item;
        item->RemoveSelf();
    }
    WriteLogLine(L"Grid: the level '" + (m_level ? m_level->name : std::wstring()) + L"' places '" + type + L"' at (" +
                     std::to_wstring(col) + L", " + std::to_wstring(row) +
                     L"), where its footprint does not lie on the " + std::to_wstring(m_cols) + L" x " +
                     std::to_wstring(m_rows) + L" grid; the item is left out",
                 true);
    return nullptr;
}

GridItem* Grid::AddItem(const std::wstring& type, int col, int row, int orientation, const std::wstring& action) {
    GridItem* item = CreateItem(type);
    AddWidget(item);
    // Placed above the last item for now; the depth sort gives it its proper place.
    item->SetZOrder(m_items.empty() ? 0 : m_items.back()->GetZOrder() + 1);
    m_items.push_back(item);
    item->SetGrid(this);
    item->SetAction(action);
    item->SetOrientation(orientation);
    // The position is set after the orientation, so that a turn which shifts the anchor does not
    // decide where the item ends up.
    item->SetTilePosition(col, row);
    // Items added before StartItems wait for it; later ones start at once.
    if (m_itemsStarted) item->StartTask();
    return item;
}

void Grid::RemoveWidget(Widget* widget) {
    if (auto* item = dynamic_cast<GridItem*>(widget)) {
        const auto at = std::find(m_items.begin(), m_items.end(), item);
        if (at != m_items.end()) {
            // Taken off the list before RemoveFromGrid, which may report a cancelled drag, so that
            // handlers no longer find the item on the grid. It is still a child widget at that
            // point.
            m_items.erase(at);
            item->RemoveFromGrid();
        }
        // The marks it stamped stay on the tiles until the next refresh.
        m_tilesDirty = true;
        RequestRedraw();
    }
    DragWidget::RemoveWidget(widget);
}

std::unique_ptr<LEVEL_ITEM> Grid::NewLevelItem(const std::wstring& type) {
    auto record = std::make_unique<LEVEL_ITEM>();
    record->type = type;
    return record;
}

std::unique_ptr<LEVEL_ITEM> Grid::MakeLevelItem(GridItem* item) {
    auto record = NewLevelItem(item->GetType());
    const TilePoint p = item->GetTilePosition();
    record->col = p.x;
    record->row = p.y;
    record->orientation = item->GetOrientation();
    record->action = item->GetAction();
    return record;
}

void Grid::SaveToLevel() {
    if (!m_level) return;
    m_level->items.clear();
    // Saved in list order, which is drawing order after a depth sort, so that the items come back
    // stacked alike.
    for (GridItem* item : m_items) m_level->items.push_back(MakeLevelItem(item));
    // A grid that never entered the tree has no tiles: the level keeps its own.
    if (m_tiles.empty() && m_cols > 0) return;
    // Builds one string per column, with the row as the character index, as OnAddedToManager reads
    // it.
    m_level->tiles.assign(size_t(m_cols), std::wstring());
    for (int x = 0; x < m_cols; ++x)
        for (const GridTile* tile : m_tiles[size_t(x)]) m_level->tiles[size_t(x)].push_back(tile->material);
}

void Grid::StartItems() {
    if (m_itemsStarted) return;
    m_itemsStarted = true;
    // A started task may add or remove items, hence the copy. The flag is already set, so AddItem
    // starts the newcomers itself, and they are not in the copy to be started twice.
    for (GridItem* item : std::vector<GridItem*>(m_items)) item->StartTask();
}

void Grid::Update() {
    DragWidget::Update();
    // Goals go first, so tile changes made on completing one are shown by the refresh in the same
    // update.
    if (m_goalsDirty) CheckGoals();
    if (m_tilesDirty) RefreshTiles();
}

void Grid::Draw(Graphics* g) {
    if (m_depthDirty) SortItemsByDepth();
    DynamicWidget::Draw(g);
    // Tiles are drawn last and lie over what the base class has drawn.
    DrawTiles(g);
}

void Grid::DrawTiles(Graphics* g) {
    // Two passes over the grid, so that a tile's state is not covered by a neighbour's material.
    for (const bool materials : {true, false}) {
        g->SetBatching(true);
        for (int x = 0; x < int(m_tiles.size()); ++x) {
            for (int y = 0; y < int(m_tiles[size_t(x)].size()); ++y) {
                const FPoint s = TileToScreen(x, y);
                GridTile* tile = m_tiles[size_t(x)][size_t(y)];
                if (materials)
                    tile->DrawMaterial(g, int(s.x), int(s.y));
                else
                    tile->DrawState(g, int(s.x), int(s.y));
            }
        }
        g->SetBatching(false);
    }
}

void Grid::RefreshTiles() {
    for (auto& column : m_tiles)
        for (GridTile* tile : column) tile->state = m_defaultState;
    // States start again from the default, and where items overlap the later one in the list wins.
    for (GridItem* item : m_items) item->StampState(m_tiles);
    m_tilesDirty = false;
}

// Orders the items topologically, because the depth rule compares pairs and need not give one
// overall ranking. An item gets its number once those that must be drawn before it have theirs.
void Grid::SortItemsByDepth() {
    const size_t n = m_items.size();
    if (n < 2) return;
    std::vector<GridItem::DepthKey> keys(n);
    std::vector<char> lifted(n);
    for (size_t i = 0; i < n; ++i) {
        keys[i] = m_items[i]->GetDepthKey();
        // Overlays and hidden items stand outside the ordering and share one fixed z-order.
        lifted[i] = m_items[i]->IsOverlay() || !m_items[i]->IsVisible();
    }
    // Edges i -> j (i drawn before j), kept as one list per i.
    m_sortEdges.clear();
    // The edges of i lie from m_sortEdgeStart[i] up to m_sortEdgeStart[i + 1]. With 0 before 1 and
    // 2, and 1 before 2, the edges are 1, 2, 2, the starts 0, 2, 3, 3 and the incoming counts 0,
    // 1, 2.
    m_sortEdgeStart.assign(n + 1, 0);
    m_sortIncoming.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        m_sortEdgeStart[i] = int(m_sortEdges.size());
        if (lifted[i]) continue;
        for (size_t j = 0; j < n; ++j) {
            if (j != i && GridItem::DrawsAfter(keys[j], keys[i])) {
                m_sortEdges.push_back(int(j));
                ++m_sortIncoming[j];
            }
        }
    }
    // Closes the last item's range, so the loop below needs no special case for it.
    m_sortEdgeStart[n] = int(m_sortEdges.size());
    m_sortQueue.clear();
    for (size_t i = 0; i < n; ++i) {
        if (lifted[i])
            m_items[i]->SetZOrder(kLiftedZOrder);
        else if (m_sortIncoming[i] == 0)
            m_sortQueue.push_back(int(i));
    }
    // Items on a cycle are never queued and keep their z-order.
    for (size_t taken = 0; taken < m_sortQueue.size(); ++taken) {
        const int i = m_sortQueue[taken];
        // A lifted item can be queued through edges from others. It uses up a number, which leaves
        // a gap but does not disturb the order.
        if (lifted[size_t(i)]) continue;
        if (m_items[size_t(i)]->GetZOrder() != int(taken)) m_items[size_t(i)]->SetZOrder(int(taken));
        for (int e = m_sortEdgeStart[size_t(i)]; e < m_sortEdgeStart[size_t(i) + 1]; ++e)
            if (--m_sortIncoming[size_t(m_sortEdges[size_t(e)])] == 0) m_sortQueue.push_back(m_sortEdges[size_t(e)]);
    }
    SortByZOrder();
    // Brings the list into the order of the widgets: AddItem takes the z-order of the last entry,
    // and stamping and saving follow the list. A stable sort keeps lifted items in their former
    // order.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const GridItem* a, const GridItem* b) { return a->GetZOrder() < b->GetZOrder(); });
    m_depthDirty = false;
}

void Grid::CheckGoals() {
    PlayerState* state = CurrentState();
    if (m_level && state) {
        for (const auto& goal : m_level->goals) {
            if (goal->completed || !GoalMet(*goal, *state)) continue;
            // Marked before the call, so that a check set off by OnGoalComplete does not report
            // the goal again.
            goal->completed = true;
            OnGoalComplete(*goal);
        }
    }
    m_goalsDirty = false;
}

// Applies the test of CheckGoals without completing anything.
bool Grid::AnyGoalDue() const {
    PlayerState* state = CurrentState();
    if (!m_level || !state) return false;
    for (const auto& goal : m_level->goals)
        if (!goal->completed && GoalMet(*goal, *state)) return true;
    return false;
}

// Pending goals or tiles need an update at once. The depth flag is left out because Draw handles
// it.
int Grid::OwnQuietTicks() const { return m_goalsDirty || m_tilesDirty ? 0 : DragWidget::OwnQuietTicks(); }

GridTile* Grid::GetTile(int x, int y) const {
    if (x < 0 || y < 0 || x >= int(m_tiles.size()) || y >= int(m_tiles[size_t(x)].size())) return nullptr;
    return m_tiles[size_t(x)][size_t(y)];
}

bool Grid::IsTilePassable(int x, int y) const {
    const GridTile* tile = GetTile(x, y);
    // A place outside the grid counts as blocked.
    return tile && tile->IsPassable();
}

// The rectangle reaches from its anchor towards lower x and y: 3 by 2 at (2, 1) covers columns 0
// to 2 and rows 0 to 1, and at (1, 1) it would need column -1. The level's size is used, so this
// works before the tiles exist.
bool Grid::RectInGrid(int x, int y, int width, int height) const {
    // In 64 bits: a position from content may be any int.
    return int64_t{x} - width + 1 >= 0 && int64_t{y} - height + 1 >= 0 && x < m_cols && y < m_rows;
}

bool Grid::CanPlace(const GridFootprint& f) const {
    if (!RectInGrid(f.x, f.y, f.width, f.height)) return false;
    for (int x = f.x - f.width + 1; x <= f.x; ++x) {
        for (int y = f.y - f.height + 1; y <= f.y; ++y) {
            const GridTile* tile = GetTile(x, y);
            // A tile can be missing although the rectangle fits, as long as the grid has not built
            // its tiles.
            if (!tile || !tile->IsBuildable()) return false;
        }
    }
    return true;
}

void Grid::FindItems(std::vector<GridItem*>& out, GridItemFilter* filter) {
    if (!filter) {
        out = m_items;
        return;
    }
    out.clear();
    // A copy keeps the walk valid if a filter changes the item list.
    for (GridItem* item : std::vector<GridItem*>(m_items)) Offer(out, *filter, item);
}

GridItem* Grid::FindItem(GridItemFilter* filter, bool random) {
    std::vector<GridItem*> found;
    FindItems(found, filter);
    return Choose(found, random);
}

void Grid::FindTiles(std::vector<GridTile*>& out, GridTileFilter* filter) {
    out.clear();
    // Tiles are offered column by column, so without a preference the result starts at the lowest
    // x and, within it, the lowest y.
    for (auto& column : m_tiles) {
        for (GridTile* tile : column) {
            if (filter)
                Offer(out, *filter, tile);
            else
                out.push_back(tile);
        }
    }
}

GridTile* Grid::FindTile(GridTileFilter* filter, bool random) {
    std::vector<GridTile*> found;
    FindTiles(found, filter);
    // Null when no tile was accepted or the grid has none.
    return Choose(found, random);
}
