// The "game.xml" reader over arbitrary bytes, from empty clothing and outfit tables each time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/GlobalValues.h"
#include "fuzz/FuzzSupport.h"
#include "gamedata/GameStats.h"

// Parses the input from a scratch file, then walks whatever tables result; parse success is not
// checked, so malformed input is no failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Set once per process, before the first parse.
    static const bool ready = (gGlobalValues.Set(L"clothing_unlock_cost_multiplier", PropertyValue(2.5f)), true);
    (void)ready;
    fuzz::SilenceParserErrors();
    const std::string path = fuzz::ScratchFile("game.xml");
    fuzz::WriteBytes(path, data, size);
    GameStats game;
    game.ParseFile(path);
    for (const auto& [name, clothing] : game.GetClothingTable()) (void)clothing->GetUnlockCost();
    for (const auto& [name, outfit] : game.GetOutfitTable()) {
        // Even a damaged file must leave exactly three pieces per outfit; two would trap.
        if (outfit->clothing.size() != 3) __builtin_trap();
    }
    return 0;
}
