// Events: call lists and invocation order, run-time listeners, typed calls and their argument
// checks, and persistent calls bound lazily from their records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using namespace VeltoEngine::Events;
using coremoduletests::RaisedBy;
using coremoduletests::Text;

namespace event_tests
{
    // Each listener appends one entry when it runs, so the log shows both which listeners ran and
    // in what order.
    std::vector<std::string> g_Log;
    VeltoEvent* g_Event = nullptr;  // the event a listener acts on while it runs
    // The delegate that Reenter, AddDuring or RemoveDuring uses up once. When it is null, those
    // listeners only log.
    managed::Delegate* g_Extra = nullptr;

    // Instance listeners are free functions whose first parameter is the managed target.
    void Ping(VeltoEngine::Object*) { g_Log.push_back("Ping"); }
    void Pong(VeltoEngine::Object*) { g_Log.push_back("Pong"); }
    // Declared as a private method of the base class, to prove that persistent calls find such
    // methods too.
    void Hidden(VeltoEngine::Object*) { g_Log.push_back("Hidden"); }
    void StaticPing() { g_Log.push_back("Static"); }
    // Logs before raising, so the log shows that the listener was reached.
    void Throw(VeltoEngine::Object*)
    {
        g_Log.push_back("Throw");
        managed::RaiseByName("System", "InvalidOperationException", "listener failed");
    }
    // Returns a value, which makes it unfit for a void delegate; the tests use it to force binding
    // errors.
    int32_t Answer(VeltoEngine::Object*) { return 42; }
    void TakeInt(VeltoEngine::Object*, int32_t value) { g_Log.push_back("Int " + std::to_string(value)); }
    void TakeFloat(VeltoEngine::Object*, float value) { g_Log.push_back("Float " + std::to_string(value)); }
    void TakeObject(VeltoEngine::Object*, managed::Object* value) { g_Log.push_back(value ? "Object" : "Object null"); }
    void TakeBool(VeltoEngine::Object*, bool value) { g_Log.push_back(value ? "Bool true" : "Bool false"); }
    void TakeString(VeltoEngine::Object*, managed::String* value) { g_Log.push_back(value ? "String " + Text(value) : "String null"); }
    void TakeTransform(VeltoEngine::Object*, Transform* value) { g_Log.push_back(value ? "Transform" : "Transform null"); }
    void TakeEngineObject(VeltoEngine::Object*, VeltoEngine::Object* value) { g_Log.push_back(value ? "EngineObject" : "EngineObject null"); }
    void KeepArray(managed::Object*, managed::Array*) {}
    // The (string, int) method on the base class that a pair event must find behind the looser
    // overload on Listener.
    void TakePair(VeltoEngine::Object*, managed::String* text, int32_t value)
    {
        g_Log.push_back("Pair " + (text ? Text(text) : std::string("null")) + " " + std::to_string(value));
    }
    void TakePairLoosely(VeltoEngine::Object*, managed::Object*, float) { g_Log.push_back("PairLoosely"); }
    void TakeThree(VeltoEngine::Object*, managed::String* a, managed::String* b, managed::Object* c)
    {
        g_Log.push_back("Three " + Text(a) + " " + Text(b) + (c ? " object" : " null"));
    }
    void TakeFour(VeltoEngine::Object*, managed::String* a, managed::String* b, managed::String* c, managed::String* d)
    {
        g_Log.push_back("Four " + Text(a) + Text(b) + Text(c) + Text(d));
    }
    // Adds a listener and raises the event again from inside the outer invocation (once).
    void Reenter(VeltoEngine::Object*)
    {
        g_Log.push_back("Reenter");
        if (g_Extra == nullptr)
            return;
        // g_Extra is cleared before the event is raised again. The inner invocation runs this same
        // listener, and with g_Extra still set it would add and raise without end.
        managed::Delegate* extra = g_Extra;
        g_Extra = nullptr;
        VeltoEvent_AddListener(g_Event, extra);
        VeltoEvent_Invoke(g_Event);
    }
    // Adds g_Extra to the running event the first time it is called and only logs after that.
    void AddDuring(VeltoEngine::Object*)
    {
        g_Log.push_back("AddDuring");
        if (g_Extra != nullptr)
            VeltoEvent_AddListener(g_Event, g_Extra), g_Extra = nullptr;
    }
    // Removes g_Extra from the running event the first time it is called and only logs after that.
    void RemoveDuring(VeltoEngine::Object*)
    {
        g_Log.push_back("RemoveDuring");
        if (g_Extra != nullptr)
            VeltoEvent_RemoveListener(g_Event, g_Extra), g_Extra = nullptr;
    }

    // A listener that is not an engine object and so has no native pointer that could mark it as
    // destroyed.
    class PlainTarget : public managed::Object
    {
    };
    void PlainPing(PlainTarget*) { g_Log.push_back("Ping"); }

