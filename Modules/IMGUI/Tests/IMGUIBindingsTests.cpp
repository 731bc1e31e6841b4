// The GUI module's internal calls under the managed Event and GUIUtility: every call resolves by its
// full name, null receivers raise "GetRef", the event reads the engine's input queue and filters its
// type through the display's GUI state, the key-string parser, equality and hash, Use on repaint,
// the frame entries' exit and exception handling, the inside-OnGUI check, state objects and hooks.
#include <gtest/gtest.h>

#include <string>

#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"

namespace
{
    namespace ve = VeltoEngine;

    // The helpers reach behind the managed wrappers, so a test can write a field in the native
    // record and read it through a managed getter, or the other way round.
    class IMGUIBindingsTest : public IMGUIManagedTest
    {
    protected:
        // m_Ptr carries no type, so the cast states that the record behind an event is an
        // InputEvent. The result is a reference into that record, so writes through it show up in
        // the managed getters. Event_Finalize sets m_Ptr to null, so this must not be called on a
        // finalized event.
        static InputEvent& Native(ve::Event* event) { return *static_cast<InputEvent*>(event->m_Ptr); }
        // Copies the converted text into a std::string before FreeText releases the buffer. A null
        // conversion becomes "", so callers that compare with "" can't tell a null result from an
        // empty text.
        static std::string Utf8(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            std::string result = utf8 != nullptr ? utf8 : "";
            managed::FreeText(utf8);
            return result;
        }
    };

    // Counts the native exits in place of the registered one for the scope.
    int g_BindingsExits = 0;
    // A plain function with no state of its own, because the internal call table holds bare
    // function pointers; the count therefore lives at namespace scope.
    void BindingsCountedExit() { ++g_BindingsExits; }
    // The name is given without a parameter list here, while the table of full names below looks
    // the same call up with "()".
    constexpr const char* kBindingsExitCall = "VeltoEngine.GUIUtility::Internal_ExitGUI";
    // Swaps the exit call for as long as the object lives. Tests that declare it first have the
    // counter in place for their whole body, and the destructor puts the registered function back
    // even when an ASSERT leaves the test early.
    struct BindingsCountingExit
    {
        BindingsCountingExit()
        {
            g_BindingsExits = 0;
            // The registered function has to be fetched before the next line replaces it; fetched
            // afterwards, saved would hold the counter and the destructor would restore that.
            saved = managed::LookupInternalCall(kBindingsExitCall);
            managed::AddInternalCall(kBindingsExitCall, reinterpret_cast<const void*>(&BindingsCountedExit));
        }
        ~BindingsCountingExit() { managed::AddInternalCall(kBindingsExitCall, saved); }
        const void* saved;
    };
}

