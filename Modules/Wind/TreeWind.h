#pragma once
// Tree wind: once per frame every tree's small wind simulation moves its direction and strength
// toward the wind the zones blow on it, adds random gusts, runs ten oscillators whose frequencies
// follow the current strength, and leaves sixteen vectors for the tree shaders ("_ST_WindVector" …
// "_ST_WindAnimation"). The service holds the trees' winds; the step "PreUpdate/WindUpdate" drives
// it. The tree renderers that would register winds are not part of this player, so its arrays stay
// empty there; the step still runs and samples the global wind.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryPool;
class ShaderPropertySheet;

// A curve over the strength: its values at 0, 1/9, 2/9, … 1.
using TreeWindCurve = float[10];

// The sixteen shader vectors, in the order of their property names.
enum TreeWindVector
{
    kTreeWindVector = 0,
    kTreeWindGlobal,
    kTreeWindBranch,
    kTreeWindBranchTwitch,
    kTreeWindBranchWhip,
    kTreeWindBranchAnchor,
    kTreeWindBranchAdherences,
    kTreeWindTurbulences,
    kTreeWindLeaf1Ripple,
    kTreeWindLeaf1Tumble,
    kTreeWindLeaf1Twitch,
    kTreeWindLeaf2Ripple,
    kTreeWindLeaf2Tumble,
    kTreeWindLeaf2Twitch,
    kTreeWindFrondRipple,
    kTreeWindAnimation,
    kTreeWindVectorCount
};

// The option flags the simulation reads.
enum
{
    kTreeWindOptionAdherenceYByHeight = 3,
    kTreeWindOptionAdherenceZByHeight = 9,
    kTreeWindOptionCount = 12,
};

// One tree's wind: the parameters its wind asset fills, then the simulation's state, then what the
// shaders read. The comments name the shader vector each parameter ends up in.
struct TreeWindState
{
    // --- Parameters -------------------------------------------------------------------------------
    float strengthResponse = 0.0f;   // seconds a full strength change takes
    float directionResponse = 0.0f;  // seconds a reversal of direction takes
    float anchorOffset = 0.0f;       // vertical offset of the branch anchor direction
    float anchorDistanceScale = 0.0f;
    TreeWindCurve frequencies[10] = {};  // the oscillators' frequencies F0 … F9
    float global0 = 0.0f;            // g0: "_ST_WindGlobal".z is its inverse
    float global1 = 0.0f;            // g1: "_ST_WindGlobal".w
    TreeWindCurve curves0[5] = {};   // C0 … C4
    float turbulence0 = 0.0f;        // t0
    float twitch1 = 0.0f;            // t1
    float twitch2 = 0.0f;            // t2
    TreeWindCurve curves5[3] = {};   // C5 … C7
    float turbulence3 = 0.0f;        // t3
    float twitch4 = 0.0f;            // t4
    float twitch5 = 0.0f;            // t5
    TreeWindCurve curves8[5] = {};   // C8 … C12
    float leaf1Twitch = 0.0f;        // k0
    float unused0[4] = {};
    float leaf1Ripple = 0.0f;        // k1
    TreeWindCurve curves13[5] = {};  // C13 … C17
    float leaf2Twitch = 0.0f;        // k2
    float unused1[4] = {};
    float leaf2Ripple = 0.0f;        // k3
    TreeWindCurve curve18 = {};      // C18
    float frondRipple0 = 0.0f;       // r0
    float frondRipple1 = 0.0f;       // r1
    float unused2[4] = {};
    float globalSpeed = 0.0f;        // speed of the travel accumulators
    float unused3[5] = {};
    // Gusts.
    float gustFrequency = 0.0f;
    float gustStrengthA = 0.0f;
    float gustStrengthB = 0.0f;
    float gustHoldA = 0.0f;
    float gustHoldB = 0.0f;
    float gustRiseScale = 0.0f;
    float gustFallScale = 0.0f;
    Vector3f anchorPosition = Vector3f::zero;
    float heightScale = 0.0f;
    uint8_t options[kTreeWindOptionCount] = {};
    float unused4[4] = {};

