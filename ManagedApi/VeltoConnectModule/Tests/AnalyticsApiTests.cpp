// The managed analytics API over a recording stand-in for the analytics module's internal calls
// (registered by their full names, as the module registers its own): custom events by name and
// with a dictionary, the typing of the dictionary's values, the errors, the shared handler without
// a native object, and the engine's session and remote-settings entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace analyticsapitests
{
    using managed::Object;
    using managed::String;

    // What the stand-in internal calls saw, one line a call.
    struct Recorder
    {
        // Lines stand in call order. Tests compare the whole list, so an extra, missing or
        // reordered internal call fails them, not just a wrong value.
        std::vector<std::string> calls;
        void* handlerPointer = reinterpret_cast<void*>(0x4000);  // null: the service does not exist
        int32_t sendResult = 0;
        int disposals = 0;  // enumerators of the fixture collection disposed
    };
    Recorder g_Recorder;

    std::string Text(String* text)
    {
        if (text == nullptr)
            return "<null>";
        // The UTF-8 buffer belongs to the caller: it is copied into the result first and then
        // given back through FreeText.
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8;
        managed::FreeText(utf8);
        return result;
    }
    // Seventeen significant digits tell any two different doubles apart. 0.1 prints as
    // 0.10000000000000001 and double(0.1f) as 0.10000000149011612, so the tests can see whether a
    // float was converted through a decimal or merely widened.
    std::string DoubleText(double value)
    {
        // The longest finite text, such as -1.7976931348623157e+308, takes 24 characters and the
        // terminator, so 40 is enough.
        char text[40];
        std::snprintf(text, sizeof(text), "%.17g", value);
        return text;
    }
    void Record(const std::string& line) { g_Recorder.calls.push_back(line); }

    // Answers whatever the current test put in handlerPointer. Setting that to null before the
    // first send plays an engine without an analytics service.
    void* HandlerCreate(Object*)
    {
        Record("handler create");
        return g_Recorder.handlerPointer;
    }
    // Gets the bare native pointer, not the managed object. Null has a line of its own, so a
    // second Dispose that still made the call would show up in the list.
    void HandlerDestroy(void* pointer) { Record(pointer != nullptr ? "handler destroy" : "handler destroy null"); }
    int32_t SendName(Object*, String* name)
    {
        Record("send name " + Text(name));
        return g_Recorder.sendResult;
    }
    // Notes only whether an event object arrived. Its name and parameters were already recorded by
    // EventCreate and the Add calls that came before.
    int32_t SendEvent(Object*, Object* data)
    {
        Record(data != nullptr ? "send event" : "send event null");
        return g_Recorder.sendResult;
    }
    void* EventCreate(Object*, String* name)
    {
        Record("event create " + Text(name));
        return reinterpret_cast<void*>(0x5000);
    }
    void EventDestroy(void* pointer) { Record(pointer != nullptr ? "event destroy" : "event destroy null"); }
    bool AddString(Object*, String* key, String* value)
    {
        Record("AddString " + Text(key) + " " + Text(value));
        return true;
    }
    bool AddInt32(Object*, String* key, int32_t value)
    {
        Record("AddInt32 " + Text(key) + " " + std::to_string(value));
        return true;
    }
    bool AddUInt32(Object*, String* key, uint32_t value)
    {
        Record("AddUInt32 " + Text(key) + " " + std::to_string(value));
        return true;
    }
    bool AddInt64(Object*, String* key, int64_t value)
    {
        Record("AddInt64 " + Text(key) + " " + std::to_string(value));
        return true;
    }
    // The value stays unsigned up to its text, so 18446744073709551615 is not printed as -1.
    bool AddUInt64(Object*, String* key, uint64_t value)
    {
        Record("AddUInt64 " + Text(key) + " " + std::to_string(value));
        return true;
    }
    bool AddBool(Object*, String* key, bool value)
    {
        Record("AddBool " + Text(key) + (value ? " true" : " false"));
        return true;
    }
    bool AddDouble(Object*, String* key, double value)
    {
        Record("AddDouble " + Text(key) + " " + DoubleText(value));
        return true;
    }

    void RegisterStandIns()
    {
        struct Entry
        {
            const char* name;
            const void* function;
        };
        const Entry entries[] = {
            {"VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Create", reinterpret_cast<const void*>(&HandlerCreate)},
            {"VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Destroy", reinterpret_cast<const void*>(&HandlerDestroy)},
            {"VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName", reinterpret_cast<const void*>(&SendName)},
            {"VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent", reinterpret_cast<const void*>(&SendEvent)},
            {"VeltoEngine.Analytics.CustomEventData::Internal_Create", reinterpret_cast<const void*>(&EventCreate)},
            {"VeltoEngine.Analytics.CustomEventData::Internal_Destroy", reinterpret_cast<const void*>(&EventDestroy)},
            {"VeltoEngine.Analytics.CustomEventData::AddString", reinterpret_cast<const void*>(&AddString)},
            {"VeltoEngine.Analytics.CustomEventData::AddInt32", reinterpret_cast<const void*>(&AddInt32)},
            {"VeltoEngine.Analytics.CustomEventData::AddUInt32", reinterpret_cast<const void*>(&AddUInt32)},
            {"VeltoEngine.Analytics.CustomEventData::AddInt64", reinterpret_cast<const void*>(&AddInt64)},
            {"VeltoEngine.Analytics.CustomEventData::AddUInt64", reinterpret_cast<const void*>(&AddUInt64)},
            {"VeltoEngine.Analytics.CustomEventData::AddBool", reinterpret_cast<const void*>(&AddBool)},
            {"VeltoEngine.Analytics.CustomEventData::AddDouble", reinterpret_cast<const void*>(&AddDouble)},
        };
        for (const Entry& entry : entries)
            managed::AddInternalCall(entry.name, entry.function);
    }

    // ---- Fixture scripts: subscribers that note what they were given ----
    std::vector<std::string> g_Heard;
    // Parameter order and widths follow the arguments of CallSessionStateChanged. The state is
    // noted as its number, so kSessionResumed reads "session 3 ...".
    void OnSession(VeltoEngine::Analytics::AnalyticsSessionState state, int64_t id, int64_t elapsed, bool changed)
    {
        g_Heard.push_back("session " + std::to_string(int(state)) + " " + std::to_string(id) + " " + std::to_string(elapsed) +
                          (changed ? " true" : " false"));
    }
    // The two updated subscribers note different texts, so the order in which they are raised is
    // visible and not just their count.
    void OnUpdatedFirst() { g_Heard.push_back("updated first"); }
    void OnUpdatedSecond() { g_Heard.push_back("updated second"); }
    void OnBeforeFetch() { g_Heard.push_back("before fetch"); }
    // The two flags are written in parameter order, so a call that swapped them gives another line
    // whenever they differ.
    void OnCompleted(bool fromServer, bool changed, int32_t response)
    {
        g_Heard.push_back(std::string("completed ") + (fromServer ? "true " : "false ") + (changed ? "true " : "false ") + std::to_string(response));
    }
    void OnConfigUpdated(bool fromServer) { g_Heard.push_back(std::string("config ") + (fromServer ? "true" : "false")); }

    // A collection of fixed entries whose enumerators count their disposal.
    class FixtureEntries : public Object
    {
    public:
        managed::Array* m_Entries;  // Object[] of boxed DictionaryEntry values
    };
    // Walks one FixtureEntries object. m_Index is -1 before the first entry, and MoveNext has to
    // answer true before Current is read.
    class FixtureEnumerator : public Object
    {
    public:
        FixtureEntries* m_Source;
        int32_t m_Index;
    };
    // Every call makes a new enumerator, so two walks over the same collection do not share a
    // position and each one can be disposed and counted separately.
    Object* FixtureGetEnumerator(FixtureEntries* self)
    {
        auto* enumerator = static_cast<FixtureEnumerator*>(managed::ObjectNew(managed::ClassOf<FixtureEnumerator>()));
        enumerator->m_Source = self;
        enumerator->m_Index = -1;
        return enumerator;
    }
    // Steps first and compares afterwards. With one entry the index goes from -1 to 0 and answers
    // true, then to 1 and answers false; with no entries the first step already answers false.
    bool FixtureMoveNext(FixtureEnumerator* self) { return size_t(++self->m_Index) < managed::ArrayGetLength(self->m_Source->m_Entries); }
    // Gives the boxed entry the last successful MoveNext stopped at. At -1 the cast to size_t
    // would turn the index into a huge number, hence the order of calls.
    Object* FixtureCurrent(FixtureEnumerator* self) { return managed::ArrayGetRef(self->m_Source->m_Entries, size_t(self->m_Index)); }
    void FixtureReset(FixtureEnumerator* self) { self->m_Index = -1; }
    // There is nothing to release here; the count alone is what a test reads to learn that the
    // walk was closed.
    void FixtureDispose(FixtureEnumerator*) { ++g_Recorder.disposals; }

    // Builds the contents of the test image: a class holding the subscribers, found by name when a
    // delegate is made, and the collection with its enumerator.
    void DeclareFixtures(managed::Image* image)
    {
        using namespace managed;
        // The subscribers are free functions without a self argument, so their class needs no C++
        // type and derives straight from System.Object. Delegates to them are made with a null
        // target.
        auto recorder = DeclareDerivedClass(image, "ConnectFixtures", "Subscribers", GetCoreClass("System", "Object"), kClassPublic);
        recorder.Method<&OnSession>("OnSession");
        recorder.Method<&OnUpdatedFirst>("OnUpdatedFirst");
        recorder.Method<&OnUpdatedSecond>("OnUpdatedSecond");
        recorder.Method<&OnBeforeFetch>("OnBeforeFetch");
        recorder.Method<&OnCompleted>("OnCompleted");
        recorder.Method<&OnConfigUpdated>("OnConfigUpdated");

        auto entries = DeclareClass<FixtureEntries>(image, "ConnectFixtures", "FixtureEntries");
        // The collection is an IEnumerable and nothing more. CustomEventData_AddDictionary
        // therefore has to walk it through the interfaces, not through anything particular to
        // Dictionary.
        entries.Implements(GetCoreClass("System.Collections", "IEnumerable"));
        // The C++ type managed::Array does not say what its elements are, so the managed field
        // type Object[] is spelled out. m_Source below names its own class and needs no such help.
        entries.FieldOf("m_Entries", &FixtureEntries::m_Entries, ArrayOf(GetCoreClass("System", "Object")));
        entries.InstanceMethod<&FixtureGetEnumerator>("GetEnumerator", kMethodPublic | kMethodVirtual);
        auto enumerator = DeclareClass<FixtureEnumerator>(image, "ConnectFixtures", "FixtureEnumerator");
        // The non-generic IEnumerator does not include IDisposable, so it is declared separately.
        // Without it a caller that asks whether the enumerator is disposable would get no for an
        // answer, and Dispose would not be counted.
        enumerator.Implements(GetCoreClass("System.Collections", "IEnumerator")).Implements(GetCoreClass("System", "IDisposable"));
        enumerator.Field("m_Source", &FixtureEnumerator::m_Source);
        enumerator.Field("m_Index", &FixtureEnumerator::m_Index);
        enumerator.InstanceMethod<&FixtureMoveNext>("MoveNext", kMethodPublic | kMethodVirtual);
        // A property getter goes by its accessor name, so Current is declared as get_Current.
        enumerator.InstanceMethod<&FixtureCurrent>("get_Current", kMethodPublic | kMethodVirtual);
        enumerator.InstanceMethod<&FixtureReset>("Reset", kMethodPublic | kMethodVirtual);
        enumerator.InstanceMethod<&FixtureDispose>("Dispose", kMethodPublic | kMethodVirtual);
    }

    // Holds the managed runtime that the tests share. Because statics of managed classes outlive a
    // single test, the fixture below has to reset the ones it depends on.
    class AnalyticsApiEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            RegisterVeltoConnectModuleImage();
            managed::RegisterImageContents("ConnectApiTests.dll", &DeclareFixtures);
            RegisterStandIns();
            const char* arguments[] = {"VeltoManagedConnectApiTests"};
            managed::StartupOptions options;
            // Has to equal the number of entries in the arguments array, which holds just the
            // program name.
            options.argumentCount = 1;
            options.arguments = arguments;
            ASSERT_TRUE(managed::Startup(options));
        }
        void TearDown() override { managed::Shutdown(); }
    };

    managed::Image* ConnectImage() { return managed::ImageFromName(VeltoEngine::kVeltoConnectModuleImageName); }
    managed::Class* ConnectClass(const char* nameSpace, const char* name) { return managed::ClassFromName(ConnectImage(), nameSpace, name); }

    class AnalyticsApiTest : public testing::Test
    {
    protected:
        // Runs before each test and gives it an empty record, a service that exists and answers
        // Ok, and no shared handler.
        void SetUp() override
        {
            // A whole new Recorder also restores handlerPointer and sendResult, which some tests
            // change; clearing the calls alone would carry a null service or an answer of 5 into
            // the next test.
            g_Recorder = Recorder{};
            g_Heard.clear();
            // Each test starts before the shared handler's first use.
            managed::Field* field = managed::ClassGetFieldFromName(ConnectClass("VeltoEngine.Analytics", "Analytics"), "s_VeltoAnalyticsHandler");
            // The static is reached by its field name. If that name changes, SetUp stops here
            // instead of writing through a missing field. A handler left over from an earlier test
            // would remove the "handler create" line that tests expect first.
            ASSERT_NE(field, nullptr);
            *static_cast<Object**>(managed::FieldGetStaticAddress(field)) = nullptr;
        }

        // Makes an empty Dictionary<string, object>, the type Analytics_CustomEventWithData is
        // written for, by filling the generic definition with its two type arguments.
        static managed::KeyedStoreObject* NewEventData()
        {
            managed::Class* definition = managed::GetCoreClass("System.Collections.Generic", "Dictionary`2");
            managed::Class* arguments[] = {managed::GetCoreClass("System", "String"), managed::GetCoreClass("System", "Object")};
            return managed::DictionaryNew(managed::ClassInflate(definition, arguments, 2), 4, nullptr);
        }
        template<class T>
        static Object* Box(const char* nameSpace, const char* name, T value)
        {
            // ValueBox receives just an address, so T must have exactly the size and form of the
            // named class: int8_t for SByte, char16_t for Char. A narrower T would let bytes
            // beyond the value be read.
            return managed::ValueBox(managed::GetCoreClass(nameSpace, name), &value);
        }
        // For a class that is not in the System namespace, here an enum whose storage is int32_t.
        // The box keeps the enum class, so its run-time type is not Int32.
        static Object* BoxIn(managed::Class* klass, int32_t value) { return managed::ValueBox(klass, &value); }

        // "Namespace.Class: message" of the managed exception the call raised; empty when none.
        template<class Call>
        static std::string RaisedBy(Call&& call)
        {
            // Only a managed exception is turned into text. Any other C++ exception passes through
            // and fails the test that made the call.
            try
            {
                call();
            }
            catch (const managed::Raised& raised)
            {
                managed::Object* exception = raised.GetException();
                managed::Class* klass = managed::ObjectGetClass(exception);
                return std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass) + ": " +
                       Text(managed::ExceptionGetMessage(exception));
            }
            return "";
        }

        // Finds the subscriber by name and parameter count, then wraps it in the given delegate
        // class. The null target fits because the subscribers take no self.
        static managed::Delegate* Subscriber(managed::Class* delegateClass, const char* method, int count)
        {
            managed::Class* fixtures = managed::ClassFromName(managed::ImageFromName("ConnectApiTests.dll"), "ConnectFixtures", "Subscribers");
            return managed::DelegateNew(delegateClass, nullptr, managed::ClassGetMethodFromName(fixtures, method, count));
        }
        // The name carries its arity, so it must agree with the list: "Action`3" goes with three
        // classes. The copy into a vector is there because an initializer list gives out only
        // const elements, while the inflation is handed a plain array.
        static managed::Class* Inflated(const char* name, std::initializer_list<managed::Class*> arguments)
        {
            std::vector<managed::Class*> list(arguments);
            return managed::ClassInflate(managed::GetCoreClass("System", name), list.data(), int(list.size()));
        }
        static String* S(const char* text) { return managed::StringNew(text); }
    };
}

