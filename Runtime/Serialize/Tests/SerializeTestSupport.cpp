/*
 * Provides the log recorder, a filled sample with its comparison, and the registration of the
 * class doubles for the serialization tests. The recorder gathers hook output in one string shared
 * by all instances and held without a lock, so logging and reading belong on one thread. The
 * sample's values are chosen so that lost bytes, signs or padding show up in the comparison.
 */
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include <cstdarg>
#include <cstdio>
#include <gtest/gtest.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/Tests/ObjectCopyTestSupport.h"

namespace
{
    std::string s_Printed;

    bool RecordPrint(int, const char* format, va_list args)
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_Printed += buffer;
        return false;
    }
}

LogRecorder::LogRecorder()
{
    s_Printed.clear();
    SetLogPrintHook(RecordPrint);
}

LogRecorder::~LogRecorder() { SetLogPrintHook(nullptr); }
// Returns the live buffer, so a reference kept by the caller changes with later prints and with
// Clear.
const std::string& LogRecorder::Text() const { return s_Printed; }
void LogRecorder::Clear() { s_Printed.clear(); }

size_t LogRecorder::Count(const std::string& text) const
{
    size_t count = 0;
    // Matches don't overlap, and an empty text would never end the loop.
    for (size_t at = s_Printed.find(text); at != std::string::npos; at = s_Printed.find(text, at + text.size()))
        ++count;
    return count;
}

Sample MakeSample()
{
    Sample s;
    s.flag = true;
    s.count = -123456;
    s.tiny = -5;
    s.byte = 250;
    s.shortValue = -30000;
    s.ushortValue = 65000;
    s.unsignedValue = 0xDEADBEEF;
    // Minus 2 to the power 40 needs more than 32 bits, so a lost upper half would be noticed.
    s.big = -(int64_t(1) << 40);
    s.ubig = 0x0123456789ABCDEFull;
    s.scale = 1.5f;
    s.precise = 3.25;
    s.letter = 'q';
    s.name = "a name longer than sixteen characters";
    s.numbers.push_back(1);
    s.numbers.push_back(-2);
    s.numbers.push_back(3);
    s.words = { core::string("one"), core::string(""), core::string("three") };
    s.inner.a = 7;
    s.inner.b = -0.5f;
    s.inners.push_back(Inner{ 1, 2.0f });
    s.inners.push_back(Inner{ 3, 4.0f });
    // Five bytes need three of padding, which puts the alignment before the last field to the
    // test.
    s.blob = { 9, 8, 7, 6, 5 };
    s.after = -1e300;
    return s;
}

void ExpectSamplesEqual(const Sample& e, const Sample& a)
{
    EXPECT_EQ(e.flag, a.flag);
    EXPECT_EQ(e.count, a.count);
    EXPECT_EQ(e.tiny, a.tiny);
    EXPECT_EQ(e.byte, a.byte);
    EXPECT_EQ(e.shortValue, a.shortValue);
    EXPECT_EQ(e.ushortValue, a.ushortValue);
    EXPECT_EQ(e.unsignedValue, a.unsignedValue);
    EXPECT_EQ(e.big, a.big);
    EXPECT_EQ(e.ubig, a.ubig);
    EXPECT_EQ(e.scale, a.scale);
    EXPECT_EQ(e.precise, a.precise);
    EXPECT_EQ(e.letter, a.letter);
    EXPECT_STREQ(e.name.c_str(), a.name.c_str());
    // Sizes are asserted because the loop indexes both arrays. A mismatch leaves only this
    // function; the calling test goes on.
    ASSERT_EQ(e.numbers.size(), a.numbers.size());
    for (size_t i = 0; i < e.numbers.size(); ++i)
        EXPECT_EQ(e.numbers[i], a.numbers[i]);
    ASSERT_EQ(e.words.size(), a.words.size());
    for (size_t i = 0; i < e.words.size(); ++i)
        EXPECT_STREQ(e.words[i].c_str(), a.words[i].c_str());
    EXPECT_TRUE(e.inner == a.inner);
    ASSERT_EQ(e.inners.size(), a.inners.size());
    for (size_t i = 0; i < e.inners.size(); ++i)
        EXPECT_TRUE(e.inners[i] == a.inners[i]);
    EXPECT_EQ(e.blob, a.blob);
    EXPECT_EQ(e.after, a.after);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(LinkedComponent)

void SerializeTestEnvironment::BeforeEngineClasses()
{
    RegisterAllConversions();
    // The doubles are provided before the base class continues with its own set-up.
    ProvideEngineClassImplementation(ClassID::Rigidbody, ConcreteClassImplementation<LinkedComponent>());
    ProvideEngineClassImplementation(ClassID::Mesh, ConcreteClassImplementation<AssetDouble>());
    ProvideEngineClassImplementation(ClassID::TextAsset, ConcreteClassImplementation<ScriptAssetDouble>());
    ObjectsTestEnvironment::BeforeEngineClasses();
}
