#pragma once
#include "render/DrawMode.h"

class ShaderProgram;

// The blend shaders of an application by draw mode. The game application keeps them and loads them
// again after every device initialisation; the frame's device host answers the device layer from it.
class BlendShaderTable {
public:
    virtual ShaderProgram* BlendShader(DrawMode mode) const = 0;

protected:
    ~BlendShaderTable() = default;
};