using analyticsapitests::AnalyticsApiEnvironment;
VELTO_TEST_ENVIRONMENT(AnalyticsApiEnvironment);

using analyticsapitests::AnalyticsApiTest;
using managed::Object;
using managed::String;
using analyticsapitests::g_Heard;
using analyticsapitests::g_Recorder;
using VeltoEngine::Analytics::AnalyticsResult;

// Null and empty names give the same error in both forms of the call. The dictionary passed is a
// real, empty one, so the second form cannot fall back to sending by name.
TEST_F(AnalyticsApiTest, ANullOrEmptyNameRaisesBeforeAnythingIsCreated)
{
    using namespace VeltoEngine::Analytics;
    const std::string expected = std::string("System.ArgumentException: ") + kEmptyEventNameMessage;
    // The cast gives both list elements the type String*, without which the loop's list would have
    // no single type.
    for (String* name : {static_cast<String*>(nullptr), S("")})
    {
        EXPECT_EQ(RaisedBy([&] { (void)Analytics_CustomEvent(name); }), expected);
        EXPECT_EQ(RaisedBy([&] { (void)Analytics_CustomEventWithData(name, NewEventData()); }), expected);
    }
    // Not even "handler create" is there, which shows that the name is checked before the shared
    // handler is asked for.
    EXPECT_TRUE(g_Recorder.calls.empty());
}

