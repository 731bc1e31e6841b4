#pragma once
// The particle module's share of the engine's start.

// Hands the object model the code of the particle classes (the player's class list calls it).
void ProvideParticleSystemClassImplementations();