    // Declares the listener classes and the closed event types. Some methods are declared on the
    // base and some on the derived class on purpose, because several tests depend on which class a
    // lookup reaches first.
    void DeclareFixtures(managed::Image* image)
    {
        using namespace managed;
        const uint32_t kPrivate = kMethodPrivate;
        auto base = DeclareDerivedClass(image, "EventFixtures", "BaseListener", ClassOf<MonoBehaviour>());
        base.InstanceMethod<&Hidden>("Hidden", kPrivate);
        // Shares its name with Listener's Take(object). A float request has to go past the derived
        // overload to reach this one.
        base.InstanceMethod<&TakeFloat>("Take");
        base.InstanceMethod<&TakePair>("TakePair");
        auto listener = DeclareDerivedClass(image, "EventFixtures", "Listener", base.Get());
        listener.InstanceMethod<&Ping>("Ping");
        listener.InstanceMethod<&Pong>("Pong", kPrivate);
        listener.Method<&StaticPing>("StaticPing");
        listener.InstanceMethod<&Throw>("Throw");
        listener.InstanceMethod<&Answer>("Answer");
        listener.InstanceMethod<&TakeInt>("TakeInt");
        listener.InstanceMethod<&TakeObject>("Take");  // the overload a float request must pass over
        listener.InstanceMethod<&TakeBool>("TakeBool");
        listener.InstanceMethod<&TakeString>("TakeString");
        // States the managed parameter class explicitly, since the binding of object records
        // matches on that class.
        listener.InstanceMethod<&TakeTransform>("TakeTransform").Param(0, ClassOf<Transform>());
        listener.InstanceMethod<&TakeEngineObject>("TakeEngineObject").Param(0, ClassOf<VeltoEngine::Object>());
        listener.InstanceMethod<&TakeFloat>("TakeFloat");
        listener.InstanceMethod<&TakePairLoosely>("TakePair");  // the overload a (string, int) request must pass over
        listener.InstanceMethod<&TakeThree>("TakeThree");
        listener.InstanceMethod<&TakeFour>("TakeFour");
        listener.InstanceMethod<&Reenter>("Reenter");
        listener.InstanceMethod<&AddDuring>("AddDuring");
        listener.InstanceMethod<&RemoveDuring>("RemoveDuring");
        // A Behaviour that is not a Transform, used as an argument of the wrong class.
        DeclareDerivedClass(image, "EventFixtures", "Lens", ClassOf<Behaviour>());
        auto plain = DeclareClass<PlainTarget>(image, "EventFixtures", "PlainTarget");
        plain.InstanceMethod<&PlainPing>("Ping");
        Class* int32 = GetCoreClass("System", "Int32");
        Class* single = GetCoreClass("System", "Single");
        // The generic event definition is closed over its argument and then subclassed, so the
        // tests can create the typed event by a plain name.
        DeclareDerivedClass(image, "EventFixtures", "IntEvent", ClassInflate(VeltoEvent1Definition(), &int32, 1));
        DeclareDerivedClass(image, "EventFixtures", "FloatEvent", ClassInflate(VeltoEvent1Definition(), &single, 1));
        Class* string = GetCoreClass("System", "String");
        Class* const pair[] = {string, int32};
        DeclareDerivedClass(image, "EventFixtures", "PairEvent", ClassInflate(VeltoEventDefinition(2), pair, 2));
        Class* const three[] = {string, string, GetCoreClass("System", "Object")};
        DeclareDerivedClass(image, "EventFixtures", "ThreeEvent", ClassInflate(VeltoEventDefinition(3), three, 3));
        Class* const four[] = {string, string, string, string};
        DeclareDerivedClass(image, "EventFixtures", "FourEvent", ClassInflate(VeltoEventDefinition(4), four, 4));
    }

    // Only its address matters: a handle pointing here counts as alive, and a test destroys it by
    // setting the pointer to null.
    int g_NativeStandIn = 0;

    class EventTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            static bool s_Declared = false;
            if (!s_Declared)
            {
                s_Declared = true;
                managed::RegisterImageContents("EventFixtures.dll", &DeclareFixtures);
            }
            // The globals outlive a test, so each test begins with an empty log and no pending
            // event or delegate.
            g_Log.clear();
            g_Event = nullptr;
            g_Extra = nullptr;
        }
        static managed::Class* Fixture(const char* name) { return managed::ClassFromName(managed::ImageFromName("EventFixtures.dll"), "EventFixtures", name); }
        // Creates a managed object that counts as alive because its native pointer is set.
        static VeltoEngine::Object* NewEngineObject(const char* name = "Listener")
        {
            auto* object = static_cast<VeltoEngine::Object*>(managed::ObjectNew(Fixture(name)));
            object->m_CachedPtr = &g_NativeStandIn;
            return object;
        }
        // Walks from the object's own class up through its parents and returns the first method
        // with this name and parameter count. For "Take" with one parameter that is Listener's
        // object overload, not the float one on the base. Returns null if no class in the chain
        // has it.
        static managed::Method* MethodOf(managed::Object* target, const char* name, int count = 0)
        {
            for (managed::Class* klass = managed::ObjectGetClass(target); klass; klass = managed::ClassGetParent(klass))
                if (managed::Method* method = managed::ClassGetMethodFromName(klass, name, count))
                    return method;
            return nullptr;
        }
        // Makes a new delegate at each call. Two calls with the same target and name give
        // different delegate objects for the same pair, which the removal tests rely on.
        static managed::Delegate* Action(managed::Object* target, const char* name)
        {
            return managed::DelegateNew(VeltoActionClass(), target, MethodOf(target, name));
        }
        // The one-argument form: the delegate type is closed over the given class, and the method
        // must take one parameter.
        static managed::Delegate* Action1(managed::Class* argument, managed::Object* target, const char* name)
        {
            return managed::DelegateNew(managed::ClassInflate(VeltoAction1Definition(), &argument, 1), target, MethodOf(target, name, 1));
        }
        static VeltoEvent* NewEvent()
        {
            managed::Object* exception = nullptr;
            // The constructor has to run, because the helpers below reach into the event's stored
            // listeners without checking for null.
            auto* event = static_cast<VeltoEvent*>(managed::ObjectNewAndConstruct(VeltoEventClass(), &exception));
            EXPECT_EQ(nullptr, exception);
            return event;
        }
        static VeltoEvent1* NewTypedEvent(const char* name)
        {
            managed::Object* exception = nullptr;
            auto* event = static_cast<VeltoEvent1*>(managed::ObjectNewAndConstruct(Fixture(name), &exception));
            EXPECT_EQ(nullptr, exception);
            return event;
        }
        static VeltoEventN* NewMultiEvent(const char* name)
        {
            managed::Object* exception = nullptr;
            auto* event = static_cast<VeltoEventN*>(managed::ObjectNewAndConstruct(Fixture(name), &exception));
            EXPECT_EQ(nullptr, exception);
            return event;
        }
        // Builds the object array that the calls' array form takes; a null element stays null.
        static managed::Array* Arguments(std::initializer_list<managed::Object*> elements)
        {
            managed::Array* array = managed::ArrayNew(managed::GetCoreClass("System", "Object"), elements.size());
            size_t index = 0;
            for (managed::Object* element : elements)
                managed::ArraySetRef(array, index++, element);
            return array;
        }
        // Adds a persistent record as if it had been loaded with the event. It does not mark the
        // event as changed: a fresh event binds at its first Invoke, but after an Invoke the
        // caller has to run VeltoEventBase_OnAfterDeserialize before new records count.
        // m_ListenerState keeps the value from the constructor, and most tests rely on that value
        // letting the record bind.
        static PersistentCall* AddRecord(VeltoEventBase* event, VeltoEngine::Object* target, const char* method, PersistentCallMode mode)
        {
            managed::Object* exception = nullptr;
            auto* record = static_cast<PersistentCall*>(managed::ObjectNewAndConstruct(PersistentCallClass(), &exception));
            EXPECT_EQ(nullptr, exception);
            record->m_TargetObject = target;
            record->m_MethodName = method ? managed::StringNew(method) : nullptr;
            record->m_Mode = int32_t(mode);
            // The list takes the address of the element, which for a reference type is the address
            // of the reference.
            managed::ListAddRaw(event->m_StoredListeners->m_ListenerRecords, &record);
            return record;
        }
        // Joins the entries with ", " and empties the log, so each check sees only what ran since
        // the previous one.
        static std::string Log()
        {
            std::string text;
            for (const std::string& entry : g_Log)
                text += (text.empty() ? "" : ", ") + entry;
            g_Log.clear();
            return text;
        }
        static managed::Class* Int32() { return managed::GetCoreClass("System", "Int32"); }
        static managed::Class* Single() { return managed::GetCoreClass("System", "Single"); }
    };
}
using namespace event_tests;

