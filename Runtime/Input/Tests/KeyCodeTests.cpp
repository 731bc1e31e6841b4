// The key-code table: names by code, codes by name.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/Input/KeyCodes.h"

// Samples the edges of the named ranges, where a table shifted by one entry would show. A code
// without a name, even -1 or 670, must give an empty string and not null, since EXPECT_STREQ tells
// the two apart.
TEST(KeyCodes, NamesFollowTheTableRules)
{
    // Numbered joysticks take 20 codes each from 350: joystick 2 button 0 is 350 + 20 = 370, and
    // joystick 16 button 19 is 350 + 15 * 20 + 19 = 669.
    const struct
    {
        int32_t code;
        const char* name;
    } kCases[] = {
        {0, ""}, {7, ""}, {8, "backspace"}, {13, "return"}, {32, "space"}, {33, "!"}, {37, ""}, {48, "0"},
        {64, "@"}, {65, ""}, {90, ""}, {91, "["}, {96, "`"}, {97, "a"}, {122, "z"}, {123, ""}, {127, "delete"},
        {159, ""}, {160, "world 0"}, {255, "world 95"}, {256, "[0]"}, {265, "[9]"}, {266, "[.]"}, {270, "[+]"},
        {271, "enter"}, {272, "equals"}, {276, "left"}, {281, "page down"}, {282, "f1"}, {296, "f15"}, {297, ""},
        {299, ""}, {300, "numlock"}, {306, "left ctrl"}, {322, "undo"}, {323, "mouse 0"}, {329, "mouse 6"},
        {330, "joystick button 0"}, {349, "joystick button 19"}, {350, "joystick 1 button 0"},
        {369, "joystick 1 button 19"}, {370, "joystick 2 button 0"}, {669, "joystick 16 button 19"},
        {670, ""}, {-1, ""},
    };
    for (const auto& c : kCases)
        EXPECT_STREQ(KeyCodeToString(c.code), c.name) << "code " << c.code;
}

// Also proves the names unique, because two codes sharing a name could not both be found again.
// Unnamed codes are skipped, as the empty name leads to 0.
TEST(KeyCodes, EveryNameLeadsBackToItsCode)
{
    int named = 0;
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyCodeToString(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_EQ(StringToKeyCode(name.c_str()), code) << name;
    }
    // 8 control keys, 63 printable characters, 96 world keys, 26 keypad to page down, 15 function
    // keys, 23 modifier and system keys, 7 mouse buttons and 340 joystick buttons.
    EXPECT_EQ(named, 8 + 63 + 96 + 26 + 15 + 23 + 7 + 340);
}

TEST(KeyCodes, UnknownAndEmptyNamesAreNoKey)
{
    // 0 is the answer for no match, null included. A match needs the whole name, so a trailing
    // blank is enough to fail.
    EXPECT_EQ(StringToKeyCode(""), 0);
    EXPECT_EQ(StringToKeyCode("Space"), 0) << "names are case-sensitive";
    EXPECT_EQ(StringToKeyCode("left"), 276);
    EXPECT_EQ(StringToKeyCode("joystick 17 button 0"), 0);
    EXPECT_EQ(StringToKeyCode("left "), 0);
    EXPECT_EQ(StringToKeyCode(nullptr), 0);
}
