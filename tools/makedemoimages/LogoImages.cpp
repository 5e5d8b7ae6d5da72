#include "LogoImages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FontFace.h"
#include "render/ImageData.h"
#include "render/ImageFile.h"

namespace {

const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Straight-alpha pixels in 0..1, composed with "over"; written out as 8-bit ARGB.
class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * height * 4, 0.0) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void Blend(int x, int y, const Rgb& c, double alpha) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || alpha <= 0) return;
        alpha = std::min(alpha, 1.0);
        double* p = &m_pixels[(size_t(y) * m_width + x) * 4];
        const double out = alpha + p[3] * (1 - alpha);
        if (out <= 0) return;
        p[0] = (c.r * alpha + p[0] * p[3] * (1 - alpha)) / out;
        p[1] = (c.g * alpha + p[1] * p[3] * (1 - alpha)) / out;
        p[2] = (c.b * alpha + p[2] * p[3] * (1 - alpha)) / out;
        p[3] = out;
    }
    void Fill(const std::function<Rgb(int x, int y)>& colour) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) Blend(x, y, colour(x, y), 1.0);
    }
    // Premultiplied, so that sampling between a letter and clear space keeps the letter's colour.
    void SamplePremultiplied(double x, double y, double out[4]) const {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        for (int i = 0; i < 4; ++i) out[i] = 0;
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                const int sx = x0 + dx, sy = y0 + dy;
                if (sx < 0 || sy < 0 || sx >= m_width || sy >= m_height) continue;
                const double w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
                const double* p = &m_pixels[(size_t(sy) * m_width + sx) * 4];
                out[0] += p[0] * p[3] * w;
                out[1] += p[1] * p[3] * w;
                out[2] += p[2] * p[3] * w;
                out[3] += p[3] * w;
            }
        }
    }
    bool Write(const std::string& path, bool jpeg) const {
        ImageData image;
        if (!image.Allocate(m_width, m_height)) return false;
        uint32_t* bits = image.GetBits();
        for (size_t i = 0; i < size_t(m_width) * m_height; ++i) {
            const double* p = &m_pixels[i * 4];
            auto channel = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            // Fully clear pixels carry no colour, so the files stay the same whatever was blended there.
            const uint32_t a = channel(p[3]);
            bits[i] = a == 0 ? 0 : (a << 24) | (channel(p[0]) << 16) | (channel(p[1]) << 8) | channel(p[2]);
        }
        const bool ok = jpeg ? WriteJPEGImage(path, image) : WritePNGImage(path, image);
        if (!ok) std::fprintf(stderr, "makedemoimages: cannot write %s\n", path.c_str());
        return ok;
    }

private:
    int m_width, m_height;
    std::vector<double> m_pixels;
};

std::unique_ptr<platform::FontFace> OpenFace(const char* file, int em) {
    auto face = platform::OpenFontFile(std::string(kFontFolder) + file, em);
    if (!face) std::fprintf(stderr, "makedemoimages: cannot open the font %s\n", file);
    return face;
}

// Coverage of a shape at (x, y), from 4 x 4 samples in the pixel.
double Coverage(int x, int y, const std::function<bool(double, double)>& inside) {
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
    return hits / 16.0;
}

int TextWidth(platform::FontFace& face, const std::u32string& text) {
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        width += face.Advance(text[i]);
        if (i + 1 < text.size()) width += face.Kerning(text[i], text[i + 1]);
    }
    return width;
}

void DrawText(Canvas& canvas, platform::FontFace& face, const std::u32string& text, int x, int baseline,
              const Rgb& colour, double opacity = 1.0) {
    for (size_t i = 0; i < text.size(); ++i) {
        platform::GlyphBitmap glyph;
        if (face.Render(text[i], glyph)) {
            for (int gy = 0; gy < glyph.height; ++gy)
                for (int gx = 0; gx < glyph.width; ++gx)
                    canvas.Blend(x + glyph.left + gx, baseline - glyph.top + gy, colour,
                                 opacity * glyph.coverage[size_t(gy) * glyph.width + gx] / 255.0);
        }
        x += face.Advance(text[i]);
        if (i + 1 < text.size()) x += face.Kerning(text[i], text[i + 1]);
    }
}

void DrawCentredText(Canvas& canvas, platform::FontFace& face, const std::u32string& text, int centreX, int baseline,
                     const Rgb& colour, double opacity = 1.0) {
    DrawText(canvas, face, text, centreX - TextWidth(face, text) / 2, baseline, colour, opacity);
}

