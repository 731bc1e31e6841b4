/*
 * Translates between key codes and key names through one table, built on first use and only read
 * afterwards. A code indexes its name directly. A name is found by binary search over the named
 * codes, which the constructor sorts by name. Both public functions reach the table through
 * KeyNames(), so they agree on every name.
 */
#include "Runtime/Input/KeyCodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    // The name table and, for the lookup by name, the named codes sorted by name. Built once on first
    // use; it holds no allocated memory.
    struct KeyNameTable
    {
        // The longest name, "joystick 16 button 19", takes 21 characters and its terminator, so 24
        // bytes hold every name.
        char names[kKeyCodeCount][24] = {};
        int16_t sorted[kKeyCodeCount] = {};
        int sortedCount = 0;

        void Set(int code, const char* name)
        {
            // A name that does not fit would be cut to 23 characters, leaving room for the
            // terminator.
            const size_t length = std::min(std::strlen(name), sizeof(names[code]) - 1);
            std::memcpy(names[code], name, length);
            names[code][length] = 0;
        }

        KeyNameTable()
        {
            static const struct
            {
                int code;
                const char* name;
            } kNamed[] = {
                {8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"},
                {32, "space"}, {127, "delete"}, {266, "[.]"}, {267, "[/]"}, {268, "[*]"}, {269, "[-]"},
                {270, "[+]"}, {271, "enter"}, {272, "equals"}, {273, "up"}, {274, "down"}, {275, "right"},
                {276, "left"}, {277, "insert"}, {278, "home"}, {279, "end"}, {280, "page up"},
                {281, "page down"}, {300, "numlock"}, {301, "caps lock"}, {302, "scroll lock"},
                {303, "right shift"}, {304, "left shift"}, {305, "right ctrl"}, {306, "left ctrl"},
                {307, "right alt"}, {308, "left alt"}, {309, "right cmd"}, {310, "left cmd"},
                {311, "left super"}, {312, "right super"}, {313, "alt gr"}, {314, "compose"}, {315, "help"},
                {316, "print screen"}, {317, "sys req"}, {318, "break"}, {319, "menu"}, {320, "power"},
                {321, "euro"}, {322, "undo"},
            };
            for (const auto& entry : kNamed)
                Set(entry.code, entry.name);
            for (int code = 33; code <= 96; ++code)
            {
                // Code 37 and the capitals 65 to 90 stay unnamed. Letters are named at 97 to 122,
                // so "a" gives 97 and "A" gives 0.
                if (code == 37 || (code > 64 && code < 91))
                    continue;
                const char text[2] = {char(code), 0};
                Set(code, text);
            }
            for (int code = 97; code <= 122; ++code)
            {
                const char text[2] = {char(code), 0};
                Set(code, text);
            }
            char text[32];
            for (int n = 0; n < 96; ++n)
            {
                std::snprintf(text, sizeof(text), "world %d", n);
                Set(160 + n, text);
            }
            for (int n = 0; n < 10; ++n)
            {
                std::snprintf(text, sizeof(text), "[%d]", n);
                Set(256 + n, text);
            }
            for (int n = 1; n <= 15; ++n)
            {
                std::snprintf(text, sizeof(text), "f%d", n);
                // Counting starts at 1: f1 is 282 and f15 is 296, just below "numlock" at 300.
                Set(281 + n, text);
            }
            for (int n = 0; n < 7; ++n)
            {
                std::snprintf(text, sizeof(text), "mouse %d", n);
                Set(kKeyMouse0 + n, text);
            }
            for (int button = 0; button < 20; ++button)
            {
                std::snprintf(text, sizeof(text), "joystick button %d", button);
                Set(kKeyJoystickButton0 + button, text);
                for (int joystick = 1; joystick <= 16; ++joystick)
                {
                    std::snprintf(text, sizeof(text), "joystick %d button %d", joystick, button);
                    // Twenty codes per joystick: joystick 16 button 19 is 350 + 300 + 19 = 669,
                    // the last code of the table.
                    Set(kKeyJoystick1Button0 + 20 * (joystick - 1) + button, text);
                }
            }

            for (int code = 0; code < kKeyCodeCount; ++code)
            {
                // Unnamed codes stay out of the search list, which would otherwise start with a
                // run of equal empty names.
                if (names[code][0] != 0)
                    sorted[sortedCount++] = int16_t(code);
            }
            // The order must be the strcmp order that StringToKeyCode searches by, or the binary
            // search would miss names.
            std::sort(sorted, sorted + sortedCount, [this](int16_t a, int16_t b) { return std::strcmp(names[a], names[b]) < 0; });
        }
    };

    const KeyNameTable& KeyNames()
    {
        // A function-local static is constructed on the first call, and the language makes that
        // initialisation happen once even with several threads.
        static const KeyNameTable table;
        return table;
    }
}

const char* KeyCodeToString(int32_t code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return "";
    return KeyNames().names[code];
}

int32_t StringToKeyCode(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    const KeyNameTable& table = KeyNames();
    const int16_t* end = table.sorted + table.sortedCount;
    const int16_t* found = std::lower_bound(table.sorted, end, name,
                                            [&table](int16_t code, const char* key) { return std::strcmp(table.names[code], key) < 0; });
    // lower_bound gives the first name not less than the key, which may be a different name or the
    // end, so equality is checked here.
    if (found != end && std::strcmp(table.names[*found], name) == 0)
        return *found;
    return 0;
}
