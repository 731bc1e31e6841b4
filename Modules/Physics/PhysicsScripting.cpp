/*
 * Connects the physics module to managed scripts: it builds the managed Collision for a collision
 * message, implements the IPhysics interface that is reached through a slot, and registers the
 * internal calls behind the managed physics classes. PhysicsModule keeps no data of its own. Its
 * methods that take an Object test the type before casting, then forward to the component, and
 * others go to the PhysicsManager or the mesh cooker. The internal calls turn a managed self into
 * its native component and pass vectors through untyped addresses. CreatePhysicsModule fills the
 * slot and DestroyPhysicsModule empties it before freeing the object.
 */
#include "Modules/Physics/PhysicsScripting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
    VeltoEngine::Vector3 ToManaged(const Vector3f& value) { return VeltoEngine::Vector3{value.x, value.y, value.z}; }
}

// Turns the contacts into the receiver's point of view first, then makes the Collision that
// carries them. The other body and collider go through GetOrCreateScriptingWrapper, so a call may
// create wrappers besides the Collision and its array.
managed::Object* CreateScriptingCollision(const CollisionReport& report)
{
    PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    // The classes are tested before anything is allocated, so this early exit leaves no managed
    // objects behind.
    if (classes == nullptr || classes->collision == nullptr || classes->contactPoint == nullptr)
        return nullptr;
    // For side 0 the other party is at index 1 of userObjects and colliders, for side 1 at index
    // 0. The stored normals suit side 0: (0, 1, 0) reaches side 1 as (0, -1, 0).
    const bool first = report.side == 0;
    const int other = first ? 1 : 0;
    const float normalSign = first ? 1.0f : -1.0f;

    const size_t count = report.contacts.size();
    ScriptingArrayPtr contacts = ScriptingArrayNew(classes->contactPoint, sizeof(VeltoEngine::ContactPoint), count);
    for (size_t i = 0; i < count; ++i)
    {
        const ContactReportPoint& point = report.contacts[i];
        // The pair is swapped together with the sign of the normal. Changing one without the other
        // would give a side a normal that belongs to the opposite collider.
        Collider* self = first ? point.collider0 : point.collider1;
        Collider* otherCollider = first ? point.collider1 : point.collider0;
        // Value-initialised, so a field that is not set below is copied to the script as zero and
        // not as leftover stack data.
        VeltoEngine::ContactPoint contact{};
        contact.m_Point = ToManaged(point.point);
        contact.m_Normal = ToManaged(point.normal * normalSign);
        // Contacts name their colliders by instance ID, which avoids making a wrapper per contact;
        // 0 stands for a null collider.
        contact.m_ThisColliderInstanceID = self != nullptr ? self->GetInstanceID() : 0;
        contact.m_OtherColliderInstanceID = otherCollider != nullptr ? otherCollider->GetInstanceID() : 0;
        contact.m_Separation = point.separation;
        // A raw byte copy, with the same element size the array was created with. The native
        // ContactPoint therefore has to keep the layout of the managed struct.
        std::memcpy(ScriptingArrayElementAddress(contacts, i, sizeof(contact)), &contact, sizeof(contact));
    }

    auto* collision = static_cast<VeltoEngine::Collision*>(ScriptingObjectNew(classes->collision));
    if (collision == nullptr)
        return nullptr;
    collision->m_Impulse = ToManaged(report.impulse);
    // The report holds the velocity as side 1 receives it: (0, -5, 0) is passed on unchanged to
    // side 1 and becomes (0, 5, 0) for side 0.
    collision->m_RelativeVelocity = ToManaged(first ? -report.relativeVelocity : report.relativeVelocity);
    collision->m_Rigidbody = static_cast<VeltoEngine::Rigidbody*>(GetOrCreateScriptingWrapper(report.userObjects[other]));
    collision->m_Collider = static_cast<VeltoEngine::Collider*>(GetOrCreateScriptingWrapper(report.colliders[other]));
    collision->m_Contacts = contacts;
    return collision;
}

namespace
{
    Vector3f In3(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }
    void Out3(const Vector3f& v, float out[3]) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
    // Quaternions cross the interface as x, y, z, w, the same order in which the Quaternionf
    // constructor takes them, so OutQ and the constructor calls below are inverses.
    void OutQ(const Quaternionf& q, float out[4]) { out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w; }