// A round-ended stroke along the points, its half width given per point; overlapping stamps keep the
// strongest coverage, so the stroke has no darker seams.
void DrawStroke(Canvas& canvas, const std::vector<std::array<double, 2>>& points, const std::vector<double>& radii,
                const std::function<Rgb(double along)>& colour, const std::function<double(double along)>& alpha) {
    std::vector<double> coverage(size_t(canvas.Width()) * canvas.Height(), 0.0);
    std::vector<double> along(coverage.size(), 0.0);
    for (size_t i = 0; i < points.size(); ++i) {
        const double px = points[i][0], py = points[i][1], r = radii[i];
        const double t = points.size() > 1 ? double(i) / double(points.size() - 1) : 0.0;
        for (int y = int(py - r - 2); y <= int(py + r + 2); ++y) {
            for (int x = int(px - r - 2); x <= int(px + r + 2); ++x) {
                if (x < 0 || y < 0 || x >= canvas.Width() || y >= canvas.Height()) continue;
                const double d = std::hypot(x + 0.5 - px, y + 0.5 - py);
                const double c = std::clamp(r + 0.5 - d, 0.0, 1.0);
                const size_t at = size_t(y) * canvas.Width() + x;
                if (c > coverage[at]) {
                    coverage[at] = c;
                    along[at] = t;
                }
            }
        }
    }
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const size_t at = size_t(y) * canvas.Width() + x;
            if (coverage[at] > 0) canvas.Blend(x, y, colour(along[at]), coverage[at] * alpha(along[at]));
        }
    }
}

// ---- the logo ----

// Where the motion puts a letter's cap top and baseline in its picture, and its side margins.
constexpr int kCapTop = 34;
constexpr int kBaseline = 138;
constexpr int kLetterHeight = 142;
constexpr int kMargin = 8;

const Rgb kInkTop{0x2E / 255.0, 0x5A / 255.0, 0x9A / 255.0};
const Rgb kInkBottom{0x16 / 255.0, 0x2B / 255.0, 0x55 / 255.0};
const Rgb kBallColour{0xF2 / 255.0, 0x6B / 255.0, 0x38 / 255.0};

struct LetterShape {
    const char* name;
    char32_t ch;
    int width;  // of the glyph, squeezed to fit the letter spacing
    int left;   // the glyph's place in its picture: V sits further left, as its lean takes its top right
};
const LetterShape kLetters[] = {
    {"K", U'K', 76, kMargin}, {"E", U'E', 66, kMargin}, {"L", U'L', 62, kMargin},
    {"V", U'V', 72, 0},       {"R", U'R', 72, kMargin},
};

// The upright letter: the glyph's coverage squeezed to its width, inked with a top-down gradient.
Canvas MakeLetter(platform::FontFace& face, const LetterShape& shape) {
    Canvas canvas(shape.left + shape.width + kMargin, kLetterHeight);
    platform::GlyphBitmap glyph;
    if (!face.Render(shape.ch, glyph) || glyph.width <= 0) return canvas;
    const double scale = double(glyph.width) / shape.width;
    for (int gy = 0; gy < glyph.height; ++gy) {
        const int y = kBaseline - glyph.top + gy;
        const Rgb ink = Mix(kInkTop, kInkBottom, double(y - kCapTop) / (kBaseline - kCapTop));
        for (int x = 0; x < shape.width; ++x) {
            const double sx = (x + 0.5) * scale - 0.5;
            const int x0 = std::clamp(int(std::floor(sx)), 0, glyph.width - 1);
            const int x1 = std::min(x0 + 1, glyph.width - 1);
            const double f = std::clamp(sx - x0, 0.0, 1.0);
            const uint8_t* row = &glyph.coverage[size_t(gy) * glyph.width];
            const double c = (row[x0] * (1 - f) + row[x1] * f) / 255.0;
            canvas.Blend(shape.left + x, y, ink, c);
        }
    }
    return canvas;
}

// The letter leaning right by `degrees` about a point of its foot (pivotX into the glyph), in a
// picture the screen places dx further left and dy lower than the upright one, so that the lean
// keeps the letter on its baseline.
Canvas MakeTilted(const Canvas& upright, const LetterShape& shape, double pivotX, double degrees, int dx, int dy) {
    Canvas canvas(upright.Width() + 20, kLetterHeight);
    const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    const double px = shape.left + pivotX, py = kBaseline;
    for (int v = 0; v < canvas.Height(); ++v) {
        for (int u = 0; u < canvas.Width(); ++u) {
            // This pixel's centre in the upright picture's frame, turned back.
            const double qx = u + 0.5 + dx - px, qy = v + 0.5 + dy - py;
            const double sx = qx * c + qy * s + px - 0.5, sy = -qx * s + qy * c + py - 0.5;
            double p[4];
            upright.SamplePremultiplied(sx, sy, p);
            if (p[3] > 0) canvas.Blend(u, v, {p[0] / p[3], p[1] / p[3], p[2] / p[3]}, p[3]);
        }
    }
    return canvas;
}

