// Styles, natively and through their managed classes: the state a control is drawn from, the tints
// of a disabled GUI, where image and text go, selection rectangles, the native button's press,
// release and space key, measuring (line height, sizes, minimum width) over a double of the text
// module, the content record filled from a managed content, and the style and state internal calls
// with their checked indexes, the managed line height, cursor blink, control state cache and GUI
// target attribute.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"

namespace VE = VeltoEngine;

namespace
{
    // The text module as the style sees it: every layout is `size` big; cursor index i sits 7 points
    // per character right of the rectangle's left edge, wrapping to a new 10-point line every
    // `perLine` characters. It records the wrap widths and scales it was asked for.
    class GUIStyleTextDouble : public TextRendering::ITextRendering
    {
    public:
        // Each call builds a fresh generator and ignores the font argument. Callers get a raw
        // pointer that the double owns. It stays valid while further layouts are added, because
        // growing the vector moves the unique_ptrs and not the generators they hold.
        TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, TextRendering::Font*, int anchor, int alignment, bool richText, bool pixelCorrect,
                                                ColorRGBA32 color, int fontSize, float extentWidth, float tabSize, float lineSpacing, float scale,
                                                int style, int keepAliveFrames) override
        {
            // The request is logged before anything is built, so an empty wrapWidths proves that
            // no layout was asked for. The measuring test relies on that.
            wrapWidths.push_back(extentWidth);
            fontSizes.push_back(fontSize);
            generators.emplace_back(new TextMeshGenerator(text, 0, anchor, alignment, richText, pixelCorrect, color, fontSize, extentWidth, tabSize,
                                                          lineSpacing, scale, style, keepAliveFrames));
            // The measured rectangle is overwritten with the configured size, so expected sizes do
            // not depend on the string, the wrap width or the font size. "words" measures 40 by 20
            // until a test changes size.
            generators.back()->m_Rect = Rectf(0.0f, 0.0f, size.x, size.y);
            return generators.back().get();
        }
        // Integer division picks the line and the remainder picks the column. With the default
        // perLine, index 3 in a rectangle starting at x 104 gives 104 + 21 = 125 on the first
        // line. perLine must not be zero.
        Vector2f GetCursorPosition(TextMeshGenerator&, const Rectf& rect, int index) override
        {
            return Vector2f(rect.x + 7.0f * float(index % perLine), rect.y + 10.0f * float(index / perLine));
        }
        // Inverse of GetCursorPosition for the first line: y is ignored and the quotient is
        // truncated, so x 125 in a rectangle at 104 gives 21 / 7 = 3.
        int GetCursorIndexAtPosition(TextMeshGenerator&, const Rectf& rect, Vector2f point) override { return int((point.x - rect.x) / 7.0f); }
        void ClearTextMeshGeneratorCache() override {}
        int GetCharacterIndexAtWidth(TextRendering::Font*, const UTF16String&, int, int, float) override { return 0; }

        // What every following layout will measure. A test may change it between calls, since it
        // is read when the generator is made.
        Vector2f size{40.0f, 20.0f};
        // Large enough that the short strings used here stay on one line.
        int perLine = 1000;
        std::vector<float> wrapWidths;
        std::vector<int> fontSizes;
        // Keeps the handed-out generators alive until the fixture is destroyed.
        std::vector<std::unique_ptr<TextMeshGenerator>> generators;
    };

    // Fixture that swaps the text module for the double, hands each test a freshly initialised
    // style and deletes the engine objects the test made. GUI state 0 outlives a single test, so
    // the parts the style code reads are reset before each one.
    class GUIStyleTest : public IMGUIManagedTest
    {
    protected:
        void SetUp() override
        {
            IMGUIManagedTest::SetUp();
            // The module in place must be remembered before the double replaces it, or TearDown
            // would have nothing to put back.
            savedText = GetITextRendering();
            SetITextRendering(&text);
            GUIStyle::InitNative(style);
            // A test may leave the GUI disabled or tinted, as the alpha test does, so the scope
            // goes back to its defaults here.
            state().scope = GUIScopeState();
            // A leftover hot or focused control would change the event types that the button
            // test's control sees.
            state().shared->hotControl = 0;
            state().keyboardControl = 0;
        }
        void TearDown() override
        {
            // The double is a member of the fixture, so the global pointer must stop referring to
            // it before the fixture dies. This also undoes the null module that the cursor test
            // installs.
            SetITextRendering(savedText);
            // Objects go in the reverse order of their creation, and before the base class tears
            // down what it set up.
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                DeleteEngineObject(*it);
            objects.clear();
            IMGUIManagedTest::TearDown();
        }

        // Display 0's state, the one all tests of this fixture work on.
        static GUIState& state() { return GetGUIState(0); }

        // The result refers to the texture by instance id and does not own it. The fixture deletes
        // the texture in TearDown, so a test must not delete it itself.
        PPtr<Texture2D> NewTexture()
        {
            Texture2D* texture = CreateObjectOfType<Texture2D>();
            texture->Reset();
            objects.push_back(texture);
            return PPtr<Texture2D>(texture->GetInstanceID());
        }
        // The font stays owned by the fixture. A style refers to it by instance id, so changing
        // the returned font later also changes what the style measures.
        TextRendering::Font* NewFont(float lineSpacing, int32_t fontSize)
        {
            TextRendering::Font* font = CreateObjectOfType<TextRendering::Font>();
            font->Reset();
            font->SetLineSpacing(lineSpacing);
            font->SetFontSize(fontSize);
            objects.push_back(font);
            return font;
        }
        GUIContent Text(const char* utf8)
        {
            GUIContent content;
            content.text = UTF16String(utf8);
            return content;
        }

        GUIStyleTextDouble text;
        // Not owned: the module that was installed before SetUp.
        TextRendering::ITextRendering* savedText = nullptr;
        GUIStyle style;
        // Engine objects to delete in TearDown, in creation order.
        std::vector<Object*> objects;
    };

    // Bit s stands for state record s, so a test case can name in one mask the states that have a
    // background.
    enum GUIStyleStateBits : unsigned
    {
        kBgNormal = 1u << GUIStyle::kNormal,
        kBgHover = 1u << GUIStyle::kHover,
        kBgActive = 1u << GUIStyle::kActive,
        kBgFocused = 1u << GUIStyle::kFocused,
        kBgOnNormal = 1u << GUIStyle::kOnNormal,
        kBgOnHover = 1u << GUIStyle::kOnHover,
        kBgOnActive = 1u << GUIStyle::kOnActive,
        // Bits 0 to 7, one for each of the eight state records.
        kBgAll = 0xffu,
    };
}

