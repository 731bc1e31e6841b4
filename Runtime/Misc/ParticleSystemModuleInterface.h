#pragma once
// What engine code outside the particle module sees of it (its slot: GetIParticleSystem): one
// operation that completes the pending update jobs of every particle system, so that code reading
// particle data afterwards (the per-frame renderer update) finds no job still writing it.
class IParticleSystem
{
public:
    virtual ~IParticleSystem() = default;
    virtual void SyncAllJobs() = 0;
};
