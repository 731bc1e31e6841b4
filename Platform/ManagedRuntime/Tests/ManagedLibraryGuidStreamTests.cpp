// The class library's Guid and memory stream, through their managed members.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace managed;

namespace
{
    // StringToUtf8 hands back a buffer that has to be released with FreeText, so the text is
    // copied into the std::string before the buffer goes. The copy ends at the first zero byte.
    std::string Utf8(String* text)
    {
        char* utf8 = StringToUtf8(text);
        std::string result(utf8);
        FreeText(utf8);
        return result;
    }

    // The class name of what the call raised, "none" when it returned.
    std::string RaisedClass(const std::function<void()>& call)
    {
        // The library's C++ functions report a failure by throwing Raised, whereas members run
        // through RuntimeInvoke report it in an out parameter. This helper therefore serves the
        // direct calls, and the invoked members go through Invoke below. A C++ exception of
        // another type is not caught here and fails the test.
        try
        {
            call();
        }
        catch (const Raised& raised)
        {
            return ClassGetName(ObjectGetClass(raised.GetException()));
        }
        return "none";
    }

    // The method of the name whose first parameter is of the class.
    Method* MethodTaking(Class* klass, const char* name, Class* first)
    {
        // A lookup by name and parameter count cannot say which of several one-parameter overloads
        // is wanted, so the class of the parameter decides. Without a match the answer is null,
        // which callers assert on before invoking.
        for (int i = 0; i < ClassGetMethodCount(klass); ++i)
        {
            Method* method = ClassGetMethod(klass, i);
            // The count is tested before the type because parameter 0 exists only when the method
            // has a parameter. The order of the && operands matters.
            if (std::strcmp(MethodGetName(method), name) == 0 && MethodGetParamCount(method) == 1 && ClassFromType(MethodGetParamType(method, 0)) == first)
                return method;
        }
        return nullptr;
    }

    // Name and count suffice for the members looked up this way. Equals goes through MethodTaking
    // instead, since there the parameter class matters.
    Method* GuidMethod(const char* name, int count) { return ClassGetMethodFromName(GetCoreClass("System", "Guid"), name, count); }

    // Invokes a member through the runtime and hands back the boxed result (or the exception).
    Object* Invoke(Method* method, void* target, void** args, Object** exception)
    {
        *exception = nullptr;
        // The out parameter was cleared just above, because the tests pass the same variable to
        // many calls. An exception left from an earlier call would otherwise be read as the
        // outcome of this one.
        return RuntimeInvoke(method, target, args, exception);
    }
}

