// Spawning and returning 200 instances a frame of a four-object prefab (a root with a pooled object,
// a mesh renderer and a box collider; three children with mesh renderers) through the prefab pool,
// against Object.Instantiate and Object.DestroyImmediate of the same prefab, in one run. The closing
// line gives the ratio of the fastest repetitions (the machine may be shared).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "GameScripts/Play/GamePlayScripts.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/ParticleSystem/ParticleSystemLayer.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    namespace ve = VeltoEngine;

    constexpr int kPoolFrameInstances = 200;

    class PoolBenchmarkEnvironment : public ExportTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ExportTestEnvironment::BeforeEngineClasses();
            if (!IsJobQueueCreated())
                CreateJobSystem();
            ProvideParticleSystemClassImplementations();
            ProvideMeshRendererClassImplementations();
            ProvidePhysicsClassImplementations();
        }
        void AfterEngineClasses() override
        {
            ExportTestEnvironment::AfterEngineClasses();
            RegisterUIToolkitImage();
            RegisterGamePlayScripts();
        }
    };

    GameObject* PoolBenchObject(const char* name)
    {
        GameObject* gameObject = CreateObjectOfType<GameObject>();
        gameObject->SetName(name);
        Transform* transform = CreateObjectOfType<Transform>();
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        return gameObject;
    }
    template <class T>
    T* PoolBenchAdd(GameObject* gameObject)
    {
        T* component = CreateObjectOfType<T>();
        gameObject->AddComponentInternal(component);
        component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return component;
    }
    MonoBehaviour* PoolBenchScript(GameObject* gameObject, const char* className)
    {
        MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
        gameObject->AddComponentInternal(behaviour);
        behaviour->SetScriptClass(managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className));
        behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }

    struct PoolFixture
    {
        PrefabPool* pool = nullptr;
        ve::Transform* prefab = nullptr;
        std::vector<ve::Transform*> out;

        bool Build()
        {
            GameObject* poolObject = PoolBenchObject("Pool");
            poolObject->SetActive(true);
            pool = static_cast<PrefabPool*>(PoolBenchScript(poolObject, "PrefabPool")->GetInstance());
            GameObject* root = PoolBenchObject("Prefab");
            (void)PoolBenchScript(root, "SpawnedObject");
            (void)PoolBenchAdd<MeshRenderer>(root);
            (void)PoolBenchAdd<BoxCollider>(root);
            for (const char* name : {"PartA", "PartB", "PartC"})
            {
                GameObject* child = PoolBenchObject(name);
                (void)PoolBenchAdd<MeshRenderer>(child);
                (void)SetParent(*static_cast<Transform*>(child->GetTransformComponent()), static_cast<Transform*>(root->GetTransformComponent()),
                                kLocalPositionStays);
            }
            root->SetActive(true);
            prefab = ve::GameObject_get_transform(reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(root)));
            PrefabPool_RegisterPrefab(pool, prefab, kPoolFrameInstances);
            out.reserve(kPoolFrameInstances);
            return pool != nullptr && prefab != nullptr;
        }
    };
    PoolFixture gPool;

    void BM_PoolSpawnDespawn(benchmark::State& state)
    {
        for (auto _ : state)
        {
            gPool.out.clear();
            for (int i = 0; i < kPoolFrameInstances; ++i)
                gPool.out.push_back(PrefabPool_SpawnAt(gPool.pool, gPool.prefab, ve::Vector3{float(i), 0.0f, 0.0f}));
            for (ve::Transform* instance : gPool.out)
                PrefabPool_Despawn(gPool.pool, instance, gPool.prefab, false);
        }
        if (gPool.out.empty() || gPool.out.back() == nullptr)
            state.SkipWithError("the pool handed out no instance");
        state.SetItemsProcessed(int64_t(state.iterations()) * kPoolFrameInstances);
    }

    void BM_InstantiateDestroy(benchmark::State& state)
    {
        std::vector<ve::Object*> made;
        made.reserve(kPoolFrameInstances);
        const ve::Quaternion identity = ve::Quaternion_get_identity();
        for (auto _ : state)
        {
            made.clear();
            for (int i = 0; i < kPoolFrameInstances; ++i)
                made.push_back(ve::Object_Instantiate(gPool.prefab, ve::Vector3{float(i), 0.0f, 0.0f}, identity));
            for (ve::Object* instance : made)
                ve::Object_DestroyImmediate(ve::Component_get_gameObject(static_cast<ve::Component*>(instance)));
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kPoolFrameInstances);
    }
}

BENCHMARK(BM_PoolSpawnDespawn)->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(5);
BENCHMARK(BM_InstantiateDestroy)->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(5);

int main(int argc, char** argv)
{
    // The core of the engine's start, as the test processes run it, before their environment.
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    PoolBenchmarkEnvironment environment;
    environment.SetUp();
    CreateWokenScriptManager();
    if (!gPool.Build())
    {
        std::fprintf(stderr, "the pool or its prefab could not be made\n");
        return 1;
    }

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double pooled = reporter.BestRate("BM_PoolSpawnDespawn"), cloned = reporter.BestRate("BM_InstantiateDestroy");
    const double ratioFigure = MeasuredRatio(pooled, cloned);
    if (std::isfinite(ratioFigure))
    {
        std::printf("pool spawn and despawn / Instantiate and DestroyImmediate, instances per second: %.2f\n",
                    ratioFigure);
    }
    ReportGoal("PrefabPool", ratioFigure, 3.0, GoalBound::kAtLeast);
    benchmark::Shutdown();
    environment.TearDown();
    return 0;
}
