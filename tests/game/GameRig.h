#pragma once
// The game as a player starts it, for tests: its own Init over the build's main.pak, a window and
// clock of our own, the real software device and a temporary per-user folder. The loop's steps
// run one by one; input goes in through the window, as the desktop gives it. An events file
// (tests/fixtures/game/README.md) scripts a run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "../app/AppFakes.h"
#include "app/AppD3DDevice.h"
#include "app/CommandLine.h"
#include "core/FileUtil.h"
#include "core/Random.h"
#include "gamedata/PlayerState.h"
#include "game/GameServices.h"
#include "game/MyGameApp.h"
#include "game/PlayMenu.h"
#include "platform/AudioOutput.h"
#include "support/GoldenImage.h"
#include "support/InputEvents.h"
#include "support/ScriptTables.h"
#include "support/ScriptWarnings.h"
#include "support/ShopTrace.h"
#include "ui/Menu.h"
#include "ui/TitleScreen.h"
#include "ui/Transition.h"
#include "world/shop/CorvaneGrid.h"

class GameRig {
public:
    static constexpr int kWidth = 1024, kHeight = 768;
    static constexpr int kDefaultMaxUpdates = 3000;
    // Every notice is a dialog of one size with its OK button here.
    static constexpr int kNoticeOkX = 512, kNoticeOkY = 461;
    static constexpr int kNoticeReading = 40;  // updates a notice is read for before its OK