TEST_F(AnalyticsApiTest, ANameAloneOrANullDictionarySendsByNameWithTheServiceAnswer)
{
    using namespace VeltoEngine::Analytics;
    // A number other than zero shows that the service's answer travels back unchanged: 5 arrives
    // as TooManyRequests.
    g_Recorder.sendResult = 5;
    EXPECT_EQ(Analytics_CustomEvent(S("level_start")), AnalyticsResult::TooManyRequests);
    g_Recorder.sendResult = 0;
    EXPECT_EQ(Analytics_CustomEventWithData(S("level_done"), nullptr), AnalyticsResult::Ok);
    // One "handler create" serves both sends, and a null dictionary leaves no "event create" line:
    // that call takes the same path as a name alone.
    const std::vector<std::string> expected = {"handler create", "send name level_start", "send name level_done"};
    EXPECT_EQ(g_Recorder.calls, expected);
}

TEST_F(AnalyticsApiTest, EachValueIsAddedByItsExactType)
{
    using namespace VeltoEngine::Analytics;
    // A boxed enum has its own run-time type and is sent as text by its member name, so the value
    // 3 becomes "TooManyItems" and not a number.
    managed::Class* resultEnum = analyticsapitests::ConnectClass("VeltoEngine.Analytics", "AnalyticsResult");
    struct Case
    {
        Object* value;
        std::string added;
    };
    // Singles pass through a decimal of seven significant digits and at most 28 places: 0.1f
    // arrives as 0.1, 1e-30f falls below the last place and becomes 0, and 1.234549e-24f is cut to
    // 1.2345e-24. A boxed Double keeps its bits, even when it came from 0.1f. Among the small
    // integers Byte goes to AddInt32, but UInt16 goes to AddUInt32.
    const Case cases[] = {
        {Box<float>("System", "Single", 0.1f), "AddDouble v " + analyticsapitests::DoubleText(0.1)},
        {Box<float>("System", "Single", -1234567.8f), "AddDouble v " + analyticsapitests::DoubleText(-1234568.0)},
        {Box<float>("System", "Single", 1e-30f), "AddDouble v 0"},
        // Floats whose shortest form needs eight digits are rounded to seven.
        {Box<float>("System", "Single", 1.2345678f), "AddDouble v " + analyticsapitests::DoubleText(1.234568)},
        {Box<float>("System", "Single", 16777216.0f), "AddDouble v " + analyticsapitests::DoubleText(16777220.0)},
        // 1.234567e-24 keeps 28 places: 0.0000000000000000000000012346 (half to even at the cut).
        {Box<float>("System", "Single", 1.234567e-24f), "AddDouble v " + analyticsapitests::DoubleText(1.2346e-24)},
        {Box<float>("System", "Single", 1.234549e-24f), "AddDouble v " + analyticsapitests::DoubleText(1.2345e-24)},
        {BoxIn(resultEnum, int32_t(AnalyticsResult::TooManyItems)), "AddString v TooManyItems"},
        {Box<char16_t>("System", "Char", u'A'), "AddString v A"},
        {Box<int8_t>("System", "SByte", -1), "AddInt32 v -1"},
        {Box<uint8_t>("System", "Byte", 255), "AddInt32 v 255"},
        {Box<int16_t>("System", "Int16", -32768), "AddInt32 v -32768"},
        {Box<uint16_t>("System", "UInt16", 65535), "AddUInt32 v 65535"},
        {Box<int32_t>("System", "Int32", 42), "AddInt32 v 42"},
        {Box<uint32_t>("System", "UInt32", 4000000000u), "AddUInt32 v 4000000000"},
        {Box<int64_t>("System", "Int64", -5000000000ll), "AddInt64 v -5000000000"},
        {Box<uint64_t>("System", "UInt64", 18446744073709551615ull), "AddUInt64 v 18446744073709551615"},
        {Box<bool>("System", "Boolean", true), "AddBool v true"},
        {Box<double>("System", "Double", 0.1f), "AddDouble v " + analyticsapitests::DoubleText(double(0.1f))},
        {S("timed"), "AddString v timed"},
        {nullptr, std::string("AddString v ") + kNullValuePlaceholder},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.added);
        // Only the record is cleared between cases. The shared handler stays, so the later cases
        // show no "handler create".
        g_Recorder.calls.clear();
        managed::KeyedStoreObject* data = NewEventData();
        managed::DictionaryAddRef(data, S("v"), c.value);
        EXPECT_EQ(Analytics_CustomEventWithData(S("typed"), data), AnalyticsResult::Ok);
        // The first case records four lines (handler create, event create, add, send), so its
        // event starts at index 1. Later cases record three and start at 0.
        const size_t first = g_Recorder.calls.size() == 4 ? 1 : 0;  // the handler is made once
        // Stops the test when the count is off, which keeps the three indexes below inside the
        // list. It also shows that nothing is recorded after the send.
        ASSERT_EQ(g_Recorder.calls.size(), first + 3);
        EXPECT_EQ(g_Recorder.calls[first], "event create typed");
        EXPECT_EQ(g_Recorder.calls[first + 1], c.added);
        EXPECT_EQ(g_Recorder.calls[first + 2], "send event");
    }
}

