/*
 * Checks the native functions behind managed core-module members, mostly by calling them directly
 * with managed strings, objects and records. Managed exceptions surface here as a C++ throw, which
 * a helper turns into comparable text; one test goes through the managed setter instead and
 * receives its exception from the runtime. The preference store and the table of internal calls
 * are shared by the whole process. Tests that open the store therefore use a fresh temporary
 * folder and close the store before deleting it, and tests that look up or invoke registered calls
 * do the registration themselves first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/PlayableApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ExportSystemLayer.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/System/SceneCalls.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Export/System/Tests/ExportSystemTestSupport.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // "Namespace.Class: message" of the managed exception the call raised; empty when none.
    std::string RaisedBy(const std::function<void()>& call)
    {
        // Only managed exceptions are turned into text; any other C++ exception passes through to
        // the test framework.
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            char* message = managed::StringToUtf8(managed::ExceptionGetMessage(exception));
            // Starting from a std::string makes the whole expression build a new string, so the
            // message is copied before its buffer is freed below.
            std::string text = std::string(managed::ClassGetNamespace(exception->GetClass())) + "." +
                               managed::ClassGetName(exception->GetClass()) + ": " + message;
            managed::FreeText(message);
            return text;
        }
        return "";
    }

    std::string ToStd(ScriptingStringPtr string)
    {
        const core::string text = ScriptingStringToCoreString(string);
        // Built with an explicit length, so text after an embedded zero is not cut off.
        return std::string(text.c_str(), text.size());
    }

    // Global because the callback is registered as a plain function pointer and has no other place
    // to store what it receives.
    std::vector<int> g_DeleteAllPhases;
    void RecordPhase(int phase) { g_DeleteAllPhases.push_back(phase); }
}

TEST(ManagedSystemCalls, PreferencesThroughManagedStrings)
{
    // A writable array, since mkdtemp replaces the trailing X characters in place.
    char pattern[] = "/tmp/velto-prefcalls-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string folder = pattern;
    ScriptingStringPtr key = ScriptingStringNew("player@one");
    // Differs from the first key only in "_" for "@". The store treats both as one key, so a value
    // written through one is read through the other.
    ScriptingStringPtr sameKey = ScriptingStringNew("player_one");
    ScriptingStringPtr value = ScriptingStringNew("Ann");
    ScriptingStringPtr fallback = ScriptingStringNew("none");
    ScriptingStringPtr none = nullptr;

    // No store open: the setters answer the store's refusal (the managed setter raises on it).
    EXPECT_FALSE(PlayerPrefsCall_TrySetInt(&key, 1));

    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
    EXPECT_TRUE(PlayerPrefsCall_TrySetSetString(&key, &value));
    EXPECT_EQ("Ann", ToStd(PlayerPrefsCall_GetString(&sameKey, &fallback)));
    // The key holds a string at this point, so an integer read finds no matching value and answers
    // the fallback 4.
    EXPECT_EQ(4, PlayerPrefsCall_GetInt(&key, 4));
    // Setting a float replaces the string under the same key. From here the integer read still
    // gives its fallback, and the string read below gives its own, where a null fallback comes
    // back as empty text.
    EXPECT_TRUE(PlayerPrefsCall_TrySetFloat(&key, 1.5f));
    EXPECT_EQ(4, PlayerPrefsCall_GetInt(&key, 4));
    EXPECT_EQ(1.5f, PlayerPrefsCall_GetFloat(&key, 0.0f));
    EXPECT_EQ("", ToStd(PlayerPrefsCall_GetString(&key, &none)));

    // Keys made only of unpaired surrogates stay distinct instead of collapsing to one key.
    const char16_t highOnly[] = { 0xD800 };
    const char16_t lowOnly[] = { 0xDC00 };
    // The length is passed explicitly because the one-element arrays have no terminator.
    ScriptingStringPtr highKey = managed::StringNewUtf16(highOnly, 1);
    ScriptingStringPtr lowKey = managed::StringNewUtf16(lowOnly, 1);
    ScriptingStringPtr emptyKey = ScriptingStringNew("");
    EXPECT_TRUE(PlayerPrefsCall_TrySetInt(&highKey, 1));
    EXPECT_TRUE(PlayerPrefsCall_TrySetInt(&lowKey, 2));
    EXPECT_EQ(1, PlayerPrefsCall_GetInt(&highKey, 0));
    EXPECT_EQ(2, PlayerPrefsCall_GetInt(&lowKey, 0));
    // Still the fallback, so neither surrogate key was stored under the empty key.
    EXPECT_EQ(0, PlayerPrefsCall_GetInt(&emptyKey, 0));

    g_DeleteAllPhases.clear();
    // One delete-all is expected to call the callback twice, first with 0 and then with 1.
    ASSERT_TRUE(PlayerPrefsDeleteAllCallbacks().Register(&RecordPhase));
    PlayerPrefsCall_DeleteAll();
    // Unregistered at once, so a later delete-all in this process does not reach the recorder.
    PlayerPrefsDeleteAllCallbacks().Unregister(&RecordPhase);
    EXPECT_EQ((std::vector<int>{ 0, 1 }), g_DeleteAllPhases);
    EXPECT_EQ(2.0f, PlayerPrefsCall_GetFloat(&key, 2.0f));
    // The file is there although no explicit save has been requested yet.
    EXPECT_TRUE(std::filesystem::exists(folder + "/Game.prefs"));

    EXPECT_TRUE(PlayerPrefsCall_TrySetInt(&key, 9));
    PlayerPrefsCall_Save();
    // Opening the same folder again after the save checks that the value survives a reopen; it is
    // then read through the other spelling of the key.
    ASSERT_TRUE(PlayerPrefsOpen(folder.c_str(), "Game"));
    EXPECT_EQ(9, PlayerPrefsCall_GetInt(&sameKey, 0));
    PlayerPrefsClose();
    std::filesystem::remove_all(folder);
}

TEST(ManagedSystemCalls, CurveRecordsAndTheirErrors)
{
    // A new owner has no native record yet, which the first group of checks relies on.
    managed::Object* owner = managed::ObjectNew(exportsystemtests::g_NativeOwnerClass);
    KeyframeTpl<float> key;
    // The index is checked before the record: -1 gives the range error even for a null owner,
    // while index 0 gets past that check and fails on the absent record.
    EXPECT_EQ("System.IndexOutOfRangeException: GetKey", RaisedBy([&] { AnimationCurveCall_GetKey(owner, -1, &key); }));
    EXPECT_EQ("System.IndexOutOfRangeException: GetKey", RaisedBy([&] { AnimationCurveCall_GetKey(nullptr, -1, &key); }));
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedBy([&] { AnimationCurveCall_GetKey(owner, 0, &key); }));
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedBy([&] { (void)AnimationCurveCall_GetLength(nullptr); }));
    // Cleanup must accept both an owner without a record and a null owner.
    AnimationCurveCall_Cleanup(owner);
    AnimationCurveCall_Cleanup(nullptr);

    // Null in place of the keys gives an empty curve, not an error.
    AnimationCurveCall_Init(owner, nullptr);
    ASSERT_NE(nullptr, ScriptingObjectGetNativeRecord(owner));
    EXPECT_EQ(0, AnimationCurveCall_GetLength(owner));
    const KeyframeTpl<float> first(1.0f, 3.0f), again(1.0f, 4.0f);
    EXPECT_EQ(0, AnimationCurveCall_AddKey(owner, &first));
    // A second key at time 1 is refused with -1, and the curve keeps the value 3 of the first.
    EXPECT_EQ(-1, AnimationCurveCall_AddKey(owner, &again));
    EXPECT_EQ(3.0f, AnimationCurveCall_Evaluate(owner, 1.0f));
    // With one key stored, index 1 equals the length and is the first index out of range.
    EXPECT_EQ("System.IndexOutOfRangeException: GetKey", RaisedBy([&] { AnimationCurveCall_GetKey(owner, 1, &key); }));
    AnimationCurveCall_GetKey(owner, 0, &key);
    EXPECT_EQ(3.0f, key.value);
    // Cleanup also resets the owner's record to null, so the same owner can serve for the gradient
    // below.
    AnimationCurveCall_Cleanup(owner);
    EXPECT_EQ(nullptr, ScriptingObjectGetNativeRecord(owner));

    GradientCall_Init(owner);
    EXPECT_NE(nullptr, ScriptingObjectGetNativeRecord(owner));
    GradientCall_Cleanup(owner);
    EXPECT_EQ(nullptr, ScriptingObjectGetNativeRecord(owner));
}

TEST(ManagedSystemCalls, RectOffsetRecord)
{
    managed::Object* owner = managed::ObjectNew(exportsystemtests::g_NativeOwnerClass);
    // Reading before initialization raises, since there is no record to read from.
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedBy([&] { (void)RectOffsetCall_GetLeft(owner); }));
    RectOffsetCall_Init(owner);
    EXPECT_EQ(0, RectOffsetCall_GetLeft(owner));
    EXPECT_EQ(0, RectOffsetCall_GetBottom(owner));
    RectOffsetCall_SetLeft(owner, 3);
    RectOffsetCall_SetRight(owner, 4);
    RectOffsetCall_SetTop(owner, 1);
    RectOffsetCall_SetBottom(owner, 2);
    // The sums of opposite sides: 3 + 4 = 7 across and 1 + 2 = 3 down.
    EXPECT_EQ(7, RectOffsetCall_GetHorizontal(owner));
    EXPECT_EQ(3, RectOffsetCall_GetVertical(owner));
    const RectRecord rect{ 1.0f, 2.0f, 30.0f, 40.0f };
    RectRecord grown, back;
    // Adding moves the left edge out by the left offset, so x goes from 1 to 1 - 3 = -2. Removing
    // the same offsets from the grown rectangle must bring the width back to 30.
    RectOffsetCall_InternalAdd(owner, &rect, &grown);
    RectOffsetCall_InternalRemove(owner, &grown, &back);
    EXPECT_EQ(-2.0f, grown.x);
    EXPECT_EQ(rect.width, back.width);
    RectOffsetCall_Cleanup(owner);
    // A second cleanup of the same owner has to be harmless.
    RectOffsetCall_Cleanup(owner);
}

TEST(ManagedSystemCalls, OneWiringCallRegistersEveryFamily)
{
    InstallExportSystemLayer();
    // Installed twice on purpose: repeating the wiring must be allowed.
    InstallExportSystemLayer();
    RegisterExportInternalCalls();
    // Each lookup compares the registered address with the function itself, so an entry bound to
    // the wrong function fails as well as one that is absent. Some names carry a parameter list
    // and others do not; the text has to match the registration.
    EXPECT_EQ(reinterpret_cast<const void*>(&PlayerPrefsCall_TrySetSetString),
              managed::LookupInternalCall("VeltoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)"));
    EXPECT_EQ(reinterpret_cast<const void*>(&AnimationCurveCall_GetKey),
              managed::LookupInternalCall("VeltoEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal"));
    EXPECT_EQ(reinterpret_cast<const void*>(&RandomCall_GetValue), managed::LookupInternalCall("VeltoEngine.Random::get_value"));
    EXPECT_EQ(reinterpret_cast<const void*>(&AnimationCurveCall_GetKeys), managed::LookupInternalCall("VeltoEngine.AnimationCurve::GetKeys()"));
    EXPECT_EQ(reinterpret_cast<const void*>(&ResourcesCall_Load), managed::LookupInternalCall("VeltoEngine.Resources::Load(System.String,System.Type)"));
    EXPECT_EQ(reinterpret_cast<const void*>(&ResourcesCall_GetBuiltinResource),
              managed::LookupInternalCall("VeltoEngine.Resources::GetBuiltinResource(System.Type,System.String)"));
}

TEST(ManagedSystemCalls, ManagedSetterRaisesWhenTheStoreRefuses)
{
    InstallExportSystemLayer();
    RegisterExportInternalCalls();
    managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    ASSERT_NE(nullptr, image);
    // The 2 is the parameter count of the overload wanted.
    managed::Method* setInt = managed::ClassGetMethodFromName(managed::ClassFromName(image, "VeltoEngine", "PlayerPrefs"), "SetInt", 2);
    ASSERT_NE(nullptr, setInt);
    managed::String* key = managed::StringNew("level");
    int32_t value = 3;
    // A reference type is passed as the object pointer itself, a value type as the address of its
    // value.
    void* args[] = { key, &value };

    // Closes whatever an earlier test may have left open, so the first call surely meets no store.
    PlayerPrefsClose();
    // The runtime hands the exception back through this pointer, so no C++ catch is needed around
    // the invoke.
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(setInt, nullptr, args, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("PlayerPrefsException", managed::ClassGetName(exception->GetClass()));

    char pattern[] = "/tmp/velto-prefset-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    ASSERT_TRUE(PlayerPrefsOpen(pattern, "Game"));
    // Cleared so that the check after the second call cannot see the exception of the first.
    exception = nullptr;
    (void)managed::RuntimeInvoke(setInt, nullptr, args, &exception);
    EXPECT_EQ(nullptr, exception);
    // Read through the native interface, which shows that the managed setter wrote to the same
    // store.
    EXPECT_EQ(3, PlayerPrefsGetInt("level", 0));
    PlayerPrefsClose();
    std::filesystem::remove_all(pattern);
}

// NoAllocHelpers.ExtractArrayFromList: the list's own array, as long as its capacity; null for null;
// anything but a list is refused.
TEST(ManagedSystemCalls, ExtractArrayFromListGivesTheListsOwnArray)
{
    managed::Class* definition = managed::GetCoreClass("System.Collections.Generic", "List`1");
    managed::Class* int32 = managed::GetCoreClass("System", "Int32");
    // The generic definition has to be inflated with its element type before an object of it can
    // be made.
    managed::Object* list = managed::ObjectNew(managed::ClassInflate(definition, &int32, 1));
    managed::ListOf<int32_t> view(list);
    for (int32_t i = 0; i < 5; ++i)
        view.Add(i);
    auto* items = reinterpret_cast<managed::Array*>(NoAllocHelpersCall_ExtractArrayFromList(list));
    // Pointer equality: the call returns the live backing array and not a copy.
    EXPECT_EQ(items, static_cast<managed::ListObject*>(list)->m_Items);
    // At least 5, because the array is as long as the list's capacity, which may exceed its count.
    EXPECT_GE(VeltoEngine::NoAllocHelpers_SafeLength(items), 5);
    EXPECT_EQ(size_t(VeltoEngine::NoAllocHelpers_SafeLength(items)), managed::ArrayGetLength(items));
    EXPECT_EQ(nullptr, NoAllocHelpersCall_ExtractArrayFromList(nullptr));
    EXPECT_EQ("System.ArgumentException: ExtractArrayFromList takes a List<T>.",
              RaisedBy([] { (void)NoAllocHelpersCall_ExtractArrayFromList(reinterpret_cast<ScriptingObjectPtr>(managed::StringNew("x"))); }));
}

TEST(ManagedSystemCalls, PropertyNamesAreTheCrcOfTheirUtf8Text)
{
    RegisterManagedSystemCalls();
    auto idOf = [](ScriptingStringPtr name) { return VeltoEngine::PropertyNameUtils_PropertyNameFromString(name).id; };
    // The expected bytes are spelled out, so the expected hash does not depend on the string
    // conversion being tested.
    const uint8_t acute[] = {0xC3, 0xA9};
    const uint8_t acuteNulX[] = {0xC3, 0xA9, 0x00, 'x'};
    struct Case
    {
        const char* label;
        ScriptingStringPtr name;
        int32_t id;
    };
    // Null and empty text both give 0. The id of "abc" is a fixed number, so a change in the CRC
    // helpers themselves would show up too. The last case passes its length, 4 bytes, because the
    // literal holds an embedded zero.
    const Case cases[] = {
        {"null", nullptr, 0},
        {"empty", ScriptingStringNew(""), 0},
        {"abc", ScriptingStringNew("abc"), 891568578},
        // Non-ASCII text is hashed over its UTF-8 bytes: two for the Latin-1 letter.
        {"e-acute", ScriptingStringNew("\xC3\xA9"), int32_t(CRCDone(CRCFeed(CRCBegin(), acute, sizeof acute)))},
        // The whole text, past an embedded zero, as ASCII text is.
        {"e-acute, zero, x", ScriptingStringNewLen("\xC3\xA9\0x", 4), int32_t(CRCDone(CRCFeed(CRCBegin(), acuteNulX, sizeof acuteNulX)))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, idOf(c.name)) << c.label;
    // If hashing stopped at the zero, both strings would give the same id.
    EXPECT_NE(idOf(ScriptingStringNew("\xC3\xA9")), idOf(ScriptingStringNewLen("\xC3\xA9\0x", 4)));
}
