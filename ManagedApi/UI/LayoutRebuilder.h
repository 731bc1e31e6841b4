#pragma once
// The layout machinery's contracts and the two pieces that run them, in "VeltoEngine.UI.dll":
// - ILayoutElement (the two input passes, minimum, preferred and flexible width and height, a
//   priority; a negative size means "not set"), ILayoutController (the two control passes),
//   ILayoutGroup and ILayoutSelfController (controllers that drive their children or their own rect
//   transform) and ILayoutIgnorer (a child its parent group leaves out).
// - LayoutRebuilder: marking a rect transform finds the root of the layout the change affects (the
//   top of an unbroken chain of parents carrying an active layout group, or the rect transform itself
//   when it carries an active controller) and queues one rebuilder per root with the canvas update
//   registry; at the layout stage it runs the horizontal input pass (children first), the
//   horizontal control pass (parents first, self-controllers before groups), then the same two
//   vertically. Two rebuilders of one root are equal, so a root is rebuilt once a frame however
//   often it is marked; rebuilders come from one pool and go back to it after the pass.
// - LayoutUtility: a rect transform's minimum, preferred or flexible size along an axis from all
//   its active layout elements: the highest priority that sets a value wins, ties go to the larger
//   value; the preferred size is never below the minimum.
#include <cstdint>

#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    managed::Class* ILayoutElementClass();
    managed::Class* ILayoutControllerClass();
    managed::Class* ILayoutGroupClass();
    managed::Class* ILayoutSelfControllerClass();
    managed::Class* ILayoutIgnorerClass();

    // The contracts' operations on any implementation (a script's override runs through the
    // runtime; its exception is raised on).
    enum class LayoutElementValue : int32_t
    {
        MinWidth = 0,
        PreferredWidth = 1,
        FlexibleWidth = 2,
        MinHeight = 3,
        PreferredHeight = 4,
        FlexibleHeight = 5,
    };
    void ILayoutElement_CalculateLayoutInputHorizontal(managed::Object* element);
    void ILayoutElement_CalculateLayoutInputVertical(managed::Object* element);
    float ILayoutElement_Get(managed::Object* element, LayoutElementValue value);
    int32_t ILayoutElement_get_layoutPriority(managed::Object* element);
    void ILayoutController_SetLayoutHorizontal(managed::Object* controller);
    void ILayoutController_SetLayoutVertical(managed::Object* controller);
    bool ILayoutIgnorer_get_ignoreLayout(managed::Object* ignorer);

    class LayoutRebuilder : public managed::Object
    {
    public:
        RectTransform* m_ToRebuild;
        int32_t m_CachedHashFromTransform;
    };

    // Queues a rebuild of the layout root above (or at) the rect transform; nothing for a null or
    // destroyed rect transform or game object, or when no layout controls it.
    void LayoutRebuilder_MarkLayoutForRebuild(RectTransform* rect);
    // Runs the layout stage on the rect transform as root, at once.
    void LayoutRebuilder_ForceRebuildLayoutImmediate(RectTransform* layoutRoot);
    // The canvas element: only the layout stage does anything.
    void LayoutRebuilder_Rebuild(LayoutRebuilder* self, CanvasUpdate executing);
    void LayoutRebuilder_LayoutComplete(LayoutRebuilder* self);
    bool LayoutRebuilder_IsDestroyed(LayoutRebuilder* self);
    Transform* LayoutRebuilder_get_transform(LayoutRebuilder* self);
    int32_t LayoutRebuilder_GetHashCode(LayoutRebuilder* self);
    bool LayoutRebuilder_Equals(LayoutRebuilder* self, managed::Object* other);
    managed::String* LayoutRebuilder_ToString(LayoutRebuilder* self);
    // The rebuilders the pool made and the ones idle in it.
    int32_t LayoutRebuilder_PoolCountAll();
    int32_t LayoutRebuilder_PoolCountInactive();

    // Axis 0 is horizontal; any other value counts as vertical.
    float LayoutUtility_GetMinSize(RectTransform* rect, int32_t axis);
    float LayoutUtility_GetPreferredSize(RectTransform* rect, int32_t axis);
    float LayoutUtility_GetFlexibleSize(RectTransform* rect, int32_t axis);
    float LayoutUtility_GetMinWidth(RectTransform* rect);
    float LayoutUtility_GetPreferredWidth(RectTransform* rect);
    float LayoutUtility_GetFlexibleWidth(RectTransform* rect);
    float LayoutUtility_GetMinHeight(RectTransform* rect);
    float LayoutUtility_GetPreferredHeight(RectTransform* rect);
    float LayoutUtility_GetFlexibleHeight(RectTransform* rect);
    // The value of one property (0 for a null or destroyed rect transform, defaultValue when no
    // active element sets it); source receives the element that supplied it, null when none did.
    float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutElementValue value, float defaultValue, managed::Object** source = nullptr);
    // The same through a selector (a Func<ILayoutElement, float>).
    float LayoutUtility_GetLayoutProperty(RectTransform* rect, managed::Delegate* property, float defaultValue, managed::Object*& source);
    float LayoutUtility_GetLayoutProperty(RectTransform* rect, managed::Delegate* property, float defaultValue);
}

void DeclareUILayoutRebuilder(managed::Image* image);
