#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using namespace coremoduletests;

TEST(ValueRecords, Color32TruncatesAndClampsEachChannel)
{
    struct Case
    {
        Color color;
        Color32 bytes;
    };
    const Case cases[] = {
        {{0.5f, 1.5f, -1.0f, 1.0f}, {127, 255, 0, 255}},
        {{0.999f, 1.0f, 0.0f, 0.0f}, {254, 255, 0, 0}},
        {{0.0039f, 0.004f, 1e-9f, -0.0f}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const Color32 converted = Color32_FromColor(c.color);
        EXPECT_TRUE(SameBits(c.bytes, converted)) << int(converted.r) << " " << int(converted.g) << " " << int(converted.b) << " " << int(converted.a);
    }
    EXPECT_TRUE(SameBits(Color{1, 0, 0.5019608f, 1}, Color32_ToColor(Color32{255, 0, 128, 255})));
    EXPECT_TRUE(SameBits(Color{1, 0.92156863f, 0.015686275f, 1}, Color_get_yellow()));
    EXPECT_TRUE(SameBits(Color{235.0f / 255.0f, 4.0f / 255.0f, 0, 0}, Color{Color_get_yellow().g, Color_get_yellow().b, 0, 0}));
}

TEST(ValueRecords, ColourEqualityIsTolerantButEqualsIsExact)
{
    struct Case
    {
        float delta;
        bool tolerant, exact;
    };
    const Case cases[] = {{0.0f, true, true}, {0.000005f, true, false}, {0.00001f, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.delta);
        Color a{0.5f, 0.25f, 0.125f, 1.0f};
        Color b{0.5f, 0.25f + c.delta, 0.125f, 1.0f};
        EXPECT_EQ(c.tolerant, Color_op_Equality(a, b));
        EXPECT_EQ(c.exact, Color_Equals(&a, managed::ValueBox(managed::ClassOf<Color>(), &b)));
    }
    Color a{1, 2, 3, 4};
    Vector4 sameFloats{1, 2, 3, 4};
    EXPECT_FALSE(Color_Equals(&a, managed::ValueBox(managed::ClassOf<Vector4>(), &sameFloats)));
    EXPECT_EQ(Vector4_GetHashCode(&sameFloats), Color_GetHashCode(&a));
    EXPECT_TRUE(SameBits(Color{2, 4, 6, 8}, Color_op_Multiply(a, 2)));
    EXPECT_TRUE(SameBits(Color_get_red(), Color_Lerp(Color_get_red(), Color_get_clear(), -1)));
}

TEST(ValueRecords, RectanglesContainTheirMinimumEdgesAndOverlapStrictly)
{
    Rect r{1, 2, 3, 4};
    EXPECT_TRUE(Rect_Contains(&r, Vector2{1, 2}));
    EXPECT_FALSE(Rect_Contains(&r, Vector2{4, 2}));
    EXPECT_FALSE(Rect_Contains(&r, Vector2{1, 6}));
    EXPECT_TRUE(Rect_ContainsVector3(&r, Vector3{3.9f, 5.9f, -100}));
    Rect negative{0, 0, -1, -1};
    EXPECT_FALSE(Rect_Contains(&negative, Vector2{-0.5f, -0.5f}));

    struct Case
    {
        Rect a, b;
        bool overlaps, overlapsInverse;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, {1, 0, 1, 1}, false, false},
        {{0, 0, 1, 1}, {0.5f, 0.5f, 1, 1}, true, true},
        {{0, 0, -1, -1}, {-0.5f, -0.5f, 0.1f, 0.1f}, false, true},
    };
    for (const Case& c : cases)
    {
        Rect a = c.a;
        EXPECT_EQ(c.overlaps, Rect_Overlaps(&a, c.b));
        EXPECT_EQ(c.overlaps, Rect_OverlapsInverse(&a, c.b, false));
        EXPECT_EQ(c.overlapsInverse, Rect_OverlapsInverse(&a, c.b, true));
        EXPECT_TRUE(SameBits(c.a, a));  // the receiver is not changed
    }
}

