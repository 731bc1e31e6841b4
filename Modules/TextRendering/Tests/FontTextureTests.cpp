// The dynamic font texture on the DejaVu file: where glyphs are packed and what the texture then
// holds (read from a device that keeps its uploads), rotated wide glyphs, tiles, resets, growth and
// its limit, the character request with its sizes, styles and control codes, the rebuilt
// notification and the refresh of text.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/TextRendering/FontEngine.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

using namespace TextRendering;

namespace
{
    std::vector<uint16_t> Utf16(const std::string& text) { return std::vector<uint16_t>(text.begin(), text.end()); }

    bool Request(Font& font, const std::string& text, int32_t size, uint32_t style = 0, const std::vector<FontFormatChange>& changes = {})
    {
        const std::vector<uint16_t> characters = Utf16(text);
        return EnsureCharactersInTexture(font.GetState(), characters.data(), characters.size(), size, style,
                                         changes.empty() ? nullptr : changes.data(), changes.size(), 1.0f);
    }

    const CharacterInfo* Find(Font& font, uint32_t code, int32_t size, uint32_t style = 0)
    {
        const FontState& state = font.GetState();
        return state.FindCharacter(state.MakeKey(code, size, style, nullptr, 1.0f));
    }

    // Every tile is taken: the next glyph does not fit.
    void FillEveryTile(FontState& state)
    {
        state.tileIndex = (state.textureWidth / state.tileSize) * (state.textureHeight / state.tileSize) - 1;
        state.usedRects.assign(1, PackerRect{0, 0, state.tileSize, state.tileSize});
    }

    int s_Rebuilt = 0;
    void CountRebuilt(Font&) { ++s_Rebuilt; }

    class FontTextureTest : public FontTest
    {
    protected:
        void SetUp() override
        {
            FontTest::SetUp();
            s_Rebuilt = 0;
            RegisterFontTextureRebuiltCallback(&CountRebuilt);
        }
        void TearDown() override
        {
            UnregisterFontTextureRebuiltCallback(&CountRebuilt);
            FontTest::TearDown();
        }
        // The glyph as FreeType renders it, rows of its width.
        static std::vector<uint8_t> FreeTypeBitmap(Font& font, uint32_t code, int32_t size, int32_t& width, int32_t& rows)
        {
            int32_t pitch = 0;
            Rectf vert;
            float advance = 0.0f;
            const uint8_t* bits = RasterizeGlyph(font.GetState(), width, rows, pitch, vert, advance, code, size, 1.0f, 0);
            std::vector<uint8_t> pixels;
            for (int32_t y = 0; bits != nullptr && y < rows; ++y)
                pixels.insert(pixels.end(), bits + size_t(y) * size_t(pitch), bits + size_t(y) * size_t(pitch) + size_t(width));
            return pixels;
        }
    };
}

TEST_F(FontTextureTest, TheFirstGlyphIsPackedAtThePaddingOfTheFirstTileAndHoldsFreeTypesBitmap)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    FontState& state = font->GetState();
    EXPECT_EQ(256, state.textureWidth);
    EXPECT_EQ(256, state.textureHeight);
    EXPECT_EQ(128, state.tileSize) << "the next power of two at or above 8 x 16";
    ASSERT_TRUE(Request(*font, "B", 16));

    int32_t width = 0, rows = 0;
    const std::vector<uint8_t> expected = FreeTypeBitmap(*font, 'B', 16, width, rows);
    ASSERT_GT(width, 0);
    ASSERT_LE(width, rows) << "stored upright";
    const int p = state.m_CharacterPadding;
    ASSERT_EQ(1u, state.usedRects.size());
    const PackerRect rect = state.usedRects[0];
    EXPECT_EQ(0, rect.x);
    EXPECT_EQ(0, rect.y);
    EXPECT_EQ(width + 2 * p, rect.width);
    EXPECT_EQ(rows + 2 * p, rect.height);
    std::vector<PackerPoint> points(state.freePoints.begin(), state.freePoints.end());
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ(std::min(rect.width, rect.height), std::min(points[0].x + points[0].y, points[1].x + points[1].y));
    EXPECT_TRUE((points[0].x == 0 && points[0].y == rect.height && points[1].x == rect.width && points[1].y == 0) ||
                (points[0].x == rect.width && points[0].y == 0 && points[1].x == 0 && points[1].y == rect.height));

    // The glyph's texels at (p, p), each row of FreeType's bitmap in turn; the padding stays clear.
    std::vector<uint8_t> texels;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            texels.push_back(uint8_t(TexturePixel(*font, p + x, p + y)));
    EXPECT_EQ(expected, texels);
    for (int x = 0; x < width + 2 * p; ++x)
        EXPECT_EQ(0, TexturePixel(*font, x, 0));
    EXPECT_EQ(0, device.subUploadsWithOtherFormat) << "Alpha8 uploads pass graphics format 58";

    const CharacterInfo* info = Find(*font, 'B', 16);
    ASSERT_NE(nullptr, info);
    EXPECT_FALSE(info->flipped);
    EXPECT_FLOAT_EQ(0.0f, info->uv.x);
    EXPECT_FLOAT_EQ(float(rows + 2 * p) / 256.0f, info->uv.y);
    EXPECT_FLOAT_EQ(float(width + 2 * p) / 256.0f, info->uv.width);
    EXPECT_FLOAT_EQ(-float(rows + 2 * p) / 256.0f, info->uv.height);
    EXPECT_EQ(16, info->size);
    EXPECT_EQ(info->advance, std::floor(info->advance)) << "advances are whole pixels";
}

