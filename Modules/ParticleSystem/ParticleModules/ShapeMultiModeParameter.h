#pragma once
// Where on a circle or line a new particle starts: the shape module's "radius" (a distance) and "arc"
// (an angle in degrees) each hold a value, a mode (0 random, 1 loop, 2 ping-pong, 3 burst spread), a
// spread that snaps positions to steps of that fraction of the range, and the speed of the moving
// modes. Both are stored as "MultiModeParameter"; they differ only in the range of the value. Also
// the four-lane random draws every shape takes from the module's generator.
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/Memory/MemoryLabels.h"

struct RandomX4;

class MultiModeParameter
{
public:
    float value;
    int32_t mode = 0;     // 0..3
    float spread = 0.0f;  // 0..1; 0 for no steps
    MinMaxCurve speed;    // phase growth per second of the moving modes

    static constexpr int32_t kModeRandom = 0;
    static constexpr int32_t kModeLoop = 1;
    static constexpr int32_t kModePingPong = 2;
    static constexpr int32_t kModeBurstSpread = 3;

    MultiModeParameter(MemLabelId label, float defaultValue);

    static const char* GetTypeString() { return "MultiModeParameter"; }

protected:
    // The value, mode 0, spread 0, speed the constant 1.
    void ResetTo(float defaultValue);

    // "value", "mode", "spread" (each clamped right after it), then "speed" and the curve's optimised
    // form rebuilt, also when a safe read finds no "speed".
    template<class TransferFunction>
    void TransferFields(TransferFunction& transfer, float (*clampValue)(float));
};

// "radius": the value at least 0.01, default 1.
class RadiusParameter final : public MultiModeParameter
{
public:
    explicit RadiusParameter(MemLabelId label) : MultiModeParameter(label, 1.0f) {}
    void Reset() { ResetTo(1.0f); }
    static float ClampValue(float v);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// "arc": the value within 0..360 degrees, default 360.
class ArcParameter final : public MultiModeParameter
{
public:
    explicit ArcParameter(MemLabelId label) : MultiModeParameter(label, 360.0f) {}
    void Reset() { ResetTo(360.0f); }
    static float ClampValue(float v);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One xorshift128 step of all four lanes; out[k] is lane k's new w.
void ShapeRandomStep4(RandomX4& random, uint32_t out[4]);
// One step, each lane's low 23 bits turned into a value in [0, 1] (all bits set give exactly 1).
void ShapeRandom01x4(RandomX4& random, float out[4]);

// The random-mode position within [0, range) of four lanes, one generator step. With a step above 0
// (lane 0 decides) the results are multiples of the step below the range; otherwise range × u.
void RandomStepped4(RandomX4& random, const float range[4], const float step[4], float out[4]);
