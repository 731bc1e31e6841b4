// The immediate-mode GUI's internal calls behind VeltoEngine.Event, GUI, GUIClip, GUISettings and
// GUIUtility. An Event keeps its native InputEvent in its first field: the instance calls raise
// System.NullReferenceException "GetRef" when the object or the record is null. The static calls
// work on the current display's GUI state; Event.type and GetTypeForControl filter through the
// state of the event's own display.
#include "Modules/IMGUI/IMGUIBindings.h"

#include <cstdint>
#include <string>

#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/IMGUIServices.h"
#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIManagerDrawing.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    int32_t IMGUIFlag(bool value) { return value ? 1 : 0; }

    struct IMGUIFloat2
    {
        float x, y;
    };

    // The record the master event points the GUI states at, and the one freed at clean-up.
    InputEvent* s_IMGUIMasterRecord = nullptr;
    InputEvent* s_IMGUIReleasedMasterRecord = nullptr;

    GUIState& IMGUICurrentState() { return GetCurrentGUIState(); }

    // ---- VeltoEngine.Event ---------------------------------------------------------------------------
    InputEvent& IMGUIEventSelf(ScriptingObjectPtr self) { return ScriptingObjectGetNativeRecordOrThrow<InputEvent>(self); }

    void Event_Init(ScriptingObjectPtr self, int32_t displayIndex)
    {
        if (self == nullptr)
            RaiseNullReferenceException("GetRef");
        InputEvent* event = VELTO_NEW(InputEvent, kMemEditorGui);
        if (event == nullptr)
            return;
        event->Init(displayIndex);
        if (auto* previous = static_cast<InputEvent*>(ScriptingObjectTakeNativeRecord(self)))
            VELTO_DELETE(previous, kMemEditorGui);
        ScriptingObjectSetNativeRecord(self, event);
    }
    void Event_Cleanup(ScriptingObjectPtr self)
    {
        auto* event = static_cast<InputEvent*>(ScriptingObjectTakeNativeRecord(self));
        if (event == nullptr || event == s_IMGUIReleasedMasterRecord)
            return;
        if (event == s_IMGUIMasterRecord)
            s_IMGUIMasterRecord = nullptr;
        VELTO_DELETE(event, kMemEditorGui);
    }
    int32_t Event_GetRawType(ScriptingObjectPtr self) { return IMGUIEventSelf(self).type; }
    int32_t Event_GetType(ScriptingObjectPtr self)
    {
        InputEvent& event = IMGUIEventSelf(self);
        // Before the module made its states (or after it freed them) nothing filters.
        if (!GUIStatesExist())
            return event.type;
        return GetEventType(GetGUIState(event.displayIndex), event);
    }
    void Event_SetType(ScriptingObjectPtr self, int32_t type) { IMGUIEventSelf(self).type = type; }
    int32_t Event_GetTypeForControl(ScriptingObjectPtr self, int32_t controlID)
    {
        InputEvent& event = IMGUIEventSelf(self);
        if (!GUIStatesExist())
            return event.type;
        return GetEventTypeForControl(GetGUIState(event.displayIndex), event, controlID);
    }
    void Event_GetMousePosition(ScriptingObjectPtr self, void* out)
    {
        const InputEvent& event = IMGUIEventSelf(self);
        ValueOut<IMGUIFloat2>(out) = IMGUIFloat2{event.mousePositionX, event.mousePositionY};
    }
    void Event_GetMouseDelta(ScriptingObjectPtr self, void* out)
    {
        const InputEvent& event = IMGUIEventSelf(self);
        ValueOut<IMGUIFloat2>(out) = IMGUIFloat2{event.deltaX, event.deltaY};
    }
    int32_t Event_GetModifiers(ScriptingObjectPtr self) { return IMGUIEventSelf(self).modifiers; }
    void Event_SetModifiers(ScriptingObjectPtr self, int32_t modifiers) { IMGUIEventSelf(self).modifiers = modifiers; }
    int32_t Event_GetClickCount(ScriptingObjectPtr self) { return IMGUIEventSelf(self).clickCount; }
    int32_t Event_GetCharacter(ScriptingObjectPtr self) { return IMGUIEventSelf(self).character; }
    void Event_SetCharacter(ScriptingObjectPtr self, int32_t character) { IMGUIEventSelf(self).character = uint16_t(character); }
    ScriptingStringPtr Event_GetCommandName(ScriptingObjectPtr self)
    {
        const InputEvent& event = IMGUIEventSelf(self);
        return ScriptingStringNew(event.commandName != nullptr ? event.commandName : "");
    }
    int32_t Event_GetKeyCode(ScriptingObjectPtr self) { return IMGUIEventSelf(self).keyCode; }
    void Event_SetKeyCode(ScriptingObjectPtr self, int32_t keyCode) { IMGUIEventSelf(self).keyCode = uint16_t(keyCode); }
    void Event_Internal_SetNativeEvent(void* nativeEvent)
    {
        if (nativeEvent == nullptr)
            RaiseNullReferenceException("GetRef");
        auto* event = static_cast<InputEvent*>(nativeEvent);
        s_IMGUIMasterRecord = event;
        GetGUIState(event->displayIndex).Internal_SetNativeEvent(event);
    }
    void Event_SetDisplayIndex(ScriptingObjectPtr self, int32_t displayIndex) { IMGUIEventSelf(self).displayIndex = displayIndex; }
    void Event_Internal_Use(ScriptingObjectPtr self) { IMGUIEventSelf(self).type = kInputEventUsed; }
    int32_t Event_PopEvent(ScriptingObjectPtr outEvent)
    {
        InputEvent& event = IMGUIEventSelf(outEvent);
        InputEventQueue* queue = GetInputEventQueue();
        return IMGUIFlag(queue != nullptr && queue->PopEvent(event));
    }

    // ---- VeltoEngine.GUISettings ---------------------------------------------------------------------
    float GUISettings_Internal_GetCursorFlashSpeed() { return 2.0f; }

    // ---- VeltoEngine.GUIUtility: the clipboard and the input flag ------------------------------------
    // The pasteboard: the shell's when it provides one, else a text the process holds.
    std::string& IMGUIBindingsHeldCopyBuffer()
    {
        static std::string s_Text;
        return s_Text;
    }
    ScriptingStringPtr GUIUtility_GetSystemCopyBuffer()
    {
        if (GetIMGUIServices().getSystemCopyBuffer != nullptr)
            return ScriptingStringNew(GetIMGUIServices().getSystemCopyBuffer().c_str());
        return ScriptingStringNew(IMGUIBindingsHeldCopyBuffer().c_str());
    }
    void GUIUtility_SetSystemCopyBuffer(ScriptingStringPtr value)
    {
        const core::string text = ScriptingStringToCoreString(value);
        if (GetIMGUIServices().setSystemCopyBuffer != nullptr)
            GetIMGUIServices().setSystemCopyBuffer(text.c_str());
        else
            IMGUIBindingsHeldCopyBuffer().assign(text.c_str(), text.size());
    }
    void GUIUtility_SetTextFieldInput(int32_t value)
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetTextFieldInput(value != 0);
    }
    void GUIUtility_Internal_ExitGUI() {}

    // ---- VeltoEngine.GUIUtility: the current state -------------------------------------------------
    float GUIUtility_Internal_GetPixelsPerPoint() { return IMGUICurrentState().pixelsPerPoint; }
    int32_t GUIUtility_GetControlID(int32_t hint, int32_t focus) { return IMGUICurrentState().GetControlID(hint, focus); }
    int32_t GUIUtility_Internal_GetNextControlID2(int32_t hint, int32_t focus, const void* rect)
    {
        const Rectf position = ValueIn<Rectf>(rect);
        return IMGUICurrentState().GetControlID(hint, focus, &position);
    }
    int32_t GUIUtility_Internal_GetHotControl() { return IMGUICurrentState().GetHotControl(); }
    void GUIUtility_Internal_SetHotControl(int32_t id) { IMGUICurrentState().SetHotControl(id); }
    int32_t GUIUtility_Internal_GetKeyboardControl() { return IMGUICurrentState().GetKeyboardControl(); }
    void GUIUtility_Internal_SetKeyboardControl(int32_t id) { IMGUICurrentState().SetKeyboardControl(id); }
    int32_t GUIUtility_Internal_GetGUIDepth() { return IMGUICurrentState().guiDepth; }
    // The player has one built-in skin: mode 0 whatever is asked.
    ScriptingObjectPtr GUIUtility_Internal_GetDefaultSkin(int32_t) { return GetOrCreateScriptingWrapper(GetDefaultGUISkin(0)); }
    void GUIUtility_SetMouseUsed(int32_t value) { IMGUICurrentState().mouseUsed = IMGUIFlag(value != 0); }

    // ---- VeltoEngine.GUI -----------------------------------------------------------------------------
    const GUIStyle& IMGUIStyleFromPointer(void* style)
    {
        if (style == nullptr)
            RaiseNullReferenceException("GetRef");
        return *static_cast<const GUIStyle*>(style);
    }
    void GUI_INTERNAL_get_color(void* out) { ValueOut<ColorRGBAf>(out) = IMGUICurrentState().scope.color; }
    void GUI_SetChanged(int32_t value) { IMGUICurrentState().scope.changed = IMGUIFlag(value != 0); }
    int32_t GUI_GetEnabled() { return IMGUICurrentState().scope.enabled; }
    void GUI_SetEnabled(int32_t value) { IMGUICurrentState().scope.enabled = IMGUIFlag(value != 0); }
    void GUI_DoLabel(const void* position, ScriptingObjectPtr content, void* style)
    {
        const GUIStyle& native = IMGUIStyleFromPointer(style);
        DoLabel(IMGUICurrentState(), ValueIn<Rectf>(position), GetGUIContentFromManaged(content), native);
    }
    int32_t GUI_DoButton(const void* position, ScriptingObjectPtr content, void* style)
    {
        const GUIStyle& native = IMGUIStyleFromPointer(style);
        return IMGUIFlag(DoButton(IMGUICurrentState(), ValueIn<Rectf>(position), GetGUIContentFromManaged(content), native));
    }
    ScriptingObjectPtr GUI_GetBlendMaterial() { return GetOrCreateScriptingWrapper(GetGUITextureClipMaterial()); }
    ScriptingObjectPtr GUI_GetBlitMaterial() { return GetOrCreateScriptingWrapper(GetGUITextureBlitMaterial()); }
    ScriptingObjectPtr GUI_GetRoundedRectMaterial() { return GetOrCreateScriptingWrapper(GetGUIRoundedRectMaterial()); }
    void GUI_SetNextControlName(ScriptingStringPtr name) { IMGUICurrentState().SetNextControlName(ScriptingStringToCoreString(name)); }
    int32_t GUI_GetUsePageScrollbars() { return 1; }
    void GUI_InternalRepaintEditorWindow() {}

    // ---- VeltoEngine.GUIClip -------------------------------------------------------------------------
    void GUIClip_Internal_Push(const void* rect, void* scrollOffset, const void* renderOffset, int32_t resetOffset)
    {
        GUIState& state = IMGUICurrentState();
        Vector2f scroll = ValueIn<Vector2f>(scrollOffset);
        state.GetClipState().Push(state.GetCurrentEvent(), ValueIn<Rectf>(rect), scroll, ValueIn<Vector2f>(renderOffset), resetOffset != 0);
        ValueOut<Vector2f>(scrollOffset) = scroll;
    }
    void GUIClip_Internal_Pop()
    {
        GUIState& state = IMGUICurrentState();
        state.GetClipState().Pop(state.GetCurrentEvent());
    }

    // One registration function a call, run from the export layer's list.
