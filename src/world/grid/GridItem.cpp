/*
 * Keeps an item's covered tiles, screen position and cel in step with its footprint, which holds
 * the tile, size and orientation the rest is worked out from. MoveToTile is the common end of
 * placing, dropping, turning and a change of image width: it derives the widget's position from
 * the tile and registers the covered tiles anew. SetOrientation turns the footprint through
 * RotateBy, then UpdateFrame picks the cel column. The footprint is made on first use, whereas
 * category and auto flip are filled in on entering the widget tree.
 */
#include "world/grid/GridItem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "gamedata/ItemStats.h"
#include "render/Image.h"
#include "ui/script/AnimationLibrary.h"
#include "world/grid/Grid.h"
#include "world/grid/GridTask.h"

namespace {

// Ticks over which an item fades from its previous look into a new action's.
constexpr float kActionCrossfadeTicks = 20.0f;

std::wstring Joined(const std::wstring& word, const std::wstring& action) {
    return action.empty() ? word : word + L"_" + action;
}

}  // namespace

GridItem::GridItem(const std::wstring& type) : DragWidget(L"", 0, 0, false, false), m_type(type) {
    SetDraggable(false, false);
}

GridItem::~GridItem() = default;

const ITEM_TYPE* GridItem::FindType() {
    const ITEM_TYPE* type = gItemStats ? gItemStats->GetItemType(m_type) : nullptr;
    if (!type && !m_reportedType) {
        m_reportedType = true;
        WriteLogLine(L"GridItem: the item catalogue has no type '" + m_type + L"'; it stands as 1 x 1 without a category",
                     true);
    }
    return type;
}

// Even a plain read of position or orientation may create the footprint here, which is why the
// getters built on it are not const.
GridFootprint& GridItem::GetFootprint() {
    if (!m_footprint) {
        m_footprint = CreateFootprint(FindType());
    }
    return *m_footprint;
}

Task* GridItem::CreateTask(const std::wstring& name) { return new GridTask(name, this, m_grid); }

// Until this has run, the category is empty and auto flip is off, so RotateBy and UpdateFrame take
// their branches without auto flip.
void GridItem::OnAddedToManager(WidgetManager* manager) {
    DragWidget::OnAddedToManager(manager);
    StartTaskSequence(*this);
    const ITEM_TYPE* type = FindType();
    m_category = type ? type->category : std::wstring();
    m_autoFlip = type && type->auto_flip_x;
    // An item placed before it entered the tree keeps the footprint it was placed with.
    if (!m_footprint) m_footprint = CreateFootprint(type);
    SetAnimationListener(this);
}

std::unique_ptr<GridFootprint> GridItem::CreateFootprint(const ITEM_TYPE* type) {
    auto footprint = std::make_unique<GridFootprint>();
    int width = type ? type->width : 1;
    int height = type ? type->height : 1;
    // A size from the catalogue is walked tile by tile at every move and refresh, and added to
    // positions: an absurd one would hang the board or overflow.
    const auto sane = [](int side) { return side >= 1 && side <= kMaxFootprintSide; };
    if (!sane(width) || !sane(height)) {
        WriteLogLine(L"GridItem: the type '" + m_type + L"' is " + std::to_wstring(width) + L" x " +
                         std::to_wstring(height) + L" tiles; its footprint is held to 1 - " +
                         std::to_wstring(kMaxFootprintSide) + L" a side",
                     true);
        // A catalogue size of 0 x 100 becomes 1 x 64.
        width = std::clamp(width, 1, kMaxFootprintSide);
        height = std::clamp(height, 1, kMaxFootprintSide);
    }
    footprint->SetSize(width, height);
    return footprint;
}

