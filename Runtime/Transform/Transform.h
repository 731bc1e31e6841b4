#pragma once
// Transform: places its game object in the scene. It owns the object's local position, rotation and
// scale, its parent and its ordered children. The live values sit in the TransformHierarchy of its
// tree; the object keeps serialized copies (authoritative only while it has no hierarchy) and the tree
// links. Every write goes through the setters, which compare, store, mark the change for the
// interested systems and queue the hierarchy.
#include <cstdint>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/CoreStringFwd.h"
#include "Runtime/Utilities/dynamic_array.h"

class RuntimeScene;
struct MessageDescriptor;
struct MessageData;

class Transform : public Component
{
public:
    typedef dynamic_array<Transform*> TransformComList;

    // Membership in a scene's list of root transforms.
    struct SceneRootLink
    {
        SceneRootLink* prev = nullptr;
        SceneRootLink* next = nullptr;
        Transform* owner = nullptr;
    };

    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;

    const TypeRecord* GetType() const override { return TYPEOF(Transform); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Transform); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    // After the component's fields: rotation, position, scale, then (outside object copies) children
    // and parent. A write first refreshes the serialized copies from the hierarchy; a read ends by
    // pushing them into it. RectTransform runs it first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Reset hook of the transform family: nothing here.
    virtual void ResetReplacement();

    // --- Storage ---------------------------------------------------------------------------------
    // Waits on the hierarchy's fence; builds the hierarchy first when the transform has none yet.
    TransformAccess GetTransformAccess();
    // Without waiting (for code inside a job that owns the hierarchy).
    TransformAccess GetTransformAccessUnsynced() const { return TransformAccess{ m_Hierarchy, m_Index }; }
    TransformHierarchy* GetHierarchyInternal() const { return m_Hierarchy; }
    uint32_t GetNodeIndexInternal() const { return m_Index; }
    void SetHierarchyInternal(TransformHierarchy* hierarchy, uint32_t index) { m_Hierarchy = hierarchy; m_Index = index; }

    // --- Local values ----------------------------------------------------------------------------
    Vector3f GetLocalPosition();
    Quaternionf GetLocalRotation();
    Vector3f GetLocalScale();
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Variants that leave queueing to the caller (QueueHierarchyOf); extra is a system mask added to
    // the subtree bits.
    void SetLocalPositionWithoutNotification(const Vector3f& position, uint64_t extra = 0);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation, uint64_t extra = 0);
    void SetLocalScaleWithoutNotification(const Vector3f& scale, uint64_t extra = 0);
    // Marks without the systems in excluded and does not queue.
    void SetLocalPositionExcluding(const Vector3f& position, uint64_t excluded);

    // --- World values ----------------------------------------------------------------------------
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    Matrix4x4f GetLocalToWorldMatrix();
    void GetLocalToWorldMatrix(Matrix4x4f& out) { out = GetLocalToWorldMatrix(); }
    Matrix4x4f GetWorldToLocalMatrix();
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();
    Matrix3x3f GetWorldRotationAndScale();
    // The world scale and shear in the transform's own axes: the world rotation-and-scale matrix with
    // the world rotation taken out (the identity without scale anywhere).
    Matrix3x3f GetWorldScaleAndShear();
    Vector3f GetLossyScale();
    int GetTransformType();
    Vector3f TransformPoint(const Vector3f& point);
    Vector3f InverseTransformPoint(const Vector3f& point);
    Vector3f TransformDirection(const Vector3f& direction);
    Vector3f InverseTransformDirection(const Vector3f& direction);
    // Turns the transform so that its forward axis points at the target (through GetPosition and SetRotation).
    void LookAt(const Vector3f& target, const Vector3f& up);

    // --- Tree ------------------------------------------------------------------------------------
    Transform* GetParent() const { return m_Father; }
    size_t GetChildCount() const { return m_Children.size(); }
    Transform& GetChild(size_t index) const { return *m_Children[index]; }
    TransformComList& GetChildrenInternal() { return m_Children; }
    const TransformComList& GetChildrenInternal() const { return m_Children; }
    void SetParentInternal(Transform* parent) { m_Father = parent; }
    Transform& GetRoot();
    int GetDepth() const;
    // True when other is this transform or one of its ancestors.
    bool IsChildOf(const Transform& other) const;
    size_t CountNodesRecursive() const;
    // The scene of the root (the own one when this transform is in a root list).
    RuntimeScene* GetScene();
    // Sends the message to this game object, then to each child's, pre-order.
    void BroadcastEngineMessage(const MessageDescriptor& message, MessageData& data);
    void BroadcastEngineMessage(const MessageDescriptor& message);

    // --- Scene roots -----------------------------------------------------------------------------
    SceneRootLink& GetSceneRootLink() { return m_SceneRootLink; }
    bool IsInSceneRootList() const { return m_SceneRootLink.next != nullptr; }
    RuntimeScene* GetSceneInternal() const { return m_Scene; }
    void SetSceneInternal(RuntimeScene* scene) { m_Scene = scene; }
    void AddToSceneRootList(RuntimeScene* scene);
    void RemoveFromSceneRootList();

    // --- Serialized copies -----------------------------------------------------------------------
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }
    // Sets the serialized copies (as a read does) and pushes them into the hierarchy when it exists.
    void SetSerializedLocalValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Refreshes the serialized copies from the hierarchy.
    void RefreshSerializedValuesFromHierarchy();

    // The position of child in the children array, or GetChildCount() when absent.
    static size_t FindChild(const Transform& transform, const Transform* child);

protected:
    // Waits on the fence and returns the access, building the hierarchy when there is none.
    TransformAccess PrepareAccess();

private:
    void WriteLocalPosition(const Vector3f& position, uint64_t extraSubtree, uint64_t excluded, bool queue);
    void WriteLocalRotation(const Quaternionf& rotation, uint64_t extraSubtree, bool queue);
    void WriteLocalScale(const Vector3f& scale, uint64_t extraSubtree, bool queue);
    void WritePosition(const Vector3f& position, bool queue);
    void WriteRotation(const Quaternionf& rotation, bool queue);

    TransformHierarchy* m_Hierarchy;
    uint32_t m_Index;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    TransformComList m_Children;
    Transform* m_Father;
    SceneRootLink m_SceneRootLink;
    RuntimeScene* m_Scene;
};

// Queues the transform's hierarchy with the change dispatch (after the setters without notification).
void QueueHierarchyOf(Transform& transform);

// The names of the game objects from just below root (exclusive; null includes the tree's root) down
// to transform, joined by "/".
core::string GetTransformPath(const Transform& transform, const Transform* root);
// Follows a relative path of child names ("a/b", ".." for the parent, a leading "/" searches from the
// roots); null when it does not resolve or nests deeper than 2000 levels.
Transform* FindTransformByRelativePath(Transform& transform, const char* path, bool activeOnly);
GameObject* FindGameObjectByPath(const char* path);

// The class registration of Transform (and, through the rect-transform unit, RectTransform): hands the
// factories and type callbacks to the object model. Call before the engine classes are registered.
void ProvideTransformClassImplementations();

// The change-dispatch system of the Transform class itself (-1 until the class is initialised).
int32_t GetTransformChangeSystemHandle();