// ChooseStateRecord returns a reference into the style's own m_States, so each case compares
// addresses. Two records with equal contents would still be told apart.
TEST_F(GUIStyleTest, ChoosesTheStateRecordByFlagsAndBackgrounds)
{
    struct Case
    {
        unsigned backgrounds;
        // The case rows list these flags in this order. The first one goes into the GUI scope, the
        // other four are passed as arguments.
        bool enabled, hover, active, on, focus;
        int expected;
    } const cases[] = {
        {kBgAll, true, false, false, false, false, GUIStyle::kNormal},
        {kBgAll, true, true, false, false, false, GUIStyle::kHover},
        {kBgNormal, true, true, false, false, false, GUIStyle::kNormal},  // hover without a background draws normal
        {kBgAll, true, true, true, false, false, GUIStyle::kActive},
        {kBgNormal | kBgHover, true, true, true, false, false, GUIStyle::kHover},
        {kBgAll, true, false, true, false, false, GUIStyle::kNormal},  // active needs hover
        {kBgAll, true, false, false, false, true, GUIStyle::kFocused},
        {kBgNormal | kBgHover, true, false, false, false, true, GUIStyle::kHover},  // focus falls back to hover's background
        {kBgAll, true, true, true, false, true, GUIStyle::kActive},
        {kBgAll, false, true, true, false, true, GUIStyle::kNormal},  // disabled: no interaction state
        {kBgAll, true, true, false, true, false, GUIStyle::kOnHover},
        {kBgAll, true, true, true, true, false, GUIStyle::kOnActive},
        {kBgAll, true, false, false, true, true, GUIStyle::kOnFocused},
        {kBgNormal | kBgOnNormal, true, true, false, true, false, GUIStyle::kOnNormal},
        {kBgAll, false, true, true, true, true, GUIStyle::kOnNormal},  // a disabled "on" toggle
        {kBgNormal | kBgOnHover | kBgOnActive, false, true, true, true, false, GUIStyle::kNormal},
        {0, true, true, true, true, true, GUIStyle::kNormal},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        // The style is shared by the loop, so it is initialised again for each case. Otherwise
        // backgrounds of an earlier case would remain and the mask would no longer describe the
        // style.
        GUIStyle::InitNative(style);
        for (int s = 0; s < GUIStyle::kStateCount; ++s)
            if ((c.backgrounds & (1u << s)) != 0)
                style.m_States[s].background = NewTexture();
        // Being enabled is not an argument of the choice; it is read from the GUI state's scope.
        state().scope.enabled = c.enabled ? 1 : 0;
        // For example, with backgrounds for normal and hover and all of hover and active set, the
        // active record has no background, so the hover record is chosen.
        const GUIStyleState& chosen = style.ChooseStateRecord(state(), c.hover, c.active, c.on, c.focus);
        EXPECT_EQ(&style.m_States[c.expected], &chosen) << "case " << i;
    }
}

// The tints multiply component by component: the scope's general colour with the background colour
// for backgrounds, and with the content colour for images and text. Text is multiplied by the
// record's own colour as well.
TEST_F(GUIStyleTest, DisabledGUIHalvesTheAlphaOfBackgroundImageAndText)
{
    GUIStyleState record;
    record.textColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 0.8f);
    // Half alpha in the general colour reaches background, image and text alike, while the two
    // special tints below each change one colour channel and leave alpha at 1.
    state().scope.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f);
    state().scope.backgroundColor = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
    state().scope.contentColor = ColorRGBAf(1.0f, 1.0f, 0.5f, 1.0f);
    ColorRGBAf image, textColor;
    for (int enabled : {1, 0})
    {
        state().scope.enabled = enabled;
        // Disabling scales alpha alone. The colour channels are expected to be the same in both
        // passes.
        const float k = enabled ? 1.0f : 0.5f;
        const ColorRGBAf background = GUIStyle::GetBackgroundColor(state());
        EXPECT_FLOAT_EQ(0.5f, background.r);
        // 0.5 from the general colour times 1 from the background colour: 0.5 enabled, 0.25
        // disabled.
        EXPECT_FLOAT_EQ(0.5f * k, background.a);
        GUIStyle::GetContentColors(state(), record, image, textColor);
        EXPECT_FLOAT_EQ(0.5f, image.b);
        EXPECT_FLOAT_EQ(0.5f * k, image.a);
        // Record 0.25 times general 1 times content 0.5 gives 0.125, enabled or not.
        EXPECT_FLOAT_EQ(0.125f, textColor.b);
        // Record 0.8 times general 0.5 gives 0.4 enabled and 0.2 disabled.
        EXPECT_FLOAT_EQ(0.4f * k, textColor.a);
    }
}

// Each case gives natural image and text sizes and the rectangles they should end up in. A part
// that the image position leaves out comes back as an all-zero rectangle.
TEST_F(GUIStyleTest, PlacesImageAndTextInTheContentRectangle)
{
    struct Case
    {
        int imagePosition, alignment;
        Vector2f imageSize, textSize;
        Rectf image, text;
        // The size the content takes up as a whole. In the first case it is 16 + 40 = 56 wide, so
        // the one-pixel gap before the text is not counted.
        Vector2f total;
    } const cases[] = {
        // The text of an image-left content starts one pixel right of the image.
        {kGUIImageLeft, kGUIUpperLeft, {16, 16}, {40, 10}, {10, 20, 16, 16}, {27, 23, 40, 10}, {56, 16}},
        // An image wider than the room beside the text shrinks to fit (100 - 40 = 60 of 120).
        {kGUIImageLeft, kGUIUpperLeft, {120, 30}, {40, 10}, {10, 20, 60, 15}, {71, 22.5f, 40, 10}, {100, 15}},
        // It never grows.
        {kGUIImageLeft, kGUIUpperLeft, {8, 8}, {0, 0}, {10, 20, 8, 8}, {0, 0, 0, 0}, {8, 8}},
        {kGUIImageAbove, kGUIUpperCenter, {16, 16}, {40, 10}, {52, 20, 16, 16}, {40, 36, 40, 10}, {40, 26}},
        {kGUIImageOnly, kGUIMiddleCenter, {200, 100}, {40, 10}, {10, 55, 100, 50}, {0, 0, 0, 0}, {100, 50}},
        {kGUITextOnly, kGUILowerRight, {16, 16}, {40, 10}, {0, 0, 0, 0}, {70, 130, 40, 10}, {40, 10}},
        {kGUITextOnly, 9, {0, 0}, {40, 10}, {0, 0, 0, 0}, {10, 20, 40, 10}, {40, 10}},  // no anchor: upper left
    };
    // Spans x 10 to 110 and y 20 to 140. Lower-right text of 40 by 10 therefore starts at 110 - 40
    // = 70 and 140 - 10 = 130.
    const Rectf content(10.0f, 20.0f, 100.0f, 120.0f);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        style.m_ImagePosition = c.imagePosition;
        style.m_Alignment = c.alignment;
        // In the image-only case a 200 by 100 image is halved to fit the width of 100, then
        // centred vertically: 20 + (120 - 50) / 2 = 55. With the image above, each part is centred
        // on its own: the image starts at 10 + (100 - 16) / 2 = 52 and the text at 10 + (100 - 40)
        // / 2 = 40.
        const GUIStyle::ContentRects rects = style.CalcContentRects(content, c.imageSize, c.textSize);
        EXPECT_EQ(c.image, rects.image) << "case " << i << " image " << rects.image.x << "," << rects.image.y << "," << rects.image.width << ","
                                        << rects.image.height;
        EXPECT_EQ(c.text, rects.text) << "case " << i << " text " << rects.text.x << "," << rects.text.y << "," << rects.text.width << ","
                                      << rects.text.height;
        EXPECT_FLOAT_EQ(c.total.x, rects.total.x) << "case " << i;
        EXPECT_FLOAT_EQ(c.total.y, rects.total.y) << "case " << i;
    }
    // The content offset moves everything.
    style.m_ImagePosition = kGUITextOnly;
    style.m_Alignment = kGUIUpperLeft;
    style.m_ContentOffset = Vector2f(3.0f, -2.0f);
    // 10 + 3 and 20 - 2; the size is unaffected by the offset.
    EXPECT_EQ(Rectf(13.0f, 18.0f, 40.0f, 10.0f), style.CalcContentRects(content, Vector2f(0, 0), Vector2f(40, 10)).text);
}

