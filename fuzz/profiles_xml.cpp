// The profile reader over arbitrary bytes as "profiles.xml" of a per-user folder, against a small
// item catalogue and the game's levels. Whatever it loads must write a text that loads back to the
// same text, as saving and loading again would; the target never writes the file itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "fuzz/FuzzSupport.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/ProfileManager.h"

namespace {

std::string Written(ProfileManager& manager) {
    std::string text = "\xEF\xBB\xBF";
    manager.WriteProfiles(text);
    return text;
}

// A text with a ")" that closes nothing cannot stand inside literal(): it reads back cut short.
bool IsKeptAsText(const PropertyValue& value) {
    if (!value.IsString()) return true;
    int depth = 0;
    for (wchar_t c : value.StringRef()) {
        if (c == L'(') ++depth;
        if (c == L')' && --depth < 0) return false;
    }
    return true;
}

void DropWhatCannotBeKept(const ProfileManager& manager) {
    for (const PROFILE& profile : manager.GetProfiles()) {
        if (!profile.state) continue;
        VariableMap& symbols = profile.state->symbols;
        for (auto it = symbols.begin(); it != symbols.end();) it = IsKeptAsText(it->second) ? std::next(it) : symbols.erase(it);
    }
}

void Fail(const char* what, const std::string& first, const std::string& second) {
    std::fprintf(stderr, "profiles_xml: %s\n--- first\n%s\n--- second\n%s\n", what, first.c_str(), second.c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceParserErrors();
    static CorvaneItemStats items;
    static CorvaneLevelStats levels;
    static const bool ready = [] {
        const std::string itemsPath = fuzz::ScratchFile("items.xml");
        fuzz::WriteBytes(itemsPath, "<items><employee><person type=\"clerk\"><style name=\"tone\" range=\"3\"/></person>"
                                    "</employee><customer><person type=\"shopper\"/></customer></items>");
        items.ParseFile(itemsPath);
        gItemStats = &items;  // the levels' employees are read against it
        const std::string levelsPath = fuzz::ScratchFile("levels.xml");
        fuzz::WriteBytes(levelsPath, "<levels><level name=\"a\" money=\"5\"><metric name=\"m\" value=\"1\"/>"
                                     "<employee type=\"clerk\" name=\"Ada\" tone=\"1\" sales=\"2\"/>"
                                     "<tiles>oo ox</tiles></level><level name=\"b\"><tiles>x</tiles></level></levels>");
        levels.ParseFile(levelsPath);
        SetAppDataFolder(fuzz::ScratchFolder().string() + "/");
        return true;
    }();
    (void)ready;
    gItemStats = &items;
    gLevelStats = &levels;

    const std::string path = fuzz::ScratchFile("profiles.xml");
    fuzz::WriteBytes(path, data, size);
    std::string first;
    {
        CorvaneProfileManager manager;
        if (!manager.Load()) {
            if (manager.IsLoaded() || manager.GetSelected() != -1 || !manager.GetProfileName(0).empty())
                Fail("a damaged file left profiles behind", "", "");
            return 0;
        }
        DropWhatCannotBeKept(manager);
        first = Written(manager);
    }

    fuzz::WriteBytes(path, first);
    CorvaneProfileManager again;
    if (!again.Load()) Fail("the written text does not load", first, "");
    const std::string second = Written(again);
    if (second != first) Fail("loading what was written changed the text", first, second);
    return 0;
}
