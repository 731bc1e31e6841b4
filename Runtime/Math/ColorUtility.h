#pragma once
// Colour operations: the project's colour space, black-body colours and colour strings.
#include <cstdint>
#include <string_view>

#include "Runtime/Math/Color.h"

enum ColorSpace
{
    kUninitializedColorSpace = -1, // no player settings loaded
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

// The active colour space of the player settings (read through the math service record), or -1
// while no player settings exist.
int32_t GetActiveColorSpace();

// The colour of a black body at the given temperature (clamped to 1000..40000 K); alpha 1.
ColorRGBAf ColorTemperatureToRGB(float kelvin);

// Parses "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a colour name (ASCII case ignored). out is set
// to opaque white first and keeps it when the string is not a colour.
[[nodiscard]] bool ParseHtmlColor(std::string_view text, ColorRGBA32* out);
