// The managed preferences, property names, boot configuration handle and stream callbacks over the
// engine's real calls: the preferences store in a temporary HOME, the property-name hash, the global
// boot configuration and the class library's memory stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "ManagedApi/CoreModule/BootConfigStreamsApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Utilities/BootConfig.h"

namespace ve = VeltoEngine;

namespace prefs_names_streams_tests
{
    // Gives the namespace and class name of what was raised, such as "System.ArgumentException",
    // or an empty string if nothing was. Only managed raises are caught; any other C++ exception
    // passes through to the test framework.
    std::string RaisedClass(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Class* klass = managed::ObjectGetClass(raised.GetException());
            return std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass);
        }
        return "";
    }

    // The converted buffer belongs to the caller, so it is copied into the result before it is
    // freed.
    std::string Utf8(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string result(utf8);
        managed::FreeText(utf8);
        return result;
    }

    managed::String* Text(const char* text) { return managed::StringNew(text); }

    // The preferences store of an application in a temporary HOME, closed and removed afterwards.
    class TemporaryHomePreferences
    {
    public:
        // The member opened turns true only when the directory was made and the store opened in
        // it, so a test has to check it before using the store.
        TemporaryHomePreferences()
        {
            // mkdtemp replaces the X characters in place, so this must be a writable array and not
            // a pointer to a literal.
            char pattern[] = "/tmp/velto-prefs-home-XXXXXX";
            if (mkdtemp(pattern) == nullptr)
                return;
            home = pattern;
            if (const char* previous = getenv("HOME"))
            {
                // The old value is copied because the pointer from getenv may no longer hold it
                // once setenv has run.
                savedHome = previous;
                hadHome = true;
            }
            // HOME is changed before the store is opened, so code that looks it up while opening
            // already sees the temporary directory.
            setenv("HOME", home.c_str(), 1);
            opened = PlayerPrefsOpen(home.c_str(), "PrefsTests");
        }
        ~TemporaryHomePreferences()
        {
            // The store is closed before its directory is removed, so it is not left open over
            // files that are gone.
            PlayerPrefsClose();
            if (hadHome)
                setenv("HOME", savedHome.c_str(), 1);
            else
                unsetenv("HOME");
            // An empty name means that no directory was made, and then there is nothing to remove.
            if (!home.empty())
                std::filesystem::remove_all(home);
        }
        std::string home;
        std::string savedHome;
        // Tells a HOME that was unset from one that was set to empty text. savedHome is empty in
        // both cases, yet the first must be unset again and the second set.
        bool hadHome = false;
        bool opened = false;
    };

    // A memory stream whose CanRead and CanSeek answer what the test sets and count the questions.
    class ProbedStream : public managed::MemoryStreamObject
    {
    public:
        // The three values are shared by all instances and outlive a test, so whoever changes them
        // has to put them back. The count covers both properties together.
        static inline int questions = 0;
        static inline bool canRead = true;
        static inline bool canSeek = true;
        static bool CanRead(ProbedStream*)
        {
            ++questions;
            return canRead;
        }
        static bool CanSeek(ProbedStream*)
        {
            ++questions;
            return canSeek;
        }
    };
    managed::Class* g_ProbedStreamClass = nullptr;
    // Derives the class from the library's own MemoryStream, so reading and seeking are the real
    // ones and just the two questions are answered by the test.
    void DeclareProbedStream(managed::Image* image)
    {
        managed::Class* memory = managed::ClassFromName(managed::ImageFromName("mscorlib.dll"), "System.IO", "MemoryStream");
        auto probed = managed::DeclareClass<ProbedStream>(image, "StreamTests", "ProbedStream", memory);
        // The getter's name and the virtual flag let this method take the place of the inherited
        // one when the property is asked through the base type.
        probed.InstanceMethod<&ProbedStream::CanRead>("get_CanRead", managed::kMethodPublic | managed::kMethodVirtual);
        probed.InstanceMethod<&ProbedStream::CanSeek>("get_CanSeek", managed::kMethodPublic | managed::kMethodVirtual);
        // Kept in a global so that the test can see whether the image has been registered already.
        g_ProbedStreamClass = probed.Get();
    }

    // A memory stream of the class over ten bytes 0..9.
    managed::StreamObject* StreamOfTenBytes(managed::Class* klass)
    {
        // The object is made first and its constructor is invoked on it as a separate step below;
        // until then the stream has no bytes.
        auto* stream = static_cast<managed::StreamObject*>(managed::ObjectNew(klass));
        managed::Array* bytes = managed::ArrayNew(managed::GetCoreClass("System", "Byte"), 10);
        // Each byte equals its index, so a value that is read back also tells the position it came
        // from.
        for (int i = 0; i < 10; ++i)
            bytes->Elements<uint8_t>()[i] = uint8_t(i);
        managed::Method* construct = nullptr;
        // The constructor is looked up on MemoryStream itself, not on the class passed in:
        // constructors are not inherited, and ProbedStream declares none.
        managed::Class* memory = managed::ClassFromName(managed::ImageFromName("mscorlib.dll"), "System.IO", "MemoryStream");
        for (int i = 0; i < managed::ClassGetMethodCount(memory); ++i)
        {
            managed::Method* method = managed::ClassGetMethod(memory, i);
            // The name and the parameter count are not enough, since MemoryStream also has a
            // constructor that takes a single integer capacity. The parameter's class must be a
            // one-dimensional byte array.
            if (std::strcmp(managed::MethodGetName(method), ".ctor") == 0 && managed::MethodGetParamCount(method) == 1 &&
                managed::ClassFromType(managed::MethodGetParamType(method, 0)) == managed::ArrayClassOf(managed::GetCoreClass("System", "Byte"), 1))
                construct = method;
        }
        void* args[] = {bytes};
        managed::Object* exception = nullptr;
        (void)managed::RuntimeInvoke(construct, stream, args, &exception);
        // A raise in the constructor arrives through the exception variable. It is turned into
        // null, which the caller has to check.
        return exception == nullptr ? stream : nullptr;
    }
}
using namespace prefs_names_streams_tests;

