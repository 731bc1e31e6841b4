#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using namespace coremoduletests;

namespace
{


    managed::Method* MethodOf(managed::Class* klass, const char* name, int parameters)
    {
        managed::Method* method = managed::ClassGetMethodFromName(klass, name, parameters);
        EXPECT_NE(nullptr, method) << name;
        return method;
    }
}

TEST(VectorTypes, EqualityIsBelowTheSquaredToleranceInSinglePrecision)
{
    struct Case
    {
        float dx;
        bool equal;
    };
    const Case cases[] = {{1e-5f, false}, {9e-6f, true}, {-1e-5f, false}, {0.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dx);
        EXPECT_EQ(c.equal, Vector2_op_Equality(Vector2{c.dx, 0}, Vector2{0, 0}));
        EXPECT_EQ(c.equal, Vector3_op_Equality(Vector3{c.dx, 0, 0}, Vector3{0, 0, 0}));
        EXPECT_EQ(c.equal, Vector4_op_Equality(Vector4{0, 0, 0, c.dx}, Vector4{0, 0, 0, 0}));
        EXPECT_EQ(!c.equal, Vector3_op_Inequality(Vector3{0, c.dx, 0}, Vector3{0, 0, 0}));
    }
}

TEST(VectorTypes, NormalisingDividesOnlyLengthsAboveTheThreshold)
{
    Vector3 exact{kVectorNormalizeEpsilon, 0, 0};
    EXPECT_TRUE(SameBits(Vector3{0, 0, 0}, Vector3_get_normalized(&exact)));
    Vector3 longer{1.1e-5f, 0, 0};
    EXPECT_TRUE(SameBits(Vector3{1, 0, 0}, Vector3_get_normalized(&longer)));
    EXPECT_EQ(1.1e-5f, longer.x);  // the vector itself is unchanged
    Vector3_Normalize(&exact);
    EXPECT_TRUE(SameBits(Vector3{0, 0, 0}, exact));
    Vector2 tiny{0, kVectorNormalizeEpsilon};
    Vector2_Normalize(&tiny);
    EXPECT_EQ(0.0f, tiny.y);
}

TEST(VectorTypes, NaNIsNotEqualToItselfButItsBoxIsEqual)
{
    Vector3 v{kNaN, 1, 2};
    EXPECT_FALSE(Vector3_op_Equality(v, v));
    EXPECT_TRUE(Vector3_Equals(&v, managed::ValueBox(managed::ClassOf<Vector3>(), &v)));
    // Another type's box, or null, is never equal.
    Vector2 v2{kNaN, 1};
    EXPECT_FALSE(Vector3_Equals(&v, managed::ValueBox(managed::ClassOf<Vector2>(), &v2)));
    EXPECT_FALSE(Vector3_Equals(&v, nullptr));
    Vector4 v4{kNaN, 0, 0, kNaN};
    EXPECT_TRUE(Vector4_Equals(&v4, managed::ValueBox(managed::ClassOf<Vector4>(), &v4)));
}

