/*
 * Fills a track segment with enemies and pooled objects each time it is enabled or begun again.
 * Begin copies the enemy groups into a fresh list and starts a coroutine, which waits for the end
 * of the frame and then runs the six spawn steps in a fixed order, enemies first. The coroutine
 * tests the arrays and chances before each optional step, and the steps rely on that when they
 * draw an index. Difficulty and run time come from the game director, instances come from the
 * prefab pool, and the gap between timed spawns is shared by segments through the SegmentChain
 * instance. The last function declares these types to the managed runtime.
 */
#include "GameScripts/Play/Track/TrackSegment.h"

#include <algorithm>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/EnemyAtlas.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Track/TrackText.h"
#include "GameScripts/Play/Track/SegmentChain.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace gt = GameTrack;
    using ve::Transform;
    using ve::Vector3;

    std::string TsUtf8(managed::String* text) { return GameData::TextOf(text); }
    // Gives an empty string for a missing object, so the log lines below can be built without a
    // check of their own.
    std::string TsName(ve::Object* object) { return pm::Exists(object) ? TsUtf8(ve::Object_get_name(object)) : std::string(); }
    std::string TsOwnName(TrackSegment* self) { return TsName(ve::Component_get_gameObject(self)); }

    GameDirector* TsDirector() { return GameDirector_Find(); }
    // Without a director the difficulty counts as 0, so the count curve is read at its left end
    // and entries qualify only if their range holds 0. The director is looked up again on each
    // call and never cached here.
    float TsDifficulty()
    {
        GameDirector* director = TsDirector();
        return director != nullptr ? director->GetDifficulty() : 0.0f;
    }
    // The run time as the director returns it. The two callers divide it by 60 before reading a
    // chance curve, so a run time of 90 reads the curve at 1.5.
    float TsProgress()
    {
        GameDirector* director = TsDirector();
        return director != nullptr ? director->GetRunTime() : 0.0f;
    }
    float TsDistance()
    {
        GameDirector* director = TsDirector();
        return director != nullptr ? director->GetDistance() : 0.0f;
    }
    // An unset curve counts as 0: no enemies are wanted from a missing count curve, and a missing
    // timed chance curve never lets a timed spawn through.
    float TsCurve(ve::AnimationCurve* curve, float at) { return curve != nullptr ? ve::AnimationCurve_Evaluate(curve, at) : 0.0f; }

    size_t TsLength(managed::Array* array) { return managed::ArrayGetLengthOrZero(array); }

    // A pool spawn at the point's pose; null without a pool, a prefab or a point.
    Transform* TsSpawn(Transform* prefab, Transform* point)
    {
        PrefabPool* pool = PrefabPoolInstance();
        if (pool == nullptr || !pm::Exists(prefab) || !pm::Exists(point))
            return nullptr;
        return PrefabPool_Spawn(pool, prefab, ve::Transform_get_position(point), ve::Transform_get_rotation(point));
    }

    // Makes a new array on each call, so enemies of the same group do not share one path array. An
    // empty list gives an array of length zero.
    managed::Array* TsTransformArray(managed::ListObject* list)
    {
        const int32_t count = pm::Count(list);
        managed::Array* array = managed::ArrayNew(managed::ClassOf<Transform>(), size_t(count));
        for (int32_t i = 0; i < count; ++i)
            managed::ArraySetRef(array, size_t(i), pm::At<Transform*>(list, i));
        return array;
    }

    // Hands the group's settings to a freshly spawned enemy. Enemy_Begin has to stay last, because
    // the route name, stats and mirroring must be in place when the enemy starts.
    void TsPrepareEnemy(Enemy* enemy, EnemySpawnGroup* group)
    {
        // The route is named after the parent of the first path point. This looks at pathPoints
        // even when the alternative points supply the path below. With no points or no parent,
        // routeName is left as it was.
        if (pm::Count(group->pathPoints) > 0)
        {
            Transform* first = pm::At<Transform*>(group->pathPoints, 0);
            Transform* parent = pm::Exists(first) ? ve::Transform_get_parent(first) : nullptr;
            if (pm::Exists(parent))
                enemy->routeName = ve::Object_get_name(parent);
        }
        if (enemy->stats != nullptr)
        {
            enemy->stats->activationDistance = group->activationDistance;
            // The alternative points replace the normal ones as a whole as soon as there is one of
            // them; the two lists are never joined.
            enemy->stats->path = TsTransformArray(pm::Count(group->altPathPoints) > 0 ? group->altPathPoints : group->pathPoints);
            // A negative override keeps the enemy's own speeds. Zero is a real override: -1
            // changes nothing, 0 sets both speeds to 0, and the group default of 6 sets both to 6.
            if (group->speedOverride >= 0.0f)
            {
                enemy->stats->speed = group->speedOverride;
                enemy->stats->cruiseSpeed = group->speedOverride;
            }
        }
        enemy->mirrored = group->mirrored;
        Enemy_Begin(enemy);
    }

    // The spawn functions read the world pose of their points when they run, so spawning before
    // the wait would use the pose from before the segment was placed. After that single wait all
    // steps run in one go, without a further yield.
    managed::Iterator TsContents(TrackSegment* self)
    {
        co_yield ve::NewWaitForEndOfFrame();
        TrackSegment_SpawnEnemies(self);
        // The lengths are tested here because the spawn functions draw an index from 0 to the
        // length and use it directly, so an empty array must not get that far. A chance of 0 also
        // skips the call, and with it the random draw.
        if (TsLength(self->scatterPrefabs) > 0 && self->scatterChance > 0.0f && TsLength(self->scatterPoints) > 0)
            TrackSegment_SpawnScattered(self);
        if (self->extraChance > 0.0f && TsLength(self->extraPoints) > 0 && TsLength(self->extraPrefabs) > 0)
            TrackSegment_SpawnExtra(self);
        if (self->supplyChance > 0.0f && TsLength(self->supplyPoints) > 0 && TsLength(self->supplyPrefabs) > 0)
        {
            // Each link from director to player to weapon may be missing, and any gap ends in a
            // null weapon, which skips the supply step without a log line.
            GameDirector* director = TsDirector();
            auto* player = director != nullptr && pm::Exists(director->player) ? ve::CastAs<PlayerController>(director->player) : nullptr;
            Weapon* weapon = player != nullptr ? player->weapon : nullptr;
            if (pm::Exists(weapon) && (pm::Count(weapon->secondaryGuns) > 0 || pm::Exists(weapon->specialGun)))
                TrackSegment_SpawnSupply(self);
        }
        if (TsLength(self->timedPoints) > 0 && pm::Exists(self->timedPrefab))
            TrackSegment_SpawnTimed(self);
        if (TsLength(self->weightedPrefabs) > 0 && TsLength(self->weightedPoints) > 0)
            TrackSegment_SpawnWeighted(self);
    }
}