TEST_F(AnalyticsApiTest, EntriesAreAddedInTheDictionaryOrder)
{
    using namespace VeltoEngine::Analytics;
    managed::KeyedStoreObject* data = NewEventData();
    managed::DictionaryAddRef(data, S("score"), Box<int32_t>("System", "Int32", 42));
    managed::DictionaryAddRef(data, S("mode"), S("timed"));
    managed::DictionaryAddRef(data, S("best"), Box<bool>("System", "Boolean", false));
    EXPECT_EQ(Analytics_CustomEventWithData(S("level_done"), data), AnalyticsResult::Ok);
    const std::vector<std::string> expected = {"handler create", "event create level_done", "AddInt32 score 42", "AddString mode timed",
                                               "AddBool best false", "send event"};
    EXPECT_EQ(g_Recorder.calls, expected);

    // A removed entry's place is taken by the next one added: the dictionary's own enumerator
    // gives that order, and so must the event.
    managed::Object* removed = S("mode");
    // The raw removal takes the address of the key, which for a reference type is the address of
    // the variable holding the reference.
    ASSERT_TRUE(managed::DictionaryRemoveRaw(data, &removed));
    managed::DictionaryAddRef(data, S("level"), Box<int32_t>("System", "Int32", 3));
    std::vector<std::string> enumerated;
    // The expected order is read through the IEnumerable interface, independently of the code
    // under test, so the test compares two walks over the same dictionary.
    managed::Method* getEnumerator = managed::ClassGetMethodFromName(managed::GetCoreClass("System.Collections", "IEnumerable"), "GetEnumerator", 0);
    managed::Class* enumeratorInterface = managed::GetCoreClass("System.Collections", "IEnumerator");
    managed::Method* moveNext = managed::ClassGetMethodFromName(enumeratorInterface, "MoveNext", 0);
    managed::Method* current = managed::ClassGetMethodFromName(enumeratorInterface, "get_Current", 0);
    Object* enumerator = managed::RuntimeInvoke(getEnumerator, data, nullptr, nullptr);
    // MoveNext answers a boxed bool, which is unboxed on each turn before it can end the loop.
    while (*static_cast<bool*>(managed::ObjectUnbox(managed::RuntimeInvoke(moveNext, enumerator, nullptr, nullptr))))
    {
        // An unboxed entry is two references side by side, the key in slot 0 and the value in slot
        // 1; only the key is needed for the order.
        auto* entry = static_cast<Object**>(managed::ObjectUnbox(managed::RuntimeInvoke(current, enumerator, nullptr, nullptr)));
        char* key = managed::StringToUtf8(static_cast<managed::String*>(entry[0]));
        enumerated.push_back(key);
        managed::FreeText(key);
    }
    // Settles the order first: "level" has taken the place "mode" left between "score" and "best".
    // If this failed, comparing the event with it would mean nothing, so the test stops.
    ASSERT_EQ(enumerated, (std::vector<std::string>{"score", "level", "best"}));
    g_Recorder.calls.clear();
    EXPECT_EQ(Analytics_CustomEventWithData(S("level_done"), data), AnalyticsResult::Ok);
    EXPECT_EQ(g_Recorder.calls, (std::vector<std::string>{"event create level_done", "AddInt32 score 42", "AddInt32 level 3", "AddBool best false", "send event"}));
}

