#pragma once

class Slider;

// What a slider tells its listener, with empty defaults; the value lies in [0, 1].
class SliderListener {
public:
    virtual ~SliderListener() = default;
    virtual void OnSliderChanged(Slider* slider, double value) {}
    virtual void OnSliderReleased(Slider* slider, double value) {}
};
