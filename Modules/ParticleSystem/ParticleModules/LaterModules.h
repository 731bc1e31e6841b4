/*
 * Shared base for modules with no settings beyond their switch: the template argument is the value
 * the switch takes at construction and again on Reset. The macro derives a named final class from
 * it, whose type string is that name.
 */
#pragma once
// A module whose settings are not built yet: its switch alone, stored as a node holding "enabled".
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

template<bool kStartsEnabled>
class SwitchOnlyParticleModule : public ParticleSystemModule
{
public:
    // The label goes unused because nothing is allocated here; the signature matches the other
    // modules' constructors.
    explicit SwitchOnlyParticleModule(MemLabelId) { enabled = kStartsEnabled; }
    void Reset() { enabled = kStartsEnabled; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
    }
};

#define VELTO_SWITCH_ONLY_PARTICLE_MODULE(Name, startsEnabled)                      \
    class Name final : public SwitchOnlyParticleModule<startsEnabled>               \
    {                                                                               \
    public:                                                                         \
        using SwitchOnlyParticleModule<startsEnabled>::SwitchOnlyParticleModule;    \
        static const char* GetTypeString() { return #Name; }                        \
    };

