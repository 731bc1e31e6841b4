/*
 * Implements the scene-tree node whose live local position, rotation and scale sit in a shared
 * TransformHierarchy, at slot m_Index, rather than in the object. The m_Local fields are the
 * serialized copy: loading fills them and pushes them into the hierarchy, while writing to a file
 * pulls them back out first. Accessors go through PrepareAccess, which builds the hierarchy on
 * demand and syncs its fence. Setters then change the slot, mark the node and its subtree, and
 * usually queue the hierarchy on the change dispatch. The rest covers parent links, scene root
 * membership, lookup by path and class registration.
 */
#include "Runtime/Transform/Transform.h"

#include "Runtime/Transform/RectTransform.h"

#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Transform/TransformMath.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Objects/Core/EngineClasses.h"

namespace
{
    // Stays -1 until InitializeTransformClass registers with a dispatch, and returns to -1 at
    // class cleanup.
    int32_t gTransformSystem = -1;
    // The hooks are optional function pointers, so callers here test each one for null before
    // calling it.
    const TransformSceneHooks* SceneHooks() { return &GetTransformServices().scene; }

    // Without a dispatch this does nothing; the change bits already marked in the hierarchy stay
    // as they are.
    void QueueHierarchy(TransformHierarchy* h)
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->QueueHierarchy(h);
    }

    // A float is infinite or NaN exactly when its eight exponent bits are all ones. For 1.0f the
    // bits are 0x3F800000, so the masked value differs from 0x7F800000 and the number passes;
    // infinity is 0x7F800000 itself. Testing bits also holds under compiler modes that assume
    // finite math and may fold away a comparison such as f != f.
    bool IsNonFinite(float f)
    {
        uint32_t bits;
        // memcpy reads the bits without breaking the strict aliasing rule, which a pointer cast
        // would.
        std::memcpy(&bits, &f, sizeof(bits));
        return (bits & 0x7F800000u) == 0x7F800000u;
    }
    float FiniteOrZero(float f) { return IsNonFinite(f) ? 0.0f : f; }
}


int32_t GetTransformChangeSystemHandle() { return gTransformSystem; }

// --- Life cycle ------------------------------------------------------------------------------------

Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode)
    , m_Hierarchy(nullptr)
    , m_Index(0)
    , m_LocalRotation(Quaternionf::identity)
    , m_LocalPosition(Vector3f::zero)
    , m_LocalScale(Vector3f::one)
    , m_Children(label)
    , m_Father(nullptr)
    , m_Scene(nullptr)
{
    // The list links carry their owner, so code walking the scene's root list can get from a link
    // back to its transform.
    m_SceneRootLink.owner = this;
}

Transform::~Transform() {}

// Only the serialized fields are reset. A hierarchy that already exists keeps its values until
// they are pushed, so a call to RefreshSerializedValuesFromHierarchy before that would bring the
// old ones back.
void Transform::Reset()
{
    Component::Reset();
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
}

void Transform::ResetReplacement() {}

void Transform::CleanupBeforeDelete()
{
    Component::CleanupBeforeDelete();
    // Only transforms without a father are listed as scene roots, so a child has no link to take
    // out.
    if (m_Father == nullptr)
        RemoveFromSceneRootList();
    // The hierarchy is shared by all its nodes and is destroyed through node 0 alone. Other nodes
    // just drop their pointer; destroying it from them too would free the same storage more than
    // once.
    if (m_Hierarchy != nullptr && m_Index == 0)
        DestroyTransformHierarchy(m_Hierarchy);
    m_Hierarchy = nullptr;
}

namespace
{
    // No tree of the engine's is this deep; a damaged file's loop of fathers ends the mending there.
    constexpr size_t kMaxMendedLinks = 1u << 20;

    // A father whose list lacks the child (a damaged file's) gets it back.
    void MendLinkToFather(Transform& child)
    {
        // FindChild answers the child count when nothing matches, so equality here means the
        // father does not list this child. A link that is already present is left alone, which
        // makes repeated calls harmless.
        Transform* father = child.GetParent();
        if (father != nullptr && Transform::FindChild(*father, &child) == father->GetChildCount())
            father->GetChildrenInternal().push_back(&child);
    }
}

