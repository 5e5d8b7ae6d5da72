#include "FrontImages.h"

#include <cmath>

#include "Canvas.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr Rgba kWalnut{74, 48, 32}, kCream{246, 238, 218}, kBrass{200, 164, 96};
constexpr Rgba kTeal{38, 132, 126}, kTealDark{18, 72, 68};
constexpr Rgba kRaspberry{192, 62, 86}, kRaspberryDark{122, 30, 50};
// The garments' colours, one after another along a rail or a shelf.
constexpr Rgba kCloth[] = {{192, 62, 86},  {232, 176, 74}, {92, 150, 204}, {150, 112, 190},
                           {96, 186, 150}, {240, 128, 96}, {70, 86, 140},  {236, 226, 200}};

// Planks `rowHeight` high, their joints staggered from row to row.
void Floorboards(Canvas& c, int y0, int y1, Rgba light, Rgba dark, int rowHeight) {
    c.Gradient(0, y0, c.Width(), y1, light, dark);
    for (int row = 0, y = y0; y < y1; ++row, y += rowHeight) {
        c.Rect(0, y, c.Width(), y + 1, Shade(dark, 0.7));
        for (int x = (row * 137) % 240; x < c.Width(); x += 240) c.Rect(x, y, x + 1, y + rowHeight, Shade(dark, 0.75));
        c.Rect(0, y + 1, c.Width(), y + 2, WithAlpha(Shade(light, 1.15), 90));
    }
}

// A shirt or a dress on a hanger hooked at (x, y).
void Garment(Canvas& c, double x, double y, Rgba cloth, bool dress) {
    const Rgba edge = Shade(cloth, 0.7);
    c.Paint(x - 4, y - 8, x + 4, y + 1, [=](double px, double py) {
        const double d = std::sqrt((px - x) * (px - x) + (py - y + 4) * (py - y + 4));
        return d >= 2.2 && d <= 3.6 && !(px < x && py > y - 4);
    }, {120, 110, 100});
    c.Line(x - 18, y + 10, x, y + 2, 2.5, {150, 120, 80});
    c.Line(x + 18, y + 10, x, y + 2, 2.5, {150, 120, 80});
    if (dress) {
        c.Polygon({{x - 12, y + 8}, {x + 12, y + 8}, {x + 14, y + 40}, {x + 28, y + 120}, {x - 28, y + 120}, {x - 14, y + 40}},
                  edge);
        c.Polygon({{x - 10, y + 10}, {x + 10, y + 10}, {x + 12, y + 40}, {x + 25, y + 118}, {x - 25, y + 118}, {x - 12, y + 40}},
                  cloth);
        c.Rect(x - 12, y + 38, x + 12, y + 42, Shade(cloth, 0.8));
    } else {
        c.Polygon({{x - 20, y + 10}, {x + 20, y + 10}, {x + 30, y + 34}, {x + 20, y + 38}, {x + 20, y + 90}, {x - 20, y + 90},
                   {x - 20, y + 38}, {x - 30, y + 34}},
                  edge);
        c.Polygon({{x - 18, y + 12}, {x + 18, y + 12}, {x + 27, y + 33}, {x + 18, y + 36}, {x + 18, y + 88}, {x - 18, y + 88},
                   {x - 18, y + 36}, {x - 27, y + 33}},
                  cloth);
        c.Polygon({{x - 7, y + 12}, {x + 7, y + 12}, {x, y + 22}}, Shade(cloth, 0.75));
        c.Rect(x - 0.5, y + 22, x + 0.5, y + 88, Shade(cloth, 0.8));
    }
}

// A stack of folded clothes standing on y.
void FoldedStack(Canvas& c, double x, double y, int count, int first) {
    for (int i = 0; i < count; ++i) {
        const Rgba cloth = kCloth[(first + i) % 8];
        const double top = y - (i + 1) * 12;
        c.RoundRect(x, top, x + 56, top + 12, 3, Shade(cloth, 0.75));
        c.RoundRect(x + 1, top + 1, x + 55, top + 10, 2.5, cloth);
        c.Rect(x + 6, top + 5, x + 50, top + 6, Shade(cloth, 0.85));
    }
}