    // The colliders of the object and its descendants.
    void CollectCollidersIn(Transform& transform, bool includeInactive, std::vector<Object*>& colliders)
    {
        GameObject& go = transform.GetGameObject();
        // Leaving here prunes the whole branch. Nothing is lost by that, because the descendants
        // of an inactive object are not active in the hierarchy either.
        if (!includeInactive && !go.IsActiveInHierarchy())
            return;
        for (size_t i = 0; i < go.GetComponentCount(); ++i)
        {
            Component* component = go.GetComponentPtrAtIndex(i);
            // Is also accepts derived types, so box, sphere, capsule and mesh colliders pass.
            // Because nothing but colliders is pushed, CollectColliders can cast the new entries
            // back without testing them again.
            if (component != nullptr && component->Is(TYPEOF(Collider)))
                colliders.push_back(component);
        }
        for (size_t i = 0; i < transform.GetChildCount(); ++i)
            CollectCollidersIn(transform.GetChild(i), includeInactive, colliders);
    }

    // Adapts the module-neutral PhysicsOverlapCallback to the callback type of the physics query.
    // It passes the collider on and drops the hit details. It holds only a reference, so the
    // wrapped callback must outlive it.
    class OverlapForwarder : public PhysicsQuery::OverlapCallback
    {
    public:
        explicit OverlapForwarder(PhysicsOverlapCallback& callback) : m_Callback(callback) {}
        void Process(Collider* collider, const physkit::QueryHit&) override { m_Callback.Process(collider); }

    private:
        PhysicsOverlapCallback& m_Callback;
    };