// The key list starts empty, and TrackSegmentPickEntry passes over an entry without keys, so the
// entry has no effect until a key is added.
EnemySpawnEntry* NewEnemySpawnEntry(float minDifficulty, float maxDifficulty)
{
    auto* entry = static_cast<EnemySpawnEntry*>(managed::ObjectNew(managed::ClassOf<EnemySpawnEntry>()));
    entry->minDifficulty = minDifficulty;
    entry->maxDifficulty = maxDifficulty;
    entry->enemyKeys = pm::NewList(pm::StringClass());
    entry->note = managed::StringEmpty();
    return entry;
}

namespace
{
    // Leaves enemyKeys untouched. Code that needs a list at once should use NewEnemySpawnEntry,
    // which makes one.
    void TsEntryCtor(EnemySpawnEntry* self)
    {
        self->maxDifficulty = gt::kSegmentDefaultMaxDifficulty;
        self->note = managed::StringEmpty();
    }
    // Sets the plain defaults only. The three lists are added by NewEnemySpawnGroup, so a change
    // to a default here reaches both that function and the managed constructor.
    void TsGroupCtor(EnemySpawnGroup* self)
    {
        self->note = managed::StringNew(gt::kSpawnGroupDefaultNote);
        self->activationDistance = 350.0f;
        // Not negative, so a group left at its defaults overrides the speed of its enemies.
        self->speedOverride = 6.0f;
        self->flagA = true;
        self->flagC = true;
        self->groupValue = 2;
    }
}

