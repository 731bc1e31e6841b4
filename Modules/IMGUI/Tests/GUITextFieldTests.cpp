// Text fields over the real GUI state, styles and text editor, measured with the test font: the
// length limit (cut before editing, after each change, never inside a surrogate pair), the desktop
// path (mouse placement and word selection, typing, line feeds, tab, the characters the font lacks,
// paste, the text-field-input flag) with the on-screen keyboard reported unsupported, and the touch
// path through the shell's keyboard (one keyboard at a time, its text at the next repaint, the
// changed flag on dismissal, masked drawing).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUITextField.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "ManagedApi/IMGUIModule/TextEditor.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Modules/TextRendering/Font.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Export/System/TouchKeyboardCalls.h"
#include "Runtime/Input/InputEvent.h"

// Everything in a namespace of its own: the test executable is one unity unit.
namespace gui_text_field_tests
{
using namespace VeltoEngine;
using VeltoEngine::GUIContent;
using VeltoEngine::GUISkin;
using VeltoEngine::Rect;

namespace
{
    std::u16string TextFieldUnits(managed::String* text)
    {
        if (text == nullptr)
            return u"<null>";
        return std::u16string(managed::StringGetChars(text), size_t(managed::StringGetLength(text)));
    }
    managed::String* TextFieldString(const std::u16string& text) { return managed::StringNewUtf16(text.data(), int32_t(text.size())); }
    std::string TextFieldUtf8(const std::u16string& text)
    {
        char* utf8 = managed::StringToUtf8(TextFieldString(text));
        std::string result = utf8 != nullptr ? utf8 : "";
        managed::FreeText(utf8);
        return result;
    }

    // ---- Doubles of what the fields reach outside the GUI ----
    int32_t g_TextFieldPlatform = 13;
    int32_t TextFieldTestPlatform() { return g_TextFieldPlatform; }
    std::vector<bool> g_TextFieldInputs;
    void TextFieldTestSetTextFieldInput(int32_t value) { g_TextFieldInputs.push_back(value != 0); }
    std::u16string g_TextFieldComposition;
    managed::String* TextFieldTestComposition() { return TextFieldString(g_TextFieldComposition); }
    float TextFieldTestRealtime() { return 0.0f; }  // the cursor's blink
    float g_TextFieldCompositionCursor[2] = {0.0f, 0.0f};
    void TextFieldTestSetCompositionCursor(const float* position)
    {
        g_TextFieldCompositionCursor[0] = position[0];
        g_TextFieldCompositionCursor[1] = position[1];
    }
    // What the style drew: plain draws and selection draws, with the content's text at the time.
    struct TextFieldDraw
    {
        std::u16string text;
        bool withSelection;
        int32_t first, last;
    };
    std::vector<TextFieldDraw> g_TextFieldDraws;
    void TextFieldTestDraw2(void*, const void*, managed::Object* content, int32_t, int32_t)
    {
        g_TextFieldDraws.push_back({TextFieldUnits(GUIContent_get_text(static_cast<GUIContent*>(content))), false, 0, 0});
    }
    void TextFieldTestDrawWithSelection(managed::Object* content, const void* arguments)
    {
        const auto* args = static_cast<const Internal_DrawWithTextSelectionArguments*>(arguments);
        g_TextFieldDraws.push_back({TextFieldUnits(GUIContent_get_text(static_cast<GUIContent*>(content))), true, args->firstPos, args->lastPos});
    }

    // The shell's on-screen keyboard: what it was opened with, and the text and status it reports.
    class TextFieldKeyboardShell : public TouchKeyboardShell
    {
    public:
        void SetParams(int32_t, bool, bool, bool secureText, bool, const char* initial, const char*, int32_t) override
        {
            ++opened;
            openedWith = initial;
            secure = secureText;
            text = initial;
        }
        void Show() override {}
        void LostFocus() override {}
        bool IsActive() override { return status == 0; }
        int32_t GetStatus() override { return status; }
        const char* GetText() override { return text.c_str(); }
        void SetText(const char* value) override { text = value; }
        void SetInputHidden(bool) override {}
        void SetCharacterLimit(int32_t) override {}
        bool Exists() override { return true; }
        void GetSelection(int32_t* start, int32_t* length) override { *start = *length = 0; }
        void SetSelection(int32_t, int32_t) override {}

