/*
 * Ties game objects to the kit's shapes, actors and joints. Collider holds what all collision
 * shapes share (shape pointer, material, trigger state, pose and pair filtering), while each
 * concrete class supplies its geometry through Create and answers scale changes through
 * ScaleChanged. Rigidbody holds the dynamic actor that shapes can attach to, and Joint links such
 * an actor to another one or to the world. Settings live in the components and not only in the kit
 * objects, whose pointers start null, so a setting can be held before its kit object exists.
 * Colliders and bodies refer to one another by raw pointers, which must be cleared before the
 * object at the other end goes.
 */
#pragma once
// The physics components: the collider base and its box, sphere and capsule classes, and the rigid
// body. A component owns at most one kit object (a shape or an actor) whose user data points back
// to it.
#include <cstdint>
#include <vector>

#include "Modules/Physics/PhysicsManager.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Objects/GameObject.h"

class Rigidbody;
struct RootMotionData;

// The contact-report flags a game object's message mask asks for.
uint32_t ReportFlagsForMask(uint32_t mask);

// Abstract, since Create is pure: the base manages a shape but cannot say what geometry it has.
// Concrete classes override Create and ScaleChanged, and add to Cleanup where they hold more than
// the shape.
class Collider : public Component
{
public:
    Collider(MemLabelId label, ObjectCreationMode mode);
    ~Collider() override;

    const TypeRecord* GetType() const override { return TYPEOF(Collider); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Collider); }

    // Teardown that depends on overrides belongs here and not in the destructor: once ~Collider
    // runs, the derived part is gone and a virtual call such as Cleanup reaches only Collider's
    // own version.
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool value) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    virtual void SetIsTrigger(bool value);
    bool GetIsTrigger() const { return m_IsTrigger; }
    Rigidbody* GetRigidbody() const;
    // World box: centre and extents.
    AABB GetBounds();

    // Makes the shape for the current settings. ignoreBody is a body that the search in
    // FindNewAttachedRigidbody is to pass over, and null leaves no body out; the same pointer runs
    // through CreateWithGeometry.
    virtual void Create(Rigidbody* ignoreBody) = 0;
    virtual void Cleanup();
    void Recreate();
    void CreateIfNeeded();
    void ReattachIfRigidbodyChanged();
    // A kit pose carries no scale, so a new scale cannot be passed on by moving the shape; it has
    // to reach the geometry. The base has no geometry of its own and does nothing here.
    virtual void ScaleChanged() {}
    // The flag is handed on unchanged to PoseChanged, which is not virtual, so an override can do
    // its own work and still run the common update.
    virtual void TransformChanged(bool bodyMassChanged) { PoseChanged(bodyMassChanged); }
    // The shape's world pose without scale.
    virtual void GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation);
    virtual void FetchPoseFromTransform();

    void CreateWithGeometry(const physkit::Geometry& geometry, Rigidbody* ignoreBody);
    void CreateShape(const physkit::Geometry& geometry, physkit::RigidActor& actor, int collisionDetectionMode, bool suppressCollisions);
    Rigidbody* FindNewAttachedRigidbody(Rigidbody* ignoreBody);
    bool GetRelativeShapePose(Transform& bodyTransform, physkit::Pose& out);
    void SetShapeLocalPose(physkit::RigidActor& actor, const physkit::Pose& pose);
    void UpdateRigidbodyMassDistribution();
    void SetMaterial(int32_t materialID);
    void SetSuppressCollisions(bool value);
    void SetCollisionDetectionMode(int mode);
    void ApplyLayer();
    void RecreateIfActive();
    void RecreateIgnoringRigidbody(Rigidbody* body);
    void IgnoreCollision(Collider& other, bool ignore);
    bool IsIgnoring(const Collider* other) const;
    // Static and fed with filter data alone, so it can answer for a pair without either component
    // at hand; whatever the answer needs has to be in the two FilterData values.
    static bool IsPairIgnored(const physkit::FilterData& data0, const physkit::FilterData& data1);
    // Static because the kit calls it with plain values and no object. The result goes back in two
    // ways: the return value says how the pair is filtered, and pairFlags is written for the
    // pair's contact handling.
    static uint32_t CollisionFilterShader(uint32_t attributes0, physkit::FilterData data0, uint32_t attributes1, physkit::FilterData data1,
                                          uint32_t& pairFlags);
    // The pose update every concrete TransformChanged runs.
    void PoseChanged(bool bodyMassChanged);

    // Null while no shape exists, for instance before the first Create, so callers have to check
    // it.
    physkit::Shape* GetShape() const { return m_Shape; }
    Transform& GetComponentTransform() const;
    float GetContactOffset() const { return m_ContactOffset; }
    int32_t GetMaterialID() const { return m_Material; }