// A mannequin wearing `cloth`, standing on y.
void Mannequin(Canvas& c, double x, double y, Rgba cloth, bool dress) {
    const Rgba body{232, 214, 190}, edge{150, 126, 100};
    c.Rect(x - 1.5, y - 40, x + 1.5, y, {90, 70, 50});
    c.Ellipse(x, y, 18, 4, {90, 70, 50});
    c.Ellipse(x, y - 190, 13, 15, edge);
    c.Ellipse(x, y - 190, 11.5, 13.5, body);
    c.Rect(x - 4, y - 176, x + 4, y - 166, body);
    Garment(c, x, y - 170, cloth, dress);
}

// A striped awning from y0, its lower edge scalloped at y1.
void Awning(Canvas& c, double x0, double x1, double y0, double y1, int stripe) {
    c.Paint(x0, y0, x1, y1 + stripe / 2.0, [=](double x, double y) {
        if (x < x0 || x >= x1 || y < y0) return false;
        const double phase = std::fmod(x - x0, double(stripe)) / stripe;
        return y < y1 + std::sin(phase * kPi) * stripe / 4.0;
    }, [=](int x, int y) {
        const bool red = int((x - x0) / stripe) % 2 == 0;
        const Rgba base = red ? kRaspberry : Rgba{246, 236, 222};
        return Shade(base, 1.0 - 0.18 * (y - y0) / (y1 - y0));
    });
    c.Rect(x0, y0, x1, y0 + 6, kRaspberryDark);
}

void Window(Canvas& c, double x0, double y0, double x1, double y1) {
    c.Rect(x0 - 10, y0 - 10, x1 + 10, y1 + 14, kWalnut);
    c.Gradient(x0, y0, x1, y1, {212, 232, 234}, {176, 206, 214});
    c.Rect(x0, y1 - 24, x1, y1, {214, 196, 170});  // the display's floor
    Mannequin(c, x0 + (x1 - x0) * 0.3, y1 - 24, kCloth[(int(x0) / 7) % 8], true);
    Mannequin(c, x0 + (x1 - x0) * 0.7, y1 - 24, kCloth[(int(x0) / 7 + 2) % 8], false);
    // A reflection across the glass.
    c.Polygon({{x0 + 40, y0}, {x0 + 90, y0}, {x0 + 20, y1}, {x0 - 30 < x0 ? x0 : x0 - 30, y1}}, {255, 255, 255, 40});
    c.Rect(x0 - 14, y1 + 10, x1 + 14, y1 + 20, Shade(kWalnut, 1.2));
}

// A coat hanger's outline, the shop's mark, centred at (x, y).
void HangerMark(Canvas& c, double x, double y, double size, Rgba ink) {
    const double w = size / 10;
    c.Line(x - size, y + size * 0.45, x, y - size * 0.1, w, ink);
    c.Line(x + size, y + size * 0.45, x, y - size * 0.1, w, ink);
    c.Line(x - size, y + size * 0.45, x + size, y + size * 0.45, w, ink);
    c.Line(x, y - size * 0.1, x, y - size * 0.3, w, ink);
    c.Paint(x - size * 0.3, y - size * 0.65, x + size * 0.3, y - size * 0.2, [=](double px, double py) {
        const double d = std::sqrt((px - x) * (px - x) + (py - y + size * 0.45) * (py - y + size * 0.45));
        return std::abs(d - size * 0.15) <= w / 2 && !(px < x && py > y - size * 0.45);
    }, ink);
}

