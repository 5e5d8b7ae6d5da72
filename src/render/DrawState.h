#pragma once
#include <cstdint>

#include "core/Matrix4.h"
#include "render/DrawMode.h"

class ShaderProgram;

// What a draw sends to the device: the vertex layout and how many textures it reads.
enum class DrawKind { Untextured = 0, OneTexture = 1, TwoTextures = 2, Mesh = 3 };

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
