/*
 * Connects animation curves to particle module settings through a table sorted by the hash of each
 * property path. The module bindings objects fill the table once, when the process's binding is
 * built; afterwards a read or write finds its entry by key and passes the module's own index to
 * the bindings object stored there. Initialisation builds and registers that one binding, and
 * clean-up must unregister it before freeing it. The helpers at the end give modules a common way
 * to add entries and to write curves and gradients.
 */
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleModules/ClampVelocityModule.h"
#include "Modules/ParticleSystem/ParticleModules/CollisionModule.h"
#include "Modules/ParticleSystem/ParticleModules/ColorModules.h"
#include "Modules/ParticleSystem/ParticleModules/CustomDataModule.h"
#include "Modules/ParticleSystem/ParticleModules/EmissionModule.h"
#include "Modules/ParticleSystem/ParticleModules/ForceModules.h"
#include "Modules/ParticleSystem/ParticleModules/InheritVelocityModule.h"
#include "Modules/ParticleSystem/ParticleModules/InitialModule.h"
#include "Modules/ParticleSystem/ParticleModules/LightsModule.h"
#include "Modules/ParticleSystem/ParticleModules/NoiseModule.h"
#include "Modules/ParticleSystem/ParticleModules/RotationModules.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleModules/SizeModules.h"
#include "Modules/ParticleSystem/ParticleModules/TrailModule.h"
#include "Modules/ParticleSystem/ParticleModules/TriggerModule.h"
#include "Modules/ParticleSystem/ParticleModules/UVModule.h"
#include "Modules/ParticleSystem/ParticleModules/VelocityModule.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // Keys compare as signed 32-bit values.
    bool BlockKeyLess(const PropertyBindingEntry& entry, uint32_t key) { return int32_t(entry.key) < int32_t(key); }

    // The module bindings objects of the process's binding, in the order they add their entries:
    // ClampVelocity, Collision, ColorBySpeed, Color, CustomData, ExternalForces, Emission, Force,
    // InheritVelocity, Initial, Lights, Noise, RotationBySpeed, Rotation, Shape, SizeBySpeed, Size,
    // Trail, Trigger, UV, Velocity.
    struct BlockModuleBindings
    {
        ClampVelocityModulePropertyBindings clampVelocity;
        CollisionModulePropertyBindings collision;
        ColorBySpeedModulePropertyBindings colorBySpeed;
        ColorModulePropertyBindings color;
        CustomDataModulePropertyBindings customData;
        ExternalForcesModulePropertyBindings externalForces;
        EmissionModulePropertyBindings emission;
        ForceModulePropertyBindings force;
        InheritVelocityModulePropertyBindings inheritVelocity;
        InitialModulePropertyBindings initial;
        LightsModulePropertyBindings lights;
        NoiseModulePropertyBindings noise;
        RotationBySpeedModulePropertyBindings rotationBySpeed;
        RotationModulePropertyBindings rotation;
        ShapeModulePropertyBindings shape;
        SizeBySpeedModulePropertyBindings sizeBySpeed;
        SizeModulePropertyBindings size;
        TrailModulePropertyBindings trail;
        TriggerModulePropertyBindings trigger;
        UVModulePropertyBindings uv;
        VelocityModulePropertyBindings velocity;

        // This array, not the member order above, sets the order in which entries are added, so
        // emission comes before external forces. It holds addresses of this object's own members:
        // a copy would still point into the original.
        const IParticleSystemModulePropertyBindings* const list[21] = {&clampVelocity, &collision, &colorBySpeed, &color, &customData, &emission,
                                                                       &externalForces, &force, &inheritVelocity, &initial, &lights, &noise,
                                                                       &rotationBySpeed, &rotation, &shape, &sizeBySpeed, &size, &trail,
                                                                       &trigger, &uv, &velocity};
    };

    // The process's binding with the module bindings it serves.
    struct BlockInstalledBinding
    {
        // Must stay ahead of the binding: members are built in declaration order, and the
        // binding's constructor already calls AddBindings through the list.
        BlockModuleBindings modules;
        ParticleSystemPropertyBinding binding{modules.list, std::size(modules.list)};
    };

    // Owned here; non-null from a successful initialisation until clean-up, which is how both
    // functions tell whether there is work to do.
    BlockInstalledBinding* s_BlockInstalledBinding = nullptr;

    ParticleSystem& BlockTargetOf(const BoundCurve& bound) { return *static_cast<ParticleSystem*>(bound.targetObject); }

    // With the range 0 to 100000, −5 becomes 0 and 250000 becomes 100000.
    float BlockClamp(float value, const ParticleCurveRange& range) { return std::min(std::max(value, range.lo), range.hi); }
}

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding(const IParticleSystemModulePropertyBindings* const* moduleBindings, size_t count)
    : m_Entries(kMemParticles)
{
    for (size_t i = 0; i < count; ++i)
        moduleBindings[i]->AddBindings(m_Entries);
    // The order must match BlockKeyLess, or the binary search in Find would miss entries: as
    // signed values 0x80000000 sorts before 0x00000001. Stability lets the first added of two
    // equal keys win.
    std::stable_sort(m_Entries.begin(), m_Entries.end(),
                     [](const PropertyBindingEntry& a, const PropertyBindingEntry& b) { return int32_t(a.key) < int32_t(b.key); });
}

const PropertyBindingEntry* ParticleSystemPropertyBinding::Find(uint32_t key) const
{
    // Gives the first entry whose key is not below the wanted one, which may be a different key or
    // the end, hence the test after it.
    const PropertyBindingEntry* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, BlockKeyLess);
    return found != m_Entries.end() && found->key == key ? found : nullptr;
}

float ParticleSystemPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    // The curve's custom index is the path key, while the entry's index is the property's number
    // within its module.
    const PropertyBindingEntry* entry = Find(bound.customIndex);
    return entry != nullptr ? entry->moduleBindings->GetFloatValue(BlockTargetOf(bound), entry->index) : 0.0f;
}

void ParticleSystemPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    if (const PropertyBindingEntry* entry = Find(bound.customIndex))
        entry->moduleBindings->SetFloatValue(BlockTargetOf(bound), entry->index, value);
}

bool ParticleSystemPropertyBinding::GenerateBinding(const char* attribute, bool, GenericPropertyBindingRecord& out) const
{
    // Written before the lookup, so the record carries the key even when the result is false. A
    // null attribute is hashed as an empty path because the key function needs a real string.
    out.attribute = ParticlePropertyKey(attribute != nullptr ? attribute : "");
    const PropertyBindingEntry* entry = Find(out.attribute);
    return entry != nullptr && entry->valueType != nullptr;
}

const TypeRecord* ParticleSystemPropertyBinding::BindValue(Object&, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const
{
    // Leaves outIndex untouched, whereas a key without an entry is still written to it.
    if (record.isObjectReferenceCurve)
        return nullptr;
    outIndex = record.attribute;
    const PropertyBindingEntry* entry = Find(record.attribute);
    return entry != nullptr ? entry->valueType : nullptr;
}

// ---- Registration ----------------------------------------------------------------------------------

void InitializeParticleSystemPropertyBinding()
{
    // A repeated call ends here too, so the handler is registered once and the existing object is
    // kept.
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_BlockInstalledBinding != nullptr)
        return;
    // The animation module gets the address of the binding inside this object, so it must not be
    // freed while registered.
    s_BlockInstalledBinding = VELTO_NEW(BlockInstalledBinding, kMemParticles);
    if (s_BlockInstalledBinding != nullptr)
        animation->RegisterBindingHandler(TYPEOF(ParticleSystem), kParticleSystemBindingKind, &s_BlockInstalledBinding->binding);
}

void CleanupParticleSystemPropertyBinding()
{
    if (s_BlockInstalledBinding == nullptr)
        return;
    // Unregistering comes first since the handler is about to be freed; without an animation
    // module the object is freed all the same.
    if (IAnimation* animation = GetIAnimation())
        animation->UnregisterBinding(TYPEOF(ParticleSystem), kParticleSystemBindingKind);
    VELTO_DELETE(s_BlockInstalledBinding, kMemParticles);
    s_BlockInstalledBinding = nullptr;
}

// ---- Module rules ----------------------------------------------------------------------------------

uint32_t ParticlePropertyKey(const char* path)
{
    return CRCDone(CRCFeed(CRCBegin(), path, std::strlen(path)));
}

const TypeRecord* ParticleFloatPropertyType()
{
    return TYPEOF_BUILTIN(float);
}

const TypeRecord* ParticleBoolPropertyType()
{
    return TYPEOF_BUILTIN(bool);
}

void AppendParticlePropertyBindings(dynamic_array<PropertyBindingEntry>& entries, const IParticleSystemModulePropertyBindings& bindings, const ParticlePropertyPath* paths, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const TypeRecord* type = paths[i].isBool ? ParticleBoolPropertyType() : ParticleFloatPropertyType();
        // The number is the position in the path table, so a module's reads and writes depend on
        // that table's order. The entry keeps a pointer to the bindings object, which must outlive
        // it.
        entries.push_back(PropertyBindingEntry{ParticlePropertyKey(paths[i].path), &bindings, type, uint32_t(i)});
    }
}

void SetParticleCurveScalar(ParticleSystem& system, MinMaxCurve& curve, float value, const ParticleCurveRange* range)
{
    system.SyncJobs(true);
    curve.scalar = value;
    curve.RebuildOptimized();
    system.SyncJobs(true);
    if (range == nullptr)
        return;
    // Writing −3 with the range 0 to 100000 stores and rebuilds with −3, then ends with scalar 0;
    // the second rebuild is needed because the optimised form was made from the unclamped value.
    curve.scalar = BlockClamp(curve.scalar, *range);
    curve.RebuildOptimized();
    curve.minScalar = BlockClamp(curve.minScalar, *range);
}

void SetParticleCurveMinScalar(ParticleSystem& system, MinMaxCurve& curve, float value, const ParticleCurveRange* range)
{
    system.SyncJobs(true);
    curve.minScalar = value;
    system.SyncJobs(true);
    if (range != nullptr)
        curve.minScalar = BlockClamp(curve.minScalar, *range);
}

float GetParticleGradientChannel(const MinMaxGradient& gradient, uint32_t channel)
{
    if (channel >= 8)
        return 0.0f;
    const ColorRGBAf& color = channel < 4 ? gradient.minColor : gradient.maxColor;
    // The low two bits pick the component: channel 6 is component 2, blue, of maxColor.
    return color.GetPtr()[channel & 3];
}

void SetParticleGradientChannel(ParticleSystem& system, MinMaxGradient& gradient, uint32_t channel, float value)
{
    // Tested before the sync, so an unknown channel does not wait for jobs.
    if (channel >= 8)
        return;
    system.SyncJobs(true);
    ColorRGBAf& color = channel < 4 ? gradient.minColor : gradient.maxColor;
    color.GetPtr()[channel & 3] = value;
}