TEST_F(AnalyticsApiTest, AReferenceValueOrAFloatNoDecimalHoldsRaisesAndSendsNothing)
{
    using namespace VeltoEngine::Analytics;
    managed::Class* intList = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"),
                                                    std::vector<managed::Class*>{managed::GetCoreClass("System", "Int32")}.data(), 1);
    managed::Object* constructed = nullptr;
    Object* list = managed::ObjectNewAndConstruct(intList, &constructed);
    ASSERT_NE(list, nullptr);
    struct Case
    {
        Object* value;
        std::string raised;
    };
    const std::string overflow = std::string("System.OverflowException: ") + kFloatOverflowMessage;
    // The largest decimal is about 7.92e28, so 8e28f is just too large, while NaN and infinity
    // have no decimal at all. An unsupported class is named in full in its message, generic
    // arguments included.
    const Case cases[] = {
        {list, "System.ArgumentException: A custom event parameter cannot hold a value of type System.Collections.Generic.List`1[System.Int32]."},
        {managed::ObjectNew(managed::GetCoreClass("System", "Object")),
         "System.ArgumentException: A custom event parameter cannot hold a value of type System.Object."},
        {Box<float>("System", "Single", std::numeric_limits<float>::quiet_NaN()), overflow},
        {Box<float>("System", "Single", -std::numeric_limits<float>::infinity()), overflow},
        {Box<float>("System", "Single", 8e28f), overflow},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.raised);
        g_Recorder.calls.clear();
        // The bad value sits between two good ones, so the record can tell apart what was added
        // before it and what would follow it.
        managed::KeyedStoreObject* data = NewEventData();
        managed::DictionaryAddRef(data, S("first"), Box<int32_t>("System", "Int32", 1));
        managed::DictionaryAddRef(data, S("bad"), c.value);
        managed::DictionaryAddRef(data, S("after"), Box<int32_t>("System", "Int32", 2));
        EXPECT_EQ(RaisedBy([&] { (void)Analytics_CustomEventWithData(S("broken"), data); }), c.raised);
        // What came before the bad value stays in the event; the event is not sent.
        ASSERT_FALSE(g_Recorder.calls.empty());
        // With the first entry's line as the last one recorded, the walk added "first", raised at
        // "bad" and did not go on to "after".
        EXPECT_EQ(g_Recorder.calls.back(), "AddInt32 first 1");
        // Looks for "send" anywhere in a line, which covers both sending by name and sending an
        // event.
        for (const std::string& call : g_Recorder.calls)
            EXPECT_EQ(call.find("send"), std::string::npos) << call;
    }
    // Just inside a decimal's range the float is taken.
    managed::KeyedStoreObject* data = NewEventData();
    // 7.9e28 still lies below the decimal limit of about 7.92e28, so this is the accepted side of
    // the boundary that 8e28f crosses.
    managed::DictionaryAddRef(data, S("big"), Box<float>("System", "Single", 7.9e28f));
    EXPECT_EQ(Analytics_CustomEventWithData(S("big"), data), AnalyticsResult::Ok);
}

