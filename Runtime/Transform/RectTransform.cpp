/*
 * Keeps a 2D layout rectangle, given by anchors, pivot, size delta and anchored position, in step
 * with the transform's local position. Data flows both ways: setters change a layout field and
 * UpdateRect derives the rectangle and local position, while a local position changed elsewhere is
 * turned back into an anchored position by SyncAnchoredPosition. Outside changes are found through
 * a per-system bit in the hierarchy, so accessors absorb them before they use the layout. A shared
 * depth counter keeps that scan to the outermost call. The class must be initialized for the scan
 * to run; without a registered change system, layout still works but outside moves go unnoticed.
 */
#include "Runtime/Transform/RectTransform.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/GenericPropertyBinding.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/EngineClasses.h"

namespace
{
    // Stays -1 while no change dispatcher has given out a handle; ChangeBit and the scans test for
    // that.
    int32_t gChangeSystem = -1;
    int32_t gHierarchySystem = -1;
    int32_t gDepth = 0;  // re-entrancy depth shared by all rect transforms
    GenericPropertyBinding* gBinding = nullptr;

    // Scope-bound, so early returns restore the depth too. UpdateIfTransformChanged expects its
    // caller to hold one: depth 1 means the outermost call, anything above means a nested one.
    struct DepthGuard
    {
        DepthGuard() { ++gDepth; }
        ~DepthGuard() { --gDepth; }
    };

    // Mask of this class in systemChanged. An unregistered system yields 0, which matches no node
    // and avoids a shift by -1.
    uint64_t ChangeBit() { return gChangeSystem >= 0 ? uint64_t(1) << gChangeSystem : 0; }

    // Equal within 10 units in the last place.
    bool AlmostEqualUlps(float a, float b, int32_t maxUlps)
    {
        // Needed for +0 and -0, which are equal but differ in the sign bit and would fail the sign
        // test below.
        if (a == b)
            return true;
        int32_t ia, ib;
        std::memcpy(&ia, &a, sizeof(ia));
        std::memcpy(&ib, &b, sizeof(ib));
        // Beyond zero, values of opposite sign are never close, however small they are.
        if ((ia < 0) != (ib < 0))
            return false;
        // For the same sign, neighbouring floats have neighbouring integer patterns, so the
        // difference counts representable steps. The tolerance thus scales with the value: 10
        // steps are about 0.0000012 just above 1 and about 0.000076 at 100. NaNs with close bit
        // patterns also count as equal.
        return std::abs(int64_t(ia) - int64_t(ib)) <= maxUlps;
    }
    bool AlmostEqual(const Vector2f& a, const Vector2f& b) { return AlmostEqualUlps(a.x, b.x, 10) && AlmostEqualUlps(a.y, b.y, 10); }

    Vector2f Mul(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }

    // Queues the whole hierarchy that holds the transform, not the single node. Does nothing while
    // there is no dispatcher.
    void QueueOf(Transform& t)
    {
        if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
            d->QueueHierarchy(t.GetHierarchyInternal());
    }
}


int32_t RectTransform::GetChangeSystemHandle() { return gChangeSystem; }

// Starts dirty, so the rectangle is worked out on the first GetRect or layout pass, not here.
RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode) : Transform(label, mode), m_PositionPending(false), m_RectDirty(true)
{
    SetDefaults();
    m_AnchoredPosition = Vector2f(0, 0);
}

RectTransform::~RectTransform() {}

// Leaves m_AnchoredPosition alone; callers that want it at zero, such as Reset, clear it
// themselves.
void RectTransform::SetDefaults()
{
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_RectDirty = true;
}

void RectTransform::Reset()
{
    Transform::Reset();
    SetDefaults();
    m_AnchoredPosition = Vector2f(0, 0);
}

// Unlike Reset, this keeps the anchored position and skips the base class reset, then fits the
// size and pivot to a sprite if there is one.
void RectTransform::ResetReplacement()
{
    SetDefaults();
    ResetWithContext();
}

