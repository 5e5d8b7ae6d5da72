// Grid's path search: an A* over the tiles that keeps its bookkeeping in one array by tile index.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "world/grid/Grid.h"
#include "world/grid/PathMover.h"

namespace {

// A heap with 4 children per node: shallower than a binary one, and the four 16-byte children of
// a node fill one cache line. The smallest child is picked without branches: which one wins is
// as good as random, and a mispredicted branch there cost a quarter of the search.
// The pops follow the open set's order exactly as an ordered set with removals would: a stale
// entry (an improved or closed tile) is passed over when it comes up.
template <class OpenEntry>
class OpenHeap {
public:
    explicit OpenHeap(std::vector<OpenEntry>& entries) : m_entries(entries) { m_entries.clear(); }
    bool Empty() const { return m_entries.empty(); }

    void Push(const OpenEntry& e) {
        size_t i = m_entries.size();
        m_entries.push_back(e);
        OpenEntry* const a = m_entries.data();
        while (i > 0) {
            const size_t parent = (i - 1) / 4;
            if (!(e.key < a[parent].key)) break;
            a[i] = a[parent];
            i = parent;
        }
        a[i] = e;
    }

    OpenEntry Pop() {
        const OpenEntry top = m_entries.front();
        const OpenEntry last = m_entries.back();
        m_entries.pop_back();
        const size_t n = m_entries.size();
        if (n == 0) return top;
        OpenEntry* const a = m_entries.data();
        size_t i = 0;
        for (;;) {
            const size_t first = i * 4 + 1;
            size_t best;
            if (first + 4 <= n) {
                const OpenEntry* c = a + first;
                const size_t low = c[1].key < c[0].key ? 1 : 0;
                const size_t high = c[3].key < c[2].key ? 3 : 2;
                best = first + (c[high].key < c[low].key ? high : low);
            } else if (first < n) {
                best = first;
                for (size_t c = first + 1; c < n; ++c) best = a[c].key < a[best].key ? c : best;
            } else {
                break;
            }
            if (!(a[best].key < last.key)) break;
            a[i] = a[best];
            i = best;
        }
        a[i] = last;
        return top;
    }

private:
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
    const int cols = int(m_tiles.size());
    size_t rows = 0;
    for (const auto& column : m_tiles) rows = std::max(rows, column.size());
    if (m_searchNodes.size() != size_t(cols) * rows) {
        m_searchNodes.assign(size_t(cols) * rows, SearchNode{});
        m_searchMark = 0;
    }
    if (m_searchMark > std::numeric_limits<uint32_t>::max() - 2 * kSearchMarks) {
        for (SearchNode& node : m_searchNodes) node.mark = 0;
        m_searchMark = 0;
    }
    m_searchMark += kSearchMarks;
    const uint32_t open = m_searchMark + kSearchOpen, closed = m_searchMark + kSearchClosed,
                   blocked = m_searchMark + kSearchBlocked;
    SearchNode* const nodes = m_searchNodes.data();
    // A step as a change of node index, in the order of kSteps.
    const uint32_t stride = uint32_t(rows);
    const int64_t deltas[4] = {-int64_t(stride), -1, 1, int64_t(stride)};

    OpenHeap<OpenEntry> heap(m_searchOpen);
    const auto push = [&](uint32_t index, int x, int y, float g) {
        // Row by row, column by column: a grid holds far fewer than 2^32 tiles.
        const uint64_t rank = uint64_t(y) * uint64_t(cols) + uint64_t(x);
        heap.Push(OpenEntry{OrderedBits(g + TileDistance(TilePoint{x, y}, goal)) << 32 | rank, g, index});
    };
    const uint32_t startIndex = uint32_t(start.x) * stride + uint32_t(start.y);
    nodes[startIndex] = SearchNode{0.0f, startTile->GetCost(), startIndex, open};
    push(startIndex, start.x, start.y, 0.0f);

    unsigned goals = 0;
    bool reached = false;
    uint32_t current = 0;
    while (!heap.Empty()) {
        const OpenEntry entry = heap.Pop();
        current = entry.node;
        SearchNode& node = nodes[current];
        if (node.mark != open || entry.g != node.g) continue;
        const int cx = int(current / stride), cy = int(current % stride);
        if ((goal && goal->x == cx && goal->y == cy) ||
            (goalFilter && goalFilter->Accept(m_tiles[size_t(cx)][size_t(cy)])))
            ++goals;
        if (goals >= goalCount) {
            reached = true;
            break;
        }
        const bool hasParent = node.parent != current;
        const int64_t in = int64_t(current) - int64_t(node.parent);
        const float leaving = node.g + node.leave;
        for (int k = 0; k < 4; ++k) {
            const int nx = cx + kSteps[k][0], ny = cy + kSteps[k][1];
            if (nx < 0 || ny < 0 || nx >= cols || ny >= int(m_tiles[size_t(nx)].size())) continue;
            const uint32_t index = uint32_t(int64_t(current) + deltas[k]);
            SearchNode& next = nodes[index];
            const bool reachedBefore = next.mark >= open;
            if (mover) {
                if (!mover->CanEnter(nx, ny) || next.mark == closed) continue;
            } else if (next.mark == closed || next.mark == blocked) {
                continue;
            } else if (!reachedBefore && !m_tiles[size_t(nx)][size_t(ny)]->IsPassable()) {
                next.mark = blocked;
                continue;
            }
            float g = leaving;
            if (hasParent && deltas[k] != in) g += 0.1f;
            if (!reachedBefore)
                next.leave = m_tiles[size_t(nx)][size_t(ny)]->GetCost();
            else if (!(g < next.g))
                continue;
            next.parent = current;
            next.g = g;
            next.mark = open;
            push(index, nx, ny, g);
        }
        node.mark = closed;
    }

    if (reached) {
        for (uint32_t i = current; i != startIndex; i = nodes[i].parent)
            result.push_front(TilePoint{int(i / stride), int(i % stride)});
    }
}
