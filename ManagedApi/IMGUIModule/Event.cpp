/*
 * Gives managed code its GUI event class: an object with a native pointer whose type, modifiers,
 * key code and the like are fetched or set by a named internal call each time. Parsing of key
 * strings, equality, hashing and text forms are worked out here on top of those calls.
 * DeclareEventClasses registers the enums and the class, and must run before Event_New, which
 * allocates from the class it stores. Shared state is the current event and one master event,
 * which Event_Internal_MakeMasterEventCurrent creates on first use and makes current.
 * Event_ParseKeyString turns text into a KeyDown event by trying the key-string table, then a
 * single character, then the KeyCode names.
 */
#include "ManagedApi/IMGUIModule/Event.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // Null until DeclareEventClasses stores the class in it.
        managed::Class* g_EventClass = nullptr;
        // Static fields (static data is a root of the collector).
        Event* s_Current = nullptr;
        // Created once and kept, so later calls reuse the same object and its native pointer.
        Event* s_MasterEvent = nullptr;

        // ---- internal calls -------------------------------------------------------------------------
        InternalCallSlot s_EventInitSlot{"VeltoEngine.Event::Init(System.Int32)"};
        InternalCallSlot s_EventCleanupSlot{"VeltoEngine.Event::Cleanup()"};
        InternalCallSlot s_EventRawTypeSlot{"VeltoEngine.Event::get_rawType()"};
        InternalCallSlot s_EventGetTypeSlot{"VeltoEngine.Event::get_type()"};
        InternalCallSlot s_EventSetTypeSlot{"VeltoEngine.Event::set_type(VeltoEngine.EventType)"};
        InternalCallSlot s_EventTypeForControlSlot{"VeltoEngine.Event::GetTypeForControl(System.Int32)"};
        // The ampersand marks a by-reference parameter: the position is written through an
        // address, so the caller passes a pointer to a local and gets no return value.
        InternalCallSlot s_EventMousePositionSlot{"VeltoEngine.Event::Internal_GetMousePosition(VeltoEngine.Vector2&)"};
        InternalCallSlot s_EventMouseDeltaSlot{"VeltoEngine.Event::Internal_GetMouseDelta(VeltoEngine.Vector2&)"};
        InternalCallSlot s_EventGetModifiersSlot{"VeltoEngine.Event::get_modifiers()"};
        InternalCallSlot s_EventSetModifiersSlot{"VeltoEngine.Event::set_modifiers(VeltoEngine.EventModifiers)"};
        InternalCallSlot s_EventClickCountSlot{"VeltoEngine.Event::get_clickCount()"};
        InternalCallSlot s_EventGetCharacterSlot{"VeltoEngine.Event::get_character()"};
        InternalCallSlot s_EventSetCharacterSlot{"VeltoEngine.Event::set_character(System.Char)"};
        InternalCallSlot s_EventCommandNameSlot{"VeltoEngine.Event::get_commandName()"};
        InternalCallSlot s_EventGetKeyCodeSlot{"VeltoEngine.Event::get_keyCode()"};
        InternalCallSlot s_EventSetKeyCodeSlot{"VeltoEngine.Event::set_keyCode(VeltoEngine.KeyCode)"};
        InternalCallSlot s_EventSetNativeEventSlot{"VeltoEngine.Event::Internal_SetNativeEvent(System.IntPtr)"};
        InternalCallSlot s_EventDisplayIndexSlot{"VeltoEngine.Event::set_displayIndex(System.Int32)"};
        InternalCallSlot s_EventUseSlot{"VeltoEngine.Event::Internal_Use()"};
        InternalCallSlot s_EventPopEventSlot{"VeltoEngine.Event::PopEvent(VeltoEngine.Event)"};

        // Takes the native pointer and not the managed event, so the caller has to read m_Ptr
        // first.
        void EventInternalSetNativeEvent(void* nativeEvent)
        {
            CallInternal<void(void*)>(s_EventSetNativeEventSlot, nativeEvent);
        }
        void EventInternalUse(Event* self) { CallInternal<void(managed::Object*)>(s_EventUseSlot, self); }

        // ---- names ------------------------------------------------------------------------------------
        const char* EventTypeNameOf(int32_t type)
        {
            // The numbers jump from 16 to 20; 17 to 19 and values outside the range give null,
            // which EventTypeText turns into digits. DeclareEventClasses lists the same names and
            // numbers, so a new type has to be added in both places.
            switch (type)
            {
                case 0: return "MouseDown";
                case 1: return "MouseUp";
                case 2: return "MouseMove";
                case 3: return "MouseDrag";
                case 4: return "KeyDown";
                case 5: return "KeyUp";
                case 6: return "ScrollWheel";
                case 7: return "Repaint";
                case 8: return "Layout";
                case 9: return "DragUpdated";
                case 10: return "DragPerform";
                case 11: return "Ignore";
                case 12: return "Used";
                case 13: return "ValidateCommand";
                case 14: return "ExecuteCommand";
                case 15: return "DragExited";
                case 16: return "ContextClick";
                case 20: return "MouseEnterWindow";
                case 21: return "MouseLeaveWindow";
                default: return nullptr;
            }
        }
        // 7 gives "Repaint", while 17, which has no name, gives "17".
        std::string EventTypeText(int32_t type)
        {
            const char* name = EventTypeNameOf(type);
            return name != nullptr ? std::string(name) : std::to_string(type);
        }

        // A name with its number. EventModifiersText uses it for flags too, not just for key
        // codes.
        struct EventKeyCodeName
        {
            const char* name;
            int32_t value;
        };
        // The members of VeltoEngine.KeyCode.
        std::vector<EventKeyCodeName> EventBuildKeyCodeNames()
        {
            // Keys with regular names and consecutive numbers are appended by the loops below. No
            // value occurs twice in the finished list, so a search by number has at most one
            // answer.
            std::vector<EventKeyCodeName> names = {
                {"None", 0}, {"Backspace", 8}, {"Tab", 9}, {"Clear", 12}, {"Return", 13}, {"Pause", 19}, {"Escape", 27}, {"Space", 32},
                {"Exclaim", 33}, {"DoubleQuote", 34}, {"Hash", 35}, {"Dollar", 36}, {"Percent", 37}, {"Ampersand", 38}, {"Quote", 39},
                {"LeftParen", 40}, {"RightParen", 41}, {"Asterisk", 42}, {"Plus", 43}, {"Comma", 44}, {"Minus", 45}, {"Period", 46},
                {"Slash", 47}, {"Colon", 58}, {"Semicolon", 59}, {"Less", 60}, {"Equals", 61}, {"Greater", 62}, {"Question", 63}, {"At", 64},
                {"LeftBracket", 91}, {"Backslash", 92}, {"RightBracket", 93}, {"Caret", 94}, {"Underscore", 95}, {"BackQuote", 96},
                {"LeftCurlyBracket", 123}, {"Pipe", 124}, {"RightCurlyBracket", 125}, {"Tilde", 126}, {"Delete", 127},
                {"KeypadPeriod", 266}, {"KeypadDivide", 267}, {"KeypadMultiply", 268}, {"KeypadMinus", 269}, {"KeypadPlus", 270},
                {"KeypadEnter", 271}, {"KeypadEquals", 272}, {"UpArrow", 273}, {"DownArrow", 274}, {"RightArrow", 275}, {"LeftArrow", 276},
                {"Insert", 277}, {"Home", 278}, {"End", 279}, {"PageUp", 280}, {"PageDown", 281}, {"Numlock", 300}, {"CapsLock", 301},
                {"ScrollLock", 302}, {"RightShift", 303}, {"LeftShift", 304}, {"RightControl", 305}, {"LeftControl", 306}, {"RightAlt", 307},
                {"LeftAlt", 308}, {"RightCommand", 309}, {"LeftCommand", 310}, {"AltGr", 313}, {"Help", 315}, {"Print", 316},
                {"SysReq", 317}, {"Break", 318}, {"Menu", 319}, {"Mouse0", 323}, {"Mouse1", 324}, {"Mouse2", 325}, {"Mouse3", 326},
                {"Mouse4", 327}, {"Mouse5", 328}, {"Mouse6", 329},
            };
            static const char* const kDigits[] = {"Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9"};
            static const char* const kKeypad[] = {"Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9"};
            // Alpha5 becomes 48 + 5 = 53, the character code of '5', and Keypad5 becomes 256 + 5 =
            // 261.
            for (int32_t i = 0; i < 10; ++i)
            {
                names.push_back({kDigits[i], 48 + i});
                names.push_back({kKeypad[i], 256 + i});
            }
            static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                                   "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
            // The names are upper case but the values are the lower-case character codes, 97 to
            // 122. Event_ParseKeyString depends on this when it uses a lowered letter directly as
            // the key code.
            for (int32_t i = 0; i < 26; ++i)
                names.push_back({kLetters[i], 97 + i});
            static const char* const kFunction[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15"};
            // F1 is 282 and F15 is 296, the same run that EventApplyKeyEntry computes for its
            // function keys.
            for (int32_t i = 0; i < 15; ++i)
                names.push_back({kFunction[i], 282 + i});
            return names;
        }
        const std::vector<EventKeyCodeName>& EventKeyCodeNames()
        {
            // Built on the first call and kept for the life of the program, so the returned
            // reference stays valid.
            static const std::vector<EventKeyCodeName> s_Names = EventBuildKeyCodeNames();
            return s_Names;
        }
        // A code without a name comes out as its digits, as in EventTypeText.
        std::string EventKeyCodeText(int32_t keyCode)
        {
            for (const EventKeyCodeName& entry : EventKeyCodeNames())
                if (entry.value == keyCode)
                    return entry.name;
            return std::to_string(keyCode);
        }
        std::string EventModifiersText(int32_t modifiers)
        {
            static const EventKeyCodeName kFlags[] = {{"Shift", 1},     {"Control", 2},   {"Alt", 4},          {"Command", 8},
                                                      {"Numeric", 16},  {"CapsLock", 32}, {"FunctionKey", 64}};
            // Zero needs its own answer, because the loop below would leave the text empty.
            if (modifiers == 0)
                return "None";
            std::string text;
            // Holds the bits that no name has covered yet. For 3 the text is "Shift, Control" and
            // nothing is left over. For 129 the bit 128 remains, so the whole value is printed as
            // "129" and the partial list is dropped.
            int32_t rest = modifiers;
            for (const EventKeyCodeName& flag : kFlags)
                if ((modifiers & flag.value) != 0)
                {
                    text += text.empty() ? "" : ", ";
                    text += flag.name;
                    rest &= ~flag.value;
                }
            return rest == 0 ? text : std::to_string(modifiers);
        }
        // Lowers A to Z and narrows each character to one byte. A character of 128 or above loses
        // its high bits, so the result may be compared with a name only while ascii is true:
        // U+0175 followed by "p" would otherwise read as "up".
        std::string EventAsciiLower(const std::u16string& text, bool& ascii)
        {
            std::string lower;
            ascii = true;
            for (char16_t c : text)
            {
                if (c >= 128)
                    ascii = false;
                lower.push_back(char(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c));
            }
            return lower;
        }
        // Changes A to Z and nothing else; an accented capital stays as it is.
        char16_t EventLowerCharacter(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

        // ---- the key-string table -----------------------------------------------------------------------
        // Entry numbers are fixed (see EventApplyKeyEntry); the names are the assembly's own.
        const std::unordered_map<std::string, int32_t>& EventKeyNames()
        {
            // The names are in lower case because the parser lowers its input before looking it
            // up.
            static const std::unordered_map<std::string, int32_t> s_KeyNames = [] {
                std::unordered_map<std::string, int32_t> names;
                // "[0]" to "[9]" are the keypad digits, and each digit is its own entry number.
                for (int32_t i = 0; i < 10; ++i)
                    names.emplace("[" + std::to_string(i) + "]", i);
                const char* const rest[] = {"[.]",    "[/]",    "[-]",      "[+]",      "[=]",       "[equals]", "[enter]",   "up",
                                            "down",   "left",   "right",    "insert",   "home",      "end",      "pgdown",    "page up",
                                            "pgup",   "page down", "backspace", "delete", "tab"};
                // Numbers follow the position in the list, from "[.]" at 10 to "tab" at 30.
                // Inserting or moving a name shifts the ones behind it, and the switch in
                // EventApplyKeyEntry would then pick other keys for them.
                int32_t entry = 10;
                for (const char* name : rest)
                    names.emplace(name, entry++);
                // These take 31 to 45, which leaves 46, 47 and 48 for the three names after the
                // loop.
                for (int32_t i = 1; i <= 15; ++i)
                    names.emplace("f" + std::to_string(i), entry++);
                names.emplace("[esc]", entry++);
                names.emplace("return", entry++);
                names.emplace("space", entry++);
                return names;
            }();
            return s_KeyNames;
        }

        // Applies one table entry to an event whose prefix modifiers are already set. Keys that
        // type something get a character and a key code; keys such as the arrows get a key code
        // and the FunctionKey flag.
        void EventApplyKeyEntry(Event* event, int32_t entry)
        {
            // A character of 0 means the key types none, and the event's character is then left
            // untouched.
            auto set = [event](char16_t character, int32_t keyCode) {
                if (character != 0)
                    Event_set_character(event, character);
                Event_set_keyCode(event, keyCode);
            };
            // Adds the flag to the modifiers read back from the event, so those from the key
            // string's prefix survive.
            auto function = [event](int32_t keyCode) {
                Event_set_modifiers(event, Event_get_modifiers(event) | kGUIModifierFunctionKey);
                Event_set_keyCode(event, keyCode);
            };
            // Entry 7, "[7]", gives the character '7' and key code 256 + 7 = 263, which is
            // Keypad7.
            if (entry <= 9)
                return set(char16_t(u'0' + entry), 256 + entry);
            switch (entry)
            {
                case 10: return set(u'.', 266);
                case 11: return set(u'/', 267);
                case 12: return set(u'-', 269);
                case 13: return set(u'+', 270);
                // "[=]" and "[equals]" are two spellings of one key.
                case 14:
                case 15: return set(u'=', 272);
                case 16: return set(u'\n', 271);
                case 17: return function(273);
                case 18: return function(274);
                // The table lists "left" before "right", but LeftArrow is 276 and RightArrow 275,
                // so the codes do not rise with the entries here.
                case 19: return function(276);
                case 20: return function(275);
                case 21: return function(277);
                case 22: return function(278);
                case 23: return function(279);
                // Each page key has two spellings: "pgdown" and "page down" are 24 and 27, "page
                // up" and "pgup" are 25 and 26.
                case 24:
                case 27: return function(281);
                case 25:
                case 26: return function(280);
                case 28: return function(8);
                case 29: return function(127);
                case 30: return set(0, 9);
                case 46: return set(0, 27);
                case 47:
                    set(u'\n', 13);
                    // Takes off the FunctionKey flag alone; modifiers from the prefix stay.
                    Event_set_modifiers(event, Event_get_modifiers(event) & ~kGUIModifierFunctionKey);
                    return;
                case 48:
                    set(u' ', 32);
                    Event_set_modifiers(event, Event_get_modifiers(event) & ~kGUIModifierFunctionKey);
                    return;
                // "f5" is entry 35 and gives 282 + 4 = 286. Entries that are not function keys
                // must have a case above, or this formula would take them: 48, the space key,
                // would come out as 299.
                default: return function(282 + (entry - 31));  // 31 to 45: F1 to F15
            }
        }

        std::u16string EventChars(managed::String* text)
        {
            // Null and empty text become the same thing here, so the parser needs one check for
            // both.
            return text == nullptr ? std::u16string() : std::u16string(text->Chars(), size_t(text->Length()));
        }
    }

    managed::Class* EventClass() { return g_EventClass; }

    void Event_ctor(Event* self) { Event_ctor(self, 0); }
    void Event_ctor(Event* self, int32_t displayIndex) { CallInternal<void(managed::Object*, int32_t)>(s_EventInitSlot, self, displayIndex); }
    Event* Event_New(int32_t displayIndex)
    {
        // Allocation and construction are separate steps. Without the constructor call below, the
        // engine's Init would never run for this object.
        auto* event = static_cast<Event*>(managed::ObjectNew(g_EventClass));
        Event_ctor(event, displayIndex);
        return event;
    }
    // Goes through CallInternalOnMainThread, unlike the other calls here, because the collector
    // and not the event's user decides when a finalizer runs.
    void Event_Finalize(Event* self) { managed::CallInternalOnMainThread<managed::Object*>(s_EventCleanupSlot, self); }

    int32_t Event_get_rawType(Event* self) { return CallInternal<int32_t(managed::Object*)>(s_EventRawTypeSlot, self); }
    int32_t Event_get_type(Event* self) { return CallInternal<int32_t(managed::Object*)>(s_EventGetTypeSlot, self); }
    void Event_set_type(Event* self, int32_t type) { CallInternal<void(managed::Object*, int32_t)>(s_EventSetTypeSlot, self, type); }
    int32_t Event_GetTypeForControl(Event* self, int32_t controlID)
    {
        return CallInternal<int32_t(managed::Object*, int32_t)>(s_EventTypeForControlSlot, self, controlID);
    }
    Vector2 Event_get_mousePosition(Event* self)
    {
        // Zeroed first, so the result is defined even if the call writes nothing.
        Vector2 position{};
        CallInternal<void(managed::Object*, void*)>(s_EventMousePositionSlot, self, &position);
        return position;
    }
    Vector2 Event_get_mouseDelta(Event* self)
    {
        Vector2 delta{};
        CallInternal<void(managed::Object*, void*)>(s_EventMouseDeltaSlot, self, &delta);
        return delta;
    }
    int32_t Event_get_modifiers(Event* self) { return CallInternal<int32_t(managed::Object*)>(s_EventGetModifiersSlot, self); }
    void Event_set_modifiers(Event* self, int32_t modifiers) { CallInternal<void(managed::Object*, int32_t)>(s_EventSetModifiersSlot, self, modifiers); }
    int32_t Event_get_clickCount(Event* self) { return CallInternal<int32_t(managed::Object*)>(s_EventClickCountSlot, self); }
    // The call answers with a 32-bit integer, of which the cast keeps the low 16 bits, one UTF-16
    // unit.
    char16_t Event_get_character(Event* self) { return char16_t(CallInternal<int32_t(managed::Object*)>(s_EventGetCharacterSlot, self)); }
    void Event_set_character(Event* self, char16_t character)
    {
        CallInternal<void(managed::Object*, int32_t)>(s_EventSetCharacterSlot, self, int32_t(character));
    }
    managed::String* Event_get_commandName(Event* self) { return CallInternal<managed::String*(managed::Object*)>(s_EventCommandNameSlot, self); }
    int32_t Event_get_keyCode(Event* self) { return CallInternal<int32_t(managed::Object*)>(s_EventGetKeyCodeSlot, self); }
    void Event_set_keyCode(Event* self, int32_t keyCode) { CallInternal<void(managed::Object*, int32_t)>(s_EventSetKeyCodeSlot, self, keyCode); }
    void Event_set_displayIndex(Event* self, int32_t displayIndex)
    {
        CallInternal<void(managed::Object*, int32_t)>(s_EventDisplayIndexSlot, self, displayIndex);
    }
    // The engine's answer is an integer, and any non-zero value counts as true.
    bool Event_PopEvent(Event* outEvent) { return CallInternal<int32_t(managed::Object*)>(s_EventPopEventSlot, outEvent) != 0; }

    bool Event_get_shift(Event* self) { return (Event_get_modifiers(self) & kGUIModifierShift) != 0; }
    bool Event_get_alt(Event* self) { return (Event_get_modifiers(self) & kGUIModifierAlt) != 0; }
    bool Event_get_isKey(Event* self)
    {
        // Fetched once, so that both comparisons see the same value and cost one internal call.
        const int32_t type = Event_get_type(self);
        return type == int32_t(EventType::KeyDown) || type == int32_t(EventType::KeyUp);
    }
    bool Event_get_isMouse(Event* self)
    {
        const int32_t type = Event_get_type(self);
        // 0 to 3 are press, release, move and drag; 16 is ContextClick, and 20 and 21 are entering
        // and leaving a window. ScrollWheel (6) and the DragUpdated group (9, 10, 15) do not
        // count, so equality, hashing and the text form do not look at their position.
        return (type >= 0 && type <= 3) || type == 16 || type == 20 || type == 21;
    }

    void Event_Use(Event* self)
    {
        const int32_t type = Event_get_type(self);
        // The warning does not stop the call: a repaint or layout event is marked used below like
        // any other.
        if (type == int32_t(EventType::Repaint) || type == int32_t(EventType::Layout))
            Debug_LogWarningMessage(managed::StringNew(
                ("Event.Use() on a " + EventTypeText(type) + " event: every control should see repaint and layout events; it is marked used anyway.").c_str()));
        EventInternalUse(self);
    }

    Event* Event_get_current() { return s_Current; }
    // Stores the reference as given; null is accepted and leaves no current event.
    void Event_set_current(Event* value) { s_Current = value; }

    void Event_Internal_MakeMasterEventCurrent(int32_t displayIndex)
    {
        if (s_MasterEvent == nullptr)
            s_MasterEvent = Event_New(displayIndex);
        // Set on each call, because the master event may have been created for another display.
        Event_set_displayIndex(s_MasterEvent, displayIndex);
        s_Current = s_MasterEvent;
        // Has to come after the creation above, since m_Ptr is read from the master event.
        EventInternalSetNativeEvent(s_MasterEvent->m_Ptr);
    }

    // Reads a prefix of modifier signs and then the name of a key. The result is never null: an
    // unknown key logs an error and still returns the KeyDown event with its modifiers, but with
    // no key code set.
    Event* Event_ParseKeyString(managed::String* key)
    {
        Event* event = Event_New(0);
        Event_set_type(event, int32_t(EventType::KeyDown));
        const std::u16string text = EventChars(key);
        // Null or empty text is not an error; it gives a KeyDown event without a key, and nothing
        // is logged.
        if (text.empty())
            return event;
        size_t at = 0;
        int32_t modifiers = 0;
        // The signs may come in any order and may repeat; the first other character ends the
        // prefix. A sign is always read as a modifier here, so "#" by itself leaves no key to look
        // up and ends in the error below.
        for (; at < text.size(); ++at)
        {
            const char16_t c = text[at];
            if (c == u'&')
                modifiers |= kGUIModifierAlt;
            else if (c == u'^')
                modifiers |= kGUIModifierControl;
            else if (c == u'%')
                modifiers |= kGUIModifierCommand;
            else if (c == u'#')
                modifiers |= kGUIModifierShift;
            else
                break;
        }
        // Stored before the key is applied, because EventApplyKeyEntry reads the modifiers back
        // and builds on them. "&#f5" thus ends up with Alt, Shift and FunctionKey together.
        Event_set_modifiers(event, Event_get_modifiers(event) | modifiers);
        const std::u16string rest = text.substr(at);
        bool ascii = true;
        const std::string lower = EventAsciiLower(rest, ascii);
        const auto& names = EventKeyNames();
        // The table is searched only for pure ASCII text, since the lowered bytes mean nothing
        // otherwise. It comes first, which settles names that are also KeyCode names: "space" gets
        // its character here, where the search further down would set just the key code.
        if (auto found = ascii ? names.find(lower) : names.end(); found != names.end())
        {
            EventApplyKeyEntry(event, found->second);
            return event;
        }
        // The character code doubles as key code, which fits the KeyCode values: "A" becomes 'a'
        // and 97, and "5" becomes 53, Alpha5. Keypad digits need the bracket form "[5]".
        if (rest.size() == 1)
        {
            const char16_t c = EventLowerCharacter(rest[0]);
            Event_set_character(event, c);
            Event_set_keyCode(event, int32_t(c));
            // With a modifier the key types no character: "^c" keeps key code 99 and Control, but
            // its character is 0.
            if (modifiers != 0)
                Event_set_character(event, 0);
            return event;
        }
        // Last try: the KeyCode names, ignoring case. "KeypadEnter" gives 271, with neither a
        // character nor the FunctionKey flag, whereas "[enter]" from the table also sets a
        // character.
        for (const EventKeyCodeName& entry : EventKeyCodeNames())
        {
            bool entryAscii = true;
            std::u16string name;
            for (const char* c = entry.name; *c != 0; ++c)
                name.push_back(char16_t(*c));
            if (ascii && EventAsciiLower(name, entryAscii) == lower)
            {
                Event_set_keyCode(event, entry.value);
                return event;
            }
        }
        // The rest may hold non-ASCII characters, so it is converted as UTF-16 and not taken from
        // the lowered bytes.
        char* utf8 = managed::StringToUtf8(managed::StringNewUtf16(rest.data(), int32_t(rest.size())));
        Debug_LogError(managed::StringNew(("Event.ParseKeyString: \"" + std::string(utf8) + "\" names no key").c_str()));
        // The converted text belongs to this function. The message above already holds its own
        // copy.
        managed::FreeText(utf8);
        return event;
    }

    // Key events compare by key code and mouse events by position, after type and modifiers have
    // matched. Events of other types equal nothing but themselves: two separate Repaint events are
    // different.
    bool Event_Equals(Event* self, managed::Object* other)
    {
        if (other == nullptr)
            return false;
        if (other == self)
            return true;
        // Must come before the cast below, because the argument may be an object of any class.
        if (managed::ObjectGetClass(other) != managed::ObjectGetClass(self))
            return false;
        auto* event = static_cast<Event*>(other);
        if (Event_get_type(self) != Event_get_type(event))
            return false;
        // The exclusive or leaves the bits in which the two differ, and CapsLock is masked out of
        // them: Shift against Shift with CapsLock still matches, Shift against none does not.
        if (((Event_get_modifiers(self) ^ Event_get_modifiers(event)) & ~int32_t(EventModifiers::CapsLock)) != 0)
            return false;
        if (Event_get_isKey(self))
            return Event_get_keyCode(self) == Event_get_keyCode(event);
        if (Event_get_isMouse(self))
            return Vector2_op_Equality(Event_get_mousePosition(self), Event_get_mousePosition(event));
        return false;
    }

    int32_t Event_GetHashCode(Event* self)
    {
        // Stays 1 for events that are neither key nor mouse events.
        int32_t hash = 1;
        if (Event_get_isKey(self))
            hash = Event_get_keyCode(self) & 0xFFFF;
        if (Event_get_isMouse(self))
        {
            Vector2 position = Event_get_mousePosition(self);
            hash = Vector2_GetHashCode(&position);
        }
        // Multiplied as unsigned, so a large position hash wraps around; signed overflow would be
        // undefined. Key code 97 without modifiers gives 97 * 37 = 3589.
        return int32_t(uint32_t(hash) * 37u) | Event_get_modifiers(self);
    }

    // The form depends on the kind of event: keys show modifiers and key code, mouse events a
    // position, commands their name in quotes, and the rest just the type.
    managed::String* Event_ToString(Event* self)
    {
        const int32_t type = Event_get_type(self);
        std::string text;
        if (Event_get_isKey(self))
        {
            const char16_t character = Event_get_character(self);
            // The character is printed as its number, so 'a' reads "Character:97" and a line feed
            // cannot break the text.
            if (character != 0)
                text = "Event:" + EventTypeText(type) + "   Character:" + std::to_string(int32_t(character)) + "   Modifiers:" +
                       EventModifiersText(Event_get_modifiers(self)) + "   KeyCode:" + EventKeyCodeText(Event_get_keyCode(self));
            else
                text = "Event:" + EventTypeText(type) + "   Modifiers:" + EventModifiersText(Event_get_modifiers(self)) +
                       "   KeyCode:" + EventKeyCodeText(Event_get_keyCode(self));
        }
        else if (Event_get_isMouse(self))
        {
            const Vector2 position = Event_get_mousePosition(self);
            char where[64];
            // One decimal each, so 12.34 and 5 read "(12.3, 5.0)". A text too long for the buffer
            // is cut, never written past its end.
            std::snprintf(where, sizeof(where), "(%.1f, %.1f)", double(position.x), double(position.y));
            text = "Event:" + EventTypeText(type) + "   Position:" + where + " Modifiers:" + EventModifiersText(Event_get_modifiers(self));
        }
        else if (type == int32_t(EventType::ExecuteCommand) || type == int32_t(EventType::ValidateCommand))
        {
            char* name = managed::StringToUtf8(Event_get_commandName(self));
            text = "Event:" + EventTypeText(type) + "  \"" + name + "\"";
            // The text above copied the name, so the buffer can be released before the string is
            // made.
            managed::FreeText(name);
        }
        else
            text = EventTypeText(type);
        return managed::StringNew(text.c_str());
    }

    namespace
    {
        // Adds each pair as a constant whose type is the enum being built, hence the builder's own
        // class as the last argument.
        template<class E>
        void EventDeclareMembers(managed::ClassBuilder<E>& builder, std::initializer_list<std::pair<const char*, int32_t>> members)
        {
            for (const auto& [name, value] : members)
                builder.Constant(name, E(value), builder.Get());
        }
        bool EventEqualsMember(Event* self, managed::Object* other) { return Event_Equals(self, other); }
        // Event_ctor is overloaded, so its address alone does not say which one is meant. These
        // two give each overload a name of its own for the registration below.
        void EventCtorDisplay(Event* self, int32_t displayIndex) { Event_ctor(self, displayIndex); }
        void EventCtorDefault(Event* self) { Event_ctor(self, 0); }
    }
}

