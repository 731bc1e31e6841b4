// Animation curves of floats, vectors and quaternions and colour gradients through the real
// transfers: the streamed write and read in both byte orders, the layout their trees describe, and
// the safe read through a stored tree (including a gradient stored in its older 32-bit colour form).
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/Tests/ObjectCopyTestSupport.h"

namespace
{
    // Components step by seed - 0.375, so seed 2 gives 2, 3.625, 5.25 and 6.875, and an exchanged
    // or shifted component shows up. A seed of 0.375 is the exception that makes them all equal.
    template<class T>
    T MakeValue(float seed)
    {
        T value = AnimationCurveValueTraits<T>::Splat(0.0f);
        float* components = AnimationCurveValueTraits<T>::Components(value);
        for (int i = 0; i < AnimationCurveValueTraits<T>::kComponents; ++i)
            components[i] = seed * float(i + 1) - 0.375f * float(i);
        return value;
    }

    // Exact equality is right here, because a transfer moves the bits of a float and does not
    // recompute it. Evaluations compared this way come from equal keys run through the same code.
    template<class T>
    void ExpectValuesEqual(const T& expected, const T& actual)
    {
        const float* e = AnimationCurveValueTraits<T>::Components(expected);
        const float* a = AnimationCurveValueTraits<T>::Components(actual);
        for (int i = 0; i < AnimationCurveValueTraits<T>::kComponents; ++i)
            EXPECT_EQ(e[i], a[i]) << "component " << i;
    }

    // Keys with distinct values, slopes and weights, some weighted, and unusual wrap modes.
    template<class T>
    AnimationCurveTpl<T> MakeCurve()
    {
        std::vector<KeyframeTpl<T>> keys;
        for (int k = 0; k < 5; ++k)
        {
            KeyframeTpl<T> key(0.5f * float(k), MakeValue<T>(1.0f + float(k)));
            key.inSlope = MakeValue<T>(-0.25f * float(k));
            key.outSlope = MakeValue<T>(0.125f * float(k + 1));
            // Runs 0, 1, 2, 3, 0 over the five keys, so each of the four values is stored at least
            // once.
            key.weightedMode = k % 4;
            // The seeds of the in-weights climb from 0.1 to 0.3 while those of the out-weights
            // fall from 0.6 to 0.4, so the two fields differ on every key and cannot be exchanged
            // unnoticed.
            key.inWeight = MakeValue<T>(0.1f + 0.05f * float(k));
            key.outWeight = MakeValue<T>(0.6f - 0.05f * float(k));
            keys.push_back(key);
        }
        AnimationCurveTpl<T> curve;
        curve.Assign(keys.data(), keys.data() + keys.size());
        // The two ends get different modes, so a transfer that mixed them up would fail the
        // comparison.
        curve.SetPreInfinity(kCurveWrapPingPong);
        curve.SetPostInfinity(kCurveWrapClamp);
        curve.SetRotationOrder(2);
        return curve;
    }

    // Compares the stored fields first and the behaviour afterwards. The ASSERT on the key count
    // guards the GetKey calls, but it leaves only this helper and not the calling test. The keys
    // of MakeCurve span 0 to 2, so the evaluations at -1.3 and 3.7 are the ones that depend on the
    // wrap modes.
    template<class T>
    void ExpectCurvesEqual(const AnimationCurveTpl<T>& expected, const AnimationCurveTpl<T>& actual)
    {
        ASSERT_EQ(expected.GetKeyCount(), actual.GetKeyCount());
        for (int k = 0; k < expected.GetKeyCount(); ++k)
        {
            const KeyframeTpl<T>& e = expected.GetKey(k);
            const KeyframeTpl<T>& a = actual.GetKey(k);
            EXPECT_EQ(e.time, a.time);
            ExpectValuesEqual(e.value, a.value);
            ExpectValuesEqual(e.inSlope, a.inSlope);
            ExpectValuesEqual(e.outSlope, a.outSlope);
            EXPECT_EQ(e.weightedMode, a.weightedMode);
            ExpectValuesEqual(e.inWeight, a.inWeight);
            ExpectValuesEqual(e.outWeight, a.outWeight);
        }
        EXPECT_EQ(expected.GetPreInfinity(), actual.GetPreInfinity());
        EXPECT_EQ(expected.GetPostInfinity(), actual.GetPostInfinity());
        EXPECT_EQ(expected.GetRotationOrder(), actual.GetRotationOrder());
        // Evaluation inside and outside the key range (wrap modes) agrees.
        for (float t : { -1.3f, 0.0f, 0.3f, 1.1f, 2.0f, 3.7f })
            ExpectValuesEqual(expected.EvaluateUncached(t), actual.EvaluateUncached(t));
    }

