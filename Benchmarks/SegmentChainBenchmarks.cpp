// A five-segment chain recycling one segment a frame: the front segment falls behind and goes back
// to the prefab pool with its contents (one enemy-sized prefab and two health pick-ups), and the new
// last segment comes from the pool and is filled from it at its three points; against the same
// frames with Object.Instantiate and Object.DestroyImmediate of the same prefabs, in one run. The
// pooled side runs the chain's own recycle (SegmentChain::RecycleFront). The two are timed in
// alternating rounds of 50 frames each (the calling thread's processor time) and the closing line
// gives the median of the round pairs' ratios (that of the fastest repetitions of each, measured
// apart, swung between two runs of a loaded machine).
#include <array>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/AlternatingRounds.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/GamePlayScripts.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Track/SegmentChain.h"
#include "GameScripts/Play/Track/TrackSegment.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/ParticleSystem/ParticleSystemLayer.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;

    constexpr int kChainLength = 5;
    constexpr int kFramesPerRound = 50;
    constexpr float kSegmentLength = 120.0f;

    class ChainBenchmarkEnvironment : public ExportTestEnvironment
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
            // Cloning a prefab copies its script fields through the script field serialization.
            InstallManagedSerializationLayer();
            InitializeManagedSerialization();
        }

    public:
        void TearDown() override
        {
            CleanupManagedSerialization();
            ExportTestEnvironment::TearDown();
        }
    };

    GameObject* ChainBenchObject(const char* name, GameObject* parent = nullptr, Vector3f position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = CreateObjectOfType<GameObject>();
        gameObject->SetName(name);
        Transform* transform = CreateObjectOfType<Transform>();
        transform->Reset();
        transform->SetLocalPosition(position);
        gameObject->AddComponentInternal(transform);
        if (parent != nullptr)
            (void)SetParent(*transform, static_cast<Transform*>(parent->GetTransformComponent()), kLocalPositionStays);
        return gameObject;
    }
    template <class T>
    T* ChainBenchAdd(GameObject* gameObject)
    {
        T* component = CreateObjectOfType<T>();
        gameObject->AddComponentInternal(component);
        component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return component;
    }
    MonoBehaviour* ChainBenchScript(GameObject* gameObject, const char* className)
    {
        MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
        gameObject->AddComponentInternal(behaviour);
        behaviour->SetScriptClass(managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className));
        behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }
    ve::Transform* ChainBenchWrapped(GameObject* gameObject)
    {
        return ve::GameObject_get_transform(reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(gameObject)));
    }
    ve::Transform* ChainBenchChild(ve::Transform* parent, int index) { return ve::Transform_GetChild(parent, index); }

    // A segment's contents and the prefab each came from.
    struct Filled
    {
        ve::Transform* segment = nullptr;
        std::array<ve::Transform*, 3> contents{};
    };

    struct ChainFixture
    {
        PrefabPool* pool = nullptr;
        SegmentChain* chain = nullptr;
        ve::Transform* segmentPrefab = nullptr;
        ve::Transform* enemyPrefab = nullptr;
        ve::Transform* pickupPrefab = nullptr;
        std::deque<Filled> pooled;  // the chain's segments with their contents, front first
        std::deque<Filled> cloned;

        ve::Transform* ContentPrefab(int i) const { return i == 0 ? enemyPrefab : pickupPrefab; }

        bool Build()
        {
            GameObject* poolObject = ChainBenchObject("Pool");
            poolObject->SetActive(true);
            pool = static_cast<PrefabPool*>(ChainBenchScript(poolObject, "PrefabPool")->GetInstance());

            // The segment: its end point 120 ahead and three spawn points (children 1 to 3).
            GameObject* segment = ChainBenchObject("Segment");
            auto* track = static_cast<TrackSegment*>(ChainBenchScript(segment, "TrackSegment")->GetInstance());
            GameObject* end = ChainBenchObject("End", segment, Vector3f(0, 0, kSegmentLength));
            for (float x : {-6.0f, 0.0f, 6.0f})
                (void)ChainBenchObject("Point", segment, Vector3f(x, 1.0f, 60.0f));
            (void)ChainBenchAdd<MeshRenderer>(segment);
            // The prefab stays asleep: the pool wakes its instances.
            segmentPrefab = ChainBenchWrapped(segment);
            track->length = kSegmentLength;
            track->enemySpawning = 0;
            track->nextKey = managed::StringNew("Loop");
            track->endPoint = ChainBenchWrapped(end);

            // The enemy-sized prefab: a pooled root with a renderer and a collider, three parts.
            GameObject* enemy = ChainBenchObject("Enemy");
            (void)ChainBenchScript(enemy, "SpawnedObject");
            (void)ChainBenchAdd<MeshRenderer>(enemy);
            (void)ChainBenchAdd<BoxCollider>(enemy);
            for (const char* name : {"PartA", "PartB", "PartC"})
                (void)ChainBenchAdd<MeshRenderer>(ChainBenchObject(name, enemy));
            enemy->SetActive(true);
            enemyPrefab = ChainBenchWrapped(enemy);

            GameObject* pickup = ChainBenchObject("HealthPickup");
            (void)ChainBenchScript(pickup, "HealthPickup");
            (void)ChainBenchAdd<MeshRenderer>(pickup);
            auto* sphere = ChainBenchAdd<SphereCollider>(pickup);
            sphere->SetIsTrigger(true);
            pickup->SetActive(true);
            pickupPrefab = ChainBenchWrapped(pickup);

            PrefabPool_RegisterPrefab(pool, segmentPrefab, kChainLength + 1);
            PrefabPool_RegisterPrefab(pool, enemyPrefab, kChainLength + 1);
            PrefabPool_RegisterPrefab(pool, pickupPrefab, 2 * (kChainLength + 1));

            GameObject* chainObject = ChainBenchObject("Chain");
            chainObject->SetActive(true);
            chain = static_cast<SegmentChain*>(ChainBenchScript(chainObject, "SegmentChain")->GetInstance());
            chain->startPoint = ChainBenchWrapped(chainObject);
            chain->firstSegmentPrefab = segmentPrefab;
            chain->segmentChoices = managed::ArrayNew(managed::ClassOf<SegmentChoice>(), 1);
            SegmentChoice* loop = NewSegmentChoice(managed::StringNew("Loop"), 1);
            managed::ArraySetRef(loop->options, 0, NewSegmentOption(track, 1));
            managed::ArraySetRef(chain->segmentChoices, 0, loop);
            SegmentChain_SpawnInitial(chain);
            for (int32_t i = 0; i < pm::Count(chain->spawnedSegments); ++i)
                pooled.push_back(FillFromPool(pm::At<ve::Transform*>(chain->spawnedSegments, i)));
            for (int i = 0; i < kChainLength; ++i)
                cloned.push_back(FillByCloning(ve::Vector3{0.0f, 0.0f, float(i) * kSegmentLength}));
            return pm::Count(chain->spawnedSegments) == kChainLength;
        }

        Filled FillFromPool(ve::Transform* segment)
        {
            Filled filled;
            filled.segment = segment;
            for (int i = 0; i < 3; ++i)
            {
                ve::Transform* point = ChainBenchChild(segment, i + 1);
                filled.contents[size_t(i)] =
                    PrefabPool_Spawn(pool, ContentPrefab(i), ve::Transform_get_position(point), ve::Transform_get_rotation(point));
            }
            return filled;
        }

        Filled FillByCloning(ve::Vector3 at)
        {
            const ve::Quaternion identity = ve::Quaternion_get_identity();
            Filled filled;
            filled.segment = static_cast<ve::Transform*>(ve::Object_Instantiate(segmentPrefab, at, identity));
            for (int i = 0; i < 3; ++i)
            {
                ve::Transform* point = ChainBenchChild(filled.segment, i + 1);
                filled.contents[size_t(i)] = static_cast<ve::Transform*>(
                    ve::Object_Instantiate(ContentPrefab(i), ve::Transform_get_position(point), ve::Transform_get_rotation(point)));
            }
            return filled;
        }

        // One frame of the pooled chain: the front segment goes below the recycle depth, its
        // contents go back, the chain recycles it and the new last segment is filled.
        void PooledFrame()
        {
            Filled front = pooled.front();
            pooled.pop_front();
            for (int i = 0; i < 3; ++i)
                if (front.contents[size_t(i)] != nullptr)
                    PrefabPool_Despawn(pool, front.contents[size_t(i)], ContentPrefab(i), false);
            const ve::Vector3 at = ve::Transform_get_position(front.segment);
            ve::Transform_set_position(front.segment, ve::Vector3{at.x, at.y, chain->recycleZ - 1.0f});
            SegmentChain_RecycleFront(chain);
            pooled.push_back(FillFromPool(pm::At<ve::Transform*>(chain->spawnedSegments, pm::Count(chain->spawnedSegments) - 1)));
        }

        // The same frame with clones: the front segment and its contents destroyed, a new one made
        // at the last one's end point and filled with new clones.
        void ClonedFrame()
        {
            Filled front = cloned.front();
            cloned.pop_front();
            for (ve::Transform* content : front.contents)
                ve::Object_DestroyImmediate(ve::Component_get_gameObject(content));
            ve::Object_DestroyImmediate(ve::Component_get_gameObject(front.segment));
            ve::Transform* last = cloned.back().segment;
            cloned.push_back(FillByCloning(ve::Transform_get_position(ChainBenchChild(last, 0))));
        }
    };
    ChainFixture gChain;

    bool RecycleFromPool()
    {
        for (int frame = 0; frame < kFramesPerRound; ++frame)
            gChain.PooledFrame();
        if (pm::Count(gChain.chain->spawnedSegments) != kChainLength || gChain.pooled.back().contents[2] == nullptr)
        {
            std::printf("the chain lost a segment or the pool handed out no pick-up\n");
            return false;
        }
        return true;
    }

    bool RecycleByCloning()
    {
        for (int frame = 0; frame < kFramesPerRound; ++frame)
            gChain.ClonedFrame();
        return gChain.cloned.size() == size_t(kChainLength);
    }
}

