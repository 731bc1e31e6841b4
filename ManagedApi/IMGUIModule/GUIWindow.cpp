/*
 * Asks the engine for a modal window and runs the window's contents when the engine calls back.
 * OnGUI code enters through GUI_ModalWindow, which wraps the title and goes on to
 * GUI_DoModalWindow, where the delegate is handed to the engine. GUI_CallWindowDelegate is the way
 * back: it switches to the window's layout cache and skin, invokes the delegate with the window id
 * and restores the caller's skin. The window id also selects the layout cache, so it ties the two
 * halves together.
 */
#include "ManagedApi/IMGUIModule/GUIWindow.h"

#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayout.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Null until DeclareGUIWindowMembers has run.
        managed::Class* g_WindowFunctionClass = nullptr;

        // Having no current event counts as not being in a layout event.
        bool GUIWindowIsLayoutEvent()
        {
            Event* current = Event_get_current();
            return current != nullptr && Event_get_type(current) == int32_t(EventType::Layout);
        }
    }

    managed::Class* GUIWindowFunctionClass() { return g_WindowFunctionClass; }

    Rect GUI_ModalWindow(int32_t id, Rect clientRect, managed::Delegate* func, managed::String* text, GUIStyle* style)
    {
        // Checked first, so that a call outside OnGUI neither overwrites the shared temporary
        // content nor reaches the engine.
        GUIUtility_RequireInsideGUI();
        return GUI_DoModalWindow(id, clientRect, func, GUIContent_Temp(text), style, GUI_get_skin());
    }

    // Has no depth check of its own; GUI_ModalWindow makes it beforehand.
    Rect GUI_DoModalWindow(int32_t id, Rect clientRect, managed::Delegate* func, GUIContent* content, GUIStyle* style, GUISkin* skin)
    {
        // The signature holds Rect& twice: the first is the requested rectangle, the last receives
        // the result.
        static managed::InternalCallSlot slot{
            "VeltoEngine.GUI::INTERNAL_CALL_Internal_DoModalWindow(System.Int32,System.Int32,VeltoEngine.Rect&,VeltoEngine.GUI/WindowFunction,"
            "VeltoEngine.GUIContent,VeltoEngine.GUIStyle,VeltoEngine.GUISkin,VeltoEngine.Rect&)"};
        Rect result{};
        // The window id comes before the owner id. Both are int32_t, so swapping them would still
        // compile.
        managed::CallInternal<void(int32_t, int32_t, const void*, managed::Object*, managed::Object*, managed::Object*, managed::Object*, void*)>(
            slot, id, GUIUtility_get_ownerId(), &clientRect, func, content, style, skin, &result);
        return result;
    }

    void GUI_CallWindowDelegate(managed::Delegate* func, int32_t id, int32_t instanceID, GUISkin* skin, int32_t forceRect, float width, float height,
                                GUIStyle* style)
    {
        (void)instanceID;
        (void)GUILayoutUtility_SelectLayoutCache(id, true);
        // Has to be read before the window's skin is set below, or the restore at the end would
        // put back the wrong one.
        GUISkin* callerSkin = GUI_get_skin();
        if (GUIWindowIsLayoutEvent())
        {
            // A nonzero forceRect pins the size: width 200 and height 100 become one option each.
            // With zero, both numbers go unused and no options are given.
            managed::Array* options = forceRect != 0 ? GUILayoutOption_NewArray({GUILayout_Width(width), GUILayout_Height(height)}) : nullptr;
            GUILayoutUtility_BeginWindow(id, style, options);
        }
        else
        {
            GUILayoutUtility_BeginWindow(id, GUIStyle_get_none(), nullptr);
        }
        GUI_set_skin(skin);

        // An exception of the window's function goes on to the native caller, which recovers.
        void* args[] = {&id};
        // Passing its address lets the invoke hand an exception back here; null afterwards means
        // the function returned normally.
        managed::Object* exception = nullptr;
        (void)managed::DelegateInvoke(func, args, &exception);
        if (exception != nullptr)
            managed::RaiseException(exception);

        // The event type is read again and not remembered from above, so a change the window
        // function made to the current event counts. Layout has to follow the function, which adds
        // the entries to be laid out.
        if (GUIWindowIsLayoutEvent())
            GUILayoutUtility_Layout();
        GUI_set_skin(callerSkin);
    }
}

void DeclareGUIWindowMembers(managed::ClassBuilder<void>& gui)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* guiClass = gui.Get();
    Class* styleClass = ClassOf<GUIStyle>();
    Class* skinClass = GUISkinClass();
    // Declared before the methods because their Param calls need the class. Passing guiClass last
    // nests it inside GUI.
    g_WindowFunctionClass = DeclareDelegateClass(ClassGetImage(guiClass), "VeltoEngine", "WindowFunction", 0, {TypeRef{GetCoreClass("System", "Int32")}},
                                                 TypeRef{GetCoreClass("System", "Void")}, guiClass);

    // The plus sign turns the captureless lambda into a function pointer, which can be a template
    // argument. Parameters typed managed::Object* get their real class through Param: 2 is func
    // and 4 is style.
    gui.Method<+[](int32_t id, Rect clientRect, managed::Object* func, String* text, managed::Object* style) {
        return GUI_ModalWindow(id, clientRect, static_cast<Delegate*>(func), text, static_cast<GUIStyle*>(style));
    }>("ModalWindow")
        .Param(2, g_WindowFunctionClass)
        .Param(4, styleClass);
    gui.Method<+[](int32_t id, Rect clientRect, managed::Object* func, GUIContent* content, managed::Object* style, managed::Object* skin) {
        return GUI_DoModalWindow(id, clientRect, static_cast<Delegate*>(func), content, static_cast<GUIStyle*>(style), static_cast<GUISkin*>(skin));
    }>("DoModalWindow", kMethodPrivate)
        .Param(2, g_WindowFunctionClass)
        .Param(4, styleClass)
        .Param(5, skinClass);
    // The Param indices follow this order, func 0, skin 3 and style 7, and have to move with it.
    gui.Method<+[](managed::Object* func, int32_t id, int32_t instanceID, managed::Object* skin, int32_t forceRect, float width, float height,
                   managed::Object* style) {
        GUI_CallWindowDelegate(static_cast<Delegate*>(func), id, instanceID, static_cast<GUISkin*>(skin), forceRect, width, height,
                               static_cast<GUIStyle*>(style));
    }>("CallWindowDelegate", kMethodPrivate)
        .Param(0, g_WindowFunctionClass)
        .Param(3, skinClass)
        .Param(7, styleClass);
}