TEST_F(AnalyticsApiTest, TheEnumeratorIsDisposedWhenAValueRaises)
{
    using namespace VeltoEngine::Analytics;
    managed::Class* entryClass = managed::GetCoreClass("System.Collections", "DictionaryEntry");
    // Builds a fixture collection from key and value pairs, so the test can count disposals, which
    // a real Dictionary would not show.
    const auto entries = [&](std::initializer_list<std::pair<const char*, Object*>> pairs) {
        auto* collection = static_cast<analyticsapitests::FixtureEntries*>(managed::ObjectNew(managed::ClassOf<analyticsapitests::FixtureEntries>()));
        collection->m_Entries = managed::ArrayNew(managed::GetCoreClass("System", "Object"), pairs.size());
        size_t i = 0;
        for (const auto& [key, value] : pairs)
        {
            // Two references, key first, are the form of a DictionaryEntry, so the array can be
            // boxed as one.
            Object* entry[2] = {S(key), value};
            managed::ArraySetRef(collection->m_Entries, i++, managed::ValueBox(entryClass, entry));
        }
        return collection;
    };
    CustomEventData* ok = CustomEventData_New(S("fine"));
    EXPECT_TRUE(CustomEventData_AddDictionary(ok, entries({{"a", Box<int32_t>("System", "Int32", 1)}})));
    // A walk that ends normally disposes its enumerator too. The count is not reset afterwards, so
    // the walk that raises must bring it to 2.
    EXPECT_EQ(g_Recorder.disposals, 1);
    CustomEventData* bad = CustomEventData_New(S("bad"));
    // Any raised error will do here; which error and which message belong to an unsupported value
    // is checked in the test of the raised errors.
    EXPECT_NE(RaisedBy([&] { (void)CustomEventData_AddDictionary(bad, entries({{"a", managed::ObjectNew(managed::GetCoreClass("System", "Object"))}})); }), "");
    EXPECT_EQ(g_Recorder.disposals, 2);
}

