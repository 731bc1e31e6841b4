/*
 * Sets up the engine and the managed runtime for the tests, and supplies the doubles and helpers
 * they share. The environment works in two stages: the class implementations are provided before
 * the engine classes are registered, and the runtime starts afterwards. The fixture then saves the
 * installed services for each test, installs doubles that write each call into one common record,
 * and wakes a script manager. The helpers build game objects and scripts on top of that, capture
 * log entries and turn managed exceptions into text.
 */
#include "Runtime/Mono/Tests/MonoTestSupport.h"

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/CoreServices.h"

namespace
{
    // Declared ahead because the environment takes the addresses of both functions before their
    // definitions below.
    int64_t MonoTestAcquireHandle(ScriptingObjectPtr object, int32_t);
    void MonoTestReleaseHandle(int64_t handle);
}

void MonoTestEnvironment::BeforeEngineClasses()
{
    RegisterAllConversions();
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
    ProvideTransformClassImplementations();
    ProvideMonoManagerClassImplementation();
    // With the doubles provided for these two class IDs, objects that the engine creates by type
    // are doubles as well, which the casts further down rely on.
    ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<MeshFilterDouble>());
    ProvideEngineClassImplementation(ClassID::MonoBehaviour, ConcreteClassImplementation<ScriptBehaviourDouble>());
}

void MonoTestEnvironment::AfterEngineClasses()
{
    // The images have to be registered first, since the runtime looks for its assemblies when it
    // starts.
    mono_fixtures::RegisterFixtureImages();
    const char* arguments[] = {"VeltoMonoTests"};
    // On failure the assertion leaves this function, so neither the layer nor the handle functions
    // are installed over a runtime that is not running.
    ASSERT_TRUE(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments));
    InstallMonoLayer();
    // The objects' wrappers are held by strong handles (the collector does not scan engine objects).
    ObjectServices objects = GetObjectServices();
    objects.acquireScriptingHandle = &MonoTestAcquireHandle;
    objects.releaseScriptingHandle = &MonoTestReleaseHandle;
    InstallObjectServices(objects);
}

void MonoTestEnvironment::TearDown() { ShutdownScriptingRuntime(); }


ScriptComponentRecord& ScriptCalls()
{
    // A function-local static: one record for the whole process, emptied whenever the doubles are
    // installed.
    static ScriptComponentRecord record;
    return record;
}

namespace
{
    // The requested handle kind is ignored; each wrapper gets the same kind of handle and stays
    // alive until the release function frees it.
    int64_t MonoTestAcquireHandle(ScriptingObjectPtr object, int32_t) { return int64_t(managed::GCHandleNew(object, false)); }
    void MonoTestReleaseHandle(int64_t handle) { managed::GCHandleFree(managed::GCHandle(handle)); }

    // The static cast is valid only for the double. It holds because the double is the
    // implementation registered for MonoBehaviour.
    ScriptingClassPtr DoubleScriptClass(Object& behaviour) { return static_cast<ScriptBehaviourDouble&>(behaviour).scriptClass; }
    int DoubleScriptType(Object& behaviour) { return static_cast<ScriptBehaviourDouble&>(behaviour).scriptType; }
    void DoubleSetScriptClass(Object& behaviour, ScriptingClassPtr klass, ScriptingObjectPtr instance)
    {
        // The entry is recorded before anything changes and reads, for example, "SetScriptClass
        // Player with instance"; the suffix is missing when the caller passed none.
        ScriptCalls().calls.push_back(std::string("SetScriptClass ") + ScriptingClassGetName(klass) + (instance ? " with instance" : ""));
        static_cast<ScriptBehaviourDouble&>(behaviour).scriptClass = klass;
        // Without an instance from the caller a new managed object is made, so the behaviour has a
        // wrapper in both cases.
        ConnectScriptingWrapper(instance != nullptr ? instance : ScriptingObjectNew(klass), behaviour);
    }
    void DoubleFindOrCreateMonoScript(ScriptingClassPtr klass) { ScriptCalls().calls.push_back(std::string("MonoScript ") + ScriptingClassGetName(klass)); }
    void DoubleCallMethod(Object& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr)
    {
        // Reads, for example, "Call OnHit on 12", where 12 is the instance ID. The managed method
        // itself is not run.
        ScriptCalls().calls.push_back(std::string("Call ") + ScriptingMethodGetName(method) + " on " + std::to_string(behaviour.GetInstanceID()));
        // Comes last because the callback may destroy the behaviour; nothing may touch it
        // afterwards.
        if (ScriptCalls().onCall != nullptr)
            ScriptCalls().onCall(behaviour);
    }
    bool DoubleInvokeByName(Object& behaviour, const char* name)
    {
        ScriptCalls().calls.push_back(std::string("Invoke ") + name + " on " + std::to_string(behaviour.GetInstanceID()));
        // Reports success for any name, so callers take the path of a method that was found.
        return true;
    }

    // The log handler is a plain function pointer without a context argument, so it reaches the
    // capture through this static. Hence only one capture may live at a time.
    MonoLogCapture* s_MonoLogCapture = nullptr;
    CoreServices s_MonoLogPrevious;
    void CollectMonoLog(const LogEntry& entry, LogType, bool)
    {
        // The fields are copied, so they stay valid after the log entry is gone. The entry is not
        // passed on to the previous handler.
        s_MonoLogCapture->entries.push_back({entry.message, entry.mode, entry.instanceID});
    }
}