TEST(VectorTypes, IndexersRaiseOutsideTheirComponentsAndChangeNothing)
{
    managed::Class* vector3 = managed::ClassOf<Vector3>();
    Vector3 v{};
    float one = 1, two = 2;
    void* ctorArgs[] = {&one, &two};
    managed::Method* twoArgumentConstructor = nullptr;
    for (int i = 0; i < managed::ClassGetMethodCount(vector3); ++i)
        if (std::strcmp(managed::MethodGetName(managed::ClassGetMethod(vector3, i)), ".ctor") == 0 &&
            managed::MethodGetParamCount(managed::ClassGetMethod(vector3, i)) == 2)
            twoArgumentConstructor = managed::ClassGetMethod(vector3, i);
    v.z = 7;
    managed::RuntimeInvoke(twoArgumentConstructor, &v, ctorArgs, nullptr);
    EXPECT_TRUE(SameBits(Vector3{1, 2, 0}, v));

    struct Case
    {
        int32_t index;
        bool raises;
    };
    const Case cases[] = {{-1, true}, {0, false}, {2, false}, {3, true}, {1 << 30, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        Vector3 before = v;
        const std::string raised = RaisedBy([&] { Vector3_set_Item(&v, c.index, 9.0f); });
        EXPECT_EQ(c.raises, raised.rfind("System.IndexOutOfRangeException", 0) == 0) << raised;
        if (c.raises)
        {
            EXPECT_TRUE(SameBits(before, v));
            EXPECT_NE("", RaisedBy([&] { (void)Vector3_get_Item(&v, c.index); }));
        }
        else
        {
            EXPECT_EQ(9.0f, Vector3_get_Item(&v, c.index));
        }
    }
    Vector2 v2{1, 2};
    Vector4 v4{1, 2, 3, 4};
    EXPECT_NE("", RaisedBy([&] { (void)Vector2_get_Item(&v2, -1); }));
    EXPECT_NE("", RaisedBy([&] { Vector2_set_Item(&v2, 2, 0); }));
    EXPECT_NE("", RaisedBy([&] { (void)Vector4_get_Item(&v4, -1); }));
    EXPECT_NE("", RaisedBy([&] { Vector4_set_Item(&v4, 4, 0); }));
    EXPECT_EQ(4.0f, Vector4_get_Item(&v4, 3));

    // Through the runtime, the exception reaches the invoke's slot.
    int32_t bad = 3;
    void* args[] = {&bad};
    managed::Object* exception = nullptr;
    managed::RuntimeInvoke(MethodOf(vector3, "get_Item", 1), &v, args, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("IndexOutOfRangeException", managed::ClassGetName(managed::ObjectGetClass(exception)));
}

TEST(VectorTypes, LerpClampsAndAnglesCoverTheEnds)
{
    const Vector3 a{1, -2, 3}, b{-4.5f, 0.25f, 1e6f};
    EXPECT_TRUE(SameBits(b, Vector3_Lerp(a, b, 2)));
    EXPECT_TRUE(SameBits(a, Vector3_Lerp(a, b, -1)));
    const Vector3 v{0.3f, -2, 5};
    EXPECT_EQ(90.0f, Vector3_Angle(v, Vector3{0, 0, 0}));
    EXPECT_EQ(180.0f, Vector3_Angle(v, Vector3_op_UnaryNegation(v)));
    EXPECT_EQ(0.0f, Vector3_Angle(v, v));
    EXPECT_EQ(90.0f, Vector2_Angle(Vector2{1, 2}, Vector2{0, 0}));
}

TEST(VectorTypes, SmoothDampTreatsNoSmoothTimeAsTheSmallestAndStopsAtTheTarget)
{
    const Vector3 current{0, 0, 0}, target{10, 0, 0};
    Vector3 v1{1, 0, 0}, v2{1, 0, 0};
    const Vector3 zeroTime = Vector3_SmoothDamp(current, target, v1, 0.0f, 1000.0f, 0.02f);
    const Vector3 smallest = Vector3_SmoothDamp(current, target, v2, 0.0001f, 1000.0f, 0.02f);
    EXPECT_TRUE(SameBits(smallest, zeroTime));
    EXPECT_TRUE(SameBits(v2, v1));

    // A step that would pass the target (a large velocity toward it) lands on it at rest.
    Vector3 velocity{1000, 0, 0};
    const Vector3 landed = Vector3_SmoothDamp(Vector3{9.9f, 0, 0}, target, velocity, 0.3f, std::numeric_limits<float>::infinity(), 0.1f);
    EXPECT_TRUE(SameBits(target, landed));
    EXPECT_TRUE(SameBits(Vector3{0, 0, 0}, velocity));

    // The four-argument form reads the frame's delta time; a paused frame leaves everything at rest.
    coremoduletests::g_DeltaTime = 0.0f;
    Vector3 resting{0, 0, 0};
    EXPECT_TRUE(SameBits(target, Vector3_SmoothDampFrame(target, target, resting, 0.3f)));
    EXPECT_TRUE(SameBits(Vector3{0, 0, 0}, resting));
}

TEST(VectorTypes, HashesFollowTheBitPatterns)
{
    Vector3 zero{0, 0, 0}, negativeZero{-0.0f, 0, 0}, y{0, -0.0f, 0};
    EXPECT_EQ(0, Vector3_GetHashCode(&zero));
    EXPECT_NE(0, Vector3_GetHashCode(&negativeZero));
    EXPECT_NE(Vector3_GetHashCode(&negativeZero), Vector3_GetHashCode(&y));
    Vector3 one{1, 1, 1};
    const int32_t h = 0x3f800000;
    EXPECT_EQ(h ^ int32_t(uint32_t(h) << 2) ^ (h >> 2), Vector3_GetHashCode(&one));
    Vector4 w{0, 0, 0, -1};
    EXPECT_EQ(int32_t(0xbf800000u) >> 1, Vector4_GetHashCode(&w));
}

TEST(VectorTypes, ConstantsAreCopiesAndTextShowsEveryComponent)
{
    managed::Class* vector3 = managed::ClassOf<Vector3>();
    managed::Method* up = MethodOf(vector3, "get_up", 0);
    managed::Object* first = managed::RuntimeInvoke(up, nullptr, nullptr, nullptr);
    static_cast<Vector3*>(managed::ObjectUnbox(first))->y = 5;
    managed::Object* second = managed::RuntimeInvoke(up, nullptr, nullptr, nullptr);
    EXPECT_TRUE(SameBits(Vector3{0, 1, 0}, *static_cast<Vector3*>(managed::ObjectUnbox(second))));
    EXPECT_TRUE(SameBits(Vector3{0, 0, -1}, Vector3_get_back()));

    Vector3 v{1.5f, -2, 0.3f};
    EXPECT_EQ("(1.5, -2.0, 0.3)", coremoduletests::Text(Vector3_ToString(&v)));
    Vector2 v2{0.126f, 3};
    EXPECT_EQ("(0.13, 3.00)", coremoduletests::Text(Vector2_ToStringFormat(&v2, managed::StringNew("F2"))));
    // A boxed vector formats through its own ToString.
    EXPECT_EQ("(1.5, -2.0, 0.3)", coremoduletests::Text(managed::ObjectToString(managed::ValueBox(vector3, &v))));
}
