#pragma once
// What the particle-system benchmarks share: an object model with a job queue of workers, the
// transform dispatches and the particle classes, and a stopped particle system on a game object of
// its own, ready to be given its modules.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/ParticleSystemLayer.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

class ParticleBenchmarkEnvironment : public ObjectModelTestEnvironment
{
public:
    // extraClasses: further class implementations the benchmark needs (null: none).
    ParticleBenchmarkEnvironment(int workers, void (*extraClasses)()) : m_Workers(workers), m_ExtraClasses(extraClasses) {}

protected:
    void BeforeEngineClasses() override
    {
        CreateJobQueue("Velto Job System", "Worker Thread", m_Workers);
        CreateTransformChangeDispatch();
        CreateTransformHierarchyChangeDispatch();
        ProvideTransformClassImplementations();
        ProvideParticleSystemClassImplementations();
        if (m_ExtraClasses != nullptr)
            m_ExtraClasses();
    }

private:
    int m_Workers;
    void (*m_ExtraClasses)();
};

// A particle system that does not play on awake, seeded with seed, and the game object with a
// Transform it goes on (the caller adds it once its modules are set).
struct BenchmarkParticleSystem
{
    GameObject* go;
    ParticleSystem* system;
};

inline BenchmarkParticleSystem MakeBenchmarkParticleSystem(uint32_t seed)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
    transform->Reset();
    go->AddComponentInternal(static_cast<Component*>(transform));
    ParticleSystem* system = CreateObjectOfType<ParticleSystem>();
    system->Reset();
    system->ResetWithContext();
    system->GetSettings().playOnAwake = false;
    system->GetSettings().autoRandomSeed = false;
    system->GetSettings().randomSeed = seed;
    return BenchmarkParticleSystem{go, system};
}
