#pragma once
// RectTransform: the transform of user-interface objects. Besides its local pose it describes a
// rectangle relative to its parent's: two anchor points as fractions of the parent rectangle, the
// pivot's offset from the anchor reference point, the difference between its size and the anchors'
// span, and the pivot as a fraction of its own rectangle. The local x and y follow from these; when
// something else moves the transform, the anchored position is derived back from the local position.
// Every change of a rectangle reaches the child rect transforms and is announced with
// "OnRectTransformDimensionsChange".
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformServices.h"

class RectTransform : public Transform
{
public:
    RectTransform(MemLabelId label, ObjectCreationMode mode);
    ~RectTransform() override;

    const TypeRecord* GetType() const override { return TYPEOF(RectTransform); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(RectTransform); }

    void Reset() override;
    void ResetWithContext() override;
    void ResetReplacement() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int operation) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    // The transform's fields, then anchors, anchored position, size delta and pivot; every read
    // leaves the rectangle to be recomputed.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Setters: a value within 10 units in the last place of the stored one (both components) changes nothing.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    // Writes the anchored position with no update.
    void SetAnchoredPositionRaw(const Vector2f& value) { m_AnchoredPosition = value; }

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Reconciles changes made through the Transform first.
    Vector2f GetAnchoredPosition();
    Rectf GetRect();
    bool IsRectDirty() const { return m_RectDirty; }

    // For a re-parent with the world pose kept.
    void GetWorldPivotAndSize(Vector3f& position, Vector2f& size);
    void RestoreWorldPivotAndSize(const Vector3f& position, const Vector2f& size, bool notify);

    // Recomputes the local position and rectangle from the anchors; when the rectangle changed, the
    // child rect transforms follow and, with notify, "OnRectTransformDimensionsChange" is sent.
    void UpdateRectAndNotify(bool notify);

    // Asks the managed side to reapply the properties that layout components drive.
    void SendReapplyDrivenProperties();

    // The per-frame step: derives the anchored position of every rect transform whose local position
    // was changed by other code.
    static void UpdateRectTransforms();

    // The rect-transform change system (-1 until the class is initialised).
    static int32_t GetChangeSystemHandle();

private:
    void GetAnchorReferencePoints(Vector2f& minPoint, Vector2f& maxPoint);
    Vector2f GetAnchoredPivotPosition();
    int UpdateRect();
    void SyncAnchoredPosition(bool notify);
    void UpdateIfTransformChanged(bool notify);
    void SetDefaults();
    template<Vector2f RectTransform::*Field> void SetField(const Vector2f& value);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_PositionPending;
    bool m_RectDirty;
};

// Hands the factory and the type callbacks of RectTransform to the object model.
void ProvideRectTransformClassImplementation();

// --- What the rect transform needs from other subsystems -------------------------------------------

// Sprites: the sprite a SpriteRenderer shows, with its size and local bounds (no offset, no flip).
struct RectTransformSpriteInfo
{
    bool hasSprite = false;
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    float pixelsPerUnit = 0.0f;
    Vector3f boundsCenter = Vector3f::zero;
    Vector3f boundsExtents = Vector3f::zero;
};
// The sprite, scripting and animation services of rect transforms are in the transform service
// record (Runtime/Transform/TransformServices.h).

// The animation binding of rect transforms: float properties by name. The class's start-up registers
// them as one generic property table with the animation module (binding number 28).
class RectTransformPropertyBinding
{
public:
    // Answers false for a name it does not know.
    static bool GetFloatValue(RectTransform& rect, const char* property, float& value);
    static bool SetFloatValue(RectTransform& rect, const char* property, float value);
    // Binding number of rect transforms.
    enum { kBindingType = 28 };
};
