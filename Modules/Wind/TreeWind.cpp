/*
 * Turns the summed wind of the zones into animated shader vectors for trees. The player loop step
 * calls WindUpdate, which gives the shared states the directional wind and adds the spherical
 * zones around each local wind's bounds. A dirty state gets a target and is then advanced: the
 * target sets up timed changes of direction and strength, and advancing evaluates them, adds
 * gusts, moves the oscillator phases and writes the vectors. Start-up creates the names, pool,
 * service and layouts that the accessors rely on.
 */
#include "Modules/Wind/TreeWind.h"

#include <algorithm>
#include <cmath>

#include "Modules/Wind/WindZone.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // "PreUpdate/WindUpdate" in the default loop's step numbering.
    const int kTreeWindUpdateStep = 59;

    const char* const kTreeWindPropertyNames[kTreeWindVectorCount + 1] = {
        "_ST_WindVector",      "_ST_WindGlobal",      "_ST_WindBranch",       "_ST_WindBranchTwitch",     "_ST_WindBranchWhip",
        "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",
        "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble",  "_ST_WindLeaf2Twitch",      "_ST_WindFrondRipple",
        "_ST_WindAnimation",   "_WindEnabled"};
    const int kTreeWindEnabledName = kTreeWindVectorCount;

    FastPropertyName s_TreeWindNames[kTreeWindVectorCount + 1];
    TreeWindService* s_TreeWindService = nullptr;
    MemoryPool* s_TreeWindLocalPool = nullptr;
    ShaderPropertySheet* s_TreeWindLayouts[2] = {nullptr, nullptr};
    uint32_t s_TreeWindLayoutHashes[2] = {0, 0};
    TreeWindRandom s_TreeWindRandom;

    // The full layout: "_WindEnabled" and every vector but the animation one; the reduced one:
    // "_WindEnabled", the wind vector, the global vector and the adherences.
    ShaderPropertySheet* TreeWindBuildLayout(bool reduced)
    {
        ShaderPropertySheet* sheet = VELTO_NEW(ShaderPropertySheet, kMemTerrain, kMemTerrain);
        if (sheet == nullptr)
            return nullptr;
        // One flag plus three vectors makes 4 properties; one flag plus the fifteen vectors from
        // the wind vector to the frond ripple makes 16.
        sheet->Reserve(reduced ? 4 : 16);
        sheet->SetFloat(s_TreeWindNames[kTreeWindEnabledName].index, 0, 0.0f);
        const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
        if (reduced)
        {
            for (int vector : {int(kTreeWindVector), int(kTreeWindGlobal), int(kTreeWindBranchAdherences)})
                sheet->SetVector(s_TreeWindNames[vector].index, zero, 0);
        }
        else
        {
            for (int vector = kTreeWindVector; vector <= kTreeWindFrondRipple; ++vector)
                sheet->SetVector(s_TreeWindNames[vector].index, zero, 0);
        }
        return sheet;
    }

    void TreeWindInitialize(void*)
    {
        // The names come first because TreeWindBuildLayout reads their indices below. The loop
        // includes kTreeWindVectorCount itself to reach the enabled flag in the extra slot.
        for (int i = 0; i <= kTreeWindVectorCount; ++i)
            s_TreeWindNames[i].Init(kTreeWindPropertyNames[i]);
        s_TreeWindLocalPool = VELTO_NEW(MemoryPool, kMemTerrain, kMemTerrain, "SpeedTreeLocalWind", int(sizeof(SpeedTreeLocalWind)),
                                        int(sizeof(SpeedTreeLocalWind)), 16);
        s_TreeWindService = VELTO_NEW(TreeWindService, kMemTerrain);
        GetPlayerLoopCallbacks().steps[kTreeWindUpdateStep] = &WindUpdate;
        for (int reduced = 0; reduced < 2; ++reduced)
        {
            s_TreeWindLayouts[reduced] = TreeWindBuildLayout(reduced != 0);
            s_TreeWindLayoutHashes[reduced] = s_TreeWindLayouts[reduced] != nullptr ? s_TreeWindLayouts[reduced]->ComputeHash() : 0;
        }
    }

    void TreeWindCleanup(void*)
    {
        if (GetPlayerLoopCallbacks().steps[kTreeWindUpdateStep] == &WindUpdate)
            GetPlayerLoopCallbacks().steps[kTreeWindUpdateStep] = nullptr;
        for (ShaderPropertySheet*& sheet : s_TreeWindLayouts)
        {
            if (sheet != nullptr)
                sheet->Release();
            sheet = nullptr;
        }
        if (s_TreeWindService != nullptr)
            VELTO_DELETE(s_TreeWindService, kMemTerrain);
        s_TreeWindService = nullptr;
        if (s_TreeWindLocalPool != nullptr)
            VELTO_DELETE(s_TreeWindLocalPool, kMemTerrain);
        s_TreeWindLocalPool = nullptr;
    }

    // After the shader property names' registry, which starts at the default order.
    RegisterRuntimeInitializeAndCleanup s_TreeWindRegistration(&TreeWindInitialize, &TreeWindCleanup, kRuntimeInitOrderDefault + 1);

    float TreeWindClamp01(double value) { return float(std::min(1.0, std::max(0.0, value))); }

    Vector3f TreeWindNormalizeOrZero(const Vector3f& v)
    {
        const float length = Magnitude(v);
        return length > 0.0f ? v / length : Vector3f::zero;
    }

    // The sampling point of every curve at one strength: two indices and the blend between them.
    struct TreeWindCurvePoint
    {
        int i;
        int j;
        float q;
        float At(const float* curve) const { return (1.0f - q) * curve[i] + q * curve[j]; }
    };

    // Maps a strength onto ten curve samples. A strength of 0.5 gives p = 4.5, so samples 4 and 5
    // are mixed half and half. At 1, i is 9 and i + 1 would pass the last sample, so sample 9 is
    // used alone.
    TreeWindCurvePoint TreeWindCurvePointAt(float s)
    {
        const float p = s * 9.0f;
        const int i = int(p);
        if (i > 8)
            return {9, 9, 0.0f};
        if (i < 0)
            return {0, 0, 0.0f};
        return {i, i + 1, p - float(i)};
    }

    // A wind target from a summed wind vector: its direction and length, or, for a calm, the kept
    // direction with no strength.
    TreeWindTarget TreeWindTargetFrom(const Vector3f& wind, const TreeWindState& state)
    {
        const float e = Magnitude(wind);
        TreeWindTarget target;
        // Keeping the old target direction avoids dividing by a near-zero length, and
        // SetTreeWindTarget then sees no turn, so a calm only changes the strength.
        if (e <= 1e-6f)
            target.direction = state.targetDirection;
        else
        {
            target.direction = wind / e;
            target.strength = e;
        }
        return target;
    }

    // Puts the outputs in a windless pose but leaves phases, targets and strengths alone.
    // Components that aren't assigned, such as the x of the global vector, keep their last value.
    void TreeWindSetResting(TreeWindState& state)
    {
        Vector4f* v = state.vectors;
        v[kTreeWindVector] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        v[kTreeWindGlobal].y = 0.0f;
        v[kTreeWindGlobal].z = 1.0f;
        v[kTreeWindGlobal].w = 1.0f;
        v[kTreeWindBranch] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        v[kTreeWindBranchTwitch] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        v[kTreeWindBranchWhip].x = v[kTreeWindBranchWhip].y = 0.0f;
        v[kTreeWindBranchAnchor].x = v[kTreeWindBranchAnchor].y = v[kTreeWindBranchAnchor].z = 0.0f;
        v[kTreeWindBranchAdherences].x = v[kTreeWindBranchAdherences].y = v[kTreeWindBranchAdherences].z = 0.0f;
        v[kTreeWindTurbulences].x = v[kTreeWindTurbulences].y = 0.0f;
        v[kTreeWindLeaf1Ripple].x = 0.0f;
        v[kTreeWindLeaf1Ripple].y = 0.0f;
        v[kTreeWindLeaf1Ripple].z = 1.0f;
        v[kTreeWindLeaf1Tumble] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        v[kTreeWindLeaf1Twitch].x = v[kTreeWindLeaf1Twitch].y = v[kTreeWindLeaf1Twitch].z = 0.0f;
        v[kTreeWindLeaf2Ripple].x = 0.0f;
        v[kTreeWindLeaf2Ripple].y = 0.0f;
        v[kTreeWindLeaf2Ripple].z = 1.0f;
        v[kTreeWindLeaf2Tumble] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        v[kTreeWindLeaf2Twitch].x = v[kTreeWindLeaf2Twitch].y = v[kTreeWindLeaf2Twitch].z = 0.0f;
        v[kTreeWindFrondRipple] = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    }

    // The twitch scale of a leaf set: 0 for a still oscillator, else the parameter per tenth of its frequency.
    float TreeWindTwitch(float parameter, float frequency)
    {
        // A frequency below 2^-23 counts as still, which avoids dividing by zero. A parameter of 2
        // at frequency 4 gives 2 * 10 / 4 = 5.
        return frequency < 1.0f / 8388608.0f ? 0.0f : parameter * 10.0f / frequency;
    }

    // Fills the vectors from the state as it stands, so the direction and phases must be brought
    // up to date first. The animation vector isn't written here.
    void TreeWindWriteOutputs(TreeWindState& state, float s)
    {
        const TreeWindCurvePoint at = TreeWindCurvePointAt(s);
        auto C = [&](int n) {
            float curve[10];
            for (int k = 0; k < 10; ++k)
                curve[k] = state.Curve(n, k);
            return at.At(curve);
        };
        const float* phase = state.oscillatorPhases;
        Vector4f* v = state.vectors;
        const Vector3f& d = state.currentDirection;
        v[kTreeWindVector] = Vector4f(d.x, d.y, d.z, s);
        v[kTreeWindGlobal] = Vector4f(phase[0], C(0), state.global0 == 0.0f ? 1.0f : 1.0f / state.global0, state.global1);
        v[kTreeWindBranch] = Vector4f(phase[1], C(2), phase[2], C(5));
        v[kTreeWindBranchTwitch] = Vector4f(state.twitch1, state.twitch2, state.twitch4, state.twitch5);
        v[kTreeWindBranchWhip].x = C(4);
        v[kTreeWindBranchWhip].y = C(7);

        // The wind direction is shifted by anchorOffset along y and normalised before it is scaled
        // and added to the anchor position. The result is stored as a direction in xyz and a
        // length in w.
        const Vector3f a = TreeWindNormalizeOrZero(Vector3f(d.x, d.y + state.anchorOffset, d.z));
        const Vector3f anchor = state.anchorPosition + a * state.heightScale * state.anchorDistanceScale;
        const float anchorLength = Magnitude(anchor);
        const Vector3f anchorDirection = anchorLength > 0.0f ? anchor / anchorLength : Vector3f::zero;
        v[kTreeWindBranchAnchor] = Vector4f(anchorDirection.x, anchorDirection.y, anchorDirection.z, anchorLength);

        Vector4f& adherences = v[kTreeWindBranchAdherences];
        adherences.x = C(1);
        adherences.y = C(3) * (state.options[kTreeWindOptionAdherenceYByHeight] != 0 ? state.heightScale : 1.0f);
        adherences.z = C(6) * (state.options[kTreeWindOptionAdherenceZByHeight] != 0 ? state.heightScale : 1.0f);
        v[kTreeWindTurbulences].x = state.turbulence0;
        v[kTreeWindTurbulences].y = state.turbulence3;

        v[kTreeWindLeaf1Ripple].x = phase[3];
        v[kTreeWindLeaf1Ripple].y = C(8);
        v[kTreeWindLeaf1Ripple].z = state.leaf1Ripple;
        v[kTreeWindLeaf1Tumble] = Vector4f(phase[4], C(9), C(10), C(11));
        v[kTreeWindLeaf1Twitch].x = C(12);
        v[kTreeWindLeaf1Twitch].y = TreeWindTwitch(state.leaf1Twitch, at.At(state.frequencies[5]));
        v[kTreeWindLeaf1Twitch].z = phase[5];

        v[kTreeWindLeaf2Ripple].x = phase[6];
        v[kTreeWindLeaf2Ripple].y = C(13);
        v[kTreeWindLeaf2Ripple].z = state.leaf2Ripple;
        v[kTreeWindLeaf2Tumble] = Vector4f(phase[7], C(14), C(15), C(16));
        v[kTreeWindLeaf2Twitch].x = C(17);
        v[kTreeWindLeaf2Twitch].y = TreeWindTwitch(state.leaf2Twitch, at.At(state.frequencies[8]));
        v[kTreeWindLeaf2Twitch].z = phase[8];

        v[kTreeWindFrondRipple] = Vector4f(phase[9], C(18), state.frondRipple0, state.frondRipple1);
    }
}

