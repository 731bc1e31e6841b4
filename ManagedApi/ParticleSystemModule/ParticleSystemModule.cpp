#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // The curve record as the engine fills it: each curve the engine's own copy, which a new
        // managed curve takes over.
        struct NativeMinMaxCurve
        {
            int32_t mode;
            float curveMultiplier;
            void* curveMin;
            void* curveMax;
            float constantMin;
            float constantMax;
        };
        static_assert(sizeof(NativeMinMaxCurve) == sizeof(ParticleSystem_MinMaxCurve));

        AnimationCurve* ManagedCurveAround(void* native)
        {
            if (native == nullptr)
                return nullptr;
            auto* curve = static_cast<AnimationCurve*>(managed::ObjectNew(managed::ClassOf<AnimationCurve>()));
            curve->m_Ptr = native;
            return curve;
        }

        void MainModuleConstruct(ParticleSystem_MainModule* self, ParticleSystem* system) { self->m_ParticleSystem = system; }
        void EmissionModuleConstruct(ParticleSystem_EmissionModule* self, ParticleSystem* system) { self->m_ParticleSystem = system; }
        void ParticleSystem_PlayWithChildren(ParticleSystem* self) { ParticleSystem_Play(self, true); }
        void ParticleSystem_PauseWithChildren(ParticleSystem* self) { ParticleSystem_Pause(self, true); }
    }

    bool ParticleSystem_get_isEmitting(ParticleSystem* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem::get_isEmitting()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }

    bool ParticleSystem_get_isPaused(ParticleSystem* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem::get_isPaused()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }

    int32_t ParticleSystem_get_particleCount(ParticleSystem* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem::get_particleCount()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }

    void ParticleSystem_SetParticles(ParticleSystem* self, managed::Array* particles, int32_t size)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem::SetParticles(VeltoEngine.ParticleSystem/Particle[],System.Int32)"};
        CallInternal<void(managed::Object*, managed::Array*, int32_t)>(slot, self, particles, size);
    }

    int32_t ParticleSystem_GetParticles(ParticleSystem* self, managed::Array* particles)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem::GetParticles(VeltoEngine.ParticleSystem/Particle[])"};
        return CallInternal<int32_t(managed::Object*, managed::Array*)>(slot, self, particles);
    }

    void ParticleSystem_Play(ParticleSystem* self, bool withChildren)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem::Play(System.Boolean)"};
        CallInternal<void(managed::Object*, bool)>(slot, self, withChildren);
    }

    void ParticleSystem_Pause(ParticleSystem* self, bool withChildren)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem::Pause(System.Boolean)"};
        CallInternal<void(managed::Object*, bool)>(slot, self, withChildren);
    }

    ParticleSystem_MainModule ParticleSystem_get_main(ParticleSystem* self) { return ParticleSystem_MainModule{self}; }
    ParticleSystem_EmissionModule ParticleSystem_get_emission(ParticleSystem* self) { return ParticleSystem_EmissionModule{self}; }

    float MainModule_get_simulationSpeed(ParticleSystem_MainModule* self)
    {
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem/MainModule::GetSimulationSpeed(VeltoEngine.ParticleSystem)"};
        return CallInternal<float(managed::Object*)>(slot, self->m_ParticleSystem);
    }

    void MainModule_set_simulationSpeed(ParticleSystem_MainModule* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem/MainModule::SetSimulationSpeed(VeltoEngine.ParticleSystem,System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self->m_ParticleSystem, value);
    }

    ParticleSystem_MinMaxCurve MainModule_get_startLifetime(ParticleSystem_MainModule* self)
    {
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem/MainModule::GetStartLifetime(VeltoEngine.ParticleSystem,VeltoEngine.ParticleSystem/MinMaxCurve&)"};
        NativeMinMaxCurve native{};
        CallInternal<void(managed::Object*, void*)>(slot, self->m_ParticleSystem, &native);
        ParticleSystem_MinMaxCurve curve{};
        curve.m_Mode = native.mode;
        curve.m_CurveMultiplier = native.curveMultiplier;
        curve.m_CurveMin = ManagedCurveAround(native.curveMin);
        curve.m_CurveMax = ManagedCurveAround(native.curveMax);
        curve.m_ConstantMin = native.constantMin;
        curve.m_ConstantMax = native.constantMax;
        return curve;
    }

    void EmissionModule_set_enabled(ParticleSystem_EmissionModule* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.ParticleSystem/EmissionModule::SetEnabled(VeltoEngine.ParticleSystem,System.Boolean)"};
        CallInternal<void(managed::Object*, bool)>(slot, self->m_ParticleSystem, value);
    }

    float MinMaxCurve_get_constantMax(ParticleSystem_MinMaxCurve* self) { return self->m_ConstantMax; }

    Vector3 Particle_get_position(ParticleSystem_Particle* self) { return self->m_Position; }
    void Particle_set_position(ParticleSystem_Particle* self, Vector3 value) { self->m_Position = value; }
    Vector3 Particle_get_velocity(ParticleSystem_Particle* self) { return self->m_Velocity; }
    void Particle_set_velocity(ParticleSystem_Particle* self, Vector3 value) { self->m_Velocity = value; }
    void Particle_set_startColor(ParticleSystem_Particle* self, Color32 value) { self->m_StartColor = value; }

    managed::Array* NewParticleArray(size_t length) { return managed::ArrayNew(managed::ClassOf<ParticleSystem_Particle>(), length); }
}