TEST_F(AnalyticsApiTest, WithoutANativeHandlerEverySendAnswersNotInitializedAndTheServiceIsAskedOnce)
{
    using namespace VeltoEngine::Analytics;
    // Must be set before the first send, because the handle is asked for once, when the shared
    // handler is made.
    g_Recorder.handlerPointer = nullptr;
    managed::KeyedStoreObject* data = NewEventData();
    managed::DictionaryAddRef(data, S("score"), Box<int32_t>("System", "Int32", 42));
    EXPECT_EQ(Analytics_CustomEvent(S("a")), AnalyticsResult::NotInitialized);
    // Data makes no difference: the missing service is noticed before an event is built, as the
    // absence of "event create" in the final list shows.
    EXPECT_EQ(Analytics_CustomEventWithData(S("b"), data), AnalyticsResult::NotInitialized);
    EXPECT_EQ(Analytics_CustomEventWithData(S("c"), nullptr), AnalyticsResult::NotInitialized);
    // A service that appears later is not asked for again.
    g_Recorder.handlerPointer = reinterpret_cast<void*>(0x4000);
    EXPECT_EQ(Analytics_CustomEvent(S("d")), AnalyticsResult::NotInitialized);
    EXPECT_EQ(Analytics_GetAnalyticsHandler(), nullptr);
    // Five calls on the API leave a single line, so the first null answer is kept and no send
    // reaches the service.
    EXPECT_EQ(g_Recorder.calls, std::vector<std::string>{"handler create"});
}