EnemySpawnGroup* NewEnemySpawnGroup()
{
    auto* group = static_cast<EnemySpawnGroup*>(managed::ObjectNew(managed::ClassOf<EnemySpawnGroup>()));
    TsGroupCtor(group);
    group->entries = pm::NewList(managed::ClassOf<EnemySpawnEntry>());
    group->pathPoints = pm::NewList(managed::ClassOf<Transform>());
    group->altPathPoints = pm::NewList(managed::ClassOf<Transform>());
    return group;
}

// A weight of 0 keeps the entry from being picked, since it does not raise the running sum that
// TrackSegmentPickWeighted compares.
WeightedPrefab* NewWeightedPrefab(Transform* prefab, float weight)
{
    auto* entry = static_cast<WeightedPrefab*>(managed::ObjectNew(managed::ClassOf<WeightedPrefab>()));
    entry->prefab = prefab;
    entry->weight = weight;
    return entry;
}

void TrackSegment_ctor(TrackSegment* self)
{
    self->length = gt::kSegmentDefaultLength;
    self->maxDifficulty = gt::kSegmentDefaultMaxDifficulty;
    // Spawning code here only compares this with 0: any other value lets enemies spawn, and the
    // number itself does not set how many.
    self->enemySpawning = 5;
    self->activeEnemyGroups = pm::NewList(managed::ClassOf<EnemySpawnGroup>());
    self->scatterChance = 0.3f;
    self->extraChance = 0.1f;
    self->supplyChance = 0.05f;
    self->scaleLow = 0.8f;
    self->scaleHigh = 1.4f;
}

void TrackSegment_OnEnable(TrackSegment* self) { TrackSegment_Begin(self); }

// Each call starts one filling pass; the started flag is set but not tested, so calling this again
// fills the segment again. The group list must be complete before the coroutine starts, since
// SpawnEnemies reads it from there.
void TrackSegment_Begin(TrackSegment* self)
{
    ve::RequireReceiver(self);
    self->started = true;
    // A new list instead of an append keeps a segment that comes back into play from holding its
    // groups twice. Null groups are copied as they are and skipped when the candidates are
    // gathered.
    self->activeEnemyGroups = pm::NewList(managed::ClassOf<EnemySpawnGroup>());
    const size_t groups = TsLength(self->enemyGroups);
    for (size_t i = 0; i < groups; ++i)
        pm::Add(self->activeEnemyGroups, pm::RefAt<EnemySpawnGroup>(self->enemyGroups, i));
    ve::MonoBehaviour_StartCoroutine(self, TrackSegment_SpawnContents(self));
}

managed::Object* TrackSegment_SpawnContents(TrackSegment* self) { return TsContents(self).Get(); }

int32_t TrackSegmentEnemyCount(ve::AnimationCurve* curve, float difficulty)
{
    // The cast drops the fraction: a curve value of 2.9 wants 2 enemies and 0.9 wants none. Only
    // this lookup clamps the difficulty; TrackSegmentPickEntry gets the unclamped value, so at
    // difficulty 15 the curve is read at 1 while the entry ranges are compared with 15.
    return int32_t(TsCurve(curve, ve::Mathf_Clamp(difficulty, 0.0f, 1.0f)));
}

// Example at difficulty 15 with the ranges 0 to 55, 10 to 55, 10 to 20 and 20 to 55, each with a
// key: the first three hold 15, the second beats the first with its minimum of 10, the third ties
// and wins as the later one, and the result is index 2.
int32_t TrackSegmentPickEntry(managed::ListObject* entries, float difficulty)
{
    int32_t chosen = -1;
    // Starting value below any expected minimum. An entry whose minimum lies under -999 would
    // never be chosen.
    float best = -999.0f;
    const int32_t count = pm::Count(entries);
    for (int32_t i = 0; i < count; ++i)
    {
        EnemySpawnEntry* entry = pm::At<EnemySpawnEntry*>(entries, i);
        // Entries without keys must drop out here, because SpawnEnemies draws a key from the
        // chosen entry without checking for an empty list.
        if (entry == nullptr || pm::Count(entry->enemyKeys) == 0)
            continue;
        if (!(entry->minDifficulty <= difficulty && difficulty <= entry->maxDifficulty))
            continue;
        if (entry->minDifficulty >= best)
        {
            best = entry->minDifficulty;
            chosen = i;
        }
    }
    return chosen;
}