TEST_F(IMGUIBindingsTest, EveryCallResolvesByItsFullManagedName)
{
    // The strings are matched as text, so the spelling counts: "&" marks a by-reference parameter,
    // "/" a nested type, and parameter types carry their namespace. The entry in parentheses is
    // one name made of two adjacent literals, not two entries.
    const char* kCalls[] = {
        "VeltoEngine.Event::Init(System.Int32)",
        "VeltoEngine.Event::Cleanup()",
        "VeltoEngine.Event::get_rawType()",
        "VeltoEngine.Event::get_type()",
        "VeltoEngine.Event::set_type(VeltoEngine.EventType)",
        "VeltoEngine.Event::GetTypeForControl(System.Int32)",
        "VeltoEngine.Event::Internal_GetMousePosition(VeltoEngine.Vector2&)",
        "VeltoEngine.Event::Internal_GetMouseDelta(VeltoEngine.Vector2&)",
        "VeltoEngine.Event::get_modifiers()",
        "VeltoEngine.Event::set_modifiers(VeltoEngine.EventModifiers)",
        "VeltoEngine.Event::get_clickCount()",
        "VeltoEngine.Event::get_character()",
        "VeltoEngine.Event::set_character(System.Char)",
        "VeltoEngine.Event::get_commandName()",
        "VeltoEngine.Event::get_keyCode()",
        "VeltoEngine.Event::set_keyCode(VeltoEngine.KeyCode)",
        "VeltoEngine.Event::Internal_SetNativeEvent(System.IntPtr)",
        "VeltoEngine.Event::set_displayIndex(System.Int32)",
        "VeltoEngine.Event::Internal_Use()",
        "VeltoEngine.Event::PopEvent(VeltoEngine.Event)",
        "VeltoEngine.GUI::INTERNAL_get_color(VeltoEngine.Color&)",
        "VeltoEngine.GUI::set_changed(System.Boolean)",
        "VeltoEngine.GUI::get_enabled()",
        "VeltoEngine.GUI::set_enabled(System.Boolean)",
        "VeltoEngine.GUI::INTERNAL_CALL_DoLabel(VeltoEngine.Rect&,VeltoEngine.GUIContent,System.IntPtr)",
        "VeltoEngine.GUI::INTERNAL_CALL_DoButton(VeltoEngine.Rect&,VeltoEngine.GUIContent,System.IntPtr)",
        "VeltoEngine.GUI::get_blendMaterial()",
        "VeltoEngine.GUI::get_blitMaterial()",
        "VeltoEngine.GUI::get_roundedRectMaterial()",
        "VeltoEngine.GUI::SetNextControlName(System.String)",
        "VeltoEngine.GUI::get_usePageScrollbars()",
        "VeltoEngine.GUI::InternalRepaintEditorWindow()",
        ("VeltoEngine.GUI::INTERNAL_CALL_Internal_DoModalWindow(System.Int32,System.Int32,VeltoEngine.Rect&,VeltoEngine.GUI/WindowFunction,"
         "VeltoEngine.GUIContent,VeltoEngine.GUIStyle,VeltoEngine.GUISkin,VeltoEngine.Rect&)"),
        "VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(System.Int32,VeltoEngine.Rect&)",
        "VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,VeltoEngine.Rect&)",
        "VeltoEngine.GUISettings::Internal_GetCursorFlashSpeed()",
        "VeltoEngine.GUIClip::INTERNAL_CALL_Internal_Push(VeltoEngine.Rect&,VeltoEngine.Vector2&,VeltoEngine.Vector2&,System.Boolean)",
        "VeltoEngine.GUIClip::Internal_Pop()",
        "VeltoEngine.GUIUtility::Internal_GetPixelsPerPoint()",
        "VeltoEngine.GUIUtility::GetControlID(System.Int32,VeltoEngine.FocusType)",
        "VeltoEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2(System.Int32,VeltoEngine.FocusType,VeltoEngine.Rect&)",
        "VeltoEngine.GUIUtility::Internal_GetHotControl()",
        "VeltoEngine.GUIUtility::Internal_SetHotControl(System.Int32)",
        "VeltoEngine.GUIUtility::Internal_GetKeyboardControl()",
        "VeltoEngine.GUIUtility::Internal_SetKeyboardControl(System.Int32)",
        "VeltoEngine.GUIUtility::get_systemCopyBuffer()",
        "VeltoEngine.GUIUtility::set_systemCopyBuffer(System.String)",
        "VeltoEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)",
        "VeltoEngine.GUIUtility::Internal_ExitGUI()",
        "VeltoEngine.GUIUtility::Internal_GetGUIDepth()",
        "VeltoEngine.GUIUtility::set_mouseUsed(System.Boolean)",
        "VeltoEngine.GUIUtility::set_textFieldInput(System.Boolean)",
    };
    // EXPECT keeps the loop going and the streamed name identifies the entry, so one run reports
    // every name that fails to resolve.
    for (const char* call : kCalls)
        EXPECT_NE(nullptr, managed::LookupInternalCall(call)) << call;

    // The entry points the native dispatch looks up by name.
    managed::Image* image = managed::ImageFromName(ve::kIMGUIModuleImageName);
    // This is an ASSERT because the class lookups below need the image, just as the method lookups
    // need the two classes.
    ASSERT_NE(nullptr, image);
    managed::Class* utility = managed::ClassFromName(image, "VeltoEngine", "GUIUtility");
    managed::Class* event = managed::ClassFromName(image, "VeltoEngine", "Event");
    ASSERT_NE(nullptr, utility);
    ASSERT_NE(nullptr, event);
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(event, "Internal_MakeMasterEventCurrent", 1));
    // The number is the parameter count the lookup asks for, so adding or removing a parameter on
    // one of these entry points fails here even if its name stays. The first element spells out
    // std::pair because the element type is deduced from it; the bare braces that follow are
    // converted to that type.
    for (auto [name, count] : {std::pair{"BeginGUI", 3}, {"EndGUI", 1}, {"EndGUIFromException", 1}, {"EndContainerGUIFromException", 1},
                               {"ProcessEvent", 2}, {"TakeCapture", 0}, {"RemoveCapture", 0}})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(utility, name, count)) << name;
}

// Instance calls on a null event or on one whose record is gone, and a null native event pointer.
TEST_F(IMGUIBindingsTest, NullEventsAndRecordsRaiseGetRef)
{
    // ManagedRaisedText gives the exception's full type name, a colon and the message, or "" when
    // nothing was raised, which the second Finalize below relies on.
    const std::string kGetRef = "System.NullReferenceException: GetRef";
    EXPECT_EQ(kGetRef, ManagedRaisedText([] { (void)ve::Event_get_type(nullptr); }));
    EXPECT_EQ(kGetRef, ManagedRaisedText([] { (void)ve::Event_PopEvent(nullptr); }));
    // The second way to have no record: the managed object is still there, but its m_Ptr is null
    // after Finalize. Both a getter and a setter have to notice that.
    ve::Event* released = ve::Event_New(0);
    ve::Event_Finalize(released);
    EXPECT_EQ(nullptr, released->m_Ptr);
    EXPECT_EQ(kGetRef, ManagedRaisedText([&] { (void)ve::Event_get_keyCode(released); }));
    EXPECT_EQ(kGetRef, ManagedRaisedText([&] { ve::Event_set_character(released, u'a'); }));
    EXPECT_EQ("", ManagedRaisedText([&] { ve::Event_Finalize(released); }));  // cleaning up twice is harmless
    // Calls the registered function directly, without a managed wrapper in between. The table
    // gives out a const void*, so const_cast has to come before the cast to a function pointer,
    // and that pointer type must match the registered function: one pointer argument and no
    // result.
    auto setNative = reinterpret_cast<void (*)(void*)>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.Event::Internal_SetNativeEvent")));
    EXPECT_EQ(kGetRef, ManagedRaisedText([&] { setNative(nullptr); }));
}

