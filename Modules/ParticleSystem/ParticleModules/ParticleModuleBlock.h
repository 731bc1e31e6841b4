#pragma once
// The 22 modules of a particle system, held by value in their memory order and built with the
// system's memory label. The list order, in which the system transfers and resets its modules,
// differs from the memory order only at the end: the trail module comes after the lights module.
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
#include "Modules/ParticleSystem/ParticleModules/SubModule.h"
#include "Modules/ParticleSystem/ParticleModules/TrailModule.h"
#include "Modules/ParticleSystem/ParticleModules/TriggerModule.h"
#include "Modules/ParticleSystem/ParticleModules/UVModule.h"
#include "Modules/ParticleSystem/ParticleModules/VelocityModule.h"
#include "Runtime/Memory/MemoryLabels.h"

class alignas(16) ParticleModuleBlock
{
public:
    // Builds the modules one after another in memory order; when one throws, those already built
    // are destroyed in reverse order and the exception goes on.
    explicit ParticleModuleBlock(MemLabelId label);
    // Destroys the modules last to first in memory order (the members' reverse order).
    ~ParticleModuleBlock() = default;
    ParticleModuleBlock(const ParticleModuleBlock&) = delete;
    ParticleModuleBlock& operator=(const ParticleModuleBlock&) = delete;

    // Every module's reset to its defaults, in list order.
    void ResetModules();

    // Every module in list order, each as a child node named and typed after its class.
    template<class TransferFunction>
    void TransferModules(TransferFunction& transfer)
    {
        transfer.Transfer(initial, "InitialModule");
        transfer.Transfer(shape, "ShapeModule");
        transfer.Transfer(emission, "EmissionModule");
        transfer.Transfer(size, "SizeModule");
        transfer.Transfer(rotation, "RotationModule");
        transfer.Transfer(color, "ColorModule");
        transfer.Transfer(uv, "UVModule");
        transfer.Transfer(velocity, "VelocityModule");
        transfer.Transfer(inheritVelocity, "InheritVelocityModule");
        transfer.Transfer(force, "ForceModule");
        transfer.Transfer(externalForces, "ExternalForcesModule");
        transfer.Transfer(clampVelocity, "ClampVelocityModule");
        transfer.Transfer(noise, "NoiseModule");
        transfer.Transfer(sizeBySpeed, "SizeBySpeedModule");
        transfer.Transfer(rotationBySpeed, "RotationBySpeedModule");
        transfer.Transfer(colorBySpeed, "ColorBySpeedModule");
        transfer.Transfer(collision, "CollisionModule");
        transfer.Transfer(trigger, "TriggerModule");
        transfer.Transfer(sub, "SubModule");
        transfer.Transfer(lights, "LightsModule");
        transfer.Transfer(trail, "TrailModule");
        transfer.Transfer(customData, "CustomDataModule");
    }

    // The module steps after every read of the system, given the system's stored node version:
    // data of version 1 or lower kept the inherited velocity in the initial module; a value above 0
    // switches the inherit-velocity module on with the constant of that value.
    void AfterRead(int storedSystemVersion);

    // Memory order.
    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;
};
