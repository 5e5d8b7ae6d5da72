#pragma once

class GridItem;
class GridTile;

// How the grid's finders choose: may a candidate be taken, and which of two is better (null when
// neither is).
template <class Candidate>
class GridFilter {
public:
    virtual ~GridFilter() = default;
    virtual bool Accept(Candidate* candidate) = 0;
    virtual Candidate* Prefer(Candidate* a, Candidate* b) { return nullptr; }
};

using GridTileFilter = GridFilter<GridTile>;
using GridItemFilter = GridFilter<GridItem>;