TEST_F(FontTextureTest, AWideGlyphIsStoredRotated)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 32);
    int32_t width = 0, rows = 0;
    const std::vector<uint8_t> source = FreeTypeBitmap(*font, 0x2014, 32, width, rows);  // em dash
    ASSERT_GT(width, rows);
    const uint16_t dash = 0x2014;
    ASSERT_TRUE(EnsureCharactersInTexture(font->GetState(), &dash, 1, 32, 0, nullptr, 0, 1.0f));
    const CharacterInfo* info = Find(*font, dash, 32);
    ASSERT_NE(nullptr, info);
    EXPECT_TRUE(info->flipped);
    const FontState& state = font->GetState();
    const PackerRect rect = state.usedRects.back();
    const int p = state.m_CharacterPadding;
    EXPECT_EQ(rows + 2 * p, rect.width) << "stored as wide as the glyph is high";
    EXPECT_EQ(width + 2 * p, rect.height);
    // Stored pixel (x', y') is source pixel (width - 1 - y', rows - 1 - x').
    const int originX = int(info->uv.x * 256.0f + 0.5f) + p;
    const int originY = int((info->uv.y + info->uv.height) * 256.0f + 0.5f) + p;
    int mismatches = 0;
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < rows; ++x)
            if (TexturePixel(*font, originX + x, originY + y) != source[size_t(rows - 1 - x) * size_t(width) + size_t(width - 1 - y)])
                ++mismatches;
    EXPECT_EQ(0, mismatches);
}

TEST_F(FontTextureTest, ControlCodesAreNeverRasterisedAndEachSizeAndStyleIsItsOwnGlyph)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    FontState& state = font->GetState();
    ASSERT_TRUE(Request(*font, "\n\tA\r", 12));
    EXPECT_EQ(1u, state.m_CharacterRects.size());
    ASSERT_TRUE(Request(*font, "A", 24));
    ASSERT_TRUE(Request(*font, "A", 24, 1));
    ASSERT_TRUE(Request(*font, "A", 0));
    ASSERT_TRUE(Request(*font, ".", 600));
    EXPECT_EQ(5u, state.m_CharacterRects.size());
    EXPECT_NE(nullptr, Find(*font, 'A', 12));
    EXPECT_NE(nullptr, Find(*font, 'A', 24));
    EXPECT_NE(nullptr, Find(*font, 'A', 24, 1));
    EXPECT_NE(nullptr, Find(*font, 'A', 16)) << "size 0 is the font size";
    const CharacterInfo* capped = Find(*font, '.', 500);
    ASSERT_NE(nullptr, capped);
    EXPECT_EQ(500, capped->size);
    EXPECT_EQ(capped, Find(*font, '.', 600));
    // Asking again adds nothing.
    ASSERT_TRUE(Request(*font, "A\nA", 12));
    EXPECT_EQ(5u, state.m_CharacterRects.size());
    EXPECT_EQ(0, s_Rebuilt);
}