// Follows one event through binding, repeated Invokes, removal and a destroyed target. The runtime
// listeners are added before the records here, so the expected order cannot come from the order of
// adding.
TEST_F(EventTest, PersistentCallsRunFirstThenRuntimeListenersInOrderAdded)
{
    VeltoEvent* event = NewEvent();
    // This Invoke also settles the empty event, so the records added later need the explicit
    // reload below to be noticed.
    VeltoEvent_Invoke(event);  // nothing bound, nothing called
    EXPECT_EQ("", Log());
    EXPECT_EQ(0, event->m_Calls->m_PersistentCalls->m_Size);

    VeltoEngine::Object* target = NewEngineObject();
    VeltoEvent_AddListener(event, Action(target, "Ping"));
    // A static listener is added with a null target.
    VeltoEvent_AddListener(event, managed::DelegateNew(VeltoActionClass(), nullptr, MethodOf(target, "StaticPing")));
    AddRecord(event, target, "Pong", PersistentCallMode::NoArgument);
    // The event has no arguments, so a record in EventArguments mode binds a method without
    // parameters.
    AddRecord(event, target, "Hidden", PersistentCallMode::EventArguments);
    // Marks the persistent calls as out of date; the runtime listeners added above are kept.
    VeltoEventBase_OnAfterDeserialize(event);
    EXPECT_EQ(0, event->m_Calls->m_PersistentCalls->m_Size);  // binding waits for the first Invoke
    VeltoEvent_Invoke(event);
    EXPECT_EQ("Pong, Hidden, Ping, Static", Log());
    VeltoEvent_Invoke(event);  // bound once: no duplicates
    EXPECT_EQ("Pong, Hidden, Ping, Static", Log());

    // Drops the runtime listeners only; the persistent calls stay bound and keep running.
    VeltoEventBase_RemoveAllListeners(event);
    VeltoEvent_Invoke(event);
    EXPECT_EQ("Pong, Hidden", Log());

    // A destroyed target is skipped, the persistent call stays bound; a plain object always runs.
    auto* plain = managed::ObjectNew(Fixture("PlainTarget"));
    VeltoEvent_AddListener(event, Action(plain, "Ping"));
    // Every listener except the plain one shares this target, so destroying it silences them all
    // at once.
    target->m_CachedPtr = nullptr;
    VeltoEvent_Invoke(event);
    EXPECT_EQ("Ping", Log());
    // Skipping is decided at each call, so both bound calls are still in the list.
    EXPECT_EQ(2, event->m_Calls->m_PersistentCalls->m_Size);
}

