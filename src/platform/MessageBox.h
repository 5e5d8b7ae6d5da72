#pragma once
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace platform {

enum class MessageBoxIcon { None, Information, Warning, Error };

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Returns the index of the chosen button. No buttons means a single "OK".
    virtual int Show(const std::wstring& title, const std::wstring& text, std::span<const std::wstring> buttons,
                     int defaultButton, MessageBoxIcon icon) = 0;
};

// SDL's box when a display exists; otherwise the text goes to stderr and the default button is
// the answer, so that nothing waits for a user who is not there.
std::unique_ptr<MessageBox> MakeMessageBox();
std::unique_ptr<MessageBox> MakeSdlMessageBox();
std::unique_ptr<MessageBox> MakeStderrMessageBox(std::FILE* out = stderr);

// Whether a box can be seen, from SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY (null when unset).
bool DisplayAvailable(const char* videoDriver, const char* x11Display, const char* waylandDisplay);

// The index a box answers with when nobody chooses: the default button, kept within the buttons.
int ClampButton(int defaultButton, size_t buttonCount);

}  // namespace platform
