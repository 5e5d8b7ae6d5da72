#pragma once

class Image;
class ToviAppBase;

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
// it. The screen-mode flags stay the application's fields, which the window reads and sets as its
// friend; it calls the application's own operations so that an override takes part.
class MainWindow {
public:
    explicit MainWindow(ToviAppBase& app) : m_app(app) {}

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

private:
    friend class AppTestAccess;

    ToviAppBase& m_app;
    bool m_customCursorsEnabled = false;
    int m_cursorNumber = kStandardCursor;
    Image* m_customCursors[13] = {};
};