protected:
    // Held as an instance ID and not as a pointer, so the collider does not keep the material's
    // address; the ID has to be resolved again at each use.
    int32_t m_Material = 0;
    physkit::Shape* m_Shape = nullptr;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    bool m_Registered = false;
    // Raw pointers that own nothing. An entry must be taken out before the collider it points to
    // is destroyed, or IsIgnoring would compare against a dead address that a new collider may
    // reuse. Collider::Transfer leaves the set out, so it is run-time state and is not saved with
    // the base's data.
    std::vector<Collider*> m_IgnoreSet;
    float m_ContactOffset = 0;
};

// Besides the shape it holds two deferred messages that can be linked into a list from inside the
// object. That is why it has its own destructor and CleanupBeforeDelete, which the sphere and
// capsule classes do without.
class BoxCollider : public Collider
{
public:
    BoxCollider(MemLabelId label, ObjectCreationMode mode);
    ~BoxCollider() override;
    const TypeRecord* GetType() const override { return TYPEOF(BoxCollider); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(BoxCollider); }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void ResetWithContext() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Create(Rigidbody* ignoreBody) override;
    void Cleanup() override;
    void ScaleChanged() override;
    // The box, sphere and capsule classes each have an m_Center and override this, since the
    // shape's origin can lie away from the transform's. MeshCollider has no centre and keeps the
    // base version.
    void GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation) override;
    void SetSize(const Vector3f& size);
    void SetCenter(const Vector3f& center);
    const Vector3f& GetSize() const { return m_Size; }
    const Vector3f& GetCenter() const { return m_Center; }
    // Not interchangeable with the capsule's method of the same name, which packs a radius and a
    // length value into its vector.
    Vector3f GetScaledExtents();
    bool IsNegativeSizeWarningLinked() const { return m_NegativeSizeWarning.IsLinked(); }
    bool IsCombinedMeshWarningLinked() const { return m_CombinedMeshWarning.IsLinked(); }

private:
    Vector3f m_Center;
    Vector3f m_Size;
    ColliderDeferredMessage m_NegativeSizeWarning;
    ColliderDeferredMessage m_CombinedMeshWarning;
};

class SphereCollider : public Collider
{
public:
    SphereCollider(MemLabelId label, ObjectCreationMode mode);
    const TypeRecord* GetType() const override { return TYPEOF(SphereCollider); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(SphereCollider); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void ResetWithContext() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Create(Rigidbody* ignoreBody) override;
    void ScaleChanged() override;
    void GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation) override;
    void SetRadius(float radius);
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    const Vector3f& GetCenter() const { return m_Center; }
    float GetScaledRadius();

private:
    // Has no initial value here, so it must be set before the first read; the same holds for the
    // capsule's radius, height and direction.
    float m_Radius;
    Vector3f m_Center;
};

class CapsuleCollider : public Collider
{
public:
    CapsuleCollider(MemLabelId label, ObjectCreationMode mode);
    const TypeRecord* GetType() const override { return TYPEOF(CapsuleCollider); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(CapsuleCollider); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void ResetWithContext() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Create(Rigidbody* ignoreBody) override;
    void ScaleChanged() override;
    void GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation) override;
    void SetRadius(float radius);
    void SetHeight(float height);
    void SetDirection(int direction);
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    int GetDirection() const { return m_Direction; }
    const Vector3f& GetCenter() const { return m_Center; }
    // (radius, length value); the kit half height is half the length value.
    Vector3f GetScaledExtents();

private:
    float m_Radius;
    float m_Height;
    int32_t m_Direction;
    Vector3f m_Center;
};

class Mesh;

// A collision shape made from a mesh: its hull, or its triangles (static or kinematic bodies only).
// Colliders with the default cooking options and a scale the kit takes per axis share the mesh's
// cached kit meshes; the others cook their own.
class MeshCollider : public Collider
{
public:
    enum CookingOption : int32_t
    {
        kInflateConvexMesh = 1,
        kCookForFasterSimulation = 2,
        kEnableMeshCleaning = 4,
        kWeldColocatedVertices = 8,
        // The sum 2 + 4 + 8, thus every option but kInflateConvexMesh. Sharing the mesh's cached
        // kit meshes depends on having exactly this value: adding the inflate bit gives 15, and
        // the collider then cooks a mesh of its own.
        kDefaultCookingOptions = 14,
    };