        int opened = 0;
        std::string openedWith;
        bool secure = false;
        std::string text;
        int32_t status = 0;
    };

    struct TextFieldCallSwap
    {
        const char* name;
        const void* saved;
    };

    class GUITextFieldTest : public IMGUIManagedTest
    {
    protected:
        void SetUp() override
        {
            IMGUIManagedTest::SetUp();
            font = UseIMGUITestFont();
            Swap("VeltoEngine.Application::get_platform", reinterpret_cast<const void*>(&TextFieldTestPlatform));
            Swap("VeltoEngine.GUIUtility::set_textFieldInput", reinterpret_cast<const void*>(&TextFieldTestSetTextFieldInput));
            Swap("VeltoEngine.Input::get_compositionString", reinterpret_cast<const void*>(&TextFieldTestComposition));
            Swap("VeltoEngine.Input::INTERNAL_set_compositionCursorPos", reinterpret_cast<const void*>(&TextFieldTestSetCompositionCursor));
            Swap("VeltoEngine.Time::get_realtimeSinceStartup", reinterpret_cast<const void*>(&TextFieldTestRealtime));
            Swap("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", reinterpret_cast<const void*>(&TextFieldTestDraw2));
            Swap("VeltoEngine.GUIStyle::Internal_DrawWithTextSelection", reinterpret_cast<const void*>(&TextFieldTestDrawWithSelection));
            RegisterTouchKeyboardCalls();
            g_TextFieldPlatform = 13;  // no on-screen keyboard: the desktop path
            g_TextFieldInputs.clear();
            g_TextFieldComposition.clear();
            g_TextFieldDraws.clear();

            m_SavedServices = GetExportSystemServices();
            ExportSystemServices services = m_SavedServices;
            services.touchKeyboard = &keyboard;
            InstallExportSystemServices(services);

            m_SavedSkin = GUI_Statics().skin;
            skin = GUISkin_New();
            GUISkin_OnEnable(skin);
            GUISkin_MakeCurrent(skin);
            GUI_Statics().skin = skin;
            GUI_Statics().hotTextField = -1;
            style = GUIStyle_New();
            static_cast<::GUIStyle*>(style->m_Ptr)->m_Font = PPtr<TextRendering::Font>(font->GetInstanceID());
            GUIState& state = GetGUIState(0);
            state.shared->hotControl = 0;
            state.keyboardControl = 0;
            GUIUtility_set_systemCopyBuffer(managed::StringEmpty());
        }
        void TearDown() override
        {
            GUIState& state = GetGUIState(0);
            state.shared->hotControl = 0;
            state.keyboardControl = 0;
            GUI_Statics().skin = m_SavedSkin;
            GUI_Statics().hotTextField = -1;
            InstallExportSystemServices(m_SavedServices);
            for (auto it = m_Swaps.rbegin(); it != m_Swaps.rend(); ++it)
                managed::AddInternalCall(it->name, it->saved);
            m_Swaps.clear();
            IMGUIManagedTest::TearDown();
        }
        void Swap(const char* name, const void* function)
        {
            m_Swaps.push_back({name, managed::LookupInternalCall(name)});
            managed::AddInternalCall(name, function);
        }

