#pragma once
// "VeltoEngine.IMGUIModule.dll": what the UI toolkit's text entry reads of the immediate-mode GUI.
// VeltoEngine.Event is a reusable event object: Event.PopEvent moves the next queued GUI event into
// it (false when the queue is empty) and its getters read the raw type, type, modifiers, character,
// key code and command name. VeltoEngine.GUIUtility.systemCopyBuffer is the clipboard text, held by
// the process. The queue is native: GUIEventQueue_Push appends to it; nothing in the player fills it
// yet (it waits for the imgui-core module), so tests push the events a keyboard would.
#include <cstdint>
#include <string>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    inline constexpr const char* kIMGUIModuleImageName = "VeltoEngine.IMGUIModule.dll";

    // Event types (the raw type and the type share the numbering).
    enum class GUIEventType : int32_t
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        DragExited = 15,
        Ignore = 11,
        Used = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14,
        ContextClick = 16,
    };

    // Modifier bits.
    enum : int32_t
    {
        kGUIModifierShift = 1,
        kGUIModifierControl = 2,
        kGUIModifierAlt = 4,
        kGUIModifierCommand = 8,
    };

    // One queued event as the GUI layer hands it over.
    struct GUIEventRecord
    {
        GUIEventType rawType = GUIEventType::Ignore;
        GUIEventType type = GUIEventType::Ignore;
        int32_t modifiers = 0;
        char16_t character = 0;
        int32_t keyCode = 0;
        std::u16string commandName;
        bool hasCommandName = false;  // false: the command name reads null
    };

    // A key press: raw type and type key-down.
    GUIEventRecord GUIKeyEvent(int32_t keyCode, char16_t character, int32_t modifiers = 0);
    // A command event (validate or execute) of the name.
    GUIEventRecord GUICommandEvent(GUIEventType type, const char* name);

    // The queue Event.PopEvent reads, first in first out. Waits for the imgui-core module: nothing
    // in the player pushes yet.
    void GUIEventQueue_Push(const GUIEventRecord& record);
    void GUIEventQueue_Clear();
    int GUIEventQueue_Count();

    class Event : public managed::Object
    {
    public:
        int32_t m_RawType;
        int32_t m_Type;
        int32_t m_Modifiers;
        char16_t m_Character;
        int32_t m_KeyCode;
        managed::String* m_CommandName;
    };

    managed::Class* EventClass();
    // A new event object (type Ignore).
    Event* Event_New();
    void Event_ctor(Event* self);
    // Moves the next queued event into outEvent; false (the object untouched) when none is queued.
    bool Event_PopEvent(Event* outEvent);
    int32_t Event_get_rawType(Event* self);
    int32_t Event_get_type(Event* self);
    int32_t Event_get_modifiers(Event* self);
    char16_t Event_get_character(Event* self);
    int32_t Event_get_keyCode(Event* self);
    managed::String* Event_get_commandName(Event* self);

    // The clipboard text; empty at start. A null value stores the empty text.
    managed::String* GUIUtility_get_systemCopyBuffer();
    void GUIUtility_set_systemCopyBuffer(managed::String* value);
}

// Compiles "VeltoEngine.IMGUIModule.dll" in, before or after the runtime starts; later calls do
// nothing. The UI toolkit registers it with its own image.
void RegisterIMGUIModuleImage();
