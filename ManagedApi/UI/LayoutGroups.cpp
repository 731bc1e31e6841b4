/*
 * Arranges the children of a rect transform in a row, a column or a grid, and reports the group's
 * own sizes to the layout above it. The horizontal input pass collects the children that take
 * part; the other passes reuse that list. The input passes store totals per axis, and the linear
 * groups read them back when they place children, so the input of an axis has to come before its
 * placement. Setters and change callbacks move nothing themselves; they go through
 * LayoutGroup_SetDirty, which asks for a rebuild. DeclareUILayoutGroups must run before a group is
 * constructed, because the constructor needs the list class it creates.
 */
#include "ManagedApi/UI/LayoutGroups.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/SetPropertyUtility.h"
#include "ManagedApi/UI/UICollections.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_LayoutGroupClass = nullptr;
        managed::Class* g_HorizontalGroupClass = nullptr;
        managed::Class* g_VerticalGroupClass = nullptr;
        managed::Class* g_GridGroupClass = nullptr;
        // The managed list type of RectTransform, built in DeclareUILayoutGroups. The child list
        // of each group is allocated from it.
        managed::Class* g_RectTransformList = nullptr;

        // Returns a reference, so that LayoutGroup_SetLayoutInputForAxis can write a single
        // component. An axis other than 0 means y here, which is why the public functions check
        // the axis first.
        float& OnAxis(Vector2& value, int32_t axis) { return axis == 0 ? value.x : value.y; }
        float OnAxis(const Vector2& value, int32_t axis) { return axis == 0 ? value.x : value.y; }
        float RectSizeOnAxis(RectTransform* rect, int32_t axis)
        {
            // Reads the resulting rect and not sizeDelta, which is relative to the anchors and
            // differs from the real size when they are apart.
            const Rect area = RectTransform_get_rect(rect);
            return axis == 0 ? area.width : area.height;
        }
        // The children the last horizontal input pass collected.
        int32_t GroupChildCount(LayoutGroup* self) { return self->m_RectChildren != nullptr ? self->m_RectChildren->m_Size : 0; }
        // The index must be below GroupChildCount. A child can have been destroyed since it was
        // collected, so the code that moves children tests them with Alive.
        RectTransform* GroupChild(LayoutGroup* self, int32_t index) { return ListItem<RectTransform*>(self->m_RectChildren, index); }

        // The clamps of the managed math: the lower bound first, so an empty range gives its top.
        int32_t GroupClampInt(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }
        float GroupClamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }
        // The factor is held to 0 to 1, so the result does not go past either end: from 50 to 100
        // at 0.5 it is 75, and at 1.7 it is 100.
        float GroupLerp(float a, float b, float t) { return a + (b - a) * GroupClamp(t, 0.0f, 1.0f); }

        // Raises a managed exception for a bad axis. Without it, OnAxis would silently treat an
        // axis of 2 as the vertical one.
        void RequireAxis(int32_t axis)
        {
            if (axis != 0 && axis != 1)
                managed::RaiseByName("System", "IndexOutOfRangeException", "A layout axis is 0 (horizontal) or 1 (vertical).");
        }

        // The group's property setter: a different value is taken and marks the layout.
        template <class T>
        void SetGroupProperty(LayoutGroup* self, T& field, T value)
        {
            if (SetPropertyUtility_SetStruct(field, value))
                LayoutGroup_SetDirty(self);
        }

        // A coroutine that suspends once before it marks, so the mark falls outside the layout
        // rebuild that was running when LayoutGroup_SetDirty started it.
        managed::Iterator GroupDelayedSetDirty(RectTransform* rect)
        {
            co_yield nullptr;
            LayoutRebuilder_MarkLayoutForRebuild(rect);
        }

        void GroupOnEnable(LayoutGroup* self)
        {
            UIBehaviour_Hook(self);
            // The children were not arranged by this group while it was disabled, so a rebuild is
            // requested to take them over.
            LayoutGroup_SetDirty(self);
        }
        void GroupOnDisable(LayoutGroup* self)
        {
            // Marks the rect directly, because LayoutGroup_SetDirty does nothing for a group that
            // is not active, and a group being disabled may already count as such.
            LayoutRebuilder_MarkLayoutForRebuild(LayoutGroup_get_rectTransform(self));
            UIBehaviour_Hook(self);
        }
        void GroupOnRectTransformDimensionsChange(LayoutGroup* self)
        {
            UIBehaviour_Hook(self);
            // A nested group is given its size by the group above it, whose layout already covers
            // it. Marking here as well would request another rebuild for sizes the layout itself
            // hands out.
            if (LayoutGroup_get_isRootLayoutGroup(self))
                LayoutGroup_SetDirty(self);
        }

        // The layout element values of a group: its totals; priority 0.
        float GroupMinWidth(LayoutGroup* self) { return self->m_TotalMinSize.x; }
        float GroupPreferredWidth(LayoutGroup* self) { return self->m_TotalPreferredSize.x; }
        float GroupFlexibleWidth(LayoutGroup* self) { return self->m_TotalFlexibleSize.x; }
        float GroupMinHeight(LayoutGroup* self) { return self->m_TotalMinSize.y; }
        float GroupPreferredHeight(LayoutGroup* self) { return self->m_TotalPreferredSize.y; }
        float GroupFlexibleHeight(LayoutGroup* self) { return self->m_TotalFlexibleSize.y; }
        int32_t GroupLayoutPriority(LayoutGroup*) { return 0; }

        // The managed SetProperty instances the derived groups' code uses.
        template <class T>
        void GroupSetPropertyOf(LayoutGroup* self, T& field, T value)
        {
            SetGroupProperty(self, field, value);
        }
        // The counterpart of GroupSetPropertyOf for object references, which are compared and
        // stored through SetPropertyUtility_SetClass.
        void GroupSetPropertyReference(LayoutGroup* self, managed::Object*& field, managed::Object* value)
        {
            if (SetPropertyUtility_SetClass(field, value))
                LayoutGroup_SetDirty(self);
        }

        // The sum of both sides on the axis. With 10 on the left and 20 on the right this gives 30
        // for axis 0, while PaddingStart gives 10.
        int32_t PaddingAlongAxis(LayoutGroup* self, int32_t axis)
        {
            RectOffset* padding = LayoutGroup_get_padding(self);
            return axis == 0 ? RectOffset_get_horizontal(padding) : RectOffset_get_vertical(padding);
        }
        // The leading side alone, left or top, which is where the first child begins when there is
        // nothing to align.
        int32_t PaddingStart(LayoutGroup* self, int32_t axis)
        {
            RectOffset* padding = LayoutGroup_get_padding(self);
            return axis == 0 ? RectOffset_get_left(padding) : RectOffset_get_top(padding);
        }

        // The four layout operations of a linear group of one orientation.
        template <bool Vertical>
        void LinearInputHorizontal(LinearLayoutGroup* self)
        {
            // The child list has to be refilled before CalcAlongAxis reads it. The remaining three
            // operations rely on this list and do not collect again.
            LayoutGroup_CalculateLayoutInputHorizontal(self);
            LinearLayoutGroup_CalcAlongAxis(self, 0, Vertical);
        }
        template <bool Vertical>
        void LinearInputVertical(LinearLayoutGroup* self)
        {
            // The axis is fixed to 1, while Vertical tells the calculation whether that is the
            // direction in which the children are stacked.
            LinearLayoutGroup_CalcAlongAxis(self, 1, Vertical);
        }
        template <bool Vertical>
        void LinearSetHorizontal(LinearLayoutGroup* self)
        {
            // Uses the totals LinearInputHorizontal stored for axis 0, so it has to run after that
            // pass.
            LinearLayoutGroup_SetChildrenAlongAxis(self, 0, Vertical);
        }
        template <bool Vertical>
        void LinearSetVertical(LinearLayoutGroup* self)
        {
            LinearLayoutGroup_SetChildrenAlongAxis(self, 1, Vertical);
        }
        void HorizontalGroupConstruct(HorizontalLayoutGroup* self) { LinearLayoutGroup_ctor(self); }
        void VerticalGroupConstruct(VerticalLayoutGroup* self) { LinearLayoutGroup_ctor(self); }

        // The choice follows the axis and not the group's orientation: a vertical group looks at
        // m_ChildControlWidth when it handles widths.
        bool ControlsSize(LinearLayoutGroup* self, int32_t axis) { return axis == 0 ? self->m_ChildControlWidth : self->m_ChildControlHeight; }
        bool ForcesExpand(LinearLayoutGroup* self, int32_t axis) { return axis == 0 ? self->m_ChildForceExpandWidth : self->m_ChildForceExpandHeight; }

        // The constraint count as the grid uses it: the setter's rule (at least 1) holds for a
        // stored value too.
        int32_t GridCount(GridLayoutGroup* self) { return std::max(1, self->m_ConstraintCount); }
        // ceil(n / k - 0.001): the lines n cells fill at k a line.
        int32_t GridLines(int32_t cells, int32_t perLine) { return int32_t(std::ceil(float(cells) / float(perLine) - 0.001f)); }
        // The cells that fit a line of `space`: at least 1; a quotient that is infinite or undefined
        // (zero-size cells with no spacing) counts as 1, a larger one than an integer holds as the
        // largest integer.
        int32_t GridFit(float space, float spacing, float step)
        {
            // A line of n cells has n - 1 gaps, so one spacing is added before dividing by cell
            // plus spacing. For a space of 320, cells of 100 and spacing 10 this is 330.001 / 110,
            // which floors to 3. The small addend keeps an exact fit from losing a cell to
            // rounding.
            const float fit = std::floor((space + spacing + 0.001f) / step);
            // Has to come before the conversion below, since converting an infinite or undefined
            // float to an integer has no defined result in C++.
            if (!std::isfinite(fit))
                return 1;
            // As a float the largest int32_t rounds up to 2 to the power of 31, so the comparison
            // must include equality to catch the first value that does not convert.
            if (fit >= float(std::numeric_limits<int32_t>::max()))
                return std::numeric_limits<int32_t>::max();
            // A line too short for a single cell, or shorter than its padding, still holds one.
            return std::max(1, int32_t(fit));
        }
        // Returns the list as a plain managed object; the declaration below supplies the real list
        // type for the managed signature.
        managed::Object* GroupRectChildren(LayoutGroup* self) { return LayoutGroup_get_rectChildren(self); }
        void GridSetLayoutHorizontal(GridLayoutGroup* self) { GridLayoutGroup_SetCellsAlongAxis(self, 0); }
        void GridSetLayoutVertical(GridLayoutGroup* self) { GridLayoutGroup_SetCellsAlongAxis(self, 1); }
    }

    // This accessor and the three below return null until DeclareUILayoutGroups has run.
    managed::Class* LayoutGroupClass() { return g_LayoutGroupClass; }
    managed::Class* HorizontalLayoutGroupClass() { return g_HorizontalGroupClass; }
    managed::Class* VerticalLayoutGroupClass() { return g_VerticalGroupClass; }
    managed::Class* GridLayoutGroupClass() { return g_GridGroupClass; }

    // ---- LayoutGroup ----

    void LayoutGroup_ctor(LayoutGroup* self)
    {
        // Allocation and construction are separate steps, so the constructor call below is needed
        // to initialise the padding object.
        self->m_Padding = static_cast<RectOffset*>(managed::ObjectNew(managed::ClassOf<RectOffset>()));
        RectOffset_ctor(self->m_Padding);
        // Value 0 gives alignment 0 on both axes in LayoutGroup_GetAlignmentOnAxis, which means
        // the left and top edges.
        self->m_ChildAlignment = 0;
        self->m_Rect = nullptr;
        self->m_TotalMinSize = Vector2{0.0f, 0.0f};
        self->m_TotalPreferredSize = Vector2{0.0f, 0.0f};
        self->m_TotalFlexibleSize = Vector2{0.0f, 0.0f};
        self->m_RectChildren = static_cast<managed::ListObject*>(managed::ObjectNew(g_RectTransformList));
    }

    RectOffset* LayoutGroup_get_padding(LayoutGroup* self)
    {
        // Creates the padding on demand when the field is null and stores it, so later calls
        // return the same object. The padding helpers can therefore pass the result on without a
        // null test. Nothing is marked.
        if (self->m_Padding == nullptr)
        {
            self->m_Padding = static_cast<RectOffset*>(managed::ObjectNew(managed::ClassOf<RectOffset>()));
            RectOffset_ctor(self->m_Padding);
        }
        return self->m_Padding;
    }
    // Marks the layout when the padding object is replaced. The getter hands out the stored object
    // itself, so a change to one of its sides does not come through this setter.
    void LayoutGroup_set_padding(LayoutGroup* self, RectOffset* value)
    {
        if (SetPropertyUtility_SetClass(self->m_Padding, value))
            LayoutGroup_SetDirty(self);
    }
    int32_t LayoutGroup_get_childAlignment(LayoutGroup* self) { return self->m_ChildAlignment; }
    void LayoutGroup_set_childAlignment(LayoutGroup* self, int32_t value) { SetGroupProperty(self, self->m_ChildAlignment, value); }

    RectTransform* LayoutGroup_get_rectTransform(LayoutGroup* self)
    {
        // Looked up again when the cached transform is null or has been destroyed, and kept in
        // m_Rect for the following calls.
        if (!Alive(self->m_Rect))
            self->m_Rect = Component_GetComponent<RectTransform>(self);
        return self->m_Rect;
    }
    // Hands out the group's own list and not a copy. The next horizontal input pass clears and
    // refills it.
    managed::ListObject* LayoutGroup_get_rectChildren(LayoutGroup* self) { return self->m_RectChildren; }

    // Rebuilds the list of children to lay out: those with a rect transform that are active in the
    // hierarchy and not taken out by their ignorers. Derived groups call it first and then compute
    // their totals from the list.
    void LayoutGroup_CalculateLayoutInputHorizontal(LayoutGroup* self)
    {
        RequireReceiver(self);
        if (self->m_RectChildren == nullptr)
            self->m_RectChildren = static_cast<managed::ListObject*>(managed::ObjectNew(g_RectTransformList));
        // Cleared before the rect is checked, so a group without a live rect ends up with no
        // children instead of those of the previous pass.
        managed::ListClearRaw(self->m_RectChildren);
        RectTransform* rect = LayoutGroup_get_rectTransform(self);
        if (!Alive(rect))
            return;
        // One pooled list serves all children of the loop, which avoids an allocation per child on
        // every rebuild.
        managed::ListObject* ignorers = ListPool_Get(managed::ClassOf<Component>());
        managed::Object* ignorerType = managed::ClassGetSystemType(ILayoutIgnorerClass());
        const int32_t count = Transform_get_childCount(rect);
        for (int32_t i = 0; i < count; ++i)
        {
            // A child whose transform is not a RectTransform comes out of the cast as null and is
            // skipped.
            RectTransform* child = CastAs<RectTransform>(Transform_GetChild(rect, i));
            if (child == nullptr || !GameObject_get_activeInHierarchy(Component_get_gameObject(child)))
                continue;
            Component_GetComponents(child, ignorerType, ignorers);
            // Without an ignorer the child takes part. With ignorers, a single one that answers
            // false is enough to keep it: answers of true and false leave the child in, true and
            // true take it out.
            bool laidOut = ignorers->m_Size == 0;
            for (int32_t j = 0; j < ignorers->m_Size && !laidOut; ++j)
                laidOut = !ILayoutIgnorer_get_ignoreLayout(ListItem<Component*>(ignorers, j));
            // The raw add takes the address of the element, here the local pointer variable, not
            // the child itself.
            if (laidOut)
                managed::ListAddRaw(self->m_RectChildren, &child);
        }
        // Returned under the same element class it was requested with, so that it goes back to the
        // pool it came from. The continue above stays inside the loop and does not skip this.
        ListPool_Release(managed::ClassOf<Component>(), ignorers);
    }

    // Gives what the last input pass for this axis stored, or the constructor's zero before the
    // first one. Nothing is computed here.
    float LayoutGroup_GetTotalMinSize(LayoutGroup* self, int32_t axis)
    {
        RequireAxis(axis);
        return OnAxis(self->m_TotalMinSize, axis);
    }
    float LayoutGroup_GetTotalPreferredSize(LayoutGroup* self, int32_t axis)
    {
        RequireAxis(axis);
        return OnAxis(self->m_TotalPreferredSize, axis);
    }
    float LayoutGroup_GetTotalFlexibleSize(LayoutGroup* self, int32_t axis)
    {
        RequireAxis(axis);
        return OnAxis(self->m_TotalFlexibleSize, axis);
    }
    // Stores the result of an input pass for one axis and leaves the other axis alone. The layout
    // element getters and the linear placement read these values.
    void LayoutGroup_SetLayoutInputForAxis(LayoutGroup* self, float totalMin, float totalPreferred, float totalFlexible, int32_t axis)
    {
        RequireAxis(axis);
        OnAxis(self->m_TotalMinSize, axis) = totalMin;
        OnAxis(self->m_TotalPreferredSize, axis) = totalPreferred;
        OnAxis(self->m_TotalFlexibleSize, axis) = totalFlexible;
    }

    // The alignment numbers a grid of three by three, row by row. Value 5 gives 5 % 3 = 2, so 1.0
    // (right) horizontally, and 5 / 3 = 1, so 0.5 (middle) vertically.
    float LayoutGroup_GetAlignmentOnAxis(LayoutGroup* self, int32_t axis)
    {
        const int32_t alignment = self->m_ChildAlignment;
        return axis == 0 ? float(alignment % 3) * 0.5f : float(alignment / 3) * 0.5f;
    }

    // Returns where content of the given length starts, measured from the group's leading edge.
    // The length comes without padding, which is added here. For a width of 500, content of 300,
    // padding 10 left and 20 right and centre alignment, the surplus is 170 and the start is 10 +
    // 85 = 95. Content that is too long gives a negative surplus, so centred content sticks out on
    // both sides.
    float LayoutGroup_GetStartOffset(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding)
    {
        const float requiredSpace = requiredSpaceWithoutPadding + float(PaddingAlongAxis(self, axis));
        const float availableSpace = RectSizeOnAxis(LayoutGroup_get_rectTransform(self), axis);
        const float surplus = availableSpace - requiredSpace;
        return float(PaddingStart(self, axis)) + surplus * LayoutGroup_GetAlignmentOnAxis(self, axis);
    }

    void LayoutGroup_SetChildAlongAxis(LayoutGroup* self, RectTransform* child, int32_t axis, float position)
    {
        if (!Alive(child))
            return;
        // Keeps the child's size by passing its current sizeDelta as the size to set. The check
        // above is needed because sizeDelta is read from the child first.
        LayoutGroup_SetChildAlongAxis(self, child, axis, position, OnAxis(RectTransform_get_sizeDelta(child), axis));
    }
    void LayoutGroup_SetChildAlongAxis(LayoutGroup*, RectTransform* child, int32_t axis, float position, float size)
    {
        if (!Alive(child))
            return;
        // The position is an inset from the left or the top edge, so vertical positions grow
        // downwards.
        RectTransform_SetInsetAndSizeFromParentEdge(child, axis == 0 ? RectTransformEdge::Left : RectTransformEdge::Top, position, size);
    }

    // Looks at the direct parent alone: the group is a root when it has no parent or when that
    // parent carries no layout group component.
    bool LayoutGroup_get_isRootLayoutGroup(LayoutGroup* self)
    {
        Transform* parent = Transform_get_parent(Component_get_transform(self));
        if (!Alive(parent))
            return true;
        return !Alive(static_cast<Component*>(Component_GetComponent(parent, managed::ClassGetSystemType(ILayoutGroupClass()))));
    }

    // Requests a rebuild for the group's rect. An inactive group requests nothing; enabling it
    // marks the layout again.
    void LayoutGroup_SetDirty(LayoutGroup* self)
    {
        if (!UIBehaviour_IsActive(self))
            return;
        RectTransform* rect = LayoutGroup_get_rectTransform(self);
        // While the layout is being rebuilt the mark is not made on the spot but handed to a
        // coroutine, which makes it after the group's coroutines resume.
        if (!CanvasUpdateRegistry_IsRebuildingLayout())
            LayoutRebuilder_MarkLayoutForRebuild(rect);
        else
            (void)MonoBehaviour_StartCoroutine(self, GroupDelayedSetDirty(rect).Get());
    }

    // ---- LinearLayoutGroup ----

    void LinearLayoutGroup_ctor(LinearLayoutGroup* self)
    {
        // The base part comes first, since it creates the padding and the child list that the
        // linear code works with.
        LayoutGroup_ctor(self);
        self->m_Spacing = 0.0f;
        // By default the group both sizes its children and expands them on both axes, so in a new
        // group a child without a flexible size still takes a share of the spare room.
        self->m_ChildForceExpandWidth = true;
        self->m_ChildForceExpandHeight = true;
        self->m_ChildControlWidth = true;
        self->m_ChildControlHeight = true;
    }
    float LinearLayoutGroup_get_spacing(LinearLayoutGroup* self) { return self->m_Spacing; }
    void LinearLayoutGroup_set_spacing(LinearLayoutGroup* self, float value) { SetGroupProperty(self, self->m_Spacing, value); }
    bool LinearLayoutGroup_get_childForceExpandWidth(LinearLayoutGroup* self) { return self->m_ChildForceExpandWidth; }
    void LinearLayoutGroup_set_childForceExpandWidth(LinearLayoutGroup* self, bool value) { SetGroupProperty(self, self->m_ChildForceExpandWidth, value); }
    bool LinearLayoutGroup_get_childForceExpandHeight(LinearLayoutGroup* self) { return self->m_ChildForceExpandHeight; }
    void LinearLayoutGroup_set_childForceExpandHeight(LinearLayoutGroup* self, bool value) { SetGroupProperty(self, self->m_ChildForceExpandHeight, value); }
    bool LinearLayoutGroup_get_childControlWidth(LinearLayoutGroup* self) { return self->m_ChildControlWidth; }
    void LinearLayoutGroup_set_childControlWidth(LinearLayoutGroup* self, bool value) { SetGroupProperty(self, self->m_ChildControlWidth, value); }
    bool LinearLayoutGroup_get_childControlHeight(LinearLayoutGroup* self) { return self->m_ChildControlHeight; }
    void LinearLayoutGroup_set_childControlHeight(LinearLayoutGroup* self, bool value) { SetGroupProperty(self, self->m_ChildControlHeight, value); }

    // Gives the three sizes of a child as the group should see them. The calculation and the
    // placement both use it with the same flags, which keeps the totals in step with the sizes
    // later handed out.
    ChildSizes LinearLayoutGroup_GetChildSizes(RectTransform* child, int32_t axis, bool controlSize, bool childForceExpand)
    {
        ChildSizes sizes{};
        if (controlSize)
        {
            sizes.min = LayoutUtility_GetMinSize(child, axis);
            sizes.preferred = LayoutUtility_GetPreferredSize(child, axis);
            sizes.flexible = LayoutUtility_GetFlexibleSize(child, axis);
        }
        else
        {
            // A child whose size the group does not control has its current sizeDelta as minimum
            // and preferred size alike, so it neither shrinks nor grows.
            sizes.min = OnAxis(RectTransform_get_sizeDelta(child), axis);
            sizes.preferred = sizes.min;
            sizes.flexible = 0.0f;
        }
        // Forced expansion lifts the flexible size to at least 1 and does not lower a larger one:
        // 0 becomes 1, 3 stays 3.
        if (childForceExpand)
            sizes.flexible = std::max(sizes.flexible, 1.0f);
        return sizes;
    }

    // Computes the group's totals on one axis. Along the stacking direction the children add up;
    // across it the largest child decides.
    void LinearLayoutGroup_CalcAlongAxis(LinearLayoutGroup* self, int32_t axis, bool isVertical)
    {
        const float padding = float(PaddingAlongAxis(self, axis));
        const bool controlSize = ControlsSize(self, axis);
        const bool forceExpand = ForcesExpand(self, axis);
        // The totals for lengths begin with the padding, so a group without children reports just
        // that. The flexible total is a weight and not a length, so it starts at zero.
        float totalMin = padding;
        float totalPreferred = padding;
        float totalFlexible = 0.0f;
        // True when the axis runs across the stacking direction. For a vertical group, axis 0
        // gives false != true, so across, and axis 1 gives true != true, so along.
        const bool alongOtherAxis = (axis == 1) != isVertical;
        const int32_t count = GroupChildCount(self);
        for (int32_t i = 0; i < count; ++i)
        {
            const ChildSizes child = LinearLayoutGroup_GetChildSizes(GroupChild(self, i), axis, controlSize, forceExpand);
            if (alongOtherAxis)
            {
                // Padding is added to each child before comparing, as the running total already
                // contains it. Children 50 and 80 wide with padding 10 give 60 and 90, so 90.
                totalMin = std::max(child.min + padding, totalMin);
                totalPreferred = std::max(child.preferred + padding, totalPreferred);
                totalFlexible = std::max(child.flexible, totalFlexible);
            }
            else
            {
                // One spacing is added after every child, the last one included; the surplus one
                // is taken off after the loop. Three children of 50 with spacing 5 and padding 10
                // reach 175 and end at 170.
                totalMin += child.min + self->m_Spacing;
                totalPreferred += child.preferred + self->m_Spacing;
                totalFlexible += child.flexible;
            }
        }
        // With no children no spacing was added, so none may be removed.
        if (!alongOtherAxis && count > 0)
        {
            totalMin -= self->m_Spacing;
            totalPreferred -= self->m_Spacing;
        }
        // Keeps the preferred total from falling below the minimum when children report a
        // preferred size smaller than their minimum. The interpolation in the placement divides by
        // the difference of the two.
        totalPreferred = std::max(totalMin, totalPreferred);
        LayoutGroup_SetLayoutInputForAxis(self, totalMin, totalPreferred, totalFlexible, axis);
    }

    // Places the children on one axis. Across the stacking direction each child is fitted on its
    // own; along it the children share the room through two common factors and follow one another.
    void LinearLayoutGroup_SetChildrenAlongAxis(LinearLayoutGroup* self, int32_t axis, bool isVertical)
    {
        const float size = RectSizeOnAxis(LayoutGroup_get_rectTransform(self), axis);
        const bool controlSize = ControlsSize(self, axis);
        const bool forceExpand = ForcesExpand(self, axis);
        const float alignment = LayoutGroup_GetAlignmentOnAxis(self, axis);
        const float padding = float(PaddingAlongAxis(self, axis));
        const bool alongOtherAxis = (axis == 1) != isVertical;
        const int32_t count = GroupChildCount(self);
        // A controlled child fills its slot. Any other child keeps its size and is shifted inside
        // the slot by the alignment: a child of 40 in a slot of 100 moves by 30 when centred.
        auto place = [&](RectTransform* child, float position, float childSize) {
            if (controlSize)
                LayoutGroup_SetChildAlongAxis(self, child, axis, position, childSize);
            else
                LayoutGroup_SetChildAlongAxis(self, child, axis, position + (childSize - OnAxis(RectTransform_get_sizeDelta(child), axis)) * alignment);
        };
        if (alongOtherAxis)
        {
            const float innerSize = size - padding;
            for (int32_t i = 0; i < count; ++i)
            {
                RectTransform* child = GroupChild(self, i);
                const ChildSizes sizes = LinearLayoutGroup_GetChildSizes(child, axis, controlSize, forceExpand);
                // The child gets the inner size, limited by its minimum and, unless it is
                // flexible, its preferred size. In a group of 200 with padding 20 a child with
                // minimum 50 and preferred 100 gets 100, and 180 if flexible. A minimum of 190
                // wins over the room there is, and the child overflows.
                const float required = GroupClamp(innerSize, sizes.min, sizes.flexible > 0.0f ? size : sizes.preferred);
                // The offset is computed for each child, because their lengths across the stacking
                // direction differ.
                place(child, LayoutGroup_GetStartOffset(self, axis, required), required);
            }
            return;
        }
        // Read from the input pass of this axis, which must have run on the same child list for
        // the factors below to match the children.
        const float totalMin = LayoutGroup_GetTotalMinSize(self, axis);
        const float totalPreferred = LayoutGroup_GetTotalPreferredSize(self, axis);
        const float totalFlexible = LayoutGroup_GetTotalFlexibleSize(self, axis);
        float position = float(PaddingStart(self, axis));
        // If no child can take up the spare room, the whole run is aligned as one block. The
        // padding is subtracted because LayoutGroup_GetStartOffset adds it again.
        if (totalFlexible == 0.0f && size > totalPreferred)
            position = LayoutGroup_GetStartOffset(self, axis, totalPreferred - padding);
        // How far all children move from minimum to preferred size: totals of 100 and 200 in a
        // group of 150 give 0.5. Equal totals are handled apart to avoid a division by zero. A
        // group smaller than its minimum total gives 0, and the children overflow.
        const float minToPreferred = totalMin != totalPreferred ? GroupClamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f) : 0.0f;
        // The room left above the preferred total, per unit of flexible size. With size 300,
        // preferred total 200 and flexible total 4 each unit is worth 25, so a child with flexible
        // size 3 receives 75 more.
        const float flexibleMultiplier = size > totalPreferred && totalFlexible > 0.0f ? (size - totalPreferred) / totalFlexible : 0.0f;
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = GroupChild(self, i);
            const ChildSizes sizes = LinearLayoutGroup_GetChildSizes(child, axis, controlSize, forceExpand);
            const float childSize = GroupLerp(sizes.min, sizes.preferred, minToPreferred) + sizes.flexible * flexibleMultiplier;
            place(child, position, childSize);
            // Advances by the slot and not by the child's real size, so an uncontrolled child that
            // is smaller than its slot does not pull the next ones closer.
            position += childSize + self->m_Spacing;
        }
    }

    // ---- GridLayoutGroup ----

    void GridLayoutGroup_ctor(GridLayoutGroup* self)
    {
        LayoutGroup_ctor(self);
        self->m_StartCorner = GridCorner::UpperLeft;
        self->m_StartAxis = GridAxis::Horizontal;
        // Cells have a fixed size that does not depend on the children; the grid overwrites the
        // size of each child with it.
        self->m_CellSize = Vector2{100.0f, 100.0f};
        self->m_Spacing = Vector2{0.0f, 0.0f};
        self->m_Constraint = GridConstraint::Flexible;
        // Has no effect while the constraint is Flexible; it is used once a fixed row or column
        // count is chosen.
        self->m_ConstraintCount = 2;
    }
    GridCorner GridLayoutGroup_get_startCorner(GridLayoutGroup* self) { return self->m_StartCorner; }
    void GridLayoutGroup_set_startCorner(GridLayoutGroup* self, GridCorner value) { SetGroupProperty(self, self->m_StartCorner, value); }
    GridAxis GridLayoutGroup_get_startAxis(GridLayoutGroup* self) { return self->m_StartAxis; }
    void GridLayoutGroup_set_startAxis(GridLayoutGroup* self, GridAxis value) { SetGroupProperty(self, self->m_StartAxis, value); }
    Vector2 GridLayoutGroup_get_cellSize(GridLayoutGroup* self) { return self->m_CellSize; }
    void GridLayoutGroup_set_cellSize(GridLayoutGroup* self, Vector2 value) { SetGroupProperty(self, self->m_CellSize, value); }
    Vector2 GridLayoutGroup_get_spacing(GridLayoutGroup* self) { return self->m_Spacing; }
    void GridLayoutGroup_set_spacing(GridLayoutGroup* self, Vector2 value) { SetGroupProperty(self, self->m_Spacing, value); }
    GridConstraint GridLayoutGroup_get_constraint(GridLayoutGroup* self) { return self->m_Constraint; }
    void GridLayoutGroup_set_constraint(GridLayoutGroup* self, GridConstraint value) { SetGroupProperty(self, self->m_Constraint, value); }
    int32_t GridLayoutGroup_get_constraintCount(GridLayoutGroup* self) { return self->m_ConstraintCount; }
    // The limit is applied before the comparison, so setting 0 while 1 is stored counts as no
    // change and marks nothing.
    void GridLayoutGroup_set_constraintCount(GridLayoutGroup* self, int32_t value) { SetGroupProperty(self, self->m_ConstraintCount, std::max(1, value)); }

    void GridLayoutGroup_CalculateLayoutInputHorizontal(GridLayoutGroup* self)
    {
        // Fills the child list first, since the column count below depends on the number of
        // children.
        LayoutGroup_CalculateLayoutInputHorizontal(self);
        const int32_t n = GroupChildCount(self);
        // A flexible grid can shrink to a single column and prefers a roughly square shape: 10
        // children give ceil(3.16) = 4 columns. With a fixed count the minimum and preferred
        // columns are equal; 7 children in 3 fixed rows need 3 columns.
        int32_t minColumns = 1;
        int32_t preferredColumns = 1;
        if (self->m_Constraint == GridConstraint::FixedColumnCount)
            minColumns = preferredColumns = GridCount(self);
        else if (self->m_Constraint == GridConstraint::FixedRowCount)
            minColumns = preferredColumns = GridLines(n, GridCount(self));
        else
            preferredColumns = int32_t(std::ceil(std::sqrt(float(n))));
        const float padding = float(PaddingAlongAxis(self, 0));
        const float step = self->m_CellSize.x + self->m_Spacing.x;
        // Each column brings one spacing, so one is taken off again: 3 columns of 100 with spacing
        // 10 and padding 20 need 20 + 330 - 10 = 340. The flexible size is -1, a negative value
        // standing for one that is not set.
        LayoutGroup_SetLayoutInputForAxis(self, padding + step * float(minColumns) - self->m_Spacing.x,
                                          padding + step * float(preferredColumns) - self->m_Spacing.x, -1.0f, 0);
    }

    void GridLayoutGroup_CalculateLayoutInputVertical(GridLayoutGroup* self)
    {
        const int32_t n = GroupChildCount(self);
        int32_t rows = 0;
        if (self->m_Constraint == GridConstraint::FixedColumnCount)
            rows = GridLines(n, GridCount(self));
        else if (self->m_Constraint == GridConstraint::FixedRowCount)
            rows = GridCount(self);
        else
        {
            // A flexible grid derives its rows from the width the rect has now, so the horizontal
            // placement of the layout above should already have been applied. A width of 340 with
            // padding 20, cells of 100 and spacing 10 holds 3 columns, and 7 children then need 3
            // rows.
            const float width = RectTransform_get_rect(LayoutGroup_get_rectTransform(self)).width;
            const int32_t columns = GridFit(width - float(PaddingAlongAxis(self, 0)), self->m_Spacing.x, self->m_CellSize.x + self->m_Spacing.x);
            rows = int32_t(std::ceil(float(n) / float(columns)));
        }
        const float size = float(PaddingAlongAxis(self, 1)) + (self->m_CellSize.y + self->m_Spacing.y) * float(rows) - self->m_Spacing.y;
        // Minimum and preferred height are the same, as the number of rows is already settled.
        LayoutGroup_SetLayoutInputForAxis(self, size, size, -1.0f, 1);
    }

    // The horizontal pass sets just the anchors and the size of the children. The positions on
    // both axes wait for the vertical pass, because the arrangement can depend on the final width
    // and height together.
    void GridLayoutGroup_SetCellsAlongAxis(GridLayoutGroup* self, int32_t axis)
    {
        const int32_t n = GroupChildCount(self);
        if (axis == 0)
        {
            for (int32_t i = 0; i < n; ++i)
            {
                RectTransform* child = GroupChild(self, i);
                if (!Alive(child))
                    continue;
                // With both anchors in the parent's top left corner, sizeDelta is the real size,
                // so assigning the cell size sets width and height in one step.
                RectTransform_set_anchorMin(child, Vector2{0.0f, 1.0f});
                RectTransform_set_anchorMax(child, Vector2{0.0f, 1.0f});
                RectTransform_set_sizeDelta(child, self->m_CellSize);
            }
            return;
        }
        const Rect area = RectTransform_get_rect(LayoutGroup_get_rectTransform(self));
        const Vector2 cell = self->m_CellSize;
        const Vector2 spacing = self->m_Spacing;
        int32_t cellsX = 1;
        int32_t cellsY = 1;
        // A fixed count settles one direction and the number of children the other. A flexible
        // grid instead works out how many cells fit in each direction.
        if (self->m_Constraint == GridConstraint::FixedRowCount)
        {
            cellsY = GridCount(self);
            cellsX = GridLines(n, cellsY);
        }
        else if (self->m_Constraint == GridConstraint::FixedColumnCount)
        {
            cellsX = GridCount(self);
            cellsY = GridLines(n, cellsX);
        }
        else
        {
            // Stands for no limit when cell plus spacing is not positive: further cells then take
            // up no additional room, and a division by the step would be meaningless.
            constexpr int32_t kUnbounded = std::numeric_limits<int32_t>::max();
            cellsX = cell.x + spacing.x > 0.0f ? GridFit(area.width - float(PaddingAlongAxis(self, 0)), spacing.x, cell.x + spacing.x) : kUnbounded;
            cellsY = cell.y + spacing.y > 0.0f ? GridFit(area.height - float(PaddingAlongAxis(self, 1)), spacing.y, cell.y + spacing.y) : kUnbounded;
        }
        // The corner number holds two choices: the remainder by 2 picks left or right, the
        // quotient upper or lower. LowerRight is 3 and gives 1 for both.
        const int32_t cornerX = int32_t(self->m_StartCorner) % 2;
        const int32_t cornerY = int32_t(self->m_StartCorner) / 2;
        int32_t perLine = 0;
        int32_t usedX = 0;
        int32_t usedY = 0;
        // Children fill a line along the start axis before the next line begins, so perLine is the
        // number of cells in that direction. The used counts limit the block to cells that are
        // really taken: 7 children with room for 3 by 5 use 3 columns and 3 rows. Aligning by the
        // full capacity would shift the block.
        if (self->m_StartAxis == GridAxis::Horizontal)
        {
            perLine = cellsX;
            usedX = GroupClampInt(cellsX, 1, n);
            usedY = GroupClampInt(cellsY, 1, int32_t(std::ceil(float(n) / float(perLine))));
        }
        else
        {
            perLine = cellsY;
            usedY = GroupClampInt(cellsY, 1, n);
            usedX = GroupClampInt(cellsX, 1, int32_t(std::ceil(float(n) / float(perLine))));
        }
        // The extent of the used block without padding, which LayoutGroup_GetStartOffset adds
        // itself: 3 columns of 100 with spacing 10 are 320.
        const Vector2 required{float(usedX) * cell.x + float(usedX - 1) * spacing.x, float(usedY) * cell.y + float(usedY - 1) * spacing.y};
        const Vector2 start{LayoutGroup_GetStartOffset(self, 0, required.x), LayoutGroup_GetStartOffset(self, 1, required.y)};
        for (int32_t i = 0; i < n; ++i)
        {
            // Child 5 with 3 cells per line lands in column 2, row 1 when rows are filled first,
            // and in column 1, row 2 when columns are.
            int32_t column = self->m_StartAxis == GridAxis::Horizontal ? i % perLine : i / perLine;
            int32_t row = self->m_StartAxis == GridAxis::Horizontal ? i / perLine : i % perLine;
            // Starting from the right mirrors the column within the used block: with 3 used
            // columns, 0 becomes 2. The row below is mirrored likewise for the lower corners.
            if (cornerX == 1)
                column = usedX - 1 - column;
            if (cornerY == 1)
                row = usedY - 1 - row;
            RectTransform* child = GroupChild(self, i);
            // Both axes are written here, in the vertical pass. The size is passed again along
            // with the position, and children that are no longer alive are skipped inside the
            // call.
            LayoutGroup_SetChildAlongAxis(self, child, 0, start.x + (cell.x + spacing.x) * float(column), cell.x);
            LayoutGroup_SetChildAlongAxis(self, child, 1, start.y + (cell.y + spacing.y) * float(row), cell.y);
        }
    }
}

