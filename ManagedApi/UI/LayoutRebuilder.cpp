/*
 * Runs layout passes over a tree of rect transforms, queues them per layout root, and answers size
 * queries from a rect transform's layout elements. Marking climbs from the changed rect transform
 * to its layout root, takes a pooled rebuilder, and offers it to the canvas update registry. The
 * rebuild then walks the tree four times, input before control and horizontal before vertical, and
 * completion returns the rebuilder to the pool. Size queries walk no tree and use no rebuilder;
 * they share only the lent component lists and the contract handles. Those handles and the pool
 * are filled by the declaration function at the end, which must run before anything else here is
 * called.
 */
#include "ManagedApi/UI/LayoutRebuilder.h"

#include <algorithm>
#include <limits>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "ManagedApi/UI/UICollections.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_LayoutElement = nullptr;
        managed::Class* g_LayoutController = nullptr;
        managed::Class* g_LayoutGroup = nullptr;
        managed::Class* g_LayoutSelfController = nullptr;
        managed::Class* g_LayoutIgnorer = nullptr;
        managed::Class* g_Rebuilder = nullptr;
        managed::Class* g_Selector = nullptr;  // Func<ILayoutElement, float>

        managed::Method* g_CalculateHorizontal = nullptr;
        managed::Method* g_CalculateVertical = nullptr;
        // Indexed by the integer value of LayoutElementValue.
        managed::Method* g_ElementValues[6] = {};
        managed::Method* g_LayoutPriority = nullptr;
        managed::Method* g_SetHorizontal = nullptr;
        managed::Method* g_SetVertical = nullptr;
        managed::Method* g_IgnoreLayout = nullptr;

        // Created once during declaration. The managed static field of the same name is declared
        // over this variable's address, so both sides see one pool.
        ObjectPool* s_Rebuilders = nullptr;  // ObjectPool<LayoutRebuilder>

        // The text form's prefix.
        constexpr const char* kRebuilderText = "Layout rebuild of ";

        // A component list lent by the shared pool for the scope (given back on every exit).
        class LentComponents
        {
        public:
            LentComponents() : m_List(ListPool_Get(managed::ClassOf<Component>())) {}
            ~LentComponents() { ListPool_Release(managed::ClassOf<Component>(), m_List); }
            // Not copyable, because a second owner would release the same list to the pool again.
            LentComponents(const LentComponents&) = delete;
            LentComponents& operator=(const LentComponents&) = delete;
            managed::ListObject* list() const { return m_List; }
            int32_t Count() const { return m_List->m_Size; }
            // The index must lie between 0 and Count() - 1, and the result is valid only while the
            // list is on loan.
            Component* At(int32_t i) const { return m_List->m_Items->Elements<Component*>()[i]; }

        private:
            managed::ListObject* m_List;
        };

        // Fills the list with the rect transform's components implementing the contract.
        void LayoutComponentsOf(Component* owner, managed::Class* contract, const LentComponents& components)
        {
            Component_GetComponents(owner, managed::ClassGetSystemType(contract), components.list());
        }

        // This is not the negation of IsInactiveBehaviour: a component that is no Behaviour fails
        // both tests. Marking uses this strict test, so such a component never makes a layout
        // root, while the passes and size queries use the other and keep it.
        bool IsActiveBehaviour(Component* component)
        {
            return component != nullptr && managed::ObjectIsInstanceOf(component, managed::ClassOf<Behaviour>()) &&
                   Behaviour_get_isActiveAndEnabled(static_cast<Behaviour*>(component));
        }
        // Counts against a component: a behaviour that is not active and enabled (other components stay).
        bool IsInactiveBehaviour(Component* component)
        {
            return component != nullptr && managed::ObjectIsInstanceOf(component, managed::ClassOf<Behaviour>()) &&
                   !Behaviour_get_isActiveAndEnabled(static_cast<Behaviour*>(component));
        }

        // Removes every behaviour that is not active and enabled, keeping the others' order.
        void StripDisabledBehaviours(const LentComponents& components)
        {
            // Compacts in place: with A enabled, B disabled and C enabled, C moves to slot 1, slot
            // 2 is nulled and the size drops from 3 to 2. The write index never passes the read
            // index, so no unread entry is overwritten.
            managed::ListObject* list = components.list();
            // An empty list leaves the pointer null, which is harmless because neither loop then
            // runs.
            Component** items = list->m_Size > 0 ? list->m_Items->Elements<Component*>() : nullptr;
            int32_t kept = 0;
            for (int32_t i = 0; i < list->m_Size; ++i)
                if (!IsInactiveBehaviour(items[i]))
                    items[kept++] = items[i];
            // The vacated tail is nulled so the pooled list's array holds no references to
            // components beyond its size.
            for (int32_t i = kept; i < list->m_Size; ++i)
                items[i] = nullptr;
            if (kept != list->m_Size)
            {
                list->m_Size = kept;
                // Size and version are edited directly, so the version is raised by hand as a
                // managed list does on removal; enumerators rely on it to notice a change.
                ++list->m_Version;
            }
        }

        RectTransform* AsRectTransform(Transform* transform) { return CastAs<RectTransform>(transform); }
        // The game object is asked for only when the component itself is alive, so the order of
        // the two tests matters.
        bool Gone(Component* component) { return !Alive(component) || !Alive(Component_get_gameObject(component)); }

        // The rect transform carries a layout controller that is an active, enabled behaviour.
        bool HasActiveController(RectTransform* rect, const LentComponents& components)
        {
            // Overwrites the caller's lent list, so the caller must be finished with its earlier
            // contents.
            LayoutComponentsOf(rect, g_LayoutController, components);
            for (int32_t i = 0; i < components.Count(); ++i)
                if (IsActiveBehaviour(components.At(i)))
                    return true;
            return false;
        }

        // The identity the registry's queue keys rebuilders by.
        bool SameRoot(managed::Object* element, int32_t hash)
        {
            // The queue can hold other kinds of canvas element, so the class is checked before the
            // cast reads the hash field. Matching goes by the cached hash, as in
            // LayoutRebuilder_Equals, and not by comparing root pointers.
            return element != nullptr && managed::ObjectGetClass(element) == g_Rebuilder &&
                   static_cast<LayoutRebuilder*>(element)->m_CachedHashFromTransform == hash;
        }
        // The registry's sets compare elements as references; a rebuilder equals every other of its
        // root, so the layout queue is searched for one before a new one is offered.
        bool RootQueued(int32_t hash)
        {
            // The scan is linear in the number of queued elements and runs for every mark that
            // reaches a live root.
            IndexedSet* queue = CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue;
            const int32_t count = IndexedSet_get_Count(queue);
            for (int32_t i = 0; i < count; ++i)
                if (SameRoot(IndexedSet_get_Item(queue, i), hash))
                    return true;
            return false;
        }

        void RebuilderInitialize(LayoutRebuilder* self, RectTransform* controller)
        {
            // Rebuilders are reused, so both fields must be set together here. The hash is cached
            // so that hashing and equality never touch the transform and stay stable if it is
            // destroyed while the rebuilder waits in the queue.
            self->m_ToRebuild = controller;
            // A null root (a forced rebuild of nothing) has hash 0 and rebuilds nothing.
            self->m_CachedHashFromTransform = controller != nullptr ? Object_GetHashCode(controller) : 0;
        }
        void RebuilderClear(LayoutRebuilder* self)
        {
            // Dropping the reference keeps an idle rebuilder in the pool from holding on to its
            // last rect transform.
            self->m_ToRebuild = nullptr;
            self->m_CachedHashFromTransform = 0;
        }
        // A receiverless twin of RebuilderClear, which is declared as an instance method; the
        // pool's release delegate is built on this one with a null target.
        void ClearOnRelease(LayoutRebuilder* self) { RebuilderClear(self); }
        // Nothing to set up, since RebuilderInitialize fills both fields after the rebuilder
        // leaves the pool.
        void RebuilderConstruct(LayoutRebuilder*) {}
        void RebuilderGraphicUpdateComplete(LayoutRebuilder*) {}

        void MarkLayoutRootForRebuild(RectTransform* controller)
        {
            if (!Alive(controller))
                return;
            // The rebuilder is taken before the duplicate check because the check needs the hash
            // that initialising it computes.
            auto* rebuilder = static_cast<LayoutRebuilder*>(ObjectPool_Get(s_Rebuilders));
            RebuilderInitialize(rebuilder, controller);
            // The rebuilder goes back to the pool when its root is already queued or the registry
            // declines it; otherwise it stays out until LayoutRebuilder_LayoutComplete. Marking
            // one root twice therefore queues the first rebuilder, while the second finds the same
            // hash and is released without the registry being asked.
            if (RootQueued(rebuilder->m_CachedHashFromTransform) || !CanvasUpdateRegistry_TryRegisterCanvasElementForLayoutRebuild(rebuilder))
                ObjectPool_Release(s_Rebuilders, rebuilder);
        }

        using ComponentAction = void (*)(managed::Object*);

        // The input pass: children first, then the rect transform's own active elements. A subtree
        // under an object that neither reports sizes nor lays out children is not visited.
        void PerformLayoutCalculation(RectTransform* rect, ComponentAction action)
        {
            // Ends the recursion as well as guarding the root: a child that yields no live rect
            // transform is skipped with its whole subtree, and a forced rebuild of null stops
            // here.
            if (!Alive(rect))
                return;
            // Each level of the recursion keeps its own list, because the elements found here are
            // used only after the children have been visited. A tree five levels deep can hold
            // five lent lists at once.
            LentComponents components;
            LayoutComponentsOf(rect, g_LayoutElement, components);
            StripDisabledBehaviours(components);
            // The group lookup does not test whether the group is enabled. An object whose only
            // layout component is a disabled group therefore still has its children visited,
            // though it runs no action of its own.
            if (components.Count() == 0 && !Alive(Component_GetComponent(rect, managed::ClassGetSystemType(g_LayoutGroup))))
                return;
            const int32_t children = Transform_get_childCount(rect);
            for (int32_t i = 0; i < children; ++i)
                PerformLayoutCalculation(AsRectTransform(Transform_GetChild(rect, i)), action);
            // Runs after the children so that an element can build its sizes from values its
            // children have already computed.
            for (int32_t i = 0; i < components.Count(); ++i)
                action(components.At(i));
        }

        // The control pass: the rect transform's own active controllers (self-controllers first, so
        // an object sizes itself before it lays out its children), then its children.
        void PerformLayoutControl(RectTransform* rect, ComponentAction action)
        {
            if (!Alive(rect))
                return;
            LentComponents components;
            LayoutComponentsOf(rect, g_LayoutController, components);
            StripDisabledBehaviours(components);
            // An object without a remaining controller ends the descent, so controllers further
            // down are not run from this root. This matches marking, where the climb also stops at
            // the first parent without an active group.
            if (components.Count() == 0)
                return;
            // Two sweeps over one list give the order: for a group followed by a self-controller,
            // the first sweep runs the self-controller and the second the group, whatever the
            // component order on the object.
            for (int32_t i = 0; i < components.Count(); ++i)
                if (managed::ObjectIsInstanceOf(components.At(i), g_LayoutSelfController))
                    action(components.At(i));
            for (int32_t i = 0; i < components.Count(); ++i)
                if (!managed::ObjectIsInstanceOf(components.At(i), g_LayoutSelfController))
                    action(components.At(i));
            // The children come last because the controllers above may have just set the sizes
            // that the children's own controllers work from.
            const int32_t children = Transform_get_childCount(rect);
            for (int32_t i = 0; i < children; ++i)
                PerformLayoutControl(AsRectTransform(Transform_GetChild(rect, i)), action);
        }

        // The class's handler of the engine's request to reapply driven properties.
        void ReapplyDrivenProperties(RectTransform* driven) { LayoutRebuilder_MarkLayoutForRebuild(driven); }

        // Picks one value from the active elements by priority. Take priority 1 with value -1,
        // then priority 0 with 50, then priority 0 with 80: the first is unset and skipped without
        // claiming its priority, the second gives 50, and the tie raises it to 80. A further
        // element of priority 1 with value 30 would then win despite being smaller.
        template <class Select>
        float LayoutProperty(RectTransform* rect, Select select, float defaultValue, managed::Object** source)
        {
            // Cleared before any return, so the caller never reads a stale element.
            if (source != nullptr)
                *source = nullptr;
            if (!Alive(rect))
                return 0.0f;
            float value = defaultValue;
            // Starting at the lowest integer lets an element with an ordinary priority, even a
            // negative one, replace the default value, however large that default is.
            int32_t bestPriority = std::numeric_limits<int32_t>::min();
            LentComponents components;
            LayoutComponentsOf(rect, g_LayoutElement, components);
            for (int32_t i = 0; i < components.Count(); ++i)
            {
                Component* element = components.At(i);
                if (IsInactiveBehaviour(element))
                    continue;
                const int32_t priority = ILayoutElement_get_layoutPriority(element);
                // Tested before the selector runs, so a script's getter is not called for an
                // element that could no longer win.
                if (priority < bestPriority)
                    continue;
                const float candidate = select(element);
                // Must come before the priority is recorded; otherwise an unset value at high
                // priority would shut out set values at lower ones.
                if (candidate < 0.0f)
                    continue;
                if (priority > bestPriority)
                {
                    value = candidate;
                    bestPriority = priority;
                }
                else if (candidate > value)
                    value = candidate;
                else
                    continue;
                // Reached only when this element supplied the value. On a tie with an equal value
                // the earlier element stays the source.
                if (source != nullptr)
                    *source = element;
            }
            return value;
        }

        float SelectWith(managed::Delegate* property, managed::Object* element)
        {
            // Checked per element, so a null selector raises only when an active element of
            // sufficient priority is reached; a rect transform without one still returns the
            // default.
            if (property == nullptr)
                managed::RaiseNullReference("The layout property selector is null.");
            void* args[] = {element};
            managed::Object* exception = nullptr;
            managed::Object* result = managed::DelegateInvoke(property, args, &exception);
            // The invocation reports a script's exception through the out parameter, so it has to
            // be raised again here before the result is read.
            if (exception != nullptr)
                managed::RaiseException(exception);
            // The delegate's float comes back boxed and must be unboxed; a null result counts as
            // 0, which is a set value and not an unset one.
            return result != nullptr ? *static_cast<float*>(managed::ObjectUnbox(result)) : 0.0f;
        }

        // The static class LayoutUtility.
        class LayoutUtilityClass : public managed::Object
        {
        };
    }

    managed::Class* ILayoutElementClass() { return g_LayoutElement; }
    managed::Class* ILayoutControllerClass() { return g_LayoutController; }
    managed::Class* ILayoutGroupClass() { return g_LayoutGroup; }
    managed::Class* ILayoutSelfControllerClass() { return g_LayoutSelfController; }
    managed::Class* ILayoutIgnorerClass() { return g_LayoutIgnorer; }

    void ILayoutElement_CalculateLayoutInputHorizontal(managed::Object* element) { CallVirtual<void>(g_CalculateHorizontal, element); }
    void ILayoutElement_CalculateLayoutInputVertical(managed::Object* element) { CallVirtual<void>(g_CalculateVertical, element); }
    float ILayoutElement_Get(managed::Object* element, LayoutElementValue value) { return CallVirtual<float>(g_ElementValues[int32_t(value)], element); }
    int32_t ILayoutElement_get_layoutPriority(managed::Object* element) { return CallVirtual<int32_t>(g_LayoutPriority, element); }
    void ILayoutController_SetLayoutHorizontal(managed::Object* controller) { CallVirtual<void>(g_SetHorizontal, controller); }
    void ILayoutController_SetLayoutVertical(managed::Object* controller) { CallVirtual<void>(g_SetVertical, controller); }
    bool ILayoutIgnorer_get_ignoreLayout(managed::Object* ignorer) { return CallVirtual<bool>(g_IgnoreLayout, ignorer); }

    // Suppose R lies under A, A under B and B under C, where A and B carry active groups and C
    // does not. The climb moves the root to A, then to B, and stops at C, so B is queued. An
    // active group above C would not be found, because the chain must be unbroken.
    void LayoutRebuilder_MarkLayoutForRebuild(RectTransform* rect)
    {
        if (Gone(rect))
            return;
        // One list serves every parent on the way up and the final controller check; each fill
        // replaces the previous contents.
        LentComponents components;
        RectTransform* layoutRoot = rect;
        for (RectTransform* parent = AsRectTransform(Transform_get_parent(layoutRoot)); !Gone(parent);
             parent = AsRectTransform(Transform_get_parent(parent)))
        {
            LayoutComponentsOf(parent, g_LayoutGroup, components);
            bool activeGroup = false;
            for (int32_t i = 0; i < components.Count() && !activeGroup; ++i)
                activeGroup = IsActiveBehaviour(components.At(i));
            if (!activeGroup)
                break;
            layoutRoot = parent;
        }
        // Once the climb has moved, the root is known to carry an active group, which is itself a
        // controller. Only when the root is still the starting rect transform must a controller be
        // looked for, and without one there is nothing to rebuild.
        if (layoutRoot == rect && !HasActiveController(layoutRoot, components))
            return;
        MarkLayoutRootForRebuild(layoutRoot);
    }

    // Uses the given rect transform as it is, with no climb to a higher root, and bypasses the
    // queue. A rebuilder already queued for the same root stays there and runs later as well.
    void LayoutRebuilder_ForceRebuildLayoutImmediate(RectTransform* layoutRoot)
    {
        auto* rebuilder = static_cast<LayoutRebuilder*>(ObjectPool_Get(s_Rebuilders));
        RebuilderInitialize(rebuilder, layoutRoot);
        LayoutRebuilder_Rebuild(rebuilder, CanvasUpdate::Layout);
        // The registry never saw this rebuilder, so it is released here and not through
        // LayoutRebuilder_LayoutComplete.
        ObjectPool_Release(s_Rebuilders, rebuilder);
    }

    void LayoutRebuilder_Rebuild(LayoutRebuilder* self, CanvasUpdate executing)
    {
        RequireReceiver(self);
        if (executing != CanvasUpdate::Layout)
            return;
        // The order of the four passes is essential: controllers use sizes gathered by the input
        // pass before them, and the vertical input pass runs after widths are set, so a height may
        // depend on the final width, as with wrapped text.
        PerformLayoutCalculation(self->m_ToRebuild, &ILayoutElement_CalculateLayoutInputHorizontal);
        PerformLayoutControl(self->m_ToRebuild, &ILayoutController_SetLayoutHorizontal);
        PerformLayoutCalculation(self->m_ToRebuild, &ILayoutElement_CalculateLayoutInputVertical);
        PerformLayoutControl(self->m_ToRebuild, &ILayoutController_SetLayoutVertical);
    }

    // Release clears the root and hash and makes the object available for the next mark, so the
    // caller must not use the rebuilder afterwards.
    void LayoutRebuilder_LayoutComplete(LayoutRebuilder* self) { ObjectPool_Release(s_Rebuilders, self); }
    // Also true for a cleared rebuilder, whose root is null.
    bool LayoutRebuilder_IsDestroyed(LayoutRebuilder* self) { return !Alive(self->m_ToRebuild); }
    Transform* LayoutRebuilder_get_transform(LayoutRebuilder* self) { return self->m_ToRebuild; }
    int32_t LayoutRebuilder_GetHashCode(LayoutRebuilder* self) { return self->m_CachedHashFromTransform; }
    // Equality and GetHashCode read the same cached field, so equal rebuilders always have equal
    // hashes.
    bool LayoutRebuilder_Equals(LayoutRebuilder* self, managed::Object* other)
    {
        return other != nullptr && managed::ObjectIsInstanceOf(other, g_Rebuilder) &&
               static_cast<LayoutRebuilder*>(other)->m_CachedHashFromTransform == self->m_CachedHashFromTransform;
    }
    managed::String* LayoutRebuilder_ToString(LayoutRebuilder* self)
    {
        // The liveness test comes first so that a null or destroyed root is never asked for its
        // text; it gives "Layout rebuild of null".
        const std::string text = std::string(kRebuilderText) + (Alive(self->m_ToRebuild) ? ObjectText(self->m_ToRebuild) : "null");
        return managed::StringNew(text.c_str());
    }
    int32_t LayoutRebuilder_PoolCountAll() { return ObjectPool_get_countAll(s_Rebuilders); }
    int32_t LayoutRebuilder_PoolCountInactive() { return ObjectPool_get_countInactive(s_Rebuilders); }

    float LayoutUtility_GetMinSize(RectTransform* rect, int32_t axis) { return axis == 0 ? LayoutUtility_GetMinWidth(rect) : LayoutUtility_GetMinHeight(rect); }
    float LayoutUtility_GetPreferredSize(RectTransform* rect, int32_t axis)
    {
        return axis == 0 ? LayoutUtility_GetPreferredWidth(rect) : LayoutUtility_GetPreferredHeight(rect);
    }
    float LayoutUtility_GetFlexibleSize(RectTransform* rect, int32_t axis)
    {
        return axis == 0 ? LayoutUtility_GetFlexibleWidth(rect) : LayoutUtility_GetFlexibleHeight(rect);
    }
    float LayoutUtility_GetMinWidth(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutElementValue::MinWidth, 0.0f); }
    float LayoutUtility_GetPreferredWidth(RectTransform* rect)
    {
        // The two values are resolved separately and may come from different elements. With a
        // minimum of 100 and a preferred width of 60 the result is 100; if neither is set it is 0.
        return std::max(LayoutUtility_GetLayoutProperty(rect, LayoutElementValue::MinWidth, 0.0f),
                        LayoutUtility_GetLayoutProperty(rect, LayoutElementValue::PreferredWidth, 0.0f));
    }
    float LayoutUtility_GetFlexibleWidth(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutElementValue::FlexibleWidth, 0.0f); }
    float LayoutUtility_GetMinHeight(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutElementValue::MinHeight, 0.0f); }
    float LayoutUtility_GetPreferredHeight(RectTransform* rect)
    {
        return std::max(LayoutUtility_GetLayoutProperty(rect, LayoutElementValue::MinHeight, 0.0f),
                        LayoutUtility_GetLayoutProperty(rect, LayoutElementValue::PreferredHeight, 0.0f));
    }
    float LayoutUtility_GetFlexibleHeight(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutElementValue::FlexibleHeight, 0.0f); }

    float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutElementValue value, float defaultValue, managed::Object** source)
    {
        return LayoutProperty(rect, [value](managed::Object* element) { return ILayoutElement_Get(element, value); }, defaultValue, source);
    }
    // The source is passed by reference to match the by-ref parameter declared for managed
    // callers, and it is always written, with null when no element supplied the value.
    float LayoutUtility_GetLayoutProperty(RectTransform* rect, managed::Delegate* property, float defaultValue, managed::Object*& source)
    {
        return LayoutProperty(rect, [property](managed::Object* element) { return SelectWith(property, element); }, defaultValue, &source);
    }
    float LayoutUtility_GetLayoutProperty(RectTransform* rect, managed::Delegate* property, float defaultValue)
    {
        return LayoutProperty(rect, [property](managed::Object* element) { return SelectWith(property, element); }, defaultValue, nullptr);
    }
}

