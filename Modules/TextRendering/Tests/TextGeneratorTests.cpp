// The text generator on a static font made in memory (TextRenderingTestSupport): quads, tags,
// colours, materials, wrapping, the height cut, best fit, tabs, the length cut and the bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/Tests/TextGeneratorTestSupport.h"

namespace
{
    using TextRendering::Font;

    struct Settings
    {
        std::string text;
        bool richText = true;
        int fontSize = 0;
        uint32_t style = 0;
        Vector2f extents = Vector2f(1000.0f, 1000.0f);
        int verticalOverflow = 0;   // truncate
        int horizontalOverflow = 0; // wrap
        bool updateBounds = false;
        bool bestFit = false;
        int minSize = 0;
        int maxSize = 0;
        int anchor = 0;
    };

    uint32_t Populate(NativeTextGenerator& generator, Font* font, const Settings& s)
    {
        uint32_t error = 0;
        generator.Populate(UTF16String(s.text.c_str()), font, ColorRGBA32(255, 255, 255, 255), s.fontSize, s.style, s.richText, s.bestFit, 1.0f,
                           1.0f, s.minSize, s.maxSize, s.verticalOverflow, s.horizontalOverflow, s.updateBounds, s.anchor, s.extents,
                           Vector2f(0.0f, 1.0f), false, false, error);
        return error;
    }

    // A layout in the generator's own space (y down), for the tests that look at positions.
    struct Layout
    {
        Layout(Font* font, const std::string& text, Vector2f limits, bool richText = true, int alignment = 0, int tabSize = 4)
            : source(text.c_str())
            , output(kMemDynamicArray)
        {
            output.resize_initialized((size_t)source.length * 4 + 4, UIVertex());
            state = new TextGenerationState(source, font->GetState(), ColorRGBA32(255, 255, 255, 255), 0, limits, richText, 0, 1.0f, 1.0f, 1.0f, 1.0f,
                                            alignment, tabSize, true, false, false, output);
            (void)state->Prepare();
            ok = state->Layout(error);
        }
        ~Layout() { delete state; }
        Layout(const Layout&) = delete;
        Layout& operator=(const Layout&) = delete;

        UTF16String source;
        dynamic_array<UIVertex> output;
        TextGenerationState* state = nullptr;
        uint32_t error = 0;
        bool ok = false;
    };

    const Vector2f kNoLimits(0.0f, 3.4e38f);
}

