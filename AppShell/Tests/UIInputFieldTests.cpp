// The toolkit's input field in the player started as main starts it (headless, on Mesa, on the
// sample without its second scene), with texts in the built-in dynamic font on an overlay canvas:
// the text model and its validation, editing in place from key events pushed into the engine's input
// event queue (the platform reported as one without an on-screen keyboard), the label with its caret and
// selection, and the on-screen keyboard path through a double of the engine's keyboard. A frame of
// the canvas update registry is the canvases' will-render event, sent directly; the field's late
// update and the event system's selected-object update are called directly. The engine starts
// once per process, so this runs in a process of its own. Last, the real player on the UI sample typed
// into by its driver (build/PlayerTestBundles/UIInputScript), headless and under xvfb-run: the
// shell's keyboard takes the text and Return, the field's end-edit logs "UISample: input Velto" once,
// and the saved frame shows the typed glyphs inside the field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AppShell/Tests/BackBufferPicture.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/UIGraphicTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/ColorBlock.h"
#include "ManagedApi/UI/DefaultControls.h"
#include "ManagedApi/UI/Dropdown.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/InputField.h"
#include "ManagedApi/UI/InputModules.h"
#include "ManagedApi/UI/Selectable.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"

using namespace uigraphic_tests;

namespace
{
    ::testing::Environment* const s_UIInputFieldEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, Player()));

    // Copies the converted text into a std::string before the buffer is freed, so the result owns
    // its characters. A null buffer from the conversion gives an empty string.
    std::string InputUtf8(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8 != nullptr ? utf8 : "";
        managed::FreeText(utf8);
        return result;
    }
    // The length is passed along, so the 16,381-character texts of the length test go through the
    // same helper as short literals.
    managed::String* S(const std::string& text) { return managed::StringNewLength(text.data(), text.size()); }

    // ---- Doubles: the platform, the input source's composition, the engine's keyboard ----
    int32_t g_Platform = 13;
    // The registered function returns a global, so a test changes the platform by assignment
    // without registering again: SetUp puts 13 back, and the on-screen keyboard tests set 8 before
    // they make their field.
    int32_t Platform() { return g_Platform; }
    constexpr const char* kPlatformCall = "VeltoEngine.Application::get_platform()";
    int32_t g_SystemFamily = 3;  // Linux; 1 is macOS
    // Read the same way as the platform. The shortcut test switches the value around a single key
    // update, because the family decides whether ctrl or command is the shortcut modifier.
    int32_t SystemFamily() { return g_SystemFamily; }
    constexpr const char* kSystemFamilyCall = "VeltoEngine.SystemInfo::GetOperatingSystemFamily()";
    // A clock moved by hand. Only the drag test registers it, since that test has to place frames
    // before and after a scroll period exactly.
    float g_RealTime = 100.0f;
    float RealTime() { return g_RealTime; }
    constexpr const char* kRealTimeCall = "VeltoEngine.Time::get_realtimeSinceStartup()";

    // The pending composition the field sees. A test assigns it at any moment and SetUp empties
    // it, so no composition carries over from one test to the next.
    std::string g_Composition;
    // Adds no data to the toolkit's input source. Its one difference, the composition getter, is
    // attached as a managed method when the class is declared below.
    class CompositionInput : public ui::BaseInput
    {
    };
    // Builds a new managed string on each call from the current value, so a change to
    // g_Composition shows at the next read without telling the field.
    managed::String* InputComposition(CompositionInput*) { return S(g_Composition); }
    managed::Class* g_CompositionInput = nullptr;

    // The state behind all keyboard doubles. There is one instance whatever keyboard object the
    // field holds, since the doubles ignore their self argument. Tests play the user by writing
    // text, status and selection here, then run the field's late update. In the tests below,
    // status 1 ends the edit as done and status 2 as cancelled.
    struct FakeKeyboard
    {
        std::u16string text;
        int32_t status = 0;
        bool active = false;
        bool canGetSelection = true, canSetSelection = true;
        int32_t selectionStart = 0, selectionLength = 0;
        int32_t limit = 0;
        int opened = 0;
    } g_Keyboard;
    // A null managed string becomes an empty text, so a keyboard opened or written with null needs
    // no check in the doubles.
    std::u16string U16(managed::String* s) { return s != nullptr ? std::u16string(s->Chars(), size_t(s->Length())) : std::u16string(); }
    // Stands in for the engine's constructor call. It starts from the field's text and resets the
    // status, which matters when a test edits twice: the status 1 that ended the first edit is 0
    // again when the second begins.
    void KeyboardCtor(managed::Object* self, const void* args, managed::String* const* text, managed::String* const*)
    {
        static_cast<ve::TouchScreenKeyboard*>(self)->nativeKeyboard = nullptr;  // no engine keyboard to release later
        g_Keyboard.text = U16(*text);
        g_Keyboard.status = 0;
        g_Keyboard.active = true;
        g_Keyboard.limit = int32_t(static_cast<const ve::TouchScreenKeyboard_InternalConstructorHelperArguments*>(args)->characterLimit);
        // Counts constructor calls, so a test can tell that beginning an edit opened the keyboard
        // exactly once.
        ++g_Keyboard.opened;
    }
    // Nothing to release: the constructor double left the native pointer null, and the state lives
    // in g_Keyboard.
    void KeyboardDestroy(managed::Object*) {}
    managed::String* KeyboardText(managed::Object*) { return managed::StringNewUtf16(g_Keyboard.text.data(), int32_t(g_Keyboard.text.size())); }
    // The field's way of correcting the user. When it refuses or cuts what was typed, it writes
    // its own text back through here, and the tests then find the corrected text in
    // g_Keyboard.text.
    void KeyboardSetText(managed::Object*, managed::String* const* value) { g_Keyboard.text = U16(*value); }
    void KeyboardHideInput(bool) {}
    bool KeyboardActive(managed::Object*) { return g_Keyboard.active; }
    void KeyboardSetActive(managed::Object*, bool value) { g_Keyboard.active = value; }
    int32_t KeyboardStatus(managed::Object*) { return g_Keyboard.status; }
    void KeyboardLimit(managed::Object*, int32_t value) { g_Keyboard.limit = value; }
    bool KeyboardCanGet() { return g_Keyboard.canGetSelection; }
    bool KeyboardCanSet() { return g_Keyboard.canSetSelection; }
    // The two results go out through pointers, matching the by-reference integers in the
    // registered name.
    void KeyboardGetSelection(int32_t* start, int32_t* length)
    {
        *start = g_Keyboard.selectionStart;
        *length = g_Keyboard.selectionLength;
    }
    // Records what the field sends. An anchor of 1 and a focus of 3 arrive as start 1 and length
    // 2.
    void KeyboardSetSelection(int32_t start, int32_t length)
    {
        g_Keyboard.selectionStart = start;
        g_Keyboard.selectionLength = length;
    }
    // One replaced engine call: the full signature it is registered under, the double, and the
    // function registered before it, which SetUp fills in and TearDown registers again.
    struct CallDouble
    {
        const char* name;
        const void* function;
        const void* saved;
    };
    // The functions pass through const void*, so the compiler does not compare a double's
    // parameters with the signature in its name. When changing an entry, keep both in step by
    // hand. The third member stays null until SetUp has looked up the registered function.
    std::vector<CallDouble> g_KeyboardCalls = {
        {"VeltoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(VeltoEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)",
         reinterpret_cast<const void*>(&KeyboardCtor), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::Destroy()", reinterpret_cast<const void*>(&KeyboardDestroy), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::get_text()", reinterpret_cast<const void*>(&KeyboardText), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::set_text(System.String)", reinterpret_cast<const void*>(&KeyboardSetText), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)", reinterpret_cast<const void*>(&KeyboardHideInput), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::get_active()", reinterpret_cast<const void*>(&KeyboardActive), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::set_active(System.Boolean)", reinterpret_cast<const void*>(&KeyboardSetActive), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::get_status()", reinterpret_cast<const void*>(&KeyboardStatus), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::set_characterLimit(System.Int32)", reinterpret_cast<const void*>(&KeyboardLimit), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::get_canGetSelection()", reinterpret_cast<const void*>(&KeyboardCanGet), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::get_canSetSelection()", reinterpret_cast<const void*>(&KeyboardCanSet), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::GetSelectionInternal(System.Int32&,System.Int32&)", reinterpret_cast<const void*>(&KeyboardGetSelection), nullptr},
        {"VeltoEngine.TouchScreenKeyboard::SetSelectionInternal(System.Int32,System.Int32)", reinterpret_cast<const void*>(&KeyboardSetSelection), nullptr},
    };

    // ---- Listeners: "v:<text>" for value-changed, "e:<text>" for end-edit, in order ----
    std::vector<std::string> g_Raised;
    // A managed target for the delegates. It holds no state, because its methods write to
    // g_Raised, so the events of several fields end up in one sequence.
    class InputListener : public managed::Object
    {
    };
    // The prefix keeps the two events apart in the shared list, so one vector comparison checks
    // their kinds, texts and relative order.
    void OnValue(InputListener*, managed::String* text) { g_Raised.push_back("v:" + InputUtf8(text)); }
    void OnEnd(InputListener*, managed::String* text) { g_Raised.push_back("e:" + InputUtf8(text)); }
    managed::Class* g_InputListener = nullptr;

    // Passed to RegisterImageContents, which runs it for the test's own image. The two class
    // handles it leaves in globals are what SetUp and MakeField create objects from, so it has to
    // run before the first test body.
    void DeclareInputTestClasses(managed::Image* image)
    {
        using namespace managed;
        // Derives from the toolkit's input class and declares the getter as virtual under the name
        // get_compositionString, so a call made through the base type arrives at InputComposition.
        auto input = DeclareClass<CompositionInput>(image, "UIInputFieldTests", "CompositionInput", ClassOf<ui::BaseInput>());
        input.InstanceMethod<&InputComposition>("get_compositionString", kMethodPublic | kMethodVirtual);
        g_CompositionInput = input.Get();
        auto listener = DeclareClass<InputListener>(image, "UIInputFieldTests", "Listener");
        // MakeField finds these methods by name and by a parameter count of one. A rename here has
        // to be made there too.
        listener.InstanceMethod<&OnValue>("OnValue");
        listener.InstanceMethod<&OnEnd>("OnEnd");
        g_InputListener = listener.Get();
    }

    // Key codes and modifiers of the GUI events.
    constexpr int32_t kBackspace = 8, kDelete = 127, kReturn = 13, kEscape = 27, kLeft = 276;
    // Bit flags: a key event with several modifiers combines them with a bitwise or, as kCtrl |
    // kShift does in the shortcut cases.
    constexpr int32_t kCtrl = ve::kGUIModifierControl, kShift = ve::kGUIModifierShift, kCommand = ve::kGUIModifierCommand;

    // Fixture for the tests that run inside this process. SetUp swaps the engine calls for
    // doubles, then builds a canvas and an event system; the helpers make fields and feed them
    // keys; TearDown puts the calls back. The doubles are registered process-wide, so each one
    // installed needs its counterpart restored.
    struct InputFieldTest : UIGraphicTest
    {
        // The engine and the managed image outlive a suite, so the classes are registered only
        // while the listener class is still null. A second set-up in the same process, as with a
        // repeated run, skips the registration.
        static void SetUpTestSuite()
        {
            UIGraphicTest::SetUpTestSuite();
            if (g_InputListener == nullptr)
                managed::RegisterImageContents("UIInputFieldTests.dll", &DeclareInputTestClasses);
        }
        void SetUp() override
        {
            UIGraphicTest::SetUp();
            // A fatal failure in SetUp makes the test framework skip the test body, so no test
            // goes on to create a listener from a null class.
            ASSERT_NE(nullptr, g_InputListener);
            // The lookup has to come before the registration below it; the other way round it
            // would save the double, and TearDown would leave that in place.
            m_SavedPlatform = managed::LookupInternalCall(kPlatformCall);
            g_Platform = 13;  // no on-screen keyboard: editing in place
            managed::AddInternalCall(kPlatformCall, reinterpret_cast<const void*>(&Platform));
            m_SavedSystemFamily = managed::LookupInternalCall(kSystemFamilyCall);
            // With Linux as the family, ctrl is the shortcut modifier unless a test says
            // otherwise.
            g_SystemFamily = 3;
            managed::AddInternalCall(kSystemFamilyCall, reinterpret_cast<const void*>(&SystemFamily));
            // The same save-then-replace order for every keyboard call, also for tests that never
            // open a keyboard.
            for (CallDouble& call : g_KeyboardCalls)
            {
                call.saved = managed::LookupInternalCall(call.name);
                managed::AddInternalCall(call.name, call.function);
            }
            // Assigning a fresh value restores every default at once, including the two flags that
            // allow selection access.
            g_Keyboard = FakeKeyboard{};
            g_Composition.clear();
            g_Raised.clear();
            // The queue belongs to the engine and outlives a test, so events left unread would
            // otherwise be typed into the next test's field.
            ClearInputEvents();
            // The copy buffer also outlives a test. Emptying it lets the shortcut and paste tests
            // start from a known content.
            ve::GUIUtility_set_systemCopyBuffer(managed::StringEmpty());
            canvas = MakeCanvas(0);
            ve::GameObject* systemObject = MakeUI("EventSystem", nullptr, {10, 10}, false);
            system = Add<ui::EventSystem>(systemObject, managed::ClassOf<ui::EventSystem>());
            auto* module = Add<ui::StandaloneInputModule>(systemObject, managed::ClassOf<ui::StandaloneInputModule>());
            // The override makes the module read from the test's input source, which is how
            // g_Composition gets to the field.
            module->m_InputOverride = Add<ui::BaseInput>(MakeUI("Input", nullptr, {10, 10}, false), g_CompositionInput);
            // The current module is assigned directly, as the tests do not depend on the event
            // system picking one. Together with the next line this completes the chain from the
            // current event system over its module to the input source.
            system->m_CurrentInputModule = module;
            ui::EventSystem_set_current(system);
        }
        // The base fixture is torn down first, while the doubles are still registered, so anything
        // it sets off in the fields and keyboards meets the same calls the test used. The
        // registered functions return only afterwards.
        void TearDown() override
        {
            UIGraphicTest::TearDown();
            ClearInputEvents();
            for (CallDouble& call : g_KeyboardCalls)
                managed::AddInternalCall(call.name, call.saved);
            managed::AddInternalCall(kPlatformCall, m_SavedPlatform);
            managed::AddInternalCall(kSystemFamilyCall, m_SavedSystemFamily);
        }

        // A field of the size with a text child (built-in font, size 20) filling it and a placeholder.
        ui::InputField* MakeField(ve::Vector2 size = {300, 40}, int32_t fontSize = 20)
        {
            // The field's object is a child of the canvas from SetUp, and its size is in canvas
            // units, which are screen pixels on the overlay canvas. The pointer and picture tests
            // compute their positions from that.
            ve::GameObject* go = MakeUI("Field", canvas, size);
            auto* field = Add<ui::InputField>(go, ui::InputFieldClass());
            ui::Text* text = MakeText("Text", go, size, fontSize);
            // The member is overwritten by each call, so after several fields it refers to the
            // placeholder of the last one made.
            placeholder = MakeText("Placeholder", go, size, fontSize);
            ui::Text_set_text(placeholder, S("Enter text..."));
            ui::InputField_set_textComponent(field, text);
            ui::InputField_set_placeholder(field, placeholder);
            // Each field gets its own listener object, but both listeners write to the shared
            // list. A test with two fields therefore has to read g_Raised with both in mind.
            auto* listener = static_cast<InputListener*>(managed::ObjectNew(g_InputListener));
            managed::Class* string = managed::GetCoreClass("System", "String");
            // Closes the generic one-argument action over String, the argument type of both
            // events. The same closed class serves for both delegates.
            managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &string, 1);
            ve::Events::VeltoEvent1_AddListener(ui::InputField_get_onValueChanged(field),
                                                managed::DelegateNew(action, listener, managed::ClassGetMethodFromName(g_InputListener, "OnValue", 1)));
            ve::Events::VeltoEvent1_AddListener(ui::InputField_get_onEndEdit(field),
                                                managed::DelegateNew(action, listener, managed::ClassGetMethodFromName(g_InputListener, "OnEnd", 1)));
            return field;
        }
        ui::Text* MakeText(const char* name, ve::GameObject* parent, ve::Vector2 size, int32_t fontSize)
        {
            auto* text = Add<ui::Text>(MakeUI(name, parent, size), ui::TextClass());
            ui::Text_AssignDefaultFont(text);
            ui::Text_set_fontSize(text, fontSize);
            // Upper left makes the text start at the rect's left edge and the first line at its
            // top, which the caret picture and the first-press test count on.
            ui::Text_set_alignment(text, ve::TextAnchor::UpperLeft);
            return text;
        }
        // Editing begins on the late update after the request.
        void Focus(ui::InputField* field)
        {
            // The request alone does not focus the field. The late update that follows carries it
            // out, and on the keyboard platform that is also where the keyboard gets opened.
            ui::InputField_StartEditing(field);
            ui::InputField_LateUpdate(field);
            // A fatal assertion in a helper leaves only the helper, not the test that called it.
            // The failure is still recorded, but the steps after Focus run on.
            ASSERT_TRUE(ui::InputField_get_isFocused(field));
            // Runs the canvas update, so the label and caret are rebuilt for the focused state
            // before the test sends keys or reads the layout.
            Frame();
        }
        // The key events through the selected-object update, as the event system sends it each frame.
        // The engine's input queue, which Event.PopEvent reads.
        static void ClearInputEvents()
        {
            // The getter may return null, in which case there is nothing to clear. Pushing, by
            // contrast, asserts that the queue exists.
            if (InputEventQueue* queue = GetInputEventQueue())
                queue->Clear();
        }
        static void PushInputEvent(const InputEvent& event)
        {
            ASSERT_NE(nullptr, GetInputEventQueue());
            GetInputEventQueue()->PushBack(event);
        }
        // Queues all events first and then runs a single update, so the whole list is handled
        // within one frame, in the order given. The event data argument is null.
        void Keys(ui::InputField* field, std::initializer_list<InputEvent> events)
        {
            for (const InputEvent& event : events)
                PushInputEvent(event);
            ui::InputField_OnUpdateSelected(field, nullptr);
        }
        // Sends one event per character with key code 0, so only the character counts. Each byte
        // becomes one UTF-16 unit, so the text has to be ASCII. All characters go through one
        // update, yet each raises its own value-changed: typing "new" logs "v:n", "v:ne", "v:new".
        void Type(ui::InputField* field, const std::string& text)
        {
            for (char c : text)
                PushInputEvent(Key(0, 0, char16_t(c)));
            ui::InputField_OnUpdateSelected(field, nullptr);
        }
        // Builds a key-down event. Init comes first and the fields the tests care about are set
        // over it. Keys such as Left, Home and Escape leave the character at 0, while Return
        // carries '\r' because the field reads the character as well.
        static InputEvent Key(int32_t code, int32_t modifiers = 0, char16_t character = 0)
        {
            InputEvent event;
            event.Init(0);
            event.type = kInputEventKeyDown;
            event.keyCode = uint16_t(code);
            event.character = character;
            event.modifiers = modifiers;
            return event;
        }
        // Builds an editor command instead of a key. The name, not a key code, tells the field
        // what is asked.
        static InputEvent Command(ve::EventType type, const char* name)
        {
            InputEvent event;
            event.Init(0);
            event.type = int32_t(type);
            event.SetCommandName(name);
            return event;
        }
        // The stored text, whatever the label displays of it.
        static std::string TextOf(ui::InputField* field) { return InputUtf8(ui::InputField_get_text(field)); }
        // The text the label displays, which differs from the stored one for a password (masks), a
        // pending composition (added) and a long text (only the visible window).
        static std::string Shown(ui::InputField* field) { return InputUtf8(ui::Text_get_text(ui::InputField_get_textComponent(field))); }
        // Equal values give a plain caret without a selection. Focus selects the whole text, so
        // tests that type or delete at a position call this afterwards.
        static void SetSelection(ui::InputField* field, int32_t anchor, int32_t focus)
        {
            ui::InputField_set_anchorPosition(field, anchor);
            ui::InputField_set_focusPosition(field, focus);
        }

        const void* m_SavedPlatform = nullptr;
        const void* m_SavedSystemFamily = nullptr;
        // The overlay canvas SetUp makes anew for each test; MakeField puts its fields under it.
        ve::GameObject* canvas = nullptr;
        ui::EventSystem* system = nullptr;
        ui::Text* placeholder = nullptr;
    };
}

