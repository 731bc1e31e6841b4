// The rectangle packing tree and the texture atlas packer: splits, edge padding, alignment and
// shrinking of the tree; the packer's atlas sizes and formats, shared and null entries, the copies of
// plain, decoded and block-compressed pixels and the finishing of the atlas.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/PackingTree.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TexturePacking.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"

namespace
{
    // Size and edges are set after the reset because the reset clears the edge flags. The root
    // touches all four sides of the atlas, and its nodes inherit from these flags whether they may
    // drop padding.
    void ResetRoot(PackingTreeNode& root, float width, float height)
    {
        PackingTree::Reset(root);
        root.width = width;
        root.height = height;
        root.borderFlags = kPackingBorderAll;
    }

    // A node's rectangle as the tree holds it, padding and alignment included, so it can be larger
    // than the rectangle asked for.
    struct Placed
    {
        float x, y, width, height;
    };
    Placed Of(const PackingTreeNode* node) { return {node->x, node->y, node->width, node->height}; }
    void ExpectPlaced(const Placed& expected, const PackingTreeNode* node)
    {
        // A null node ends only this helper; the failure is recorded and the calling test goes on.
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(expected.x, node->x);
        EXPECT_EQ(expected.y, node->y);
        EXPECT_EQ(expected.width, node->width);
        EXPECT_EQ(expected.height, node->height);
        EXPECT_EQ(1, node->used);
    }
}

