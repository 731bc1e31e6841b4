#pragma once
// A jagged lightning bolt between two points, drawn with the line renderer on the component's
// object ("Assembly-CSharp.dll", global namespace). A bolt is made by midpoint displacement: the
// straight segment is split generation by generation, each split point pushed sideways by a random
// amount that halves every generation (within the view plane, at the nearer end's depth, when the
// main camera is orthographic). In automatic mode a new bolt replaces the old one every duration;
// in manual mode Trigger shows one that disappears a duration later. The line's material may hold
// a sheet of rows x columns bolt images; each bolt shows the cell its animation mode picks.
//
// The bolt draws from its own generator, seeded from the system clock when the component is made,
// so bolts of two components differ and tests check geometry rather than values.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    class LineRenderer;
}

namespace LightningBoltDefaults
{
    inline constexpr int32_t kGenerations = 6;
    inline constexpr int32_t kMaxGenerations = 8;
    inline constexpr float kDuration = 0.05f;
    inline constexpr float kChaosFactor = 0.15f;
    // Animation modes.
    inline constexpr int32_t kModeNone = 0;
    inline constexpr int32_t kModeRandom = 1;
    inline constexpr int32_t kModeLoop = 2;
    inline constexpr int32_t kModePingPong = 3;
}

class LightningBolt : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::GameObject* StartObject;
    VeltoEngine::Vector3 StartPosition;
    VeltoEngine::GameObject* EndObject;
    VeltoEngine::Vector3 EndPosition;
    int32_t generations;  // [6], 0 to 8
    float duration;       // [0.05]
    float chaosFactor;    // [0.15]
    bool ManualMode;
    int32_t rows;           // [1]
    int32_t columns;        // [1]
    int32_t animationMode;  // [3] ping-pong

    float timer;
    uint64_t randomState;  // the bolt's own generator
    VeltoEngine::LineRenderer* lineRenderer;
    managed::ListObject* segments;  // List<Vector3>: start and end of each segment, world space
    int32_t startIndex;
    VeltoEngine::Vector2 size;
    managed::Array* offsets;  // Vector2[]
    int32_t animationOffsetIndex;
    int32_t animationPingPongDirection;  // [1]
    bool orthographic;
};

void LightningBolt_ctor(LightningBolt* self);
void LightningBolt_Start(LightningBolt* self);
void LightningBolt_Update(LightningBolt* self);
void LightningBolt_Trigger(LightningBolt* self);
void LightningBolt_GenerateSegments(LightningBolt* self, int32_t generation, VeltoEngine::Vector3 start, VeltoEngine::Vector3 end, float offsetAmount);
VeltoEngine::Vector3 LightningBolt_RandomOffset(LightningBolt* self, VeltoEngine::Vector3 start, VeltoEngine::Vector3 end, float offsetAmount);
VeltoEngine::Vector3 LightningBolt_PerpendicularOf(VeltoEngine::Vector3 direction);
void LightningBolt_UpdateLine(LightningBolt* self);
void LightningBolt_SetupTextureGrid(LightningBolt* self);
void LightningBolt_SelectTextureCell(LightningBolt* self);
// The segments the last bolt appended before drawing (the count UpdateLine drew from).
int32_t LightningBolt_SegmentCount(LightningBolt* self);

void DeclareLightningBoltClasses(managed::Image* image);