#define VELTO_IMGUI_CALL(name, function) \
    void Register_##function() { RegisterInternalCallFunction(name, &function); } \
    InternalCallRegistration s_Register_##function(&Register_##function);

    VELTO_IMGUI_CALL("VeltoEngine.Event::Init", Event_Init)
    VELTO_IMGUI_CALL("VeltoEngine.Event::Cleanup", Event_Cleanup)
    VELTO_IMGUI_CALL("VeltoEngine.Event::get_rawType", Event_GetRawType)
    VELTO_IMGUI_CALL("VeltoEngine.Event::get_type", Event_GetType)
    VELTO_IMGUI_CALL("VeltoEngine.Event::set_type", Event_SetType)
    VELTO_IMGUI_CALL("VeltoEngine.Event::GetTypeForControl", Event_GetTypeForControl)
    VELTO_IMGUI_CALL("VeltoEngine.Event::Internal_GetMousePosition", Event_GetMousePosition)
    VELTO_IMGUI_CALL("VeltoEngine.Event::Internal_GetMouseDelta", Event_GetMouseDelta)
    VELTO_IMGUI_CALL("VeltoEngine.Event::get_modifiers", Event_GetModifiers)
    VELTO_IMGUI_CALL("VeltoEngine.Event::set_modifiers", Event_SetModifiers)
    VELTO_IMGUI_CALL("VeltoEngine.Event::get_clickCount", Event_GetClickCount)
    VELTO_IMGUI_CALL("VeltoEngine.Event::get_character", Event_GetCharacter)
    VELTO_IMGUI_CALL("VeltoEngine.Event::set_character", Event_SetCharacter)
    VELTO_IMGUI_CALL("VeltoEngine.Event::get_commandName", Event_GetCommandName)
    VELTO_IMGUI_CALL("VeltoEngine.Event::get_keyCode", Event_GetKeyCode)
    VELTO_IMGUI_CALL("VeltoEngine.Event::set_keyCode", Event_SetKeyCode)
    VELTO_IMGUI_CALL("VeltoEngine.Event::Internal_SetNativeEvent", Event_Internal_SetNativeEvent)
    VELTO_IMGUI_CALL("VeltoEngine.Event::set_displayIndex", Event_SetDisplayIndex)
    VELTO_IMGUI_CALL("VeltoEngine.Event::Internal_Use", Event_Internal_Use)
    VELTO_IMGUI_CALL("VeltoEngine.Event::PopEvent", Event_PopEvent)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::INTERNAL_get_color", GUI_INTERNAL_get_color)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::set_changed", GUI_SetChanged)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::get_enabled", GUI_GetEnabled)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::set_enabled", GUI_SetEnabled)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::INTERNAL_CALL_DoLabel", GUI_DoLabel)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::INTERNAL_CALL_DoButton", GUI_DoButton)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::get_blendMaterial", GUI_GetBlendMaterial)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::get_blitMaterial", GUI_GetBlitMaterial)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::get_roundedRectMaterial", GUI_GetRoundedRectMaterial)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::SetNextControlName", GUI_SetNextControlName)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::get_usePageScrollbars", GUI_GetUsePageScrollbars)
    VELTO_IMGUI_CALL("VeltoEngine.GUI::InternalRepaintEditorWindow", GUI_InternalRepaintEditorWindow)
    VELTO_IMGUI_CALL("VeltoEngine.GUISettings::Internal_GetCursorFlashSpeed", GUISettings_Internal_GetCursorFlashSpeed)
    VELTO_IMGUI_CALL("VeltoEngine.GUIClip::INTERNAL_CALL_Internal_Push", GUIClip_Internal_Push)
    VELTO_IMGUI_CALL("VeltoEngine.GUIClip::Internal_Pop", GUIClip_Internal_Pop)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::Internal_GetPixelsPerPoint", GUIUtility_Internal_GetPixelsPerPoint)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::GetControlID", GUIUtility_GetControlID)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2", GUIUtility_Internal_GetNextControlID2)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::Internal_GetHotControl", GUIUtility_Internal_GetHotControl)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::Internal_SetHotControl", GUIUtility_Internal_SetHotControl)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::Internal_GetKeyboardControl", GUIUtility_Internal_GetKeyboardControl)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::Internal_SetKeyboardControl", GUIUtility_Internal_SetKeyboardControl)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::Internal_GetGUIDepth", GUIUtility_Internal_GetGUIDepth)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::Internal_GetDefaultSkin", GUIUtility_Internal_GetDefaultSkin)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::set_mouseUsed", GUIUtility_SetMouseUsed)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::get_systemCopyBuffer", GUIUtility_GetSystemCopyBuffer)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::set_systemCopyBuffer", GUIUtility_SetSystemCopyBuffer)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::set_textFieldInput", GUIUtility_SetTextFieldInput)
    VELTO_IMGUI_CALL("VeltoEngine.GUIUtility::Internal_ExitGUI", GUIUtility_Internal_ExitGUI)
#undef VELTO_IMGUI_CALL
}

void ReleaseGUIMasterEventRecord()
{
    if (s_IMGUIMasterRecord == nullptr)
        return;
    // The managed master event outlives the module: it lets go of its record and is made again by
    // the next dispatch, which would otherwise point the GUI states at the freed record.
    managed::Class* eventClass = managed::ClassOf<VeltoEngine::Event>();
    if (managed::Field* master = eventClass != nullptr ? managed::ClassGetFieldFromName(eventClass, "s_MasterEvent") : nullptr)
    {
        auto** masterEvent = static_cast<managed::Object**>(managed::FieldGetStaticAddress(master));
        if (*masterEvent != nullptr && ScriptingObjectGetNativeRecord(*masterEvent) == s_IMGUIMasterRecord)
            (void)ScriptingObjectTakeNativeRecord(*masterEvent);
        *masterEvent = nullptr;
    }
    s_IMGUIReleasedMasterRecord = s_IMGUIMasterRecord;
    s_IMGUIMasterRecord = nullptr;
    VELTO_DELETE(s_IMGUIReleasedMasterRecord, kMemEditorGui);
}