// The shop from the street: the sign over an awning, two windows dressed with mannequins, the
// door, and the dark step the loading bar and its button sit on.
void LoadingBackdrop(const std::string& out, bool& ok) {
    Canvas c(1024, 768);
    c.Gradient(0, 0, 1024, 70, {170, 210, 232}, {214, 234, 240});
    c.Gradient(0, 70, 1024, 712, {240, 224, 204}, {222, 200, 176});
    for (int y = 86; y < 712; y += 22)
        for (int x = ((y / 22) % 2) * 40; x < 1024; x += 80) c.Rect(x, y, x + 1, y + 22, {214, 192, 166, 120});
    for (int y = 86; y < 712; y += 22) c.Rect(0, y, 1024, y + 1, {214, 192, 166, 120});
    c.Rect(0, 62, 1024, 86, kWalnut);
    c.Rect(0, 84, 1024, 86, Shade(kWalnut, 0.7));
    // The sign board with the shop's mark.
    c.RoundRect(252, 96, 772, 170, 10, kBrass);
    c.RoundGradient(256, 100, 768, 166, 8, {52, 150, 142}, kTealDark);
    HangerMark(c, 512, 136, 26, kCream);
    Awning(c, 24, 1000, 186, 250, 56);
    Window(c, 70, 290, 370, 610);
    Window(c, 654, 290, 954, 610);
    // The door, with its glass, its handle and a step.
    c.Rect(428, 282, 596, 712, kWalnut);
    c.Gradient(440, 294, 584, 712, {52, 150, 142}, {30, 110, 104});
    c.RoundRect(456, 310, 568, 470, 6, Shade(kWalnut, 0.9));
    c.Gradient(462, 316, 562, 464, {212, 232, 234}, {176, 206, 214});
    c.Rect(456, 500, 568, 504, kTealDark);
    c.RoundRect(460, 520, 564, 690, 6, {0, 0, 0, 30});
    c.Ellipse(570, 560, 6, 6, kBrass);
    // Flower pots each side of the door.
    for (double x : {400.0, 624.0}) {
        for (int i = 0; i < 7; ++i)
            c.Ellipse(x - 18 + (i * 37) % 36, 640 - (i * 23) % 30, 11, 11, i % 2 ? Rgba{70, 140, 80} : Rgba{90, 164, 96});
        for (int i = 0; i < 4; ++i) c.Ellipse(x - 12 + i * 8, 630 - (i % 2) * 14, 4.5, 4.5, kCloth[i % 3 == 0 ? 0 : 5]);
        c.Polygon({{x - 22, 650}, {x + 22, 650}, {x + 16, 704}, {x - 16, 704}}, {176, 92, 60});
        c.Rect(x - 24, 646, x + 24, 656, {150, 76, 50});
    }
    // The step along the bottom.
    c.Gradient(0, 712, 1024, 768, {66, 72, 78}, {40, 44, 50});
    c.Rect(0, 712, 1024, 715, {120, 126, 132});
    ok &= c.Write(out, "loading_bg");
}