// The two points are cursor positions, the tops of the first and last selected columns. The return
// value says how many entries of the array were filled.
TEST_F(GUIStyleTest, SelectionRectanglesIncludeTheLastCharacterColumn)
{
    const Rectf content(10.0f, 20.0f, 100.0f, 60.0f);
    // Room for the largest result: first line, middle block and last line.
    Rectf rects[3];
    // One line: one pixel wider than the distance between the two cursor positions.
    ASSERT_EQ(1, GUIStyle::CalcSelectionRects(Vector2f(24, 20), Vector2f(52, 20), content, 10.0f, rects));
    // 52 - 24 = 28 plus the extra pixel.
    EXPECT_EQ(Rectf(24, 20, 29, 10), rects[0]);
    // Three lines: the first line's rest, the whole middle line, the last line's start.
    ASSERT_EQ(3, GUIStyle::CalcSelectionRects(Vector2f(24, 20), Vector2f(31, 40), content, 10.0f, rects));
    // The first line runs to the content's right edge: 110 - 24 = 86. No extra pixel is added
    // here.
    EXPECT_EQ(Rectf(24, 20, 86, 10), rects[0]);
    EXPECT_EQ(Rectf(10, 30, 100, 10), rects[1]);
    // From the left edge to the end cursor plus one pixel: 31 - 10 + 1 = 22.
    EXPECT_EQ(Rectf(10, 40, 22, 10), rects[2]);
    // Ending at the left edge: nothing of the last line.
    EXPECT_EQ(2, GUIStyle::CalcSelectionRects(Vector2f(24, 20), Vector2f(10, 30), content, 10.0f, rects));
}

namespace
{
    // One event of a frame through the native button, inside an OnGUI of the list.
    bool GUIStyleRunButton(GUIState& gui, ControlIDList& ids, const GUIStyle& style, int type, float x, float y, uint16_t character = 0)
    {
        // A reference to the state's own event, not a copy, so after the call the tests can read
        // from the state whether the button used it.
        InputEvent& event = gui.GetCurrentEvent();
        // Clears what the previous call left behind, such as the used type or a character.
        event.Init(0);
        event.type = type;
        event.mousePositionX = x;
        event.mousePositionY = y;
        event.character = character;
        // Passing the same list for each event lets the button find its record again. With a fresh
        // list it would get a new id, and a release would no longer match the hot control of the
        // press.
        gui.BeginOnGUI(ids);
        // The clip state takes the event, so its type and mouse position have to be filled in
        // first.
        gui.GetClipState().BeginOnGUI(event);
        GUIContent content;
        // The button covers x 10 to 110 and y 10 to 40, so (50, 20) and (60, 25) are inside and
        // (300, 300) is outside.
        const bool clicked = DoButton(gui, Rectf(10.0f, 10.0f, 100.0f, 30.0f), content, style);
        // Closed in the reverse order of opening: the clip state first, then the OnGUI that
        // encloses it.
        gui.GetClipState().EndOnGUI(event);
        gui.EndOnGUI();
        return clicked;
    }
}

TEST_F(GUIStyleTest, ButtonClicksOnReleaseInsideAndOnSpaceWhenFocused)
{
    // Shared by all events of the test, which makes them events of one and the same button.
    ControlIDList ids(kMemEditorGui);
    GUIState& gui = state();
    // The layout pass gives the button its id.
    EXPECT_FALSE(GUIStyleRunButton(gui, ids, style, kGUILayout, 0, 0));
    // The id below is read from this record, so the test stops here if none was made.
    ASSERT_EQ(1u, ids.records.size());
    const int32_t id = ids.records[0].id;

    // Press inside: the button takes the mouse and uses the event.
    EXPECT_FALSE(GUIStyleRunButton(gui, ids, style, kGUIMouseDown, 50, 20));
    // Taking the hot control at the press is what lets the button receive the release even when
    // the mouse has left it.
    EXPECT_EQ(id, gui.GetHotControl());
    EXPECT_EQ(kGUIUsed, gui.GetCurrentEvent().type);
    // Release outside: released, used, no click.
    EXPECT_FALSE(GUIStyleRunButton(gui, ids, style, kGUIMouseUp, 300, 300));
    EXPECT_EQ(0, gui.GetHotControl());
    EXPECT_EQ(kGUIUsed, gui.GetCurrentEvent().type);
    // The abandoned press must not look like a change to the surrounding code.
    EXPECT_EQ(0, gui.scope.changed);
    // Press and release inside: a click that marks the GUI changed.
    EXPECT_FALSE(GUIStyleRunButton(gui, ids, style, kGUIMouseDown, 50, 20));
    EXPECT_TRUE(GUIStyleRunButton(gui, ids, style, kGUIMouseUp, 60, 25));
    // The hot control is given up on a click too, not just on a release outside.
    EXPECT_EQ(0, gui.GetHotControl());

    // Space clicks only the focused button; another key or an unfocused button does nothing.
    gui.keyboardControl = id + 1;
    EXPECT_FALSE(GUIStyleRunButton(gui, ids, style, kGUIKeyDown, 50, 20, 32));
    // An event the button does not act on keeps its type, so another control could still handle
    // it.
    EXPECT_EQ(kGUIKeyDown, gui.GetCurrentEvent().type);
    gui.keyboardControl = id;
    EXPECT_FALSE(GUIStyleRunButton(gui, ids, style, kGUIKeyDown, 50, 20, 'a'));
    // 32 is the space character. The click comes with the key-down itself; no key-up is needed.
    EXPECT_TRUE(GUIStyleRunButton(gui, ids, style, kGUIKeyDown, 50, 20, 32));
    EXPECT_EQ(kGUIUsed, gui.GetCurrentEvent().type);
    // Eight events later there is still one record, so the button kept its id throughout.
    EXPECT_EQ(1u, ids.records.size());
}

