// The culling box of a particle system, measured from its particles or, for a system that
// fast-forwards in closed form, predicted from its settings alone; and the renderer's small
// services: colours, texture-sheet tiles, the axis-of-rotation arrays and the transform-change bit.
#include "Modules/ParticleSystem/Core/ParticleBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/ParticleSystem/Core/ParticleRendererLink.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    constexpr int32_t kBoundsRenderModeStretch = 1;
    constexpr int32_t kBoundsRenderModeMesh = 4;
    // Half the size of the box of a system without particles.
    constexpr float kBoundsEmptyHalfSize = 0.00001f;
    // A particle's reach from its centre as a fraction of its size (a little over half the
    // diagonal of a unit quad).
    constexpr float kBoundsSizeReach = 0.71f;
    constexpr float kBoundsMinimumStretchSpeed = 0.000001f;

    struct BoundsBox
    {
        Vector3f min = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::infinity());
        Vector3f max = -min;

        void Add(const Vector3f& p)
        {
            min = Vector3f(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
            max = Vector3f(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
        }
        void Grow(float r)
        {
            min -= Vector3f(r, r, r);
            max += Vector3f(r, r, r);
        }
        void StoreTo(PlaybackState& state) const
        {
            state.bounds[0] = min.x;
            state.bounds[1] = min.y;
            state.bounds[2] = min.z;
            state.bounds[3] = max.x;
            state.bounds[4] = max.y;
            state.bounds[5] = max.z;
        }
    };

    // Fills the lanes from the count up to the next multiple of 4 with copies of the last particle,
    // for the readers that walk the arrays four at a time; within the array's capacity only.
    void BoundsPadLanes(dynamic_array<float>& values, size_t count)
    {
        const size_t padded = (count + 3) & ~size_t(3);
        if (count == 0 || values.size() != count || values.capacity() < padded)
            return;
        float* data = values.data();
        for (size_t i = count; i < padded; ++i)
            data[i] = data[count - 1];
    }

    void BoundsPadStore(ParticleStore& store)
    {
        const size_t count = store.GetParticleCount();
        for (int axis = 0; axis < 3; ++axis)
        {
            BoundsPadLanes(store.position[axis], count);
            BoundsPadLanes(store.velocity[axis], count);
            BoundsPadLanes(store.animatedVelocity[axis], count);
            if (axis == 0 || store.has3DSize)
            {
                BoundsPadLanes(store.size[axis], count);
                if (store.hasSizeMultiplier)
                    BoundsPadLanes(store.sizeMultiplier[axis], count);
            }
            if (axis == 2 || store.has3DRotation)
                BoundsPadLanes(store.rotation[axis], count);
        }
        BoundsPadLanes(store.ageFraction, count);
    }

    float BoundsMaxOf(const MinMaxCurve& curve) { return curve.GetValueRange().second; }

    Vector3f BoundsParticleAt(const dynamic_array<float> (&arrays)[3], size_t i)
    {
        return Vector3f(arrays[0][i], arrays[1][i], arrays[2][i]);
    }

    // The box of the particles' positions, and in stretched mode of their tails.
    void BoundsMeasure(const ParticleSystem& system, const ParticleRendererValues& renderer, BoundsBox& box)
    {
        const ParticleStore& store = system.GetStore();
        const size_t count = store.GetParticleCount();
        const bool stretched = renderer.renderMode == kBoundsRenderModeStretch;
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f position = BoundsParticleAt(store.position, i);
            box.Add(position);
            if (!stretched)
                continue;
            const Vector3f v = BoundsParticleAt(store.velocity, i) + BoundsParticleAt(store.animatedVelocity, i);
            const float speed2 = SqrMagnitude(v);
            const float lengthTerm = speed2 > 1e-30f ? store.size[0][i] * renderer.lengthScale / std::sqrt(speed2) : 0.0f;
            box.Add(position - v * (renderer.velocityScale + lengthTerm));
        }
        // Recorded trails reach back to each particle's oldest point. Points kept in world space
        // are brought into the simulation space the box is in.
        const TrailModule& trail = system.GetModules().trail;
        if (trail.RecordsTrails() && store.hasTrailData)
        {
            const ParticleTrailRings& rings = store.trailRings;
            const bool world = trail.RecordsInWorldSpace(system.GetSettings().moveWithTransform);
            const Matrix4x4f& worldToSimulation = system.GetState().worldToSimulation;
            for (size_t i = 0; i < count; ++i)
            {
                if (rings.count[i] == 0)
                    continue;
                const float* oldest = rings.GetPoint(i, rings.oldest[i]);
                const Vector3f point(oldest[0], oldest[1], oldest[2]);
                box.Add(world ? worldToSimulation.MultiplyPoint3(point) : point);
            }
        }
    }

    // The box every particle stays in over its life, from the start values and the forces alone.
    void BoundsPredict(const ParticleSystem& system, const ParticleRendererValues& renderer, BoundsBox& box)
    {
        const ParticleModuleBlock& modules = system.GetModules();
        const InitialModule& initial = modules.initial;
        const PlaybackSettings& settings = system.GetSettings();
        const PlaybackState& state = system.GetState();
        const float lifetime = BoundsMaxOf(initial.startLifetime);
        const std::pair<float, float> speed = initial.startSpeed.GetValueRange();
        const float nearTravel = speed.first * lifetime;
        const float farTravel = speed.second * lifetime;
        box.min = Vector3f(0.0f, 0.0f, std::min({0.0f, nearTravel, farTravel}));
        box.max = Vector3f(0.0f, 0.0f, std::max({0.0f, nearTravel, farTravel}));
        // The shape module replaces it by its shape's extent widened by the travel range.
        if (modules.shape.enabled)
        {
            float shapeBox[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
            const float distances[2] = {nearTravel, farTravel};
            modules.shape.ComputeBounds(shapeBox, state.shapeScale, distances);
            box.min = Vector3f(shapeBox[0], shapeBox[1], shapeBox[2]);
            box.max = Vector3f(shapeBox[3], shapeBox[4], shapeBox[5]);
        }

        Vector3f fall = initial.GetGravity() * (0.5f * lifetime * lifetime * initial.gravityModifier.scalar);
        if (settings.moveWithTransform != kParticleSimulationWorld)
            fall = state.worldToSimulation.MultiplyVector3(fall);
        box.min += Vector3f(std::min(fall.x, 0.0f), std::min(fall.y, 0.0f), std::min(fall.z, 0.0f));
        box.max += Vector3f(std::max(fall.x, 0.0f), std::max(fall.y, 0.0f), std::max(fall.z, 0.0f));
        // The velocity and force modules widen it by their displacement ranges over the lifetime.
        if (modules.velocity.enabled)
        {
            MinMaxAABB reach;
            modules.velocity.GetVelocityBounds(reach, state.worldToSimulation, lifetime);
            box.min += Vector3f(std::min(reach.m_Min.x, 0.0f), std::min(reach.m_Min.y, 0.0f), std::min(reach.m_Min.z, 0.0f));
            box.max += Vector3f(std::max(reach.m_Max.x, 0.0f), std::max(reach.m_Max.y, 0.0f), std::max(reach.m_Max.z, 0.0f));
        }
        if (modules.force.enabled)
        {
            float moved[6];
            modules.force.GetDisplacementBounds(moved, state.worldToSimulation, lifetime);
            box.min = Vector3f(std::min(box.min.x, box.min.x + moved[0]), std::min(box.min.y, box.min.y + moved[1]),
                               std::min(box.min.z, box.min.z + moved[2]));
            box.max = Vector3f(std::max(box.max.x, box.max.x + moved[3]), std::max(box.max.y, box.max.y + moved[4]),
                               std::max(box.max.z, box.max.z + moved[5]));
        }

        if (renderer.renderMode == kBoundsRenderModeStretch)
        {
            const float size = BoundsMaxOf(initial.size3D ? initial.startSizeY : initial.startSize);
            const float fastest = speed.second;
            const float reach = fastest <= kBoundsMinimumStretchSpeed
                                    ? fastest * renderer.velocityScale
                                    : fastest * renderer.velocityScale + std::fabs(renderer.lengthScale) * size;
            box.Grow(reach);
        }
    }

    // How far a particle reaches out from its centre.
    float BoundsSizeMargin(const ParticleSystem& system, const ParticleRendererValues& renderer)
    {
        const ParticleModuleBlock& modules = system.GetModules();
        const InitialModule& initial = modules.initial;
        const MinMaxCurve* sizes[3] = {&initial.startSize, &initial.startSizeY, &initial.startSizeZ};
        const SizeModule& overLifetime = modules.size;
        const SizeBySpeedModule& bySpeed = modules.sizeBySpeed;
        // Separate axes of a size module also give per-axis sizes; the start size of y and z is then
        // x's unless the start sizes are per axis too.
        const bool separate = (overLifetime.enabled && overLifetime.separateAxes) || (bySpeed.enabled && bySpeed.separateAxes);
        const int axes = initial.size3D || separate ? 3 : 1;
        const bool mesh = renderer.renderMode == kBoundsRenderModeMesh && renderer.meshBoundsSet;
        const float meshExtent[3] = {renderer.meshExtent.x, renderer.meshExtent.y, renderer.meshExtent.z};
        float r = 0.0f;
        for (int axis = 0; axis < axes; ++axis)
        {
            float reach = BoundsMaxOf(initial.size3D ? *sizes[axis] : initial.startSize) * (mesh ? meshExtent[axis] : 1.0f);
            // The size stages never make a size negative.
            if (overLifetime.enabled)
                reach *= std::max(0.0f, BoundsMaxOf(overLifetime.CurveForAxis(axis)));
            if (bySpeed.enabled)
                reach *= std::max(0.0f, BoundsMaxOf(bySpeed.CurveForAxis(axis)));
            r = std::max(r, reach);
        }
        r = std::max(r, system.GetState().maxSize);
        return r;
    }
}

