/*
 * Checks that a muscle clip constant survives being written and read back, that data in older
 * layouts is upgraded on reading, that damaged data is refused, and that sampling yields the
 * expected curve values. Several tests start from one small clip description, which the builder
 * turns into a constant inside a ChainedAllocator, so that allocator has to outlive the constant.
 * The reading tests mostly run twice, once with ReadStreamed, which relies on the current layout,
 * and once with ReadSafe, which follows a generated TypeTree. Some tests patch the written bytes
 * at computed offsets, so a change to the field order or sizes moves those offsets too.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/MuscleClip.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"

using namespace jorvane;
using namespace jorvane::memory;
using animationwriter::MuscleClipDescription;

namespace
{
    // Gives the bit pattern of a float as a word, because the streamed words mix float times and
    // coefficients with integer counts and curve indices in one uint32_t array. The copy through
    // memcpy avoids reading a float through a pointer of another type.
    uint32_t W(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return word;
    }

    // Three streamed curves whose last frame lies past the end, 2 dense curves x 4 rows, 2 constant
    // curves, a value description and deltas.
    MuscleClipDescription Walk()
    {
        MuscleClipDescription d;
        // A frame is a time, a key count and that many keys of five words: curve index, three
        // coefficients from cubic to linear, and the value. The first frame takes 2 + 3 * 5 = 17
        // words, so the second starts at word 17 and the empty last one at word 24. Other tests
        // damage the words by these positions.
        d.streamedWords = {W(0.0f), 3, 0, W(0), W(0), W(1), W(10), 1, W(0), W(0), W(0), W(20), 2, W(0), W(0), W(0), W(30),
                           W(0.5f), 1, 1, W(0), W(0), W(2), W(21),
                           W(2.0f), 0};
        d.streamedCurveCount = 3;
        d.denseFrameCount = 4;
        d.denseCurveCount = 2;
        d.denseSampleRate = 2.0f;
        d.denseBeginTime = 0.0f;
        // Samples are stored row by row with one value for each curve: row 0 is 0, 100 and row 3
        // is 3, 103. At 2 rows per second, time 1.0 falls exactly on row 2.
        d.denseSamples = {0, 100, 1, 101, 2, 102, 3, 103};
        d.constants = {7.0f, 8.0f};
        // One binding for each of the 3 + 2 + 2 curves. The slot equals the curve number, so valid
        // slots are 0 to 6.
        for (uint32_t i = 0; i < 7; ++i)
            d.binding.push_back({100 + i, kFloatType, i});
        d.referencePose = {1, 2, 3, 4, 5, 6, 7};
        // Pairs of an entry in m_IndexArray and the curve it refers to: entry 7 gets curve 0 and
        // entry 13 gets curve 6, the last one.
        d.indices = {{7, 0}, {13, 6}};
        d.stopTime = 1.5f;
        return d;
    }

    // The caller keeps the state between calls, since it holds the position in the streamed words.
    // The output starts at -1, so a curve that EvaluateClip leaves unwritten shows up in the
    // comparison.
    std::vector<float> Evaluate(const Clip& clip, ClipSamplingState& state, float t)
    {
        std::vector<float> out(ClipGetCurveCount(clip), -1.0f);
        EvaluateClip(clip, state, t, out.data());
        return out;
    }

    TEST(ClipMuscleConstant, ADefaultConstantStreamsWithAnEmptyClipAndBindingAndReadsBack)
    {
        // The constant, its empty clip and the binding are blob objects, so they are released with
        // this allocator and not one by one.
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ClipMuscleConstant* constant = NewBlobObject<ClipMuscleConstant>(&allocator, 16);
        const dynamic_array<uint8_t> bytes = WriteStreamed(*constant, 0, &allocator);
        EXPECT_NE(nullptr, constant->m_Clip.Get()) << "the writer keeps the empty clip it wrote";
        EXPECT_NE(nullptr, constant->m_Clip->m_Binding.Get());
        // 1088 of delta pose, four transforms, the speed, an empty clip (36), six floats, 4 + 800 of
        // indices, two empty arrays, eleven flags and one filler byte.
        EXPECT_EQ(1088u + 160 + 12 + 36 + 24 + 804 + 8 + 12, bytes.size());
        // The last 12 bytes are eleven one-byte flags and the filler. Counted from the end, the
        // flags run from 12 to 2, which puts m_StartAtOrigin seventh and m_KeepOriginalPositionY
        // ninth.
        EXPECT_EQ(0u, bytes[bytes.size() - 1]);
        EXPECT_EQ(1u, bytes[bytes.size() - 6]) << "m_StartAtOrigin";
        EXPECT_EQ(1u, bytes[bytes.size() - 4]) << "m_KeepOriginalPositionY";

        TypeTree tree;
        GenerateTree(*constant, tree);
        // The versions matter to ReadSafe, which upgrades data whose tree carries a lower one.
        // Raising a version here calls for an upgrade step and a case in the test of old versions.
        EXPECT_EQ(3, tree.Root().GetNode().m_Version);
        EXPECT_EQ(2, tree.Root().FindChild("m_DeltaPose").GetNode().m_Version);
        EXPECT_STREQ("staticvector", tree.Root().FindChild("m_IndexArray").Type());
        EXPECT_STREQ("OffsetPtr", tree.Root().FindChild("m_Clip").Type());
        EXPECT_STREQ("Clip", tree.Root().FindChild("m_Clip.data").Type());
        EXPECT_STREQ("vector", tree.Root().FindChild("m_ValueArrayDelta").Type());
        EXPECT_EQ(1u, allocator.GetBlockCount()) << "generation allocated nothing";

        for (int safe = 0; safe < 2; ++safe)
        {
            ChainedAllocator target(4096, kMemTempAlloc);
            ClipMuscleConstant read;
            // Values other than the defaults go in first, so the later checks for 1.0 and -1 pass
            // only if the read overwrites them.
            read.m_StopTime = 5.0f;
            read.m_IndexArray[3] = 9;
            if (safe)
                ReadSafe(read, tree, bytes, 0, &target);
            else
                ReadStreamed(read, bytes, 0, &target);
            ASSERT_NE(nullptr, read.m_Clip.Get());
            EXPECT_EQ(0u, ClipGetCurveCount(*read.m_Clip));
            ASSERT_NE(nullptr, read.m_Clip->m_Binding.Get());
            EXPECT_EQ(0u, read.m_Clip->m_Binding->m_Count);
            EXPECT_EQ(1.0f, read.m_StopTime);
            for (int32_t index : read.m_IndexArray)
                EXPECT_EQ(-1, index);
            EXPECT_TRUE(read.m_StartAtOrigin);
            EXPECT_TRUE(read.m_KeepOriginalPositionY);
            // The pose was written with identity rotations, so w is 1 after reading.
            EXPECT_EQ(1.0f, read.m_DeltaPose.m_RootX.q.w);
            core::string problem;
            EXPECT_TRUE(ValidateClipMuscleConstant(read, problem)) << problem.c_str();
        }
    }

    TEST(ClipMuscleConstant, WalkReadsBackFieldForFieldInBothByteOrdersAndBothReads)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        // The builder allocates from this allocator. The pointer in first stays usable for as long
        // as the allocator lives.
        ClipMuscleConstant* source = animationwriter::BuildMuscleConstant(allocator, Walk()).first;
        core::string problem;
        ASSERT_TRUE(ValidateClipMuscleConstant(*source, problem)) << problem.c_str();
        TypeTree tree;
        GenerateTree(*source, tree);
        // With the swap flag the bytes are written and read in the opposite order. The same flags
        // go to both sides, and the tree is shared because it describes the fields and not their
        // byte order.
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            const dynamic_array<uint8_t> bytes = WriteStreamed(*source, flags, &allocator);
            for (int safe = 0; safe < 2; ++safe)
            {
                SCOPED_TRACE(std::to_string(flags) + (safe ? " safe" : " streamed"));
                ChainedAllocator target(4096, kMemTempAlloc);
                ClipMuscleConstant read;
                if (safe)
                    ReadSafe(read, tree, bytes, flags, &target);
                else
                    ReadStreamed(read, bytes, flags, &target);
                ASSERT_NE(nullptr, read.m_Clip.Get());
                const Clip& clip = *read.m_Clip;
                // The sizes are compared with ASSERT because memcmp below reads that many words
                // from both blobs and would run past the end of a shorter one.
                ASSERT_EQ(source->m_Clip->m_StreamedClip.dataSize, clip.m_StreamedClip.dataSize);
                EXPECT_EQ(0, std::memcmp(source->m_Clip->m_StreamedClip.data.Get(), clip.m_StreamedClip.data.Get(), clip.m_StreamedClip.dataSize * 4));
                EXPECT_EQ(3u, clip.m_StreamedClip.curveCount);
                EXPECT_EQ(4, clip.m_DenseClip.m_FrameCount);
                EXPECT_EQ(2.0f, clip.m_DenseClip.m_SampleRate);
                ASSERT_EQ(8u, clip.m_DenseClip.m_SampleArraySize);
                // Element 7 is the last of the 4 * 2 samples, so it also shows that the array was
                // read to its end.
                EXPECT_EQ(103.0f, clip.m_DenseClip.m_SampleArray[7]);
                ASSERT_EQ(2u, clip.m_ConstantClip.dataSize);
                EXPECT_EQ(8.0f, clip.m_ConstantClip.data[1]);
                ASSERT_EQ(7u, clip.m_Binding->m_Count);
                EXPECT_EQ(106u, clip.m_Binding->m_ValueArray[6].m_ID);
                EXPECT_EQ(6u, clip.m_Binding->m_ValueArray[6].m_Index);
                EXPECT_EQ(7u, read.m_ValueArrayDeltaCount);
                ASSERT_EQ(7u, read.m_ValueArrayReferencePoseCount);
                EXPECT_EQ(7.0f, read.m_ValueArrayReferencePose[6]);
                EXPECT_EQ(6, read.m_IndexArray[13]);
                EXPECT_EQ(1.5f, read.m_StopTime);
                EXPECT_TRUE(ValidateClipMuscleConstant(read, problem)) << problem.c_str();
            }
        }
    }

    // The stream of a default constant with its m_TDoFArray cut to `count` values t0, t1 ...
    dynamic_array<uint8_t> WithTranslations(ChainedAllocator& allocator, int count)
    {
        // Translation i gets x = i, so a test can tell from the value alone which stored entry
        // ended up where.
        ClipMuscleConstant* constant = NewBlobObject<ClipMuscleConstant>(&allocator, 16);
        for (int i = 0; i < kTranslationDoFCount; ++i)
            constant->m_DeltaPose.m_TDoFArray[i] = float3(float(i), 0, 0);
        dynamic_array<uint8_t> bytes = WriteStreamed(*constant, 0, &allocator);
        // The delta pose comes first in the stream and ends with this array: 832 + 4 bytes of
        // count + 21 * 12 bytes of values = 1088, the size of the pose.
        const size_t countAt = 832;
        const int32_t stored = count;
        std::memcpy(bytes.data() + countAt, &stored, 4);
        // For a count of 8 the bytes from 836 + 96 = 932 up to 1088 are dropped, which are the 13
        // values that the shorter array lacks. The later fields close up behind it.
        const size_t cutFrom = countAt + 4 + size_t(count) * 12;
        const size_t cutTo = countAt + 4 + kTranslationDoFCount * 12;
        dynamic_array<uint8_t> out(kMemTempAlloc);
        out.insert(out.end(), bytes.begin(), bytes.begin() + cutFrom);
        out.insert(out.end(), bytes.begin() + cutTo, bytes.end());
        return out;
    }

    TEST(ClipMuscleConstant, OldVersionsAreUpgradedByTheSafeRead)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ClipMuscleConstant temporary;
        TypeTree tree;
        GenerateTree(temporary, tree);

        // Version 1 pose: eight translation values move to their places in the 21.
        {
            TypeTree old = tree;
            // Only the version number in the copied tree changes, and that is what makes ReadSafe
            // run the upgrade. The shorter array needs no change to the tree, since its length is
            // stored in the data.
            old.GetNodeMutable(old.Root().FindChild("m_DeltaPose")).m_Version = 1;
            const dynamic_array<uint8_t> bytes = WithTranslations(allocator, 8);
            ClipMuscleConstant read;
            ReadSafe(read, old, bytes, 0, &allocator);
            // Pairs of an entry and its expected x. Stored values 4, 5, 6 and 7 arrive in entries
            // 5, 9, 13 and 17. Entry 9 holds 5, so the old entry 5 must be taken before 4 replaces
            // it. Entries 4, 6 and 7 still hold what was read into them, and entries that received
            // nothing are 0.
            const float expected[][2] = {{4, 4}, {5, 4}, {6, 6}, {7, 7}, {9, 5}, {13, 6}, {17, 7}, {8, 0}, {20, 0}};
            for (const auto& e : expected)
                EXPECT_EQ(e[1], read.m_DeltaPose.m_TDoFArray[int(e[0])].x) << "entry " << e[0];
            EXPECT_EQ(1.0f, read.m_StopTime) << "fields after the pose are read where they lie";
        }
        // Version 2: the index entries from 51 on move up by three; version 1: loop blend sets loop time.
        {
            ClipMuscleConstant* constant = NewBlobObject<ClipMuscleConstant>(&allocator, 16);
            // Distinct values on both sides of entry 51 show where the shift begins. The 77 in the
            // last entry shows what falls off the end.
            for (int i = 45; i <= 52; ++i)
                constant->m_IndexArray[i] = i;
            constant->m_IndexArray[199] = 77;
            constant->m_LoopBlend = true;
            const dynamic_array<uint8_t> bytes = WriteStreamed(*constant, 0, &allocator);
            for (int version : {2, 1})
            {
                TypeTree old = tree;
                old.GetNodeMutable(old.Root()).m_Version = version;
                ClipMuscleConstant read;
                ReadSafe(read, old, bytes, 0, &allocator);
                // From entry 51 on, entry n takes the stored entry n - 3: entry 51 gets 48 and
                // entry 55 gets 52. Entries 48 to 50 stay as they are, so their values appear
                // twice.
                const int32_t expected[] = {48, 49, 50, 48, 49, 50, 51, 52};
                for (int i = 0; i < 8; ++i)
                    EXPECT_EQ(expected[i], read.m_IndexArray[48 + i]) << "entry " << 48 + i;
                // Entry 199 receives the stored entry 196, which was never set and is therefore
                // -1.
                EXPECT_EQ(-1, read.m_IndexArray[199]) << "the former 197 to 199 are lost";
                // Version 1 data goes through both upgrades, the shift and the loop flag. Version
                // 2 data gets only the shift, so m_LoopTime keeps its stored false.
                EXPECT_EQ(version == 1, read.m_LoopTime);
            }
        }
    }

    TEST(ClipMuscleConstant, AFixedArrayStoredAboveItsCapacityLeavesTheLaterFieldsInPlace)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ClipMuscleConstant* source = animationwriter::BuildMuscleConstant(allocator, Walk()).first;
        // This flag lies behind the index array, so it reads back as true only if the extra entry
        // was skipped.
        source->m_LoopTime = true;
        dynamic_array<uint8_t> bytes = WriteStreamed(*source, 0, &allocator);
        TypeTree tree;
        GenerateTree(*source, tree);
        // The index array's count lies after the clip and six floats; give it a 201st entry.
        const size_t countAt = 1088 + 160 + 12 + (4 + source->m_Clip->m_StreamedClip.dataSize * 4 + 4) + (20 + 8 * 4) + (4 + 8) +
                               (4 + 7 * 12) + 24;
        int32_t count = 0;
        std::memcpy(&count, bytes.data() + countAt, 4);
        // Confirms that the computed offset really hits the count before anything is overwritten.
        ASSERT_EQ(200, count);
        count = 201;
        std::memcpy(bytes.data() + countAt, &count, 4);
        const int32_t extra = 5;
        // The extra entry goes in right after the 200 real ones, which moves the following fields
        // up by four bytes. A reader that stopped at its capacity without skipping the surplus
        // would take this 5 for the next count.
        bytes.insert(bytes.begin() + countAt + 4 + 800, reinterpret_cast<const uint8_t*>(&extra), reinterpret_cast<const uint8_t*>(&extra) + 4);
        for (int safe = 0; safe < 2; ++safe)
        {
            ClipMuscleConstant read;
            if (safe)
                ReadSafe(read, tree, bytes, 0, &allocator);
            else
                ReadStreamed(read, bytes, 0, &allocator);
            EXPECT_EQ(6, read.m_IndexArray[13]);
            EXPECT_EQ(7u, read.m_ValueArrayDeltaCount);
            EXPECT_EQ(7u, read.m_ValueArrayReferencePoseCount);
            EXPECT_TRUE(read.m_LoopTime);
        }
    }

    TEST(ClipMuscleConstant, ACountPastTheDataAllocatesNothingAndFailsTheChecks)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ClipMuscleConstant* source = animationwriter::BuildMuscleConstant(allocator, Walk()).first;
        dynamic_array<uint8_t> bytes = WriteStreamed(*source, 0, &allocator);
        TypeTree tree;
        GenerateTree(*source, tree);
        // Same sum as for the index array, plus that array's 804 bytes (4 of count and 200 * 4 of
        // entries), which leads to the count of m_ValueArrayDelta.
        const size_t deltaCountAt = 1088 + 160 + 12 + (4 + source->m_Clip->m_StreamedClip.dataSize * 4 + 4) + (20 + 8 * 4) + (4 + 8) +
                                    (4 + 7 * 12) + 24 + 804;
        uint32_t count = 0;
        std::memcpy(&count, bytes.data() + deltaCountAt, 4);
        ASSERT_EQ(7u, count);
        // This is 2^30 elements. Even at four bytes each that is 2^32 bytes, which becomes 0 in
        // 32-bit arithmetic, so a size check has to compare without that overflow.
        count = 0x40000000u;
        std::memcpy(bytes.data() + deltaCountAt, &count, 4);
        for (int safe = 0; safe < 2; ++safe)
        {
            AnimationLogCapture log;
            ChainedAllocator target(4096, kMemTempAlloc);
            ClipMuscleConstant read;
            if (safe)
                ReadSafe(read, tree, bytes, 0, &target);
            else
                ReadStreamed(read, bytes, 0, &target);
            EXPECT_EQ(0u, read.m_ValueArrayDeltaCount);
            // A small block count shows that the claimed size was never requested from the
            // allocator.
            EXPECT_LE(target.GetBlockCount(), 2u);
            EXPECT_FALSE(log.entries.empty()) << "the damaged data is reported";
            core::string problem;
            EXPECT_FALSE(ValidateClipMuscleConstant(read, problem));
        }
    }

    TEST(ClipMuscleConstant, ChecksRefuseDamagedConstantsNamingTheCheck)
    {
        // One way to spoil the walk description, paired with the text that the reported problem
        // has to contain.
        struct Damage
        {
            const char* check;
            std::function<void(MuscleClipDescription&)> apply;
        };
        // The limits come from Walk: 26 words, curves 0 to 2, 8 samples and slots 0 to 6. Five
        // dense rows would need 10 samples, and cutting to 24 words removes just the empty last
        // frame. The delta count case first adds an eighth curve with its binding and pose value,
        // so that the other counts agree.
        const std::vector<Damage> damages = {
            {"key count runs past", [](MuscleClipDescription& d) { d.streamedWords[1] = 1000; }},
            {"curve index", [](MuscleClipDescription& d) { d.streamedWords[2] = 3; }},
            {"times do not ascend", [](MuscleClipDescription& d) { d.streamedWords[17] = W(-1.0f); }},
            {"no final frame", [](MuscleClipDescription& d) { d.streamedWords.resize(24); }},
            {"frame runs past", [](MuscleClipDescription& d) { d.streamedWords.push_back(W(3.0f)); }},
            {"dense rows", [](MuscleClipDescription& d) { d.denseFrameCount = 5; }},
            {"value slot", [](MuscleClipDescription& d) { d.binding[2].index = 7; }},
            {"muscle curve index", [](MuscleClipDescription& d) { d.indices.push_back({40, 7}); }},
            {"reference pose", [](MuscleClipDescription& d) { d.referencePose.pop_back(); }},
            {"delta count", [](MuscleClipDescription& d) { d.constants.push_back(9.0f); d.binding.push_back({200, kFloatType, 7}); d.referencePose.push_back(0); }},
        };
        for (const Damage& damage : damages)
        {
            SCOPED_TRACE(damage.check);
            MuscleClipDescription d = Walk();
            damage.apply(d);
            ChainedAllocator allocator(4096, kMemTempAlloc);
            ClipMuscleConstant* constant = animationwriter::BuildMuscleConstant(allocator, d).first;
            // The delta count belongs to the built constant and not to the description, so it is
            // set after building: 7 deltas against 8 curves.
            if (std::string(damage.check) == "delta count")
                constant->m_ValueArrayDeltaCount = 7;
            core::string problem;
            EXPECT_FALSE(ValidateClipMuscleConstant(*constant, problem));
            // Looking for the text makes sure that the intended check refused the constant and not
            // another one that the same damage might trip.
            EXPECT_NE(std::string::npos, std::string(problem.c_str()).find(damage.check)) << problem.c_str();
        }
    }

    TEST(ClipSampling, DenseRowsInterpolateAndHoldAtBothEnds)
    {
        DenseClip dense;
        float samples[] = {0, 10, 1, 11, 2, 12};
        dense.m_FrameCount = 3;
        dense.m_CurveCount = 2;
        dense.m_SampleRate = 1.0f;
        dense.m_BeginTime = 1.0f;
        dense.m_SampleArraySize = 6;
        // The clip reads this local array directly, so the array has to stay in scope for all
        // evaluations below.
        dense.m_SampleArray = samples;
        const struct
        {
            float t, first, second;
        } cases[] = {
            {1.0f, 0, 10},   {1.5f, 0.5f, 10.5f}, {0.5f, -0.5f, 9.5f} /* less than one interval early: extrapolated */,
            {0.0f, 0, 10} /* a full interval early: row 0 */, {3.0f, 2, 12}, {9.0f, 2, 12},
            {std::numeric_limits<float>::quiet_NaN(), 0, 10}, {1e30f, 2, 12}, {-1e30f, 0, 10},
        };
        for (const auto& c : cases)
        {
            float out[2];
            DenseClipEvaluate(dense, c.t, out);
            EXPECT_FLOAT_EQ(c.first, out[0]) << c.t;
            EXPECT_FLOAT_EQ(c.second, out[1]) << c.t;
        }
        // With a single row there is no second one to interpolate towards, so it must be returned
        // for times before, at and after the beginning.
        dense.m_FrameCount = 1;
        dense.m_SampleArraySize = 2;
        for (float t : {-5.0f, 1.0f, 7.0f})
        {
            float out[2];
            DenseClipEvaluate(dense, t, out);
            EXPECT_EQ(0.0f, out[0]);
            EXPECT_EQ(10.0f, out[1]);
        }
    }

    TEST(ClipSampling, StreamedCurvesSeekForwardRestartWhenEarlierAndWriteInCurveOrder)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ClipMuscleConstant* constant = animationwriter::BuildMuscleConstant(allocator, Walk()).first;
        const Clip& clip = *constant->m_Clip;
        ClipSamplingState state;
        // The output order is streamed, dense, constant: three values from the first frame's keys,
        // then row 0, then the two constants.
        EXPECT_EQ((std::vector<float>{10, 20, 30, 0, 100, 7, 8}), Evaluate(clip, state, 0.0f));
        const std::vector<float> at1 = Evaluate(clip, state, 1.0f);
        // Curve 0 is 10 + 1 * 1.0. Curve 1 now uses its second key from time 0.5, so its slope of
        // 2 counts for half a second only. Dense position 1.0 * 2 is row 2.
        EXPECT_EQ((std::vector<float>{11, 21 + 2 * 0.5f, 30, 2, 102, 7, 8}), at1);
        const uint32_t offset = state.offset;
        EXPECT_EQ(at1, Evaluate(clip, state, 1.0f));
        EXPECT_EQ(offset, state.offset) << "the same time moves nothing";
        // Time 0.25 is earlier than the last one, so the walk begins again at the first frame.
        // Curve 1 returns to 20, which it could not do from the key at 0.5.
        EXPECT_EQ((std::vector<float>{10.25f, 20, 30, 0.5f, 100.5f, 7, 8}), Evaluate(clip, state, 0.25f)) << "restarted";
        EXPECT_EQ(0.25f, state.lastTime);
        // The final frame lies past every time: the walk stops at the end of the words.
        Evaluate(clip, state, std::numeric_limits<float>::infinity());
        // The offset counts words, so the end equals dataSize. An infinite time would otherwise
        // carry the walk past the last frame.
        EXPECT_EQ(clip.m_StreamedClip.dataSize, state.offset);
    }

    TEST(ClipSampling, ABakedCurveEqualsTheCurveExactly)
    {
        AnimationCurve a, b;
        (void)a.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
        // Different slopes on the two sides make a mix-up visible: the segment ending at 0.7 must
        // use the 4 and the one starting there the -2.
        AnimationCurve::Keyframe key(0.7f, -3.0f);
        key.inSlope = 4.0f;
        key.outSlope = -2.0f;
        (void)a.AddKey(key);
        (void)a.AddKey(AnimationCurve::Keyframe(2.0f, 5.0f));
        (void)b.AddKey(AnimationCurve::Keyframe(0.3f, 2.0f));
        (void)b.AddKey(AnimationCurve::Keyframe(1.1f, 9.0f));
        b.SetLinearTangents();
        MuscleClipDescription d;
        d.streamedWords = animationwriter::BakeStreamedWords({&a, &b});
        d.streamedCurveCount = 2;
        d.stopTime = 2.0f;
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ClipMuscleConstant* constant = animationwriter::BuildMuscleConstant(allocator, d).first;
        core::string problem;
        ASSERT_TRUE(ValidateClipMuscleConstant(*constant, problem)) << problem.c_str();
        ClipSamplingState state;
        // One state is carried through ascending times, so the walk only moves forward. The range
        // starts at the first key of b and goes past the last keys at 1.1 and 2.0, where the final
        // values hold.
        for (float t = 0.3f; t <= 2.5f; t += 1.0f / 60.0f)
        {
            const std::vector<float> out = Evaluate(*constant->m_Clip, state, t);
            // EXPECT_EQ compares without tolerance, so the baked coefficients have to give the
            // same rounding as the curve's own evaluation.
            EXPECT_EQ(a.Evaluate(t), out[0]) << t;
            EXPECT_EQ(b.Evaluate(t), out[1]) << t;
        }
    }
}
