/*
 * Turns the layout requests of a GUI pass into rectangles by building a tree in one event and
 * reading it back in the next ones. A pass starts by selecting a stored cache by ID, which points
 * the shared working cache at that owner's root group, group stack and list of areas. In the
 * layout event, requests and groups are appended to the working cache's top group and callers get
 * a placeholder. The layout passes then size and place that tree, and later events step through it
 * with cursors. This works when both events issue the same requests in the same order.
 */
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"

#include <algorithm>
#include <string>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // These four stay null until DeclareGUILayoutUtilityClasses fills them. Creating a cache
        // or the stores needs them, so no pass can start before the declaration has run.
        managed::Class* g_LayoutUtilityClass = nullptr;
        managed::Class* g_LayoutCacheClass = nullptr;
        managed::Class* g_LayoutGroupStackClass = nullptr;
        managed::Class* g_LayoutCacheDictionaryClass = nullptr;

        // The statics (C++ statics are collector roots). The dictionaries and `current` are made on
        // first use, as the class's static constructor would.
        managed::KeyedStoreObject* s_StoredLayouts = nullptr;
        // Windows have a store of their own, so a window and a script instance that share the same
        // number, say 7, keep separate trees.
        managed::KeyedStoreObject* s_StoredWindows = nullptr;
        // One working object whose three fields are overwritten at each cache selection. It is not
        // itself an entry of either store.
        GUILayoutCache* s_CurrentLayoutCache = nullptr;
        // Storage behind the managed field kPlaceholderRect. The functions here return the
        // constant kLayoutPlaceholderRect, so a write to this variable does not change what they
        // hand out.
        Rect s_LayoutUtilityPlaceholderRect = kLayoutPlaceholderRect;
        GUIStyle* s_SpacerStyle = nullptr;

        void LayoutUtilityEnsureStatics()
        {
            // The working cache stands for all three statics and is assigned last, so finding it
            // non-null means that both stores have been made too.
            if (s_CurrentLayoutCache != nullptr)
                return;
            s_StoredLayouts = managed::DictionaryNew(g_LayoutCacheDictionaryClass, 0, nullptr);
            s_StoredWindows = managed::DictionaryNew(g_LayoutCacheDictionaryClass, 0, nullptr);
            s_CurrentLayoutCache = GUILayoutCache_New();
        }

        // The current event's type, -1 outside a GUI pass (every request then reads the tree).
        int32_t LayoutUtilityEventType()
        {
            Event* current = Event_get_current();
            return current == nullptr ? -1 : Event_get_type(current);
        }
        bool LayoutUtilityIsLayoutEvent() { return LayoutUtilityEventType() == int32_t(EventType::Layout); }

        // ---- The group stack (Stack<GUILayoutGroup>) ----
        int32_t LayoutStackCount(managed::StackObject* stack) { return stack->m_Size; }
        // Drops the whole array instead of just setting the size to zero, so the stack no longer
        // keeps the previous tree's groups reachable. The version goes up as for any other change
        // to the stack, which is how a managed enumerator notices it.
        void LayoutStackClear(managed::StackObject* stack)
        {
            stack->m_Array = nullptr;
            stack->m_Size = 0;
            ++stack->m_Version;
        }
        void LayoutStackPush(managed::StackObject* stack, GUILayoutGroup* group) { managed::StackPushRaw(stack, &group); }
        GUILayoutGroup* LayoutStackPop(managed::StackObject* stack)
        {
            GUILayoutGroup* group = nullptr;
            managed::StackPopRaw(stack, &group);
            return group;
        }
        // Needs at least one element: with a size of 0 this would read index -1 of an array that
        // may be null. EndLayoutGroup checks the count first.
        managed::Object* LayoutStackPeek(managed::StackObject* stack) { return stack->m_Array->Elements<managed::Object*>()[stack->m_Size - 1]; }

        // The layout tree starts anew in the layout event; later events reuse the stored tree.
        void LayoutUtilityStartTree(GUILayoutCache* cache, GUILayoutGroup* root)
        {
            // Expects SelectLayoutCache to have just run for this cache. Both caches then refer to
            // the same stack object, so clearing and filling it through the working cache changes
            // the stored one as well.
            GUILayoutCache* current = s_CurrentLayoutCache;
            // The root goes into both caches: the working one for the requests of this event, the
            // stored one so that the next SelectLayoutCache for the same ID finds this tree again.
            cache->topLevel = current->topLevel = root;
            LayoutStackClear(current->layoutGroups);
            // The root lies at the bottom of the stack, so ending the outermost nested group has
            // something to return to.
            LayoutStackPush(current->layoutGroups, root);
            // The areas start anew together with the root. If the old group were kept, areas from
            // earlier frames would pile up in it and be laid out again.
            cache->windows = current->windows = GUILayoutGroup_New();
        }

        // The event's number for error messages, or "none" when no event is current.
        std::string LayoutUtilityEventText()
        {
            const int32_t type = LayoutUtilityEventType();
            return type < 0 ? std::string("none") : std::to_string(type);
        }

        // The lower limit is tested first and wins if the limits cross: a value of 50 with limits
        // 100 and 80 gives 100.
        float LayoutUtilityClamp(float value, float low, float high)
        {
            if (value < low)
                return low;
            if (value > high)
                return high;
            return value;
        }

        // Reads the boxed bytes as a float without checking the box's type, so call it just for
        // the options whose value is a boxed float, such as maxWidth and maxHeight.
        float LayoutUtilityOptionFloat(GUILayoutOption* option) { return *static_cast<float*>(managed::ObjectUnbox(option->value)); }

        // Layout works in points while the screen reports pixels: 1920 pixels at 2 pixels per
        // point give a width of 960. The conversion to float comes before the division, so
        // fractions are kept.
        float LayoutUtilityScreenWidth() { return float(Screen_get_width()) / GUIUtility_get_pixelsPerPoint(); }
        float LayoutUtilityScreenHeight() { return float(Screen_get_height()) / GUIUtility_get_pixelsPerPoint(); }

        // ---- Thunks of the managed members ----
        void LayoutCacheCtorThunk(GUILayoutCache* self)
        {
            // Runs for caches made here as well as for those constructed by managed code. The
            // first group is pushed at once, so a new cache is usable outside a layout event too,
            // with a depth of 1 and an empty tree.
            self->topLevel = GUILayoutGroup_New();
            self->layoutGroups = static_cast<managed::StackObject*>(managed::ObjectNew(g_LayoutGroupStackClass));
            LayoutStackPush(self->layoutGroups, self->topLevel);
            self->windows = GUILayoutGroup_New();
        }
        // Unwraps the managed Type into its runtime class. A null Type is passed on as a null
        // class, which CreateGroupOfType turns into an ArgumentException when a group has to be
        // created.
        GUILayoutGroup* LayoutUtilityBeginGroupThunk(GUIStyle* style, managed::Array* options, managed::TypeObject* type)
        {
            return GUILayoutUtility_BeginLayoutGroup(style, options, type == nullptr ? nullptr : type->m_Native);
        }
        GUILayoutGroup* LayoutUtilityBeginAreaThunk(GUIStyle* style, managed::TypeObject* type)
        {
            return GUILayoutUtility_BeginLayoutArea(style, type == nullptr ? nullptr : type->m_Native);
        }
        GUILayoutGroup* LayoutUtilityCreateGroupThunk(managed::TypeObject* type)
        {
            return GUILayoutUtility_CreateGroupOfType(type == nullptr ? nullptr : type->m_Native);
        }
        // The GetRect and DoGetRect wrappers give each overload a name of its own, so that its
        // address identifies a single function when it is bound in the declaration below.
        Rect LayoutUtilityGetRect2(GUIContent* content, GUIStyle* style) { return GUILayoutUtility_GetRect(content, style); }
        Rect LayoutUtilityGetRect3(GUIContent* content, GUIStyle* style, managed::Array* options) { return GUILayoutUtility_GetRect(content, style, options); }
        Rect LayoutUtilityGetRect4(float width, float height, GUIStyle* style, managed::Array* options)
        {
            return GUILayoutUtility_GetRect(width, height, style, options);
        }
        Rect LayoutUtilityDoGetRectContent(GUIContent* content, GUIStyle* style, managed::Array* options)
        {
            return GUILayoutUtility_DoGetRect(content, style, options);
        }
        Rect LayoutUtilityDoGetRectLimits(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style, managed::Array* options)
        {
            return GUILayoutUtility_DoGetRect(minWidth, maxWidth, minHeight, maxHeight, style, options);
        }
        GUILayoutCache* LayoutUtilityCurrentThunk() { return GUILayoutUtility_current(); }
    }

    // ---- LayoutCache ----
    GUILayoutCache* GUILayoutCache_New()
    {
        auto* cache = static_cast<GUILayoutCache*>(managed::ObjectNew(g_LayoutCacheClass));
        LayoutCacheCtorThunk(cache);
        return cache;
    }
    // The root counts as well: right after a layout event has started its tree the depth is 1, and
    // inside one open group it is 2.
    int32_t GUILayoutCache_GroupDepth(GUILayoutCache* self) { return LayoutStackCount(self->layoutGroups); }

    // ---- Cache selection and pass start ----
    GUILayoutCache* GUILayoutUtility_SelectLayoutCache(int32_t instanceID, bool isWindow)
    {
        // The stores must exist before one of them is picked by pointer on the next line.
        LayoutUtilityEnsureStatics();
        managed::KeyedStoreObject* store = isWindow ? s_StoredWindows : s_StoredLayouts;
        GUILayoutCache* cache = nullptr;
        const int32_t index = managed::DictionaryFindRaw(store, &instanceID);
        if (index >= 0)
        {
            cache = store->m_Values->Elements<GUILayoutCache*>()[index];
        }
        else
        {
            // An ID met for the first time gets a new cache, which is stored at once so that the
            // following events of the same owner find it.
            cache = GUILayoutCache_New();
            managed::DictionaryAddRaw(store, &instanceID, &cache);
        }
        // Copies references, not contents. Groups pushed later therefore show up in the stored
        // cache's stack, while a change of the working topLevel leaves the stored root alone. That
        // is why selecting the cache again in the next event goes back to the root, however deep
        // the last pass went.
        s_CurrentLayoutCache->topLevel = cache->topLevel;
        s_CurrentLayoutCache->layoutGroups = cache->layoutGroups;
        s_CurrentLayoutCache->windows = cache->windows;
        return cache;
    }

    // Outside the layout event the selection is all that is needed, since it has already put the
    // stored root back in place.
    void GUILayoutUtility_Begin(int32_t instanceID)
    {
        GUILayoutCache* cache = GUILayoutUtility_SelectLayoutCache(instanceID, false);
        if (LayoutUtilityIsLayoutEvent())
            LayoutUtilityStartTree(cache, GUILayoutGroup_New());
    }

    // Like Begin, but the root carries the window's style, options and ID. The ID later makes
    // GUILayoutUtility_Layout size the root by its own limits instead of by the screen.
    void GUILayoutUtility_BeginWindow(int32_t windowID, GUIStyle* style, managed::Array* options)
    {
        GUILayoutCache* cache = GUILayoutUtility_SelectLayoutCache(windowID, true);
        if (!LayoutUtilityIsLayoutEvent())
            return;
        GUILayoutGroup* root = GUILayoutGroup_New();
        GUILayoutEntry_set_style(root, style);
        root->windowID = windowID;
        if (options != nullptr)
            root->ApplyOptions(options);
        LayoutUtilityStartTree(cache, root);
    }

    // Creates the statics on first use, so the callers in this file can use the result without a
    // null check. The object stays the same between passes; its fields do not.
    GUILayoutCache* GUILayoutUtility_current()
    {
        LayoutUtilityEnsureStatics();
        return s_CurrentLayoutCache;
    }

    // ---- Groups ----
    GUILayoutGroup* GUILayoutUtility_CreateGroupOfType(managed::Class* groupType)
    {
        // This check comes before anything is constructed and is what makes the unchecked cast at
        // the end valid. It also covers a null class.
        if (groupType == nullptr || !managed::ClassIsSubclassOf(groupType, GUILayoutGroupClass()))
            managed::RaiseException(managed::ExceptionNewArgument("CreateGroupOfType can only create types derived from GUILayoutGroup.", "LayoutType"));
        managed::Object* exception = nullptr;
        // An exception thrown by the managed constructor comes back through the out parameter and
        // is raised again here, so a half-built group does not reach the tree.
        managed::Object* group = managed::ObjectNewAndConstruct(groupType, &exception);
        if (exception != nullptr)
            managed::RaiseException(exception);
        return static_cast<GUILayoutGroup*>(group);
    }

    namespace
    {
        // The group to continue in for a non-layout event: the next entry, which the layout event
        // recorded as a group.
        GUILayoutGroup* LayoutUtilityNextGroup(GUILayoutGroup* parent)
        {
            // Moves the parent's cursor by one. If the layout event recorded fewer entries than
            // this event asks for, GetNext raises the exception itself.
            GUILayoutEntry* entry = GUILayoutGroup_GetNext(parent);
            if (entry == nullptr || !managed::ObjectIsInstanceOf(entry, GUILayoutGroupClass()))
            {
                const std::string message = "GUILayout: a group was begun where the layout event recorded a control. The controls of the layout event and of "
                                            "this event differ, in event " +
                                            LayoutUtilityEventText();
                managed::RaiseException(managed::ExceptionNewArgument(message.c_str(), nullptr));
            }
            auto* group = static_cast<GUILayoutGroup*>(entry);
            // Each event reads the group's children from the first one. Without the reset, a
            // second event after the layout would start where the last one stopped and run past
            // the end.
            GUILayoutGroup_ResetCursor(group);
            return group;
        }

        // Common part of beginning a group and an area. An area is filed under windows, so it
        // takes no part in measuring the group around it. It still goes onto the same stack, so
        // ending it returns to that surrounding group.
        GUILayoutGroup* LayoutUtilityBeginIn(bool area, GUIStyle* style, managed::Array* options, managed::Class* groupType)
        {
            GUILayoutCache* current = GUILayoutUtility_current();
            GUILayoutGroup* parent = area ? current->windows : current->topLevel;
            GUILayoutGroup* group = nullptr;
            const int32_t type = LayoutUtilityEventType();
            // A used event gets a new group as well, because rectangle requests in such an event
            // return the placeholder and do not move any cursor. Looking up the recorded group
            // could fail there for no benefit.
            if (type == int32_t(EventType::Layout) || type == int32_t(EventType::Used))
            {
                group = GUILayoutUtility_CreateGroupOfType(groupType);
                GUILayoutEntry_set_style(group, style);
                if (options != nullptr)
                    group->ApplyOptions(options);
                GUILayoutGroup_Add(parent, group);
            }
            else
            {
                group = LayoutUtilityNextGroup(parent);
            }
            // The stack and topLevel change together: the top of the stack is the group that
            // requests are added to or read from. EndLayoutGroup relies on this when it restores
            // the parent.
            LayoutStackPush(current->layoutGroups, group);
            current->topLevel = group;
            return group;
        }
    }

    GUILayoutGroup* GUILayoutUtility_BeginLayoutGroup(GUIStyle* style, managed::Array* options, managed::Class* groupType)
    {
        return LayoutUtilityBeginIn(false, style, options, groupType);
    }

    // Areas take no options here; their size limits have to be set on the returned group before
    // the layout passes run.
    GUILayoutGroup* GUILayoutUtility_BeginLayoutArea(GUIStyle* style, managed::Class* groupType) { return LayoutUtilityBeginIn(true, style, nullptr, groupType); }

    void GUILayoutUtility_EndLayoutGroup()
    {
        GUILayoutCache* current = GUILayoutUtility_current();
        // Reached when even the root has been popped. The extra call is logged and otherwise
        // ignored, leaving topLevel as it was.
        if (LayoutStackCount(current->layoutGroups) == 0)
        {
            Debug_LogError(managed::StringNew("GUILayout: a group was ended that was never begun (more EndHorizontal, EndVertical or EndArea calls than "
                                              "Begin calls)."));
            return;
        }
        LayoutStackPop(current->layoutGroups);
        // With the stack at root, A, B, one call makes A the top group. With just the root left,
        // the call empties the stack and puts in an unattached group, so that later requests still
        // find a non-null topLevel.
        if (LayoutStackCount(current->layoutGroups) == 0)
        {
            current->topLevel = GUILayoutGroup_New();
            return;
        }
        managed::Object* top = LayoutStackPeek(current->layoutGroups);
        if (top == nullptr || !managed::ObjectIsInstanceOf(top, GUILayoutGroupClass()))
            managed::RaiseByName("System", "InvalidCastException", "The open layout group is not a GUILayoutGroup.");
        current->topLevel = static_cast<GUILayoutGroup*>(top);
    }

    // ---- Rectangle requests ----
    Rect GUILayoutUtility_GetRect(GUIContent* content, GUIStyle* style) { return GUILayoutUtility_DoGetRect(content, style, nullptr); }
    Rect GUILayoutUtility_GetRect(GUIContent* content, GUIStyle* style, managed::Array* options) { return GUILayoutUtility_DoGetRect(content, style, options); }
    // A fixed size is expressed as equal minimum and maximum: 100 by 20 becomes the limits 100,
    // 100, 20, 20, which the options may still change.
    Rect GUILayoutUtility_GetRect(float width, float height, GUIStyle* style, managed::Array* options)
    {
        return GUILayoutUtility_DoGetRect(width, width, height, height, style, options);
    }

    // True when the height cannot be known until the width is settled. A fixed height, a style
    // without word wrap or one that shows just the image can be measured right away.
    bool GUILayoutUtility_HeightFollowsWidth(GUIStyle* style)
    {
        return GUIStyle_get_fixedHeight(style) == 0.0f && GUIStyle_get_wordWrap(style) && GUIStyle_get_imagePosition(style) != ImagePosition::ImageOnly;
    }

    Rect GUILayoutUtility_DoGetRect(GUIContent* content, GUIStyle* style, managed::Array* options)
    {
        // Comes before the event type is looked at, so that the check applies to all event types
        // alike.
        GUIUtility_RequireInsideGUI();
        const int32_t type = LayoutUtilityEventType();
        if (type == int32_t(EventType::Layout))
        {
            GUILayoutCache* current = GUILayoutUtility_current();
            if (GUILayoutUtility_HeightFollowsWidth(style))
            {
                // No measuring here: the entry keeps a copy of the content and works out its
                // height after the horizontal pass.
                GUILayoutGroup_Add(current->topLevel, GUIWrappedTextEntry_New(content, style, options));
            }
            else
            {
                // A maximum width or height option constrains the measurement (the last one wins).
                Vector2 constraints{0.0f, 0.0f};
                const int32_t count = options == nullptr ? 0 : int32_t(options->Length());
                for (int32_t i = 0; i < count; ++i)
                {
                    GUILayoutOption* option = options->Elements<GUILayoutOption*>()[i];
                    if (option == nullptr)
                        continue;
                    if (option->type == GUILayoutOptionType::maxHeight)
                        constraints.y = LayoutUtilityOptionFloat(option);
                    else if (option->type == GUILayoutOptionType::maxWidth)
                        constraints.x = LayoutUtilityOptionFloat(option);
                }
                // A side without a maximum option keeps the constraint 0. With maxWidth 100 the
                // constraints are (100, 0), and a measured size of 80 by 20 gives an entry with
                // the limits 80, 80, 20, 20. The options are also handed to the entry, which
                // applies them to those limits.
                const Vector2 size = GUIStyle_CalcSizeWithConstraints(style, content, constraints);
                GUILayoutGroup_Add(current->topLevel, GUILayoutEntry_New(size.x, size.x, size.y, size.y, style, options));
            }
            return kLayoutPlaceholderRect;
        }
        if (type == int32_t(EventType::Used))
            return kLayoutPlaceholderRect;
        // Matching is by position alone: the third request in a group gets the third recorded
        // entry. A control that is drawn in this event but was skipped in the layout event shifts
        // all the rectangles after it in that group.
        return GUILayoutGroup_GetNext(GUILayoutUtility_current()->topLevel)->rect;
    }

    // The form for callers that know their limits, so neither content nor style is measured. The
    // events are handled as in the content form.
    Rect GUILayoutUtility_DoGetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style, managed::Array* options)
    {
        const int32_t type = LayoutUtilityEventType();
        if (type == int32_t(EventType::Layout))
        {
            GUILayoutGroup_Add(GUILayoutUtility_current()->topLevel, GUILayoutEntry_New(minWidth, maxWidth, minHeight, maxHeight, style, options));
            return kLayoutPlaceholderRect;
        }
        if (type == int32_t(EventType::Used))
            return kLayoutPlaceholderRect;
        return GUILayoutGroup_GetNext(GUILayoutUtility_current()->topLevel)->rect;
    }

    // Reads the entry before the cursor without moving it, so asking repeatedly gives the same
    // rectangle. In a layout event nothing has been placed yet, hence the placeholder.
    Rect GUILayoutUtility_GetLastRect()
    {
        const int32_t type = LayoutUtilityEventType();
        if (type == int32_t(EventType::Layout) || type == int32_t(EventType::Used))
            return kLayoutPlaceholderRect;
        return GUILayoutGroup_GetLast(GUILayoutUtility_current()->topLevel);
    }

    GUIStyle* GUILayoutUtility_get_spacerStyle()
    {
        if (s_SpacerStyle == nullptr)
            s_SpacerStyle = GUIStyle_New();
        // Cleared on every read: a script that changed the shared style cannot make spaces stretch.
        GUIStyle_set_stretchWidth(s_SpacerStyle, false);
        return s_SpacerStyle;
    }
    // Compares identity, not settings: another style with equal values is no spacer. The null test
    // matters before the first spacer is made, when s_SpacerStyle is null and a null style would
    // otherwise match it.
    bool GUILayoutUtility_IsSpacerStyle(GUIStyle* style) { return style != nullptr && style == s_SpacerStyle; }

    // ---- Layout passes ----
    void GUILayoutUtility_Layout()
    {
        GUILayoutCache* current = GUILayoutUtility_current();
        GUILayoutGroup* root = current->topLevel;
        // -1 marks a root that belongs to no window. BeginWindow stores the window's ID in its
        // root, which sends it to the other branch.
        if (root->windowID == -1)
        {
            // The owner's tree: as wide and tall as it wants, but never larger than the screen.
            root->CalcWidth();
            // CalcWidth must have run, since it produces the maxWidth read here. On an 800 point
            // wide screen, a tree with a maximum of 1200 gets 800 and one with 300 gets 300.
            root->SetHorizontal(0.0f, std::min(LayoutUtilityScreenWidth(), root->maxWidth));
            root->CalcHeight();
            root->SetVertical(0.0f, std::min(LayoutUtilityScreenHeight(), root->maxHeight));
        }
        else
        {
            GUILayoutUtility_LayoutSingleGroup(root);
        }
        // Areas come last but do not depend on the root's result; each is sized from its own
        // limits and position.
        GUILayoutUtility_LayoutFreeWindows(current->windows);
    }

    // Differs from GUILayoutUtility_Layout in giving the root the whole screen: a tree with a
    // maximum width of 300 still gets 800 on an 800 point wide screen. The root's windowID is not
    // looked at.
    void GUILayoutUtility_LayoutFullScreen()
    {
        GUILayoutCache* current = GUILayoutUtility_current();
        GUILayoutGroup* root = current->topLevel;
        if (root == nullptr)
        {
            Debug_LogError(managed::StringNew("GUILayout: there is no layout tree to lay out over the full screen."));
            return;
        }
        root->CalcWidth();
        root->SetHorizontal(0.0f, LayoutUtilityScreenWidth());
        root->CalcHeight();
        root->SetVertical(0.0f, LayoutUtilityScreenHeight());
        GUILayoutUtility_LayoutFreeWindows(current->windows);
    }

    void GUILayoutUtility_LayoutFreeWindows(GUILayoutGroup* windows)
    {
        const int32_t count = GUILayoutGroup_Count(windows);
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* entry = GUILayoutGroup_EntryAt(windows, i);
            if (entry == nullptr || !managed::ObjectIsInstanceOf(entry, GUILayoutGroupClass()))
                managed::RaiseByName("System", "InvalidCastException", "A free-floating layout area is not a GUILayoutGroup.");
            GUILayoutUtility_LayoutSingleGroup(static_cast<GUILayoutGroup*>(entry));
        }
        // The next event fetches the areas in order through this cursor, so it has to stand at the
        // first one again.
        GUILayoutGroup_ResetCursor(windows);
    }

    void GUILayoutUtility_LayoutSingleGroup(GUILayoutGroup* group)
    {
        // The limits the group was given (an area's size) bound what its content asks for.
        const float givenMinWidth = group->minWidth;
        // Both limits are saved before CalcWidth, which replaces them with the measured ones; the
        // given heights are likewise saved before CalcHeight. An area given exactly 200 whose
        // content measures 350 is set to 200. With given limits of 100 and 400 it would get 350.
        const float givenMaxWidth = group->maxWidth;
        group->CalcWidth();
        // The group keeps the position already in its rect; just its extent is decided here.
        group->SetHorizontal(group->rect.x, LayoutUtilityClamp(group->maxWidth, givenMinWidth, givenMaxWidth));
        const float givenMinHeight = group->minHeight;
        const float givenMaxHeight = group->maxHeight;
        group->CalcHeight();
        group->SetVertical(group->rect.y, LayoutUtilityClamp(group->maxHeight, givenMinHeight, givenMaxHeight));
    }

    // ---- Window rectangles ----
    Rect GUILayoutUtility_Internal_GetWindowRect(int32_t windowID)
    {
        // The slot is static so that one slot serves all calls. Its text names the full managed
        // signature and has to agree with the argument types passed below, where the Rect& is a
        // plain pointer.
        static managed::InternalCallSlot slot{"VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(System.Int32,VeltoEngine.Rect&)"};
        Rect result{};
        managed::CallInternal<void(int32_t, void*)>(slot, windowID, static_cast<void*>(&result));
        return result;
    }
    void GUILayoutUtility_Internal_MoveWindow(int32_t windowID, Rect rect)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,VeltoEngine.Rect&)"};
        // Passes the address of the by-value parameter, which is valid just for the duration of
        // the call.
        managed::CallInternal<void(int32_t, const void*)>(slot, windowID, static_cast<const void*>(&rect));
    }

    managed::Class* GUILayoutUtilityClass() { return g_LayoutUtilityClass; }
    managed::Class* GUILayoutCacheClass() { return g_LayoutCacheClass; }
}

void DeclareGUILayoutUtilityClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    const char* ns = "VeltoEngine";
    Class* styleClass = ClassOf<GUIStyle>();
    Class* groupClass = GUILayoutGroupClass();
    // The group and option classes are used from here on, so DeclareGUILayoutEntryClasses has to
    // run before this function.
    Class* optionArray = ArrayClassOf(GUILayoutOptionClass(), 1);

    auto utility = DeclareDerivedClass(image, ns, "GUILayoutUtility", GetCoreClass("System", "Object"), kClassPublic);
    g_LayoutUtilityClass = utility.Get();
    // LayoutCache is nested in GUILayoutUtility, so the outer class must be declared first. The
    // dictionary type below in turn needs the cache class as its value argument.
    auto cache = DeclareClass<GUILayoutCache>(image, ns, "LayoutCache", nullptr, kClassSealed, g_LayoutUtilityClass);
    g_LayoutCacheClass = cache.Get();
    g_LayoutGroupStackClass = ClassInflate(GetCoreClass("System.Collections.Generic", "Stack`1"), &groupClass, 1);
    Class* dictionaryArguments[] = {GetCoreClass("System", "Int32"), g_LayoutCacheClass};
    g_LayoutCacheDictionaryClass = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), dictionaryArguments, 2);

    cache.FieldOf("topLevel", &GUILayoutCache::topLevel, TypeRef{groupClass});
    cache.FieldOf("layoutGroups", &GUILayoutCache::layoutGroups, TypeRef{g_LayoutGroupStackClass});
    cache.FieldOf("windows", &GUILayoutCache::windows, TypeRef{groupClass});
    cache.InstanceMethod<&LayoutCacheCtorThunk>(".ctor");

    // These bind the managed statics to the C++ variables themselves, so both sides see the same
    // stores, working cache and spacer style.
    utility.StaticFieldOf("s_StoredLayouts", &s_StoredLayouts, TypeRef{g_LayoutCacheDictionaryClass}, kFieldPrivate);
    utility.StaticFieldOf("s_StoredWindows", &s_StoredWindows, TypeRef{g_LayoutCacheDictionaryClass}, kFieldPrivate);
    utility.StaticFieldOf("current", &s_CurrentLayoutCache, TypeRef{g_LayoutCacheClass}, kFieldPublic);
    utility.StaticField("kPlaceholderRect", &s_LayoutUtilityPlaceholderRect, kFieldPrivate);
    utility.StaticFieldOf("s_SpacerStyle", &s_SpacerStyle, TypeRef{styleClass}, kFieldPrivate);

    utility.Method<&GUILayoutUtility_SelectLayoutCache>("SelectLayoutCache").Returns(g_LayoutCacheClass);
    utility.Method<&GUILayoutUtility_Begin>("Begin");
    utility.Method<&GUILayoutUtility_BeginWindow>("BeginWindow").Param(1, styleClass).Param(2, optionArray);
    utility.Method<&LayoutUtilityCurrentThunk>("get_current").Returns(g_LayoutCacheClass);
    utility.Method<&LayoutUtilityBeginGroupThunk>("BeginLayoutGroup").Param(0, styleClass).Param(1, optionArray).Returns(groupClass);
    utility.Method<&LayoutUtilityBeginAreaThunk>("BeginLayoutArea").Param(0, styleClass).Returns(groupClass);
    utility.Method<&GUILayoutUtility_EndLayoutGroup>("EndLayoutGroup");
    utility.Method<&LayoutUtilityCreateGroupThunk>("CreateGroupOfType").Returns(groupClass);
    utility.Method<&LayoutUtilityGetRect2>("GetRect").Param(0, GUIContentClass()).Param(1, styleClass);
    utility.Method<&LayoutUtilityGetRect3>("GetRect").Param(0, GUIContentClass()).Param(1, styleClass).Param(2, optionArray);
    // Param positions count from 0 and name the managed class of a reference argument. Here width
    // and height are positions 0 and 1 and need no entry. A change to a function's parameter order
    // must be repeated in these numbers.
    utility.Method<&LayoutUtilityGetRect4>("GetRect").Param(2, styleClass).Param(3, optionArray);
    utility.Method<&LayoutUtilityDoGetRectContent>("DoGetRect").Param(0, GUIContentClass()).Param(1, styleClass).Param(2, optionArray);
    utility.Method<&LayoutUtilityDoGetRectLimits>("DoGetRect").Param(4, styleClass).Param(5, optionArray);
    utility.Method<&GUILayoutUtility_GetLastRect>("GetLastRect");
    utility.Method<&GUILayoutUtility_get_spacerStyle>("get_spacerStyle").Returns(styleClass);
    utility.Method<&GUILayoutUtility_Layout>("Layout");
    utility.Method<&GUILayoutUtility_LayoutFullScreen>("LayoutFullScreen");
    utility.Method<&GUILayoutUtility_LayoutFreeWindows>("LayoutFreeWindows").Param(0, groupClass);
    utility.Method<&GUILayoutUtility_LayoutSingleGroup>("LayoutSingleGroup").Param(0, groupClass);
    utility.Method<&GUILayoutUtility_Internal_GetWindowRect>("Internal_GetWindowRect");
    utility.Method<&GUILayoutUtility_Internal_MoveWindow>("Internal_MoveWindow");
}