void Transform::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    if (m_Hierarchy == nullptr)
    {
        // Each transform's own check mends only its link to its father; in a damaged file an
        // ancestor whose check has not run yet may not list its child, and the walk from the root
        // would then not reach this transform. Every link up to the root is mended first.
        size_t steps = 0;
        // The self-father test and the step limit both end the walk on malformed links; a proper
        // chain ends at the root, whose father is null.
        for (Transform* t = this; t->m_Father != nullptr && t->m_Father != t && steps++ < kMaxMendedLinks; t = t->m_Father)
            MendLinkToFather(*t);
        BuildHierarchy(*this);
    }
    // Jobs may still be using this storage, so the fence is synced before the slot is written.
    SyncTransformFence(m_Hierarchy->fence);
    // Only the default mode pushes the serialized fields into the slot and reports a change. In
    // other modes the slot is not overwritten here.
    if (mode == kDefaultAwakeFromLoad)
    {
        TransformHierarchy& h = *m_Hierarchy;
        SetNodeTRS(h, m_Index, m_LocalPosition, m_LocalRotation, m_LocalScale);
        MarkNodeAndSubtree(h, m_Index, h.selfChangeMask, h.positionChangeMask | h.rotationChangeMask | h.scaleChangeMask);
        QueueHierarchy(&h);
    }
    // A transform joins the scene's root list only if it is not listed yet, has no father, is not
    // persistent and the hook names a scene. Children are found through their root instead.
    if (!IsInSceneRootList())
    {
        RuntimeScene* scene = SceneHooks()->getSceneForNewRoot != nullptr ? SceneHooks()->getSceneForNewRoot() : nullptr;
        if (m_Father == nullptr && scene != nullptr && !IsPersistent())
            AddToSceneRootList(scene);
    }
}

// Repairs loaded data in the fields and child list only; the hierarchy slot is not touched.
// AwakeAfterLoad in its default mode is what carries the repaired pose into the slot.
void Transform::CheckConsistency()
{
    Component::CheckConsistency();
    for (int i = 0; i < 4; ++i)
        m_LocalRotation[i] = FiniteOrZero(m_LocalRotation[i]);
    for (int i = 0; i < 3; ++i)
    {
        m_LocalPosition[i] = FiniteOrZero(m_LocalPosition[i]);
        m_LocalScale[i] = FiniteOrZero(m_LocalScale[i]);
    }
    // The non-finite components were zeroed above, so a rotation of NaNs arrives here with length
    // 0 and becomes identity. A rotation of (0, 0, 0, 2) has length 2 and is divided to (0, 0, 0,
    // 1). Lengths within 1e-5 of 1 are left untouched, so good data is not altered by rounding on
    // each load.
    const float length = std::sqrt(SqrMagnitude(m_LocalRotation));
    if (length < 1e-5f)
        m_LocalRotation = Quaternionf::identity;
    else if (std::fabs(length - 1.0f) >= 1e-5f)
        m_LocalRotation = m_LocalRotation / length;

    MendLinkToFather(*this);

    // The index advances only past a child that is kept: after an erase the next child has moved
    // into slot i and must be examined there.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            PostLogMessage("CheckConsistency: Transform child can't be loaded", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        // The child's own father pointer decides who owns it, so the list entry that disagrees is
        // dropped and the child itself is not changed.
        if (child->m_Father != this)
        {
            PostLogMessage("CheckConsistency: Transform child has another parent", 0, __FILE__, __LINE__, kLogModeError,
                           child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        // Keeps the first entry and erases later repeats. With children A, B, A and i at 0, j
        // passes B, erases the second A and leaves A, B. However many repeats go, one message is
        // posted.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            PostLogMessage("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                           0, __FILE__, __LINE__, kLogModeError, child->GetInstanceID());
        ++i;
    }
}

// --- Serialization ---------------------------------------------------------------------------------

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    // Setters write to the hierarchy and not to the fields, so the fields may be stale and must be
    // refreshed before they are written out.
    if (transfer.IsWriting())
        RefreshSerializedValuesFromHierarchy();
    Component::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kMetaFlagVectorValue);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kMetaFlagVectorValue);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kMetaFlagVectorValue);
    // An object copy carries the pose but not the tree links, because those pointers name the
    // source's own children and father.
    if ((transfer.GetFlags() & kTransferObjectCopy) == 0)
    {
        TransferObjectPointerArray(transfer, m_Children, "m_Children", kMetaFlagStrongPPtr | kMetaFlagHidden);
        transfer.Align();
        TransferObjectPointer(transfer, m_Father, "m_Father", kMetaFlagHidden);
    }
    // When reading into a transform that already has a slot, the new pose must reach it at once,
    // or the getters would go on answering the old one. Nothing is marked or queued at this point;
    // AwakeAfterLoad does that in its default mode.
    if (transfer.IsReading() && m_Hierarchy != nullptr)
    {
        SyncTransformFence(m_Hierarchy->fence);
        SetNodeTRS(*m_Hierarchy, m_Index, m_LocalPosition, m_LocalRotation, m_LocalScale);
    }
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(Transform)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Transform)

