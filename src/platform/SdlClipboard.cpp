/*
 * Reads and writes the system clipboard through SDL, whose clipboard belongs to the video
 * subsystem. If that cannot start, the factory hands out the in-memory clipboard instead.
 */
#include <SDL.h>

#include "platform/Clipboard.h"

namespace platform {
namespace {

class SdlClipboard final : public Clipboard {
public:
    SdlClipboard() { m_ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    ~SdlClipboard() override {
        if (m_ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool Ready() const { return m_ready; }

    void SetText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }

    std::string GetText() override {
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        // SDL allocated this string for the caller, so it is freed once copied.
        SDL_free(text);
        return out;
    }

private:
    bool m_ready = false;
};

}  // namespace

std::unique_ptr<Clipboard> MakeClipboard() {
    auto clipboard = std::make_unique<SdlClipboard>();
    if (!clipboard->Ready()) return MakeMemoryClipboard();
    return clipboard;
}

}  // namespace platform
