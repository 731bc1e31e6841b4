/*
 * Sets up the engine and the managed runtime once for the executable, and a fresh set of managers
 * with a hand-driven clock for each test. The environment registers engine classes first, then the
 * fixture images, and starts the runtime after both. For each test, SetUp installs the clock and
 * creates the managers, AddScript and RunFrame wake components and drive them, and TearDown
 * deletes everything in dependency order and checks that no coroutine leaked. The log capture and
 * the animation double replace engine services through global slots, so each works with one
 * current user.
 */
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

#include <algorithm>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/CoreServices.h"

namespace
{
    AnimationBindingRecord g_AnimationBinding;
    // Stands in for the animation module and keeps the last binding registered. One slot is enough
    // for the tests: a new registration overwrites it, and unregistering clears it whatever type
    // is passed.
    class AnimationModuleDouble : public IAnimation
    {
    public:
        void RegisterBindingHandler(const TypeRecord* type, int kind, IAnimationBinding* binding) override { g_AnimationBinding = {type, kind, binding}; }
        void UnregisterBinding(const TypeRecord*, int) override { g_AnimationBinding = AnimationBindingRecord(); }
    };
    AnimationModuleDouble g_AnimationModule;
}

const AnimationBindingRecord& RegisteredAnimationBinding() { return g_AnimationBinding; }

void ScriptComponentTestEnvironment::BeforeEngineClasses()
{
    // Set ahead of the class implementations, so a binding registered from here on reaches the
    // double.
    SetIAnimation(&g_AnimationModule);
    RegisterAllConversions();
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
    ProvideTransformClassImplementations();
    ProvideMonoManagerClassImplementation();
    ProvideScriptAssetClassImplementations();
    ProvideMonoBehaviourClassImplementation();
    ProvideTimeManagerClassImplementation();
}

void ScriptComponentTestEnvironment::AfterEngineClasses()
{
    // Images have to be registered before the runtime starts, and the two layers are installed
    // after it is running.
    script_fixtures::RegisterImages();
    const char* arguments[] = {"VeltoScriptComponentTests"};
    ASSERT_TRUE(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments));
    InstallScriptingClassesLayer();
    InstallMonoLayer();
}

void ScriptComponentTestEnvironment::TearDown() { ShutdownScriptingRuntime(); }

namespace
{
    // The log handler is a plain function pointer and carries no object, so the active capture is
    // found through this global. Only one capture may be alive at a time.
    ScriptLogCapture* s_ScriptLogCapture = nullptr;
    CoreServices s_ScriptLogPrevious;
    void CollectScriptLog(const LogEntry& entry, LogType, bool) { s_ScriptLogCapture->messages.push_back(entry.message); }
}

ScriptLogCapture::ScriptLogCapture()
{
    s_ScriptLogCapture = this;
    s_ScriptLogPrevious = GetCoreServices();
    // The handler is replaced in a copy of the current services; the rest stay as they were, and
    // the destructor reinstalls the saved set.
    CoreServices services = s_ScriptLogPrevious;
    services.logEntryHandlersInvoker = &CollectScriptLog;
    InstallCoreServices(services);
}

ScriptLogCapture::~ScriptLogCapture()
{
    InstallCoreServices(s_ScriptLogPrevious);
    s_ScriptLogCapture = nullptr;
}

// Compares whole messages, unlike Contains, which accepts a part of one.
int ScriptLogCapture::Count(const std::string& message) const
{
    int count = 0;
    for (const std::string& entry : messages)
        count += entry == message;
    return count;
}

bool ScriptLogCapture::Contains(const std::string& part) const
{
    for (const std::string& entry : messages)
        if (entry.find(part) != std::string::npos)
            return true;
    return false;
}

namespace
{
    // Overwrites the stack area that earlier calls have left, since a conservative collector would
    // take a stale handle there for a live reference. It must not be inlined, or the buffer would
    // sit in the caller's frame; volatile keeps the writes from being dropped.
    [[gnu::noinline]] void ScrubStack()
    {
        volatile char scrub[8192];
        for (size_t i = 0; i < sizeof scrub; ++i)
            scrub[i] = 0;
    }
}

void CollectManagedGarbage()
{
    // One pass is not enough: finalizers and queued main-thread calls may let go of further
    // objects, which only the next collection can free.
    for (int pass = 0; pass < 3; ++pass)
    {
        ScrubStack();
        managed::GCCollect();
        managed::GCWaitForPendingFinalizers();
        managed::RunMainThreadCalls();
    }
}

MonoManager* CreateWokenScriptManager(const std::vector<const char*>& testAssemblies)
{
    MonoManager* manager = CreateObjectOfType<MonoManager>();
    ScriptingAssemblyTable& table = manager->GetAssemblies();
    table.assemblyNames = {"VeltoEngine.dll", "VeltoEngine.CoreModule.dll", "Assembly-CSharp.dll"};
    // Runs parallel to assemblyNames, so each name needs a type at the same index; the loop below
    // adds to both.
    table.assemblyTypes = {0, 2, 0};
    for (const char* name : testAssemblies)
    {
        table.assemblyNames.push_back(name);
        table.assemblyTypes.push_back(0);
    }
    // The table must be complete by now, because the manager is woken as if it had been loaded
    // from disk with it. The caller deletes the manager.
    manager->AwakeAfterLoad(kDidLoadFromDisk);
    return manager;
}