TEST(PackingTreeTest, InsertsSplitAndPlaceRectanglesAsTheirPaddingEdgesAndAlignmentAsk)
{
    struct Case
    {
        const char* name;
        float rootWidth, rootHeight;
        float width, height;
        bool align;
        float padding;
        Placed expected;
    };
    // With padding 2, a side of 10 takes 12. The 64 wide rectangle would need 66, but its node
    // reaches the right edge and the padding is left out, while its height still takes 12. With
    // alignment, 10 + 1 = 11 goes up to 12 and 14 + 1 = 15 to 16. In the last case 3 and 2 units
    // would be left over, too little for another aligned node, so the whole 16 x 16 is used.
    const Case cases[] = {
        {"exact size fills the root", 64, 64, 64, 64, false, 0, {0, 0, 64, 64}},
        {"padded 10 x 10 splits at 12 twice", 64, 64, 10, 10, false, 2, {0, 0, 12, 12}},
        {"the right and top edges drop the padding", 64, 64, 64, 10, false, 2, {0, 0, 64, 12}},
        {"aligned splits land on multiples of 4", 64, 16, 10, 14, true, 1, {0, 0, 12, 16}},
        {"aligned leftovers below 4 fill the node", 16, 16, 13, 14, true, 0, {0, 0, 16, 16}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PackingTreeNode root;
        ResetRoot(root, c.rootWidth, c.rootHeight);
        // Insert takes the size by reference and may change it, so each case passes copies.
        // Without shrinking they must come back as they were, with no padding added.
        float w = c.width, h = c.height;
        ExpectPlaced(c.expected, PackingTree::Insert(root, w, h, c.align, false, c.padding, c.padding));
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
    }
}

TEST(PackingTreeTest, ASplitGivesTheFirstChildTheRectangleAndTheSecondTheRestWithTheirEdges)
{
    PackingTreeNode root;
    ResetRoot(root, 64, 64);
    float w = 10, h = 10;
    ASSERT_NE(nullptr, PackingTree::Insert(root, w, h, false, false, 2, 2));
    // Equal leftovers split horizontally first, at y = 12.
    ASSERT_FALSE(root.IsLeaf());
    // Both leftovers are 64 - 12 = 52, which is the tie that the horizontal cut wins.
    EXPECT_EQ(12, root.first->height);
    EXPECT_EQ(12, root.second->y);
    EXPECT_EQ(52, root.second->height);
    // Each child loses the flag of the side where the cut was made and keeps the others, so a flag
    // is set only where a node really touches the edge of the atlas.
    EXPECT_EQ(kPackingBorderLeft | kPackingBorderRight | kPackingBorderBottom, root.first->borderFlags);
    EXPECT_EQ(kPackingBorderLeft | kPackingBorderRight | kPackingBorderTop, root.second->borderFlags);
    // Then vertically at x = 12 inside the strip.
    const PackingTreeNode& strip = *root.first;
    EXPECT_EQ(kPackingBorderLeft | kPackingBorderBottom, strip.first->borderFlags);
    EXPECT_EQ(kPackingBorderRight | kPackingBorderBottom, strip.second->borderFlags);
    EXPECT_EQ(12, strip.second->x);
    EXPECT_EQ(52, strip.second->width);

    // strip refers to a node below the root, so it must not be read once the reset has made the
    // root a leaf.
    PackingTree::Reset(root);
    EXPECT_TRUE(root.IsLeaf());
    EXPECT_EQ(0u, root.borderFlags);
    EXPECT_EQ(0, root.used);
}

TEST(PackingTreeTest, LaterInsertionsTakeTheRemainingSpaceUntilNoneIsLeft)
{
    PackingTreeNode root;
    // The space is exactly two 10 x 10 rectangles without padding, so the third insertion has
    // nowhere to go.
    ResetRoot(root, 20, 10);
    std::vector<Placed> placed;
    for (int i = 0; i < 2; ++i)
    {
        float w = 10, h = 10;
        const PackingTreeNode* node = PackingTree::Insert(root, w, h, false, false, 0, 0);
        ASSERT_NE(nullptr, node);
        placed.push_back(Of(node));
    }
    EXPECT_EQ(0, placed[0].x);
    EXPECT_EQ(10, placed[1].x);
    float w = 10, h = 10;
    EXPECT_EQ(nullptr, PackingTree::Insert(root, w, h, false, false, 0, 0));
    // Even the smallest request is refused, which shows that both nodes count as used and not
    // merely as too small.
    w = 1;
    h = 1;
    EXPECT_EQ(nullptr, PackingTree::Insert(root, w, h, false, false, 0, 0));

    // Padding is dropped only on the atlas's right edge: an inner node refuses a rectangle that fits
    // it only without padding.
    ResetRoot(root, 16, 32);
    // Without the right edge flag 15 + 4 = 19 has to fit in 16 and is refused. With the flag, in
    // the second try, the width takes the full 16 and the height 10 + 4 = 14.
    root.borderFlags = kPackingBorderAll & ~kPackingBorderRight;
    w = 15;
    h = 10;
    EXPECT_EQ(nullptr, PackingTree::Insert(root, w, h, false, false, 4, 4));
    ResetRoot(root, 16, 32);
    ExpectPlaced({0, 0, 16, 14}, PackingTree::Insert(root, w, h, false, false, 4, 4));
}

TEST(PackingTreeTest, ShrinkToFitScalesARectangleDownToANodeSpanningTheAtlas)
{
    PackingTreeNode root;
    ResetRoot(root, 64, 64);
    float w = 128, h = 32;
    // 128 x 32 is twice as wide as the root, so both sides are halved to 64 x 16, which keeps the
    // proportions. The new size is written back to w and h, and the caller learns from them how
    // far to scale its pixels.
    const PackingTreeNode* node = PackingTree::Insert(root, w, h, false, true, 0, 0);
    ExpectPlaced({0, 0, 64, 16}, node);
    EXPECT_EQ(64, w);
    EXPECT_EQ(16, h);

    ResetRoot(root, 64, 64);
    w = 128;
    h = 32;
    // Without shrinking, the same rectangle is refused and the size stays untouched.
    EXPECT_EQ(nullptr, PackingTree::Insert(root, w, h, false, false, 0, 0));
    EXPECT_EQ(128, w);
}

namespace
{
    class TexturePackingTest : public TextureTest
    {
    protected:
        // Sets all bytes of the first image, mip levels included, to one value. For compressed
        // formats the value therefore fills the blocks, not the pixels.
        Texture2D* NewFilled(int width, int height, int format, bool mips, uint8_t value)
        {
            Texture2D* texture = NewTexture();
            EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? Texture2D::kMipmapMask : 0u));
            SharedTextureData* data = texture->GetImageData();
            std::memset(data->GetData(), value, size_t(data->GetImageSize()));
            return texture;
        }
        Texture2D* NewColor(int width, int height, const uint8_t (&rgba)[4], bool mips = false)
        {
            Texture2D* texture = NewFilled(width, height, kTexFormatRGBA32, mips, 0);
            SharedTextureData* data = texture->GetImageData();
            // Runs over the whole image, so all mip levels get the same colour. The bound keeps
            // the last 4-byte write inside the data.
            for (uint64_t i = 0; i + 4 <= data->GetImageSize(); i += 4)
                std::memcpy(data->GetData() + i, rgba, 4);
            return texture;
        }
        // Works only for formats with 4 bytes per pixel. The row length is that of the level,
        // never below 1; coordinates are not checked against it.
        static const uint8_t* PixelAt(Texture2D& texture, int level, int x, int y)
        {
            SharedTextureData* data = texture.GetImageData();
            const int width = std::max(1, texture.GetDataWidth() >> level);
            return data->GetData() + data->GetMipOffset(level) + (size_t(y) * size_t(width) + size_t(x)) * 4;
        }
        // Packed rectangles are fractions of the atlas. Adding 0.5 before the cast rounds to the
        // nearest pixel, so a product such as 15.9999 still gives 16.
        static int PixelX(const PackedTextureRect& rect, Texture2D& atlas) { return int(rect.x * float(atlas.GetDataWidth()) + 0.5f); }
        static int PixelY(const PackedTextureRect& rect, Texture2D& atlas) { return int(rect.y * float(atlas.GetDataHeight()) + 0.5f); }
    };
}

