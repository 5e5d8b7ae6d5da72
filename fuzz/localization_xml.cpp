// The "localization.xml" reader of the game over arbitrary bytes: the texts and the people lists,
// from empty tables each time, then a draw of a type and a name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gamedata/CorvaneLocalization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceParserErrors();
    const std::string path = fuzz::ScratchFile("localization.xml");
    fuzz::WriteBytes(path, data, size);
    CorvaneLocalization texts;  // its end empties the texts
    texts.ParseFile(path);
    (void)texts.GetRandomPersonName(texts.GetRandomPeopleType());
    return 0;
}
