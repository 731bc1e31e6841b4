#pragma once
// The particle module's share of the engine's start.

// Hands the object model the code of the particle classes (the player's class list calls it).
void ProvideParticleSystemClassImplementations();
// Fills the members of the service records below that the particle module provides (the engine's
// start runs it with the other layers' installers).
void InstallParticleSystemLayer();
