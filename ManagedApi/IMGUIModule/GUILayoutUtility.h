#pragma once
// VeltoEngine.GUILayoutUtility, the static driver of automatic layout, in
// "VeltoEngine.IMGUIModule.dll". It keeps one layout tree (a LayoutCache) per GUI owner (a
// behaviour's instance id) and one per window id for the rest of the run, makes one of them current
// when a GUI pass starts (Begin, BeginWindow), lets the layout controls open and close groups on a
// stack, answers each control's rectangle request (the placeholder (0, 0, 1, 1) while the layout
// event records the request, the computed rectangle in every later event of the frame) and lays the
// current tree out at the end of the layout event (Layout, LayoutFullScreen).
//
// GUIUtility.BeginGUI calls Begin(ownerId) when the owner uses automatic layout; GUIUtility.EndGUI
// calls Layout (layout kind 1) or LayoutFullScreen (kind 2) in the layout event, then
// SelectLayoutCache(ownerId, false).
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class KeyedStoreObject;
    class StackObject;
}

namespace VeltoEngine
{
    // GUILayoutUtility.LayoutCache: the layout state of one owner or window.
    class GUILayoutCache : public managed::Object
    {
    public:
        GUILayoutGroup* topLevel;           // the group new entries go into
        managed::StackObject* layoutGroups;  // Stack<GUILayoutGroup>: the groups open
        GUILayoutGroup* windows;            // the free-floating areas of the pass
    };
    // A new cache: a new root on the stack and a new windows group.
    GUILayoutCache* GUILayoutCache_New();
    int32_t GUILayoutCache_GroupDepth(GUILayoutCache* self);  // groups on the stack

    // ---- Cache selection and pass start ----
    // The stored cache of the id (created when missing) among the windows' or the owners' caches;
    // `current` takes its three references.
    GUILayoutCache* GUILayoutUtility_SelectLayoutCache(int32_t instanceID, bool isWindow);
    // Starts an owner's pass: in the layout event a new tree, otherwise the one this frame's layout
    // event built.
    void GUILayoutUtility_Begin(int32_t instanceID);
    // The same for a window; in the layout event the new root takes the style, the window id and
    // the options (a GUILayoutOption[] or null).
    void GUILayoutUtility_BeginWindow(int32_t windowID, GUIStyle* style, managed::Array* options);
    // The working cache (shares its groups with the selected stored cache).
    GUILayoutCache* GUILayoutUtility_current();

    // ---- Groups ----
    // groupType: a GUILayoutGroup class or one derived from it.
    GUILayoutGroup* GUILayoutUtility_BeginLayoutGroup(GUIStyle* style, managed::Array* options, managed::Class* groupType);
    GUILayoutGroup* GUILayoutUtility_BeginLayoutArea(GUIStyle* style, managed::Class* groupType);
    void GUILayoutUtility_EndLayoutGroup();
    // A new group of the class through its parameterless constructor; another class raises
    // System.ArgumentException.
    GUILayoutGroup* GUILayoutUtility_CreateGroupOfType(managed::Class* groupType);

    // ---- Rectangle requests ----
    Rect GUILayoutUtility_GetRect(GUIContent* content, GUIStyle* style);
    Rect GUILayoutUtility_GetRect(GUIContent* content, GUIStyle* style, managed::Array* options);
    Rect GUILayoutUtility_GetRect(float width, float height, GUIStyle* style, managed::Array* options);
    Rect GUILayoutUtility_DoGetRect(GUIContent* content, GUIStyle* style, managed::Array* options);
    Rect GUILayoutUtility_DoGetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style, managed::Array* options);
    Rect GUILayoutUtility_GetLastRect();
    // The shared style of spaces; its stretch-width flag is cleared on every read.
    GUIStyle* GUILayoutUtility_get_spacerStyle();
    // Whether the style is the spacer style (false before the spacer style is first read).
    bool GUILayoutUtility_IsSpacerStyle(GUIStyle* style);

    // ---- Layout passes ----
    void GUILayoutUtility_Layout();
    void GUILayoutUtility_LayoutFullScreen();
    void GUILayoutUtility_LayoutFreeWindows(GUILayoutGroup* windows);
    void GUILayoutUtility_LayoutSingleGroup(GUILayoutGroup* group);

    // ---- Window rectangles (internal calls of the native GUI module) ----
    Rect GUILayoutUtility_Internal_GetWindowRect(int32_t windowID);
    void GUILayoutUtility_Internal_MoveWindow(int32_t windowID, Rect rect);

    managed::Class* GUILayoutUtilityClass();
    managed::Class* GUILayoutCacheClass();
    // Whether the style's height follows its width: no fixed height, word wrap on, not image only.
    bool GUILayoutUtility_HeightFollowsWidth(GUIStyle* style);
}

// Declares GUILayoutUtility and GUILayoutUtility.LayoutCache (DeclareIMGUIModule calls it after
// DeclareGUILayoutEntryClasses).
void DeclareGUILayoutUtilityClasses(managed::Image* image);
