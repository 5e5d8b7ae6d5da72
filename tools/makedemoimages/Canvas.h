/*
 * Each shape method ends in Paint, which tests sixteen points in every pixel of a box clipped to
 * the canvas and passes the share that hit to Blend. Blend composes the colour over the stored
 * pixel, so the order of calls is the order of the layers. The static tests at the end answer
 * whether a point is inside, or how far it is from a segment. Write packs the finished pixels for
 * WritePixels. Scatter shares no state with the canvas and only supplies repeatable numbers for
 * placing details.
 */
#pragma once
// A small painter for the screen art: shapes given as inside tests, smoothed by sampling each
// pixel 4 x 4 times, laid over what is there. Only plain arithmetic, so a rerun paints the same.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/WritePixels.h"

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
};

inline Rgba Mix(Rgba from, Rgba to, double t) {
    // Nothing limits t here, so the gradients clamp it to 0..1 before calling.
    auto lerp = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return {lerp(from.r, to.r), lerp(from.g, to.g), lerp(from.b, to.b), lerp(from.a, to.a)};
}

inline Rgba Shade(Rgba c, double factor) {
    // The clamp matters for factors above 1: 240 * 1.15 is 276 and becomes 255.
    auto scale = [factor](int v) { return std::clamp(int(std::lround(v * factor)), 0, 255); };
    return {scale(c.r), scale(c.g), scale(c.b), c.a};
}

inline Rgba WithAlpha(Rgba c, int a) { return {c.r, c.g, c.b, a}; }