// With weights 1 and 3, a t of 0.5 gives index 0. A t of 1 gives index 1, because the first sum of
// 1 does not exceed it. A t of 4 gives -1, as no sum goes beyond the total. Null entries add
// nothing and are never returned, so a caller may use the entry at a returned index without a null
// check.
int32_t TrackSegmentPickWeighted(managed::Array* weighted, float t)
{
    float sum = 0.0f;
    const size_t count = TsLength(weighted);
    for (size_t i = 0; i < count; ++i)
    {
        WeightedPrefab* entry = pm::RefAt<WeightedPrefab>(weighted, i);
        if (entry == nullptr)
            continue;
        sum += entry->weight;
        if (sum > t)
            return int32_t(i);
    }
    return -1;
}

// Gathers at most one candidate per group, then draws from them at random without putting any
// back, so no group is used twice in a pass. The early returns write no log line; the summary at
// the end appears only when at least one enemy was wanted.
void TrackSegment_SpawnEnemies(TrackSegment* self)
{
    if (self->enemySpawning == 0 || pm::Count(self->activeEnemyGroups) < 1 || self->enemyGroups == nullptr)
        return;
    const float difficulty = TsDifficulty();
    const int32_t wanted = TrackSegmentEnemyCount(self->enemyCountCurve, difficulty);
    if (wanted < 1)
        return;
    struct Candidate
    {
        EnemySpawnGroup* group;
        EnemySpawnEntry* entry;
    };
    std::vector<Candidate> candidates;
    const int32_t groups = pm::Count(self->activeEnemyGroups);
    for (int32_t g = 0; g < groups; ++g)
    {
        EnemySpawnGroup* group = pm::At<EnemySpawnGroup*>(self->activeEnemyGroups, g);
        if (group == nullptr)
            continue;
        const int32_t index = TrackSegmentPickEntry(group->entries, difficulty);
        if (index >= 0)
            candidates.push_back({group, pm::At<EnemySpawnEntry*>(group->entries, index)});
    }
    const size_t found = candidates.size();
    int32_t attempts = 0;
    if (!candidates.empty())
    {
        // The number of turns is fixed before the loop: 5 wanted with 3 candidates gives 3 turns.
        // A turn that fails is not made up for, so with 1 wanted and 2 candidates a missing prefab
        // on the first draw means no enemy.
        const int32_t n = std::min<int32_t>(wanted, int32_t(candidates.size()));
        EnemyAtlas* atlas = EnemyAtlas::GetInstance();
        for (int32_t i = 0; i < n; ++i)
        {
            const int32_t pick = ve::Random_Range(0, int32_t(candidates.size()));
            // Copied out before the erase below, which shifts the later elements and would make a
            // reference point at another candidate. Erasing before the checks also means a failed
            // candidate is not drawn again.
            Candidate candidate = candidates[size_t(pick)];
            const int32_t keys = pm::Count(candidate.entry->enemyKeys);
            managed::String* key = pm::At<managed::String*>(candidate.entry->enemyKeys, ve::Random_Range(0, keys));
            candidates.erase(candidates.begin() + pick);
            if (!pm::Exists(atlas))
            {
                LogTool_Log(gt::kSegmentNoAtlasText + TsUtf8(key), 4, 12);
                continue;
            }
            ve::GameObject* prefab = EnemyAtlas_GetPrefab(atlas, key);
            if (!pm::Exists(prefab))
            {
                LogTool_Log(gt::kSegmentNoPrefabText + TsUtf8(key), 5, 12);
                continue;
            }
            if (!pm::Exists(candidate.group->spawnPoint))
            {
                LogTool_Log(gt::kSegmentNoSpawnPointText + TsUtf8(candidate.group->label) + " in " + TsOwnName(self), 4, 20);
                continue;
            }
            Transform* spawned = TsSpawn(ve::GameObject_get_transform(prefab), candidate.group->spawnPoint);
            // Counts the requests to the pool, including those that return nothing, but not turns
            // that ended earlier. With 3 wanted, 2 candidates and one of them lacking a spawn
            // point, the summary line ends in "3 2 1".
            ++attempts;
            if (spawned == nullptr)
            {
                LogTool_Log(gt::kSegmentSpawnFailedText + TsName(prefab), 5, 12);
                continue;
            }
            ve::GameObject* object = ve::Component_get_gameObject(spawned);
            // The random number makes equal names unlikely for enemies of one prefab, but does not
            // rule them out.
            ve::Object_set_name(object, managed::StringNew((TsName(object) + std::to_string(ve::Random_Range(0, 9999999))).c_str()));
            // An instance without an Enemy component stays in the world as spawned and receives
            // none of the group's settings.
            if (Enemy* enemy = ve::GameObject_GetComponent<Enemy>(object); pm::Exists(enemy))
                TsPrepareEnemy(enemy, candidate.group);
        }
    }
    LogTool_Log(gt::kSegmentEnemiesText + std::to_string(wanted) + " " + std::to_string(found) + " " + std::to_string(attempts), 6, 18);
}