void RectTransform::ResetWithContext()
{
    GameObject* go = GetGameObjectPtr();
    Component* renderer = go != nullptr ? go->QueryComponent(TYPEOF(SpriteRenderer)) : nullptr;
    if (renderer == nullptr)
        return;
    RectTransformSpriteInfo sprite;
    if (const RectTransformSpriteQuery querySprite = GetTransformServices().rectTransform.querySprite)
        querySprite(*renderer, sprite);
    // The second test also guards the divisions below against a zero divisor.
    if (!sprite.hasSprite || sprite.pixelsPerUnit == 0.0f)
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    // Pixels become units: 200 by 100 pixels at 100 pixels per unit give a size of 2 by 1.
    const Vector2f size(sprite.pixelWidth / sprite.pixelsPerUnit, sprite.pixelHeight / sprite.pixelsPerUnit);
    SetSizeDelta(size);
    // The pivot is the sprite origin as a fraction of the size, measured from the lower bound.
    // With width 2, extent 1 and centre 0.5, the bounds start at -0.5, so the pivot is 0.5 / 2 =
    // 0.25. An empty axis would divide by zero, so the pivot then stays as it is.
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot(Vector2f((sprite.boundsExtents.x - sprite.boundsCenter.x) / size.x, (sprite.boundsExtents.y - sprite.boundsCenter.y) / size.y));
}

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Transform::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin", kMetaFlagVectorValue);
    transfer.Transfer(m_AnchorMax, "m_AnchorMax", kMetaFlagVectorValue);
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kMetaFlagVectorValue);
    transfer.Transfer(m_SizeDelta, "m_SizeDelta", kMetaFlagVectorValue);
    transfer.Transfer(m_Pivot, "m_Pivot", kMetaFlagVectorValue);
    // m_Rect is not transferred, so after a read it no longer matches the fields and has to be
    // derived again.
    if (transfer.IsReading())
        m_RectDirty = true;
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(RectTransform)

// --- Layout ---------------------------------------------------------------------------------------

void RectTransform::GetAnchorReferencePoints(Vector2f& minPoint, Vector2f& maxPoint)
{
    Rectf parentRect;
    Transform* parent = GetParent();
    if (parent != nullptr && parent->Is(TYPEOF(RectTransform)))
    {
        RectTransform* rectParent = static_cast<RectTransform*>(parent);
        // A dirty parent is laid out first, without messages. Its own UpdateRect comes through
        // here as well, so the refresh climbs as far as parents are dirty.
        if (rectParent->m_RectDirty)
            rectParent->UpdateRectAndNotify(false);
        parentRect = rectParent->m_Rect;
    }
    // Anchors are fractions of the parent rectangle. A parent with x -100 and width 200 puts
    // anchors 0 and 1 at -100 and 100, and an anchor of 0.5 at 0.
    minPoint = Vector2f(parentRect.x + parentRect.width * m_AnchorMin.x, parentRect.y + parentRect.height * m_AnchorMin.y);
    maxPoint = Vector2f(parentRect.x + parentRect.width * m_AnchorMax.x, parentRect.y + parentRect.height * m_AnchorMax.y);
}

Vector2f RectTransform::GetAnchoredPivotPosition()
{
    Vector2f minPoint, maxPoint;
    GetAnchorReferencePoints(minPoint, maxPoint);
    // The pivot interpolates between the anchor points and the anchored position is added on top:
    // points 0 and 200, pivot 0.25 and offset 10 give 0 + 10 + 50 = 60.
    return minPoint + m_AnchoredPosition + Mul(maxPoint - minPoint, m_Pivot);
}

