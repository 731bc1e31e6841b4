/*
 * Checks the bit-level storage of floats, integers and rotations, and the compressed rotation
 * curve built on it. Values are packed, compared with exact bytes or bit sizes, and unpacked
 * again. The curve tests pass whole curves through CompressQuaternionCurve and
 * DecompressQuaternionCurve, which keep times, values and slopes in separate packed vectors. Much
 * of the code deals with bad input: NaN and infinite items when packing, and records whose counts,
 * bit sizes and data do not fit together when unpacking.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Graphics/CompressedAnimationCurve.h"
#include "Runtime/Graphics/PackedBitVector.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"

namespace
{
    std::vector<uint8_t> Bytes(const PackedBitVector& v) { return std::vector<uint8_t>(v.m_Data.begin(), v.m_Data.end()); }

    TEST(PackedBitVector, PackFloatsQuantisesBitExactly)
    {
        PackedBitVector v;
        const float values[] = {0.0f, 1.0f};
        // The arguments after the values are the floats per chunk, the bytes from one chunk to the
        // next, the number of chunks, the bits per item and whether the bit size follows the
        // range.
        PackedBitVector::PackFloats(v, values, 1, 4, 2, 10, false);
        EXPECT_EQ(1.0f, v.m_Range);
        EXPECT_EQ(0.0f, v.m_Start);
        // The lowest value becomes ten 0 bits and the highest 1023, ten 1 bits. Items are laid
        // down from the lowest bit up, so the ones fill bits 10 to 19: the upper six bits of the
        // second byte (0xFC) and the lower four of the third (0x0F).
        EXPECT_EQ((std::vector<uint8_t>{0x00, 0xFC, 0x0F}), Bytes(v));
        float back[2];
        // A start of 0 and a count of -1 read all chunks.
        PackedBitVector::UnpackFloats(v, back, 1, 4, 0, -1);
        EXPECT_EQ(0.0f, back[0]);
        EXPECT_EQ(1.0f, back[1]);

        struct Case
        {
            const char* name;
            std::vector<float> values;
            int bits;
            bool adjust;
            int expectedBits;
        };
        // With adjusting on, the bit size grows by the power of two in the range: 8 is 2 to the
        // 3rd, so 16 bits become 19. A range below 1 does not take bits away, and 24 is the most
        // that is stored.
        const Case cases[] = {
            {"30 bits are stored as 24", {0.0f, 1.0f}, 30, false, 24},
            {"range 8 adds 3 bits", {-4.0f, 4.0f, 0.5f}, 16, true, 19},
            {"range 0.5 adds nothing", {0.0f, 0.5f}, 16, true, 16},
            {"identical values need no bits", {2.5f, 2.5f}, 16, true, 0},
        };
        for (const Case& c : cases)
        {
            PackedBitVector p;
            PackedBitVector::PackFloats(p, c.values.data(), 1, 4, (int)c.values.size(), c.bits, c.adjust);
            EXPECT_EQ(c.expectedBits, p.m_BitSize) << c.name;
            EXPECT_EQ(p.RequiredBytes(), p.m_Data.size()) << c.name;
        }
        PackedBitVector same;
        const float twice[] = {2.5f, 2.5f};
        PackedBitVector::PackFloats(same, twice, 1, 4, 2, 8, false);
        float unpacked[2] = {0, 0};
        PackedBitVector::UnpackFloats(same, unpacked, 1, 4, 0, -1);
        // The items take no bits, so what comes back is the start of the range alone.
        EXPECT_EQ(2.5f, unpacked[1]);

        PackedBitVector empty;
        PackedBitVector::PackFloats(empty, nullptr, 3, 12, 0, 20, false);
        // With no items at all, the bounds stay as nothing has narrowed them: the start at plus
        // infinity, and the range at minus infinity less plus infinity. The requested 20 bits are
        // kept. This differs from a list with only NaN or infinite items, which gets 0 for all
        // three.
        EXPECT_EQ(-std::numeric_limits<float>::infinity(), empty.m_Range);
        EXPECT_EQ(std::numeric_limits<float>::infinity(), empty.m_Start);
        EXPECT_EQ(20, empty.m_BitSize);
        EXPECT_EQ(0u, empty.m_Data.size());
    }

    // Items that are NaN or infinite take no part in the bounds: a NaN is packed as the range's
    // start, an infinity clamps to the nearer end, and every unpacked value is finite.
    TEST(PackedBitVector, PackFloatsBoundsTheFiniteItemsAndClampsTheOthers)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const float big = std::numeric_limits<float>::max();
        const float tiny = std::numeric_limits<float>::denorm_min();
        struct Case
        {
            const char* name;
            std::vector<float> values;
            bool adjust;
            float start, range;
            int bits;
            std::vector<float> unpacked;
        };
        // Two rows reach the limits of a float. The inverse of the smallest denormal is infinite,
        // so scaling by it would fail. The span from -big to big overflows, so the range is held
        // at big and ends at -big + big = 0; its size of about 2 to the 128th then pushes the bits
        // to the cap of 24.
        const Case cases[] = {
            {"a NaN between finite items", {0.0f, nan, 1.0f}, false, 0.0f, 1.0f, 10, {0.0f, 0.0f, 1.0f}},
            {"infinities at both ends", {0.5f, inf, 1.0f, -inf}, false, 0.5f, 0.5f, 10, {0.5f, 1.0f, 1.0f, 0.5f}},
            {"an infinity with the range adjusted", {-4.0f, inf, 4.0f}, true, -4.0f, 8.0f, 13, {-4.0f, 4.0f, 4.0f}},
            {"no finite item", {nan, inf, -inf}, false, 0.0f, 0.0f, 0, {0.0f, 0.0f, 0.0f}},
            {"a range too small to invert", {0.0f, tiny, nan}, false, 0.0f, tiny, 10, {0.0f, tiny, 0.0f}},
            // The range stops at the largest float: the items past its end (here 0) clamp to it.
            {"bounds whose difference overflows", {-big, big, 0.0f}, true, -big, big, 24, {-big, 0.0f, 0.0f}},
        };
        for (const Case& c : cases)
        {
            PackedBitVector v;
            PackedBitVector::PackFloats(v, c.values.data(), 1, 4, (int)c.values.size(), 10, c.adjust);
            EXPECT_EQ(c.start, v.m_Start) << c.name;
            EXPECT_EQ(c.range, v.m_Range) << c.name;
            EXPECT_EQ(c.bits, v.m_BitSize) << c.name;
            EXPECT_EQ(v.RequiredBytes(), v.m_Data.size()) << c.name;
            // Filled with 7, which no case expects, so an item that was never written is noticed.
            std::vector<float> back(c.values.size(), 7.0f);
            PackedBitVector::UnpackFloats(v, back.data(), 1, 4, 0, -1);
            for (size_t i = 0; i < back.size(); ++i)
            {
                EXPECT_TRUE(std::isfinite(back[i])) << c.name << " item " << i;
                // One step of 10 bits is range / 1023, just under this tolerance. For a range of
                // zero or of the smallest denormal the tolerance becomes 0, and the match must be
                // exact.
                EXPECT_NEAR(c.unpacked[i], back[i], std::fabs(c.range) / 1000.0f) << c.name << " item " << i;
            }
        }
    }

    TEST(PackedBitVector, PackIntsUsesTheLargestValuesBitLength)
    {
        PackedBitVector v;
        const uint32_t values[] = {0, 5, 3};
        PackedBitVector::PackInts(v, values, 3);
        EXPECT_EQ(3, v.m_BitSize);
        // The largest value, 5, needs 3 bits. The items land at bits 0, 3 and 6: 0 + (5 << 3) + (3
        // << 6) = 40 + 192 = 0xE8. The ninth bit, the top one of the 3, is 0 and takes a second
        // byte.
        EXPECT_EQ((std::vector<uint8_t>{0xE8, 0x00}), Bytes(v));
        uint16_t back[3];
        PackedBitVector::UnpackInts(v, back);
        EXPECT_EQ(5, back[1]);
        EXPECT_EQ(3, back[2]);

        const uint32_t zeros[] = {0, 0};
        // The vector still holds the previous items, so this also shows that packing replaces the
        // old data and bit size.
        PackedBitVector::PackInts(v, zeros, 2);
        EXPECT_EQ(0, v.m_BitSize);
        EXPECT_EQ(0u, v.m_Data.size());
    }

    TEST(PackedBitVector, Quaternions)
    {
        PackedBitVector v;
        const Quaternionf identity(0, 0, 0, 1);
        PackedBitVector::PackQuaternions(v, &identity, 1);
        // The lowest three bits, 011, name the largest component: index 3, w, with the sign bit
        // clear. The other three follow in 9, 10 and 10 bits, which makes 32.
        EXPECT_EQ((std::vector<uint8_t>{0xFB, 0xF7, 0xDF, 0x7F}), Bytes(v));
        Quaternionf back;
        PackedBitVector::UnpackQuaternions(v, &back);
        // Zero falls between two steps. For x it is 0.5 x 511 = 255.5, cut to 255, which decodes
        // to 255 / 511 x 2 - 1 = -0.00196. The 10-bit components are off by half as much, and w is
        // computed from the other three.
        EXPECT_NEAR(-0.00196f, back.x, 1e-5f);
        EXPECT_NEAR(-0.00098f, back.y, 1e-5f);
        EXPECT_NEAR(0.999997f, back.w, 1e-6f);

        // A tie keeps the earlier component; a negative largest component sets the sign bit.
        const Quaternionf ties[] = {Quaternionf(0.7071f, 0, 0, 0.7071f), Quaternionf(0, -0.8f, 0.6f, 0)};
        PackedBitVector::PackQuaternions(v, ties, 2);
        EXPECT_EQ(0, v.m_Data[0] & 7);
        // A rotation takes four bytes, so the second begins at byte 4. Its largest component is y,
        // index 1, and it is negative, which adds the sign bit 4: 1 + 4 = 5.
        EXPECT_EQ(5, v.m_Data[4] & 7);
        Quaternionf decoded[2];
        PackedBitVector::UnpackQuaternions(v, decoded);
        EXPECT_NEAR(-0.8f, decoded[1].y, 4e-3f);  // truncated to steps of 2/1023
        EXPECT_NEAR(0.6f, decoded[1].z, 4e-3f);
    }

    // Whoever unpacks a stored vector without checking it first gets zeros, never a shift past the
    // value's width or a read past m_Data.
    TEST(PackedBitVector, VectorsThatCannotHoldTheirItemsUnpackZeros)
    {
        struct Case
        {
            const char* name;
            uint32_t items;
            uint8_t bits;
            size_t bytes;
            bool ints;
            bool floats;
        };
        // Integers may be up to 32 bits wide and floats up to 24, so the 25-bit row holds the
        // first but not the second. The 33-bit row has the 9 bytes that 66 bits need and is turned
        // down for its width alone; the last row has a fitting width but lacks a byte.
        const Case cases[] = {
            {"32-bit items", 2, 32, 8, true, false},
            {"24-bit items", 2, 24, 6, true, true},
            {"33-bit items", 2, 33, 9, false, false},
            {"25-bit items", 2, 25, 7, true, false},
            {"255-bit items", 2, 255, 64, false, false},
            {"data one byte short", 3, 8, 2, false, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            PackedBitVector v;
            v.m_NumItems = c.items;
            v.m_BitSize = c.bits;
            v.m_Range = 1.0f;
            // With all data bits set, an item that is really read gives its highest value, and
            // zeros can only come from the refusal.
            v.m_Data.resize_initialized(c.bytes, 0xFF);
            EXPECT_EQ(c.ints, v.HoldsInts());
            EXPECT_EQ(c.floats, v.HoldsFloats());
            std::vector<uint32_t> ints(c.items, 7u);
            PackedBitVector::UnpackInts(v, ints.data());
            std::vector<float> floats(c.items, 7.0f);
            PackedBitVector::UnpackFloats(v, floats.data(), 1, 4, 0, -1);
            for (uint32_t i = 0; i < c.items; ++i)
            {
                // The 32-bit case is written out because shifting a 32-bit value by 32 is
                // undefined.
                EXPECT_EQ(c.ints ? (c.bits == 32 ? 0xFFFFFFFFu : (1u << c.bits) - 1u) : 0u, ints[i]);
                EXPECT_EQ(c.floats ? 1.0f : 0.0f, floats[i]);
            }
        }

        // Chunks past the items are not read from beyond the data either.
        PackedBitVector v;
        const float values[] = {0.0f, 1.0f};
        PackedBitVector::PackFloats(v, values, 1, 4, 2, 8, false);
        float back[4] = {7.0f, 7.0f, 7.0f, 7.0f};
        // Chunks of two floats starting at chunk 1 begin with item 2, while the vector holds items
        // 0 and 1 only. All four floats must be overwritten with zeros.
        PackedBitVector::UnpackFloats(v, back, 2, 8, 1, 2);
        for (float value : back)
            EXPECT_EQ(0.0f, value);
    }

    // Builds keys that share one rotation, so the tests can focus on times and slopes. With
    // differentOutSlope only the first key's outgoing slope differs from its incoming one.
    QuaternionCurve MakeCurve(const std::vector<float>& times, bool differentOutSlope)
    {
        QuaternionCurve curve;
        curve.path = "Root/Arm";
        std::vector<AnimationCurveQuat::Keyframe> keys;
        for (size_t k = 0; k < times.size(); ++k)
        {
            AnimationCurveQuat::Keyframe key(times[k], Quaternionf(0, 0, 0, 1));
            key.inSlope = Quaternionf(0.5f, 0, 0, 0);
            key.outSlope = differentOutSlope && k == 0 ? Quaternionf(-0.5f, 0, 0, 0) : key.inSlope;
            // Weights and their mode are set to something other than the defaults, so the round
            // trip can show that the compressed form does not keep them.
            key.weightedMode = kKeyframeBothWeighted;
            key.inWeight = Quaternionf(0.9f, 0.9f, 0.9f, 0.9f);
            keys.push_back(key);
        }
        curve.curve.Assign(keys.data(), keys.data() + keys.size());
        // Two different values, so that an exchange of the two settings would be noticed.
        curve.curve.SetPreInfinity(1);
        curve.curve.SetPostInfinity(2);
        return curve;
    }

    TEST(CompressedRotationCurve, RoundTripsTimesSlopesAndModes)
    {
        struct Case
        {
            std::vector<float> times;
            bool differentOutSlope;
            std::vector<float> expectedTimes;
            uint32_t expectedSlopes;
        };
        // Four slope numbers per key are enough while outgoing and incoming slopes agree: 3 x 4 =
        // 12. One differing key makes all keys store both, 24. Times are moved so that the first
        // negative one becomes 0, and they are kept in hundredths, so 0.333 returns as 0.33.
        const Case cases[] = {
            {{0.0f, 0.5f, 1.0f}, false, {0.0f, 0.5f, 1.0f}, 12},
            {{-0.5f, 0.0f, 0.5f}, true, {0.0f, 0.5f, 1.0f}, 24},
            {{0.333f}, false, {0.33f}, 4},
        };
        for (const Case& c : cases)
        {
            CompressedAnimationCurve compressed;
            CompressedAnimationCurve::CompressQuaternionCurve(compressed, MakeCurve(c.times, c.differentOutSlope));
            EXPECT_EQ(c.expectedSlopes, compressed.m_Slopes.m_NumItems);
            QuaternionCurve decoded;
            // Fatal, because the keys read below exist only if decoding succeeded.
            ASSERT_TRUE(CompressedAnimationCurve::DecompressQuaternionCurve(compressed, decoded));
            ASSERT_EQ((int)c.expectedTimes.size(), decoded.curve.GetKeyCount());
            for (size_t k = 0; k < c.expectedTimes.size(); ++k)
            {
                const AnimationCurveQuat::Keyframe& key = decoded.curve.GetKey((int)k);
                EXPECT_FLOAT_EQ(c.expectedTimes[k], key.time);
                EXPECT_EQ(kKeyframeNotWeighted, key.weightedMode);
                EXPECT_EQ(kDefaultKeyframeWeight, key.inWeight.x);
                EXPECT_NEAR(0.5f, key.inSlope.x, 0.02f);
                EXPECT_NEAR(c.differentOutSlope && k == 0 ? -0.5f : 0.5f, key.outSlope.x, 0.02f);
            }
            EXPECT_EQ("Root/Arm", decoded.path);
            EXPECT_EQ(1, decoded.curve.GetPreInfinity());
            EXPECT_EQ(2, decoded.curve.GetPostInfinity());
        }
    }

    // A curve whose keys hold a NaN slope and a stepped, infinite tangent (a curve keeps no key of a
    // NaN time or value): the other slopes come back as they were, the NaN slope as the slopes'
    // lowest, the infinite one as their highest. Packed directly, a NaN time counts as the first
    // and a NaN component of a rotation as -1, the start of the components' range.
    TEST(CompressedRotationCurve, NaNAndInfiniteKeysLeaveTheOtherKeysIntact)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QuaternionCurve curve = MakeCurve({0.0f, 0.5f, 1.0f}, false);
        std::vector<AnimationCurveQuat::Keyframe> keys(curve.curve.GetKeys().begin(), curve.curve.GetKeys().end());
        keys[1].inSlope.y = keys[1].outSlope.y = nan;
        keys[2].inSlope.z = keys[2].outSlope.z = std::numeric_limits<float>::infinity();
        curve.curve.Assign(keys.data(), keys.data() + keys.size());
        CompressedAnimationCurve compressed;
        CompressedAnimationCurve::CompressQuaternionCurve(compressed, curve);
        // Only the finite slopes set the range: 0 from the unused components and 0.5 from x. A NaN
        // or infinity let into the bounds would ruin the scale for the other slopes.
        EXPECT_EQ(0.0f, compressed.m_Slopes.m_Start);
        EXPECT_EQ(0.5f, compressed.m_Slopes.m_Range);

        QuaternionCurve decoded;
        ASSERT_TRUE(CompressedAnimationCurve::DecompressQuaternionCurve(compressed, decoded));
        ASSERT_EQ(3, decoded.curve.GetKeyCount());
        for (int k = 0; k < 3; ++k)
        {
            const AnimationCurveQuat::Keyframe& key = decoded.curve.GetKey(k);
            EXPECT_FLOAT_EQ(0.5f * k, key.time) << k;
            EXPECT_NEAR(0.5f, key.inSlope.x, 0.02f) << k;
            EXPECT_NEAR(0.5f, key.outSlope.x, 0.02f) << k;
            // The w slope was left at 0, so this shows that the neighbours of the damaged
            // components keep their values.
            EXPECT_NEAR(0.0f, key.inSlope.w, 0.02f) << k;
        }
        // The NaN comes back as the range's start, 0, and the infinite slope of the last key as
        // its end, 0 + 0.5.
        EXPECT_NEAR(0.0f, decoded.curve.GetKey(1).inSlope.y, 0.02f);
        EXPECT_NEAR(0.5f, decoded.curve.GetKey(2).inSlope.z, 0.02f);
        EXPECT_NEAR(1.0f, decoded.curve.GetKey(0).value.w, 1e-3f);
        EXPECT_NEAR(1.0f, decoded.curve.GetKey(2).value.w, 1e-3f);

        AnimationCurveQuat::Keyframe timed[3] = {AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)),
                                                 AnimationCurveQuat::Keyframe(nan, Quaternionf(0, 0, 0, 1)),
                                                 AnimationCurveQuat::Keyframe(0.25f, Quaternionf(0, 0, 0, 1))};
        CompressedAnimationCurve times;
        // Called directly, since a curve would drop the key with the NaN time before it got here.
        CompressedAnimationCurve::PackTimes(times, timed, 3);
        AnimationCurveQuat::KeyframeContainer back;
        CompressedAnimationCurve::UnpackTimes(times, back);
        ASSERT_EQ(3u, back.size());
        EXPECT_FLOAT_EQ(0.0f, back[1].time);
        // The key after the NaN must still land on its own time and not be shifted or turned into
        // NaN by the one before it.
        EXPECT_FLOAT_EQ(0.25f, back[2].time);

        const Quaternionf rotations[2] = {Quaternionf(0, nan, 0, 1), Quaternionf(0, 0, 0, 1)};
        PackedBitVector values;
        PackedBitVector::PackQuaternions(values, rotations, 2);
        Quaternionf unpacked[2];
        PackedBitVector::UnpackQuaternions(values, unpacked);
        // The NaN is stored as step 0, which decodes to exactly -1, so no tolerance is needed.
        EXPECT_EQ(-1.0f, unpacked[0].y);
        EXPECT_NEAR(1.0f, unpacked[1].w, 1e-5f) << "the next rotation is read from its own bits";
    }

    TEST(CompressedRotationCurve, RecordsThatBreakTheirLimitsDecodeNothing)
    {
        CompressedAnimationCurve good;
        CompressedAnimationCurve::CompressQuaternionCurve(good, MakeCurve({0.0f, 1.0f}, true));
        struct Case
        {
            const char* name;
            // The lambdas below capture nothing, so they convert to plain function pointers.
            void (*damage)(CompressedAnimationCurve&);
        };
        // The undamaged record has 2 keys: 2 values in 8 bytes and 2 x 8 = 16 slopes. Where a
        // count is raised to 3 or 17 the data is enlarged too, so that the count alone is at
        // fault. With 0-bit times no data size can expose a wrong count; only the comparison with
        // the values does.
        const Case cases[] = {
            {"more values than keys", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 3; c.m_Values.m_Data.resize_initialized(12, 0); }},
            {"more than 8n slopes", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 17; c.m_Slopes.m_Data.resize_initialized(64, 0); }},
            {"value data shorter than its items", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.resize_uninitialized(7); }},
            {"slope data shorter than its items", [](CompressedAnimationCurve& c) { c.m_Slopes.m_Data.resize_uninitialized(1); }},
            {"time data shorter than its items", [](CompressedAnimationCurve& c) { c.m_Times.m_NumItems = 400; }},
            {"fewer values than keys", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 1; }},
            // Times packed in 0 bits take no bytes however many there are: the values bound them.
            {"2^31 keys in 0 bits", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 0, c.m_Times.m_Data.clear(), c.m_Times.m_NumItems = 0x80000000u; }},
            {"4 billion keys in 0 bits", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 0, c.m_Times.m_Data.clear(), c.m_Times.m_NumItems = 0xFFFFFFFFu; }},
            // Bit sizes past the kind's width, with data enough for every item at that size.
            {"times of 40 bits", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 40, c.m_Times.m_Data.resize_initialized(10, 0xFF); }},
            {"times of 255 bits", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 255, c.m_Times.m_Data.resize_initialized(64, 0xFF); }},
            {"slopes of 25 bits", [](CompressedAnimationCurve& c) { c.m_Slopes.m_BitSize = 25, c.m_Slopes.m_Data.resize_initialized(32, 0xFF); }},
            {"slopes of 200 bits", [](CompressedAnimationCurve& c) { c.m_Slopes.m_BitSize = 200, c.m_Slopes.m_Data.resize_initialized(256, 0xFF); }},
        };
        for (const Case& c : cases)
        {
            CompressedAnimationCurve damaged;
            // Compressed anew for each case, because the damage is done in place.
            CompressedAnimationCurve::CompressQuaternionCurve(damaged, MakeCurve({0.0f, 1.0f}, true));
            c.damage(damaged);
            // The target starts with one key, while the record claims at least two in its intact
            // form. Finding one key afterwards shows that a refused record left the target's keys
            // alone.
            QuaternionCurve target = MakeCurve({5.0f}, false);
            GraphicsLogCapture log;
            EXPECT_FALSE(CompressedAnimationCurve::DecompressQuaternionCurve(damaged, target)) << c.name;
            // Without a place for the problem text the failure goes to the log, where the curve's
            // path tells which curve it was.
            EXPECT_TRUE(log.Contains("Root/Arm")) << c.name << ": " << log.Text();
            EXPECT_EQ(1, target.curve.GetKeyCount()) << c.name;
        }

        // The problem names the field for a caller that reports it itself.
        CompressedAnimationCurve zeroBits;
        CompressedAnimationCurve::CompressQuaternionCurve(zeroBits, MakeCurve({0.0f}, false));
        // A single key at time 0 is packed in 0 bits and has no data, so the count can be raised
        // without any other field looking wrong.
        ASSERT_EQ(0, zeroBits.m_Times.m_BitSize);
        zeroBits.m_Times.m_NumItems = 0x80000000u;
        QuaternionCurve target;
        core::string problem;
        GraphicsLogCapture log;
        // Given a string, the decoder puts the reason there and leaves the log empty, so the
        // problem is not reported twice.
        EXPECT_FALSE(CompressedAnimationCurve::DecompressQuaternionCurve(zeroBits, target, &problem));
        EXPECT_EQ("m_Times holds 2147483648 keys but m_Values 1 values", problem);
        EXPECT_TRUE(log.Text().empty()) << log.Text();

        CompressedAnimationCurve wideSlopes;
        CompressedAnimationCurve::CompressQuaternionCurve(wideSlopes, MakeCurve({0.0f, 1.0f}, true));
        wideSlopes.m_Slopes.m_BitSize = 33;
        // 16 slopes of 33 bits need 66 bytes. With 80 present the data is long enough, and the
        // complaint must be about the bit size.
        wideSlopes.m_Slopes.m_Data.resize_initialized(80, 0);
        // The string still holds the previous problem; the exact match below shows that it is
        // replaced and not added to.
        EXPECT_FALSE(CompressedAnimationCurve::DecompressQuaternionCurve(wideSlopes, target, &problem));
        EXPECT_EQ("m_Slopes: 33 bits per item, more than 24", problem);
    }
}