MonoLogCapture::MonoLogCapture()
{
    // Set before the handler is installed, so that the first entry already finds a capture to
    // write to.
    s_MonoLogCapture = this;
    s_MonoLogPrevious = GetCoreServices();
    CoreServices services = s_MonoLogPrevious;
    services.logEntryHandlersInvoker = &CollectMonoLog;
    InstallCoreServices(services);
}

MonoLogCapture::~MonoLogCapture()
{
    // The reverse order of the constructor: the handler goes first, and only then the pointer it
    // uses.
    InstallCoreServices(s_MonoLogPrevious);
    s_MonoLogCapture = nullptr;
}

int MonoLogCapture::Count(const std::string& message) const
{
    int count = 0;
    // Counts whole messages only; a text that merely contains the wanted one does not count.
    for (const Entry& entry : entries)
        count += entry.message == message;
    return count;
}

void InstallScriptComponentDoubles(MonoServices& monoServices)
{

    // The script component's entries are set on the caller's struct, which keeps its other
    // entries. A test can therefore change that struct later and install it again.
    monoServices.getScriptClass = &DoubleScriptClass;
    monoServices.getScriptType = &DoubleScriptType;
    monoServices.setScriptClass = &DoubleSetScriptClass;
    monoServices.findOrCreateMonoScriptForClass = &DoubleFindOrCreateMonoScript;
    monoServices.callMethodAndStartCoroutine = &DoubleCallMethod;
    monoServices.invokeMethodByName = &DoubleInvokeByName;
    InstallMonoServices(monoServices);
    // Also clears the onCall callback, so neither calls nor a callback carry over from one test to
    // the next.
    ScriptCalls() = ScriptComponentRecord();
}

MonoManager* CreateFixtureMonoManager()
{
    MonoManager* manager = CreateObjectOfType<MonoManager>();
    mono_fixtures::FillAssemblyList(*manager);
    // Waking builds the tables from the assembly list, so the list must be filled before this
    // call.
    manager->AwakeAfterLoad(kDidLoadFromDisk);
    return manager;
}

void MonoTest::SetUp()
{
    // Both sets are saved before anything is installed, since creating the manager and the doubles
    // may replace them.
    m_SavedScriptingServices = GetScriptingServices();
    m_SavedMonoServices = GetMonoServices();
    InstallScriptComponentDoubles(monoServices);
    manager = CreateFixtureMonoManager();
}

void MonoTest::TearDown()
{
    // The manager goes while the test's services are still installed; only then do the saved ones
    // return.
    DeleteEngineObject(manager);
    InstallMonoServices(m_SavedMonoServices);
    InstallScriptingServices(m_SavedScriptingServices);
    // Objects the test left are deleted after it; their wrappers' handles are released then.
}

GameObject* NewFixtureGameObject(const char* name, GameObject* parent, bool active)
{
    GameObject* gameObject = CreateObjectOfType<GameObject>();
    gameObject->SetName(name);
    Transform* transform = CreateObjectOfType<Transform>();
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    if (parent != nullptr)
    {
        const bool parented = SetParent(*transform, static_cast<Transform*>(parent->GetTransformComponent()), 0);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(parented);
    }
    // The state is set last, when the transform is attached and parented, so activation sees the
    // object in its final place.
    gameObject->SetActive(active);
    return gameObject;
}

ScriptBehaviourDouble* AddFixtureScript(GameObject* gameObject, ScriptingClassPtr klass, bool withInstance)
{
    ScriptBehaviourDouble* behaviour = CreateObjectOfType<ScriptBehaviourDouble>();
    gameObject->AddComponentInternal(behaviour);
    behaviour->scriptClass = klass;
    // Without an instance the behaviour knows its class but has no managed object, a state some
    // callers must cope with.
    if (withInstance)
        ConnectScriptingWrapper(ScriptingObjectNew(klass), *behaviour);
    return behaviour;
}

std::string RaisedBy(void (*call)(void*), void* context)
{
    try
    {
        call(context);
    }
    catch (const managed::Raised& raised)
    {
        ScriptingObjectPtr exception = raised.GetException();
        ScriptingClassPtr klass = ScriptingObjectGetClass(exception);
        char* message = managed::StringToUtf8(managed::ExceptionGetMessage(exception));
        std::string text = std::string(ScriptingClassGetName(klass)) + ": " + message;
        // The runtime's UTF-8 text belongs to the caller. It is freed only after being copied into
        // the string.
        managed::FreeText(message);
        // Argument exceptions name their parameter.
        ScriptingClassPtr argumentException = managed::ClassFromName(managed::GetCoreImage(), "System", "ArgumentException");
        // The check must precede the cast, as only ArgumentException and its subclasses have the
        // parameter field. An example is "ArgumentNullException: message [name]"; with a null
        // parameter the brackets are left out.
        if (managed::ObjectIsInstanceOf(exception, argumentException))
            if (managed::String* parameter = static_cast<managed::ArgumentException*>(exception)->m_ParamName)
            {
                char* name = managed::StringToUtf8(parameter);
                text += std::string(" [") + name + "]";
                managed::FreeText(name);
            }
        return text;
    }
    return "";
}