void Transform::SetSerializedLocalValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
    if (m_Hierarchy != nullptr)
    {
        SyncTransformFence(m_Hierarchy->fence);
        SetNodeTRS(*m_Hierarchy, m_Index, m_LocalPosition, m_LocalRotation, m_LocalScale);
    }
}

// Without a hierarchy the fields are the only copy of the pose, so they are already current.
void Transform::RefreshSerializedValuesFromHierarchy()
{
    if (m_Hierarchy == nullptr)
        return;
    SyncTransformFence(m_Hierarchy->fence);
    const TransformTRS& trs = m_Hierarchy->localTransforms[m_Index];
    m_LocalPosition = trs.position;
    m_LocalRotation = trs.rotation;
    m_LocalScale = trs.scale;
}

// --- Access --------------------------------------------------------------------------------------

TransformAccess Transform::PrepareAccess()
{
    if (m_Hierarchy == nullptr)
        BuildHierarchy(*this);
    SyncTransformFence(m_Hierarchy->fence);
    return TransformAccess{ m_Hierarchy, m_Index };
}

TransformAccess Transform::GetTransformAccess() { return PrepareAccess(); }

void QueueHierarchyOf(Transform& transform) { QueueHierarchy(transform.GetHierarchyInternal()); }

// --- Local values --------------------------------------------------------------------------------

Vector3f Transform::GetLocalPosition()
{
    const TransformAccess a = PrepareAccess();
    return a.hierarchy->localTransforms[a.index].position;
}

Quaternionf Transform::GetLocalRotation()
{
    const TransformAccess a = PrepareAccess();
    return a.hierarchy->localTransforms[a.index].rotation;
}

Vector3f Transform::GetLocalScale()
{
    const TransformAccess a = PrepareAccess();
    return a.hierarchy->localTransforms[a.index].scale;
}

// The shared path of the local and world position setters. The excluded bits are removed from both
// masks, after extraSubtree is added, so exclusion wins: a subtree mask of 0b110 with 0b100
// excluded marks 0b010. With queue false the bits are still marked, and the caller has to queue
// the hierarchy itself, for example through QueueHierarchyOf.
void Transform::WriteLocalPosition(const Vector3f& position, uint64_t extraSubtree, uint64_t excluded, bool queue)
{
    const TransformAccess a = PrepareAccess();
    TransformHierarchy& h = *a.hierarchy;
    TransformTRS& trs = h.localTransforms[a.index];
    // Writing an equal value must not raise a change, or systems would process nodes that did not
    // move.
    if (trs.position == position)
        return;
    trs.position = position;
    trs.positionW = 0.0f;
    MarkNodeAndSubtree(h, a.index, h.selfChangeMask & ~excluded, (h.positionChangeMask | extraSubtree) & ~excluded);
    if (queue)
        QueueHierarchy(&h);
}

