// The internal calls of VeltoEngine.Transform and VeltoEngine.RectTransform: pose in world and local
// space, parent and children, sibling order, matrices, conversions, look-at and the layout fields.
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace transform_bindings
{
    // Hands back a reference, so the calls below have no null to test for: a scripting object
    // without a usable native transform raises here, before any of them touches it.
    Transform& Self(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Transform>(self); }
    // Asks for a RectTransform and not just any Transform, so the layout calls raise on an object
    // of another type. The pose and hierarchy calls go through Self.
    RectTransform& RectSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<RectTransform>(self); }

    // Values cross as untyped pointers: ValueOut and ValueIn treat the caller's memory as the type
    // named here, and the void pointer gives the compiler nothing to check. A get and set pair
    // must name the type the managed side passes: Vector3f for positions and scale, Quaternionf
    // for rotations.
    void GetPosition(ScriptingObjectPtr self, void* value) { ValueOut<Vector3f>(value) = Self(self).GetPosition(); }
    void SetPosition(ScriptingObjectPtr self, const void* value) { Self(self).SetPosition(ValueIn<Vector3f>(value)); }
    void GetLocalPosition(ScriptingObjectPtr self, void* value) { ValueOut<Vector3f>(value) = Self(self).GetLocalPosition(); }
    void SetLocalPosition(ScriptingObjectPtr self, const void* value) { Self(self).SetLocalPosition(ValueIn<Vector3f>(value)); }
    void GetRotation(ScriptingObjectPtr self, void* value) { ValueOut<Quaternionf>(value) = Self(self).GetRotation(); }
    void SetRotation(ScriptingObjectPtr self, const void* value) { Self(self).SetRotation(ValueIn<Quaternionf>(value)); }
    void GetLocalRotation(ScriptingObjectPtr self, void* value) { ValueOut<Quaternionf>(value) = Self(self).GetLocalRotation(); }
    void SetLocalRotation(ScriptingObjectPtr self, const void* value) { Self(self).SetLocalRotation(ValueIn<Quaternionf>(value)); }
    void GetLocalScale(ScriptingObjectPtr self, void* value) { ValueOut<Vector3f>(value) = Self(self).GetLocalScale(); }
    void SetLocalScale(ScriptingObjectPtr self, const void* value) { Self(self).SetLocalScale(ValueIn<Vector3f>(value)); }

    // Like GetChild, this can reach a transform that script code has not met yet, hence a call
    // that makes the wrapper when there is none.
    ScriptingObjectPtr GetParent(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(Self(self).GetParent()); }

    // Common part of both parent calls. The parent is fetched through the cached pointer and not
    // through Self, because asking for no parent is a legal request and Self would raise for it.
    void Reparent(Transform& transform, ScriptingObjectPtr parent, int options)
    {
        // A refusal is logged by the hierarchy and leaves everything as it was.
        (void)SetParent(transform, ScriptingObjectGetCachedPtr<Transform>(parent), options);
    }
    // The property setter has no flag to pass on, so the choice is fixed: the world pose is kept,
    // as with SetParent and a non-zero flag.
    void SetParentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent) { Reparent(Self(self), parent, kWorldPositionStays); }
    void SetParentCall(ScriptingObjectPtr self, ScriptingObjectPtr parent, int32_t worldPositionStays)
    {
        // Any non-zero flag counts as true. With 1 the world pose stays as it is; with 0 the local
        // values stay, so the world pose can change with the new parent.
        Reparent(Self(self), parent, worldPositionStays != 0 ? kWorldPositionStays : kLocalPositionStays);
    }

    void GetWorldToLocalMatrix(ScriptingObjectPtr self, void* value) { ValueOut<Matrix4x4f>(value) = Self(self).GetWorldToLocalMatrix(); }
    void GetLocalToWorldMatrix(ScriptingObjectPtr self, void* value) { ValueOut<Matrix4x4f>(value) = Self(self).GetLocalToWorldMatrix(); }

    // Turns the transform so that its forward axis points from its own position to worldPosition,
    // with worldUp settling the roll. Where no look rotation can be built from the two, it either
    // leaves the rotation alone or uses a turn that takes no account of worldUp.
    void LookAt(ScriptingObjectPtr self, const void* worldPosition, const void* worldUp)
    {
        Transform& transform = Self(self);
        // Both points are in world space, which is why the result goes to SetRotation and not to
        // SetLocalRotation.
        const Vector3f direction = ValueIn<Vector3f>(worldPosition) - transform.GetPosition();
        Quaternionf rotation;
        // A failure covers two cases that need different answers, a direction of almost no length
        // and one parallel to up. The length computed below tells them apart.
        if (!LookRotationToQuaternion(direction, ValueIn<Vector3f>(worldUp), &rotation))
        {
            const float length = Magnitude(direction);
            // The negated greater-than also returns for a NaN length, since any ordered comparison
            // with NaN is false. It keeps the division by length below away from zero as well.
            if (!(length > 0.00001f))
                return;  // looking at its own position: the rotation stays
            // Parallel to up: the shortest turn of the forward axis onto the direction.
            Matrix3x3f matrix;
            // For example, position (0, 0, 0), target (0, 5, 0) and up (0, 1, 0) give the
            // direction (0, 5, 0) of length 5, so the forward axis is turned onto (0, 1, 0).
            matrix.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), direction / length);
            MatrixToQuaternion(matrix, rotation);
            // The way through a matrix leaves rounding errors, and a rotation needs a quaternion
            // of unit length.
            rotation = Normalize(rotation);
        }
        transform.SetRotation(rotation);
    }

    void TransformDirection(ScriptingObjectPtr self, const void* direction, void* result) { ValueOut<Vector3f>(result) = Self(self).TransformDirection(ValueIn<Vector3f>(direction)); }
    void TransformPoint(ScriptingObjectPtr self, const void* point, void* result) { ValueOut<Vector3f>(result) = Self(self).TransformPoint(ValueIn<Vector3f>(point)); }
    void InverseTransformPoint(ScriptingObjectPtr self, const void* point, void* result) { ValueOut<Vector3f>(result) = Self(self).InverseTransformPoint(ValueIn<Vector3f>(point)); }

    // The native count is narrowed to int32_t, the type in which GetChild takes its index and
    // widens it again.
    int32_t GetChildCount(ScriptingObjectPtr self) { return int32_t(Self(self).GetChildCount()); }

    // Works from the front: each child that leaves moves the next one to index 0. Counting an
    // index upwards instead would skip every second child. The detached children keep their world
    // pose.
    void DetachChildren(ScriptingObjectPtr self)
    {
        Transform& transform = Self(self);
        while (transform.GetChildCount() > 0)
        {
            const size_t before = transform.GetChildCount();
            (void)SetParent(transform.GetChild(0), nullptr, kWorldPositionStays);
            // The result of SetParent is dropped, so an unchanged count is what shows a refusal.
            // The children behind the refused one stay attached too.
            if (transform.GetChildCount() == before)
                break;  // refused (logged): stop rather than loop forever
        }
    }

    // The same operation as SetSiblingIndexCall with the index fixed at 0.
    void SetAsFirstSibling(ScriptingObjectPtr self) { SetSiblingIndex(Self(self), 0, true); }
    void SetSiblingIndexCall(ScriptingObjectPtr self, int32_t index) { SetSiblingIndex(Self(self), index, true); }

    // The parent goes through Self as well, so a missing parent raises instead of answering 0.
    // This differs from Reparent, where no parent is a legal value.
    int32_t IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
    {
        // Converted in a statement of its own, ahead of the parent, so when both are bad the error
        // raised is the one for self.
        Transform& transform = Self(self);
        return transform.IsChildOf(Self(parent)) ? 1 : 0;
    }

    ScriptingObjectPtr GetChild(ScriptingObjectPtr self, int32_t index)
    {
        Transform& transform = Self(self);
        // The sign is tested before the cast, which would turn -1 into a huge index. With 3
        // children, 0 to 2 pass while 3 and -1 raise. The lookup below relies on the raise not
        // returning.
        if (index < 0 || size_t(index) >= transform.GetChildCount())
            RaiseVeltoException("Transform child out of bounds");
        return GetOrCreateScriptingWrapper(&transform.GetChild(size_t(index)));
    }

    // ---- RectTransform ---------------------------------------------------------------------------
    void GetRect(ScriptingObjectPtr self, void* value) { ValueOut<Rectf>(value) = RectSelf(self).GetRect(); }
    // The anchors, anchored position, size delta and pivot travel as Vector2f in both directions,
    // while the rect above is a Rectf that can be read but not set.
    void GetAnchorMin(ScriptingObjectPtr self, void* value) { ValueOut<Vector2f>(value) = RectSelf(self).GetAnchorMin(); }
    void SetAnchorMin(ScriptingObjectPtr self, const void* value) { RectSelf(self).SetAnchorMin(ValueIn<Vector2f>(value)); }
    void GetAnchorMax(ScriptingObjectPtr self, void* value) { ValueOut<Vector2f>(value) = RectSelf(self).GetAnchorMax(); }
    void SetAnchorMax(ScriptingObjectPtr self, const void* value) { RectSelf(self).SetAnchorMax(ValueIn<Vector2f>(value)); }
    void GetAnchoredPosition(ScriptingObjectPtr self, void* value) { ValueOut<Vector2f>(value) = RectSelf(self).GetAnchoredPosition(); }
    void SetAnchoredPosition(ScriptingObjectPtr self, const void* value) { RectSelf(self).SetAnchoredPosition(ValueIn<Vector2f>(value)); }
    void GetSizeDelta(ScriptingObjectPtr self, void* value) { ValueOut<Vector2f>(value) = RectSelf(self).GetSizeDelta(); }
    void SetSizeDelta(ScriptingObjectPtr self, const void* value) { RectSelf(self).SetSizeDelta(ValueIn<Vector2f>(value)); }
    void GetPivot(ScriptingObjectPtr self, void* value) { ValueOut<Vector2f>(value) = RectSelf(self).GetPivot(); }
    void SetPivot(ScriptingObjectPtr self, const void* value) { RectSelf(self).SetPivot(ValueIn<Vector2f>(value)); }

    // Binds each function to its managed name. The link is a plain string, so a name changed on
    // one side must be changed on the other, and so must a parameter list. In this table the
    // INTERNAL_ entries pass structs by pointer, and the rest pass objects and integers by value.
    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_get_position", &GetPosition);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_set_position", &SetPosition);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_get_localPosition", &GetLocalPosition);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_set_localPosition", &SetLocalPosition);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_get_rotation", &GetRotation);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_set_rotation", &SetRotation);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_get_localRotation", &GetLocalRotation);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_set_localRotation", &SetLocalRotation);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_get_localScale", &GetLocalScale);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_set_localScale", &SetLocalScale);
        RegisterInternalCallFunction("VeltoEngine.Transform::get_parentInternal", &GetParent);
        RegisterInternalCallFunction("VeltoEngine.Transform::set_parentInternal", &SetParentInternal);
        RegisterInternalCallFunction("VeltoEngine.Transform::SetParent", &SetParentCall);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_get_worldToLocalMatrix", &GetWorldToLocalMatrix);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_get_localToWorldMatrix", &GetLocalToWorldMatrix);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_CALL_LookAt", &LookAt);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_CALL_TransformDirection", &TransformDirection);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_CALL_TransformPoint", &TransformPoint);
        RegisterInternalCallFunction("VeltoEngine.Transform::INTERNAL_CALL_InverseTransformPoint", &InverseTransformPoint);
        RegisterInternalCallFunction("VeltoEngine.Transform::get_childCount", &GetChildCount);
        RegisterInternalCallFunction("VeltoEngine.Transform::DetachChildren", &DetachChildren);
        RegisterInternalCallFunction("VeltoEngine.Transform::SetAsFirstSibling", &SetAsFirstSibling);
        RegisterInternalCallFunction("VeltoEngine.Transform::SetSiblingIndex", &SetSiblingIndexCall);
        RegisterInternalCallFunction("VeltoEngine.Transform::IsChildOf", &IsChildOf);
        RegisterInternalCallFunction("VeltoEngine.Transform::GetChild", &GetChild);

        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_get_rect", &GetRect);
        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_get_anchorMin", &GetAnchorMin);
        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_set_anchorMin", &SetAnchorMin);
        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_get_anchorMax", &GetAnchorMax);
        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_set_anchorMax", &SetAnchorMax);
        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_get_anchoredPosition", &GetAnchoredPosition);
        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_set_anchoredPosition", &SetAnchoredPosition);
        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_get_sizeDelta", &GetSizeDelta);
        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_set_sizeDelta", &SetSizeDelta);
        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_get_pivot", &GetPivot);
        RegisterInternalCallFunction("VeltoEngine.RectTransform::INTERNAL_set_pivot", &SetPivot);
    }

    // Nothing reads this object, but it must stay: its construction hands over Register, and
    // without it the names above would not be bound.
    const InternalCallRegistration registration(&Register);
}
