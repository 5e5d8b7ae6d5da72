#pragma once
// Gathers the warnings that scripts and the animation loader report through the script output
// sink, for as long as it lives; the sink it replaced comes back at the end. The loader reports
// from its own thread, hence the lock. For suites that link ui.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/StringUtil.h"
#include "ui/script/ScriptOutput.h"

class ScriptWarnings {
public:
    ScriptWarnings()
        : m_previous(SetScriptOutputSink([this](ScriptOutputKind kind, const std::wstring& text) {
              if (kind != ScriptOutputKind::kWarning) return;
              std::lock_guard<std::mutex> guard(m_lock);
              m_warnings.push_back(WideToNarrow(text));
          })) {}
    ~ScriptWarnings() { SetScriptOutputSink(std::move(m_previous)); }
    ScriptWarnings(const ScriptWarnings&) = delete;
    ScriptWarnings& operator=(const ScriptWarnings&) = delete;

    std::vector<std::string> Get() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_warnings;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_warnings;
    ScriptOutputSink m_previous;
};
