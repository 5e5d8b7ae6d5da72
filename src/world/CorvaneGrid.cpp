#include "world/CorvaneGrid.h"

#include "gamedata/CorvaneLevelStats.h"
#include "world/CorvaneGridTask.h"
#include "world/CorvaneTile.h"

CorvaneGrid::CorvaneGrid() { SetDraggable(false, false); }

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
            const std::wstring* styles =
                level && size_t(tile->x) < level->styles.size() ? &level->styles[size_t(tile->x)] : nullptr;
            tile->variant =
                styles && size_t(tile->y) < styles->size() ? CorvaneTile::DecodeVariant((*styles)[size_t(tile->y)]) : -1;
            tile->UpdateWallMask(m_tiles);
        }
    }
}

void CorvaneGrid::SaveToLevel() {
    Grid::SaveToLevel();
    CORVANE_LEVEL* level = GetShopLevel();
    if (!level || (m_tiles.empty() && m_cols > 0)) return;
    level->styles.clear();
    for (const auto& column : m_tiles) {
        level->styles.emplace_back();
        for (const GridTile* tile : column) level->styles.back().push_back(
            CorvaneTile::EncodeVariant(static_cast<const CorvaneTile*>(tile)->variant));
    }
}
