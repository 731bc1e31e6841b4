#pragma once
// The particle module's place among the engine's statically linked modules: its registration with
// the module registry and the module interface it publishes (GetIParticleSystem), through which
// code below it completes every particle system's update job.

// Registers the module's initialise, second-phase and clean-up callbacks (once).
void RegisterParticleSystemModule();
// The initialise callback: publishes the module interface. The clean-up callback: withdraws and
// frees it.
void InitializeParticlesModule();
void CleanupParticlesModule();
// What the per-frame renderer update calls: the module interface's operation while it is published,
// nothing otherwise.
void SynchronizeParticleSystems();
