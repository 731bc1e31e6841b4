#pragma once
// The layout groups of "VeltoEngine.UI.dll": components that size and place the child rect
// transforms of their object.
// - LayoutGroup: the abstract base. It keeps the padding and the child alignment, collects the
//   children it lays out (active rect transforms that no ignorer takes out; an ignorer counts
//   whether enabled or not), keeps the totals it reports as a layout element, and places children
//   by inset and size from the parent's left or top edge. A change marks its layout; during the
//   registry's layout pass the mark waits one frame, so layout code does not re-enter the running
//   pass. A nested group's own size change marks nothing (its parent's layout sets that size).
// - LinearLayoutGroup: the base of the horizontal and the vertical group (the vertical flag
//   chooses the main axis). Along the main axis the children's sizes add up with the spacing
//   between them; across it the largest child decides. The space is handed out from the minimum
//   sizes through the preferred ones to the flexible ones.
// - GridLayoutGroup: equal cells filled row by row or column by column from any corner, as many
//   columns (or rows) as fit the rect or as the constraint fixes. A stored constraint count below 1
//   counts as 1, and a column count that comes out infinite or undefined (zero-size cells with no
//   spacing) counts as 1.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    class LayoutGroup : public UIBehaviour
    {
    public:
        RectOffset* m_Padding;
        int32_t m_ChildAlignment;  // a TextAnchor, 0 (upper left) to 8 (lower right)
        RectTransform* m_Rect;
        Vector2 m_TotalMinSize;
        Vector2 m_TotalPreferredSize;
        Vector2 m_TotalFlexibleSize;
        managed::ListObject* m_RectChildren;  // List<RectTransform>
    };

    class LinearLayoutGroup : public LayoutGroup
    {
    public:
        float m_Spacing;
        bool m_ChildForceExpandWidth;
        bool m_ChildForceExpandHeight;
        bool m_ChildControlWidth;
        bool m_ChildControlHeight;
    };
    class HorizontalLayoutGroup : public LinearLayoutGroup
    {
    };
    class VerticalLayoutGroup : public LinearLayoutGroup
    {
    };

    enum class GridCorner : int32_t
    {
        UpperLeft = 0,
        UpperRight = 1,
        LowerLeft = 2,
        LowerRight = 3,
    };
    enum class GridAxis : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
    };
    enum class GridConstraint : int32_t
    {
        Flexible = 0,
        FixedColumnCount = 1,
        FixedRowCount = 2,
    };
    class GridLayoutGroup : public LayoutGroup
    {
    public:
        GridCorner m_StartCorner;
        GridAxis m_StartAxis;
        Vector2 m_CellSize;
        Vector2 m_Spacing;
        GridConstraint m_Constraint;
        int32_t m_ConstraintCount;
    };

    // The minimum, preferred and flexible size of a child along an axis.
    struct ChildSizes
    {
        float min;
        float preferred;
        float flexible;
    };

    // ---- LayoutGroup ----
    void LayoutGroup_ctor(LayoutGroup* self);
    RectOffset* LayoutGroup_get_padding(LayoutGroup* self);  // a new zero offset when missing
    void LayoutGroup_set_padding(LayoutGroup* self, RectOffset* value);  // the same object marks nothing
    int32_t LayoutGroup_get_childAlignment(LayoutGroup* self);
    void LayoutGroup_set_childAlignment(LayoutGroup* self, int32_t value);
    RectTransform* LayoutGroup_get_rectTransform(LayoutGroup* self);
    managed::ListObject* LayoutGroup_get_rectChildren(LayoutGroup* self);
    // The child collection.
    void LayoutGroup_CalculateLayoutInputHorizontal(LayoutGroup* self);
    // Axis 0 or 1; another raises System.IndexOutOfRangeException.
    float LayoutGroup_GetTotalMinSize(LayoutGroup* self, int32_t axis);
    float LayoutGroup_GetTotalPreferredSize(LayoutGroup* self, int32_t axis);
    float LayoutGroup_GetTotalFlexibleSize(LayoutGroup* self, int32_t axis);
    void LayoutGroup_SetLayoutInputForAxis(LayoutGroup* self, float totalMin, float totalPreferred, float totalFlexible, int32_t axis);
    // 0, 0.5 or 1: left, centre, right on axis 0; upper, middle, lower otherwise.
    float LayoutGroup_GetAlignmentOnAxis(LayoutGroup* self, int32_t axis);
    // The position along the axis of contents needing requiredSpace (padding excluded).
    float LayoutGroup_GetStartOffset(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding);
    // Nothing for a null or destroyed child; the three-value form keeps the child's size delta.
    void LayoutGroup_SetChildAlongAxis(LayoutGroup* self, RectTransform* child, int32_t axis, float position);
    void LayoutGroup_SetChildAlongAxis(LayoutGroup* self, RectTransform* child, int32_t axis, float position, float size);
    bool LayoutGroup_get_isRootLayoutGroup(LayoutGroup* self);
    void LayoutGroup_SetDirty(LayoutGroup* self);

    // ---- LinearLayoutGroup ----
    void LinearLayoutGroup_ctor(LinearLayoutGroup* self);
    float LinearLayoutGroup_get_spacing(LinearLayoutGroup* self);
    void LinearLayoutGroup_set_spacing(LinearLayoutGroup* self, float value);
    bool LinearLayoutGroup_get_childForceExpandWidth(LinearLayoutGroup* self);
    void LinearLayoutGroup_set_childForceExpandWidth(LinearLayoutGroup* self, bool value);
    bool LinearLayoutGroup_get_childForceExpandHeight(LinearLayoutGroup* self);
    void LinearLayoutGroup_set_childForceExpandHeight(LinearLayoutGroup* self, bool value);
    bool LinearLayoutGroup_get_childControlWidth(LinearLayoutGroup* self);
    void LinearLayoutGroup_set_childControlWidth(LinearLayoutGroup* self, bool value);
    bool LinearLayoutGroup_get_childControlHeight(LinearLayoutGroup* self);
    void LinearLayoutGroup_set_childControlHeight(LinearLayoutGroup* self, bool value);
    void LinearLayoutGroup_CalcAlongAxis(LinearLayoutGroup* self, int32_t axis, bool isVertical);
    void LinearLayoutGroup_SetChildrenAlongAxis(LinearLayoutGroup* self, int32_t axis, bool isVertical);
    ChildSizes LinearLayoutGroup_GetChildSizes(RectTransform* child, int32_t axis, bool controlSize, bool childForceExpand);

    // ---- GridLayoutGroup ----
    void GridLayoutGroup_ctor(GridLayoutGroup* self);
    GridCorner GridLayoutGroup_get_startCorner(GridLayoutGroup* self);
    void GridLayoutGroup_set_startCorner(GridLayoutGroup* self, GridCorner value);
    GridAxis GridLayoutGroup_get_startAxis(GridLayoutGroup* self);
    void GridLayoutGroup_set_startAxis(GridLayoutGroup* self, GridAxis value);
    Vector2 GridLayoutGroup_get_cellSize(GridLayoutGroup* self);
    void GridLayoutGroup_set_cellSize(GridLayoutGroup* self, Vector2 value);
    Vector2 GridLayoutGroup_get_spacing(GridLayoutGroup* self);
    void GridLayoutGroup_set_spacing(GridLayoutGroup* self, Vector2 value);
    GridConstraint GridLayoutGroup_get_constraint(GridLayoutGroup* self);
    void GridLayoutGroup_set_constraint(GridLayoutGroup* self, GridConstraint value);
    int32_t GridLayoutGroup_get_constraintCount(GridLayoutGroup* self);
    void GridLayoutGroup_set_constraintCount(GridLayoutGroup* self, int32_t value);  // keeps at least 1
    void GridLayoutGroup_CalculateLayoutInputHorizontal(GridLayoutGroup* self);
    void GridLayoutGroup_CalculateLayoutInputVertical(GridLayoutGroup* self);
    void GridLayoutGroup_SetCellsAlongAxis(GridLayoutGroup* self, int32_t axis);

    managed::Class* LayoutGroupClass();
    managed::Class* HorizontalLayoutGroupClass();
    managed::Class* VerticalLayoutGroupClass();
    managed::Class* GridLayoutGroupClass();
}

void DeclareUILayoutGroups(managed::Image* image);