int main()
{
    // The core of the engine's start, as the test processes run it, before their environment.
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured("SegmentChain", 3.0, GoalBound::kAtLeast);
    ChainBenchmarkEnvironment environment;
    environment.SetUp();
    CreateWokenScriptManager();
    RebuildScriptingClassTables();  // the pick-ups' trigger messages take engine colliders
    RegisterRandomMathCurveCalls();  // the chain names its segments with random numbers
    RegisterManagedSystemCalls();    // the segments' curves, copied with every clone
    // A segment starts its fill routine when it comes into play (its end-of-frame wait is queued).
    SetManagerInSlot(kDelayedCallManagerSlot, CreateObjectOfType<DelayedCallManager>());
    LogTool::enabled = false;  // as in a release run: the game's notes are not built
    if (!gChain.Build())
    {
        std::fprintf(stderr, "the pool, the chain or its prefabs could not be made (%d segments)\n", pm::Count(gChain.chain->spawnedSegments));
        return ReportUnmeasured("SegmentChain", 3.0, GoalBound::kAtLeast);
    }

    // The clones' time over the pool's is the pool's frame rate over the clones'.
    const AlternatingResult rounds = TimeAlternatingRounds(&RecycleByCloning, &RecycleFromPool, RoundClock::kThreadProcessor);
    PrintAlternatingRounds("chain recycle by Instantiate and DestroyImmediate against from the pool, 50 frames each a round", rounds);
    const double ratioFigure = rounds.ratio;
    if (std::isfinite(ratioFigure))
    {
        std::printf("chain recycle from the pool / by Instantiate and DestroyImmediate, frames per second: %.2f\n",
                    ratioFigure);
    }
    ReportGoal("SegmentChain", ratioFigure, 3.0, GoalBound::kAtLeast);
    environment.TearDown();
    return 0;
}