// The line height is the font's line spacing, scaled by the style's font size over the font's own
// size when both are set. The steps build on one another, as style and font keep their values from
// line to line.
TEST_F(GUIStyleTest, LineHeightFollowsTheFontAndCapsTheSize)
{
    EXPECT_EQ(0.0f, style.GetLineHeight());  // no font anywhere (the module's default font is absent here)
    TextRendering::Font* font = NewFont(14.0f, 12);
    style.m_Font = PPtr<TextRendering::Font>(font->GetInstanceID());
    // The style has no font size of its own yet, so the spacing comes back unscaled.
    EXPECT_FLOAT_EQ(14.0f, style.GetLineHeight());
    style.m_FontSize = 24;
    // 14 * 24 / 12 = 28.
    EXPECT_FLOAT_EQ(28.0f, style.GetLineHeight());
    style.m_FontSize = 600;
    // The size is capped at 500 before scaling, giving about 583.3. The uncapped 600 would give
    // 700.
    EXPECT_FLOAT_EQ(500.0f * 14.0f / 12.0f, style.GetLineHeight());
    font->SetFontSize(0);
    // A font size of 0 offers no ratio to scale by, and dividing by it would be meaningless, so
    // the plain spacing is used although the style still asks for 600.
    EXPECT_FLOAT_EQ(14.0f, style.GetLineHeight());
}

// Measured sizes are the double's layout size plus the padding, unless a fixed size replaces them.
// The style is changed step by step, so the order of the blocks matters.
TEST_F(GUIStyleTest, MeasuresContentWithPaddingAndFixedSizes)
{
    style.m_Font = PPtr<TextRendering::Font>(NewFont(14.0f, 12)->GetInstanceID());
    // The order is left, right, top, bottom: 3 + 5 = 8 points across and 2 + 4 = 6 points down,
    // the amounts added below.
    style.Padding() = IMGUI::RectOffset{3, 5, 2, 4};
    style.m_WordWrap = true;
    // An empty wrapping content is one line high and asks for no layout.
    GUIContent empty;
    Vector2f size = style.CalcSize(state(), empty);
    EXPECT_FLOAT_EQ(8.0f, size.x);
    // The 14 is the font's line height, since no layout exists that could supply a height.
    EXPECT_FLOAT_EQ(14.0f + 6.0f, size.y);
    EXPECT_TRUE(text.wrapWidths.empty());

    GUIContent words = Text("words");
    size = style.CalcSize(state(), words);
    EXPECT_FLOAT_EQ(40.0f + 8.0f, size.x);
    EXPECT_FLOAT_EQ(20.0f + 6.0f, size.y);
    // A fixed width alone still measures the height from the content.
    style.m_FixedWidth = 77.0f;
    size = style.CalcSize(state(), words);
    // The fixed width is the whole width; the padding is not added to it.
    EXPECT_FLOAT_EQ(77.0f, size.x);
    EXPECT_FLOAT_EQ(26.0f, size.y);
    style.m_FixedHeight = 9.0f;
    size = style.CalcSize(state(), words);
    // A fixed height likewise replaces content and padding together, and CalcHeight below returns
    // it whatever width is passed.
    EXPECT_FLOAT_EQ(9.0f, size.y);
    EXPECT_FLOAT_EQ(9.0f, style.CalcHeight(state(), words, 50.0f));
    // Zero means no fixed size, so the following measurements come from the content again.
    style.m_FixedWidth = style.m_FixedHeight = 0.0f;

    // The height at a width lays the text out wrapped at the padded width.
    text.wrapWidths.clear();
    // 20 from the layout plus 6 of padding. The wrap width is checked below: 58 - 8 = 50, because
    // the text has to fit between the paddings.
    EXPECT_FLOAT_EQ(26.0f, style.CalcHeight(state(), words, 58.0f));
    // One entry also shows that the height was found with a single layout.
    ASSERT_EQ(1u, text.wrapWidths.size());
    EXPECT_FLOAT_EQ(50.0f, text.wrapWidths[0]);

    // A long wrapping text may shrink to 32 points plus padding; without wrapping it may not.
    text.size = Vector2f(300.0f, 14.0f);
    float minWidth = 0.0f, maxWidth = 0.0f;
    // With wrapping on, the text's 300 points are replaced by 32 for the minimum alone; the
    // maximum keeps the full unwrapped width.
    style.CalcMinMaxWidth(state(), words, minWidth, maxWidth);
    EXPECT_FLOAT_EQ(32.0f + 8.0f, minWidth);
    EXPECT_FLOAT_EQ(300.0f + 8.0f, maxWidth);
    style.m_WordWrap = false;
    style.CalcMinMaxWidth(state(), words, minWidth, maxWidth);
    // Without wrapping the text cannot get narrower than 300, so minimum and maximum meet at 308.
    EXPECT_FLOAT_EQ(308.0f, minWidth);
    EXPECT_FLOAT_EQ(308.0f, maxWidth);

    // An image-only wrapping style never lays its text out.
    style.m_WordWrap = true;
    style.m_ImagePosition = kGUIImageOnly;
    text.wrapWidths.clear();
    // Callers of GetTextGenerator have to expect null when the style shows no text, even though
    // the content has some.
    EXPECT_EQ(nullptr, style.GetTextGenerator(state(), Rectf(0, 0, 100, 100), words));
    (void)style.CalcSize(state(), words);
    EXPECT_TRUE(text.wrapWidths.empty());
}

// Turns a character index into a pixel position and back again. Both directions must apply the
// same padding and offsets, or the index would not survive the round trip.
TEST_F(GUIStyleTest, CursorQueriesWorkInsideThePaddingAndOffsets)
{
    style.m_Font = PPtr<TextRendering::Font>(NewFont(10.0f, 10)->GetInstanceID());
    style.Padding() = IMGUI::RectOffset{4, 0, 6, 0};
    style.m_ContentOffset = Vector2f(1.0f, 2.0f);
    // Shifts the position like the content offset does, but with the opposite sign here, so
    // leaving out either offset would show in the result.
    style.m_ClipOffset = Vector2f(-10.0f, 0.0f);
    const GUIContent content = Text("abcdef");
    const Rectf rect(100.0f, 50.0f, 200.0f, 30.0f);
    const Vector2f p = style.GetCursorPixelPosition(state(), rect, content, 3);
    // Rectangle 100, left padding 4, three characters of 7, content offset 1 and clip offset -10:
    // 116.
    EXPECT_FLOAT_EQ(100.0f + 4.0f + 21.0f + 1.0f - 10.0f, p.x);
    EXPECT_FLOAT_EQ(50.0f + 6.0f + 2.0f, p.y);
    // Feeding back (116, 58) has to remove the padding and both offsets before the double divides
    // 21 by 7.
    EXPECT_EQ(3, style.GetCursorStringIndex(state(), rect, content, p));
    // Without a text module both answer their empty values.
    SetITextRendering(nullptr);
    EXPECT_EQ(0.0f, style.GetCursorPixelPosition(state(), rect, content, 3).x);
    EXPECT_EQ(0, style.GetCursorStringIndex(state(), rect, content, p));
}