    // profilesXml, when given, is the per-user folder's profiles.xml at the start.
    explicit GameRig(const std::string& profilesXml = std::string(), bool withAudio = false) {
        setenv("XDG_DATA_HOME", (m_temp.str() + "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_temp.str() + "run").c_str(), 1);
        setenv("HOME", (m_temp.str() + "home").c_str(), 1);
        std::filesystem::create_directories(m_temp.path() / "run");
        std::filesystem::create_directories(m_temp.path() / "game");
        std::filesystem::copy_file(CORVANE_BINARY_DIR "/main.pak", m_temp.path() / "game/main.pak");
        if (!profilesXml.empty()) {
            const auto folder = m_temp.path() / "data/Kelvro/Corvane Brindell";
            std::filesystem::create_directories(folder);
            WriteFile(folder / "profiles.xml", profilesXml);
        }
        CommandLine::SetText("corvane");
        ToviAppBase::SetExitFunction(ThrowExit);
        app = std::make_unique<MyGameApp>();
        InstallGame(*app);
        app->SetProgramDirectory(m_temp.str() + "game");
        app->Screen().windowedWanted = true;
        auto w = std::make_unique<platform::FakeWindow>();
        window = w.get();
        window->cursorInside = false;
        app->SetWindow(std::move(w));
        app->SetCursors(std::make_unique<platform::FakeCursors>());
        app->SetMessageBox(std::make_unique<platform::FakeMessageBox>());
        app->SetDevice(MakeD3DAppDevice(*app));
        if (withAudio) app->SetAudioOutput(std::make_unique<platform::ManualAudioOutput>());
    }
    ~GameRig() { Close(); }
    // The run ended and the game destroyed, as the program ends: settings and profiles written;
    // the per-user folder stays until the rig goes.
    void Close() {
        if (!app) return;
        End();
        app.reset();
        SetAppDataFolder("");
        ToviAppBase::SetExitFunction(nullptr);
    }

    // Init, and the run begun as Start begins it (without the cursor thread).
    bool Start() {
        app->Init();
        if (!app->IsInitialized()) return false;
        app->BeginRun();
        return true;
    }
    // The run ended as Start ends it: the settings are written.
    void End() {
        if (app && app->IsRunning()) app->EndRun();
    }
    std::string UserFolder() const { return m_temp.str() + "data/Kelvro/Corvane Brindell/"; }

    // One update of the game. The loading thread starts once the loading screen shows, and no
    // step runs until it has finished, so nothing drawn depends on its pace.
    void Update() {
        const int64_t updates = app->GetUpdateCount();
        for (int guard = 0; guard < 1000 && app->GetUpdateCount() == updates && !app->IsShuttingDown(); ++guard) {
            WaitForCustomerLoaders();
            app->RunApplicationStep(nullptr);
            if (app->GetLoadingScreen() && !app->Loading().threadStarted) app->StartLoadingThread();
            if (app->Loading().threadStarted) WaitForLoading();
        }
        if (tracing && updates / kTraceEvery != app->GetUpdateCount() / kTraceEvery) AddTraceLine(app->GetUpdateCount());
    }
    // A day then starts on the same tick in every run, whatever the loader thread's pace.
    void WaitForCustomerLoaders() {
        for (Menu* menu : app->GetMenus())
            if (auto* play = dynamic_cast<PlayMenu*>(menu)) play->GetGrid()->SetWaitForLoader(true);
    }
    void Updates(int count) {
        for (int i = 0; i < count && !app->IsShuttingDown(); ++i) Update();
    }

    // The last shown menu, unless a transition still runs; empty otherwise.
    std::string TopMenuClass() const {
        const std::vector<Menu*>& menus = app->GetMenus();
        for (Menu* menu : menus)
            if (dynamic_cast<Transition*>(menu)) return "";
        return menus.empty() ? "" : Demangled(typeid(*menus.back()).name());
    }
    // dismissing: any other notice on top on the way is answered with its OK button, so that a
    // day's notices may come in any order and number.
    bool RunUntil(const std::string& className, int maxUpdates = kDefaultMaxUpdates, bool dismissing = false) {
        return RunWhile([&] { return TopMenuClass() != className; }, maxUpdates, dismissing);
    }
    // Until the shown play screen's day is over and reckoned up. A notice holds the day still:
    // without dismissing, the first one ends the wait.
    bool RunUntilDayEnds(int maxUpdates, bool dismissing) {
        return RunWhile([&] { return ShownDayRuns() && (dismissing || TopMenuClass().rfind("Notice", 0) != 0); },
                        maxUpdates, dismissing) &&
               !ShownDayRuns();
    }
    bool ShownDayRuns() const {
        for (Menu* menu : app->GetMenus())
            if (auto* play = dynamic_cast<PlayMenu*>(menu); play && play->GetGrid()->IsDay()) return true;
        return false;
    }

    std::vector<uint32_t> Picture() {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(app->GetDevice()->CaptureScreen(pixels, w, h));
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        return pixels;
    }
    // The screen as it is now, drawn afresh.
    std::vector<uint32_t> Draw() {
        app->DrawFrame();
        return Picture();
    }

    void Feed(const platform::InputEvent& event) { window->Feed(event); }
    void Click(int x, int y, bool right) {
        const auto button = right ? input::Button::Right : input::Button::Left;
        Feed(input::Mouse(input::Kind::MouseMove, x, y));
        Feed(input::Mouse(input::Kind::ButtonDown, x, y, button));
        Update();
        Feed(input::Mouse(input::Kind::ButtonUp, x, y, button));
        Update();
    }

    // Plays an events file; each failure names the file's line. The pictures taken, by name.
    std::map<std::string, std::vector<uint32_t>> Play(const std::string& eventsPath, const std::string& goldenFolder) {
        std::map<std::string, std::vector<uint32_t>> captures;
        std::ifstream file(eventsPath);
        EXPECT_TRUE(file.good()) << eventsPath;
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            std::istringstream words(line);
            std::string command;
            if (!(words >> command) || command[0] == '#') continue;
            SCOPED_TRACE(eventsPath + ":" + std::to_string(number) + ": " + line);
            if (!PlayLine(command, words, goldenFolder, captures)) {
                ADD_FAILURE() << "the run stops here";
                break;
            }
        }
        return captures;
    }

    // A line every kTraceEvery updates: the update number, a hash of the screen as last drawn, the
    // current level's money, hints and day, a hash of the shown grid's items, the live widgets and
    // the next number of a copy of the shared random generator. Two runs of the same events give
    // the same lines. Kept only when tracing: each line captures the whole screen, a fifth of a
    // run's time under the sanitizers.
    static constexpr int kTraceEvery = 100;
    bool tracing = false;
    const std::vector<std::string>& Trace() const { return m_trace; }

    SavedScriptTables tables;
    ScriptWarnings warnings;  // what the scripts and the animation loader warned of, in order
    FakeClock clock;
    std::unique_ptr<MyGameApp> app;
    platform::FakeWindow* window = nullptr;

private:
    static std::string Demangled(const char* name);

    // Updates while going() holds; false when it still holds after maxUpdates.
    template <class Condition>
    bool RunWhile(Condition going, int maxUpdates, bool dismissing) {
        for (int i = 0; i < maxUpdates && !app->IsShuttingDown(); ++i) {
            if (!going()) return true;
            if (dismissing && TopMenuClass().rfind("Notice", 0) == 0) {
                // Read as a player reads it: its button answers once its way in has played. One
                // click, then it plays its way out; one still there is read again.
                const auto notice = app->GetMenus().back()->m_id;
                for (int k = 0; k < kNoticeReading && i < maxUpdates; ++k, ++i) Update();
                Click(kNoticeOkX, kNoticeOkY, false);
                i += 2;
                for (int k = 0; k < kNoticeReading && i < maxUpdates && !app->GetMenus().empty() &&
                                app->GetMenus().back()->m_id == notice;
                     ++k, ++i)
                    Update();
                continue;
            }
            Update();
        }
        return !going();
    }

    void AddTraceLine(int64_t update) {
        std::ostringstream line;
        line << "update " << update << " screen " << std::hex << ScreenHash() << std::dec;
        CorvanePlayerState* player = CurrentPlayerState();
        if (auto* level = dynamic_cast<CORVANE_LEVEL*>(player ? player->GetCurrentLevel() : nullptr))
            line << " money " << level->money << " hints " << level->hints << " day " << level->day;
        for (Menu* menu : app->GetMenus()) {
            if (auto* play = dynamic_cast<PlayMenu*>(menu)) {
                ShopTrace items;
                items.AddTick(0, *play->GetGrid());
                line << " grid " << std::hex << items.Hash() << std::dec;
            }
        }
        RandomGenerator random = gRandom;
        line << " widgets " << LiveWidgets().Size() << " random " << random.Next();
        m_trace.push_back(line.str());
    }
    // FNV-1a over the pixels the device last presented; 0 before the first.
    uint64_t ScreenHash() {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!app->GetDevice()->CaptureScreen(pixels, w, h)) return 0;
        uint64_t hash = 14695981039346656037ull;
        for (const uint32_t pixel : pixels) {
            hash ^= pixel;
            hash *= 1099511628211ull;
        }
        return hash;
    }

