#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GenericPropertyBinding.h"

namespace
{
    float g_Values[2] = {0, 0};
    float GetFirst(Object*, const BoundCurve&) { return g_Values[0]; }
    void SetFirst(Object*, const BoundCurve&, float value) { g_Values[0] = value; }
    float GetSecond(Object*, const BoundCurve&) { return g_Values[1]; }
    void SetSecond(Object*, const BoundCurve&, float value) { g_Values[1] = value; }

    // Two distinct type records (only compared, never read), and a target the table does not read.
    alignas(8) const char g_TypeStorage[2] = {};
    const TypeRecord* const kFloatType = reinterpret_cast<const TypeRecord*>(&g_TypeStorage[0]);
    const TypeRecord* const kOtherType = reinterpret_cast<const TypeRecord*>(&g_TypeStorage[1]);
    alignas(16) char g_TargetStorage[64] = {};
    Object& Target() { return *reinterpret_cast<Object*>(g_TargetStorage); }

    std::string g_Log;
    bool CaptureLog(int, const char* format, va_list args)
    {
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        g_Log += line;
        return true;
    }
}

// Two names with one CRC-32 bind the first registered; values go through its callbacks.
TEST(GenericPropertyBindingTest, SharedHashBindsTheFirstRegistered)
{
    ASSERT_EQ(GenericPropertyHash("plumless"), GenericPropertyHash("buckeroo"));
    GenericPropertyBinding binding;
    ASSERT_TRUE(binding.Register("plumless", kFloatType, &GetFirst, &SetFirst, 1));
    ASSERT_TRUE(binding.Register("buckeroo", kOtherType, &GetSecond, &SetSecond, 2));
    GenericPropertyBindingRecord record;
    ASSERT_TRUE(binding.GenerateBinding("buckeroo", false, record));
    EXPECT_EQ(GenericPropertyHash("buckeroo"), record.attribute);
    uint32_t index = 99;
    EXPECT_EQ(kFloatType, binding.BindValue(Target(), record, index));
    EXPECT_EQ(0u, index);
    BoundCurve curve;
    curve.customIndex = index;
    binding.SetFloatValue(curve, 2.5f);
    EXPECT_EQ(2.5f, g_Values[0]);
    EXPECT_EQ(2.5f, binding.GetFloatValue(curve));
    EXPECT_EQ(0.0f, g_Values[1]);
    EXPECT_EQ(2u, binding.Flag(1));
}

// Object references and unknown names are not bound; the path conversions give ""; an index
// outside the table is neither read nor written.
TEST(GenericPropertyBindingTest, RefusalsAndPaths)
{
    GenericPropertyBinding binding;
    ASSERT_TRUE(binding.Register("intensity", kFloatType, &GetFirst, &SetFirst, 0));
    GenericPropertyBindingRecord record;
    EXPECT_FALSE(binding.GenerateBinding("intensity", true, record));
    EXPECT_FALSE(binding.GenerateBinding("range", false, record));
    record.attribute = GenericPropertyHash("intensity");
    record.isObjectReferenceCurve = true;
    uint32_t index = 7;
    EXPECT_EQ(nullptr, binding.BindValue(Target(), record, index));
    EXPECT_EQ(7u, index);
    EXPECT_EQ(0, binding.GetPPtrValue(BoundCurve()));
    EXPECT_EQ("", binding.SerializedPropertyPathToCurveAttribute(Target(), "m_Intensity"));
    EXPECT_EQ("", binding.CurveAttributeToSerializedPath(Target(), record));
    // A custom index past the table reads 0 and writes nothing.
    BoundCurve outside;
    outside.customIndex = 5;
    g_Values[0] = 4.0f;
    binding.SetFloatValue(outside, 9.0f);
    EXPECT_EQ(4.0f, g_Values[0]);
    EXPECT_EQ(0.0f, binding.GetFloatValue(outside));
}

// A 17th registration is refused with an error and leaves the 16 as they were.
TEST(GenericPropertyBindingTest, SeventeenthRegistrationIsRefused)
{
    GenericPropertyBinding binding;
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(binding.Register(("p" + std::to_string(i)).c_str(), kFloatType, &GetFirst, &SetFirst, 0));
    SetLogPrintHook(&CaptureLog);
    g_Log.clear();
    EXPECT_FALSE(binding.Register("p16", kFloatType, &GetFirst, &SetFirst, 0));
    SetLogPrintHook(nullptr);
    EXPECT_NE(std::string::npos, g_Log.find("'p16'")) << g_Log;
    EXPECT_EQ(16u, binding.Count());
    GenericPropertyBindingRecord record;
    EXPECT_FALSE(binding.GenerateBinding("p16", false, record));
    EXPECT_TRUE(binding.GenerateBinding("p15", false, record));
}