TEST_F(FontTextureTest, RichTextChangesRequestTheirSizesAndStyles)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    // "a<b>b<size=30>c</size>d</b>e<quad size=40>f": tags at 1 (3), 5 (9), 15 (7), 23 (4), and
    // the quad at 28 (14) with its implied closing record.
    const std::string text = "a<b>b<size=30>c</size>d</b>e<quad size=40>f";
    std::vector<FontFormatChange> changes = {
        {1, 3, kFontFormatBold, 0},
        {5, 9, kFontFormatSize, 30},
        {15, 7, kFontFormatClosing | kFontFormatSize, 0},
        {23, 4, kFontFormatClosing | kFontFormatBold, 0},
        {28, 14, kFontFormatQuad | kFontFormatSize, 40},
        {28, 0, kFontFormatClosing | kFontFormatQuad, 0},
    };
    ASSERT_TRUE(Request(*font, text, 20, 0, changes));
    EXPECT_NE(nullptr, Find(*font, 'a', 20));
    EXPECT_NE(nullptr, Find(*font, 'b', 20, 1));
    EXPECT_NE(nullptr, Find(*font, 'c', 30, 1));
    EXPECT_NE(nullptr, Find(*font, 'd', 20, 1));
    EXPECT_NE(nullptr, Find(*font, 'e', 20));
    EXPECT_NE(nullptr, Find(*font, 'f', 20)) << "a quad changes no glyph's format";
    EXPECT_EQ(nullptr, Find(*font, '<', 20)) << "the tags' characters are skipped";
    EXPECT_EQ(6u, font->GetState().m_CharacterRects.size());
}

TEST_F(FontTextureTest, AFullTextureIsResetAtItsSizeAndGrowsOnlyWhenTheRequestNeedsIt)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    FontState& state = font->GetState();
    ASSERT_TRUE(Request(*font, "abcdefghij", 16));
    // Those were used in an earlier frame.
    for (CharacterInfo& info : state.characterCache)
        info.lastUsedFrame = -5;
    FillEveryTile(state);
    // One failure: the estimate says the texture holds this frame's characters, so it is cleared
    // at the same size and refilled.
    ASSERT_TRUE(Request(*font, "Q", 16));
    EXPECT_EQ(256, state.textureWidth);
    EXPECT_EQ(256, state.textureHeight);
    EXPECT_NE(nullptr, Find(*font, 'Q', 16));
    EXPECT_EQ(nullptr, Find(*font, 'a', 16)) << "not used this frame: made again when asked for";
    EXPECT_EQ(1u, state.m_CharacterRects.size());
    EXPECT_EQ(1, s_Rebuilt);

    // Growth from a square doubles the height first; the tile grows with the glyph.
    const struct
    {
        int width, height, tile;
    } steps[] = {{256, 512, 128}, {512, 512, 128}, {512, 1024, 256}};
    state.textureWidth = 256;
    state.textureHeight = 256;
    state.tileSize = 128;
    const int glyphs[] = {16, 16, 64};  // the tile: the next power of two at or above 4 x the glyph
    for (size_t i = 0; i < 3; ++i)
    {
        GrowDynamicFontTexture(state, glyphs[i]);
        EXPECT_EQ(steps[i].width, state.textureWidth);
        EXPECT_EQ(steps[i].height, state.textureHeight);
        EXPECT_EQ(steps[i].tile, state.tileSize);
    }
}

TEST_F(FontTextureTest, AGlyphNoTileHoldsClearsTheTextureAtItsSizeThenGrowsItsHeightThenItsWidth)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    FontState& state = font->GetState();
    ASSERT_EQ(128, state.tileSize);
    device.fullUploads.clear();
    // "W" at 300 pixels does not fit a tile of 256 even stored rotated. The first failure clears the
    // texture at its size (the estimate says it is large enough), the second doubles the height, the
    // third the width; each reset uploads the texture at its new size.
    ASSERT_TRUE(Request(*font, "W", 300));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{256, 256}, {256, 512}, {512, 512}}), device.fullUploads);
    EXPECT_EQ(512, state.tileSize);
    EXPECT_NE(nullptr, Find(*font, 'W', 300));
    EXPECT_EQ(1, s_Rebuilt) << "one notification for the request";
}

