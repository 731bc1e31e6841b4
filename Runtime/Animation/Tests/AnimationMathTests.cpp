/*
 * Checks the quaternion, transform, sine and Euler kernels against values worked out by hand or
 * rebuilt from single-axis turns, then the scalar lane code against its SSE2 twin. The memory case
 * watches the order in which blocks are freed through a recording allocator, and the last case
 * probes the human mask and bone tables at their limits. The cases share no fixture or state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/AnimationMemory.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"

using namespace jorvane;

namespace
{
    float4 Q(float x, float y, float z, float w) { return float4(x, y, z, w); }

    TEST(AnimationMath, QuaternionAndXformOperationsFollowTheirDefinitions)
    {
        // Safe normalisation of tiny or zero quaternions gives the identity; (0, 0, 0, 2) normalises.
        for (const float4& q : {Q(0, 0, 0, 0), Q(1e-16f, 0, 0, 0), Q(0, 0, 0, 2)})
            EXPECT_TRUE(Near(quatIdentity(), quatNormalizeSafe(q)));

        // The Hamilton product with b applied first: a quarter turn about x then about y.
        const float4 qx = AxisAngle(1, 0, 0, 1.5707964f), qy = AxisAngle(0, 1, 0, 1.5707964f);
        // The y axis is used because its image is easy to predict: a quarter turn about x carries
        // it to +z, which also fixes the sign convention of AxisAngle.
        const float3 v(0, 1, 0);
        EXPECT_TRUE(Near(quatMulVec(qy, quatMulVec(qx, v)), quatMulVec(quatMul(qy, qx), v)));
        EXPECT_TRUE(Near(float3(0, 0, 1), quatMulVec(qx, v)));

        // xformMul with the identity on either side; a scale of 2 doubles b.t before rotating it.
        xform a;
        // The scale of a is uniform while that of b differs per axis, so a mix-up of the two
        // scales shows in the product.
        a.t = float3(1, 2, 3);
        a.q = qy;
        a.s = float3(2, 2, 2);
        xform b;
        b.t = float3(1, 0, 0);
        b.q = qx;
        b.s = float3(1, 2, 3);
        EXPECT_TRUE(NearX(b, xformMul(xform(), b)));
        EXPECT_TRUE(NearX(a, xformMul(a, xform())));
        const xform ab = xformMul(a, b);
        // Traced: b.t (1, 0, 0) is scaled to (2, 0, 0), the quarter turn about y makes it (0, 0,
        // -2), and adding a.t gives (1, 2, 1). Scales multiply per axis, 2 * (1, 2, 3) = (2, 4,
        // 6).
        EXPECT_TRUE(Near(float3(1, 2, 3) + quatMulVec(qy, float3(2, 0, 0)), ab.t));
        EXPECT_TRUE(Near(float3(2, 4, 6), ab.s));
        // xformInvMul undoes it.
        EXPECT_TRUE(NearX(b, xformInvMul(a, ab)));

        // The short arc between q and -q is q itself.
        const float4 q = quatNormalize(Q(0.1f, 0.2f, 0.3f, 0.9f));
        // A plain average of q and -q would be the zero quaternion, which has no direction to
        // normalise; flipping the second input first avoids that.
        EXPECT_TRUE(Near(q, quatLerp(q, -q, 0.5f)));
        EXPECT_TRUE(Near(q, quatAlign(q, -q)));
    }

    TEST(AnimationMath, AccumulationFillsTheMissingWeightWithIdentity)
    {
        const float4 q = AxisAngle(0, 1, 0, 1.0f);
        // One input of weight 0.5: 0.5 is added to w before normalising.
        const float4 half = quatAccumulateEnd(quatAccumulate(float4(0, 0, 0, 0), q, 0.5f), 0.5f);
        EXPECT_TRUE(Near(quatNormalize(q * 0.5f + Q(0, 0, 0, 0.5f)), half));
        // Weights summing to 1 or more add nothing; the second input is aligned first.
        for (float second : {0.5f, 0.75f})
        {
            // Passing -q makes the alignment visible: added as it stands, 0.5 q - 0.5 q would
            // cancel. With 0.75 the aligned sum is 1.25 q, and normalising still returns q.
            const float4 acc = quatAccumulate(quatAccumulate(float4(0, 0, 0, 0), q, 0.5f), -q, second);
            EXPECT_TRUE(Near(q, quatAccumulateEnd(acc, 0.5f + second))) << second;
        }
    }

    TEST(AnimationMath, PolynomialSineAndCosineHoldFarFromZero)
    {
        const float pi = 3.14159265f;
        struct Case
        {
            float angle;
            float sine;
            float cosine;
        };
        // Floats near 1000 pi (about 3141.6) lie some 2.4e-4 apart, so the angle itself is already
        // rounded. That is why these cases allow 2e-4 while the sweep below demands 1e-5.
        const Case cases[] = {{pi / 2, 1, 0}, {pi, 0, -1}, {0, 0, 1}, {-pi / 2, -1, 0}, {1000 * pi + pi / 2, 1, 0}, {1000 * pi + pi, 0, -1}};
        for (const Case& c : cases)
        {
            EXPECT_NEAR(c.sine, sinApprox(c.angle), 2e-4f) << c.angle;
            EXPECT_NEAR(c.cosine, cosApprox(c.angle), 2e-4f) << c.angle;
        }
        for (float a = -6.0f; a < 6.0f; a += 0.37f)
        {
            EXPECT_NEAR(std::sin(a), sinApprox(a), 1e-5f) << a;
            EXPECT_NEAR(std::cos(a), cosApprox(a), 1e-5f) << a;
        }
    }

    TEST(AnimationMath, EulerOrdersEqualTheirProductsOfSingleAxisTurns)
    {
        const float3 e(30, -50, 70);
        // quatFromEuler takes degrees, AxisAngle radians.
        const float k = 3.14159265f / 180.0f;
        const float4 x = AxisAngle(1, 0, 0, e.x * k), y = AxisAngle(0, 1, 0, e.y * k), z = AxisAngle(0, 0, 1, e.z * k);
        // The index is the order argument of quatFromEuler. The rightmost factor turns first, so
        // entry 0 applies x, then y, then z, and entry 5 applies z, then y, then x.
        const float4 products[6] = {quatMul(quatMul(z, y), x), quatMul(quatMul(y, z), x), quatMul(quatMul(x, z), y),
                                    quatMul(quatMul(z, x), y), quatMul(quatMul(y, x), z), quatMul(quatMul(x, y), z)};
        for (int order = 0; order < 6; ++order)
            EXPECT_TRUE(Near(products[order], quatFromEuler(e, order))) << order;
        // A rotation vector turns by its length about its direction; zero gives the identity.
        EXPECT_TRUE(Near(AxisAngle(0, 0, 1, 0.8f), quatFromRotationVector(float3(0, 0, 0.8f))));
        EXPECT_TRUE(Near(quatIdentity(), quatFromRotationVector(float3())));
    }

    TEST(AnimationMath, LaneFormsAgreeOnARandomTable)
    {
#if defined(__SSE2__)
        typedef lanes::Ops<lanes::Scalar> S;
        typedef lanes::Ops<lanes::Sse2> V;
        // A fixed seed gives the same rows on each run with a given standard library, so a row
        // number printed by a failure can be reproduced.
        std::mt19937 random(96);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        // The tolerance is relative with a floor: at 1e-6 a lane of 0 may differ by 1e-6 and a
        // lane of 3 by 4e-6. The comparison is negated rather than written with > so that a NaN
        // lane fails.
        auto same = [](lanes::Scalar::V s, __m128 v, float tolerance) {
            float lanes4[4];
            _mm_storeu_ps(lanes4, v);
            for (int i = 0; i < 4; ++i)
                if (!(std::fabs(lanes4[i] - s.v[i]) <= tolerance * (1.0f + std::fabs(s.v[i]))))
                    return false;
            return true;
        };
        for (int row = 0; row < 200; ++row)
        {
            // The order in which the four arguments draw their numbers is up to the compiler. Both
            // forms load the same a and b, so the comparison does not depend on it.
            const float4 a(value(random), value(random), value(random), value(random));
            const float4 b(value(random), value(random), value(random), value(random));
            const float t = value(random);
            const lanes::Scalar::V sa = lanes::Scalar::Load(a), sb = lanes::Scalar::Load(b);
            const __m128 va = lanes::Sse2::Load(a), vb = lanes::Sse2::Load(b);
            EXPECT_TRUE(same(S::QuatMul(sa, sb), V::QuatMul(va, vb), 1e-6f)) << row;
            EXPECT_TRUE(same(S::QuatMulVec(sa, sb), V::QuatMulVec(va, vb), 1e-5f)) << row;
            EXPECT_TRUE(same(S::QuatNormalize(sa), V::QuatNormalize(va), 1e-6f)) << row;
            EXPECT_TRUE(same(S::QuatNormalizeSafe(sa), V::QuatNormalizeSafe(va), 1e-6f)) << row;
            EXPECT_TRUE(same(S::QuatLerp(sa, sb, t), V::QuatLerp(va, vb, t), 1e-5f)) << row;
            EXPECT_TRUE(same(lanes::Scalar::RcpOrZero(sa), lanes::Sse2::RcpOrZero(va), 1e-6f)) << row;
            // The factor 50 spreads the angles over -100 to 100, which makes the range reduction
            // of both forms agree as well.
            EXPECT_TRUE(same(S::SinCos(a.x * 50.0f), V::SinCos(a.x * 50.0f), 1e-6f)) << row;
        }
        // Reciprocals of lanes below 1e-9 are 0 in both forms.
        EXPECT_TRUE(same(lanes::Scalar::RcpOrZero(lanes::Scalar::Set(0, 1e-10f, -2, 4)), lanes::Sse2::RcpOrZero(lanes::Sse2::Set(0, 1e-10f, -2, 4)), 1e-6f));
#else
        GTEST_SKIP() << "no SSE2 form on this target";
#endif
    }

    // Allocates from the C heap and records freed blocks in order. The alignment is raised to at
    // least 16 and the size rounded up to a multiple of 16, so 20 bytes become 32.
    struct CountingDouble : memory::Allocator
    {
        void* Allocate(uint64_t size, size_t alignment) override { return std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) / 16 * 16); }
        void Deallocate(void* p) override
        {
            // The recorded address is kept for comparison and must not be dereferenced after the
            // next line.
            freed.push_back(p);
            std::free(p);
        }
        std::vector<void*> freed;
    };

    TEST(AnimationMemory, DestroyWithOffsetDataFreesTheDataThenTheBlob)
    {
        {
            NoAllocationScope scope;
            DestroyWithOffsetData(static_cast<SkeletonPose*>(nullptr), scope.allocator);
        }
        CountingDouble allocator;
        // A pose of no nodes has no separate data block, so exactly one address, the pose itself,
        // is expected.
        SkeletonPose* empty = NewSkeletonPose(0, allocator);
        DestroyWithOffsetData(empty, allocator);
        EXPECT_EQ(std::vector<void*>{empty}, allocator.freed);
        allocator.freed.clear();
        SkeletonPose* pose = NewSkeletonPose(3, allocator);
        // Read before the destruction, because the pose that leads to the data is gone afterwards.
        // The data must be freed first for the same reason.
        void* data = pose->m_X.Get();
        DestroyWithOffsetData(pose, allocator);
        EXPECT_EQ((std::vector<void*>{data, pose}), allocator.freed);

        // The engine allocator of one label hands out and takes back its blocks.
        memory::JorvaneAllocator engine(kMemAnimation);
        void* block = engine.Allocate(64, 16);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
        engine.Deallocate(block);
        engine.Deallocate(nullptr);
    }

    TEST(HumanTables, MaskBitsAndTranslationBones)
    {
        const HumanPoseMask full = human::FullBodyMask();
        int bits = 0;
        for (int b = 0; b < 96; ++b)
            bits += human::MaskBit(full, b) ? 1 : 0;
        EXPECT_EQ(83, bits);
        EXPECT_TRUE(human::IsFullBody(full));
        HumanPoseMask wider = full;
        // The low 20 bits of the third word on top of two full words would make 64 + 20 = 84 bits,
        // one more than the 83 counted above. A mask with extra bits is thus not a full body.
        wider.word2 = 0x000FFFFF;
        EXPECT_FALSE(human::IsFullBody(wider));

        // Valid indices run from 0 to 20; 21 and -1 are the nearest values outside and must give
        // -1 instead of reading past the table.
        EXPECT_EQ(-1, human::TDoFBone(21));
        EXPECT_EQ(-1, human::TDoFBone(-1));
        EXPECT_EQ(human::kSpine, human::TDoFBone(0));
        EXPECT_EQ(human::kRightHand, human::TDoFBone(20));
        EXPECT_STREQ("Jaw", human::BoneName(24));
        EXPECT_STREQ("Right Hand In-Out", human::MuscleName(54));
    }
}
