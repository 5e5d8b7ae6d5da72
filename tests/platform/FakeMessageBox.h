#pragma once
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace platform {

// Answers every box with `answer` and remembers what was asked.
class FakeMessageBox final : public MessageBox {
public:
    int answer = 0;
    std::vector<std::wstring> titles;
    std::vector<std::wstring> texts;  // in the order asked
    std::vector<MessageBoxIcon> icons;
    std::vector<std::vector<std::wstring>> buttons;

    int Show(const std::wstring& title, const std::wstring& text, std::span<const std::wstring> choices, int,
             MessageBoxIcon icon) override {
        titles.push_back(title);
        texts.push_back(text);
        buttons.emplace_back(choices.begin(), choices.end());
        icons.push_back(icon);
        return answer;
    }
};

}  // namespace platform