// An Invoke works on a list of calls prepared when it begins. Adding or removing changes the
// event's own lists, and the prepared list is refilled at the next Invoke, even when that Invoke
// is nested in a running one.
TEST_F(EventTest, ListenersChangedDuringInvokeFollowTheSnapshotRule)
{
    VeltoEngine::Object* target = NewEngineObject();
    g_Event = NewEvent();
    // Added during an Invoke: runs from the next one.
    g_Extra = Action(target, "Pong");
    VeltoEvent_AddListener(g_Event, Action(target, "AddDuring"));
    VeltoEvent_Invoke(g_Event);
    EXPECT_EQ("AddDuring", Log());
    VeltoEvent_Invoke(g_Event);
    // g_Extra was used up in the first pass, so AddDuring only logs here and Pong is present once.
    EXPECT_EQ("AddDuring, Pong", Log());

    // Removed during an Invoke while standing behind the current position: still runs this time.
    g_Event = NewEvent();
    VeltoEvent_AddListener(g_Event, Action(target, "RemoveDuring"));
    VeltoEvent_AddListener(g_Event, Action(target, "Ping"));
    // A second delegate for the same target and method. That it removes the first shows that
    // listeners are matched by that pair, not by delegate identity.
    g_Extra = Action(target, "Ping");
    VeltoEvent_Invoke(g_Event);
    EXPECT_EQ("RemoveDuring, Ping", Log());
    VeltoEvent_Invoke(g_Event);
    EXPECT_EQ("RemoveDuring", Log());

    // Changed and raised again from inside: the outer pass goes on at its index over the refilled list.
    g_Event = NewEvent();
    VeltoEvent_AddListener(g_Event, Action(target, "Reenter"));
    VeltoEvent_AddListener(g_Event, Action(target, "Ping"));
    g_Extra = Action(target, "Pong");
    VeltoEvent_Invoke(g_Event);
    // The outer pass logs Reenter at index 0. The nested Invoke refills the list to Reenter, Ping,
    // Pong and logs all three. The outer pass then goes on at index 1 of the refilled list and
    // logs Ping, Pong.
    EXPECT_EQ("Reenter, Reenter, Ping, Pong, Ping, Pong", Log());

    // The same pair added twice is removed twice.
    g_Event = NewEvent();
    VeltoEvent_AddListener(g_Event, Action(target, "Ping"));
    VeltoEvent_AddListener(g_Event, Action(target, "Pong"));
    VeltoEvent_AddListener(g_Event, Action(target, "Ping"));
    // One removal takes out both Ping entries, the first and the last, and leaves the one between
    // them.
    VeltoEvent_RemoveListener(g_Event, Action(target, "Ping"));
    VeltoEvent_Invoke(g_Event);
    EXPECT_EQ("Pong", Log());
}

TEST_F(EventTest, ListenerFailuresReachTheCallerAndLeaveTheListsAlone)
{
    VeltoEngine::Object* target = NewEngineObject();
    VeltoEvent* event = NewEvent();
    VeltoEvent_AddListener(event, Action(target, "Ping"));
    VeltoEvent_AddListener(event, Action(target, "Throw"));
    VeltoEvent_AddListener(event, Action(target, "Pong"));
    // The exception passes through Invoke unchanged and ends the pass, so Pong, which stands after
    // Throw, does not run.
    EXPECT_EQ("System.InvalidOperationException: listener failed", RaisedBy([&] { VeltoEvent_Invoke(event); }));
    EXPECT_EQ("Ping, Throw", Log());
    EXPECT_EQ(3, event->m_Calls->m_RuntimeCalls->m_Size);
    // The prepared list is still current after the failure, and the next Invoke need not rebuild
    // it.
    EXPECT_FALSE(event->m_Calls->m_NeedsUpdate);

    // A null listener is accepted and fails at its place in every Invoke.
    VeltoEvent* nulls = NewEvent();
    VeltoEvent_AddListener(nulls, Action(target, "Ping"));
    // Adding null does not raise; the failure comes when an Invoke reaches its position, after
    // Ping and before Pong.
    VeltoEvent_AddListener(nulls, nullptr);
    VeltoEvent_AddListener(nulls, Action(target, "Pong"));
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // rfind with start position 0 tests for a prefix: it returns 0 only when the text begins
        // with the class name.
        EXPECT_EQ(0u, RaisedBy([&] { VeltoEvent_Invoke(nulls); }).rfind("System.NullReferenceException", 0));
        EXPECT_EQ("Ping", Log());
    }

    // The target is checked before the method.
    managed::Object* exception = nullptr;
    // Both arguments are null, so the parameter named by the exception tells which one is checked
    // first.
    EXPECT_EQ(0u, RaisedBy([&] { NewInvokableCall(nullptr, nullptr); }).rfind("System.ArgumentNullException", 0));
    managed::Object* caught = nullptr;
    // RaisedBy returns only text, so the exception is caught here to read its parameter name.
    try
    {
        NewInvokableCall(nullptr, nullptr);
    }
    catch (const managed::Raised& raised)
    {
        caught = raised.GetException();
    }
    ASSERT_NE(nullptr, caught);
    managed::Method* paramName = managed::ClassGetMethodFromName(managed::ObjectGetClass(caught), "get_ParamName", 0);
    ASSERT_NE(nullptr, paramName);
    EXPECT_EQ("target", Text(static_cast<managed::String*>(managed::RuntimeInvoke(paramName, caught, nullptr, &exception))));
    // A method the parameterless delegate cannot take.
    EXPECT_EQ(0u, RaisedBy([&] { NewInvokableCall(target, MethodOf(target, "Answer")); }).rfind("System.ArgumentException", 0));
}