namespace VeltoEngine
{
    // Order matters: the enums come first because the methods of Event name them in their
    // signatures. Until this has run, g_EventClass is null and Event_New has no class to allocate
    // from.
    void DeclareEventClasses(managed::Image* image)
    {
        using namespace managed;
        auto type = DeclareEnum<EventType>(image, "VeltoEngine", "EventType");
        EventDeclareMembers(type, {{"MouseDown", 0}, {"MouseUp", 1}, {"MouseMove", 2}, {"MouseDrag", 3}, {"KeyDown", 4}, {"KeyUp", 5},
                                   {"ScrollWheel", 6}, {"Repaint", 7}, {"Layout", 8}, {"DragUpdated", 9}, {"DragPerform", 10}, {"Ignore", 11},
                                   {"Used", 12}, {"ValidateCommand", 13}, {"ExecuteCommand", 14}, {"DragExited", 15}, {"ContextClick", 16},
                                   {"MouseEnterWindow", 20}, {"MouseLeaveWindow", 21}});
        auto modifiers = DeclareEnum<EventModifiers>(image, "VeltoEngine", "EventModifiers");
        EventDeclareMembers(modifiers, {{"None", 0}, {"Shift", 1}, {"Control", 2}, {"Alt", 4}, {"Command", 8}, {"Numeric", 16}, {"CapsLock", 32},
                                        {"FunctionKey", 64}});
        auto focus = DeclareEnum<FocusType>(image, "VeltoEngine", "FocusType");
        EventDeclareMembers(focus, {{"Keyboard", 1}, {"Passive", 2}});
        auto keyCode = DeclareEnum<KeyCode>(image, "VeltoEngine", "KeyCode");
        // Uses the list that parsing and text forms use, so a key added there appears in the
        // managed enum as well.
        for (const EventKeyCodeName& entry : EventKeyCodeNames())
            keyCode.Constant(entry.name, KeyCode(entry.value), keyCode.Get());

        auto event = DeclareClass<Event>(image, "VeltoEngine", "Event", nullptr, kClassPublic | kClassSealed);
        // Stored for Event_New and EventClass.
        g_EventClass = event.Get();
        event.Field("m_Ptr", &Event::m_Ptr, kFieldPrivate | kFieldNotSerialized);
        // Registers the address of the C++ variable itself, so the managed field and
        // Event_get_current share one storage.
        event.StaticField("s_Current", &s_Current, kFieldPrivate);
        event.StaticField("s_MasterEvent", &s_MasterEvent, kFieldPrivate);
        event.InstanceMethod<&EventCtorDefault>(".ctor");
        event.InstanceMethod<&EventCtorDisplay>(".ctor");
        event.InstanceMethod<&Event_Finalize>("Finalize", kMethodPrivate);
        event.InstanceMethod<&Event_get_rawType>("get_rawType");
        // The C++ functions pass enums as plain 32-bit integers, so Returns and Param put the enum
        // types into the managed signatures. Param counts from the first argument after the event
        // itself.
        event.InstanceMethod<&Event_get_type>("get_type").Returns(type.Get());
        event.InstanceMethod<&Event_set_type>("set_type").Param(0, type.Get());
        event.InstanceMethod<&Event_GetTypeForControl>("GetTypeForControl").Returns(type.Get());
        event.InstanceMethod<&Event_get_mousePosition>("get_mousePosition");
        event.InstanceMethod<&Event_get_mouseDelta>("get_mouseDelta");
        event.InstanceMethod<&Event_get_modifiers>("get_modifiers").Returns(modifiers.Get());
        event.InstanceMethod<&Event_set_modifiers>("set_modifiers").Param(0, modifiers.Get());
        event.InstanceMethod<&Event_get_clickCount>("get_clickCount");
        event.InstanceMethod<&Event_get_character>("get_character");
        event.InstanceMethod<&Event_set_character>("set_character");
        event.InstanceMethod<&Event_get_commandName>("get_commandName");
        event.InstanceMethod<&Event_get_keyCode>("get_keyCode").Returns(keyCode.Get());
        event.InstanceMethod<&Event_set_keyCode>("set_keyCode").Param(0, keyCode.Get());
        event.InstanceMethod<&Event_set_displayIndex>("set_displayIndex");
        event.InstanceMethod<&Event_get_shift>("get_shift");
        event.InstanceMethod<&Event_get_alt>("get_alt");
        event.InstanceMethod<&Event_get_isKey>("get_isKey");
        event.InstanceMethod<&Event_get_isMouse>("get_isMouse");
        event.InstanceMethod<&Event_Use>("Use");
        // From here to ParseKeyString the methods are static: they are registered through Method,
        // and an Event parameter, where there is one, is an ordinary argument.
        event.Method<&Event_PopEvent>("PopEvent");
        event.Method<&Event_get_current>("get_current");
        event.Method<&Event_set_current>("set_current");
        event.Method<&Event_Internal_MakeMasterEventCurrent>("Internal_MakeMasterEventCurrent", kMethodPrivate | kMethodStatic);
        event.Method<&Event_ParseKeyString>("ParseKeyString");
        // The last three are registered as virtual, under the names and shapes of System.Object's
        // own methods, so that calls through a plain object reference reach them.
        event.InstanceMethod<&EventEqualsMember>("Equals", kMethodPublic | kMethodVirtual);
        event.InstanceMethod<&Event_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
        event.InstanceMethod<&Event_ToString>("ToString", kMethodPublic | kMethodVirtual);
    }
}
