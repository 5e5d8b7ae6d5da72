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

// Floor styles: a base colour and a pattern each (plain, boards, checks, stone, carpet ...).
uint32_t FloorPixel(int style, int x, int y) {
    static const uint32_t kBase[] = {0xFFC8B08Au, 0xFFA87850u, 0xFFD8D0C0u, 0xFF909898u,
                                     0xFF7890B8u, 0xFFB86060u, 0xFF88A870u, 0xFFE0C890u};
    const int cx = kStepWidth / 2, cy = kStepHeight / 2;
    if (!InDiamond(x, y, cx, cy)) return kClear;
    uint32_t c = kBase[style % 8];
    // Tile coordinates inside the diamond, along its two axes.
    const int u = (x - cx) * kStepHeight / kStepWidth + (y - cy), v = (y - cy) - (x - cx) * kStepHeight / kStepWidth;
    switch (style % 4) {
        case 1: c = ((u + 64) / 8) % 2 ? Shade(c, 90) : c; break;
        case 2: c = (((u + 64) / 8) + ((v + 64) / 8)) % 2 ? Shade(c, 85) : c; break;
        case 3: c = ((u + 64) % 11 == 0 || (v + 64) % 11 == 0) ? Shade(c, 70) : c; break;
        default: break;
    }
    return DiamondDepth(x, y, cx, cy) < 1 ? Shade(c, 75) : c;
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

uint32_t WallPixel(uint32_t colour, int x, int y) {
    const int cx = kStepWidth / 2, cy = kWallCelHeight - kStepHeight / 2;
    if (InDiamond(x, y + kWallHeight, cx, cy)) return Shade(colour, 115);
    for (int h = 0; h < kWallHeight; ++h) {
        if (InDiamond(x, y + h, cx, cy)) {
            const bool band = (y + h) % 24 < 2;
            return Shade(colour, (x < cx ? 95 : 75) - (band ? 10 : 0));
        }
    }
    return kClear;
}

// A prop as a box on its footprint of w x h tiles, `height` pixels tall, in a cel whose bottom
// middle is the bottom corner of the footprint (where a grid item stands). The side it faces
// (orientation 0 -y, 1 +x, 2 +y, 3 -x) shows a band along the top edge of that side.
struct PropLook {
    int width, height, boxHeight;
    uint32_t top, left, right, band;
};

// Whether the screen point lies on the footprint, and which of its tile edges it is near.
bool OnFootprint(double sx, double sy, int w, int h, double& u, double& v) {
    // Offsets from the front corner, in tiles along x and y.
    u = (sx / (kStepWidth / 2.0) + sy / (kStepHeight / 2.0)) / 2.0;
    v = (sy / (kStepHeight / 2.0) - sx / (kStepWidth / 2.0)) / 2.0;
    return u >= -w && u <= 0 && v >= -h && v <= 0;
}

uint32_t PropPixel(const PropLook& look, int orientation, int celWidth, int celHeight, int x, int y) {
    const bool across = orientation % 2 == 1;
    const int w = across ? look.height : look.width, h = across ? look.width : look.height;
    const double sx = x + 0.5 - celWidth / 2.0, sy = y + 0.5 - celHeight;
    double u = 0, v = 0;
    if (OnFootprint(sx, sy + look.boxHeight, w, h, u, v)) {
        const double edge = 0.18;
        const bool band = (orientation == 0 && v < -h + edge) || (orientation == 1 && u > -edge) ||
                          (orientation == 2 && v > -edge) || (orientation == 3 && u < -w + edge);
        return band ? look.band : look.top;
    }
    for (int lift = 0; lift < look.boxHeight; ++lift) {
        if (OnFootprint(sx, sy + lift, w, h, u, v)) {
            // The first lift that reaches the footprint meets its front edge: the +y edge (v = 0)
            // shows the face looking down-left, the +x edge (u = 0) the one looking down-right.
            const bool leftFace = v > u;
            const uint32_t colour = leftFace ? look.left : look.right;
            return lift > look.boxHeight - 4 ? Shade(colour, 80) : colour;
        }
    }
    return kClear;
}

// Four orientation columns of one prop.
bool WriteProp(const std::string& folder, const char* name, const PropLook& look) {
    constexpr int kCel = 128;
    return Write(folder, name, kCel * 4, kCel,
                 [&](int x, int y) { return PropPixel(look, x / kCel, kCel, kCel, x % kCel, y); });
}

// A pile of folded clothes in one slot of the shelf.
uint32_t SlotPixel(uint32_t colour, int x, int y) {
    if (y < 2 || x < 2 || x > 21) return kClear;
    return (y - 2) % 3 == 2 ? Shade(colour, 70) : colour;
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
// grid puts under them. A sheet's columns are the sides it shows, its rows the walk frames; cel k
// (counted along the rows) is side k / frames, frame k % frames, as grid items number them.
constexpr int kPersonWidth = 40;
constexpr int kPersonHeight = 72;
constexpr int kPersonFrames = 4;

struct PersonLook {
    uint32_t shirt, trousers, skin, hair;
    bool cap;
};

// front: the face shows; right: it looks toward the right of the screen.
struct PersonSide {
    bool front, right;
};

bool InEllipse(int x, int y, double cx, double cy, double rx, double ry) {
    const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

uint32_t PersonPixel(const PersonLook& look, PersonSide side, int frame, int x, int y) {
    constexpr int cx = kPersonWidth / 2, feet = kPersonHeight - 16;
    // Legs and arms swing against each other over the four frames.
    static const int kSwing[kPersonFrames] = {0, 2, 0, -2};
    const int swing = kSwing[frame % kPersonFrames];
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

bool WritePerson(const std::string& folder, const char* name, int columns, const PersonLook& look) {
    const int rows = kPersonFrames;
    return Write(folder, name, kPersonWidth * columns, kPersonHeight * rows, [&](int x, int y) {
        const int cel = (y / kPersonHeight) * columns + x / kPersonWidth;
        return PersonPixel(look, SideOfColumn(columns, cel / rows), cel % rows, x % kPersonWidth, y % kPersonHeight);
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
                [&](int x, int y) { return WallPixel(kWalls[x / kStepWidth], x % kStepWidth, y); });
    ok &= Write(out, "wall_states", kStepWidth * 6, kWallCelHeight, [&](int x, int y) {
        return WallPixel(kStateColours[x / kStepWidth], x % kStepWidth, y);
    });
    // The shop's backdrop: a papered back wall over a dark floor, larger than any screen.
    ok &= Write(out, "shop_background", 1024, 768, [](int x, int y) {
        if (y < 300) return (x / 32) % 2 ? 0xFF5A6A78u : 0xFF566674u;
        if (y < 308) return 0xFF3A3028u;
        return 0xFF2E2A26u;
    });
    // Props with doors: a cash register on a counter, and a changing room with its curtain.
    ok &= WriteProp(out, "till", PropLook{2, 1, 36, 0xFF8A6A48u, 0xFF6E5238u, 0xFF5A422Eu, 0xFF3C3C44u});
    ok &= WriteProp(out, "cubicle", PropLook{2, 1, 92, 0xFFD8D0E0u, 0xFFA890B8u, 0xFF8C76A0u, 0xFF703880u});
    // The shelf, open at the front, and the folded piles its three slots show.
    ok &= WriteProp(out, "rack", PropLook{2, 1, 48, 0xFFC89A64u, 0xFF5A3C24u, 0xFF9A6A40u, 0xFF8A5A30u});
    const struct {
        const char* name;
        uint32_t colour;
    } kSlots[] = {{"slot_top", 0xFFD04848u}, {"slot_middle", 0xFF4878D0u}, {"slot_bottom", 0xFFE8D060u}};
    for (const auto& slot : kSlots)
        ok &= Write(out, slot.name, 24, 12, [&](int x, int y) { return SlotPixel(slot.colour, x, y); });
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
        const uint32_t c = WallPixel(kWalls[x / kStepWidth], x % kStepWidth, y);
        const bool rim = c != kClear && (WallPixel(kWalls[x / kStepWidth], x % kStepWidth, y - 1) == kClear ||
                                         WallPixel(kWalls[x / kStepWidth], x % kStepWidth, y + 1) == kClear);
        return rim ? 0xFFFFFFFFu : c;
    });
    // Two customer types with every side and four walk frames, and two other people: one whose
    // single side is mirrored for the rest, one with a back and a front side.
    const std::string customers = out + "/customers";
    std::filesystem::create_directories(customers);
    ok &= WritePerson(customers, "shopper", 4, {0xFF3C78D8u, 0xFF404858u, 0xFFF0C8A0u, 0xFF6A4020u, false});
    ok &= WritePerson(customers, "browser", 4, {0xFF58A048u, 0xFF705838u, 0xFFC89060u, 0xFF202020u, false});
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
    return ok ? 0 : 1;
}
