/*
 * Shows a modal message box through SDL and returns the index of the button chosen. Wide strings
 * become UTF-8 first, then SDL's structures are filled with pointers into them, so the strings
 * must live until the box closes. If SDL cannot show the box, the original arguments go to the
 * stderr version, whose answer is returned.
 */
#include <SDL.h>

#include <mutex>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

class SdlMessageBox final : public MessageBox {
public:
    int Show(const std::wstring& title, const std::wstring& text, std::span<const std::wstring> buttons,
             int defaultButton, MessageBoxIcon icon) override {
        // Serves twice: as the button that Return and Escape press, and as the answer when no
        // button was chosen.
        const int fallback = ClampButton(defaultButton, buttons.size());
        std::vector<std::string> labels;
        for (const std::wstring& b : buttons) labels.push_back(WideToUtf8(b));
        // Without any labels the box still gets a button to close it, with index 0.
        if (labels.empty()) labels.push_back("OK");

        std::vector<SDL_MessageBoxButtonData> data;
        for (size_t i = 0; i < labels.size(); ++i) {
            Uint32 flags = 0;
            if (static_cast<int>(i) == fallback) {
                flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            }
            // Each entry points into labels, which must not change from here on. The id is the
            // button's index, so SDL's answer needs no translation.
            data.push_back(SDL_MessageBoxButtonData{flags, static_cast<int>(i), labels[i].c_str()});
        }
        const std::string titleText = WideToUtf8(title);
        const std::string bodyText = WideToUtf8(text);
        Uint32 flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                       : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                         : SDL_MESSAGEBOX_INFORMATION;
        const SDL_MessageBoxData box{flags, nullptr, titleText.c_str(), bodyText.c_str(),
                                     static_cast<int>(data.size()), data.data(), nullptr};
        int chosen = -1;
        int result;
        {
            // One box at a time, whichever thread asks.
            static std::mutex lock;
            std::lock_guard guard(lock);
            result = SDL_ShowMessageBox(&box, &chosen);
        }
        if (result != 0) {
            // The display went away or cannot show boxes: the text must still reach someone.
            return MakeStderrMessageBox()->Show(title, text, buttons, defaultButton, icon);
        }
        // SDL reports -1 when the box is closed without a button, and the fallback then stands in.
        return chosen >= 0 && chosen < static_cast<int>(data.size()) ? chosen : fallback;
    }
};

}  // namespace

std::unique_ptr<MessageBox> MakeSdlMessageBox() { return std::make_unique<SdlMessageBox>(); }

}  // namespace platform