void UpdateBounds(ParticleSystem& system)
{
    PlaybackState& state = system.GetState();
    const PlaybackSettings& settings = system.GetSettings();
    ParticleRendererValues renderer;
    (void)GetParticleRendererValues(system, renderer);
    BoundsPadStore(system.GetStore());
    BoundsBox box;
    if (!state.supportsProcedural || state.proceduralBroken)
    {
        if (system.GetStore().GetParticleCount() == 0)
        {
            const Vector3f centre = settings.moveWithTransform == kParticleSimulationWorld ? state.simulationMatrix.GetPosition()
                                                                                          : Vector3f(0.0f, 0.0f, 0.0f);
            box.Add(centre);
            box.Grow(kBoundsEmptyHalfSize);
            box.StoreTo(state);
            return;
        }
        BoundsMeasure(system, renderer, box);
    }
    else
        BoundsPredict(system, renderer, box);

    float r = BoundsSizeMargin(system, renderer);
    const Vector3f& pivot = renderer.pivot;
    box.Grow(r * std::max({std::fabs(pivot.x), std::fabs(pivot.y), std::fabs(pivot.z)}));
    // Particle lights reach as far as their range: the margin grows with it.
    const LightsModule& lights = system.GetModules().lights;
    if (lights.enabled)
        r *= lights.GetBoundsRangeFactor();
    r *= kBoundsSizeReach;
    if (settings.moveWithTransform == kParticleSimulationWorld)
    {
        const Vector3f& scale = state.emitterScale;
        r *= std::max({scale.x, scale.y, scale.z});
    }
    box.Grow(r);
    box.StoreTo(state);
}