// Derives local position and rectangle from the layout fields. The result is a bit set: 1 when the
// position moved, 2 when the rectangle changed.
int RectTransform::UpdateRect()
{
    int flags = 0;
    Vector2f pivotPosition;
    {
        DepthGuard guard;
        pivotPosition = GetAnchoredPivotPosition();
    }
    const Vector3f current = GetLocalPosition();
    // Layout governs x and y only; z is carried over unchanged.
    const Vector3f target(pivotPosition.x, pivotPosition.y, current.z);
    if (target != current)
    {
        // The class's own bit is passed as the one to exclude: a layout move marked with it would
        // later be converted back into an anchored position as if it came from outside.
        SetLocalPositionExcluding(target, ChangeBit());
        QueueOf(*this);
        flags |= 1;
    }
    Vector2f minPoint, maxPoint;
    GetAnchorReferencePoints(minPoint, maxPoint);
    // The size delta is added to the distance between the anchor points. With points -100 and 100,
    // a delta of -20 gives width 180, and pivot 0.5 then puts the left edge at -90, since the
    // rectangle is relative to the pivot.
    const Vector2f size = m_SizeDelta + (maxPoint - minPoint);
    const Rectf rect(-size.x * m_Pivot.x, -size.y * m_Pivot.y, size.x, size.y);
    if (rect != m_Rect)
    {
        m_Rect = rect;
        flags |= 2;
    }
    // Must be cleared before the children are visited: they ask for this rectangle, and a flag
    // still set would send them back into this object's layout.
    m_RectDirty = false;
    return flags;
}

void RectTransform::UpdateRectAndNotify(bool notify)
{
    // Children depend on the parent's rectangle, which is relative to its pivot, so a move without
    // a rectangle change ends here.
    if ((UpdateRect() & 2) == 0)
        return;
    for (size_t i = 0; i < GetChildCount(); ++i)
    {
        Transform& child = GetChild(i);
        if (child.Is(TYPEOF(RectTransform)))
            static_cast<RectTransform&>(child).UpdateRectAndNotify(notify);
    }
    // Sent after the loop, so children have their new rectangles, and have sent their own
    // messages, before this object is told.
    if (notify && GetGameObjectPtr() != nullptr)
        GetGameObjectPtr()->SendEngineMessage(kOnRectTransformDimensionsChangeMessage);
}

// The inverse of GetAnchoredPivotPosition: it derives the anchored position from the local one.
// With anchor points 0 and 200 and pivot 0.25 the reference is 50, so a local x of 60 gives 10.
void RectTransform::SyncAnchoredPosition(bool notify)
{
    Vector3f p = GetLocalPosition();
    // While AwakeAfterLoad is laying out, the loaded anchored position takes precedence: the local
    // position is written from it, and the subtraction below then gives back the same value
    // instead of overwriting it.
    if (m_PositionPending)
    {
        const Vector2f pivotPosition = GetAnchoredPivotPosition();
        p = Vector3f(pivotPosition.x, pivotPosition.y, p.z);
        SetLocalPositionExcluding(p, ChangeBit());
        m_PositionPending = false;
    }
    Vector2f minPoint, maxPoint;
    GetAnchorReferencePoints(minPoint, maxPoint);
    const Vector2f anchored = Vector2f(p.x, p.y) - (minPoint + Mul(maxPoint - minPoint, m_Pivot));
    // The setter drops differences within the tolerance and lays out again; the plain assignment
    // does neither.
    if (notify)
        SetAnchoredPosition(anchored);
    else
        m_AnchoredPosition = anchored;
}