// Three cels side by side: the ball round, squashed and more squashed, each resting on the cel's
// bottom edge. Lit from the upper left.
Canvas MakeBall() {
    constexpr int kCel = 150, kHeight = 134;
    const double radii[3][2] = {{52, 52}, {62, 44}, {71, 36}};
    Canvas canvas(3 * kCel, kHeight);
    for (int cel = 0; cel < 3; ++cel) {
        const double rx = radii[cel][0], ry = radii[cel][1];
        const double cx = cel * kCel + kCel / 2.0, cy = kHeight - ry - 0.5;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = cel * kCel; x < (cel + 1) * kCel; ++x) {
                const double cover = Coverage(x, y, [&](double sx, double sy) {
                    const double nx = (sx - cx) / rx, ny = (sy - cy) / ry;
                    return nx * nx + ny * ny <= 1.0;
                });
                if (cover <= 0) continue;
                const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
                const double light = std::clamp(1.0 - std::hypot(nx + 0.35, ny + 0.4) / 1.6, 0.0, 1.0);
                Rgb colour = Mix({0.62, 0.22, 0.10}, kBallColour, 0.45 + light);
                const double shine = std::clamp(1.0 - std::hypot(nx + 0.38, ny + 0.45) / 0.32, 0.0, 1.0);
                colour = Mix(colour, {1, 0.93, 0.85}, shine * 0.8);
                canvas.Blend(x, y, colour, cover);
            }
        }
    }
    return canvas;
}

// A speed streak above the letters, growing from nothing on the left, then falling away to where the
// ball comes to rest.
Canvas MakeTrail() {
    Canvas canvas(470, 170);
    std::vector<std::array<double, 2>> points;
    std::vector<double> radii;
    constexpr int kLevelSteps = 360;
    for (int i = 0; i <= kLevelSteps; ++i) {
        const double x = i;
        points.push_back({x, 26 + 5 * std::sin(kPi * x / 408)});
        radii.push_back(0.5 + 5.5 * x / kLevelSteps);
    }
    // A curve from the end of the level part into the drop: a quadratic from (360, 26) over (432, 26)
    // down to (456, 156).
    constexpr int kDropSteps = 200;
    for (int i = 1; i <= kDropSteps; ++i) {
        const double t = double(i) / kDropSteps, u = 1 - t;
        const double x = u * u * 360 + 2 * u * t * 432 + t * t * 456;
        const double y = u * u * (26 + 5 * std::sin(kPi * 360 / 408)) + 2 * u * t * 26 + t * t * 156;
        points.push_back({x, y});
        radii.push_back(6.0 - 2.0 * t);
    }
    const double levelShare = double(kLevelSteps) / (kLevelSteps + kDropSteps);
    DrawStroke(
        canvas, points, radii,
        [](double along) { return Mix({0.99, 0.80, 0.55}, kBallColour, along * 1.4); },
        [levelShare](double along) { return along < levelShare ? 0.15 + 0.7 * along / levelShare : 0.85; });
    return canvas;
}

Canvas MakeTrademark(platform::FontFace& face) {
    const std::u32string text = U"TM";
    Canvas canvas(TextWidth(face, text) + 2, face.Metrics().ascent);
    DrawText(canvas, face, text, 1, face.Metrics().ascent - 1, kInkBottom);
    return canvas;
}

}  // namespace

bool WriteLogoImages(const std::string& folder) {
    // The cap height of the letters is 104 pixels, 0.729 of DejaVu's em.
    const std::unique_ptr<platform::FontFace> face = OpenFace("DejaVuSansCondensed-Bold.ttf", 143);
    const std::unique_ptr<platform::FontFace> small = OpenFace("DejaVuSans-Bold.ttf", 13);
    if (!face || !small) return false;
    bool ok = true;
    for (const LetterShape& shape : kLetters) {
        const Canvas upright = MakeLetter(*face, shape);
        ok &= upright.Write(folder + "/" + shape.name + ".png", false);
        // The two letters the ball lands on, as the screen moves them for their tilt: E rocks onto
        // the corner of its foot, V on its point.
        if (shape.ch == U'E')
            ok &= MakeTilted(upright, shape, shape.width, 6, -4, 5).Write(folder + "/E_Tilt.png", false);
        if (shape.ch == U'V')
            ok &= MakeTilted(upright, shape, shape.width / 2.0, 6, -6, 17).Write(folder + "/V_Tilt.png", false);
    }
    ok &= MakeBall().Write(folder + "/Ball.png", false);
    ok &= MakeTrail().Write(folder + "/Trail.png", false);
    ok &= MakeTrademark(*small).Write(folder + "/KelvroTM.png", false);
    return ok;
}

