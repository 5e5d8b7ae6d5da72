/*
 * Builds the matrix that takes tiles to screen points, together with its inverse, and converts
 * single points through the two. BuildProjection has to succeed before ScreenToTile gives
 * meaningful tiles. The rotation and mirroring of tile points use neither matrix and share
 * RoundTile.
 */
#include "world/grid/GridProjection.h"

#include <cmath>

#include "core/DebugLog.h"
#include "core/StringUtil.h"

bool GridProjection::BuildProjection(const Axes& a) {
    const float hx = float(a.stepWidth) * 0.5f, hy = float(a.stepHeight) * 0.5f;
    Matrix4 m;
    if (a.originToNextX == 0 && a.prevToOriginX == 0 && a.originToNextY == 0 && a.prevToOriginY == 0) {
        // With steps of 64 x 32, one column further moves a point by (32, 16) and one row further
        // by (-32, 16).
        m[0] = hx;
        m[1] = -hx;
        m[4] = hy;
        m[5] = hy;
    } else {
        m[0] = -a.originToNextX;
        m[1] = -a.prevToOriginX;
        m[4] = a.originToNextY;
        m[5] = a.prevToOriginY;
    }
    const float span = float(a.cols + a.rows);
    // An origin of 0 means centred: an image 1000 wide, 20 columns and rows together and a half
    // step of 32 give (1000 - 640) / 2 = 180.
    const float ox = a.originX != 0 ? float(a.originX) : float(int((float(a.imageWidth) - span * hx) * 0.5f));
    const float oy = a.originY != 0 ? float(a.originY) : float(int((float(a.imageHeight) - span * hy) * 0.5f));
    m[3] = hx * float(a.rows) + ox;
    m[7] = hy + oy;
    m_tileToScreen = m;
    if (!m.Invert(m_screenToTile)) {
        WriteLogLine(WideFormat(L"Grid: the tile-to-screen matrix has no inverse (axes %g %g %g %g, step %d x %d)",
                                double(m[0]), double(m[1]), double(m[4]), double(m[5]), a.stepWidth,
                                a.stepHeight),
                     true);
        // Zeroed so that no inverse of an earlier projection stays in use.
        m_screenToTile = Matrix4();
        for (float& e : m_screenToTile.m) e = 0;
        return false;
    }
    return true;
}

FPoint GridProjection::TileToScreen(int x, int y) const {
    Vector3 out;
    m_tileToScreen.TransformPoint(out, Vector3{float(x), float(y), 0});
    return FPoint(out.x, out.y);
}

TilePoint GridProjection::ScreenToTile(float px, float py) const {
    Vector3 out;
    m_screenToTile.TransformPoint(out, Vector3{px, py, 0});
    const auto toTile = [](float v) {
        // Tile centres lie on whole numbers, so 1.5 up to just under 2.5 is tile 2. Values an int
        // cannot be trusted to hold give -1, which points just off the grid give too.
        const float t = std::floor(v + 0.5f);
        return std::isfinite(t) && std::fabs(t) < 1e9f ? int(t) : -1;
    };
    return TilePoint{toTile(out.x), toTile(out.y)};
}

// Rounds to the nearest half, then halves upward, so a 2.4999 left by float error still becomes 3.
// The price is that rounding up begins at .25: 2.2 gives 2, 2.3 gives 3.
int GridProjection::RoundTile(float v) {
    const float r = std::floor(std::floor(2.0f * v + 0.5f) * 0.5f + 0.5f);
    return std::isfinite(r) && std::fabs(r) < 1e9f ? int(r) : 0;
}

// Positive angles turn +x towards +y: about (2, 2), 90 degrees takes (3, 2) to (2, 3).
void GridProjection::RotatePoints(FPoint c, std::span<TilePoint> points, int degrees) {
    degrees %= 360;
    if (degrees < 0) degrees += 360;
    if (degrees == 0) return;
    const double radians = double(float(degrees) * 3.1415927f) / 180.0;
    const float s = float(std::sin(radians)), k = float(std::cos(radians));
    for (TilePoint& p : points) {
        const float dx = float(p.x) - c.x, dy = float(p.y) - c.y;
        const float nx = c.x + dx * k - dy * s;
        const float ny = c.y + dx * s + dy * k;
        p = TilePoint{RoundTile(nx), RoundTile(ny)};
    }
}

// Swaps the two offsets from the centre, a reflection across the diagonal: about (2, 2), (4, 3)
// becomes (3, 4).
void GridProjection::MirrorPoints(FPoint c, std::span<TilePoint> points) {
    for (TilePoint& p : points) {
        const float nx = (float(p.y) - c.y) + c.x;
        const float ny = (float(p.x) - c.x) + c.y;
        p = TilePoint{RoundTile(nx), RoundTile(ny)};
    }
}
