// The analytics module's internal calls as the managed classes reach them (by full name), the
// "_velto_self" checks, a script's custom event reaching the client, the typed "prefs" store and
// the remote-settings notifications on the main thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Modules/VeltoAnalytics/RemoteSettingsStore.h"
#include "Modules/VeltoConnect/ConnectConfig.h"
#include "Modules/VeltoAnalytics/Tests/AnalyticsScriptingFixtures.h"
#include "Modules/VeltoAnalytics/Tests/AnalyticsTestSupport.h"
#include "Modules/VeltoAnalytics/VeltoAnalytics.h"
#include "Modules/VeltoAnalytics/VeltoAnalyticsManager.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingAssemblyTable.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Threads/CurrentThread.h"

namespace analyticstest
{
    namespace
    {
        // No lock guards this list. The tests join their reader threads before they look at it,
        // and a subscriber that ran on such a thread gives itself away by the " off main" suffix.
        std::vector<std::string> s_Heard;
        std::string AnalyticsThreadNote() { return CurrentThreadIsMainThread() ? "" : " off main"; }
        void AnalyticsOnUpdated() { s_Heard.push_back("updated" + AnalyticsThreadNote()); }
        void AnalyticsOnBeforeFetch() { s_Heard.push_back("before fetch" + AnalyticsThreadNote()); }
        void AnalyticsOnCompleted(bool fromServer, bool changed, int32_t code)
        {
            s_Heard.push_back(std::string("completed ") + (fromServer ? "true " : "false ") + (changed ? "true " : "false ") + std::to_string(code) +
                              AnalyticsThreadNote());
        }

        // The three handlers are plain functions without a self parameter, so the tests bind them
        // with a null delegate target. The names given here are the ones the tests look up again
        // through ClassGetMethodFromName, together with the parameter counts 0, 0 and 3.
        void DeclareAnalyticsFixtures(managed::Image* image)
        {
            auto subscribers = managed::DeclareDerivedClass(image, "AnalyticsFixtures", "Subscribers", managed::GetCoreClass("System", "Object"),
                                                            managed::kClassPublic);
            subscribers.Method<&AnalyticsOnUpdated>("OnUpdated");
            subscribers.Method<&AnalyticsOnBeforeFetch>("OnBeforeFetch");
            subscribers.Method<&AnalyticsOnCompleted>("OnCompleted");
        }
    }

    // This hands over a function and declares nothing itself. The test environment calls it before
    // managed::Startup.
    void RegisterAnalyticsScriptingFixtures() { managed::RegisterImageContents("AnalyticsTests.dll", &DeclareAnalyticsFixtures); }
    std::vector<std::string>& HeardBySubscribers() { return s_Heard; }
}

namespace
{
    using namespace VeltoEngine::Analytics;
    using managed::String;

    String* S(const char* text) { return managed::StringNew(text); }

    // A nested type is asked for with a slash between the outer and the inner name, as in
    // "RemoteSettings/UpdatedHandler".
    managed::Class* ConnectClass(const char* nameSpace, const char* name)
    {
        return managed::ClassFromName(managed::ImageFromName(VeltoEngine::kVeltoConnectModuleImageName), nameSpace, name);
    }

