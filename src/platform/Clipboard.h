#pragma once
#include <memory>
#include <string>

namespace platform {

// The desktop's clipboard, text only, UTF-8.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual std::string GetText() = 0;  // empty when the clipboard holds no text
};

// SDL's clipboard; without a video driver, one that lives inside the process.
std::unique_ptr<Clipboard> MakeClipboard();
std::unique_ptr<Clipboard> MakeMemoryClipboard();

}  // namespace platform
