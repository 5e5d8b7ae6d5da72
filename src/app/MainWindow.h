#pragma once
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/FrameState.h"

class Image;
class MainLoop;
class PlatformServices;
class SoundManager;
class WindowInput;
namespace platform {
class Cursors;
}

// The cursor numbers the frame and the game pick by name; content may use any of 0..12, each
// with its shape (platform::CursorShapeForNumber).
enum CursorNumber : int {
    kStandardCursor = 0,
    kHandCursor = 1,
    kDraggingCursor = 2,
    kTextCursor = 3,
    kHiddenCursor = 11,
    kImageOnlyCursor = 12,  // shown only as a custom image
};

// The application's main window: made for the wanted screen mode with the device in it, made
// again when the mode changes or the device refuses one, and the cursor and mouse speed shown in
// it.
class MainWindow {
public:
    // What the window needs of the application: its own operations, so that a derived
    // application's overrides take part, and the parts the window makes or tells.
    class Host : public FrameParts {
    public:
        virtual void CreateMainWindow() = 0;
        virtual void SwitchScreenMode(bool windowed, bool force) = 0;
        virtual void EnforceCursor() = 0;
        virtual void ApplyMouseSpeed(bool restoreSystem) = 0;
        virtual void OnBeforeDeviceInit() = 0;
        virtual void OnDeviceInitialized() = 0;
        virtual void ShowFatalErrorNarrow(const std::string& text) = 0;
        virtual void ExitWithCode(int code) = 0;
        // The window and the device are made here when none was installed.
        virtual void SetWindow(std::unique_ptr<platform::Window> window) = 0;
        virtual void SetDevice(std::unique_ptr<AppDevice> device) = 0;
        virtual platform::Cursors* GetCursors() const = 0;
        virtual SoundManager* GetSoundManager() const = 0;
        virtual WindowInput& Input() = 0;
        virtual MainLoop& Loop() = 0;
        virtual PlatformServices& Services() = 0;

    protected:
        ~Host() = default;
    };

    static constexpr uint64_t kFrameTimerId = 100;

    MainWindow(Host& app, int systemMouseSpeed) : m_app(app), m_systemMouseSpeed(systemMouseSpeed) {}

    // The application's operations of the same names.
    void CreateMainWindow();
    [[nodiscard]] int InitDevice();
    void SwitchScreenMode(bool windowed, bool force);
    void SetStretchScreen(bool stretch);
    void ApplyMouseSpeed(bool restoreSystem);
    void SetCursor(int number);
    int GetCursor() const { return m_cursorNumber; }
    void SetCustomCursorImage(int index, Image* image);
    // Forgets the image without showing anything: it is about to be freed.
    void ForgetCustomCursorImage(int index) { m_customCursors[index] = nullptr; }
    void EnableCustomCursors(bool enable);
    bool AreCustomCursorsEnabled() const { return m_customCursorsEnabled; }
    // Before the device exists, or when the next EnforceCursor shows it anyway.
    void SetCustomCursorsEnabled(bool enable) { m_customCursorsEnabled = enable; }
    void EnforceCursor();
    const std::wstring& GetTitle() const { return m_title; }
    void SetTitle(const std::wstring& title) { m_title = title; }
    // The pointer's speed in the game's full screen, 0 until the first window picks one; the
    // desktop's own comes back whenever the game lets go.
    int GetGameMouseSpeed() const { return m_gameMouseSpeed; }
    void SetGameMouseSpeed(int speed) { m_gameMouseSpeed = speed; }
    int GetSystemMouseSpeed() const { return m_systemMouseSpeed; }
    // A thread hands the pointer's place to the device each time the loop sees it move, until the
    // run shuts down; Stop waits for it. Nothing starts without a window.
    void StartFollowingPointer();
    void StopFollowingPointer();

private:
    Host& m_app;
    std::wstring m_title = L"ToviApp";
    int m_gameMouseSpeed = 0;
    int m_systemMouseSpeed;
    std::atomic<bool> m_followerRunning{false};
    std::thread m_follower;
    int m_followedX = INT_MIN, m_followedY = INT_MIN;  // the follower's
    bool m_customCursorsEnabled = false;
    int m_cursorNumber = kStandardCursor;
    Image* m_customCursors[13] = {};
};