void TrackSegment_SpawnScattered(TrackSegment* self)
{
    // The draw must be strictly below the chance: with 0.3, a draw of 0.2 spawns and a draw of 0.3
    // does not.
    if (!(ve::Random_Range(0.0f, 1.0f) < self->scatterChance))
        return;
    // Prefab and point are drawn independently, so any prefab can appear at any point. A missing
    // prefab returns before the point is drawn, while SpawnExtra makes both draws first; this
    // changes how many random numbers a pass uses up.
    auto* prefab = pm::RefAt<Transform>(self->scatterPrefabs, size_t(ve::Random_Range(0, int32_t(TsLength(self->scatterPrefabs)))));
    if (!pm::Exists(prefab))
    {
        LogTool_Log(gt::kSegmentMissingPartText + TsOwnName(self), 4, 12);
        return;
    }
    auto* point = pm::RefAt<Transform>(self->scatterPoints, size_t(ve::Random_Range(0, int32_t(TsLength(self->scatterPoints)))));
    if (!pm::Exists(point))
    {
        LogTool_Log(gt::kSegmentMissingPartText + TsOwnName(self), 4, 12);
        return;
    }
    (void)TsSpawn(prefab, point);
}

void TrackSegment_SpawnExtra(TrackSegment* self)
{
    if (!(ve::Random_Range(0.0f, 1.0f) < self->extraChance))
        return;
    auto* prefab = pm::RefAt<Transform>(self->extraPrefabs, size_t(ve::Random_Range(0, int32_t(TsLength(self->extraPrefabs)))));
    auto* point = pm::RefAt<Transform>(self->extraPoints, size_t(ve::Random_Range(0, int32_t(TsLength(self->extraPoints)))));
    if (!pm::Exists(prefab) || !pm::Exists(point))
    {
        LogTool_Log(gt::kSegmentMissingPartText + TsOwnName(self), 4, 12);
        return;
    }
    (void)TsSpawn(prefab, point);
}

void TrackSegment_SpawnSupply(TrackSegment* self)
{
    LogTool_Log(gt::kSegmentSupplyText, 1, 12);
    if (!(ve::Random_Range(0.0f, 1.0f) < self->supplyChance))
        return;
    // Missing parts are not logged here. TsSpawn checks both and returns null, and the step ends
    // quietly.
    auto* prefab = pm::RefAt<Transform>(self->supplyPrefabs, size_t(ve::Random_Range(0, int32_t(TsLength(self->supplyPrefabs)))));
    auto* point = pm::RefAt<Transform>(self->supplyPoints, size_t(ve::Random_Range(0, int32_t(TsLength(self->supplyPoints)))));
    (void)TsSpawn(prefab, point);
}