    MeshCollider(MemLabelId label, ObjectCreationMode mode);
    ~MeshCollider() override;
    const TypeRecord* GetType() const override { return TYPEOF(MeshCollider); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshCollider); }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetIsTrigger(bool value) override;
    void Create(Rigidbody* ignoreBody) override;
    void Cleanup() override;
    void ScaleChanged() override;
    void TransformChanged(bool bodyMassChanged) override;

    void SetConvex(bool value);
    bool GetConvex() const { return m_Convex; }
    void SetSharedMesh(int32_t meshID);
    int32_t GetSharedMesh() const { return m_Mesh; }
    void SetSkinWidth(float value);
    float GetSkinWidth() const { return m_SkinWidth; }
    // Only stores the bits. The shape stays as it was cooked, with m_AppliedCookingOptions still
    // holding the earlier value, until the kit mesh is prepared again.
    void SetCookingOptions(int32_t options) { m_CookingOptions = options; }
    int32_t GetCookingOptions() const { return m_CookingOptions; }
    bool UsesSharedKitMesh() const { return m_SharedKitMesh; }
    // Sets a mark and leaves the present shape in place; the new mesh data takes effect when the
    // kit mesh is next prepared.
    void MarkMeshChanged() { m_MeshChanged = true; }
    // Cleanup is virtual, so this runs MeshCollider's version and drops the shape at once, while a
    // changed mesh is merely marked.
    void OnMeshDeleted() { Cleanup(); }
    bool IsAttachWarningLinked() const { return m_AttachWarning.IsLinked(); }
    // The body the collider is listed on goes.
    void ForgetListedBody() { m_ListedBody = nullptr; }

    // The kit mesh for the current mesh, scale and options; null without one.
    void* PrepareKitMesh(Vector3f& scale, bool& shared);
    // Takes the mesh and scale that PrepareKitMesh gave. The two are a pair: when the scale is
    // already baked into the vertices, applying the transform's scale again would scale the shape
    // twice.
    void AttachKitMesh(void* kitMesh, Rigidbody* ignoreBody, const Vector3f& scale);
    // The kit mesh of the current shape when the collider cooked it itself.
    void* GetOwnKitMesh() const;
    bool NeedsBakedScale();

private:
    // Turns the ID in m_Mesh into the object and can give null. The cooking functions take a Mesh
    // reference, so null has to be caught before they are called.
    Mesh* ResolveMesh() const;
    // Meant for meshes the collider cooked itself. A cached kit mesh serves other colliders too,
    // and releasing it here would take it away from them.
    void ReleaseOwnKitMesh(void* kitMesh);

    // Kit meshes travel as void*, so this flag is what tells a ConvexMesh from a TriangleMesh.
    // ReleaseKitMesh needs the kind the mesh was made with, so an own kit mesh must not outlive a
    // change of this flag.
    bool m_Convex = false;
    // Tells who owns the current kit mesh: true for the mesh's cached one, false for one this
    // collider has to release.
    bool m_SharedKitMesh = false;
    int32_t m_Mesh = 0;
    // The mesh the current kit mesh came from, kept apart from m_Mesh so that a newly assigned
    // mesh can be told from the cooked one. m_CookedSkinWidth and m_AppliedCookingOptions do the
    // same for their settings.
    int32_t m_CookedMeshID = 0;
    ListNode<Component> m_MeshUser;
    ColliderDeferredMessage m_AttachWarning;
    // Starts true, so a new collider counts as changed before anything has been cooked.
    bool m_MeshChanged = true;
    int32_t m_CookingOptions = kDefaultCookingOptions;
    float m_SkinWidth = 0.01f;
    float m_CookedSkinWidth = 0;
    int32_t m_AppliedCookingOptions = kDefaultCookingOptions;
    // Back pointer to the body whose m_NonConvexMeshColliders lists this collider. Both ends are
    // raw pointers: a collider that goes must leave the list, and a body that goes must have this
    // cleared through ForgetListedBody.
    Rigidbody* m_ListedBody = nullptr;
};

