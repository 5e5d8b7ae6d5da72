/*
 * Converts text between UTF-8 bytes and wide strings, one wchar_t for each code point. Decoding
 * checks a whole sequence before it accepts it and otherwise falls back to a single byte, so bad
 * input never stops it. Encoding is done by AppendUtf8, which WideToUtf8 calls on an empty buffer.
 */
#include "platform/Utf8.h"

namespace platform {

std::wstring Utf8ToWide(const std::string& text) {
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow: 0xE2 gives 2. ASCII, stray continuation bytes
        // and 0xF8 upward give 0 and take the one-byte path below.
        const int extra = b0 >= 0xF8 ? 0 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
        char32_t c = b0;
        bool valid = extra > 0 && i + extra < text.size();
        if (valid) {
            // With E2 82 AC the mask 0x3F >> 2 keeps 2 of the lead, and two steps of six bits give
            // 0x20AC.
            c = b0 & (0x3F >> extra);
            for (int k = 1; k <= extra && valid; ++k) {
                const auto b = static_cast<unsigned char>(text[i + k]);
                valid = (b & 0xC0) == 0x80;
                c = (c << 6) | (b & 0x3F);
            }
            // Overlong forms, surrogates and values past the last code point are not characters.
            valid = valid && c >= kMin[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        }
        if (valid) {
            out.push_back(static_cast<wchar_t>(c));
            i += 1 + extra;
        } else {
            out.push_back(static_cast<wchar_t>(b0));
            // Only one byte is skipped, so a valid character right after a broken lead is still
            // found.
            ++i;
        }
    }
    return out;
}

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    AppendUtf8(out, text);
    return out;
}

void AppendUtf8(std::string& out, std::wstring_view text) {
    for (wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back('?');
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back('?');
        }
    }
}

}  // namespace platform