TEST_F(TexturePackingTest, RepeatedTexturesArePackedOnceAndNullEntriesGetAnEmptyRectangle)
{
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    Texture2D* a = NewColor(16, 16, red);
    Texture2D* b = NewColor(16, 16, blue);
    Texture2D* atlas = NewTexture();
    // The first texture appears twice with a null and another texture between, so results must be
    // matched to entries by position and not by packing order.
    Texture2D* entries[] = {a, nullptr, b, a};
    PackedTextureRect rects[4];
    ASSERT_TRUE(PackTextures(*atlas, 4, entries, rects, 0, 2048, true, false));
    // Only two textures count towards the area: 2 * 256 = 512, whose root of about 22.6 goes up to
    // a width of 32, and 512 / 32 gives the height 16.
    EXPECT_EQ(32, atlas->GetDataWidth());
    EXPECT_EQ(16, atlas->GetDataHeight());
    EXPECT_EQ(0, rects[1].x + rects[1].y + rects[1].width + rects[1].height);
    EXPECT_EQ(rects[0].x, rects[3].x);
    EXPECT_EQ(rects[0].y, rects[3].y);
    EXPECT_FLOAT_EQ(0.5f, rects[0].width);
    EXPECT_FLOAT_EQ(1.0f, rects[0].height);
    EXPECT_NE(rects[0].x, rects[2].x);
    // A negative padding packs as none: the rectangles neither overlap nor leave the atlas.
    PackedTextureRect negative[4];
    ASSERT_TRUE(PackTextures(*NewTexture(), 4, entries, negative, -6, 2048, false, false));
    for (int i = 0; i < 4; ++i)
    {
        // The null entry takes part too: its x and width must be 0 in both results.
        EXPECT_EQ(rects[i].x, negative[i].x);
        EXPECT_EQ(rects[i].width, negative[i].width);
    }
    EXPECT_EQ(0, std::memcmp(red, PixelAt(*atlas, 0, PixelX(rects[0], *atlas) + 3, 5), 4));
    EXPECT_EQ(0, std::memcmp(blue, PixelAt(*atlas, 0, PixelX(rects[2], *atlas) + 3, 5), 4));
}

TEST_F(TexturePackingTest, WithoutTexturesPackingSucceedsAndStillFinishesTheAtlas)
{
    Texture2D* atlas = NewFilled(4, 4, kTexFormatRGBA32, false, 7);
    Texture2D* entries[] = {nullptr, nullptr};
    PackedTextureRect rects[2];
    // Starting with values other than 0 shows that the packer writes the empty rectangles itself
    // and does not rely on the caller having cleared them.
    rects[0].x = rects[1].width = 3;
    ASSERT_TRUE(PackTextures(*atlas, 2, entries, rects, 2, 2048, true, true));
    for (const PackedTextureRect& rect : rects)
        EXPECT_EQ(0, rect.x + rect.y + rect.width + rect.height);
    EXPECT_EQ(4, atlas->GetDataWidth());  // not re-created
    // The last argument asks for this: the atlas gives up its readable pixels once it is finished,
    // even when nothing was packed into it.
    EXPECT_FALSE(atlas->IsReadable());
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(atlas->GetMainTextureID().id, device.uploads[0].texture);
}

