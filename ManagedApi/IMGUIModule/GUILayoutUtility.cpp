#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"

namespace VeltoEngine
{
    GUILayoutCache* GUILayoutCache_New() { return nullptr; }
    int32_t GUILayoutCache_GroupDepth(GUILayoutCache*) { return 0; }
    GUILayoutCache* GUILayoutUtility_SelectLayoutCache(int32_t, bool) { return nullptr; }
    void GUILayoutUtility_Begin(int32_t) {}
    void GUILayoutUtility_BeginWindow(int32_t, GUIStyle*, managed::Array*) {}
    GUILayoutCache* GUILayoutUtility_current() { return nullptr; }
    GUILayoutGroup* GUILayoutUtility_BeginLayoutGroup(GUIStyle*, managed::Array*, managed::Class*) { return nullptr; }
    GUILayoutGroup* GUILayoutUtility_BeginLayoutArea(GUIStyle*, managed::Class*) { return nullptr; }
    void GUILayoutUtility_EndLayoutGroup() {}
    GUILayoutGroup* GUILayoutUtility_CreateGroupOfType(managed::Class*) { return nullptr; }
    Rect GUILayoutUtility_GetRect(GUIContent*, GUIStyle*) { return kLayoutPlaceholderRect; }
    Rect GUILayoutUtility_GetRect(GUIContent*, GUIStyle*, managed::Array*) { return kLayoutPlaceholderRect; }
    Rect GUILayoutUtility_GetRect(float, float, GUIStyle*, managed::Array*) { return kLayoutPlaceholderRect; }
    Rect GUILayoutUtility_DoGetRect(GUIContent*, GUIStyle*, managed::Array*) { return kLayoutPlaceholderRect; }
    Rect GUILayoutUtility_DoGetRect(float, float, float, float, GUIStyle*, managed::Array*) { return kLayoutPlaceholderRect; }
    Rect GUILayoutUtility_GetLastRect() { return kLayoutPlaceholderRect; }
    GUIStyle* GUILayoutUtility_get_spacerStyle() { return nullptr; }
    void GUILayoutUtility_Layout() {}
    void GUILayoutUtility_LayoutFullScreen() {}
    void GUILayoutUtility_LayoutFreeWindows(GUILayoutGroup*) {}
    void GUILayoutUtility_LayoutSingleGroup(GUILayoutGroup*) {}
    Rect GUILayoutUtility_Internal_GetWindowRect(int32_t) { return Rect{}; }
    void GUILayoutUtility_Internal_MoveWindow(int32_t, Rect) {}
    managed::Class* GUILayoutUtilityClass() { return nullptr; }
    managed::Class* GUILayoutCacheClass() { return nullptr; }
    bool GUILayoutUtility_HeightFollowsWidth(GUIStyle*) { return false; }
}

void DeclareGUILayoutUtilityClasses(managed::Image*) {}