// Absorbs local positions changed outside the layout, for the changed part of the hierarchy around
// this transform.
void RectTransform::UpdateIfTransformChanged(bool notify)
{
    // Syncing calls SetAnchoredPosition, which comes back here one level deeper; this test ends
    // that recursion.
    if (gDepth > 1 || gChangeSystem < 0)
        return;
    const TransformAccess a = GetTransformAccess();
    TransformHierarchy& h = *a.hierarchy;
    const uint64_t bit = ChangeBit();
    int32_t top = static_cast<int32_t>(a.index);
    // Climbs while the direct parent is marked, since this rectangle may depend on it. It stops at
    // the first unmarked parent, even if a marked one lies above.
    while (h.parentIndices[top] != -1 && (h.systemChanged[h.parentIndices[top]] & bit))
        top = h.parentIndices[top];
    // The walk begins at top itself, so the count has to include that node.
    const uint32_t count = h.deepChildCount[top];
    int32_t n = top;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t next = h.nextIndices[n];
        if (h.systemChanged[n] & bit)
        {
            // Cleared before the sync, so the same change is not handled again by a later scan.
            // Nodes of other types in the walk lose the bit too.
            h.systemChanged[n] &= ~bit;
            Transform* t = h.transforms[n];
            if (t->Is(TYPEOF(RectTransform)))
                static_cast<RectTransform*>(t)->SyncAnchoredPosition(notify);
        }
        n = next;
    }
    QueueOf(*this);
}

// --- Setters and getters ---------------------------------------------------------------------------