void Transform::WriteLocalRotation(const Quaternionf& rotation, uint64_t extraSubtree, bool queue)
{
    const TransformAccess a = PrepareAccess();
    TransformHierarchy& h = *a.hierarchy;
    TransformTRS& trs = h.localTransforms[a.index];
    // Normalizing comes before the comparison because the slot holds a normalized value. Setting
    // the same unnormalized input twice therefore counts as one change, not two.
    const Quaternionf q = NormalizeSafe(rotation);
    if (trs.rotation == q)
        return;
    trs.rotation = q;
    // Turning a node also moves its descendants in world space, so systems interested in position
    // are marked along with those interested in rotation.
    MarkNodeAndSubtree(h, a.index, h.selfChangeMask, h.positionChangeMask | h.rotationChangeMask | extraSubtree);
    if (queue)
        QueueHierarchy(&h);
}

void Transform::WriteLocalScale(const Vector3f& scale, uint64_t extraSubtree, bool queue)
{
    const TransformAccess a = PrepareAccess();
    TransformHierarchy& h = *a.hierarchy;
    TransformTRS& trs = h.localTransforms[a.index];
    if (trs.scale == scale)
        return;
    trs.scale = scale;
    trs.scaleW = 0.0f;
    // The slot's cached transform type depends on the scale, so it is updated with every scale
    // change and before the subtree is marked.
    UpdateTransformType(h, a.index);
    MarkNodeAndSubtree(h, a.index, h.selfChangeMask,
                       h.positionChangeMask | h.rotationChangeMask | h.scaleChangeMask | extraSubtree);
    if (queue)
        QueueHierarchy(&h);
}

void Transform::SetLocalPosition(const Vector3f& position) { WriteLocalPosition(position, 0, 0, true); }
void Transform::SetLocalRotation(const Quaternionf& rotation) { WriteLocalRotation(rotation, 0, true); }
void Transform::SetLocalScale(const Vector3f& scale) { WriteLocalScale(scale, 0, true); }
// These variants skip the queueing, not the marking, and add the caller's extra bits to the
// subtree mask.
void Transform::SetLocalPositionWithoutNotification(const Vector3f& position, uint64_t extra) { WriteLocalPosition(position, extra, 0, false); }
void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation, uint64_t extra) { WriteLocalRotation(rotation, extra, false); }
void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale, uint64_t extra) { WriteLocalScale(scale, extra, false); }
// Like the variants above, this leaves the hierarchy unqueued.
void Transform::SetLocalPositionExcluding(const Vector3f& position, uint64_t excluded) { WriteLocalPosition(position, 0, excluded, false); }

// Collects the masks of whichever values differ and marks the subtree once, where three separate
// setters would walk it up to three times. If only the rotation differs, the mask is the position
// and rotation bits together.
void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    const TransformAccess a = PrepareAccess();
    TransformHierarchy& h = *a.hierarchy;
    TransformTRS& trs = h.localTransforms[a.index];
    const Quaternionf q = NormalizeSafe(rotation);
    uint64_t subtree = 0;
    if (trs.position != position)
    {
        trs.position = position;
        subtree |= h.positionChangeMask;
    }
    if (trs.rotation != q)
    {
        trs.rotation = q;
        subtree |= h.positionChangeMask | h.rotationChangeMask;
    }
    bool changed = subtree != 0;
    if (trs.scale != scale)
    {
        trs.scale = scale;
        UpdateTransformType(h, a.index);
        subtree |= h.positionChangeMask | h.rotationChangeMask | h.scaleChangeMask;
        changed = true;
    }
    if (!changed)
        return;
    MarkNodeAndSubtree(h, a.index, h.selfChangeMask, subtree);
    QueueHierarchy(&h);
}

// --- World values --------------------------------------------------------------------------------

