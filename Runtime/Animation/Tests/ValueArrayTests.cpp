/*
 * Checks that the animation value arrays are created, mixed, layered, subtracted, copied and
 * masked as expected, along with the value name table and the empty state of the controller and
 * avatar memory. Each test describes its values with a Layout, creates arrays, masks and weights
 * from that layout in a ChainedAllocator, runs one operation and compares single slots with
 * numbers worked out by hand. Mix bundles the arrays that the mixing tests share. A mix runs in a
 * fixed order: accumulate every input, then fill the defaults, because the fill relies on the
 * weight gathered so far.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/RuntimeMemory.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/ValueNames.h"
#include "Runtime/Utilities/CRC32.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"

using namespace jorvane;
using namespace jorvane::memory;

namespace
{

    // A layout of one value of each kind and a second float.
    struct Layout
    {
        std::vector<ValueConstant> entries;
        ValueArrayConstant constant;
        // The constant is given entries.data(), so entries must not grow or be replaced while the
        // constant is in use.
        explicit Layout(std::vector<ValueConstant> e) : entries(std::move(e))
        {
            // Both lines read the member, because the parameter e has already been moved from.
            constant.m_Count = uint32_t(entries.size());
            constant.m_ValueArray = entries.data();
        }
    };
    Layout EveryKind()
    {
        // Each entry is an id, a type and a slot among the values of that type. Ids 4 and 5 are
        // both floats, so they take float slots 0 and 1, while every other type has slot 0 alone.
        return Layout({{1, kPositionType, 0}, {2, kQuaternionType, 0}, {3, kScaleType, 0}, {4, kFloatType, 0}, {5, kFloatType, 1}, {6, kIntType, 0}, {7, kBoolType, 0}});
    }

    TEST(ValueNames, IdentifiersAreTheNamesChecksumsAndTheTableIsBuiltOnce)
    {
        const ValueNameID* table = GetValueNameIDTable();
        // A second call must return the same address, so the pointer may be kept and compared.
        EXPECT_EQ(table, GetValueNameIDTable());
        struct Case
        {
            int index;
            const char* name;
        };
        const Case cases[] = {{0, "T"}, {2, "S"}, {11, "W"}, {43, "GravityWeight"}, {67, "LeftFoot.WeightT"}, {70, "RightFoot.WeightR"}, {102, "DynamicCurve"}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_STREQ(c.name, table[c.index].name);
            // The id stored in the table and the one looked up by index are both compared with the
            // checksum computed from the name.
            EXPECT_EQ(animationwriter::NameID(c.name), table[c.index].id);
            EXPECT_EQ(animationwriter::NameID(c.name), GetValueNameID(c.index));
        }
        // The text is 14 characters long and only 13 are fed, so the exclamation mark must not
        // reach the checksum. The given length decides, not the end of the string.
        EXPECT_EQ(CRCDone(CRCFeed(CRCBegin(), "GravityWeight!", 13)), table[kGravityWeightValueName].id) << "the 13 bytes of the name";
        // One step outside the table at either end gives id 0 instead of a read out of bounds.
        EXPECT_EQ(0u, GetValueNameID(-1));
        EXPECT_EQ(0u, GetValueNameID(kValueNameCount));
    }

    TEST(RuntimeMemory, BlobsStartEmptyAndTheAvatarMemoryIsOneBlock)
    {
        ControllerMemory controller;
        EXPECT_EQ(0u, controller.m_StateMachineCount);
        EXPECT_EQ(nullptr, controller.m_StateMachineMemory.Get());
        EXPECT_EQ(nullptr, controller.m_LayerWeights.Get());
        EXPECT_FALSE(controller.m_InPlayback);
        static_assert(std::is_trivially_copyable_v<AvatarMemory>, "no pointers: copied as one block");
        static_assert(alignof(AvatarMemory) == 16);
        AvatarMemory memory;
        EXPECT_EQ(0.5f, memory.m_PivotWeight);
        EXPECT_TRUE(memory.m_FirstEval);

        ChainedAllocator allocator(4096, kMemTempAlloc);
        // With floats alone in the layout, every other kind has a count of zero, and its array
        // pointer must stay null instead of pointing at an empty block.
        Layout floats({{1, kFloatType, 0}, {2, kFloatType, 1}});
        ValueArray* values = CreateValueArray(floats.constant, allocator);
        ASSERT_NE(nullptr, values);
        EXPECT_EQ(2u, values->m_FloatCount);
        EXPECT_EQ(nullptr, values->m_PositionValues.Get());
        EXPECT_EQ(nullptr, values->m_QuaternionValues.Get());
        EXPECT_EQ(nullptr, values->m_ScaleValues.Get());
        EXPECT_EQ(nullptr, values->m_IntValues.Get());
        EXPECT_EQ(nullptr, values->m_BoolValues.Get());
    }

    TEST(ValueArray, CreationCountsByTypeWithStartValues)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        // The trigger has slot 1 because triggers share the bool storage, where the bool already
        // holds slot 0. That gives a bool count of 2 from two different types.
        Layout layout({{1, kBoolType, 0}, {2, kTriggerType, 1}, {3, kQuaternionType, 0}, {4, kScaleType, 0}, {5, 2, 0}, {6, kFloatType, 0}});
        ValueArray* values = CreateValueArray(layout.constant, allocator);
        ValueArrayMask* mask = CreateValueArrayMask(layout.constant, allocator);
        ValueArrayWeights* weights = CreateValueArrayWeights(layout.constant, allocator);
        ASSERT_NE(nullptr, values);
        ASSERT_NE(nullptr, mask);
        ASSERT_NE(nullptr, weights);
        EXPECT_EQ(2u, values->m_BoolCount) << "a bool and a trigger";
        // A fresh rotation is the identity and a fresh scale is one, so an array nobody has
        // written to still describes a valid transform.
        EXPECT_TRUE(Near(float4(0, 0, 0, 1), values->m_QuaternionValues[0]));
        EXPECT_TRUE(Near(float3(1, 1, 1), values->m_ScaleValues[0]));
        // The fourth lane of a scale is padding and starts at 0, not at 1 like the three real
        // components.
        EXPECT_EQ(0.0f, values->m_ScaleValues[0].w);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values->m_QuaternionValues.Get()) % 16);
        // No mask entries for bools and triggers; the type-2 entry takes no storage.
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 1, 1, 0}),
                  (std::vector<uint32_t>{mask->m_PositionCount, mask->m_QuaternionCount, mask->m_ScaleCount, mask->m_FloatCount, mask->m_IntCount}));
        EXPECT_EQ(1u, weights->m_FloatCount);
        // The same mixed layout goes in, but only its float gets storage: one float, and no bools
        // although the layout has a bool and a trigger.
        ValueArray* floats = CreateFloatValueArray(layout.constant, allocator);
        EXPECT_EQ(1u, floats->m_FloatCount);
        EXPECT_EQ(0u, floats->m_BoolCount);
        ValueArrayConstant* made = CreateValueArrayConstant(3, kFloatType, allocator);
        // Entries made from a count and one type are numbered in order, so the third gets slot 2.
        EXPECT_EQ(2u, made->m_ValueArray[2].m_Index);
        ValueArrayConstant* copy = CopyValueArrayConstant(layout.constant, allocator);
        // The result is the position in the entry list. Id 5 is the fifth entry, hence 4, although
        // its slot is 0.
        EXPECT_EQ(4, FindValueIndex(copy, 5));
        // A null layout counts as one without the id, which gives -1. The cast gives the null
        // pointer its type.
        EXPECT_EQ(-1, FindValueIndex(static_cast<const ValueArrayConstant*>(nullptr), 5));
    }

    // Two inputs accumulated, then the defaults and normalisation.
    struct Mix
    {
        // The members are initialised in the order they are declared, so the allocator and the
        // layout must stay above the arrays that are built from them.
        ChainedAllocator allocator{1 << 14, kMemTempAlloc};
        Layout layout = EveryKind();
        ValueArray* a = CreateValueArray(layout.constant, allocator);
        ValueArray* b = CreateValueArray(layout.constant, allocator);
        ValueArray* out = CreateValueArray(layout.constant, allocator);
        ValueArray* defaults = CreateValueArray(layout.constant, allocator);
        ValueArrayMask* mask = CreateValueArrayMask(layout.constant, allocator);
        ValueArrayMask* written = CreateValueArrayMask(layout.constant, allocator);
        ValueArrayWeights* weights = CreateValueArrayWeights(layout.constant, allocator);
        // Every entry is enabled in the mask, while written and weights stay as created, meaning
        // that nothing has been accumulated yet.
        Mix() { FillMask(*mask, 1); }
    };

    TEST(ValueArray, AccumulationAlignsRotationsAndTakesTheHeaviestInteger)
    {
        // This rotation is used both as input and as default, so the weight left for the defaults
        // cannot turn the result and hide an error in sign.
        const float4 q = AxisAngle(0, 1, 0, 1.0f);
        struct Case
        {
            const char* name;
            float wa, wb;
            float4 qa, qb;
            int32_t expectedInt;
            float4 expectedQ;
            float expectedFloat;
        };
        // In the second row the weights add up to 0.9, so the default 9 fills the missing 0.1: 0.3
        // + 1.8 + 0.9 = 3.0. In the first row they add up to 1 and the default has no share: 0.5 +
        // 1.5 = 2.0. That row's integers tie at 0.5 and the first stays, so a later input has to
        // be strictly heavier to replace it. Its rotations q and -q are the same turn, yet would
        // cancel to zero if they were added without aligning their signs.
        const Case cases[] = {
            {"q and -q at 0.5 give q", 0.5f, 0.5f, q, -q, 1, q, 2.0f},
            {"ints at 0.3 and 0.6 take the second", 0.3f, 0.6f, q, q, 2, q, 0.3f * 1 + 0.6f * 3 + 0.1f * 9},
            {"the heavier first input keeps its integer", 0.6f, 0.3f, q, q, 1, q, 0.6f * 1 + 0.3f * 3 + 0.1f * 9},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Accumulation adds to out, written and weights, so each case needs its own set.
            Mix m;
            m.a->m_IntValues[0] = 1;
            m.b->m_IntValues[0] = 2;
            m.a->m_FloatValues[0] = 1.0f;
            m.b->m_FloatValues[0] = 3.0f;
            m.defaults->m_FloatValues[0] = 9.0f;
            m.defaults->m_QuaternionValues[0] = q;
            m.a->m_QuaternionValues[0] = c.qa;
            m.b->m_QuaternionValues[0] = c.qb;
            ValueArrayAccumulate(*m.a, *m.mask, *m.out, *m.written, *m.weights, c.wa);
            ValueArrayAccumulate(*m.b, *m.mask, *m.out, *m.written, *m.weights, c.wb);
            // This comes after both inputs because the share of the defaults is what the gathered
            // weights leave short of 1.
            ValueArrayFillDefaults(m.defaults, *m.mask, *m.weights, *m.out);
            EXPECT_EQ(c.expectedInt, m.out->m_IntValues[0]);
            EXPECT_TRUE(Near(c.expectedQ, m.out->m_QuaternionValues[0]));
            EXPECT_NEAR(c.expectedFloat, m.out->m_FloatValues[0], 1e-5f);
            EXPECT_EQ(1, m.written->m_FloatValues[0]);
        }
    }

    TEST(ValueArray, AnUnmaskedEntryIsNotStartedAndFloatFormsTouchOnlyFloats)
    {
        Mix m;
        // These two values are markers: a form that clears or scales slots it should leave alone
        // would change them.
        m.out->m_FloatValues[1] = 42.0f;
        m.out->m_PositionValues[0] = float3(5, 5, 5);
        m.mask->m_FloatValues[1] = 0;
        m.a->m_FloatValues[0] = 2.0f;
        // The position is still enabled in the mask here. It stays at 5 because this form handles
        // floats only, not because of the mask.
        AccumulateFloats(*m.a, *m.mask, *m.out, *m.written, *m.weights, 1.0f);
        EXPECT_EQ(2.0f, m.out->m_FloatValues[0]);
        EXPECT_EQ(42.0f, m.out->m_FloatValues[1]);
        EXPECT_EQ(0, m.written->m_FloatValues[1]);
        EXPECT_EQ(0, m.written->m_PositionValues[0]);
        EXPECT_TRUE(Near(float3(5, 5, 5), m.out->m_PositionValues[0]));
        // The root transform alone.
        m.a->m_PositionValues[0] = float3(1, 0, 0);
        // The first write to a slot replaces what was there: the result is 0.25 * 1 = 0.25, not
        // 5.25. An index of -1 marks a part of the transform that has no slot and is skipped.
        AccumulateTransform(*m.a, *m.out, *m.written, *m.weights, TransformValueIndices{0, -1, -1}, 0.25f);
        EXPECT_TRUE(Near(float3(0.25f, 0, 0), m.out->m_PositionValues[0]));
        EXPECT_EQ(0, m.written->m_QuaternionValues[0]);
        // The position has gathered only 0.25 of its weight, but with null defaults the missing
        // 0.75 is neither added nor made up by scaling.
        FillTransformDefaults(nullptr, *m.weights, *m.out, TransformValueIndices{0, -1, -1});
        EXPECT_TRUE(Near(float3(0.25f, 0, 0), m.out->m_PositionValues[0])) << "no defaults: nothing added";
    }

    TEST(ValueArray, LayerBlendOverridesAddsAndGatesIntegersAtOneHalf)
    {
        const float4 base = AxisAngle(1, 0, 0, 0.4f), layer = AxisAngle(1, 0, 0, 1.0f);
        struct Case
        {
            const char* name;
            bool additive;
            bool written;
            float w;
            float expectedFloat;
            int32_t expectedInt;
            uint8_t expectedIntWritten;
            float4 expectedQ;
        };
        // Overriding moves from the base toward the layer: 1 + 0.5 * (3 - 1) = 2. Adding puts the
        // weighted layer on top: 1 + 0.5 * 3 = 2.5. In the last row the output already holds 4,
        // which replaces the default 1 as base: 4 + 0.5 * (3 - 4) = 3.5. Integers cannot be
        // blended, so they switch only above 0.5 and exactly 0.5 keeps the base. An additive
        // rotation has its vector part scaled by the weight and is normalised before it is
        // multiplied onto the base.
        const Case cases[] = {
            {"override at 0.5 from the defaults; the integer keeps the base", false, false, 0.5f, 2.0f, 7, 0, quatLerp(base, layer, 0.5f)},
            {"override above 0.5 takes the layer's integer", false, false, 0.75f, 2.5f, 9, 1, quatLerp(base, layer, 0.75f)},
            {"override at 1 copies", false, false, 1.0f, 3.0f, 9, 1, layer},
            {"additive adds w of the layer", true, false, 0.5f, 2.5f, 7, 0, quatMul(base, quatNormalize(float4(0.5f * layer.x, 0, 0, layer.w)))},
            {"a written entry is its own base", false, true, 0.5f, 3.5f, 7, 0, quatLerp(AxisAngle(1, 0, 0, 2.0f), layer, 0.5f)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Mix m;
            m.defaults->m_FloatValues[0] = 1.0f;
            m.defaults->m_IntValues[0] = 7;
            m.defaults->m_QuaternionValues[0] = base;
            m.a->m_FloatValues[0] = 3.0f;
            m.a->m_IntValues[0] = 9;
            m.a->m_QuaternionValues[0] = layer;
            if (c.written)
            {
                // This raises the integer's flag as well, yet the row expects 0 after the blend:
                // at 0.5 the blend has to lower the flag, not just leave it unset.
                FillMask(*m.written, 1);
                m.out->m_FloatValues[0] = 4.0f;
                m.out->m_IntValues[0] = 7;
                m.out->m_QuaternionValues[0] = AxisAngle(1, 0, 0, 2.0f);
            }
            ValueArrayLayerBlend(*m.defaults, *m.a, *m.mask, c.additive, *m.out, *m.written, c.w);
            EXPECT_NEAR(c.expectedFloat, m.out->m_FloatValues[0], 1e-5f);
            EXPECT_EQ(c.expectedInt, m.out->m_IntValues[0]);
            EXPECT_EQ(c.expectedIntWritten, m.written->m_IntValues[0]);
            EXPECT_TRUE(Near(c.expectedQ, m.out->m_QuaternionValues[0]));
            EXPECT_EQ(1, m.written->m_FloatValues[0]);
        }
    }

    TEST(ValueArray, SubtractAndAddDifferenceInvertEachOther)
    {
        Mix m;
        const float4 reference = AxisAngle(0, 0, 1, 0.5f), value = AxisAngle(0, 0, 1, 1.25f);
        m.a->m_QuaternionValues[0] = reference;
        m.a->m_PositionValues[0] = float3(1, 1, 1);
        m.a->m_FloatValues[0] = 2.0f;
        m.out->m_QuaternionValues[0] = value;
        m.out->m_PositionValues[0] = float3(3, 2, 1);
        m.out->m_FloatValues[0] = 5.0f;
        // The output is both the minuend and the result: 5 - 2 = 3 for the float, and a turn of
        // 1.25 less 0.5 leaves 0.75 about the same axis.
        ValueArraySubtract(*m.a, *m.mask, *m.out);
        EXPECT_TRUE(SameRotation(AxisAngle(0, 0, 1, 0.75f), m.out->m_QuaternionValues[0]));
        EXPECT_TRUE(Near(float3(2, 1, 0), m.out->m_PositionValues[0]));
        EXPECT_EQ(3.0f, m.out->m_FloatValues[0]);
        // Adding the difference (value - reference) at weight 1 onto the reference restores the value.
        m.b->m_QuaternionValues[0] = value;
        // The output holds the difference by now, so it is set back to the reference before the
        // difference is added again.
        ValueArrayCopy(*m.a, *m.out);
        ValueArrayAddDifference(*m.b, *m.a, *m.mask, *m.out, 1.0f);
        EXPECT_TRUE(SameRotation(value, m.out->m_QuaternionValues[0], 1e-5f));
        // The root-transform forms.
        xform ref;
        ref.t = float3(1, 0, 0);
        // The position is zero at this point: m.b never had one set, so the step above added (0 -
        // 1) to each component of the reference's 1. Taking away 1 in x leaves -1.
        SubtractTransform(ref, *m.out, TransformValueIndices{0, -1, -1});
        EXPECT_TRUE(Near(float3(-1, 0, 0), m.out->m_PositionValues[0]));
        xform a, b;
        a.t = float3(2, 0, 0);
        // Half of the difference between 2 and 0 is 1, which brings the -1 back to 0.
        AddTransformDifference(a, b, *m.out, TransformValueIndices{0, -1, -1}, 0.5f);
        EXPECT_TRUE(Near(float3(0, 0, 0), m.out->m_PositionValues[0]));
    }

    TEST(ValueArray, CopiesAndMasksWorkOnTheSmallerCounts)
    {
        ChainedAllocator allocator(1 << 14, kMemTempAlloc);
        // The two layouts overlap only in part: this one has an additional float and bool, the
        // other has a position that is absent here. Copies in both directions therefore meet a
        // kind that one side lacks or has fewer of.
        Layout two({{1, kFloatType, 0}, {2, kFloatType, 1}, {3, kIntType, 0}, {4, kBoolType, 0}, {5, kBoolType, 1}});
        Layout one({{1, kFloatType, 0}, {3, kIntType, 0}, {4, kBoolType, 0}, {6, kPositionType, 0}});
        ValueArray* big = CreateValueArray(two.constant, allocator);
        ValueArray* small = CreateValueArray(one.constant, allocator);
        big->m_FloatValues[0] = 1;
        big->m_FloatValues[1] = 2;
        big->m_IntValues[0] = 3;
        big->m_BoolValues[1] = true;
        big->m_BoolValues[0] = true;
        ValueArrayCopy(*big, *small);
        EXPECT_EQ(1.0f, small->m_FloatValues[0]);
        EXPECT_EQ(3, small->m_IntValues[0]);
        EXPECT_TRUE(small->m_BoolValues[0]);
        small->m_FloatValues[0] = 9;
        ValueArrayCopy(*small, *big);
        EXPECT_EQ(9.0f, big->m_FloatValues[0]);
        EXPECT_EQ(2.0f, big->m_FloatValues[1]) << "beyond the smaller count: untouched";

        ValueArrayMask* bigMask = CreateValueArrayMask(two.constant, allocator);
        ValueArrayMask* smallMask = CreateValueArrayMask(one.constant, allocator);
        FillMask(*bigMask, 1);
        bigMask->m_FloatValues[0] = 0;
        ValueArrayCopyMasked(*small, *big, *bigMask);
        big->m_FloatValues[0] = 9;
        // The source mask has no position, so the destination's position flag keeps its initial 0,
        // which the inversion below turns into 1.
        CopyMask(*bigMask, *smallMask);
        EXPECT_EQ(0, smallMask->m_FloatValues[0]);
        MaskInvert(*smallMask);
        EXPECT_EQ(1, smallMask->m_FloatValues[0]);
        EXPECT_EQ(1, smallMask->m_PositionValues[0]) << "only the destination had a position";
        // After the inversion the small mask holds 0 for the integer, which clears the 1 in the
        // big mask.
        MaskAnd(*bigMask, *smallMask);
        EXPECT_EQ(0, bigMask->m_IntValues[0]);
        FloatMaskOr(*bigMask, *smallMask);
        EXPECT_EQ(1, bigMask->m_FloatValues[0]);
        EXPECT_EQ(1, bigMask->m_FloatValues[1]) << "beyond the source's count: kept";
        // This layout has neither rotation nor scale, so index 4 is past the end of both and must
        // be ignored, as -1 is. The flag is stored as given, here 7, not reduced to 1.
        SetTransformMask(*smallMask, TransformValueIndices{0, 4, -1}, 7);
        EXPECT_EQ(7, smallMask->m_PositionValues[0]);

        // Mapped copies skip entries whose types differ.
        const int32_t map[5] = {0, -1, 1, 3, -1};
        ValueArray* target = CreateValueArray(one.constant, allocator);
        // The map is indexed by source entry and holds the target entry, with -1 for none. Source
        // entry 2, the integer, goes to target entry 1. Source entry 3 is a bool that is true and
        // is sent to target entry 3, a position, so the target's own bool must stay false.
        CopyMappedValues(two.constant, *big, one.constant, *target, map);
        EXPECT_EQ(9.0f, target->m_FloatValues[0]);
        EXPECT_EQ(3, target->m_IntValues[0]);
        EXPECT_FALSE(target->m_BoolValues[0]) << "bool onto a position: skipped";
    }
}