    // The parameter name of the ArgumentNullException the call raised; "<none>" when it raised none.
    template<class Call>
    std::string NullParameterRaisedBy(Call&& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            managed::Class* klass = managed::ObjectGetClass(exception);
            // The class name is checked before the cast below, because m_ParamName may be read
            // only from an argument exception. Another class comes back as "other: <class>", so a
            // failed comparison shows what was raised instead.
            if (std::string(managed::ClassGetName(klass)) != "ArgumentNullException")
                return std::string("other: ") + managed::ClassGetName(klass);
            String* name = static_cast<managed::ArgumentException*>(exception)->m_ParamName;
            char* text = managed::StringToUtf8(name);
            // The text is copied before FreeText releases it, and a null conversion result becomes
            // an empty string, since std::string must not be built from null.
            std::string result = text != nullptr ? text : "";
            managed::FreeText(text);
            return result;
        }
        return "<none>";
    }

    // Runs on the calling thread whatever the job side has queued so far. Tests call it from their
    // own thread, which decides the moment at which subscribers hear something; without a worker
    // it does nothing.
    void RunMainThreadCalls()
    {
        if (BackgroundWorker* worker = GetBackgroundWorker())
            worker->RunMainThreadCallbacks();
    }

    // The script assemblies the engine's class tables search: the connect module's image alone.
    ScriptingAssemblyTable* s_AnalyticsAssemblies = nullptr;
    // The services table takes a plain function pointer, which cannot carry the fixture, so the
    // fixture's table is reached through the static pointer.
    ScriptingAssemblyTable* AnalyticsAssemblyTable() { return s_AnalyticsAssemblies; }

    // The analytics manager in its slot over a recording client, the connect module's image among
    // the loaded assemblies, and the shared managed handler reset, so that each test starts before
    // its first use.
    class AnalyticsScriptingTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Kept by value, so TearDown can put back exactly what was installed before the test.
            m_PreviousScripting = GetScriptingServices();
            s_AnalyticsAssemblies = &m_Assemblies;
            m_Assemblies.assemblyNames.push_back(core::string(VeltoEngine::kVeltoConnectModuleImageName));
            m_Assemblies.assemblyTypes.push_back(0);
            m_Assemblies.LoadAssemblies();
            // Starting from a copy replaces getAssemblyTable alone and leaves the other services
            // as they were.
            ScriptingServices scripting = m_PreviousScripting;
            scripting.getAssemblyTable = &AnalyticsAssemblyTable;
            InstallScriptingServices(scripting);
            // Cleared once the new services are installed, and again in TearDown, so classes
            // looked up through one assembly table do not carry over to the other.
            ClearScriptingClassTables();
            // The link is set before the manager is created and withdrawn after it is deleted, so
            // the manager has the same link for its whole life.
            SetAnalyticsClientLinkForTests(&link);
            manager = CreateObjectOfType<VeltoAnalyticsManager>();
            ASSERT_NE(manager, nullptr);
            SetManagerInSlot(kVeltoAnalyticsManagerSlot, manager);
            // The handler sits in a static field of the managed class, and the managed runtime
            // lives as long as the test process. Without this reset a test would find the handler
            // an earlier one left there.
            managed::Field* field = managed::ClassGetFieldFromName(ConnectClass("VeltoEngine.Analytics", "Analytics"), "s_VeltoAnalyticsHandler");
            ASSERT_NE(field, nullptr);
            *static_cast<managed::Object**>(managed::FieldGetStaticAddress(field)) = nullptr;
            analyticstest::HeardBySubscribers().clear();
        }
        void TearDown() override
        {
            // Calls still queued are run first, while the manager, its store and the link exist.
            // Left in the queue, they would run in the middle of a later test.
            RunMainThreadCalls();
            managed::Field* field = managed::ClassGetFieldFromName(ConnectClass("VeltoEngine.Analytics", "Analytics"), "s_VeltoAnalyticsHandler");
            if (field != nullptr)
            {
                auto* handler = *static_cast<VeltoAnalyticsHandler**>(managed::FieldGetStaticAddress(field));
                // A handler holds a reference to the manager's native instance, so it is disposed
                // before the manager is deleted. The field is then set to null, which keeps the
                // disposed object from being found again.
                if (handler != nullptr)
                    VeltoAnalyticsHandler_Dispose(handler);
                *static_cast<managed::Object**>(managed::FieldGetStaticAddress(field)) = nullptr;
            }
            // The slot is emptied before the deletion, so a lookup through it cannot return a
            // deleted manager.
            SetManagerInSlot(kVeltoAnalyticsManagerSlot, nullptr);
            DeleteEngineObject(manager);
            SetAnalyticsClientLinkForTests(nullptr);
            ClearScriptingClassTables();
            InstallScriptingServices(m_PreviousScripting);
            // Reset last: until the previous services are back, AnalyticsAssemblyTable can still
            // be asked for the table.
            s_AnalyticsAssemblies = nullptr;
        }

        ScriptingServices m_PreviousScripting;
        ScriptingAssemblyTable m_Assemblies;
        // Members are constructed before SetUp runs and destroyed after TearDown. The test clock
        // is therefore in place before the manager exists, and the link outlives the manager that
        // uses it.
        analyticstest::AnalyticsTestClock clock;
        analyticstest::RecordingClientLink link;
        VeltoAnalyticsManager* manager = nullptr;
    };
}