bool WriteSplashImages(const std::string& folder) {
    const std::unique_ptr<platform::FontFace> title = OpenFace("DejaVuSerif-Bold.ttf", 64);
    const std::unique_ptr<platform::FontFace> line = OpenFace("DejaVuSans.ttf", 24);
    const std::unique_ptr<platform::FontFace> big = OpenFace("DejaVuSans-Bold.ttf", 72);
    const std::unique_ptr<platform::FontFace> small = OpenFace("DejaVuSans.ttf", 18);
    if (!title || !line || !big || !small) return false;
    bool ok = true;

    // 4:3: the game's name on a deep evening blue, under a ring of lamp light.
    Canvas first(800, 600);
    first.Fill([](int x, int y) {
        const Rgb top{0x23 / 255.0, 0x4E / 255.0, 0x70 / 255.0}, bottom{0x0C / 255.0, 0x1A / 255.0, 0x2A / 255.0};
        const double glow = std::clamp(1.0 - std::hypot(x - 400.0, y - 250.0) / 420.0, 0.0, 1.0);
        return Mix(Mix(top, bottom, y / 600.0), {0.36, 0.55, 0.68}, glow * glow * 0.5);
    });
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const double d = std::hypot(x + 0.5 - 400, y + 0.5 - 250);
            first.Blend(x, y, {0.98, 0.83, 0.55}, std::clamp(3.0 - std::fabs(d - 200), 0.0, 1.0) * 0.55);
        }
    }
    DrawCentredText(first, *title, U"Corvane", 400, 240, {1, 1, 1});
    DrawCentredText(first, *title, U"Brindell", 400, 316, {0.98, 0.83, 0.55});
    DrawCentredText(first, *line, U"A clothing shop of your own", 400, 520, {0.85, 0.9, 0.95});
    ok &= first.Write(folder + "/splash.jpg", true);

    // 16:9: a coat hanger on warm paper, and the shop's sign.
    Canvas second(960, 540);
    second.Fill([](int x, int y) {
        const Rgb top{0xF8 / 255.0, 0xE8 / 255.0, 0xD2 / 255.0}, bottom{0xEA / 255.0, 0xBE / 255.0, 0x92 / 255.0};
        const double grain = 0.012 * std::sin(x * 0.9 + y * 0.13) * std::sin(y * 0.7);
        const Rgb c = Mix(top, bottom, (y + x * 0.2) / 730.0);
        return Rgb{c.r + grain, c.g + grain, c.b + grain};
    });
    std::vector<std::array<double, 2>> hanger;
    std::vector<double> widths;
    auto add = [&](double x, double y) {
        hanger.push_back({x, y});
        widths.push_back(4.5);
    };
    // The hook over the top and round to its neck, then the shoulders down to the bar and back up.
    for (int i = 0; i <= 160; ++i) {
        const double a = (200.0 - 260.0 * i / 160) * kPi / 180;
        add(480 + 22 * std::cos(a), 100 - 22 * std::sin(a));
    }
    for (int i = 1; i <= 40; ++i) add(491 - 11 * i / 40.0, 119 + 31 * i / 40.0);
    for (int i = 0; i <= 200; ++i) add(480 - 170 * i / 200.0, 150 + 80 * i / 200.0);
    for (int i = 0; i <= 340; ++i) add(310 + i, 230);
    for (int i = 0; i <= 200; ++i) add(650 - 170 * i / 200.0, 230 - 80 * i / 200.0);
    DrawStroke(
        second, hanger, widths, [](double) { return Rgb{0.35, 0.22, 0.13}; }, [](double) { return 1.0; });
    DrawCentredText(second, *big, U"Now open", 480, 350, {0.35, 0.22, 0.13});
    DrawCentredText(second, *small, U"Corvane Brindell", 480, 400, {0.5, 0.33, 0.2});
    ok &= second.Write(folder + "/splash2.jpg", true);
    return ok;
}