        // One event through the test's OnGUI, which runs `onGUI`; the changed flag it ended with.
        struct EventRecipe
        {
            EventType type;
            float x = 0.0f, y = 0.0f;
            int32_t modifiers = 0;
            char16_t character = 0;
            int32_t keyCode = 0;
            int32_t clickCount = 1;
        };
        bool Send(const EventRecipe& recipe, const std::function<void()>& onGUI)
        {
            VeltoEngine::Event* event = Event_New(0);
            InputEvent& native = *static_cast<InputEvent*>(event->m_Ptr);
            native.type = int32_t(recipe.type);
            native.mousePositionX = recipe.x;
            native.mousePositionY = recipe.y;
            native.modifiers = recipe.modifiers;
            native.character = recipe.character;
            native.keyCode = uint16_t(recipe.keyCode);
            native.clickCount = recipe.clickCount;
            GUIState& state = GetGUIState(0);
            InputEvent* previous = state.currentEvent;
            state.currentEvent = &native;
            state.BeginOnGUI(m_IDs);
            state.clipState.BeginOnGUI(native);
            state.guiDepth = 1;
            Event_set_current(event);
            onGUI();
            const bool changed = state.scope.changed != 0;
            lastUsed = native.type == kGUIUsed;
            state.clipState.EndOnGUI(native);
            state.EndOnGUI();
            state.guiDepth = 0;
            state.currentEvent = previous;
            return changed;
        }

        // A single-line field at kField over `text`: the text after the event.
        static constexpr Rect kField{10.0f, 10.0f, 200.0f, 20.0f};
        std::u16string text;
        int32_t maxLength = -1;
        bool multiline = false;
        int32_t fieldId = 0;
        bool Field(const EventRecipe& recipe)
        {
            return Send(recipe, [this] {
                fieldId = GUIUtility_GetControlID(FocusType::Keyboard, kField);
                GUIContent* content = GUIContent_Temp(TextFieldString(text));
                GUI_DoTextField(kField, fieldId, content, multiline, maxLength, style);
                text = TextFieldUnits(GUIContent_get_text(content));
            });
        }
        bool Key(char16_t character, int32_t keyCode = 0, int32_t modifiers = 0)
        {
            return Field({EventType::KeyDown, 0.0f, 0.0f, modifiers, character, keyCode});
        }
        // A press at the given character column of the field (the style has no padding).
        bool ClickAt(int32_t column, int32_t clicks = 1, int32_t modifiers = 0)
        {
            return Field({EventType::MouseDown, kField.x + kIMGUITestFontAdvance * float(column) + 1.0f, kField.y + 5.0f, modifiers, 0, 0, clicks});
        }
        TextEditor* EditorOf(int32_t id)
        {
            return static_cast<TextEditor*>(GUIUtility_GetStateObject(managed::ClassGetSystemType(TextEditorClass()), id));
        }

        TextRendering::Font* font = nullptr;
        GUISkin* skin = nullptr;
        VeltoEngine::GUIStyle* style = nullptr;
        TextFieldKeyboardShell keyboard;
        bool lastUsed = false;