// Owns one dynamic actor, made by CreateActor and let go by DestroyActor. The settings are kept in
// members as well, so they outlive the actor and can be applied to a new one.
class Rigidbody : public Component
{
public:
    Rigidbody(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody() override;

    const TypeRecord* GetType() const override { return TYPEOF(Rigidbody); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Rigidbody); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int operation) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CreateActor(bool inScene);
    // Shapes belong to colliders but sit on this actor, so they lose their place when it goes;
    // rehomeColliders says whether the colliders are to be given another one.
    void DestroyActor(bool rehomeColliders);
    void UpdateMassDistribution();
    void ApplyConstraints();
    // Null before CreateActor. An actor that is not null need not be in the scene, since
    // CreateActor can make one outside it; ask IsInScene for that.
    physkit::RigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }

    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetDrag(float value);
    float GetDrag() const;
    void SetAngularDrag(float value);
    float GetAngularDrag() const;
    void SetUseGravity(bool value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetIsKinematic(bool value);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetConstraints(int32_t bits);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool value);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetCenterOfMass(const Vector3f& position);
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void SetInertiaTensor(const Vector3f& tensor);
    void SetSolverIterations(int n);
    void SetSolverVelocityIterations(int n);
    void SetInterpolation(uint8_t mode);
    uint8_t GetInterpolation() const { return m_Interpolate; }

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    void SetMaxAngularVelocity(float value);
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetGlobalPose(Vector3f& position, Quaternionf& rotation) const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MoveRotation(const Quaternionf& rotation);
    void SetKinematicTarget(const physkit::Pose& pose);
    void SetKinematicTargetPosition(const Vector3f& position);
    void SetKinematicTargetRotation(const Quaternionf& rotation);
    bool IsSleeping() const;
    void WakeUpIfSleeping();
    // mode is the scripting number, not the kit's, and ConvertForceMode translates it. With a mass
    // of 2 and a vector of length 3, mode 2 becomes an impulse of 6 and mode 5 a force of 6.
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    // The Animator's built-in root motion ("OnAnimatorMoveBuiltin"): a kinematic body moves by the
    // step to the new rotation, a dynamic one takes the step over the frame's delta time as its
    // velocity (the vertical part blended with its own by the gravity weight) and the rotation. Sets
    // `handled` when there is a body; a record already handled changes nothing.
    void ApplyBuiltinRootMotion(RootMotionData& motion);

    void TransformChanged(bool teleport);
    void PushTransformPose();
    void UpdateInterpolationNode();
    void UpdateDepthRegistration();
    bool GetKinematicMoveFlag() const { return m_KinematicMove; }
    InterpolationNode* GetInterpolationNode() const { return m_InterpolationNode; }
    Transform& GetComponentTransform() const;
    // Non-convex mesh colliders that tried to attach to the body: made again when it turns
    // kinematic or back.
    void AddNonConvexMeshCollider(MeshCollider& collider);
    // The counterpart of AddNonConvexMeshCollider, needed before a listed collider is destroyed,
    // because RecreateNonConvexMeshColliders works through the stored pointers.
    void RemoveNonConvexMeshCollider(MeshCollider& collider);
    void RecreateNonConvexMeshColliders();
    void ForgetNonConvexMeshColliders();

private:
    DepthNode m_DepthNode;
    physkit::RigidDynamic* m_Actor = nullptr;
    // Mass, drag and angular drag have no initial value here, and neither do the gravity,
    // kinematic, constraint, detection and interpolation settings; they must be set before the
    // first read.
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InScene = false;
    // Two flags, so that inertia and centre of mass can be automatic or set by hand independently
    // of each other.
    bool m_AutomaticInertia = true;
    bool m_AutomaticCenterOfMass = true;
    bool m_UseGravity;
    bool m_IsKinematic;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    // The mode in force, beside the wanted one in m_CollisionDetection, so that a pending change
    // can be noticed. m_AppliedDetectCollisions stands to m_DetectCollisions in the same way.
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    bool m_KinematicMove = false;
    uint8_t m_Interpolate;
    InterpolationNode* m_InterpolationNode = nullptr;
    std::vector<MeshCollider*> m_NonConvexMeshColliders;
};

