#pragma once
// The pieces of the per-frame update that are reachable on their own: the share of the world-
// collision budget, and the body of one update job.
#include <cstddef>
#include <cstdint>

class ParticleSystem;
struct ParticleUpdateContext;

// What the budget needs of one live system's collision module.
struct ParticleCollisionBudgetInput
{
    int32_t quality = 0;          // the module's collision quality
    bool worldCollision = false;  // on, and colliding with the world
};

// Every system's collision turn and budget for this frame: a system whose quality changed starts a
// new turn cycle (quality 2 takes part one frame in five); a taking part system of quality 0 or
// below may query all its particles; those of quality 1 and 2 share `budget` in list order.
void ShareParticleCollisionBudget(ParticleSystem* const* systems, const ParticleCollisionBudgetInput* inputs, size_t count,
                                  int32_t budget);

// What an update job runs: the system update, with fixed steps when the world is not playing; then
// the context (made with VELTO_NEW in job memory) is destroyed and freed.
void RunParticleUpdateJob(ParticleUpdateContext* context, bool worldPlaying);