// Inside the shop: a striped wall, a rail of garments at the left, shelves of folded clothes at
// the right, the menu board in the middle where the buttons sit, and a rug on the boards.
void MenuBackdrop(const std::string& out, bool& ok) {
    Canvas c(1024, 768);
    c.Paint(0, 0, 1024, 560, [](double, double) { return true; }, [](int x, int y) {
        const bool stripe = (x / 32) % 2 == 0;
        const Rgba base = stripe ? Rgba{214, 228, 204} : Rgba{202, 218, 192};
        return Shade(base, 1.0 - 0.12 * y / 560.0);
    });
    for (int y = 40; y < 560; y += 48)
        for (int x = 16 + ((y / 48) % 2) * 32; x < 1024; x += 64) c.Ellipse(x, y, 2.2, 2.2, {236, 244, 228});
    c.Gradient(0, 0, 1024, 22, {110, 74, 50}, kWalnut);
    c.Rect(0, 22, 1024, 25, kBrass);
    // The wainscot and the skirting.
    c.Rect(0, 470, 1024, 560, {226, 214, 188});
    for (int x = 8; x < 1024; x += 96) c.RoundRect(x, 484, x + 80, 548, 4, {214, 200, 172});
    c.Rect(0, 466, 1024, 472, kWalnut);
    c.Rect(0, 548, 1024, 560, kWalnut);
    // The rail at the left with its garments.
    c.Rect(44, 236, 52, 560, {150, 150, 156});
    c.Rect(326, 236, 334, 560, {150, 150, 156});
    c.Rect(36, 552, 60, 560, {110, 110, 116});
    c.Rect(318, 552, 342, 560, {110, 110, 116});
    c.RoundRect(40, 228, 338, 238, 5, {176, 176, 184});
    for (int i = 0; i < 5; ++i) Garment(c, 86 + i * 52, 234, kCloth[i], i % 2 == 1);
    // The shelves at the right with folded clothes.
    c.Rect(700, 200, 990, 560, kWalnut);
    c.Rect(708, 208, 982, 552, {120, 84, 58});
    for (int shelf = 0; shelf < 3; ++shelf) {
        const int y = 320 + shelf * 116;
        c.Rect(708, y, 982, y + 8, {150, 108, 74});
        for (int s = 0; s < 4; ++s) FoldedStack(c, 716 + s * 66, y, 3 + (s + shelf) % 3, s * 2 + shelf);
    }
    // The menu board the buttons stand on.
    c.RoundRect(392, 262, 632, 538, 14, kWalnut);
    c.RoundRect(396, 266, 628, 534, 11, kBrass);
    c.RoundGradient(400, 270, 624, 530, 9, {252, 246, 230}, {238, 226, 200});
    // The floor and the rug.
    Floorboards(c, 560, 768, {170, 120, 78}, {132, 90, 56}, 26);
    c.Ellipse(512, 664, 330, 78, {150, 40, 62});
    c.Ellipse(512, 664, 318, 70, {246, 226, 200});
    c.Ellipse(512, 664, 300, 62, kRaspberry);
    c.Ellipse(512, 664, 200, 38, {214, 96, 116});
    ok &= c.Write(out, "menu_bg");
}

// The back room where the staff sign in: lockers each side and a cork board for the name tags.
void ProfilesBackdrop(const std::string& out, bool& ok) {
    Canvas c(1024, 768);
    c.Gradient(0, 0, 1024, 590, {92, 128, 134}, {66, 100, 106});
    c.Rect(0, 580, 1024, 768, kWalnut);
    for (int x = 6; x < 1024; x += 102) c.RoundRect(x, 598, x + 90, 750, 5, {96, 64, 44});
    c.Rect(0, 580, 1024, 586, kBrass);
    for (double x0 : {48.0, 756.0}) {
        for (int i = 0; i < 3; ++i) {
            const double x = x0 + i * 74;
            c.Rect(x, 240, x + 70, 580, {120, 146, 168});
            c.Rect(x + 3, 243, x + 67, 577, {150, 176, 196});
            for (int v = 0; v < 4; ++v) c.RoundRect(x + 16, 262 + v * 8, x + 54, 266 + v * 8, 2, {110, 134, 154});
            c.RoundRect(x + 54, 390, x + 60, 430, 3, {220, 220, 226});
            c.RoundRect(x + 14, 330, x + 56, 346, 2, {240, 236, 226});
        }
    }
    // The cork board, its frame and pins; the name tags go on it.
    c.RoundRect(372, 214, 652, 486, 8, kWalnut);
    c.Paint(380, 222, 644, 478, [](double x, double y) { return x >= 380 && x < 644 && y >= 222 && y < 478; },
            [](int x, int y) {
                const int speck = (x * 7919 + y * 104729) % 23;
                return speck < 3 ? Rgba{160, 112, 66} : speck < 6 ? Rgba{214, 170, 116} : Rgba{196, 150, 96};
            });
    for (const auto& [x, y] : {std::pair{392.0, 234.0}, {632.0, 234.0}, {392.0, 466.0}, {632.0, 466.0}}) {
        c.Ellipse(x + 1, y + 1.5, 5, 5, {0, 0, 0, 60});
        c.Ellipse(x, y, 5, 5, kRaspberry);
        c.Ellipse(x - 1.5, y - 1.5, 1.6, 1.6, {250, 200, 210});
    }
    // An apron on a hook by the board.
    c.Ellipse(700, 250, 4, 4, kBrass);
    c.Polygon({{684, 256}, {716, 256}, {722, 372}, {678, 372}}, kTeal);
    c.Rect(684, 300, 716, 306, kTealDark);
    ok &= c.Write(out, "profiles_bg");
}

