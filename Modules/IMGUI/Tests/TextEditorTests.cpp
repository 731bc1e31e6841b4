// The text editor's state and motion over short texts: the index rules around surrogate pairs and
// the text's ends, collapsing a selection by the arrow moves, the word and paragraph boundaries,
// a double click and a word-wise drag, focus changes, and the line steps measured with a font.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "ManagedApi/IMGUIModule/TextEditor.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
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
}
