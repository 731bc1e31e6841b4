/*
 * Checks how clip data becomes curve values and how those values move into and out of skeleton
 * poses. Small clips are described by hand, turned into runtime constants by BuildMuscleConstant
 * and read by the streamed, dense or combined samplers. The streamed reader keeps its position and
 * current keys in a ClipSamplingState, so the order of sample times on one state is part of what
 * is tested. Later tests take curve values through curve maps, masks and defaults into a
 * ValueArray, and move poses between value arrays, chains and the human skeleton.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/Kernels/TwistDistribution.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"

using namespace jorvane;
using namespace jorvane::memory;
using animationwriter::MuscleClipDescription;

namespace
{
    // Copies the bits without numeric conversion: the stream is one array of 32-bit words that
    // mixes float times and coefficients with integer counts and curve numbers.
    uint32_t W(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return word;
    }
    // Five words per key. c0 to c3 go from the cubic term down to the constant, so c3 is the value
    // at the key's own time.
    std::vector<uint32_t> Key(uint32_t curve, float c0, float c1, float c2, float c3) { return {curve, W(c0), W(c1), W(c2), W(c3)}; }

    // Five streamed curves: curves 0 to 3 keyed at 0, re-keyed at 1 (curves 1 and 3) and 2 (curve 0);
    // curve 4 keyed only at 1; the closing frame at +infinity unless `closed` is false.
    MuscleClipDescription FiveCurves(bool closed = true)
    {
        MuscleClipDescription d;
        std::vector<uint32_t>& w = d.streamedWords;
        // A frame is its time, its key count and its keys, so it takes 2 + 5 * keys words: 22, 17
        // and 7 here, then 2 for the closing frame, 48 in all.
        auto frame = [&](float t, std::vector<std::vector<uint32_t>> keys) {
            w.push_back(W(t));
            w.push_back(uint32_t(keys.size()));
            for (auto& k : keys)
                w.insert(w.end(), k.begin(), k.end());
        };
        frame(0.0f, {Key(0, 1, -2, 3, 4), Key(1, 0, 0, 1, 10), Key(2, 0.5f, 0, 0, -1), Key(3, 0, 2, 0, 7)});
        frame(1.0f, {Key(1, 0, 0, -1, 11), Key(3, 0, 0, 0, 9), Key(4, 0, 0, 2, 5)});
        frame(2.0f, {Key(0, 0, 0, 0, 100)});
        if (closed)
            frame(std::numeric_limits<float>::infinity(), {});
        d.streamedCurveCount = 5;
        d.stopTime = 3.0f;
        return d;
    }

    // The cubic of each key, by hand.
    float Cubic(float c0, float c1, float c2, float c3, float t) { return ((c0 * t + c1) * t + c2) * t + c3; }

    // The -99 fill makes a curve that Evaluate skips stand out from one it sets to 0, the expected
    // result for a curve with no key so far. The cache is the caller's and carries its position
    // from one call to the next.
    std::vector<float> Sample(const Clip& clip, ClipSamplingState& cache, float t)
    {
        std::vector<float> out(clip.m_StreamedClip.curveCount, -99.0f);
        StreamedClipCache::Evaluate(clip.m_StreamedClip, cache, out.data(), t);
        return out;
    }

    TEST(StreamedClipCache, SeeksForwardRereadsBackwardsAndEvaluatesOneFormula)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        const Clip& clip = *animationwriter::BuildMuscleConstant(allocator, FiveCurves()).first->m_Clip;
        struct Case
        {
            const char* name;
            std::vector<float> times;  // sampled in order on one cache; the last is checked
            std::vector<float> expected;
        };
        // A key's cubic takes the time since that key. At 1.5, curve 0 still uses its key from 0:
        // ((1 * 1.5 - 2) * 1.5 + 3) * 1.5 + 4 = 7.375. Curve 1 was keyed again at 1 and gives 11 -
        // 0.5 = 10.5, and curve 4 gives 5 + 2 * 0.5 = 6. In the backward case the 100 that curve 0
        // got at 2 has to vanish again.
        const Case cases[] = {
            {"fresh at the start reads frame 0 only; curve 4 unwritten gives 0", {0.0f}, {4, 10, -1, 7, 0}},
            {"between frames", {0.5f}, {Cubic(1, -2, 3, 4, 0.5f), 10.5f, Cubic(0.5f, 0, 0, -1, 0.5f), Cubic(0, 2, 0, 7, 0.5f), 0}},
            {"past frame 1: re-keyed curves restart from their keys",
             {1.5f},
             {Cubic(1, -2, 3, 4, 1.5f), 10.5f, Cubic(0.5f, 0, 0, -1, 1.5f), 9, 6}},
            {"1.0 after 2.0 rereads and equals a fresh cache", {2.0f, 1.0f}, {Cubic(1, -2, 3, 4, 1.0f), 11, Cubic(0.5f, 0, 0, -1, 1.0f), 9, 5}},
            {"the same time twice", {1.25f, 1.25f}, {Cubic(1, -2, 3, 4, 1.25f), 10.75f, Cubic(0.5f, 0, 0, -1, 1.25f), 9, 5.5f}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ClipSamplingState cache;
            StreamedClipCache::Create(clip.m_StreamedClip, cache);
            std::vector<float> out;
            for (float t : c.times)
                out = Sample(clip, cache, t);
            // Exact equality: Cubic nests its terms in one fixed way, and an evaluator that rounds
            // in another order could fail here.
            EXPECT_EQ(c.expected, out);
            // This state gets no Create call, so EvaluateClip must make it ready itself.
            ClipSamplingState fresh;
            std::vector<float> sampler(ClipGetCurveCount(clip));
            EvaluateClip(clip, fresh, c.times.back(), sampler.data());
            EXPECT_EQ(sampler, out) << "the clip sampler on a fresh state";
        }
    }

    TEST(StreamedClipCache, ReadsEachFrameOnceAndStopsAtTheEndOfTheWords)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        for (bool closed : {true, false})
        {
            SCOPED_TRACE(closed ? "closed stream" : "no closing frame");
            const Clip& clip = *animationwriter::BuildMuscleConstant(allocator, FiveCurves(closed)).first->m_Clip;
            ClipSamplingState cache;
            StreamedClipCache::Create(clip.m_StreamedClip, cache);
            // Seek reads frames up to and including the time asked for, and offset counts words
            // from the start of the stream.
            StreamedClipCache::Seek(clip.m_StreamedClip, cache, 0.0f);
            EXPECT_EQ(2u + 4 * 5, cache.offset) << "frame 0 read, frame 1 not";
            StreamedClipCache::Seek(clip.m_StreamedClip, cache, 1e9f);
            // The closing frame at infinity is not due at any finite time, so a closed stream
            // stops in front of its two words, at 46 of 48. Without that frame the word count has
            // to end the reading, at 46 of 46.
            const uint32_t end = closed ? clip.m_StreamedClip.dataSize - 2 : clip.m_StreamedClip.dataSize;
            EXPECT_EQ(end, cache.offset);
            // The last key of curve 0 has zeros in its other three coefficients, so even a huge
            // time gives exactly 100.
            EXPECT_EQ(100.0f, Sample(clip, cache, 1e9f)[0]);
        }
    }

    TEST(StreamedClipCache, CopiesStartUnreadAndNoCurvesWriteNothing)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        const Clip& clip = *animationwriter::BuildMuscleConstant(allocator, FiveCurves()).first->m_Clip;
        ClipSamplingState source;
        StreamedClipCache::Create(clip.m_StreamedClip, source);
        // Sampling first leaves the source with 39 words read and live keys, such as the 9 of
        // curve 3, so the checks below can tell a reset copy from a plain one.
        Sample(clip, source, 1.5f);
        ClipSamplingState copy;
        StreamedClipCache::CreateCopy(source, copy);
        ASSERT_EQ(5u, copy.keys.size());
        EXPECT_EQ(0u, copy.offset);
        // With offset 0 and a last time of minus infinity, the next seek on the copy starts at the
        // first frame, whatever time it asks for.
        EXPECT_EQ(-std::numeric_limits<float>::infinity(), copy.lastTime);
        EXPECT_EQ(0.0f, copy.keys[3].coefficients[3]) << "zeroed, not copied";
        StreamedClipCache::Destroy(copy);
        EXPECT_EQ(0u, copy.keys.size());

        MuscleClipDescription empty;
        empty.streamedWords = {W(std::numeric_limits<float>::infinity()), 0};
        const Clip& none = *animationwriter::BuildMuscleConstant(allocator, empty).first->m_Clip;
        ClipSamplingState cache;
        StreamedClipCache::Create(none.m_StreamedClip, cache);
        EXPECT_EQ(0u, cache.keys.size());
        // This value must survive, since with no curves there is no output entry to write.
        float sentinel = -7.0f;
        StreamedClipCache::Evaluate(none.m_StreamedClip, cache, &sentinel, 0.5f);
        EXPECT_EQ(-7.0f, sentinel);
    }

    TEST(ClipSampling, DenseRowsClampAndAPartWithoutRowsGivesZero)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        const Clip& clip = *animationwriter::BuildMuscleConstant(allocator, animationwriter::DenseThirtyFrames()).first->m_Clip;
        struct Case
        {
            float time;
            float value;
            float fraction;
        };
        // The position in rows is time * 30, and a row's value is its index: 0.25 gives 7.5, rows
        // 7 and 8 at fraction 0.5. Times outside the clip end on the first or last row with
        // fraction 0, infinity included, and a time that is not a number goes to row 0.
        const Case cases[] = {
            {0.5f, 15.0f, 0.0f},  // frames 15 and 16 at fraction 0
            {0.25f, 7.5f, 0.5f},
            {5.0f, 29.0f, 0.0f},  // both rows clamp to 29
            {-1.0f, 0.0f, 0.0f},
            {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
            {std::numeric_limits<float>::infinity(), 29.0f, 0.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.time);
            float out = -1.0f;
            EXPECT_EQ(c.fraction, SampleDenseClip(clip.m_DenseClip, &out, c.time));
            EXPECT_EQ(c.value, out);
        }

        // Rows 0 x curves 2 passes the clip checks (0 samples); the curves read as 0.
        DenseClip rowless;
        rowless.m_CurveCount = 2;
        rowless.m_SampleRate = 30.0f;
        float out[2] = {5.0f, 5.0f};
        SampleDenseClip(rowless, out, 0.5f);
        EXPECT_EQ(0.0f, out[0]);
        EXPECT_EQ(0.0f, out[1]);
    }

    TEST(ClipSampling, SampleClipCurvesFillsStreamedDenseAndConstantParts)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        // The output order is streamed, dense, constant: curves 0 to 4, then 5, then 6.
        MuscleClipDescription d = FiveCurves();
        const MuscleClipDescription dense = animationwriter::DenseThirtyFrames();
        d.denseFrameCount = dense.denseFrameCount;
        d.denseCurveCount = dense.denseCurveCount;
        d.denseSampleRate = dense.denseSampleRate;
        d.denseSamples = dense.denseSamples;
        d.constants = {42.0f};
        const Clip& clip = *animationwriter::BuildMuscleConstant(allocator, d).first->m_Clip;
        ClipMemory* memory = CreateClipMemory(clip, ClipGetCurveCount(clip), allocator);
        ClipOutput* output = CreateClipOutput(clip, allocator);
        ASSERT_NE(nullptr, memory);
        ASSERT_NE(nullptr, output);
        EXPECT_EQ(1u, memory->constantCount);
        SampleClipCurves(clip, *memory, *output, 0.5f);
        EXPECT_EQ(10.5f, output->values[1]);
        EXPECT_EQ(15.0f, output->values[5]);
        EXPECT_EQ(42.0f, output->values[6]);
        // The memory has read frame 0 by now; its clone starts at word 0 again, like a cache copy.
        ClipMemory* clone = CloneClipMemory(*memory, allocator);
        EXPECT_EQ(0u, clone->cache.offset);
        DestroyClipMemory(clone, allocator);
        DestroyClipMemory(memory, allocator);
        DestroyClipOutput(output, allocator);
    }

    // One transform bound to slot 0 of each kind.
    struct OneTransform
    {
        ValueConstant entries[3] = {{1, kPositionType, 0}, {2, kQuaternionType, 0}, {3, kScaleType, 0}};
        ValueArrayConstant layout;
        ChainedAllocator allocator{4096, kMemTempAlloc};
        ValueArray* defaults;
        ValueArray* values;
        ValueArrayMask* mask;
        OneTransform()
        {
            layout.m_Count = 3;
            layout.m_ValueArray = entries;
            defaults = CreateValueArray(layout, allocator);
            values = CreateValueArray(layout, allocator);
            mask = CreateValueArrayMask(layout, allocator);
            // A default unlike zero, so that a fallback position cannot be taken for a zeroed one.
            defaults->m_PositionValues[0] = float3(7, 8, 9);
        }
    };

    TEST(ClipSampling, TransformValuesConvertEulerNormaliseQuaternionsAndFallBackToDefaults)
    {
        struct Case
        {
            const char* name;
            int16_t position, quaternion, euler, order, scale;
            std::vector<float> samples;
            float3 t;
            float4 q;
            // A byte of 1 means that a curve gave the value; 5 is the default byte passed to the
            // call below and marks a fallback.
            uint8_t positionMask, rotationMask;
        };
        const float h = std::sqrt(0.5f);
        // Angles are in degrees: 90 about x puts sin 45 = cos 45 = h into x and w. The zero
        // quaternion has no length to divide by, hence the identity. In the fourth case the
        // quaternion sits at samples 0 to 3 and the Euler angles at 4 to 6, where they are
        // ignored.
        const Case cases[] = {
            {"Euler (90, 0, 0) in order 0 turns 90 degrees about x", -1, -1, 0, 0, -1, {90, 0, 0}, float3(7, 8, 9), float4(h, 0, 0, h), 5, 1},
            {"a zero quaternion gives the identity", 0, 3, -1, 0, -1, {1, 2, 3, 0, 0, 0, 0}, float3(1, 2, 3), float4(0, 0, 0, 1), 1, 1},
            {"a quaternion is normalised", -1, 0, -1, 0, -1, {0, 0, 0, 2}, float3(7, 8, 9), float4(0, 0, 0, 1), 5, 1},
            {"the quaternion wins over Euler", -1, 0, 4, 0, -1, {0, 0, 1, 0, 90, 0, 0}, float3(7, 8, 9), float4(0, 0, 1, 0), 5, 1},
            {"no curves: defaults and the default mask byte", -1, -1, -1, 0, -1, {}, float3(7, 8, 9), float4(0, 0, 0, 1), 5, 5},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            OneTransform f;
            // The map holds pointers to arrays indexed by transform; each field of the case serves
            // as an array of length 1, read at index 0.
            TransformCurveMap map{&c.position, &c.quaternion, &c.euler, &c.order, &c.scale};
            SampleTransformValues(TransformValueIndices{0, 0, 0}, *f.defaults, c.samples.data(), map, 0, *f.values, *f.mask, 5);
            EXPECT_TRUE(Near(c.t, f.values->m_PositionValues[0]));
            EXPECT_TRUE(Near(c.q, f.values->m_QuaternionValues[0]));
            EXPECT_EQ(c.positionMask, f.mask->m_PositionValues[0]);
            EXPECT_EQ(c.rotationMask, f.mask->m_QuaternionValues[0]);
            EXPECT_EQ(5, f.mask->m_ScaleValues[0]);
        }
    }

    TEST(ClipSampling, TransformDeltaValuesReadStartStopAndReference)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        MuscleClipDescription d;
        d.constants = {1, 2, 3, 90, 0, 0};
        // Pairs are start and stop, position first and then Euler degrees: x goes from 1 to 4, and
        // the turn about x from 90 to 0.
        d.deltas = {{1, 4}, {2, 5}, {3, 6}, {90, 0}, {0, 0}, {0, 0}};
        d.referencePose = {9, 9, 9, 0, 0, 0};
        for (uint32_t i = 0; i < 6; ++i)
            d.binding.push_back({i, kFloatType, i});
        ClipMuscleConstant& constant = *animationwriter::BuildMuscleConstant(allocator, d).first;
        OneTransform f;
        ValueArray* stop = CreateValueArray(f.layout, f.allocator);
        ValueArray* reference = CreateValueArray(f.layout, f.allocator);
        // Here the mask is an input, not an output as in SampleTransformValues: set entries are
        // sampled and a cleared position reads as zero, as the second call shows.
        FillMask(*f.mask, 1);
        const int16_t position = 0, quaternion = -1, euler = 3, order = 0, scale = -1;
        TransformCurveMap map{&position, &quaternion, &euler, &order, &scale};
        SampleTransformDeltaValues(TransformValueIndices{0, 0, 0}, constant, map, 0, *f.mask, *f.values, *stop, *reference);
        EXPECT_TRUE(Near(float3(1, 2, 3), f.values->m_PositionValues[0]));
        EXPECT_TRUE(Near(float3(4, 5, 6), stop->m_PositionValues[0]));
        EXPECT_TRUE(Near(float3(9, 9, 9), reference->m_PositionValues[0]));
        const float h = std::sqrt(0.5f);
        EXPECT_TRUE(Near(float4(h, 0, 0, h), f.values->m_QuaternionValues[0]));
        EXPECT_TRUE(Near(float4(0, 0, 0, 1), stop->m_QuaternionValues[0]));
        EXPECT_EQ(1.0f, stop->m_ScaleValues[0].w) << "no scale curve: (1, 1, 1, 1)";
        ClearMask(*f.mask);
        SampleTransformDeltaValues(TransformValueIndices{0, 0, 0}, constant, map, 0, *f.mask, *f.values, *stop, *reference);
        EXPECT_TRUE(Near(float3(0, 0, 0), f.values->m_PositionValues[0])) << "masked out: zero";
    }

    TEST(ClipSampling, ChainGatherAndScatterRoundTrip)
    {
        ChainedAllocator allocator(16384, kMemTempAlloc);
        auto [skeleton, pose] = animationwriter::BuildChain(allocator, 4);
        // Node n's binding n; node 2 has no rotation slot, node 3 no binding at all.
        ValueConstant entries[] = {{0, kPositionType, 0}, {0, kPositionType, 1}, {0, kPositionType, 2},
                                   {0, kQuaternionType, 0}, {0, kQuaternionType, 1}, {0, kScaleType, 0}, {0, kScaleType, 1}, {0, kScaleType, 2}};
        ValueArrayConstant layout;
        layout.m_Count = 8;
        layout.m_ValueArray = entries;
        ValueArray* values = CreateValueArray(layout, allocator);
        // Each row gives the position, rotation and scale slots, and map leads from a node to its
        // row, with -1 for none.
        const TransformValueIndices bindings[3] = {{0, 0, 0}, {1, 1, 1}, {2, -1, 2}};
        const int32_t map[4] = {0, 1, 2, -1};
        xform defaults[3];
        // This default is not the identity, so node 2's fallback rotation differs from an
        // untouched pose entry.
        defaults[2].q = AxisAngle(0, 1, 0, 0.5f);
        // The count of 2 covers nodes 0 and 1. Node 2's translation gets in through the scatter,
        // which walks from node 3 up to the root.
        PoseToValueArray(2, pose->m_X.Get(), bindings, *values);
        ScatterChainTransforms(*skeleton, *pose, bindings, map, *values, 3, -1);
        SkeletonPose* back = NewSkeletonPose(4, allocator);
        GatherChainTransforms(*skeleton, defaults, *values, bindings, map, *back, 3, -1);
        for (int n = 0; n < 2; ++n)
            EXPECT_TRUE(NearX(pose->m_X[n], back->m_X[n], 0.0f)) << n;
        EXPECT_TRUE(Near(pose->m_X[2].t, back->m_X[2].t, 0.0f));
        EXPECT_TRUE(Near(defaults[2].q, back->m_X[2].q, 0.0f)) << "no rotation slot: the default";
        EXPECT_TRUE(NearX(xform(), back->m_X[3], 0.0f)) << "no binding: untouched";
        // The chain stops at the stop node.
        SkeletonPose* partial = NewSkeletonPose(4, allocator);
        // The stop node itself is still gathered: node 1 is filled while node 0 keeps the
        // identity.
        GatherChainTransforms(*skeleton, defaults, *values, bindings, map, *partial, 2, 1);
        EXPECT_TRUE(NearX(xform(), partial->m_X[0], 0.0f));
        EXPECT_TRUE(NearX(pose->m_X[1], partial->m_X[1], 0.0f));
    }

    TEST(ClipSampling, TheHumanSkeletonPoseLandsOnItsAvatar)
    {
        ChainedAllocator allocator(1 << 16, kMemTempAlloc);
        animationwriter::HumanRig rig = animationwriter::BuildHumanRig(allocator);
        Skeleton& humanSkeleton = *rig.human->m_Skeleton;
        SkeletonPose& source = *rig.human->m_SkeletonPose;
        // The avatar: the human skeleton's nodes; its default pose all identity.
        SkeletonPose* defaults = NewSkeletonPose(humanSkeleton.m_Count, allocator);
        AvatarConstant* avatar = CreateAvatarConstant(&humanSkeleton, defaults, defaults, rig.human, nullptr, -1, xform(), allocator);
        ASSERT_EQ(humanSkeleton.m_Count, avatar->m_HumanSkeletonIndexCount);
        SkeletonPose* avatarPose = NewSkeletonPose(humanSkeleton.m_Count, allocator);
        SkeletonPose* work = NewSkeletonPose(humanSkeleton.m_Count, allocator);
        SkeletonPose* scratch = NewSkeletonPose(humanSkeleton.m_Count, allocator);
        xform root;
        root.t = float3(0, 1, 2);
        root.q = AxisAngle(0, 1, 0, 0.3f);
        WriteHumanSkeletonToAvatarPose(*avatar, *avatarPose, root, source, *work, *scratch);

        // What the twist pass makes of the source pose, in the human's space.
        SkeletonPose* expected = NewSkeletonPose(humanSkeleton.m_Count, allocator);
        // The twist pass works in place, so it gets a copy; source is used again by the last call.
        CopyPose(source, *expected);
        human::DistributeTwists(*rig.human, *expected, *scratch);
        SkeletonPose* expectedGlobal = NewSkeletonPose(humanSkeleton.m_Count, allocator);
        PoseToGlobal(humanSkeleton, *expected, *expectedGlobal);
        SkeletonPose* global = NewSkeletonPose(humanSkeleton.m_Count, allocator);
        PoseToGlobal(humanSkeleton, *avatarPose, *global);
        EXPECT_TRUE(NearX(root, avatarPose->m_X[0])) << "the root";
        // Node 0 takes the new root, yet the nodes below must end where the twisted source pose
        // has them in global space. The local transforms of the root's children therefore have to
        // make up for the changed root.
        for (uint32_t n = 1; n < humanSkeleton.m_Count; ++n)
            EXPECT_TRUE(NearX(expectedGlobal->m_X[n], global->m_X[n], 1e-4f)) << "node " << n << " keeps its place";

        // Without a human nothing is written.
        AvatarConstant* generic = CreateAvatarConstant(&humanSkeleton, defaults, defaults, nullptr, nullptr, -1, xform(), allocator);
        // A marker: the call below must leave this translation as it is.
        avatarPose->m_X[3].t = float3(5, 5, 5);
        WriteHumanSkeletonToAvatarPose(*generic, *avatarPose, root, source, *work, *scratch);
        EXPECT_TRUE(Near(float3(5, 5, 5), avatarPose->m_X[3].t));
    }
}
