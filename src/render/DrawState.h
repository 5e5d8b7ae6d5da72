#pragma once
#include <cstdint>

#include "core/Matrix4.h"
#include "render/DrawMode.h"

class ShaderProgram;

// The per-draw render state handed to every drawing operation of a render target.
struct DrawState {
    DrawMode drawMode = DrawMode::Normal;
    int32_t stencilMode = 0;
    bool cull = false;
    bool wrap = false;
    ShaderProgram* shader = nullptr;
    bool hasMatrix = false;
    Matrix4 viewMatrix;  // meaningful only while hasMatrix is set

    DrawState() = default;
    DrawState(const DrawState& o) { *this = o; }
    DrawState& operator=(const DrawState& o) {
        drawMode = o.drawMode;
        stencilMode = o.stencilMode;
        cull = o.cull;
        wrap = o.wrap;
        shader = o.shader;
        hasMatrix = o.hasMatrix;
        if (o.hasMatrix) viewMatrix = o.viewMatrix;
        return *this;
    }
};
