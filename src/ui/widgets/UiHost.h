#pragma once
#include <string>

class Image;
class ImageSurface;
class SoundManager;
class SoundPlayer;
class TrackInterface;
class Widget;

// What widget and script code asks of the application: all of its sound (effects, the sound
// devices, music), the cursor, the clipboard, the screen size, the pause count, the player's name
// and the deferred deletion. The application installs its own at start-up. Without one, widgets
// behave as in a program with no application: no sound, no clipboard, a screen of 0 x 0, no
// pause, no player.
class UiHost {
public:
    virtual ~UiHost() = default;

    // Frees the widget after the current update, at the loop depth where it was queued; without
    // a running frame its owner frees it.
    virtual void DeleteLater(Widget* widget);
    // Straight through the sound manager, as the interface sounds of buttons play.
    virtual void PlaySound(int soundId) {}
    // Through the sound player: once, unless the sound played within minimumGap ticks.
    virtual void PlaySoundEffect(int soundId, int minimumGap, double volume) {}
    // The devices the sound and music commands stop, wait on and loop with; null without one.
    virtual SoundManager* FindSoundManager() const { return nullptr; }
    virtual TrackInterface* FindTrackInterface() const { return nullptr; }
    virtual SoundPlayer* FindSoundPlayer() const { return nullptr; }
    virtual void SetPointerCursor(int number) {}
    virtual std::string ReadClipboard() { return std::string(); }
    virtual void WriteClipboard(const std::string& text) {}
    virtual int GetScreenWidth() const { return 0; }
    virtual int GetScreenHeight() const { return 0; }
    // A surface of its own with the image's pixels, for a widget that draws on its image; null
    // when none can be made.
    virtual ImageSurface* CopyImage(Image* image) { return nullptr; }
    // Above 0 the widgets without a pause owner stand still. Every widget asks at every update,
    // so the application keeps the count here.
    int GetPauseCount() const { return m_pauseCount; }
    // What "[player]" in a display text becomes.
    virtual const std::wstring& GetPlayerName() const;

protected:
    int m_pauseCount = 0;
};

UiHost& GetUiHost();
// nullptr restores the default.
void SetUiHost(UiHost* host);
