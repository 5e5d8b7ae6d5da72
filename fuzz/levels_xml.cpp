// The level reader over arbitrary bytes, from an empty table each time, against a small item
// catalogue whose employee type lists one style. Whatever it read, the writer's text must read
// back to the same text: a saved profile must survive any number of saves unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/StringUtil.h"
#include "fuzz/FuzzSupport.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/ItemStats.h"

namespace {

// As a profile is saved: UTF-8 with a signature, the levels inside a root element.
std::string Written(LevelStats& levels) {
    std::string text;
    levels.WriteLevels(text, "\t");
    return "\xEF\xBB\xBF<levels>\n" + text + "</levels>\n";
}

void Fail(const char* what, const std::string& first, const std::string& second) {
    std::fprintf(stderr, "levels_xml: %s\n--- first\n%s\n--- second\n%s\n", what, first.c_str(), second.c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceParserErrors();
    static CorvaneItemStats items;
    static const bool ready = [] {
        const std::string path = fuzz::ScratchFile("items.xml");
        fuzz::WriteBytes(path, "<items><employee><person type=\"clerk\"><style name=\"tone\" range=\"3\"/></person>"
                               "</employee><customer><person type=\"shopper\"/></customer></items>");
        items.ParseFile(path);
        return true;
    }();
    (void)ready;
    gItemStats = &items;

    const std::string path = fuzz::ScratchFile("levels.xml");
    fuzz::WriteBytes(path, data, size);
    CorvaneLevelStats levels;
    levels.ParseFile(path);
    const std::string first = Written(levels);

    fuzz::WriteBytes(path, first);
    CorvaneLevelStats again;
    if (!again.ParseFile(path)) Fail("the written text does not read", first, "");
    const std::string second = Written(again);
    if (second != first) Fail("writing what was read changed the text", first, second);

    CorvaneLevelStats copy;
    copy.CopyFrom(again);
    const std::string copied = Written(copy);
    if (copied != first) Fail("a copy writes differently", first, copied);
    return 0;
}