// A curtain's folds, from x0 to x1, hanging from y0 to y1.
void Curtain(Canvas& c, double x0, double x1, double y0, double y1) {
    c.Paint(x0, y0, x1, y1, [](double, double) { return true; }, [=](int x, int) {
        const double fold = 0.5 + 0.5 * std::sin((x - x0) / 22.0 * kPi);
        return Mix(kRaspberryDark, kRaspberry, 0.3 + 0.7 * fold);
    });
}

// The credits: a stage with curtains each side, a valance with a gold fringe and a warm light in
// the middle where the names are read.
void CreditsBackdrop(const std::string& out, bool& ok) {
    Canvas c(1024, 768);
    c.Paint(0, 0, 1024, 640, [](double, double) { return true; }, [](int x, int y) {
        const double dx = (x - 512) / 520.0, dy = (y - 300) / 420.0;
        const double glow = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
        return Mix({214, 186, 140}, {252, 242, 220}, glow);
    });
    Curtain(c, 0, 190, 0, 640);
    Curtain(c, 834, 1024, 0, 640);
    c.Polygon({{190, 0}, {240, 0}, {190, 560}}, kRaspberryDark);
    c.Polygon({{834, 0}, {784, 0}, {834, 560}}, kRaspberryDark);
    // The valance: scallops along its lower edge, a fringe below them.
    c.Paint(0, 0, 1024, 96, [](double x, double y) { return y < 70 + 14 * std::sin(std::fmod(x, 64.0) / 64 * kPi); },
            [](int, int y) { return Mix(kRaspberry, kRaspberryDark, y / 90.0); });
    for (int x = 0; x < 1024; x += 4) {
        const double edge = 70 + 14 * std::sin(std::fmod(x, 64.0) / 64 * kPi);
        c.Line(x + 1, edge, x + 1, edge + 8, 1.6, kBrass);
    }
    c.Rect(0, 0, 1024, 10, kRaspberryDark);
    Floorboards(c, 640, 768, {150, 100, 62}, {104, 66, 40}, 32);
    c.Rect(0, 636, 1024, 644, kWalnut);
    ok &= c.Write(out, "credits_bg");
}

// The story screens: a sheet of paper on the shop's counter, a tape measure and a spool by it.
void StoryBackdrop(const std::string& out, bool& ok) {
    Canvas c(1024, 768);
    c.Paint(0, 0, 1024, 768, [](double, double) { return true; }, [](int x, int y) {
        const double grain = 0.5 + 0.5 * std::sin(y / 9.0 + std::sin(x / 140.0) * 2.0);
        return Mix({156, 106, 66}, {176, 124, 80}, grain);
    });
    c.Rect(150, 144, 882, 484, {0, 0, 0, 50});
    c.Rect(142, 136, 874, 476, {252, 248, 236});
    for (int y = 196; y < 470; y += 30) c.Rect(170, y, 846, y + 1, {196, 212, 228});
    c.Rect(206, 136, 207, 476, {232, 170, 170});
    // The tape measure curling at the bottom left.
    c.Paint(40, 520, 330, 760, [](double x, double y) {
        const double dx = x - 150, dy = y - 640, d = std::sqrt(dx * dx + dy * dy);
        return d >= 70 && d <= 96;
    }, [](int x, int y) {
        const double angle = std::atan2(y - 640.0, x - 150.0);
        return int(std::floor(angle * 30)) % 2 ? Rgba{240, 206, 84} : Rgba{226, 188, 64};
    });
    c.Rect(236, 610, 420, 636, {240, 206, 84});
    for (int x = 240; x < 420; x += 8) c.Rect(x, 610, x + 1, 620 + (x / 8 % 2) * 6, {90, 70, 30});
    // A spool of thread at the right.
    c.RoundRect(800, 560, 900, 574, 3, {200, 160, 110});
    c.Rect(812, 574, 888, 650, kTeal);
    for (int y = 578; y < 648; y += 5) c.Rect(812, y, 888, y + 1, kTealDark);
    c.RoundRect(800, 650, 900, 664, 3, {200, 160, 110});
    c.Line(888, 610, 960, 700, 2, kTeal);
    ok &= c.Write(out, "story_bg");
}

