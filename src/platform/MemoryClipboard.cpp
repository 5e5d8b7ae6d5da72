#include <mutex>

#include "platform/Clipboard.h"

namespace platform {
namespace {

class MemoryClipboard final : public Clipboard {
public:
    void SetText(const std::string& text) override {
        std::lock_guard guard(m_lock);
        // The desktop's clipboard ends text at the first NUL; so does this one.
        m_text = text.substr(0, text.find('\0'));
    }
    std::string GetText() override {
        std::lock_guard guard(m_lock);
        return m_text;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};

}  // namespace

std::unique_ptr<Clipboard> MakeMemoryClipboard() { return std::make_unique<MemoryClipboard>(); }

}  // namespace platform
