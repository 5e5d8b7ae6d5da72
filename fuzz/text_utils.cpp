// Number readers, the entity decoder and the content formatter over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/StringUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string narrow(reinterpret_cast<const char*>(data), size);
    std::wstring wide = NarrowToWide(narrow);

    int i = 0;
    float f = 0;
    double d = 0;
    unsigned u = 0;
    ParseIntWide(wide, i);
    ParseIntNarrow(narrow, i);
    ParseFloatWide(wide, f);
    ParseDoubleWide(wide, d);
    ParseHexNarrow(narrow, u);
    (void)StringToFloat(wide);

    std::wstring decoded = DecodeXmlEntities(wide);
    // XML cannot carry a NUL or a lone surrogate: the encoder writes U+FFFD for them. All else
    // comes back as it was.
    std::wstring kept = wide;
    for (wchar_t& c : kept) {
        const auto code = static_cast<uint32_t>(c);
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0xFFFF) c = static_cast<wchar_t>(0xFFFD);
    }
    if (DecodeXmlEntities(EncodeXmlEntities(wide)) != kept) __builtin_trap();
    (void)WideToNarrow(decoded);

    std::vector<FormatArg> args = {int64_t{-7}, 3.5, std::wstring(L"text"), int64_t{1} << 40};
    (void)SafeFormat(wide, args);
    return 0;
}
