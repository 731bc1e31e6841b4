#pragma once
// What engine classes see of the physics module (its slot: GetIPhysics): box overlaps, collider
// shapes and lists, rigid-body states and velocities, gravity, the scripting collision a script's
// OnCollisionEnter, OnCollisionStay and OnCollisionExit receive, and the transform auto-sync that
// ray-casting jobs switch off while they run.
#include <cstdint>
#include <vector>

namespace managed { class Object; }
struct CollisionReport;
class GameObject;
class Mesh;
class Object;

// A rigid body's world state.
struct RigidbodyState
{
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
    float velocity[3] = {0, 0, 0};
    float angularVelocity[3] = {0, 0, 0};
};

enum ColliderShapeKind : int32_t
{
    kColliderShapeMesh = 0,
    kColliderShapeBox = 1,
    kColliderShapeSphere = 2,
    kColliderShapeCapsule = 3,
};

// A collider's shape in world space: a box, sphere or capsule (along the rotation's Y axis) of the
// size, or a mesh scaled by the size.
struct ColliderShapeDescription
{
    Object* collider = nullptr;
    int32_t kind = kColliderShapeBox;
    float centre[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float size[3] = {0, 0, 0};
    Object* mesh = nullptr;
};

// Receives each collider a box overlaps.
class PhysicsOverlapCallback
{
public:
    virtual ~PhysicsOverlapCallback() = default;
    virtual void Process(Object* collider) = 0;
};

class IPhysics
{
public:
    virtual ~IPhysics() = default;
    // Hands every collider overlapping the oriented box to the callback.
    virtual void OverlapBox(const float centre[3], const float halfExtents[3], const float rotation[4], int32_t layerMask, int triggerPolicy,
                            PhysicsOverlapCallback& callback) = 0;
    // False for anything but a box, sphere or capsule collider, or a mesh collider with its mesh.
    virtual bool DescribeColliderShape(Object& collider, ColliderShapeDescription& description) = 0;
    // Appends the colliders of the game object and its descendants; objects inactive in the hierarchy
    // only with bit 0 of includeInactive, disabled colliders only with bit 0 of includeDisabled.
    virtual void CollectColliders(GameObject& gameObject, int includeInactive, int includeDisabled, std::vector<Object*>& colliders) = 0;
    virtual void SetRigidbodyState(Object& body, const RigidbodyState& state) = 0;
    virtual void GetRigidbodyState(Object& body, RigidbodyState& state) = 0;
    // The world velocity (x, y, z) of a Rigidbody; false for any other object.
    virtual bool GetRigidbodyVelocity(Object& body, float velocity[3]) = 0;
    virtual void GetGravity(float gravity[3]) = 0;
    virtual bool IsRigidbodyKinematic(Object& body) = 0;
    virtual void SetCapsuleHeight(Object& capsule, float height) = 0;
    // The managed Collision for the receiving side of the pair (null when the physics module's
    // managed classes are not loaded).
    virtual managed::Object* CreateCollision(const CollisionReport& report) = 0;
    virtual int32_t GetColliderMaterialID(Object& collider) = 0;
    // The instance ID of a mesh collider's mesh; 0 for anything else.
    virtual int32_t GetMeshColliderMeshID(Object& collider) = 0;
    // A kit mesh (convex or triangles) cooked from the mesh's positions and triangles, transformed
    // by the 4x4 matrix (column-major) unless transformType is 0; null when cooking fails.
    virtual void* CookMesh(Mesh& mesh, bool convex, int32_t cookingOptions, const float matrix[16], int transformType, float skinWidth) = 0;
    // The mesh cooked into the kit's byte form (bytes emptied on failure); true on success.
    virtual bool BakeMeshCollisionData(Mesh& mesh, bool convex, bool inflate, bool platformFlag, std::vector<uint8_t>& bytes) = 0;
    virtual void ReleaseHeightField(void* heightField) = 0;
    // No height fields exist in this runtime: null, with an error.
    virtual void* CreateHeightField(const void* bytes, uint32_t size) = 0;
    virtual void ReleaseConvexMesh(void* mesh) = 0;
    virtual void ReleaseTriangleMesh(void* mesh) = 0;
    // A kit mesh read from its cooked bytes; null (with an error) for damaged bytes.
    virtual void* CreateMeshFromData(bool convex, const void* bytes, uint32_t size) = 0;
    virtual void FreeData(void* data) = 0;
    // Brings moved transforms into the physics scene when auto-sync is on.
    virtual void AutoSyncTransforms() = 0;
    virtual bool GetAutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool value) = 0;
};
