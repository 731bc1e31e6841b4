#include "Modules/ParticleSystem/Core/ModuleSpace.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    // Column k of the matrix's upper 3x3, fourth component 0.
    Vector4f SpaceAxis(const Matrix4x4f& m, int k) { return Vector4f(m.Get(0, k), m.Get(1, k), m.Get(2, k), 0.0f); }

    ParticleModuleBasis SpaceBasisOf(const Matrix4x4f& m)
    {
        return ParticleModuleBasis{{SpaceAxis(m, 0), SpaceAxis(m, 1), SpaceAxis(m, 2)}};
    }

    ParticleModuleTransform SpaceTransformOf(const Matrix4x4f& m)
    {
        return ParticleModuleTransform{{SpaceAxis(m, 0), SpaceAxis(m, 1), SpaceAxis(m, 2)}, Vector4f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3), 0.0f)};
    }

    // Which matrix takes module into simulation space and which back, when the spaces differ: a
    // world system's module is in its local space (the simulation matrix maps it into the world), a
    // local system's in the world.
    bool SpaceMatrices(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix, const Matrix4x4f& worldToSimulation,
                       const Matrix4x4f*& toSimulation, const Matrix4x4f*& toModule)
    {
        if (simulationInWorld == moduleInWorld)
            return false;
        toSimulation = simulationInWorld ? &simulationMatrix : &worldToSimulation;
        toModule = simulationInWorld ? &worldToSimulation : &simulationMatrix;
        return true;
    }
}

ParticleModuleBasis GetModuleToSimulationBasis(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix,
                                               const Matrix4x4f& worldToSimulation, const Vector3f& emitterScale)
{
    if (simulationInWorld && !moduleInWorld)
        return SpaceBasisOf(simulationMatrix);
    if (!simulationInWorld && !moduleInWorld)
        return SpaceBasisOf(Matrix4x4f::identity);
    ParticleModuleBasis basis = simulationInWorld ? SpaceBasisOf(Matrix4x4f::identity) : SpaceBasisOf(worldToSimulation);
    for (int k = 0; k < 3; ++k)
        basis.axes[k] = basis.axes[k] * emitterScale[k];
    return basis;
}

bool GetModuleSpaceBases(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix, const Matrix4x4f& worldToSimulation,
                         ParticleModuleBasis& moduleToSimulation, ParticleModuleBasis& simulationToModule)
{
    const Matrix4x4f* toSimulation = nullptr;
    const Matrix4x4f* toModule = nullptr;
    if (!SpaceMatrices(simulationInWorld, moduleInWorld, simulationMatrix, worldToSimulation, toSimulation, toModule))
    {
        moduleToSimulation = simulationToModule = SpaceBasisOf(Matrix4x4f::identity);
        return false;
    }
    moduleToSimulation = SpaceBasisOf(*toSimulation);
    simulationToModule = SpaceBasisOf(*toModule);
    return true;
}

bool GetModuleSpaceTransforms(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix, const Matrix4x4f& worldToSimulation,
                              ParticleModuleTransform& moduleToSimulation, ParticleModuleTransform& simulationToModule)
{
    const Matrix4x4f* toSimulation = nullptr;
    const Matrix4x4f* toModule = nullptr;
    if (!SpaceMatrices(simulationInWorld, moduleInWorld, simulationMatrix, worldToSimulation, toSimulation, toModule))
    {
        moduleToSimulation = simulationToModule = SpaceTransformOf(Matrix4x4f::identity);
        return false;
    }
    moduleToSimulation = SpaceTransformOf(*toSimulation);
    simulationToModule = SpaceTransformOf(*toModule);
    return true;
}
