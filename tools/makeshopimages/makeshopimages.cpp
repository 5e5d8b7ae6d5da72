// Writes the shop floor's images: the floor styles, the tile state highlights with the low-wall
// joins, the wall styles and their highlights, and the level background; then the props and the
// people. Every image is drawn
// here from shapes; a rerun writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/WritePixels.h"

namespace {

bool Write(const std::string& folder, const char* name, int width, int height, const PixelFunction& pixel) {
    return WritePixels("makeshopimages", folder, name, width, height, pixel);
}

constexpr uint32_t kClear = 0x00000000;
// The tile step: a floor cel is exactly one step.
constexpr int kStepWidth = 64;
constexpr int kStepHeight = 32;

// Whether (x, y) lies in the tile diamond whose centre is (cx, cy) (pixel centres compared).
bool InDiamond(int x, int y, int cx, int cy) {
    return std::abs(2 * (x - cx) + 1) * kStepHeight + std::abs(2 * (y - cy) + 1) * kStepWidth <=
           kStepWidth * kStepHeight;
}

// Distance from (x, y) to the diamond's rim, in pixels along y (0 outside).
int DiamondDepth(int x, int y, int cx, int cy) {
    const int inside = kStepWidth * kStepHeight - std::abs(2 * (x - cx) + 1) * kStepHeight -
                       std::abs(2 * (y - cy) + 1) * kStepWidth;
    return inside < 0 ? 0 : inside / (2 * kStepWidth);
}

uint32_t Shade(uint32_t argb, int percent) {
    const auto channel = [&](int shift) {
        const int v = int((argb >> shift) & 0xFF) * percent / 100;
        return uint32_t(std::clamp(v, 0, 255)) << shift;
    };
    return (argb & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

uint32_t Hash(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}

// Floor styles: a base colour and a pattern each: 0 plain, 1 boards, 2 and 6 checks, 3 and 7
// stone slabs, 4 a doormat for the entrance, 5 cobbles for the street.
uint32_t FloorPixel(int style, int x, int y) {
    static const uint32_t kBase[] = {0xFFC8B08Au, 0xFFA87850u, 0xFFD8D0C0u, 0xFF909898u,
                                     0xFF44507Au, 0xFF7E7870u, 0xFF88A870u, 0xFFE0C890u};
    const int cx = kStepWidth / 2, cy = kStepHeight / 2;
    if (!InDiamond(x, y, cx, cy)) return kClear;
    uint32_t c = kBase[style % 8];
    // Tile coordinates inside the diamond, along its two axes.
    const int u = (x - cx) * kStepHeight / kStepWidth + (y - cy), v = (y - cy) - (x - cx) * kStepHeight / kStepWidth;
    const int depth = DiamondDepth(x, y, cx, cy);
    switch (style % 8) {
        case 1: {
            // Boards along the tile, their ends staggered.
            const int board = (u + 64) / 4;
            if ((u + 64) % 4 == 0 || (v + 64 + board * 5) % 24 == 0) return Shade(c, depth < 1 ? 65 : 78);
            c = Shade(c, 90 + int(Hash(uint32_t(board), 3) % 12));
            break;
        }
        case 2:
        case 6: c = (((u + 64) / 8) + ((v + 64) / 8)) % 2 ? Shade(c, 85) : c; break;
        case 3:
        case 7: c = ((u + 64) % 11 == 0 || (v + 64) % 11 == 0) ? Shade(c, 70) : c; break;
        case 4: c = depth < 3 ? Shade(c, 60) : (v + 64) % 3 == 0 ? Shade(c, 85) : c; break;
        case 5: {
            // Setts in rows along the tile, every other row shifted by half a stone.
            const int row = (u + 64) / 5, along = v + 64 + (row % 2) * 3;
            if ((u + 64) % 5 == 0 || along % 6 == 0) return depth < 1 ? Shade(c, 60) : Shade(c, 68);
            c = Shade(c, 92 + int(Hash(uint32_t(row), uint32_t(along / 6)) % 14));
            break;
        }
        default: break;
    }
    return depth < 1 ? Shade(c, 75) : c;
}

// The six state highlights, in the order of the state cels: blocked, open, chosen, employee
// place, in use, selected.
const uint32_t kStateColours[] = {0xFFE03020u, 0xFF30C040u, 0xFF3070E0u, 0xFFE0C020u, 0xFF909090u, 0xFFFFFFFFu};

uint32_t StatePixel(int state, int x, int y, int cx, int cy) {
    if (!InDiamond(x, y, cx, cy)) return kClear;
    const uint32_t colour = kStateColours[state];
    const int depth = DiamondDepth(x, y, cx, cy);
    if (depth < 2) return colour;
    // The selection shows as a rim alone; the rest tint the whole tile.
    return state == 5 ? kClear : (colour & 0x00FFFFFFu) | 0x70000000u;
}

// The arms of a low wall for each wall cel index: toward y - 1, y + 1, x - 1, x + 1.
constexpr int kJoinArms[11] = {1 | 2, 1 | 4, 2 | 4, 1 | 2 | 4, 1 | 8, 2 | 8, 1 | 2 | 8, 4 | 8, 1 | 4 | 8, 2 | 4 | 8, 15};

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// A low wall 10 pixels high along the joined sides, over a tile centred at (cx, cy).
uint32_t LowWallPixel(int join, int x, int y, int cx, int cy) {
    const int arms = kJoinArms[join];
    // Screen directions of the neighbours: y - 1 up-right, y + 1 down-left, x - 1 up-left, x + 1 down-right.
    const double ends[4][2] = {{cx + 16.0, cy - 8.0}, {cx - 16.0, cy + 8.0}, {cx - 16.0, cy - 8.0}, {cx + 16.0, cy + 8.0}};
    const auto onWall = [&](double px, double py) {
        for (int arm = 0; arm < 4; ++arm)
            if (arms & (1 << arm) && SegmentDistance(px, py, cx, cy, ends[arm][0], ends[arm][1]) <= 3.0) return true;
        return false;
    };
    constexpr int kHeight = 10;
    if (onWall(x + 0.5, y + 0.5 + kHeight)) return 0xFFE8E0D0u;
    for (int h = 0; h < kHeight; ++h)
        if (onWall(x + 0.5, y + 0.5 + h)) return x < cx ? 0xFFA09888u : 0xFF807868u;
    return kClear;
}

// A wall block standing on the tile diamond at the bottom of a 64 x 128 cel.
constexpr int kWallCelHeight = 128;
constexpr int kWallHeight = 96;

// The wall styles' patterns, by the point's place along the wall and its height above the floor:
// 0 plain with a rail, 1 stripes, 2 bricks, 3 wooden panels; -1 (the highlights) plain.
int WallPatternShade(int style, int x, int h) {
    if (h < 6) return 62;  // the skirting board
    switch (style) {
        case 0: return h >= 34 && h < 37 ? 70 : h < 34 ? 90 : 100;
        case 1: return (x / 5) % 2 ? 92 : 100;
        case 2: {
            const int row = h / 8, along = x + (row % 2) * 8;
            return h % 8 == 0 || along % 16 == 0 ? 78 : 100 - int(Hash(uint32_t(row), uint32_t(along / 16)) % 8);
        }
        case 3: return x % 16 == 0 || h == 48 || h == 49 ? 72 : h < 48 ? 92 : 100;
        default: return 100;
    }
}

uint32_t WallPixel(uint32_t colour, int style, int x, int y) {
    const int cx = kStepWidth / 2, cy = kWallCelHeight - kStepHeight / 2;
    if (InDiamond(x, y + kWallHeight, cx, cy)) return Shade(colour, 115);
    for (int h = 0; h < kWallHeight; ++h) {
        if (InDiamond(x, y + h, cx, cy)) {
            // Height above the floor: from the diamond's lower edge under this column.
            const int bottom = cy + kStepHeight / 2 - (std::abs(2 * (x - cx) + 1) + 1) / 4;
            const int above = std::clamp(bottom - y, 0, kWallHeight);
            return Shade(Shade(colour, WallPatternShade(style, x, above)), x < cx ? 95 : 75);
        }
    }
    return kClear;
}

bool InEllipse(int x, int y, double cx, double cy, double rx, double ry) {
    const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// Props are drawn as a few boxes in the prop's own frame: lu runs along its width, lv along its
// depth toward the side its doors are on, z up in pixels. Orientation o turns that frame as the
// grid turns a footprint and its doors (a quarter turn takes +lv to -x), and the cel's bottom
// middle is the front corner of the footprint, where a grid item stands.
enum class Face { kTop, kFront, kBack, kLeft, kRight };

struct Box {
    double lu0, lv0, z0, lu1, lv1, z1;
    // The colour of the face at a point given in the prop's frame.
    std::function<uint32_t(Face, double lu, double lv, double z)> paint;
};

struct PropShape {
    int width, depth;  // footprint tiles at orientation 0 (along x, along y)
    std::vector<Box> boxes;
};

// Turns a point of the prop's frame into tile offsets from the front corner (both <= 0).
void ToWorld(const PropShape& shape, int orientation, double lu, double lv, double& u, double& v) {
    const int w = shape.width, h = shape.depth;
    double U = lu, V = lv, W = w, H = h;
    switch (orientation) {
        case 1: U = h - lv; V = lu; W = h; H = w; break;
        case 2: U = w - lu; V = h - lv; break;
        case 3: U = lv; V = w - lu; W = h; H = w; break;
        default: break;
    }
    u = U - W;
    v = V - H;
}

void ToLocal(const PropShape& shape, int orientation, double u, double v, double& lu, double& lv) {
    const int w = shape.width, h = shape.depth;
    const bool across = orientation % 2 == 1;
    const double U = u + (across ? h : w), V = v + (across ? w : h);
    switch (orientation) {
        case 1: lv = h - U; lu = V; break;
        case 2: lu = w - U; lv = h - V; break;
        case 3: lv = U; lu = w - V; break;
        default: lu = U; lv = V; break;
    }
}

// The ray through a screen point meets the points with u - v = sx / 32 and u + v = (sy + z) / 16;
// the highest z it meets on a box is the nearest point to the viewer.
uint32_t PropShapePixel(const PropShape& shape, int orientation, double sx, double sy) {
    const double hx = kStepWidth / 2.0, hy = kStepHeight / 2.0;
    const double d = sx / hx;
    double bestZ = -1e9;
    uint32_t best = kClear;
    for (const Box& box : shape.boxes) {
        double ua = 0, va = 0, ub = 0, vb = 0;
        ToWorld(shape, orientation, box.lu0, box.lv0, ua, va);
        ToWorld(shape, orientation, box.lu1, box.lv1, ub, vb);
        const double u0 = std::min(ua, ub), u1 = std::max(ua, ub), v0 = std::min(va, vb), v1 = std::max(va, vb);
        const double zLow = std::max({box.z0, hy * (u0 + u0 - d) - sy, hy * (v0 + v0 + d) - sy});
        const double topU = hy * (u1 + u1 - d) - sy, topV = hy * (v1 + v1 + d) - sy;
        const double z = std::min({box.z1, topU, topV});
        if (z < zLow || z <= bestZ) continue;
        const double s = (sy + z) / hy, u = (s + d) / 2, v = (s - d) / 2;
        double lu = 0, lv = 0;
        ToLocal(shape, orientation, u, v, lu, lv);
        Face face = Face::kTop;
        int shade = 100;
        if (z < box.z1) {
            const bool rightFace = topU <= topV;  // the +x side, looking down-right
            shade = rightFace ? 72 : 86;
            const double eps = 1e-6;
            if (std::abs(lv - box.lv1) < eps) face = Face::kFront;
            else if (std::abs(lv - box.lv0) < eps) face = Face::kBack;
            else if (std::abs(lu - box.lu0) < eps) face = Face::kLeft;
            else face = Face::kRight;
        }
        bestZ = z;
        best = Shade(box.paint(face, lu, lv, z), shade);
    }
    return best;
}

constexpr int kPropCel = 128;

// One column per orientation the prop shows: four in order, or two for orientations 1 and 2 (a
// prop that never flips shows those two).
bool WriteProp(const std::string& folder, const char* name, const std::function<PropShape(int orientation)>& shapeOf,
               int columns) {
    std::vector<PropShape> shapes;
    for (int column = 0; column < columns; ++column) shapes.push_back(shapeOf(columns == 2 ? column + 1 : column));
    return Write(folder, name, kPropCel * columns, kPropCel, [&](int x, int y) {
        const int column = x / kPropCel;
        return PropShapePixel(shapes[column], columns == 2 ? column + 1 : column, x % kPropCel + 0.5 - kPropCel / 2.0,
                              y + 0.5 - kPropCel);
    });
}

// A face painter of one colour.
std::function<uint32_t(Face, double, double, double)> Plain(uint32_t colour) {
    return [colour](Face, double, double, double) { return colour; };
}

// Wood: grain along the face, and a dark rim round each face.
std::function<uint32_t(Face, double, double, double)> Wood(uint32_t colour) {
    return [colour](Face face, double lu, double lv, double z) {
        const double along = face == Face::kLeft || face == Face::kRight ? lv : lu;
        const int grain = int(std::floor(along * 23 + (face == Face::kTop ? lv * 7 : z * 0.5))) % 5;
        return grain == 0 ? Shade(colour, 92) : colour;
    };
}

// The shelf unit: a counter (tall enough to cover its cel's middle in every turn, where the
// pointer finds it) whose front tile holds the piles its slots show, and a board with a
// rail of hung clothes on the other tile. The slots stay put while the prop turns, so the piles'
// tile is the front one on the screen in every turn: the prop's high tile for orientations 0 and 1,
// its low one for 2 and 3.
PropShape RackShape(int orientation) {
    const uint32_t wood = 0xFFB07A48u, dark = 0xFF6A4428u;
    const double back = orientation < 2 ? 0.0 : 1.0;  // where the board and the rail stand
    PropShape shape{2, 1, {}};
    shape.boxes.push_back({0, 0, 0, 2, 1, 34, [=](Face face, double lu, double lv, double z) {
                               if (face == Face::kFront && z > 4 && z < 30 && std::fmod(lu, 1.0) > 0.08 &&
                                   std::fmod(lu, 1.0) < 0.92)
                                   return z > 16 && z < 18 ? dark : Shade(wood, 80);  // open cubbies
                               if (face == Face::kTop && (lu < 0.05 || lu > 1.95 || lv < 0.05 || lv > 0.95)) return dark;
                               return Wood(wood)(face, lu, lv, z);
                           }});
    // The back board stands on the tile away from the piles' tile in every turn: the piles sit where
    // the tops of every turn overlap.
    shape.boxes.push_back({back + 0.05, 0.05, 34, back + 0.95, 0.25, 80, [=](Face face, double lu, double lv, double z) {
                               if (z > 74) return dark;
                               return Wood(Shade(wood, 110))(face, lu, lv, z);
                           }});
    shape.boxes.push_back({back + 0.1, 0.45, 64, back + 0.9, 0.55, 67, Plain(0xFF808890u)});  // the rail
    // Hung garments under the rail.
    const uint32_t hung[] = {0xFFC04848u, 0xFF4870C0u, 0xFFE0C050u};
    for (int i = 0; i < 3; ++i)
        shape.boxes.push_back({back + 0.14 + i * 0.26, 0.3, 38, back + 0.32 + i * 0.26, 0.7, 64, Plain(hung[i])});
    return shape;
}

// A round-ish display table with a skirt: one tile, its top holding two piles.
PropShape TableShape() {
    const uint32_t cloth = 0xFF58887Au, top = 0xFFD8CCB0u;
    PropShape shape{1, 1, {}};
    shape.boxes.push_back({0.12, 0.12, 0, 0.88, 0.88, 26, [=](Face face, double lu, double lv, double z) {
                               if (face == Face::kTop) return top;
                               if (face == Face::kFront && z > 17 && z < 21) return top;  // the band on the stock side
                               const double along = face == Face::kLeft || face == Face::kRight ? lv : lu;
                               return int(along * 10) % 2 ? cloth : Shade(cloth, 90);  // pleats
                           }});
    return shape;
}

// The till: a counter, and on it the register facing the customer's side.
PropShape TillShape() {
    const uint32_t wood = 0xFF8A6A48u, top = 0xFFC8B494u, metal = 0xFF50545Cu;
    PropShape shape{2, 1, {}};
    shape.boxes.push_back({0, 0, 0, 2, 1, 34, [=](Face face, double lu, double lv, double z) {
                               if (face == Face::kTop) return top;
                               if (face == Face::kFront && std::abs(std::fmod(lu, 1.0) - 0.5) < 0.35 && z > 8 && z < 28)
                                   return Shade(wood, 85);  // panels
                               return Wood(wood)(face, lu, lv, z);
                           }});
    shape.boxes.push_back({1.15, 0.2, 34, 1.85, 0.75, 50, [=](Face face, double lu, double, double z) {
                               if (face == Face::kFront && z > 38 && z < 46) {
                                   const int key = int((lu - 1.15) * 14) + int((z - 38) / 3) * 3;
                                   return key % 2 ? 0xFFE0E0D8u : 0xFF303030u;  // keys
                               }
                               return metal;
                           }});
    shape.boxes.push_back({1.25, 0.15, 50, 1.75, 0.35, 62, [](Face face, double, double, double z) {
                               return face == Face::kFront && z > 52 && z < 60 ? 0xFF40D070u : 0xFF3A3E46u;  // display
                           }});
    return shape;
}

// A changing room of `width` cubicles: panelled walls, and a curtain on the door side.
PropShape ChangingRoomShape(int width, uint32_t wall, uint32_t curtain) {
    PropShape shape{width, 1, {}};
    shape.boxes.push_back({0, 0, 0, double(width), 1, 78, [=](Face face, double lu, double lv, double z) {
                               if (face == Face::kTop) {
                                   const bool rim = lv < 0.08 || lv > 0.92 || std::fmod(lu + 0.04, 1.0) < 0.08;
                                   return rim ? Shade(wall, 80) : 0xFF3A3440u;  // open above
                               }
                               if (face == Face::kFront) {
                                   const double across = std::fmod(lu, 1.0);
                                   if (z > 70 || across < 0.08 || across > 0.92) return Shade(wall, 90);
                                   if (z < 6) return Shade(curtain, 70);
                                   return int(across * 18) % 2 ? curtain : Shade(curtain, 85);  // folds
                               }
                               return z > 70 || z < 6 ? Shade(wall, 90) : wall;
                           }});
    return shape;
}

// A bench of two tiles: a seat on two legs.
PropShape BenchShape() {
    const uint32_t wood = 0xFF9A6840u, leg = 0xFF4A3A30u;
    PropShape shape{2, 1, {}};
    shape.boxes.push_back({0.15, 0.25, 0, 0.35, 0.75, 16, Plain(leg)});
    shape.boxes.push_back({1.65, 0.25, 0, 1.85, 0.75, 16, Plain(leg)});
    shape.boxes.push_back({0.05, 0.2, 16, 1.95, 0.8, 22, [=](Face face, double lu, double lv, double z) {
                               if (face == Face::kTop && std::fmod(lv * 3, 1.0) < 0.1) return Shade(wood, 70);  // slats
                               return Wood(wood)(face, lu, lv, z);
                           }});
    return shape;
}

// A potted plant: a pot, and leaves drawn as discs over it (one side fuller than the other, so a
// mirrored turn shows).
uint32_t PlantPixel(int x, int y) {
    static const PropShape pot = [] {
        PropShape shape{1, 1, {}};
        shape.boxes.push_back({0.28, 0.28, 0, 0.72, 0.72, 22, [](Face face, double, double, double z) {
                                   if (face == Face::kTop) return 0xFF4A3426u;  // soil
                                   return z > 17 ? 0xFFC8764Au : 0xFFB0603Au;
                               }});
        return shape;
    }();
    static const struct {
        double x, y, r;
        uint32_t colour;
    } kLeaves[] = {{62, 70, 13, 0xFF3E7A3Au}, {50, 78, 11, 0xFF4A8C40u}, {76, 76, 10, 0xFF3A7036u},
                   {56, 60, 10, 0xFF56A04Au}, {70, 58, 9, 0xFF4A8C40u},  {44, 66, 8, 0xFF3E7A3Au},
                   {64, 48, 8, 0xFF62AE52u}};
    uint32_t colour = kClear;
    for (const auto& leaf : kLeaves)
        if (InEllipse(x, y, leaf.x, leaf.y, leaf.r, leaf.r * 0.8))
            colour = InEllipse(x, y, leaf.x - 2, leaf.y - 2, leaf.r * 0.6, leaf.r * 0.45) ? Shade(leaf.colour, 115)
                                                                                         : leaf.colour;
    if (colour != kClear && y < 92) return colour;
    return PropShapePixel(pot, 0, x + 0.5 - kPropCel / 2.0, y + 0.5 - kPropCel);
}

// A pile of folded clothes in one slot of a shelf: a small box with its folds.
uint32_t SlotPixel(uint32_t colour, int x, int y) {
    static const PropShape pile = [] {
        PropShape shape{1, 1, {}};
        shape.boxes.push_back({0, 0, 0, 1, 1, 19.2, [](Face face, double, double, double z) {
                                   if (face == Face::kTop) return 0xFFFFFFFFu;
                                   return std::fmod(z, 6.4) < 1.6 ? 0xFF909090u : 0xFFE0E0E0u;
                               }});
        return shape;
    }();
    // The pile's tile is 20 pixels wide: it is drawn at kPileScale times the size and sampled back,
    // its front corner at the bottom middle.
    constexpr double kPileScale = kStepWidth / 20.0;
    const uint32_t grey = PropShapePixel(pile, 0, (x + 0.5 - 10) * kPileScale, (y + 0.5 - 16) * kPileScale);
    if (grey == kClear) return kClear;
    const int percent = int((grey & 0xFF) * 100 / 0xFF);
    return Shade(colour, percent);
}

// A clock hung flat on a wall: a disc sheared along the wall, which runs down-left (slope -1/2,
// the first column) or down-right (+1/2, the second) in a wall-sized cel.
uint32_t ClockPixel(int column, int x, int y) {
    const double slope = column == 0 ? -0.5 : 0.5;
    const double cx = 32, cy = 44;
    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy - slope * dx;
    const double r = std::hypot(dx / 14.0, dy / 17.0);
    if (r > 1.0) return kClear;
    if (r > 0.82) return 0xFF3A2A20u;
    // The hands at ten past ten, drawn in the wall's plane.
    if ((dy < 0 && dy > -12 && std::abs(dx) < 1.5) || (dx > 0 && dx < 9 && std::abs(dy) < 1.5)) return 0xFF202020u;
    return 0xFFF4ECD8u;
}

// People: cels of 40 x 72 whose feet stand 16 pixels above the bottom, on the tile centre the
// grid puts under them. A sheet's columns are the sides it shows, its rows the frames (four of a
// walk, or two of standing idle); cel k (counted along the rows) is side k / frames, frame
// k % frames, as grid items number them.
constexpr int kPersonWidth = 40;
constexpr int kPersonHeight = 72;
constexpr int kPersonFrames = 4;
constexpr int kIdleFrames = 2;

struct PersonLook {
    uint32_t shirt, trousers, skin, hair;
    bool cap;
};

// front: the face shows; right: it looks toward the right of the screen.
struct PersonSide {
    bool front, right;
};

uint32_t PersonPixel(const PersonLook& look, PersonSide side, bool idle, int frame, int x, int y) {
    constexpr int cx = kPersonWidth / 2, feet = kPersonHeight - 16;
    // Walking, legs and arms swing against each other over the four frames; standing, the upper
    // body sinks a pixel on the second frame as the person breathes.
    static const int kSwing[kPersonFrames] = {0, 2, 0, -2};
    const int swing = idle ? 0 : kSwing[frame % kPersonFrames];
    if (idle && y < 44 && frame % 2 == 1) --y;
    const int lookDx = side.right ? 2 : -2;
    // Front to back: face, hair or cap, head, arms, body, legs, shadow.
    if (side.front && y == 15 && (x == cx - 3 + lookDx || x == cx + 2 + lookDx)) return 0xFF202020u;
    if (look.cap && y >= 5 && y < 9 && x >= cx - 9 + lookDx / 2 && x <= cx + 8 + lookDx / 2) return Shade(look.shirt, 80);
    if (InEllipse(x, y, cx, 14, 8, 8)) {
        const bool hair = side.front ? y < 11 : y < 19;
        return hair ? look.hair : look.skin;
    }
    const bool leftArm = x >= cx - 11 && x < cx - 8 && y >= 26 + swing && y < 40 + swing;
    const bool rightArm = x >= cx + 8 && x < cx + 11 && y >= 26 - swing && y < 40 - swing;
    if (leftArm || rightArm) return Shade(look.shirt, leftArm == side.right ? 80 : 100);
    if (x >= cx - 8 && x < cx + 8 && y >= 23 && y < 44) {
        const bool corner = (y == 23 || y == 43) && (x == cx - 8 || x == cx + 7);
        if (!corner) return Shade(look.shirt, (x < cx) == side.right ? 85 : 100);
    }
    const int leftFoot = feet - std::max(0, swing), rightFoot = feet - std::max(0, -swing);
    if (y >= 44 && ((x >= cx - 6 && x < cx - 1 && y < leftFoot) || (x >= cx + 1 && x < cx + 6 && y < rightFoot)))
        return y >= std::min(leftFoot, rightFoot) - 2 ? 0xFF302820u : look.trousers;
    if (InEllipse(x, y, cx, feet, 10, 3.5)) return 0x60000000u;
    return kClear;
}

// The sides a sheet of that many columns shows, column by column (orientations 0 to 3 on four).
PersonSide SideOfColumn(int columns, int column) {
    static const PersonSide kFour[4] = {{false, true}, {true, true}, {true, false}, {false, false}};
    // Two columns: the back for orientations 0 and 3, the front for 1 and 2, mirrored as needed.
    return columns >= 2 ? kFour[column % 4] : PersonSide{true, true};
}

bool WritePerson(const std::string& folder, const std::string& name, int columns, const PersonLook& look,
                 bool idle = false) {
    const int rows = idle ? kIdleFrames : kPersonFrames;
    return Write(folder, name.c_str(), kPersonWidth * columns, kPersonHeight * rows, [&](int x, int y) {
        const int cel = (y / kPersonHeight) * columns + x / kPersonWidth;
        return PersonPixel(look, SideOfColumn(columns, cel / rows), idle, cel % rows, x % kPersonWidth,
                           y % kPersonHeight);
    });
}

// The staff: the clerk's layer parts, cels of 40 x 80 with the front in column 0 and the back in
// column 1; one row standing, four rows of a walk. Each layer is drawn alone on a clear ground, so
// that the employee's styles compose it.
constexpr int kClerkCelWidth = 40, kClerkCelHeight = 80;

// How far the upper body rises in a walk row, and how far each foot swings.
int ClerkBob(int row) { return row % 2; }
int ClerkSwing(int row) {
    static const int kSwing[] = {0, 3, 0, -3};
    return kSwing[row % 4];
}

uint32_t ClerkBody(int column, int row, int x, int y) {
    const int top = y + ClerkBob(row);
    const uint32_t skin = 0xFFE8C0A0u, shirt = 0xFFF0F0F0u, trousers = 0xFF303848u, shoes = 0xFF201810u;
    if (InEllipse(x, top, 20, 16, 9, 10)) {
        if (column == 0 && top == 15 && (x == 16 || x == 24)) return 0xFF202020u;
        return skin;
    }
    if (x >= 17 && x < 23 && top >= 25 && top < 28) return skin;
    if (x >= 11 && x < 29 && top >= 27 && top < 56) return shirt;
    if ((x >= 7 && x < 11) || (x >= 29 && x < 33)) {
        if (top >= 29 && top < 46) return shirt;
        if (top >= 46 && top < 53) return skin;
    }
    // Legs lean with the step: the left one forward when the right one is back.
    if (y >= 56 && y < 80) {
        const int lean = ClerkSwing(row) * (y - 56) / 24;
        const bool left = x - lean >= 13 && x - lean < 19, right = x + lean >= 21 && x + lean < 27;
        if (left || right) return y >= 75 ? shoes : trousers;
    }
    return kClear;
}

uint32_t ClerkHair(int style, int column, int row, int x, int y) {
    const int top = y + ClerkBob(row);
    const uint32_t colour = style == 0 ? 0xFF402818u : 0xFFA04020u;
    const bool head = InEllipse(x, top, 20, 15, 10, 11);
    if (column == 1) {
        // From behind the hair covers the head; the long style falls to the shoulders.
        if (head && top < 24) return colour;
        if (style == 1 && x >= 12 && x < 28 && top >= 16 && top < 34) return colour;
        return kClear;
    }
    if (head && top < 12) return colour;
    if (style == 1 && ((x >= 10 && x < 13) || (x >= 27 && x < 30)) && top >= 10 && top < 32) return colour;
    return kClear;
}

uint32_t ClerkApron(int style, int column, int row, int x, int y) {
    const int top = y + ClerkBob(row);
    const uint32_t colour = style == 0 ? 0xFF2E7D4Fu : 0xFF3050A0u;
    const uint32_t cloth = style == 1 && x % 4 == 0 ? 0xFFE8E8F0u : colour;
    if (column == 1) return x >= 11 && x < 29 && top >= 40 && top < 42 ? colour : kClear;  // the tie
    if (x >= 13 && x < 27 && top >= 34 && top < 62) return cloth;
    if ((x == 15 || x == 24) && top >= 27 && top < 34) return colour;  // the straps
    return kClear;
}

bool WriteClerkLayer(const std::string& folder, const std::string& name, int rows,
                     const std::function<uint32_t(int column, int row, int x, int y)>& layer) {
    return Write(folder, name.c_str(), kClerkCelWidth * 2, kClerkCelHeight * rows, [&](int x, int y) {
        return layer(x / kClerkCelWidth, y / kClerkCelHeight, x % kClerkCelWidth, y % kClerkCelHeight);
    });
}

// A reminder's icon (a round sign with an exclamation mark), its arrow (pointing up: the angle 0
// of a target straight above) and the alert shown over an item.
uint32_t ReminderIconPixel(int x, int y) {
    if (!InEllipse(x, y, 16, 16, 15, 15)) return kClear;
    if (!InEllipse(x, y, 16, 16, 13, 13)) return 0xFF805010u;
    if (x >= 14 && x < 18 && ((y >= 7 && y < 20) || (y >= 22 && y < 26))) return 0xFF402808u;
    return 0xFFF8D040u;
}

uint32_t ReminderArrowPixel(int x, int y) {
    const int cx = 12;
    if (y < 14) return std::abs(2 * (x - cx) + 1) <= 2 * y ? 0xFFF0A020u : kClear;
    return x >= cx - 4 && x < cx + 4 && y < 32 ? 0xFFF0A020u : kClear;
}

uint32_t AlertPixel(int x, int y) {
    // A triangle standing on its base, with a mark inside.
    const int cx = 16;
    if (std::abs(2 * (x - cx) + 1) > y + 1 || y >= 30) return kClear;
    if (std::abs(2 * (x - cx) + 1) > y - 3 || y >= 27) return 0xFF601010u;
    if (x >= 15 && x < 17 && ((y >= 10 && y < 20) || (y >= 22 && y < 25))) return 0xFF601010u;
    return 0xFFE04030u;
}

// The icons the player drags out of the play screen's lists, 48 x 48: a garment's outline filled
// with its colour and a darker rim; an outfit is two garments overlapping.
enum class Garment { kShirt, kTrousers, kScarf, kHat, kJacket, kSkirt, kShoes };

bool InGarment(Garment garment, int x, int y) {
    switch (garment) {
        case Garment::kShirt:  // body and two short sleeves
            return (x >= 14 && x < 34 && y >= 10 && y < 42) || (y >= 10 && y < 20 && x >= 6 && x < 42);
        case Garment::kTrousers:  // waist band and two legs
            return (y >= 6 && y < 14 && x >= 12 && x < 36) || (y >= 14 && y < 44 && ((x >= 12 && x < 23) || (x >= 25 && x < 36)));
        case Garment::kScarf:  // a band round the neck and a hanging end
            return (y >= 14 && y < 22 && x >= 8 && x < 40) || (x >= 28 && x < 36 && y >= 22 && y < 42);
        case Garment::kHat:  // a crown over a wide brim
            return (y >= 12 && y < 30 && x >= 14 && x < 34) || (y >= 30 && y < 36 && x >= 4 && x < 44);
        case Garment::kJacket:  // shoulders, long sleeves apart from the body, a collar open at the neck
            return ((y >= 8 && y < 16 && x >= 4 && x < 44) || (y >= 16 && y < 38 && ((x >= 4 && x < 12) || (x >= 36 && x < 44))) ||
                    (x >= 13 && x < 35 && y >= 8 && y < 44)) &&
                   !(y < 13 && x >= 19 && x < 29);
        case Garment::kSkirt:  // a band over a flared hem
            return (y >= 8 && y < 14 && x >= 15 && x < 33) || (y >= 14 && y < 42 && std::abs(2 * x - 47) < 18 + (y - 14));
        case Garment::kShoes: {  // a pair seen from the side, one over the other: ankle, toe, sole
            const auto shoe = [&](int ox, int oy) {
                if (y >= oy + 12 && y < oy + 15) return x >= ox && x < ox + 40;
                return (x >= ox && x < ox + 14 && y >= oy && y < oy + 12) ||
                       (y >= oy + 5 && y < oy + 12 && (x < ox + 30 ? x >= ox : InEllipse(x, y, ox + 30, oy + 12, 10, 7)));
            };
            return shoe(4, 8) || shoe(4, 28);
        }
    }
    return false;
}

uint32_t GarmentPixel(Garment garment, uint32_t colour, int x, int y) {
    if (!InGarment(garment, x, y)) return kClear;
    const bool rim = !InGarment(garment, x - 1, y) || !InGarment(garment, x + 1, y) || !InGarment(garment, x, y - 1) ||
                     !InGarment(garment, x, y + 1);
    // The jacket's opening runs down from the collar.
    const bool seam = garment == Garment::kJacket && x >= 23 && x < 25 && y >= 13;
    return rim || seam ? Shade(colour, 60) : colour;
}

// An outfit's pieces lie over each other, each smaller and further down and right than the last.
struct Piece {
    Garment garment;
    uint32_t colour;
};

uint32_t OutfitPixel(const std::vector<Piece>& pieces, int x, int y) {
    const int count = int(pieces.size()), step = count > 2 ? 6 : 8, size = 48 - step * (count - 1);
    for (int i = count - 1; i >= 0; --i) {
        const int ox = x - i * step, oy = y - i * step;
        if (ox < 0 || oy < 0 || ox >= size || oy >= size) continue;
        const uint32_t c = GarmentPixel(pieces[size_t(i)].garment, pieces[size_t(i)].colour, ox * 48 / size, oy * 48 / size);
        if (c != kClear) return c;
    }
    return kClear;
}

// The levels' backdrops, 1024 x 768, seen round the shop's floor and walls.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
    const auto channel = [&](int shift) {
        const double v = double((a >> shift) & 0xFF) * (1 - t) + double((b >> shift) & 0xFF) * t;
        return uint32_t(std::lround(v)) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// Paving in the grid's own slant, stones half a tile across.
uint32_t Paving(uint32_t colour, int x, int y) {
    const int a = (x * 2 + y * 4 + 4096) % 64, b = (x * 2 - y * 4 + 4096) % 64;
    if (a < 3 || b < 3) return Shade(colour, 78);
    const uint32_t stone = Hash(uint32_t(x * 2 + y * 4 + 4096) / 64, uint32_t(x * 2 - y * 4 + 4096) / 64);
    return Shade(colour, 94 + int(stone % 10));
}

// A town street at dusk: house fronts with lit windows over paving.
uint32_t HighStreetPixel(int x, int y) {
    constexpr int kStreet = 330;
    if (y >= kStreet) return Paving(0xFF57524Au, x, y);
    // The houses: blocks of varying width and height along the street.
    int left = 0;
    for (uint32_t i = 0; left < 1024; ++i) {
        const int width = 90 + int(Hash(i, 1) % 70), height = 150 + int(Hash(i, 2) % 110);
        if (x < left + width) {
            const int top = kStreet - height;
            if (y < top) break;
            static const uint32_t kFronts[] = {0xFF6E4A3Eu, 0xFF5C5A66u, 0xFF7A6248u, 0xFF4E5E58u, 0xFF6A5060u};
            const uint32_t front = kFronts[Hash(i, 3) % 5];
            const int dx = x - left, dy = y - top;
            if (dx < 3 || dy < 6) return Shade(front, 70);  // the edge and the roof line
            const int wx = (dx - 12) % 28, wy = (dy - 18) % 38;
            if (dx >= 12 && dx < width - 12 && wx < 14 && dy >= 18 && wy < 20 && dy < height - 40) {
                const bool lit = Hash(i * 131 + uint32_t((dx - 12) / 28), uint32_t((dy - 18) / 38)) % 3 != 0;
                return lit ? (wy < 2 ? 0xFFC89850u : 0xFFF0D080u) : 0xFF2A3040u;
            }
            return front;
        }
        left += width;
    }
    // The sky, darker upward, with a few stars.
    if (Hash(uint32_t(x), uint32_t(y)) % 900 == 0 && y < 200) return 0xFFE8E8F0u;
    return Mix(0xFF1C2238u, 0xFF5A5C7Cu, double(y) / kStreet);
}

// A quay by the sea: sky and clouds, the water with its glints, and planks in the grid's slant.
uint32_t HarbourLanePixel(int x, int y) {
    constexpr int kHorizon = 230, kQuay = 320;
    if (y >= kQuay) {
        const int across = (x * 2 - y * 4 + 8192) % 40;  // planks run down-right
        const int along = (x * 2 + y * 4 + 8192) / 96, plank = (x * 2 - y * 4 + 8192) / 40;
        if (across < 3) return 0xFF3A2C22u;
        if ((x * 2 + y * 4 + 8192 + int(Hash(uint32_t(plank), 7) % 96)) % 96 < 2) return 0xFF43342Au;
        return Shade(0xFF7A5E44u, 88 + int(Hash(uint32_t(plank), uint32_t(along)) % 14));
    }
    if (y >= kQuay - 8) return y < kQuay - 5 ? 0xFF9A8670u : 0xFF5A4A3Cu;  // the quay's edge
    if (y >= kHorizon) {
        const uint32_t water = Mix(0xFF2E5E80u, 0xFF1E4460u, double(y - kHorizon) / (kQuay - kHorizon));
        const int row = (y - kHorizon) / 6;
        const int dash = (x + int(Hash(uint32_t(row), 11) % 80)) % 80;
        return y % 6 == 0 && dash < 10 + row ? Shade(water, 140) : water;
    }
    static const struct {
        double x, y, rx, ry;
    } kClouds[] = {{150, 90, 70, 18}, {200, 75, 45, 16}, {520, 60, 80, 20}, {580, 48, 40, 14}, {880, 110, 90, 18}};
    for (const auto& cloud : kClouds)
        if (InEllipse(x, y, cloud.x, cloud.y, cloud.rx, cloud.ry)) return y > cloud.y + 4 ? 0xFFD8DEE6u : 0xFFF2F4F6u;
    return Mix(0xFF6C90B8u, 0xFFC4D4E0u, double(y) / kHorizon);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeshopimages CONTENT_FOLDER\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/images/shop";
    bool ok = true;
    // Eight floor styles side by side, one tile step each.
    constexpr int kFloorStyles = 8;
    ok &= Write(out, "tile_materials", kStepWidth * kFloorStyles, kStepHeight,
                [](int x, int y) { return FloorPixel(x / kStepWidth, x % kStepWidth, y); });
    // Six state highlights, then the eleven low-wall joins, in 64 x 64 cels centred on the tile.
    constexpr int kStateCel = 64;
    ok &= Write(out, "tile_states", kStateCel * 17, kStateCel, [](int x, int y) {
        const int cel = x / kStateCel, cx = kStateCel / 2, cy = kStateCel / 2;
        return cel < 6 ? StatePixel(cel, x % kStateCel, y, cx, cy) : LowWallPixel(cel - 6, x % kStateCel, y, cx, cy);
    });
    // Four wall styles and the six highlighted walls.
    const uint32_t kWalls[] = {0xFFD8C8B0u, 0xFFB0C0D0u, 0xFFC0A0A0u, 0xFFA8B898u};
    ok &= Write(out, "wall_materials", kStepWidth * 4, kWallCelHeight,
                [&](int x, int y) { return WallPixel(kWalls[x / kStepWidth], x / kStepWidth, x % kStepWidth, y); });
    ok &= Write(out, "wall_states", kStepWidth * 6, kWallCelHeight, [&](int x, int y) {
        return WallPixel(kStateColours[x / kStepWidth], -1, x % kStepWidth, y);
    });
    // The shop's backdrop: a papered back wall over a dark floor, larger than any screen.
    ok &= Write(out, "shop_background", 1024, 768, [](int x, int y) {
        if (y < 300) return (x / 32) % 2 ? 0xFF5A6A78u : 0xFF566674u;
        if (y < 308) return 0xFF3A3028u;
        return 0xFF2E2A26u;
    });
    // Each level's backdrop, in a folder of their own: a path that holds a level's name is that
    // level's asset.
    const std::string levels = out + "/levels";
    std::filesystem::create_directories(levels);
    ok &= Write(levels, "high_street", 1024, 768, HighStreetPixel);
    ok &= Write(levels, "harbour_lane", 1024, 768, HarbourLanePixel);
    // Props with doors: a cash register on a counter, and two changing rooms with their curtains.
    ok &= WriteProp(out, "till", [](int) { return TillShape(); }, 4);
    ok &= WriteProp(out, "cubicle", [](int) { return ChangingRoomShape(2, 0xFFD8D0E0u, 0xFF8040A0u); }, 4);
    ok &= WriteProp(out, "booth", [](int) { return ChangingRoomShape(1, 0xFFE0D4C0u, 0xFF2E7A6Au); }, 4);
    // The shelves with the piles their slots show: the shelf unit and the display table.
    ok &= WriteProp(out, "rack", RackShape, 4);
    ok &= WriteProp(out, "display_table", [](int) { return TableShape(); }, 4);
    const struct {
        const char* name;
        uint32_t colour;
    } kSlots[] = {{"slot_red", 0xFFD04848u}, {"slot_blue", 0xFF4878D0u}, {"slot_gold", 0xFFE8C050u},
                  {"slot_green", 0xFF50A060u}};
    for (const auto& slot : kSlots)
        ok &= Write(out, slot.name, 20, 16, [&](int x, int y) { return SlotPixel(slot.colour, x, y); });
    // Decorations: a bench in two columns (along the rows, along the columns) and a plant in one,
    // mirrored for the other turns.
    ok &= WriteProp(out, "bench", [](int) { return BenchShape(); }, 2);
    ok &= Write(out, "potted_plant", kPropCel, kPropCel, PlantPixel);
    // The wall clock: one column for each way a wall runs.
    ok &= Write(out, "wall_clock", kStepWidth * 2, kWallCelHeight,
                [](int x, int y) { return ClockPixel(x / kStepWidth, x % kStepWidth, y); });
    // The covering brushes: a cel per style, each the style's tile or wall with a white rim.
    ok &= Write(out, "floor_covering", kStepWidth * kFloorStyles, kStepHeight, [](int x, int y) {
        const int cx = kStepWidth / 2, cy = kStepHeight / 2, style = x / kStepWidth;
        if (InDiamond(x % kStepWidth, y, cx, cy) && DiamondDepth(x % kStepWidth, y, cx, cy) < 1) return 0xFFFFFFFFu;
        return FloorPixel(style, x % kStepWidth, y);
    });
    ok &= Write(out, "wall_covering", kStepWidth * 4, kWallCelHeight, [&](int x, int y) {
        const int style = x / kStepWidth;
        const uint32_t c = WallPixel(kWalls[style], style, x % kStepWidth, y);
        const bool rim = c != kClear && (WallPixel(kWalls[style], style, x % kStepWidth, y - 1) == kClear ||
                                         WallPixel(kWalls[style], style, x % kStepWidth, y + 1) == kClear);
        return rim ? 0xFFFFFFFFu : c;
    });
    // Two customer types with every side, four walk frames and (for the action "idle") two standing
    // ones, and two other people: one whose single side is mirrored for the rest, one with a back
    // and a front side.
    const std::string customers = out + "/customers";
    std::filesystem::create_directories(customers);
    const struct {
        const char* type;
        PersonLook look;
    } kCustomers[] = {{"shopper", {0xFF3C78D8u, 0xFF404858u, 0xFFF0C8A0u, 0xFF6A4020u, false}},
                      {"browser", {0xFF58A048u, 0xFF705838u, 0xFFC89060u, 0xFF202020u, false}}};
    for (const auto& customer : kCustomers) {
        ok &= WritePerson(customers, customer.type, 4, customer.look);
        ok &= WritePerson(customers, std::string(customer.type) + "_idle", 4, customer.look, true);
    }
    ok &= WritePerson(out, "courier", 1, {0xFF9A6A30u, 0xFF4A3A28u, 0xFFE8B890u, 0xFF302018u, true});
    ok &= WritePerson(out, "porter", 2, {0xFFB83838u, 0xFF303030u, 0xFFD8A880u, 0xFFA07840u, true});
    // The staff: the clerk's body, two hair styles and two aprons, standing and walking; the
    // reminder's icon and arrow; the alert.
    const std::string staff = out + "/employees";
    std::error_code made;
    std::filesystem::create_directories(staff, made);
    for (const auto& [action, rows] : {std::pair<std::string, int>{"stand", 1}, {"walk", 4}}) {
        const std::string prefix = "clerk_" + action + "_";
        ok &= WriteClerkLayer(staff, prefix + "body", rows, ClerkBody);
        for (int style = 0; style < 2; ++style) {
            ok &= WriteClerkLayer(staff, prefix + "hair" + std::to_string(style), rows,
                                  [style](int c, int r, int x, int y) { return ClerkHair(style, c, r, x, y); });
            ok &= WriteClerkLayer(staff, prefix + "apron" + std::to_string(style), rows,
                                  [style](int c, int r, int x, int y) { return ClerkApron(style, c, r, x, y); });
        }
    }
    ok &= Write(out, "reminder_icon", 32, 32, ReminderIconPixel);
    ok &= Write(out, "reminder_arrow", 24, 32, ReminderArrowPixel);
    ok &= Write(out, "alert", 32, 32, AlertPixel);
    // The clothing and outfits of game.xml, as the play screen's dragged icons.
    const std::string clothing = out + "/clothing";
    std::filesystem::create_directories(clothing, made);
    const struct {
        const char* name;
        Piece piece;
    } garments[] = {{"linen_shirt", {Garment::kShirt, 0xFFE8E0C8u}},   {"chinos", {Garment::kTrousers, 0xFFC8A870u}},
                    {"wool_scarf", {Garment::kScarf, 0xFFB83030u}},    {"felt_hat", {Garment::kHat, 0xFF505868u}},
                    {"denim_jacket", {Garment::kJacket, 0xFF4868A0u}}, {"pleated_skirt", {Garment::kSkirt, 0xFFD078A0u}},
                    {"canvas_shoes", {Garment::kShoes, 0xFFE0DCD0u}}};
    const auto piece = [&](const char* name) {
        for (const auto& g : garments)
            if (std::string(g.name) == name) return g.piece;
        return Piece{Garment::kShirt, kClear};
    };
    for (const auto& g : garments)
        ok &= Write(clothing, g.name, 48, 48, [&](int x, int y) { return OutfitPixel({g.piece}, x, y); });
    // Each outfit shows its pieces, as game.xml lists them.
    const struct {
        const char* name;
        std::vector<const char*> pieces;
    } outfits[] = {{"weekday", {"linen_shirt", "chinos"}},
                   {"winter_walk", {"felt_hat", "wool_scarf", "chinos"}},
                   {"market_day", {"denim_jacket", "canvas_shoes"}},
                   {"garden_party", {"pleated_skirt", "felt_hat"}},
                   {"dockside", {"denim_jacket", "chinos", "canvas_shoes"}}};
    for (const auto& outfit : outfits) {
        std::vector<Piece> pieces;
        for (const char* name : outfit.pieces) pieces.push_back(piece(name));
        ok &= Write(clothing, outfit.name, 48, 48, [&](int x, int y) { return OutfitPixel(pieces, x, y); });
    }
    return ok ? 0 : 1;
}
