/*
 * Does the rectangle arithmetic of the grid: turning, stamping tiles, overlap, draw order and
 * distance. A footprint is anchored at its largest corner and extends towards smaller coordinates:
 * x = 5 with width 2 covers columns 4 and 5, and x - width is the first column outside. Most
 * comparisons lean on that exclusive low edge.
 */
#include "world/grid/GridFootprint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "world/grid/GridProjection.h"

namespace {

int NormalisedDegrees(int degrees) {
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

int WrapOrientation(int o) {
    o %= 4;
    return o < 0 ? o + 4 : o;
}

}  // namespace

float TileDistance(int dx, int dy, bool squared) {
    if (dx != 0 && dy != 0) {
        const float d2 = float(dx) * float(dx) + float(dy) * float(dy);
        return squared ? d2 : std::sqrt(d2);
    }
    const float d = float(std::abs(dx + dy));
    return squared ? d * d : d;
}

void GridFootprint::SetRect(const Rect& rect) {
    SetPosition(rect.x, rect.y);
    SetSize(rect.width, rect.height);
}

void GridFootprint::SetSize(int w, int h) {
    width = w;
    height = h;
}

void GridFootprint::SetPosition(int px, int py) {
    x = px;
    y = py;
}

bool GridFootprint::Rotate(int degrees) {
    degrees = NormalisedDegrees(degrees);
    const int oldX = x, oldY = y, oldWidth = width, oldHeight = height;
    const FPoint centre(float(x) - float(width) * 0.5f + 0.5f, float(y) - float(height) * 0.5f + 0.5f);
    TilePoint corner{x, y};
    GridProjection::RotatePoints(centre, std::span<TilePoint>(&corner, 1), degrees);
    orientation = WrapOrientation(orientation + degrees / 90);
    // The rotated corner may no longer be the largest, so it is moved back by the new size; hence
    // the swap comes first. A 2 by 1 footprint at x = 5 turned by 180 lands on 4, and adding 1
    // restores 5.
    if (degrees == 90 || degrees == 270) std::swap(width, height);
    if (degrees == 90 || degrees == 180) corner.x += width - 1;
    if (degrees == 180 || degrees == 270) corner.y += height - 1;
    x = corner.x;
    y = corner.y;
    return x != oldX || y != oldY || width != oldWidth || height != oldHeight;
}

bool GridFootprint::Turn(int degrees) {
    std::swap(width, height);
    orientation = WrapOrientation(orientation + NormalisedDegrees(degrees) / 90);
    return width != height;
}

void GridFootprint::Stamp(TileColumns& tiles, StampLayer which) {
    for (int i = 0; i < width; ++i) {
        for (int j = 0; j < height; ++j) {
            const int tx = x - i, ty = y - j;
            // tx is checked before tiles[tx] is read; cells off the grid are skipped.
            if (tx < 0 || ty < 0 || tx >= int(tiles.size()) || ty >= int(tiles[tx].size()) || !tiles[tx][ty])
                continue;
            if (which == StampLayer::kState)
                tiles[tx][ty]->state = stampState;
            else
                tiles[tx][ty]->material = stampMaterial;
        }
    }
}

bool GridFootprint::Contains(int px, int py) const {
    return px <= x && py <= y && px > x - width && py > y - height;
}

bool GridFootprint::Contains(const GridFootprint& f, const GridFootprint& g) {
    return f.x >= g.x && f.y >= g.y && f.x - f.width <= g.x - g.width && f.y - f.height <= g.y - g.height;
}

bool GridFootprint::Overlaps(const GridFootprint& b) const {
    return x > b.x - b.width && y > b.y - b.height && x - width < b.x && y - height < b.y;
}

bool GridFootprint::IsInFrontOf(const GridFootprint& a, const GridFootprint& b) {
    if (a.Overlaps(b)) return false;
    const int dA = a.x - a.width - b.x;
    if (dA < 0 && a.y - a.height - b.y < 0) return false;
    const int dB = b.x - b.width - a.x;
    if (dB < 0 && b.y - b.height - a.y < 0) return true;
    // From here each lies beyond the other on one axis, and only footprints touching at a corner
    // are ordered. Comparing p with q amounts to comparing width + height, the smaller in front: 1
    // by 1 beats 1 by 2. Equal sums fall to the larger x + y, then to the one further along x.
    if (dA != 0 && dB != 0) return false;
    if (a.y - a.height != b.y && b.y - b.height != a.y) return false;
    const int p = dB != 0 ? a.height - b.height : a.width - b.width;
    const int q = dA != 0 ? b.height - a.height : b.width - a.width;
    if (p < q) return true;
    if (q < p) return false;
    const int sa = a.x + a.y, sb = b.x + b.y;
    if (sa != sb) return sa > sb;
    return dA == 0;
}

int GridFootprint::SideOf(TilePoint p) const {
    // x is tested first, so a tile beyond both largest edges answers 1.
    if (x < p.x) return 1;
    if (y < p.y) return 2;
    if (p.x < x - width + 1) return 3;
    return 0;
}

float GridFootprint::DistanceTo(TilePoint p, bool squared) const {
    // Measures to the nearest covered tile, so a tile inside gives 0. The max keeps clamp's upper
    // limit from falling below its lower one at width 0.
    const int cx = std::clamp(p.x, x - width + 1, std::max(x - width + 1, x));
    const int cy = std::clamp(p.y, y - height + 1, std::max(y - height + 1, y));
    return TileDistance(p.x - cx, p.y - cy, squared);
}
