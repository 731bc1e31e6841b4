/*
 * Keeps the pool under load with two coroutines that hand over to each other: each works through
 * its batches and starts the other as its last step, so one Start keeps a single chain going. They
 * share the spawned list, which the spawn side appends to and the despawn side takes from the
 * front.
 */
#include "GameScripts/Play/Pool/PoolExerciser.h"

#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;

    constexpr float kExerciserStep = 0.3f;
    constexpr float kExerciserPauseSeconds = 1.0f;

    managed::Iterator ExerciserSpawnPhase(PoolExerciser* self)
    {
        // The first batch comes before any yield, so the loop counts from 1 and adds 49 more: 50
        // batches, at most 5000 instances a phase.
        PoolExerciser_SpawnBatch(self);
        for (int32_t batch = 1; batch < GamePlay::kExerciserBatches; ++batch)
        {
            co_yield ve::NewWaitForEndOfFrame();
            PoolExerciser_SpawnBatch(self);
        }
        co_yield ve::NewWaitForSeconds(kExerciserPauseSeconds);
        (void)ve::MonoBehaviour_StartCoroutine(self, PoolExerciser_DespawnPhase(self));
    }

    managed::Iterator ExerciserDespawnPhase(PoolExerciser* self)
    {
        for (int32_t batch = 0; batch < GamePlay::kExerciserBatches; ++batch)
        {
            // Waits before the first batch too, so nothing goes back in the same step that starts
            // this phase.
            co_yield ve::NewWaitForEndOfFrame();
            PoolExerciser_DespawnBatch(self);
        }
        (void)ve::MonoBehaviour_StartCoroutine(self, PoolExerciser_SpawnPhase(self));
    }
}

void PoolExerciser_ctor(PoolExerciser* self) { self->spawned = pm::NewList(managed::ClassOf<ve::Transform>()); }

void PoolExerciser_Start(PoolExerciser* self) { (void)ve::MonoBehaviour_StartCoroutine(self, PoolExerciser_SpawnPhase(self)); }

void PoolExerciser_SpawnBatch(PoolExerciser* self)
{
    PrefabPool* pool = PrefabPoolInstance();
    if (pool == nullptr)
        return;
    for (int32_t i = 0; i < GamePlay::kExerciserBatchSize; ++i)
    {
        // Uses the running count, not i, so the row of positions goes on across batches and
        // cycles: at count 10 the instance stands at 3.0 on each axis.
        const float offset = kExerciserStep * float(self->spawnedCount);
        ve::Transform* instance = PrefabPool_SpawnByIdAt(pool, GamePlay::kExerciserPrefabId, ve::Vector3{offset, offset, offset});
        // A failed spawn leaves the count alone, so the next try uses the same position and the
        // row gets no gap.
        if (instance == nullptr)
            continue;
        pm::Add<ve::Transform*>(self->spawned, instance);
        ++self->spawnedCount;
    }
}

void PoolExerciser_DespawnBatch(PoolExerciser* self)
{
    PrefabPool* pool = PrefabPoolInstance();
    for (int32_t i = 0; i < GamePlay::kExerciserBatchSize; ++i)
    {
        // The phase runs its 50 batches however many spawns succeeded, so an empty list is a
        // normal end here.
        if (pm::Count(self->spawned) == 0)
            return;
        ve::Transform* first = pm::At<ve::Transform*>(self->spawned, 0);
        if (!pm::Exists(first))
            continue;  // a destroyed first instance stays and blocks the rest
        // Without a pool the entry is still dropped from the list, and its object stays in the
        // scene as it is.
        if (pool != nullptr)
        {
            if (self->useSearchDespawn)
                PrefabPool_DespawnSearch(pool, first, false);
            else
                PrefabPool_DespawnAny(pool, first, false);
        }
        pm::RemoveAt(self->spawned, 0);
    }
}

managed::Object* PoolExerciser_SpawnPhase(PoolExerciser* self)
{
    // Raises for a null receiver at the call itself, before an iterator is made.
    ve::RequireReceiver(self);
    return ExerciserSpawnPhase(self).Get();
}

managed::Object* PoolExerciser_DespawnPhase(PoolExerciser* self)
{
    ve::RequireReceiver(self);
    return ExerciserDespawnPhase(self).Get();
}

void DeclarePoolExerciserClasses(managed::Image* image)
{
    using namespace managed;
    // The two phase functions return a plain object pointer in C++, so their managed return type
    // has to be given by hand below.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto exerciser = DeclareClass<PoolExerciser>(image, "", "PoolExerciser", ClassOf<ve::MonoBehaviour>());
    exerciser.Field("useSearchDespawn", &PoolExerciser::useSearchDespawn);
    exerciser.Field("spawnedCount", &PoolExerciser::spawnedCount, kFieldPrivate | kFieldNotSerialized);
    exerciser.FieldOf("spawned", &PoolExerciser::spawned, TypeRef{pm::ListClassOf(ClassOf<ve::Transform>())}, kFieldPrivate | kFieldNotSerialized);
    exerciser.InstanceMethod<&PoolExerciser_ctor>(".ctor");
    exerciser.InstanceMethod<&PoolExerciser_Start>("Start", kMethodPrivate);
    exerciser.InstanceMethod<&PoolExerciser_SpawnBatch>("SpawnBatch", kMethodPrivate);
    exerciser.InstanceMethod<&PoolExerciser_DespawnBatch>("DespawnBatch", kMethodPrivate);
    exerciser.InstanceMethod<&PoolExerciser_SpawnPhase>("SpawnPhase", kMethodPrivate).Returns(enumerator);
    exerciser.InstanceMethod<&PoolExerciser_DespawnPhase>("DespawnPhase", kMethodPrivate).Returns(enumerator);
}
