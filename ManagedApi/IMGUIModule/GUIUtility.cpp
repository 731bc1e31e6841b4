/*
 * Brackets each OnGUI pass and serves the state that managed controls ask for while it runs.
 * BeginGUI stores the skin mode and owner id in statics that later steps read: GetDefaultSkin
 * sends the mode to the engine, and EndGUI picks a layout cache by the owner. Control ids, the hot
 * and keyboard controls, the clipboard and the GUI depth are not kept here but fetched through
 * internal-call slots. A pass ends through EndGUI or, after an exception, EndGUIFromException, and
 * both make the native exit. DeclareGUIUtilityClasses has to run before ExitGUI, because it
 * creates the exception class that ExitGUI raises.
 */
#include "ManagedApi/IMGUIModule/GUIUtility.h"

#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // Both classes are null until DeclareGUIUtilityClasses has run; until then
        // IsGUIExitException answers false for every exception.
        managed::Class* g_ExitExceptionClass = nullptr;
        managed::Class* g_TargetInvocationClass = nullptr;

        // Static fields, in the class's order.
        int32_t s_SkinMode = 0;
        // Written by BeginGUI. EndGUI selects the layout cache with it, and the modal window call
        // passes it to the engine.
        int32_t s_OwnerId = 0;
        // These four hooks are also the storage of public managed fields, so they can change
        // without the setters below being called. The forwarding functions therefore test for null
        // on each call.
        managed::Delegate* s_OnTakeCapture = nullptr;
        managed::Delegate* s_OnRemoveCapture = nullptr;
        managed::Delegate* s_OnProcessEvent = nullptr;
        managed::Delegate* s_OnEndContainerFromException = nullptr;
        // Raised by ExitGUI and lowered by the next BeginGUI. Neither EndGUI nor
        // EndGUIFromException clears it, so it stays true after the pass that was left.
        bool s_ExitingGUI = false;

        // A slot names its engine function by the full managed signature, so the two control id
        // overloads need a slot each. The C++ signature given to CallInternal must agree with that
        // text: System.Boolean and enums travel as int32_t, and a type marked & as a pointer.
        InternalCallSlot s_UtilityPixelsPerPointSlot{"VeltoEngine.GUIUtility::Internal_GetPixelsPerPoint()"};
        InternalCallSlot s_UtilityControlIDSlot{"VeltoEngine.GUIUtility::GetControlID(System.Int32,VeltoEngine.FocusType)"};
        InternalCallSlot s_UtilityControlIDRectSlot{
            "VeltoEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2(System.Int32,VeltoEngine.FocusType,VeltoEngine.Rect&)"};
        InternalCallSlot s_UtilityGetHotControlSlot{"VeltoEngine.GUIUtility::Internal_GetHotControl()"};
        InternalCallSlot s_UtilitySetHotControlSlot{"VeltoEngine.GUIUtility::Internal_SetHotControl(System.Int32)"};
        InternalCallSlot s_UtilityGetKeyboardControlSlot{"VeltoEngine.GUIUtility::Internal_GetKeyboardControl()"};
        InternalCallSlot s_UtilitySetKeyboardControlSlot{"VeltoEngine.GUIUtility::Internal_SetKeyboardControl(System.Int32)"};
        InternalCallSlot s_UtilityGetCopyBufferSlot{"VeltoEngine.GUIUtility::get_systemCopyBuffer()"};
        InternalCallSlot s_UtilitySetCopyBufferSlot{"VeltoEngine.GUIUtility::set_systemCopyBuffer(System.String)"};
        InternalCallSlot s_UtilityDefaultSkinSlot{"VeltoEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)"};
        InternalCallSlot s_UtilityExitGUISlot{"VeltoEngine.GUIUtility::Internal_ExitGUI()"};
        InternalCallSlot s_UtilityGUIDepthSlot{"VeltoEngine.GUIUtility::Internal_GetGUIDepth()"};
        InternalCallSlot s_UtilityMouseUsedSlot{"VeltoEngine.GUIUtility::set_mouseUsed(System.Boolean)"};
        InternalCallSlot s_UtilityTextFieldInputSlot{"VeltoEngine.GUIUtility::set_textFieldInput(System.Boolean)"};

        // A hook's bool comes back boxed and has to be unboxed before it is read. A null result
        // counts as false. The boxed type is not checked, so a hook must really return a bool.
        bool GUIUtilityHookAnswer(managed::Object* result) { return result != nullptr && *static_cast<bool*>(managed::ObjectUnbox(result)); }

        // What a new OnGUI starts from: the default skin, not exiting, nothing changed.
        void GUIUtilityResetFrameState()
        {
            GUI_set_skin(nullptr);
            s_ExitingGUI = false;
            GUI_set_changed(false);
        }
    }

    // ---- frame entry points --------------------------------------------------------------------------
    void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
    {
        // Stored before the reset, so that a default skin fetched from here on uses this pass's
        // mode and not the previous one's.
        s_SkinMode = skinMode;
        s_OwnerId = instanceID;
        GUIUtilityResetFrameState();
        // Zero skips only this step; EndGUI selects the owner's layout cache either way.
        if (useGUILayout != 0)
            GUILayoutUtility_Begin(instanceID);
    }

    // The layout type matters on layout events alone. With layoutType 2 on a repaint event, for
    // example, neither layout call runs, and control goes straight to selecting the cache,
    // clearing the static contents and the native exit.
    void GUIUtility_EndGUI(int32_t layoutType)
    {
        try
        {
            Event* current = Event_get_current();
            if (current != nullptr && Event_get_type(current) == int32_t(EventType::Layout))
            {
                if (layoutType == 1)
                    GUILayoutUtility_Layout();
                else if (layoutType == 2)
                    GUILayoutUtility_LayoutFullScreen();
            }
            (void)GUILayoutUtility_SelectLayoutCache(s_OwnerId, false);
            // Not reached when a layout call above throws; the catch block repeats only the native
            // exit.
            GUIContent_ClearStaticCache();
        }
        catch (...)
        {
            // C++ has no finally, so the native exit is written once for each path. The normal one
            // stands outside the try block: an exception from it cannot land here and cause a
            // second exit.
            GUIUtility_Internal_ExitGUI();
            throw;
        }
        GUIUtility_Internal_ExitGUI();
    }

    // The native exit comes first and happens for every exception, null included; only then is the
    // exception classified. Unlike EndGUI, this does not select a layout cache or clear the static
    // contents.
    bool GUIUtility_EndGUIFromException(managed::Object* exception)
    {
        GUIUtility_Internal_ExitGUI();
        return GUIUtility_IsGUIExitException(exception);
    }

    // Makes no native exit and does not inspect the exception: the hook alone decides, and without
    // a hook the answer is false.
    bool GUIUtility_EndContainerGUIFromException(managed::Object* exception)
    {
        if (s_OnEndContainerFromException == nullptr)
            return false;
        // A reference argument goes into the array as the object pointer itself, not as its
        // address.
        void* args[] = {exception};
        return GUIUtilityHookAnswer(managed::DelegateInvoke(s_OnEndContainerFromException, args, nullptr));
    }

    bool GUIUtility_ProcessEvent(int32_t instanceID, void* nativeEventPtr)
    {
        if (s_OnProcessEvent == nullptr)
            return false;
        // Value arguments go by address, unlike the exception above, so the array points at this
        // function's own parameters.
        void* args[] = {&instanceID, &nativeEventPtr};
        return GUIUtilityHookAnswer(managed::DelegateInvoke(s_OnProcessEvent, args, nullptr));
    }

    void GUIUtility_TakeCapture()
    {
        // The hook is an Action: it has no parameters, hence the null argument array, and no
        // result worth keeping.
        if (s_OnTakeCapture != nullptr)
            (void)managed::DelegateInvoke(s_OnTakeCapture, nullptr, nullptr);
    }

    void GUIUtility_RemoveCapture()
    {
        if (s_OnRemoveCapture != nullptr)
            (void)managed::DelegateInvoke(s_OnRemoveCapture, nullptr, nullptr);
    }

    // Peels off invocation wrappers one at a time. For a wrapper around a wrapper around the exit
    // exception, the loop steps inward twice and the final test gives true. A wrapper without an
    // inner exception stops the loop and is tested itself, which gives false, as null does.
    bool GUIUtility_IsGUIExitException(managed::Object* exception)
    {
        while (exception != nullptr && g_TargetInvocationClass != nullptr && managed::ObjectIsInstanceOf(exception, g_TargetInvocationClass) &&
               static_cast<managed::Exception*>(exception)->m_InnerException != nullptr)
            exception = static_cast<managed::Exception*>(exception)->m_InnerException;
        return exception != nullptr && g_ExitExceptionClass != nullptr && managed::ObjectIsInstanceOf(exception, g_ExitExceptionClass);
    }

    // ---- static state --------------------------------------------------------------------------------
    int32_t GUIUtility_get_skinMode() { return s_SkinMode; }
    int32_t GUIUtility_get_ownerId() { return s_OwnerId; }
    bool GUIUtility_get_guiIsExiting() { return s_ExitingGUI; }
    void GUIUtility_ExitGUI()
    {
        // Set before the raise, since nothing after RaiseException runs.
        s_ExitingGUI = true;
        managed::RaiseException(managed::ExceptionNew(g_ExitExceptionClass, "Exiting GUI"));
    }
    // A setter replaces the hook that was there; it does not combine delegates. A caller that
    // wants to keep the earlier hook has to chain it.
    void GUIUtility_set_onTakeCapture(managed::Delegate* hook) { s_OnTakeCapture = hook; }
    void GUIUtility_set_onRemoveCapture(managed::Delegate* hook) { s_OnRemoveCapture = hook; }
    void GUIUtility_set_onProcessEvent(managed::Delegate* hook) { s_OnProcessEvent = hook; }
    void GUIUtility_set_onEndContainerFromException(managed::Delegate* hook) { s_OnEndContainerFromException = hook; }

    // ---- control state -------------------------------------------------------------------------------
    int32_t GUIUtility_GetControlID(int32_t hint, FocusType focus)
    {
        return CallInternal<int32_t(int32_t, int32_t)>(s_UtilityControlIDSlot, hint, int32_t(focus));
    }
    int32_t GUIUtility_GetControlID(int32_t hint, FocusType focus, Rect position)
    {
        // The slot takes Rect&, so the address of the by-value parameter is passed. It is valid
        // only until this call returns.
        return CallInternal<int32_t(int32_t, int32_t, const void*)>(s_UtilityControlIDRectSlot, hint, int32_t(focus), &position);
    }
    // Callers that give no hint all share hint 0.
    int32_t GUIUtility_GetControlID(FocusType focus, Rect position) { return GUIUtility_GetControlID(0, focus, position); }
    // Neither control id is cached on this side: each read and write is an engine call, so changes
    // made by native code are seen at once.
    int32_t GUIUtility_get_hotControl() { return CallInternal<int32_t()>(s_UtilityGetHotControlSlot); }
    void GUIUtility_set_hotControl(int32_t value) { CallInternal<void(int32_t)>(s_UtilitySetHotControlSlot, value); }
    int32_t GUIUtility_get_keyboardControl() { return CallInternal<int32_t()>(s_UtilityGetKeyboardControlSlot); }
    void GUIUtility_set_keyboardControl(int32_t value) { CallInternal<void(int32_t)>(s_UtilitySetKeyboardControlSlot, value); }

    managed::Object* GUIUtility_GetStateObject(managed::Object* type, int32_t controlID)
    {
        return GUIControlStateCache_GetOrCreate(type, controlID);
    }

    void GUIUtility_RequireInsideGUI()
    {
        // The depth is the engine's own count and is not derived from BeginGUI here: 0 raises,
        // while 1 or a deeper nested level passes.
        if (GUIUtility_Internal_GetGUIDepth() <= 0)
            managed::RaiseException(managed::ExceptionNewArgument("GUI functions can only be called from inside OnGUI.", nullptr));
    }

    GUISkin* GUIUtility_GetDefaultSkin()
    {
        // The mode is that of the latest BeginGUI. The cast is unchecked, so the engine function
        // has to return a GUISkin or null.
        return static_cast<GUISkin*>(CallInternal<managed::Object*(int32_t)>(s_UtilityDefaultSkinSlot, s_SkinMode));
    }
    void GUIUtility_set_mouseUsed(bool value) { CallInternal<void(int32_t)>(s_UtilityMouseUsedSlot, value ? 1 : 0); }
    void GUIUtility_set_textFieldInput(bool value) { CallInternal<void(int32_t)>(s_UtilityTextFieldInputSlot, value ? 1 : 0); }
    float GUIUtility_get_pixelsPerPoint() { return CallInternal<float()>(s_UtilityPixelsPerPointSlot); }
    int32_t GUIUtility_Internal_GetGUIDepth() { return CallInternal<int32_t()>(s_UtilityGUIDepthSlot); }
    void GUIUtility_Internal_ExitGUI() { CallInternal<void()>(s_UtilityExitGUISlot); }
    managed::String* GUIUtility_get_systemCopyBuffer() { return CallInternal<managed::String*()>(s_UtilityGetCopyBufferSlot); }
    void GUIUtility_set_systemCopyBuffer(managed::String* value) { CallInternal<void(managed::String*)>(s_UtilitySetCopyBufferSlot, value); }

    managed::Class* GUIExitExceptionClass() { return g_ExitExceptionClass; }

    namespace
    {
        // System.Object: the skin class is declared after this one.
        managed::Object* GUIUtilityDefaultSkinMember() { return reinterpret_cast<managed::Object*>(GUIUtility_GetDefaultSkin()); }
        // GetControlID is overloaded, so its bare address would be ambiguous as a template
        // argument below. Each overload gets a wrapper with a name of its own.
        int32_t GUIUtilityControlIDMember(int32_t hint, FocusType focus) { return GUIUtility_GetControlID(hint, focus); }
        int32_t GUIUtilityControlIDRectMember(int32_t hint, FocusType focus, Rect position) { return GUIUtility_GetControlID(hint, focus, position); }
        int32_t GUIUtilityFocusRectMember(FocusType focus, Rect position) { return GUIUtility_GetControlID(focus, position); }
    }

    void DeclareGUIUtilityClasses(managed::Image* image)
    {
        using namespace managed;
        Class* exceptionClass = GetCoreClass("System", "Exception");
        g_TargetInvocationClass = GetCoreClass("System.Reflection", "TargetInvocationException");
        // It derives from System.Exception, so managed code inside OnGUI that catches Exception
        // also catches this one, and has to rethrow it for the GUI to be left.
        g_ExitExceptionClass = DeclareDerivedClass(image, "VeltoEngine", "GUIExitException", exceptionClass, kClassPublic | kClassSealed).Get();

        Class* action = GetCoreClass("System", "Action");
        // Each stays null when the core library has no such generic class to inflate.
        Class* funcProcess = nullptr;
        Class* funcException = nullptr;
        if (Class* func3 = GetCoreClass("System", "Func`3"))
        {
            // The order counts: the two argument types, then the result type last. They have to
            // match what GUIUtility_ProcessEvent puts in its argument array.
            Class* args[] = {GetCoreClass("System", "Int32"), GetCoreClass("System", "IntPtr"), GetCoreClass("System", "Boolean")};
            funcProcess = ClassInflate(func3, args, 3);
        }
        if (Class* func2 = GetCoreClass("System", "Func`2"))
        {
            // Exception in, Boolean out; GUIUtilityHookAnswer unboxes that Boolean.
            Class* args[] = {exceptionClass, GetCoreClass("System", "Boolean")};
            funcException = ClassInflate(func2, args, 2);
        }

        auto utility = DeclareDerivedClass(image, "VeltoEngine", "GUIUtility", GetCoreClass("System", "Object"), kClassPublic);
        // The fields are bound to the addresses of the statics above, so managed code and the C++
        // functions share one storage and no copying is needed.
        utility.StaticField("skinMode", &s_SkinMode, kFieldPublic);
        utility.StaticField("ownerId", &s_OwnerId, kFieldPublic);
        // The C++ type Delegate* does not tell which delegate class a hook has, so the field type
        // is given separately.
        utility.StaticFieldOf("onTakeCapture", &s_OnTakeCapture, TypeRef{action}, kFieldPublic);
        utility.StaticFieldOf("onRemoveCapture", &s_OnRemoveCapture, TypeRef{action}, kFieldPublic);
        utility.StaticFieldOf("onProcessEvent", &s_OnProcessEvent, TypeRef{funcProcess}, kFieldPublic);
        utility.StaticFieldOf("onEndContainerFromException", &s_OnEndContainerFromException, TypeRef{funcException}, kFieldPublic);
        utility.StaticField("exitingGUI", &s_ExitingGUI, kFieldPublic);
        utility.Method<&GUIUtility_BeginGUI>("BeginGUI", kMethodPublic);
        utility.Method<&GUIUtility_EndGUI>("EndGUI", kMethodPublic);
        // The C++ parameter is a plain managed::Object*, so the managed parameter type is stated
        // here, by an index that counts from 0.
        utility.Method<&GUIUtility_EndGUIFromException>("EndGUIFromException", kMethodPublic).Param(0, exceptionClass);
        utility.Method<&GUIUtility_EndContainerGUIFromException>("EndContainerGUIFromException", kMethodPublic)
            .Param(0, exceptionClass);
        utility.Method<&GUIUtility_ProcessEvent>("ProcessEvent", kMethodPublic);
        utility.Method<&GUIUtility_TakeCapture>("TakeCapture", kMethodPublic);
        utility.Method<&GUIUtility_RemoveCapture>("RemoveCapture", kMethodPublic);
        utility.Method<&GUIUtility_IsGUIExitException>("IsGUIExitException", kMethodPublic).Param(0, exceptionClass);
        utility.Method<&GUIUtility_ExitGUI>("ExitGUI");
        // These three share one managed name and differ only in their parameter lists.
        utility.Method<&GUIUtilityControlIDMember>("GetControlID");
        utility.Method<&GUIUtilityControlIDRectMember>("GetControlID");
        utility.Method<&GUIUtilityFocusRectMember>("GetControlID");
        utility.Method<&GUIUtility_get_hotControl>("get_hotControl");
        utility.Method<&GUIUtility_set_hotControl>("set_hotControl");
        utility.Method<&GUIUtility_get_keyboardControl>("get_keyboardControl");
        utility.Method<&GUIUtility_set_keyboardControl>("set_keyboardControl");
        utility.Method<&GUIUtility_GetStateObject>("GetStateObject").Param(0, GetCoreClass("System", "Type"));
        utility.Method<&GUIUtility_RequireInsideGUI>("RequireInsideGUI", kMethodPublic);
        utility.Method<&GUIUtilityDefaultSkinMember>("GetDefaultSkin", kMethodPublic);
        utility.Method<&GUIUtility_set_mouseUsed>("set_mouseUsed", kMethodPublic);
        utility.Method<&GUIUtility_set_textFieldInput>("set_textFieldInput", kMethodPublic);
        utility.Method<&GUIUtility_get_pixelsPerPoint>("get_pixelsPerPoint", kMethodPublic);
        utility.Method<&GUIUtility_Internal_GetGUIDepth>("Internal_GetGUIDepth", kMethodPublic);
        utility.Method<&GUIUtility_Internal_ExitGUI>("Internal_ExitGUI", kMethodPublic);
        utility.Method<&GUIUtility_get_systemCopyBuffer>("get_systemCopyBuffer");
        utility.Method<&GUIUtility_set_systemCopyBuffer>("set_systemCopyBuffer");
    }
}
