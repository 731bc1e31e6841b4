#include "ManagedApi/IMGUIModule/GUIUtility.h"

#include "ManagedApi/IMGUIModule/IMGUIServices.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <string>

namespace VeltoEngine
{
    namespace
    {
        std::u16string g_CopyBuffer;
        int32_t s_SkinMode = 0;
        int32_t s_OwnerId = 0;
        bool s_ExitingGUI = false;
    }

    void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t)
    {
        s_SkinMode = skinMode;
        s_OwnerId = instanceID;
    }
    void GUIUtility_EndGUI(int32_t) {}
    bool GUIUtility_EndGUIFromException(managed::Object* exception) { return GUIUtility_IsGUIExitException(exception); }
    bool GUIUtility_EndContainerGUIFromException(managed::Object*) { return false; }
    bool GUIUtility_ProcessEvent(int32_t, void*) { return false; }
    void GUIUtility_TakeCapture() {}
    void GUIUtility_RemoveCapture() {}
    bool GUIUtility_IsGUIExitException(managed::Object*) { return false; }
    int32_t GUIUtility_get_skinMode() { return s_SkinMode; }
    int32_t GUIUtility_get_ownerId() { return s_OwnerId; }
    bool GUIUtility_get_guiIsExiting() { return s_ExitingGUI; }
    void GUIUtility_ExitGUI()
    {
        s_ExitingGUI = true;
        managed::RaiseException(managed::ExceptionNewVelto("ExitGUI"));
    }
    void GUIUtility_set_onTakeCapture(managed::Delegate*) {}
    void GUIUtility_set_onRemoveCapture(managed::Delegate*) {}
    void GUIUtility_set_onProcessEvent(managed::Delegate*) {}
    void GUIUtility_set_onEndContainerFromException(managed::Delegate*) {}
    int32_t GUIUtility_GetControlID(int32_t, FocusType) { return 0; }
    int32_t GUIUtility_GetControlID(int32_t, FocusType, Rect) { return 0; }
    int32_t GUIUtility_GetControlID(FocusType, Rect) { return 0; }
    int32_t GUIUtility_get_hotControl() { return 0; }
    void GUIUtility_set_hotControl(int32_t) {}
    int32_t GUIUtility_get_keyboardControl() { return 0; }
    void GUIUtility_set_keyboardControl(int32_t) {}
    managed::Object* GUIUtility_GetStateObject(managed::Object*, int32_t) { return nullptr; }
    void GUIUtility_RequireInsideGUI() {}
    GUISkin* GUIUtility_GetDefaultSkin() { return nullptr; }
    void GUIUtility_set_mouseUsed(bool) {}
    void GUIUtility_set_textFieldInput(bool) {}
    float GUIUtility_get_pixelsPerPoint() { return 1.0f; }
    int32_t GUIUtility_Internal_GetGUIDepth() { return 0; }
    void GUIUtility_Internal_ExitGUI() {}
    managed::Class* GUIExitExceptionClass() { return nullptr; }

    managed::String* GUIUtility_get_systemCopyBuffer()
    {
        if (GetIMGUIServices().getSystemCopyBuffer != nullptr)
            return managed::StringNew(GetIMGUIServices().getSystemCopyBuffer().c_str());
        return managed::StringNewUtf16(g_CopyBuffer.data(), int32_t(g_CopyBuffer.size()));
    }

    void GUIUtility_set_systemCopyBuffer(managed::String* value)
    {
        if (GetIMGUIServices().setSystemCopyBuffer != nullptr)
        {
            char* text = managed::StringToUtf8(value);
            GetIMGUIServices().setSystemCopyBuffer(text);
            managed::FreeText(text);
            return;
        }
        if (value == nullptr)
            g_CopyBuffer.clear();
        else
            g_CopyBuffer.assign(value->Chars(), size_t(value->Length()));
    }

    void DeclareGUIUtilityClasses(managed::Image* image)
    {
        using namespace managed;
        auto utility = DeclareDerivedClass(image, "VeltoEngine", "GUIUtility", GetCoreClass("System", "Object"), kClassPublic);
        utility.Method<&GUIUtility_get_systemCopyBuffer>("get_systemCopyBuffer");
        utility.Method<&GUIUtility_set_systemCopyBuffer>("set_systemCopyBuffer");
    }
}