TEST(ManagedPreferences, ShortGettersMismatchedKindsAndDeleteAllOverTheRealStore)
{
    // The managed members end in engine calls that are bound by registration, so this comes before
    // the first of them.
    RegisterManagedSystemCalls();
    TemporaryHomePreferences store;
    ASSERT_TRUE(store.opened);
    // Without a default argument, a key that was never set reads as 0 or as empty text.
    EXPECT_EQ(0, ve::PlayerPrefs_GetInt(Text("never.set")));
    EXPECT_EQ("", Utf8(ve::PlayerPrefs_GetString(Text("never.set"))));

    // A value is read back only as its own kind; every other kind answers the default.
    ve::PlayerPrefs_SetFloat(Text("volume"), 0.5f);
    ve::PlayerPrefs_SetInt(Text("level"), 4);
    ve::PlayerPrefs_SetString(Text("name"), Text("Ann"));
    // The default of -1 shows that nothing is converted: 0.5 cut to an integer would be 0, which
    // looks the same as the short getter's own default.
    EXPECT_EQ(-1, ve::PlayerPrefs_GetInt(Text("volume"), -1));
    EXPECT_EQ(0, ve::PlayerPrefs_GetInt(Text("volume")));
    // Likewise the stored integer 4 must not turn up as 4.0, so the default is a value that it
    // cannot be mistaken for.
    EXPECT_EQ(2.5f, ve::PlayerPrefs_GetFloat(Text("level"), 2.5f));
    EXPECT_EQ(-1, ve::PlayerPrefs_GetInt(Text("name"), -1));
    EXPECT_EQ(4, ve::PlayerPrefs_GetInt(Text("level")));
    EXPECT_EQ("Ann", Utf8(ve::PlayerPrefs_GetString(Text("name"))));

    // DeleteAll also takes the keys that other engine code wrote into the same store, and writes
    // the emptied store to its file.
    ASSERT_TRUE(PlayerPrefsSetInt("engine.written", 9));
    ve::PlayerPrefs_DeleteAll();
    EXPECT_FALSE(PlayerPrefsHasKey("engine.written"));
    EXPECT_EQ(0, ve::PlayerPrefs_GetInt(Text("level")));
    EXPECT_EQ(1.0f, ve::PlayerPrefs_GetFloat(Text("volume"), 1.0f));
    EXPECT_EQ("", Utf8(ve::PlayerPrefs_GetString(Text("name"))));
    // The same store is opened again, so that the next check is about what was kept in the file
    // and not just about the values in memory.
    ASSERT_TRUE(PlayerPrefsOpen(store.home.c_str(), "PrefsTests"));
    EXPECT_FALSE(PlayerPrefsHasKey("engine.written"));
    // Deleting the keys empties the file but does not remove it.
    EXPECT_TRUE(std::filesystem::exists(store.home + "/PrefsTests.prefs"));
}

