#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sw3d/ShaderCode.h"

// The front end of the shader compiler: reads the source, checks it against the subset and turns
// the requested entry point into ShaderCode. ShaderCompiler.h describes the subset.
namespace platform::sw3d {

enum class ShaderStage { Pixel, Vertex };

// A global constant the entry reads.
struct ShaderConstantInfo {
    std::string name;
    int rows = 1, columns = 1;     // float 1 x 1, floatN 1 x N, float4x4 4 x 4
    std::vector<float> defaults;  // rows x columns, row by row
    int reg = 0;                  // first register; each row takes one
};

struct ParsedShader {
    ShaderCode code;
    std::vector<ShaderConstantInfo> constants;  // in declaration order
};

// True with the entry's code, or false with error set to "line N: ..." (or a text without a line
// where no line is to blame).
[[nodiscard]] bool ParseShader(std::string_view source, std::string_view entry, ParsedShader& out, std::string& error);

// The stage an entry name stands for: "PS" pixel, "VS" vertex; false for any other name.
bool ShaderStageOf(std::string_view entry, ShaderStage& stage);

}  // namespace platform::sw3d