// Spaces its spawns across segments: a countdown above 0 on the shared chain blocks the step
// before any random draw. Without a chain there is no spacing and only the chance decides. This
// function tests and resets the countdown but does not count it down.
void TrackSegment_SpawnTimed(TrackSegment* self)
{
    SegmentChain* chain = SegmentChain::GetInstance();
    const bool hasChain = pm::Exists(chain);
    if (hasChain && chain->timedSpawnCountdown > 0)
        return;
    const float chance = TsCurve(self->timedChanceCurve, TsProgress() / 60.0f);
    // Strictly greater, so a chance of 0 never spawns, even on a draw of 0. SpawnWeighted lets
    // equal values pass.
    if (!(chance > ve::Random_Range(0.0f, 1.0f)))
        return;
    const int32_t index = ve::Random_Range(0, int32_t(TsLength(self->timedPoints)));
    auto* point = pm::RefAt<Transform>(self->timedPoints, size_t(index));
    if (!pm::Exists(point))
    {
        LogTool_Log("TrackSegment: no timed spawn point at " + std::to_string(index), 4, 12);
        return;
    }
    if (TsSpawn(self->timedPrefab, point) == nullptr)
        LogTool_Log(gt::kSegmentSpawnFailedText + TsName(self->timedPrefab), 4, 12);
    // Reached once a point was found, whether or not the pool delivered an instance. The earlier
    // returns leave the countdown as it was, so the next segment may try again at once.
    if (hasChain)
        chain->timedSpawnCountdown = chain->timedSpawnGap;
    LogTool_Log(gt::kSegmentTimedText, 3, 18);
}

// Makes up to four draws in a fixed order: whether to spawn, the place in the total weight, then
// the point, with the point drawn only after an entry was picked.
void TrackSegment_SpawnWeighted(TrackSegment* self)
{
    LogTool_Log(gt::kSegmentWeightedText, 3, 12);
    const float chance = TsCurve(self->weightedChanceCurve, TsProgress() / 60.0f);
    const float r = ve::Random_Range(0.0f, 1.0f);
    if (chance < r)
        return;
    LogTool_LogPlain("TrackSegment: weighted at " + std::to_string(TsDistance() / 60.0f) + " " + std::to_string(r));
    float sum = 0.0f;
    const size_t count = TsLength(self->weightedPrefabs);
    // Null entries are left out in the same way as in TrackSegmentPickWeighted. Both must add up
    // the same weights, or the draw would cover a different span from the one searched.
    for (size_t i = 0; i < count; ++i)
        if (WeightedPrefab* entry = pm::RefAt<WeightedPrefab>(self->weightedPrefabs, i))
            sum += entry->weight;
    const float t = ve::Random_Range(0.0f, sum);
    LogTool_Log("TrackSegment: weighted draw " + std::to_string(t) + " of " + std::to_string(sum), 5, 12);
    const int32_t index = TrackSegmentPickWeighted(self->weightedPrefabs, t);
    // Covers an array whose weights total 0, where no running sum can exceed the draw, as well as
    // a draw equal to the total.
    if (index < 0)
        return;
    Transform* prefab = pm::RefAt<WeightedPrefab>(self->weightedPrefabs, size_t(index))->prefab;
    LogTool_Log(gt::kSegmentWeightedPickText + TsName(prefab), 5, 12);
    auto* point = pm::RefAt<Transform>(self->weightedPoints, size_t(ve::Random_Range(0, int32_t(TsLength(self->weightedPoints)))));
    if (!pm::Exists(point))
    {
        LogTool_Log(gt::kSegmentNoWeightedPointText, 4, 12);
        return;
    }
    if (TsSpawn(prefab, point) == nullptr)
        LogTool_Log(gt::kSegmentSpawnFailedText + TsName(prefab), 4, 12);
}

// The position is read at the time of the call. As pieces slide every frame, a stored result goes
// out of date, so take it right when placing the next piece.
Vector3 TrackSegment_EndPosition(TrackSegment* self)
{
    return ve::Transform_get_position(pm::Exists(self->endPoint) ? self->endPoint : ve::Component_get_transform(self));
}