TEST_F(GUIStyleTest, FillsTheContentRecordFromAManagedContent)
{
    ::GUIContent record = Text("stale");
    {
        // Captures the script log for this block, so the message raised for the null content can
        // be counted.
        ScriptLogCapture log;
        // Null is accepted: it is reported once and the record is emptied. The "stale" text set
        // above must not survive, since the same record may be filled again and again.
        FillGUIContentFromManaged(nullptr, record);
        EXPECT_EQ(1, log.Count("GUIContent is null. Use GUIContent.none."));
    }
    EXPECT_EQ(0, record.text.length);
    EXPECT_EQ(0, record.tooltip.length);
    EXPECT_EQ(0, record.image.GetInstanceID());

    Texture2D* texture = NewTexture().Resolve();
    VeltoEngine::GUIContent* managedContent = VE::GUIContent_New(managed::StringNew("Press"));
    VE::GUIContent_set_tooltip(managedContent, managed::StringNew("tip"));
    // The wrapper is returned as a general managed object; the cast is valid because it wraps a
    // texture.
    VE::GUIContent_set_image(managedContent, reinterpret_cast<VeltoEngine::Texture*>(GetOrCreateScriptingWrapper(texture)));
    // This variant returns a reference to a record instead of filling one supplied by the caller.
    const ::GUIContent& filled = GetGUIContentFromManaged(managedContent);
    ASSERT_EQ(5, filled.text.length);
    // Ten bytes are five UTF-16 units. The length assertion before it keeps the comparison within
    // the text.
    EXPECT_EQ(0, std::memcmp(filled.text.text, u"Press", 10));
    EXPECT_EQ(3, filled.tooltip.length);
    EXPECT_EQ(texture->GetInstanceID(), filled.image.GetInstanceID());
}

// Writes values that differ from a new style's, sends them through the style and back, and
// compares. One value per kind of member is enough to notice a member that is dropped or swapped.
TEST_F(GUIStyleTest, SerializedMembersRoundTripThroughTheStyleData)
{
    GUIStyleData data;
    data.name = "toggle";
    // Used as a bare id: no such texture is created, and the round trip has to keep the number
    // without resolving it.
    data.states[GUIStyle::kOnActive].background = 42;
    data.states[GUIStyle::kHover].textColor[2] = 0.25f;
    data.padding = GUIStyleOffsetData{1, 2, 3, 4};
    data.overflow = GUIStyleOffsetData{-1, -2, 0, 5};
    data.font = 7;
    data.fontSize = 13;
    data.alignment = kGUIMiddleRight;
    data.wordWrap = true;
    data.richText = false;
    data.textClipping = kGUITextClip;
    data.imagePosition = kGUIImageAbove;
    data.contentOffset[1] = 2.5f;
    data.fixedHeight = 18.0f;
    data.stretchWidth = false;
    data.stretchHeight = true;
    GUIStyleFromData(style, data);
    // Looks at the style between the two conversions. Without this, two conversions that swap the
    // same members would cancel out and go unnoticed.
    EXPECT_EQ(3, style.Padding().top);
    EXPECT_EQ(kGUITextClip, style.m_Clipping);
    GUIStyleData back;
    GUIStyleToData(style, back);
    EXPECT_EQ(data.name, back.name);
    EXPECT_EQ(42, back.states[GUIStyle::kOnActive].background);
    EXPECT_FLOAT_EQ(0.25f, back.states[GUIStyle::kHover].textColor[2]);
    EXPECT_EQ(5, back.overflow.bottom);
    EXPECT_EQ(7, back.font);
    EXPECT_EQ(13, back.fontSize);
    EXPECT_EQ(kGUIMiddleRight, back.alignment);
    EXPECT_TRUE(back.wordWrap);
    EXPECT_FALSE(back.richText);
    EXPECT_EQ(kGUIImageAbove, back.imagePosition);
    EXPECT_FLOAT_EQ(2.5f, back.contentOffset[1]);
    EXPECT_FLOAT_EQ(18.0f, back.fixedHeight);
    EXPECT_FALSE(back.stretchWidth);
    EXPECT_TRUE(back.stretchHeight);
    // A new style's record is the new-style data.
    GUIStyle::InitNative(style);
    // back still holds the toggle values, so these comparisons also show that the conversion
    // overwrites old contents instead of merging with them.
    GUIStyleToData(style, back);
    const GUIStyleData fresh;
    EXPECT_EQ(fresh.richText, back.richText);
    EXPECT_EQ(fresh.stretchWidth, back.stretchWidth);
    EXPECT_EQ(0, back.states[GUIStyle::kNormal].background);
    // Element 3 is alpha: a new style's text is opaque.
    EXPECT_FLOAT_EQ(1.0f, back.states[GUIStyle::kNormal].textColor[3]);
}