// ---- Text model ----

TEST_F(InputFieldTest, TheTextSetterCleansValidatesCutsAndRaisesValueChangedForEveryChange)
{
    // One call of the text setter: the text before it, the value given, the settings in force,
    // then the text stored and the events raised.
    struct Case
    {
        const char* name;
        const char* before;
        const char* value;  // null: a null text
        int32_t limit;
        ui::CharacterValidation validation;
        const char* stored;
        std::vector<std::string> raised;
    };
    // The fourth case fixes the order of cutting and validating. "12a45678" with limit 5 is cut to
    // "12a45" first, and dropping the letter leaves "1245". Validating first would have given
    // "12456". In every case a change raises one event with the final text, however many
    // characters were dropped.
    const Case cases[] = {
        {"same text", "abc", "abc", 0, ui::CharacterValidation::None, "abc", {}},
        {"null", "abc", nullptr, 0, ui::CharacterValidation::None, "", {"v:"}},
        {"limit", "", "abcdefgh", 5, ui::CharacterValidation::None, "abcde", {"v:abcde"}},
        {"limit and integer", "", "12a45678", 5, ui::CharacterValidation::Integer, "1245", {"v:1245"}},
        {"line breaks on a single line", "", "a\nb\rc", 0, ui::CharacterValidation::None, "abc", {"v:abc"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::InputField* field = MakeField();
        // The starting text goes in before the limit and the validation, so it is stored as
        // written and only the call under test meets the settings.
        ui::InputField_set_text(field, S(c.before));
        ui::InputField_set_characterLimit(field, c.limit);
        ui::InputField_set_characterValidation(field, c.validation);
        // Discards the events of the preparation, so the list holds just what the next call
        // raises.
        g_Raised.clear();
        // The null case passes a null pointer rather than an empty string. The field stores an
        // empty text and still reports the change from "abc".
        ui::InputField_set_text(field, c.value != nullptr ? S(c.value) : nullptr);
        EXPECT_EQ(c.stored, TextOf(field));
        EXPECT_EQ(c.raised, g_Raised);
    }
}

TEST_F(InputFieldTest, ValidationTakesOrRefusesEachCharacterByItsNeighbours)
{
    ui::InputField* field = MakeField();
    // Writes the validation field directly, so the setter's switch to the custom content type
    // stays out of the way. ValidateChar returns the character to insert, or 0 when it is refused.
    // Text and position are arguments, but the selection is read from the field itself.
    auto validate = [&](ui::CharacterValidation validation, const char* text, int32_t pos, char16_t ch) {
        field->m_CharacterValidation = validation;
        return ui::InputField_ValidateChar(field, S(text), pos, ch);
    };
    // Integer: a dash at the start; a second one before the dash only with the dash selected.
    EXPECT_EQ(u'-', validate(ui::CharacterValidation::Integer, "", 0, u'-'));
    // The field gets the same text as the argument, so the selection positions 0 to 3 set below
    // exist in it.
    ui::InputField_set_text(field, S("-12"));
    SetSelection(field, 0, 0);
    EXPECT_EQ(0, validate(ui::CharacterValidation::Integer, "-12", 0, u'-'));
    // With all three characters selected the old dash is about to be replaced, so a new one at
    // position 0 does not make a second.
    SetSelection(field, 0, 3);
    EXPECT_EQ(u'-', validate(ui::CharacterValidation::Integer, "-12", 0, u'-'));
    // Collapses the selection to the end, so that the cases below are judged by their text and
    // position alone.
    SetSelection(field, 3, 3);
    // Decimal: one point only.
    EXPECT_EQ(0, validate(ui::CharacterValidation::Decimal, "1.5", 3, u'.'));
    EXPECT_EQ(u'.', validate(ui::CharacterValidation::Decimal, "15", 1, u'.'));
    // E-mail: one at sign; no point beside a point.
    EXPECT_EQ(0, validate(ui::CharacterValidation::EmailAddress, "a@b", 3, u'@'));
    // Position 1 in "a.b" is directly before the existing point, so the result would hold two
    // points in a row. In "ab" at the same position neither neighbour is a point.
    EXPECT_EQ(0, validate(ui::CharacterValidation::EmailAddress, "a.b", 1, u'.'));
    EXPECT_EQ(u'.', validate(ui::CharacterValidation::EmailAddress, "ab", 1, u'.'));
    // Name: no space after a space.
    EXPECT_EQ(0, validate(ui::CharacterValidation::Name, "John ", 5, u' '));
}

TEST_F(InputFieldTest, NameValidationCapitalisesWordsAsTheyAreTyped)
{
    ui::InputField* field = MakeField();
    ui::InputField_set_contentType(field, ui::InputContentType::Name);
    Focus(field);
    // The case of each letter follows from its place in the word: 'j' is raised, "OHN" is lowered,
    // and the space makes 's' the start of a new word.
    Type(field, "jOHN sMITH");
    EXPECT_EQ("John Smith", TextOf(field));
    ui::InputField_set_text(field, S(""));
    Type(field, "o'neil");
    EXPECT_EQ("O'neil", TextOf(field)) << "after the apostrophe the letter stays as typed";
}

TEST_F(InputFieldTest, ContentTypesSetTheirPresetsAndOtherSettingsSwitchToCustom)
{
    ui::InputField* field = MakeField();
    // Setting one property on its own leaves the presets: the content type turns to Custom while
    // the value just set is kept.
    ui::InputField_set_inputType(field, ui::InputType::Password);
    EXPECT_EQ(ui::InputContentType::Custom, ui::InputField_get_contentType(field));
    EXPECT_EQ(ui::InputType::Password, ui::InputField_get_inputType(field));

    ui::InputField* pin = MakeField();
    // A multi-line type makes the label wrap. This gives the Pin preset below something to undo:
    // it has to return both the line type and the label's overflow to single-line values.
    ui::InputField_set_lineType(pin, ui::InputLineType::MultiLineNewline);
    EXPECT_EQ(ve::HorizontalWrapMode::Wrap, ui::Text_get_horizontalOverflow(ui::InputField_get_textComponent(pin)));
    ui::InputField_set_contentType(pin, ui::InputContentType::Pin);
    EXPECT_EQ(ui::InputLineType::SingleLine, ui::InputField_get_lineType(pin));
    EXPECT_EQ(ui::InputType::Password, ui::InputField_get_inputType(pin));
    EXPECT_EQ(4, ui::InputField_get_keyboardType(pin));
    EXPECT_EQ(ui::CharacterValidation::Integer, ui::InputField_get_characterValidation(pin));
    EXPECT_EQ(ve::HorizontalWrapMode::Overflow, ui::Text_get_horizontalOverflow(ui::InputField_get_textComponent(pin)));

    // A negative limit is stored as 0, the value with which the text setter cuts nothing.
    ui::InputField_set_characterLimit(pin, -3);
    EXPECT_EQ(0, ui::InputField_get_characterLimit(pin));
}

TEST_F(InputFieldTest, APendingCompositionShiftsTheCaretAndHoldsItsPosition)
{
    ui::InputField* field = MakeField();
    ui::InputField_set_text(field, S("abcd"));
    ui::InputField_set_caretPosition(field, 1);
    // From here the caret is reported behind the composition: stored position 1 plus two composed
    // characters gives 3.
    g_Composition = "xy";
    EXPECT_EQ(3, ui::InputField_get_caretPosition(field));
    // While a composition is pending the setter leaves the positions alone. The two raw fields are
    // checked because the getter would add the composition's length.
    ui::InputField_set_caretPosition(field, 4);
    EXPECT_EQ(1, field->m_FocusPos);
    EXPECT_EQ(1, field->m_AnchorPos);
}

// ---- Editing in place ----

TEST_F(InputFieldTest, EscapePutsBackTheTextFromBeforeEditingAndEndsTheEdit)
{
    ui::InputField* field = MakeField();
    ui::InputField_set_text(field, S("old"));
    Focus(field);
    // Drops the event raised by setting "old", so the list starts with the first typed character.
    g_Raised.clear();
    // Focus has selected "old", so the 'n' replaces it and the first event is "v:n" rather than
    // "v:oldn".
    Type(field, "new");
    // Cancelling puts the old text back first, which raises value-changed, and then ends the edit,
    // so "v:old" comes before "e:old" and end-edit reports the restored text.
    Keys(field, {Key(kEscape)});
    EXPECT_FALSE(ui::InputField_get_isFocused(field));
    EXPECT_EQ("old", TextOf(field));
    EXPECT_TRUE(ui::InputField_get_wasCancelled(field));
    EXPECT_EQ((std::vector<std::string>{"v:n", "v:ne", "v:new", "v:old", "e:old"}), g_Raised);
}

TEST_F(InputFieldTest, ReturnEndsASubmittingFieldAndBreaksTheLineOfANewlineField)
{
    ui::InputField* submit = MakeField();
    ui::InputField_set_lineType(submit, ui::InputLineType::MultiLineSubmit);
    Focus(submit);
    Type(submit, "a");
    // The line type is multi-line, yet Return ends the edit instead of adding a break. Only the
    // last event is checked, because typing the 'a' raised one before it.
    Keys(submit, {Key(kReturn, 0, u'\r')});
    EXPECT_FALSE(ui::InputField_get_isFocused(submit));
    EXPECT_EQ("e:a", g_Raised.back());

    ui::InputField* newline = MakeField();
    ui::InputField_set_lineType(newline, ui::InputLineType::MultiLineNewline);
    Focus(newline);
    Type(newline, "a");
    // The key carries a carriage return, but the stored text gets a line feed and the field keeps
    // its focus.
    Keys(newline, {Key(kReturn, 0, u'\r')});
    EXPECT_TRUE(ui::InputField_get_isFocused(newline));
    EXPECT_EQ("a\n", TextOf(newline));
}

TEST_F(InputFieldTest, ShortcutsCopyCutAndPasteThroughTheClipboard)
{
    // One key press on a focused field whose whole text "secret" is selected, with the text and
    // the clipboard expected afterwards. A key that types rather than acts as a shortcut shows up
    // as a text of one character.
    struct Case
    {
        const char* name;
        ui::InputType inputType;
        InputEvent key;
        const char* clipboardBefore;
        const char* text;
        const char* clipboard;
        int32_t systemFamily;
    };
    // With shift held as well, ctrl+c is no shortcut, so 'C' replaces the selection. In the
    // password cases the clipboard goes from "x" to empty: the old content does not stay, and the
    // secret never gets there. On macOS the roles swap: command copies, and ctrl+c types its
    // character.
    const Case cases[] = {
        {"ctrl+shift+c types the character", ui::InputType::Standard, Key(99, kCtrl | kShift, u'C'), "", "C", "", 3},
        {"ctrl+c copies the selection", ui::InputType::Standard, Key(99, kCtrl, u'c'), "", "secret", "secret", 3},
        {"ctrl+c in a password field copies nothing", ui::InputType::Password, Key(99, kCtrl, u'c'), "x", "secret", "", 3},
        {"ctrl+x in a password field still cuts", ui::InputType::Password, Key(120, kCtrl, u'x'), "x", "", "", 3},
        {"ctrl+v pastes", ui::InputType::Standard, Key(118, kCtrl, u'v'), "a\tb", "a\tb", "a\tb", 3},
        {"command+c copies on macOS", ui::InputType::Standard, Key(99, kCommand, u'c'), "", "secret", "secret", 1},
        {"ctrl+c types on macOS", ui::InputType::Standard, Key(99, kCtrl, u'c'), "", "c", "", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::InputField* field = MakeField();
        ui::InputField_set_lineType(field, ui::InputLineType::MultiLineNewline);
        ui::InputField_set_text(field, S("secret"));
        ui::InputField_set_inputType(field, c.inputType);
        Focus(field);  // selects everything
        // Set after the field has focus and just before the key, so the clipboard checked below
        // differs from this only through that key.
        ve::GUIUtility_set_systemCopyBuffer(S(c.clipboardBefore));
        // The family is changed for this one update and put back before the checks, so the next
        // case again prepares its field under the default.
        g_SystemFamily = c.systemFamily;
        Keys(field, {c.key});
        g_SystemFamily = 3;
        EXPECT_EQ(c.text, TextOf(field));
        EXPECT_EQ(c.clipboard, InputUtf8(ve::GUIUtility_get_systemCopyBuffer()));
        // Ends this field's edit, so the next case focuses its own field with no other one still
        // being edited.
        ui::InputField_StopEditing(field);
    }
}

TEST_F(InputFieldTest, DeletingAtTheEndsChangesNothingAndRaisesNothing)
{
    ui::InputField* field = MakeField();
    ui::InputField_set_text(field, S("ab"));
    Focus(field);
    // Collapses the selection Focus made. Otherwise Backspace would delete the whole text instead
    // of meeting the start of it.
    SetSelection(field, 0, 0);
    g_Raised.clear();
    Keys(field, {Key(kBackspace)});
    SetSelection(field, 2, 2);
    Keys(field, {Key(kDelete)});
    EXPECT_EQ("ab", TextOf(field));
    EXPECT_TRUE(g_Raised.empty());
}

TEST_F(InputFieldTest, TypingStopsAtTheLengthGuardAndAPasteStopsThere)
{
    ui::InputField* field = MakeField();
    // One below the length at which typing stops. Of "bc" the 'b' brings the text to 16,382
    // characters and the 'c' is refused.
    ui::InputField_set_text(field, S(std::string(16381, 'a')));
    Focus(field);
    SetSelection(field, 16381, 16381);
    Type(field, "bc");
    EXPECT_EQ(16382, ui::InputField_get_text(field)->Length()) << "typing into 16,382 characters is refused";
    ui::InputField_set_text(field, S(std::string(16380, 'a')));
    // Leaves room for two characters. Pasting "xyz" inserts 'x' and 'y' to reach 16,382 and stops
    // before 'z', so a paste is cut at the guard rather than refused as a whole.
    SetSelection(field, 16380, 16380);
    ve::GUIUtility_set_systemCopyBuffer(S("xyz"));
    Keys(field, {Key(118, kCtrl, u'v')});
    EXPECT_EQ(16382, ui::InputField_get_text(field)->Length());
}

TEST_F(InputFieldTest, SelectionMovesCollapseAndReplace)
{
    ui::InputField* field = MakeField();
    ui::InputField_set_text(field, S("hello"));
    Focus(field);
    ui::InputField_SelectAll(field);
    // The single character takes the place of all five, and the caret ends up behind it at 1.
    Type(field, "x");
    EXPECT_EQ("x", TextOf(field));
    EXPECT_EQ(1, ui::InputField_get_caretPosition(field));

    ui::InputField_set_text(field, S("hello"));
    SetSelection(field, 1, 4);
    // With 1 to 4 selected, Left does not step from the focus at 4 to 3. It collapses the
    // selection to its lower end, so anchor and focus are both 1.
    Keys(field, {Key(kLeft)});
    EXPECT_EQ(1, ui::InputField_get_selectionAnchorIndex(field));
    EXPECT_EQ(1, ui::InputField_get_selectionFocusIndex(field));

    // A command other than select-all is ignored; select-all selects.
    SetSelection(field, 2, 2);
    Keys(field, {Command(ve::EventType::ExecuteCommand, "Copy")});
    EXPECT_EQ(2, ui::InputField_get_selectionFocusIndex(field));
    // Here the command arrives as a validation rather than an execution and already selects. The
    // focus goes to the start and the anchor to the end, so the expected pair is 0 and 5, not the
    // other way round.
    Keys(field, {Command(ve::EventType::ValidateCommand, ui::kInputSelectAllCommand)});
    EXPECT_EQ(0, ui::InputField_get_selectionFocusIndex(field));
    EXPECT_EQ(5, ui::InputField_get_selectionAnchorIndex(field));
}

TEST_F(InputFieldTest, TypingOverASelectionAtTheLimitRaisesValueChangedForTheDeletion)
{
    ui::InputField* field = MakeField();
    ui::InputField_set_text(field, S("abcdef"));
    ui::InputField_set_characterLimit(field, 4);  // the stored text stays longer than the new limit
    Focus(field);
    // Deleting "bc" leaves "adef", which is already four characters long. The limit of 4 then
    // refuses the 'x', so the deletion is the only change and raises the only event.
    SetSelection(field, 1, 3);
    g_Raised.clear();
    Type(field, "x");
    EXPECT_EQ("adef", TextOf(field)) << "the selection is deleted and nothing is inserted";
    EXPECT_EQ((std::vector<std::string>{"v:adef"}), g_Raised);
}

TEST_F(InputFieldTest, TheFirstPressOnAnUnfocusedFieldLeavesTheCaretAndTheNextPlacesIt)
{
    ui::InputField* field = MakeField();
    ui::InputField_set_text(field, S("hello"));
    ui::InputField_set_caretPosition(field, 2);
    // Lays the label out, so a pointer position could be mapped to a character. The caret staying
    // put below is therefore not due to a missing layout.
    Frame();
    // The field's rect is centred on the overlay canvas, whose units are screen pixels.
    ve::Rect rect = ve::RectTransform_get_rect(RectOf(ve::Component_get_gameObject(field)));
    ve::Vector3 centre = ve::Transform_get_position(ve::Component_get_transform(field));
    ui::PointerEventData* press = ui::PointerEventData_New(system);
    press->button = ui::InputButton::Left;
    // The rect is relative to the field's centre, so rect.x is negative: a width of 300 gives
    // -150. Adding 1 lands just inside the left edge, in front of the first character.
    press->position = ve::Vector2{centre.x + rect.x + 1.0f, centre.y};
    // The press on the unfocused field only asks for editing to begin, so the caret set above is
    // still reported as 2.
    ui::InputField_OnPointerDown(field, press);
    EXPECT_EQ(2, ui::InputField_get_caretPosition(field));
    ui::InputField_LateUpdate(field);  // editing begins
    ASSERT_TRUE(ui::InputField_get_isFocused(field));
    Frame();
    // The same press on the focused field is mapped to a character. It moves the anchor along with
    // the focus, so no selection results.
    ui::InputField_OnPointerDown(field, press);
    EXPECT_EQ(0, ui::InputField_get_caretPosition(field));
    EXPECT_EQ(0, ui::InputField_get_selectionAnchorIndex(field));
}

TEST_F(InputFieldTest, ADragPastTheEndExtendsTheSelectionOneStepEachPeriodOfRealTime)
{
    // This call is replaced by this test alone and is not part of SetUp, so the test saves the
    // function and restores it at its end.
    const void* savedClock = managed::LookupInternalCall(kRealTimeCall);
    managed::AddInternalCall(kRealTimeCall, reinterpret_cast<const void*>(&RealTime));
    // Moves the clock and then fires the player's display link. The scroll advances with the
    // player's frames, so Frame, which updates only the canvases, would not move it.
    auto playerFrame = [](float seconds) {
        g_RealTime += seconds;
        Player()->Controller().DisplayLink()->Fire();
    };
    // Past the right edge of one line a character each 0.05 s; below the last shown of several
    // lines a line each 0.1 s (each line here holds a letter and its line feed).
    const struct
    {
        bool multiLine;
        float period;
        int32_t step;
    } cases[] = {{false, 0.05f, 1}, {true, 0.1f, 2}};
    // Both cases run the same timeline on fields too small for their text: twenty letters in a
    // width of 60, or ten lines in a height of 60.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.multiLine ? "several lines" : "one line");
        // Each case starts at the same time, so the sums compared with a period do not depend on
        // the case before.
        g_RealTime = 100.0f;
        ui::InputField* field = MakeField(c.multiLine ? ve::Vector2{300, 60} : ve::Vector2{60, 40});
        if (c.multiLine)
            ui::InputField_set_lineType(field, ui::InputLineType::MultiLineNewline);
        ui::InputField_set_text(field, S(c.multiLine ? "a\nb\nc\nd\ne\nf\ng\nh\ni\nj" : "abcdefghijklmnopqrst"));
        Focus(field);
        Keys(field, {Key(278)});  // Home: the window shows the start
        Frame();
        ve::Rect rect = ve::RectTransform_get_rect(RectOf(ve::Component_get_gameObject(field)));
        ve::Vector3 centre = ve::Transform_get_position(ve::Component_get_transform(field));
        ui::PointerEventData* drag = ui::PointerEventData_New(system);
        drag->button = ui::InputButton::Left;
        // Thirty units outside the rect, below it for several lines and to its right for one line.
        // The y axis points up and rect.y is negative, so subtracting 30 goes further down.
        drag->position = c.multiLine ? ve::Vector2{centre.x, centre.y + rect.y - 30.0f} : ve::Vector2{centre.x + rect.x + rect.width + 30.0f, centre.y};
        ui::InputField_OnBeginDrag(field, drag);
        ui::InputField_OnDrag(field, drag);  // the scroll's first step runs at once
        // How far the first step gets depends on the glyph widths, so the later checks count from
        // this value instead of a fixed index.
        const int32_t first = ui::InputField_get_selectionFocusIndex(field);
        EXPECT_GT(first, 0);
        EXPECT_EQ(0, ui::InputField_get_selectionAnchorIndex(field)) << "the selection grows from the caret";
        // At 0.4 of a period nothing moves. The next frame brings the sum to 1.2 periods and
        // allows one step; the one after adds another 1.2 and allows the second. For the 0.05 s
        // period these are 0.02, 0.06 and 0.12 s in total.
        playerFrame(c.period * 0.4f);
        EXPECT_EQ(first, ui::InputField_get_selectionFocusIndex(field)) << "before a period";
        playerFrame(c.period * 0.8f);
        EXPECT_EQ(first + c.step, ui::InputField_get_selectionFocusIndex(field));
        playerFrame(c.period * 1.2f);
        EXPECT_EQ(first + 2 * c.step, ui::InputField_get_selectionFocusIndex(field));
        ui::InputField_OnEndDrag(field, drag);
        // Long enough for one more step, so an unchanged focus shows that the scroll stopped and
        // was not merely waiting.
        playerFrame(c.period * 1.2f);
        EXPECT_EQ(first + 2 * c.step, ui::InputField_get_selectionFocusIndex(field)) << "the scroll ends with the drag";
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so the clock is restored
    // after a failed check as well.
    managed::AddInternalCall(kRealTimeCall, savedClock);
}

// ---- Label and caret ----

TEST_F(InputFieldTest, APasswordShowsOneMaskPerCharacterWithTheComposition)
{
    ui::InputField* field = MakeField();
    ui::InputField_set_contentType(field, ui::InputContentType::Password);
    ui::InputField_set_text(field, S("abc"));
    EXPECT_EQ("***", Shown(field));
    g_Composition = "de";
    // Changing the composition does not touch the field's text, so the label has to be refreshed
    // by hand. Three stored and two composed characters give five masks.
    ui::InputField_RefreshLabel(field);
    EXPECT_EQ("*****", Shown(field));
}

TEST_F(InputFieldTest, AnEmptyFieldShowsThePlaceholderWithoutCaretOrLayout)
{
    ui::InputField* field = MakeField();
    ui::InputField_RefreshLabel(field);
    EXPECT_TRUE(ve::Behaviour_get_enabled(placeholder));
    EXPECT_EQ(nullptr, field->m_LabelGenerator) << "the generator is never asked";
    // The caret object appears with the canvas update even though the field is not focused, but
    // its mesh has no vertices.
    Frame();
    ASSERT_TRUE(ve::Object_op_Implicit(field->m_CaretRenderer));
    EXPECT_EQ(0, ve::Mesh_get_vertexCount(field->m_Mesh));
    ui::InputField_set_text(field, S("a"));
    EXPECT_FALSE(ve::Behaviour_get_enabled(placeholder));
}

TEST_F(InputFieldTest, TheWindowScrollsWithTheCaretOnOneLine)
{
    ui::InputField* field = MakeField({60, 40});
    ui::InputField_set_text(field, S(""));
    Focus(field);
    // Sixteen letters at font size 20 do not fit in 60 units. The caret follows the typing to the
    // end, so the window's end is the text's length, 16, and its start has moved right.
    Type(field, "abcdefghijklmnop");
    const int32_t start = ui::InputField_get_visibleStart(field);
    EXPECT_GT(start, 0) << "the characters left of the caret fill at most the width";
    EXPECT_EQ(16, ui::InputField_get_visibleEnd(field));
    // The widths of the shown characters fit the rect.
    ve::TextGenerator* gen = ui::InputField_get_labelGenerator(field);
    float width = 0;
    for (int32_t i = start; i < 16; ++i)
        width += managed::ListOf<ve::UICharInfo>(ve::TextGenerator_get_characters(gen))[i].charWidth;
    EXPECT_LE(width, 60.0f);
    Keys(field, {Key(278)});  // Home
    EXPECT_EQ(0, ui::InputField_get_visibleStart(field));
}

TEST_F(InputFieldTest, OnSeveralLinesTheCaretsLineBecomesTheLastShown)
{
    // The height of 60 is too small for five lines at font size 20, so the field has to choose
    // which lines it shows.
    ui::InputField* field = MakeField({300, 60});
    ui::InputField_set_lineType(field, ui::InputLineType::MultiLineNewline);
    ui::InputField_set_text(field, S("a\nb\nc\nd\ne"));
    Focus(field);
    Keys(field, {Key(278)});  // Home: the window starts at the first line
    EXPECT_EQ(0, ui::InputField_get_visibleStart(field));
    EXPECT_EQ('a', Shown(field).front());
    Keys(field, {Key(279)});  // End: below the last shown line
    EXPECT_GT(ui::InputField_get_visibleStart(field), 0);
    // The window is judged by the label's text: it has to end with the caret's line and no longer
    // contain the first one.
    const std::string shown = Shown(field);
    EXPECT_EQ('e', shown.back()) << shown;
    EXPECT_EQ(std::string::npos, shown.find('a')) << "the lines that no longer fit are left out: " << shown;
}

TEST_F(InputFieldTest, TheCaretBlinksAtItsRate)
{
    // The first argument is the rate in blinks per second, the second the time since the blinking
    // began; the caret shows during the first half of each period. At 0.85 a period lasts about
    // 1.176 s and its half 0.588 s, so 0.58 shows and 0.59 does not. At 4 the half is 0.125 s, and
    // 0.26 is 0.01 s into the second period.
    EXPECT_TRUE(ui::InputField_CaretShownAt(0.85f, 0.58f));
    EXPECT_FALSE(ui::InputField_CaretShownAt(0.85f, 0.59f));
    EXPECT_TRUE(ui::InputField_CaretShownAt(0.85f, 1.1764706f + 0.01f));
    EXPECT_TRUE(ui::InputField_CaretShownAt(4.0f, 0.12f));
    EXPECT_FALSE(ui::InputField_CaretShownAt(4.0f, 0.13f));
    EXPECT_TRUE(ui::InputField_CaretShownAt(4.0f, 0.26f));
    EXPECT_TRUE(ui::InputField_CaretShownAt(0.0f, 0.7f)) << "a steady caret";
}

TEST_F(InputFieldTest, ASelectionOverThreeLinesGivesThreeQuads)
{
    ui::InputField* field = MakeField({300, 200});
    ui::InputField_set_lineType(field, ui::InputLineType::MultiLineNewline);
    ui::InputField_set_text(field, S("one\ntwo\nthree"));
    Focus(field);
    // From the 'n' of "one" to before the last 'e' of "three", which starts at index 8. The
    // selection thus starts and ends within a line and takes in the middle one completely.
    SetSelection(field, 1, 12);
    ui::InputField_RefreshLabel(field);
    Frame();
    ui::VertexHelper* vh = ui::VertexHelper_New();
    ui::InputField_BuildSelectionQuads(field, vh, ve::Vector2{0, 0});
    // Four vertices for each of the three lines.
    EXPECT_EQ(12, ui::VertexHelper_get_vertexCount(vh));
    ui::VertexHelper_Dispose(vh);
}

TEST_F(InputFieldTest, ASelectionQuadEndingAtAWrappedLinesEndStopsAtTheRectsRightEdge)
{
    // First words of growing length: where the space the line wraps at lies past the rect, the
    // first line's quad ends at the rect's right edge; elsewhere at the space's right edge.
    int clamped = 0;
    for (int letters = 3; letters <= 7; ++letters)
    {
        SCOPED_TRACE(letters);
        // The break comes at the space behind the first word, and its distance from the right edge
        // grows with the word. Trying several lengths avoids tying the test to the exact glyph
        // widths of the font.
        const std::string typed = std::string(size_t(letters), 'a') + " bbbb";
        ui::InputField* field = MakeField({60, 200});
        ui::InputField_set_lineType(field, ui::InputLineType::MultiLineNewline);
        ui::InputField_set_text(field, S(typed.c_str()));
        Focus(field);
        SetSelection(field, 0, int32_t(typed.size()));
        ui::InputField_RefreshLabel(field);
        Frame();
        ui::Text* text = ui::InputField_get_textComponent(field);
        ve::TextGenerator* gen = ui::Text_get_cachedTextGenerator(text);
        // Fatal, because the code below reads the second line's entry.
        ASSERT_GE(ve::TextGenerator_get_lineCount(gen), 2) << "the text wraps";
        managed::ListOf<ve::UILineInfo> lines(ve::TextGenerator_get_lines(gen));
        managed::ListOf<ve::UICharInfo> characters(ve::TextGenerator_get_characters(gen));
        const float ppu = ui::Text_get_pixelsPerUnit(text);
        const ve::Rect rect = ve::RectTransform_get_rect(ui::Graphic_get_rectTransform(text));
        const float xMax = rect.x + rect.width;
        // The character before the second line's first one, which is the last of the first line.
        // With "aaa bbbb" wrapped at the space, the second line starts at 4 and this is index 3,
        // the space.
        const ve::UICharInfo wrapped = characters[lines[1].startCharIdx - 1];
        // The generator works in pixels, while the rect and the quads are in the label's units, so
        // the edge is divided by the pixels per unit before the two are compared.
        const float right = (wrapped.cursorPos.x + wrapped.charWidth) / ppu;
        const bool outside = right > xMax || right < rect.x;
        // Adds 1 for each word whose space lies outside. The check after the loop needs at least
        // one, or the clamped case would never have been tried.
        clamped += outside;
        ui::VertexHelper* vh = ui::VertexHelper_New();
        ui::InputField_BuildSelectionQuads(field, vh, ve::Vector2{0, 0});
        ASSERT_GE(ui::VertexHelper_get_vertexCount(vh), 8) << "a quad a line";
        ve::UIVertex corner{};
        ui::VertexHelper_ReadVertex(vh, corner, 1);  // the first quad's bottom right
        EXPECT_FLOAT_EQ(outside ? xMax : right, corner.position.x);
        ui::VertexHelper_Dispose(vh);
        ui::InputField_StopEditing(field);
    }
    EXPECT_GT(clamped, 0) << "one of the words puts the wrapped space past the rect";
}

TEST_F(InputFieldTest, APointInTheGapBetweenTwoLinesBelongsToTheNearerLine)
{
    ui::InputField* field = MakeField({300, 200});
    ui::InputField_set_lineType(field, ui::InputLineType::MultiLineNewline);
    // Double spacing pushes the second line's top below the first line's bottom, which gives the
    // test a band that belongs to neither line.
    ui::Text_set_lineSpacing(ui::InputField_get_textComponent(field), 2.0f);
    ui::InputField_set_text(field, S("one\ntwo"));
    Frame();
    ve::TextGenerator* gen = ui::Text_get_cachedTextGenerator(ui::InputField_get_textComponent(field));
    ASSERT_EQ(2, ve::TextGenerator_get_lineCount(gen));
    managed::ListOf<ve::UILineInfo> lines(ve::TextGenerator_get_lines(gen));
    // The y axis points up, so a line's bottom is its top minus its height, and the gap runs from
    // the first line's bottom down to the second line's top.
    const float bottom = lines[0].topY - float(lines[0].height), top = lines[1].topY;
    ASSERT_GT(bottom, top) << "the line spacing leaves a gap";
    const float ppu = ui::Text_get_pixelsPerUnit(ui::InputField_get_textComponent(field));
    // A quarter into the gap from either side. With a bottom of -20 and a top of -30 the points
    // would be -22.5, nearer to the first line, and -27.5, nearer to the second. The division
    // converts the generator's pixels to the units the method takes.
    EXPECT_EQ(0, ui::InputField_LineAtPosition(field, ve::Vector2{0, (bottom - 0.25f * (bottom - top)) / ppu}, gen));
    EXPECT_EQ(1, ui::InputField_LineAtPosition(field, ve::Vector2{0, (top + 0.25f * (bottom - top)) / ppu}, gen));
}

TEST_F(InputFieldTest, OnTheKeyboardPlatformWithItsInputShownNoCaretIsMade)
{
    // The keyboard's own input box is left visible, as the field's setting is not changed. In the
    // in-place test with an empty field the same Frame does create a caret object.
    g_Platform = 8;
    ui::InputField* field = MakeField();
    ui::InputField_set_text(field, S("abc"));
    Frame();
    EXPECT_EQ(nullptr, field->m_CaretRenderer);
}

TEST_F(InputFieldTest, OnMesaTheFocusedCaretDrawsInItsColourAtTheCaret)
{
    // Draws one picture in the order the steps depend on: canvas rects first, then the graphics
    // rebuilt by Frame, then their geometry handed over, cameras before the overlays, and the back
    // buffer read last.
    auto drawFrame = [] {
        UI::CanvasManager& manager = *UI::GetCanvasManager();
        manager.UpdateCanvasRectTransforms();
        Frame();
        manager.UpdateCanvases();
        manager.EmitGeometryForCameras(1);
        GetRenderManager()->RenderDisplayCameras(0);
        manager.RenderOverlays(0);
        return ReadBackBufferPicture();
    };
    // Taken before the field exists. Later only pixels that differ from it are counted, so red
    // that was already on the screen cannot pass for the caret.
    const BackBufferPicture before = drawFrame();
    ui::InputField* field = MakeField({300, 40});
    ui::InputField_set_text(field, S("H"));
    // These fields are written directly. The caret is 4 wide so that it covers enough pixels to
    // count, and rate 0 keeps it from being in its hidden half when the picture is taken.
    field->m_CustomCaretColor = true;
    field->m_CaretColor = ve::Color{1, 0, 0, 1};
    field->m_CaretWidth = 4;
    field->m_CaretBlinkRate = 0.0f;  // a steady caret
    Focus(field);
    Keys(field, {Key(278)});  // Home: the caret before the first character
    const BackBufferPicture picture = drawFrame();
    // Stops the test on a picture no wider than the field, where the left edge computed next would
    // not be positive.
    ASSERT_GT(picture.width, 300);
    // The field is centred on the overlay canvas; its text starts at the rect's left edge.
    const int left = (picture.width - 300) / 2, bottom = (picture.height - 40) / 2;
    int red = 0, redElsewhere = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const uint8_t* c = picture.Texel(x, y);
            const uint8_t* was = before.Texel(x, y);
            const bool changed = was[0] != c[0] || was[1] != c[1] || was[2] != c[2];
            // The conditional picks which counter is incremented. The box reaches from one pixel
            // left of the field's edge to six right of it, enough for a caret of width 4 at the
            // start of the text with a small margin.
            if (changed && c[0] > 200 && c[1] < 60 && c[2] < 60)
                ++(x >= left - 1 && x <= left + 6 && y >= bottom - 1 && y <= bottom + 40 ? red : redElsewhere);
        }
    EXPECT_GT(red, 20) << "the caret's pixels at the start of the text";
    EXPECT_EQ(0, redElsewhere) << "nothing else turns red";
}

// ---- The on-screen keyboard ----

TEST_F(InputFieldTest, KeyboardDoneAndCancelEndTheEdit)
{
    // Set before the field is made, so every step of its life sees the platform with an on-screen
    // keyboard.
    g_Platform = 8;
    ui::InputField* field = MakeField();
    ui::InputField_set_text(field, S("old"));
    ui::InputField_StartEditing(field);
    ui::InputField_LateUpdate(field);
    ASSERT_TRUE(ui::InputField_get_isFocused(field));
    EXPECT_EQ(1, g_Keyboard.opened);
    g_Raised.clear();
    g_Keyboard.text = u"new";
    // Text and done status arrive in the same frame. The late update takes the text over first and
    // then ends the edit, so no typed character is lost and "v:new" comes before "e:new".
    g_Keyboard.status = 1;
    ui::InputField_LateUpdate(field);
    EXPECT_FALSE(ui::InputField_get_isFocused(field));
    EXPECT_EQ((std::vector<std::string>{"v:new", "e:new"}), g_Raised);

    // Starting again opens a new keyboard, whose constructor double resets the status and takes
    // "new" as its text. That is also the text a cancel now goes back to.
    ui::InputField_StartEditing(field);
    ui::InputField_LateUpdate(field);
    g_Raised.clear();
    g_Keyboard.text = u"other";
    // A frame with the edited text and no end yet, so the field has really taken "other" before
    // the cancel comes and there is something to undo.
    ui::InputField_LateUpdate(field);
    g_Keyboard.status = 2;
    // Cancelling restores the text from the start of this edit, "new", and not the "old" of the
    // one before. As with Escape, the restored text is raised as a change ahead of end-edit.
    ui::InputField_LateUpdate(field);
    EXPECT_TRUE(ui::InputField_get_wasCancelled(field));
    EXPECT_EQ("new", TextOf(field));
    EXPECT_EQ((std::vector<std::string>{"v:other", "v:new", "e:new"}), g_Raised);
}

TEST_F(InputFieldTest, TheKeyboardsTextIsCheckedEveryFrame)
{
    g_Platform = 8;
    ui::InputField* field = MakeField();
    ui::InputField_set_text(field, S("12"));
    ui::InputField_set_readOnly(field, true);
    ui::InputField_StartEditing(field);
    ui::InputField_LateUpdate(field);
    // The keyboard opens for a read-only field too, so the user can type. The next late update
    // writes the field's "12" back over it.
    g_Keyboard.text = u"123";
    ui::InputField_LateUpdate(field);
    EXPECT_EQ(u"12", g_Keyboard.text) << "a read-only field undoes the edit";

    ui::InputField_set_readOnly(field, false);
    ui::InputField_set_contentType(field, ui::InputContentType::IntegerNumber);
    // The letter fails the integer validation, which leaves the field at "12" and its keyboard at
    // "12a" until the field writes its own text back.
    g_Keyboard.text = u"12a";
    ui::InputField_LateUpdate(field);
    EXPECT_EQ("12", TextOf(field));
    EXPECT_EQ(u"12", g_Keyboard.text);

    ui::InputField_set_characterLimit(field, 4);
    // The limit was lowered to 4 while the edit was running. The text is cut to its first four
    // characters, and the keyboard receives the cut text as well.
    g_Keyboard.text = u"12345678";
    ui::InputField_LateUpdate(field);
    EXPECT_EQ("1234", TextOf(field));
    EXPECT_EQ(u"1234", g_Keyboard.text);
}

TEST_F(InputFieldTest, TheSelectionGoesToTheKeyboardOnlyWithItsInputHidden)
{
    g_Platform = 8;
    ui::InputField* field = MakeField();
    ui::InputField_set_text(field, S("abcd"));
    ui::InputField_set_hideMobileInput(field, true);
    ui::InputField_StartEditing(field);
    ui::InputField_LateUpdate(field);
    // Anchor 1 and focus 3 are sent as a start and a length of 2, since the field draws its own
    // selection while the keyboard's input is hidden.
    SetSelection(field, 1, 3);
    ui::InputField_LateUpdate(field);
    EXPECT_EQ(1, g_Keyboard.selectionStart);
    EXPECT_EQ(2, g_Keyboard.selectionLength);

    // Now the direction turns round: with the input shown, the keyboard's start 0 and length 4
    // become anchor 0 and focus 4 of the field.
    ui::InputField_set_hideMobileInput(field, false);
    g_Keyboard.selectionStart = 0;
    g_Keyboard.selectionLength = 4;
    ui::InputField_LateUpdate(field);
    EXPECT_EQ(0, ui::InputField_get_selectionAnchorIndex(field));
    EXPECT_EQ(4, ui::InputField_get_selectionFocusIndex(field));
}

TEST_F(InputFieldTest, ALineBreakOnTheKeyboardOfASubmittingFieldEndsWithTheTextBeforeIt)
{
    g_Platform = 8;
    ui::InputField* field = MakeField();
    ui::InputField_set_lineType(field, ui::InputLineType::MultiLineSubmit);
    ui::InputField_set_text(field, S("ab"));
    ui::InputField_StartEditing(field);
    ui::InputField_LateUpdate(field);
    g_Raised.clear();
    // The break ends the edit as Return would in place. What precedes it, "abc", is stored, and
    // the 'd' behind it is dropped.
    g_Keyboard.text = u"abc\nd";
    ui::InputField_LateUpdate(field);
    EXPECT_FALSE(ui::InputField_get_isFocused(field));
    EXPECT_EQ("abc", TextOf(field));
    EXPECT_EQ((std::vector<std::string>{"v:abc", "e:abc"}), g_Raised) << "the changed text raises value-changed before end-edit";
}

// ---- The real player typed into by its driver ----

namespace
{
    // Runs the player as a separate process, with a window or without, and judges it by its output
    // and the frame it saved. The doubles above do not reach that process, so its own keyboard
    // path is what gets exercised.
    void CheckTypedRun(bool inWindow)
    {
        // The mode and the process id in the name keep the two tests, and test processes running
        // at the same time, out of each other's files. The home folder inside gives the player a
        // place of its own to write to.
        const std::filesystem::path folder =
            std::filesystem::path(::testing::TempDir()) / ("velto-ui-input-" + std::string(inWindow ? "window-" : "headless-") + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "home");
        const std::string file = (folder / "frame.png").string();
        // The frame saved is the last of the sixteen, so the driver's press, its typing and Return
        // all have to happen within that run.
        const PlayerRun run = RunShellCommand(PlayerShellPrefix((folder / "home").string(), inWindow) + " --bundle '" + VELTO_UI_INPUT_BUNDLE +
                                              "' --frames 16 --save-frame 16 '" + file + "'");
        int width = 0, height = 0;
        std::vector<ColorRGBA32> pixels;
        // The picture is read before the folder is removed, and the result is asserted only later.
        // That way the folder is gone even when the run failed.
        const bool read = ReadSavedPNG(file, width, height, pixels);
        std::filesystem::remove_all(folder);

        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(inWindow ? "(window)" : "(headless)")) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "UISample: input Velto")) << run.output;
        // The shorter prefix also matches the line counted above. One match for both means the
        // field reported "Velto" and no other text, such as a part of it.
        EXPECT_EQ(1u, Occurrences(run.output, "UISample: input ")) << run.output;
        float x = 0, y = 0;
        const size_t press = run.output.find("UIInputScript: press at (");
        // Fatal, because the scan below starts at this offset into the output.
        ASSERT_NE(std::string::npos, press) << run.output;
        ASSERT_EQ(2, std::sscanf(run.output.c_str() + press, "UIInputScript: press at (%f, %f)", &x, &y)) << run.output;
        ASSERT_TRUE(read) << run.output;
        // The typed text, dark grey on the field's white, in the left part of its text rect (the
        // placeholder's half-opaque grey is lighter); the picture's rows run from the bottom up and
        // the press was at the field's centre, in the picture's pixels; the layout canvas's scaler
        // sizes the field with the screen (the window keeps the 750 x 1334 aspect).
        const float scale = float(width) / 750.0f;
        int dark = 0;
        for (int py = int(y - 15 * scale); py <= int(y + 15 * scale); ++py)
            for (int px = int(x - 110 * scale); px <= int(x); ++px)
                if (px >= 0 && py >= 0 && px < width && py < height)
                {
                    const ColorRGBA32& c = pixels[size_t(py) * size_t(width) + size_t(px)];
                    // Adds 1 for a pixel whose three channels are all below 120, which the white
                    // background and the lighter placeholder do not reach.
                    dark += c.r < 120 && c.g < 120 && c.b < 120;
                }
        EXPECT_GT(dark, 20) << "glyph pixels inside the field's text rect";
    }
}