namespace
{
    // Must not be called for the root: its parent index of -1 would turn into 4294967295 in the
    // cast and index far outside the arrays. Callers test IsHierarchyRoot first.
    inline TransformAccess ParentAccess(const TransformAccess& a)
    {
        return TransformAccess{ a.hierarchy, static_cast<uint32_t>(a.hierarchy->parentIndices[a.index]) };
    }
    inline bool IsHierarchyRoot(const TransformAccess& a) { return a.hierarchy->parentIndices[a.index] == -1; }
}

// The slot holds values relative to the parent, so a world position is first taken through the
// inverse of the parent's chain. Under an unrotated, unscaled parent at (1, 0, 0), the world
// position (3, 0, 0) is stored as (2, 0, 0). The root has no parent, so its world and local values
// are the same.
void Transform::WritePosition(const Vector3f& position, bool queue)
{
    const TransformAccess a = PrepareAccess();
    const Vector3f local = IsHierarchyRoot(a) ? position : InverseTransformPointRecursive(ParentAccess(a), position);
    WriteLocalPosition(local, 0, 0, queue);
}

void Transform::WriteRotation(const Quaternionf& rotation, bool queue)
{
    const TransformAccess a = PrepareAccess();
    const Quaternionf local = IsHierarchyRoot(a) ? rotation : InverseTransformRotationRecursive(ParentAccess(a), rotation);
    WriteLocalRotation(local, 0, queue);
}

void Transform::SetPosition(const Vector3f& position) { WritePosition(position, true); }
void Transform::SetRotation(const Quaternionf& rotation) { WriteRotation(rotation, true); }
void Transform::SetPositionWithoutNotification(const Vector3f& position) { WritePosition(position, false); }
void Transform::SetRotationWithoutNotification(const Quaternionf& rotation) { WriteRotation(rotation, false); }

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    const TransformAccess a = PrepareAccess();
    Vector3f p = position;
    Quaternionf q = rotation;
    // Converts p and q in place from world to parent space, in one walk up the ancestors for both.
    if (!IsHierarchyRoot(a))
        InverseTransformPositionAndRotationRecursive(ParentAccess(a), p, q);
    q = NormalizeSafe(q);
    TransformHierarchy& h = *a.hierarchy;
    TransformTRS& trs = h.localTransforms[a.index];
    const bool positionChanged = trs.position != p;
    const bool rotationChanged = trs.rotation != q;
    if (!positionChanged && !rotationChanged)
        return;
    trs.position = p;
    trs.rotation = q;
    // Position bits go in for either change, since a rotation also moves the descendants; rotation
    // bits are left out when only the position differs.
    MarkNodeAndSubtree(h, a.index, h.selfChangeMask, h.positionChangeMask | (rotationChanged ? h.rotationChangeMask : 0));
    QueueHierarchy(&h);
}

Vector3f Transform::GetPosition() { return CalculateGlobalPosition(PrepareAccess()); }
Quaternionf Transform::GetRotation() { return CalculateGlobalRotation(PrepareAccess()); }
void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    CalculateGlobalPositionAndRotation(PrepareAccess(), position, rotation);
}
Matrix4x4f Transform::GetLocalToWorldMatrix() { return CalculateLocalToWorldMatrix(PrepareAccess()); }
Matrix4x4f Transform::GetWorldToLocalMatrix() { return CalculateWorldToLocalMatrix(PrepareAccess()); }
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() { return CalculateLocalToWorldMatrixNoScale(PrepareAccess()); }
Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() { return CalculateWorldToLocalMatrixNoScale(PrepareAccess()); }
Matrix3x3f Transform::GetWorldRotationAndScale() { return CalculateGlobalRotationAndScale(PrepareAccess()); }
// The world rotation-and-scale matrix is already held with the world rotation taken out.
Matrix3x3f Transform::GetWorldScaleAndShear() { return CalculateGlobalRotationAndScale(PrepareAccess()); }
Vector3f Transform::GetLossyScale() { return CalculateLossyScale(PrepareAccess()); }
int Transform::GetTransformType() { return ComputeTransformType(PrepareAccess()); }
// The leading :: is needed in this group: inside the class the member of the same name would hide
// the free function that takes a TransformAccess.
Vector3f Transform::TransformPoint(const Vector3f& point) { return ::TransformPoint(PrepareAccess(), point); }
Vector3f Transform::InverseTransformPoint(const Vector3f& point) { return ::InverseTransformPoint(PrepareAccess(), point); }
Vector3f Transform::TransformDirection(const Vector3f& direction) { return ::TransformDirection(PrepareAccess(), direction); }
Vector3f Transform::InverseTransformDirection(const Vector3f& direction) { return ::InverseTransformDirection(PrepareAccess(), direction); }

