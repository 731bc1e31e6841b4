// Spawning and returning 200 instances a frame of a four-object prefab (a root with a pooled object,
// a mesh renderer and a box collider; three children with mesh renderers) through the prefab pool,
// against Object.Instantiate and Object.DestroyImmediate of the same prefab, in one run. The two are
// timed in alternating rounds of one frame's 200 instances each (the calling thread's processor
// time), for at least ten seconds in blocks of about one, and the goal reads the median of round
// pairs in both orders, after untimed warm-up frames. The best of five repetitions of twenty frames
// each, measured apart, swung 2x between two runs of a loaded machine; the first two repetitions of
// Instantiate took up to 1.7 times a later one's.
#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/AlternatingRounds.h"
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
    constexpr const char* kGoalName = "PrefabPool";
    constexpr double kGoal = 3.0;  // the pool at least this many times as fast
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
        std::vector<ve::Object*> made;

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
            made.reserve(kPoolFrameInstances);
            return pool != nullptr && prefab != nullptr;
        }
    };
    PoolFixture gPool;

    // One frame's instances spawned from the pool and returned to it.
    bool PoolFrame()
    {
        gPool.out.clear();
        for (int i = 0; i < kPoolFrameInstances; ++i)
            gPool.out.push_back(PrefabPool_SpawnAt(gPool.pool, gPool.prefab, ve::Vector3{float(i), 0.0f, 0.0f}));
        for (ve::Transform* instance : gPool.out)
            PrefabPool_Despawn(gPool.pool, instance, gPool.prefab, false);
        if (gPool.out.empty() || gPool.out.back() == nullptr)
        {
            std::printf("the pool handed out no instance\n");
            return false;
        }
        return true;
    }

    // The same frame's instances made by Object.Instantiate and destroyed by Object.DestroyImmediate.
    bool InstantiateFrame()
    {
        std::vector<ve::Object*>& made = gPool.made;
        made.clear();
        const ve::Quaternion identity = ve::Quaternion_get_identity();
        for (int i = 0; i < kPoolFrameInstances; ++i)
            made.push_back(ve::Object_Instantiate(gPool.prefab, ve::Vector3{float(i), 0.0f, 0.0f}, identity));
        for (ve::Object* instance : made)
            ve::Object_DestroyImmediate(ve::Component_get_gameObject(static_cast<ve::Component*>(instance)));
        return !made.empty() && made.back() != nullptr;
    }
}

int main()
{
    // The core of the engine's start, as the test processes run it, before their environment.
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured(kGoalName, kGoal, GoalBound::kAtLeast);
    PoolBenchmarkEnvironment environment;
    environment.SetUp();
    CreateWokenScriptManager();
    if (!gPool.Build())
    {
        std::fprintf(stderr, "the pool or its prefab could not be made\n");
        return ReportUnmeasured(kGoalName, kGoal, GoalBound::kAtLeast);
    }

    const AlternatingPlan plan{.roundsPerBlock = 200, .minSeconds = 10.0, .maxSeconds = 40.0, .steady = 1.1};
    const AlternatingResult rounds = TimeAlternatingRounds(&InstantiateFrame, &PoolFrame, RoundClock::kThreadProcessor, plan);
    PrintAlternatingRounds("Instantiate and DestroyImmediate against the pool's spawn and despawn, 200 instances a round", rounds);
    const double ratioFigure = rounds.ratio;
    if (std::isfinite(ratioFigure))
    {
        std::printf("pool spawn and despawn / Instantiate and DestroyImmediate, instances per second: %.2f\n",
                    ratioFigure);
    }
    ReportGoal(kGoalName, ratioFigure, kGoal, GoalBound::kAtLeast);
    environment.TearDown();
    return 0;
}
