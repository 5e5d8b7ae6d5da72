#pragma once
#include <cstdint>

#include "core/Color.h"
#include "render/DrawState.h"
#include "core/Rect.h"

class Font;

// The small drawing state of a Graphics, saved and restored whole.
struct GraphicsState {
    float translateX = 0, translateY = 0;
    FRect clip;  // destination pixels, translation already applied
    DrawState drawState;
    Color color = Color::Black;
    Font* font = nullptr;
    bool colorizeImages = false;
    bool hasModulation = false;
    Color modulation;
    bool batching = false;
    int32_t batchLayer = 0;
    bool offscreenLayer = false;
    Rect layerRect;
};