// The town: the high street across it with its square, the harbour lane down to the quay, the sea
// at the right, a river and a park, houses along the roads.
void MapBackdrop(const std::string& out, bool& ok) {
    Canvas c(1024, 768);
    c.Paint(0, 0, 1024, 768, [](double, double) { return true; }, [](int x, int y) {
        const int speck = (x * 31 + y * 17 + (x * y) % 13) % 29;
        return speck == 0 ? Rgba{184, 204, 150} : Rgba{200, 218, 166};
    });
    auto coast = [](double y) { return 846 + 14 * std::sin(y / 60.0); };
    c.Paint(800, 0, 1024, 768, [&](double x, double y) { return x >= coast(y); },
            [](int, int y) { return Mix({120, 178, 214}, {84, 144, 192}, y / 768.0); });
    for (int i = 0; i < 40; ++i) {
        const double x = 880 + (i * 53) % 130, y = 20 + (i * 97) % 740;
        c.Paint(x - 8, y - 4, x + 8, y + 2, [=](double px, double py) {
            const double d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y) * 4);
            return d >= 5 && d <= 7 && py < y;
        }, {200, 226, 240});
    }
    // The quay along the shore.
    c.Paint(800, 0, 1024, 768, [&](double x, double y) { return x >= coast(y) - 12 && x < coast(y); }, {176, 170, 160});
    // The river from the left into the sea.
    c.Paint(0, 460, 900, 700, [&](double x, double y) {
        const double middle = 560 + 40 * std::sin(x / 130.0) + x * 0.08;
        return std::abs(y - middle) <= 16 && x < coast(y);
    }, {100, 160, 206});
    // The park at the bottom left.
    c.RoundRect(40, 610, 300, 740, 24, {150, 194, 120});
    Scatter trees(11);
    for (int i = 0; i < 18; ++i) {
        const double x = 64 + trees.Next(212), y = 630 + trees.Next(92);
        c.Ellipse(x + 2, y + 3, 13, 13, {0, 0, 0, 40});
        c.Ellipse(x, y, 13, 13, {80, 142, 82});
        c.Ellipse(x - 3, y - 3, 6, 6, {120, 176, 108});
    }
    // Roads: sand with darker kerbs.
    const Rgba kerb{168, 150, 120}, road{232, 218, 184};
    auto street = [&](double x0, double y0, double x1, double y1) {
        c.Rect(x0 - 2, y0 - 2, x1 + 2, y1 + 2, kerb);
        c.Rect(x0, y0, x1, y1, road);
    };
    street(60, 190, 834, 214);    // the high street
    street(300, 70, 324, 700);    // the cross street, over the river
    street(700, 214, 724, 344);   // the harbour lane
    street(700, 320, 834, 344);
    street(60, 420, 680, 440);    // the back road
    c.Rect(300, 190, 324, 214, road);
    c.Rect(700, 190, 724, 214, road);
    c.Rect(300, 420, 324, 440, road);
    c.Rect(700, 320, 724, 344, road);
    // The bridge.
    c.Rect(294, 560 + 40 * std::sin(312 / 130.0) + 312 * 0.08 - 22, 330, 560 + 40 * std::sin(312 / 130.0) + 312 * 0.08 + 22,
           {150, 130, 110});
    c.Rect(300, 560 + 40 * std::sin(312 / 130.0) + 312 * 0.08 - 22, 324, 560 + 40 * std::sin(312 / 130.0) + 312 * 0.08 + 22,
           road);
    // The high street's square and the harbour's jetty.
    c.Rect(272, 162, 352, 242, kerb);
    c.Rect(274, 164, 350, 240, {240, 230, 204});
    for (int x = 274; x < 350; x += 12) c.Rect(x, 164, x + 1, 240, {224, 212, 184});
    c.Ellipse(312, 202, 10, 10, {120, 176, 214});
    c.Rect(834, 326, 940, 338, {150, 120, 90});
    // Boats by the jetty.
    for (const auto& [x, y] : {std::pair{900.0, 300.0}, {930.0, 364.0}, {960.0, 150.0}}) {
        c.Polygon({{x - 22, y}, {x + 22, y}, {x + 14, y + 12}, {x - 14, y + 12}}, {176, 70, 60});
        c.Rect(x - 1, y - 26, x + 1, y, kWalnut);
        c.Polygon({{x + 2, y - 26}, {x + 2, y - 4}, {x + 18, y - 4}}, kCream);
    }
    // Houses along the roads: roofs seen from above, a ridge down each.
    Scatter houses(29);
    const Rgba roofs[] = {{190, 96, 72}, {120, 120, 136}, {176, 120, 80}, {150, 72, 66}};
    auto house = [&](double x, double y, double w, double h) {
        const Rgba roof = roofs[houses.Next(4)];
        c.Rect(x + 2, y + 3, x + w + 2, y + h + 3, {0, 0, 0, 50});
        c.Rect(x, y, x + w, y + h / 2, Shade(roof, 1.1));
        c.Rect(x, y + h / 2, x + w, y + h, Shade(roof, 0.85));
    };
    for (double x = 70; x < 830; x += 44) {
        if (std::abs(x - 300) < 52 || std::abs(x - 700) < 40) continue;
        house(x, 150, 34, 30);
        house(x, 226, 34, 30);
    }
    for (double x = 70; x < 680; x += 44) {
        if (std::abs(x - 300) < 52) continue;
        house(x, 380, 34, 30);
        house(x, 452, 30, 26);
    }
    for (double y : {238.0, 274.0, 372.0, 410.0}) house(742, y, 40, 30);
    for (double x = 70; x < 830; x += 60) {
        if (std::abs(x - 300) < 60) continue;
        house(x, 96, 40, 34);
    }
    ok &= c.Write(out, "map");
}

