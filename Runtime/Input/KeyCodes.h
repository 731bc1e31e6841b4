#pragma once
// Key codes 0 to 669 and their names: keyboard keys, the mouse buttons (323 to 329), the buttons of
// any joystick (330 to 349) and of joysticks 1 to 16 (350 + 20 (joystick - 1) + button). Names are
// case-sensitive; codes without a key have the empty name.
#include <cstdint>

enum
{
    kKeyCodeCount = 670,
    kKeyMouse0 = 323,
    kKeyJoystickButton0 = 330,
    kKeyJoystick1Button0 = 350,
};

// The name of a code; "" for a code without a name and for a code outside 0..669.
const char* KeyCodeToString(int32_t code);
// The code of a name; 0 (no key) for the empty name and for a name that no key has.
int32_t StringToKeyCode(const char* name);