// The curves lie in separate arrays by range of n, so each branch subtracts the first number of
// its range: n = 14 reads curves13[1]. Anything from 18 up reads curve18.
float TreeWindState::Curve(int n, int i) const
{
    if (n < 5)
        return curves0[n][i];
    if (n < 8)
        return curves5[n - 5][i];
    if (n < 13)
        return curves8[n - 8][i];
    if (n < 18)
        return curves13[n - 13][i];
    return curve18[i];
}

TreeWindService::TreeWindService() : sharedWinds(kMemTerrain), localWinds(kMemTerrain) {}

TreeWindService* GetTreeWindService() { return s_TreeWindService; }

// Constructs the wind in a block of the pool, so it must go back through DeleteSpeedTreeLocalWind
// and not through delete. Returns null while there is no pool.
SpeedTreeLocalWind* NewSpeedTreeLocalWind()
{
    if (s_TreeWindLocalPool == nullptr)
        return nullptr;
    void* block = s_TreeWindLocalPool->Allocate();
    return block != nullptr ? new (block) SpeedTreeLocalWind() : nullptr;
}

void DeleteSpeedTreeLocalWind(SpeedTreeLocalWind* wind)
{
    if (wind == nullptr || s_TreeWindLocalPool == nullptr)
        return;
    wind->~SpeedTreeLocalWind();
    s_TreeWindLocalPool->Deallocate(wind);
}