TEST(ManagedPropertyName, NamesHashTheirTextAndCompareByIdOnly)
{
    RegisterManagedSystemCalls();
    // Starts at -1 so that the 0 checked below must have been written by the constructor for the
    // null name.
    ve::PropertyName none{-1};
    ve::PropertyName_ctor(&none, nullptr);
    EXPECT_EQ(0, none.id);

    ve::PropertyName a{}, b{};
    ve::PropertyName_ctor(&a, Text("_MainTex"));
    ve::PropertyName_ctor(&b, Text("_MainTex"));
    const ve::PropertyName other = ve::PropertyName_op_ImplicitString(Text("_Color"));
    // 0 is the id of a null name, so a real name must not get it here.
    EXPECT_NE(0, a.id);
    EXPECT_TRUE(ve::PropertyName_op_Equality(a, b));
    EXPECT_FALSE(ve::PropertyName_op_Equality(a, other));
    EXPECT_TRUE(ve::PropertyName_op_Inequality(a, other));
    // Equal names have to give equal hash codes, or a hashed container could not find one by the
    // other.
    EXPECT_EQ(ve::PropertyName_GetHashCode(&a), ve::PropertyName_GetHashCode(&b));
    // The conversion from an integer takes the number as the id itself, without hashing it.
    EXPECT_EQ(a.id, ve::PropertyName_op_ImplicitInt(a.id).id);

    // Equals(object): only a boxed PropertyName of the same id.
    managed::Class* nameClass = managed::ClassOf<ve::PropertyName>();
    EXPECT_TRUE(ve::PropertyName_Equals(&a, managed::ValueBox(nameClass, &b)));
    EXPECT_FALSE(ve::PropertyName_Equals(&a, managed::ValueBox(nameClass, &other)));
    // The box holds exactly the id of a, but its type is Int32. The type has to be checked as well
    // as the bits.
    EXPECT_FALSE(ve::PropertyName_Equals(&a, managed::ValueBox(managed::GetCoreClass("System", "Int32"), &a.id)));
    EXPECT_FALSE(ve::PropertyName_Equals(&a, nullptr));
    // Asks just that the digits of the id occur somewhere in the text, so the wording around them
    // may change.
    EXPECT_NE(std::string::npos, Utf8(ve::PropertyName_ToString(&a)).find(std::to_string(a.id)));
}