    // Holds no state; gtest needs a class template here so that it can instantiate each typed test
    // once per type in the list below.
    template<class T>
    class CurveRoundTrip : public ::testing::Test
    {
    };
    typedef ::testing::Types<float, Vector3f, Quaternionf> CurveValueTypes;
    TYPED_TEST_SUITE(CurveRoundTrip, CurveValueTypes);

    // Writes one curve, reads it back over a used one and compares, once per byte order. Both
    // directions get the same flags, since the bare stream does not say which order it was written
    // in.
    TYPED_TEST(CurveRoundTrip, StreamedWriteAndReadInEitherByteOrder)
    {
        AnimationCurveTpl<TypeParam> curve = MakeCurve<TypeParam>();
        for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
        {
            dynamic_array<uint8_t> bytes = WriteStreamed(curve, flags);
            // Key array count, per key: time, three values, the mode, two weights; then the three ints.
            const size_t valueBytes = sizeof(TypeParam);
            // This gives 156 bytes for float, 356 for Vector3f and 456 for Quaternionf. The sum is
            // worked out by hand because a field missing from both write and read would still
            // leave the two sides in step.
            EXPECT_EQ(4 + 5 * (4 + 5 * valueBytes + 4) + 12, bytes.size());

            // Read over a curve that held other keys and had filled its caches.
            AnimationCurveTpl<TypeParam> back;
            KeyframeTpl<TypeParam> stale(9.0f, MakeValue<TypeParam>(-4.0f));
            back.Assign(&stale, &stale + 1);
            back.EvaluateClamped(9.0f);
            LogRecorder log;
            // The result has to match the whole byte count, so a read that leaves bytes over fails
            // even when the values look right.
            EXPECT_EQ(int64_t(bytes.size()), ReadStreamed(back, bytes, flags));
            EXPECT_EQ("", log.Text());
            // This helper evaluates uncached, so the clamped evaluations after it are the ones
            // that would reveal results kept from the stale key.
            ExpectCurvesEqual(curve, back);
            for (float t : { 0.2f, 1.9f })
                ExpectValuesEqual(curve.EvaluateClamped(t), back.EvaluateClamped(t));
        }
    }

    // Checks the names, versions and sizes in the generated tree before using that tree to read
    // the curve back, so a wrong tree is reported at the node concerned and not just as a failed
    // read.
    TYPED_TEST(CurveRoundTrip, TheTreeNamesTheValueTypeAndTheSafeReadFollowsIt)
    {
        AnimationCurveTpl<TypeParam> curve = MakeCurve<TypeParam>();
        TypeTree tree;
        GenerateTypeTreeOf(curve, tree);
        EXPECT_STREQ("AnimationCurve", tree.Root().Type());
        EXPECT_EQ(2, tree.Root().GetNode().m_Version);
        // The keys' list aligns through its "Array" node; the list node only notes it.
        TypeTreeIterator keys = tree.Root().FindChild("m_Curve");
        ASSERT_FALSE(keys.IsNull());
        // Masking with both flags also proves that the align bit is absent from the list node
        // itself.
        EXPECT_EQ(uint32_t(kMetaFlagAnyChildAligns), keys.GetNode().m_MetaFlag & (kMetaFlagAlignBytes | kMetaFlagAnyChildAligns));
        EXPECT_EQ(uint32_t(kMetaFlagAlignBytes), keys.Children().GetNode().m_MetaFlag & kMetaFlagAlignBytes);
        // The dotted path descends through the list and its "Array" node to the element node,
        // which describes one key.
        TypeTreeIterator key = tree.Root().FindChild("m_Curve.Array.data");
        ASSERT_FALSE(key.IsNull());
        EXPECT_STREQ("Keyframe", key.Type());
        EXPECT_EQ(3, key.GetNode().m_Version);
        TypeTreeIterator value = key.FindChild("value");
        ASSERT_FALSE(value.IsNull());
        EXPECT_EQ(int32_t(sizeof(TypeParam)), value.GetNode().m_ByteSize);
        if constexpr (!std::is_same_v<TypeParam, float>)
        {
            const char* expectedType = std::is_same_v<TypeParam, Vector3f> ? "Vector3f" : "Quaternionf";
            EXPECT_STREQ(expectedType, value.Type());
            const char* const names[] = { "x", "y", "z", "w" };
            int count = 0;
            // The counter picks the expected name and afterwards serves as the number of children,
            // so a missing component fails as well; a Vector3f ends at "z".
            for (TypeTreeIterator c = value.Children(); !c.IsNull(); c = c.Next(), ++count)
            {
                EXPECT_STREQ(names[count], c.Name());
                EXPECT_STREQ("float", c.Type());
            }
            EXPECT_EQ(AnimationCurveValueTraits<TypeParam>::kComponents, count);
        }
        else
            EXPECT_STREQ("float", value.Type());

        for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
        {
            dynamic_array<uint8_t> bytes = WriteStreamed(curve, flags);
            MemoryStreamReader reader(bytes.data(), bytes.size(), "curve");
            AnimationCurveTpl<TypeParam> back;
            LogRecorder log;
            // The tree describes layout and not byte order, so the same one serves both passes and
            // only the flags change.
            SafeReadOf(back, reader, tree.Root(), 0, int64_t(bytes.size()), flags);
            EXPECT_EQ("", log.Text());
            ExpectCurvesEqual(curve, back);
        }
    }