// One xorshift step; its low 23 bits divided by 2^23 give a value from 0 up to but not including
// 1. Callers share one state, so an extra draw shifts the later numbers.
float TreeWindRandom::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(w & 0x7FFFFFu) * (1.0f / 8388608.0f);
}

TreeWindRandom& GetTreeWindRandom() { return s_TreeWindRandom; }

int GetTreeWindPropertyName(int index)
{
    return index >= 0 && index <= kTreeWindVectorCount ? s_TreeWindNames[index].index : -1;
}

uint32_t GetTreeWindLayoutHash(bool reduced) { return s_TreeWindLayoutHashes[reduced ? 1 : 0]; }

void WindUpdate()
{
    TreeWindService* service = GetTreeWindService();
    TimeManager* time = GetTimeManagerPtr();
    if (service != nullptr && time != nullptr)
        UpdateAllTreeWinds(*service, float(time->GetCurTime()));
}

Vector3f GetGlobalWind(TreeWindService& service)
{
    // The sum is cached under the time of the last update. UpdateAllTreeWinds sets that time at
    // its end, so calls made until it changes share one pass over the zones.
    if (service.globalWindTime != service.lastUpdateTime)
    {
        service.globalWind = SumWindForce(AABB(), kWindZoneDirectional);
        service.globalWindTime = service.lastUpdateTime;
    }
    return service.globalWind;
}

