/*
 * Selects, from two flags saying whether the simulation and the module are in world space, which
 * of the caller's two matrices carries module vectors into simulation space and which carries them
 * back. Nothing is inverted here, so the two matrices must already be each other's inverse for the
 * pair to round-trip.
 */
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

    // The pair of maps between module and simulation space: when the spaces differ, a world
    // system's module is in its local space (the simulation matrix maps it into the world), a local
    // system's in the world; when they agree both are the identity and none is needed.
    template<class Map>
    bool SpaceMaps(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix, const Matrix4x4f& worldToSimulation,
                   Map (*mapOf)(const Matrix4x4f&), Map& moduleToSimulation, Map& simulationToModule)
    {
        // The flags differ exactly when one side is local and the other world.
        const bool needed = simulationInWorld != moduleInWorld;
        const Matrix4x4f& toSimulation = !needed ? Matrix4x4f::identity : simulationInWorld ? simulationMatrix : worldToSimulation;
        const Matrix4x4f& toModule = !needed ? Matrix4x4f::identity : simulationInWorld ? worldToSimulation : simulationMatrix;
        // Both outputs are written even when no map is needed, so callers may apply them without
        // testing the result.
        moduleToSimulation = mapOf(toSimulation);
        simulationToModule = mapOf(toModule);
        return needed;
    }
}

ParticleModuleBasis GetModuleToSimulationBasis(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix,
                                               const Matrix4x4f& worldToSimulation, const Vector3f& emitterScale)
{
    // The emitter scale is not applied separately here; the basis has just the scale that
    // simulationMatrix carries.
    if (simulationInWorld && !moduleInWorld)
        return SpaceBasisOf(simulationMatrix);
    if (!simulationInWorld && !moduleInWorld)
        return SpaceBasisOf(Matrix4x4f::identity);
    ParticleModuleBasis basis = simulationInWorld ? SpaceBasisOf(Matrix4x4f::identity) : SpaceBasisOf(worldToSimulation);
    // Scaling column k scales component k of the module vector before the map. In a world system
    // with emitter scale (2, 1, 1), a world vector (3, 0, 0) becomes (6, 0, 0).
    for (int k = 0; k < 3; ++k)
        basis.axes[k] = basis.axes[k] * emitterScale[k];
    return basis;
}

bool GetModuleSpaceBases(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix, const Matrix4x4f& worldToSimulation,
                         ParticleModuleBasis& moduleToSimulation, ParticleModuleBasis& simulationToModule)
{
    return SpaceMaps(simulationInWorld, moduleInWorld, simulationMatrix, worldToSimulation, &SpaceBasisOf, moduleToSimulation, simulationToModule);
}

bool GetModuleSpaceTransforms(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix, const Matrix4x4f& worldToSimulation,
                              ParticleModuleTransform& moduleToSimulation, ParticleModuleTransform& simulationToModule)
{
    // For a local system with a world module and an unrotated, unscaled emitter at x = 5, the
    // translation is -5 into simulation space and +5 back.
    return SpaceMaps(simulationInWorld, moduleInWorld, simulationMatrix, worldToSimulation, &SpaceTransformOf, moduleToSimulation, simulationToModule);
}
