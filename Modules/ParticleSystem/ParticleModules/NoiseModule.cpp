/*
 * Holds the noise settings' defaults, their stored form and their access by numbered key. Reset
 * gives each setting its starting value, Transfer passes the settings through a transfer object
 * and clamps most of them, and the bindings read or write single values of a system's module.
 * Transfer and the bindings share the clamp helpers for the plain numbers, so both routes keep the
 * same ranges. The key numbers tie together the path table, the enum and the curve lookup, which
 * have to change as one.
 */
#include "Modules/ParticleSystem/ParticleModules/NoiseModule.h"

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    constexpr float kNoiseMinFrequency = 0.0001f;
    constexpr float kNoiseMaxFrequency = 100000.0f;

    // The ranges of the module's numbers; NaN goes to the lower bound.
    inline float NoiseClampFloat(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }
    // The lower bound keeps the frequency above zero: 0 or a negative value becomes 0.0001.
    inline float NoiseClampFrequency(float v) { return NoiseClampFloat(v, kNoiseMinFrequency, kNoiseMaxFrequency); }
    inline float NoiseClampOctaveMultiplier(float v) { return NoiseClampFloat(v, 0.0f, 1.0f); }
    inline float NoiseClampOctaveScale(float v) { return NoiseClampFloat(v, 1.0f, 4.0f); }
    // At least one octave remains, so a value of 0 becomes 1 and 9 becomes 4.
    inline int32_t NoiseClampOctaves(int32_t v) { return v < 1 ? 1 : (v > 4 ? 4 : v); }
    inline int32_t NoiseClampQuality(int32_t v) { return v < 0 ? 0 : (v > 2 ? 2 : v); }

    // The straight line from (0, -1) to (1, 1), times 1.
    void NoiseResetRemapCurve(MinMaxCurve& curve)
    {
        // The order matters: the mode and scalar come first, then the keys, then the tangents that
        // depend on those keys, and the optimized forms last so that they match the finished
        // curve. On this line an input of 0.5 maps to 0 and 0.75 to 0.5.
        curve.Reset(kMinMaxCurveCurve, 1.0f);
        const AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0f, -1.0f), AnimationCurve::Keyframe(1.0f, 1.0f)};
        AnimationCurve& max = curve.GetOrCreateMaxCurve();
        max.Assign(keys, keys + 2);
        max.SetLinearTangents();
        curve.RebuildOptimized();
    }

    template<class TransferFunction>
    void NoiseTransferSymmetricCurve(MinMaxCurve& curve, const char* name, TransferFunction& transfer)
    {
        TransferClampedCurveField(curve, name, -100000.0f, 100000.0f, transfer);
    }

    // The alignment after the switch is part of the stored layout, so removing it would shift the
    // fields that follow in a binary stream.
    template<class TransferFunction>
    void NoiseTransferBool(bool& v, const char* name, TransferFunction& transfer)
    {
        TransferBoolField(v, name, transfer);
        transfer.Align();
    }
}

NoiseModule::NoiseModule(MemLabelId label)
    : strength(label), strengthY(label), strengthZ(label), scrollSpeed(label), remap(label), remapY(label), remapZ(label),
      positionAmount(label), rotationAmount(label), sizeAmount(label)
{
    // The curves have only received their memory label so far; Reset supplies the values of the
    // module's settings.
    Reset();
}

void NoiseModule::Reset()
{
    enabled = false;
    strength.Reset(kMinMaxCurveScalar, 1.0f);
    strengthY.Reset(kMinMaxCurveScalar, 1.0f);
    strengthZ.Reset(kMinMaxCurveScalar, 1.0f);
    frequency = 0.5f;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    // The remap curves get their line even though remapping starts switched off, so switching it
    // on later finds a usable curve.
    NoiseResetRemapCurve(remap);
    NoiseResetRemapCurve(remapY);
    NoiseResetRemapCurve(remapZ);
    remapEnabled = false;
    positionAmount.Reset(kMinMaxCurveScalar, 1.0f);
    rotationAmount.Reset(kMinMaxCurveScalar, 0.0f);
    sizeAmount.Reset(kMinMaxCurveScalar, 0.0f);
    // A running value rather than a setting: it returns to 0 here and does not take part in
    // Transfer.
    scrollOffset = 0.0f;
}

