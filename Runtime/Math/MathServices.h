#pragma once
// What the math library needs from the layers above it: the player settings' colour space and the
// particle code's faster gradient evaluation. Each provider fills its members once at start-up (copy
// the current record, set the members, install it); tests install doubles the same way.
#include <cstdint>

class Gradient;
struct ColorRGBA32;

// Answers false while the settings manager is missing and otherwise writes the settings' active
// colour space.
typedef bool (*ActiveColorSpaceReader)(int32_t* outColorSpace);
// Colours of a gradient at four times in [0, 1], packed 8 bits per channel.
typedef void (*GradientEvaluate4Function)(const Gradient& gradient, const float times[4], ColorRGBA32 colors[4]);

struct MathServices
{
    // The player settings. Null: no player settings exist and GetActiveColorSpace answers -1.
    // Filled by VeltoSettings.
    ActiveColorSpaceReader activeColorSpaceReader = nullptr;
    // The particle code's evaluation of four gradient samples. Null: the built-in GradientEvaluate4.
    // Filled by VeltoParticleSystem.
    GradientEvaluate4Function gradientEvaluate4 = nullptr;
};

const MathServices& GetMathServices();
// Replaces the whole record.
void InstallMathServices(const MathServices& services);
// Back to the defaults (all null).
void ResetMathServices();