// A plain test without the fixture, since nothing of the in-process canvas or its doubles is
// needed.
TEST(UIInputProcessTest, TheDriverTypesIntoTheSampleFieldHeadless) { CheckTypedRun(false); }

TEST(UIInputProcessTest, TheDriverTypesIntoTheSampleFieldInAWindow) { CheckTypedRun(true); }

// ---- The control factory ----

TEST_F(InputFieldTest, TheFactorysControlsCarryItsDefaultsAndDrawOnACanvas)
{
    // Value-initialised, so the controls are created without any sprites supplied and everything
    // they show comes from the factory's defaults.
    const ui::ControlResources resources{};
    ve::GameObject* button = ui::ControlFactory_CreateButton(resources);
    m_Made.push_back(button);
    EXPECT_EQ(nullptr, ve::Transform_get_parent(ve::GameObject_get_transform(button))) << "a root has no parent";
    auto* selectable = static_cast<ui::Selectable*>(ve::GameObject_GetComponent(button, managed::ClassGetSystemType(ui::SelectableClass())));
    ASSERT_NE(nullptr, selectable);
    // The factory replaces the highlighted, pressed and disabled colours. The normal colour, the
    // multiplier and the fade duration have to match the toolkit's default block.
    const ui::ColorBlock colours = ui::Selectable_get_colors(selectable);
    const ui::ColorBlock defaults = ui::ColorBlock_get_defaultColorBlock();
    EXPECT_FLOAT_EQ(0.882f, colours.m_HighlightedColor.r);
    EXPECT_FLOAT_EQ(0.698f, colours.m_PressedColor.g);
    EXPECT_FLOAT_EQ(0.521f, colours.m_DisabledColor.b);
    EXPECT_EQ(defaults.m_NormalColor.r, colours.m_NormalColor.r);
    EXPECT_EQ(defaults.m_ColorMultiplier, colours.m_ColorMultiplier);
    EXPECT_EQ(defaults.m_FadeDuration, colours.m_FadeDuration);

    // Attaching: a null parent changes nothing; a parent gives its layer to the whole subtree.
    const int32_t layer = ve::GameObject_get_layer(button);
    ui::ControlFactory_AttachToParent(button, nullptr);
    EXPECT_EQ(nullptr, ve::Transform_get_parent(ve::GameObject_get_transform(button)));
    EXPECT_EQ(layer, ve::GameObject_get_layer(button));
    // The canvas gets a layer of its own before the button is attached, so a 5 on the button and
    // on its label can only come from the attaching.
    ve::GameObject_set_layer(canvas, 5);
    ui::ControlFactory_AttachToParent(button, canvas);
    EXPECT_EQ(5, ve::GameObject_get_layer(button));
    ve::Transform* label = ve::Transform_GetChild(ve::GameObject_get_transform(button), 0);
    EXPECT_EQ(5, ve::GameObject_get_layer(ve::Component_get_gameObject(label)));

    ve::GameObject* field = ui::ControlFactory_CreateInputField(resources);
    m_Made.push_back(field);
    auto* input = static_cast<ui::InputField*>(ve::GameObject_GetComponent(field, managed::ClassGetSystemType(ui::InputFieldClass())));
    ASSERT_NE(nullptr, input);
    // The placeholder takes its alpha from the text colour at half strength, so the check compares
    // the two and does not fix a number.
    EXPECT_FLOAT_EQ(ui::Graphic_get_color(ui::InputField_get_textComponent(input)).a * 0.5f, ui::Graphic_get_color(ui::InputField_get_placeholder(input)).a);

    ve::GameObject* dropdownRoot = ui::ControlFactory_CreateDropdown(resources);
    m_Made.push_back(dropdownRoot);
    auto* dropdown = static_cast<ui::Dropdown*>(ve::GameObject_GetComponent(dropdownRoot, managed::ClassGetSystemType(ui::DropdownClass())));
    ASSERT_NE(nullptr, dropdown);
    // The factory fills in three options and selects the first, and the caption has to show it
    // without a value being set.
    EXPECT_EQ(3, ui::Dropdown_get_options(dropdown)->m_Size);
    EXPECT_EQ(0, ui::Dropdown_get_value(dropdown));
    EXPECT_EQ(ui::kFactoryDropdownOptions[0], InputUtf8(ui::Text_get_text(ui::Dropdown_get_captionText(dropdown)))) << "the caption shows the first option";
    EXPECT_FALSE(ve::GameObject_get_activeSelf(ve::Component_get_gameObject(ui::Dropdown_get_template(dropdown)))) << "the template is inactive";

    // All eleven controls under the overlay canvas draw without an error.
    ui::ControlFactory_AttachToParent(field, canvas);
    ui::ControlFactory_AttachToParent(dropdownRoot, canvas);
    using Create = ve::GameObject* (*)(ui::ControlResources);
    // Every function in the list has the same signature, so one pointer type covers them. With the
    // button, the input field and the dropdown from above, these eight make up the eleven
    // controls.
    for (Create create : {&ui::ControlFactory_CreatePanel, &ui::ControlFactory_CreateText, &ui::ControlFactory_CreateImage, &ui::ControlFactory_CreateRawImage,
                          &ui::ControlFactory_CreateSlider, &ui::ControlFactory_CreateScrollbar, &ui::ControlFactory_CreateToggle,
                          &ui::ControlFactory_CreateScrollView})
    {
        ve::GameObject* control = create(resources);
        m_Made.push_back(control);
        ui::ControlFactory_AttachToParent(control, canvas);
    }
    // Cleared after the controls are made and attached, so the lines checked below come from
    // fitting the canvases and the two updates alone.
    Logged().clear();
    FitCanvases();
    Frame();
    Frame();
    // A line begins with its log type as a digit. The types 0, 1 and 4 fail the test, as does a
    // line starting with "exception", while lines of other types pass.
    for (const std::string& line : Logged())
        EXPECT_TRUE(line[0] != '0' && line[0] != '1' && line[0] != '4' && line.rfind("exception", 0) != 0) << line;  // errors, asserts, exceptions
}
