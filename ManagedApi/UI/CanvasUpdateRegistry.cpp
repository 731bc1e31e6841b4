/*
 * Drives the per-frame UI rebuild and registers its types with the managed runtime. Elements enter
 * a layout or a graphic queue through static registration calls, and the first use of the registry
 * hooks it to the canvases' will-render event. Each event then cleans both queues, sorts and
 * rebuilds layout, culls the clippers and rebuilds graphics. Two flags on the registry mark which
 * pass is running, and registration and unregistration consult them. The declaration function at
 * the end must run first, since it fills the class and method handles that the rest of the code
 * allocates and dispatches through.
 */
#include "ManagedApi/UI/CanvasUpdateRegistry.h"

#include <algorithm>
#include <string>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Null until DeclareUICanvasUpdateRegistry stores them. The interface wrappers, the two
        // lazy instance getters and the delegates read them, so none of those can run before the
        // declaration.
        managed::Class* g_CanvasElement = nullptr;
        managed::Class* g_Clipper = nullptr;
        managed::Class* g_Registry = nullptr;
        managed::Class* g_ClipperRegistry = nullptr;
        managed::Method* g_ElementRebuild = nullptr;
        managed::Method* g_ElementTransform = nullptr;
        managed::Method* g_ElementLayoutComplete = nullptr;
        managed::Method* g_ElementGraphicComplete = nullptr;
        managed::Method* g_ElementIsDestroyed = nullptr;
        managed::Method* g_PerformClipping = nullptr;
        managed::Method* g_PerformUpdate = nullptr;
        managed::Method* g_SortLayoutList = nullptr;
        managed::Class* g_SortComparison = nullptr;  // Comparison<ICanvasElement>

        // These back managed static fields: the declaration hands out their addresses, so native
        // code and managed code see the same instances and the same sort delegate.
        CanvasUpdateRegistry* s_RegistryInstance = nullptr;
        managed::Delegate* s_SortLayoutFunction = nullptr;
        ClipperRegistry* s_ClipperInstance = nullptr;

        // The error of a refused registration or unregistration, naming the element.
        void LogRefused(const char* format, managed::Object* element)
        {
            // One-element object array, because the message takes its {0} from the argument list.
            managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 1);
            args->Elements<managed::Object*>()[0] = element;
            Debug_LogErrorFormat(managed::StringNew(format), args);
        }
        constexpr const char* kGraphicRegistrationRefused = "Trying to add {0} for graphic rebuild while we are already inside a graphic rebuild loop. This is not supported.";
        constexpr const char* kUnregistrationRefused = "Trying to remove {0} from rebuild list while we are already inside a rebuild loop. This is not supported.";

        // Runs one call of an element; its exception is logged with the element's transform (fetched
        // again by its position in the queue) as the context, and the update goes on.
        template <class Call>
        void Guarded(IndexedSet* queue, int32_t index, Call call)
        {
            // Only a managed exception is absorbed here; any other C++ exception passes through
            // and ends the update.
            try
            {
                call();
            }
            catch (const managed::Raised& raised)
            {
                Transform* context = nullptr;
                try
                {
                    // The getter may belong to a script and throw in turn. That second exception
                    // is dropped and the first one is still logged, just without a context.
                    context = ICanvasElement_get_transform(IndexedSet_get_Item(queue, index));
                }
                catch (const managed::Raised&)
                {
                    context = nullptr;
                }
                Debug_LogExceptionContext(raised.GetException(), context);
            }
        }

        // Rebuilds every element of the queue in the stage, re-reading the count each step (elements
        // queued meanwhile are visited).
        void RebuildStage(IndexedSet* queue, CanvasUpdate stage)
        {
            // One call covers one stage for the whole queue, so every element finishes a stage
            // before the next stage starts. An element queued during Layout therefore gets Layout
            // and PostLayout in this update but has missed Prelayout, and it was not part of the
            // sort.
            for (int32_t index = 0; index < IndexedSet_get_Count(queue); ++index)
            {
                managed::Object* element = IndexedSet_get_Item(queue, index);
                // Checked again although the queues were cleaned at the start, because a Rebuild
                // earlier in the pass may have destroyed this element. A skipped element stays
                // queued until CompleteAndClear.
                if (CanvasUpdateRegistry_ObjectValidForUpdate(element))
                    Guarded(queue, index, [&] { ICanvasElement_Rebuild(element, stage); });
            }
        }
        // Tells every element that it leaves the queue, then empties it.
        void CompleteAndClear(IndexedSet* queue, void (*complete)(managed::Object*))
        {
            // Each callback is guarded, so one that throws neither keeps the others from being
            // told nor prevents the queue from being emptied. The clear waits until the loop ends
            // because Guarded looks the element up by its index.
            for (int32_t index = 0; index < IndexedSet_get_Count(queue); ++index)
            {
                managed::Object* element = IndexedSet_get_Item(queue, index);
                Guarded(queue, index, [&] { complete(element); });
            }
            IndexedSet_Clear(queue);
        }

        // Walks the queue from the end: nulls leave silently, destroyed elements leave and are told.
        void CleanQueue(IndexedSet* queue, void (*complete)(managed::Object*))
        {
            // Going down means a removal at i disturbs only positions already visited. Going up,
            // another element would move into i and be skipped by the next step.
            for (int32_t i = IndexedSet_get_Count(queue) - 1; i >= 0; --i)
            {
                managed::Object* item = IndexedSet_get_Item(queue, i);
                if (item == nullptr)
                {
                    IndexedSet_RemoveAt(queue, i);
                    continue;
                }
                if (ICanvasElement_IsDestroyed(item))
                {
                    // The element is already out of the queue when its callback runs, the reverse
                    // of the order in UnRegisterCanvasElementForRebuild.
                    IndexedSet_RemoveAt(queue, i);
                    complete(item);
                }
            }
        }

        // Called only while no instance is stored, so the will-render event is subscribed once.
        // Both queues exist before the instance is stored, so get_instance does not hand out a
        // registry without them.
        CanvasUpdateRegistry* NewRegistry()
        {
            auto* registry = static_cast<CanvasUpdateRegistry*>(managed::ObjectNew(g_Registry));
            registry->m_LayoutRebuildQueue = IndexedSet_New(g_CanvasElement);
            registry->m_GraphicRebuildQueue = IndexedSet_New(g_CanvasElement);
            s_RegistryInstance = registry;
            Canvas_add_willRenderCanvases(managed::DelegateNew(Canvas_WillRenderCanvasesClass(), registry, g_PerformUpdate));
            return registry;
        }
        // The managed constructor sets up nothing; the queues and the event subscription come from
        // NewRegistry.
        void RegistryConstruct(CanvasUpdateRegistry*) {}
        // The static class Clipping.
        class ClippingClass : public managed::Object
        {
        };
        // Serves both as the managed constructor and as the setup step that
        // ClipperRegistry_get_instance calls after allocating.
        void ClipperRegistryConstruct(ClipperRegistry* self) { self->m_Clippers = IndexedSet_New(g_Clipper); }
    }

    managed::Class* ICanvasElementClass() { return g_CanvasElement; }
    managed::Class* IClipperClass() { return g_Clipper; }

    void ICanvasElement_Rebuild(managed::Object* element, CanvasUpdate executing) { CallVirtual<void>(g_ElementRebuild, element, executing); }
    Transform* ICanvasElement_get_transform(managed::Object* element) { return CallVirtual<Transform*>(g_ElementTransform, element); }
    void ICanvasElement_LayoutComplete(managed::Object* element) { CallVirtual<void>(g_ElementLayoutComplete, element); }
    void ICanvasElement_GraphicUpdateComplete(managed::Object* element) { CallVirtual<void>(g_ElementGraphicComplete, element); }
    bool ICanvasElement_IsDestroyed(managed::Object* element) { return CallVirtual<bool>(g_ElementIsDestroyed, element); }

    // Creation also subscribes to the will-render event, so the first registration is what starts
    // the updates. Even a mere query such as IsRebuildingLayout creates the instance.
    CanvasUpdateRegistry* CanvasUpdateRegistry_get_instance() { return s_RegistryInstance != nullptr ? s_RegistryInstance : NewRegistry(); }

    void CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(managed::Object* element)
    {
        (void)CanvasUpdateRegistry_TryRegisterCanvasElementForLayoutRebuild(element);
    }
    // Unlike graphic registration, this is accepted while its own pass runs: RebuildStage picks
    // the element up through the re-read count. Returns false for an element that is already
    // queued, so a second call before the queue is emptied changes nothing.
    bool CanvasUpdateRegistry_TryRegisterCanvasElementForLayoutRebuild(managed::Object* element)
    {
        IndexedSet* queue = CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue;
        if (IndexedSet_Contains(queue, element))
            return false;
        return IndexedSet_AddUnique(queue, element);
    }
    void CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(managed::Object* element)
    {
        (void)CanvasUpdateRegistry_TryRegisterCanvasElementForGraphicRebuild(element);
    }
    // The flag goes up only after layout and culling, so a graphic registered by a Rebuild in the
    // layout pass or by a clipper is still rebuilt in the same update. A false result can mean
    // either a refusal or an element already queued; only the refusal logs.
    bool CanvasUpdateRegistry_TryRegisterCanvasElementForGraphicRebuild(managed::Object* element)
    {
        CanvasUpdateRegistry* registry = CanvasUpdateRegistry_get_instance();
        if (registry->m_PerformingGraphicUpdate)
        {
            LogRefused(kGraphicRegistrationRefused, element);
            return false;
        }
        return IndexedSet_AddUnique(registry->m_GraphicRebuildQueue, element);
    }
    // The two queues are judged separately: during the layout pass the element stays in the layout
    // queue with an error, yet still leaves the graphic queue.
    void CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(managed::Object* element)
    {
        CanvasUpdateRegistry* registry = CanvasUpdateRegistry_get_instance();
        if (registry->m_PerformingLayoutUpdate)
            LogRefused(kUnregistrationRefused, element);
        else
        {
            // The callback comes before the removal and does not depend on membership, so an
            // element that was never queued is told as well.
            ICanvasElement_LayoutComplete(element);
            (void)IndexedSet_Remove(registry->m_LayoutRebuildQueue, element);
        }
        if (registry->m_PerformingGraphicUpdate)
            LogRefused(kUnregistrationRefused, element);
        else
        {
            ICanvasElement_GraphicUpdateComplete(element);
            (void)IndexedSet_Remove(registry->m_GraphicRebuildQueue, element);
        }
    }
    bool CanvasUpdateRegistry_IsRebuildingLayout() { return CanvasUpdateRegistry_get_instance()->m_PerformingLayoutUpdate; }
    bool CanvasUpdateRegistry_IsRebuildingGraphics() { return CanvasUpdateRegistry_get_instance()->m_PerformingGraphicUpdate; }

    // For an engine Object the engine's own bool conversion decides, not the pointer alone. Any
    // other implementer of the interface counts as valid once it is non-null.
    bool CanvasUpdateRegistry_ObjectValidForUpdate(managed::Object* element)
    {
        if (element == nullptr)
            return false;
        if (managed::ObjectIsInstanceOf(element, managed::ClassOf<Object>()))
            return Object_op_Implicit(static_cast<Object*>(element));
        return true;
    }

    // Asks each element's own IsDestroyed, whereas the rebuild loop uses ObjectValidForUpdate.
    // Each queue reports through its matching completion callback.
    void CanvasUpdateRegistry_CleanInvalidItems(CanvasUpdateRegistry* self)
    {
        RequireReceiver(self);
        CleanQueue(self->m_LayoutRebuildQueue, &ICanvasElement_LayoutComplete);
        CleanQueue(self->m_GraphicRebuildQueue, &ICanvasElement_GraphicUpdateComplete);
    }

    // Counts ancestors, not the transform itself: null and a root both give 0, a root's grandchild
    // gives 2. The engine's equality operator, rather than a pointer comparison, decides where the
    // chain ends.
    int32_t CanvasUpdateRegistry_ParentCount(Transform* child)
    {
        if (Object_op_Equality(child, nullptr))
            return 0;
        int32_t count = 0;
        for (Transform* parent = Transform_get_parent(child); !Object_op_Equality(parent, nullptr); parent = Transform_get_parent(parent))
            ++count;
        return count;
    }
    // Negative when x is nearer the root: a root (0) against its child (1) gives -1, so the parent
    // sorts first. Equal depths give 0. Counts are small and never negative, so the subtraction
    // cannot overflow. Both parent chains are walked again on every comparison.
    int32_t CanvasUpdateRegistry_SortLayoutList(managed::Object* x, managed::Object* y)
    {
        return CanvasUpdateRegistry_ParentCount(ICanvasElement_get_transform(x)) - CanvasUpdateRegistry_ParentCount(ICanvasElement_get_transform(y));
    }

    // The order of the steps matters: clean, lay out, cull, then rebuild graphics, so that
    // clippers and graphics work from finished layout.
    void CanvasUpdateRegistry_PerformUpdate(CanvasUpdateRegistry* self)
    {
        RequireReceiver(self);
        UISystemProfilerApi_BeginSample(int32_t(SampleType::Layout));
        // Must precede the sort, which asks queued elements for their transforms.
        CanvasUpdateRegistry_CleanInvalidItems(self);

        // Stays up through the sort, the stages and the completion callbacks, so
        // UnRegisterCanvasElementForRebuild cannot take elements out of the layout queue while it
        // is walked by index.
        self->m_PerformingLayoutUpdate = true;
        IndexedSet* layout = self->m_LayoutRebuildQueue;
        // Built on first use and then reused every frame. The target is null because
        // SortLayoutList is static.
        if (s_SortLayoutFunction == nullptr)
            s_SortLayoutFunction = managed::DelegateNew(g_SortComparison, nullptr, g_SortLayoutList);
        IndexedSet_Sort(layout, s_SortLayoutFunction);
        // The bound is inclusive: stages 0, 1 and 2 run here.
        for (int32_t stage = int32_t(CanvasUpdate::Prelayout); stage <= int32_t(CanvasUpdate::PostLayout); ++stage)
            RebuildStage(layout, CanvasUpdate(stage));
        CompleteAndClear(layout, &ICanvasElement_LayoutComplete);
        self->m_PerformingLayoutUpdate = false;

        // Neither pass flag is up here, so a clipper may queue graphics for the pass that follows.
        ClipperRegistry_Cull(ClipperRegistry_get_instance());

        // This queue is not sorted by depth, unlike the layout queue.
        self->m_PerformingGraphicUpdate = true;
        IndexedSet* graphic = self->m_GraphicRebuildQueue;
        // The bound is exclusive: stages 3 and 4 run, and MaxUpdateValue (5) is never passed to an
        // element.
        for (int32_t stage = int32_t(CanvasUpdate::PreRender); stage < int32_t(CanvasUpdate::MaxUpdateValue); ++stage)
            RebuildStage(graphic, CanvasUpdate(stage));
        CompleteAndClear(graphic, &ICanvasElement_GraphicUpdateComplete);
        self->m_PerformingGraphicUpdate = false;
        // Closes the sample opened at the top, so the Layout sample also spans culling and the
        // graphic pass.
        UISystemProfilerApi_EndSample(int32_t(SampleType::Layout));
    }

    // Created on first use and stored only after its clipper set exists.
    ClipperRegistry* ClipperRegistry_get_instance()
    {
        if (s_ClipperInstance == nullptr)
        {
            auto* registry = static_cast<ClipperRegistry*>(managed::ObjectNew(g_ClipperRegistry));
            ClipperRegistryConstruct(registry);
            s_ClipperInstance = registry;
        }
        return s_ClipperInstance;
    }
    void ClipperRegistry_Cull(ClipperRegistry* self)
    {
        RequireReceiver(self);
        // The count is read again at each step, so the loop follows changes in the set's size
        // during culling.
        for (int32_t i = 0; i < IndexedSet_get_Count(self->m_Clippers); ++i)
            CallVirtual<void>(g_PerformClipping, IndexedSet_get_Item(self->m_Clippers, i));
    }
    // Null is ignored, and a clipper registered twice is held once, so a single Unregister undoes
    // any number of registrations.
    void ClipperRegistry_Register(managed::Object* clipper)
    {
        if (clipper == nullptr)
            return;
        (void)IndexedSet_AddUnique(ClipperRegistry_get_instance()->m_Clippers, clipper);
    }
    void ClipperRegistry_Unregister(managed::Object* clipper)
    {
        if (clipper == nullptr)
            return;
        (void)IndexedSet_Remove(ClipperRegistry_get_instance()->m_Clippers, clipper);
    }

    // Takes x and y as the low corner and expects sizes that are not negative. For example (0, 0,
    // 10, 10) and (5, 5, 10, 10) give (5, 5, 5, 5).
    Rect Clipping_RectIntersect(Rect a, Rect b)
    {
        const float xMin = std::max(a.x, b.x);
        const float xMax = std::min(a.x + a.width, b.x + b.width);
        const float yMin = std::max(a.y, b.y);
        const float yMax = std::min(a.y + a.height, b.y + b.height);
        // Equality is let through on purpose of the edge case: (0, 0, 10, 10) and (10, 0, 5, 10)
        // give (10, 0, 0, 10). With the second rect at x = 12, xMax is 10 and xMin is 12, so the
        // result is all zeros.
        if (xMax >= xMin && yMax >= yMin)
            return Rect{xMin, yMin, xMax - xMin, yMax - yMin};
        return Rect{0.0f, 0.0f, 0.0f, 0.0f};
    }
    // A touching line from RectIntersect has no area and so ends as not valid. Once two masks are
    // disjoint, the zero rect they leave cannot regain area from later masks, so the outcome stays
    // invalid.
    Rect Clipping_FindCullAndClipWorldRect(const Rect* maskRects, int32_t count, bool& validRect)
    {
        return Clipping_CombineRects(count, [maskRects](int32_t i) { return maskRects[i]; }, validRect);
    }
}

