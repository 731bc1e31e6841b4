/*
 * Gives tests an inert IPhysics in which every override returns a fixed answer and keeps no state,
 * so calls may come in any order. Queries report false, null or 0. Results passed by reference or
 * pointer are left as the caller set them, except for gravity and baked bytes, which are
 * overwritten.
 */
#pragma once
// A physics module that answers every question with nothing: no colliders, no bodies, zero gravity.
// Tests derive from it and override what they look at.
#include <cstdint>
#include <vector>

#include "Runtime/Misc/PhysicsModuleInterface.h"

class NullPhysics : public IPhysics
{
public:
    managed::Object* CreateCollision(const CollisionReport&) override { return nullptr; }
    void OverlapBox(const float*, const float*, const float*, int32_t, int, PhysicsOverlapCallback&) override {}
    bool DescribeColliderShape(Object&, ColliderShapeDescription&) override { return false; }
    // Appends nothing and does not clear the list, so entries the caller already had stay in it.
    void CollectColliders(GameObject&, int, int, std::vector<Object*>&) override {}
    void SetRigidbodyState(Object&, const RigidbodyState&) override {}
    void GetRigidbodyState(Object&, RigidbodyState&) override {}
    // False comes without a write to the float array; a test that reads it anyway sees its own
    // initial values.
    bool GetRigidbodyVelocity(Object&, float*) override { return false; }
    void GetGravity(float gravity[3]) override { gravity[0] = gravity[1] = gravity[2] = 0; }
    bool IsRigidbodyKinematic(Object&) override { return false; }
    void SetCapsuleHeight(Object&, float) override {}
    int32_t GetColliderMaterialID(Object&) override { return 0; }
    int32_t GetMeshColliderMeshID(Object&) override { return 0; }
    void* CookMesh(Mesh&, bool, int32_t, const float*, int, float) override { return nullptr; }
    // Empties the output as well as failing, so bytes from an earlier bake cannot pass for a
    // result.
    bool BakeMeshCollisionData(Mesh&, bool, bool, bool, std::vector<uint8_t>& bytes) override
    {
        bytes.clear();
        return false;
    }
    void ReleaseHeightField(void*) override {}
    void* CreateHeightField(const void*, uint32_t) override { return nullptr; }
    void ReleaseConvexMesh(void*) override {}
    void ReleaseTriangleMesh(void*) override {}
    void* CreateMeshFromData(bool, const void*, uint32_t) override { return nullptr; }
    void FreeData(void*) override {}
    void AutoSyncTransforms() override {}
    bool GetAutoSyncTransforms() override { return false; }
    void SetAutoSyncTransforms(bool) override {}
};
