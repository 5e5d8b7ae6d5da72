// Grid's path search: an A* over the tiles that keeps its bookkeeping in the tiles themselves.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "world/grid/Grid.h"
#include "world/grid/PathMover.h"

namespace {

// A heap with 4 children per node: shallower than a binary one, and the children of a node share
// a cache line or two.
// The pops follow CompareByCost exactly as an ordered set with removals would: a stale entry
// (an improved or closed tile) is passed over when it comes up.
template <class OpenEntry>
class OpenHeap {
public:
    explicit OpenHeap(std::vector<OpenEntry>& entries) : m_entries(entries) { m_entries.clear(); }
    bool Empty() const { return m_entries.empty(); }

    void Push(const OpenEntry& e) {
        size_t i = m_entries.size();
        m_entries.push_back(e);
        while (i > 0) {
            const size_t parent = (i - 1) / 4;
            if (!Before(e, m_entries[parent])) break;
            m_entries[i] = m_entries[parent];
            i = parent;
        }
        m_entries[i] = e;
    }

    OpenEntry Pop() {
        const OpenEntry top = m_entries.front();
        const OpenEntry last = m_entries.back();
        m_entries.pop_back();
        const size_t n = m_entries.size();
        if (n == 0) return top;
        size_t i = 0;
        for (;;) {
            const size_t first = i * 4 + 1;
            if (first >= n) break;
            size_t best = first;
            const size_t end = std::min(first + 4, n);
            for (size_t c = first + 1; c < end; ++c)
                if (Before(m_entries[c], m_entries[best])) best = c;
            if (!Before(m_entries[best], last)) break;
            m_entries[i] = m_entries[best];
            i = best;
        }
        m_entries[i] = last;
        return top;
    }

private:
    static bool Before(const OpenEntry& a, const OpenEntry& b) { return a.key < b.key; }

    std::vector<OpenEntry>& m_entries;
};

// Neighbours in the order the search visits them.
constexpr int kSteps[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};

// The float's bits turned so that unsigned order is float order (-0 counts as +0).
uint64_t OrderedBits(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f + 0.0f);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

}  // namespace

bool Grid::CompareByCost(const GridTile* a, const GridTile* b) {
    const float fa = a->costSoFar + a->estimate, fb = b->costSoFar + b->estimate;
    if (fa < fb) return true;
    if (fb < fa) return false;
    return a->y != b->y ? a->y < b->y : a->x < b->x;
}

float Grid::TileDistance(TilePoint a, std::optional<TilePoint> goal) {
    if (!goal) return 0.0f;
    const int64_t dx = int64_t(goal->x) - a.x, dy = int64_t(goal->y) - a.y;
    return std::sqrt(float(dx * dx + dy * dy));
}

void Grid::FindPathToTile(TilePath& result, TilePoint start, TilePoint goal, PathMover* mover) {
    FindPath(result, start, goal, nullptr, mover, 1);
}

void Grid::FindPathToFilter(TilePath& result, TilePoint start, GridTileFilter* filter, PathMover* mover,
                            unsigned count) {
    FindPath(result, start, std::nullopt, filter, mover, count);
}

void Grid::FindPath(TilePath& result, TilePoint start, std::optional<TilePoint> goal, GridTileFilter* goalFilter,
                    PathMover* mover, unsigned goalCount) {
    result.clear();
    GridTile* startTile = GetTile(start.x, start.y);
    if (!startTile) return;
    OpenHeap<OpenEntry> open(m_searchOpen);
    std::vector<GridTile*>& touched = m_searchTouched;
    touched.clear();
    unsigned goals = 0;
    const int cols = int(m_tiles.size());

    auto insert = [&](GridTile* tile) {
        tile->searchState = 1;
        // Row by row, column by column: a grid holds far fewer than 2^32 tiles.
        const uint64_t rank = uint64_t(tile->y) * uint64_t(cols) + uint64_t(tile->x);
        open.Push(OpenEntry{OrderedBits(tile->costSoFar + tile->estimate) << 32 | rank, tile->costSoFar, tile});
    };
    startTile->costSoFar = 0.0f;
    startTile->estimate = TileDistance(start, goal);
    insert(startTile);
    touched.push_back(startTile);

    GridTile* reached = nullptr;
    while (!open.Empty()) {
        const OpenEntry entry = open.Pop();
        GridTile* current = entry.tile;
        if (current->searchState != 1 || entry.g != current->costSoFar) continue;
        const int cx = current->x, cy = current->y;
        if ((goal && goal->x == cx && goal->y == cy) || (goalFilter && goalFilter->Accept(current))) ++goals;
        if (goals >= goalCount) {
            reached = current;
            break;
        }
        const bool hasParent = current->parentX != cx || current->parentY != cy;
        const int inX = cx - current->parentX, inY = cy - current->parentY;
        const float leaving = current->costSoFar + current->GetCost();
        for (const auto& step : kSteps) {
            const int nx = cx + step[0], ny = cy + step[1];
            if (nx < 0 || ny < 0 || nx >= cols || ny >= int(m_tiles[size_t(nx)].size())) continue;
            GridTile* next = m_tiles[size_t(nx)][size_t(ny)];
            if (mover) {
                if (!mover->CanEnter(nx, ny) || next->searchState == 2) continue;
            } else if (next->searchState == 2 || !next->IsPassable()) {
                continue;
            }
            float g = leaving;
            if (hasParent && (step[0] != inX || step[1] != inY)) g += 0.1f;
            if (next->searchState == 0)
                touched.push_back(next);
            else if (!(g < next->costSoFar))
                continue;
            next->parentX = cx;
            next->parentY = cy;
            next->costSoFar = g;
            next->estimate = TileDistance(TilePoint{nx, ny}, goal);
            insert(next);
        }
        current->searchState = 2;
    }

    if (reached) {
        TilePoint p{reached->x, reached->y};
        while (!(p == start)) {
            result.push_front(p);
            const GridTile* tile = GetTile(p.x, p.y);
            p = TilePoint{tile->parentX, tile->parentY};
        }
    }
    for (GridTile* tile : touched) tile->ResetSearch();
}