    // Uses four colour keys but three alpha keys, so exchanged counts would show. Both stay below
    // the eight slots that are stored, which leaves unused slots for the comparison to cover.
    Gradient MakeGradient()
    {
        const GradientColorKey colors[] = { { ColorRGBAf(1, 0, 0, 1), 0.0f }, { ColorRGBAf(0, 0.5f, 0, 1), 0.25f },
                                            { ColorRGBAf(0.2f, 0.4f, 0.6f, 1), 0.7f }, { ColorRGBAf(0, 0, 1, 1), 1.0f } };
        const GradientAlphaKey alphas[] = { { 0.0f, 0.0f }, { 0.75f, 0.5f }, { 1.0f, 0.9f } };
        Gradient gradient;
        gradient.SetColorKeys(colors, 4);
        gradient.SetAlphaKeys(alphas, 3);
        gradient.SetMode(kGradientModeFixed);
        return gradient;
    }

    // Goes through every slot up to kMaxNumKeys and not just the used ones, because the stream
    // carries them all whatever the two counts say.
    void ExpectGradientsEqual(const Gradient& e, const Gradient& a)
    {
        EXPECT_EQ(e.GetMode(), a.GetMode());
        ASSERT_EQ(e.GetNumColorKeys(), a.GetNumColorKeys());
        ASSERT_EQ(e.GetNumAlphaKeys(), a.GetNumAlphaKeys());
        for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
        {
            EXPECT_TRUE(e.GetKey(i) == a.GetKey(i)) << i;
            EXPECT_EQ(e.GetColorKeyTime(i), a.GetColorKeyTime(i)) << i;
            EXPECT_EQ(e.GetAlphaKeyTime(i), a.GetAlphaKeyTime(i)) << i;
        }
    }

    class GradientRoundTrip : public ::testing::Test
    {
    };

    // Reads the same bytes twice, once by field order alone and once through the generated tree,
    // and expects both to give the gradient that was written.
    TEST_F(GradientRoundTrip, StreamedAndSafeReadsGiveTheSameGradient)
    {
        Gradient gradient = MakeGradient();
        TypeTree tree;
        GenerateTypeTreeOf(gradient, tree);
        EXPECT_STREQ("GradientNEW", tree.Root().Type());
        TypeTreeIterator key = tree.Root().FindChild("key2");
        ASSERT_FALSE(key.IsNull());
        EXPECT_STREQ("ColorRGBA", key.Type());
        // Four floats per colour; the older form further down takes 4 bytes, and this size is what
        // tells the two layouts apart in a tree.
        EXPECT_EQ(16, key.GetNode().m_ByteSize);
        EXPECT_STREQ("a", key.Children().LastSibling().Name());

        for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
        {
            // The fields add up to 128 + 32 + 4 + 2 = 166 bytes, which the final alignment raises
            // to 168.
            dynamic_array<uint8_t> bytes = WriteStreamed(gradient, flags);
            // Eight colours, sixteen times, the mode, two counts and the alignment.
            EXPECT_EQ(8 * 16 + 16 * 2 + 4 + 2 + 2u, bytes.size());
            Gradient streamed;
            EXPECT_EQ(int64_t(bytes.size()), ReadStreamed(streamed, bytes, flags));
            ExpectGradientsEqual(gradient, streamed);

            MemoryStreamReader reader(bytes.data(), bytes.size(), "gradient");
            Gradient safe;
            LogRecorder log;
            SafeReadOf(safe, reader, tree.Root(), 0, int64_t(bytes.size()), flags);
            EXPECT_EQ("", log.Text());
            ExpectGradientsEqual(gradient, safe);
        }
    }

