/*
 * Answers a message box without asking anyone: the title, text and chosen button go out as one
 * line to a given stream, and the default button is returned at once.
 */
#include <mutex>

#include "platform/MessageBox.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

class StderrMessageBox final : public MessageBox {
public:
    explicit StderrMessageBox(std::FILE* out) : m_out(out) {}

    int Show(const std::wstring& title, const std::wstring& text, std::span<const std::wstring> buttons,
             int defaultButton, MessageBoxIcon) override {
        const int answer = ClampButton(defaultButton, buttons.size());
        // With no buttons there is nothing to index, so the line shows "OK".
        const std::string button = buttons.empty() ? "OK" : WideToUtf8(buttons[static_cast<size_t>(answer)]);
        const std::string line = WideToUtf8(title) + ": " + WideToUtf8(text) + " [" + button + "]\n";
        // Boxes may come from several threads; their lines must not interleave.
        static std::mutex lock;
        // The line is already built, so only writing and flushing are serialized; being static,
        // the mutex covers every instance.
        std::lock_guard guard(lock);
        std::fputs(line.c_str(), m_out);
        std::fflush(m_out);
        return answer;
    }

private:
    // Borrowed and never closed here, so the stream must outlive the box.
    std::FILE* m_out;
};

}  // namespace

std::unique_ptr<MessageBox> MakeStderrMessageBox(std::FILE* out) { return std::make_unique<StderrMessageBox>(out); }

}  // namespace platform