    // The object placed in the IPhysics slot. Callers hand in base Object references and plain
    // float arrays, so each type test has to come before its static_cast, which checks nothing at
    // run time.
    class PhysicsModule final : public IPhysics
    {
    public:
        void OverlapBox(const float centre[3], const float halfExtents[3], const float rotation[4], int32_t layerMask, int triggerPolicy,
                        PhysicsOverlapCallback& callback) override
        {
            PhysicsManager* manager = GetPhysicsManagerPtr();
            if (manager == nullptr)
                return;
            // The forwarder lives on this stack frame, so the query may use it only until
            // OverlapBox returns. Without a manager the callback is never invoked, which looks to
            // the caller like a box that overlaps nothing.
            OverlapForwarder forwarder(callback);
            manager->GetPhysicsQuery().OverlapBox(In3(centre), In3(halfExtents), Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3]),
                                                  layerMask, triggerPolicy, forwarder);
        }
        // Tries the collider types in turn and writes a world-space centre, rotation and full
        // size. On false the description may be partly filled: collider and mesh are set before
        // the shape type is known, while kind is not, so the contents count only when true is
        // returned.
        bool DescribeColliderShape(Object& object, ColliderShapeDescription& description) override
        {
            if (!object.Is(TYPEOF(Collider)))
                return false;
            Collider& collider = static_cast<Collider&>(object);
            Transform& transform = collider.GetComponentTransform();
            description.collider = &collider;
            description.mesh = nullptr;
            const Quaternionf rotation = transform.GetRotation();
            if (object.Is(TYPEOF(BoxCollider)))
            {
                BoxCollider& box = static_cast<BoxCollider&>(object);
                description.kind = kColliderShapeBox;
                Out3(transform.TransformPoint(box.GetCenter()), description.centre);
                OutQ(rotation, description.rotation);
                // GetScaledExtents gives half sizes that are already scaled and positive, hence
                // the doubling. Asking for them can also link the collider's negative-size warning
                // when it has a live shape.
                Out3(box.GetScaledExtents() * 2.0f, description.size);
                return true;
            }
            if (object.Is(TYPEOF(SphereCollider)))
            {
                SphereCollider& sphere = static_cast<SphereCollider&>(object);
                const Vector3f scale = transform.GetLossyScale();
                // A sphere stays round under uneven scale by following the largest axis. With
                // radius 0.5 and scale (1, -3, 2) the largest is 3, so the size is 2 * 0.5 * 3 = 3
                // on each axis.
                const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
                const float size = 2.0f * sphere.GetRadius() * largest;
                description.kind = kColliderShapeSphere;
                Out3(transform.TransformPoint(sphere.GetCenter()), description.centre);
                OutQ(rotation, description.rotation);
                Out3(Vector3f(size, size, size), description.size);
                return true;
            }
            if (object.Is(TYPEOF(MeshCollider)))
            {
                // The collider stores its mesh as an instance ID, and PPtr resolves it to an
                // object. A collider whose mesh is unset or cannot be resolved has no shape to
                // describe.
                Object* mesh = PPtr<Object>(static_cast<MeshCollider&>(object).GetSharedMesh());
                if (mesh == nullptr || !mesh->Is(TYPEOF(Mesh)))
                    return false;
                // Mesh colliders have no centre of their own, so the transform's position is used.
                // Only the diagonal of the matrix goes into size; the shear terms off the diagonal
                // are not passed on.
                const Matrix3x3f scale = transform.GetWorldScaleAndShear();
                description.kind = kColliderShapeMesh;
                Out3(transform.GetPosition(), description.centre);
                OutQ(rotation, description.rotation);
                Out3(Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2)), description.size);
                description.mesh = mesh;
                return true;
            }
            if (object.Is(TYPEOF(CapsuleCollider)))
            {
                CapsuleCollider& capsule = static_cast<CapsuleCollider&>(object);
                // x is the scaled radius and y the length of the cylinder between the two caps,
                // not the full height.
                const Vector3f extents = capsule.GetScaledExtents();
                const float r = extents.x, c = extents.y;
                // The turn of the Y axis onto the capsule's axis (directions outside 0..2 count as X).
                const float half = 0.70710678f;
                Quaternionf turn(0, 0, 0, 1);
                if (capsule.GetDirection() == 2)
                    turn = Quaternionf(half, 0, 0, half);
                else if (capsule.GetDirection() != 1)
                    turn = Quaternionf(0, 0, -half, half);
                description.kind = kColliderShapeCapsule;
                Out3(transform.TransformPoint(capsule.GetCenter()), description.centre);
                OutQ(rotation * turn, description.rotation);
                // The size is given along the capsule's own Y axis, to match the turn above. With
                // r = 0.5 and c = 1 it is (1, 2, 1): the caps add one radius at each end.
                Out3(Vector3f(2 * r, c + 2 * r, 2 * r), description.size);
                return true;
            }
            return false;
        }
        // Appends to the vector and leaves the entries it already had alone. Only the lowest bit
        // of each flag counts, so 1 and 3 mean yes while 0 and 2 mean no.
        void CollectColliders(GameObject& gameObject, int includeInactive, int includeDisabled, std::vector<Object*>& colliders) override
        {
            // Remembered before collecting, so that the filter below cannot remove or cast the
            // caller's earlier entries.
            const size_t first = colliders.size();
            if (Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent()))
                CollectCollidersIn(*transform, (includeInactive & 1) != 0, colliders);
            if ((includeDisabled & 1) != 0)
                return;
            // Removes disabled colliders by moving the last entry into their place. The index
            // stays put after a removal because the moved entry has not been tested yet. The order
            // of the collected colliders is therefore not kept: filtering B out of A, B, C, D
            // leaves A, D, C.
            for (size_t i = first; i < colliders.size();)
            {
                if (!static_cast<Collider*>(colliders[i])->GetEnabled())
                {
                    colliders[i] = colliders.back();
                    colliders.pop_back();
                }
                else
                    ++i;
            }
        }
        // An object that is not a Rigidbody is ignored without any sign to the caller.
        void SetRigidbodyState(Object& object, const RigidbodyState& state) override
        {
            if (!object.Is(TYPEOF(Rigidbody)))
                return;
            Rigidbody& body = static_cast<Rigidbody&>(object);
            body.SetPosition(In3(state.position));
            body.SetRotation(Quaternionf(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]));
            body.SetVelocity(In3(state.velocity));
            body.SetAngularVelocity(In3(state.angularVelocity));
        }
        // Mirrors SetRigidbodyState field by field. For an object that is not a Rigidbody the
        // state keeps what the caller put there, so it should be initialised before the call.
        void GetRigidbodyState(Object& object, RigidbodyState& state) override
        {
            if (!object.Is(TYPEOF(Rigidbody)))
                return;
            Rigidbody& body = static_cast<Rigidbody&>(object);
            Out3(body.GetPosition(), state.position);
            OutQ(body.GetRotation(), state.rotation);
            Out3(body.GetVelocity(), state.velocity);
            Out3(body.GetAngularVelocity(), state.angularVelocity);
        }
        // Unlike GetRigidbodyState this reports a wrong type; velocity is then left unwritten.
        bool GetRigidbodyVelocity(Object& body, float velocity[3]) override
        {
            if (!body.Is(TYPEOF(Rigidbody)))
                return false;
            Out3(static_cast<Rigidbody&>(body).GetVelocity(), velocity);
            return true;
        }
        void GetGravity(float gravity[3]) override
        {
            PhysicsManager* manager = GetPhysicsManagerPtr();
            // Gravity is always written, as zero when there is no manager.
            Out3(manager != nullptr ? manager->GetGravity() : Vector3f(0, 0, 0), gravity);
        }
        bool IsRigidbodyKinematic(Object& body) override
        {
            return body.Is(TYPEOF(Rigidbody)) && static_cast<Rigidbody&>(body).GetIsKinematic();
        }
        void SetCapsuleHeight(Object& capsule, float height) override
        {
            // SetHeight resizes the live shape as well as storing the value, and does nothing when
            // the height is unchanged.
            if (capsule.Is(TYPEOF(CapsuleCollider)))
                static_cast<CapsuleCollider&>(capsule).SetHeight(height);
        }
        managed::Object* CreateCollision(const CollisionReport& report) override { return CreateScriptingCollision(report); }
        int32_t GetColliderMaterialID(Object& collider) override
        {
            return collider.Is(TYPEOF(Collider)) ? static_cast<Collider&>(collider).GetMaterialID() : 0;
        }
        int32_t GetMeshColliderMeshID(Object& collider) override
        {
            // Returns the stored instance ID without loading or resolving the mesh. The 0 for
            // another type of collider cannot be told from a stored ID of 0.
            return collider.Is(TYPEOF(MeshCollider)) ? static_cast<MeshCollider&>(collider).GetSharedMesh() : 0;
        }
        void* CookMesh(Mesh& mesh, bool convex, int32_t cookingOptions, const float matrix[16], int transformType, float skinWidth) override
        {
            Matrix4x4f m;
            // The 16 floats are copied in memory order, so the caller's matrix must use the
            // element order of Matrix4x4f; nothing is transposed. A null matrix means identity,
            // and the cooker is always given a matrix.
            if (matrix != nullptr)
                std::memcpy(&m.Get(0, 0), matrix, sizeof(float) * 16);
            else
                m.SetIdentity();
            // The matrix is a local variable, so the pointer is good only for the duration of this
            // call.
            return CreateKitMeshFromMesh(mesh, convex, cookingOptions, &m, transformType, skinWidth);
        }
        bool BakeMeshCollisionData(Mesh& mesh, bool convex, bool inflate, bool platformFlag, std::vector<uint8_t>& bytes) override
        {
            return CookMeshToBytes(mesh, convex, inflate, platformFlag, bytes);
        }
        // Has nothing to free, because CreateHeightField below never hands out a height field.
        void ReleaseHeightField(void*) override {}
        void* CreateHeightField(const void*, uint32_t) override
        {
            ErrorString("Height fields are not supported by this runtime's physics kit.");
            return nullptr;
        }
        // The handle is an untyped pointer, so the flag is what tells ReleaseKitMesh which kind it
        // holds. A mesh created as convex has to come back through this method, and a triangle
        // mesh through the next one.
        void ReleaseConvexMesh(void* mesh) override { ReleaseKitMesh(mesh, true); }
        void ReleaseTriangleMesh(void* mesh) override { ReleaseKitMesh(mesh, false); }
        void* CreateMeshFromData(bool convex, const void* bytes, uint32_t size) override { return CreateKitMeshFromBytes(convex, bytes, size); }
        void FreeData(void* data) override
        {
            // The memory must have been allocated under kMemPhysics, since the label used to free
            // a block has to match the one it was allocated with.
            if (data != nullptr)
                FreeWithLabel(data, kMemPhysics);
        }
        void AutoSyncTransforms() override
        {
            if (PhysicsManager* manager = GetPhysicsManagerPtr())
                manager->AutoSyncTransforms();
        }
        bool GetAutoSyncTransforms() override
        {
            PhysicsManager* manager = GetPhysicsManagerPtr();
            // Reads as false without a manager, and SetAutoSyncTransforms then drops its value, so
            // a setting made before the manager exists is not remembered.
            return manager != nullptr && manager->GetAutoSyncTransforms();
        }
        void SetAutoSyncTransforms(bool value) override
        {
            if (PhysicsManager* manager = GetPhysicsManagerPtr())
                manager->SetAutoSyncTransforms(value);
        }
    };
    // Owned by this file: made by CreatePhysicsModule and freed by DestroyPhysicsModule. The slot
    // only borrows the pointer.
    PhysicsModule* g_PhysicsModule = nullptr;

    // The component calls of the managed physics API.
    bool Collider_Get_Enabled(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Collider>(self).GetEnabled(); }
    void Collider_Set_Enabled(ScriptingObjectPtr self, bool value) { ScriptingObjectToNativeOrThrow<Collider>(self).SetEnabled(value); }
    ScriptingObjectPtr Collider_Get_AttachedRigidbody(ScriptingObjectPtr self)
    {
        return GetOrCreateScriptingWrapper(ScriptingObjectToNativeOrThrow<Collider>(self).GetRigidbody());
    }
    // Vectors arrive as the address of the caller's struct. ValueIn reads it as the type named
    // here, so that type must match what the managed side passes.
    void Rigidbody_Set_Velocity(ScriptingObjectPtr self, const void* value)
    {
        ScriptingObjectToNativeOrThrow<Rigidbody>(self).SetVelocity(ValueIn<Vector3f>(value));
    }
    void Rigidbody_Get_AngularVelocity(ScriptingObjectPtr self, void* out)
    {
        ValueOut<Vector3f>(out) = ScriptingObjectToNativeOrThrow<Rigidbody>(self).GetAngularVelocity();
    }
    void Rigidbody_Set_AngularVelocity(ScriptingObjectPtr self, const void* value)
    {
        ScriptingObjectToNativeOrThrow<Rigidbody>(self).SetAngularVelocity(ValueIn<Vector3f>(value));
    }
    float Rigidbody_Get_Drag(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Rigidbody>(self).GetDrag(); }
    void Rigidbody_Set_Drag(ScriptingObjectPtr self, float value) { ScriptingObjectToNativeOrThrow<Rigidbody>(self).SetDrag(value); }
    float Rigidbody_Get_AngularDrag(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Rigidbody>(self).GetAngularDrag(); }
    void Rigidbody_Set_AngularDrag(ScriptingObjectPtr self, float value) { ScriptingObjectToNativeOrThrow<Rigidbody>(self).SetAngularDrag(value); }
    void Rigidbody_AddRelativeTorque(ScriptingObjectPtr self, const void* torque, int32_t mode)
    {
        ScriptingObjectToNativeOrThrow<Rigidbody>(self).AddRelativeTorque(ValueIn<Vector3f>(torque), mode);
    }
    void Rigidbody_Set_MaxAngularVelocity(ScriptingObjectPtr self, float value)
    {
        ScriptingObjectToNativeOrThrow<Rigidbody>(self).SetMaxAngularVelocity(value);
    }
    ScriptingObjectPtr Joint_Get_ConnectedBody(ScriptingObjectPtr self)
    {
        // The joint keeps an instance ID and not a pointer, so the body is looked up anew on each
        // read.
        Object* body = PPtr<Object>(ScriptingObjectToNativeOrThrow<Joint>(self).GetConnectedBody());
        return GetOrCreateScriptingWrapper(body);
    }
    void Joint_Set_ConnectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
    {
        Joint& joint = ScriptingObjectToNativeOrThrow<Joint>(self);
        // Hands over the wrapper's instance ID, the form that Joint_Get_ConnectedBody later
        // resolves.
        joint.SetConnectedBody(ScriptingObjectGetInstanceID(body));
    }
    void Joint_Set_Anchor(ScriptingObjectPtr self, const void* value) { ScriptingObjectToNativeOrThrow<Joint>(self).SetAnchor(ValueIn<Vector3f>(value)); }
    void SpringJoint_Set_Spring(ScriptingObjectPtr self, float value) { ScriptingObjectToNativeOrThrow<SpringJoint>(self).SetSpring(value); }
    void SpringJoint_Set_Damper(ScriptingObjectPtr self, float value) { ScriptingObjectToNativeOrThrow<SpringJoint>(self).SetDamper(value); }
    void SpringJoint_Set_MaxDistance(ScriptingObjectPtr self, float value) { ScriptingObjectToNativeOrThrow<SpringJoint>(self).SetMaxDistance(value); }
    bool Rigidbody_Get_IsKinematic(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Rigidbody>(self).GetIsKinematic(); }
    void Rigidbody_Set_IsKinematic(ScriptingObjectPtr self, bool value) { ScriptingObjectToNativeOrThrow<Rigidbody>(self).SetIsKinematic(value); }

    // The ray calls normalise the direction and answer at once for one too short to have a direction.
    bool NormalizedDirection(const void* direction, Vector3f& unit)
    {
        const Vector3f d = ValueIn<Vector3f>(direction);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Written as a negated comparison so that a NaN length is refused too; length <= 1e-5f
        // would let it through. On false, unit is not written and must not be used.
        if (!(length > 1e-5f))
            return false;
        // For example (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
        unit = Vector3f(d.x / length, d.y / length, d.z / length);
        return true;
    }

    // The two kinds of failure differ for the caller: null when the managed hit class is not
    // loaded, but an empty array when the direction is too short or there is no manager.
    ScriptingArrayPtr Physics_RaycastAll(const void* origin, const void* direction, float maxDistance, int32_t layerMask, int32_t policy)
    {
        PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
        if (classes == nullptr || classes->raycastHit == nullptr)
            return nullptr;
        Vector3f unit;
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (!NormalizedDirection(direction, unit) || manager == nullptr)
            return ScriptingArrayNew(classes->raycastHit, sizeof(RaycastHit), 0);
        const std::vector<RaycastHit>& hits = manager->GetPhysicsQuery().RaycastAll(ValueIn<Vector3f>(origin), unit, layerMask, policy, maxDistance);
        ScriptingArrayPtr array = ScriptingArrayNew(classes->raycastHit, sizeof(RaycastHit), hits.size());
        // Hits are copied as raw bytes, so RaycastHit must match the managed struct field for
        // field. The element size is the same in the allocation, the address and the copy.
        for (size_t i = 0; i < hits.size(); ++i)
            std::memcpy(ScriptingArrayElementAddress(array, i, sizeof(RaycastHit)), &hits[i], sizeof(RaycastHit));
        return array;
    }

    // Returns null without a manager, where Physics_RaycastAll returns an empty array. The
    // elements are references to wrappers, not structs, so the element size is that of a pointer.
    ScriptingArrayPtr Physics_OverlapSphere(const void* centre, float radius, int32_t layerMask, int32_t policy)
    {
        PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (classes == nullptr || classes->collider == nullptr || manager == nullptr)
            return nullptr;
        const std::vector<Collider*>& colliders = manager->GetPhysicsQuery().OverlapSphere(ValueIn<Vector3f>(centre), radius, layerMask, policy);
        ScriptingArrayPtr array = ScriptingArrayNew(classes->collider, sizeof(ScriptingObjectPtr), colliders.size());
        for (size_t i = 0; i < colliders.size(); ++i)
        {
            ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(colliders[i]);
            std::memcpy(ScriptingArrayElementAddress(array, i, sizeof(wrapper)), &wrapper, sizeof(wrapper));
        }
        return array;
    }

    bool Physics_Raycast(const void* origin, const void* direction, void* hit, float maxDistance, int32_t layerMask, int32_t policy)
    {
        // The hit is the caller's own struct. Clearing its collider first means that an early
        // return does not leave a collider from an earlier ray in it.
        RaycastHit& out = ValueOut<RaycastHit>(hit);
        out.collider = 0;
        Vector3f unit;
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (!NormalizedDirection(direction, unit) || manager == nullptr)
            return false;
        return manager->GetPhysicsQuery().Raycast(ValueIn<Vector3f>(origin), unit, out, layerMask, policy, maxDistance);
    }

    // Answers only whether something is hit, so unlike Physics_Raycast it needs no hit struct from
    // the caller.
    bool Physics_RaycastTest(const void* origin, const void* direction, float maxDistance, int32_t layerMask, int32_t policy)
    {
        Vector3f unit;
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (!NormalizedDirection(direction, unit) || manager == nullptr)
            return false;
        return manager->GetPhysicsQuery().RaycastTest(ValueIn<Vector3f>(origin), unit, layerMask, policy, maxDistance);
    }

    // Each string must match the managed declaration exactly, and the function's parameters must
    // match it in type and order. Here the entries with an INTERNAL_ prefix are the ones that pass
    // structs by address; the rest use plain values and object references.
    void RegisterPhysicsInternalCalls()
    {
        RegisterInternalCallFunction("VeltoEngine.Physics::INTERNAL_CALL_RaycastAll", &Physics_RaycastAll);
        RegisterInternalCallFunction("VeltoEngine.Physics::INTERNAL_CALL_OverlapSphere", &Physics_OverlapSphere);
        RegisterInternalCallFunction("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast", &Physics_Raycast);
        RegisterInternalCallFunction("VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", &Physics_RaycastTest);
        RegisterInternalCallFunction("VeltoEngine.Collider::get_enabled", &Collider_Get_Enabled);
        RegisterInternalCallFunction("VeltoEngine.Collider::set_enabled", &Collider_Set_Enabled);
        RegisterInternalCallFunction("VeltoEngine.Collider::get_attachedRigidbody", &Collider_Get_AttachedRigidbody);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::INTERNAL_set_velocity", &Rigidbody_Set_Velocity);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::INTERNAL_get_angularVelocity", &Rigidbody_Get_AngularVelocity);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::INTERNAL_set_angularVelocity", &Rigidbody_Set_AngularVelocity);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::get_drag", &Rigidbody_Get_Drag);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::set_drag", &Rigidbody_Set_Drag);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::get_angularDrag", &Rigidbody_Get_AngularDrag);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::set_angularDrag", &Rigidbody_Set_AngularDrag);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::get_isKinematic", &Rigidbody_Get_IsKinematic);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::set_isKinematic", &Rigidbody_Set_IsKinematic);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque", &Rigidbody_AddRelativeTorque);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::set_maxAngularVelocity", &Rigidbody_Set_MaxAngularVelocity);
        RegisterInternalCallFunction("VeltoEngine.Joint::get_connectedBody", &Joint_Get_ConnectedBody);
        RegisterInternalCallFunction("VeltoEngine.Joint::set_connectedBody", &Joint_Set_ConnectedBody);
        RegisterInternalCallFunction("VeltoEngine.Joint::INTERNAL_set_anchor", &Joint_Set_Anchor);
        RegisterInternalCallFunction("VeltoEngine.SpringJoint::set_spring", &SpringJoint_Set_Spring);
        RegisterInternalCallFunction("VeltoEngine.SpringJoint::set_damper", &SpringJoint_Set_Damper);
        RegisterInternalCallFunction("VeltoEngine.SpringJoint::set_maxDistance", &SpringJoint_Set_MaxDistance);
    }
    // Constructed during static initialisation, which hands over the function's address. Nothing
    // else in this file calls RegisterPhysicsInternalCalls, so removing this object would leave
    // the managed methods unbound.
    InternalCallRegistration s_PhysicsInternalCalls(&RegisterPhysicsInternalCalls);
}

// May be called again: an existing module object is reused and put back into the slot, not
// replaced.
void CreatePhysicsModule()
{
    if (g_PhysicsModule == nullptr)
        g_PhysicsModule = VELTO_NEW(PhysicsModule, kMemPhysics);
    SetIPhysics(g_PhysicsModule);
}

void DestroyPhysicsModule()
{
    // The slot is cleared only while it still holds this object, so an implementation installed by
    // someone else stays. Doing it before the delete keeps the slot from pointing at freed memory.
    if (GetIPhysics() == g_PhysicsModule)
        SetIPhysics(nullptr);
    VELTO_DELETE(g_PhysicsModule, kMemPhysics);
    // Lets a later CreatePhysicsModule build a fresh object.
    g_PhysicsModule = nullptr;
}
