/*
 * Turns the plain grid into a shop that alternates between arranging and opening. It builds tiles
 * and items from the level and the item records, and keeps at most one selected item together with
 * its menu. StartDay locks the props and loads the customers' assets on a thread; when an update
 * sees the loader done, the level's task starts over. StopDay empties the shelves, sends the
 * customers away, releases the assets and restarts that task. The grid and the loader thread share
 * the asset set and two flags, and the grid touches the set only after joining the thread.
 */
#include "world/shop/CorvaneGrid.h"

#include <cstdint>

#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/ItemStats.h"
#include "platform/Threads.h"
#include "ui/script/AnimationWidget.h"
#include "world/grid/Building.h"
#include "world/grid/DragProp.h"
#include "world/grid/GridFilters.h"
#include "world/shop/CorvaneGridTask.h"
#include "world/shop/CorvanePerson.h"
#include "world/shop/CorvaneProp.h"
#include "world/shop/CorvaneTile.h"
#include "world/shop/Customer.h"
#include "world/shop/Employee.h"
#include "world/shop/Flooring.h"
#include "world/shop/Ornament.h"
#include "world/shop/Outfit.h"
#include "world/shop/Reminder.h"
#include "world/shop/Shelf.h"
#include "world/shop/ShopPlayedNames.h"

CorvaneGrid::CorvaneGrid() { SetDraggable(false, false); }

// Null when there is no level or it is of another kind, which is why the callers test the result.
CORVANE_LEVEL* CorvaneGrid::GetShopLevel() const { return dynamic_cast<CORVANE_LEVEL*>(m_level); }

Task* CorvaneGrid::CreateTask(const std::wstring& name) { return new CorvaneGridTask(name, this, this); }

GridTile* CorvaneGrid::CreateTile(wchar_t material, int x, int y) {
    auto* tile = new CorvaneTile(material, x, y, &m_images, this);
    tile->state = m_defaultState;
    return tile;
}

void CorvaneGrid::OnAddedToManager(WidgetManager* manager) {
    Grid::OnAddedToManager(manager);
    const CORVANE_LEVEL* level = GetShopLevel();
    for (auto& column : m_tiles) {
        for (GridTile* t : column) {
            auto* tile = static_cast<CorvaneTile*>(t);
            // Styles are stored column first, as SaveStyles writes them. A column or cell the
            // level lacks gives the variant -1, and a negative coordinate becomes a huge size_t
            // that fails the same bound test.
            const std::wstring* styles =
                level && size_t(tile->x) < level->styles.size() ? &level->styles[size_t(tile->x)] : nullptr;
            tile->variant =
                styles && size_t(tile->y) < styles->size() ? CorvaneTile::DecodeVariant((*styles)[size_t(tile->y)]) : -1;
            tile->UpdateWallMask(m_tiles);
        }
    }
}

void CorvaneGrid::SaveToLevel() {
    // Employees live in the level's employee records, not among its items.
    RemoveEmployees();
    // Ending the drag may deselect or remove the item, so it is checked again as live and still
    // selected before its category is read.
    if (GridItem* selected = m_selectedItem) {
        if (selected->IsDragging()) selected->StopDrag();
        // A brush is only ever picked up, never placed.
        if (IsLiveWidget(selected) && selected == m_selectedItem &&
            (selected->GetCategory() == L"flooring" || selected->GetCategory() == L"wallpaper"))
            selected->RemoveSelf();
    }
    Grid::SaveToLevel();
    SaveStyles();
    // Makes new Employee objects from the hired records, so a pointer to an employee taken before
    // a save must not be used after it.
    RefreshEmployees();
}

void CorvaneGrid::SaveStyles() {
    CORVANE_LEVEL* level = GetShopLevel();
    // A grid that has columns but no tiles yet would otherwise replace the level's stored styles
    // with an empty list.
    if (!level || (m_tiles.empty() && m_cols > 0)) return;
    level->styles.clear();
    for (const auto& column : m_tiles) {
        level->styles.emplace_back();
        for (const GridTile* tile : column) level->styles.back().push_back(
            CorvaneTile::EncodeVariant(static_cast<const CorvaneTile*>(tile)->variant));
    }
}