namespace
{
    using namespace VeltoEngine;

    void DeclareParticleSystemModule(managed::Image* image)
    {
        using namespace managed;
        if (ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
            return;  // the engine classes are not there to derive from
        Class* single = GetCoreClass("System", "Single");
        Class* int32 = GetCoreClass("System", "Int32");
        Class* vector3 = ClassOf<Vector3>();

        auto system = DeclareClass<ParticleSystem>(image, "VeltoEngine", "ParticleSystem", ClassOf<Component>(), kClassPublic | kClassSealed);
        const uint32_t nested = kClassNestedPublic | kClassSealed;

        auto main = DeclareValueType<ParticleSystem_MainModule>(image, "VeltoEngine", "MainModule", nested, system);
        main.FieldOf("m_ParticleSystem", &ParticleSystem_MainModule::m_ParticleSystem, TypeRef{system}, kFieldPrivate);
        main.InstanceMethod<&MainModuleConstruct>(".ctor", kMethodPrivate).Param(0, system);
        main.InstanceMethod<&MainModule_get_simulationSpeed>("get_simulationSpeed");
        main.InstanceMethod<&MainModule_set_simulationSpeed>("set_simulationSpeed");

        auto emission = DeclareValueType<ParticleSystem_EmissionModule>(image, "VeltoEngine", "EmissionModule", nested, system);
        emission.FieldOf("m_ParticleSystem", &ParticleSystem_EmissionModule::m_ParticleSystem, TypeRef{system}, kFieldPrivate);
        emission.InstanceMethod<&EmissionModuleConstruct>(".ctor", kMethodPrivate).Param(0, system);
        emission.InstanceMethod<&EmissionModule_set_enabled>("set_enabled");

        Class* animationCurve = ClassOf<AnimationCurve>();
        auto curve = DeclareValueType<ParticleSystem_MinMaxCurve>(image, "VeltoEngine", "MinMaxCurve", nested, system);
        curve.FieldOf("m_Mode", &ParticleSystem_MinMaxCurve::m_Mode, TypeRef{int32}, kFieldPrivate);
        curve.FieldOf("m_CurveMultiplier", &ParticleSystem_MinMaxCurve::m_CurveMultiplier, TypeRef{single}, kFieldPrivate);
        curve.FieldOf("m_CurveMin", &ParticleSystem_MinMaxCurve::m_CurveMin, TypeRef{animationCurve}, kFieldPrivate);
        curve.FieldOf("m_CurveMax", &ParticleSystem_MinMaxCurve::m_CurveMax, TypeRef{animationCurve}, kFieldPrivate);
        curve.FieldOf("m_ConstantMin", &ParticleSystem_MinMaxCurve::m_ConstantMin, TypeRef{single}, kFieldPrivate);
        curve.FieldOf("m_ConstantMax", &ParticleSystem_MinMaxCurve::m_ConstantMax, TypeRef{single}, kFieldPrivate);
        curve.InstanceMethod<&MinMaxCurve_get_constantMax>("get_constantMax");
        main.InstanceMethod<&MainModule_get_startLifetime>("get_startLifetime").Returns(curve);

        auto particle = DeclareValueType<ParticleSystem_Particle>(image, "VeltoEngine", "Particle", nested, system);
        particle.FieldOf("m_Position", &ParticleSystem_Particle::m_Position, TypeRef{vector3}, kFieldPrivate);
        particle.FieldOf("m_Velocity", &ParticleSystem_Particle::m_Velocity, TypeRef{vector3}, kFieldPrivate);
        particle.FieldOf("m_AnimatedVelocity", &ParticleSystem_Particle::m_AnimatedVelocity, TypeRef{vector3}, kFieldPrivate);
        particle.FieldOf("m_BirthEmitterVelocity", &ParticleSystem_Particle::m_BirthEmitterVelocity, TypeRef{vector3}, kFieldPrivate);
        particle.FieldOf("m_AxisOfRotation", &ParticleSystem_Particle::m_AxisOfRotation, TypeRef{vector3}, kFieldPrivate);
        particle.FieldOf("m_Rotation", &ParticleSystem_Particle::m_Rotation, TypeRef{vector3}, kFieldPrivate);
        particle.FieldOf("m_AngularVelocity", &ParticleSystem_Particle::m_AngularVelocity, TypeRef{vector3}, kFieldPrivate);
        particle.FieldOf("m_StartSize", &ParticleSystem_Particle::m_StartSize, TypeRef{vector3}, kFieldPrivate);
        particle.FieldOf("m_StartColor", &ParticleSystem_Particle::m_StartColor, TypeRef{ClassOf<Color32>()}, kFieldPrivate);
        particle.FieldOf("m_RandomSeed", &ParticleSystem_Particle::m_RandomSeed, TypeRef{GetCoreClass("System", "UInt32")}, kFieldPrivate);
        particle.FieldOf("m_RemainingLifetime", &ParticleSystem_Particle::m_RemainingLifetime, TypeRef{single}, kFieldPrivate);
        particle.FieldOf("m_StartLifetime", &ParticleSystem_Particle::m_StartLifetime, TypeRef{single}, kFieldPrivate);
        particle.FieldOf("m_EmitAccumulator0", &ParticleSystem_Particle::m_EmitAccumulator0, TypeRef{single}, kFieldPrivate);
        particle.FieldOf("m_EmitAccumulator1", &ParticleSystem_Particle::m_EmitAccumulator1, TypeRef{single}, kFieldPrivate);
        particle.InstanceMethod<&Particle_get_position>("get_position");
        particle.InstanceMethod<&Particle_set_position>("set_position");
        particle.InstanceMethod<&Particle_get_velocity>("get_velocity");
        particle.InstanceMethod<&Particle_set_velocity>("set_velocity");
        particle.InstanceMethod<&Particle_set_startColor>("set_startColor");
        Class* particleArray = ArrayClassOf(particle, 1);

        system.InstanceMethod<&ParticleSystem_get_isEmitting>("get_isEmitting");
        system.InstanceMethod<&ParticleSystem_get_isPaused>("get_isPaused");
        system.InstanceMethod<&ParticleSystem_get_particleCount>("get_particleCount");
        system.InstanceMethod<&ParticleSystem_SetParticles>("SetParticles").Param(0, particleArray);
        system.InstanceMethod<&ParticleSystem_GetParticles>("GetParticles").Param(0, particleArray);
        system.InstanceMethod<&ParticleSystem_Play>("Play");
        system.InstanceMethod<&ParticleSystem_PlayWithChildren>("Play");
        system.InstanceMethod<&ParticleSystem_Pause>("Pause");
        system.InstanceMethod<&ParticleSystem_PauseWithChildren>("Pause");
        system.InstanceMethod<&ParticleSystem_get_main>("get_main").Returns(main);
        system.InstanceMethod<&ParticleSystem_get_emission>("get_emission").Returns(emission);
    }

    bool g_Registered = false;
}

void RegisterParticleSystemModuleImage()
{
    if (g_Registered)
        return;
    g_Registered = true;
    managed::RegisterImageContents("VeltoEngine.ParticleSystemModule.dll", &DeclareParticleSystemModule);
}
