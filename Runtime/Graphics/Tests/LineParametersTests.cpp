// The line parameter block: its defaults, the copy-on-write of a shared block and the consistency
// rules its renderers apply.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineStripJobs.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
    // A failed ASSERT in here returns from this helper only; the calling test goes on. The asserts
    // on the key counts protect the indexed reads that follow them.
    void ExpectDefaults(const LineParameters& p)
    {
        EXPECT_EQ(1.0f, p.widthMultiplier);
        ASSERT_EQ(1, p.widthCurve.GetKeyCount());
        const Keyframe& key = p.widthCurve.GetKey(0);
        EXPECT_EQ(0.0f, key.time);
        EXPECT_EQ(1.0f, key.value);
        EXPECT_EQ(0.0f, key.inSlope);
        EXPECT_EQ(0.0f, key.outSlope);
        EXPECT_EQ(kKeyframeNotWeighted, key.weightedMode);
        EXPECT_EQ(kDefaultKeyframeWeight, key.inWeight);
        EXPECT_EQ(kDefaultKeyframeWeight, key.outWeight);
        EXPECT_EQ(kCurveWrapClamp, p.widthCurve.GetPreInfinity());
        EXPECT_EQ(kCurveWrapClamp, p.widthCurve.GetPostInfinity());
        EXPECT_EQ(4, p.widthCurve.GetRotationOrder());
        const Gradient& g = p.colorGradient;
        EXPECT_EQ(kGradientModeBlend, g.GetMode());
        ASSERT_EQ(2, g.GetNumColorKeys());
        ASSERT_EQ(2, g.GetNumAlphaKeys());
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(g.GetKey(i) == ColorRGBAf(1, 1, 1, 1)) << i;
        EXPECT_EQ(0, g.GetColorKeyTime(0));
        // Key times are stored as integers, with 65535 for the end of the gradient, where Scribble
        // passes 1.0f.
        EXPECT_EQ(65535, g.GetColorKeyTime(1));
        EXPECT_EQ(0, g.GetAlphaKeyTime(0));
        EXPECT_EQ(65535, g.GetAlphaKeyTime(1));
        EXPECT_EQ(0, p.numCornerVertices);
        EXPECT_EQ(0, p.numCapVertices);
        EXPECT_EQ(kLineAlignmentFaceView, p.alignment);
        EXPECT_EQ(kLineTextureStretchWhole, p.textureMode);
        EXPECT_FALSE(p.generateLightingData);
    }

    // Moves the block away from its defaults so that a later Reset or copy has something to prove.
    // The alpha keys, the curve's wrap modes and its rotation order are not touched. Three curve
    // keys and three colour keys replace the default one and two, so the counts alone tell a
    // scribbled block from a fresh one.
    void Scribble(LineParameters& p)
    {
        p.widthMultiplier = 3.0f;
        const Keyframe keys[3] = {Keyframe(0.0f, 2.0f), Keyframe(0.5f, 0.5f), Keyframe(1.0f, 4.0f)};
        p.widthCurve.Assign(keys, keys + 3);
        const GradientColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
        p.colorGradient.SetColorKeys(colors, 3);
        p.colorGradient.SetMode(kGradientModeFixed);
        p.numCornerVertices = 5;
        p.numCapVertices = 6;
        p.alignment = kLineAlignmentTransformPlane;
        p.textureMode = kLineTextureRepeatEachSegment;
        p.generateLightingData = true;
    }

    TEST(LineParameters, NewAndResetBlocksHoldTheDefaults)
    {
        LineParameters* p = LineParameters::Create(kMemDefault);
        ASSERT_NE(nullptr, p);
        // Create hands the caller the first reference, which the Release at the end gives back.
        EXPECT_EQ(1, p->GetRefCount());
        EXPECT_EQ(kMemDefault.identifier, p->GetMemoryLabel().identifier);
        ExpectDefaults(*p);
        Scribble(*p);
        // Reset works in place: the same block is checked again, and its reference count and owner
        // do not change.
        p->Reset();
        ExpectDefaults(*p);
        p->Release();
    }

    TEST(LineParameters, UnshareCopiesOnlyASharedBlock)
    {
        LineParameters* holder = LineParameters::Create(kMemDefault);
        Scribble(*holder);
        // Keeps the address for comparison without taking a reference, so the block still counts
        // one holder and Unshare has no reason to copy.
        LineParameters* alone = holder;
        EXPECT_EQ(alone, &LineParameters::Unshare(holder));
        EXPECT_EQ(alone, holder);

        // A second holder (a duplicated renderer or a running job): the writer gets a copy with every
        // field, the other holder keeps the block untouched.
        LineParameters* other = holder;
        // The count is now 2, which is what makes the next Unshare copy.
        other->AddRef();
        // Unshare takes the pointer by reference and redirects it to the copy, so holder and the
        // returned reference name the same new block.
        LineParameters& copy = LineParameters::Unshare(holder);
        // Has to be an ASSERT: if both pointers still named one block, the comparisons below would
        // compare it with itself.
        ASSERT_NE(other, holder);
        EXPECT_EQ(&copy, holder);
        // The writer's reference moved from the old block to the new one: the old count falls from
        // 2 to 1 and the copy starts at 1.
        EXPECT_EQ(1, other->GetRefCount());
        EXPECT_EQ(1, holder->GetRefCount());
        EXPECT_EQ(other->GetMemoryLabel().identifier, holder->GetMemoryLabel().identifier);
        EXPECT_EQ(other->widthMultiplier, copy.widthMultiplier);
        ASSERT_EQ(3, copy.widthCurve.GetKeyCount());
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(other->widthCurve.GetKey(k).time, copy.widthCurve.GetKey(k).time);
            EXPECT_EQ(other->widthCurve.GetKey(k).value, copy.widthCurve.GetKey(k).value);
        }
        EXPECT_EQ(3, copy.colorGradient.GetNumColorKeys());
        EXPECT_EQ(kGradientModeFixed, copy.colorGradient.GetMode());
        EXPECT_EQ(5, copy.numCornerVertices);
        EXPECT_EQ(6, copy.numCapVertices);
        EXPECT_EQ(kLineAlignmentTransformPlane, copy.alignment);
        EXPECT_EQ(kLineTextureRepeatEachSegment, copy.textureMode);
        EXPECT_TRUE(copy.generateLightingData);

        // Resetting the copy must not reach the other block. The key count matters here as well as
        // the width, because it would change if both blocks shared the storage of their curve
        // keys.
        copy.Reset();
        EXPECT_EQ(3.0f, other->widthMultiplier);
        EXPECT_EQ(3, other->widthCurve.GetKeyCount());
        other->Release();
        holder->Release();
    }

    TEST(LineParameters, ArraysFollowTheSameCopyOnWrite)
    {
        LinePositions* holder = LinePositions::Create(kMemDefault);
        holder->data.push_back(Vector3f(1, 2, 3));
        LinePositions* reader = holder;
        reader->AddRef();
        // The write goes through the returned reference, so it lands in the copy, while reader
        // keeps the old array with (1, 2, 3).
        LinePositions::Unshare(holder).data[0] = Vector3f(4, 5, 6);
        EXPECT_EQ(Vector3f(1, 2, 3), reader->data[0]);
        EXPECT_EQ(Vector3f(4, 5, 6), holder->data[0]);
        EXPECT_EQ(1, reader->GetRefCount());
        reader->Release();
        holder->Release();
    }

    TEST(LineParameters, ConsistencyClampsWidthAndRoundingCounts)
    {
        // Each row gives width, corners and caps, then the three expected results. Negative values
        // rise to 0 and counts above 90 drop to 90, so -5 becomes 0 and 91 becomes 90. A NaN width
        // also becomes 0; every ordered comparison with NaN is false, so a clamp has to be written
        // with that in mind. The last row is in range and passes unchanged.
        struct
        {
            float width;
            int corners;
            int caps;
            float expectedWidth;
            int expectedCorners;
            int expectedCaps;
        } const cases[] = {
            {-1.0f, -5, 91, 0.0f, 0, 90},
            {std::numeric_limits<float>::quiet_NaN(), 90, 0, 0.0f, 90, 0},
            {0.0f, 1000, -1, 0.0f, 90, 0},
            {2.5f, 3, 4, 2.5f, 3, 4},
        };
        // One block serves all rows, since each row overwrites the three fields that are checked.
        LineParameters* p = LineParameters::Create(kMemDefault);
        for (const auto& c : cases)
        {
            p->widthMultiplier = c.width;
            p->numCornerVertices = c.corners;
            p->numCapVertices = c.caps;
            p->MakeConsistent();
            EXPECT_EQ(c.expectedWidth, p->widthMultiplier) << c.width;
            EXPECT_EQ(c.expectedCorners, p->numCornerVertices) << c.corners;
            EXPECT_EQ(c.expectedCaps, p->numCapVertices) << c.caps;
        }
        p->Release();
    }
}