// Declares the groups from base to derived, as each declaration takes its parent's class pointer.
// The native functions are attached under the names by which managed code and the runtime look
// them up.
void DeclareUILayoutGroups(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    Class* textAnchor = ClassOf<TextAnchor>();
    Class* rectTransform = ClassOf<RectTransform>();
    // Has to exist before the group's fields are declared, since m_RectChildren and the type
    // returned by get_rectChildren use it.
    g_RectTransformList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &rectTransform, 1);
    // The return type for the abstract methods, which have no native function to derive a
    // signature from.
    const TypeRef voidType{GetCoreClass("System", "Void")};

    // ---- LayoutGroup ----
    auto group = DeclareClass<LayoutGroup>(image, ns, "LayoutGroup", ClassOf<UIBehaviour>(), kClassPublic | kClassAbstract);
    // Kept at once, because the linear and grid groups declared further down name it as their
    // parent.
    g_LayoutGroupClass = group.Get();
    group.Attribute(DisallowMultipleComponentClass()).Attribute(ExecuteInEditModeClass());
    group.Attribute(RequireComponentClass(), {AttributeArgument(rectTransform)});
    // A group plays both roles: as an element it reports sizes to the layout above, and as a group
    // it arranges its own children. LayoutGroup_get_isRootLayoutGroup searches for the second
    // interface.
    group.Implements(ILayoutElementClass()).Implements(ILayoutGroupClass());
    group.FieldOf("m_Padding", &LayoutGroup::m_Padding, TypeRef{ClassOf<RectOffset>()}, kFieldFamily).Attribute(serializeField);
    // Stored natively as an integer but declared with the TextAnchor type. The second attribute
    // lets data saved under the earlier field name still load.
    group.FieldOf("m_ChildAlignment", &LayoutGroup::m_ChildAlignment, TypeRef{textAnchor}, kFieldFamily)
        .Attribute(serializeField)
        .Attribute(formerly, {"m_Alignment"});
    group.FieldOf("m_Rect", &LayoutGroup::m_Rect, TypeRef{rectTransform}, kFieldPrivate | kFieldNotSerialized);
    // The totals and the child list are results of the input passes, so they are not saved and are
    // computed again by the next rebuild.
    group.Field("m_TotalMinSize", &LayoutGroup::m_TotalMinSize, kFieldPrivate | kFieldNotSerialized);
    group.Field("m_TotalPreferredSize", &LayoutGroup::m_TotalPreferredSize, kFieldPrivate | kFieldNotSerialized);
    group.Field("m_TotalFlexibleSize", &LayoutGroup::m_TotalFlexibleSize, kFieldPrivate | kFieldNotSerialized);
    group.FieldOf("m_RectChildren", &LayoutGroup::m_RectChildren, TypeRef{g_RectTransformList}, kFieldPrivate | kFieldNotSerialized);
    group.InstanceMethod<&LayoutGroup_get_padding>("get_padding");
    group.InstanceMethod<&LayoutGroup_set_padding>("set_padding");
    group.InstanceMethod<&LayoutGroup_get_childAlignment>("get_childAlignment");
    group.InstanceMethod<&LayoutGroup_set_childAlignment>("set_childAlignment");
    group.InstanceMethod<&LayoutGroup_get_rectTransform>("get_rectTransform");
    group.InstanceMethod<&GroupRectChildren>("get_rectChildren").Returns(g_RectTransformList);
    DeclareVirtual<&LayoutGroup_CalculateLayoutInputHorizontal>(group, "CalculateLayoutInputHorizontal");
    // Left to the concrete groups. The horizontal input above has a body because collecting the
    // children is common to all of them.
    group.AbstractMethod("CalculateLayoutInputVertical", {}, voidType);
    group.AbstractMethod("SetLayoutHorizontal", {}, voidType);
    group.AbstractMethod("SetLayoutVertical", {}, voidType);
    DeclareVirtual<&GroupMinWidth>(group, "get_minWidth");
    DeclareVirtual<&GroupPreferredWidth>(group, "get_preferredWidth");
    DeclareVirtual<&GroupFlexibleWidth>(group, "get_flexibleWidth");
    DeclareVirtual<&GroupMinHeight>(group, "get_minHeight");
    DeclareVirtual<&GroupPreferredHeight>(group, "get_preferredHeight");
    DeclareVirtual<&GroupFlexibleHeight>(group, "get_flexibleHeight");
    DeclareVirtual<&GroupLayoutPriority>(group, "get_layoutPriority");
    group.InstanceMethod<&LayoutGroup_GetTotalMinSize>("GetTotalMinSize");
    group.InstanceMethod<&LayoutGroup_GetTotalPreferredSize>("GetTotalPreferredSize");
    group.InstanceMethod<&LayoutGroup_GetTotalFlexibleSize>("GetTotalFlexibleSize");
    group.InstanceMethod<&LayoutGroup_SetLayoutInputForAxis>("SetLayoutInputForAxis");
    group.InstanceMethod<&LayoutGroup_GetAlignmentOnAxis>("GetAlignmentOnAxis");
    group.InstanceMethod<&LayoutGroup_GetStartOffset>("GetStartOffset");
    using PlaceKeep = void (*)(LayoutGroup*, RectTransform*, int32_t, float);
    using PlaceSized = void (*)(LayoutGroup*, RectTransform*, int32_t, float, float);
    // The casts select one of the two native overloads; both are declared under the same managed
    // name and differ in the size parameter.
    group.InstanceMethod<static_cast<PlaceKeep>(&LayoutGroup_SetChildAlongAxis)>("SetChildAlongAxis");
    group.InstanceMethod<static_cast<PlaceSized>(&LayoutGroup_SetChildAlongAxis)>("SetChildAlongAxis");
    group.InstanceMethod<&LayoutGroup_get_isRootLayoutGroup>("get_isRootLayoutGroup", kMethodPrivate);
    group.InstanceMethod<&LayoutGroup_SetDirty>("SetDirty");
    group.InstanceMethod<&GroupSetPropertyOf<bool>>("SetProperty");
    group.InstanceMethod<&GroupSetPropertyOf<int32_t>>("SetProperty");
    group.InstanceMethod<&GroupSetPropertyOf<float>>("SetProperty");
    group.InstanceMethod<&GroupSetPropertyOf<Vector2>>("SetProperty");
    // Covers reference types with a single generic method: the value parameter is declared with
    // the method's type parameter in place of the plain object type the native function takes.
    group.InstanceMethod<&GroupSetPropertyReference>("SetProperty").GenericParameters(1).Param(0, TypeRef{nullptr, true, 0, false}).Param(1, GenericParameter(0));
    DeclareVirtual<&GroupOnEnable>(group, "OnEnable");
    DeclareVirtual<&GroupOnDisable>(group, "OnDisable");
    DeclareVirtual<&GroupOnRectTransformDimensionsChange>(group, "OnRectTransformDimensionsChange");
    // Changes of the children and animated values only mark.
    DeclareVirtual<&LayoutGroup_SetDirty>(group, "OnDidApplyAnimationProperties");
    DeclareVirtual<&LayoutGroup_SetDirty>(group, "OnTransformChildrenChanged");

    // ---- LinearLayoutGroup and the horizontal and vertical groups ----
    auto linear = DeclareClass<LinearLayoutGroup>(image, ns, "LinearLayoutGroup", g_LayoutGroupClass, kClassPublic | kClassAbstract);
    linear.Field("m_Spacing", &LinearLayoutGroup::m_Spacing, kFieldFamily).Attribute(serializeField);
    linear.Field("m_ChildForceExpandWidth", &LinearLayoutGroup::m_ChildForceExpandWidth, kFieldFamily).Attribute(serializeField);
    linear.Field("m_ChildForceExpandHeight", &LinearLayoutGroup::m_ChildForceExpandHeight, kFieldFamily).Attribute(serializeField);
    linear.Field("m_ChildControlWidth", &LinearLayoutGroup::m_ChildControlWidth, kFieldFamily).Attribute(serializeField);
    linear.Field("m_ChildControlHeight", &LinearLayoutGroup::m_ChildControlHeight, kFieldFamily).Attribute(serializeField);
    linear.InstanceMethod<&LinearLayoutGroup_get_spacing>("get_spacing");
    linear.InstanceMethod<&LinearLayoutGroup_set_spacing>("set_spacing");
    linear.InstanceMethod<&LinearLayoutGroup_get_childForceExpandWidth>("get_childForceExpandWidth");
    linear.InstanceMethod<&LinearLayoutGroup_set_childForceExpandWidth>("set_childForceExpandWidth");
    linear.InstanceMethod<&LinearLayoutGroup_get_childForceExpandHeight>("get_childForceExpandHeight");
    linear.InstanceMethod<&LinearLayoutGroup_set_childForceExpandHeight>("set_childForceExpandHeight");
    linear.InstanceMethod<&LinearLayoutGroup_get_childControlWidth>("get_childControlWidth");
    linear.InstanceMethod<&LinearLayoutGroup_set_childControlWidth>("set_childControlWidth");
    linear.InstanceMethod<&LinearLayoutGroup_get_childControlHeight>("get_childControlHeight");
    linear.InstanceMethod<&LinearLayoutGroup_set_childControlHeight>("set_childControlHeight");
    linear.InstanceMethod<&LinearLayoutGroup_CalcAlongAxis>("CalcAlongAxis");
    linear.InstanceMethod<&LinearLayoutGroup_SetChildrenAlongAxis>("SetChildrenAlongAxis");

    auto horizontal = DeclareClass<HorizontalLayoutGroup>(image, ns, "HorizontalLayoutGroup", linear.Get());
    g_HorizontalGroupClass = horizontal.Get();
    // The native constructor runs the whole chain itself, from LinearLayoutGroup_ctor to
    // LayoutGroup_ctor.
    horizontal.InstanceMethod<&HorizontalGroupConstruct>(".ctor");
    // The template argument is what tells the two linear groups apart: false stacks the children
    // along axis 0, true along axis 1.
    DeclareVirtual<&LinearInputHorizontal<false>>(horizontal, "CalculateLayoutInputHorizontal");
    DeclareVirtual<&LinearInputVertical<false>>(horizontal, "CalculateLayoutInputVertical");
    DeclareVirtual<&LinearSetHorizontal<false>>(horizontal, "SetLayoutHorizontal");
    DeclareVirtual<&LinearSetVertical<false>>(horizontal, "SetLayoutVertical");

    auto vertical = DeclareClass<VerticalLayoutGroup>(image, ns, "VerticalLayoutGroup", linear.Get());
    g_VerticalGroupClass = vertical.Get();
    vertical.InstanceMethod<&VerticalGroupConstruct>(".ctor");
    DeclareVirtual<&LinearInputHorizontal<true>>(vertical, "CalculateLayoutInputHorizontal");
    DeclareVirtual<&LinearInputVertical<true>>(vertical, "CalculateLayoutInputVertical");
    DeclareVirtual<&LinearSetHorizontal<true>>(vertical, "SetLayoutHorizontal");
    DeclareVirtual<&LinearSetVertical<true>>(vertical, "SetLayoutVertical");

    // ---- GridLayoutGroup ----
    auto grid = DeclareClass<GridLayoutGroup>(image, ns, "GridLayoutGroup", g_LayoutGroupClass);
    // Stored before the three nested enums, which take it as their declaring class.
    g_GridGroupClass = grid.Get();
    auto corner = DeclareEnum<GridCorner>(image, ns, "Corner", kClassNestedPublic | kClassSealed, g_GridGroupClass);
    // The order fixes the numbers that GridLayoutGroup_SetCellsAlongAxis splits into a horizontal
    // and a vertical part, so it must not be rearranged.
    const char* corners[] = {"UpperLeft", "UpperRight", "LowerLeft", "LowerRight"};
    for (int32_t i = 0; i < 4; ++i)
        corner.Constant(corners[i], GridCorner(i), corner.Get());
    auto startAxis = DeclareEnum<GridAxis>(image, ns, "Axis", kClassNestedPublic | kClassSealed, g_GridGroupClass);
    startAxis.Constant("Horizontal", GridAxis::Horizontal, startAxis.Get());
    startAxis.Constant("Vertical", GridAxis::Vertical, startAxis.Get());
    auto constraint = DeclareEnum<GridConstraint>(image, ns, "Constraint", kClassNestedPublic | kClassSealed, g_GridGroupClass);
    // Paired by index with the values of GridConstraint, so names and values have to keep the same
    // order.
    const char* constraints[] = {"Flexible", "FixedColumnCount", "FixedRowCount"};
    for (int32_t i = 0; i < 3; ++i)
        constraint.Constant(constraints[i], GridConstraint(i), constraint.Get());
    grid.Field("m_StartCorner", &GridLayoutGroup::m_StartCorner, kFieldFamily).Attribute(serializeField);
    grid.Field("m_StartAxis", &GridLayoutGroup::m_StartAxis, kFieldFamily).Attribute(serializeField);
    grid.Field("m_CellSize", &GridLayoutGroup::m_CellSize, kFieldFamily).Attribute(serializeField);
    grid.Field("m_Spacing", &GridLayoutGroup::m_Spacing, kFieldFamily).Attribute(serializeField);
    grid.Field("m_Constraint", &GridLayoutGroup::m_Constraint, kFieldFamily).Attribute(serializeField);
    // Loading saved data fills the field without going through the setter, which is why the layout
    // code reads it through GridCount.
    grid.Field("m_ConstraintCount", &GridLayoutGroup::m_ConstraintCount, kFieldFamily).Attribute(serializeField);
    grid.InstanceMethod<&GridLayoutGroup_ctor>(".ctor");
    grid.InstanceMethod<&GridLayoutGroup_get_startCorner>("get_startCorner");
    grid.InstanceMethod<&GridLayoutGroup_set_startCorner>("set_startCorner");
    grid.InstanceMethod<&GridLayoutGroup_get_startAxis>("get_startAxis");
    grid.InstanceMethod<&GridLayoutGroup_set_startAxis>("set_startAxis");
    grid.InstanceMethod<&GridLayoutGroup_get_cellSize>("get_cellSize");
    grid.InstanceMethod<&GridLayoutGroup_set_cellSize>("set_cellSize");
    grid.InstanceMethod<&GridLayoutGroup_get_spacing>("get_spacing");
    grid.InstanceMethod<&GridLayoutGroup_set_spacing>("set_spacing");
    grid.InstanceMethod<&GridLayoutGroup_get_constraint>("get_constraint");
    grid.InstanceMethod<&GridLayoutGroup_set_constraint>("set_constraint");
    grid.InstanceMethod<&GridLayoutGroup_get_constraintCount>("get_constraintCount");
    grid.InstanceMethod<&GridLayoutGroup_set_constraintCount>("set_constraintCount");
    DeclareVirtual<&GridLayoutGroup_CalculateLayoutInputHorizontal>(grid, "CalculateLayoutInputHorizontal");
    DeclareVirtual<&GridLayoutGroup_CalculateLayoutInputVertical>(grid, "CalculateLayoutInputVertical");
    // The managed passes take no argument, so small wrappers supply the axis to the shared
    // function, which is also declared under its own name below.
    DeclareVirtual<&GridSetLayoutHorizontal>(grid, "SetLayoutHorizontal");
    DeclareVirtual<&GridSetLayoutVertical>(grid, "SetLayoutVertical");
    grid.InstanceMethod<&GridLayoutGroup_SetCellsAlongAxis>("SetCellsAlongAxis", kMethodPrivate);
}
