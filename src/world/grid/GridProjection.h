#pragma once
#include <span>

#include "core/Matrix4.h"
#include "core/Rect.h"
#include "world/grid/GridTile.h"

// The isometric projection between tile coordinates and the grid's own pixels, and the point
// operations footprints and buildings turn tiles with.
class GridProjection {
public:
    struct Axes {
        // The four axis constants; all 0 gives the default diamond from the tile step.
        float originToNextX = 0, prevToOriginX = 0, originToNextY = 0, prevToOriginY = 0;
        int stepWidth = 0, stepHeight = 0;
        int cols = 0, rows = 0;
        // The level's grid origin; a 0 component centres the grid in the image.
        int originX = 0, originY = 0;
        int imageWidth = 0, imageHeight = 0;
    };

    // False (logged) when the matrix has no inverse: every point then reads as tile (0, 0).
    bool BuildProjection(const Axes& axes);
    FPoint TileToScreen(int x, int y) const;
    // Rounds down, so every point over a tile reads as that tile, outside the grid too.
    TilePoint ScreenToTile(float px, float py) const;
    const Matrix4& GetTileToScreen() const { return m_tileToScreen; }

    // Turns the points about the centre by degrees (reduced into 0-359), in floats as the
    // footprints always did, each result rounded half up on a half-tile grid.
    static void RotatePoints(FPoint centre, std::span<TilePoint> points, int degrees);
    // Swaps each point's offsets from the centre across the diagonal.
    static void MirrorPoints(FPoint centre, std::span<TilePoint> points);
    // floor(floor(2v + 0.5) x 0.5 + 0.5): 1.24 -> 1, 1.25 -> 2, 1.5 -> 2.
    static int RoundTile(float v);

private:
    Matrix4 m_tileToScreen;
    Matrix4 m_screenToTile;
};
