/*
 * Resets and serializes the radius and arc settings, and draws random numbers four lanes at a
 * time. Both settings go through one shared field routine and differ in the clamp function they
 * hand it. The draws are layered: the stepped draw calls the 0-to-1 draw, which calls the raw
 * step, so a call at any level advances the generator once. Adding, dropping or reordering calls
 * therefore changes every later draw from that generator.
 */
#include "Modules/ParticleSystem/ParticleModules/ShapeMultiModeParameter.h"

#include <cmath>

#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

MultiModeParameter::MultiModeParameter(MemLabelId label, float defaultValue) : value(defaultValue), speed(label)
{
    speed.Reset(kMinMaxCurveScalar, 1.0f);
}

// Sets mode and spread explicitly, because a reused object may hold loaded values that the member
// initialisers no longer cover.
void MultiModeParameter::ResetTo(float defaultValue)
{
    value = defaultValue;
    mode = kModeRandom;
    spread = 0.0f;
    speed.Reset(kMinMaxCurveScalar, 1.0f);
}

template<class TransferFunction>
void MultiModeParameter::TransferFields(TransferFunction& transfer, float (*clampValue)(float))
{
    TransferAndClamp(value, "value", transfer, clampValue);
    TransferModeInt(mode, "mode", transfer);
    TransferClamped01Float(spread, "spread", transfer);
    TransferMinMaxCurveField(speed, "speed", transfer);
}

float RadiusParameter::ClampValue(float v) { return ClampAtLeast001Float(v); }
float ArcParameter::ClampValue(float v) { return ClampFloatRange(v, 360.0f); }

template<class TransferFunction>
void RadiusParameter::Transfer(TransferFunction& transfer)
{
    TransferFields(transfer, &RadiusParameter::ClampValue);
}

template<class TransferFunction>
void ArcParameter::Transfer(TransferFunction& transfer)
{
    TransferFields(transfer, &ArcParameter::ClampValue);
}

// The Transfer bodies are defined here and not in the header, so the versions other sources link
// against must be instantiated here.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(RadiusParameter)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(ArcParameter)

// ---- four-lane draws ------------------------------------------------------------------------------

void ShapeRandomStep4(RandomX4& random, uint32_t out[4]) { random.Next(out); }

void ShapeRandom01x4(RandomX4& random, float out[4])
{
    uint32_t bits[4];
    ShapeRandomStep4(random, bits);
    for (int k = 0; k < 4; ++k)
        out[k] = ParticleRandomBitsTo01(bits[k]);
}

void RandomStepped4(RandomX4& random, const float range[4], const float step[4], float out[4])
{
    float u[4];
    ShapeRandom01x4(random, u);
    // Negated so that a NaN step also takes the unstepped path. Past this test each lane divides
    // by its own step, so all four must be non-zero.
    if (!(step[0] > 0.0f))
    {
        for (int k = 0; k < 4; ++k)
            out[k] = range[k] * u[k];
        return;
    }
    for (int k = 0; k < 4; ++k)
    {
        const float s = step[k];
        // The number of steps that start below the range: r / s rounded up.
        const float ratio = range[k] / s;
        const float whole = std::trunc(ratio);
        const float steps = ratio > whole ? whole + 1.0f : whole;
        // Stretching the range to whole steps makes each step equally likely. Range 1 and step 0.3
        // give ratio 3.33, steps 4 and m 1.2; u = 0.9 then picks floor(3.6) = 3, a position of
        // 0.9.
        const float m = s * steps;
        // A range of 0 gives steps 0 and picked 0; the steps >= 1 test below keeps that from
        // becoming -1.
        float picked = std::floor(m * u[k] / s);
        // u reaches exactly 1 once in 2^23 draws; that draw takes the last step below the range
        // instead of the range's end.
        if (picked >= steps && steps >= 1.0f)
            picked = steps - 1.0f;
        out[k] = s * picked;
    }
}
