/*
 * Splits shader source into identifiers, numbers and punctuation, each tagged with its line, and
 * closes the list with an End token. LexShader walks the text once with a single index: a round of
 * the loop consumes a blank, a comment or one token, or else sets error and returns false. A sign
 * is never part of a number, so -1 becomes two tokens.
 */
#include "platform/sw3d/ShaderLexer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform::sw3d {
namespace {

// Plain ASCII ranges do not depend on the locale, and a byte above 0x7F passes neither test.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string LineError(int line, const std::string& text) { return "line " + std::to_string(line) + ": " + text; }

// A character as an error names it: printable ones quoted, others by their byte value.
std::string Describe(char c) {
    // Where char is signed, byte 0xE9 would be negative and print as 0xFFFFFFE9 without this
    // conversion.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", u);
    return std::string("byte ") + hex;
}

// Two-character operators first, so that "<=" is never read as "<" then "=".
constexpr std::string_view kPairs[] = {"<=", ">=", "==", "!=", "+=", "-=", "*=", "/=", "&&", "||", "++", "--"};
// Some of these, such as [ and %, have no place in the subset; they still become tokens, which
// leaves refusing them to the reader of the list.
constexpr std::string_view kSingles = "+-*/=<>?:;,.(){}[]!&|^%~";

}  // namespace

// On failure tokens keeps what was read before the fault. error is written only on failure, so a
// success leaves its old text.
bool LexShader(std::string_view src, std::vector<ShaderToken>& tokens, std::string& error) {
    tokens.clear();
    int line = 1;
    size_t i = 0;
    const size_t n = src.size();
    while (i < n) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        // Skipping \r here means a \r\n pair counts as one line, through its \n.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        // Stops before the line break, so that the branch above counts it.
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            const int start = line;
            i += 2;
            while (i < n && !(src[i] == '*' && i + 1 < n && src[i + 1] == '/')) {
                if (src[i] == '\n') ++line;
                ++i;
            }
            if (i >= n) {
                error = LineError(start, "comment opened with /* is never closed");
                return false;
            }
            i += 2;
            continue;
        }
        if (c == '#') {
            error = LineError(line, "found '#'; preprocessor lines are not supported");
            return false;
        }
        if (IsLetter(c)) {
            size_t j = i;
            while (j < n && (IsLetter(src[j]) || IsDigit(src[j]))) ++j;
            tokens.push_back({ShaderTokenKind::Identifier, std::string(src.substr(i, j - i)), 0.0f, line});
            i = j;
            continue;
        }
        // A dot starts a number only before a digit: .5 is one, while the dot in c.rgb stays
        // punctuation.
        if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(src[i + 1]))) {
            // digits [. digits] [e [+-] digits] [f|h]; anything else glued on makes the number malformed.
            size_t j = i;
            while (j < n && IsDigit(src[j])) ++j;
            if (j < n && src[j] == '.') {
                ++j;
                while (j < n && IsDigit(src[j])) ++j;
            }
            if (j < n && (src[j] == 'e' || src[j] == 'E')) {
                // Looks ahead with k and moves j only when a digit follows. In 1e+ the e is
                // therefore left behind, and the glued-on check below rejects it as malformed.
                size_t k = j + 1;
                if (k < n && (src[k] == '+' || src[k] == '-')) ++k;
                if (k < n && IsDigit(src[k])) {
                    while (k < n && IsDigit(src[k])) ++k;
                    j = k;
                }
            }
            // The value ends before the suffix, because from_chars must stop exactly here: 1.5f is
            // converted as 1.5 but kept whole in text.
            const size_t end = j;
            if (j < n && (src[j] == 'f' || src[j] == 'F' || src[j] == 'h' || src[j] == 'H')) ++j;
            size_t k = j;
            while (k < n && (IsLetter(src[k]) || IsDigit(src[k]) || src[k] == '.')) ++k;
            const std::string text(src.substr(i, k - i));
            if (k != j) {
                error = LineError(line, "malformed number '" + text + "'");
                return false;
            }
            float value = 0.0f;
            const auto r = std::from_chars(src.data() + i, src.data() + end, value);
            // Catches what a float cannot hold, such as 1e50.
            if (r.ec != std::errc() || r.ptr != src.data() + end || !std::isfinite(value)) {
                error = LineError(line, "number '" + text + "' is out of range");
                return false;
            }
            tokens.push_back({ShaderTokenKind::Number, text, value, line});
            i = j;
            continue;
        }
        bool matched = false;
        // At the last character substr yields just one, which matches no pair.
        for (std::string_view p : kPairs)
            if (src.substr(i, 2) == p) {
                tokens.push_back({ShaderTokenKind::Punct, std::string(p), 0.0f, line});
                i += 2;
                matched = true;
                break;
            }
        if (matched) continue;
        if (kSingles.find(c) != std::string_view::npos) {
            tokens.push_back({ShaderTokenKind::Punct, std::string(1, c), 0.0f, line});
            ++i;
            continue;
        }
        error = LineError(line, "unexpected " + Describe(c));
        return false;
    }
    // Carries the last line, so an error about a missing token at the end still has a line to
    // name.
    tokens.push_back({ShaderTokenKind::End, "end of file", 0.0f, line});
    return true;
}

}  // namespace platform::sw3d