TEST_F(AnalyticsScriptingTest, EveryInternalCallIsRegisteredUnderItsFullName)
{
    // The order matters, because the loop at the end picks the three destroy calls by position: 1,
    // 10 and 14. A name inserted before one of them shifts those indices.
    const char* names[] = {
        "VeltoEngine.Analytics.CustomEventData::Internal_Create",   "VeltoEngine.Analytics.CustomEventData::Internal_Destroy",
        "VeltoEngine.Analytics.CustomEventData::AddString",         "VeltoEngine.Analytics.CustomEventData::AddInt32",
        "VeltoEngine.Analytics.CustomEventData::AddUInt32",         "VeltoEngine.Analytics.CustomEventData::AddInt64",
        "VeltoEngine.Analytics.CustomEventData::AddUInt64",         "VeltoEngine.Analytics.CustomEventData::AddBool",
        "VeltoEngine.Analytics.CustomEventData::AddDouble",         "VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Create",
        "VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Destroy", "VeltoEngine.Analytics.VeltoAnalyticsHandler::Transaction",
        "VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName", "VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent",
        "VeltoEngine.RemoteConfigSettings::Internal_Destroy",
    };
    // EXPECT with the name attached lets one run report each missing registration instead of
    // stopping at the first.
    for (const char* name : names)
        EXPECT_NE(managed::LookupInternalCall(name), nullptr) << name;
    // The destroys take null quietly.
    using Destroy = void (*)(void*);
    for (const char* name : {names[1], names[10], names[14]})
        reinterpret_cast<Destroy>(const_cast<void*>(managed::LookupInternalCall(name)))(nullptr);
}

TEST_F(AnalyticsScriptingTest, AScriptsCustomEventReachesTheClientWithItsTypedParameters)
{
    GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(1, 7, 0);
    CustomEventData* data = CustomEventData_New(S("level_done"));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(CustomEventData_AddInt32(data, S("score"), 42));
    EXPECT_TRUE(CustomEventData_AddString(data, S("mode"), S("timed")));
    EXPECT_TRUE(CustomEventData_AddDouble(data, S("time"), 1.5));
    // A name can be used once whatever the type: "score" already holds the integer 42, so the bool
    // is refused and the JSON checked below still shows 42.
    EXPECT_FALSE(CustomEventData_AddBool(data, S("score"), true));
    // A null name is answered with false here, not with an exception.
    EXPECT_FALSE(CustomEventData_AddUInt64(data, nullptr, 1));
    VeltoAnalyticsHandler* handler = Analytics_GetAnalyticsHandler();
    ASSERT_TRUE(VeltoAnalyticsHandler_IsInitialized(handler));
    EXPECT_EQ(VeltoAnalyticsHandler_SendCustomEvent(handler, data), AnalyticsResult::Ok);
    EXPECT_EQ(VeltoAnalyticsHandler_SendCustomEvent(handler, nullptr), AnalyticsResult::InvalidData);
    EXPECT_EQ(VeltoAnalyticsHandler_SendCustomEventName(handler, S("quit")), AnalyticsResult::Ok);
    // The recording link turned the event into text when it was queued, so the data can be
    // disposed before the events are examined.
    CustomEventData_Dispose(data);
    const std::vector<std::string> events = link.Events();
    // Three sends were made but two events are expected: the null one was answered with
    // InvalidData and queued nothing.
    ASSERT_EQ(events.size(), 2u);
    // Matching a fragment leaves the timestamp and the other surrounding fields out of the
    // comparison. The parameters are expected in the order they were added, and the closing braces
    // show that nothing follows "time", so neither refused parameter got in.
    EXPECT_NE(events[0].find(R"("name":"level_done","custom_params":{"score":42,"mode":"timed","time":1.5}})"), std::string::npos) << events[0];
    // The brace right after the name shows that an event sent by name alone carries no
    // "custom_params" member.
    EXPECT_NE(events[1].find(R"("name":"quit"})"), std::string::npos) << events[1];
    // The handler holds one reference besides the manager's.
    EXPECT_EQ(manager->GetInstance()->GetRefCount(), 2);
}

