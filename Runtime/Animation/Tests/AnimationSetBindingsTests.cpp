/*
 * Builds small animation clips in memory, merges them with CreateAnimationSetBindings, and checks
 * which slot each binding gets and which curve of each clip feeds it. A slot is reached in two
 * steps: a value layout entry gives an index within its type, and that index selects a curve
 * number in the per-clip arrays. The ClipValues tests skip the merge: they fill such per-clip
 * arrays by hand and run the functions that turn raw curve floats into typed values, masks, start
 * and stop values, and a skeleton pose. Tests share no state; each sets up its own allocator and
 * data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ClipValues.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"
#include "Runtime/Animation/ValueNames.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"

using namespace jorvane;
using namespace jorvane::memory;
using animationwriter::NameID;

namespace
{
    AnimationClip* NewClip() { return CreateObjectOfType<AnimationClip>(); }

    // "Turning": an animated quaternion at "A/B/C" (streamed).
    void FillTurning(AnimationClip& clip)
    {
        animationwriter::MuscleClipDescription d;
        d.streamedCurveCount = 4;
        d.streamedWords = animationwriter::LinearStreamWords({0, 0, 0, 1}, {0.1f, 0, 0, 0});
        // One float entry per curve, numbered 0 to 3, so the whole rotation starts at curve 0. The
        // merge test relies on this when it expects quaternionIndex 0 and a curveCount of 4.
        for (uint32_t i = 0; i < 4; ++i)
            d.binding.push_back({i, kFloatType, i});
        animationwriter::SetMuscleConstant(clip, d);
        // A single generic binding covers all four curves. Its attribute is 2, while the bones
        // clip binds the rotation of the same path with attribute 4, so the two clips describe one
        // rotation in different forms.
        clip.GetBindingConstant().genericBindings.push_back(animationwriter::MakeBinding("A/B/C", ClassID::Transform, 2u));
    }

    // Returns the position of the first binding that matches both path and attribute, or -1 when
    // there is none. The position matters because animated bindings are stored ahead of constant
    // ones.
    int32_t SlotOf(const AnimationSetBindings& set, const char* path, uint32_t attribute)
    {
        for (uint64_t i = 0; i < set.transformCount; ++i)
            if (set.transformBindings[i].path == NameID(path) && set.transformBindings[i].attribute == attribute)
                return int32_t(i);
        return -1;
    }
    // Matches on type as well as id, because one path can own several entries, such as a position
    // and a rotation. The result points into the set, so it must not be used after the set is
    // destroyed. Its m_Index counts within the type, not across the layout.
    const ValueConstant* LayoutEntry(const AnimationSetBindings& set, uint32_t id, uint32_t type)
    {
        const ValueArrayConstant& layout = *set.animationSet->valueArrayConstant;
        for (uint32_t i = 0; i < layout.m_Count; ++i)
            if (layout.m_ValueArray[i].m_ID == id && layout.m_ValueArray[i].m_Type == type)
                return &layout.m_ValueArray[i];
        return nullptr;
    }

    TEST(AnimationSetBindings, TransformsVaryingInAnyClipComeFirstAndRotationsShareASlot)
    {
        AnimationClip* bones = NewClip();
        animationwriter::FillThreeBones(*bones);
        ChainedAllocator allocator(1 << 14, kMemTempAlloc);
        AnimationClip* one[] = {bones};
        AnimationSetBindings* alone = CreateAnimationSetBindings(one, 1, allocator);
        ASSERT_NE(nullptr, alone);
        ASSERT_EQ(4u, alone->transformCount);
        EXPECT_EQ(2, alone->animatedTransformCount);
        EXPECT_EQ(4, alone->animationSet->layerCount);
        // Two of the four bindings are constant and each holds three floats, which makes six. They
        // are stored in slot order: slot 2 is the rotation, slot 3 the scale.
        EXPECT_EQ((std::vector<float>{90, 0, 0, 1, 2, 3}), std::vector<float>(alone->constantValues, alone->constantValues + alone->constantValueCount))
            << "the constant Euler rotation, then the constant scale";
        EXPECT_EQ(2, SlotOf(*alone, "A/B/C", 4u));

        // This clip varies the rotation that the first clip holds constant. One varying clip is
        // enough to make the binding animated for the whole set.
        AnimationClip* turning = NewClip();
        FillTurning(*turning);
        AnimationClip* both[] = {bones, turning};
        AnimationSetBindings* set = CreateAnimationSetBindings(both, 2, allocator);
        ASSERT_EQ(4u, set->transformCount) << "the Euler and the quaternion rotation are one binding";
        EXPECT_EQ(3, set->animatedTransformCount);
        EXPECT_LT(SlotOf(*set, "A/B/C", 4u), 3) << "animated in one clip: before the constant ones";
        // The rotation has left the constant list, since a single stored value can no longer serve
        // both clips. Just the three scale floats remain.
        EXPECT_EQ((std::vector<float>{1, 2, 3}), std::vector<float>(set->constantValues, set->constantValues + set->constantValueCount));
        // The merged rotation is looked up as a quaternion, although the bones clip supplies Euler
        // angles. Each clip then fills either eulerIndex or quaternionIndex for this slot and
        // leaves the other at -1, which tells the reader which conversion to apply.
        const ValueConstant* rotation = LayoutEntry(*set, NameID("A/B/C"), kQuaternionType);
        ASSERT_NE(nullptr, rotation);
        const AnimationSetClip& fromBones = set->animationSet->clips[0];
        const AnimationSetClip& fromTurning = set->animationSet->clips[1];
        EXPECT_EQ(7, fromBones.eulerIndex[rotation->m_Index]) << "after the 7 streamed curves";
        EXPECT_EQ(-1, fromBones.quaternionIndex[rotation->m_Index]);
        EXPECT_EQ(0, fromTurning.quaternionIndex[rotation->m_Index]);
        EXPECT_EQ(-1, fromTurning.eulerIndex[rotation->m_Index]);
        EXPECT_EQ(0, fromBones.positionIndex[LayoutEntry(*set, NameID("A"), kPositionType)->m_Index]);
        // The streamed curves are 0 to 6 and the Euler rotation takes 7 to 9, so ten values must
        // be sampled. Counting the three scale floats as well would give 13.
        EXPECT_EQ(10, fromBones.curveCount) << "just after the last animated binding, the Euler rotation; the constant scale is not read";
        EXPECT_EQ(4, fromTurning.curveCount);
        DestroyAnimationSetBindings(set, allocator);
        DestroyAnimationSetBindings(alone, allocator);
    }

    TEST(AnimationSetBindings, ConstantValuesWithinTheToleranceStayConstant)
    {
        struct Case
        {
            // Value held by the second clip; the first clip holds 1.0 in every case.
            float second;
            int32_t animated;
        };
        // A difference of about 0.0000005 still counts as equal, while 0.00001 makes the binding
        // animated even though neither clip varies by itself. The tolerance therefore lies between
        // these two.
        for (const Case& c : {Case{1.0000005f, 0}, Case{1.0f, 0}, Case{1.00001f, 1}})
        {
            SCOPED_TRACE(c.second);
            AnimationClip* a = NewClip();
            AnimationClip* b = NewClip();
            animationwriter::FillConstantPosition(*a, 1.0f);
            animationwriter::FillConstantPosition(*b, c.second);
            ChainedAllocator allocator(1 << 14, kMemTempAlloc);
            AnimationClip* clips[] = {a, b};
            AnimationSetBindings* set = CreateAnimationSetBindings(clips, 2, allocator);
            ASSERT_EQ(1u, set->transformCount);
            EXPECT_EQ(c.animated, set->animatedTransformCount);
            // A binding that stays constant stores its three position floats once for the set; an
            // animated one stores none, as its values come from the clips.
            EXPECT_EQ(c.animated ? 0u : 3u, set->constantValueCount);
        }
    }

    TEST(AnimationSetBindings, MuscleCurvesTakeNoSlotAMissingClipAnEmptyEntryAndGravityWeightIsFound)
    {
        AnimationClip* muscles = NewClip();
        animationwriter::FillMuscleCurve(*muscles);
        ChainedAllocator allocator(1 << 14, kMemTempAlloc);
        // The null entry keeps its place in the result, so clip indices in the set match those of
        // the input array.
        AnimationClip* clips[] = {muscles, nullptr};
        AnimationSetBindings* set = CreateAnimationSetBindings(clips, 2, allocator);
        ASSERT_NE(nullptr, set);
        EXPECT_EQ(1u, set->genericCount) << "only GravityWeight";
        EXPECT_EQ(GetValueNameIDTable()[kGravityWeightValueName].id, set->genericBindings[0].attribute);
        EXPECT_EQ(1u, set->animationSet->valueArrayConstant->m_Count);
        EXPECT_EQ(0, set->animationSet->gravityWeightIndex);
        EXPECT_EQ(1, set->animationSet->clips[0].floatIndex[0]) << "after the muscle curve";
        // An absent clip has null index arrays, not arrays filled with -1. Code that walks the
        // clips must check for this before indexing them.
        const AnimationSetClip& missing = set->animationSet->clips[1];
        EXPECT_EQ(nullptr, missing.clip);
        EXPECT_EQ(nullptr, missing.floatIndex);
        EXPECT_EQ(0, missing.curveCount);
        // Curve 0 is the muscle curve and curve 1 is GravityWeight. The muscle curve has no slot
        // but still lies below the last curve read, so the count is 2.
        EXPECT_EQ(2, set->animationSet->clips[0].curveCount);
        DestroyAnimationSetBindings(set, allocator);

        AnimationClip* bones = NewClip();
        animationwriter::FillThreeBones(*bones);
        AnimationClip* noGravity[] = {bones};
        set = CreateAnimationSetBindings(noGravity, 1, allocator);
        // -1 means that no clip in the set has the value; 0 would be a valid index, as the first
        // half of the test shows.
        EXPECT_EQ(-1, set->animationSet->gravityWeightIndex);
        EXPECT_EQ(0u, set->genericCount);
        DestroyAnimationSetBindings(set, allocator);
        // Destroying a null set must be accepted as a no-op.
        DestroyAnimationSetBindings(nullptr, allocator);
    }

    TEST(AnimationSetBindings, EnumSlotsComeBeforeObjectReferenceSlotsInBothNumberings)
    {
        AnimationClip* props = NewClip();
        animationwriter::FillProps(*props, 1234, 77);
        ChainedAllocator allocator(1 << 14, kMemTempAlloc);
        AnimationClip* clips[] = {props};
        AnimationSetBindings* set = CreateAnimationSetBindings(clips, 1, allocator);
        ASSERT_EQ(1u, set->discreteCount);
        ASSERT_EQ(1u, set->pptrCount);
        EXPECT_EQ(7u, set->genericCount);
        // Both kinds of property are kIntType entries and share one index range. Their order is
        // therefore part of the contract: discrete slots first, then object references, which here
        // start at index 1.
        const ValueConstant* mode = LayoutEntry(*set, NameID("mode"), kIntType);
        const ValueConstant* target = LayoutEntry(*set, NameID("target"), kIntType);
        ASSERT_NE(nullptr, mode);
        ASSERT_NE(nullptr, target);
        EXPECT_EQ(0u, mode->m_Index);
        EXPECT_EQ(1u, target->m_Index);
        const AnimationSetClip& clip = set->animationSet->clips[0];
        EXPECT_EQ(3, clip.intIndex[0]) << "mode is the clip's fourth curve";
        // The mark separates the two kinds inside the shared range: 0 means the curve value is
        // itself the integer, 1 means it is an index into the object reference table.
        EXPECT_EQ(0, clip.pptrMark[0]);
        EXPECT_EQ(5, clip.intIndex[1]);
        EXPECT_EQ(1, clip.pptrMark[1]);
        // The set points at the clip's own mapping instead of copying it, so the clip must outlive
        // the set.
        EXPECT_EQ(&props->GetBindingConstant().pptrCurveMapping, clip.pptrCurveMapping);
        DestroyAnimationSetBindings(set, allocator);
    }

    // ---- Clip values ----

    struct Slots
    {
        // Declared first so that it is constructed before the arrays allocated from it and
        // destroyed after the other members.
        ChainedAllocator allocator{1 << 14, kMemTempAlloc};
        // One entry of each type. Every m_Index is 0 because indices count within a type, so each
        // test works with element 0 of the typed arrays.
        ValueConstant entries[5] = {{1, kPositionType, 0}, {2, kQuaternionType, 0}, {3, kScaleType, 0}, {4, kFloatType, 0}, {5, kIntType, 0}};
        ValueArrayConstant layout;
        ValueArray* defaults;
        ValueArray* out;
        ValueArrayMask* mask;
        // Each member acts as an index array of length one. -1 means no curve feeds the slot; a
        // test enables a slot by storing the number of its first curve. order and pptr are not
        // curve numbers, so they start at 0.
        int16_t position = -1, quaternion = -1, euler = -1, order = 0, scale = -1, floatIndex = -1, intIndex = -1, pptr = 0;
        AnimationSetClip binding;
        Slots()
        {
            layout.m_Count = 5;
            layout.m_ValueArray = entries;
            defaults = CreateValueArray(layout, allocator);
            out = CreateValueArray(layout, allocator);
            mask = CreateValueArrayMask(layout, allocator);
            // Defaults that differ from the curve values used in the tests, so falling back to
            // them is visible in the result.
            defaults->m_IntValues[0] = -9;
            defaults->m_FloatValues[0] = 0.5f;
            // The binding points at this object's own members, so a test can change them after
            // construction and the binding follows. A copied Slots would still point into the
            // original.
            binding.positionIndex = &position;
            binding.quaternionIndex = &quaternion;
            binding.eulerIndex = &euler;
            binding.eulerOrder = &order;
            binding.scaleIndex = &scale;
            binding.floatIndex = &floatIndex;
            binding.intIndex = &intIndex;
            binding.pptrMark = &pptr;
        }
    };

    TEST(ClipValues, RotationsAndIntegersConvertAndObjectReferencesStayInTheTable)
    {
        // A turn of 90 degrees about x has a half angle of 45 degrees, whose sine and cosine both
        // equal the square root of one half.
        const float h = std::sqrt(0.5f);
        const int32_t table[3] = {10, 11, 12};
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct Case
        {
            const char* name;
            int16_t quaternion, euler;
            bool pptr;
            // Curves 0 to 3 feed the rotation and curve 4 feeds the integer slot.
            std::vector<float> values;
            float4 q;
            int32_t integer;
        };
        // Integers truncate toward zero: 2.7 gives 2 and -1.5 gives -1. References must be range
        // checked as floats before conversion: -0.5 would truncate to the valid entry 0, and 3e9
        // does not fit an int32_t. A reference of 3.0 equals the table size and is already out of
        // range. A NaN gives the default for a reference but 0 for a plain integer.
        const Case cases[] = {
            {"zero quaternion curves give the identity", 0, -1, false, {0, 0, 0, 0, 2.7f}, float4(0, 0, 0, 1), 2},
            {"Euler (90, 0, 0) in order 0", -1, 0, false, {90, 0, 0, 0, -1.5f}, float4(h, 0, 0, h), -1},
            {"an object reference of 2.7 reads entry 2", -1, -1, true, {0, 0, 0, 0, 2.7f}, float4(0, 0, 0, 1), 12},
            {"an object reference past the table: the default", -1, -1, true, {0, 0, 0, 0, 3.0f}, float4(0, 0, 0, 1), -9},
            {"a negative object reference: the default", -1, -1, true, {0, 0, 0, 0, -0.5f}, float4(0, 0, 0, 1), -9},
            {"a NaN object reference: the default", -1, -1, true, {0, 0, 0, 0, nan}, float4(0, 0, 0, 1), -9},
            {"a huge object reference: the default", -1, -1, true, {0, 0, 0, 0, 3e9f}, float4(0, 0, 0, 1), -9},
            {"a NaN integer is 0", -1, -1, false, {0, 0, 0, 0, nan}, float4(0, 0, 0, 1), 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Slots s;
            s.quaternion = c.quaternion;
            s.euler = c.euler;
            s.intIndex = 4;
            s.pptr = c.pptr ? 1 : 0;
            ClipValuesToValueArray(*s.defaults, c.values.data(), s.binding, table, 3, sizeof(int32_t), *s.out, *s.mask, 0, nullptr);
            EXPECT_TRUE(Near(c.q, s.out->m_QuaternionValues[0], 1e-4f));
            EXPECT_EQ(c.integer, s.out->m_IntValues[0]);
            // The mask byte records that a curve is bound to the slot, not that its value was
            // usable. It is 1 even where an invalid reference fell back to the default.
            EXPECT_EQ(1, s.mask->m_IntValues[0]);
            // The conditional operator binds more loosely than ||, so this reads as: 1 if either
            // rotation form is bound, otherwise 0.
            EXPECT_EQ(c.quaternion != -1 || c.euler != -1 ? 1 : 0, s.mask->m_QuaternionValues[0]);
            EXPECT_EQ(0.5f, s.out->m_FloatValues[0]) << "no float curve: the default";
        }
    }

    TEST(ClipValues, AReadMaskOfZeroKeepsTheSlotAndItsMaskByte)
    {
        Slots s;
        s.position = 0;
        s.floatIndex = 3;
        const float values[4] = {1, 2, 3, 4};
        ValueArrayMask* read = CreateValueArrayMask(s.layout, s.allocator);
        // Every slot is enabled first and then position alone is switched off, so the float slot
        // shows that the rest of the call still works.
        FillMask(*read, 1);
        read->m_PositionValues[0] = 0;
        // The 7s and the mask value 3 match neither the curves (1, 2, 3) nor a mask of 0 or 1, so
        // any write to the skipped slot would show.
        s.out->m_PositionValues[0] = float3(7, 7, 7);
        s.mask->m_PositionValues[0] = 3;
        ClipValuesToValueArray(*s.defaults, values, s.binding, nullptr, 0, 4, *s.out, *s.mask, 0, read);
        EXPECT_TRUE(Near(float3(7, 7, 7), s.out->m_PositionValues[0]));
        EXPECT_EQ(3, s.mask->m_PositionValues[0]);
        EXPECT_EQ(4.0f, s.out->m_FloatValues[0]);
        read->m_FloatValues[0] = 0;
        // Cleared to a value that is neither the curve's 4 nor the default 0.5, so the floats-only
        // function is caught if it writes either one.
        s.out->m_FloatValues[0] = 0;
        ClipFloatsToValueArray(*s.defaults, values, s.binding, *s.out, *s.mask, 0, read);
        EXPECT_EQ(0.0f, s.out->m_FloatValues[0]);
    }

    TEST(ClipValues, StartStopAndReferenceValuesComeFromTheDeltas)
    {
        animationwriter::MuscleClipDescription d;
        d.constants = {0, 0, 0, 90, 0, 0, 5};
        // One pair per curve, start then stop: curves 0 to 2 are the position, 3 to 5 the Euler
        // angles, 6 the float. The numbers differ from the constants above, where the float is 5
        // and not 7, so sampling the clip instead of reading the deltas would fail the checks.
        d.deltas = {{1, 4}, {2, 5}, {3, 6}, {90, 0}, {0, 0}, {0, 0}, {7, 8}};
        for (uint32_t i = 0; i < 7; ++i)
            d.binding.push_back({i, kFloatType, i});
        Slots s;
        const ClipMuscleConstant& constant = *animationwriter::BuildMuscleConstant(s.allocator, d).first;
        s.position = 0;
        s.euler = 3;
        s.floatIndex = 6;
        ValueArray* stop = CreateValueArray(s.layout, s.allocator);
        ValueArray* reference = CreateValueArray(s.layout, s.allocator);
        ValueArrayMask* read = CreateValueArrayMask(s.layout, s.allocator);
        FillMask(*read, 1);
        ClipStartStopValues(constant, s.binding, *read, *s.out, *stop, *reference);
        EXPECT_TRUE(Near(float3(1, 2, 3), s.out->m_PositionValues[0]));
        EXPECT_TRUE(Near(float3(4, 5, 6), stop->m_PositionValues[0]));
        EXPECT_TRUE(Near(float3(1, 2, 3), reference->m_PositionValues[0])) << "no reference pose: the start";
        const float h = std::sqrt(0.5f);
        // The start angles (90, 0, 0) go through the same Euler conversion as sampled values, so
        // the value array holds a quaternion.
        EXPECT_TRUE(Near(float4(h, 0, 0, h), s.out->m_QuaternionValues[0], 1e-4f));
        EXPECT_EQ(7.0f, s.out->m_FloatValues[0]);
        EXPECT_EQ(8.0f, stop->m_FloatValues[0]);
        EXPECT_TRUE(Near(float3(1, 1, 1), s.out->m_ScaleValues[0])) << "no scale curve: untouched";
    }

    TEST(ClipValues, TheSkeletonPoseLeavesHumanNodesAndTheRoot)
    {
        ChainedAllocator allocator(1 << 14, kMemTempAlloc);
        auto [skeleton, defaults] = animationwriter::BuildChain(allocator, 4);
        ValueConstant entries[] = {{0, kPositionType, 0}, {0, kPositionType, 1}};
        ValueArrayConstant layout;
        layout.m_Count = 2;
        layout.m_ValueArray = entries;
        ValueArray* values = CreateValueArray(layout, allocator);
        values->m_PositionValues[0] = float3(5, 0, 0);
        values->m_PositionValues[1] = float3(6, 0, 0);
        // Every node's position in slot 0 except node 3 in slot 1; no rotation or scale slots.
        const int32_t slots[12] = {0, -1, -1, 0, -1, -1, 0, -1, -1, 1, -1, -1};
        // Maps a node to its human index, with -1 for nodes outside the human skeleton. Nodes 0
        // and 2 are human, so their transforms must be left alone; nodes 1 and 3 take values from
        // the array.
        const int32_t humanReverse[4] = {0, -1, 1, -1};
        SkeletonPose* out = NewSkeletonPose(4, allocator);
        // A marker that matches neither slot value, so nodes the function must skip can be told
        // from nodes it wrote.
        for (uint32_t n = 0; n < 4; ++n)
            out->m_X[n].t = float3(-1, -1, -1);
        ValueArrayToSkeletonPose(*skeleton, *defaults, *values, slots, *out, humanReverse, 1);
        EXPECT_TRUE(Near(float3(-1, -1, -1), out->m_X[0].t)) << "the root";
        EXPECT_TRUE(Near(float3(5, 0, 0), out->m_X[1].t));
        EXPECT_TRUE(SameRotation(defaults->m_X[1].q, out->m_X[1].q)) << "no rotation slot: the default pose";
        EXPECT_TRUE(Near(float3(-1, -1, -1), out->m_X[2].t)) << "a human node";
        // The slot table holds three numbers per node, position first. Node 3 reads slots[9],
        // which is 1, and so gets the second position (6, 0, 0); node 1 reads slots[3], which is
        // 0, and gets (5, 0, 0).
        EXPECT_TRUE(Near(float3(6, 0, 0), out->m_X[3].t));
    }
}