TEST_F(TexturePackingTest, TheAtlasSizeStartsFromTheAreaAndGrowsOrShrinksWithinTheLimit)
{
    const uint8_t grey[4] = {9, 9, 9, 255};
    struct Case
    {
        const char* name;
        int count, width, height, maximum;
        int atlasWidth, atlasHeight;
        // Fractions of the final atlas, so they reflect both the shrinking of a texture and the
        // growth of the atlas.
        float rectWidth, rectHeight;  // of the first texture
    };
    // For the growth case the area is 3200, whose root of about 56.6 gives 64, and 3200 / 64 = 50
    // also goes up to 64. Two sides of 40 need 80 either way, so the height becomes 128, and the
    // rectangle is 40 / 64 = 0.625 by 40 / 128 = 0.3125. In the 5000 x 100 case only the side over
    // the limit is halved, twice: 5000, 2500, 1250.
    const Case cases[] = {
        // sqrt(131072) = 362 gives the width 512, 131072 / 512 the height 256.
        {"two 256 x 256", 2, 256, 256, 2048, 512, 256, 0.5f, 1.0f},
        // Halved to 1250 x 100: area 125000, width 2048 (the widest), height 128.
        {"5000 x 100 halved", 1, 5000, 100, 2048, 2048, 128, 1250.0f / 2048, 100.0f / 128},
        // A maximum below 8 acts as 8: two 8 x 8 shrink twice (6, then 4) to fit an 8 x 8 atlas.
        {"maximum 4 acts as 8", 2, 8, 8, 4, 8, 8, 0.5f, 0.5f},
        // Two 40 x 40 do not fit the first 64 x 64: the height doubles.
        {"growth", 2, 40, 40, 2048, 64, 128, 0.625f, 0.3125f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Texture2D*> textures;
        for (int i = 0; i < c.count; ++i)
            textures.push_back(NewColor(c.width, c.height, grey));
        Texture2D* atlas = NewTexture();
        std::vector<PackedTextureRect> rects(size_t(c.count));
        ASSERT_TRUE(PackTextures(*atlas, c.count, textures.data(), rects.data(), 0, c.maximum, true, false));
        EXPECT_EQ(c.atlasWidth, atlas->GetDataWidth());
        EXPECT_EQ(c.atlasHeight, atlas->GetDataHeight());
        EXPECT_FLOAT_EQ(c.rectWidth, rects[0].width);
        EXPECT_FLOAT_EQ(c.rectHeight, rects[0].height);
        EXPECT_EQ(kTexFormatRGBA32, atlas->GetTextureFormat());
    }
}

TEST_F(TexturePackingTest, AHalvedTextureIsScaledIntoAnRGBA32Atlas)
{
    // RGBA4444 would be kept, but halving forces RGBA32; the pixels are scaled and converted.
    Texture2D* wide = NewFilled(5000, 100, kTexFormatRGBA4444, false, 0xFF);
    Texture2D* atlas = NewTexture();
    Texture2D* entries[] = {wide};
    PackedTextureRect rect;
    ASSERT_TRUE(PackTextures(*atlas, 1, entries, &rect, 0, 2048, true, false));
    EXPECT_EQ(kTexFormatRGBA32, atlas->GetTextureFormat());
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t empty[4] = {0, 0, 0, 0};
    // The texture lands at the origin as 1250 x 100, so (1249, 99) is its last pixel. The
    // neighbours one step to the right and one row further must be zero, which shows that the
    // unused part of the atlas is cleared.
    EXPECT_EQ(0, std::memcmp(white, PixelAt(*atlas, 0, 1249, 99), 4));
    EXPECT_EQ(0, std::memcmp(empty, PixelAt(*atlas, 0, 1250, 99), 4));
    EXPECT_EQ(0, std::memcmp(empty, PixelAt(*atlas, 0, 0, 100), 4));
}

TEST_F(TexturePackingTest, TheAtlasFormatIsOneEveryTextureCanBeCopiedInto)
{
    struct Case
    {
        const char* name;
        int first, second;
        bool firstMips, secondMips;
        int atlas;
    };
    // The first texture proposes the format and later ones may widen it: DXT1 to DXT5, ETC to
    // ETC2, ETC2 to ETC2 with alpha. The wider DXT5 also takes DXT1 when it comes first. ETC2 with
    // alpha is reached only by widening, so two such textures fall back to RGBA32 (4), as do
    // compressed textures of which only one has mips.
    const Case cases[] = {
        {"DXT1 alone", 10, 10, true, true, 10},
        {"DXT1 and DXT5", 10, 12, true, true, 12},
        {"DXT5 and DXT1", 12, 10, false, false, 12},
        {"DXT1 with and without mips", 10, 10, true, false, 4},
        {"ETC and ETC2", 34, 45, false, false, 45},
        {"ETC2 and ETC2 with alpha", 45, 47, false, false, 47},
        {"ETC2 with alpha first is no start", 47, 47, false, false, 4},
        {"DXT1 and a plain texture", 10, 4, false, false, 4},
        {"a plain texture first", 4, 12, false, false, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* textures[] = {NewFilled(8, 8, c.first, c.firstMips, 0), NewFilled(8, 8, c.second, c.secondMips, 0)};
        Texture2D* atlas = NewTexture();
        PackedTextureRect rects[2];
        ASSERT_TRUE(PackTextures(*atlas, 2, textures, rects, 0, 2048, false, false));
        EXPECT_EQ(c.atlas, atlas->GetTextureFormat());
        // One texture with mips is enough for the atlas to get them, even where the format fell
        // back.
        EXPECT_EQ(c.firstMips || c.secondMips, atlas->HasMipMap());
    }
}

TEST_F(TexturePackingTest, DXT1BlocksGetAnOpaqueAlphaHalfInADXT5AtlasOnEveryCopiedLevel)
{
    Texture2D* dxt1 = NewFilled(8, 8, kTexFormatDXT1, true, 0x11);
    Texture2D* dxt5 = NewFilled(8, 8, kTexFormatDXT5, true, 0x55);
    Texture2D* atlas = NewTexture();
    Texture2D* entries[] = {dxt1, dxt5};
    PackedTextureRect rects[2];
    ASSERT_TRUE(PackTextures(*atlas, 2, entries, rects, 0, 2048, true, false));
    ASSERT_EQ(kTexFormatDXT5, atlas->GetTextureFormat());
    ASSERT_EQ(16, atlas->GetDataWidth());
    ASSERT_EQ(8, atlas->GetDataHeight());

    SharedTextureData* data = atlas->GetImageData();
    // Finds a 16-byte DXT5 block within a level of the 16 x 8 atlas. Widths are rounded up to
    // whole blocks: 16, 8 and 4 pixels give 4, 2 and 1 blocks across, and narrower levels still
    // have one.
    auto block = [&](int level, int blockX, int blockY) {
        const int across = std::max(1, (std::max(1, 16 >> level) + 3) / 4);
        return data->GetData() + data->GetMipOffset(level) + size_t(blockY * across + blockX) * 16;
    };
    std::vector<uint8_t> opaqueDxt1(16, 0x11), dxt5Block(16, 0x55);
    // A DXT5 block is 8 bytes of alpha followed by 8 bytes of colour laid out as in DXT1. With all
    // alpha bytes 0xFF both alpha endpoints are 255, so the block is opaque, and the second half
    // must be the DXT1 block unchanged.
    std::memset(opaqueDxt1.data(), 0xFF, 8);
    // Blocks are 4 pixels wide, so pixel columns 0 and 8 become block columns 0 and 2, and 0 and 1
    // on level 1.
    const int dxt1Block = PixelX(rects[0], *atlas) / 4, dxt5BlockX = PixelX(rects[1], *atlas) / 4;
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
        {
            EXPECT_EQ(0, std::memcmp(opaqueDxt1.data(), block(0, dxt1Block + bx, by), 16)) << bx << by;
            EXPECT_EQ(0, std::memcmp(dxt5Block.data(), block(0, dxt5BlockX + bx, by), 16)) << bx << by;
        }
    // Level 1: each texture is one block, at half the position.
    EXPECT_EQ(0, std::memcmp(opaqueDxt1.data(), block(1, dxt1Block / 2, 0), 16));
    EXPECT_EQ(0, std::memcmp(dxt5Block.data(), block(1, dxt5BlockX / 2, 0), 16));
    // Compressed atlases keep their levels: nothing is rebuilt.
    EXPECT_TRUE(atlas->IsReadable());
}

TEST_F(TexturePackingTest, CompressedTexturesInAPlainAtlasAreDecodedAndLevelsAreCopiedUntilFinished)
{
    // One ETC1 block of red: base colour (255, 0, 0) in individual mode, table 0, every index 0 (+2).
    Texture2D* red = NewFilled(4, 4, 34, false, 0);
    // In individual mode the first byte holds the 4-bit red of both halves of the block, so 0xFF
    // makes both 255, while green and blue stay 0.
    red->GetImageData()->GetData()[0] = 0xFF;
    const uint8_t green[4] = {0, 255, 0, 255};
    Texture2D* plain = NewColor(4, 4, green);
    Texture2D* atlas = NewTexture();
    Texture2D* entries[] = {red, plain};
    PackedTextureRect rects[2];
    ASSERT_TRUE(PackTextures(*atlas, 2, entries, rects, 0, 2048, true, false));
    ASSERT_EQ(kTexFormatRGBA32, atlas->GetTextureFormat());
    const uint8_t* decoded = PixelAt(*atlas, 0, PixelX(rects[0], *atlas) + 2, PixelY(rects[0], *atlas) + 2);
    // The +2 of the table is added to all three colour channels: red is clamped at 255, green and
    // blue become 2, and alpha is filled in as opaque.
    EXPECT_EQ(255, decoded[0]);
    EXPECT_EQ(2, decoded[1]);
    EXPECT_EQ(2, decoded[2]);
    EXPECT_EQ(255, decoded[3]);
    EXPECT_EQ(0, std::memcmp(green, PixelAt(*atlas, 0, PixelX(rects[1], *atlas) + 1, PixelY(rects[1], *atlas) + 1), 4));

    // Mip levels are copied level by level; finishing rebuilds them from level 0.
    const uint8_t white[4] = {255, 255, 255, 255};
    Texture2D* mipped = NewColor(8, 8, white, true);
    SharedTextureData* mippedData = mipped->GetImageData();
    // Level 1 is 4 x 4 pixels, 64 bytes. Giving it a value that white level 0 could not produce
    // tells the two paths apart: 0x40 in the atlas means the level was copied, 255 that it was
    // rebuilt.
    std::memset(mippedData->GetData() + mippedData->GetMipOffset(1), 0x40, 4 * 4 * 4);
    Texture2D* second = NewColor(8, 8, white, true);
    Texture2D* pair[] = {mipped, second};
    Texture2D* unfinished = NewTexture();
    ASSERT_TRUE(PackTextures(*unfinished, 2, pair, rects, 0, 2048, false, false));
    ASSERT_TRUE(unfinished->HasMipMap());
    // On level 1 positions are halved, so the rectangle's column is divided by 2 before stepping
    // one pixel inside.
    EXPECT_EQ(0x40, PixelAt(*unfinished, 1, PixelX(rects[0], *unfinished) / 2 + 1, 1)[0]);
    EXPECT_EQ(255, PixelAt(*unfinished, 1, PixelX(rects[1], *unfinished) / 2 + 1, 1)[0]);
    // The atlas packed earlier in this test was uploaded, so the list need not be empty; what
    // matters is that the latest upload is not this unfinished atlas.
    EXPECT_TRUE(device.uploads.empty() || device.uploads.back().texture != unfinished->GetMainTextureID().id);

    Texture2D* finished = NewTexture();
    ASSERT_TRUE(PackTextures(*finished, 2, pair, rects, 0, 2048, true, false));
    // The same pixel as in the unfinished atlas, now averaged from white level 0 instead of taken
    // from the source's own level 1.
    EXPECT_EQ(255, PixelAt(*finished, 1, PixelX(rects[0], *finished) / 2 + 1, 1)[0]);
    ASSERT_FALSE(device.uploads.empty());
    EXPECT_EQ(finished->GetMainTextureID().id, device.uploads.back().texture);
}