TEST_F(AnalyticsScriptingTest, ACallOnAnObjectWithoutItsNativeHalfRaisesForSelf)
{
    using AddInt32 = bool (*)(managed::Object*, String*, int32_t);
    using SendName = int32_t (*)(managed::Object*, String*);
    using Transaction = int32_t (*)(managed::Object*, String*, double, String*, String*, String*, bool);
    // The registered functions are fetched and called directly, so a null or released self can be
    // passed just as managed code would pass it. Each cast must match the registered function's
    // real signature, which the compiler cannot check here.
    auto addInt32 = reinterpret_cast<AddInt32>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.Analytics.CustomEventData::AddInt32")));
    auto sendName = reinterpret_cast<SendName>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName")));
    auto transaction = reinterpret_cast<Transaction>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.Analytics.VeltoAnalyticsHandler::Transaction")));
    ASSERT_NE(addInt32, nullptr);
    ASSERT_NE(sendName, nullptr);
    ASSERT_NE(transaction, nullptr);
    auto* released = static_cast<CustomEventData*>(managed::ObjectNew(ConnectClass("VeltoEngine.Analytics", "CustomEventData")));
    // With m_Ptr null the managed object exists but has no native half, which is a different case
    // from a null self. Both are expected to name "_velto_self".
    released->m_Ptr = nullptr;
    auto* orphan = static_cast<VeltoAnalyticsHandler*>(managed::ObjectNew(ConnectClass("VeltoEngine.Analytics", "VeltoAnalyticsHandler")));
    orphan->m_Ptr = nullptr;
    EXPECT_EQ(NullParameterRaisedBy([&] { (void)addInt32(nullptr, S("k"), 1); }), "_velto_self");
    EXPECT_EQ(NullParameterRaisedBy([&] { (void)addInt32(released, S("k"), 1); }), "_velto_self");
    EXPECT_EQ(NullParameterRaisedBy([&] { (void)sendName(orphan, S("n")); }), "_velto_self");
    EXPECT_EQ(NullParameterRaisedBy([&] { (void)transaction(nullptr, S("p"), 1.0, S("EUR"), nullptr, nullptr, false); }), "_velto_self");
    // The self check has to come before any sending: no event may reach the link from the calls
    // that raised.
    EXPECT_TRUE(link.Events().empty());
}

TEST_F(AnalyticsScriptingTest, APrefsObjectIsKeptAsTypedValuesAndOtherMembersAreSkipped)
{
    RemoteSettingsStore* store = manager->GetRemoteSettings();
    // The test attaches nothing itself; the store is already listening to link.registry once SetUp
    // has created the manager.
    ASSERT_TRUE(store->IsAttached());
    // 3000000000 is above 2147483647 but fits an unsigned 32-bit integer, so it is kept as kInt64.
    // 18446744073709551615 is above the signed 64-bit maximum of 9223372036854775807, so it needs
    // kUInt64. Null, the object and the array ("f", "g", "h") are skipped, and of the two "a"
    // members the first one stays, which is why 1 is expected and not 2.
    link.registry.Read(R"({"prefs":{"a":1,"b":3000000000,"c":1.5,"d":true,"e":"hi","f":null,"g":{},"h":[1],"i":18446744073709551615,"a":2}})",
                       true, true, 200);
    struct Case
    {
        const char* name;
        int32_t type;
        std::string value;
    };
    const Case cases[] = {
        {"a", RemoteSettingValue::kInt32, "1"},  {"b", RemoteSettingValue::kInt64, "3000000000"},
        {"c", RemoteSettingValue::kDouble, "1.5"}, {"d", RemoteSettingValue::kBool, "true"},
        {"e", RemoteSettingValue::kString, "hi"}, {"i", RemoteSettingValue::kUInt64, "18446744073709551615"},
    };
    for (const Case& c : cases)
    {
        RemoteSettingValue value;
        ASSERT_TRUE(store->GetValue(core::string(c.name), value)) << c.name;
        EXPECT_EQ(value.type, c.type) << c.name;
        std::string text;
        switch (value.type)
        {
            // Both signed types are read from the 64-bit member i, so they share one branch.
            case RemoteSettingValue::kInt32:
            case RemoteSettingValue::kInt64: text = std::to_string(value.value.i); break;
            case RemoteSettingValue::kUInt64: text = std::to_string(value.value.u); break;
            // 1.5 has an exact binary form, so comparing with == is reliable; any other number
            // becomes "?", which matches no expected value.
            case RemoteSettingValue::kDouble: text = value.value.d == 1.5 ? "1.5" : "?"; break;
            case RemoteSettingValue::kBool: text = value.value.b ? "true" : "false"; break;
            default: text = value.text.c_str(); break;
        }
        EXPECT_EQ(text, c.value) << c.name;
    }
    // The document has ten members: three are skipped for their type and one is a repeated name,
    // which leaves a, b, c, d, e and i.
    EXPECT_EQ(store->GetValueCount(), 6u);
    EXPECT_TRUE(store->WasLastUpdatedFromServer());
    // A "prefs" that is no object keeps the values.
    link.registry.Read(R"({"prefs":[1,2]})", false, true, 200);
    EXPECT_EQ(store->GetValueCount(), 6u);
    // The second read was made with serverResponded false. That this is still true shows that the
    // flag stays with the values it describes and does not follow each read.
    EXPECT_TRUE(store->WasLastUpdatedFromServer());
}