    // --- Simulation state -------------------------------------------------------------------------
    float currentStrength = 0.0f;
    Vector3f currentDirection = Vector3f::zero;
    double lastTime = -1.0;  // -1 before the first advance
    uint8_t gustsEnabled = 0;
    float currentGust = 0.0f;
    double gustTarget = 0.0;
    double gustRiseEnd = 0.0;
    double gustEnd = 0.0;
    double gustStartTime = 0.0;
    double gustStartValue = 0.0;
    double gustFallStart = 0.0;
    float targetStrength = 0.0f;
    double strengthChangeStart = 0.0;
    double strengthChangeEnd = 0.0;
    float previousStrength = 0.0f;
    Vector3f targetDirection = Vector3f::zero;
    Vector3f halfwayDirection = Vector3f::zero;
    double directionChangeStart = 0.0;
    double directionChangeEnd = 0.0;
    Vector3f previousDirection = Vector3f::zero;
    float travel[2] = {};  // accumulated travel along x and y
    float oscillatorSteps[10] = {};
    float oscillatorPhases[10] = {};

    // --- Output -----------------------------------------------------------------------------------
    Vector4f vectors[kTreeWindVectorCount] = {};

    // Curve n of C0 … C18 at index i.
    float Curve(int n, int i) const;
};

// Where a tree's wind should go: a unit direction (or the kept one) and a strength.
struct TreeWindTarget
{
    Vector3f direction = Vector3f::zero;
    float strength = 0.0f;
};

// A tree with a wind of its own: its bounds (for the spherical zones around it) and its state.
struct SpeedTreeLocalWind
{
    AABB bounds;
    TreeWindState state;
    uint8_t dirty = 0;
};

struct TreeWindSharedEntry
{
    TreeWindState* state = nullptr;
    uint8_t dirty = 0;
};

// The one service. A tree marks its wind dirty when it wants it advanced in the next step; a clean
// wind only has the step's time recorded.
struct TreeWindService
{
    TreeWindService();

    dynamic_array<TreeWindSharedEntry> sharedWinds;
    dynamic_array<SpeedTreeLocalWind*> localWinds;
    Vector3f globalWind = Vector3f::zero;  // the sum of the directional zones
    float globalWindTime = -1.0f;          // the update time that sum was made for (-1: never)
    float lastUpdateTime = 0.0f;
};

// The service (label Terrain), made at runtime initialisation; null outside it.
[[nodiscard]] TreeWindService* GetTreeWindService();
// A local wind record from the "SpeedTreeLocalWind" pool (null before initialisation), and its
// release. Records still held at cleanup go with the pool.
[[nodiscard]] SpeedTreeLocalWind* NewSpeedTreeLocalWind();
void DeleteSpeedTreeLocalWind(SpeedTreeLocalWind* wind);

// The step "PreUpdate/WindUpdate": UpdateAllTreeWinds with the time manager's current time.
void WindUpdate();
// The directional zones' sum, made again only when an update has moved the time on.
Vector3f GetGlobalWind(TreeWindService& service);
// Advances every dirty wind toward what the zones blow on it and records the time in the others.
void UpdateAllTreeWinds(TreeWindService& service, float time);
void AdvanceTreeWind(TreeWindState& state, bool enabled, double time);
void SetTreeWindTarget(TreeWindState& state, const TreeWindTarget& target);
void SetTreeWindTime(TreeWindState& state, double time);
void UpdateTreeWindGust(TreeWindState& state, double time, float dt);

// The process's gust generator: xorshift128 from the words seed 0 gives, shared by every tree.
struct TreeWindRandom
{
    uint32_t x = 0;
    uint32_t y = 1;
    uint32_t z = 1812433254u;
    uint32_t w = 1900727103u;

    // The next value in [0, 1): 23 bits of the new w.
    float Next();
};
TreeWindRandom& GetTreeWindRandom();

// The shader property names, in vector order, then "_WindEnabled" (index kTreeWindVectorCount);
// -1 before initialisation.
[[nodiscard]] int GetTreeWindPropertyName(int index);
// The content hashes of the full and the reduced property layout made at initialisation.
[[nodiscard]] uint32_t GetTreeWindLayoutHash(bool reduced);
