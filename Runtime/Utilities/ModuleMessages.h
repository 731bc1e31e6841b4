#pragma once
// The engine messages that the animation, particle and physics modules send to scripts. The message
// system declares one descriptor for each of these at start-up (name, option bits, parameter type;
// none carries a parameter class name).
#include <cstddef>
#include <cstdint>

struct ModuleMessageDeclaration
{
    const char* name;
    int32_t options;            // bit 0: scripts may receive it; bit 2: not for disabled behaviours; bit 3: game-object mask bit
    const char* parameterType;  // name of the data's type; null when the message carries none
};

// The declarations in their declaration order; count receives their number.
const ModuleMessageDeclaration* GetModuleMessageDeclarations(size_t& count);