// The array form of a call checks in a fixed order: first the element count, then the element's
// type, then whether the target is alive. Only after that is the value converted and the listener
// run.
TEST_F(EventTest, TypedCallsCheckTheirArgumentArrays)
{
    VeltoEngine::Object* target = NewEngineObject();
    managed::Class* object = managed::GetCoreClass("System", "Object");
    InvokableCall1* ints = NewInvokableCall1(Int32(), target, MethodOf(target, "TakeInt", 1));
    managed::Array* two = managed::ArrayNew(object, 2);
    // Two elements for a one-argument call fail on the count; the elements, both null, are not the
    // reason.
    EXPECT_EQ(0u, RaisedBy([&] { ints->Invoke(two); }).rfind("System.ArgumentException", 0));
    managed::Array* one = managed::ArrayNew(object, 1);
    managed::ArraySetRef(one, 0, managed::StringNew("seven"));
    // The message has to name both the type it was given and the type it wanted.
    const std::string wrongType = RaisedBy([&] { ints->Invoke(one); });
    EXPECT_EQ(0u, wrongType.rfind("System.ArgumentException", 0));
    EXPECT_NE(std::string::npos, wrongType.find("System.String"));
    EXPECT_NE(std::string::npos, wrongType.find("System.Int32"));
    // Null passes the type check but cannot be unboxed to an int, so the failure is a different
    // exception from the one for a wrong type.
    managed::ArraySetRef(one, 0, nullptr);
    EXPECT_EQ(0u, RaisedBy([&] { ints->Invoke(one); }).rfind("System.NullReferenceException", 0));
    int32_t seven = 7;
    managed::ArraySetRef(one, 0, managed::ValueBox(Int32(), &seven));
    ints->Invoke(one);
    EXPECT_EQ("Int 7", Log());
    // A destroyed target: the checks still run, the listener does not.
    target->m_CachedPtr = nullptr;
    // A wrong count raises even though the listener could not have run.
    EXPECT_EQ(0u, RaisedBy([&] { ints->Invoke(two); }).rfind("System.ArgumentException", 0));
    managed::ArraySetRef(one, 0, nullptr);
    // The same null element that raised above is now harmless, because the conversion to int is
    // not reached for a destroyed target.
    ints->Invoke(one);
    EXPECT_EQ("", Log());

    target->m_CachedPtr = &g_NativeStandIn;
    managed::Class* string = managed::GetCoreClass("System", "String");
    InvokableCall1* strings = NewInvokableCall1(string, target, MethodOf(target, "TakeString", 1));
    // The array still holds null. For a string parameter that is a valid value, and the listener
    // receives it.
    strings->Invoke(one);
    EXPECT_EQ("String null", Log());
}

// Mixes records that carry a fixed value with one that passes on the event's argument. The fixed
// values 2.5 and 9 must arrive whatever the event is raised with.
TEST_F(EventTest, TypedEventsPassTheirArgumentOrTheRecordsFixedValue)
{
    VeltoEngine::Object* target = NewEngineObject();
    VeltoEvent1* floats = NewTypedEvent("FloatEvent");
    PersistentCall* fixedFloat = AddRecord(floats, target, "TakeFloat", PersistentCallMode::FloatArgument);
    fixedFloat->m_Arguments->m_FloatArgument = 2.5f;
    // An int record on a float event: the mode decides the parameter type that is looked up, not
    // the event's own type.
    PersistentCall* fixedInt = AddRecord(floats, target, "TakeInt", PersistentCallMode::IntArgument);
    fixedInt->m_Arguments->m_IntArgument = 9;
    AddRecord(floats, target, "TakeFloat", PersistentCallMode::EventArguments);
    VeltoEvent1_AddListener(floats, Action1(Single(), target, "TakeFloat"));
    // The first two calls use their stored values; the EventArguments record and the runtime
    // listener receive the 1.0.
    VeltoEvent1_InvokeWith(floats, 1.0f);
    EXPECT_EQ("Float 2.500000, Int 9, Float 1.000000, Float 1.000000", Log());
    // The fixed-int call received the raised float through the kept array, boxed.
    ASSERT_NE(nullptr, floats->m_InvokeArray);
    // Kept to show that later Invokes reuse this array and do not create another.
    managed::Array* kept = floats->m_InvokeArray;
    VeltoEvent1_InvokeWith(floats, 3.0f);
    EXPECT_EQ(kept, floats->m_InvokeArray);
    // The array is the same but its element is new: it holds the 3.0 of the latest Invoke.
    EXPECT_EQ(3.0f, *static_cast<float*>(managed::ObjectUnbox(managed::ArrayGetRef(kept, 0))));
    // Discards the entries of the second Invoke.
    Log();

    // Removing a listener never added removes nothing but marks the snapshot stale.
    VeltoEvent1_RemoveListener(floats, Action1(Single(), target, "Take"));
    EXPECT_TRUE(floats->m_Calls->m_NeedsUpdate);
    EXPECT_EQ(1, floats->m_Calls->m_RuntimeCalls->m_Size);

    // A no-argument record on an int event runs without an array.
    VeltoEvent1* ints = NewTypedEvent("IntEvent");
    AddRecord(ints, target, "Ping", PersistentCallMode::NoArgument);
    VeltoEvent1_InvokeWith(ints, int32_t(5));
    EXPECT_EQ("Ping", Log());
    // The array is created when a call needs it, and a call without arguments does not.
    EXPECT_EQ(nullptr, ints->m_InvokeArray);
}