// The record's class decides first and its category second: a person record of category "customer"
// gives a Customer, while a prop record with that category gives a plain CorvaneProp. A type
// without a record, or with one of neither class, goes to the base grid.
GridItem* CorvaneGrid::CreateItem(const std::wstring& type) {
    const ITEM_TYPE* record = gItemStats ? gItemStats->GetItemType(type) : nullptr;
    if (dynamic_cast<const PROP_TYPE*>(record)) {
        // One row per prop class, by category; the rest are plain props.
        const std::wstring& category = record->category;
        if (category == L"outfit") return new Outfit(type);
        if (category == L"flooring") return new Flooring(type);
        if (category == L"wallpaper") return new Wallpaper(type);
        if (category == L"shelf") return new Shelf(type);
        if (category == L"ornament") return new Ornament(type);
        return new CorvaneProp(type);
    }
    if (dynamic_cast<const PERSON_TYPE*>(record)) {
        const std::wstring& category = record->category;
        if (category == L"customer") return new Customer(type);
        if (category == L"employee") return CreateEmployee(type);
        return new CorvanePerson(type);
    }
    return Grid::CreateItem(type);
}

void CorvaneGrid::RefreshTiles() {
    for (auto& column : m_tiles)
        for (GridTile* tile : column) tile->state = m_defaultState;
    for (GridItem* item : m_items)
        if (item != m_selectedItem) item->StampState(m_tiles);
    // Stamped last, so that its marks win over those of items sharing its tiles.
    if (m_selectedItem) m_selectedItem->StampState(m_tiles);
    m_tilesDirty = false;
}

bool CorvaneGrid::IsDraggingProp() const {
    return m_selectedItem && m_selectedItem->IsDragging() && dynamic_cast<const DragProp*>(m_selectedItem);
}

// Null is accepted and leaves nothing selected. The previous item is dropped and deselected before
// the new one is recorded, since both steps work on m_selectedItem.
void CorvaneGrid::SelectItem(GridItem* item) {
    if (item != m_selectedItem) {
        if (GridItem* previous = m_selectedItem) {
            if (previous->IsDragging()) previous->StopDrag();
            // The drop may have deselected it already, or removed it.
            if (m_selectedItem == previous) DeselectItem(previous);
        }
        // Done only when the selection changes: selecting the same prop again keeps the placement
        // saved first, which DeselectItem goes back to.
        if (auto* prop = dynamic_cast<DragProp*>(item)) prop->SavePlacement();
    }
    m_selectedItem = item;
    SetTilesDirty();
    RequestRedraw();
}

void CorvaneGrid::DeselectItem(GridItem* item) {
    if (item && item == m_selectedItem) {
        // Has to come before m_selectedItem is cleared, because HideSelectionMenu ignores an item
        // that is not the selected one.
        HideSelectionMenu(item, true);
        if (auto* prop = dynamic_cast<DragProp*>(item)) prop->RestorePlacement();
        m_selectedItem = nullptr;
    }
    SetTilesDirty();
    RequestRedraw();
}

void CorvaneGrid::ShowSelectionMenu(GridItem* item) {
    if (!item) return;
    if (item != m_selectedItem) {
        SelectItem(item);
        // A menu left over belongs to no selection now: forgotten first, so that its removal
        // does not take the new selection with it.
        if (AnimationWidget* old = m_selectionMenu) {
            m_selectionMenu = nullptr;
            old->RemoveSelf();
        }
    }
    // A menu still up for this item, perhaps in the middle of hiding, is shown again instead of a
    // second one being made.
    if (m_selectionMenu) {
        m_selectionMenu->LaunchAnimationByName(shop_names::Animation(L"on_selection_show"));
        return;
    }
    // The middle of the frame's top edge, as a rectangle without size in the grid's coordinates:
    // with a frame offset of -20 and a width of 100, the item's own x is -20 + 50 = 30.
    const FRect anchor =
        item->LocalToParent(FRect(item->GetFrameOffsetX() + item->GetFrameWidth() * 0.5f, item->GetFrameOffsetY(), 0, 0));
    auto* menu = new AnimationWidget(shop_names::Animation(L"selection_menu"), int(anchor.x), int(anchor.y), false);
    menu->SetVariable(L"item", WidgetValue(item));
    menu->SetZOrder(kSelectionMenuZOrder);
    // Recorded before it is added, so that RemoveWidget would already recognise it if it left
    // during AddWidget.
    m_selectionMenu = menu;
    AddWidget(menu);
}

