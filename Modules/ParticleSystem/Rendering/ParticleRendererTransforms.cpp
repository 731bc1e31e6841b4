// The renderer update manager's callback for particle renderers: their matrices and the bounds the
// cameras cull them by, which come from the particle system's own box rather than its particles.
#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Core/EmitterTransform.h"
#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformMath.h"

namespace
{
    // The box (centre c, extent e) carried through the affine matrix: centre M·c + t, extent |M|·e.
    AABB RendererComponentTransformBox(const Matrix4x4f& m, const Vector3f& c, const Vector3f& e)
    {
        AABB box;
        box.m_Center = m.MultiplyPoint3(c);
        // Absolute values keep the extent positive: with signed entries, a rotation's negative
        // terms would cancel the others and shrink the box. A quarter turn about z with e = (1, 2,
        // 3) has rows (0, -1, 0), (1, 0, 0) and (0, 0, 1), which gives the extent (2, 1, 3).
        for (int row = 0; row < 3; ++row)
            box.m_Extent[row] = std::fabs(m.Get(row, 0)) * e.x + std::fabs(m.Get(row, 1)) * e.y + std::fabs(m.Get(row, 2)) * e.z;
        return box;
    }

    // Turns the system's stored box, low corner in bounds[0..2] and high corner in bounds[3..5],
    // into a world and a local box. That box is in simulation space, so one of the two results is
    // a plain copy and the other goes through a matrix.
    void RendererComponentBoundsOf(ParticleSystem& system, const ParticleSystemRenderer& renderer, AABB& world, AABB& local)
    {
        const PlaybackState& state = system.GetState();
        const Vector3f low(state.bounds[0], state.bounds[1], state.bounds[2]);
        const Vector3f high(state.bounds[3], state.bounds[4], state.bounds[5]);
        const Vector3f c = (low + high) * 0.5f;
        const Vector3f e = (high - low) * 0.5f;
        if (system.GetSettings().moveWithTransform == kParticleSimulationWorld)
        {
            // Particles simulated in world space have world-space bounds already; only the local
            // box needs a matrix.
            world = AABB(c, e);
            local = RendererComponentTransformBox(state.worldToSimulation, c, e);
            return;
        }
        local = AABB(c, e);
        // A copy, because the columns may be widened below while the system's own matrix has to
        // stay as it is.
        Matrix4x4f m = state.simulationMatrix;
        if (renderer.GetSettings().m_RenderAlignment == kParticleAlignView)
        {
            // Camera-facing particles are as wide as their largest scale on every axis.
            const Vector3f& s = state.emitterScale;
            // With an emitter scale of (1, 2, 4) the columns are multiplied by 4, 2 and 1, so each
            // axis ends up with scale 4. An axis whose scale is not above 1e-9 is left alone,
            // which also avoids dividing by zero.
            const float largest = std::max({s.x, s.y, s.z});
            for (int column = 0; column < 3; ++column)
                if (s[column] > 1e-9f)
                    for (int row = 0; row < 3; ++row)
                        m.Get(row, column) *= largest / s[column];
        }
        world = RendererComponentTransformBox(m, c, e);
    }
}

// Runs over a batch of transforms, with accesses[i] and changeMasks[i] describing the same one. An
// entry without a transform, game object or particle renderer is skipped and nothing is written
// for it.
void UpdateParticleRendererTransforms(void* userData, uint32_t, const TransformAccess* accesses, const uint64_t* changeMasks, uint32_t count)
{
    RendererUpdateJobContext& context = *static_cast<RendererUpdateJobContext*>(userData);
    const uint64_t interest = ParticleTransformChangeMask();
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransformAccess& access = accesses[i];
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        ParticleSystem* system = go->QueryComponent<ParticleSystem>();
        const Matrix4x4f world = CalculateLocalToWorldMatrix(access);

        AABB worldBounds, localBounds;
        if (system != nullptr)
        {
            // The emitter is refreshed only when a change mask reports a change particles care
            // about and the system uses its own frame. This has to come before the bounds are
            // computed, since they read the system's state.
            if (changeMasks != nullptr && (changeMasks[i] & interest) != 0 && GetEmitterFrame(*system, nullptr) == kEmitterFrameOwn)
                UpdateEmitterTransform(*system, kEmitterFrameOwn, *transform, nullptr);
            RendererComponentBoundsOf(*system, *renderer, worldBounds, localBounds);
        }
        else
        {
            // Without a particle system there is no box to carry over, so the world bounds shrink
            // to a point at the transform's position.
            worldBounds = AABB(world.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
            localBounds = AABB();
        }

        // The matrices and transform type as every renderer type keeps them; the bounds are ours.
        renderer->ApplyTransformUpdate(world, uint32_t(ComputeTransformType(access)), context.frameNumber, nullptr);
        BaseRendererData& data = renderer->GetRendererData();
        data.worldBounds = worldBounds;
        data.localBounds = localBounds;
        // The scene keeps its own array of world boxes, indexed by scene handle. The handle is
        // used as an index only while the renderer is in the scene.
        if (context.sceneBounds != nullptr && renderer->IsInScene())
            const_cast<AABB*>(context.sceneBounds)[renderer->GetSceneHandle()] = worldBounds;
    }
}
