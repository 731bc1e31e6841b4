/*
 * Turns the transform an emitter follows into the matrices, rotation and scales of the playback
 * state, and measures from them how fast the emitter moves. The frame is chosen first, and its
 * kind then decides which transform and which scaling rule fill the state. Velocity comes from the
 * change in the simulation matrix's position, so the matrices must be current before
 * UpdateEmitterVelocity runs, and UpdateRigidbodyVelocity must have refreshed the body record by
 * then. FinishEmitterVelocity closes the cycle by storing the position the next measurement starts
 * from.
 */
#include "Modules/ParticleSystem/Core/EmitterTransform.h"

#include <cmath>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The delta below which an update measures no emitter velocity.
    constexpr float kEmitterMinimumDelta = 0.0001f;

    // The rotation normalised; the identity when it has (almost) no length.
    Quaternionf EmitterNormalized(const Quaternionf& q)
    {
        // The cut-off applies to the squared length, so it catches lengths up to about 1e-15 and
        // keeps the division below away from zero.
        const float length2 = SqrMagnitude(q);
        return length2 > 1e-30f ? q / std::sqrt(length2) : Quaternionf::identity;
    }

    Transform* EmitterOwnTransform(const Component& component)
    {
        GameObject* go = component.GetGameObjectPtr();
        return go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
    }
}

// An enabled shape module that emits from a renderer wins over a custom simulation space. The kind
// is returned even when its reference does not resolve, so callers must be ready for a null frame
// with any kind.
int GetEmitterFrame(const ParticleSystem& system, Transform** frame)
{
    const ShapeModule& shape = system.GetModules().shape;
    if (shape.enabled && (shape.type == kShapeMeshRenderer || shape.type == kShapeSkinnedMeshRenderer))
    {
        if (frame != nullptr)
        {
            *frame = nullptr;
            // A mesh renderer is followed by its game object's transform, a skinned one by its
            // root bone.
            if (shape.type == kShapeMeshRenderer)
            {
                if (const MeshRenderer* renderer = shape.m_MeshRenderer.Resolve())
                    *frame = EmitterOwnTransform(*renderer);
            }
            else if (const SkinnedMeshRenderer* renderer = shape.m_SkinnedMeshRenderer.Resolve())
                *frame = &renderer->GetRootBone();
        }
        return kEmitterFrameShapeRenderer;
    }
    if (system.GetSettings().moveWithTransform == kParticleSimulationCustom)
    {
        if (frame != nullptr)
            *frame = system.GetSettings().moveWithCustomTransform.Resolve();
        return kEmitterFrameCustomSpace;
    }
    if (frame != nullptr)
        *frame = EmitterOwnTransform(system);
    return kEmitterFrameOwn;
}