// Each row puts a single record on a new event and raises it with 1. A record that cannot be bound
// is passed over silently: nothing is logged, no call is stored and nothing raises.
TEST_F(EventTest, RecordsBindByModeStateAndMethodLookup)
{
    VeltoEngine::Object* target = NewEngineObject();
    VeltoEvent1* ints = NewTypedEvent("IntEvent");
    struct Case
    {
        const char* method;
        PersistentCallMode mode;
        // In the rows below, 0 keeps the record from binding, while 1 and 2 both let it bind.
        int32_t state;
        const char* expect;  // what the call logs; null: not bound
    };
    // The rows that must not bind each fail for their own reason: a static method where an
    // instance method is needed, state 0, a mode value outside the known ones, a method that does
    // not exist, and an empty method name.
    const Case cases[] = {
        {"TakeInt", PersistentCallMode::EventArguments, 2, "Int 1"},
        {"Ping", PersistentCallMode::NoArgument, 1, "Ping"},
        {"TakeInt", PersistentCallMode::IntArgument, 2, "Int 9"},
        {"Take", PersistentCallMode::FloatArgument, 2, "Float 0.500000"},  // the base's float method, not Take(object)
        {"TakeString", PersistentCallMode::StringArgument, 2, "String text"},
        {"TakeBool", PersistentCallMode::BoolArgument, 2, "Bool true"},
        {"Hidden", PersistentCallMode::NoArgument, 2, "Hidden"},  // a base class's private method
        {"StaticPing", PersistentCallMode::NoArgument, 2, nullptr},
        {"Ping", PersistentCallMode::NoArgument, 0, nullptr},
        {"Ping", PersistentCallMode(7), 2, nullptr},
        {"Missing", PersistentCallMode::NoArgument, 2, nullptr},
        {"", PersistentCallMode::NoArgument, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        VeltoEvent1* event = NewTypedEvent("IntEvent");
        PersistentCall* record = AddRecord(event, target, c.method, c.mode);
        record->m_ListenerState = c.state;
        // All four fixed values are set for every row, so the logged value shows that the mode
        // picked the right one.
        record->m_Arguments->m_IntArgument = 9;
        record->m_Arguments->m_FloatArgument = 0.5f;
        record->m_Arguments->m_StringArgument = managed::StringNew("text");
        record->m_Arguments->m_BoolArgument = true;
        VeltoEvent1_InvokeWith(event, int32_t(1));
        EXPECT_EQ(c.expect ? c.expect : "", Log());
        // The log alone could not tell an unbound record from a bound call that was skipped; the
        // list size can.
        EXPECT_EQ(c.expect ? 1 : 0, event->m_Calls->m_PersistentCalls->m_Size);
    }

    // A target destroyed before the first Invoke: skipped without error.
    VeltoEngine::Object* gone = NewEngineObject();
    AddRecord(ints, gone, "Ping", PersistentCallMode::NoArgument);
    AddRecord(ints, target, "Pong", PersistentCallMode::NoArgument);
    // The record is already stored but not yet bound, so it is the binding step that has to cope
    // with the dead target.
    gone->m_CachedPtr = nullptr;
    VeltoEvent1_InvokeWith(ints, int32_t(1));
    EXPECT_EQ("Pong", Log());
}

// An object record stores the class of its argument as text. That class selects the method
// overload and is also the class the argument must have; an argument of another class is replaced
// by null, and the call still runs.
TEST_F(EventTest, ObjectRecordsResolveTheirStoredTypeName)
{
    VeltoEngine::Object* target = NewEngineObject();
    auto* transform = static_cast<VeltoEngine::Object*>(managed::ObjectNew(managed::ClassOf<Transform>()));
    transform->m_CachedPtr = &g_NativeStandIn;
    // Alive and an engine object, but not a Transform.
    VeltoEngine::Object* lens = NewEngineObject("Lens");
    struct Case
    {
        const char* method;
        const char* typeName;
        VeltoEngine::Object* argument;
        const char* expect;
    };
    // A type name that cannot be resolved, or an empty one, falls back to the engine's base object
    // class. Those rows therefore name TakeEngineObject, whose parameter is that class;
    // TakeTransform would not match.
    const Case cases[] = {
        {"TakeTransform", "VeltoEngine.Transform, VeltoEngine", transform, "Transform"},
        {"TakeTransform", "VeltoEngine.Transform, VeltoEngine", lens, "Transform null"},  // not a transform: null
        {"TakeTransform", "VeltoEngine.Transform", transform, "Transform"},               // no assembly: the core module
        {"TakeTransform", "VeltoEngine.Transform, VeltoEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null", transform,
         "Transform"},
        {"TakeEngineObject", "Gone.Type, Gone", lens, "EngineObject"},  // falls back to VeltoEngine.Object
        {"TakeEngineObject", "", lens, "EngineObject"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + c.typeName);
        VeltoEvent* event = NewEvent();
        PersistentCall* record = AddRecord(event, target, c.method, PersistentCallMode::ObjectArgument);
        record->m_Arguments->m_ObjectArgumentAssemblyTypeName = managed::StringNew(c.typeName);
        record->m_Arguments->m_ObjectArgument = c.argument;
        VeltoEvent_Invoke(event);
        EXPECT_EQ(c.expect, Log());
    }

    // The load trims the assembly display name and folds the module into the engine assembly.
    ArgumentCache* cache = AddRecord(NewEvent(), target, "x", PersistentCallMode::ObjectArgument)->m_Arguments;
    // The first row loses its version, culture and key parts and has the module name shortened.
    // The second has two of those parts in another order, so the cut must fall at the earliest
    // one. The third has nothing to trim and stays as it is.
    const std::pair<const char*, const char*> trims[] = {
        {"VeltoEngine.Transform, VeltoEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null", "VeltoEngine.Transform, VeltoEngine"},
        {"Game.Thing, Game, PublicKeyToken=null, Culture=neutral", "Game.Thing, Game"},
        {"Game.Thing, Game", "Game.Thing, Game"},
    };
    for (const auto& [stored, trimmed] : trims)
    {
        cache->m_ObjectArgumentAssemblyTypeName = managed::StringNew(stored);
        ArgumentCache_TrimTypeName(cache);
        EXPECT_EQ(trimmed, Text(cache->m_ObjectArgumentAssemblyTypeName));
    }
    // The short assembly name written by the trim must still lead to the class in the core module,
    // or trimmed records could not bind.
    EXPECT_EQ(managed::ClassOf<Transform>(), managed::ClassFromAssemblyQualifiedName("VeltoEngine.Transform, VeltoEngine"));
    EXPECT_EQ(nullptr, managed::ClassFromAssemblyQualifiedName("VeltoEngine.Transform, Nowhere"));
    // An unknown assembly or a missing class name gives null and does not raise; the fallback
    // above builds on that.
    EXPECT_EQ(nullptr, managed::ClassFromAssemblyQualifiedName(", VeltoEngine"));
}

// Binding goes record by record, so Ping is already stored when Answer raises. The event has to
// stay dirty, and the next attempt has to start from an empty list.
TEST_F(EventTest, ABindingErrorLeavesTheEventDirtyAndRebindsWithoutDuplicates)
{
    VeltoEngine::Object* target = NewEngineObject();
    VeltoEvent* event = NewEvent();
    AddRecord(event, target, "Ping", PersistentCallMode::NoArgument);
    PersistentCall* failing = AddRecord(event, target, "Answer", PersistentCallMode::NoArgument);  // returns a value
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ(0u, RaisedBy([&] { VeltoEvent_Invoke(event); }).rfind("System.ArgumentException", 0));
        EXPECT_TRUE(event->m_CallsDirty);
        // Still 1 after the second attempt; without clearing the list first, Ping would be stored
        // twice.
        EXPECT_EQ(1, event->m_Calls->m_PersistentCalls->m_Size);
    }
    // Correcting the record is enough, because the event is still dirty and binds again by itself.
    failing->m_MethodName = managed::StringNew("Pong");
    VeltoEvent_Invoke(event);
    // Ping is logged once, so the two failed Invokes raised before running any listener.
    EXPECT_EQ("Ping, Pong", Log());
    EXPECT_EQ(2, event->m_Calls->m_PersistentCalls->m_Size);

    // The load drops the bound calls and writes the type name again.
    event->m_EventTypeName = nullptr;
    VeltoEventBase_OnAfterDeserialize(event);
    EXPECT_EQ(0, event->m_Calls->m_PersistentCalls->m_Size);
    EXPECT_EQ("VeltoEngine.Events.VeltoEvent, VeltoEngine.CoreModule", Text(event->m_EventTypeName));
}