void Transform::LookAt(const Vector3f& target, const Vector3f& up)
{
    Quaternionf q;
    // When no rotation can be made from the direction and up vector, the call answers false and
    // the current rotation stays.
    if (LookRotationToQuaternion(target - GetPosition(), up, &q))
        SetRotation(q);
}

// --- Tree ----------------------------------------------------------------------------------------

Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return *t;
}

// The root has depth 0 and its direct children depth 1.
int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

// The walk starts at this transform, so a transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        if (t == &other)
            return true;
    return false;
}

// Counts this node too, so a leaf answers 1. Null children are not expected here; CheckConsistency
// takes them out after loading.
size_t Transform::CountNodesRecursive() const
{
    size_t count = 1;
    for (const Transform* child : m_Children)
        count += child->CountNodesRecursive();
    return count;
}

// m_Scene is set only while a transform is in a root list, so a child has to ask its root. The
// answer is null when the root is in no scene.
RuntimeScene* Transform::GetScene()
{
    if (IsInSceneRootList())
        return m_Scene;
    return GetRoot().m_Scene;
}

// Reaches this object first and then each subtree in child order, with the same data object
// throughout, so what one handler writes into it is seen by the next. The loop uses an index and
// reads the size again on each step, because a handler may change the child list and that would
// invalidate an iterator.
void Transform::BroadcastEngineMessage(const MessageDescriptor& message, MessageData& data)
{
    if (GameObject* go = GetGameObjectPtr())
        go->SendEngineMessage(message, data);
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->BroadcastEngineMessage(message, data);
}

void Transform::BroadcastEngineMessage(const MessageDescriptor& message)
{
    MessageData data;
    BroadcastEngineMessage(message, data);
}

size_t Transform::FindChild(const Transform& transform, const Transform* child)
{
    for (size_t i = 0; i < transform.m_Children.size(); ++i)
        if (transform.m_Children[i] == child)
            return i;
    return transform.m_Children.size();
}

void Transform::AddToSceneRootList(RuntimeScene* scene)
{
    if (scene == nullptr || IsInSceneRootList())
        return;
    // The scene is set before the hook runs, so the hook already sees it on the transform.
    m_Scene = scene;
    if (SceneHooks()->addRoot != nullptr)
        SceneHooks()->addRoot(scene, *this);
}

void Transform::RemoveFromSceneRootList()
{
    if (IsInSceneRootList() && SceneHooks()->removeRoot != nullptr)
        SceneHooks()->removeRoot(*this);
    // Still listed (no scene layer to ask, or none that took it out): the link leaves its neighbours
    // itself, so that the scene's list never keeps a transform that is going away.
    if (IsInSceneRootList())
    {
        m_SceneRootLink.prev->next = m_SceneRootLink.next;
        m_SceneRootLink.next->prev = m_SceneRootLink.prev;
    }
    // Cleared links mark the transform as unlisted, which lets a later AddToSceneRootList accept
    // it again.
    m_SceneRootLink.prev = m_SceneRootLink.next = nullptr;
    m_Scene = nullptr;
}

// --- Paths ---------------------------------------------------------------------------------------

