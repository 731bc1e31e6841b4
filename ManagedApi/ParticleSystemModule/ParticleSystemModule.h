#pragma once
// "VeltoEngine.ParticleSystemModule.dll": VeltoEngine.ParticleSystem, the managed face of the
// engine's particle system component, with its nested module structs (MainModule, EmissionModule:
// handles that hold the system they came from), the curve value MinMaxCurve and the 120-byte
// Particle record scripts read and write in bulk. Each member that reaches the engine resolves its
// internal call by full name with the parameter list; the component's members refuse a null
// receiver with System.NullReferenceException, and the engine refuses a destroyed system.
#include <cstdint>

#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class ParticleSystem : public Component
    {
    };

    // ParticleSystem.MainModule and ParticleSystem.EmissionModule: the system they were taken from.
    struct ParticleSystem_MainModule
    {
        ParticleSystem* m_ParticleSystem;
    };
    struct ParticleSystem_EmissionModule
    {
        ParticleSystem* m_ParticleSystem;
    };

    // ParticleSystem.MinMaxCurve (32 bytes): mode 0 one constant, 1 one curve, 2 two curves, 3 two
    // constants.
    struct ParticleSystem_MinMaxCurve
    {
        int32_t m_Mode;
        float m_CurveMultiplier;
        AnimationCurve* m_CurveMin;
        AnimationCurve* m_CurveMax;
        float m_ConstantMin;
        float m_ConstantMax;
    };
    static_assert(sizeof(ParticleSystem_MinMaxCurve) == 32);

    // ParticleSystem.Particle (120 bytes), exchanged with the engine byte for byte; the fields
    // without accessors are the engine's per-particle state and come back as they were read.
    struct ParticleSystem_Particle
    {
        Vector3 m_Position;
        Vector3 m_Velocity;
        Vector3 m_AnimatedVelocity;
        Vector3 m_BirthEmitterVelocity;
        Vector3 m_AxisOfRotation;
        Vector3 m_Rotation;
        Vector3 m_AngularVelocity;
        Vector3 m_StartSize;
        Color32 m_StartColor;
        uint32_t m_RandomSeed;
        float m_RemainingLifetime;
        float m_StartLifetime;
        float m_EmitAccumulator0;
        float m_EmitAccumulator1;
    };
    static_assert(sizeof(ParticleSystem_Particle) == 120);

    bool ParticleSystem_get_isEmitting(ParticleSystem* self);
    bool ParticleSystem_get_isPaused(ParticleSystem* self);
    int32_t ParticleSystem_get_particleCount(ParticleSystem* self);
    // Replaces the live particles by the first size records (all of them when size is negative or
    // beyond the array).
    void ParticleSystem_SetParticles(ParticleSystem* self, managed::Array* particles, int32_t size);
    // Fills the array with up to its length of live particles; answers how many it wrote.
    int32_t ParticleSystem_GetParticles(ParticleSystem* self, managed::Array* particles);
    void ParticleSystem_Play(ParticleSystem* self, bool withChildren = true);
    void ParticleSystem_Pause(ParticleSystem* self, bool withChildren = true);
    ParticleSystem_MainModule ParticleSystem_get_main(ParticleSystem* self);
    ParticleSystem_EmissionModule ParticleSystem_get_emission(ParticleSystem* self);

    // The module structs' members go to the system they hold; one holding none (or a destroyed
    // one) reads simulation speed 0, and its other members raise System.NullReferenceException
    // "Do not create your own module instances, get them from a ParticleSystem instance".
    float MainModule_get_simulationSpeed(ParticleSystem_MainModule* self);
    void MainModule_set_simulationSpeed(ParticleSystem_MainModule* self, float value);
    // A copy of the start lifetime; its curves are new curve objects that do not change the system.
    ParticleSystem_MinMaxCurve MainModule_get_startLifetime(ParticleSystem_MainModule* self);
    void EmissionModule_set_enabled(ParticleSystem_EmissionModule* self, bool value);

    // The constant of a one-constant curve, the upper one of two constants.
    float MinMaxCurve_get_constantMax(ParticleSystem_MinMaxCurve* self);

    Vector3 Particle_get_position(ParticleSystem_Particle* self);
    void Particle_set_position(ParticleSystem_Particle* self, Vector3 value);
    Vector3 Particle_get_velocity(ParticleSystem_Particle* self);
    void Particle_set_velocity(ParticleSystem_Particle* self, Vector3 value);
    void Particle_set_startColor(ParticleSystem_Particle* self, Color32 value);

    // A new Particle[] of the length, every record zero.
    managed::Array* NewParticleArray(size_t length);
}

// Declares "VeltoEngine.ParticleSystemModule.dll" with the managed runtime (once).
void RegisterParticleSystemModuleImage();
