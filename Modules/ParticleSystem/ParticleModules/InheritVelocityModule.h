#pragma once
// The module that hands the emitter's velocity on to its particles. So far it holds its switch, its
// mode and its curve (what old data that kept the inheritance in the initial module sets); its node
// holds "enabled".
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"

class InheritVelocityModule final : public ParticleSystemModule
{
public:
    explicit InheritVelocityModule(MemLabelId label);
    // Off, mode 0, the curve the constant 0.
    void Reset();

    static const char* GetTypeString() { return "InheritVelocityModule"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
    }

    int32_t m_Mode = 0;
    MinMaxCurve m_Curve;
};