// A new event is an ignore event of its display; the setters write the native record.
TEST_F(IMGUIBindingsTest, EventPropertiesReadAndWriteTheNativeRecord)
{
    // Display 3 rather than 0, so the check on displayIndex shows that the argument reached the
    // record.
    ve::Event* event = ve::Event_New(3);
    ASSERT_NE(nullptr, event->m_Ptr);
    // The raw type is read because Event_get_type passes through the GUI state of the event's
    // display and could answer differently.
    EXPECT_EQ(kInputEventIgnore, ve::Event_get_rawType(event));
    EXPECT_EQ(3, Native(event).displayIndex);
    ve::Event_set_type(event, int32_t(ve::EventType::KeyDown));
    // 0x1234 needs more than eight bits, so a key code cut down to one byte would show in the
    // check below.
    ve::Event_set_keyCode(event, 0x1234);
    ve::Event_set_character(event, u'\u00e9');
    ve::Event_set_modifiers(event, ve::kGUIModifierShift | ve::kGUIModifierAlt);
    EXPECT_EQ(kInputEventKeyDown, Native(event).type);
    EXPECT_EQ(0x1234, Native(event).keyCode);
    EXPECT_EQ(u'\u00e9', ve::Event_get_character(event));
    EXPECT_TRUE(ve::Event_get_shift(event));
    EXPECT_TRUE(ve::Event_get_alt(event));
    EXPECT_TRUE(ve::Event_get_isKey(event));
    EXPECT_FALSE(ve::Event_get_isMouse(event));
    // No command name has been set on this event, so it reads as empty.
    EXPECT_EQ("", Utf8(ve::Event_get_commandName(event)));
    // Position and delta are written into the record directly and read back through the managed
    // getters. 4.5 and -2.0 have exact binary forms, so comparing them for equality is sound.
    Native(event).mousePositionX = 4.5f;
    Native(event).deltaY = -2.0f;
    EXPECT_EQ(4.5f, ve::Event_get_mousePosition(event).x);
    EXPECT_EQ(-2.0f, ve::Event_get_mouseDelta(event).y);
    // Use overwrites the type with the used type, so it comes after the checks that depend on
    // KeyDown.
    ve::Event_Use(event);
    EXPECT_EQ(kInputEventUsed, ve::Event_get_rawType(event));
}

// PopEvent moves the engine's queued input events into the event's record, oldest first, with
// their command names, and answers false on an empty queue without touching the event.
TEST_F(IMGUIBindingsTest, PopEventTakesTheEnginesInputQueueInOrder)
{
    // The queue belongs to the engine, not to this test. The test needs it empty on entry: an
    // event left in it would be popped ahead of the key and shift the results below.
    InputEventQueue* queue = GetInputEventQueue();
    ASSERT_NE(nullptr, queue);
    InputEvent key;
    key.Init(0);
    key.type = kInputEventKeyDown;
    key.keyCode = 97;
    key.character = u'a';
    InputEvent command;
    command.Init(0);
    command.type = int32_t(ve::EventType::ExecuteCommand);
    command.SetCommandName("Copy");
    // The key goes in first and the command second, so the first pop has to give key code 97 and
    // the second the command "Copy".
    queue->PushBack(key);
    queue->PushBack(command);

    // One managed event receives both pops, so the second one also shows that the key's data gives
    // way to the command's type and name.
    ve::Event* event = ve::Event_New(0);
    ASSERT_TRUE(ve::Event_PopEvent(event));
    EXPECT_EQ(kInputEventKeyDown, ve::Event_get_rawType(event));
    EXPECT_EQ(97, ve::Event_get_keyCode(event));
    ASSERT_TRUE(ve::Event_PopEvent(event));
    // Read through the filtering getter this time: the command type comes through it unchanged.
    EXPECT_EQ(int32_t(ve::EventType::ExecuteCommand), ve::Event_get_type(event));
    EXPECT_EQ("Copy", Utf8(ve::Event_get_commandName(event)));
    EXPECT_EQ(0u, queue->Count());
    EXPECT_FALSE(ve::Event_PopEvent(event));
    // "Copy" from the previous pop is the witness here: had the failed pop reset the record, the
    // name would be gone.
    EXPECT_EQ("Copy", Utf8(ve::Event_get_commandName(event)));
}