TEST(ValueRecords, RectangleEdgesKeepTheOppositeEdge)
{
    Rect r{0, 0, 10, 10};
    Rect_set_xMin(&r, 2);
    EXPECT_TRUE(SameBits(Rect{2, 0, 8, 10}, r));
    Rect s{0, 0, 10, 10};
    Rect_set_xMax(&s, 5);
    EXPECT_TRUE(SameBits(Rect{0, 0, 5, 10}, s));
    Rect t{0, 0, 10, 10};
    Rect_set_yMin(&t, -3);
    EXPECT_TRUE(SameBits(Rect{0, -3, 10, 13}, t));

    // The hash takes width second and y third.
    Rect h{1, 2, 3, 4};
    const auto bits = [](float f) { return FloatHash(f); };
    EXPECT_EQ(bits(1) ^ HashShiftLeft(bits(3), 2) ^ (bits(2) >> 2) ^ (bits(4) >> 1), Rect_GetHashCode(&h));
    Rect swapped{1, 3, 2, 4};
    EXPECT_NE(Rect_GetHashCode(&h), Rect_GetHashCode(&swapped));
    EXPECT_TRUE(Rect_op_Equality(h, Rect{1, 2, 3, 4}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Rect_op_Inequality(Rect{nan, 0, 0, 0}, Rect{nan, 0, 0, 0}));
}

TEST(ValueRecords, BoundsEncapsulateFromTheMinimumCorner)
{
    Bounds unit{};
    Bounds_ctor(&unit, Vector3{0, 0, 0}, Vector3{1, 1, 1});
    Bounds inside = unit;
    Bounds_Encapsulate(&inside, Vector3{0.25f, -0.5f, 0});
    EXPECT_TRUE(SameBits(unit, inside));
    Bounds_Encapsulate(&unit, Vector3{5, 0, 0});
    EXPECT_TRUE(SameBits(Vector3{2.25f, 0, 0}, unit.center));
    EXPECT_TRUE(SameBits(Vector3{2.75f, 0.5f, 0.5f}, unit.extents));

    // Centre is min + extents, not (min + max) / 2.
    Bounds b{};
    Bounds_SetMinMax(&b, Vector3{0.1f, 0, 0}, Vector3{0.7f, 0, 0});
    const float extents = (0.7f - 0.1f) * 0.5f;
    EXPECT_EQ(0.1f + extents, b.center.x);
    EXPECT_EQ(extents, b.extents.x);

    Bounds other = b;
    EXPECT_TRUE(Bounds_Equals(&b, managed::ValueBox(managed::ClassOf<Bounds>(), &other)));
    EXPECT_TRUE(Bounds_op_Equality(b, other));
}

TEST(ValueRecords, RaysKeepAZeroDirectionAndKeyframesStartUnweighted)
{
    Ray ray{};
    Ray_ctor(&ray, Vector3{1, 2, 3}, Vector3{0, 0, 0});
    EXPECT_TRUE(SameBits(Vector3{0, 0, 0}, ray.direction));
    EXPECT_TRUE(SameBits(Vector3{1, 2, 3}, Ray_GetPoint(&ray, 100)));
    Ray_ctor(&ray, Vector3{0, 0, 0}, Vector3{0, 0, 4});
    EXPECT_TRUE(SameBits(Vector3{0, 0, 2}, Ray_GetPoint(&ray, 2)));

    Keyframe key;
    std::memset(&key, 0xff, sizeof key);
    Keyframe_ctor(&key, 1, 2);
    EXPECT_TRUE(SameBits(Keyframe{1, 2, 0, 0, 0, 0, 0}, key));
    Keyframe_ctorSlopes(&key, 1, 2, 3, 4);
    EXPECT_TRUE(SameBits(Keyframe{1, 2, 3, 4, 0, 0, 0}, key));

    RangeInt range{};
    RangeInt_ctor(&range, 2147483647, 1);
    EXPECT_EQ(-2147483647 - 1, RangeInt_get_end(&range));
}

TEST(ValueRecords, BoneWeightsCompareIndicesFirstThenWeights)
{
    BoneWeight a{0.5f, 0.25f, 0.125f, 0.125f, 1, 2, 3, 4};
    BoneWeight sameWeights = a;
    sameWeights.boneIndex3 = 5;
    managed::Class* klass = managed::ClassOf<BoneWeight>();
    ASSERT_NE(nullptr, klass);
    EXPECT_TRUE(BoneWeight_Equals(&a, managed::ValueBox(klass, &a)));
    EXPECT_FALSE(BoneWeight_Equals(&a, managed::ValueBox(klass, &sameWeights)));
    const int32_t expected = 1 ^ (2 << 2) ^ (3 >> 2) ^ (4 >> 1) ^ HashShiftLeft(FloatHash(0.5f), 5) ^ HashShiftLeft(FloatHash(0.25f), 4) ^
                             (FloatHash(0.125f) >> 4) ^ (FloatHash(0.125f) >> 3);
    EXPECT_EQ(expected, BoneWeight_GetHashCode(&a));
}
