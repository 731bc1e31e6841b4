// The stored line parameters: the current form through every transfer (streamed both byte orders,
// the generated tree and the safe read through it, pointer remapping) and the older form with two
// widths and two packed colours.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // The bytes of a streamed write under the given flags. They carry no description of their
    // fields, so a reader must know the layout or be given a type tree as well.
    template<class T>
    dynamic_array<uint8_t> WriteStreamed(T& data, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, flags);
        TransferRoot(transfer, data);
        return bytes;
    }

    // Owns a parameter block for a test.
    struct Block
    {
        // Create hands over one reference, which the destructor gives back. Copying is deleted
        // because two owners of the same pointer would release it twice for one reference.
        Block() : p(LineParameters::Create(kMemDefault)) {}
        ~Block() { p->Release(); }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        LineParameters* p;
    };

    // Gives the fields values of their own, so that one lost in a transfer shows up as a
    // difference from a fresh block. The texture mode, for instance, is not the default
    // kLineTextureStretchWhole.
    void Fill(LineParameters& p)
    {
        p.widthMultiplier = 0.75f;
        Keyframe keys[3] = {Keyframe(0.0f, 2.0f), Keyframe(0.4f, 0.5f), Keyframe(1.0f, 4.0f)};
        keys[1].inSlope = -1.5f;
        keys[1].outSlope = 2.25f;
        keys[1].weightedMode = kKeyframeBothWeighted;
        keys[1].inWeight = 0.2f;
        keys[1].outWeight = 0.6f;
        p.widthCurve.Assign(keys, keys + 3);
        p.widthCurve.SetPreInfinity(kCurveWrapPingPong);
        p.widthCurve.SetRotationOrder(1);
        const GradientColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0.5f, 0, 1), 0.3f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
        const GradientAlphaKey alphas[2] = {{0.25f, 0.0f}, {1.0f, 0.8f}};
        p.colorGradient.SetColorKeys(colors, 3);
        p.colorGradient.SetAlphaKeys(alphas, 2);
        p.colorGradient.SetMode(kGradientModeFixed);
        p.numCornerVertices = 7;
        p.numCapVertices = 3;
        p.alignment = kLineAlignmentTransformPlane;
        p.textureMode = kLineTextureTileByLength;
        p.generateLightingData = true;
    }

    void ExpectEqual(const LineParameters& e, const LineParameters& a)
    {
        EXPECT_EQ(e.widthMultiplier, a.widthMultiplier);
        ASSERT_EQ(e.widthCurve.GetKeyCount(), a.widthCurve.GetKeyCount());
        for (int k = 0; k < e.widthCurve.GetKeyCount(); ++k)
        {
            const Keyframe& x = e.widthCurve.GetKey(k);
            const Keyframe& y = a.widthCurve.GetKey(k);
            // Compares the keys bit by bit, so slopes, weights and the weighted mode count as well
            // as time and value. No rounding is allowed for: a transfer has to move floats
            // unchanged.
            EXPECT_EQ(0, std::memcmp(&x, &y, sizeof(Keyframe))) << "key " << k;
        }
        EXPECT_EQ(e.widthCurve.GetPreInfinity(), a.widthCurve.GetPreInfinity());
        EXPECT_EQ(e.widthCurve.GetPostInfinity(), a.widthCurve.GetPostInfinity());
        EXPECT_EQ(e.widthCurve.GetRotationOrder(), a.widthCurve.GetRotationOrder());
        EXPECT_EQ(e.colorGradient.GetMode(), a.colorGradient.GetMode());
        EXPECT_EQ(e.colorGradient.GetNumColorKeys(), a.colorGradient.GetNumColorKeys());
        EXPECT_EQ(e.colorGradient.GetNumAlphaKeys(), a.colorGradient.GetNumAlphaKeys());
        // Runs over all slots and not just the 3 colour and 2 alpha keys in use, because the
        // stored form holds the full arrays and the unused slots must come back too.
        for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        {
            EXPECT_TRUE(e.colorGradient.GetKey(i) == a.colorGradient.GetKey(i)) << i;
            EXPECT_EQ(e.colorGradient.GetColorKeyTime(i), a.colorGradient.GetColorKeyTime(i)) << i;
            EXPECT_EQ(e.colorGradient.GetAlphaKeyTime(i), a.colorGradient.GetAlphaKeyTime(i)) << i;
        }
        EXPECT_EQ(e.numCornerVertices, a.numCornerVertices);
        EXPECT_EQ(e.numCapVertices, a.numCapVertices);
        EXPECT_EQ(e.alignment, a.alignment);
        EXPECT_EQ(e.textureMode, a.textureMode);
        EXPECT_EQ(e.generateLightingData, a.generateLightingData);
    }

    // Checks the generated tree first, since the safe read below depends on it, and then reads the
    // same bytes in two ways: in fixed field order, and guided by the tree. Both results must
    // equal the original exactly.
    TEST(LineParametersTransfer, TheCurrentFormRoundTripsThroughEveryTransfer)
    {
        Block original;
        Fill(*original.p);

        TypeTree tree;
        GenerateTypeTreeOf(*original.p, tree);
        EXPECT_STREQ("LineParameters", tree.Root().Type());
        EXPECT_EQ(2, tree.Root().GetNode().m_Version);
        const char* const names[] = {"widthMultiplier", "widthCurve", "colorGradient", "numCornerVertices", "numCapVertices",
                                     "alignment", "textureMode", "generateLightingData"};
        const char* const types[] = {"float", "AnimationCurve", "GradientNEW", "int", "int", "int", "int", "bool"};
        int field = 0;
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next(), ++field)
        {
            // Stops the test before an extra field could index past the two name tables of 8
            // entries. The count after the loop catches the opposite case, a missing field.
            ASSERT_LT(field, 8);
            EXPECT_STREQ(names[field], child.Name());
            EXPECT_STREQ(types[field], child.Type());
        }
        EXPECT_EQ(8, field);

        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            SCOPED_TRACE(flags);
            // The size is 4 + 100 + 168 + 16 + 4 = 292 bytes under both flags, as swapping
            // reorders the bytes within a number and adds none.
            dynamic_array<uint8_t> bytes = WriteStreamed(*original.p, flags);
            // Multiplier; three 28-byte keys after their count and the three ints; eight colours, sixteen
            // times, the mode and two counts; four ints; the bool and its alignment.
            EXPECT_EQ(4u + (4 + 3 * 28 + 12) + (8 * 16 + 16 * 2 + 4 + 2 + 2) + 16 + 4, bytes.size());

            Block streamed;
            {
                MemoryStreamReader reader(bytes.data(), bytes.size(), "line parameters");
                StreamReadTransfer transfer(reader, flags);
                TransferRoot(transfer, *streamed.p);
                // The read must end exactly at the last byte. Stopping short or running over would
                // mean that the reading and writing sides disagree about the layout.
                EXPECT_EQ(int64_t(bytes.size()), reader.GetPosition());
            }
            ExpectEqual(*original.p, *streamed.p);

            Block safe;
            // The streamed read has used up its own reader, so the safe read gets a new one that
            // starts at the first byte.
            MemoryStreamReader reader(bytes.data(), bytes.size(), "line parameters");
            SafeReadOf(*safe.p, reader, tree.Root(), 0, int64_t(bytes.size()), flags);
            ExpectEqual(*original.p, *safe.p);
        }

        // Pointer remapping walks the block and changes nothing.
        Block remapped;
        Fill(*remapped.p);
        PPtrRemapTransfer remap(0, true);
        TransferRoot(remap, *remapped.p);
        ExpectEqual(*original.p, *remapped.p);
    }

    // The older stored form: two widths and two colours packed in 32 bits, red in the low byte.
    struct LineParametersVersion1
    {
        float startWidth;
        float endWidth;
        ColorRGBA32 startColor;
        ColorRGBA32 endColor;
        int32_t numCornerVertices;

        // The same type string as the current block, so that the generated tree describes an older
        // form of that type and not an unrelated one.
        static const char* GetTypeString() { return "LineParameters"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Version 1 goes into the tree, where the current form has 2. The field names below
            // are stored there as well and must stay as the old data has them, because the safe
            // read finds fields through the tree.
            transfer.SetVersion(1);
            transfer.Transfer(startWidth, "startWidth");
            transfer.Transfer(endWidth, "endWidth");
            transfer.Transfer(startColor, "m_StartColor");
            transfer.Transfer(endColor, "m_EndColor");
            transfer.Transfer(numCornerVertices, "numCornerVertices");
        }
    };

    // Writes the old struct, describes it with its own tree and reads it into a current block,
    // which must turn two widths into a multiplier with a curve and two colours into a gradient.
    TEST(LineParametersTransfer, Version1WidthsAndPackedColoursAreUpgraded)
    {
        // The multiplier is the largest of 1, start and end, and each key is its width divided by
        // it. Widths 0.25 and 4 give the multiplier 4 and the keys 0.25 / 4 = 0.0625 and 4 / 4 =
        // 1.
        struct
        {
            float start;
            float end;
            float multiplier;
            float startKey;
            float endKey;
        } const cases[] = {
            {2.0f, 0.5f, 2.0f, 1.0f, 0.25f},   // the wider end above 1 becomes the multiplier
            {0.5f, 0.8f, 1.0f, 0.5f, 0.8f},    // both below 1: multiplier 1, the raw widths
            {0.25f, 4.0f, 4.0f, 0.0625f, 1.0f},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.start);
            // Each colour byte becomes its value divided by 255: 51 gives 0.2, 102 gives 0.4 and
            // 128 gives about 0.502. The channels differ within each colour, so most mix-ups of
            // their order would show, in either byte order.
            LineParametersVersion1 old = {c.start, c.end, ColorRGBA32(255, 0, 51, 255), ColorRGBA32(0, 102, 255, 128), 4};
            TypeTree tree;
            GenerateTypeTreeOf(old, tree);
            for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
            {
                dynamic_array<uint8_t> bytes = WriteStreamed(old, flags);
                MemoryStreamReader reader(bytes.data(), bytes.size(), "old line parameters");
                Block upgraded;
                SafeReadOf(*upgraded.p, reader, tree.Root(), 0, int64_t(bytes.size()), flags);
                const LineParameters& p = *upgraded.p;
                // Exact comparison is fine for the widths, because the divisors in the table are
                // 1, 2 and 4, and dividing these values by a power of two loses nothing.
                EXPECT_EQ(c.multiplier, p.widthMultiplier);
                ASSERT_EQ(2, p.widthCurve.GetKeyCount());
                EXPECT_EQ(0.0f, p.widthCurve.GetKey(0).time);
                EXPECT_EQ(c.startKey, p.widthCurve.GetKey(0).value);
                EXPECT_EQ(1.0f, p.widthCurve.GetKey(1).time);
                EXPECT_EQ(c.endKey, p.widthCurve.GetKey(1).value);
                ASSERT_EQ(2, p.colorGradient.GetNumColorKeys());
                ASSERT_EQ(2, p.colorGradient.GetNumAlphaKeys());
                const ColorRGBAf& first = p.colorGradient.GetKey(0);
                const ColorRGBAf& second = p.colorGradient.GetKey(1);
                EXPECT_FLOAT_EQ(1.0f, first.r);
                EXPECT_FLOAT_EQ(0.0f, first.g);
                EXPECT_FLOAT_EQ(0.2f, first.b);
                EXPECT_FLOAT_EQ(1.0f, first.a);
                EXPECT_FLOAT_EQ(0.0f, second.r);
                EXPECT_FLOAT_EQ(0.4f, second.g);
                EXPECT_FLOAT_EQ(1.0f, second.b);
                EXPECT_FLOAT_EQ(128.0f / 255.0f, second.a);
                // Gradient key times are whole numbers from 0 to 65535, which stands for time 1.
                // The start colour therefore lies at the very beginning of the line and the end
                // colour at its very end.
                EXPECT_EQ(0, p.colorGradient.GetColorKeyTime(0));
                EXPECT_EQ(65535, p.colorGradient.GetColorKeyTime(1));
                EXPECT_EQ(65535, p.colorGradient.GetAlphaKeyTime(1));
                // Fields the old form also stored load as they are; the others keep their defaults.
                EXPECT_EQ(4, p.numCornerVertices);
                EXPECT_EQ(kLineTextureStretchWhole, p.textureMode);
            }
        }
    }
}