void UpdateAllTreeWinds(TreeWindService& service, float time)
{
    const Vector3f global = GetGlobalWind(service);
    for (TreeWindSharedEntry& entry : service.sharedWinds)
    {
        if (entry.state == nullptr)
            continue;
        if (entry.dirty != 0)
        {
            // The target goes first because SetTreeWindTarget starts its changes at lastTime,
            // which AdvanceTreeWind then overwrites. Once dirty is cleared, the wind has to be
            // marked again to advance in a later update.
            SetTreeWindTarget(*entry.state, TreeWindTargetFrom(global, *entry.state));
            AdvanceTreeWind(*entry.state, true, time);
            entry.dirty = 0;
        }
        else
            SetTreeWindTime(*entry.state, time);
    }
    for (SpeedTreeLocalWind* local : service.localWinds)
    {
        if (local == nullptr)
            continue;
        if (local->dirty != 0)
        {
            const Vector3f wind = global + SumWindForce(local->bounds, kWindZoneSpherical);
            SetTreeWindTarget(local->state, TreeWindTargetFrom(wind, local->state));
            AdvanceTreeWind(local->state, true, time);
            local->dirty = 0;
        }
        else
            SetTreeWindTime(local->state, time);
    }
    service.lastUpdateTime = time;
}

// Moves the clock of a wind that isn't advanced, so that when it is next dirty, dt covers only the
// time since the last update and the phases don't leap.
void SetTreeWindTime(TreeWindState& state, double time) { state.lastTime = time; }