TEST_F(FontTextureTest, ARequestThatNeedsMoreRoomGrowsTheTextureAndKeepsEveryCharacter)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    FontState& state = font->GetState();
    std::string text;
    for (char c = '!'; c <= '~'; ++c)
        text += c;
    ASSERT_TRUE(Request(*font, text, 48));
    EXPECT_GT(state.textureWidth * state.textureHeight, 256 * 256);
    for (char c : text)
    {
        const CharacterInfo* info = Find(*font, uint8_t(c), 48);
        ASSERT_NE(nullptr, info) << c;
        EXPECT_GE(info->uv.x, 0.0f);
        EXPECT_LE(info->uv.x + info->uv.width, 1.0f);
        EXPECT_LE(info->uv.y, 1.0f);
        EXPECT_GE(info->uv.y + info->uv.height, 0.0f);
    }
    EXPECT_EQ(1, s_Rebuilt);
    Texture2D* texture = GetFontTexture2D(state);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(state.textureWidth, texture->GetDataWidth());
    EXPECT_EQ(state.textureHeight, texture->GetDataHeight());
}

TEST_F(FontTextureTest, AtTheMaximumSideTheFailureNamesTheFontOnceAndOldCharactersStayUsable)
{
    const struct
    {
        int deviceMaximum;
        int side;  // the largest texture a font takes: the device's maximum, at most 4096
    } cases[] = {{8192, 4096}, {256, 256}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deviceMaximum);
        GetGraphicsCaps().maxTextureSize = c.deviceMaximum;
        Font* font = NewDynamicFont(DejaVuSansPath(), 16);
        font->SetName("Full");
        FontState& state = font->GetState();
        state.textureWidth = c.side;
        state.textureHeight = c.side;
        ASSERT_TRUE(ResetDynamicFontTexture(state));
        ASSERT_TRUE(Request(*font, "A", 16));
        const CharacterInfo before = *Find(*font, 'A', 16);
        // A large character in use this frame: the estimate needs more than the largest texture.
        CharacterInfo large;
        large.index = 'x';
        large.size = 500;
        state.characterCache.insert(std::upper_bound(state.characterCache.begin(), state.characterCache.end(), large, CharacterInfoKeyLess()),
                                    large);
        FillEveryTile(state);
        FontLogRecorder log;
        EXPECT_FALSE(Request(*font, "Q", 16));
        EXPECT_EQ(1u, log.Count("Failed to update dynamic font (Full) texture; all the needed characters do not fit onto a single "
                                "texture (max size " + std::to_string(c.side) + "). Try using less text or a smaller font size."))
            << log.Text();
        EXPECT_EQ(c.side, state.textureWidth);
        EXPECT_EQ(c.side, state.textureHeight);
        const CharacterInfo* after = Find(*font, 'A', 16);
        ASSERT_NE(nullptr, after) << "the characters already there stay usable";
        EXPECT_EQ(before.uv, after->uv);
        EXPECT_EQ(nullptr, Find(*font, 'Q', 16));
    }
}

TEST_F(FontTextureTest, ANestedResetRaisesTheRebuiltNotificationOnceAfterCachesAreClearedBeforeMeshes)
{
    static Font* s_Font = nullptr;
    static std::string s_Order;
    static int s_Depth = 0;
    s_Order.clear();
    s_Depth = 0;
    Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    s_Font = font;
    TextRefreshCallback regenerate = [] {
        s_Order += "mesh ";
        if (s_Depth++ == 0)
        {
            // A text mesh made again asks for a character that does not fit either.
            FillEveryTile(s_Font->GetState());
            ASSERT_TRUE(Request(*s_Font, "N", 16));
        }
    };
    TextRefreshCallback clear = [] { s_Order += "clear "; };
    RegisterTextRefreshCallback(kTextRefreshRegenerateMeshes, regenerate);
    RegisterTextRefreshCallback(kTextRefreshClearCaches, clear);
    RegisterTextRefreshCallback(kTextRefreshClearCaches, clear);

    FillEveryTile(font->GetState());
    ASSERT_TRUE(Request(*font, "M", 16));
    EXPECT_EQ(1, s_Rebuilt) << "from the outermost request only";
    EXPECT_EQ("clear mesh clear mesh ", s_Order);
    EXPECT_EQ(0, font->GetState().rebuildDepth);
    EXPECT_NE(nullptr, Find(*font, 'N', 16));

    UnregisterTextRefreshCallback(kTextRefreshRegenerateMeshes, regenerate);
    UnregisterTextRefreshCallback(kTextRefreshClearCaches, clear);
    s_Order.clear();
    RefreshAllTextMeshes();
    EXPECT_EQ("", s_Order);
}

