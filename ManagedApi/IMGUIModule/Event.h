#pragma once
// VeltoEngine.Event: the managed face of one immediate-mode GUI input event. The object holds only
// the address of its native input event record (first field); every property reaches the native GUI
// module through its internal call. The static current event is what GUI code handles now; the
// master event is the one object the native dispatch points at the event it sends. ParseKeyString
// builds the key-down events the text editor's bindings are written with.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    // Values as the native record stores them.
    enum class EventType : int32_t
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
        Ignore = 11,
        Used = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14,
        DragExited = 15,
        ContextClick = 16,
        MouseEnterWindow = 20,
        MouseLeaveWindow = 21,
    };

    // Flag set; the bit of value 32 travels as the native record gives it and takes no part in
    // equality.
    enum class EventModifiers : int32_t
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64,
    };
    inline constexpr int32_t kGUIModifierShift = int32_t(EventModifiers::Shift);
    inline constexpr int32_t kGUIModifierControl = int32_t(EventModifiers::Control);
    inline constexpr int32_t kGUIModifierAlt = int32_t(EventModifiers::Alt);
    inline constexpr int32_t kGUIModifierCommand = int32_t(EventModifiers::Command);
    inline constexpr int32_t kGUIModifierFunctionKey = int32_t(EventModifiers::FunctionKey);

    // Passed to control-id allocation.
    enum class FocusType : int32_t
    {
        Keyboard = 1,
        Passive = 2,
    };

    // The input manager's key codes (VeltoEngine.KeyCode); the values the GUI names are its members,
    // e.g. 8 backspace, 13 return, 97 to 122 the letters, 256 to 265 the keypad digits, 273 to 276
    // the arrows, 282 to 296 F1 to F15.
    enum class KeyCode : int32_t
    {
        None = 0,
    };

    class Event : public managed::Object
    {
    public:
        void* m_Ptr;  // the native InputEvent owned by this object (null once cleaned up)
    };

    managed::Class* EventClass();

    // new Event() (display 0) and new Event(displayIndex): a native record of type Ignore.
    void Event_ctor(Event* self);
    void Event_ctor(Event* self, int32_t displayIndex);
    Event* Event_New(int32_t displayIndex = 0);
    // The finaliser: frees the native record.
    void Event_Finalize(Event* self);

    int32_t Event_get_rawType(Event* self);
    // The type as the current GUI state filters it (hot control, enabled, clip).
    int32_t Event_get_type(Event* self);
    void Event_set_type(Event* self, int32_t type);
    int32_t Event_GetTypeForControl(Event* self, int32_t controlID);
    Vector2 Event_get_mousePosition(Event* self);
    Vector2 Event_get_mouseDelta(Event* self);
    int32_t Event_get_modifiers(Event* self);
    void Event_set_modifiers(Event* self, int32_t modifiers);
    int32_t Event_get_clickCount(Event* self);
    char16_t Event_get_character(Event* self);
    void Event_set_character(Event* self, char16_t character);
    // "" when the event carries no command name.
    managed::String* Event_get_commandName(Event* self);
    int32_t Event_get_keyCode(Event* self);
    void Event_set_keyCode(Event* self, int32_t keyCode);
    void Event_set_displayIndex(Event* self, int32_t displayIndex);
    bool Event_get_shift(Event* self);
    bool Event_get_alt(Event* self);
    bool Event_get_isKey(Event* self);
    bool Event_get_isMouse(Event* self);
    // Marks the event used; on a repaint or layout event it warns first.
    void Event_Use(Event* self);
    // Moves the oldest queued input event into outEvent's record; false when the queue is empty.
    bool Event_PopEvent(Event* outEvent);

    Event* Event_get_current();
    void Event_set_current(Event* value);
    // What the native dispatch calls before it sends an event to a display.
    void Event_Internal_MakeMasterEventCurrent(int32_t displayIndex);
    // A KeyDown event from a key string: "&", "^", "%" and "#" prefixes for Alt, Control, Command
    // and Shift, then a key name, one character or a KeyCode member's name.
    Event* Event_ParseKeyString(managed::String* key);

    bool Event_Equals(Event* self, managed::Object* other);
    int32_t Event_GetHashCode(Event* self);
    managed::String* Event_ToString(Event* self);

    // Declares VeltoEngine.Event, EventType, EventModifiers, FocusType and KeyCode in the image.
    void DeclareEventClasses(managed::Image* image);
}