// Starts a timed change only for the part of the target that differs, so repeating a target leaves
// a running change alone. A new change begins at the current direction or strength, which avoids a
// jump when it interrupts another.
void SetTreeWindTarget(TreeWindState& state, const TreeWindTarget& target)
{
    const Vector3f& t = target.direction;
    if (t.x != state.targetDirection.x || t.y != state.targetDirection.y || t.z != state.targetDirection.z)
    {
        state.targetDirection = t;
        state.directionChangeStart = state.lastTime;
        // For unit vectors e is 0 for no turn and 1 for a reversal, so the change takes from half
        // the response to all of it. A right angle gives e = 0.5 and 0.75 of the response.
        const float e = 1.0f - (Dot(state.currentDirection, t) + 1.0f) * 0.5f;
        const float response = state.directionResponse;
        state.directionChangeEnd = state.directionChangeStart + (response * e + response * 0.5f * (1.0f - e));
        state.previousDirection = state.currentDirection;
        state.halfwayDirection = TreeWindNormalizeOrZero((state.currentDirection + t) * 0.5f);
    }
    if (target.strength != state.targetStrength)
    {
        state.strengthChangeStart = state.lastTime;
        const float f = std::fabs(target.strength - state.currentStrength);
        const float response = state.strengthResponse;
        state.strengthChangeEnd = state.strengthChangeStart + (response * f + response * 0.5f * (1.0f - f));
        state.previousStrength = state.currentStrength;
        state.targetStrength = target.strength;
    }
}

// Rolls for a new gust while the last one is over or holding, then evaluates the rise or the fall.
// During a hold neither branch runs, so currentGust keeps its value.
void UpdateTreeWindGust(TreeWindState& state, double time, float dt)
{
    const bool ended = state.gustEnd < time;
    const bool holding = state.gustRiseEnd < time && time < state.gustFallStart;
    if (ended || holding)
    {
        TreeWindRandom& random = GetTreeWindRandom();
        const float r = random.Next();
        // With gustFrequency 5 and dt above 0, this passes when 1 - r is under 0.05, about one
        // roll in twenty. With dt 0 it compares 0 < 0 and no gust starts.
        if (dt * (1.0f - r) < state.gustFrequency * dt * 0.01f)
        {
            state.gustStartTime = time;
            state.gustStartValue = state.currentGust;
            const float m = random.Next();
            const float target = state.gustStrengthA * m + state.gustStrengthB * (1.0f - m);
            // The cap leaves room for the steady strength: at 0.7 a gust aims for at most 0.3.
            state.gustTarget = std::min(target, 1.0f - state.currentStrength);
            const double d = std::fabs(state.gustTarget - state.currentStrength);
            // With a response of 2 and d = 0.5, T is 1 + 0.5 = 1.5, so before their scales the
            // rise lasts 1.5 to 3 and the fall 3 to 4.5.
            const double T = state.strengthResponse * d + state.strengthResponse * 0.5 * (1.0 - d);
            const double scale = state.gustTarget > state.currentGust ? state.gustRiseScale : state.gustFallScale;
            const float c = random.Next();
            state.gustRiseEnd = time + scale * (T * c + 2.0 * T * (1.0f - c));
            const float h = random.Next();
            state.gustFallStart = state.gustRiseEnd + (state.gustHoldA * h + state.gustHoldB * (1.0f - h));
            const float o = random.Next();
            state.gustEnd = state.gustFallStart + state.gustFallScale * (2.0 * T * o + 3.0 * T * (1.0f - o));
        }
    }
    if (time < state.gustRiseEnd)
    {
        double g = (time - state.gustStartTime) / (state.gustRiseEnd - state.gustStartTime);
        g = 1.0 / (1.0 + std::exp(-(12.0 * g - 6.0)));
        state.currentGust = float(state.gustTarget * g + state.gustStartValue * (1.0 - g));
    }
    else if (time > state.gustFallStart && state.gustEnd > 0.0 && state.gustEnd > state.gustFallStart)
    {
        double g = (time - state.gustFallStart) / (state.gustEnd - state.gustFallStart);
        // Half linear, half logistic. Well past gustEnd this exceeds 1, which makes the gust
        // negative, and the clamp below holds it at 0.
        g = 0.5 * g + 0.5 / (1.0 + std::exp(-(12.0 * g - 6.0)));
        state.currentGust = float(state.gustTarget * (1.0 - g));
    }
    state.currentGust = TreeWindClamp01(state.currentGust);
}

