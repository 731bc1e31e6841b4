/*
 * Checks how a vertex block is laid out, resized, byte swapped, copied and converted between
 * channel formats. Most tests size a VertexData from a channel mask, a stream layout and
 * per-channel formats, then compare offsets, sizes or raw bytes with values worked out by hand.
 * The conversion tests mostly go through ConvertOne, which wraps plain arrays as single-channel
 * vertex data so that individual values can be checked. Where a channel cannot be placed or
 * converted, a log capture set up before the call confirms the message.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
    // With the default formats this is 12 bytes of position, 12 of normal and 8 of UV, so 32 bytes
    // per vertex when they share a stream.
    constexpr uint32_t kPosNormalUV0 = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

    TEST(VertexDataLayout, DefaultAndSplitStreamLayoutsPlaceChannelsAndZeroTheBlock)
    {
        VertexData data;
        data.Resize(3, kPosNormalUV0, 0, kDefaultStreamLayout, kDefaultChannelFormats);
        EXPECT_EQ(0, data.GetChannel(kShaderChannelVertex).offset);
        EXPECT_EQ(12, data.GetChannel(kShaderChannelNormal).offset);
        EXPECT_EQ(24, data.GetChannel(kShaderChannelTexCoord0).offset);
        EXPECT_EQ(32, data.GetStream(0).stride);
        EXPECT_EQ(0, data.GetStream(1).stride);
        // 3 vertices of 32 bytes.
        EXPECT_EQ(96u, data.GetDataSize());
        EXPECT_TRUE(data.HasDefaultLayout());

        VertexData split;
        split.Resize(3, kPosNormalUV0, 0, kSplitStreamLayout, kDefaultChannelFormats);
        // Position and normal share stream 0 (12 + 12), while the UV moves to stream 1 and its
        // offset restarts at 0 there.
        EXPECT_EQ(24, split.GetStream(0).stride);
        EXPECT_EQ(0u, split.GetStream(0).offset);
        EXPECT_EQ(8, split.GetStream(1).stride);
        EXPECT_EQ(80u, split.GetStream(1).offset);  // 72 aligned up to 16
        // Stream 1 starts at 80 and holds 3 vertices of 8 bytes: 80 + 24 = 104. The last stream's
        // end is not rounded up.
        EXPECT_EQ(104u, split.GetDataSize());
        EXPECT_EQ(1, split.GetChannel(kShaderChannelTexCoord0).stream);
        EXPECT_EQ(0, split.GetChannel(kShaderChannelTexCoord0).offset);
        const uint8_t* block = split.GetDataPtr();
        ASSERT_NE(nullptr, block);
        // Runs 16 bytes past the 104 of GetDataSize, so the padding behind the data has to be
        // allocated and zeroed too.
        for (int i = 0; i < 120; ++i)
            ASSERT_EQ(0, block[i]) << i;
    }

    TEST(VertexDataLayout, ChannelInNoStreamIsDroppedWithAnErrorEach)
    {
        GraphicsLogCapture log;
        VertexData data;
        // Stream 0 takes only bit 0, the position, and the other streams take nothing. Normal and
        // UV0 are requested but have no home, hence two errors.
        const VertexStreamsLayout onlyPosition = {{1u, 0, 0, 0}};
        data.UpdateLayout(2, kPosNormalUV0, 0, onlyPosition, kDefaultChannelFormats);
        EXPECT_EQ(2, log.Count("Channel missing from vertex stream layout"));
        EXPECT_EQ(1u, data.GetChannelMask());
        EXPECT_FALSE(data.HasChannel(kShaderChannelNormal));
        // Dropped channels take no space: 2 vertices of 12 bytes.
        EXPECT_EQ(24u, data.GetDataSize());
    }

    TEST(VertexDataLayout, DefaultLayoutTest)
    {
        // A normal of 0 means the default format stays in place, whereas uv0 is always applied.
        struct Case
        {
            const char* name;
            uint32_t channels;
            uint16_t normal;
            uint16_t uv0;
            bool expected;
        };
        // Every row uses the default stream layout, so only the formats can make the answer false.
        // Colour takes 4 bytes: with two floats the vertex is 4 + 8 = 12 bytes, with a single half
        // it is 4 + 2 = 6.
        const Case cases[] = {
            {"position, normal, uv0 as floats", kPosNormalUV0, VertexAttributeFormats::Make(kChannelFormatFloat, 3),
             VertexAttributeFormats::Make(kChannelFormatFloat, 2), true},
            {"normal as half x 4", kPosNormalUV0, VertexAttributeFormats::Make(kChannelFormatFloat16, 4),
             VertexAttributeFormats::Make(kChannelFormatFloat, 2), false},
            {"colour and uv0 float x 2 (12 bytes)", (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0), 0,
             VertexAttributeFormats::Make(kChannelFormatFloat, 2), true},
            {"colour and uv0 half x 1 (6 bytes)", (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0), 0,
             VertexAttributeFormats::Make(kChannelFormatFloat16, 1), false},
        };
        for (const Case& c : cases)
        {
            VertexAttributeFormats formats = kDefaultChannelFormats;
            if (c.normal != 0)
                formats.pairs[kShaderChannelNormal] = c.normal;
            formats.pairs[kShaderChannelTexCoord0] = c.uv0;
            VertexData data;
            data.Resize(4, c.channels, 0, kDefaultStreamLayout, formats);
            EXPECT_EQ(c.expected, data.HasDefaultLayout()) << c.name;
        }
    }

    TEST(VertexDataResize, RaisingTheCountKeepsBytesAndZeroesNewOnesAndZeroFrees)
    {
        VertexData data;
        // 12 bytes of position and 4 of colour make 16 per vertex, so two vertices fill 32 bytes.
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
        data.Resize(2, channels, 0, kDefaultStreamLayout, kDefaultChannelFormats);
        std::memset(data.GetDataPtr(), 0xAB, data.GetDataSize());
        // The channel mask is 0, yet the result is 5 * 16 = 80 bytes: Resize adds the mask to the
        // channels already present, so passing 0 keeps them.
        data.Resize(5, 0, 0, data.GetStreamChannelMasks(), data.GetChannelFormats());
        ASSERT_EQ(80u, data.GetDataSize());
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(0xAB, data.GetDataPtr()[i]) << i;
        // Covers the 48 bytes of the three new vertices and the 16 bytes of padding behind the
        // data.
        for (int i = 32; i < 80 + 16; ++i)
            ASSERT_EQ(0, data.GetDataPtr()[i]) << i;

        // A new channel in a new layout: old values are carried over, the new channel is zero.
        data.Resize(5, 1u << kShaderChannelNormal, 0, kDefaultStreamLayout, kDefaultChannelFormats);
        // Adding the normal moves the colour, so values are read through GetChannelPointer and not
        // at fixed offsets. Vertex 1 held 0xAB before; vertex 3 was added by the previous resize
        // and is still zero.
        EXPECT_EQ(0xAB, *data.GetChannelPointer(kShaderChannelColor, 1));
        EXPECT_EQ(0, *data.GetChannelPointer(kShaderChannelNormal, 1));
        EXPECT_EQ(0, *data.GetChannelPointer(kShaderChannelColor, 3));

        // Fills two vertices from index 3, that is 3 and 4. The colour's fourth byte becomes 0xFF,
        // in contrast to the plain zero that Resize leaves.
        data.FillChannelDefaults(3, 2, (1u << kShaderChannelColor) | (1u << kShaderChannelNormal));
        EXPECT_EQ(0xFF, data.GetChannelPointer(kShaderChannelColor, 4)[3]);
        EXPECT_EQ(0, data.GetChannelPointer(kShaderChannelNormal, 4)[0]);

        // A count of zero releases the block even though channels are still set, so the data
        // pointer becomes null.
        data.Resize(0, 0, 0, kDefaultStreamLayout, kDefaultChannelFormats);
        EXPECT_EQ(nullptr, data.GetDataPtr());
    }

    TEST(VertexDataEndianness, SwapsFloatsAndHalvesOnly)
    {
        VertexAttributeFormats formats = kDefaultChannelFormats;
        formats.pairs[kShaderChannelTexCoord0] = VertexAttributeFormats::Make(kChannelFormatUNorm16, 2);
        formats.pairs[kShaderChannelTexCoord1] = VertexAttributeFormats::Make(kChannelFormatFloat16, 2);
        VertexData data;
        data.Resize(1, 1u | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1), 0, kDefaultStreamLayout, formats);
        uint8_t* bytes = data.GetDataPtr();
        // Each byte holds its own offset, so the expected array shows directly where every byte
        // came from. With a single vertex, the vertex size covers all the data.
        for (uint32_t i = 0; i < data.GetVertexSize(); ++i)
            bytes[i] = (uint8_t)i;
        data.SwapEndianness();
        // The three position floats reverse in groups of four, the UNorm16 pair at 12 to 15 stays
        // put, and the two halves at 16 to 19 swap in pairs.
        const uint8_t expected[] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 12, 13, 14, 15, 17, 16, 19, 18};
        EXPECT_EQ(0, std::memcmp(expected, bytes, sizeof(expected)));
    }

    TEST(VertexDataCopy, CopyWithChannelsKeepsStreamsAndBytes)
    {
        VertexData source;
        source.Resize(3, kPosNormalUV0, 0, kSplitStreamLayout, kDefaultChannelFormats);
        // Multiplying by 7 gives a different value for each of the 104 bytes, so a shifted copy
        // would not match. The gap between the streams is filled as well, and the comparison of
        // the whole copy includes it.
        for (uint64_t i = 0; i < source.GetDataSize(); ++i)
            source.GetDataPtr()[i] = (uint8_t)(i * 7);
        VertexData whole;
        whole.CopyWithChannels(source, source.GetChannelMask(), kMemVertexData);
        EXPECT_EQ(0, std::memcmp(source.GetDataPtr(), whole.GetDataPtr(), source.GetDataSize()));

        VertexData part;
        part.CopyWithChannels(source, 1u << kShaderChannelTexCoord0, kMemVertexData);
        EXPECT_EQ(1u << kShaderChannelTexCoord0, part.GetChannelMask());
        // The offset and stride may differ once the other channels are gone, so the last vertex's
        // UV, 8 bytes, is compared through each object's own pointer.
        EXPECT_EQ(0, std::memcmp(source.GetChannelPointer(kShaderChannelTexCoord0, 2), part.GetChannelPointer(kShaderChannelTexCoord0, 2), 8));
    }

    // ---- Conversion ---------------------------------------------------------------------------

    // Converts one channel of count vertices between two packed arrays.
    template<class Src, class Dst>
    std::vector<Dst> ConvertOne(int channel, uint32_t srcFormat, uint32_t srcDim, std::vector<Src> src, uint32_t dstFormat,
                                uint32_t dstDim, uint32_t count)
    {
        // Starts at zero, so a component the conversion never writes reads as 0 in the result.
        std::vector<Dst> dst(count * dstDim, Dst(0));
        VertexData in, out;
        // Both objects work on the vectors' own memory, which is how the result lands in dst. Src
        // and Dst must match the element size of their formats, and src must hold count * srcDim
        // elements.
        in.InitWithExternalChannel(src.data(), count, channel, srcFormat, srcDim);
        out.InitWithExternalChannel(dst.data(), count, channel, dstFormat, dstDim);
        CopyVertexChannelsConverted(count, 1u << channel, in, out);
        return dst;
    }

    TEST(VertexDataConversion, FormatPairs)
    {
        GraphicsLogCapture log;
        // Values outside 0 to 1 clamp, and 0.5 * 255 = 127.5 rounds up to 128.
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 128}),
                  (ConvertOne<float, uint8_t>(kShaderChannelColor, kChannelFormatFloat, 1, {1.5f, -0.2f, 0.5f}, kChannelFormatUNorm8, 1, 3)));
        // Halves round upward, not away from zero: 63.5 gives 64 but -63.5 gives -63. An input of
        // -1 maps to -127, so -128 is not used for it.
        EXPECT_EQ((std::vector<int8_t>{-127, 0, 64, -63}),
                  (ConvertOne<float, int8_t>(kShaderChannelNormal, kChannelFormatFloat, 1, {-1.0f, 0.0f, 0.5f, -0.5f}, kChannelFormatSNorm8, 1, 4)));
        // A script's NaN and infinities: 0 and the range's ends (no undefined conversion).
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 0}),
                  (ConvertOne<float, uint8_t>(kShaderChannelColor, kChannelFormatFloat, 1, {nan, inf, -inf, -nan}, kChannelFormatUNorm8, 1, 4)));
        EXPECT_EQ((std::vector<int8_t>{0, 127, -127, 0}),
                  (ConvertOne<float, int8_t>(kShaderChannelNormal, kChannelFormatFloat, 1, {nan, inf, -inf, -nan}, kChannelFormatSNorm8, 1, 4)));
        // -128 / 127 is about -1.007874: the result is not clamped to -1.
        const std::vector<float> fromSNorm = ConvertOne<int8_t, float>(kShaderChannelNormal, kChannelFormatSNorm8, 1, {-128}, kChannelFormatFloat, 1, 1);
        EXPECT_NEAR(-1.007874f, fromSNorm[0], 1e-6f);
        const std::vector<float> fromColor =
            ConvertOne<uint8_t, float>(kShaderChannelColor, kChannelFormatColor, 4, {255, 128, 0, 255}, kChannelFormatFloat, 4, 1);
        EXPECT_NEAR(0.50196f, fromColor[1], 1e-5f);
        EXPECT_EQ(1.0f, fromColor[3]);
        // Integers: low bits kept, sign and zero extension.
        EXPECT_EQ(0x34, (ConvertOne<uint16_t, uint8_t>(kShaderChannelTexCoord0, kChannelFormatUInt16, 1, {0x1234}, kChannelFormatUInt8, 1, 1)[0]));
        // The signedness of the source decides how it widens: -1 fills the upper bits although the
        // destination is unsigned, while 0xFF from an unsigned byte stays 255 in a signed short.
        EXPECT_EQ(0xFFFFFFFFu, (ConvertOne<int8_t, uint32_t>(kShaderChannelTexCoord0, kChannelFormatSInt8, 1, {-1}, kChannelFormatUInt32, 1, 1)[0]));
        EXPECT_EQ(255, (ConvertOne<uint8_t, int16_t>(kShaderChannelTexCoord0, kChannelFormatUInt8, 1, {0xFF}, kChannelFormatSInt16, 1, 1)[0]));
        // Every pair above must be supported, since an unsupported one would log a message.
        EXPECT_EQ("", log.Text());
    }

    TEST(VertexDataConversion, PositionWIsOneOnlyAcrossFormats)
    {
        // expectedW is the raw half bit pattern of the fourth component, which the three-component
        // source does not supply; 0x3C00 is 1.0.
        struct Case
        {
            int channel;
            uint32_t format;
            uint16_t expectedW;
        };
        // Float x 3 to Float16 x 4: w = 1.0 for positions, 0 for normals; Float to Float keeps w = 0.
        const Case cases[] = {
            {kShaderChannelVertex, kChannelFormatFloat16, 0x3C00},
            {kShaderChannelNormal, kChannelFormatFloat16, 0},
        };
        for (const Case& c : cases)
        {
            const std::vector<uint16_t> out = ConvertOne<float, uint16_t>(c.channel, kChannelFormatFloat, 3, {1, 2, 3}, c.format, 4, 1);
            EXPECT_EQ(0x3C00, out[0]);
            EXPECT_EQ(c.expectedW, out[3]) << c.channel;
        }
        const std::vector<float> same = ConvertOne<float, float>(kShaderChannelVertex, kChannelFormatFloat, 3, {1, 2, 3}, kChannelFormatFloat, 4, 1);
        EXPECT_EQ((std::vector<float>{1, 2, 3, 0}), same);
        // The added w of 1.0 is converted like any other value, so it becomes 255 in UNorm8.
        const std::vector<uint8_t> bytes = ConvertOne<float, uint8_t>(kShaderChannelVertex, kChannelFormatFloat, 3, {0, 0, 0}, kChannelFormatUNorm8, 4, 1);
        EXPECT_EQ(255, bytes[3]);
    }

    TEST(VertexDataConversion, UnsupportedPairLeavesOnlyItsChannelZero)
    {
        VertexData source;
        source.Resize(2, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), 0, kDefaultStreamLayout, kDefaultChannelFormats);
        float* bytes = reinterpret_cast<float*>(source.GetDataPtr());
        // Two vertices of 12 + 8 bytes are ten floats, from 0.25 to 2.5. None is zero, so a zero
        // in the converted UV cannot have come from the source.
        for (int i = 0; i < 10; ++i)
            bytes[i] = 0.25f * (float)(i + 1);
        VertexAttributeFormats formats = kDefaultChannelFormats;
        formats.pairs[kShaderChannelTexCoord0] = VertexAttributeFormats::Make(kChannelFormatUNorm16, 2);
        GraphicsLogCapture log;
        VertexData converted;
        converted.ConstructConverted(source, source.GetChannelMask(), kDefaultStreamLayout, formats, kMemVertexData);
        EXPECT_TRUE(log.Contains("Unsupported conversion of vertex data (format 0 to 5, dimensions 2 to 2)")) << log.Text();
        // The position keeps its format and must arrive intact even though the UV next to it
        // failed.
        EXPECT_EQ(0, std::memcmp(source.GetChannelPointer(kShaderChannelVertex, 1), converted.GetChannelPointer(kShaderChannelVertex, 1), 12));
        const uint8_t* uv = converted.GetChannelPointer(kShaderChannelTexCoord0, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(0, uv[i]);

        // Colour to UNorm8 is refused as well, although both sides hold four bytes per vertex
        // here. The result is ignored, as only the message matters.
        GraphicsLogCapture colour;
        ConvertOne<uint8_t, uint8_t>(kShaderChannelColor, kChannelFormatColor, 4, {1, 2, 3, 4}, kChannelFormatUNorm8, 4, 1);
        EXPECT_TRUE(colour.Contains("format 2 to 3")) << colour.Text();
    }
}
