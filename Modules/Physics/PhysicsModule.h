#pragma once
#include <cstdint>

// The physics module: its classes' code handed to the object model before the engine classes
// register (the rigid body, the physics manager with the kit's start and stop, the colliders).
void ProvidePhysicsClassImplementations();
// The layer's installer: the player's physics reset after a load and the cameras' ray cast.
void InstallPhysicsLayer();

class GameObject;
struct Ray;
// The cameras' ray cast: the game object of the closest collider the ray (unit direction) hits
// within the distance on the layers of the mask, under the physics settings' trigger policy; null
// without a hit or while the physics kit is not running.
GameObject* RaycastClosestGameObject(const Ray& ray, float distance, uint32_t layerMask);