TEST_F(EventTest, SteadyInvokesAllocateNoManagedMemory)
{
    VeltoEngine::Object* target = NewEngineObject();
    VeltoEvent* plain = NewEvent();
    VeltoEvent_AddListener(plain, Action(target, "Ping"));
    VeltoEvent1* floats = NewTypedEvent("FloatEvent");
    VeltoEvent1_AddListener(floats, Action1(Single(), target, "TakeFloat"));
    // One Invoke of each event before measuring binds the calls and fills the prepared lists,
    // which may allocate.
    VeltoEvent_Invoke(plain);
    VeltoEvent1_InvokeWith(floats, 1.0f);
    // The loop adds 20,000 entries, so the log does not have to grow while the measurement runs.
    g_Log.reserve(100000);
    const uint64_t before = managed::GCGetAllocatedBytes();
    // 20,000 Invokes at 16 bytes each would come to 320,000 bytes, far above the limit of 4096
    // checked below.
    for (int i = 0; i < 10000; ++i)
    {
        VeltoEvent_Invoke(plain);
        VeltoEvent1_InvokeWith(floats, 1.0f);
    }
    // Any allocation per invoke would come to at least 16 bytes each; the collector's count is
    // process-wide, so another thread's odd block (the finalizer thread's) is allowed for.
    EXPECT_LT(managed::GCGetAllocatedBytes() - before, uint64_t(4096));
}

// A pair event matches methods on both parameter types, and its bound calls take their arguments
// either directly or as an object array.
TEST_F(EventTest, TwoArgumentEventsBindByBothTypesAndPassTheirArguments)
{
    VeltoEngine::Object* target = NewEngineObject();
    VeltoEventN* pairs = NewMultiEvent("PairEvent");
    AddRecord(pairs, target, "TakePair", PersistentCallMode::EventArguments);  // the base's (string, int), not (object, float)
    AddRecord(pairs, target, "Ping", PersistentCallMode::NoArgument);
    AddRecord(pairs, target, "TakeInt", PersistentCallMode::IntArgument)->m_Arguments->m_IntArgument = 9;
    AddRecord(pairs, target, "TakeFloat", PersistentCallMode::EventArguments);  // no (string, int) method: not bound
    int32_t three = 3;
    // The string is passed as a reference and the int by address.
    VeltoEvent2_Invoke(pairs, managed::StringNew("a"), &three);
    EXPECT_EQ("Pair a 3, Ping, Int 9", Log());
    // Three of the four records bound; TakeFloat was passed over without an error.
    EXPECT_EQ(3, pairs->m_Calls->m_PersistentCalls->m_Size);
    // The EventArguments record became a two-argument generic call, and it stands first because
    // its record was added first.
    EXPECT_EQ(InvokableCallDefinition(2),
              managed::ClassGetGenericDefinition(managed::ObjectGetClass(pairs->m_Calls->m_PersistentCalls->m_Items->Elements<managed::Object*>()[0])));
    // The fixed-int call received both raised arguments through the kept array of two.
    ASSERT_NE(nullptr, pairs->m_InvokeArray);
    managed::Array* kept = pairs->m_InvokeArray;
    int32_t five = 5;
    // A null string is a valid argument and must replace the "a" left in the kept array by the
    // Invoke before.
    VeltoEvent2_Invoke(pairs, nullptr, &five);
    EXPECT_EQ("Pair null 5, Ping, Int 9", Log());
    EXPECT_EQ(kept, pairs->m_InvokeArray);
    EXPECT_EQ(2u, managed::ArrayGetLengthOrZero(kept));
    EXPECT_EQ(nullptr, managed::ArrayGetRef(kept, 0));
    EXPECT_EQ(5, *static_cast<int32_t*>(managed::ObjectUnbox(managed::ArrayGetRef(kept, 1))));

    // The argument-array form checks the count and each element in order before the allow rule.
    auto* call = static_cast<BaseInvokableCall*>(pairs->m_Calls->m_PersistentCalls->m_Items->Elements<managed::Object*>()[0]);
    const int32_t seven = 7;
    managed::Object* boxedSeven = managed::ValueBox(Int32(), &seven);
    EXPECT_EQ(0u, RaisedBy([&] { call->Invoke(Arguments({managed::StringNew("x")})); }).rfind("System.ArgumentException", 0));
    // A missing array is reported like one of the wrong length, not as a null reference.
    EXPECT_EQ(0u, RaisedBy([&] { call->Invoke(nullptr); }).rfind("System.ArgumentException", 0));
    // The first element is right and the second is a string where an int is due, so the check has
    // to look beyond the first element.
    const std::string wrongType = RaisedBy([&] { call->Invoke(Arguments({managed::StringNew("x"), managed::StringNew("y")})); });
    EXPECT_EQ(0u, wrongType.rfind("System.ArgumentException", 0));
    EXPECT_NE(std::string::npos, wrongType.find("System.String"));
    EXPECT_NE(std::string::npos, wrongType.find("System.Int32"));
    // Null passes the type check and fails on conversion to int, as with the one-argument calls.
    EXPECT_EQ(0u, RaisedBy([&] { call->Invoke(Arguments({managed::StringNew("x"), nullptr})); }).rfind("System.NullReferenceException", 0));
    call->Invoke(Arguments({managed::StringNew("x"), boxedSeven}));
    EXPECT_EQ("Pair x 7", Log());
    target->m_CachedPtr = nullptr;
    // The first element is an int where a string is due. It raises even with a destroyed target,
    // so the type check comes before the target check.
    EXPECT_EQ(0u, RaisedBy([&] { call->Invoke(Arguments({boxedSeven, boxedSeven})); }).rfind("System.ArgumentException", 0));
    call->Invoke(Arguments({managed::StringNew("x"), nullptr}));  // not allowed: nothing is converted
    // All three bound calls share the destroyed target, so raising the event logs nothing.
    VeltoEvent2_Invoke(pairs, managed::StringNew("a"), &five);
    EXPECT_EQ("", Log());
}

