/*
 * Checks the crunch decoder by building small files with the crunch writer, decoding them and
 * comparing the output with blocks computed from the same palettes. Some tests go through
 * DecrunchTextureData or DecrunchTexture, which decode a whole mip chain into a buffer the caller
 * frees; others open a decoder and decode single levels into their own memory, where filler bytes
 * show what was written. The decoder is used in the order open, decode levels, close. Damaged, cut
 * and oversized files must be refused, mostly with a given message. Tests that change the device's
 * capabilities or the installed texture services save them first and put them back at the end.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/CrunchDecoder.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Testing/CrunchWriter/CrunchWriter.h"

namespace
{
    // DXT1 endpoints: two RGB565 colours.
    uint32_t CrunchTestColors(uint32_t first, uint32_t second) { return first | second << 16; }

    // The DXT1 selector word of linear values: 0 -> 0, 1 -> 2, 2 -> 3, 3 -> 1 in every texel.
    uint32_t CrunchTestDxt1Selector(uint32_t linear)
    {
        // Linear values run from the first endpoint to the second, while DXT1 numbers the
        // endpoints 0 and 1 and the two colours between them 2 and 3. So the byte 0x1B, texels 3,
        // 2, 1, 0 from the low bits up, becomes 1, 3, 2, 0, which is 0x2D.
        static const uint32_t kIndex[4] = {0, 2, 3, 1};
        uint32_t word = 0;
        for (uint32_t t = 0; t < 16; ++t)
            word |= kIndex[(linear >> (2 * t)) & 3] << (2 * t);
        return word;
    }

    // Put together byte by byte, so the result depends neither on the machine's byte order nor on
    // the alignment of p.
    uint32_t CrunchTestLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

    // A DXT1 texture whose blocks are all new, block (k, j) of face f taking colour and selector
    // entries from the given functions.
    template <typename ColorOf, typename SelectorOf>
    CrunchWriterTexture CrunchTestDxt1(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces, ColorOf colorOf, SelectorOf selectorOf)
    {
        CrunchWriterTexture texture;
        texture.format = 0;
        texture.width = width;
        texture.height = height;
        texture.faces = faces;
        // Seven endpoint pairs, all different, so a wrong index shows up as a wrong colour word.
        // Together with the five selectors below this sets the callbacks' ranges: colorOf must
        // stay under 7 and selectorOf under 5.
        for (uint32_t i = 0; i < 7; ++i)
            texture.colorEndpoints.push_back(CrunchTestColors(0x1000u * i + 0x21u, 0xF800u - 0x0101u * i));
        texture.colorSelectors = {0x00000000u, 0xFFFFFFFFu, 0x1B1B1B1Bu, 0xE4E4E4E4u, 0x55AA55AAu};
        for (uint32_t level = 0; level < levels; ++level)
        {
            // The stored grid is rounded up to an even number of blocks each way: 20 texels are 5
            // blocks but 6 in the grid, and a single texel still takes 2. The callbacks are
            // therefore also asked for blocks that never reach the output.
            const uint32_t gx = CrunchWriterGridWidth(width, level), gy = CrunchWriterGridHeight(height, level);
            std::vector<CrunchWriterBlock> blocks;
            // Blocks are stored face by face, then row by row, so within a single face block (k,
            // j) is at index j * gx + k.
            for (uint32_t f = 0; f < faces; ++f)
                for (uint32_t j = 0; j < gy; ++j)
                    for (uint32_t k = 0; k < gx; ++k)
                    {
                        CrunchWriterBlock block;
                        block.color = colorOf(f, level, k, j);
                        block.colorSelector = selectorOf(f, level, k, j);
                        blocks.push_back(block);
                    }
            texture.levels.push_back(blocks);
        }
        return texture;
    }

    // The outcome of one decode. The format and the bytes mean something only when ok is set.
    struct CrunchTestDecoded
    {
        bool ok = false;
        int32_t format = 0;
        std::vector<uint8_t> bytes;
    };

    // The size is separate from the vector so that a test can declare fewer bytes than the file
    // has. On success the decoder's buffer is copied and freed here, so callers own nothing but
    // the vector.
    CrunchTestDecoded CrunchTestDecode(const std::vector<uint8_t>& file, size_t size)
    {
        CrunchTestDecoded result;
        uint8_t* data = nullptr;
        uint64_t outSize = 0;
        // 28 is passed for files of every kind; the format that comes back follows the file's own
        // header, for example 12 for the DXT5 file and 34 for the ETC one.
        result.ok = DecrunchTextureData(28, file.data(), size, &result.format, &data, &outSize);
        if (result.ok)
        {
            result.bytes.assign(data, data + outSize);
            VELTO_FREE(kMemTempAlloc, data);
        }
        return result;
    }

    CrunchTestDecoded CrunchTestDecode(const std::vector<uint8_t>& file) { return CrunchTestDecode(file, file.size()); }
}

TEST(CrunchDecoder, ADxt1ChainDecodesEveryLevelIntoItsBlocks)
{
    auto colorOf = [](uint32_t, uint32_t level, uint32_t k, uint32_t j) { return (k * 3 + j + level) % 7; };
    auto selectorOf = [](uint32_t, uint32_t level, uint32_t k, uint32_t j) { return (k + 2 * j * level) % 5; };
    // Nine levels are the full chain of 256, down to 1 x 1. Colours and selectors both change with
    // the level, so a level decoded from another's data would not match.
    const CrunchWriterTexture texture = CrunchTestDxt1(256, 256, 9, 1, colorOf, selectorOf);
    const CrunchTestDecoded decoded = CrunchTestDecode(WriteCrunchFile(texture));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(10, decoded.format);
    // The levels hold 4096 + 1024 + 256 + 64 + 16 + 4 + 1 + 1 + 1 = 5463 blocks, at 8 bytes each.
    ASSERT_EQ(43704u, decoded.bytes.size());

    // Runs on across the levels without being reset, so the levels must follow each other without
    // gaps; the last check makes sure the whole output was covered.
    size_t at = 0;
    for (uint32_t level = 0; level < 9; ++level)
    {
        // The levels of 2 x 2 and 1 x 1 texels would divide to 0 blocks but still take one.
        const uint32_t blocks = std::max(1u, (256u >> level) / 4);
        for (uint32_t j = 0; j < blocks; ++j)
            for (uint32_t k = 0; k < blocks; ++k, at += 8)
            {
                ASSERT_EQ(texture.colorEndpoints[colorOf(0, level, k, j)], CrunchTestLE32(&decoded.bytes[at])) << level << " " << k << " " << j;
                ASSERT_EQ(CrunchTestDxt1Selector(texture.colorSelectors[selectorOf(0, level, k, j)]), CrunchTestLE32(&decoded.bytes[at + 4]));
            }
    }
    EXPECT_EQ(decoded.bytes.size(), at);
}

TEST(CrunchDecoder, ACubeDecodesItsSixChainsOneAfterAnother)
{
    // The colour is the face's number alone, so a block that lands in another face's chain is
    // noticed at once.
    auto colorOf = [](uint32_t face, uint32_t, uint32_t, uint32_t) { return face; };
    auto selectorOf = [](uint32_t face, uint32_t level, uint32_t, uint32_t) { return (face + level) % 5; };
    const CrunchTestDecoded decoded = CrunchTestDecode(WriteCrunchFile(CrunchTestDxt1(8, 8, 4, 6, colorOf, selectorOf)));
    ASSERT_TRUE(decoded.ok);
    // A chain of 8 x 8 has 4 + 1 + 1 + 1 = 7 blocks, 56 bytes, so the six faces fill 336 bytes and
    // face 2 starts at byte 112.
    const size_t faceBytes = size_t(CalculateFullMipChainSize(8, 8, 10));
    ASSERT_EQ(6 * faceBytes, decoded.bytes.size());
    // Made with no levels, just to get at the palettes that the decoded file was built from.
    const CrunchWriterTexture palette = CrunchTestDxt1(8, 8, 0, 1, colorOf, selectorOf);
    for (uint32_t face = 0; face < 6; ++face)
        for (size_t at = face * faceBytes; at < (face + 1) * faceBytes; at += 8)
            ASSERT_EQ(palette.colorEndpoints[face], CrunchTestLE32(&decoded.bytes[at])) << face;
    // The last level (1 x 1) of face 2 takes its selector from its own level.
    EXPECT_EQ(CrunchTestDxt1Selector(palette.colorSelectors[(2 + 3) % 5]), CrunchTestLE32(&decoded.bytes[3 * faceBytes - 4]));
}

TEST(CrunchDecoder, BlocksTakeTheLeftAndAboveEndpointsTheyReferTo)
{
    // 5 x 5 blocks: row 0 new, then even columns refer above and odd columns to the left.
    CrunchWriterTexture texture = CrunchTestDxt1(20, 20, 1, 1, [](uint32_t, uint32_t, uint32_t k, uint32_t) { return k % 7; },
                                                 [](uint32_t, uint32_t, uint32_t k, uint32_t j) { return (k + j) % 5; });
    // Reference 1 takes the endpoints of the block to the left and 2 those of the block above. The
    // grid is 6 wide for 5 visible columns, hence the stride of 6 and the extra row and column.
    // Selectors are not inherited: each block keeps its own.
    for (uint32_t j = 1; j < 6; ++j)
        for (uint32_t k = 0; k < 6; ++k)
            texture.levels[0][j * 6 + k].reference = (k & 1) != 0 ? 1 : 2;
    const std::vector<uint8_t> file = WriteCrunchFile(texture);
    crnd_decoder* decoder = crnd_open(file.data(), uint32_t(file.size()));
    ASSERT_NE(nullptr, decoder);
    // 25 of the 36 blocks land; the bytes after them stay as they were.
    std::vector<uint8_t> out(25 * 8 + 16, 0xAB);
    void* faces[1] = {out.data()};
    // The arguments after the face pointers are the size of the output, the row pitch, where 0
    // means tightly packed, and the level.
    ASSERT_TRUE(crnd_decode_level(decoder, faces, 25 * 8, 0, 0));
    for (uint32_t j = 0; j < 5; ++j)
        for (uint32_t k = 0; k < 5; ++k)
        {
            // Going down, an even column keeps the colour of its block in row 0, and an odd one
            // takes its left neighbour's. Column 3 has colour 3 in row 0 and colour 2 in each row
            // below.
            const uint32_t color = j == 0 ? k : k - (k & 1);
            EXPECT_EQ(texture.colorEndpoints[color], CrunchTestLE32(&out[(j * 5 + k) * 8])) << k << " " << j;
            EXPECT_EQ(CrunchTestDxt1Selector(texture.colorSelectors[(k + j) % 5]), CrunchTestLE32(&out[(j * 5 + k) * 8 + 4]));
        }
    for (size_t i = 25 * 8; i < out.size(); ++i)
        EXPECT_EQ(0xAB, out[i]);
    EXPECT_TRUE(crnd_close(decoder));
    EXPECT_FALSE(crnd_close(nullptr));
}

TEST(CrunchDecoder, LevelChecksRefuseWithoutWriting)
{
    const CrunchWriterTexture texture = CrunchTestDxt1(20, 20, 1, 1, [](uint32_t, uint32_t, uint32_t k, uint32_t j) { return (k + j) % 7; },
                                                       [](uint32_t, uint32_t, uint32_t k, uint32_t) { return k % 5; });
    const std::vector<uint8_t> file = WriteCrunchFile(texture);
    crnd_decoder* decoder = crnd_open(file.data(), uint32_t(file.size()));
    ASSERT_NE(nullptr, decoder);
    struct Case
    {
        // A pitch of 0 stands for 40, and the size has to cover five rows: 200 bytes at pitch 40,
        // 240 at pitch 48, so 199 is one byte short. Pitches 6 and 36 are below the minimum, and
        // 42 is large enough but cuts through a block. The file has one level, so levels 1, 15 and
        // 16 do not exist.
        uint32_t pitch, size, level;
        bool ok;
    };
    // 5 blocks a row of 8 bytes: the minimal pitch is 40.
    const Case cases[] = {
        {0, 200, 0, true},  {40, 200, 0, true},   {48, 240, 0, true},  {6, 1000, 0, false}, {42, 1000, 0, false},
        {36, 1000, 0, false}, {0, 199, 0, false}, {0, 7, 0, false},    {0, 1000, 1, false}, {0, 1000, 15, false}, {0, 1000, 16, false},
    };
    for (const Case& c : cases)
    {
        // Larger than any size in the cases and filled with a marker, so a refusal that had
        // already written something would show.
        std::vector<uint8_t> out(1024, 0xCD);
        void* faces[1] = {out.data()};
        EXPECT_EQ(c.ok, crnd_decode_level(decoder, faces, c.size, c.pitch, c.level)) << c.pitch << " " << c.size << " " << c.level;
        if (!c.ok)
        {
            EXPECT_EQ(std::vector<uint8_t>(1024, 0xCD), out);
            continue;
        }
        // Each row of blocks starts a pitch after the last.
        const uint32_t pitch = c.pitch == 0 ? 40 : c.pitch;
        // Only the first block of each row is looked at; its colour index is the row's number, as
        // k is 0 there.
        for (uint32_t j = 0; j < 5; ++j)
            EXPECT_EQ(texture.colorEndpoints[j % 7], CrunchTestLE32(&out[j * pitch]));
        // This is the byte just behind the last row's blocks, at 4 * pitch + 40: byte 200 for a
        // pitch of 40 and byte 232 for a pitch of 48, where it is the first padding byte.
        EXPECT_EQ(0xCD, out[5 * pitch - (pitch - 40)]);
    }
    void** noFaces = nullptr;
    std::vector<uint8_t> out(1024);
    EXPECT_FALSE(crnd_decode_level(decoder, noFaces, 1024, 0, 0));
    EXPECT_TRUE(crnd_close(decoder));
    void* faces[1] = {out.data()};
    EXPECT_FALSE(crnd_decode_level(nullptr, faces, 1024, 0, 0));
}

TEST(CrunchDecoder, AOnePixelLevelDecodesATwoByTwoGridAndWritesOneBlock)
{
    // The four grid blocks have colours 1, 2, 3, 4 and selectors 4, 3, 3, 2, so the block that is
    // written can be told from the three that are decoded and dropped.
    const CrunchWriterTexture texture = CrunchTestDxt1(1, 1, 1, 1, [](uint32_t, uint32_t, uint32_t k, uint32_t j) { return 1 + k + 2 * j; },
                                                       [](uint32_t, uint32_t, uint32_t k, uint32_t j) { return 4 - k - j; });
    const std::vector<uint8_t> file = WriteCrunchFile(texture);
    crnd_decoder* decoder = crnd_open(file.data(), uint32_t(file.size()));
    ASSERT_NE(nullptr, decoder);
    std::vector<uint8_t> out(32, 0xEE);
    void* faces[1] = {out.data()};
    // Eight bytes are enough, since the output is sized by the one block that lands and not by the
    // grid of four.
    ASSERT_TRUE(crnd_decode_level(decoder, faces, 8, 0, 0));
    EXPECT_EQ(texture.colorEndpoints[1], CrunchTestLE32(&out[0]));
    EXPECT_EQ(CrunchTestDxt1Selector(texture.colorSelectors[4]), CrunchTestLE32(&out[4]));
    EXPECT_EQ(std::vector<uint8_t>(24, 0xEE), std::vector<uint8_t>(out.begin() + 8, out.end()));
    EXPECT_TRUE(crnd_close(decoder));
}

TEST(CrunchDecoder, AlphaFormatsLayTheirAlphaBlockBeforeTheColourBlock)
{
    // Linear alpha values 0..7 of texel t = t % 8, and their DXT5 indices.
    uint64_t linear = 0, dxt5 = 0;
    // DXT5 alpha gives the endpoints the indices 0 and 1 and the six values between them 2 to 7,
    // so linear 7, the second endpoint, becomes 1 and linear 1 becomes 2.
    static const uint64_t kIndex[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    for (uint32_t t = 0; t < 16; ++t)
    {
        // Sixteen texels of 3 bits each fill 48 bits, with texel 0 in the lowest ones.
        linear |= uint64_t(t % 8) << (3 * t);
        dxt5 |= kIndex[t % 8] << (3 * t);
    }
    struct Case
    {
        uint32_t format;
        int32_t outputFormat;
        size_t blockBytes;
    };
    // Format 2 has an alpha block and a colour block, format 9 an alpha block alone, and format 7
    // two alpha blocks. An output format of -1 marks the two that only the level decoder accepts.
    const Case cases[] = {{2, 12, 16}, {9, -1, 8}, {7, -1, 16}};
    for (const Case& c : cases)
    {
        CrunchWriterTexture texture;
        texture.format = c.format;
        texture.width = texture.height = 4;
        if (c.format == 2)
        {
            texture.colorEndpoints = {CrunchTestColors(0x1234, 0xABCD)};
            texture.colorSelectors = {0x1B1B1B1Bu};
        }
        texture.alphaEndpoints = {0x10F0, 0x2080};
        texture.alphaSelectors = {0, linear};
        CrunchWriterBlock block;
        // The first alpha block uses entry 1 of both alpha palettes and the second uses entry 0.
        // Swapping the two would change the endpoint bytes as well as the indices.
        block.alpha = 1;
        block.alphaSelector = 1;
        block.alpha2 = 0;
        block.alphaSelector2 = 0;
        // Four blocks for a 4 x 4 texture, because the stored grid is at least 2 x 2.
        texture.levels = {std::vector<CrunchWriterBlock>(4, block)};
        const std::vector<uint8_t> file = WriteCrunchFile(texture);
        CrunchTestDecoded decoded;
        if (c.outputFormat != -1)
        {
            decoded = CrunchTestDecode(file);
            ASSERT_TRUE(decoded.ok) << c.format;
            EXPECT_EQ(c.outputFormat, decoded.format);
            // The output holds the full chain of 4 x 4; the file has its first level only.
            ASSERT_EQ(3 * c.blockBytes, decoded.bytes.size());
        }
        else
        {
            // No texture format stands for these: the texture decode refuses them, the level decodes.
            GfxLogCapture log;
            EXPECT_FALSE(CrunchTestDecode(file).ok);
            EXPECT_TRUE(log.Contains("Failed unpacking crunch mip level."));
            crnd_decoder* decoder = crnd_open(file.data(), uint32_t(file.size()));
            ASSERT_NE(nullptr, decoder);
            decoded.bytes.assign(c.blockBytes, 0);
            void* faces[1] = {decoded.bytes.data()};
            ASSERT_TRUE(crnd_decode_level(decoder, faces, uint32_t(c.blockBytes), 0, 0));
            EXPECT_TRUE(crnd_close(decoder));
        }
        // The endpoint pair 0x2080 is laid out low byte first: 0x80, then 0x20. The six index
        // bytes follow, also lowest first.
        EXPECT_EQ(0x80, decoded.bytes[0]);
        EXPECT_EQ(0x20, decoded.bytes[1]);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(uint8_t(dxt5 >> (8 * i)), decoded.bytes[size_t(2 + i)]) << c.format;
        if (c.format == 2)
        {
            EXPECT_EQ(CrunchTestColors(0x1234, 0xABCD), CrunchTestLE32(&decoded.bytes[8]));
            EXPECT_EQ(CrunchTestDxt1Selector(0x1B1B1B1Bu), CrunchTestLE32(&decoded.bytes[12]));
        }
        if (c.format == 7)
        {
            // The second alpha block starts at byte 8 with the low byte of 0x10F0. Its selector
            // entry is 0, so the index bytes 10 to 15 are all zero.
            EXPECT_EQ(0xF0, decoded.bytes[8]);
            EXPECT_EQ(std::vector<uint8_t>(6, 0), std::vector<uint8_t>(decoded.bytes.begin() + 10, decoded.bytes.begin() + 16));
        }
    }
}

TEST(CrunchDecoder, EtcBlocksChooseDifferentialModeByTheEndpointGap)
{
    struct Case
    {
        int redGap;
        bool differential;
    };
    // Differential mode stores the second colour as a signed three-bit difference, which reaches
    // from -4 to 3. The cases sit on both limits and one step beyond each.
    const Case cases[] = {{4, false}, {-4, true}, {3, true}, {-5, false}};
    for (const Case& c : cases)
    {
        CrunchWriterTexture texture;
        texture.format = 10;
        texture.width = texture.height = 4;
        // An ETC endpoint has five-bit red, green and blue in its low three bytes and the
        // intensity table in the top one: here 12, 20, 7 and table 2.
        const uint32_t first = 12 | 20u << 8 | 7u << 16 | 2u << 24;
        const uint32_t second = uint32_t(12 + c.redGap) | 20u << 8 | 7u << 16 | 5u << 24;
        texture.colorEndpoints = {first, second};
        texture.colorSelectors = {0};
        // The block's halves get endpoints 0 and 1, which differ only in red and in the table, so
        // red alone decides the mode.
        CrunchWriterBlock block;
        block.flip = false;
        block.hasSecondColor = true;
        block.secondColor = 1;
        texture.levels = {std::vector<CrunchWriterBlock>(4, block)};
        const CrunchTestDecoded decoded = CrunchTestDecode(WriteCrunchFile(texture));
        ASSERT_TRUE(decoded.ok) << c.redGap;
        EXPECT_EQ(34, decoded.format);
        ASSERT_EQ(24u, decoded.bytes.size());
        const uint32_t r2 = uint32_t(12 + c.redGap);
        if (c.differential)
        {
            // Red 12 goes into the top five bits and the difference into the low three: a gap of
            // -4 gives 96 | 4 = 100, a gap of 3 gives 96 | 3 = 99. Green has no difference, so its
            // low bits are 0.
            EXPECT_EQ(uint8_t(12 << 3 | (uint32_t(c.redGap) & 7)), decoded.bytes[0]) << c.redGap;
            EXPECT_EQ(uint8_t(20 << 3), decoded.bytes[1]);
        }
        else
        {
            // Individual mode keeps the upper four of each component's five bits. Red 12 against
            // 16 becomes 6 and 8, the byte 0x68; red 12 against 7 becomes 6 and 3, the byte 0x63.
            // Green is 20 in both halves, so 0xAA.
            EXPECT_EQ(uint8_t(((12 << 3) & 0xF0) | (r2 >> 1)), decoded.bytes[0]) << c.redGap;
            EXPECT_EQ(uint8_t((20 << 3 & 0xF0) | 10), decoded.bytes[1]);
        }
        // Not flipped, the differential bit, table 2 for the first half and 5 for the second.
        EXPECT_EQ(uint8_t((c.differential ? 2 : 0) | 2 << 5 | 5 << 2), decoded.bytes[3]) << c.redGap;
        // All linear 0 (nearest the first endpoint) is ETC index 3 in every pixel: both bit planes set.
        EXPECT_EQ(0xFFFFFFFFu, CrunchTestLE32(&decoded.bytes[4]));
    }
}

TEST(CrunchDecoder, RefusesDamagedFilesWithTheirMessages)
{
    const CrunchWriterTexture texture = CrunchTestDxt1(8, 8, 2, 1, [](uint32_t, uint32_t, uint32_t k, uint32_t j) { return (k + j) % 7; },
                                                       [](uint32_t, uint32_t, uint32_t k, uint32_t) { return k % 5; });
    const std::vector<uint8_t> good = WriteCrunchFile(texture);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        size_t size;
        const char* message;
    };
    std::vector<Case> cases;
    // Each case keeps its own copy of the file. A size of 0 means the whole vector; only the cut
    // files state a size.
    auto add = [&](const char* name, std::vector<uint8_t> file, size_t size, const char* message) { cases.push_back({name, file, size, message}); };
    // The two messages tell how far a file got: the first comes when the header does not hold up,
    // the second when the header was accepted and a level then failed to decode.
    const char* info = "Failed getting crunch texture info.";
    const char* level = "Failed unpacking crunch mip level.";
    {
        CrunchWriterTexture old = texture;
        old.userdata0 = 0;
        add("older encoder", WriteCrunchFile(old), 0, "encoded with an older version of Crunch");
    }
    {
        CrunchWriterTexture damaged = texture;
        damaged.repeatBeforeFirstLength = true;
        add("repeat before any length", WriteCrunchFile(damaged), 0, level);
    }
    add("truncated by a byte", good, good.size() - 1, info);
    add("73 bytes", good, 73, info);
    {
        std::vector<uint8_t> file = good;
        file[0] = 'X';
        add("signature", file, 0, info);
    }
    {
        std::vector<uint8_t> file = good;
        file[kCrunchWriterLevelCountOffset] = 3;  // its table would run past the header
        add("level count past the table", file, 0, info);
    }
    {
        std::vector<uint8_t> file = good;
        // Table entries are 4 bytes with the highest byte first, so this changes the second byte
        // of level 1's entry. The offset then becomes at least 0x7F0000, over eight million, in a
        // very small file.
        file[kCrunchWriterLevelTableOffset + 4 + 1] = 0x7F;  // level 1 starts past the end
        add("level offset past the end", file, 0, level);
    }
    {
        std::vector<uint8_t> file = good;
        file[33] = 0x70;  // the colour endpoints start past the end
        add("palette past the end", file, 0, info);
    }
    {
        std::vector<uint8_t> file = good;
        file[kCrunchWriterTablesOffset] = 0;
        file[kCrunchWriterTablesOffset + 1] = 0;
        add("no code tables", file, 0, level);
    }
    for (const Case& c : cases)
    {
        // A new capture for each case, so a message left by an earlier file cannot satisfy this
        // one.
        GfxLogCapture log;
        const CrunchTestDecoded decoded = CrunchTestDecode(c.file, c.size == 0 ? c.file.size() : c.size);
        EXPECT_FALSE(decoded.ok) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
    }

    // The same record is reused: the refused call with 73 bytes comes first, and the good one
    // after it must still work.
    crnd_info record;
    EXPECT_FALSE(crnd_get_info(good.data(), 73, &record));
    EXPECT_TRUE(crnd_get_info(good.data(), uint32_t(good.size()), &record));
    EXPECT_EQ(8u, record.width);
    EXPECT_EQ(2u, record.levels);
    EXPECT_EQ(8u, record.bytes_per_block);
    // The "older encoder" file above differs from this one only in having 0 here.
    EXPECT_EQ(1u, record.userdata0);
    // With another struct_size the call is refused although the file itself is good.
    record.struct_size = 36;
    EXPECT_FALSE(crnd_get_info(good.data(), uint32_t(good.size()), &record));
    EXPECT_EQ(nullptr, crnd_open(good.data(), 61));
    EXPECT_EQ(nullptr, crnd_open(good.data(), 62));
    EXPECT_EQ(nullptr, crnd_open(nullptr, 1000));
}

TEST(CrunchDecoder, AModelOfNoSymbolsIsValidAndEmpty)
{
    // Every block new: the block-reference model holds only symbol 0 and is written empty.
    const CrunchWriterTexture texture = CrunchTestDxt1(4, 4, 1, 1, [](uint32_t, uint32_t, uint32_t, uint32_t) { return 3u; },
                                                       [](uint32_t, uint32_t, uint32_t, uint32_t) { return 2u; });
    const std::vector<uint8_t> file = WriteCrunchFile(texture);
    // The position of the code tables is read from the header as three bytes, highest first.
    const size_t tables = size_t(file[67]) << 16 | size_t(file[68]) << 8 | file[69];
    // The whole first byte and the top six bits of the next, 14 bits in all, are zero. This
    // confirms that the file really contains the empty model before the decoder is tried on it.
    EXPECT_EQ(0, file[tables]);
    EXPECT_EQ(0, file[tables + 1] & 0xFC);
    const CrunchTestDecoded decoded = CrunchTestDecode(file);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(texture.colorEndpoints[3], CrunchTestLE32(&decoded.bytes[0]));
}

TEST(CrunchDecoder, DamagedAndTruncatedFilesStayInsideTheirBuffer)
{
    // Every byte of a two-level DXT5 file set to other values, and every shorter length: each
    // decode either succeeds or fails, reading only the buffer it was given (the sanitizer build
    // checks the reads).
    CrunchWriterTexture texture;
    texture.format = 2;
    texture.width = texture.height = 8;
    texture.colorEndpoints = {CrunchTestColors(1, 2), CrunchTestColors(3, 4), CrunchTestColors(5, 6)};
    texture.colorSelectors = {0x0, 0xE4E4E4E4u};
    texture.alphaEndpoints = {0x1020, 0x3040};
    texture.alphaSelectors = {0x123456789ABCull, 0};
    for (uint32_t level = 0; level < 2; ++level)
    {
        std::vector<CrunchWriterBlock> blocks(4);
        // The blocks mix new endpoints with one reference to the left, and use several palette
        // entries, so that changed bytes reach each of these paths.
        for (uint32_t i = 0; i < 4; ++i)
        {
            blocks[i].color = i % 3;
            blocks[i].colorSelector = i % 2;
            blocks[i].alpha = (i + level) % 2;
            blocks[i].alphaSelector = i / 2;
            blocks[i].reference = i == 1 ? 1 : 0;
        }
        texture.levels.push_back(blocks);
    }
    const std::vector<uint8_t> good = WriteCrunchFile(texture);
    // The undamaged file has to decode first; otherwise the failures below would prove nothing.
    ASSERT_TRUE(CrunchTestDecode(good).ok);
    GfxLogCapture log;
    for (size_t size = 0; size < good.size(); ++size)
    {
        // A copy of exactly that length, so any read past it is outside the allocation.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + long(size));
        // Every shorter length must fail, even with a single byte missing.
        EXPECT_FALSE(CrunchTestDecode(cut).ok) << size;
    }
    // No result is expected here, since a changed palette byte, for instance, may still decode to
    // other colours. Where the byte already was 0 or 0xFF, one of the three copies equals the good
    // file.
    for (size_t at = 0; at < good.size(); ++at)
        for (uint8_t value : {uint8_t(0), uint8_t(0xFF), uint8_t(good[at] ^ 0x55)})
        {
            std::vector<uint8_t> damaged = good;
            damaged[at] = value;
            (void)CrunchTestDecode(damaged);
        }
}

TEST(CrunchDecoder, ALevelThatFailedLeavesNothingTheNextLevelReads)
{
    // Level 0's first block is new with colour 6; level 1's blocks all take the endpoints "above",
    // which at a level's first row are the fresh column state's. With only the header's colour
    // endpoint count changed from 7 to 2, level 0's delta points past the palette and the level
    // fails; level 1, decoded next on the same decoder, must not take the failed block's index.
    CrunchWriterTexture texture = CrunchTestDxt1(8, 8, 2, 1, [](uint32_t, uint32_t, uint32_t, uint32_t) { return 0u; },
                                                 [](uint32_t, uint32_t, uint32_t, uint32_t) { return 1u; });
    // The only new colour in level 0 other than 0, and so the only one that the shortened palette
    // no longer contains.
    texture.levels[0][0].color = 6;
    for (CrunchWriterBlock& block : texture.levels[1])
        block.reference = 2;
    std::vector<uint8_t> file = WriteCrunchFile(texture);
    // The count is two bytes, highest first. Checking for 7 makes sure that the byte changed next
    // really belongs to it.
    ASSERT_EQ(7u, uint32_t(file[39]) << 8 | file[40]);
    file[40] = 2;
    // Level 1 of an 8 x 8 texture is 4 x 4 texels, a single block, so 8 bytes hold it.
    const auto decodeLevelOne = [&](crnd_decoder* decoder) {
        std::vector<uint8_t> out(8, 0xAB);
        void* faces[1] = {out.data()};
        EXPECT_TRUE(crnd_decode_level(decoder, faces, 8, 0, 1));
        return out;
    };
    // The reference result comes from a decoder that never touched level 0.
    crnd_decoder* fresh = crnd_open(file.data(), uint32_t(file.size()));
    ASSERT_NE(nullptr, fresh);
    const std::vector<uint8_t> expected = decodeLevelOne(fresh);
    // With no row above, the reference falls back on the starting state, which is endpoint 0.
    EXPECT_EQ(texture.colorEndpoints[0], CrunchTestLE32(expected.data()));
    EXPECT_TRUE(crnd_close(fresh));

    crnd_decoder* decoder = crnd_open(file.data(), uint32_t(file.size()));
    ASSERT_NE(nullptr, decoder);
    std::vector<uint8_t> levelZero(4 * 8, 0xAB);
    void* faces[1] = {levelZero.data()};
    EXPECT_FALSE(crnd_decode_level(decoder, faces, uint32_t(levelZero.size()), 0, 0));
    // If the column state of the failed level survived, this block would take its index from there
    // and differ from the fresh decoder's.
    EXPECT_EQ(expected, decodeLevelOne(decoder));
    EXPECT_TRUE(crnd_close(decoder));
}

TEST(CrunchDecoder, Etc2RgbaBlocksCarryTheirAlphaThroughEveryReference)
{
    CrunchWriterTexture texture;
    texture.format = 12;
    texture.width = texture.height = 8;
    // The red values are 1, 5, 9 and 13, so red alone identifies the endpoint. Green and blue are
    // the same in all four, and the table is the entry's number.
    for (uint32_t i = 0; i < 4; ++i)
        texture.colorEndpoints.push_back((4 * i + 1) | 9u << 8 | 3u << 16 | i << 24);
    texture.colorSelectors = {0};
    texture.alphaEndpoints = {0x1111, 0x2222};
    uint64_t linear = 0;
    // Multiplying by 3 scatters the values (0, 3, 6, 1, 4 and so on), so exchanging rows and
    // columns changes the index bytes.
    for (uint32_t t = 0; t < 16; ++t)
        linear |= uint64_t((t * 3) % 8) << (3 * t);
    texture.alphaSelectors = {0, linear};
    // (0, 0) new with a second endpoint 2; (1, 0) new; (0, 1) the block above; (1, 1) above-left,
    // which takes the second endpoint of (0, 0) and its alpha.
    CrunchWriterBlock first, second, above, aboveLeft;
    first.color = 0, first.alpha = 0, first.hasSecondColor = true, first.secondColor = 2;
    second.color = 1, second.alpha = 1, second.alphaSelector = 1;
    above.reference = 2;
    aboveLeft.reference = 3;
    texture.levels = {{first, second, above, aboveLeft}};
    const CrunchTestDecoded decoded = CrunchTestDecode(WriteCrunchFile(texture));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(47, decoded.format);
    ASSERT_EQ(7 * 16u, decoded.bytes.size());  // the chain of 8, 4, 2 and 1
    struct Expected
    {
        uint8_t alpha, red;
    };
    // The alpha endpoint and the red of each block in row order. The last block shows both effects
    // of the above-left reference: red 9 from the second endpoint of the first block and alpha
    // 0x11 from that same block.
    const Expected blocks[4] = {{0x11, 1}, {0x22, 5}, {0x11, 1}, {0x11, 9}};
    for (int b = 0; b < 4; ++b)
    {
        const uint8_t* block = &decoded.bytes[size_t(16 * b)];
        EXPECT_EQ(blocks[b].alpha, block[0]) << b;
        if (b != 0)  // one endpoint twice: differential, the red in the top five bits
            EXPECT_EQ(uint8_t(blocks[b].red << 3), block[8]) << b;
    }
    // The first block's second half is endpoint 2: red 9 against 1 is individual mode.
    EXPECT_EQ(uint8_t((1 << 3 & 0xF0) | (9 >> 1)), decoded.bytes[8]);
    // Flipped: the alpha indices in the standard order, texel (x, y) at bit 3(4x + y) from the top.
    uint64_t indices = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
        {
            // ETC2 alpha indices 0 to 3 lower the value by growing amounts and 4 to 7 raise it, so
            // the linear order 0, 1, 2, 3 turns into 3, 2, 1, 0 while 4 to 7 stay.
            const uint64_t v = (linear >> (3 * (4 * y + x))) & 7;
            // Columns come first and the first texel is highest: texel (0, 0) lands at bits 45 to
            // 47, (0, 1) at 42 to 44 and (3, 3) at 0 to 2.
            indices |= (v < 4 ? 3 - v : v) << (45 - 3 * (4 * x + y));
        }
    // Read from block 1, the one that uses the patterned selector entry. The highest byte is
    // stored first, opposite to the DXT5 layout.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uint8_t(indices >> (40 - 8 * i)), decoded.bytes[size_t(16 + 2 + i)]) << i;
}

void InstallTexturesLayer();

TEST(CrunchDecoder, TheTextureLayerDecodesCrunchedPixelsForExtraction)
{
    // 8 x 4 ETC: one endpoint of red 16 (132 in eight bits), intensity table 0 (8 and 2); the left
    // block's texels all nearest the first endpoint, the right block's all nearest the second.
    CrunchWriterTexture texture;
    texture.format = 10;
    texture.width = 8;
    texture.height = 4;
    // Just red 16, with green, blue and the table 0. Widened to eight bits, 16 becomes 16 * 8 + 16
    // / 4 = 132.
    texture.colorEndpoints = {16};
    texture.colorSelectors = {0x00000000u, 0xFFFFFFFFu};
    CrunchWriterBlock left, right;
    right.colorSelector = 1;
    // The texture is one block high but the stored grid has two rows; the second pair only fills
    // the grid and does not reach the image.
    texture.levels = {{left, right, left, right}};
    const std::vector<uint8_t> file = WriteCrunchFile(texture);

    // The services are global, so the previous table is kept and installed again at the end for
    // the tests that follow.
    const TextureServices saved = GetTextureServices();
    InstallTexturesLayer();
    ASSERT_NE(nullptr, GetTextureServices().decrunch);
    // The data holds the crunched bytes as they are, so its size is the file's and not what 8 x 4
    // pixels would need.
    SharedTextureData* crunched = NewSharedTextureData(kMemTexture, 8, 4, 64, file.size(), 1, 1, true, false);
    memcpy(crunched->GetData(), file.data(), file.size());
    Image target(8, 4, kTexFormatRGBA32);
    EXPECT_TRUE(ExtractImage(*crunched, target, 0, false, 0));
    const uint8_t* row = target.GetRowPtr(2);
    // Red is 132 - 8 = 124 at the first endpoint's end of the range. Green is 0 - 8, clamped to 0.
    EXPECT_EQ(132 - 8, row[0]);
    EXPECT_EQ(0, row[1]);
    EXPECT_EQ(132 + 8, row[7 * 4]);
    EXPECT_EQ(8, row[7 * 4 + 2]);  // the modifier lifts every channel
    crunched->Release();
    InstallTextureServices(saved);
}

TEST(CrunchDecoder, DataDeclaringMoreThanItsBytesOrTheDeviceHoldIsRefusedBeforeDecoding)
{
    // The file found by fuzzing: a few hundred bytes whose header declares an ETC texture of
    // 10021 x 8192, 2 faces and 3 levels, which a decoder following the declared size works on for
    // seconds. Made here from a small file of that shape with the declared size written over its own.
    CrunchWriterTexture small = CrunchTestDxt1(8, 8, 3, 2, [](uint32_t face, uint32_t, uint32_t k, uint32_t) { return (face + k) % 7; },
                                               [](uint32_t, uint32_t level, uint32_t, uint32_t j) { return (level + j) % 5; });
    // The blocks and palettes come from the DXT1 helper and are read as ETC from here on. The
    // colours do not matter, only whether the data is decoded or refused.
    small.format = 10;
    std::vector<uint8_t> declared = WriteCrunchFile(small);
    ASSERT_GT(declared.size(), 16u);
    const std::string bytes = std::to_string(declared.size());
    // Writes width and height into bytes 12 to 15, highest byte first: 10021 is 0x2725 and 8192 is
    // 0x2000. The file is taken by value, so `declared` keeps its real size for the next case.
    const auto declare = [](std::vector<uint8_t> file, uint32_t width, uint32_t height) {
        file[12] = uint8_t(width >> 8), file[13] = uint8_t(width), file[14] = uint8_t(height >> 8), file[15] = uint8_t(height);
        return file;
    };
    // Kept because the cases below overwrite the global limit; the last line puts it back.
    const int32_t deviceMax = GetGraphicsCaps().maxTextureSize;
    // Refused for its size whatever the device's largest texture, this machine's GLES device's 16384
    // among them.
    for (int32_t largest : {256, 16384, 65536})
    {
        GetGraphicsCaps().maxTextureSize = largest;
        GfxLogCapture log;
        // The declared size comes to 2506 x 2048 blocks in each of two faces. At 256 blocks a byte
        // that would need 40096 bytes, far more than the file has.
        EXPECT_FALSE(CrunchTestDecode(declare(declared, 10021, 8192)).ok);
        EXPECT_TRUE(log.Contains("The crunched texture data declares 10021 x 8192 texels in 2 faces, out of proportion to its " + bytes +
                                 " bytes: it is not decoded"))
            << largest << ": " << log.Text();
        EXPECT_FALSE(log.Contains("Failed unpacking crunch mip level.")) << "refused before any level is decoded";
    }

    // At the device's largest size the data decodes; a texel more either way is refused, and the
    // error names the file the data came from. A size the bytes cannot hold is refused for that
    // first, whatever the device; at 256 blocks a byte it is held.
    const uint32_t heldSide = 4 * uint32_t(std::sqrt(double(128 * declared.size())));  // two faces
    struct Case
    {
        uint32_t width, height;
        int32_t deviceMax;
        const char* refusal;  // none: it decodes
    };
    // The held side on a device limited to 4 passes the check against the bytes and is stopped by
    // the device's. Eight texels more are two further blocks a side, past the limit even though
    // the square root was rounded down.
    const Case cases[] = {{8, 8, 8, nullptr},
                          {9, 8, 8, "more than the device's largest texture size 8"},
                          {8, 9, 8, "more than the device's largest texture size 8"},
                          {8, 8, 7, "more than the device's largest texture size 7"},
                          {8, 8, 4096, nullptr},
                          {heldSide, heldSide, 4, "more than the device's largest texture size 4"},
                          {heldSide + 8, heldSide + 8, 65536, "out of proportion to its"},
                          {65535, 65535, 4096, "out of proportion to its"},
                          {65535, 65535, 65536, "out of proportion to its"}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps().maxTextureSize = c.deviceMax;
        GfxLogCapture log;
        const std::vector<uint8_t> file = declare(declared, c.width, c.height);
        uint64_t size = file.size();
        int32_t format = 28;
        // The caller's own expectation stays at 3 levels of 8 x 8 in 2 faces throughout; only the
        // size declared in the file varies.
        uint8_t* decoded = DecrunchTexture(file.data(), size, format, 3, 8, 8, 2, kMemTempAlloc, "/data/sharedassets0.resource");
        EXPECT_EQ(c.refusal == nullptr, decoded != nullptr) << c.width << " x " << c.height << " on " << c.deviceMax << ": " << log.Text();
        if (decoded != nullptr)
            VELTO_FREE(kMemTempAlloc, decoded);
        else
        {
            EXPECT_TRUE(log.Contains("The crunched texture data of '/data/sharedassets0.resource' declares " +
                                     std::to_string(std::max<uint32_t>(c.width, 8)) + " x " + std::to_string(std::max<uint32_t>(c.height, 8)) +
                                     " texels"))
                << log.Text();
            // Checks which of the two refusals was given, since for the largest sizes both would
            // apply and the one about the bytes has to win.
            EXPECT_TRUE(log.Contains(c.refusal)) << c.width << " x " << c.height << " on " << c.deviceMax << ": " << log.Text();
            EXPECT_FALSE(log.Contains("Failed unpacking crunch mip level.")) << log.Text();
        }
    }
    GetGraphicsCaps().maxTextureSize = deviceMax;
}