// The sequence of calls is the stored order, and the strings are the stored field names, so
// reordering or renaming them affects data already saved. The clamps work on the field after it
// has been transferred: a quality of 7 ends up as 2.
template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    NoiseTransferSymmetricCurve(strength, "strength", transfer);
    NoiseTransferSymmetricCurve(strengthY, "strengthY", transfer);
    NoiseTransferSymmetricCurve(strengthZ, "strengthZ", transfer);
    NoiseTransferBool(separateAxes, "separateAxes", transfer);
    TransferAndClamp(frequency, "frequency", transfer, NoiseClampFrequency);
    NoiseTransferBool(damping, "damping", transfer);
    TransferAndClamp(octaves, "octaves", transfer, NoiseClampOctaves);
    TransferAndClamp(octaveMultiplier, "octaveMultiplier", transfer, NoiseClampOctaveMultiplier);
    TransferAndClamp(octaveScale, "octaveScale", transfer, NoiseClampOctaveScale);
    TransferAndClamp(quality, "quality", transfer, NoiseClampQuality);
    NoiseTransferSymmetricCurve(scrollSpeed, "scrollSpeed", transfer);
    NoiseTransferSymmetricCurve(remap, "remap", transfer);
    NoiseTransferSymmetricCurve(remapY, "remapY", transfer);
    NoiseTransferSymmetricCurve(remapZ, "remapZ", transfer);
    NoiseTransferBool(remapEnabled, "remapEnabled", transfer);
    // The three amounts go through the plain curve transfer, without the limit of 100000 either
    // way that the curves above have. SetFloatValue treats them in the same way.
    TransferMinMaxCurveField(positionAmount, "positionAmount", transfer);
    TransferMinMaxCurveField(rotationAmount, "rotationAmount", transfer);
    TransferMinMaxCurveField(sizeAmount, "sizeAmount", transfer);
}

// Transfer is a template defined in this .cpp, so the versions used elsewhere have to be
// instantiated here.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(NoiseModule)

// ---- property bindings ----------------------------------------------------------------------------

namespace
{
    // The position in this table is the key that the other binding methods receive. Inserting or
    // moving a path changes the keys after it, and the enum and NoiseBoundCurve must follow. The
    // flag is true for the two switches and false for the numbers.
    constexpr ParticlePropertyPath kNoiseBindingPaths[NoiseModulePropertyBindings::kPropertyCount] = {
        {"NoiseModule.enabled", true},
        {"NoiseModule.strength.scalar", false},
        {"NoiseModule.strength.minScalar", false},
        {"NoiseModule.strengthY.scalar", false},
        {"NoiseModule.strengthY.minScalar", false},
        {"NoiseModule.strengthZ.scalar", false},
        {"NoiseModule.strengthZ.minScalar", false},
        {"NoiseModule.frequency", false},
        {"NoiseModule.damping", true},
        {"NoiseModule.octaveMultiplier", false},
        {"NoiseModule.octaveScale", false},
        {"NoiseModule.scrollSpeed.scalar", false},
        {"NoiseModule.scrollSpeed.minScalar", false},
        {"NoiseModule.remap.scalar", false},
        {"NoiseModule.remap.minScalar", false},
        {"NoiseModule.remapY.scalar", false},
        {"NoiseModule.remapY.minScalar", false},
        {"NoiseModule.remapZ.scalar", false},
        {"NoiseModule.remapZ.minScalar", false},
        {"NoiseModule.positionAmount.scalar", false},
        {"NoiseModule.positionAmount.minScalar", false},
        {"NoiseModule.rotationAmount.scalar", false},
        {"NoiseModule.rotationAmount.minScalar", false},
        {"NoiseModule.sizeAmount.scalar", false},
        {"NoiseModule.sizeAmount.minScalar", false},
    };

    // Names just the keys handled one by one and the first amount; the other curve keys appear as
    // numbers in NoiseBoundCurve.
    enum : uint32_t
    {
        kNoiseBindEnabled = 0,
        kNoiseBindFrequency = 7,
        kNoiseBindDamping = 8,
        kNoiseBindOctaveMultiplier = 9,
        kNoiseBindOctaveScale = 10,
        kNoiseBindFirstAmount = 19,    // the three amounts are not clamped; the curves before them are
    };

