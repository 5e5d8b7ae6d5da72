#pragma once
#include <algorithm>

// Integer and float rectangles (x, y, width, height) and the float point.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    Rect() = default;
    Rect(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}
    // An empty overlap keeps its position; no overlap at all gives (0, 0, 0, 0).
    static Rect Intersect(const Rect& a, const Rect& b);
    bool operator==(const Rect&) const = default;
};

struct FRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    FRect() = default;
    FRect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    // Inline: every queued image draw cuts itself by the clip with it.
    static FRect Intersect(const FRect& a, const FRect& b) {
        const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        float w = std::min(a.x + a.width, b.x + b.width) - x0;
        float h = std::min(a.y + a.height, b.y + b.height) - y0;
        if (w < 0 || h < 0) return FRect();
        w = std::min(w, std::min(a.width, b.width));
        h = std::min(h, std::min(a.height, b.height));
        return FRect(x0, y0, w, h);
    }
    bool operator==(const FRect&) const = default;
    // Left and top edges are inside, right and bottom edges outside.
    bool Contains(float px, float py) const {
        return x <= px && px < x + width && y <= py && py < y + height;
    }
};

struct FPoint {
    float x = 0;
    float y = 0;

    FPoint() = default;
    FPoint(float x_, float y_) : x(x_), y(y_) {}
    bool operator==(const FPoint&) const = default;
};