core::string GetTransformPath(const Transform& transform, const Transform* root)
{
    // The names from the transform up to (not including) root, then joined top down.
    const Transform* chain[64];
    // The first 64 levels stay on the stack and only deeper ones go to this array, so the 65th, at
    // index 64, becomes deep[0].
    dynamic_array<const Transform*> deep(kMemTempAlloc);
    size_t count = 0;
    for (const Transform* t = &transform; t != nullptr && t != root; t = t->GetParent())
    {
        if (count < 64)
            chain[count] = t;
        else
            deep.push_back(t);
        ++count;
    }
    core::string path(kMemString);
    path.reserve(512);
    // The chain was gathered bottom up, so it is read backwards. Index 0 is the transform itself,
    // and no slash follows it.
    for (size_t i = count; i-- > 0;)
    {
        const Transform* t = i < 64 ? chain[i] : deep[i - 64];
        path += t->GetName();
        if (i != 0)
            path += "/";
    }
    return path;
}

namespace
{
    // Counts the nested calls of FindTransformByRelativePath, including those that come back
    // through FindGameObjectByPath and VisitForPath. It is a plain int, so lookups belong on one
    // thread.
    int gPathDepth = 0;

    struct PathDepthGuard
    {
        bool ok;
        // The count goes up even when the limit is passed, which matches the unconditional
        // decrement in the destructor, so an early return leaves it balanced.
        PathDepthGuard() : ok(++gPathDepth <= 2000) {}
        ~PathDepthGuard() { --gPathDepth; }
    };

    struct FindByPathData
    {
        const char* path;
        bool rootsOnly;
        Transform* result;
    };

    // Tries one active object as the start of the path. True asks for the next object, false ends
    // the search with data.result set. An object whose remaining path leads nowhere also answers
    // true, so another object of the same name still gets its turn.
    bool VisitForPath(GameObject& go, void* userData)
    {
        FindByPathData& data = *static_cast<FindByPathData*>(userData);
        const char* name = go.GetName();
        const size_t length = std::strlen(name);
        if (std::strncmp(data.path, name, length) != 0)
            return true;
        Component* component = go.GetTransformComponent();
        if (component == nullptr)
            return true;
        Transform* transform = static_cast<Transform*>(component);
        // With a leading slash in the path, only objects at the top of a tree may match its first
        // name.
        if (data.rootsOnly && transform->GetParent() != nullptr)
            return true;
        const char* rest = data.path + length;
        if (*rest == '/')
            ++rest;
        if (*rest == '\0')
        {
            data.result = transform;
            return false;
        }
        if (Transform* found = FindTransformByRelativePath(*transform, rest, true))
        {
            data.result = found;
            return false;
        }
        return true;
    }
}

// Consumes one path segment per call and recurses on the remainder. An empty path answers the
// transform itself, a leading slash starts over from the scene's roots, and ".." goes up to the
// parent. activeOnly applies to the direct children searched by this call; the recursive calls
// pass false.
Transform* FindTransformByRelativePath(Transform& transform, const char* path, bool activeOnly)
{
    PathDepthGuard guard;
    if (!guard.ok)
        return nullptr;
    if (path == nullptr || *path == '\0')
        return &transform;
    if (path[0] == '/')
    {
        GameObject* go = FindGameObjectByPath(path);
        return go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
    }
    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? size_t(slash - path) : std::strlen(path);
    const char* rest = slash != nullptr ? slash + 1 : path + length;
    // On "../Wheel" the search continues from the parent with "Wheel"; on ".." alone the parent is
    // the answer. At the root there is no parent, so both give null.
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        Transform* parent = transform.GetParent();
        if (parent == nullptr || *rest == '\0')
            return parent;
        return FindTransformByRelativePath(*parent, rest, false);
    }
    for (size_t i = 0; i < transform.GetChildCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        GameObject* go = child.GetGameObjectPtr();
        if (activeOnly && (go == nullptr || !go->IsActiveInHierarchy()))
            continue;
        const char* name = child.GetName();
        // Lengths are compared first because strncmp alone would also accept a longer child name,
        // such as "Wheels" for "Wheel".
        if (std::strlen(name) != length || std::strncmp(name, path, length) != 0)
            continue;
        if (*rest == '\0' && slash == nullptr)
            return &child;
        // For "Arm/" the remainder is empty and the recursion answers the child itself. If the
        // remainder is not found below this child, the loop goes on, so a later sibling of the
        // same name can still supply the match.
        if (Transform* found = FindTransformByRelativePath(child, rest, false))
            return found;
    }
    return nullptr;
}