TEST_F(AnalyticsApiTest, TheManagedMembersAreReachedByName)
{
    // As a script's call would: Analytics.CustomEvent(name, dictionary) through the runtime.
    managed::Class* analytics = analyticsapitests::ConnectClass("VeltoEngine.Analytics", "Analytics");
    // CustomEvent has overloads, and the parameter count of 2 picks the one with the dictionary.
    managed::Method* withData = managed::ClassGetMethodFromName(analytics, "CustomEvent", 2);
    ASSERT_NE(withData, nullptr);
    managed::KeyedStoreObject* data = NewEventData();
    managed::DictionaryAddRef(data, S("score"), Box<int32_t>("System", "Int32", 42));
    // References are passed as they are. Value types go in by address instead, as in the session
    // call of the last test.
    void* args[] = {S("level_done"), data};
    managed::Object* exception = nullptr;
    managed::Object* result = managed::RuntimeInvoke(withData, nullptr, args, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(result, nullptr);
    // The boxed answer has the enum's own class, not Int32, which is what a script comparing it
    // with AnalyticsResult.Ok relies on.
    EXPECT_EQ(managed::ObjectGetClass(result), analyticsapitests::ConnectClass("VeltoEngine.Analytics", "AnalyticsResult"));
    EXPECT_EQ(*static_cast<int32_t*>(managed::ObjectUnbox(result)), 0);
    EXPECT_EQ(g_Recorder.calls.back(), "send event");

    // The members the engine's class table resolves exist under their names.
    EXPECT_NE(managed::ClassGetMethodFromName(analyticsapitests::ConnectClass("VeltoEngine.Analytics", "AnalyticsSessionInfo"), "CallSessionStateChanged", 4), nullptr);
    EXPECT_NE(analyticsapitests::ConnectClass("VeltoEngine.Analytics", "AnalyticsSessionState"), nullptr);
    managed::Class* remote = analyticsapitests::ConnectClass("VeltoEngine", "RemoteSettings");
    // These lookups go by name and parameter count, so renaming an entry point or changing its
    // number of parameters makes them answer null.
    EXPECT_NE(managed::ClassGetMethodFromName(remote, "RemoteSettingsUpdated", 1), nullptr);
    EXPECT_NE(managed::ClassGetMethodFromName(remote, "RemoteSettingsBeforeFetchFromServer", 0), nullptr);
    EXPECT_NE(managed::ClassGetMethodFromName(remote, "RemoteSettingsUpdateCompleted", 3), nullptr);
    EXPECT_NE(managed::ClassGetMethodFromName(analyticsapitests::ConnectClass("VeltoEngine", "RemoteConfigSettings"), "RemoteConfigSettingsUpdated", 2), nullptr);
}

TEST_F(AnalyticsApiTest, DisposeDestroysTheNativeObjectOnce)
{
    using namespace VeltoEngine::Analytics;
    VeltoAnalyticsHandler* handler = Analytics_GetAnalyticsHandler();
    ASSERT_NE(handler, nullptr);
    CustomEventData* data = CustomEventData_New(S("e"));
    CustomEventData_Dispose(data);
    // The second Dispose has to leave no trace at all: if it passed on a cleared handle, "event
    // destroy null" would appear in the list.
    CustomEventData_Dispose(data);
    VeltoAnalyticsHandler_Dispose(handler);
    VeltoAnalyticsHandler_Dispose(handler);
    // The managed object remains after Dispose and reports itself as not initialized.
    EXPECT_FALSE(VeltoAnalyticsHandler_IsInitialized(handler));
    const std::vector<std::string> expected = {"handler create", "event create e", "event destroy", "handler destroy"};
    EXPECT_EQ(g_Recorder.calls, expected);
}

TEST_F(AnalyticsApiTest, TheEngineEntryPointsRaiseTheEventsOfTheirSubscribersInOrder)
{
    using namespace VeltoEngine;
    using namespace VeltoEngine::Analytics;
    // A nested class is looked up with its outer class and a slash in front of its own name.
    managed::Class* sessionHandler = analyticsapitests::ConnectClass("VeltoEngine.Analytics", "AnalyticsSessionInfo/SessionStateChangedHandler");
    managed::Class* updatedHandler = analyticsapitests::ConnectClass("VeltoEngine", "RemoteSettings/UpdatedHandler");
    ASSERT_NE(sessionHandler, nullptr);
    ASSERT_NE(updatedHandler, nullptr);
    managed::Class* boolean = managed::GetCoreClass("System", "Boolean");
    managed::Class* int32 = managed::GetCoreClass("System", "Int32");

    // Without subscribers nothing happens.
    AnalyticsSessionInfo_CallSessionStateChanged(AnalyticsSessionState::kSessionStarted, 1, 2, true);
    RemoteSettings_RemoteSettingsUpdated(true);
    RemoteSettings_RemoteSettingsBeforeFetchFromServer();
    RemoteSettings_RemoteSettingsUpdateCompleted(true, true, 200);
    EXPECT_TRUE(g_Heard.empty());

    // The delegates are kept in variables because the same objects are handed to the remove
    // functions later on.
    managed::Delegate* session = Subscriber(sessionHandler, "OnSession", 4);
    managed::Delegate* first = Subscriber(updatedHandler, "OnUpdatedFirst", 0);
    managed::Delegate* second = Subscriber(updatedHandler, "OnUpdatedSecond", 0);
    managed::Delegate* before = Subscriber(managed::GetCoreClass("System", "Action"), "OnBeforeFetch", 0);
    // The type arguments follow the parameters of the completed notification: whether the server
    // supplied the update, whether settings changed, and the response number.
    managed::Delegate* completed = Subscriber(Inflated("Action`3", {boolean, boolean, int32}), "OnCompleted", 3);
    AnalyticsSessionInfo_add_sessionStateChanged(session);
    RemoteSettings_add_updated(first);
    RemoteSettings_add_updated(second);
    RemoteSettings_add_beforeFetchFromServer(before);
    RemoteSettings_add_completed(completed);

    // The session notification as the engine's class table sends it: by name, through the runtime.
    managed::Method* call = managed::ClassGetMethodFromName(analyticsapitests::ConnectClass("VeltoEngine.Analytics", "AnalyticsSessionInfo"),
                                                            "CallSessionStateChanged", 4);
    // The enum is passed as the int32_t it is stored in; 3 is kSessionResumed.
    int32_t state = 3;
    // Too large for 32 bits, so a narrowed session id would show up in the noted text.
    int64_t id = 1234567890123ll;
    int64_t elapsed = -5;
    bool changed = true;
    // All four parameters are value types, so each slot holds the address of a variable, in the
    // order of the entry point's parameters.
    void* args[] = {&state, &id, &elapsed, &changed};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(call, nullptr, args, &exception);
    EXPECT_EQ(exception, nullptr);
    RemoteSettings_RemoteSettingsBeforeFetchFromServer();
    RemoteSettings_RemoteSettingsUpdated(false);
    // The two flags differ on purpose: swapped arguments would be heard as "completed false true
    // 304".
    RemoteSettings_RemoteSettingsUpdateCompleted(true, false, 304);

    // One "updated" notification reaches both subscribers in the order they were added. Their
    // delegate class takes no parameters, so the flag given to RemoteSettingsUpdated does not
    // appear.
    const std::vector<std::string> expected = {"session 3 1234567890123 -5 true", "before fetch", "updated first", "updated second",
                                               "completed true false 304"};
    EXPECT_EQ(g_Heard, expected);

    // Removed subscribers hear nothing more; a wrong delegate class is refused.
    AnalyticsSessionInfo_remove_sessionStateChanged(session);
    RemoteSettings_remove_updated(first);
    RemoteSettings_remove_updated(second);
    RemoteSettings_remove_beforeFetchFromServer(before);
    RemoteSettings_remove_completed(completed);
    g_Heard.clear();
    AnalyticsSessionInfo_CallSessionStateChanged(AnalyticsSessionState::kSessionStopped, 0, 0, false);
    RemoteSettings_RemoteSettingsUpdated(true);
    EXPECT_TRUE(g_Heard.empty());
    // An Action also takes no parameters and returns nothing, yet it is refused because the
    // delegate's class must match, not just its shape. rfind with position 0 tests the start of
    // the text, so the message after the exception's name may change freely.
    EXPECT_EQ(RaisedBy([&] { RemoteSettings_add_updated(before); }).rfind("System.InvalidCastException", 0), 0u);

    // A settings object's own event, and a null object.
    auto* settings = static_cast<RemoteConfigSettings*>(managed::ObjectNew(analyticsapitests::ConnectClass("VeltoEngine", "RemoteConfigSettings")));
    // The subscription is stored in this settings object, unlike the static events above, and its
    // Action<bool> does receive the flag.
    RemoteConfigSettings_add_updated(settings, Subscriber(Inflated("Action`1", {boolean}), "OnConfigUpdated", 1));
    RemoteConfigSettings_RemoteConfigSettingsUpdated(settings, true);
    EXPECT_EQ(g_Heard, std::vector<std::string>{"config true"});
    // A null settings object is not skipped like an event without subscribers: it raises the
    // managed NullReferenceException, which the caller has to expect.
    EXPECT_EQ(RaisedBy([] { RemoteConfigSettings_RemoteConfigSettingsUpdated(nullptr, true); }).rfind("System.NullReferenceException", 0), 0u);
}