// ---- Internal calls and the managed classes ----------------------------------------------------
TEST_F(GUIStyleTest, EveryStyleCallResolvesByItsFullManagedName)
{
    // Names carry the full parameter list, with & for by-reference parameters. Where a long name
    // is split over two literals, no comma may stand between them, or it would become two names
    // that do not resolve.
    const char* kCalls[] = {
        "VeltoEngine.GUIStyleState::Init()",
        "VeltoEngine.GUIStyleState::Cleanup()",
        "VeltoEngine.GUIStyleState::SetBackgroundInternal(VeltoEngine.Texture2D)",
        "VeltoEngine.GUIStyleState::GetBackgroundInternal()",
        "VeltoEngine.GUIStyleState::INTERNAL_set_textColor(VeltoEngine.Color&)",
        "VeltoEngine.GUIStyle::Init()",
        "VeltoEngine.GUIStyle::InitCopy(VeltoEngine.GUIStyle)",
        "VeltoEngine.GUIStyle::Cleanup()",
        "VeltoEngine.GUIStyle::get_name()",
        "VeltoEngine.GUIStyle::set_name(System.String)",
        "VeltoEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr(VeltoEngine.GUIStyle,System.Int32,System.IntPtr&)",
        "VeltoEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr(VeltoEngine.GUIStyle,System.Int32,System.IntPtr&)",
        "VeltoEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)",
        "VeltoEngine.GUIStyle::get_imagePosition()",
        "VeltoEngine.GUIStyle::set_imagePosition(VeltoEngine.ImagePosition)",
        "VeltoEngine.GUIStyle::set_alignment(VeltoEngine.TextAnchor)",
        "VeltoEngine.GUIStyle::get_wordWrap()",
        "VeltoEngine.GUIStyle::set_wordWrap(System.Boolean)",
        "VeltoEngine.GUIStyle::set_clipping(VeltoEngine.TextClipping)",
        "VeltoEngine.GUIStyle::INTERNAL_get_contentOffset(VeltoEngine.Vector2&)",
        "VeltoEngine.GUIStyle::INTERNAL_set_contentOffset(VeltoEngine.Vector2&)",
        "VeltoEngine.GUIStyle::INTERNAL_set_Internal_clipOffset(VeltoEngine.Vector2&)",
        "VeltoEngine.GUIStyle::get_fixedWidth()",
        "VeltoEngine.GUIStyle::set_fixedWidth(System.Single)",
        "VeltoEngine.GUIStyle::get_fixedHeight()",
        "VeltoEngine.GUIStyle::set_fixedHeight(System.Single)",
        "VeltoEngine.GUIStyle::get_stretchWidth()",
        "VeltoEngine.GUIStyle::set_stretchWidth(System.Boolean)",
        "VeltoEngine.GUIStyle::get_stretchHeight()",
        "VeltoEngine.GUIStyle::set_stretchHeight(System.Boolean)",
        "VeltoEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)",
        "VeltoEngine.GUIStyle::GetFontInternal()",
        "VeltoEngine.GUIStyle::set_fontSize(System.Int32)",
        "VeltoEngine.GUIStyle::set_fontStyle(VeltoEngine.FontStyle)",
        "VeltoEngine.GUIStyle::Internal_Draw(VeltoEngine.GUIContent,VeltoEngine.Internal_DrawArguments&)",
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,System.Int32,System.Boolean)",
        "VeltoEngine.GUIStyle::INTERNAL_CALL_SetMouseTooltip(System.String,VeltoEngine.Rect&)",
        "VeltoEngine.GUIStyle::Internal_GetCursorFlashOffset()",
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor(System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,System.Int32,VeltoEngine.Color&)",
        "VeltoEngine.GUIStyle::Internal_DrawWithTextSelection(VeltoEngine.GUIContent,VeltoEngine.Internal_DrawWithTextSelectionArguments&)",
        "VeltoEngine.GUIStyle::SetDefaultFont(VeltoEngine.Font)",
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition(System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,System.Int32,"
        "VeltoEngine.Vector2&)",
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex(System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,VeltoEngine.Vector2&)",
        "VeltoEngine.GUIStyle::Internal_CalcSize(System.IntPtr,VeltoEngine.GUIContent,VeltoEngine.Vector2&)",
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints(System.IntPtr,VeltoEngine.GUIContent,VeltoEngine.Vector2&,"
        "VeltoEngine.Vector2&)",
        "VeltoEngine.GUIStyle::Internal_CalcHeight(System.IntPtr,VeltoEngine.GUIContent,System.Single)",
        "VeltoEngine.GUIStyle::Internal_CalcMinMaxWidth(System.IntPtr,VeltoEngine.GUIContent,System.Single&,System.Single&)",
    };
    for (const char* call : kCalls)
        EXPECT_NE(nullptr, managed::LookupInternalCall(call)) << call;
}

// Covers two kinds of refusal: a missing native record raises a null reference, and an index
// outside the record raises an out-of-range exception before anything is written.
TEST_F(GUIStyleTest, NullStylesRaiseGetRefAndIndexesOutsideTheRecordAreRefused)
{
    // Allocated directly instead of through GUIStyle_New, so no native record is attached to it.
    auto* orphan = static_cast<VeltoEngine::GUIStyle*>(managed::ObjectNew(managed::ClassOf<VeltoEngine::GUIStyle>()));
    EXPECT_EQ("System.NullReferenceException: GetRef", ManagedRaisedText([&] { (void)VE::GUIStyle_get_name(orphan); }));
    EXPECT_EQ("System.NullReferenceException: GetRef", ManagedRaisedText([&] { VE::GUIStyle_set_fixedWidth(nullptr, 3.0f); }));
    EXPECT_EQ("System.NullReferenceException: GetRef", ManagedRaisedText([&] { (void)VE::GUIStyle_New(nullptr); }));
    // A null style pointer handed to a static call.
    using LineHeight = float(void*);
    // The lookup also accepts a name without its parameter list. It returns an untyped pointer, so
    // the signature in the cast must match the registered function exactly.
    auto* lineHeight = reinterpret_cast<LineHeight*>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.GUIStyle::Internal_GetLineHeight")));
    ASSERT_NE(nullptr, lineHeight);
    EXPECT_EQ("System.NullReferenceException: GetRef", ManagedRaisedText([&] { (void)lineHeight(nullptr); }));
    auto* orphanState = static_cast<VE::GUIStyleState*>(managed::ObjectNew(managed::ClassOf<VE::GUIStyleState>()));
    EXPECT_EQ("System.NullReferenceException: GetRef", ManagedRaisedText([&] { VE::GUIStyleState_set_textColor(orphanState, VE::Color{1, 0, 0, 1}); }));

    VeltoEngine::GUIStyle* managedStyle = VE::GUIStyle_New();
    // m_Ptr holds the address of the native style, which lets the test compare the pointers handed
    // out with the record's own members.
    auto& record = *static_cast<::GUIStyle*>(managedStyle->m_Ptr);
    record.Padding() = IMGUI::RectOffset{1, 2, 3, 4};
    using PointerCall = void(managed::Object*, int32_t, void**);
    auto* statePtr = reinterpret_cast<PointerCall*>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr")));
    auto* offsetPtr = reinterpret_cast<PointerCall*>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr")));
    using AssignCall = void(managed::Object*, int32_t, void*);
    auto* assign = reinterpret_cast<AssignCall*>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.GUIStyle::AssignRectOffset")));
    ASSERT_TRUE(statePtr != nullptr && offsetPtr != nullptr && assign != nullptr);

    // A marker that is compared but never dereferenced. If it is still there after a refused call,
    // the call did not write its out parameter.
    void* const untouched = reinterpret_cast<void*>(uintptr_t(0x1234));
    void* pointer = untouched;
    // 7 is the last valid state, as 3 is the last valid offset below.
    statePtr(managedStyle, 7, &pointer);
    EXPECT_EQ(&record.m_States[7], pointer);
    offsetPtr(managedStyle, 3, &pointer);
    EXPECT_EQ(&record.m_Offsets[3], pointer);
    // One below the first state, one past the last, and far outside.
    for (int32_t bad : {-1, 8, 1 << 20})
    {
        pointer = untouched;
        // A position of 0 means that the raised text starts with this exception's name; the
        // message after it is left open.
        EXPECT_EQ(0u, ManagedRaisedText([&] { statePtr(managedStyle, bad, &pointer); }).find("System.ArgumentOutOfRangeException")) << bad;
        EXPECT_EQ(untouched, pointer);
    }
    IMGUI::RectOffset source{9, 9, 9, 9};
    for (int32_t bad : {-1, 4, 8})
    {
        pointer = untouched;
        EXPECT_EQ(0u, ManagedRaisedText([&] { offsetPtr(managedStyle, bad, &pointer); }).find("System.ArgumentOutOfRangeException")) << bad;
        EXPECT_EQ(untouched, pointer);
        EXPECT_EQ(0u, ManagedRaisedText([&] { assign(managedStyle, bad, &source); }).find("System.ArgumentOutOfRangeException")) << bad;
    }
    // The refused assignments carried 9 on all sides, so a 9 found here would mean that one of
    // them had written into the record.
    for (const IMGUI::RectOffset& offset : record.m_Offsets)
        EXPECT_NE(9, offset.left);
    EXPECT_EQ(3, record.Padding().top);
    // In range, the offset is copied; the managed setter passes its record.
    assign(managedStyle, 1, &source);
    // Offset 1 is the margin. source is a local variable, so the style must keep a copy of the
    // values and not the pointer.
    EXPECT_EQ(9, record.Margin().bottom);
    VE::GUIStyle* other = VE::GUIStyle_New();
    static_cast<::GUIStyle*>(other->m_Ptr)->Overflow().right = 6;
    VE::GUIStyle_set_border(managedStyle, VE::GUIStyle_get_overflow(other));
    // The border received the other style's overflow values through the managed wrapper.
    EXPECT_EQ(6, record.Border().right);
    // The first 31 characters are the exception name, the colon and the space, so the rest of the
    // message is not compared.
    EXPECT_EQ("System.NullReferenceException: ", ManagedRaisedText([&] { VE::GUIStyle_set_padding(managedStyle, nullptr); }).substr(0, 31));
}

// The managed state and offset objects are views into the style's native record. Asking twice
// gives the same object, and writing through it changes the style directly.
TEST_F(GUIStyleTest, ManagedStyleWrapsItsOwnStatesAndOffsets)
{
    VeltoEngine::GUIStyle* managedStyle = VE::GUIStyle_New();
    auto& record = *static_cast<::GUIStyle*>(managedStyle->m_Ptr);
    VE::GUIStyleState* normal = VE::GUIStyle_get_normal(managedStyle);
    EXPECT_EQ(normal, VE::GUIStyle_get_normal(managedStyle));
    // The wrapper points at the record's own state. A copy here would lose whatever is set through
    // it.
    EXPECT_EQ(&record.m_States[0], normal->m_Ptr);
    EXPECT_EQ(&record.m_States[2], VE::GUIStyle_get_active(managedStyle)->m_Ptr);
    VE::GUIStyleState_set_textColor(normal, VE::Color{0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(1.0f, record.m_States[0].textColor.g);
    VE::RectOffset* margin = VE::GUIStyle_get_margin(managedStyle);
    EXPECT_EQ(margin, VE::GUIStyle_get_margin(managedStyle));
    EXPECT_EQ(&record.m_Offsets[1], margin->m_Ptr);
    EXPECT_EQ(&record.m_Offsets[2], VE::GUIStyle_get_padding(managedStyle)->m_Ptr);

    Texture2D* texture = NewTexture().Resolve();
    VE::GUIStyleState_set_background(normal, reinterpret_cast<VeltoEngine::Texture2D*>(GetOrCreateScriptingWrapper(texture)));
    // The native state keeps the texture by instance id, not by its managed wrapper.
    EXPECT_EQ(texture->GetInstanceID(), record.m_States[0].background.GetInstanceID());

    // A copy has a record of its own.
    VE::GUIStyle_set_name(managedStyle, managed::StringNew("box"));
    VeltoEngine::GUIStyle* copy = VE::GUIStyle_New(managedStyle);
    // Sharing one record would make a change to the copy show in the original.
    EXPECT_NE(copy->m_Ptr, managedStyle->m_Ptr);
    EXPECT_EQ("box", static_cast<::GUIStyle*>(copy->m_Ptr)->m_Name);
    // The texture itself is not duplicated: both states refer to the same instance id.
    EXPECT_EQ(texture->GetInstanceID(), static_cast<::GUIStyle*>(copy->m_Ptr)->m_States[0].background.GetInstanceID());

    // Finalising a style's own state leaves the style's record alone; a free-standing state frees its own.
    managed::Method* finalize = managed::ClassGetMethodFromName(managed::ClassOf<VE::GUIStyleState>(), "Finalize", 0);
    ASSERT_NE(nullptr, finalize);
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(finalize, normal, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    // This state lives inside the style's record, so its finaliser must not free it or clear the
    // pointer.
    EXPECT_EQ(&record.m_States[0], normal->m_Ptr);
    VE::GUIStyleState* own = VE::GUIStyleState_New();
    ASSERT_NE(nullptr, own->m_Ptr);
    EXPECT_FLOAT_EQ(1.0f, static_cast<::GUIStyleState*>(own->m_Ptr)->textColor.a);
    (void)managed::RuntimeInvoke(finalize, own, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    // The free-standing state owned its record. After freeing it the pointer is cleared, so
    // nothing is left that refers to freed memory.
    EXPECT_EQ(nullptr, own->m_Ptr);
}

// The managed property rounds the native height to a whole number, and a value exactly between two
// goes to the even one: 12.5 gives 12 but 13.5 gives 14. The other two cases show ordinary
// rounding.
TEST_F(GUIStyleTest, ManagedLineHeightRoundsHalvesToEven)
{
    VeltoEngine::GUIStyle* managedStyle = VE::GUIStyle_New();
    auto& record = *static_cast<::GUIStyle*>(managedStyle->m_Ptr);
    struct Case
    {
        float spacing, expected;
    } const cases[] = {{12.5f, 12.0f}, {13.5f, 14.0f}, {12.4f, 12.0f}, {12.6f, 13.0f}};
    for (const Case& c : cases)
    {
        // With a font size of 0 the native line height is the spacing itself, so the case's value
        // reaches the rounding unscaled.
        record.m_Font = PPtr<TextRendering::Font>(NewFont(c.spacing, 0)->GetInstanceID());
        EXPECT_FLOAT_EQ(c.expected, VE::GUIStyle_get_lineHeight(managedStyle)) << c.spacing;
    }
}

namespace
{
    // The realtime clock the blink reads, in place of the engine's for one test.
    float g_GUIStyleNow = 0.0f;
    // A plain function, as its address is registered in place of the engine's clock call.
    float GUIStyleTestClock() { return g_GUIStyleNow; }
    constexpr const char* kGUIStyleClockCall = "VeltoEngine.Time::get_realtimeSinceStartup";
}

TEST_F(GUIStyleTest, CursorWithFlashSpeedZeroNeverBlinks)
{
    // Internal calls are registered for the whole process, so the original has to be kept and put
    // back at the end, or later tests would read the frozen clock.
    const void* savedClock = managed::LookupInternalCall(kGUIStyleClockCall);
    managed::AddInternalCall(kGUIStyleClockCall, reinterpret_cast<const void*>(&GUIStyleTestClock));
    VE::GUISkin* skin = VE::GUISkin_New();
    // The blink colour takes its settings from the current skin, so the skin has to be made
    // current first.
    VE::GUISkin_MakeCurrent(skin);
    VE::GUISettings* settings = VE::GUISkin_get_settings(skin);
    settings->m_CursorColor = VE::Color{0.25f, 0.5f, 0.75f, 1.0f};
    // Visible in the first half of each period, transparent in the second.
    settings->m_CursorFlashSpeed = 2.0f;
    // A quarter into the two-second period, so in the visible half. 1.5 below is three quarters in
    // and therefore hidden.
    g_GUIStyleNow = 0.5f;
    EXPECT_FLOAT_EQ(1.0f, VE::GUIStyle_CursorBlinkColor().a);
    g_GUIStyleNow = 1.5f;
    EXPECT_FLOAT_EQ(0.0f, VE::GUIStyle_CursorBlinkColor().a);
    // Speed 0 leaves no period to divide the time by; the cursor then stays visible.
    settings->m_CursorFlashSpeed = 0.0f;
    // At the earlier speed of 2 the last three times would all fall in the hidden half: 1.5, 1.25
    // and 1.9 seconds into their periods.
    for (float now : {0.5f, 1.5f, 3.25f, 1001.9f})
    {
        g_GUIStyleNow = now;
        const VE::Color c = VE::GUIStyle_CursorBlinkColor();
        EXPECT_FLOAT_EQ(0.75f, c.b) << now;
        EXPECT_FLOAT_EQ(1.0f, c.a) << now;
    }
    // Undone together with the clock below, so that neither the skin nor the fake time reaches
    // another test.
    VE::GUISkin_ClearCurrent();
    managed::AddInternalCall(kGUIStyleClockCall, savedClock);
}

namespace
{
    // The empty classes are separate C++ types because each managed class is declared from a type
    // of its own.
    class GUIStyleCacheA : public managed::Object
    {
    };
    class GUIStyleCacheB : public managed::Object
    {
    };
    class GUIStyleTargetScript : public managed::Object
    {
    };
    // Gives the declared methods a body to point at; the tests look up the method and its
    // attribute and do not run it.
    void GUIStyleTestOnGUI(GUIStyleTargetScript*) {}

    // The classes these tests ask about, in an image of their own.
    void GUIStyleDeclareTestClasses()
    {
        // Two tests ask for these classes in one process. The flag lets the image be registered
        // just once, whichever of them runs first.
        static bool s_Declared = false;
        if (s_Declared)
            return;
        s_Declared = true;
        managed::RegisterImageContents("GUIStyleTests.dll", [](managed::Image* image) {
            using namespace managed;
            Class* object = GetCoreClass("System", "Object");
            DeclareClass<GUIStyleCacheA>(image, "GUIStyleTests", "CacheA", object);
            DeclareClass<GUIStyleCacheB>(image, "GUIStyleTests", "CacheB", object);
            auto marked = DeclareClass<GUIStyleTargetScript>(image, "GUIStyleTests", "Marked", object);
            // The attribute carries display 3, which the attribute test expects back as the mask 1
            // << 3 = 8.
            marked.InstanceMethod<&GUIStyleTestOnGUI>("OnGUI", kMethodPrivate).Attribute(ClassOf<VeltoEngine::GUITargetAttribute>(), {3});
            auto plain = DeclareDerivedClass(image, "GUIStyleTests", "Plain", object);
            // The same method without the attribute, to tell a missing attribute from a missing
            // method.
            plain.InstanceMethod<&GUIStyleTestOnGUI>("OnGUI");
        });
    }
    // Returns the System.Type object, the form in which the managed calls take a class.
    managed::Object* GUIStyleTestType(const char* name)
    {
        return managed::ClassGetSystemType(managed::ClassFromName(managed::ImageFromName("GUIStyleTests.dll"), "GUIStyleTests", name));
    }
}

// The cache is keyed by control id and holds one object per id. A request with the stored type
// returns that object; any other type gets a new one that takes its place.
TEST_F(GUIStyleTest, ControlStateCacheKeepsOneObjectOfTheAskedTypePerId)
{
    GUIStyleDeclareTestClasses();
    managed::Object* a = VE::GUIControlStateCache_GetOrCreate(GUIStyleTestType("CacheA"), 41);
    ASSERT_NE(nullptr, a);
    // The object is created by the cache from the type passed in, so its class must be that
    // type's.
    EXPECT_EQ(managed::ClassFromSystemType(GUIStyleTestType("CacheA")), managed::ObjectGetClass(a));
    EXPECT_EQ(a, VE::GUIControlStateCache_GetOrCreate(GUIStyleTestType("CacheA"), 41));
    EXPECT_NE(a, VE::GUIControlStateCache_GetOrCreate(GUIStyleTestType("CacheA"), 42));
    // Another type under the id replaces the stored object.
    managed::Object* b = VE::GUIControlStateCache_GetOrCreate(GUIStyleTestType("CacheB"), 41);
    EXPECT_EQ(managed::ClassFromSystemType(GUIStyleTestType("CacheB")), managed::ObjectGetClass(b));
    EXPECT_EQ(b, VE::GUIControlStateCache_GetOrCreate(GUIStyleTestType("CacheB"), 41));
    managed::Object* again = VE::GUIControlStateCache_GetOrCreate(GUIStyleTestType("CacheA"), 41);
    // The switch to the other type dropped the first object. Asking for the first type again does
    // not bring it back, so state held in it is lost.
    EXPECT_NE(a, again);
    EXPECT_NE(b, again);
}

// -1 stands for no restriction found: the method lacks the attribute, the class has no such
// method, or another method was asked about.
TEST_F(GUIStyleTest, TargetAttributeGivesTheDisplayMaskOrMinusOne)
{
    GUIStyleDeclareTestClasses();
    managed::String* onGUI = managed::StringNew("OnGUI");
    EXPECT_EQ(1 << 3, VE::GUITargetAttribute_GetGUITargetAttrValue(GUIStyleTestType("Marked"), onGUI));
    EXPECT_EQ(-1, VE::GUITargetAttribute_GetGUITargetAttrValue(GUIStyleTestType("Plain"), onGUI));
    EXPECT_EQ(-1, VE::GUITargetAttribute_GetGUITargetAttrValue(GUIStyleTestType("CacheA"), onGUI));
    EXPECT_EQ(-1, VE::GUITargetAttribute_GetGUITargetAttrValue(GUIStyleTestType("Marked"), managed::StringNew("Update")));
    // The engine's call goes through the managed method by name.
    managed::Class* attribute = managed::ClassOf<VE::GUITargetAttribute>();
    // 2 is the number of parameters; the lookup finds the method by name and count.
    managed::Method* method = managed::ClassGetMethodFromName(attribute, "GetGUITargetAttrValue", 2);
    ASSERT_NE(nullptr, method);
    // Both arguments are reference types, so the object pointers go into the array directly,
    // without being boxed or having their addresses taken.
    void* args[] = {GUIStyleTestType("Plain"), onGUI};
    managed::Object* exception = nullptr;
    // The method is static, so no target object is passed. Its int result comes back boxed.
    managed::Object* boxed = managed::RuntimeInvoke(method, nullptr, args, &exception);
    // Checked before unboxing, because after an exception there would be no result to read.
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(-1, *static_cast<int32_t*>(managed::ObjectUnbox(boxed)));
}