// The order of declaration matters: the interface classes stored first are used by the
// declarations, delegates and parameter types that follow.
void DeclareUILayoutRebuilder(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    const TypeRef voidType{GetCoreClass("System", "Void")};
    const TypeRef single{ClassOf<float>()};

    auto element = DeclareInterface(image, ns, "ILayoutElement");
    g_LayoutElement = element.Get();
    g_CalculateHorizontal = element.AbstractMethod("CalculateLayoutInputHorizontal", {}, voidType).Get();
    g_CalculateVertical = element.AbstractMethod("CalculateLayoutInputVertical", {}, voidType).Get();
    // The names must stay in the order of LayoutElementValue, because the loop index becomes the
    // enum value used for lookup: get_minHeight is at 3, as MinHeight is. Reordering one without
    // the other would silently return the wrong size.
    const char* values[] = {"get_minWidth", "get_preferredWidth", "get_flexibleWidth", "get_minHeight", "get_preferredHeight", "get_flexibleHeight"};
    for (int32_t i = 0; i < 6; ++i)
        g_ElementValues[i] = element.AbstractMethod(values[i], {}, single).Get();
    g_LayoutPriority = element.AbstractMethod("get_layoutPriority", {}, TypeRef{ClassOf<int32_t>()}).Get();

    auto controller = DeclareInterface(image, ns, "ILayoutController");
    g_LayoutController = controller.Get();
    g_SetHorizontal = controller.AbstractMethod("SetLayoutHorizontal", {}, voidType).Get();
    g_SetVertical = controller.AbstractMethod("SetLayoutVertical", {}, voidType).Get();
    // The group and self-controller contracts add no methods of their own. They serve as markers
    // that the passes and the climb test for, while the calls go through the ILayoutController
    // methods.
    g_LayoutGroup = DeclareInterface(image, ns, "ILayoutGroup").Implements(g_LayoutController).Get();
    g_LayoutSelfController = DeclareInterface(image, ns, "ILayoutSelfController").Implements(g_LayoutController).Get();
    auto ignorer = DeclareInterface(image, ns, "ILayoutIgnorer");
    g_LayoutIgnorer = ignorer.Get();
    g_IgnoreLayout = ignorer.AbstractMethod("get_ignoreLayout", {}, TypeRef{ClassOf<bool>()}).Get();

    auto rebuilder = DeclareClass<LayoutRebuilder>(image, ns, "LayoutRebuilder", nullptr, kClassPublic);
    g_Rebuilder = rebuilder.Get();
    rebuilder.Implements(ICanvasElementClass());
    rebuilder.Field("m_ToRebuild", &LayoutRebuilder::m_ToRebuild, kFieldPrivate);
    rebuilder.Field("m_CachedHashFromTransform", &LayoutRebuilder::m_CachedHashFromTransform, kFieldPrivate);
    rebuilder.InstanceMethod<&RebuilderConstruct>(".ctor");
    rebuilder.InstanceMethod<&RebuilderInitialize>("Initialize", kMethodPrivate);
    rebuilder.InstanceMethod<&RebuilderClear>("Clear", kMethodPrivate);
    rebuilder.Method<&LayoutRebuilder_MarkLayoutForRebuild>("MarkLayoutForRebuild");
    rebuilder.Method<&LayoutRebuilder_ForceRebuildLayoutImmediate>("ForceRebuildLayoutImmediate");
    rebuilder.Method<&MarkLayoutRootForRebuild>("MarkLayoutRootForRebuild", kMethodPrivate);
    DeclareVirtual<&LayoutRebuilder_Rebuild>(rebuilder, "Rebuild");
    DeclareVirtual<&LayoutRebuilder_get_transform>(rebuilder, "get_transform");
    DeclareVirtual<&LayoutRebuilder_LayoutComplete>(rebuilder, "LayoutComplete");
    DeclareVirtual<&RebuilderGraphicUpdateComplete>(rebuilder, "GraphicUpdateComplete");
    DeclareVirtual<&LayoutRebuilder_IsDestroyed>(rebuilder, "IsDestroyed");
    DeclareVirtual<&LayoutRebuilder_GetHashCode>(rebuilder, "GetHashCode");
    DeclareVirtual<&LayoutRebuilder_Equals>(rebuilder, "Equals");
    DeclareVirtual<&LayoutRebuilder_ToString>(rebuilder, "ToString");
    Method* reapply = rebuilder.Method<&ReapplyDrivenProperties>("ReapplyDrivenProperties", kMethodPrivate).Get();
    Method* clear = rebuilder.Method<&ClearOnRelease>("<s_Rebuilders>m__0", kMethodPrivate).Get();

    // The class's initialisation: the pool, whose release clears a rebuilder, and the reapply handler.
    Delegate* release = DelegateNew(ClassInflate(Events::VeltoAction1Definition(), &g_Rebuilder, 1), nullptr, clear);
    s_Rebuilders = ObjectPool_New(g_Rebuilder, nullptr, release);
    // The field's type is read from the pool object itself, so the pool has to exist before the
    // field is declared.
    rebuilder.StaticFieldOf("s_Rebuilders", &s_Rebuilders, TypeRef{ObjectGetClass(s_Rebuilders)}, kFieldPrivate);
    // Subscribed after the pool is created, since the handler marks a rect transform and marking
    // takes a rebuilder from that pool.
    RectTransform_add_reapplyDrivenProperties(DelegateNew(RectTransform_ReapplyDrivenPropertiesClass(), nullptr, reapply));

    Class* selectorArguments[] = {g_LayoutElement, ClassOf<float>()};
    g_Selector = ClassInflate(GetCoreClass("System", "Func`2"), selectorArguments, 2);
    // Abstract and sealed together are how the runtime's metadata expresses a static class.
    auto utility = DeclareClass<LayoutUtilityClass>(image, ns, "LayoutUtility", nullptr, kClassPublic | kClassAbstract | kClassSealed);
    utility.Method<&LayoutUtility_GetMinSize>("GetMinSize");
    utility.Method<&LayoutUtility_GetPreferredSize>("GetPreferredSize");
    utility.Method<&LayoutUtility_GetFlexibleSize>("GetFlexibleSize");
    utility.Method<&LayoutUtility_GetMinWidth>("GetMinWidth");
    utility.Method<&LayoutUtility_GetPreferredWidth>("GetPreferredWidth");
    utility.Method<&LayoutUtility_GetFlexibleWidth>("GetFlexibleWidth");
    utility.Method<&LayoutUtility_GetMinHeight>("GetMinHeight");
    utility.Method<&LayoutUtility_GetPreferredHeight>("GetPreferredHeight");
    utility.Method<&LayoutUtility_GetFlexibleHeight>("GetFlexibleHeight");
    using WithSource = float (*)(RectTransform*, Delegate*, float, managed::Object*&);
    using WithoutSource = float (*)(RectTransform*, Delegate*, float);
    // The cast selects one overload of the shared name. The native signature says only Delegate
    // and Object, so parameters 1 and 3 are given their exact managed types: the selector and a
    // by-ref ILayoutElement.
    utility.Method<static_cast<WithSource>(&LayoutUtility_GetLayoutProperty)>("GetLayoutProperty")
        .Param(1, g_Selector)
        .Param(3, ByRef(g_LayoutElement));
    // Only the two selector overloads are declared to managed code; the one taking a
    // LayoutElementValue remains native.
    utility.Method<static_cast<WithoutSource>(&LayoutUtility_GetLayoutProperty)>("GetLayoutProperty").Param(1, g_Selector);
}