// A joint between its game object's rigid body and a connected body (or the world): the common
// settings, frames and actors pushed to the kit joint, which a concrete joint creates.
class Joint : public Component
{
public:
    Joint(MemLabelId label, ObjectCreationMode mode);
    const TypeRecord* GetType() const override { return TYPEOF(Joint); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Joint); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int operation) override;

    virtual void Create() = 0;
    virtual void ApplyAnchorChange(int flags) = 0;
    void DestroyKitJoint();
    void SetupJoint(int actorIndex);
    void UpdateAnchors(int flags);
    Vector3f GetConnectedAnchorWorld(bool autoConfigure);
    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal);

    void SetAnchor(const Vector3f& anchor);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    void SetConnectedAnchor(const Vector3f& anchor);
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    void SetAxis(const Vector3f& axis);
    const Vector3f& GetAxis() const { return m_Axis; }
    void SetAutoConfigureConnectedAnchor(bool value);
    void SetEnableCollision(bool value);
    void SetEnablePreprocessing(bool value);
    void SetMassScale(float scale);
    void SetConnectedMassScale(float scale);
    void SetConnectedBody(int32_t instanceID);
    int32_t GetConnectedBody() const { return m_ConnectedBody; }
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    // The force and torque the kit joint put on the own body in the last step; zero without one.
    void GetConstraintForce(Vector3f& linear, Vector3f& angular) const;
    physkit::DistanceJoint* GetKitJoint() const { return m_Joint; }
    // The null test comes first, so without a kit joint the answer is false. A broken joint still
    // has its kit object, so m_Joint alone does not tell whether the joint holds.
    bool IsKitJointBroken() const { return m_Joint != nullptr && (m_Joint->getConstraintFlags() & physkit::kConstraintBroken) != 0; }
    bool AreAnchorsDirty() const { return m_AnchorsDirty; }

protected:
    template<class TransferFunction>
    void TransferJoint(TransferFunction& transfer);
    Rigidbody* OwnBody() const;
    Rigidbody* ConnectedBody() const;
    // The own body's kit actor for a new kit joint; null (with an error naming the game object) when
    // the game object has no rigid body.
    physkit::RigidActor* OwnActorForJoint();

    physkit::DistanceJoint* m_Joint = nullptr;
    // An instance ID; 0, the initial value, means no connected body, and the joint then holds to
    // the world.
    int32_t m_ConnectedBody = 0;
    Vector3f m_Anchor;
    Vector3f m_Axis;
    Vector3f m_ConnectedAnchor;
    bool m_AutoConfigureConnectedAnchor = true;
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    // Starts true, so that a new joint's anchors count as not yet pushed to the kit.
    bool m_AnchorsDirty = true;
    float m_BreakForce;
    float m_BreakTorque;
    float m_MassScale = 1;
    float m_ConnectedMassScale = 1;
};

// Keeps its body within a distance range of the connected body or a world point, with a spring.
class SpringJoint : public Joint
{
public:
    SpringJoint(MemLabelId label, ObjectCreationMode mode);
    const TypeRecord* GetType() const override { return TYPEOF(SpringJoint); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(SpringJoint); }
    void CheckConsistency() override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Create() override;
    void ApplyAnchorChange(int flags) override;
    void SetSpring(float value);
    float GetSpring() const { return m_Spring; }
    void SetDamper(float value);
    float GetDamper() const { return m_Damper; }
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float value);
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetTolerance() const { return m_Tolerance; }

private:
    float m_Spring = 10;
    float m_Damper = 0.2f;
    // Both limits start at 0, which makes the range the single distance 0: the spring then pulls
    // at any separation beyond the tolerance.
    float m_MinDistance = 0;
    float m_MaxDistance = 0;
    float m_Tolerance = 0.025f;
};

// Defined in the header because a template's body must be visible wherever another source file
// instantiates it for its own transfer type.
template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored fields, so moving one changes the layout
    // of the data.
    Component::Transfer(transfer);
    PPtr<Object> material(m_Material);
    // The local pointer has the general type Object, so the type string supplies the name
    // PPtr<PhysicMaterial> for the stored field.
    transfer.TransferWithTypeString(material, "m_Material", "PPtr<PhysicMaterial>");
    // The transfer works on a local copy, and only reading or remapping can put another ID into
    // it; in other passes m_Material already holds the same value.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        m_Material = material.GetInstanceID();
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    // Two one-byte flags precede this, so the padding is needed to bring the next field back to an
    // aligned position.
    transfer.Align();
}

// The scripting force modes as kit modes: 1 impulse, 2 velocity change (an impulse times the mass),
// 5 acceleration (a force times the mass); others a force.
void ConvertForceMode(Vector3f& vector, int mode, float mass, physkit::ForceMode& kitMode);

// Position and rotation are all a kit pose takes. Scale has to go into the geometry, which is what
// the colliders' scaled getters are for.
physkit::Pose ToKitPose(const Vector3f& position, const Quaternionf& rotation);
void FromKitPose(const physkit::Pose& pose, Vector3f& position, Quaternionf& rotation);