void UpdateEmitterTransform(ParticleSystem& system, int kind, Transform& own, Transform* frame)
{
    PlaybackState& state = system.GetState();
    // Only a shape renderer's frame replaces the own transform here; a custom space is applied
    // further down, on top of the own transform's matrix.
    Transform& t = kind == kEmitterFrameShapeRenderer && frame != nullptr ? *frame : own;
    const Quaternionf rotation = EmitterNormalized(t.GetRotation());
    // A shape renderer is measured with hierarchy scaling whatever the system's scaling mode says.
    const int32_t scaling = kind == kEmitterFrameShapeRenderer ? int32_t(kParticleScalingHierarchy) : system.GetSettings().scalingMode;
    if (scaling == kParticleScalingLocal)
    {
        // Position and rotation are still the world ones; only the parents' scale is left out.
        // With local scale 2 under an unrotated parent of scale 3, this mode gives 2 where the
        // hierarchy mode gives 6.
        state.emitterScale = t.GetLocalScale();
        state.simulationMatrix.SetTRS(t.GetPosition(), rotation, state.emitterScale);
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    else if (scaling == kParticleScalingShape)
    {
        // The scale goes to the shape alone: the matrix stays rigid, and in the example above
        // shapeScale is 6 while emitterScale is 1.
        state.simulationMatrix.SetTR(t.GetPosition(), rotation);
        state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.shapeScale = t.GetLossyScale();
    }
    else
    {
        state.simulationMatrix = t.GetLocalToWorldMatrix();
        state.emitterScale = t.GetLossyScale();
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    state.emitterRotation = rotation;
    state.emissionMatrix = state.simulationMatrix;
    if (kind == kEmitterFrameCustomSpace && frame != nullptr)
    {
        // Particles live in the custom space; the emitter stands in it where it stands in the world.
        const Matrix4x4f custom = frame->GetLocalToWorldMatrix();
        Matrix4x4f worldToCustom;
        (void)InvertAffineMatrix4x4(custom, worldToCustom);
        // This must come before simulationMatrix is overwritten, as it still holds the emitter's
        // world placement. With an unrotated, unscaled custom space at x = 10 and the emitter at x
        // = 12, emission sits at x = 2 and the simulation matrix at x = 10.
        state.emissionMatrix = worldToCustom * state.simulationMatrix;
        state.simulationMatrix = custom;
    }
    state.localRotation = QuaternionToMatrix(EmitterNormalized(t.GetLocalRotation()));
    // A singular simulation matrix leaves what the inverse gives.
    (void)InvertAffineMatrix4x4(state.simulationMatrix, state.worldToSimulation);
}

void UpdateEmitterTransform(ParticleSystem& system)
{
    Transform* own = EmitterOwnTransform(system);
    if (own == nullptr)
        return;
    Transform* frame = nullptr;
    const int kind = GetEmitterFrame(system, &frame);
    UpdateEmitterTransform(system, kind, *own, frame);
}

void RestartEmitterMotion(ParticleSystem& system)
{
    system.GetState().firstUpdate = true;
    UpdateEmitterTransform(system);
}

void UpdateRigidbodyVelocity(ParticleSystem& system)
{
    PlaybackState& state = system.GetState();
    ParticleRigidbodyRecord& record = state.rigidbody;
    // The old flag is kept before the record is invalidated: the paths that find no usable body
    // can then simply fall through, and a record that lapsed is recognised below.
    const bool wasValid = record.valid;
    record.valid = false;
    IPhysics* physics = GetIPhysics();
    GameObject* go = system.GetGameObjectPtr();
    if (IsWorldPlaying() && system.GetSettings().useRigidbodyForVelocity && physics != nullptr && go != nullptr)
    {
        Component* body = FindComponentInParents(*go, TYPEOF(Rigidbody));
        Transform* bodyTransform = body != nullptr ? EmitterOwnTransform(*body) : nullptr;
        if (bodyTransform != nullptr && !physics->IsRigidbodyKinematic(*body))
        {
            float velocity[3] = {0.0f, 0.0f, 0.0f};
            if (!physics->GetRigidbodyVelocity(*body, velocity))
                velocity[0] = velocity[1] = velocity[2] = 0.0f;
            record.velocity = Vector3f(velocity[0], velocity[1], velocity[2]);
            const Vector3f position = bodyTransform->GetLocalToWorldMatrix().GetPosition();
            // After a restart or a gap the stored position is stale, so both positions start equal
            // and the body's displacement counts as zero.
            record.previousPosition = state.firstUpdate || !wasValid ? position : record.currentPosition;
            record.currentPosition = position;
            record.valid = true;
        }
    }
    // This does not depend on the record: inherit mode 0 gets its per-particle array even when no
    // body was found.
    const InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
    if (inherit.enabled && inherit.m_Mode == 0)
        system.GetStore().EnsureBirthEmitterVelocity();
}

void UpdateEmitterVelocity(PlaybackState& state, float deltaTime)
{
    const Vector3f position = state.simulationMatrix.GetPosition();
    // The distance moved is then zero, which keeps a jump made before the restart out of the
    // velocity.
    if (state.firstUpdate)
        state.previousEmitterPosition = position;
    // A zero or tiny delta leaves the last velocity standing instead of dividing by it.
    if (deltaTime <= kEmitterMinimumDelta)
        return;
    const Vector3f moved = position - state.previousEmitterPosition;
    const ParticleRigidbodyRecord& body = state.rigidbody;
    // The body's own displacement is swapped for its physics velocity. If the emitter moved 1.2
    // and the body 1.0 in 0.1 s at a body velocity of 9, the result is 0.2 / 0.1 + 9 = 11.
    if (body.valid)
        state.emitterVelocity = (moved - (body.currentPosition - body.previousPosition)) / deltaTime + body.velocity;
    else
        state.emitterVelocity = moved / deltaTime;
}

// Calling this before UpdateEmitterVelocity in the same update would make the measured motion
// zero.
void FinishEmitterVelocity(PlaybackState& state) { state.previousEmitterPosition = state.simulationMatrix.GetPosition(); }
