#pragma once
// PoolExerciser ("Assembly-CSharp.dll", global namespace): loads the pool in an endless cycle. The
// spawn phase spawns 100 instances of id 2 per frame for 50 frames, each at (0.3, 0.3, 0.3) x the
// count spawned so far (never reset); a second later the despawn phase returns the oldest 100 per
// frame for 50 frames (through DespawnSearch or DespawnAny), then the spawn phase starts again. A
// destroyed oldest instance stays first in the list and blocks the despawns.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace managed
{
    class ListObject;
}

namespace GamePlay
{
    inline constexpr int32_t kExerciserPrefabId = 2;
    inline constexpr int32_t kExerciserBatchSize = 100;
    inline constexpr int32_t kExerciserBatches = 50;
}

class PoolExerciser : public VeltoEngine::MonoBehaviour
{
public:
    bool useSearchDespawn;
    int32_t spawnedCount;
    managed::ListObject* spawned;  // List<Transform>, oldest first
};

void PoolExerciser_ctor(PoolExerciser* self);
void PoolExerciser_Start(PoolExerciser* self);
void PoolExerciser_SpawnBatch(PoolExerciser* self);
void PoolExerciser_DespawnBatch(PoolExerciser* self);
managed::Object* PoolExerciser_SpawnPhase(PoolExerciser* self);    // IEnumerator
managed::Object* PoolExerciser_DespawnPhase(PoolExerciser* self);  // IEnumerator

void DeclarePoolExerciserClasses(managed::Image* image);
