#pragma once
#include <string>
#include <string_view>
#include <vector>

// Splits shader text into tokens for the parser. Comments vanish; anything the subset has no use for
// (a preprocessor line, a stray character) becomes an error at its line.
namespace platform::sw3d {

enum class ShaderTokenKind { Identifier, Number, Punct, End };

struct ShaderToken {
    ShaderTokenKind kind;
    std::string text;  // as written; for End "end of file"
    float value = 0.0f;  // Number
    int line = 1;
};

// Fills tokens (ending with End) and returns true, or sets error ("line N: ...") and returns false.
[[nodiscard]] bool LexShader(std::string_view source, std::vector<ShaderToken>& tokens, std::string& error);

}  // namespace platform::sw3d