using Inside = std::function<bool(double x, double y)>;

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0})
        : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height), fill) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Lays `c` over the pixel, `coverage` of it.
    void Blend(int x, int y, Rgba c, double coverage = 1.0) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0) return;
        Rgba& d = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
        const double sa = c.a / 255.0 * std::min(1.0, coverage), da = d.a / 255.0;
        const double oa = sa + da * (1 - sa);
        // A clear colour over a clear pixel would otherwise divide by zero below.
        if (oa <= 0) return;
        // Alpha is straight, so the weighted sum is divided by the resulting alpha. Red 200 at
        // half coverage on a clear pixel stays 200 with alpha 128, instead of darkening towards
        // the empty pixel's black.
        auto channel = [&](int s, int t) { return int(std::lround((s * sa + t * da * (1 - sa)) / oa)); };
        d = {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), int(std::lround(oa * 255))};
    }

    void Set(int x, int y, Rgba c) {
        // Replaces the pixel, alpha included, so unlike Blend it can also clear one.
        if (x >= 0 && y >= 0 && x < m_width && y < m_height) m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = c;
    }
    // There is no range check, so x and y must lie on the canvas.
    Rgba Get(int x, int y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

    // The shape within the box [x0, x1) x [y0, y1), the colour a function of the pixel.
    void Paint(double x0, double y0, double x1, double y1, const Inside& inside,
               const std::function<Rgba(int x, int y)>& color) {
        // Rounding outwards keeps partly covered edge pixels: a Rect from 10.5 to 12.25 visits
        // columns 10, 11 and 12, with coverage 1/2, 1 and 1/4 across.
        const int left = std::max(0, int(std::floor(x0))), top = std::max(0, int(std::floor(y0)));
        const int right = std::min(m_width, int(std::ceil(x1))), bottom = std::min(m_height, int(std::ceil(y1)));
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) ++hits;
                if (hits) Blend(x, y, color(x, y), hits / 16.0);
            }
        }
    }
    void Paint(double x0, double y0, double x1, double y1, const Inside& inside, Rgba c) {
        Paint(x0, y0, x1, y1, inside, [c](int, int) { return c; });
    }

    void Rect(double x0, double y0, double x1, double y1, Rgba c) {
        Paint(x0, y0, x1, y1, [&](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, c);
    }
    // From `top` at y0 to `bottom` at y1.
    void Gradient(double x0, double y0, double x1, double y1, Rgba top, Rgba bottom) {
        // The last row is y1 - 1, so from 0 to 70 the span is 69 and row 69 gets exactly `bottom`.
        // The minimum of 1 avoids dividing by zero for a single row.
        const double span = std::max(1.0, y1 - y0 - 1);
        Paint(x0, y0, x1, y1, [&](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; },
              [&](int, int y) { return Mix(top, bottom, std::clamp((y - y0) / span, 0.0, 1.0)); });
    }
    void RoundRect(double x0, double y0, double x1, double y1, double r, Rgba c) {
        Paint(x0, y0, x1, y1, InRoundRect(x0, y0, x1, y1, r), c);
    }
    void RoundGradient(double x0, double y0, double x1, double y1, double r, Rgba top, Rgba bottom) {
        const double span = std::max(1.0, y1 - y0 - 1);
        Paint(x0, y0, x1, y1, InRoundRect(x0, y0, x1, y1, r),
              [&](int, int y) { return Mix(top, bottom, std::clamp((y - y0) / span, 0.0, 1.0)); });
    }
    void Ellipse(double cx, double cy, double rx, double ry, Rgba c) {
        Paint(cx - rx, cy - ry, cx + rx, cy + ry,
              [=](double x, double y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1; },
              c);
    }
    // A closed outline, filled by the even-odd rule.
    void Polygon(const std::vector<std::pair<double, double>>& points, Rgba c) {
        // With no points the box stays inside out and Paint visits nothing.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const auto& [x, y] : points) {
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        Paint(x0, y0, x1 + 1, y1 + 1, [&](double x, double y) { return InPolygon(points, x, y); }, c);
    }
    // A stroke `width` wide with round ends.
    void Line(double ax, double ay, double bx, double by, double width, Rgba c) {
        const double r = width / 2;
        Paint(std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r,
              [=](double x, double y) { return SegmentDistance(ax, ay, bx, by, x, y) <= r; }, c);
    }

    bool Write(const std::string& folder, const char* name) const {
        return WritePixels("makedemoimages", folder, name, m_width, m_height, [this](int x, int y) {
            const Rgba c = Get(x, y);
            // Clear pixels are written as plain zero, whatever colour they still hold.
            if (c.a == 0) return 0u;
            return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
        });
    }

    static Inside InRoundRect(double x0, double y0, double x1, double y1, double r) {
        return [=](double x, double y) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
            // Distance past the corner's centre, zero between the corners. With a box from 0 to
            // 100 and r = 10, point (2, 3) gives 8 and 7: 64 + 49 exceeds 100, so it is outside.
            const double dx = x < x0 + r ? x0 + r - x : x > x1 - r ? x - (x1 - r) : 0;
            const double dy = y < y0 + r ? y0 + r - y : y > y1 - r ? y - (y1 - r) : 0;
            return dx * dx + dy * dy <= r * r;
        };
    }
    static bool InPolygon(const std::vector<std::pair<double, double>>& p, double x, double y) {
        bool in = false;
        // Starting j at the last point adds the closing edge.
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            const auto [xi, yi] = p[i];
            const auto [xj, yj] = p[j];
            // The first comparison skips horizontal edges, so the division never meets zero, and
            // counts a shared vertex consistently.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    }
    static double SegmentDistance(double ax, double ay, double bx, double by, double x, double y) {
        const double vx = bx - ax, vy = by - ay, length = vx * vx + vy * vy;
        // Clamping to the segment gives Line its round ends; equal end points leave a dot.
        const double t = length > 0 ? std::clamp(((x - ax) * vx + (y - ay) * vy) / length, 0.0, 1.0) : 0.0;
        const double dx = ax + t * vx - x, dy = ay + t * vy - y;
        return std::sqrt(dx * dx + dy * dy);
    }

private:
    int m_width, m_height;
    std::vector<Rgba> m_pixels;
};

// A fixed sequence, so scattered details land in the same places on every run.
class Scatter {
public:
    explicit Scatter(uint32_t seed) : m_state(seed) {}
    int Next(int below) {
        // Unsigned overflow wraps, which the sequence relies on.
        m_state = m_state * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so they are dropped. `below` must be
        // positive; results run from 0 to below - 1.
        return int((m_state >> 8) % uint32_t(below));
    }

private:
    uint32_t m_state;
};