// The loading bar's groove and its fill, 400 x 24, and the name entry's panel, 440 x 120 (the
// field's bed at (88, 68), 204 x 34; room for the button's label at its right).
void LoadingParts(const std::string& out, bool& ok) {
    Canvas base(400, 24);
    base.RoundRect(0, 0, 400, 24, 12, {24, 20, 18});
    base.RoundRect(2, 2, 398, 22, 10, {86, 76, 70});
    base.RoundRect(2, 2, 398, 8, 4, {60, 52, 48});
    ok &= base.Write(out, "loading_base");
    Canvas bar(400, 24);
    bar.RoundRect(0, 0, 400, 24, 12, {24, 20, 18});
    bar.Paint(2, 2, 398, 22, Canvas::InRoundRect(2, 2, 398, 22, 10), [](int x, int y) {
        const bool stripe = ((x + y) / 10) % 2 == 0;
        const Rgba c = stripe ? Rgba{86, 186, 176} : Rgba{52, 156, 148};
        return y < 9 ? Shade(c, 1.15) : c;
    });
    ok &= bar.Write(out, "loading_bar");
    Canvas panel(440, 120);
    panel.RoundRect(0, 0, 440, 120, 10, kBrass);
    panel.RoundGradient(4, 4, 436, 116, 8, {100, 68, 46}, {70, 46, 30});
    panel.Rect(14, 52, 426, 53, {200, 164, 96, 110});
    panel.RoundRect(86, 66, 294, 104, 5, {200, 164, 96});
    panel.Rect(88, 68, 292, 102, {30, 24, 20});
    panel.Rect(88, 68, 292, 71, {16, 12, 10});
    ok &= panel.Write(out, "enter_name");
}

}  // namespace

bool WriteFrontImages(const std::string& out) {
    bool ok = true;
    LoadingBackdrop(out, ok);
    MenuBackdrop(out, ok);
    ProfilesBackdrop(out, ok);
    CreditsBackdrop(out, ok);
    StoryBackdrop(out, ok);
    MapBackdrop(out, ok);
    LoadingParts(out, ok);
    return ok;
}
