/*
 * Checks the translation of SDL key codes to Windows virtual key codes, one table row per test;
 * Scan builds the codes of keys that have no character.
 */
#include <gtest/gtest.h>

#include "platform/KeyMap.h"
#include "platform/Messages.h"

namespace {

using namespace platform;

// SDL key codes by their public values: printable keys are their character, the others are
// their scan code with bit 30 set.
constexpr int32_t Scan(int code) { return (1 << 30) | code; }

struct KeyCase {
    const char* name;
    int32_t sdl;
    int vk;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Several keys may share one result: both Enter keys give VK_RETURN, and a left or right modifier
// gives the plain one. Letters arrive in lower case and leave as capitals. A code with no
// counterpart gives 0. Scan(88), for example, is 0x40000000 | 88 = 0x40000058.
const KeyCase kKeyCases[] = {
    {"letter_a", 'a', 'A'},
    {"letter_z", 'z', 'Z'},
    {"digit_1", '1', '1'},
    {"enter", '\r', VK_RETURN},
    {"keypad_enter", Scan(88), VK_RETURN},
    {"backspace", '\b', VK_BACK},
    {"escape", 27, VK_ESCAPE},
    {"space", ' ', VK_SPACE},
    {"delete", 127, VK_DELETE},
    {"f1", Scan(58), VK_F1},
    {"f4", Scan(61), VK_F4},
    {"f12", Scan(69), VK_F12},
    {"left", Scan(80), VK_LEFT},
    {"home", Scan(74), VK_HOME},
    {"left_ctrl", Scan(224), VK_CONTROL},
    {"right_shift", Scan(229), VK_SHIFT},
    {"right_alt", Scan(230), VK_MENU},
    {"keypad_7", Scan(95), VK_NUMPAD0 + 7},
    {"keypad_0", Scan(98), VK_NUMPAD0},
    {"semicolon", ';', VK_OEM_1},
    {"unknown_media_key", Scan(261), 0},
    {"unknown_character", 0xE9, 0},
};

class KeyMapTest : public testing::TestWithParam<KeyCase> {};
TEST_P(KeyMapTest, Maps) { EXPECT_EQ(VirtualKeyFromSdlKeycode(GetParam().sdl), GetParam().vk); }
INSTANTIATE_TEST_SUITE_P(Cases, KeyMapTest, testing::ValuesIn(kKeyCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