// Each event gets one record of its own arity and one of the other, in opposite positions where
// possible; only the matching one may bind.
TEST_F(EventTest, ThreeAndFourArgumentEventsBindCallsOfTheirArity)
{
    VeltoEngine::Object* target = NewEngineObject();
    VeltoEventN* three = NewMultiEvent("ThreeEvent");
    AddRecord(three, target, "TakeThree", PersistentCallMode::EventArguments);
    AddRecord(three, target, "TakeFour", PersistentCallMode::EventArguments);  // wrong arity: not bound
    VeltoEventN* four = NewMultiEvent("FourEvent");
    AddRecord(four, target, "TakeFour", PersistentCallMode::EventArguments);
    AddRecord(four, target, "TakeThree", PersistentCallMode::EventArguments);
    for (VeltoEventN* event : {three, four})
    {
        // Binds the records and returns the calls to run without running them, so the list can be
        // inspected before any listener logs.
        managed::ListObject* calls = VeltoEventBase_PrepareCalls(event);
        ASSERT_EQ(1, calls->m_Size);
        EXPECT_NE(nullptr, dynamic_cast<InvokableCallN*>(calls->m_Items->Elements<managed::Object*>()[0]));
    }
    // Reads the list that VeltoEventBase_PrepareCalls filled, so it works only after the loop
    // above.
    auto first = [](VeltoEventN* event) { return static_cast<BaseInvokableCall*>(event->m_Calls->m_ExecutingCalls->m_Items->Elements<managed::Object*>()[0]); };
    first(three)->Invoke(Arguments({managed::StringNew("a"), managed::StringNew("b"), target}));
    first(three)->Invoke(Arguments({managed::StringNew("a"), managed::StringNew("b"), nullptr}));
    first(four)->Invoke(Arguments({managed::StringNew("a"), managed::StringNew("b"), managed::StringNew("c"), managed::StringNew("d")}));
    EXPECT_EQ("Three a b object, Three a b null, Four abcd", Log());
    // The third element is a Listener where a string is due. The message names its actual class,
    // and the null in fourth place is not what fails.
    const std::string wrongType = RaisedBy([&] { first(four)->Invoke(Arguments({managed::StringNew("a"), managed::StringNew("b"), target, nullptr})); });
    EXPECT_NE(std::string::npos, wrongType.find("EventFixtures.Listener"));
    // Two elements are too few for a three-argument call, whatever they hold.
    EXPECT_EQ(0u, RaisedBy([&] { first(three)->Invoke(Arguments({nullptr, nullptr})); }).rfind("System.ArgumentException", 0));

    // The calls find their listener by target and method, and take a method only of their arity.
    EXPECT_TRUE(first(three)->Find(target, MethodOf(target, "TakeThree", 3)));
    // The target is the same, so it is the method that makes the answer false.
    EXPECT_FALSE(first(three)->Find(target, MethodOf(target, "TakeFour", 4)));
    managed::Class* string = managed::GetCoreClass("System", "String");
    managed::Class* const strings[] = {string, string, string};
    // Three argument types cannot describe a method with four parameters, so the call is refused
    // when it is created, not when it is invoked.
    EXPECT_EQ(0u, RaisedBy([&] { NewInvokableCallN(strings, 3, target, MethodOf(target, "TakeFour", 4)); }).rfind("System.ArgumentException", 0));
    EXPECT_EQ(0u, RaisedBy([&] { NewInvokableCallN(strings, 3, nullptr, MethodOf(target, "TakeThree", 3)); }).rfind("System.ArgumentNullException", 0));
}