TEST(ManagedLibraryGuid, ParsesEveryFormAndPrintsTheCanonicalText)
{
    // Four spellings of one value: hyphenated, 32 bare digits in upper case, in braces, and in
    // parentheses with blanks and a tab around them. Since the value is the same, one set of
    // expectations serves the whole loop.
    const char* const forms[] = {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5BD9CB469FA16570867728950E",
                                 "{0f8fad5b-d9cb-469f-a165-70867728950e}", "  (0F8FAD5B-D9CB-469F-A165-70867728950E)\t"};
    for (const char* form : forms)
    {
        const GuidValue guid = GuidParse(StringNew(form));
        // The first three digit groups are compared as numbers, so 0f8fad5b must read as
        // 0x0f8fad5b whatever the byte order in memory. The remaining digits are compared as bytes
        // in text order, from a1 at the start to 0e at the end.
        EXPECT_EQ(0x0f8fad5bu, guid.a) << form;
        EXPECT_EQ(0xd9cb, guid.b) << form;
        EXPECT_EQ(0x469f, guid.c) << form;
        EXPECT_EQ(0xa1, guid.d[0]) << form;
        EXPECT_EQ(0x0e, guid.d[7]) << form;
        // Printing gives lower case even for the forms that were parsed from upper case.
        EXPECT_EQ("0f8fad5bd9cb469fa16570867728950e", Utf8(GuidToString(guid, 'N'))) << form;
        EXPECT_EQ("0f8fad5b-d9cb-469f-a165-70867728950e", Utf8(GuidToString(guid, 'D'))) << form;
    }
    const GuidValue guid = GuidParse(StringNew(forms[0]));
    EXPECT_EQ("{0f8fad5b-d9cb-469f-a165-70867728950e}", Utf8(GuidToString(guid, 'B')));
    EXPECT_EQ("(0f8fad5b-d9cb-469f-a165-70867728950e)", Utf8(GuidToString(guid, 'P')));

    // Through the managed members: ToString(), ToString("N"), an unknown format.
    GuidValue value = guid;
    Object* exception = nullptr;
    // The target of a value type's member is the address of the raw value, not a boxed object. The
    // same holds for the two calls after it.
    EXPECT_EQ("0f8fad5b-d9cb-469f-a165-70867728950e", Utf8(static_cast<String*>(Invoke(GuidMethod("ToString", 0), &value, nullptr, &exception))));
    void* formatN[] = {StringNew("N")};
    EXPECT_EQ("0f8fad5bd9cb469fa16570867728950e", Utf8(static_cast<String*>(Invoke(GuidMethod("ToString", 1), &value, formatN, &exception))));
    // .NET itself knows an X format for Guid, but this library is expected to refuse it with a
    // FormatException.
    void* formatX[] = {StringNew("X")};
    (void)Invoke(GuidMethod("ToString", 1), &value, formatX, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("FormatException", ClassGetName(ObjectGetClass(exception)));
}

TEST(ManagedLibraryGuid, BadTextRaisesAndTryParseAnswersFalse)
{
    // Each text breaks one rule: empty, too few digits, 31 digits, a g among the digits,
    // underscores for hyphens, a brace closed by a parenthesis, and 33 digits.
    const char* const bad[] = {"", "0f8fad5b", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bd9cb469fa16570867728950g",
                               "0f8fad5b_d9cb_469f_a165_70867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e)", "0f8fad5bd9cb469fa16570867728950e0"};
    for (const char* text : bad)
    {
        EXPECT_EQ("FormatException", RaisedClass([&] { (void)GuidParse(StringNew(text)); })) << text;
        String* input = StringNew(text);
        GuidValue result{};
        // A nonzero start value shows that a failing TryParse really writes zero. Had it stayed at
        // zero, a TryParse that left the result untouched would pass as well.
        result.a = 7;
        // The string goes in as the reference itself, the out parameter as the address of the
        // value to fill. TryParse is static, so its target is null.
        void* args[] = {input, &result};
        Object* exception = nullptr;
        Object* answer = Invoke(GuidMethod("TryParse", 2), nullptr, args, &exception);
        EXPECT_EQ(nullptr, exception) << text;
        EXPECT_FALSE(*static_cast<bool*>(ObjectUnbox(answer))) << text;
        EXPECT_EQ(0u, result.a) << text;
    }
    // A null reference has its own exception class, unlike the empty text above, which counts as
    // badly formed.
    EXPECT_EQ("ArgumentNullException", RaisedClass([] { (void)GuidParse(nullptr); }));
}

TEST(ManagedLibraryGuid, EmptyValueAndEquality)
{
    Class* guidClass = GetCoreClass("System", "Guid");
    ASSERT_NE(nullptr, guidClass);
    Field* emptyField = ClassGetFieldFromName(guidClass, "Empty");
    ASSERT_NE(nullptr, emptyField);
    const GuidValue empty = *static_cast<GuidValue*>(FieldGetStaticAddress(emptyField));
    EXPECT_EQ("00000000000000000000000000000000", Utf8(GuidToString(empty, 'N')));

    GuidValue a = GuidParse(StringNew("0f8fad5b-d9cb-469f-a165-70867728950e"));
    GuidValue same = GuidParse(StringNew("0F8FAD5BD9CB469FA16570867728950E"));
    GuidValue other = a;
    // Flipping the lowest bit turns the final 0e into 0f. The two values then differ in the last
    // byte alone, which a comparison that stops early would miss.
    other.d[7] ^= 1;
    Object* exception = nullptr;
    auto boolOf = [](Object* boxed) { return *static_cast<bool*>(ObjectUnbox(boxed)); };
    // Guid parameters are passed as addresses of the raw values. Equals(object) further down takes
    // references instead, so its arguments have to be boxed first.
    void* sameArgs[] = {&a, &same};
    void* otherArgs[] = {&a, &other};
    EXPECT_TRUE(boolOf(Invoke(GuidMethod("op_Equality", 2), nullptr, sameArgs, &exception)));
    EXPECT_FALSE(boolOf(Invoke(GuidMethod("op_Equality", 2), nullptr, otherArgs, &exception)));
    EXPECT_TRUE(boolOf(Invoke(GuidMethod("op_Inequality", 2), nullptr, otherArgs, &exception)));

    // Equals(object): a boxed Guid of the same value only; hash codes of equal values agree.
    Method* equalsObject = MethodTaking(guidClass, "Equals", GetCoreClass("System", "Object"));
    ASSERT_NE(nullptr, equalsObject);
    void* boxedSame[] = {ValueBox(guidClass, &same)};
    void* boxedOther[] = {ValueBox(guidClass, &other)};
    int32_t number = 5;
    void* boxedInt[] = {ValueBox(GetCoreClass("System", "Int32"), &number)};
    // This is one argument that is null, which differs from passing no argument array.
    void* none[] = {nullptr};
    EXPECT_TRUE(boolOf(Invoke(equalsObject, &a, boxedSame, &exception)));
    EXPECT_FALSE(boolOf(Invoke(equalsObject, &a, boxedOther, &exception)));
    EXPECT_FALSE(boolOf(Invoke(equalsObject, &a, boxedInt, &exception)));
    EXPECT_FALSE(boolOf(Invoke(equalsObject, &a, none, &exception)));
    // Only equal values are compared by hash code. Different values may share a code, so nothing
    // is expected of the pair that differs.
    auto hashOf = [&](GuidValue* value) { return *static_cast<int32_t*>(ObjectUnbox(Invoke(GuidMethod("GetHashCode", 0), value, nullptr, &exception))); };
    EXPECT_EQ(hashOf(&a), hashOf(&same));
}

TEST(ManagedLibraryStream, AMemoryStreamReadsWritesSeeksAndCloses)
{
    Class* memoryClass = ClassFromName(ImageFromName("mscorlib.dll"), "System.IO", "MemoryStream");
    ASSERT_NE(nullptr, memoryClass);
    Object* exception = nullptr;
    auto* stream = static_cast<MemoryStreamObject*>(ObjectNewAndConstruct(memoryClass, &exception));
    ASSERT_EQ(nullptr, exception);
    EXPECT_TRUE(StreamCanRead(stream));
    EXPECT_TRUE(StreamCanSeek(stream));
    EXPECT_EQ(0, StreamGetLength(stream));

    // Write 300 bytes (past the first buffer), seek back and read them in two parts.
    Array* bytes = ArrayNew(GetCoreClass("System", "Byte"), 300);
    // The products wrap at 256, so index 37 holds 259 - 256 = 3. As 7 is odd, 256 neighbouring
    // bytes are all different, and a read from a shifted position shows up.
    for (int i = 0; i < 300; ++i)
        bytes->Elements<uint8_t>()[i] = uint8_t(i * 7);
    Method* write = ClassGetMethodFromName(memoryClass, "Write", 3);
    int32_t offset = 0, count = 300;
    // The array holds the addresses of offset and count, not their values. A later change of count
    // therefore changes what the next call with these arguments writes.
    void* writeArgs[] = {bytes, &offset, &count};
    (void)Invoke(write, stream, writeArgs, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(300, StreamGetLength(stream));
    // Writing left the position at 300, so reading needs the seek. The answer is the new position
    // from the start.
    EXPECT_EQ(10, StreamSeek(stream, 10, int32_t(SeekOrigin::Begin)));
    Array* into = ArrayNew(GetCoreClass("System", "Byte"), 400);
    EXPECT_EQ(100, StreamRead(stream, into, 0, 100));
    EXPECT_EQ(uint8_t(10 * 7), into->Elements<uint8_t>()[0]);
    // The read began at position 10, so element 99 holds stream byte 109.
    EXPECT_EQ(uint8_t(109 * 7), into->Elements<uint8_t>()[99]);
    // The position is 110, which leaves 300 - 110 = 190 bytes. The range asked for, 100 + 300,
    // fits the 400-element array exactly, so a short read is the right answer and not an
    // exception.
    EXPECT_EQ(190, StreamRead(stream, into, 100, 300));  // only what is left
    EXPECT_EQ(0, StreamRead(stream, into, 0, 10));
    // From the end the target is 300 - 10 = 290, and 5 further from there is 295.
    EXPECT_EQ(290, StreamSeek(stream, -10, int32_t(SeekOrigin::End)));
    EXPECT_EQ(295, StreamSeek(stream, 5, int32_t(SeekOrigin::Current)));

    // Refusals: before the start, a range outside the buffer, an unknown origin.
    EXPECT_EQ("IOException", RaisedClass([&] { (void)StreamSeek(stream, -1, int32_t(SeekOrigin::Begin)); }));
    // INT64_MIN + 300 is representable but lies before the start, hence IOException. In the next
    // line INT64_MAX + 300 does not fit 64 bits, and that is an ArgumentException.
    EXPECT_EQ("IOException", RaisedClass([&] { (void)StreamSeek(stream, INT64_MIN, int32_t(SeekOrigin::End)); }));
    EXPECT_EQ("ArgumentException", RaisedClass([&] { (void)StreamSeek(stream, INT64_MAX, int32_t(SeekOrigin::End)); }));
    EXPECT_EQ("ArgumentException", RaisedClass([&] { (void)StreamSeek(stream, 0, 3); }));
    // The requested range is what counts: 390 + 20 = 410 exceeds the 400 elements.
    EXPECT_EQ("ArgumentException", RaisedClass([&] { (void)StreamRead(stream, into, 390, 20); }));
    EXPECT_EQ("ArgumentNullException", RaisedClass([&] { (void)StreamRead(stream, nullptr, 0, 1); }));

    // A fixed buffer is not expandable; a closed stream neither reads nor seeks.
    Method* construct = MethodTaking(memoryClass, ".ctor", ArrayClassOf(GetCoreClass("System", "Byte"), 1));
    ASSERT_NE(nullptr, construct);
    // ObjectNew allocates without running a constructor, so the byte array constructor is invoked
    // on the object as a separate step.
    auto* fixed = static_cast<MemoryStreamObject*>(ObjectNew(memoryClass));
    Array* four = ArrayNew(GetCoreClass("System", "Byte"), 4);
    void* fixedArgs[] = {four};
    (void)Invoke(construct, fixed, fixedArgs, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(4, StreamGetLength(fixed));
    // The write arguments point at count, so the reused call now asks for 5 bytes, one more than
    // the fixed buffer's 4.
    count = 5;
    (void)Invoke(write, fixed, writeArgs, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("NotSupportedException", ClassGetName(ObjectGetClass(exception)));

    (void)Invoke(ClassGetMethodFromName(memoryClass, "Close", 0), stream, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    // After Close the two queries answer false without raising, while asking for the length raises
    // ObjectDisposedException.
    EXPECT_FALSE(StreamCanRead(stream));
    EXPECT_FALSE(StreamCanSeek(stream));
    EXPECT_EQ("ObjectDisposedException", RaisedClass([&] { (void)StreamGetLength(stream); }));
}