std::span<const PropertyRow<GridItem>> GridItem::PropertyRows() {
    using Row = PropertyRow<GridItem>;
    static constexpr Row kRows[] = {
        Row::Member<&GridItem::m_category>(L"category"),
        Row::Member<&GridItem::m_type>(L"type"),
        Row::Member<&GridItem::m_action>(L"action"),
        Row::Member<&GridItem::m_overlay>(L"overlay"),
        Row::Computed(L"col", [](GridItem& item) { return PropertyValue(item.GetFootprint().x); }),
        Row::Computed(L"row", [](GridItem& item) { return PropertyValue(item.GetFootprint().y); }),
        Row::Computed(L"orientation", [](GridItem& item) { return PropertyValue(item.GetFootprint().orientation); }),
        Row::Member<&GridItem::m_firstFrame>(L"first_frame"),
        Row::Computed(L"tiles", [](GridItem& item) { return PropertyValue(int(item.m_tiles.size())); }),
        Row::Computed(L"task",
                      [](GridItem& item) {
                          const TaskSequence* root = item.GetTaskSequence();
                          const Task* current = root ? root->GetCurrent() : nullptr;
                          return PropertyValue(current ? current->GetName() : std::wstring());
                      }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

// The item's own rows are asked first, so a name they share with DragWidget gives the item's
// value.
bool GridItem::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || DragWidget::FindProperty(name, out);
}

// With notify the tile is told as well, which keeps both sides of the link in step. Null is
// ignored, so the set never holds it.
void GridItem::AddTile(GridTile* tile, bool notify) {
    if (!tile) return;
    m_tiles.insert(tile);
    if (notify) tile->AddItem(this, false);
}

// With notify the tile is dereferenced and must not be null. An override has to erase the tile
// from the set, or the loop in ClearTiles would not end.
void GridItem::RemoveTile(GridTile* tile, bool notify) {
    if (notify) tile->RemoveItem(this, false);
    m_tiles.erase(tile);
}

void GridItem::ClearTiles(bool notify) {
    while (!m_tiles.empty()) RemoveTile(*m_tiles.begin(), notify);
}

void GridItem::AssignTiles() {
    // Cleared before the grid is checked, so an item without a grid ends up covering nothing.
    ClearTiles(true);
    if (!m_grid) return;
    // Only the part on the grid is walked, its ends worked out in 64 bits: a footprint anywhere,
    // even at the ends of int, is a short walk that cannot overflow.
    const GridFootprint& f = GetFootprint();
    // A footprint 3 wide at x = 1 would start at column -1; the walk covers columns 0 and 1. One
    // wholly off the grid gets an empty range and no tiles.
    const int firstX = int(std::max<int64_t>(int64_t{f.x} - f.width + 1, 0));
    const int firstY = int(std::max<int64_t>(int64_t{f.y} - f.height + 1, 0));
    const int lastX = std::min(f.x, m_grid->GetCols() - 1), lastY = std::min(f.y, m_grid->GetRows() - 1);
    for (int x = firstX; x <= lastX; ++x)
        for (int y = firstY; y <= lastY; ++y) AddTile(m_grid->GetTile(x, y), true);
}

void GridItem::StampState(TileColumns& tiles) {
    if (GetFootprint().stampState != 0) GetFootprint().StampState(tiles);
}

void GridItem::StampMaterial(TileColumns& tiles) {
    if (GetFootprint().stampMaterial != 0) GetFootprint().StampMaterial(tiles);
}

Rect GridItem::GetFootprintRect() { return GetFootprint().GetRect(); }

TilePoint GridItem::GetTilePosition() { return TilePoint{GetFootprint().x, GetFootprint().y}; }

int GridItem::GetOrientation() { return GetFootprint().orientation; }

void GridItem::MoveToTile(TilePoint p) {
    GridFootprint& f = GetFootprint();
    // Only this step is skipped when the tile is unchanged. SetOrientation and SetAction pass the
    // current tile on purpose, to redo the rest after the rectangle or the image width has
    // changed.
    if (p.x != f.x || p.y != f.y) f.SetPosition(p.x, p.y);
    if (!m_grid) return;
    const FPoint s = m_grid->TileToScreen(p.x, p.y);
    // Puts the foot point, half a tile step above the middle of the image's bottom edge, on the
    // tile's screen point. With a 64 x 96 image, a step height of 32 and a tile at (200, 300), the
    // widget goes to (168, 220).
    SetPosition(s.x - float(GetWidth()) * 0.5f,
                s.y - float(GetHeight()) + float(m_grid->GetTileImages().stepHeight) * 0.5f);
    AssignTiles();
    m_grid->SetDepthDirty();
    m_grid->SetTilesDirty();
    m_grid->RequestRedraw();
}

// The inverse of the placement in MoveToTile: it takes the same foot point, 168 + 32 and 220 + 96
// - 16 in the example there, and asks the grid for its tile. The offset is added last, in the
// grid's coordinates. The two formulas must change together, or a dropped item would land on a
// different tile.
TilePoint GridItem::GetTileUnder(int dx, int dy) {
    if (!m_grid) return GetTilePosition();
    const float stepHeight = float(m_grid->GetTileImages().stepHeight);
    const FRect foot = LocalToParent(FRect(float(GetWidth()) * 0.5f, float(GetHeight()) - stepHeight * 0.5f, 0, 0));
    FPoint p(foot.x, foot.y);
    // Into the grid's coordinates when the item stands deeper in the tree.
    for (WidgetContainer* c = GetParent(); c && c != m_grid; c = c->GetParent()) {
        const FRect up = c->LocalToParent(FRect(p.x, p.y, 0, 0));
        p = FPoint(up.x, up.y);
    }
    return m_grid->ScreenToTile(p.x + float(dx), p.y + float(dy));
}

// The longer axis decides and a tie goes to y: (3, -2) gives 1, (-2, 2) gives 2, and (0, 0) gives
// 2 as well.
void GridItem::FaceDirection(int dx, int dy) {
    if (std::abs(dy) < std::abs(dx))
        SetOrientation(dx < 0 ? 3 : 1);
    else
        SetOrientation(dy < 0 ? 0 : 2);
}

// Measures from this item's anchor tile to the other's whole rectangle. On side 1 it takes
// orientation 3 to face the item and 1 to turn its back. Inside the rectangle the side counts as
// 0, so the results are 2 and 0.
void GridItem::FaceItem(GridItem* item, bool toward) {
    if (!item) return;
    const GridFootprint& f = item->GetFootprint();
    const TilePoint p = GetTilePosition();
    SetOrientation(toward ? f.FacingFrom(p) : f.SideOf(p));
}

void GridItem::SetOrientation(int o) {
    const int current = GetOrientation();
    if (o == current) return;
    // Expects o in 0-3, since 4 is added only once. From 3 to 1 the difference is -2, which
    // becomes 2 and so a turn of 180 degrees.
    int delta = o - current;
    if (delta < 0) delta += 4;
    if (RotateBy(delta * 90)) {
        if (m_grid) {
            m_grid->RequestRedraw();
            m_grid->SetDepthDirty();
            m_grid->SetTilesDirty();
        }
        // The covered rectangle is different now, so the tiles have to be registered again.
        MoveToTile(GetTilePosition());
    }
    // Runs even when the rectangle stayed the same: a square item still needs the cel of its new
    // side.
    UpdateFrame();
}

// Chooses up to two footprint operations by the image's column count, because the columns decide
// which orientations have cels of their own. SetOrientation passes multiples of 90. The result
// speaks of the rectangle only; the orientation may change while it is false.
bool GridItem::RotateBy(int degrees) {
    degrees %= 360;
    if (degrees < 0) degrees += 360;
    if (degrees == 0) return false;
    const int o = GetOrientation();
    const int columns = GetImage() ? GetImage()->m_columns : 0;
    enum class Op { kNone, kRotate, kTurn };
    Op first = Op::kNone, second = Op::kNone;
    int angle = degrees;
    int explicitOrientation = -1;
    const bool evenSide = o == 0 || o == 2;
    if (columns == 0 || columns == 4) {
        first = Op::kRotate;
    } else if ((columns == 1 || columns == 2) && m_autoFlip) {
        // A half turn is made of two quarter steps, one Rotate and one Turn, with the side faced
        // at the start deciding which comes first. From 0, 90 degrees is a Rotate, 180 a Rotate
        // then a Turn, and 270 a single Turn by 270.
        if (degrees <= 180) {
            angle = 90;
            first = evenSide ? Op::kRotate : Op::kTurn;
        }
        if (degrees >= 180) second = evenSide ? Op::kTurn : Op::kRotate;
        if (degrees == 270) angle = 270;
    } else if (columns == 1) {
        first = Op::kRotate;
    } else if (columns == 2) {
        // The orientation is worked out here and set after the operations. The rectangle just
        // alternates between two poses: 270 degrees from an even side and 90 from an odd one add
        // up to a full circle, and a half turn leaves it alone.
        explicitOrientation = (o + degrees / 90) % 4;
        if (degrees != 180) {
            first = Op::kRotate;
            angle = evenSide ? 270 : 90;
        }
    }
    bool changed = false;
    for (Op op : {first, second}) {
        if (op == Op::kRotate) changed |= RotateFootprint(angle);
        if (op == Op::kTurn) changed |= TurnFootprint(angle);
    }
    // Orientation 0 counts as well: without it, turning a two-column item to face -y from +x
    // would leave it facing +y.
    if (explicitOrientation >= 0 && explicitOrientation <= 3) GetFootprint().SetOrientation(explicitOrientation);
    return changed;
}

void GridItem::UpdateFrame() {
    // A mirror left from the previous orientation is taken off first, so the cases below start
    // from the plain image.
    if (IsFlippedHorizontally()) Flip(false);
    NotifyChanged(kChangeTransform);
    Image* image = GetImage();
    const int columns = image ? image->m_columns : 0, rows = image ? image->m_rows : 0;
    const int o = GetOrientation();
    const bool evenSide = o == 0 || o == 2;
    int column = 0;
    if (columns == 1) {
        if (evenSide) Flip(false);
    } else if (columns == 2 && !m_autoFlip) {
        if (evenSide) column = 1;
    } else if (columns == 2) {
        // Two columns serve four sides: 0 is column 0, 1 is column 1, 2 is column 1 mirrored and 3
        // is column 0 mirrored.
        if (o == 2 || o == 3) Flip(false);
        if (o == 1 || o == 2) column = 1;
    } else if (columns == 4) {
        column = o;
    }
    // Cels are numbered down each column, and the row within the column is kept. With 8 rows and
    // column 1 the first frame is 8, and frame 3 becomes 11.
    m_firstFrame = column * rows;
    if (rows > 0) SetFrame(m_firstFrame + GetFrame() % rows);
    RestartAnimation();
}

// The name has to agree with the one SetAction compares against, or that method would set the
// image again at each call.
Image* GridItem::LoadImage() {
    if (!m_action.empty()) return AssetManager::GetImage(m_type + L"_" + m_action);
    return AssetManager::GetImage(m_type);
}

// The old layout and cel are read before SetImage replaces them. An image with the same layout and
// cel skips UpdateFrame, which would restart the animation; so does the first image, as there is
// no old layout to compare.
void GridItem::SetItemImage(Image* image) {
    Image* old = GetImage();
    const int columns = old ? old->m_columns : 0, rows = old ? old->m_rows : 0;
    const int count = old ? old->CelCount() : 0, cel = old ? GetFrame() : 0;
    SetImage(image);
    if (!image || columns == 0) return;
    if (GetFrame() != cel || image->CelCount() != count || image->m_columns != columns || image->m_rows != rows)
        UpdateFrame();
}

void GridItem::SetAction(const std::wstring& action) {
    m_action = action;
    const std::wstring typeAction = Joined(m_type, action), categoryAction = Joined(m_category, action);
    const int width = GetWidth();
    if (!GetImage() || GetImage() != AssetManager::GetImage(typeAction)) SetItemImage(LoadImage());
    // The position is centred by the image's width, so a new width needs a new placement.
    if (GetWidth() != width) MoveToTile(GetTilePosition());
    std::wstring animation;
    // The most specific animation wins: for type chair, category seat and action use, chair_use is
    // tried, then seat_use, then plain use. An empty action tries the bare type and category
    // words, and without a match nothing is played.
    if (AnimationStats::HasAnimation(typeAction))
        animation = typeAction;
    else if (AnimationStats::HasAnimation(categoryAction))
        animation = categoryAction;
    else
        animation = action;
    if (animation.empty()) return;
    if (GetImage()) StartCrossfade(kActionCrossfadeTicks, nullptr);
    PlayAnimationByName(animation);
}

void GridItem::StartDrag(int x, int y) {
    DragWidget::StartDrag(x, y);
    StopAnimation();
    m_overlay = true;
    if (m_grid) {
        m_grid->SetDepthDirty();
        m_grid->RequestRedraw();
    }
    // Frees the tiles for the length of the drag; the footprint keeps its old position until the
    // drop.
    ClearTiles(true);
    PauseTasks();
}

void GridItem::StopDrag() {
    DragWidget::StopDrag();
    m_overlay = false;
    if (m_grid) {
        m_grid->SetDepthDirty();
        m_grid->RequestRedraw();
    }
    // The drop tile is read from where the widget was let go, before MoveToTile snaps it into
    // place. Tasks resume only after that, with the item registered on its new tiles.
    MoveToTile(GetDropTile());
    ResumeTasks();
}

// The key borrows the footprint, so it must not outlive the item, and its box goes stale once the
// item moves or changes cel.
GridItem::DepthKey GridItem::GetDepthKey() {
    const FRect box = LocalToParent(FRect(GetFrameOffsetX(), GetFrameOffsetY(), GetFrameWidth(), GetFrameHeight()));
    DepthKey key;
    key.minX = box.x;
    key.maxX = box.x + box.width;
    key.bottom = box.y + box.height;
    key.footprint = &GetFootprint();
    key.id = m_id;
    return key;
}

// False in both directions means the pair needs no order, as for boxes spanning 0-64 and 64-128,
// which only touch. Such pairs are not equal in rank, so this is no valid comparison for
// std::sort.
bool GridItem::DrawsAfter(const DepthKey& a, const DepthKey& b) {
    if (!(b.minX < a.maxX && b.maxX > a.minX)) return false;
    const GridFootprint& fa = *a.footprint;
    const GridFootprint& fb = *b.footprint;
    if (!fa.Overlaps(fb)) return GridFootprint::IsInFrontOf(fa, fb);
    const bool identical = fa.x == fb.x && fa.y == fb.y && fa.width == fb.width && fa.height == fb.height;
    // An item standing within another's larger footprint is drawn after it; footprints that
    // overlap only in part get no order.
    if (!identical) return GridFootprint::Contains(fb, fa);
    if (a.bottom != b.bottom) return a.bottom > b.bottom;
    // The older item is drawn over the newer one: the same order in every run.
    return a.id < b.id;
}

bool GridItem::IsInFrontOf(GridItem* other) { return DrawsAfter(GetDepthKey(), other->GetDepthKey()); }
