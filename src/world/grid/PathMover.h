#pragma once

// What the path search asks of whoever walks the path: whether it may step onto a tile. Its
// answer replaces the tile's own.
class PathMover {
public:
    virtual ~PathMover() = default;
    virtual bool CanEnter(int x, int y) = 0;
};