GameObject* FindGameObjectByPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    FindByPathData data{ path, false, nullptr };
    if (*data.path == '/')
    {
        ++data.path;
        data.rootsOnly = true;
    }
    // An empty path and a lone "/" name no object, so they answer null.
    if (*data.path == '\0')
        return nullptr;
    // The active game objects only: the tagged list, then the untagged one.
    GameObject::ForEachActiveGameObject(VisitForPath, &data);
    return data.result != nullptr ? data.result->GetGameObjectPtr() : nullptr;
}

// --- Class registration ----------------------------------------------------------------------------

namespace
{
    // Adds the change interest of the new component's type to the transform's node. The combined
    // mask of the hierarchy has to include the bits of its nodes, so both are extended together.
    // Without a dispatch or a hierarchy there is nothing to update.
    void OnDidAddComponent(Component* receiver, int, MessageData& data)
    {
        Transform* transform = static_cast<Transform*>(receiver);
        Component* added = data.GetData<Component*>();
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        if (added == nullptr || dispatch == nullptr || transform->GetHierarchyInternal() == nullptr)
            return;
        const uint32_t type = added->GetRuntimeTypeIndex();
        if (!dispatch->HasTypeInterest(type))
            return;
        const TransformAccess a = transform->GetTransformAccess();
        const uint64_t mask = dispatch->GetTypeInterest(type);
        a.hierarchy->systemInterested[a.index] |= mask;
        a.hierarchy->combinedSystemInterest |= mask;
    }

    void OnDidRemoveComponent(Component* receiver, int, MessageData& data)
    {
        Transform* transform = static_cast<Transform*>(receiver);
        Component* removed = data.GetData<Component*>();
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        if (removed == nullptr || dispatch == nullptr || transform->GetHierarchyInternal() == nullptr)
            return;
        // The bits cannot simply be cleared, since another component on the same object may need
        // the same ones; the node's interest is recomputed instead.
        if (dispatch->HasTypeInterest(removed->GetRuntimeTypeIndex()))
            RecomputeNodeInterest(transform->GetTransformAccess());
    }

    // The handlers are registered for Transform receivers, which is what makes the static casts of
    // the receiver in them valid. Without a dispatch at this point no system is registered and the
    // handle stays -1.
    void InitializeTransformClass()
    {
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(TYPEOF(Transform), kOnDidAddComponentMessage, &OnDidAddComponent, TYPEOF(Component));
        table.RegisterHandler(TYPEOF(Transform), kOnDidRemoveComponentMessage, &OnDidRemoveComponent, TYPEOF(Component));
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        {
            gTransformSystem = dispatch->RegisterSystemForType(TYPEOF(Transform), kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
            dispatch->SetExcludedSystem(gTransformSystem);
        }
        InstallTransformLayer();
    }

    void CleanupTransformClass()
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->UnregisterSystem(gTransformSystem);
        gTransformSystem = -1;
    }
}

static void ProvideTransformClassImplementation()
{
    EngineClassImplementation impl;
    impl.factory = &ProduceEngineObject<Transform>;
    impl.size = int32_t(sizeof(Transform));
    // The callbacks are only stored here; registering the handlers and the system waits until the
    // class is initialized.
    impl.initCallback = &InitializeTransformClass;
    impl.cleanupCallback = &CleanupTransformClass;
    ProvideEngineClassImplementation(ClassID::Transform, impl);
}

void ProvideTransformClassImplementations()
{
    ProvideTransformClassImplementation();
    ProvideRectTransformClassImplementation();
}