TEST(ManagedBootConfigData, AZeroHandleRaisesAndTheEngineWrapsItsStore)
{
    managed::Class* boot = managed::ClassOf<ve::BootConfigData>();
    ASSERT_NE(nullptr, boot);
    managed::Method* wrap = managed::ClassGetMethodFromName(boot, "WrapBootConfigData", 1);
    ASSERT_NE(nullptr, wrap);

    void* zero = nullptr;
    // The argument array holds the address of each value, not the value. Here it points to a
    // variable that holds a null pointer, which passes a zero handle and not a missing argument.
    void* zeroArgs[] = {&zero};
    managed::Object* exception = nullptr;
    // RuntimeInvoke returns null and hands the raise back through the last argument, so no C++
    // exception has to be caught here.
    EXPECT_EQ(nullptr, managed::RuntimeInvoke(wrap, nullptr, zeroArgs, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentException", managed::ClassGetName(managed::ObjectGetClass(exception)));

    void* store = &GetGlobalBootConfig();
    void* storeArgs[] = {&store};
    // The variable still holds the exception of the first call, so the null check that follows
    // also relies on a successful call clearing it.
    auto* wrapped = static_cast<ve::BootConfigData*>(managed::RuntimeInvoke(wrap, nullptr, storeArgs, &exception));
    ASSERT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, wrapped);
    EXPECT_EQ(boot, managed::ObjectGetClass(wrapped));
    // The wrapper keeps the address of the global configuration itself, not of a copy.
    EXPECT_EQ(store, wrapped->m_Ptr);
}

TEST(ManagedStreamHelpers, ResultsGoThroughTheAddressAfterTheStreamIsChecked)
{
    // The class stays declared for the life of the process, so a repeated run of the test must not
    // register the image again.
    if (g_ProbedStreamClass == nullptr)
        managed::RegisterImageContents("StreamHelperTests.dll", &DeclareProbedStream);  // runs at once
    ASSERT_NE(nullptr, g_ProbedStreamClass);
    managed::StreamObject* stream = StreamOfTenBytes(g_ProbedStreamClass);
    ASSERT_NE(nullptr, stream);
    // Eight bytes are just enough for the later read, which asks for 7 from index 1.
    managed::Array* buffer = managed::ArrayNew(managed::GetCoreClass("System", "Byte"), 8);

    // A zero address raises before the stream is asked anything.
    ProbedStream::questions = 0;
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] { ve::ManagedStreamHelpers_ManagedStreamRead(buffer, 0, 4, stream, nullptr); }));
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] { ve::ManagedStreamHelpers_ManagedStreamSeek(0, 0, stream, nullptr); }));
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] { ve::ManagedStreamHelpers_ManagedStreamLength(stream, nullptr); }));
    EXPECT_EQ(0, ProbedStream::questions);

    // Null, unreadable and unseekable streams.
    int64_t result64 = -1;
    // The variable starts at -1 and is checked after the failing calls, to show that none of them
    // wrote a result.
    EXPECT_EQ("System.ArgumentNullException", RaisedClass([&] { ve::ManagedStreamHelpers_ManagedStreamLength(nullptr, &result64); }));
    ProbedStream::canRead = false;
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] { ve::ManagedStreamHelpers_ManagedStreamLength(stream, &result64); }));
    // Restored before the next case, so that one answer at a time is false and the raise can be
    // put down to it.
    ProbedStream::canRead = true;
    ProbedStream::canSeek = false;
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] { ve::ManagedStreamHelpers_ManagedStreamLength(stream, &result64); }));
    ProbedStream::canSeek = true;
    EXPECT_EQ(-1, result64);

    // Over a memory stream: read writes 32 bits, seek and length 64 bits, and nothing beyond them.
    struct Slot
    {
        int64_t value;
        // Follows the 64-bit value directly in memory, so a write that ran past it would change
        // this pattern.
        uint32_t guard;
    };
    Slot length{-1, 0xA5A5A5A5u};
    ve::ManagedStreamHelpers_ManagedStreamLength(stream, &length.value);
    EXPECT_EQ(10, length.value);
    EXPECT_EQ(0xA5A5A5A5u, length.guard);
    Slot position{-1, 0xA5A5A5A5u};
    // Origin 2 counts from the end: 10 - 4 gives position 6, where the read below begins.
    ve::ManagedStreamHelpers_ManagedStreamSeek(-4, 2, stream, &position.value);
    EXPECT_EQ(6, position.value);
    EXPECT_EQ(0xA5A5A5A5u, position.guard);
    // The first element takes the count and the second guards it. A 64-bit write of the count
    // would spill into the second.
    uint32_t read[2] = {0xFFFFFFFFu, 0xA5A5A5A5u};
    // From position 6 there are 4 bytes left although 7 are asked for, so the count is 4 and the
    // values 6 to 9 land at buffer indices 1 to 4.
    ve::ManagedStreamHelpers_ManagedStreamRead(buffer, 1, 7, stream, &read[0]);
    EXPECT_EQ(4u, read[0]);  // bytes 6..9
    EXPECT_EQ(0xA5A5A5A5u, read[1]);
    EXPECT_EQ(6, buffer->Elements<uint8_t>()[1]);
    EXPECT_EQ(9, buffer->Elements<uint8_t>()[4]);
    ve::ManagedStreamHelpers_ManagedStreamSeek(2, 0, stream, &position.value);
    // Origin 0 has just set position 2 and origin 1 moves on from there: 2 + 3 = 5. If the current
    // position were ignored, the result would be 3.
    ve::ManagedStreamHelpers_ManagedStreamSeek(3, 1, stream, &position.value);
    EXPECT_EQ(5, position.value);

    // The engine finds the three callbacks by name on the class.
    managed::Class* helpers = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "ManagedStreamHelpers");
    ASSERT_NE(nullptr, helpers);
    // The parameter count of -1 leaves the number of parameters open, so the lookup is by name
    // alone.
    for (const char* name : {"ManagedStreamRead", "ManagedStreamSeek", "ManagedStreamLength"})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(helpers, name, -1)) << name;
}