    // The older stored form: each key a 32-bit colour, "ColorRGBA" holding one unsigned int "rgba".
    struct GradientVersion1
    {
        ColorRGBA32 keys[8];
        uint16_t colorTimes[8];
        uint16_t alphaTimes[8];
        int32_t mode;
        uint8_t colorCount;
        uint8_t alphaCount;

        // The same type name that the test above finds for Gradient, so the two forms differ in
        // version and key layout and not in name.
        static const char* GetTypeString() { return "GradientNEW"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // These names have to agree with the ones Gradient's own transfer asks for, since the
            // safe read looks fields up by name in the stored tree.
            static const char* const kKeys[8] = { "key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7" };
            static const char* const kColorTimes[8] = { "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7" };
            static const char* const kAlphaTimes[8] = { "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7" };
            transfer.SetVersion(1);
            for (int i = 0; i < 8; ++i)
                transfer.Transfer(keys[i], kKeys[i]);
            for (int i = 0; i < 8; ++i)
                transfer.Transfer(colorTimes[i], kColorTimes[i]);
            for (int i = 0; i < 8; ++i)
                transfer.Transfer(alphaTimes[i], kAlphaTimes[i]);
            transfer.Transfer(mode, "m_Mode");
            transfer.Transfer(colorCount, "m_NumColorKeys");
            transfer.Transfer(alphaCount, "m_NumAlphaKeys");
            // The fields before this take 8 * 4 + 16 * 2 + 4 + 2 = 70 bytes, so two more bytes
            // follow.
            transfer.Align();
        }
    };

    TEST_F(GradientRoundTrip, AStoredVersion1GradientReadsItsThirtyTwoBitColours)
    {
        // Zeroing everything gives the slots that are not set below a known content before they
        // are written.
        GradientVersion1 old = {};
        // The channels are picked for their float values: 51 / 255 is 0.2 and 102 / 255 is 0.4,
        // which the checks at the end expect.
        old.keys[0] = ColorRGBA32(255, 0, 51, 255);
        old.keys[1] = ColorRGBA32(0, 102, 255, 0);
        old.colorTimes[1] = 65535;
        // With its two bytes exchanged 32768 would read as 128, so a missing or doubled swap shows
        // here; 65535 looks the same either way and tests the top of the range.
        old.alphaTimes[1] = 32768;
        old.mode = kGradientModeBlend;
        old.colorCount = 2;
        old.alphaCount = 2;
        TypeTree tree;
        GenerateTypeTreeOf(old, tree);
        TypeTreeIterator key = tree.Root().FindChild("key0");
        ASSERT_FALSE(key.IsNull());
        EXPECT_STREQ("ColorRGBA", key.Type());
        EXPECT_EQ(4, key.GetNode().m_ByteSize);
        EXPECT_STREQ("rgba", key.Children().Name());
        EXPECT_STREQ("unsigned int", key.Children().Type());

        for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
        {
            // Streamed, the 32-bit colour keeps its bytes in order.
            dynamic_array<uint8_t> bytes = WriteStreamed(old, flags);
            GradientVersion1 streamed = {};
            ReadStreamed(streamed, bytes, flags);
            // Key 1 is not the same backwards: 0, 102, 255, 0 would come back as 0, 255, 102, 0 if
            // its bytes were reversed.
            EXPECT_TRUE(streamed.keys[1] == old.keys[1]);

            MemoryStreamReader reader(bytes.data(), bytes.size(), "old gradient");
            Gradient gradient;
            LogRecorder log;
            // The tree describes GradientVersion1 while the target is a Gradient, so the colours
            // have to be converted from bytes to floats on the way in.
            SafeReadOf(gradient, reader, tree.Root(), 0, int64_t(bytes.size()), flags);
            EXPECT_EQ("", log.Text());
            EXPECT_TRUE(gradient.GetKey(0) == ColorRGBAf(1.0f, 0.0f, 0.2f, 1.0f));
            EXPECT_TRUE(gradient.GetKey(1) == ColorRGBAf(0.0f, 0.4f, 1.0f, 0.0f));
            // Unlike the colours, the times are 16-bit in both forms and have to arrive unscaled.
            EXPECT_EQ(65535, gradient.GetColorKeyTime(1));
            EXPECT_EQ(32768, gradient.GetAlphaKeyTime(1));
            EXPECT_EQ(2, gradient.GetNumColorKeys());
            EXPECT_EQ(kGradientModeBlend, gradient.GetMode());
        }
    }
}
