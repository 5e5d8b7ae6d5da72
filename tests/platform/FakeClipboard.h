/*
 * Keeps clipboard text in a public string that a test can preset or read directly.
 */
#pragma once
#include <string>

#include "platform/Clipboard.h"

namespace platform {

class FakeClipboard final : public Clipboard {
public:
    std::string text;
    void SetText(const std::string& t) override { text = t; }
    std::string GetText() override { return text; }
};

}  // namespace platform