    void WaitForLoading() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!app->AreResourcesLoaded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    static int KeyCode(const std::string& name) {
        static const std::map<std::string, int> names = {
            {"enter", 13}, {"escape", 27}, {"backspace", 8}, {"tab", 9},   {"space", 32}, {"left", 37},
            {"up", 38},    {"right", 39},  {"down", 40},     {"delete", 46}, {"home", 36}, {"end", 35}};
        if (const auto it = names.find(name); it != names.end()) return it->second;
        if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
        if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
        if (name.size() >= 2 && name[0] == 'f') return 111 + std::atoi(name.c_str() + 1);
        return 0;
    }

    bool PlayLine(const std::string& command, std::istringstream& words, const std::string& goldenFolder,
                  std::map<std::string, std::vector<uint32_t>>& captures) {
        if (command == "until") {
            std::string name, option;
            int max = kDefaultMaxUpdates;
            words >> name >> max >> option;
            const bool reached = RunUntil(name, max, option == "dismissing");
            EXPECT_TRUE(reached) << "the last menu is " << TopMenuClass();
            return reached;
        }
        if (command == "dayend") {
            int max = kDefaultMaxUpdates;
            std::string option;
            words >> max >> option;
            const bool over = RunUntilDayEnds(max, option == "dismissing");
            EXPECT_TRUE(over) << "the day still runs after " << max << " updates";
            return over;
        }
        if (command == "wait") {
            int count = 0;
            words >> count;
            Updates(count);
            return true;
        }
        if (command == "move" || command == "click") {
            int x = 0, y = 0;
            std::string option;
            words >> x >> y >> option;
            if (command == "move") {
                Feed(input::Mouse(input::Kind::MouseMove, x, y));
                Update();
            } else {
                Click(x, y, option == "right");
            }
            return true;
        }
        if (command == "drag") {
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0, steps = 1;
            words >> x1 >> y1 >> x2 >> y2 >> steps;
            steps = std::max(steps, 1);
            Feed(input::Mouse(input::Kind::MouseMove, x1, y1));
            Feed(input::Mouse(input::Kind::ButtonDown, x1, y1));
            Update();
            for (int i = 1; i <= steps; ++i) {
                Feed(input::Mouse(input::Kind::MouseMove, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps));
                Update();
            }
            Feed(input::Mouse(input::Kind::ButtonUp, x2, y2));
            Update();
            return true;
        }
        if (command == "key") {
            std::string name, option;
            words >> name;
            uint32_t modifiers = 0;
            while (words >> option) {
                if (option == "shift") modifiers |= platform::InputEvent::kShift;
                if (option == "ctrl") modifiers |= platform::InputEvent::kControl;
            }
            const int key = KeyCode(name);
            EXPECT_NE(key, 0) << "unknown key " << name;
            Feed(input::KeyDown(key, modifiers));
            Feed(input::KeyUp(key, modifiers));
            Update();
            return key != 0;
        }
        if (command == "type") {
            std::string rest;
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            for (char c : rest) Feed(input::Text(std::string(1, c).c_str()));
            Update();
            return true;
        }
        if (command == "focus") {
            std::string what;
            words >> what;
            Feed(input::Simple(what == "lost" ? input::Kind::FocusLost : input::Kind::FocusGained));
            Update();
            return true;
        }
        if (command == "capture") {
            std::string name;
            words >> name;
            captures[name] = Draw();
            SCOPED_TRACE(name);
            ExpectMatchesGolden(goldenFolder + "/" + name + ".png", kWidth, kHeight, captures[name]);
            return true;
        }
        ADD_FAILURE() << "unknown command " << command;
        return false;
    }

    std::vector<std::string> m_trace;
    TempFolder m_temp;
    ClockScope m_clockScope{&clock};
    WorkingFolder m_cwd{std::filesystem::current_path()};  // Init moves to the program's folder
};

#include <cxxabi.h>
inline std::string GameRig::Demangled(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && plain ? plain : name;
    std::free(plain);
    return text;
}
