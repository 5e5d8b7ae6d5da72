// The "items.xml" reader over arbitrary bytes, from an empty catalogue each time: records, groups,
// footprints, doors, styles, layers and slots, then every record asked for its fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gamedata/ItemStats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceParserErrors();
    const std::string path = fuzz::ScratchFile("items.xml");
    fuzz::WriteBytes(path, data, size);
    CorvaneItemStats items;
    items.ParseFile(path);
    for (const auto& [type, record] : items.GetTypes()) {
        for (const wchar_t* name : {L"type", L"category", L"image", L"width", L"height", L"auto_flip_x", L"path_speed",
                                    L"doors", L"orientations", L"range", L"style", L"layers"})
            (void)record->GetProperty(name).ToString();
    }
    return 0;
}
