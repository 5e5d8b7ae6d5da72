#include "WidgetImages.h"

#include "Canvas.h"

namespace {

// The house colours: teal plates with cream text, raspberry ribbons, dark walnut frames, cream pages.
constexpr Rgba kTeal{38, 132, 126}, kTealLight{86, 178, 168}, kTealDark{18, 72, 68};
constexpr Rgba kRaspberry{192, 62, 86}, kRaspberryDark{122, 30, 50};
constexpr Rgba kWalnut{74, 48, 32}, kTan{216, 184, 132}, kCream{246, 238, 218};
constexpr Rgba kInk{46, 30, 20}, kWhite{255, 255, 255};

struct PlateLook {
    Rgba top, bottom, rim, shine;
};

// The looks of a button: up and under the pointer, a cel each (a sheet of three cels or more
// would make the button act on release, which dragging from a button cannot wait for; the
// state animations tint the held and the disabled button instead), and the locked sign's grey.
const PlateLook kPlateLooks[2] = {
    {kTealLight, kTeal, kTealDark, {170, 226, 218, 150}},
    {{118, 204, 192}, {52, 156, 148}, kTealDark, {214, 246, 240, 170}},
};
const PlateLook kGreyLook = {{176, 176, 170}, {140, 140, 134}, {92, 92, 88}, {220, 220, 214, 120}};

// A rounded plate with a rim, a shine along its top and a soft shadow under it.
void Plate(Canvas& c, double x, double w, double h, double r, const PlateLook& look) {
    const double y = 0;
    c.RoundRect(x + 1, 2, x + w - 1, h, r, {0, 0, 0, 60});  // shadow
    c.RoundRect(x, y, x + w - 1, y + h - 2, r, look.rim);
    c.RoundGradient(x + 1.5, y + 1.5, x + w - 2.5, y + h - 3.5, r - 1.5, look.top, look.bottom);
    c.RoundRect(x + 4, y + 3, x + w - 5, y + (h - 2) * 0.42, (h - 2) * 0.2, look.shine);
}

void Button(const std::string& out, const char* name, int w, int h, double r, bool& ok) {
    Canvas c(w * 2, h);
    for (int look = 0; look < 2; ++look) Plate(c, look * w, w, h, r, kPlateLooks[look]);
    ok &= c.Write(out, name);
}

// Nine parts of `size` x `size` cut from one box drawn `size` * 3 wide; the middle ones stretch.
void NineParts(const std::string& out, const std::string& prefix, int size, const Canvas& box, bool& ok) {
    const char* parts[9] = {"lt", "ct", "rt", "lc", "cc", "rc", "lb", "cb", "rb"};
    for (int part = 0; part < 9; ++part) {
        Canvas piece(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) piece.Set(x, y, box.Get((part % 3) * size + x, (part / 3) * size + y));
        ok &= piece.Write(out, (prefix + "_" + parts[part]).c_str());
    }
}

// The pointer's arrow outline, its tip at (0, 0).
const std::vector<std::pair<double, double>> kArrow = {{1, 1},   {1, 22},  {6.5, 17}, {10.5, 26},
                                                       {14, 24.5}, {10, 16}, {17, 16}};

void Hand(Canvas& c, bool closed) {
    const Rgba skin{255, 236, 214}, edge{60, 36, 24};
    auto finger = [&](double x, double top, double bottom) {
        c.RoundRect(x - 0.5, top - 0.5, x + 4.5, bottom + 0.5, 2.5, edge);
        c.RoundRect(x + 0.7, top + 0.7, x + 3.3, bottom - 0.7, 1.6, skin);
    };
    // The palm, then the fingers over its top edge.
    c.RoundRect(5, 13, 23, 29, 5, edge);
    c.RoundRect(6.2, 14.2, 21.8, 27.8, 4, skin);
    if (closed) {
        for (int i = 0; i < 4; ++i) finger(7 + i * 4, 10, 17);
        finger(2, 15, 22);  // the thumb folded against the side
    } else {
        finger(9, 2, 17);  // the index finger points up to the hot spot
        finger(13, 8, 17);
        finger(17, 9, 18);
        finger(21, 11, 19);
        finger(2, 14, 23);
    }
}

}  // namespace

