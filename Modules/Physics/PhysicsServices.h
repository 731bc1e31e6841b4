#pragma once
// What the physics module needs from the layers above it: the renderer's answers the colliders fit
// themselves to, and the mesh filter's mesh a new mesh collider takes. Each provider fills its
// members once at start-up (copy the current record, set the members, install it). Without a
// provider the member does what its comment names.
#include <cstdint>

struct AABB;
class GameObject;

struct PhysicsServices
{
    // The bounds of the game object's renderer in the game object's local space; false when there is
    // no renderer or its bounds are empty. Null: no renderer.
    // Waits for the rendering module.
    bool (*calculateLocalRendererBounds)(GameObject& gameObject, AABB& bounds) = nullptr;
    // Whether the game object's renderer draws from a statically combined mesh. Null: no renderer.
    // Filled by VeltoPhysics.
    bool (*drawsStaticallyCombinedMesh)(GameObject& gameObject) = nullptr;
    // The instance ID of the mesh of the game object's mesh filter; 0 without a filter or mesh.
    // Null: no mesh filter.
    // Filled by VeltoPhysics.
    int32_t (*meshFilterMesh)(GameObject& gameObject) = nullptr;
};

const PhysicsServices& GetPhysicsServices();
// Replaces the whole record.
void InstallPhysicsServices(const PhysicsServices& services);
// Back to the defaults (all null).
void ResetPhysicsServices();