TEST_F(AnalyticsScriptingTest, RemoteSettingsHearUpdatedBeforeCompletedOnTheMainThreadAndOnlyCompletedWhenUnchanged)
{
    using namespace VeltoEngine;
    managed::Class* fixtures = managed::ClassFromName(managed::ImageFromName("AnalyticsTests.dll"), "AnalyticsFixtures", "Subscribers");
    ASSERT_NE(fixtures, nullptr);
    managed::Class* boolean = managed::GetCoreClass("System", "Boolean");
    managed::Class* int32 = managed::GetCoreClass("System", "Int32");
    // These types close the generic Action`3 in the order of OnCompleted's parameters: from
    // server, changed, response code.
    managed::Class* completedArgs[] = {boolean, boolean, int32};
    // The delegates stay in variables because the same objects are passed to the remove calls at
    // the end.
    managed::Delegate* updated = managed::DelegateNew(ConnectClass("VeltoEngine", "RemoteSettings/UpdatedHandler"), nullptr,
                                                      managed::ClassGetMethodFromName(fixtures, "OnUpdated", 0));
    managed::Delegate* before = managed::DelegateNew(managed::GetCoreClass("System", "Action"), nullptr,
                                                     managed::ClassGetMethodFromName(fixtures, "OnBeforeFetch", 0));
    managed::Delegate* completed = managed::DelegateNew(managed::ClassInflate(managed::GetCoreClass("System", "Action`3"), completedArgs, 3),
                                                        nullptr, managed::ClassGetMethodFromName(fixtures, "OnCompleted", 3));
    RemoteSettings_add_updated(updated);
    RemoteSettings_add_beforeFetchFromServer(before);
    RemoteSettings_add_completed(completed);
    // Asserted up front, so that an updated method the class table could not resolve ends the test
    // here and not as a puzzling gap in the list below.
    ASSERT_NE(GetVeltoConnectScriptingClasses()->remoteSettings_RemoteSettingsUpdated, nullptr);

    std::vector<std::string>& heard = analyticstest::HeardBySubscribers();
    // Called on the test's own thread, which is the main thread, so the subscriber hears of it
    // without the queue having to run.
    link.registry.BeforeFetch();
    const char* document = R"({"prefs":{"greeting":"hello"}})";
    // The registry reads on the handler's job thread; the subscribers hear of it on the main thread.
    std::thread reader([&] { link.registry.Read(document, true, true, 200); });
    // After the join the read has finished and its calls are queued, so the next two checks do not
    // depend on timing.
    reader.join();
    // "updated" and "completed" must still be missing here: the job thread may queue them but not
    // deliver them.
    EXPECT_EQ(heard, std::vector<std::string>{"before fetch"});
    RunMainThreadCalls();
    // The fake registry calls key listeners before completed listeners, and the queue keeps that
    // order. The missing " off main" suffix shows that each subscriber ran on the main thread.
    EXPECT_EQ(heard, (std::vector<std::string>{"before fetch", "updated", "completed true true 200"}));

    heard.clear();
    // With changed false the fake does not deliver the key at all, although the document holds
    // "prefs", so no "updated" is queued.
    std::thread again([&] { link.registry.Read(document, true, false, 200); });
    again.join();
    RunMainThreadCalls();
    EXPECT_EQ(heard, std::vector<std::string>{"completed true false 200"});

    // The subscriptions belong to the managed class and not to the fixture; left in place they
    // would add lines to the list during later tests.
    RemoteSettings_remove_updated(updated);
    RemoteSettings_remove_beforeFetchFromServer(before);
    RemoteSettings_remove_completed(completed);
}