// Without immediate the menu stays in m_selectionMenu while its hide animation plays; the pointer
// is cleared in RemoveWidget once the menu goes.
void CorvaneGrid::HideSelectionMenu(GridItem* item, bool immediate) {
    if (!m_selectionMenu || !item || item != m_selectedItem) return;
    if (immediate)
        m_selectionMenu->RemoveSelf();
    else
        m_selectionMenu->LaunchAnimationByName(shop_names::Animation(L"on_selection_hide"));
}

// Ties the menu and the selection together: when the menu leaves, the item is deselected unless it
// is being dragged, and when the item leaves, its menu goes too.
void CorvaneGrid::RemoveWidget(Widget* widget) {
    if (widget && widget == m_selectionMenu) {
        // Cleared before DeselectItem, whose call to HideSelectionMenu would otherwise try to
        // remove the same menu again.
        m_selectionMenu = nullptr;
        if (m_selectedItem && !m_selectedItem->IsDragging()) DeselectItem(m_selectedItem);
    } else if (widget && widget == m_selectedItem) {
        DeselectItem(m_selectedItem);
    }
    Grid::RemoveWidget(widget);
}

// ---- The day ----

CorvaneGrid::~CorvaneGrid() {
    // The thread writes to members of this grid, so it must have ended before they are destroyed.
    // After an earlier OnRemovedFromManager both calls find nothing left to do.
    StopLoader();
    ReleaseCustomerAssets();
}

void CorvaneGrid::Update() {
    SetGoalsDirty();
    Grid::Update();
    // Runs after the base update, so a target that left the tree during it loses its reminder in
    // the same pass.
    DropOrphanedReminders();
}

// No quiet ticks while a loader runs, since its end is noticed by polling in UpdateUnlessPaused.
// The loop applies the test of DropOrphanedReminders, so a reminder due to be dropped is not left
// standing; keep the two alike.
int CorvaneGrid::OwnQuietTicks() const {
    if (m_loaderStarted || AnyGoalDue()) return 0;
    for (const auto& entry : m_reminders) {
        const Reminder* reminder = entry.second.Get();
        const Widget* target = reminder ? reminder->GetTarget() : nullptr;
        if (!target || !target->GetParent()) return 0;
    }
    return Grid::OwnQuietTicks();
}

void CorvaneGrid::UpdateUnlessPaused() {
    Grid::UpdateUnlessPaused();
    // Even while paused: the level's task must not miss the end of loading.
    if (m_loaderStarted && m_waitForLoader && m_loader.joinable()) m_loader.join();
    // The thread sets the done flag as its last act, so after the join above the end is taken up
    // in this same call. A loader ended by StopLoader is not taken up, because m_loaderStarted is
    // then false.
    if (m_loaderStarted && m_loaderDone.load()) TakeUpLoaderEnd();
}

void CorvaneGrid::OnRemovedFromManager(WidgetManager* manager) {
    StopLoader();
    ReleaseCustomerAssets();
    Grid::OnRemovedFromManager(manager);
}