void ScriptComponentTest::SetUp()
{
    m_SavedObjectServices = GetObjectServices();
    ObjectServices services = m_SavedObjectServices;
    // Points into this fixture object, so TearDown must restore the saved services before the
    // fixture is destroyed.
    services.delayedCallTimeSource = &clock;
    InstallObjectServices(services);
    delayedCalls = CreateObjectOfType<DelayedCallManager>();
    SetManagerInSlot(kDelayedCallManagerSlot, delayedCalls);
    monoManager = CreateWokenScriptManager(m_TestAssemblies);
    RebuildScriptingClassTables();
    Log().clear();
    script_fixtures::LastArgument().clear();
    // Records from earlier tests may still be alive, so TearDown compares with these starting
    // counts and not with zero.
    m_CoroutinesAtStart = Coroutine::GetLiveCount();
    m_ScriptHeldAtStart = Coroutine::GetFinishedHeldOnlyByScriptsCount();
}

int ScriptComponentTest::LiveCoroutines() const { return Coroutine::GetLiveCount() - m_CoroutinesAtStart; }

void ScriptComponentTest::TearDown()
{
    // Script components go before the managers they use.
    std::vector<Object*> behaviours;
    Object::CollectObjectsOfType(TYPEOF(MonoBehaviour), behaviours, true);
    for (Object* behaviour : behaviours)
        DeleteEngineObject(behaviour);
    std::vector<Object*> scripts;
    Object::CollectObjectsOfType(TYPEOF(MonoScript), scripts, true);
    for (Object* script : scripts)
        DeleteEngineObject(script);
    // Checked while the manager still exists and after components and scripts are gone; a cache
    // left now means that something still holds it.
    EXPECT_EQ(monoManager->GetScriptCacheCount(), 0u);
    DeleteEngineObject(monoManager);
    DeleteEngineObject(delayedCalls);
    ClearMethodCache();
    CollectManagedGarbage();
    InstallObjectServices(m_SavedObjectServices);
    if (expectAllCoroutinesFreed)
    {
        // Every coroutine has finished and its record is gone, but for finished records that only a
        // managed handle holds: the collections above free them unless a word left on a stack or in
        // a saved register keeps the handle (the conservative collector's scan depends on how the
        // code was compiled), and then the runtime's stop frees them. A record still running, or
        // finished and held by nothing, is a leak.
        const int heldOnlyByScripts = Coroutine::GetFinishedHeldOnlyByScriptsCount() - m_ScriptHeldAtStart;
        // Two live records, both held only by managed handles, give 2 - 2 = 0 and pass; with one
        // of them held that way the result is 1 and the test fails. Older records may be freed
        // during the test and make either difference negative, hence the comparison with "at most
        // zero" and the lower limit of 0 for the held count.
        EXPECT_LE(LiveCoroutines() - std::max(heldOnlyByScripts, 0), 0);
    }
}

GameObject* ScriptComponentTest::NewGameObject(const char* name, bool active)
{
    GameObject* gameObject = CreateObjectOfType<GameObject>();
    gameObject->SetName(name);
    Transform* transform = CreateObjectOfType<Transform>();
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    gameObject->SetActive(active);
    return gameObject;
}

// A null game object gives a component that belongs to none. The class is set before the component
// is woken, so waking already finds the script.
MonoBehaviour* ScriptComponentTest::AddScript(GameObject* gameObject, ScriptingClassPtr klass)
{
    MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
    if (gameObject != nullptr)
        gameObject->AddComponentInternal(behaviour);
    behaviour->SetScriptClass(klass);
    behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return behaviour;
}

void ScriptComponentTest::RunFrame(double step)
{
    clock.frame += 1;
    clock.frameTime += step;
    if (clock.frame == 1)
        delayedCalls->Update(kRunStartupFrame);
    // Runs as many fixed steps of 0.1 as the frame time covers. The tolerance absorbs rounding:
    // starting from zero with a step of 0.3, the third sum is 0.30000000000000004, which would
    // miss the frame time without it. With a step of 0.05 some frames have no fixed step.
    while (clock.fixedTime + 0.1 <= clock.frameTime + 1e-9)
    {
        clock.fixedTime += 0.1;
        GetFixedBehaviourManager().Update();
        delayedCalls->Update(kRunFixedFrameRate);
    }
    GetBehaviourManager().Update();
    // Dynamic delayed calls get two chances per frame, after the updates and after the late
    // updates; the frame-complete calls come last.
    delayedCalls->Update(kRunDynamicFrameRate);
    GetLateBehaviourManager().Update();
    delayedCalls->Update(kRunDynamicFrameRate);
    delayedCalls->Update(kFrameComplete);
}

// Returns "Namespace.Class: message" for a managed exception, such as
// "System.InvalidOperationException: awake failed", and an empty string if nothing was raised.
// Other C++ exceptions pass through to the caller.
std::string ManagedRaisedText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const managed::Raised& raised)
    {
        managed::Class* klass = managed::ObjectGetClass(raised.GetException());
        char* text = managed::StringToUtf8(managed::ExceptionGetMessage(raised.GetException()));
        std::string result = std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass) + ": " + text;
        managed::FreeText(text);
        return result;
    }
    return "";
}
