#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../app/AppFakes.h"
#include "UiFakes.h"
#include "platform/InputEvent.h"
#include "support/Files.h"
#include "support/InputEvents.h"

namespace {

using platform::InputEvent;
using K = InputEvent::Kind;
using B = InputEvent::Button;

// One step of the script: what the desktop reports, and a note that goes into the trace so a
// difference is easy to place.
struct Step {
    const char* note;
    std::vector<InputEvent> events;
};

InputEvent Move(int x, int y) { return input::Mouse(K::MouseMove, x, y); }
InputEvent Down(int x, int y, B button = B::Left, int clicks = 1) { return input::Mouse(K::ButtonDown, x, y, button, clicks); }
InputEvent Up(int x, int y, B button = B::Left) { return input::Mouse(K::ButtonUp, x, y, button); }

const std::vector<Step> kScript = {
    {"move over nothing", {Move(5, 5)}},
    {"move onto the button", {Move(25, 25)}},
    {"click the button", {Down(25, 25), Up(25, 25)}},
    {"move onto the field", {Move(65, 25)}},
    {"click the field, which takes the focus", {Down(65, 25), Up(65, 25)}},
    {"type a", {input::KeyDown('A'), input::Text("a"), input::KeyUp('A')}},
    {"tab to the button", {input::KeyDown(9), input::KeyUp(9)}},
    {"shift+tab back to the field",
     {input::KeyDown(16, InputEvent::kShift), input::KeyDown(9, InputEvent::kShift), input::KeyUp(9, InputEvent::kShift),
      input::KeyUp(16)}},
    {"press on the button, drag out of the panel, release", {Down(25, 25), Move(30, 28), Move(130, 90), Up(130, 90)}},
    {"right double click on the field",
     {Move(66, 26), Down(66, 26, B::Right), Up(66, 26, B::Right), Down(66, 26, B::Right, 2), Up(66, 26, B::Right)}},
    {"wheel over the field", {input::Wheel(2.0f, 66, 26)}},
    {"hold shift, then the window loses the focus", {input::KeyDown(16, InputEvent::kShift), input::Simple(K::FocusLost)}},
    {"the window gets the focus back", {input::Simple(K::FocusGained)}},
};

// Only input goes into the trace, not the ticks the loop runs meanwhile.
struct InputProbe : Probe {
    using Probe::Probe;
    void Update() override {}
    void UpdateSmooth(float) override {}
};

// "panel" (10,10 100x60) holds "button" (10,10 30x20) and "field" (50,10 40x20, wants the
// focus); tab links field <-> button. Runs the script through the window's translation, the window
// procedure and the input queue, one queued message per loop step, and returns the trace.
std::string RunScript() {
    EventLog log;  // outlives the application, whose end still tells the widgets
    AppRig rig;
    rig.app.Input().SetMouseInside(true);
    auto* panel = new InputProbe("panel", &log, 10, 10, 100, 60);
    auto* button = new InputProbe("button", &log, 10, 10, 30, 20);
    auto* field = new InputProbe("field", &log, 50, 10, 40, 20);
    panel->SetMouseVisible(false);
    field->m_wantsFocus = true;
    field->m_tabNext = button;
    button->m_tabPrevious = field;
    panel->AddWidget(button);
    panel->AddWidget(field);
    rig.widgets->AddWidget(panel);

    std::ostringstream trace;
    for (const Step& step : kScript) {
        log.clear();
        // One event at a time, as a user makes them: moves read together would be merged. A step
        // of the loop pumps the window and applies one queued message, or runs a frame.
        for (const InputEvent& e : step.events) {
            rig.window->Feed(e);
            for (int i = 0; i < 20; ++i) rig.app.RunApplicationStep(nullptr);
            EXPECT_EQ(rig.app.Input().GetQueuedInputCount(), 0u) << step.note;
        }
        trace << "# " << step.note << "\n";
        for (const std::string& line : log) trace << line << "\n";
    }
    return trace.str();
}

TEST(InputTraceTest, DesktopInputReachesASmallTreeAsTheFixtureSays) {
    const std::string path = std::string(CORVANE_FIXTURES) + "/ui/input_trace.txt";
    const std::string trace = RunScript();
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) WriteFile(path, trace);
    EXPECT_EQ(trace, ReadFile(path));
}

}  // namespace