TEST_F(FontTextureTest, CharacterIndexAtWidthAndFontsWithoutATexture)
{
    Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    const std::vector<uint16_t> text = Utf16("AVA");
    ASSERT_EQ(3, GetCharacterIndexAtWidth(font->GetState(), text.data(), text.size(), 0, 0, 1000.0f));
    const float first = font->GetState().GetCharacterAdvance('A', 0, 0, nullptr, 1.0f);
    ASSERT_GT(first, 0.0f);
    EXPECT_EQ(1, GetCharacterIndexAtWidth(font->GetState(), text.data(), text.size(), 0, 0, first + 1.0f));
    EXPECT_EQ(0, GetCharacterIndexAtWidth(font->GetState(), text.data(), text.size(), 0, 0, 0.0f));
    EXPECT_EQ(0, GetCharacterIndexAtWidth(font->GetState(), text.data(), 0, 0, 0, 10.0f));
    const uint16_t unknown[] = {'A', 0xFFFF};  // no face has it: packed empty, advance 0
    EXPECT_EQ(-1, GetCharacterIndexAtWidth(font->GetState(), unknown, 2, 0, 0, 1000.0f));

    // A static font asks nothing; a dynamic font without a texture cannot take characters.
    Font* staticFont = NewStaticFont(16);
    EXPECT_TRUE(Request(*staticFont, "abc", 16));
    Font* bare = CreateObjectOfType<Font>();
    bare->Reset();
    m_Objects.push_back(bare);
    bare->GetState().m_ConvertCase = -2;
    EXPECT_FALSE(Request(*bare, "abc", 16));
    EXPECT_FALSE(ResetDynamicFontTexture(bare->GetState()));
}

TEST_F(FontTextureTest, AGlyphRectangleOutsideTheTextureIsNotUploadedToTheDevice)
{
    // The packer's sizes claim twice the texture's height, or twice its width, and the next glyph's
    // tile lies in the half the texture does not have (below it, or beside it with its rows inside):
    // as on the CPU path, nothing is written there.
    for (const bool wider : {false, true})
    {
        Font* font = NewDynamicFont(DejaVuSansPath(), 16);
        ASSERT_TRUE(Request(*font, "A", 16));
        FontState& state = font->GetState();
        Texture2D* texture = GetFontTexture2D(state);
        ASSERT_NE(nullptr, texture);
        ASSERT_EQ(state.textureHeight, texture->GetDataHeight());
        ASSERT_EQ(state.textureWidth, texture->GetDataWidth());
        ASSERT_GT(state.tileSize, 0);
        const int before = device.subUploads;
        if (wider)
        {
            // The first tile of the first row's missing half.
            state.textureWidth *= 2;
            state.tileIndex = texture->GetDataWidth() / state.tileSize;
        }
        else
        {
            state.textureHeight *= 2;
            state.tileIndex = (state.textureWidth / state.tileSize) * (texture->GetDataHeight() / state.tileSize);
        }
        ResetTexturePacker(state);
        ASSERT_TRUE(Request(*font, "B", 16));
        EXPECT_EQ(before, device.subUploads) << (wider ? "beside the texture" : "below the texture");
        ASSERT_NE(nullptr, Find(*font, 'B', 16));
    }
}

TEST_F(FontTextureTest, DevicesThatUpdateThroughTheImageGetTheGlyphInTheTexturesImage)
{
    GetGraphicsCaps().updatesTexturesThroughCPUImage = true;
    Font* font = NewDynamicFont(DejaVuSansPath(), 16);
    const int before = device.subUploads;
    ASSERT_TRUE(Request(*font, "B", 16));
    EXPECT_EQ(before, device.subUploads);
    Texture2D* texture = GetFontTexture2D(font->GetState());
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(texture->IsReadable());
    int32_t width = 0, rows = 0;
    const std::vector<uint8_t> expected = FreeTypeBitmap(*font, 'B', 16, width, rows);
    const int p = font->GetState().m_CharacterPadding;
    ImageReference image;
    ASSERT_TRUE(texture->GetWritableImageReference(image, 0, 0));
    std::vector<uint8_t> texels;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            texels.push_back(image.GetRowPtr(p + y)[p + x]);
    EXPECT_EQ(expected, texels);
    // And the applied image reached the device.
    EXPECT_EQ(expected[size_t(rows / 2) * size_t(width) + size_t(width / 2)], TexturePixel(*font, p + width / 2, p + rows / 2));
}
