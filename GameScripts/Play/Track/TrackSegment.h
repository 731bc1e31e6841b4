#pragma once
// One piece of track ("Assembly-CSharp.dll", global namespace), hand-placed in a level or chained
// from the pool: its length, the difficulty range in which a chain may choose it, the key that
// chooses its successor and the end point where the next piece begins. Each time it comes into play
// (its enable, or Begin from the track's reset) it fills itself one frame later, once its placer has
// moved it: enemies by the count curve over the director's difficulty and the groups' difficulty
// tables (one enemy per group and start), then five kinds of pick-ups and props from the pool:
// scattered (A), extra (B), supply for a player with secondary or special guns (C), timed by the
// run's progress and spaced by the chain's countdown (D), and weighted by the run's progress (E).
// Nothing spawned is parented to the segment: pooled world objects scroll by themselves.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    class AnimationCurve;
}

namespace GameTrack
{
    inline constexpr float kSegmentDefaultLength = 600.0f;
    inline constexpr float kSegmentDefaultMaxDifficulty = 55.0f;
    inline constexpr const char* kSpawnGroupDefaultNote = "Group";
    // The lines the tests and the run read.
    inline constexpr const char* kSegmentEnemiesText = "TrackSegment: enemies wanted, candidates, attempts: ";
    inline constexpr const char* kSegmentNoAtlasText = "TrackSegment: no enemy atlas for ";
    inline constexpr const char* kSegmentNoPrefabText = "TrackSegment: no enemy prefab for ";
    inline constexpr const char* kSegmentNoSpawnPointText = "TrackSegment: no spawn point for group ";
    inline constexpr const char* kSegmentSpawnFailedText = "TrackSegment: the pool gave nothing for ";
    inline constexpr const char* kSegmentMissingPartText = "TrackSegment: a missing prefab or point in ";
    inline constexpr const char* kSegmentSupplyText = "TrackSegment: supply check";
    inline constexpr const char* kSegmentTimedText = "TrackSegment: timed spawn, countdown set";
    inline constexpr const char* kSegmentWeightedText = "TrackSegment: weighted spawn check";
    inline constexpr const char* kSegmentWeightedPickText = "TrackSegment: weighted pick ";
    inline constexpr const char* kSegmentNoWeightedPointText = "TrackSegment: no weighted spawn point";
}

class EnemySpawnEntry : public managed::Object
{
public:
    float minDifficulty;
    float maxDifficulty;
    managed::ListObject* enemyKeys;  // List<string>
    managed::Object* extra;          // not read here
    managed::String* note;           // not read here
};

class EnemySpawnGroup : public managed::Object
{
public:
    managed::String* note;  // not read here
    managed::String* label;
    VeltoEngine::Transform* spawnPoint;
    managed::ListObject* entries;        // List<EnemySpawnEntry>
    managed::ListObject* pathPoints;     // List<Transform>
    managed::ListObject* altPathPoints;  // List<Transform>
    float activationDistance;
    float speedOverride;
    bool flagA, flagB, flagC;  // not read here
    int32_t groupValue;        // not read here
    bool mirrored;
};

class WeightedPrefab : public managed::Object
{
public:
    VeltoEngine::Transform* prefab;
    float weight;
};

class TrackSegment : public VeltoEngine::MonoBehaviour
{
public:
    float length;
    float minDifficulty;
    float maxDifficulty;
    int32_t enemySpawning;
    managed::Array* enemyGroups;             // EnemySpawnGroup[]
    managed::ListObject* activeEnemyGroups;  // List<EnemySpawnGroup>
    managed::Object* linkA;                  // not read here
    managed::String* nextKey;
    managed::Array* scatterPrefabs;  // Transform[]
    managed::Array* scatterPoints;   // Transform[]
    float scatterChance;
    managed::Array* extraPrefabs;
    managed::Array* extraPoints;
    float extraChance;
    managed::Array* supplyPrefabs;
    managed::Array* supplyPoints;
    VeltoEngine::Transform* timedPrefab;
    managed::Array* timedPoints;
    VeltoEngine::AnimationCurve* timedChanceCurve;
    float supplyChance;
    VeltoEngine::Transform* endPoint;
    managed::Object* linkB;  // not read here
    managed::Object* linkC;  // not read here
    managed::Array* weightedPrefabs;  // WeightedPrefab[]
    managed::Array* weightedPoints;   // Transform[]
    VeltoEngine::AnimationCurve* weightedChanceCurve;
    // Not read here.
    bool optionA, optionB;
    managed::Object* linkD;
    float scaleLow, scaleHigh;
    managed::Object* linkE;
    bool optionC, optionD;
    managed::Object* linkF;
    managed::Object* linkG;
    managed::Object* linkH;
    managed::Object* linkI;
    VeltoEngine::AnimationCurve* enemyCountCurve;
    bool started;
};

EnemySpawnEntry* NewEnemySpawnEntry(float minDifficulty, float maxDifficulty);
EnemySpawnGroup* NewEnemySpawnGroup();
WeightedPrefab* NewWeightedPrefab(VeltoEngine::Transform* prefab, float weight);

void TrackSegment_ctor(TrackSegment* self);
void TrackSegment_OnEnable(TrackSegment* self);
void TrackSegment_Begin(TrackSegment* self);
// The coroutine Begin starts (an IEnumerator).
managed::Object* TrackSegment_SpawnContents(TrackSegment* self);
void TrackSegment_SpawnEnemies(TrackSegment* self);
void TrackSegment_SpawnScattered(TrackSegment* self);
void TrackSegment_SpawnExtra(TrackSegment* self);
void TrackSegment_SpawnSupply(TrackSegment* self);
void TrackSegment_SpawnTimed(TrackSegment* self);
void TrackSegment_SpawnWeighted(TrackSegment* self);
// The end point's world position (the segment's own without one).
VeltoEngine::Vector3 TrackSegment_EndPosition(TrackSegment* self);

// The rules on their own: the enemy count from the curve at the difficulty clamped to [0, 1]; the
// index of a group's entry for the difficulty (the highest minimum among those whose range holds it
// and that name a key, the later of equal minimums; -1 for none); the weighted entry at t (the first
// whose running sum exceeds t; -1 for none).
int32_t TrackSegmentEnemyCount(VeltoEngine::AnimationCurve* curve, float difficulty);
int32_t TrackSegmentPickEntry(managed::ListObject* entries, float difficulty);
int32_t TrackSegmentPickWeighted(managed::Array* weighted, float t);

void DeclareTrackSegmentClasses(managed::Image* image);