TEST_F(AnalyticsScriptingTest, AStoreDestroyedBeforeItsQueuedCallRunsIsNotTouched)
{
    // Declared before the store is made, since the store's destructor still calls into the
    // registry to detach.
    analyticstest::FakeConfigSource registry;
    int updates = 0;
    // UpdateCallback is a plain function pointer, so the lambda may not capture anything. It
    // reaches the local counter through this static.
    static int* s_Updates = nullptr;
    s_Updates = &updates;
    // The 1 makes this a store other than the default instance, so it does not forward to the
    // managed RemoteSettings. It is allocated with new so that it can be destroyed while its call
    // is still queued.
    auto* store = new RemoteSettingsStore(core::string("prefs"), [](RemoteSettingsStore&) { ++*s_Updates; }, 1);
    store->Attach(&registry);
    EXPECT_EQ(registry.refCount.load(), 1);
    // The read happens on the main thread, and the callback is queued all the same. Called at
    // once, it would have raised the counter to 1.
    registry.Read(R"({"prefs":{"a":1}})", true, true, 200);
    delete store;
    // Detach was not called by the test, so the destructor must have returned the reference and
    // removed the listeners.
    EXPECT_EQ(registry.refCount.load(), 0);
    EXPECT_EQ(registry.ListenerCount(), 0u);
    // The queued call runs now, finds through m_Alive that the store is gone and returns without
    // calling the callback.
    RunMainThreadCalls();
    EXPECT_EQ(updates, 0);
}

// The store over the connect client's real registry: its document dispatch reaches the store on
// the job thread and the subscribers on the main thread; the store's references come back.
TEST_F(AnalyticsScriptingTest, TheStoreListensToTheConnectClientsRegistry)
{
    EXPECT_EQ(GetConnectClientLink(), nullptr);  // no connect client in this process
    // The new registry starts with one reference, the test's own, which the Release at the end
    // gives back.
    ConnectConfigRegistry* registry = new ConnectConfigRegistry();
    {
        // The inner scope destroys the store before the final count is checked. The manager's own
        // store listens to link.registry and so hears nothing from this registry.
        RemoteSettingsStore store(core::string("prefs"), &RemoteSettingsDefaultUpdated, 0);
        store.Attach(NewRegistryConfigSource(registry));
        // One reference is the test's and the other is held through the config source given to the
        // store.
        EXPECT_EQ(registry->GetRefCount(), 2);
        managed::Class* fixtures = managed::ClassFromName(managed::ImageFromName("AnalyticsTests.dll"), "AnalyticsFixtures", "Subscribers");
        managed::Class* boolean = managed::GetCoreClass("System", "Boolean");
        managed::Class* int32 = managed::GetCoreClass("System", "Int32");
        managed::Class* completedArgs[] = {boolean, boolean, int32};
        managed::Delegate* updated = managed::DelegateNew(ConnectClass("VeltoEngine", "RemoteSettings/UpdatedHandler"), nullptr,
                                                          managed::ClassGetMethodFromName(fixtures, "OnUpdated", 0));
        managed::Delegate* completed = managed::DelegateNew(managed::ClassInflate(managed::GetCoreClass("System", "Action`3"), completedArgs, 3),
                                                            nullptr, managed::ClassGetMethodFromName(fixtures, "OnCompleted", 3));
        VeltoEngine::RemoteSettings_add_updated(updated);
        VeltoEngine::RemoteSettings_add_completed(completed);
        const core::string document(R"({"prefs":{"greeting":"hello","level":3}})");
        // This registry works out for itself whether the document changed; the fake one is told by
        // the test.
        std::thread first([&] { registry->Dispatch(document, true, document.size(), 200); });
        first.join();
        // The same text again counts as unchanged, so it queues a "completed" but no "updated".
        std::thread second([&] { registry->Dispatch(document, true, document.size(), 200); });
        second.join();
        RunMainThreadCalls();
        // Both dispatches ended before any queued call ran, yet the first "completed" still says
        // changed. Each queued call therefore has to carry its own values: reading the latest
        // state when it runs would report false twice.
        EXPECT_EQ(analyticstest::HeardBySubscribers(),
                  (std::vector<std::string>{"updated", "completed true true 200", "completed true false 200"}));
        RemoteSettingValue greeting;
        // The unchanged second dispatch did not clear the values of the first.
        ASSERT_TRUE(store.GetValue(core::string("greeting"), greeting));
        EXPECT_STREQ(greeting.text.c_str(), "hello");
        VeltoEngine::RemoteSettings_remove_updated(updated);
        VeltoEngine::RemoteSettings_remove_completed(completed);
    }
    // Back to the test's single reference: the store gave up its own when the scope ended.
    EXPECT_EQ(registry->GetRefCount(), 1);
    registry->Release();
}
