// The text editor's state and motion over short texts: the index rules around surrogate pairs and
// the text's ends, collapsing a selection by the arrow moves, the word and paragraph boundaries,
// a double click and a word-wise drag, focus changes, and the line steps measured with a font; the
// editing operations, the clipboard, the key bindings and the scroll offset.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "ManagedApi/IMGUIModule/TextEditor.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Modules/TextRendering/Font.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

// Everything in a namespace of its own: the test executable is one unity unit.
namespace text_editor_tests
{
using namespace VeltoEngine;
using VeltoEngine::GUIContent;
using VeltoEngine::GUIStyle;
using VeltoEngine::Rect;

namespace
{
    constexpr int32_t kTextEditorTestControl = 7;

    class TextEditorTest : public IMGUIManagedTest
    {
    protected:
        TextEditor* EditorWith(const std::u16string& text, int32_t cursor = 0, int32_t select = 0)
        {
            TextEditor* editor = TextEditor_New();
            editor->controlId = kTextEditorTestControl;  // not the keyboard control: no focus change
            TextEditor_set_text(editor, managed::StringNewUtf16(text.data(), int32_t(text.size())));
            TextEditor_set_cursorIndex(editor, cursor);
            TextEditor_set_selectIndex(editor, select);
            return editor;
        }
    };

    // An editor that counts its change notifications.
    class CountingTextEditor : public TextEditor
    {
    public:
        void OnCursorIndexChange() override { ++cursorChanges; }
        void OnSelectIndexChange() override { ++selectChanges; }
        static inline int cursorChanges = 0;
        static inline int selectChanges = 0;
    };