// The classes are declared from the inside out: the group's list needs the entry class, and the
// segment's arrays need the group and weighted classes, so the segment has to come last.
void DeclareTrackSegmentClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kSerializable = kClassPublic | kClassSerializable;
    Class* transform = ClassOf<Transform>();
    Class* transforms = ArrayClassOf(transform, 1);

    auto entry = DeclareClass<EnemySpawnEntry>(image, "", "EnemySpawnEntry", nullptr, kSerializable);
    entry.Field("minDifficulty", &EnemySpawnEntry::minDifficulty);
    entry.Field("maxDifficulty", &EnemySpawnEntry::maxDifficulty);
    // FieldOf states the managed type by hand, because the C++ member is a plain ListObject
    // pointer that does not tell the element type. The array and Object members below need it for
    // the same reason.
    entry.FieldOf("enemyKeys", &EnemySpawnEntry::enemyKeys, TypeRef{pm::ListClassOf(pm::StringClass())});
    entry.FieldOf("extra", &EnemySpawnEntry::extra, TypeRef{ClassOf<ve::Object>()});
    entry.Field("note", &EnemySpawnEntry::note);
    entry.InstanceMethod<&TsEntryCtor>(".ctor");

    auto group = DeclareClass<EnemySpawnGroup>(image, "", "EnemySpawnGroup", nullptr, kSerializable);
    group.Field("note", &EnemySpawnGroup::note);
    group.Field("label", &EnemySpawnGroup::label);
    group.Field("spawnPoint", &EnemySpawnGroup::spawnPoint);
    group.FieldOf("entries", &EnemySpawnGroup::entries, TypeRef{pm::ListClassOf(entry.Get())});
    group.FieldOf("pathPoints", &EnemySpawnGroup::pathPoints, TypeRef{pm::ListClassOf(transform)});
    group.FieldOf("altPathPoints", &EnemySpawnGroup::altPathPoints, TypeRef{pm::ListClassOf(transform)});
    group.Field("activationDistance", &EnemySpawnGroup::activationDistance);
    group.Field("speedOverride", &EnemySpawnGroup::speedOverride);
    group.Field("flagA", &EnemySpawnGroup::flagA);
    group.Field("flagB", &EnemySpawnGroup::flagB);
    group.Field("flagC", &EnemySpawnGroup::flagC);
    group.Field("groupValue", &EnemySpawnGroup::groupValue);
    group.Field("mirrored", &EnemySpawnGroup::mirrored);
    group.InstanceMethod<&TsGroupCtor>(".ctor");

    auto weighted = DeclareClass<WeightedPrefab>(image, "", "WeightedPrefab", nullptr, kSerializable);
    weighted.Field("prefab", &WeightedPrefab::prefab);
    weighted.Field("weight", &WeightedPrefab::weight);

    auto segment = DeclareClass<TrackSegment>(image, "", "TrackSegment", ClassOf<ve::MonoBehaviour>());
    segment.Field("length", &TrackSegment::length);
    segment.Field("minDifficulty", &TrackSegment::minDifficulty);
    segment.Field("maxDifficulty", &TrackSegment::maxDifficulty);
    segment.Field("enemySpawning", &TrackSegment::enemySpawning);
    segment.FieldOf("enemyGroups", &TrackSegment::enemyGroups, TypeRef{ArrayClassOf(group.Get(), 1)});
    // Runtime state that Begin rebuilds from enemyGroups, hence private and not serialized;
    // started is declared the same way.
    segment.FieldOf("activeEnemyGroups", &TrackSegment::activeEnemyGroups, TypeRef{pm::ListClassOf(group.Get())}, kFieldPrivate | kFieldNotSerialized);
    segment.FieldOf("linkA", &TrackSegment::linkA, TypeRef{ClassOf<ve::Object>()});
    segment.Field("nextKey", &TrackSegment::nextKey);
    segment.FieldOf("scatterPrefabs", &TrackSegment::scatterPrefabs, TypeRef{transforms});
    segment.FieldOf("scatterPoints", &TrackSegment::scatterPoints, TypeRef{transforms});
    segment.Field("scatterChance", &TrackSegment::scatterChance);
    segment.FieldOf("extraPrefabs", &TrackSegment::extraPrefabs, TypeRef{transforms});
    segment.FieldOf("extraPoints", &TrackSegment::extraPoints, TypeRef{transforms});
    segment.Field("extraChance", &TrackSegment::extraChance);
    segment.FieldOf("supplyPrefabs", &TrackSegment::supplyPrefabs, TypeRef{transforms});
    segment.FieldOf("supplyPoints", &TrackSegment::supplyPoints, TypeRef{transforms});
    segment.Field("timedPrefab", &TrackSegment::timedPrefab);
    segment.FieldOf("timedPoints", &TrackSegment::timedPoints, TypeRef{transforms});
    segment.Field("timedChanceCurve", &TrackSegment::timedChanceCurve);
    segment.Field("supplyChance", &TrackSegment::supplyChance);
    segment.Field("endPoint", &TrackSegment::endPoint);
    segment.FieldOf("linkB", &TrackSegment::linkB, TypeRef{ClassOf<ve::Object>()});
    segment.FieldOf("linkC", &TrackSegment::linkC, TypeRef{ClassOf<ve::Object>()});
    segment.FieldOf("weightedPrefabs", &TrackSegment::weightedPrefabs, TypeRef{ArrayClassOf(weighted.Get(), 1)});
    segment.FieldOf("weightedPoints", &TrackSegment::weightedPoints, TypeRef{transforms});
    segment.Field("weightedChanceCurve", &TrackSegment::weightedChanceCurve);
    segment.Field("optionA", &TrackSegment::optionA);
    segment.Field("optionB", &TrackSegment::optionB);
    segment.FieldOf("linkD", &TrackSegment::linkD, TypeRef{ClassOf<ve::Object>()});
    segment.Field("scaleLow", &TrackSegment::scaleLow);
    segment.Field("scaleHigh", &TrackSegment::scaleHigh);
    segment.FieldOf("linkE", &TrackSegment::linkE, TypeRef{ClassOf<ve::Object>()});
    segment.Field("optionC", &TrackSegment::optionC);
    segment.Field("optionD", &TrackSegment::optionD);
    segment.FieldOf("linkF", &TrackSegment::linkF, TypeRef{ClassOf<ve::Object>()});
    segment.FieldOf("linkG", &TrackSegment::linkG, TypeRef{ClassOf<ve::Object>()});
    segment.FieldOf("linkH", &TrackSegment::linkH, TypeRef{ClassOf<ve::Object>()});
    segment.FieldOf("linkI", &TrackSegment::linkI, TypeRef{ClassOf<ve::Object>()});
    segment.Field("enemyCountCurve", &TrackSegment::enemyCountCurve);
    segment.Field("started", &TrackSegment::started, kFieldPrivate | kFieldNotSerialized);
    segment.InstanceMethod<&TrackSegment_ctor>(".ctor");
    segment.InstanceMethod<&TrackSegment_OnEnable>("OnEnable", kMethodPrivate);
    segment.InstanceMethod<&TrackSegment_Begin>("Begin");
    segment.InstanceMethod<&TrackSegment_SpawnContents>("SpawnContents", kMethodPrivate);
    segment.InstanceMethod<&TrackSegment_SpawnEnemies>("SpawnEnemies", kMethodPrivate);
    segment.InstanceMethod<&TrackSegment_SpawnScattered>("SpawnScattered", kMethodPrivate);
    segment.InstanceMethod<&TrackSegment_SpawnExtra>("SpawnExtra", kMethodPrivate);
    segment.InstanceMethod<&TrackSegment_SpawnSupply>("SpawnSupply", kMethodPrivate);
    segment.InstanceMethod<&TrackSegment_SpawnTimed>("SpawnTimed", kMethodPrivate);
    segment.InstanceMethod<&TrackSegment_SpawnWeighted>("SpawnWeighted", kMethodPrivate);
}