void ComputeRenderColors(const ParticleModuleBlock& modules, const ParticleStore& store, ParticleRenderColorOutput& output)
{
    const size_t count = store.GetParticleCount();
    if (output.colors != nullptr && count > 0)
    {
        // Whole groups of four: the entries past the count repeat the last particle's colour.
        std::copy(store.color.begin(), store.color.end(), output.colors);
        std::fill(output.colors + count, output.colors + ((count + 3) & ~size_t(3)), store.color[count - 1]);
        if (modules.color.enabled)
            modules.color.Update(store, output.colors);
        if (modules.colorBySpeed.enabled)
            modules.colorBySpeed.Update(store, output.colors);
    }
    if (output.frames != nullptr && modules.uv.enabled)
        modules.uv.Update(store, output.frames);
}

void GetTextureSheetTiles(const ParticleModuleBlock& modules, int32_t& tilesX, int32_t& tilesY)
{
    const bool on = modules.uv.enabled;
    tilesX = on ? modules.uv.tilesX : 1;
    tilesY = on ? modules.uv.tilesY : 1;
}

void EnsureAxisOfRotationForRenderer(ParticleStore& store)
{
    if (!store.hasAxisOfRotation)
        store.EnsureAxisOfRotation();
}

uint64_t ParticleTransformChangeMask()
{
    const int32_t id = ParticleSystem::GetTransformChangeSystem();
    return id >= 0 && id < 64 ? uint64_t(1) << id : 0;
}