    private:
        ControlIDList m_IDs{kMemDynamicArray};
        std::vector<TextFieldCallSwap> m_Swaps;
        ExportSystemServices m_SavedServices;
        GUISkin* m_SavedSkin = nullptr;
    };
}

// The cut keeps whole code points: a limit that would halve a pair falls before it, and texts
// without pairs are cut at the limit exactly.
TEST_F(GUITextFieldTest, ALengthLimitCutsAtTheLastWholeCodePoint)
{
    const std::u16string pair = u"\U0001F600";
    struct Case
    {
        std::u16string text;
        int32_t limit;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"abcdef", 4, u"abcd"},          {u"abc", 5, u"abc"},          {u"abc", -1, u"abc"},     {u"abc", 0, u""},
        {u"ab" + pair + u"c", 3, u"ab"},  {u"ab" + pair + u"c", 4, u"ab" + pair}, {u"ab" + pair + u"c", 2, u"ab"},
        {pair, 1, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFieldUtf8(c.expected), TextFieldUtf8(TextFieldUnits(GUI_CutTextToMaxLength(TextFieldString(c.text), c.limit))))
            << TextFieldUtf8(c.text) << " cut to " << c.limit;
}

// A text over the limit is cut before the field edits it, and every change is cut again: typing at
// the end of a full field leaves the caller's text as it was, a pasted pair that does not fit whole
// is left out whole.
TEST_F(GUITextFieldTest, TheLengthLimitCutsBeforeEditingAndAfterEachChange)
{
    text = u"abcdef";
    maxLength = 3;
    Field({EventType::Layout});
    EXPECT_EQ(u"abc", text);

    ClickAt(10);  // focus, the cursor after the text
    EXPECT_EQ(3, TextEditor_get_cursorIndex(EditorOf(fieldId)));
    EXPECT_TRUE(Key(u'd'));
    EXPECT_EQ(u"abc", text);

    maxLength = 4;
    GUIUtility_set_systemCopyBuffer(TextFieldString(u"\U0001F600"));
    EXPECT_TRUE(Key(0, 'v', kGUIModifierControl));
    EXPECT_EQ(u"abc", text);
    EXPECT_TRUE(Key(u'x'));
    EXPECT_EQ(u"abcx", text);
}

// A press places the cursor at the character under the mouse; Shift keeps the cursor and moves the
// anchor; a double click selects the word and a drag then extends word-wise; the release ends it.
TEST_F(GUITextFieldTest, TheMousePlacesTheCursorAndSelectsWords)
{
    text = u"abc def";
    ClickAt(2);
    TextEditor* editor = EditorOf(fieldId);
    EXPECT_TRUE(lastUsed);
    EXPECT_EQ(fieldId, GUIUtility_get_keyboardControl());
    EXPECT_EQ(fieldId, GUIUtility_get_hotControl());
    EXPECT_EQ(2, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(2, TextEditor_get_selectIndex(editor));
    Field({EventType::MouseUp, kField.x + 15.0f, kField.y + 5.0f});
    EXPECT_EQ(0, GUIUtility_get_hotControl());

    ClickAt(5, 1, kGUIModifierShift);
    EXPECT_EQ(2, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(5, TextEditor_get_selectIndex(editor));
    Field({EventType::MouseUp});

    ClickAt(5, 2);
    EXPECT_EQ(7, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(4, TextEditor_get_selectIndex(editor));
    Field({EventType::MouseDrag, kField.x + 1.0f, kField.y + 5.0f});
    EXPECT_EQ(0, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(7, TextEditor_get_selectIndex(editor));
    Field({EventType::MouseUp, kField.x + 1.0f, kField.y + 5.0f});
    EXPECT_FALSE(editor->dragSelectsWholeWords);
    EXPECT_EQ(u"abc def", text);
}

// What a key-down with a character does on the desktop path.
TEST_F(GUITextFieldTest, TypedCharactersGoInOnlyWhenTheFieldCanTakeThem)
{
    struct Case
    {
        const char* what;
        bool multiline;
        char16_t character;
        int32_t keyCode;
        int32_t modifiers;
        std::u16string expected;
        bool changed;
        bool used;
    };
    const Case cases[] = {
        {"a character of the font", false, u'x', 'x', 0, u"abx", true, true},
        {"a character the font lacks", false, u'\u00e9', 0, 0, u"ab", false, false},
        {"a line feed in one line", false, u'\n', 13, 0, u"ab", false, false},
        {"a line feed with Alt", false, u'\n', 13, kGUIModifierAlt, u"ab\n", true, true},
        {"a line feed in an area", true, u'\n', 13, 0, u"ab\n", true, true},
        {"a tab character", true, u'\t', 0, 0, u"ab", false, false},
        {"the tab key", false, 0, 9, 0, u"ab", false, false},
        {"a key without character", false, 0, 282, 0, u"ab", false, true},
    };
    for (const Case& c : cases)
    {
        text = u"ab";
        multiline = c.multiline;
        ClickAt(10);
        EXPECT_EQ(c.changed, Key(c.character, c.keyCode, c.modifiers)) << c.what;
        EXPECT_EQ(TextFieldUtf8(c.expected), TextFieldUtf8(text)) << c.what;
        EXPECT_EQ(c.used, lastUsed) << c.what;
        GUIUtility_set_keyboardControl(0);
        Field({EventType::Layout});
    }

    // A composition in progress: the key without character clears the selection for it.
    text = u"abc";
    ClickAt(0, 2);
    g_TextFieldComposition = u"k";
    EXPECT_TRUE(Key(0, 0));
    EXPECT_EQ(u"", text);
}

// Keys reach only the focused field; the bound keys edit and report the change; the field tells the
// input whether a text field has the keyboard.
TEST_F(GUITextFieldTest, KeysReachTheFocusedFieldWhichSetsTheTextFieldInputFlag)
{
    text = u"abc";
    EXPECT_FALSE(Key(u'x'));
    EXPECT_EQ(u"abc", text);
    EXPECT_TRUE(g_TextFieldInputs.empty());

    ClickAt(3);
    EXPECT_EQ((std::vector<bool>{true}), g_TextFieldInputs);
    EXPECT_TRUE(Key(0, 8, kGUIModifierFunctionKey));  // backspace
    EXPECT_EQ(u"ab", text);
    EXPECT_TRUE(Key(0, 'a', kGUIModifierControl));
    EXPECT_TRUE(Key(u'z'));
    EXPECT_EQ(u"z", text);

    EXPECT_EQ("", ManagedRaisedText([this] { Field({EventType::Repaint}); }));
    ASSERT_FALSE(g_TextFieldDraws.empty());
    EXPECT_TRUE(g_TextFieldDraws.back().withSelection);
    EXPECT_EQ(u"z", g_TextFieldDraws.back().text);
    EXPECT_EQ(1, g_TextFieldDraws.back().first);
    EXPECT_EQ(1, g_TextFieldDraws.back().last);
    // The input method's window goes below the cursor: after one character, one line down.
    EXPECT_EQ(kField.x + kIMGUITestFontAdvance, g_TextFieldCompositionCursor[0]);
    EXPECT_EQ(kField.y + kIMGUITestFontLineHeight, g_TextFieldCompositionCursor[1]);
    // A composition in progress is drawn at the cursor, marked, and the window follows its end.
    g_TextFieldComposition = u"kj";
    Field({EventType::Repaint});
    EXPECT_EQ(u"zkj", g_TextFieldDraws.back().text);
    EXPECT_EQ(1, g_TextFieldDraws.back().first);
    EXPECT_EQ(3, g_TextFieldDraws.back().last);
    EXPECT_EQ(kField.x + 3.0f * kIMGUITestFontAdvance, g_TextFieldCompositionCursor[0]);
    EXPECT_EQ(u"z", text);
    g_TextFieldComposition.clear();
    EXPECT_EQ(6u, g_TextFieldInputs.size());

    GUIUtility_set_keyboardControl(0);
    g_TextFieldInputs.clear();
    Field({EventType::Repaint});
    EXPECT_FALSE(g_TextFieldDraws.back().withSelection);
    EXPECT_TRUE(g_TextFieldInputs.empty());
}

// ---- The touch path -------------------------------------------------------------------------------

namespace
{
    class GUITouchTextFieldTest : public GUITextFieldTest
    {
    protected:
        void SetUp() override
        {
            GUITextFieldTest::SetUp();
            g_TextFieldPlatform = 8;
        }
        // The fields' editors live on in the control-state cache under the same ids: a keyboard a
        // test left open would still be theirs in the next test.
        void TearDown() override
        {
            for (int32_t id : {firstId, secondId})
                if (id != 0)
                    EditorOf(id)->touchKeyboard = nullptr;
            GUITextFieldTest::TearDown();
        }
        static constexpr Rect kFirst{10.0f, 10.0f, 200.0f, 20.0f};
        static constexpr Rect kSecond{10.0f, 40.0f, 200.0f, 20.0f};
        std::u16string first = u"one", second = u"two";
        int32_t firstId = 0, secondId = 0;
        managed::String* secret = nullptr;
        // Both fields: the first plain, the second masked with '*' when a secret is given.
        bool Fields(const EventRecipe& recipe)
        {
            return Send(recipe, [this] {
                firstId = GUIUtility_GetControlID(FocusType::Keyboard, kFirst);
                GUIContent* a = GUIContent_Temp(TextFieldString(first));
                GUI_DoTextField(kFirst, firstId, a, false, -1, style);
                first = TextFieldUnits(GUIContent_get_text(a));
                secondId = GUIUtility_GetControlID(FocusType::Keyboard, kSecond);
                GUIContent* b = GUIContent_New(TextFieldString(second));
                GUI_DoTextField(kSecond, secondId, b, false, 5, style, secret, u'*');
                second = TextFieldUnits(GUIContent_get_text(b));
            });
        }
    };
}

// A press opens the keyboard with the field's text; a press on a second field drops the first
// field's keyboard before opening its own. What is typed reaches the content at the next repaint
// (cut to the limit); the dismissal sets the changed flag once.
TEST_F(GUITouchTextFieldTest, OneKeyboardAtATimeWhoseTextArrivesAtTheNextRepaint)
{
    Fields({EventType::MouseDown, 20.0f, 15.0f});
    EXPECT_TRUE(lastUsed);
    EXPECT_EQ(1, keyboard.opened);
    EXPECT_EQ("one", keyboard.openedWith);
    EXPECT_NE(nullptr, EditorOf(firstId)->touchKeyboard);
    EXPECT_EQ(firstId, GUI_Statics().hotTextField);
    EXPECT_EQ(firstId, GUIUtility_get_keyboardControl());

    Fields({EventType::MouseDown, 20.0f, 45.0f});
    EXPECT_EQ(nullptr, EditorOf(firstId)->touchKeyboard);
    ASSERT_NE(nullptr, EditorOf(secondId)->touchKeyboard);
    EXPECT_EQ(2, keyboard.opened);
    EXPECT_EQ("two", keyboard.openedWith);
    EXPECT_FALSE(keyboard.secure);
    EXPECT_EQ(secondId, GUI_Statics().hotTextField);

    keyboard.text = "typed text";
    EXPECT_FALSE(Fields({EventType::KeyDown, 0.0f, 0.0f, 0, u'q', 'q'}));
    EXPECT_EQ(u"two", second);
    EXPECT_FALSE(Fields({EventType::Repaint}));
    EXPECT_EQ(u"typed", second);
    EXPECT_EQ(u"one", first);

    keyboard.status = 1;
    EXPECT_TRUE(Fields({EventType::Repaint}));
    EXPECT_EQ(nullptr, EditorOf(secondId)->touchKeyboard);
    keyboard.text = "later";
    EXPECT_FALSE(Fields({EventType::Repaint}));
    EXPECT_EQ(u"typed", second);
}

// A masked field draws only its mask while the content keeps the text; its keyboard opens secure
// over the secret.
TEST_F(GUITouchTextFieldTest, AMaskedFieldDrawsOnlyTheMaskAndKeepsTheText)
{
    second = u"pw12";
    secret = TextFieldString(u"pw12");
    Fields({EventType::Repaint});
    ASSERT_EQ(2u, g_TextFieldDraws.size());
    EXPECT_EQ(u"one", g_TextFieldDraws[0].text);
    EXPECT_EQ(u"****", g_TextFieldDraws[1].text);
    EXPECT_EQ(u"pw12", second);

    Fields({EventType::MouseDown, 20.0f, 45.0f});
    EXPECT_TRUE(keyboard.secure);
    EXPECT_EQ("pw12", keyboard.openedWith);
    keyboard.text = "pw123";
    g_TextFieldDraws.clear();
    Fields({EventType::Repaint});
    EXPECT_EQ(u"*****", g_TextFieldDraws.back().text);
    EXPECT_EQ(u"pw123", second);

    // Outside repaints and presses the mask is not applied.
    Send({EventType::KeyDown}, [] { EXPECT_EQ(u"pw", TextFieldUnits(GUI_MaskedText(TextFieldString(u"pw"), u'*'))); });
    Send({EventType::MouseDown}, [] { EXPECT_EQ(u"**", TextFieldUnits(GUI_MaskedText(TextFieldString(u"pw"), u'*'))); });
}
}