// Event.type filters through the state of the event's display: a mouse-down outside the visible
// clip reads ignore while the raw type stays mouse-down; a disabled GUI hides it as well.
TEST_F(IMGUIBindingsTest, TypeFiltersThroughTheDisplaysStateWhileRawTypeDoesNot)
{
    // The event is made for display 0 because its type is filtered through that display's state,
    // which is the one set up below.
    ve::Event* event = ve::Event_New(0);
    Native(event).type = kInputEventMouseDown;
    GUIState& state = GetGUIState(0);
    // The clip state's mouse-inside flag decides; the mouse outside the visible clip:
    Native(event).mousePositionX = Native(event).mousePositionY = -50000.0f;
    // The GUI state outlives this test. The old pointer is kept so that the state isn't left
    // pointing at this event's record afterwards.
    InputEvent* previous = state.currentEvent;
    state.currentEvent = &Native(event);
    // BeginOnGUI works out the mouse-inside flag from the event's position, so the position has to
    // be set before this call. At (-50000, -50000) the flag comes out as 0.
    state.clipState.BeginOnGUI(Native(event));
    EXPECT_EQ(0, state.clipState.GetMouseInside());
    EXPECT_EQ(kInputEventIgnore, ve::Event_get_type(event));
    EXPECT_EQ(kInputEventMouseDown, ve::Event_get_rawType(event));

    state.clipState.EndOnGUI(Native(event));  // puts the absolute mouse back
    // The new position is written after EndOnGUI, which restores the mouse position and would
    // overwrite it. The flag then needs a fresh BeginOnGUI; changing the position alone would not
    // update it.
    Native(event).mousePositionX = Native(event).mousePositionY = 5.0f;
    state.clipState.BeginOnGUI(Native(event));
    EXPECT_EQ(kInputEventMouseDown, ve::Event_get_type(event));
    // The mouse is still inside the clip here, so the ignore that follows comes from the disabled
    // scope alone. The flag goes back to 1 afterwards because the state is shared with other
    // tests.
    state.scope.enabled = 0;
    EXPECT_EQ(kInputEventIgnore, ve::Event_get_type(event));
    state.scope.enabled = 1;
    state.clipState.EndOnGUI(Native(event));
    state.currentEvent = previous;
}

