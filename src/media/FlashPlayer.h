#pragma once
#include <string>

class ImageSurface;

// What a movie tells its host. Nothing raises either call here.
class FlashListener {
public:
    virtual ~FlashListener() = default;
    virtual void FlashEvent() {}
    virtual void FlashCommand(const std::string& command, const std::string& argument) {}
};

// The host of one movie, drawing into a surface it does not own. No movie player exists on this
// platform: the player behaves as it does when no control can be made, so a movie never loads,
// never plays and draws nothing.
class FlashPlayer {
public:
    FlashPlayer(FlashListener* listener, ImageSurface* surface);
    virtual ~FlashPlayer() = default;
    FlashPlayer(const FlashPlayer&) = delete;
    FlashPlayer& operator=(const FlashPlayer&) = delete;

    // The path, made absolute against the current directory, is kept; false: nothing can play it.
    bool LoadMovie(const std::string& path);
    void SetHighQuality() {}
    void SetLoop(bool loop) {}
    bool IsPlaying() const { return false; }
    void RestartMovie() {}
    // The current frame into the surface: false without a surface; a surface keeps its pixels.
    bool Draw();

    const std::string& GetMoviePath() const { return m_moviePath; }
    FlashListener* GetListener() const { return m_listener; }

private:
    FlashListener* m_listener;
    ImageSurface* m_surface;
    std::string m_moviePath;
};