    // The curve a key names (scalar on odd keys before 7, on odd keys from 11; minScalar on the
    // others); null for the plain keys and unknown ones.
    template<class Module, class Curve>
    Curve* NoiseBoundCurve(Module& module, uint32_t index)
    {
        switch (index)
        {
            case 1: case 2: return &module.strength;
            case 3: case 4: return &module.strengthY;
            case 5: case 6: return &module.strengthZ;
            case 11: case 12: return &module.scrollSpeed;
            case 13: case 14: return &module.remap;
            case 15: case 16: return &module.remapY;
            case 17: case 18: return &module.remapZ;
            case 19: case 20: return &module.positionAmount;
            case 21: case 22: return &module.rotationAmount;
            case 23: case 24: return &module.sizeAmount;
            default: return nullptr;
        }
    }

    // Meaningful only for a key that NoiseBoundCurve has accepted: 14 is the minScalar of remap,
    // but 8 is also even and is the damping switch. The four plain keys 7 to 10 leave the pattern
    // intact, so the curves resume with a scalar on 11.
    inline bool NoiseIsMinScalarKey(uint32_t index) { return index % 2 == 0; }
}

void NoiseModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kNoiseBindingPaths, kPropertyCount);
}

float NoiseModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const NoiseModule& module = system.GetModules().noise;
    switch (index)
    {
        case kNoiseBindEnabled: return ParticleSwitchToFloat(module.enabled);
        case kNoiseBindFrequency: return module.frequency;
        case kNoiseBindDamping: return ParticleSwitchToFloat(module.damping);
        case kNoiseBindOctaveMultiplier: return module.octaveMultiplier;
        case kNoiseBindOctaveScale: return module.octaveScale;
        default: break;
    }
    // The plain keys have returned by now. A curve key gives the stored scalar whatever the
    // curve's mode, and an unknown key falls through to 0.
    if (const MinMaxCurve* bound = NoiseBoundCurve<const NoiseModule, const MinMaxCurve>(module, index))
        return NoiseIsMinScalarKey(index) ? bound->minScalar : bound->scalar;
    return 0.0f;
}

void NoiseModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    NoiseModule& module = system.GetModules().noise;
    // For the plain keys the system's jobs are synced before the field is written, and that order
    // has to stay, as a job may be using the module. The numbers are clamped as in Transfer: an
    // octaveScale of 9 is stored as 4.
    switch (index)
    {
        case kNoiseBindEnabled:
            system.SyncJobs(true);
            module.enabled = ParticleFloatToSwitch(value);
            return;
        case kNoiseBindFrequency:
            system.SyncJobs(true);
            module.frequency = NoiseClampFrequency(value);
            return;
        case kNoiseBindDamping:
            // Any value but exactly 0 switches damping on.
            system.SyncJobs(true);
            module.damping = value != 0.0f;
            return;
        case kNoiseBindOctaveMultiplier:
            system.SyncJobs(true);
            module.octaveMultiplier = NoiseClampOctaveMultiplier(value);
            return;
        case kNoiseBindOctaveScale:
            system.SyncJobs(true);
            module.octaveScale = NoiseClampOctaveScale(value);
            return;
        default:
            break;
    }
    MinMaxCurve* bound = NoiseBoundCurve<NoiseModule, MinMaxCurve>(module, index);
    // An unknown key changes nothing.
    if (bound == nullptr)
        return;
    // Keys 1 to 6 and 11 to 18 pass the signed range, while the amounts, 19 to 24, pass null and
    // keep the value as given.
    const ParticleCurveRange* range = index < kNoiseBindFirstAmount ? &kParticleCurveRangeSigned : nullptr;
    if (NoiseIsMinScalarKey(index))
        SetParticleCurveMinScalar(system, *bound, value, range);
    else
        SetParticleCurveScalar(system, *bound, value, range);
    // For the amounts the optimized forms are rebuilt here, after the scalar has been written, so
    // that they are made from the new value.
    if (range == nullptr)
        bound->RebuildOptimized();
}