    // An editor that records both indices at every change notification.
    class RecordingTextEditor : public TextEditor
    {
    public:
        void OnCursorIndexChange() override { changes.emplace_back(m_CursorIndex, m_SelectIndex); }
        void OnSelectIndexChange() override { changes.emplace_back(m_CursorIndex, m_SelectIndex); }
        static inline std::vector<std::pair<int32_t, int32_t>> changes;
    };
    // A managed TextEditor whose C++ overrides are the given class's (the managed header kept).
    template <typename T>
    T* NewEditorOf()
    {
        static_assert(sizeof(T) == sizeof(TextEditor), "the managed object has only the editor's room");
        managed::Object* object = managed::ObjectNew(TextEditorClass());
        managed::Class* klass = object->m_Class;
        auto* editor = new (object) T;
        editor->m_Class = klass;
        TextEditor_ctor(editor);
        return editor;
    }
    RecordingTextEditor* NewRecordingEditor()
    {
        auto* editor = NewEditorOf<RecordingTextEditor>();
        editor->controlId = kTextEditorTestControl;
        return editor;
    }
}

TEST_F(TextEditorTest, NewEditorHasAnEmptyContentAndTheEmptyStyle)
{
    TextEditor* editor = TextEditor_New();
    EXPECT_EQ(GUIStyle_get_none(), editor->style);
    ASSERT_NE(nullptr, editor->content);
    EXPECT_NE(GUIContent_get_none(), editor->content);
    EXPECT_EQ(0, managed::StringGetLength(TextEditor_get_text(editor)));
    EXPECT_EQ(TextEditorDragSelection::Words, editor->dragSnapUnit);
    TextEditor_set_text(editor, nullptr);
    ASSERT_NE(nullptr, TextEditor_get_text(editor));
    EXPECT_EQ(0, managed::StringGetLength(TextEditor_get_text(editor)));
}

// "a" U+1F600 "b": units a, high, low, b. An index inside the pair moves after it; the text's ends
// bound every index.
TEST_F(TextEditorTest, IndicesStayOnCodePointBoundariesWithinTheText)
{
    const std::u16string text = u"a\U0001F600b";
    struct Case
    {
        int32_t set;
        int32_t expected;
    };
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 4}, {4 + 5, 4}};
    for (const Case& c : cases)
    {
        TextEditor* editor = EditorWith(text);
        TextEditor_set_cursorIndex(editor, c.set);
        TextEditor_set_selectIndex(editor, c.set);
        EXPECT_EQ(c.expected, TextEditor_get_cursorIndex(editor)) << "cursor set to " << c.set;
        EXPECT_EQ(c.expected, TextEditor_get_selectIndex(editor)) << "select set to " << c.set;
    }

    TextEditor* editor = EditorWith(text);
    EXPECT_EQ(3, TextEditor_NextCodePointIndex(editor, 1));
    EXPECT_EQ(1, TextEditor_PreviousCodePointIndex(editor, 3));
    EXPECT_EQ(4, TextEditor_NextCodePointIndex(editor, 4));
    EXPECT_EQ(0, TextEditor_PreviousCodePointIndex(editor, 0));
    EXPECT_FALSE(TextEditor_IsValidCodePointIndex(editor, 2));
    EXPECT_FALSE(TextEditor_IsValidCodePointIndex(editor, 5));

    // Moving over the pair steps it whole; a shorter text pulls both indices back without notes.
    TextEditor_set_cursorIndex(editor, 3);
    TextEditor_set_selectIndex(editor, 3);
    TextEditor_MoveLeft(editor);
    EXPECT_EQ(1, TextEditor_get_cursorIndex(editor));
    TextEditor_MoveRight(editor);
    EXPECT_EQ(3, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(3, TextEditor_get_selectIndex(editor));
    TextEditor_set_text(editor, managed::StringNew("x"));
    EXPECT_EQ(1, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(1, TextEditor_get_selectIndex(editor));
}

TEST_F(TextEditorTest, SettersNotifyAndRevealOnlyOnChange)
{
    auto* editor = NewEditorOf<CountingTextEditor>();
    TextEditor_set_text(editor, managed::StringNew("abc"));
    CountingTextEditor::cursorChanges = CountingTextEditor::selectChanges = 0;
    TextEditor_set_cursorIndex(editor, 0);
    EXPECT_FALSE(editor->revealCursor);
    EXPECT_EQ(0, CountingTextEditor::cursorChanges);
    TextEditor_set_cursorIndex(editor, 2);
    TextEditor_set_selectIndex(editor, 9);
    EXPECT_TRUE(editor->revealCursor);
    EXPECT_EQ(1, CountingTextEditor::cursorChanges);
    EXPECT_EQ(1, CountingTextEditor::selectChanges);
    EXPECT_EQ(3, TextEditor_get_selectIndex(editor));
}

// Left and Right with a selection only collapse it, to its start and to its end, whichever way round
// it was made.
TEST_F(TextEditorTest, LeftAndRightCollapseASelectionWithoutMovingFurther)
{
    struct Case
    {
        int32_t cursor, select;
        bool right;
        int32_t expected;
    };
    const Case cases[] = {{1, 4, false, 1}, {4, 1, false, 1}, {1, 4, true, 4}, {4, 1, true, 4}, {2, 2, false, 1}, {2, 2, true, 3}};
    for (const Case& c : cases)
    {
        TextEditor* editor = EditorWith(u"abcdef", c.cursor, c.select);
        c.right ? TextEditor_MoveRight(editor) : TextEditor_MoveLeft(editor);
        EXPECT_EQ(c.expected, TextEditor_get_cursorIndex(editor)) << c.cursor << "," << c.select << (c.right ? " right" : " left");
        EXPECT_EQ(c.expected, TextEditor_get_selectIndex(editor)) << c.cursor << "," << c.select << (c.right ? " right" : " left");
    }
}

// Up and Down collapse a selection to opposite ends before moving a line: up from its later end,
// down from its earlier one. The test reads the collapse from the first change notification, before
// the line step (tested with a font below).
TEST_F(TextEditorTest, UpAndDownCollapseToOppositeEndsBeforeMovingALine)
{
    struct Case
    {
        int32_t cursor, select;
        bool down;
        int32_t collapsedTo;
    };
    const Case cases[] = {{4, 7, false, 7}, {7, 4, false, 7}, {1, 4, true, 1}, {4, 1, true, 1}};
    for (const Case& c : cases)
    {
        auto* editor = NewRecordingEditor();
        TextEditor_set_text(editor, managed::StringNew("ab\ncd\nef"));
        editor->multiline = true;
        TextEditor_set_cursorIndex(editor, c.cursor);
        TextEditor_set_selectIndex(editor, c.select);
        RecordingTextEditor::changes.clear();
        c.down ? TextEditor_MoveDown(editor) : TextEditor_MoveUp(editor);
        ASSERT_FALSE(RecordingTextEditor::changes.empty());
        EXPECT_EQ(c.collapsedTo, RecordingTextEditor::changes[0].first) << c.cursor << "," << c.select << (c.down ? " down" : " up");
        EXPECT_EQ(c.collapsedTo, RecordingTextEditor::changes[0].second) << c.cursor << "," << c.select << (c.down ? " down" : " up");
        EXPECT_FALSE(TextEditor_get_hasSelection(editor));
    }
}

// With the test font (lines 12 points apart, characters 7 points wide) Up and Down step one line and
// keep the column; above the first line is the text's start, below the last its end.
TEST_F(TextEditorTest, UpAndDownStepALineKeepingTheColumn)
{
    UseIMGUITestFont();
    struct Case
    {
        int32_t from;
        bool down, select;
        int32_t cursor, select_;
    };
    // "ab\ncd\nef": line starts 0, 3, 6.
    const Case cases[] = {
        {4, false, false, 1, 1}, {4, true, false, 7, 7}, {1, true, false, 4, 4}, {7, true, false, 8, 8},
        {1, false, false, 0, 0}, {4, true, true, 7, 4}, {4, false, true, 1, 4},
    };
    for (const Case& c : cases)
    {
        TextEditor* editor = EditorWith(u"ab\ncd\nef", c.from, c.from);
        editor->multiline = true;
        TextEditor_set_position(editor, Rect{0.0f, 0.0f, 200.0f, 100.0f});
        if (c.select)
            c.down ? TextEditor_SelectDown(editor) : TextEditor_SelectUp(editor);
        else
            c.down ? TextEditor_MoveDown(editor) : TextEditor_MoveUp(editor);
        const char* what = c.select ? (c.down ? "select down" : "select up") : (c.down ? "down" : "up");
        EXPECT_EQ(c.cursor, TextEditor_get_cursorIndex(editor)) << what << " from " << c.from;
        EXPECT_EQ(c.select_, TextEditor_get_selectIndex(editor)) << what << " from " << c.from;
    }
}

TEST_F(TextEditorTest, WordBoundariesFollowTheCharacterClasses)
{
    struct Case
    {
        const char16_t* text;
        int32_t from;
        int32_t startOfNext;
        int32_t endOfPrevious;
    };
    const Case cases[] = {
        {u"abc  def", 0, 5, 0},   // past the word and both spaces
        {u"abc  def", 4, 5, 0},   // from inside the spaces
        {u"abc\tdef", 3, 4, 0},   // a tab is a word of its own
        {u"abc\ndef", 3, 4, 0},   // so is a line feed
        {u"abc def", 7, 7, 4},    // back to the last word's start
        {u"abc def", 4, 7, 0},    // back over the space to the first word
        {u"abc,def", 0, 3, 0},    // a symbol ends a word
        {u"don't x", 0, 6, 0},    // the apostrophe is a letter
        {u"x don't", 7, 7, 2},
    };
    for (const Case& c : cases)
    {
        TextEditor* editor = EditorWith(c.text);
        EXPECT_EQ(c.startOfNext, TextEditor_FindStartOfNextWord(editor, c.from)) << "next from " << c.from;
        EXPECT_EQ(c.endOfPrevious, TextEditor_FindEndOfPreviousWord(editor, c.from)) << "previous from " << c.from;
    }

    TextEditor* editor = EditorWith(u"it's ok");
    EXPECT_EQ(4, TextEditor_FindNextSeparator(editor, 0));
    EXPECT_EQ(0, TextEditor_FindPrevSeparator(editor, 4));
    EXPECT_EQ(TextEditorCharacterType::LetterLike, TextEditor_ClassifyChar(editor, 2));
    EXPECT_EQ(TextEditorCharacterType::WhiteSpace, TextEditor_ClassifyChar(editor, 4));
    EXPECT_EQ(4, TextEditor_FindEndOfClassification(editor, 1, TextEditorDirection::Forward));
    EXPECT_EQ(0, TextEditor_FindEndOfClassification(editor, 3, TextEditorDirection::Backward));
    EXPECT_EQ(5, TextEditor_FindEndOfClassification(editor, 7, TextEditorDirection::Backward));
    EXPECT_EQ(0, TextEditor_FindEndOfClassification(EditorWith(u""), 0, TextEditorDirection::Forward));
}

// A double click on the second word of "abc def" selects it; a word-wise drag to the first word
// then covers both words whole.
TEST_F(TextEditorTest, DoubleClickSelectsAWordAndDraggingExtendsWordWise)
{
    TextEditor* editor = EditorWith(u"abc def", 5, 5);
    TextEditor_SelectCurrentWord(editor);
    EXPECT_EQ(7, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(4, TextEditor_get_selectIndex(editor));
    EXPECT_TRUE(editor->justSelected);

    TextEditor_MouseDragSelectsWholeWords(editor, true);
    TextEditor_DragSnap(editor, TextEditorDragSelection::Words);
    // Dragging to the field's top left corner (index 0, before the first word) selects both
    // words whole, the anchor word kept.
    TextEditor_SelectToPosition(editor, Vector2{0.0f, 0.0f});
    EXPECT_EQ(0, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(7, TextEditor_get_selectIndex(editor));

    // Selecting left after the double click starts from the word's start.
    TextEditor* clicked = EditorWith(u"abc def", 5, 5);
    TextEditor_SelectCurrentWord(clicked);
    TextEditor_SelectLeft(clicked);
    EXPECT_EQ(3, TextEditor_get_cursorIndex(clicked));
    EXPECT_EQ(7, TextEditor_get_selectIndex(clicked));
    EXPECT_FALSE(clicked->justSelected);
}

TEST_F(TextEditorTest, ParagraphMovesStopAtLineFeeds)
{
    const std::u16string text = u"ab\ncd\nef";
    TextEditor* editor = EditorWith(text, 4, 4);
    TextEditor_MoveParagraphForward(editor);
    EXPECT_EQ(5, TextEditor_get_cursorIndex(editor));
    TextEditor_MoveParagraphForward(editor);
    EXPECT_EQ(8, TextEditor_get_cursorIndex(editor));
    TextEditor_MoveParagraphBackward(editor);
    EXPECT_EQ(6, TextEditor_get_cursorIndex(editor));
    TextEditor_MoveParagraphBackward(editor);
    EXPECT_EQ(3, TextEditor_get_cursorIndex(editor));
    TextEditor_MoveLineEnd(editor);
    EXPECT_EQ(5, TextEditor_get_cursorIndex(editor));
    TextEditor_MoveLineStart(editor);
    EXPECT_EQ(3, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(3, TextEditor_get_selectIndex(editor));

    TextEditor* paragraph = EditorWith(text, 4, 4);
    TextEditor_SelectCurrentParagraph(paragraph);
    EXPECT_EQ(6, TextEditor_get_cursorIndex(paragraph));
    EXPECT_EQ(3, TextEditor_get_selectIndex(paragraph));

    // Backward from 1 clears the selection to the start.
    TextEditor* start = EditorWith(text, 1, 5);
    TextEditor_SelectParagraphBackward(start);
    EXPECT_EQ(0, TextEditor_get_cursorIndex(start));
    EXPECT_EQ(0, TextEditor_get_selectIndex(start));
    // Backward from after the anchor stops at the anchor.
    TextEditor* back = EditorWith(text, 8, 7);
    TextEditor_SelectParagraphBackward(back);
    EXPECT_EQ(7, TextEditor_get_cursorIndex(back));
    EXPECT_EQ(7, TextEditor_get_selectIndex(back));
}

TEST_F(TextEditorTest, WordMovesAndWordSelections)
{
    TextEditor* editor = EditorWith(u"one two three", 0, 0);
    TextEditor_MoveWordRight(editor);
    EXPECT_EQ(3, TextEditor_get_cursorIndex(editor));
    TextEditor_MoveWordRight(editor);
    EXPECT_EQ(7, TextEditor_get_cursorIndex(editor));
    TextEditor_MoveWordLeft(editor);
    EXPECT_EQ(4, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(4, TextEditor_get_selectIndex(editor));

    TextEditor_SelectWordRight(editor);
    EXPECT_EQ(7, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(4, TextEditor_get_selectIndex(editor));
    // A word step left over a selection made rightwards stops at its anchor.
    TextEditor_SelectWordLeft(editor);
    EXPECT_EQ(4, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(4, TextEditor_get_selectIndex(editor));

    TextEditor* selected = EditorWith(u"one two", 1, 5);
    TextEditor_MoveToStartOfNextWord(selected);
    EXPECT_EQ(5, TextEditor_get_cursorIndex(selected));
    EXPECT_FALSE(TextEditor_get_hasSelection(selected));
    TextEditor_SelectAll(selected);
    EXPECT_EQ(0, TextEditor_get_cursorIndex(selected));
    EXPECT_EQ(7, TextEditor_get_selectIndex(selected));
}

TEST_F(TextEditorTest, FocusSelectsAllOnOneLineAndNothingOnMany)
{
    TextEditor* single = EditorWith(u"hello", 2, 2);
    TextEditor_OnFocus(single);
    EXPECT_TRUE(single->hasFocus);
    EXPECT_EQ(0, TextEditor_get_cursorIndex(single));
    EXPECT_EQ(5, TextEditor_get_selectIndex(single));

    TextEditor* multi = EditorWith(u"hello", 2, 4);
    multi->multiline = true;
    TextEditor_OnFocus(multi);
    EXPECT_EQ(0, TextEditor_get_cursorIndex(multi));
    EXPECT_EQ(0, TextEditor_get_selectIndex(multi));
    multi->scrollOffset = Vector2{3.0f, 4.0f};
    TextEditor_OnLostFocus(multi);
    EXPECT_FALSE(multi->hasFocus);
    EXPECT_EQ(0.0f, multi->scrollOffset.x);
    EXPECT_EQ(0.0f, multi->scrollOffset.y);

    // Detection follows the keyboard control both ways.
    GUIUtility_set_keyboardControl(kTextEditorTestControl);
    TextEditor_DetectFocusChange(single);
    TextEditor_DetectFocusChange(multi);
    EXPECT_TRUE(single->hasFocus);
    EXPECT_TRUE(multi->hasFocus);
    GUIUtility_set_keyboardControl(0);
    TextEditor_DetectFocusChange(single);
    EXPECT_FALSE(single->hasFocus);
}

namespace
{
    std::u16string TextEditorTestUnits(TextEditor* editor)
    {
        managed::String* text = TextEditor_get_text(editor);
        return std::u16string(managed::StringGetChars(text), size_t(managed::StringGetLength(text)));
    }
    std::string TextEditorTestUtf8(const std::u16string& text)
    {
        char* utf8 = managed::StringToUtf8(managed::StringNewUtf16(text.data(), int32_t(text.size())));
        std::string result = utf8 != nullptr ? utf8 : "";
        managed::FreeText(utf8);
        return result;
    }
    std::string TextEditorTestBuffer()
    {
        managed::String* buffer = GUIUtility_get_systemCopyBuffer();
        return TextEditorTestUtf8(std::u16string(managed::StringGetChars(buffer), size_t(managed::StringGetLength(buffer))));
    }
}

// Every deleting operation: nothing to delete reports false and changes nothing; a selection is
// removed exactly, whichever way round, by any of them; a pair goes whole.
TEST_F(TextEditorTest, DeletingRemovesWholeCodePointsOrExactlyTheSelection)
{
    using Op = TextEditOperation;
    const std::u16string pair = u"a\U0001F600b";
    struct Case
    {
        std::u16string text;
        int32_t cursor, select;
        Op op;
        std::u16string expected;
        int32_t at;
        bool changed;
    };
    const Case cases[] = {
        {u"abc", 0, 0, Op::Backspace, u"abc", 0, false},
        {u"abc", 3, 3, Op::Delete, u"abc", 3, false},
        {u"abc", 0, 0, Op::DeleteWordBack, u"abc", 0, false},
        {u"abc", 3, 3, Op::DeleteWordForward, u"abc", 3, false},
        {u"ab\ncd", 3, 3, Op::DeleteLineBack, u"ab\ncd", 3, false},
        {pair, 3, 3, Op::Backspace, u"ab", 1, true},
        {pair, 1, 1, Op::Delete, u"ab", 1, true},
        {u"one two", 7, 7, Op::DeleteWordBack, u"one ", 4, true},
        {u"one two", 0, 0, Op::DeleteWordForward, u"two", 0, true},
        {u"ab\ncd", 5, 5, Op::DeleteLineBack, u"ab\n", 3, true},
        {u"abcdef", 1, 4, Op::Delete, u"aef", 1, true},
        {u"abcdef", 4, 1, Op::Backspace, u"aef", 1, true},
        {u"abcdef", 1, 4, Op::DeleteWordBack, u"aef", 1, true},
        {u"abcdef", 4, 1, Op::DeleteWordForward, u"aef", 1, true},
        {u"abcdef", 1, 4, Op::DeleteLineBack, u"aef", 1, true},
        {u"abcdef", 4, 1, Op::Cut, u"aef", 1, true},
    };
    for (const Case& c : cases)
    {
        TextEditor* editor = EditorWith(c.text, c.cursor, c.select);
        const std::string what = TextEditorTestUtf8(c.text) + " " + std::to_string(c.cursor) + "," + std::to_string(c.select) + " op " +
                                 std::to_string(int32_t(c.op));
        EXPECT_EQ(c.changed, TextEditor_PerformOperation(editor, c.op)) << what;
        EXPECT_EQ(TextEditorTestUtf8(c.expected), TextEditorTestUtf8(TextEditorTestUnits(editor))) << what;
        EXPECT_EQ(c.at, TextEditor_get_cursorIndex(editor)) << what;
        EXPECT_EQ(c.at, TextEditor_get_selectIndex(editor)) << what;
    }

    // Typing replaces the selection and leaves the cursor after what went in.
    TextEditor* editor = EditorWith(u"abcdef", 4, 1);
    TextEditor_Insert(editor, u'X');
    EXPECT_EQ(u"aXef", TextEditorTestUnits(editor));
    EXPECT_EQ(2, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(2, TextEditor_get_selectIndex(editor));
}

TEST_F(TextEditorTest, TheClipboardCopiesCutsAndPastesButNeverAPassword)
{
    GUIUtility_set_systemCopyBuffer(managed::StringNew("kept"));
    TextEditor* password = EditorWith(u"secret", 0, 6);
    password->isPassword = true;
    TextEditor_Copy(password);
    EXPECT_FALSE(TextEditor_Cut(password));
    EXPECT_EQ(u"secret", TextEditorTestUnits(password));
    EXPECT_EQ("kept", TextEditorTestBuffer());

    TextEditor* editor = EditorWith(u"abc def", 7, 4);
    TextEditor_Copy(editor);
    EXPECT_EQ("def", TextEditorTestBuffer());
    EXPECT_EQ(u"abc def", TextEditorTestUnits(editor));

    // One line takes no line break from the clipboard: a pair of either convention or a lone one
    // becomes one space. An area keeps them.
    const std::u16string pasted = u"1\r\n2\r3\n4";
    GUIUtility_set_systemCopyBuffer(managed::StringNewUtf16(pasted.data(), int32_t(pasted.size())));
    TextEditor* line = EditorWith(u"<>", 1, 1);
    EXPECT_TRUE(TextEditor_Paste(line));
    EXPECT_EQ(u"<1 2 3 4>", TextEditorTestUnits(line));
    EXPECT_EQ(8, TextEditor_get_cursorIndex(line));
    TextEditor* area = EditorWith(u"<>", 1, 1);
    area->multiline = true;
    EXPECT_TRUE(TextEditor_Paste(area));
    EXPECT_EQ(u"<" + pasted + u">", TextEditorTestUnits(area));

    GUIUtility_set_systemCopyBuffer(managed::StringEmpty());
    EXPECT_FALSE(TextEditor_Paste(EditorWith(u"ab", 0, 2)));
}

// Every binding's key string names its own key: none shadows another, and each parsed key runs its
// own operation. Caps lock makes no difference and stays on the event; a bound key that changes
// nothing still counts as handled; an unbound key does not.
TEST_F(TextEditorTest, KeyBindingsMatchWithoutCapsLockAndReportTheKeyHandled)
{
    int32_t count = 0;
    const TextEditorKeyBinding* bindings = TextEditorKeyBindings(count);
    ASSERT_EQ(37, count);
    for (int32_t i = 0; i < count; ++i)
    {
        VeltoEngine::Event* key = Event_ParseKeyString(managed::StringNew(bindings[i].key));
        for (int32_t j = 0; j < i; ++j)
            EXPECT_FALSE(Event_Equals(key, Event_ParseKeyString(managed::StringNew(bindings[j].key)))) << bindings[i].key << " and " << bindings[j].key;
    }
    EXPECT_TRUE(IMGUIManagedLog().empty()) << IMGUIManagedLog().front();

    TextEditor* editor = EditorWith(u"abc def", 2, 2);
    VeltoEngine::Event* selectAll = Event_ParseKeyString(managed::StringNew("^a"));
    Event_set_modifiers(selectAll, Event_get_modifiers(selectAll) | int32_t(EventModifiers::CapsLock));
    const int32_t modifiers = Event_get_modifiers(selectAll);
    EXPECT_TRUE(TextEditor_HandleKeyEvent(editor, selectAll));
    EXPECT_EQ(modifiers, Event_get_modifiers(selectAll));
    EXPECT_EQ(0, TextEditor_get_cursorIndex(editor));
    EXPECT_EQ(7, TextEditor_get_selectIndex(editor));

    struct Case
    {
        const char* key;
        int32_t cursor, select;
        bool handled;
        int32_t expectedCursor, expectedSelect;
    };
    const Case cases[] = {
        {"left", 0, 0, true, 0, 0},          // bound, nothing moves
        {"#right", 1, 1, true, 2, 1},        // Shift selects
        {"^right", 0, 0, true, 3, 3},        // Control moves by word
        {"#^left", 7, 7, true, 4, 7},        // both select to the previous word's start
        {"#end", 1, 1, true, 7, 1},
        {"f5", 2, 2, false, 2, 2},           // not bound
        {"^b", 2, 2, false, 2, 2},
    };
    for (const Case& c : cases)
    {
        TextEditor* e = EditorWith(u"abc def", c.cursor, c.select);
        TextEditor_set_position(e, Rect{0.0f, 0.0f, 300.0f, 20.0f});
        UseIMGUITestFont();
        EXPECT_EQ(c.handled, TextEditor_HandleKeyEvent(e, Event_ParseKeyString(managed::StringNew(c.key)))) << c.key;
        EXPECT_EQ(c.expectedCursor, TextEditor_get_cursorIndex(e)) << c.key;
        EXPECT_EQ(c.expectedSelect, TextEditor_get_selectIndex(e)) << c.key;
    }
}

TEST_F(TextEditorTest, AnOperationWithoutActionLogsAndReportsNoChange)
{
    TextEditor* editor = EditorWith(u"abc", 1, 1);
    for (int32_t value : {8, 9, 24, 25, 46})
    {
        IMGUIManagedLog().clear();
        EXPECT_FALSE(TextEditor_PerformOperation(editor, TextEditOperation(value)));
        ASSERT_EQ(1u, IMGUIManagedLog().size()) << value;
        EXPECT_EQ("TextEditor: no action for operation " + std::to_string(value), IMGUIManagedLog()[0]);
    }
    EXPECT_EQ(u"abc", TextEditorTestUnits(editor));
    EXPECT_EQ(1, TextEditor_get_cursorIndex(editor));
}

// With padding 4 on each side in a field 50 wide (42 inside), characters 7 wide: typing at the end of
// a long line scrolls the text left just enough to keep the cursor at the inner right edge; going
// back to the start scrolls back; a text narrower than the field never scrolls.
TEST_F(TextEditorTest, TheScrollKeepsTheCursorInsideThePadding)
{
    UseIMGUITestFont();
    GUIStyle* style = GUIStyle_New();
    RectOffset* padding = GUIStyle_get_padding(style);
    RectOffset_set_left(padding, 4);
    RectOffset_set_right(padding, 4);
    TextEditor* editor = EditorWith(u"abcdefghijklmno", 0, 0);
    editor->style = style;
    TextEditor_set_position(editor, Rect{0.0f, 0.0f, 50.0f, 20.0f});
    TextEditor_MoveTextEnd(editor);
    TextEditor_Insert(editor, u'p');
    TextEditor_UpdateScrollOffset(editor);
    // The cursor after 16 characters sits at 4 + 112 = 116: scrolled to 116 - 42.
    EXPECT_EQ(74.0f, editor->scrollOffset.x);
    EXPECT_FALSE(editor->revealCursor);
    const float shown = editor->cursorPixelPos.x - editor->scrollOffset.x;
    EXPECT_GE(shown, 4.0f);
    EXPECT_LE(shown, 46.0f);

    TextEditor_MoveTextStart(editor);
    TextEditor_UpdateScrollOffset(editor);
    EXPECT_EQ(0.0f, editor->scrollOffset.x);

    TextEditor* shortText = EditorWith(u"abc", 0, 0);
    shortText->style = style;
    shortText->scrollOffset = Vector2{9.0f, 0.0f};
    TextEditor_set_position(shortText, Rect{0.0f, 0.0f, 50.0f, 20.0f});
    TextEditor_MoveTextEnd(shortText);
    TextEditor_UpdateScrollOffset(shortText);
    EXPECT_EQ(0.0f, shortText->scrollOffset.x);
    EXPECT_EQ(0.0f, shortText->scrollOffset.y);
}
}