template<Vector2f RectTransform::*Field>
void RectTransform::SetField(const Vector2f& value)
{
    // The order matters: an outside move must reach m_AnchoredPosition before the field changes,
    // or the layout would overwrite that move with the old anchored position. The comparison then
    // also sees the synced value.
    DepthGuard guard;
    UpdateIfTransformChanged(true);
    if (AlmostEqual(this->*Field, value))
        return;
    this->*Field = value;
    UpdateRectAndNotify(true);
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetField<&RectTransform::m_AnchorMin>(value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetField<&RectTransform::m_AnchorMax>(value); }
void RectTransform::SetAnchoredPosition(const Vector2f& value) { SetField<&RectTransform::m_AnchoredPosition>(value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetField<&RectTransform::m_SizeDelta>(value); }
void RectTransform::SetPivot(const Vector2f& value) { SetField<&RectTransform::m_Pivot>(value); }

Rectf RectTransform::GetRect()
{
    DepthGuard guard;
    UpdateIfTransformChanged(true);
    // This refresh sends no dimension messages, though the scan above may.
    if (m_RectDirty)
        UpdateRectAndNotify(false);
    return m_Rect;
}

Vector2f RectTransform::GetAnchoredPosition()
{
    DepthGuard guard;
    UpdateIfTransformChanged(true);
    return m_AnchoredPosition;
}

void RectTransform::GetWorldPivotAndSize(Vector3f& position, Vector2f& size)
{
    {
        // The guard ends before GetRect, which takes its own; held any longer, it would make
        // GetRect a nested call that skips its scan.
        DepthGuard guard;
        UpdateIfTransformChanged(true);
    }
    const Rectf rect = GetRect();
    // Read after GetRect, because a refresh can move the transform. The position is in world
    // space, the size in local units.
    position = GetPosition();
    size = Vector2f(rect.width, rect.height);
}

void RectTransform::RestoreWorldPivotAndSize(const Vector3f& position, const Vector2f& size, bool notify)
{
    DepthGuard guard;
    UpdateIfTransformChanged(true);
    Vector2f minPoint, maxPoint;
    GetAnchorReferencePoints(minPoint, maxPoint);
    const Vector2f current = m_SizeDelta + (maxPoint - minPoint);
    // Only the size delta absorbs the difference, the anchors stay: a width of 150 that has to
    // become 200 adds 50 to it.
    m_SizeDelta += size - current;
    // Applies the new size first, so that GetPosition below gives the position the remaining
    // offset is measured from.
    UpdateRect();
    const Vector3f delta = position - GetPosition();
    Transform* space = GetParent() != nullptr ? GetParent() : this;
    const Matrix4x4f m = space->GetWorldToLocalMatrix();
    // Only the 3 by 3 part of the matrix is applied: delta is a difference between two points, so
    // translation must not enter.
    m_AnchoredPosition.x += m.Get(0, 0) * delta.x + m.Get(0, 1) * delta.y + m.Get(0, 2) * delta.z;
    m_AnchoredPosition.y += m.Get(1, 0) * delta.x + m.Get(1, 1) * delta.y + m.Get(1, 2) * delta.z;
    UpdateRectAndNotify(notify);
}

// Does nothing when no callback is installed.
void RectTransform::SendReapplyDrivenProperties()
{
    if (const RectTransformReapplyDrivenProperties reapply = GetTransformServices().rectTransform.reapplyDrivenProperties)
        reapply(*this);
}

// Handles every change the dispatcher reports for this class, across hierarchies, while
// UpdateIfTransformChanged covers one marked subtree on demand.
void RectTransform::UpdateRectTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || gChangeSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(gChangeSystem, changed);
    for (size_t i = 0; i < changed.size(); ++i)
    {
        Transform* t = changed[i].hierarchy->transforms[changed[i].index];
        if (!t->Is(TYPEOF(RectTransform)))
            continue;
        static_cast<RectTransform*>(t)->SyncAnchoredPosition(true);
        QueueOf(*t);
    }
}

// --- Life cycle -------------------------------------------------------------------------------------

void RectTransform::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Transform::AwakeAfterLoad(mode);
    DepthGuard guard;
    const int m = int(mode);
    if (m & 8)
        UpdateIfTransformChanged(true);
    // Set just for the layout pass, so that a sync reached from it keeps the loaded anchored
    // position.
    m_PositionPending = true;
    UpdateRectAndNotify((m & (1 | 4 | 8)) == 0);
    m_PositionPending = false;
    // True for exactly 8, or when bits 1, 4 and 8 are all clear: 0, 8 and 16 reapply, while 1 and
    // 9 do not.
    if (!(m != 8 && (m & (1 | 4 | 8)) != 0))
        SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(int operation)
{
    Transform::Deactivate(operation);
    if (operation == 1)
        BroadcastEngineMessage(kOnRectTransformRemovedMessage);
    SendReapplyDrivenProperties();
}

// --- Animation binding -------------------------------------------------------------------------------

namespace
{
    // The order must match kPropertyNames, as the enumerator is the index into it. kUnknown comes
    // last and doubles as the number of names.
    enum PropertyKind { kLocalZ, kAnchoredX, kAnchoredY, kAnchorMinX, kAnchorMinY, kAnchorMaxX, kAnchorMaxY, kSizeDeltaX, kSizeDeltaY, kPivotX, kPivotY, kUnknown };

    const char* const kPropertyNames[] = { "m_LocalPosition.z", "m_AnchoredPosition.x", "m_AnchoredPosition.y", "m_AnchorMin.x", "m_AnchorMin.y",
                                           "m_AnchorMax.x", "m_AnchorMax.y", "m_SizeDelta.x", "m_SizeDelta.y", "m_Pivot.x", "m_Pivot.y" };

    // An exact, case-sensitive match; the name must not be null. Names outside the table, local x
    // and y among them, give kUnknown.
    PropertyKind FindProperty(const char* name)
    {
        for (int i = 0; i < int(kUnknown); ++i)
            if (std::strcmp(name, kPropertyNames[i]) == 0)
                return PropertyKind(i);
        return kUnknown;
    }

    // Replaces one axis and keeps the other: (3, 7) with y true and 9 gives (3, 9).
    Vector2f With(const Vector2f& v, bool y, float value) { return y ? Vector2f(v.x, value) : Vector2f(value, v.y); }
}

namespace
{
    // Returns false for kUnknown and then leaves value untouched.
    bool GetProperty(RectTransform& rect, PropertyKind kind, float& value)
    {
        switch (kind)
        {
            case kLocalZ: value = rect.GetLocalPosition().z; return true;
            case kAnchoredX: value = rect.GetAnchoredPosition().x; return true;
            case kAnchoredY: value = rect.GetAnchoredPosition().y; return true;
            case kAnchorMinX: value = rect.GetAnchorMin().x; return true;
            case kAnchorMinY: value = rect.GetAnchorMin().y; return true;
            case kAnchorMaxX: value = rect.GetAnchorMax().x; return true;
            case kAnchorMaxY: value = rect.GetAnchorMax().y; return true;
            case kSizeDeltaX: value = rect.GetSizeDelta().x; return true;
            case kSizeDeltaY: value = rect.GetSizeDelta().y; return true;
            case kPivotX: value = rect.GetPivot().x; return true;
            case kPivotY: value = rect.GetPivot().y; return true;
            default: return false;
        }
    }

    bool SetProperty(RectTransform& rect, PropertyKind kind, float value)
    {
        switch (kind)
        {
            case kLocalZ:
            {
                const Vector3f p = rect.GetLocalPosition();
                if (p.z != value)
                {
                    // Z has no layout field and thus no setter here, so it is written directly and
                    // the load step run by hand. Mode 16 has none of the bits 1, 4 and 8, so that
                    // step may send messages and reapplies driven properties.
                    rect.SetLocalPositionWithoutNotification(Vector3f(p.x, p.y, value));
                    rect.AwakeAfterLoad(AwakeFromLoadMode(16));
                }
                return true;
            }
            case kAnchoredX:
            // Each axis is written through the full setter, so animating x and y lays out once for
            // each that changes.
            case kAnchoredY: rect.SetAnchoredPosition(With(rect.GetAnchoredPosition(), kind == kAnchoredY, value)); return true;
            case kAnchorMinX:
            case kAnchorMinY: rect.SetAnchorMin(With(rect.GetAnchorMin(), kind == kAnchorMinY, value)); return true;
            case kAnchorMaxX:
            case kAnchorMaxY: rect.SetAnchorMax(With(rect.GetAnchorMax(), kind == kAnchorMaxY, value)); return true;
            case kSizeDeltaX:
            case kSizeDeltaY: rect.SetSizeDelta(With(rect.GetSizeDelta(), kind == kSizeDeltaY, value)); return true;
            case kPivotX:
            case kPivotY: rect.SetPivot(With(rect.GetPivot(), kind == kPivotY, value)); return true;
            default: return false;
        }
    }

    // The property is a template argument, so each instance is a plain function that needs no name
    // lookup per call. The target is cast unchecked and must be a RectTransform.
    template<int Kind>
    float GetBound(Object* target, const BoundCurve&)
    {
        float value = 0.0f;
        (void)GetProperty(*static_cast<RectTransform*>(target), PropertyKind(Kind), value);
        return value;
    }

    template<int Kind>
    void SetBound(Object* target, const BoundCurve&, float value)
    {
        (void)SetProperty(*static_cast<RectTransform*>(target), PropertyKind(Kind), value);
    }

    template<int... Kinds>
    void RegisterProperties(GenericPropertyBinding& table, std::integer_sequence<int, Kinds...>)
    {
        ((void)table.Register(kPropertyNames[Kinds], TYPEOF_BUILTIN(float), &GetBound<Kinds>, &SetBound<Kinds>, 0), ...);
    }
}

bool RectTransformPropertyBinding::GetFloatValue(RectTransform& rect, const char* property, float& value)
{
    return GetProperty(rect, FindProperty(property), value);
}

bool RectTransformPropertyBinding::SetFloatValue(RectTransform& rect, const char* property, float value)
{
    return SetProperty(rect, FindProperty(property), value);
}

// --- Class registration --------------------------------------------------------------------------------

namespace
{
    void OnParentChanged(const TransformAccess* nodes, uint32_t count)
    {
        // Held over the whole batch, so accessors called from message handlers count as nested and
        // skip the scan.
        DepthGuard guard;
        for (uint32_t i = 0; i < count; ++i)
        {
            Transform* t = nodes[i].hierarchy->transforms[nodes[i].index];
            // The anchored position is kept and applied to the new parent's rectangle, so the
            // local position may change.
            if (t->Is(TYPEOF(RectTransform)))
                static_cast<RectTransform*>(t)->UpdateRectAndNotify(true);
        }
    }

    // Flushes outstanding moves while the old parent is still in place; afterwards they would be
    // measured against the wrong rectangle.
    void OnBeforeParentChanged(Component*, int, MessageData&) { RectTransform::UpdateRectTransforms(); }

    void GetWorldPivotAndSizeHook(Transform& t, Vector3f& position, float& width, float& height)
    {
        Vector2f size;
        static_cast<RectTransform&>(t).GetWorldPivotAndSize(position, size);
        width = size.x;
        height = size.y;
    }
    void RestoreWorldPivotAndSizeHook(Transform& t, const Vector3f& position, float width, float height)
    {
        static_cast<RectTransform&>(t).RestoreWorldPivotAndSize(position, Vector2f(width, height), true);
    }
    void SetAnchoredPositionRawHook(Transform& t, float x, float y) { static_cast<RectTransform&>(t).SetAnchoredPositionRaw(Vector2f(x, y)); }

    void WriteReparentHooksToServices(const RectTransformReparentHooks& hooks)
    {
        // Works on a copy of the whole table and changes one member, so the other services stay
        // installed.
        TransformServices services = GetTransformServices();
        services.rectTransformReparent = hooks;
        InstallTransformServices(services);
    }

    void InitializeRectTransformClass()
    {
        RegisterAllowNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            gChangeSystem = dispatch->RegisterSystemForType(TYPEOF(RectTransform), kTransformInterestPosition);
        if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
            gHierarchySystem = hierarchy->RegisterSystem(kHierarchyChangeParentChanged, OnParentChanged);
        // Passed on even when a dispatcher was absent; the handle is then still -1.
        SetRectTransformChangeSystem(gChangeSystem);
        SetRectTransformHierarchySystem(gHierarchySystem);
        WriteReparentHooksToServices({ GetWorldPivotAndSizeHook, RestoreWorldPivotAndSizeHook, SetAnchoredPositionRawHook });
        GetMessageHandlerTable().RegisterHandler(TYPEOF(RectTransform), kOnBeforeTransformParentChangedMessage, &OnBeforeParentChanged, nullptr);
        if (GetIAnimation() != nullptr && GetTransformServices().rectTransform.registerAnimationBinding != nullptr)
        {
            gBinding = VELTO_NEW(GenericPropertyBinding, kMemAnimation);
            RegisterProperties(*gBinding, std::make_integer_sequence<int, int(kUnknown)>());
            GetTransformServices().rectTransform.registerAnimationBinding(TYPEOF(RectTransform), RectTransformPropertyBinding::kBindingType, gBinding);
        }
    }

    void CleanupRectTransformClass()
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->UnregisterSystem(gChangeSystem);
        if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
            hierarchy->UnregisterSystem(gHierarchySystem);
        // From here on ChangeBit gives 0 and the change scans return at once.
        gChangeSystem = gHierarchySystem = -1;
        SetRectTransformChangeSystem(-1);
        SetRectTransformHierarchySystem(-1);
        WriteReparentHooksToServices(RectTransformReparentHooks());
        if (gBinding != nullptr)
        {
            // The cache lets go of the table before it is freed.
            if (IAnimation* animation = GetIAnimation())
                animation->UnregisterBinding(TYPEOF(RectTransform), RectTransformPropertyBinding::kBindingType);
            VELTO_DELETE(gBinding, kMemAnimation);
            gBinding = nullptr;
        }
    }
}

void ProvideRectTransformClassImplementation()
{
    EngineClassImplementation impl;
    impl.factory = &ProduceEngineObject<RectTransform>;
    impl.size = int32_t(sizeof(RectTransform));
    impl.initCallback = &InitializeRectTransformClass;
    impl.cleanupCallback = &CleanupRectTransformClass;
    ProvideEngineClassImplementation(ClassID::RectTransform, impl);
}