bool WriteWidgetImages(const std::string& out) {
    bool ok = true;
    // The menus' button, 180 x 36 a cel, and the dialogs' smaller one, 96 x 26 a cel.
    Button(out, "menubutton", 180, 36, 9, ok);
    Button(out, "dialog_button", 96, 26, 7, ok);

    // The panel every dialog shows, 400 x 220: a walnut frame, a tan title band with a stitched
    // seam and a cream page whose top lies in the band's shade.
    {
        Canvas c(400, 220, kCream);
        c.Rect(0, 0, 400, 220, kWalnut);
        c.Rect(2, 2, 398, 218, kCream);
        c.Rect(2, 2, 398, 40, kTan);
        c.Rect(2, 39, 398, 40, {138, 106, 72});
        c.Rect(3, 2, 397, 3, {236, 212, 168});
        for (int x = 12; x < 390; x += 10) c.Rect(x, 34, x + 5, 35, {164, 128, 86});
        for (int y = 40; y < 46; ++y) c.Rect(2, y, 398, y + 1, WithAlpha(kInk, 40 - (y - 40) * 6));
        c.Rect(2, 216, 398, 218, {228, 214, 184});
        c.Rect(2, 40, 4, 216, {232, 220, 192});
        c.Rect(396, 40, 398, 216, {232, 220, 192});
        ok &= c.Write(out, "Dialog");
    }
    // The rest of a taller dialog's page, 400 x 130, which goes on under the panel.
    {
        Canvas c(400, 130, kWalnut);
        c.Rect(2, 0, 398, 128, kCream);
        c.Rect(2, 0, 4, 126, {232, 220, 192});
        c.Rect(396, 0, 398, 126, {232, 220, 192});
        c.Rect(2, 126, 398, 128, {228, 214, 184});
        ok &= c.Write(out, "dialog_tail");
    }
    // The options' board, 368 x 256: teal felt with a walnut rim, where white labels read well.
    {
        Canvas c(368, 256);
        c.RoundRect(0, 0, 368, 256, 12, kWalnut);
        c.RoundGradient(3, 3, 365, 253, 10, {40, 104, 100}, {26, 78, 76});
        Scatter fleck(7);
        for (int i = 0; i < 900; ++i) c.Blend(6 + fleck.Next(356), 6 + fleck.Next(244), {255, 255, 255, 14});
        c.RoundRect(8, 8, 360, 9, 1, {255, 255, 255, 36});
        ok &= c.Write(out, "options_board");
    }
    // The ribbon under a screen's title, 520 x 72: raspberry with folded tails and a stitched edge.
    {
        Canvas c(520, 72);
        c.Polygon({{0, 18}, {56, 18}, {56, 70}, {0, 70}, {18, 44}}, kRaspberryDark);
        c.Polygon({{520, 18}, {464, 18}, {464, 70}, {520, 70}, {502, 44}}, kRaspberryDark);
        c.Polygon({{40, 60}, {56, 70}, {56, 60}}, {80, 18, 32});
        c.Polygon({{480, 60}, {464, 70}, {464, 60}}, {80, 18, 32});
        c.RoundGradient(40, 4, 480, 62, 4, {214, 86, 108}, kRaspberry);
        for (int x = 50; x < 470; x += 12) {
            c.Rect(x, 9, x + 6, 10, {246, 196, 204});
            c.Rect(x, 56, x + 6, 57, {246, 196, 204});
        }
        ok &= c.Write(out, "title_ribbon");
    }
    // Nine-slice boxes. A notice's paper, 8-pixel parts: cream with a walnut rim and a soft shade.
    {
        Canvas box(24, 24);
        box.RoundRect(0, 0, 24, 24, 6, kWalnut);
        box.RoundRect(1.5, 1.5, 22.5, 22.5, 4.5, {255, 250, 236});
        box.Rect(8, 3, 16, 4, {255, 255, 255});
        NineParts(out, "note_box", 8, box, ok);
    }
    // The play screen's panel, 10-pixel parts: deep teal a little see-through, a light rim.
    {
        Canvas box(30, 30);
        box.RoundRect(0, 0, 30, 30, 8, {236, 226, 200, 255});
        box.RoundRect(2, 2, 28, 28, 6.5, {24, 70, 68, 226});
        NineParts(out, "panel_box", 10, box, ok);
    }
    // The slider's groove, 100 x 6, and its thumb, 10 x 16.
    {
        Canvas track(100, 6);
        track.RoundRect(0, 0, 100, 6, 3, {30, 22, 16});
        track.RoundRect(1, 1, 99, 5, 2, {214, 200, 170});
        track.Rect(3, 1, 97, 2, {150, 132, 104});
        ok &= track.Write(out, "slider_track");
        Canvas thumb(10, 16);
        thumb.RoundRect(0, 0, 10, 16, 3, kRaspberryDark);
        thumb.RoundGradient(1, 1, 9, 15, 2, {236, 120, 140}, kRaspberry);
        thumb.Rect(3, 5, 7, 6, {122, 30, 50, 160});
        thumb.Rect(3, 8, 7, 9, {122, 30, 50, 160});
        thumb.Rect(3, 11, 7, 12, {122, 30, 50, 160});
        ok &= thumb.Write(out, "slider_thumb");
    }
    // The check box in its four looks: unchecked, under the pointer, checked, checked under it. The
    // picture is 24 x 36 with the box, 18 x 18, low in it: the options write a box's label right of
    // the picture with its baseline 29 pixels down, which puts the label beside the box.
    const char* boxes[4] = {"checkbox", "checkbox_over", "checkbox_on", "checkbox_on_over"};
    for (int look = 0; look < 4; ++look) {
        const bool over = look % 2 == 1, on = look >= 2;
        constexpr double x = 3, y = 15, size = 18;
        Canvas c(24, 36);
        c.RoundRect(x, y, x + size, y + size, 4, over ? Rgba{240, 178, 60} : kWalnut);
        const double inset = over ? 2.5 : 1.5;
        c.RoundRect(x + inset, y + inset, x + size - inset, y + size - inset, 3, {255, 252, 242});
        if (on) {
            c.Line(x + 4.5, y + 9.5, x + 8, y + 13, 2.8, kTeal);
            c.Line(x + 8, y + 13, x + 14, y + 4.5, 2.8, kTeal);
        }
        ok &= c.Write(out, boxes[look]);
    }
    // A profile's name tag, 180 x 30: a walnut plate with a brass rim, white names read on it.
    {
        Canvas c(180, 30);
        c.RoundRect(0, 0, 180, 30, 6, {176, 140, 72});
        c.RoundGradient(2, 2, 178, 28, 4.5, {120, 84, 56}, {86, 58, 38});
        c.Ellipse(9, 15, 2.5, 2.5, {214, 182, 104});
        c.Ellipse(171, 15, 2.5, 2.5, {214, 182, 104});
        ok &= c.Write(out, "profile_slot");
    }
    // A locked level's sign on the map, 180 x 36: the disabled plate with a padlock at its left.
    {
        Canvas c(180, 36);
        Plate(c, 0, 180, 36, 9, kGreyLook);
        c.RoundRect(14, 16, 30, 29, 2.5, {70, 62, 50});
        c.RoundRect(15.5, 17.5, 28.5, 27.5, 1.5, {232, 190, 82});
        c.Paint(15, 6, 30, 18, [](double x, double y) {
            const double dx = x - 22, dy = y - 14, d = std::sqrt(dx * dx + dy * dy);
            return y <= 17 && d >= 4 && d <= 6.5;
        }, {70, 62, 50});
        c.Ellipse(22, 22, 1.6, 1.6, {70, 62, 50});
        ok &= c.Write(out, "map_locked");
    }
    // A map pin, 24 x 34: a raspberry drop with a cream eye, its point at the bottom middle.
    {
        Canvas c(24, 34);
        c.Ellipse(12, 32, 6, 2, {0, 0, 0, 70});
        c.Polygon({{4, 16}, {20, 16}, {12, 32}}, kRaspberryDark);
        c.Ellipse(12, 11, 10, 10, kRaspberryDark);
        c.Ellipse(12, 11, 8.5, 8.5, kRaspberry);
        c.Polygon({{6, 16}, {18, 16}, {12, 29}}, kRaspberry);
        c.Ellipse(12, 11, 3.5, 3.5, kCream);
        ok &= c.Write(out, "map_pin");
    }
    // The play screen's panels: the bar along the top (1024 x 44), the column at the right
    // (220 x 410) and the bar along the bottom (1024 x 64); walnut with a brass line, teal within.
    {
        Canvas top(1024, 44);
        top.Gradient(0, 0, 1024, 40, {96, 64, 42}, {70, 46, 30});
        top.Rect(0, 40, 1024, 41, {200, 164, 96});
        top.Gradient(0, 41, 1024, 44, {0, 0, 0, 90}, {0, 0, 0, 0});
        for (int x = 0; x < 1024; x += 160) top.Rect(x, 6, x + 1, 34, {60, 38, 24});
        ok &= top.Write(out, "play_top_bar");
        Canvas side(220, 410);
        side.RoundRect(0, 0, 220, 410, 12, {200, 164, 96});
        side.RoundGradient(3, 3, 217, 407, 10, {88, 60, 40}, {62, 40, 26});
        side.RoundRect(10, 10, 210, 400, 8, {24, 70, 68, 200});
        for (int y = 110; y < 400; y += 120) side.Rect(20, y, 200, y + 1, {200, 164, 96, 140});
        ok &= side.Write(out, "play_side_panel");
        Canvas bottom(1024, 64);
        bottom.Gradient(0, 0, 1024, 3, {0, 0, 0, 0}, {0, 0, 0, 90});
        bottom.Rect(0, 3, 1024, 4, {200, 164, 96});
        bottom.Gradient(0, 4, 1024, 64, {88, 60, 40}, {58, 38, 24});
        ok &= bottom.Write(out, "play_bottom_bar");
    }
    // The cursors, 32 x 32 each, their hot spots where config.xml puts them: the arrow's tip at
    // (0, 0), the pointing finger's tip at (11, 4), the closed hand's middle at (15, 10) and the
    // text bar's middle at (4, 8).
    {
        Canvas pointer(32, 32);
        std::vector<std::pair<double, double>> shadow;
        for (const auto& [x, y] : kArrow) shadow.push_back({x + 1.5, y + 1.5});
        pointer.Polygon(shadow, {0, 0, 0, 80});
        pointer.Polygon(kArrow, kInk);
        std::vector<std::pair<double, double>> inner = {{2.4, 4.2}, {2.4, 19}, {6.9, 14.9}, {11.1, 24},
                                                        {12.6, 23.4}, {8.4, 14.6}, {14, 14.6}};
        pointer.Polygon(inner, kCream);
        ok &= pointer.Write(out, "custom_pointer");
        Canvas hand(32, 32);
        Hand(hand, false);
        ok &= hand.Write(out, "custom_hand");
        Canvas dragging(32, 32);
        Hand(dragging, true);
        ok &= dragging.Write(out, "custom_dragging");
        Canvas text(32, 32);
        for (const auto& [dx, color] : {std::pair{0.0, kWhite}, std::pair{0.0, kInk}}) {
            const double w = color.r == 255 ? 3.4 : 1.4;
            text.Line(4 + dx, 1, 4 + dx, 15, w, color);
            text.Line(1, 1, 7, 1, w, color);
            text.Line(1, 15, 7, 15, w, color);
        }
        ok &= text.Write(out, "custom_text");
    }
    return ok;
}
