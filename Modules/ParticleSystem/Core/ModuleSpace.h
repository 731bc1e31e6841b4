#pragma once
// The linear maps between the space a module states its vectors in (world or the system's local
// space) and the system's simulation space, built from the playback state's matrices. The update
// kernels apply them four particles at a time.
#include "Runtime/Math/Vector4.h"

class Matrix4x4f;
struct Vector3f;

// Three column vectors; their fourth components are unused.
struct ParticleModuleBasis
{
    Vector4f axes[3];
};

// An affine map: a basis and a translation column.
struct ParticleModuleTransform
{
    Vector4f axes[3];
    Vector4f translation;
};

// The basis that takes a module vector into simulation space:
// world system, world module: the emitter scale on the diagonal;
// world system, local module: the rotation and scale of simulationMatrix;
// local system, world module: that of worldToSimulation, its columns times the emitter scale;
// local system, local module: the identity.
ParticleModuleBasis GetModuleToSimulationBasis(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix,
                                               const Matrix4x4f& worldToSimulation, const Vector3f& emitterScale);

// The bases both ways between module and simulation space; false ("not needed", both the identity)
// when the two spaces agree.
bool GetModuleSpaceBases(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix, const Matrix4x4f& worldToSimulation,
                         ParticleModuleBasis& moduleToSimulation, ParticleModuleBasis& simulationToModule);

// The same with whole affine maps, for positions; false (both the identity, no translation) when
// the spaces agree.
bool GetModuleSpaceTransforms(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& simulationMatrix, const Matrix4x4f& worldToSimulation,
                              ParticleModuleTransform& moduleToSimulation, ParticleModuleTransform& simulationToModule);