// The computed rows are worked out afresh at each read. "reachable" is the costly one: it runs
// path searches and may stamp all the tiles twice, so a script should not read it without need.
std::span<const PropertyRow<CorvaneGrid>> CorvaneGrid::PropertyRows() {
    using Row = PropertyRow<CorvaneGrid>;
    static constexpr Row kRows[] = {
        Row::Animated<&CorvaneGrid::m_dayTimer>(L"day_timer"),
        Row::Member<&CorvaneGrid::m_isDay>(L"is_day"),
        Row::Computed(L"appeal", [](CorvaneGrid& g) { return PropertyValue(g.GetAppeal()); }),
        Row::Computed(L"shelves", [](CorvaneGrid& g) { return PropertyValue(g.CountShelves()); }),
        Row::Computed(L"empty_shelves", [](CorvaneGrid& g) { return PropertyValue(g.CountEmptyShelves()); }),
        Row::Computed(L"reachable", [](CorvaneGrid& g) { return PropertyValue(g.IsReachable()); }),
        Row::Computed(L"selected_item", [](CorvaneGrid& g) { return WidgetValue(g.m_selectedItem); }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

// The shop's rows are searched first, so a name listed here hides the same name in the base grid.
bool CorvaneGrid::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || Grid::FindProperty(name, out);
}

float* CorvaneGrid::FindAnimatableProperty(const std::wstring& name, int& bits) {
    if (float* p = AnimatePropertyRow(PropertyRows(), *this, name, bits)) return p;
    return Grid::FindAnimatableProperty(name, bits);
}

void CorvaneGrid::StartItems() {
    Grid::StartItems();
    EnableProps();
    RefreshEmployees();
    // Comes last, so that the level's start script finds the props enabled and the employees in
    // place.
    RestartLevelTask();
}

void CorvaneGrid::OnGoalComplete(LEVEL_GOAL& goal) { HandleAction(L"complete_goal", goal.name, PropertyValue()); }

// The task takes the level's name, so the level's script is "<level>_start" or "<level>_update".
// The old tasks are cleared first: equal priorities do not interrupt, and the new task would
// otherwise queue behind the current one.
void CorvaneGrid::RestartLevelTask() {
    if (!m_level) return;
    ClearTasks();
    AddTask(CreateTask(m_level->name), 0.5f);
}

void CorvaneGrid::StartDay() {
    // A loader still running holds the image registry while it loads: told to stop first, it lets
    // go after its current asset instead of after the whole set.
    m_loaderStop = true;
    m_isDay = true;
    // The props stop taking the mouse: a selection left from before, its menu still lingering
    // after the pointer went, would keep the menu's Sell and Remove through the day.
    if (m_selectedItem && !m_selectedItem->IsDragging()) DeselectItem(m_selectedItem);
    DisableProps(L"");
    RefreshEmployees();
    // The level's task is not restarted here but in TakeUpLoaderEnd, once the customers' assets
    // have been dealt with.
    StartLoader();
}

void CorvaneGrid::StopDay() {
    // Told early, so that the loader winds down during the steps below and the join in StopLoader
    // has less to wait for.
    m_loaderStop = true;
    m_isDay = false;
    // Added in 64 bits and then clamped, so a day at the top of the int range stays there instead
    // of overflowing.
    if (CORVANE_LEVEL* level = GetShopLevel()) level->day = ClampToInt(int64_t(level->day) + 1);
    EnableProps();
    AcceptItemByCategory shelves(L"shelf");
    std::vector<GridItem*> found;
    FindItems(found, &shelves);
    for (GridItem* item : found)
        if (auto* shelf = dynamic_cast<Shelf*>(item)) shelf->SetOutfit(L"");
    // The customers leave before the assets loaded for them are released below.
    RemoveItemsOfCategory(L"customer");
    RefreshEmployees();
    // The loader may still be filling the set that is about to be released.
    StopLoader();
    ReleaseCustomerAssets();
    RestartLevelTask();
}

// The false makes the filter accept an item that passes any one of the three; with true it would
// have to be of all three categories at once. This list decides both what is locked for the day
// and what counts towards the appeal.
void CorvaneGrid::FindProps(std::vector<GridItem*>& out) {
    AcceptItemByFilters props(false);
    for (const wchar_t* category : {L"ornament", L"decoration", L"shelf"})
        props.AddFilter(std::make_unique<AcceptItemByCategory>(category));
    FindItems(out, &props);
}

void CorvaneGrid::EnableProps() {
    std::vector<GridItem*> props;
    FindProps(props);
    for (GridItem* prop : props) {
        prop->SetMouseVisible(true);
        prop->SetDraggable(true, false);
    }
}

// Props of the given category still take the mouse but cannot be dragged. The others stop taking
// the mouse, and EnableProps has to run before they can be picked up again.
void CorvaneGrid::DisableProps(const std::wstring& category) {
    std::vector<GridItem*> props;
    FindProps(props);
    for (GridItem* prop : props) {
        const bool clickable = prop->GetCategory() == category;
        prop->SetMouseVisible(clickable);
        prop->SetDraggable(!clickable, false);
    }
}

void CorvaneGrid::RemoveItemsOfCategory(const std::wstring& category) {
    // Collected first: each removal changes the item list.
    AcceptItemByCategory filter(category);
    std::vector<GridItem*> found;
    FindItems(found, &filter);
    for (GridItem* item : found) item->RemoveSelf();
}

void CorvaneGrid::RefreshEmployees() {
    RemoveEmployees();
    // Clears the marks of the employees just removed, so that new ones are not added onto tiles
    // still stamped by the old.
    RefreshTiles();
    const CORVANE_LEVEL* level = GetShopLevel();
    if (!level) return;
    // The loop counter is a member because AddItem has no parameter for the record:
    // CreateEmployee, reached through CreateItem, reads the index to find it. With records 0 and 2
    // hired, AddItem runs with the index at 0 and then at 2.
    for (m_employeeIndex = 0; size_t(m_employeeIndex) < level->employees.size(); ++m_employeeIndex) {
        const LEVEL_EMPLOYEE& record = *level->employees[size_t(m_employeeIndex)];
        if (record.hired) AddItem(record.type, 0, 0, 0, L"");
    }
    // Outside this loop the index names no record, also once the level gains one.
    m_employeeIndex = -1;
}

Employee* CorvaneGrid::CreateEmployee(const std::wstring& type) {
    auto* employee = new Employee(type);
    const CORVANE_LEVEL* level = GetShopLevel();
    // Made outside RefreshEmployees (a script's "add-item"), it has no record to copy from.
    if (!level || m_employeeIndex < 0 || size_t(m_employeeIndex) >= level->employees.size()) return employee;
    const LEVEL_EMPLOYEE& record = *level->employees[size_t(m_employeeIndex)];
    employee->SetName(record.name);
    employee->GetStyle() = record.style;
    employee->GetSkill() = record.skill;
    return employee;
}

bool CorvaneGrid::IsDraggingEmployee() const {
    return m_selectedItem && m_selectedItem->IsDragging() && dynamic_cast<const Employee*>(m_selectedItem);
}

int CorvaneGrid::GetAppeal() {
    std::vector<GridItem*> props;
    FindProps(props);
    // Summed in 64 bits and clamped once at the end: 2,000,000,000 twice and then -2,000,000,000
    // gives 2,000,000,000, where clamping at each step would give 147,483,647.
    int64_t appeal = 0;
    for (GridItem* item : props)
        if (const auto* prop = dynamic_cast<const CorvaneProp*>(item)) appeal += prop->GetAppeal();
    return ClampToInt(appeal);
}

bool CorvaneGrid::IsReachable() {
    // The prop under the pointer marks its tiles with where it may stand, marks people walk over:
    // the way is judged with it standing where it stands.
    GridItem* hovered = m_selectedItem && !m_selectedItem->IsDragging() ? m_selectedItem : nullptr;
    if (!hovered) return IsReachableOnTiles();
    // Taken out of the selection just for the test, so that RefreshTiles stamps it like the other
    // items. A way out added between here and the restoring lines would lose the selection and
    // leave the tiles stamped for the wrong case.
    m_selectedItem = nullptr;
    RefreshTiles();
    const bool reachable = IsReachableOnTiles();
    m_selectedItem = hovered;
    RefreshTiles();
    return reachable;
}

// True when each door that counts can be reached from one entrance tile; the first door without a
// path settles it as false.
bool CorvaneGrid::IsReachableOnTiles() {
    AcceptItemByFilters buildings(false);
    for (const wchar_t* category : {L"shelf", L"changing_room", L"cash_register"})
        buildings.AddFilter(std::make_unique<AcceptItemByCategory>(category));
    std::vector<GridItem*> found;
    FindItems(found, &buildings);
    std::vector<TilePoint> goals;
    for (GridItem* item : found)
        if (const auto* building = dynamic_cast<const Building*>(item))
            for (const auto& door : building->GetDoors())
                if (door->code != L'e') goals.push_back(TilePoint{door->x, door->y});
    // A shop with no doors to reach passes, even when it has no entrance either.
    if (goals.empty()) return true;
    AcceptTileByMaterial entrances(L'a');
    const GridTile* start = FindTile(&entrances, true);
    // Without an entrance no customer comes in to reach anything.
    if (!start) return false;
    const TilePoint from{start->x, start->y};
    TilePath path;
    for (const TilePoint goal : goals) {
        // The search ends empty on its own start, which is reached all the same.
        if (goal == from) continue;
        FindPathToTile(path, from, goal, nullptr);
        if (path.empty()) return false;
    }
    return true;
}

int CorvaneGrid::CountShelves() {
    AcceptItemByCategory shelves(L"shelf");
    std::vector<GridItem*> found;
    FindItems(found, &shelves);
    return int(found.size());
}

int CorvaneGrid::CountEmptyShelves() {
    // The true asks for both filters at once: a shelf, and one that the outfit filter accepts.
    AcceptItemByFilters empty(true);
    empty.AddFilter(std::make_unique<AcceptItemByCategory>(L"shelf"));
    empty.AddFilter(std::make_unique<PreferShelfByOutfit>(L""));
    std::vector<GridItem*> found;
    FindItems(found, &empty);
    return int(found.size());
}

// ---- Reminders ----

Reminder* CorvaneGrid::AddReminder(Widget* target, Image* icon, Image* arrow, const std::wstring& animation) {
    if (!target) return nullptr;
    // One reminder per target: the old one goes first, and it is gone even when the grid turns out
    // to have no parent and null is returned.
    RemoveReminder(target);
    WidgetContainer* parent = GetParent();
    if (!parent) return nullptr;
    auto* reminder = new Reminder(target, icon, arrow, animation);
    // The reminder becomes a sibling of the grid, not its child, so the parent owns it and the map
    // keeps just a pointer with an id to check it by.
    parent->AddWidget(reminder);
    m_reminders[target->m_id] = LiveReminder{reminder, reminder->m_id};
    return reminder;
}

void CorvaneGrid::RemoveReminder(Widget* target) {
    if (!target) return;
    const auto entry = m_reminders.find(target->m_id);
    if (entry == m_reminders.end()) return;
    // Copied because erasing destroys the entry. The map is settled before the reminder is
    // removed, so anything that runs during the removal no longer finds it.
    const LiveReminder live = entry->second;
    m_reminders.erase(entry);
    if (Reminder* reminder = live.Get()) reminder->RemoveSelf();
}

Reminder* CorvaneGrid::GetReminder(const Widget* target) const {
    const auto entry = target ? m_reminders.find(target->m_id) : m_reminders.end();
    return entry == m_reminders.end() ? nullptr : entry->second.Get();
}

Reminder* CorvaneGrid::LiveReminder::Get() const {
    // The id tells the reminder from a later widget that was given the same address.
    return IsLiveWidget(reminder) && reminder->m_id == id ? reminder : nullptr;
}

void CorvaneGrid::DropOrphanedReminders() {
    for (auto entry = m_reminders.begin(); entry != m_reminders.end();) {
        Reminder* reminder = entry->second.Get();
        const Widget* target = reminder ? reminder->GetTarget() : nullptr;
        // A target that left the tree takes its reminder along; one whose reminder went by its own
        // script is forgotten.
        if (reminder && target && target->GetParent()) {
            ++entry;
            continue;
        }
        // Erasing returns the following entry, so the loop steps forward by hand only for the
        // reminders it keeps.
        entry = m_reminders.erase(entry);
        if (reminder) reminder->RemoveSelf();
    }
}

// ---- The customer loader ----

void CorvaneGrid::StartLoader() {
    // A loader of an earlier start: its set is released before a new one is filled.
    StopLoader();
    ReleaseCustomerAssets();
    std::vector<std::wstring> patterns;
    if (const CORVANE_LEVEL* level = GetShopLevel())
        for (const auto& customer : level->customers) patterns.push_back(WideFormat(L"customers/%s", customer->type.c_str()));
    // Both flags are reset before the thread exists. StopLoader has just left m_loaderStop true,
    // and a thread started with it would be told to stop at once.
    m_loaderDone = false;
    m_loaderStop = false;
    m_loaderStarted = true;
    // The thread reads only what it was handed and the set it fills: the level may change under it.
    m_loader = platform::StartThread("customer loader", [this, patterns = std::move(patterns)] {
        AssetSet assets;
        for (const std::wstring& pattern : patterns) AssetManager::CollectAssetsMatching(assets, pattern);
        // Stored in the member before loading begins, so that ReleaseCustomerAssets can give back
        // what a stopped loader had already loaded.
        m_customerAssets = std::move(assets);
        AssetManager::LoadAssetSet(m_customerAssets, &m_loaderStop, false);
        // Written last, since the grid takes it as the sign that the set is filled; it is set
        // after an early stop too.
        m_loaderDone = true;
    });
}

// Blocks until the thread has ended, after which the asset set belongs to the caller alone.
// Calling it with no loader running does no harm.
void CorvaneGrid::StopLoader() {
    m_loaderStop = true;
    if (m_loader.joinable()) m_loader.join();
    m_loaderStarted = false;
}

void CorvaneGrid::TakeUpLoaderEnd() {
    if (m_loader.joinable()) m_loader.join();
    // Cleared before the task restarts: its script may start another loader, whose flag would be
    // wiped if this came afterwards.
    m_loaderStarted = false;
    RestartLevelTask();
}

// The loader must be stopped first, as the callers do, because the thread fills this same set.
// Leaving an empty set behind makes a second call release nothing twice.
void CorvaneGrid::ReleaseCustomerAssets() {
    AssetManager::UnloadAssetSet(m_customerAssets);
    m_customerAssets = AssetSet();
}
