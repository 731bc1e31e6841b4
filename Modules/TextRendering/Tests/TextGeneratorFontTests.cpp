// The text generator on a dynamic DejaVu Sans font: the characters it lays out are requested from
// the font at the sizes and styles of the rich-text tags, and best fit measures real glyphs.
#include <gtest/gtest.h>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"

namespace
{
    class TextGeneratorFontTest : public FontTest
    {
    protected:
        // Widths of every code unit of the text laid out at the font's size without limits.
        std::vector<float> Widths(TextRendering::Font& font, const char* text)
        {
            const UTF16String source(text);
            dynamic_array<UIVertex> output(kMemDynamicArray);
            output.resize_initialized((size_t)source.length * 4 + 4, UIVertex());
            TextGenerationState layout(source, font.GetState(), ColorRGBA32(255, 255, 255, 255), 0, Vector2f(0.0f, 3.4e38f), true, 0, 1.0f,
                                       1.0f, 1.0f, 1.0f, 0, 4, true, false, false, output);
            (void)layout.Prepare();
            uint32_t error = 0;
            EXPECT_TRUE(layout.Layout(error));
            EXPECT_EQ(0u, error);
            const dynamic_array<float>& widths = layout.GetCharacterWidths();
            return std::vector<float>(widths.begin(), widths.end());
        }

        // The laid-out width of one line at a fixed size.
        float LineWidth(TextRendering::Font& font, const char* text, int size)
        {
            NativeTextGenerator generator;
            uint32_t error = 0;
            generator.Populate(UTF16String(text), &font, ColorRGBA32(255, 255, 255, 255), size, 0, false, false, 1.0f, 1.0f, 0, 0, 1, 1, true, 0,
                               Vector2f(0.0f, 0.0f), Vector2f(0.0f, 1.0f), false, false, error);
            return generator.rectExtents.x;
        }
    };
}

TEST_F(TextGeneratorFontTest, TagsRequestTheirSizesAndStylesFromTheFont)
{
    TextRendering::Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    // x, bold x, x at 32 pixels, x.
    const std::vector<float> widths = Widths(*font, "x<b>x</b><size=32>x</size>x");
    ASSERT_EQ(28u, widths.size());
    const float plain = widths[0];
    EXPECT_GT(plain, 0.0f);
    EXPECT_GT(widths[4], plain);                 // bold
    EXPECT_NEAR(2.0f * plain, widths[18], 1.0f); // size 32
    EXPECT_EQ(plain, widths[26]);                // back to the text's own format
    // The font now holds x at 16 regular and bold, and at 32.
    TextRendering::FontState& state = font->GetState();
    EXPECT_TRUE(state.HasCharacterInTexture('x', 16, 0, nullptr, 1.0f));
    EXPECT_TRUE(state.HasCharacterInTexture('x', 16, 1, nullptr, 1.0f));
    EXPECT_TRUE(state.HasCharacterInTexture('x', 32, 0, nullptr, 1.0f));
}

TEST_F(TextGeneratorFontTest, BestFitEndsAtTheLargestSizeWhoseWordFits)
{
    TextRendering::Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    const float at25 = LineWidth(*font, "Hello", 25);
    ASSERT_GT(LineWidth(*font, "Hello", 26), at25);
    NativeTextGenerator generator;
    uint32_t error = 0;
    generator.Populate(UTF16String("Hello"), font, ColorRGBA32(255, 255, 255, 255), 40, 0, false, true, 1.0f, 1.0f, 10, 40, 1, 0, false, 0,
                       Vector2f(at25, 0.0f), Vector2f(0.0f, 1.0f), false, false, error);
    EXPECT_EQ(25, generator.fontSizeUsed);
    EXPECT_EQ(1u, generator.lines.size());
}
