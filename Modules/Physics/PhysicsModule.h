#pragma once
// The physics module: its classes' code handed to the object model before the engine classes
// register (the rigid body, the physics manager with the kit's start and stop, the colliders).
void ProvidePhysicsClassImplementations();
// The layer's installer: the player's physics reset after a load.
void InstallPhysicsLayer();