// The order of declaration matters: the enum serves as a parameter type of Rebuild, and the
// interfaces must exist before the generic sets over them are built and before the registries use
// them as parameter types.
void DeclareUICanvasUpdateRegistry(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";

    auto stage = DeclareEnum<CanvasUpdate>(image, ns, "CanvasUpdate");
    stage.Constant("Prelayout", CanvasUpdate::Prelayout, stage.Get());
    stage.Constant("Layout", CanvasUpdate::Layout, stage.Get());
    stage.Constant("PostLayout", CanvasUpdate::PostLayout, stage.Get());
    stage.Constant("PreRender", CanvasUpdate::PreRender, stage.Get());
    stage.Constant("LatePreRender", CanvasUpdate::LatePreRender, stage.Get());
    stage.Constant("MaxUpdateValue", CanvasUpdate::MaxUpdateValue, stage.Get());

    Class* voidClass = GetCoreClass("System", "Void");
    auto element = DeclareInterface(image, ns, "ICanvasElement");
    g_CanvasElement = element.Get();
    // The returned handles are kept because the ICanvasElement wrappers dispatch through them to
    // whatever class implements the interface.
    g_ElementRebuild = element.AbstractMethod("Rebuild", {TypeRef{stage.Get()}}, TypeRef{voidClass}).Get();
    g_ElementTransform = element.AbstractMethod("get_transform", {}, TypeRef{ClassOf<Transform>()}).Get();
    g_ElementLayoutComplete = element.AbstractMethod("LayoutComplete", {}, TypeRef{voidClass}).Get();
    g_ElementGraphicComplete = element.AbstractMethod("GraphicUpdateComplete", {}, TypeRef{voidClass}).Get();
    g_ElementIsDestroyed = element.AbstractMethod("IsDestroyed", {}, TypeRef{ClassOf<bool>()}).Get();

    auto clipper = DeclareInterface(image, ns, "IClipper");
    g_Clipper = clipper.Get();
    g_PerformClipping = clipper.AbstractMethod("PerformClipping", {}, TypeRef{voidClass}).Get();

    // Builds IndexedSet<ICanvasElement> and Comparison<ICanvasElement>, which type the queue
    // fields and the sort delegate.
    Class* set = ClassInflate(IndexedSetDefinition(), &g_CanvasElement, 1);
    Class* comparison = ClassInflate(GetCoreClass("System", "Comparison`1"), &g_CanvasElement, 1);
    g_SortComparison = comparison;
    auto registry = DeclareClass<CanvasUpdateRegistry>(image, ns, "CanvasUpdateRegistry", nullptr, kClassPublic);
    g_Registry = registry.Get();
    registry.StaticFieldOf("s_Instance", &s_RegistryInstance, TypeRef{g_Registry}, kFieldPrivate);
    registry.Field("m_PerformingLayoutUpdate", &CanvasUpdateRegistry::m_PerformingLayoutUpdate, kFieldPrivate);
    registry.Field("m_PerformingGraphicUpdate", &CanvasUpdateRegistry::m_PerformingGraphicUpdate, kFieldPrivate);
    registry.FieldOf("m_LayoutRebuildQueue", &CanvasUpdateRegistry::m_LayoutRebuildQueue, TypeRef{set}, kFieldPrivate);
    registry.FieldOf("m_GraphicRebuildQueue", &CanvasUpdateRegistry::m_GraphicRebuildQueue, TypeRef{set}, kFieldPrivate);
    registry.StaticFieldOf("s_SortLayoutFunction", &s_SortLayoutFunction, TypeRef{comparison}, kFieldPrivate);
    registry.InstanceMethod<&RegistryConstruct>(".ctor", kMethodPrivate);
    registry.Method<&CanvasUpdateRegistry_get_instance>("get_instance");
    // The native signature only says managed::Object*, so Param supplies the interface type that
    // managed callers see.
    registry.Method<&CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild>("RegisterCanvasElementForLayoutRebuild").Param(0, g_CanvasElement);
    registry.Method<&CanvasUpdateRegistry_TryRegisterCanvasElementForLayoutRebuild>("TryRegisterCanvasElementForLayoutRebuild").Param(0, g_CanvasElement);
    registry.Method<&CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild>("RegisterCanvasElementForGraphicRebuild").Param(0, g_CanvasElement);
    registry.Method<&CanvasUpdateRegistry_TryRegisterCanvasElementForGraphicRebuild>("TryRegisterCanvasElementForGraphicRebuild").Param(0, g_CanvasElement);
    registry.Method<&CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild>("UnRegisterCanvasElementForRebuild").Param(0, g_CanvasElement);
    registry.Method<&CanvasUpdateRegistry_IsRebuildingLayout>("IsRebuildingLayout");
    registry.Method<&CanvasUpdateRegistry_IsRebuildingGraphics>("IsRebuildingGraphics");
    // Kept because NewRegistry builds the will-render delegate from this handle.
    g_PerformUpdate = registry.InstanceMethod<&CanvasUpdateRegistry_PerformUpdate>("PerformUpdate", kMethodPrivate).Get();
    registry.InstanceMethod<&CanvasUpdateRegistry_CleanInvalidItems>("CleanInvalidItems", kMethodPrivate);
    registry.Method<&CanvasUpdateRegistry_ObjectValidForUpdate>("ObjectValidForUpdate", kMethodPrivate | kMethodStatic).Param(0, g_CanvasElement);
    registry.Method<&CanvasUpdateRegistry_ParentCount>("ParentCount", kMethodPrivate | kMethodStatic);
    // Kept for the comparison delegate that PerformUpdate creates; both parameters are typed to
    // match Comparison<ICanvasElement>.
    g_SortLayoutList = registry.Method<&CanvasUpdateRegistry_SortLayoutList>("SortLayoutList", kMethodPrivate | kMethodStatic)
                           .Param(0, g_CanvasElement)
                           .Param(1, g_CanvasElement)
                           .Get();

    // Needs g_Clipper, which the IClipper declaration above has stored.
    Class* clipperSet = ClassInflate(IndexedSetDefinition(), &g_Clipper, 1);
    auto clippers = DeclareClass<ClipperRegistry>(image, ns, "ClipperRegistry", nullptr, kClassPublic);
    g_ClipperRegistry = clippers.Get();
    clippers.StaticFieldOf("s_Instance", &s_ClipperInstance, TypeRef{g_ClipperRegistry}, kFieldPrivate);
    clippers.FieldOf("m_Clippers", &ClipperRegistry::m_Clippers, TypeRef{clipperSet}, kFieldPrivate);
    clippers.InstanceMethod<&ClipperRegistryConstruct>(".ctor", kMethodPrivate);
    clippers.Method<&ClipperRegistry_get_instance>("get_instance");
    clippers.InstanceMethod<&ClipperRegistry_Cull>("Cull");
    clippers.Method<&ClipperRegistry_Register>("Register").Param(0, g_Clipper);
    clippers.Method<&ClipperRegistry_Unregister>("Unregister").Param(0, g_Clipper);

    // Abstract together with sealed is how managed metadata expresses a static class.
    // RectIntersect is the one method declared on it here; FindCullAndClipWorldRect is not
    // declared alongside it.
    auto clipping = DeclareClass<ClippingClass>(image, ns, "Clipping", nullptr, kClassPublic | kClassAbstract | kClassSealed);
    clipping.Method<&Clipping_RectIntersect>("RectIntersect");
}