void AdvanceTreeWind(TreeWindState& state, bool enabled, double time)
{
    // A lastTime of -1 stands for no earlier time, so the step has no length and the phases don't
    // move.
    const float dt = state.lastTime == -1.0 ? 0.0f : float(time - state.lastTime);
    state.lastTime = time;
    if (!enabled)
    {
        TreeWindSetResting(state);
        return;
    }
    if (state.gustsEnabled != 0)
        UpdateTreeWindGust(state, time, dt);

    // Equal start and end times mean there is no change to run, so the blend counts as finished
    // and 0 / 0 is avoided.
    const float f = state.directionChangeEnd == state.directionChangeStart
                        ? 1.0f
                        : TreeWindClamp01((time - state.directionChangeStart) / (state.directionChangeEnd - state.directionChangeStart));
    // Averages a linear and a smoothstep blend: f = 0.25 gives 0.125 + 0.078 = 0.203, so u is
    // 0.406 on the way from the previous to the halfway direction.
    const float h = 0.5f * f + 0.5f * f * f * (3.0f - 2.0f * f);
    Vector3f d;
    if (h < 0.5f)
    {
        const float u = 2.0f * h;
        d = state.previousDirection * (1.0f - u) + state.halfwayDirection * u;
    }
    else
    {
        const float u = 2.0f * (h - 0.5f);
        d = state.halfwayDirection * (1.0f - u) + state.targetDirection * u;
    }
    state.currentDirection = TreeWindNormalizeOrZero(d);

    const float w = state.strengthChangeEnd == state.strengthChangeStart
                        ? 1.0f
                        : TreeWindClamp01((time - state.strengthChangeStart) / (state.strengthChangeEnd - state.strengthChangeStart));
    const float a = w * w * (3.0f - 2.0f * w);
    state.currentStrength = state.targetStrength * a + state.previousStrength * (1.0f - a);

    // Summed zone strengths can exceed 1, so the clamp keeps the curve lookup within its samples.
    const float s = TreeWindClamp01(state.currentStrength + state.currentGust);
    state.travel[0] += dt * state.globalSpeed * state.currentDirection.x * s;
    state.travel[1] += dt * state.globalSpeed * state.currentDirection.y * s;

    const TreeWindCurvePoint at = TreeWindCurvePointAt(s);
    // Phases are summed step by step rather than computed as time times frequency, so a frequency
    // that changes with strength alters their speed without a jump.
    for (int m = 0; m < 10; ++m)
    {
        state.oscillatorSteps[m] = dt * at.At(state.frequencies[m]);
        state.oscillatorPhases[m] += state.oscillatorSteps[m];
    }
    TreeWindWriteOutputs(state, s);
}
