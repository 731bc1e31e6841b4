#pragma once
// Where a particle system's simulation space and emitter stand in the world, and how fast the
// emitter moves. The matrices, rotation and scales are recomputed on the main thread when the
// system plays, when its transform changes and when the begin step asks for them; the emitter
// velocity is taken from the transform's motion, corrected by a rigidbody's when the system asks
// for it. Everything is written into the system's playback state.
class ParticleSystem;
class Transform;
struct PlaybackState;

enum ParticleEmitterFrameKind : int
{
    // The system's own transform.
    kEmitterFrameOwn = 0,
    // The renderer the shape module emits from (mesh or skinned mesh renderer).
    kEmitterFrameShapeRenderer = 1,
    // The custom simulation space's transform.
    kEmitterFrameCustomSpace = 2,
};

// What frame the emitter uses; with `frame` given, also its transform (null when the reference
// does not resolve; the system's own transform for the own frame).
int GetEmitterFrame(const ParticleSystem& system, Transform** frame);

// Recomputes simulationMatrix, emitterRotation, emissionMatrix, worldToSimulation, localRotation,
// shapeScale and emitterScale from the own transform and the frame transform of the kind (null
// frame: the own transform stands in, and a custom space that does not resolve is none).
void UpdateEmitterTransform(ParticleSystem& system, int kind, Transform& own, Transform* frame);
// The same for the system's current frame; nothing without a game object.
void UpdateEmitterTransform(ParticleSystem& system);

// The playback's restart of the emitter motion: the next update is the first one (its emitter
// velocity is 0 and a rigidbody starts from where it stands) and the transform is recomputed.
void RestartEmitterMotion(ParticleSystem& system);

// Main-thread preparation of an update: the rigidbody record from the Rigidbody on the game object
// or its parents, while the world plays and `useRigidbodyForVelocity` is set. A kinematic body, no
// body or no physics module leave the record invalid.
void UpdateRigidbodyVelocity(ParticleSystem& system);

// The start of an update job: on the first update the previous emitter position becomes the current
// one (the caller clears `firstUpdate` with the start delay); for a delta above 0.0001 s the emitter
// velocity follows from the emitter's motion since the last update, with a valid rigidbody record
// that of the body in place of its share of the motion.
void UpdateEmitterVelocity(PlaybackState& state, float deltaTime);
// The end of every update: the next velocity is measured from here.
void FinishEmitterVelocity(PlaybackState& state);
