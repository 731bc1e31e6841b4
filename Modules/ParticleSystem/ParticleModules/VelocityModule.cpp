/*
 * Gives the velocity module its neutral defaults, serialised form, bounds and mode checks, and
 * exposes its values to property bindings. The stage function is the gate for stepping: it looks
 * the module up in the system and calls Update only while the module is enabled. The bindings
 * address the module by a flat index: 0 is the switch, and each curve then takes two indices. The
 * path table, the curve lookup and the min-scalar test all rely on that numbering, so they have to
 * change together.
 */
#include "Modules/ParticleSystem/ParticleModules/VelocityModule.h"

#include <algorithm>
#include <utility>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/ObjectTransfer.h"

VelocityModule::VelocityModule(MemLabelId label)
    : x(label), y(label), z(label), orbitalX(kMemParticles), orbitalY(kMemParticles), orbitalZ(kMemParticles), orbitalOffsetX(kMemParticles),
      orbitalOffsetY(kMemParticles), orbitalOffsetZ(kMemParticles), radial(kMemParticles), speedModifier(label)
{
    // Construction and a later reset go through the same code, so a new module and a reset one
    // hold the same values.
    Reset();
}

void VelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    for (MinMaxCurve* curve : {&x, &y, &z, &orbitalX, &orbitalY, &orbitalZ, &orbitalOffsetX, &orbitalOffsetY, &orbitalOffsetZ, &radial})
        curve->Reset(kMinMaxCurveScalar, 0.0f);
    // Kept out of the loop because this curve is a factor: 0 would cancel the motion, while 1
    // leaves it unchanged and lets NeedsSpeedModifiers answer false.
    speedModifier.Reset(kMinMaxCurveScalar, 1.0f);
}

bool VelocityModule::NeedsSpeedModifiers() const
{
    // The mode has to be tested as well as the scalar, since in the curve modes the scalar is only
    // a multiplier. A curve with scalar 1 still varies, so it returns true; the plain constant 1
    // returns false.
    return enabled && (speedModifier.minMaxState != kMinMaxCurveScalar || speedModifier.scalar != 1.0f);
}

bool VelocityModule::SupportsProcedural() const
{
    // A speed modifier scales each step's whole motion, which the closed form does not follow.
    return x.IsIntegrable() && y.IsIntegrable() && z.IsIntegrable() && orbitalX.scalar == 0.0f && orbitalY.scalar == 0.0f &&
           orbitalZ.scalar == 0.0f && radial.scalar == 0.0f && speedModifier.minMaxState == kMinMaxCurveScalar && speedModifier.scalar == 1.0f;
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    TransferMinMaxCurveField(x, "x", transfer);
    TransferMinMaxCurveField(y, "y", transfer);
    TransferMinMaxCurveField(z, "z", transfer);
    TransferMinMaxCurveField(orbitalX, "orbitalX", transfer);
    TransferMinMaxCurveField(orbitalY, "orbitalY", transfer);
    TransferMinMaxCurveField(orbitalZ, "orbitalZ", transfer);
    TransferMinMaxCurveField(orbitalOffsetX, "orbitalOffsetX", transfer);
    TransferMinMaxCurveField(orbitalOffsetY, "orbitalOffsetY", transfer);
    TransferMinMaxCurveField(orbitalOffsetZ, "orbitalOffsetZ", transfer);
    TransferMinMaxCurveField(radial, "radial", transfer);
    TransferMinMaxCurveField(speedModifier, "speedModifier", transfer);
    TransferBoolField(inWorldSpace, "inWorldSpace", transfer);
    // Padding after the bool, so that what is transferred next starts on an aligned position.
    transfer.Align();
}

// The template's body is in this source file, so the instantiations other files link against have
// to be produced here.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(VelocityModule)

void VelocityModule::GetVelocityBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float duration) const
{
    // Each pair is (lowest, highest), which keeps m_Min below m_Max as long as duration is not
    // negative. An x range of -1 to 3 over 2 seconds reaches from -2 to 6.
    const std::pair<float, float> ranges[3] = {x.GetValueRange(), y.GetValueRange(), z.GetValueRange()};
    MinMaxAABB reach;
    reach.m_Min = Vector3f(duration * ranges[0].first, duration * ranges[1].first, duration * ranges[2].first);
    reach.m_Max = Vector3f(duration * ranges[0].second, duration * ranges[1].second, duration * ranges[2].second);
    if (!inWorldSpace)
    {
        box = reach;
        return;
    }
    Matrix4x4f rotation = worldToLocal;
    // The reach is a displacement, not a position, so the translation column is cleared. Otherwise
    // a system standing at 10 on the world x axis would have its reach shifted by that distance.
    rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
    // Drops what the caller's box held, so both branches replace the box instead of adding to it.
    box = MinMaxAABB();
    TransformAABBCorners(reach, rotation, box);
}

void RunVelocityOverLifetimeStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4])
{
    const VelocityModule& module = context.system->GetModules().velocity;
    if (module.enabled)
        module.Update(*context.settings, *context.state, store, from, to, deltaTimes);
}

// ---- property bindings ----------------------------------------------------------------------------

namespace
{
    // A row's position is its property index: one switch plus 11 curves times 2 gives 23 rows. The
    // flag is true only for the switch.
    constexpr ParticlePropertyPath kVelocityBindingPaths[VelocityModulePropertyBindings::kPropertyCount] = {
        {"VelocityModule.enabled", true},
        {"VelocityModule.x.scalar", false},
        {"VelocityModule.x.minScalar", false},
        {"VelocityModule.y.scalar", false},
        {"VelocityModule.y.minScalar", false},
        {"VelocityModule.z.scalar", false},
        {"VelocityModule.z.minScalar", false},
        {"VelocityModule.orbitalX.scalar", false},
        {"VelocityModule.orbitalX.minScalar", false},
        {"VelocityModule.orbitalY.scalar", false},
        {"VelocityModule.orbitalY.minScalar", false},
        {"VelocityModule.orbitalZ.scalar", false},
        {"VelocityModule.orbitalZ.minScalar", false},
        {"VelocityModule.orbitalOffsetX.scalar", false},
        {"VelocityModule.orbitalOffsetX.minScalar", false},
        {"VelocityModule.orbitalOffsetY.scalar", false},
        {"VelocityModule.orbitalOffsetY.minScalar", false},
        {"VelocityModule.orbitalOffsetZ.scalar", false},
        {"VelocityModule.orbitalOffsetZ.minScalar", false},
        {"VelocityModule.radial.scalar", false},
        {"VelocityModule.radial.minScalar", false},
        {"VelocityModule.speedModifier.scalar", false},
        {"VelocityModule.speedModifier.minScalar", false},
    };

    // The curve of the indices 1 to 22, two indices (scalar, then minScalar) per curve in field order.
    template<class Module>
    auto* VelocityBoundCurve(Module& module, uint32_t index)
    {
        // Taking the pointer type from module.x makes the pointers const for a const module, so
        // the getter and the setter share this lookup.
        decltype(&module.x) curves[11] = {&module.x,
                                          &module.y,
                                          &module.z,
                                          &module.orbitalX,
                                          &module.orbitalY,
                                          &module.orbitalZ,
                                          &module.orbitalOffsetX,
                                          &module.orbitalOffsetY,
                                          &module.orbitalOffsetZ,
                                          &module.radial,
                                          &module.speedModifier};
        // Integer division pairs the indices: 5 and 6 both give slot 2, which is z, and 21 and 22
        // give slot 10, the speed modifier. Index 0 must be refused first, because the unsigned
        // subtraction would wrap.
        return index >= 1 && index < VelocityModulePropertyBindings::kPropertyCount ? curves[(index - 1) / 2] : nullptr;
    }

    // Even indices are minScalar: 3 is y.scalar and 4 is y.minScalar. Index 0 would wrap and
    // answer true, so callers deal with the switch before asking.
    inline bool VelocityIsMinScalarKey(uint32_t index) { return (index - 1) % 2 == 1; }
}

void VelocityModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kVelocityBindingPaths, kPropertyCount);
}

float VelocityModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const VelocityModule& module = system.GetModules().velocity;
    if (index == 0)
        return ParticleSwitchToFloat(module.enabled);
    if (const MinMaxCurve* bound = VelocityBoundCurve(module, index))
        return VelocityIsMinScalarKey(index) ? bound->minScalar : bound->scalar;
    return 0.0f;
}

void VelocityModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    VelocityModule& module = system.GetModules().velocity;
    if (index == 0)
    {
        // The update job has to finish before the switch changes, or it could see both values
        // within one step.
        system.SyncJobs(true);
        module.enabled = ParticleFloatToSwitch(value);
        return;
    }
    // An index of 23 or more has no curve, so the write is dropped, just as the getter returns 0
    // for it.
    MinMaxCurve* bound = VelocityBoundCurve(module, index);
    if (bound == nullptr)
        return;
    if (VelocityIsMinScalarKey(index))
        SetParticleCurveMinScalar(system, *bound, value, nullptr);
    else
        SetParticleCurveScalar(system, *bound, value, nullptr);
}