// ParseKeyString: prefixes add modifiers, the table's names set key code and character, one
// character is itself (cleared with a modifier), KeyCode member names, and an unknown name logs.
TEST_F(IMGUIBindingsTest, ParseKeyStringBuildsKeyDownEvents)
{
    // One key string with the event it must give. A character of 0 means the key types nothing,
    // and logsError tells whether the log must contain the "names no key" message.
    struct Case
    {
        const char* key;
        int32_t keyCode;
        char16_t character;
        int32_t modifiers;
        bool logsError;
    };
    // The table expects this modifier on the arrow, page, home and function keys even without a
    // prefix, but not on tab, return, escape, space or the bracketed names.
    constexpr int32_t kFn = ve::kGUIModifierFunctionKey;
    // The prefixes are "&" for alt, "^" for control, "%" for command and "#" for shift. "#a" takes
    // shift, leaves "a", and gives key code 97 with the character cleared; "#return" takes shift
    // too, but keeps the newline that comes with its name. "^LEFT" shows that case is ignored and
    // that control and the function-key modifier add up. "&^%#" uses up all four prefixes and
    // leaves no key, which logs, while a string that is empty from the start does not.
    const Case cases[] = {
        {"", 0, 0, 0, false},
        {"#a", 97, 0, ve::kGUIModifierShift, false},
        {"a", 97, u'a', 0, false},
        {"A", 97, u'a', 0, false},
        {"&^%#", 0, 0, ve::kGUIModifierAlt | ve::kGUIModifierControl | ve::kGUIModifierCommand | ve::kGUIModifierShift, true},
        {"#return", 13, u'\n', ve::kGUIModifierShift, false},
        {"up", 273, 0, kFn, false},
        {"^LEFT", 276, 0, ve::kGUIModifierControl | kFn, false},
        {"[5]", 261, u'5', 0, false},
        {"[enter]", 271, u'\n', 0, false},
        {"[equals]", 272, u'=', 0, false},
        {"page up", 280, 0, kFn, false},
        {"pgdown", 281, 0, kFn, false},
        {"tab", 9, 0, 0, false},
        {"f15", 296, 0, kFn, false},
        {"space", 32, u' ', 0, false},
        {"escape", 27, 0, 0, false},
        {"%Home", 278, 0, ve::kGUIModifierCommand | kFn, false},
        {"nosuchkey", 0, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // Without clearing, the message logged for "&^%#" would still be there when "#return" is
        // checked, and that case would fail.
        IMGUIManagedLog().clear();
        ve::Event* event = ve::Event_ParseKeyString(managed::StringNew(c.key));
        // Even a string that names no key gives a KeyDown event, with key code 0, rather than
        // null.
        EXPECT_EQ(int32_t(ve::EventType::KeyDown), ve::Event_get_rawType(event));
        EXPECT_EQ(c.keyCode, ve::Event_get_keyCode(event));
        EXPECT_EQ(c.character, ve::Event_get_character(event));
        EXPECT_EQ(c.modifiers, ve::Event_get_modifiers(event));
        EXPECT_EQ(c.logsError, IMGUIManagedLogContains("names no key"));
    }
    // A null string behaves like the empty one: a KeyDown event with key code 0.
    ve::Event* none = ve::Event_ParseKeyString(nullptr);
    EXPECT_EQ(0, ve::Event_get_keyCode(none));
    EXPECT_EQ(int32_t(ve::EventType::KeyDown), ve::Event_get_type(none));
}

// Equality and hash: bit 32 of the modifiers takes no part in equality, the key hash uses the low
// 16 bits of the key code, mouse events compare positions, and events of other kinds equal only
// themselves.
TEST_F(IMGUIBindingsTest, EqualityIgnoresModifierBit32AndRepaintsEqualOnlyThemselves)
{
    // Builds a fresh event for display 0 by writing the native record directly. Only x is set for
    // the mouse; y stays as Event_New left it, and the position hash further down counts on that
    // being 0.
    auto make = [](int32_t type, int32_t keyCode, int32_t modifiers, float x) {
        ve::Event* event = ve::Event_New(0);
        InputEvent& native = *static_cast<InputEvent*>(event->m_Ptr);
        native.type = type;
        native.keyCode = uint16_t(keyCode);
        native.modifiers = modifiers;
        native.mousePositionX = x;
        return event;
    };
    ve::Event* a = make(kInputEventKeyDown, 97, ve::kGUIModifierShift, 0);
    ve::Event* b = make(kInputEventKeyDown, 97, ve::kGUIModifierShift | 32, 0);
    EXPECT_TRUE(ve::Event_Equals(a, b));
    EXPECT_EQ(ve::Event_GetHashCode(a) | 32, ve::Event_GetHashCode(b));
    // The next three comparisons differ from a in one field each: the modifiers, the key code,
    // then the type.
    EXPECT_FALSE(ve::Event_Equals(a, make(kInputEventKeyDown, 97, ve::kGUIModifierControl, 0)));
    EXPECT_FALSE(ve::Event_Equals(a, make(kInputEventKeyDown, 98, ve::kGUIModifierShift, 0)));
    EXPECT_FALSE(ve::Event_Equals(a, make(int32_t(ve::EventType::KeyUp), 97, ve::kGUIModifierShift, 0)));
    EXPECT_FALSE(ve::Event_Equals(a, nullptr));
    // Event_Equals accepts any managed object, so it has to check the class before it reads an
    // event record; a string is simply unequal.
    EXPECT_FALSE(ve::Event_Equals(a, managed::StringNew("KeyDown")));

    ve::Event* repaint = make(int32_t(ve::EventType::Repaint), 0, 0, 0);
    EXPECT_FALSE(ve::Event_Equals(repaint, make(int32_t(ve::EventType::Repaint), 0, 0, 0)));
    EXPECT_TRUE(ve::Event_Equals(repaint, repaint));
    // With neither a key nor a position in the hash and with modifiers 0, the constant 37 is what
    // remains. Separate repaint events therefore share a hash although they are unequal.
    EXPECT_EQ(37, ve::Event_GetHashCode(repaint));

    // Mouse events read as such while display 0's mouse lies inside its visible clip.
    GUIState& state = GetGUIState(0);
    // The mouse type has to survive the display's filter, or these events would read as ignore and
    // not be compared by position.
    ve::Event* inside = make(kInputEventMouseDown, 0, 0, 10.0f);
    InputEvent* previous = state.currentEvent;
    state.currentEvent = static_cast<InputEvent*>(inside->m_Ptr);
    // The mouse-inside flag belongs to the display's state, not to a single event. One BeginOnGUI
    // with the mouse at x = 10 therefore covers the other events made for display 0 below,
    // including the one at x = 11.
    state.clipState.BeginOnGUI(*state.currentEvent);
    EXPECT_TRUE(ve::Event_Equals(inside, make(kInputEventMouseDown, 0, 0, 10.0f)));
    EXPECT_FALSE(ve::Event_Equals(make(kInputEventMouseDown, 0, 0, 10.0f), make(kInputEventMouseDown, 0, 0, 11.0f)));
    ve::Vector2 position{10.0f, 0.0f};
    // The product is formed in uint32_t because multiplying a large position hash by 37 can
    // overflow, which is undefined for int32_t; unsigned arithmetic wraps, and the result is cast
    // back for the comparison.
    EXPECT_EQ(int32_t(uint32_t(ve::Vector2_GetHashCode(&position)) * 37u), ve::Event_GetHashCode(make(kInputEventMouseDown, 0, 0, 10.0f)));
    // EndOnGUI has to come before the pointer is restored, since it must get the same record that
    // BeginOnGUI was given.
    state.clipState.EndOnGUI(*state.currentEvent);
    state.currentEvent = previous;
}

// MouseUp is the counterexample: it must become used like the other two, but without the warning.
// The log is cleared per type, as the Repaint and Layout warnings would otherwise still be found
// when MouseUp is checked.
TEST_F(IMGUIBindingsTest, UseOnRepaintOrLayoutWarnsAndStillUses)
{
    for (int32_t type : {int32_t(ve::EventType::Repaint), int32_t(ve::EventType::Layout), int32_t(ve::EventType::MouseUp)})
    {
        SCOPED_TRACE(type);
        ve::Event* event = ve::Event_New(0);
        Native(event).type = type;
        IMGUIManagedLog().clear();
        ve::Event_Use(event);
        EXPECT_EQ(kInputEventUsed, ve::Event_get_rawType(event));
        EXPECT_EQ(type != int32_t(ve::EventType::MouseUp), IMGUIManagedLogContains("Event.Use() on a"));
    }
}

// The master event is made once and points the display's state at its record.
TEST_F(IMGUIBindingsTest, MakeMasterEventCurrentPointsTheDisplaysStateAtTheMasterRecord)
{
    // Starting with display 2 makes the index in the record distinguishable from a default of 0.
    // The call with 0 further down must then move the same managed event to the other display
    // instead of making a second one.
    ve::Event_Internal_MakeMasterEventCurrent(2);
    ve::Event* master = ve::Event_get_current();
    ASSERT_NE(nullptr, master);
    EXPECT_EQ(2, Native(master).displayIndex);
    EXPECT_EQ(&Native(master), GetGUIState(2).currentEvent);
    ve::Event_Internal_MakeMasterEventCurrent(0);
    EXPECT_EQ(master, ve::Event_get_current());
    EXPECT_EQ(0, Native(master).displayIndex);
    EXPECT_EQ(&Native(master), GetGUIState(0).currentEvent);
}

// EndGUI with layout type 1 on a repaint event runs no layout pass but exits; a GUI-exit exception
// is recognised also inside two reflection wrappers, a bare wrapper and other exceptions are not.
TEST_F(IMGUIBindingsTest, EndGUIExitsAndEndGUIFromExceptionRecognisesTheWrappedExitException)
{
    // Declared first so that the exits below are counted instead of reaching the registered
    // function.
    BindingsCountingExit exits;
    ve::Event_Internal_MakeMasterEventCurrent(0);
    ve::Event_set_type(ve::Event_get_current(), int32_t(ve::EventType::Repaint));
    EXPECT_EQ("", ManagedRaisedText([] { ve::GUIUtility_EndGUI(1); }));
    EXPECT_EQ(1, g_BindingsExits);
    // A failure before the exit (here the current event has lost its record) still exits, then
    // goes on to the caller.
    ve::Event* master = ve::Event_get_current();
    // A finalized event as the current one makes EndGUI fail when it reads the event, because the
    // record pointer is null. The count going from 1 to 2 shows that the exit still ran once on
    // the way out.
    ve::Event* released = ve::Event_New(0);
    ve::Event_Finalize(released);
    ve::Event_set_current(released);
    EXPECT_EQ("System.NullReferenceException: GetRef", ManagedRaisedText([] { ve::GUIUtility_EndGUI(1); }));
    EXPECT_EQ(2, g_BindingsExits);
    // The master event is put back so that later code doesn't find the released event as the
    // current one.
    ve::Event_set_current(master);

    managed::Class* wrapperClass = managed::GetCoreClass("System.Reflection", "TargetInvocationException");
    // ExceptionNew takes only a class and a message, so the inner exception is stored in the field
    // afterwards. Passing null gives the bare wrapper used in the cases.
    auto wrap = [wrapperClass](managed::Object* inner) {
        auto* wrapper = static_cast<managed::Exception*>(managed::ExceptionNew(wrapperClass, "wrapped"));
        wrapper->m_InnerException = static_cast<managed::Exception*>(inner);
        return static_cast<managed::Object*>(wrapper);
    };
    managed::Object* exit = managed::ExceptionNew(ve::GUIExitExceptionClass(), "exit");
    struct Case
    {
        const char* name;
        managed::Object* exception;
        bool isExit;
    };
    // For "wrapped twice", two wrappers are taken off before the exit exception appears, and the
    // answer is true. For the bare wrapper the search ends at a null inner exception, and the
    // answer is false, as it is when the wrapper holds an argument exception.
    const Case cases[] = {
        {"the exit exception", exit, true},
        {"wrapped twice", wrap(wrap(exit)), true},
        {"a bare wrapper", wrap(nullptr), false},
        {"another exception", managed::ExceptionNewArgument("x", nullptr), false},
        {"another exception wrapped", wrap(managed::ExceptionNewArgument("x", nullptr)), false},
        {"null", nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The counter runs on through the test, so the check is relative: each case must add
        // exactly one exit, whatever the answer is and also for a null exception.
        const int before = g_BindingsExits;
        EXPECT_EQ(c.isExit, ve::GUIUtility_EndGUIFromException(c.exception));
        EXPECT_EQ(before + 1, g_BindingsExits);
    }
    const std::string raised = ManagedRaisedText([] { ve::GUIUtility_ExitGUI(); });
    // The first 30 characters are exactly the type name, the colon and the space, so the check
    // leaves the message text open.
    EXPECT_EQ("VeltoEngine.GUIExitException: ", raised.substr(0, 30));
    // The exiting flag outlives the raised exception; BeginGUI is what clears it again, as the
    // last test shows.
    EXPECT_TRUE(ve::GUIUtility_get_guiIsExiting());
}

// Outside OnGUI (GUI depth 0) the GUI calls fail with an argument error; BeginGUI sets the skin,
// so it fails there too.
TEST_F(IMGUIBindingsTest, GUICallsOutsideOnGUIRaiseArgumentException)
{
    GUIState& state = GetCurrentGUIState();
    // The test only means something at depth 0, and it ends by writing 0 back, so a different
    // starting depth stops it here.
    ASSERT_EQ(0, state.guiDepth);
    const std::string kOutside = "System.ArgumentException: GUI functions can only be called from inside OnGUI.";
    EXPECT_EQ(kOutside, ManagedRaisedText([] { ve::GUIUtility_RequireInsideGUI(); }));
    EXPECT_EQ(kOutside, ManagedRaisedText([] { ve::GUIUtility_BeginGUI(0, 7, 0); }));
    EXPECT_EQ(kOutside, ManagedRaisedText([] { (void)ve::GUI_get_skin(); }));
    EXPECT_EQ(kOutside, ManagedRaisedText([] { ve::GUI_Label(ve::Rect{0, 0, 10, 10}, managed::StringNew("x")); }));
    // Raising the depth by hand is enough to count as being inside OnGUI. It goes back to 0 below
    // because the state outlives the test.
    state.guiDepth = 1;
    EXPECT_EQ("", ManagedRaisedText([] { ve::GUIUtility_RequireInsideGUI(); }));
    state.guiDepth = 0;
}

// Keyboard control -1 is kept as 0; the hot control is shared by the displays.
TEST_F(IMGUIBindingsTest, ControlStateThroughTheCurrentState)
{
    ve::GUIUtility_set_keyboardControl(-1);
    EXPECT_EQ(0, ve::GUIUtility_get_keyboardControl());
    ve::GUIUtility_set_keyboardControl(12);
    // The keyboard control is stored in the current display's state, whereas the hot control below
    // is looked up in the shared one. Both are set back to 0 so that no control stays active for
    // other tests.
    EXPECT_EQ(12, GetCurrentGUIState().keyboardControl);
    ve::GUIUtility_set_keyboardControl(0);
    ve::GUIUtility_set_hotControl(5);
    EXPECT_EQ(5, GetSharedGUIState().hotControl);
    ve::GUIUtility_set_hotControl(0);
    EXPECT_EQ(0, ve::GUIUtility_get_hotControl());

    // Outside OnGUI the ids come straight from the shared counter.
    const int32_t first = ve::GUIUtility_GetControlID(1, ve::FocusType::Passive);
    // The check is relative because the counter's value depends on the ids handed out earlier. The
    // overload with a rectangle draws from the same counter, so it gives the next number although
    // the focus type differs.
    EXPECT_EQ(first + 1, ve::GUIUtility_GetControlID(1, ve::FocusType::Keyboard, ve::Rect{0, 0, 10, 10}));

    ve::GUIUtility_set_mouseUsed(true);
    EXPECT_EQ(1, GetCurrentGUIState().mouseUsed);
    ve::GUIUtility_set_mouseUsed(false);
    ve::GUIUtility_set_textFieldInput(true);
    // The process may run without an input manager. The setter is still called in that case, and
    // only the check of its effect is left out.
    if (InputManager* input = GetInputManagerPtr())
        EXPECT_TRUE(input->GetTextFieldInput());
    ve::GUIUtility_set_textFieldInput(false);
    EXPECT_EQ(1.0f, ve::GUIUtility_get_pixelsPerPoint());
}

// Without the shell's pasteboard the process holds the text; null stores the empty text.
TEST_F(IMGUIBindingsTest, TheCopyBufferIsHeldByTheProcessWithoutAPasteboard)
{
    // The tab, the space and the non-ASCII character also put the conversion to a managed string
    // and back to the test.
    ve::GUIUtility_set_systemCopyBuffer(managed::StringNew("a\tb \u00e9"));
    EXPECT_EQ("a\tb \u00e9", Utf8(ve::GUIUtility_get_systemCopyBuffer()));
    // Null is stored over a text that isn't empty, so the check shows that the old text is gone.
    ve::GUIUtility_set_systemCopyBuffer(nullptr);
    EXPECT_EQ("", Utf8(ve::GUIUtility_get_systemCopyBuffer()));
}

// State objects: the same object for the same type and id; another type replaces it.
TEST_F(IMGUIBindingsTest, StateObjectsAreKeptPerIdAndExactType)
{
    // listType holds System.Object, and System.Exception derives from it. An Exception is thus
    // also an Object, which makes the pair suited to checking that the exact type is compared.
    managed::Object* listType = managed::ClassGetSystemType(managed::GetCoreClass("System", "Object"));
    managed::Object* exceptionType = managed::ClassGetSystemType(managed::GetCoreClass("System", "Exception"));
    managed::Object* first = ve::GUIUtility_GetStateObject(listType, 41);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, ve::GUIUtility_GetStateObject(listType, 41));
    managed::Object* replaced = ve::GUIUtility_GetStateObject(exceptionType, 41);
    EXPECT_NE(first, replaced);
    EXPECT_EQ(managed::GetCoreClass("System", "Exception"), managed::ObjectGetClass(replaced));
    // Id 41 holds one object at a time: the Exception took the place of the first object, so
    // asking for the old type again does not bring that object back.
    EXPECT_NE(first, ve::GUIUtility_GetStateObject(listType, 41));
}

namespace
{
    int g_BindingsCaptures = 0;
    void BindingsOnCapture() { ++g_BindingsCaptures; }
    // The answer depends on the id, so the test can tell that the argument reaches the hook and
    // that the hook's result comes back: 9 gives true and 8 gives false.
    bool BindingsOnProcess(int32_t instanceID, void*) { return instanceID == 9; }
}

// Without hooks the forwarding entries answer false and do nothing; installed hooks answer.
TEST_F(IMGUIBindingsTest, HookEntriesForwardToInstalledHooks)
{
    // These first checks need both hooks to be unset, which is why the test clears them again at
    // its end.
    EXPECT_FALSE(ve::GUIUtility_ProcessEvent(9, nullptr));
    EXPECT_FALSE(ve::GUIUtility_EndContainerGUIFromException(nullptr));
    g_BindingsCaptures = 0;
    ve::GUIUtility_TakeCapture();
    ve::GUIUtility_RemoveCapture();
    EXPECT_EQ(0, g_BindingsCaptures);

    managed::Image* image = managed::ImageFromName("VeltoEngine.IMGUIModule.dll");
    // Kept in a static because the class stays declared in the image for the life of the process;
    // a repeated run of the test reuses it instead of declaring it a second time.
    static managed::Class* s_Hooks = nullptr;
    if (s_Hooks == nullptr)
    {
        auto hooks = managed::DeclareDerivedClass(image, "IMGUIBindingsTests", "Hooks", managed::GetCoreClass("System", "Object"));
        hooks.Method<&BindingsOnCapture>("OnCapture");
        hooks.Method<&BindingsOnProcess>("OnProcess");
        s_Hooks = hooks.Get();
    }
    managed::Class* func3 = managed::GetCoreClass("System", "Func`3");
    // The "3" in the name counts the type arguments: the two parameter types come first and the
    // result type last, giving Func<Int32, IntPtr, Boolean>, which matches the signature of
    // BindingsOnProcess.
    managed::Class* args[] = {managed::GetCoreClass("System", "Int32"), managed::GetCoreClass("System", "IntPtr"), managed::GetCoreClass("System", "Boolean")};
    // The delegate's target is null because the hook is a static function. The 0 in the method
    // lookup is its parameter count; the process hook below is looked up with 2.
    ve::GUIUtility_set_onTakeCapture(
        managed::DelegateNew(managed::GetCoreClass("System", "Action"), nullptr, managed::ClassGetMethodFromName(s_Hooks, "OnCapture", 0)));
    ve::GUIUtility_set_onProcessEvent(
        managed::DelegateNew(managed::ClassInflate(func3, args, 3), nullptr, managed::ClassGetMethodFromName(s_Hooks, "OnProcess", 2)));
    ve::GUIUtility_TakeCapture();
    EXPECT_EQ(1, g_BindingsCaptures);
    EXPECT_TRUE(ve::GUIUtility_ProcessEvent(9, nullptr));
    EXPECT_FALSE(ve::GUIUtility_ProcessEvent(8, nullptr));
    ve::GUIUtility_set_onTakeCapture(nullptr);
    ve::GUIUtility_set_onProcessEvent(nullptr);
}

TEST_F(IMGUIBindingsTest, SettingsAndConstantsOfTheGUIClass)
{
    // The calls are taken from the table by name and called natively, so each pointer type has to
    // match the registered function. The scrollbar flag comes back as a 32-bit integer, hence the
    // comparison with 1.
    auto flashSpeed =
        reinterpret_cast<float (*)()>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.GUISettings::Internal_GetCursorFlashSpeed")));
    EXPECT_EQ(2.0f, flashSpeed());
    auto pageScrollbars = reinterpret_cast<int32_t (*)()>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.GUI::get_usePageScrollbars")));
    EXPECT_EQ(1, pageScrollbars());
}

// Inside OnGUI BeginGUI keeps the skin mode and owner for the OnGUI and resets the changed flag and
// the exiting flag.
TEST_F(IMGUIBindingsTest, BeginGUIKeepsSkinModeAndOwnerAndResetsTheFrameState)
{
    GUIState& state = GetCurrentGUIState();
    // BeginGUI raises an argument error at depth 0, so the depth is set by hand for this test and
    // put back at its end.
    state.guiDepth = 1;
    // Both flags are set up front, changed here and exiting through ExitGUI, because checking that
    // they are clear would otherwise prove nothing. The ASSERT below confirms the second one.
    state.scope.changed = 1;
    (void)ManagedRaisedText([] { ve::GUIUtility_ExitGUI(); });
    ASSERT_TRUE(ve::GUIUtility_get_guiIsExiting());
    EXPECT_EQ("", ManagedRaisedText([] { ve::GUIUtility_BeginGUI(3, 42, 0); }));
    EXPECT_EQ(3, ve::GUIUtility_get_skinMode());
    EXPECT_EQ(42, ve::GUIUtility_get_ownerId());
    EXPECT_EQ(0, state.scope.changed);
    EXPECT_FALSE(ve::GUIUtility_get_guiIsExiting());
    state.guiDepth = 0;
}
