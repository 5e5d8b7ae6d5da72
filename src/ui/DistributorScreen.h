#pragma once
#include <string>

#include "ui/Widget.h"

class StartupSequence;

// A splash screen showing one image; it ends by itself and asks for the next one. Without the
// image there is nothing to show, so it ends at its first tick.
class DistributorScreen : public Widget {
public:
    static constexpr int kShowTicks = 100;

    DistributorScreen(StartupSequence& sequence, const std::wstring& imageName, bool hasImage = false)
        : m_sequence(sequence), m_imageName(imageName), m_hasImage(hasImage) {}
    void Update() override;
    const std::wstring& GetImageName() const { return m_imageName; }

private:
    StartupSequence& m_sequence;
    std::wstring m_imageName;
    bool m_hasImage;
    int m_ticks = 0;
    bool m_done = false;
};