TEST(TextGenerator, CountsVerticesCharactersAndLinesPerText)
{
    Font* font = MakeTestGridFont();
    struct Case
    {
        const char* text;
        int vertices;
        int characters;
        int lines;
        uint32_t error; // a static font answers a bold request with bit 2
    };
    const Case cases[] = {
        {"Hello", 24, 6, 1, 0},
        {"", 4, 1, 1, 0},
        {"<b>x</b>", 36, 9, 1, 2},            // tag characters are degenerate quads
        {"<b>x", 20, 5, 1, 0},                // unclosed: drawn as text
        {"<b>x</b></quad>", 64, 16, 1, 0},    // a closing quad never balances: no tags at all
        {"ab\ncd", 24, 6, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        NativeTextGenerator generator;
        Settings s;
        s.text = c.text;
        EXPECT_EQ(c.error, Populate(generator, font, s));
        EXPECT_TRUE(generator.hasGenerated);
        EXPECT_EQ(c.vertices, generator.vertexCount);
        EXPECT_EQ((size_t)c.vertices, generator.vertices.size());
        EXPECT_EQ((size_t)c.characters, generator.characters.size());
        EXPECT_EQ((size_t)c.lines, generator.lines.size());
    }
}

TEST(TextGenerator, NoFontAnswersErrorFourAndKeepsTheLastResult)
{
    Font* font = MakeTestGridFont();
    NativeTextGenerator generator;
    Settings s;
    s.text = "Hi";
    (void)Populate(generator, font, s);
    ASSERT_EQ(12, generator.vertexCount);
    EXPECT_EQ(4u, Populate(generator, nullptr, s));
    EXPECT_FALSE(generator.hasGenerated);
    EXPECT_EQ(12, generator.vertexCount);
}

TEST(TextGenerator, TagCharactersTakeNoWidthAndOnlyTheTaggedTextIsBold)
{
    Font* font = MakeTestGridFont();
    Layout tagged(font, "<b>x</b>", kNoLimits);
    const dynamic_array<float>& widths = tagged.state->GetCharacterWidths();
    ASSERT_EQ(9u, widths.size());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(i == 3 ? 6.0f : 0.0f, widths[(size_t)i]) << i;
    // The bold request reaches the font only for x: a static font flags the style it cannot give.
    EXPECT_EQ(2u, tagged.error);
    Layout plain(font, "x<b></b>", kNoLimits);
    EXPECT_EQ(0u, plain.error);
}

TEST(TextGenerator, QuadTagDrawsAnImageQuadFromItsAttributes)
{
    Font* font = MakeTestGridFont();
    Layout layout(font, "a<quad width=2 height=1 x=0.5>b", kNoLimits);
    const dynamic_array<UIVertex>& v = layout.output;
    // The quad sits in the '<' slot after a: size 10 high, twice as wide.
    const UIVertex* quad = &v[4];
    EXPECT_FLOAT_EQ(6.0f, quad[0].position.x);
    EXPECT_FLOAT_EQ(20.0f, quad[1].position.x - quad[0].position.x);
    EXPECT_FLOAT_EQ(10.0f, quad[3].position.y - quad[0].position.y);
    EXPECT_EQ(Vector2f(0.5f, 1.0f), quad[0].uv0);
    EXPECT_EQ(Vector2f(2.5f, 0.0f), quad[2].uv0);
    // The rest of the tag takes no room; b follows the quad.
    const dynamic_array<Vector2f>& cursors = layout.state->GetCursorPositions();
    const int b = 1 + (int)std::string("<quad width=2 height=1 x=0.5>").size();
    EXPECT_FLOAT_EQ(26.0f, cursors[(size_t)b].x);
    EXPECT_EQ(1, layout.state->GetMaterialCount());
    EXPECT_EQ(18u, layout.state->GetIndices(0).size());
}

TEST(TextGenerator, ColourTagsTakeHexNamesAndFallBackToWhite)
{
    Font* font = MakeTestGridFont();
    struct Case
    {
        const char* text;
        ColorRGBA32 color;
    };
    const Case cases[] = {
        {"<color=#F00>a</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=RED>a</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=\"#00ff0080\">a</color>", ColorRGBA32(0, 255, 0, 128)},
        {"<color=nope>a</color>", ColorRGBA32(255, 255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        NativeTextGenerator generator;
        Settings s;
        s.text = c.text;
        (void)Populate(generator, font, s);
        const size_t a = std::string(c.text).find(">a") + 1;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.color, generator.vertices[a * 4 + (size_t)k].color);
    }
}

TEST(TextGenerator, MaterialsOutsideZeroToSevenWarnAndUseMaterialZero)
{
    Font* font = MakeTestGridFont();
    for (const char* text : {"<material=8>a</material>", "<material=-1>a</material>"})
    {
        SCOPED_TRACE(text);
        TextLogCapture log;
        Layout layout(font, text, kNoLimits);
        EXPECT_EQ(1, log.Count("Only 8 materials are allowed per TextMesh."));
        EXPECT_EQ(1, layout.state->GetMaterialCount());
        EXPECT_EQ(6u, layout.state->GetIndices(0).size());
    }
    Layout two(font, "b<material=2>a</material>", kNoLimits);
    EXPECT_EQ(3, two.state->GetMaterialCount());
    EXPECT_EQ(6u, two.state->GetIndices(0).size());
    EXPECT_EQ(0u, two.state->GetIndices(1).size());
    EXPECT_EQ(6u, two.state->GetIndices(2).size());
}

TEST(TextGenerator, WrapsAtSpacesAndBreaksLongWordsBeforeTheOverflowingCharacter)
{
    Font* font = MakeTestGridFont();
    {
        // a b (12) space (22) c would end at 28 > 25: the line breaks before c, and it fits.
        Layout layout(font, "ab cd", Vector2f(25.0f, 3.4e38f));
        EXPECT_TRUE(layout.ok);
        ASSERT_EQ(2u, layout.state->GetLines().size());
        EXPECT_EQ(3, layout.state->GetLines()[1].startCharIdx);
        EXPECT_EQ(Vector2f(0.0f, 12.0f), layout.state->GetCursorPositions()[3]);
    }
    {
        // Five letters take 30; the sixth would end at 36 > 35.
        Layout layout(font, "abcdefghij", Vector2f(35.0f, 3.4e38f));
        EXPECT_FALSE(layout.ok);
        ASSERT_EQ(2u, layout.state->GetLines().size());
        EXPECT_EQ(5, layout.state->GetLines()[1].startCharIdx);
        EXPECT_EQ(Vector2f(0.0f, 12.0f), layout.state->GetCursorPositions()[5]);
        EXPECT_FLOAT_EQ(0.0f, layout.output[20].position.x);
    }
}

TEST(TextGenerator, HeightCutKeepsTheFirstLinePlusOneQuad)
{
    Font* font = MakeTestGridFont();
    // The first line ends 10 down, the second would end 22 down.
    Layout layout(font, "ab\ncd", Vector2f(0.0f, 15.0f));
    EXPECT_FALSE(layout.ok);
    EXPECT_EQ(16, layout.state->GetVertexCount());
    EXPECT_EQ(3u, layout.state->GetCursorPositions().size());
    EXPECT_EQ(1u, layout.state->GetLines().size());
}

TEST(TextGenerator, BestFitSearchesTheLargestSizeThatFits)
{
    Font* font = MakeTestGridFont();
    // One line of size m is m high (ascent 0.8 m, descent 0.2 m): a height of 25 holds size 25 only.
    NativeTextGenerator generator;
    Settings s;
    s.text = "a";
    s.fontSize = 40;
    s.bestFit = true;
    s.minSize = 10;
    s.maxSize = 40;
    s.extents = Vector2f(100.0f, 25.0f);
    s.horizontalOverflow = 1;
    (void)Populate(generator, font, s);
    EXPECT_EQ(25, generator.fontSizeUsed);
    // Both overflows on: no search.
    s.verticalOverflow = 1;
    (void)Populate(generator, font, s);
    EXPECT_EQ(40, generator.fontSizeUsed);
}

TEST(TextGenerator, TabsStopAtMultiplesOfFourSpaces)
{
    Font* font = MakeTestGridFont();
    // The space advances 10: tab stops every 40.
    Layout layout(font, "\t\tx\ta", kNoLimits);
    EXPECT_FLOAT_EQ(40.0f, layout.state->GetTabWidth());
    const dynamic_array<Vector2f>& cursors = layout.state->GetCursorPositions();
    EXPECT_FLOAT_EQ(40.0f, cursors[1].x);
    EXPECT_FLOAT_EQ(80.0f, cursors[2].x);
    EXPECT_FLOAT_EQ(120.0f, cursors[4].x);  // from 86 to the next stop
}

TEST(TextGenerator, TooLongTextIsCutWithOneMessage)
{
    Font* font = MakeTestGridFont();
    TextLogCapture log;
    NativeTextGenerator generator;
    Settings s;
    s.text = std::string(20000, 'a');
    s.horizontalOverflow = 1;
    (void)Populate(generator, font, s);
    EXPECT_EQ(1, log.Count("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(16383u, generator.characters.size());
    EXPECT_EQ(65532, generator.vertexCount);
}

TEST(TextGenerator, OverflowWithUpdateBoundsReportsTheTextHeight)
{
    Font* font = MakeTestGridFont();
    NativeTextGenerator generator;
    Settings s;
    s.text = "a\nb";
    s.extents = Vector2f(100.0f, 100.0f);
    s.verticalOverflow = 1;
    s.horizontalOverflow = 1;
    s.updateBounds = true;
    (void)Populate(generator, font, s);
    // Line one spans 0..10, line two's baseline is 12 lower: 22 in all; 'a' and 'b' are 6 wide.
    EXPECT_FLOAT_EQ(22.0f, generator.rectExtents.y);
    EXPECT_FLOAT_EQ(6.0f, generator.rectExtents.x);
    s.updateBounds = false;
    (void)Populate(generator, font, s);
    EXPECT_FLOAT_EQ(100.0001f, generator.rectExtents.y);
}

TEST(TextGenerator, AnchorsPlaceTheTextInTheExtentsWithYUp)
{
    Font* font = MakeTestGridFont();
    struct Case
    {
        int anchor;
        Vector2f firstCursor; // cursor of the first character, y up, pivot (0, 1)
    };
    // "ab" is 12 wide and 10 high in extents 100 × 50; the pivot's top left is the origin.
    const Case cases[] = {
        {0, Vector2f(0.0f, 0.0f)},
        {4, Vector2f(44.0f, -20.0f)},
        {8, Vector2f(88.0f, -40.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        NativeTextGenerator generator;
        Settings s;
        s.text = "ab";
        s.anchor = c.anchor;
        s.extents = Vector2f(100.0f, 50.0f);
        (void)Populate(generator, font, s);
        EXPECT_EQ(c.firstCursor, generator.characters[0].cursorPos);
        EXPECT_FLOAT_EQ(6.0f, generator.characters[0].charWidth);
        EXPECT_FLOAT_EQ(c.firstCursor.y, generator.lines[0].topY);
    }
}

TEST(TextGenerator, DegenerateSettingsGiveNoEndlessOrHugeGeometry)
{
    Font* font = MakeTestGridFont();
    {
        // Without tab stops a tab does not move the pen.
        Layout layout(font, "\tx", kNoLimits, true, 0, 0);
        EXPECT_FLOAT_EQ(0.0f, layout.state->GetCursorPositions()[1].x);
    }
    {
        // A quad of no height has no width either.
        Layout layout(font, "<quad width=2 height=0>x", kNoLimits);
        EXPECT_FLOAT_EQ(0.0f, layout.output[1].position.x - layout.output[0].position.x);
        EXPECT_FLOAT_EQ(0.0f, layout.state->GetCursorPositions()[23].x);
    }
    {
        // Not even the first line fits: one quad is kept and the bounds are empty, not endless.
        NativeTextGenerator generator;
        Settings s;
        s.text = "ab";
        s.extents = Vector2f(100.0f, 5.0f);
        (void)Populate(generator, font, s);
        EXPECT_EQ(4, generator.vertexCount);
        EXPECT_EQ(0u, generator.characters.size());
        for (const UIVertex& v : generator.vertices)
            EXPECT_LT(std::fabs(v.position.y), 100.0f);
    }
}
