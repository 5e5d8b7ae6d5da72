#pragma once
// A widget that writes what reaches it into a shared log, and a draw target that keeps what it was
// asked to draw, both as short texts.
#include <string>
#include <utility>
#include <vector>

#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/widgets/Widget.h"

using EventLog = std::vector<std::string>;

// "name event", one line per call; positions as "x,y".
class Probe : public Widget {
public:
    Probe(std::string name, EventLog* log, float x = 0, float y = 0, int width = 10, int height = 10)
        : m_name(std::move(name)), m_log(log) {
        Resize(x, y, width, height);
        SetMouseVisible(true);
    }

    const std::string& Name() const { return m_name; }
    void Update() override { Log("update"); }
    void UpdateSmooth(float) override { Log("smooth"); }
    // Fills its own rectangle, so the target shows where the tree put it.
    void Draw(Graphics* g) override { g->FillRect(0, 0, GetWidth(), GetHeight()); }
    void OnFocusGained() override {
        Widget::OnFocusGained();
        Log("focus");
    }
    void OnFocusLost() override {
        Widget::OnFocusLost();
        Log("blur");
    }
    void KeyChar(wchar_t ch) override { Log("char " + std::to_string(int(ch))); }
    void KeyDown(int key) override {
        Log("key-down " + std::to_string(key));
        Widget::KeyDown(key);
    }
    void KeyUp(int key) override { Log("key-up " + std::to_string(key)); }
    void MouseEnter() override { Log("enter"); }
    void MouseLeave() override { Log("leave"); }
    void MouseMove(int x, int y) override { Log("move " + Pos(x, y)); }
    void MouseButtonDown(int x, int y, int button, int clicks) override {
        Log("down " + Pos(x, y) + " button " + std::to_string(button) + " clicks " + std::to_string(clicks));
    }
    void MouseButtonUp(int x, int y, int button, int clicks) override {
        Log("up " + Pos(x, y) + " button " + std::to_string(button) + " clicks " + std::to_string(clicks));
    }
    void MouseDrag(int x, int y) override { Log("drag " + Pos(x, y)); }
    void MouseWheel(int delta) override { Log("wheel " + std::to_string(delta)); }

protected:
    void Log(const std::string& text) {
        if (m_log) m_log->push_back(m_name + " " + text);
    }

private:
    static std::string Pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

    std::string m_name;
    EventLog* m_log;
};

// An image of the given size that draws nothing and records "fill x,y,w,h" and "clear x,y,w,h"
// in destination pixels, after translation and clipping.
class RecordingTarget final : public ImageSurface {
public:
    RecordingTarget(int width, int height) : m_targetWidth(width), m_targetHeight(height) {}

    EventLog calls;
    int GetWidth() override { return m_targetWidth; }
    int GetHeight() override { return m_targetHeight; }
    void FillRect(const Rect& r, const Color&, const DrawState&) override { calls.push_back("fill " + Text(r)); }
    void ClearRect(const Rect& r) override { calls.push_back("clear " + Text(r)); }

private:
    static std::string Text(const Rect& r) {
        return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
               std::to_string(r.height);
    }

    int m_targetWidth;
    int m_targetHeight;
};
