/*
 * Drives the player's pause, focus, quit, shutdown and scene-unload functions and checks what they
 * notify, and in which order. Tests install lambdas as player services and register global
 * callbacks; these, like the message handlers the environment registers, append a line to the
 * shared s_PlayerEvents, which is then compared as a whole, so a missing, extra or misplaced step
 * fails. The shutdown tests add recorders of their own for destruction order, lock order, log
 * entries and module clean-up. Services, callbacks and hooks outlive a test body, so they are put
 * back by the test itself or by the environment's reset.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRules/BatchDelete.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player/PlayerLifecycle.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/ModuleRegistry.h"
#include "Testing/Harness/Objects/NullPersistence.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // What the doubles and the message handlers saw, in order.
    std::vector<std::string> s_PlayerEvents;

    // Stands in for a mesh filter. GetType and GetClassTypeRecord have to name the type under
    // which the environment provides the class and registers the two message handlers; with
    // another type the messages would not find it.
    class PlayerListener : public Component
    {
    public:
        PlayerListener(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
    };

    // An object that is neither a game object nor a manager, under the Material type. The shutdown
    // tests use it to see when the remaining objects go.
    class PlayerTestAsset : public NamedObject
    {
    public:
        PlayerTestAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(Material); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Material); }
    };

    // An empty manager for the physics slot. Its presence alone makes the scene clean-up ask for a
    // physics reset, so it needs no behaviour.
    class PlayerTestPhysicsManager : public GlobalGameManager
    {
    public:
        PlayerTestPhysicsManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(PhysicsManager); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(PhysicsManager); }
    };

    // The focus message carries a bool, so the data is read as exactly that type. For the game
    // object "Active" gaining focus the entry is "Active:OnApplicationFocus true".
    void RecordFocus(Component* receiver, int, MessageData& data)
    {
        s_PlayerEvents.push_back(std::string(receiver->GetName()) + ":OnApplicationFocus " + (data.GetData<bool>() ? "true" : "false"));
    }

    void RecordQuit(Component* receiver, int, MessageData&) { s_PlayerEvents.push_back(std::string(receiver->GetName()) + ":OnApplicationQuit"); }

    class PlayerTestEnvironment : public ObjectModelTestEnvironment
    {
    public:
        // Undoes what a test may have left in process-wide state. The player's own state goes
        // before the base environment's, and the events are cleared last, so that entries made
        // during the teardown do not reach the next test.
        void ResetAfterTest() override
        {
            // Also runs after tests that never started the thread and after those whose clean-up
            // has already stopped it.
            ShutdownBatchDeleteThread();
            // A clean-up of the engine closes the log to other threads, which would otherwise stay
            // so for the following tests.
            OpenLogToOtherThreads();
            ResetPlayerServices();
            ResetPlayerLifecycleState();
            ObjectModelTestEnvironment::ResetAfterTest();
            s_PlayerEvents.clear();
        }

    protected:
        // The two dispatches are created before the transform classes are provided, in the same
        // order as the player's own start. The last three lines put the doubles behind real class
        // IDs, so creating a PlayerListener goes through the MeshFilter entry.
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideSettingsClassImplementations();
            ProvideInputManagerClassImplementation();
            ProvideTimeManagerClassImplementation();
            ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<PlayerListener>());
            ProvideEngineClassImplementation(ClassID::Material, ConcreteClassImplementation<PlayerTestAsset>());
            ProvideEngineClassImplementation(ClassID::PhysicsManager, ConcreteClassImplementation<PlayerTestPhysicsManager>());
        }

        // Handlers belong to a type, not to an object: a listener created later by any test
        // reports without further wiring.
        void AfterEngineClasses() override
        {
            InstallComponentRulesLayer();
            InstallPlayerLayer();
            GetMessageHandlerTable().RegisterHandler(TYPEOF(MeshFilter), kOnApplicationFocusMessage, &RecordFocus, nullptr);
            GetMessageHandlerTable().RegisterHandler(TYPEOF(MeshFilter), kOnApplicationQuitMessage, &RecordQuit, nullptr);
        }
    };

    // Creates a manager and places it in its slot. The slot is not derived from T, so the caller
    // must pass the one that belongs to the class. The test keeps no ownership: CleanupEngine
    // destroys the manager and empties the slot.
    template<class T>
    T* NewManager(int slot)
    {
        T* manager = CreateObjectOfType<T>();
        SetManagerInSlot(slot, manager);
        return manager;
    }

    // Builds a named, active game object whose listener reports focus and quit messages. The
    // transform is there so that tests can parent objects to each other, and activation comes last
    // so that both components are attached when the object becomes active.
    GameObject* NewListeningObject(const char* name)
    {
        GameObject* gameObject = CreateObjectOfType<GameObject>();
        gameObject->SetName(name);
        Transform* transform = CreateObjectOfType<Transform>();
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(CreateObjectOfType<PlayerListener>());
        gameObject->Activate();
        return gameObject;
    }

    void RecordEvent(const std::string& text) { s_PlayerEvents.push_back(text); }
}

VELTO_TEST_ENVIRONMENT(PlayerTestEnvironment);

// The first pause gives five entries, the repeated one none, and the resume two. The resume passes
// false, so onPauseChanged is not called for it, while audio and playables are still told.
TEST(PlayerPauseTest, APauseChangeNotifiesTheServicesOnce)
{
    // Without build settings the pause request would be ignored, as the next test shows.
    NewManager<BuildSettings>(kBuildSettingsSlot);
    NewManager<TimeManager>(kTimeManagerSlot);
    PlayerServices services;
    services.setAudioPaused = [](bool paused) { RecordEvent(paused ? "audio paused" : "audio resumed"); };
    services.setPlayablesPaused = [](bool paused) { RecordEvent(paused ? "playables paused" : "playables resumed"); };
    services.releaseCursor = [](bool) { RecordEvent("cursor released"); };
    services.changeCursorLockSuspension = [](int reason, bool add) { RecordEvent((add ? "suspend " : "resume ") + std::to_string(reason)); };
    InstallPlayerServices(services);
    // Kept in a variable so that Register and Unregister receive the same function. The callback
    // list is global and would otherwise still call it in later tests.
    static auto onPause = [](bool paused) { RecordEvent(paused ? "onPauseChanged true" : "onPauseChanged false"); };
    ASSERT_TRUE(GetGlobalCallbacks().onPauseChanged.Register(onPause));

    SetPlayerPauseState(kPlayerPaused, true);
    SetPlayerPauseState(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);
    SetPlayerPauseState(kPlayerRunning, false);  // resuming without the notice
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    GetGlobalCallbacks().onPauseChanged.Unregister(onPause);

    EXPECT_EQ(s_PlayerEvents, (std::vector<std::string>{"audio paused", "playables paused", "cursor released", "suspend 1", "onPauseChanged true",
                                                        "audio resumed", "playables resumed"}));
}

// With no build settings in their slot the request is dropped, not kept for later: the state stays
// running and neither the audio service nor the callback hears of it.
TEST(PlayerPauseTest, NothingHappensBeforeTheBuildSettingsAreLoaded)
{
    PlayerServices services;
    services.setAudioPaused = [](bool) { RecordEvent("audio"); };
    InstallPlayerServices(services);
    static auto onPause = [](bool) { RecordEvent("onPauseChanged"); };
    ASSERT_TRUE(GetGlobalCallbacks().onPauseChanged.Register(onPause));
    SetPlayerPauseState(kPlayerPaused, true);
    GetGlobalCallbacks().onPauseChanged.Unregister(onPause);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_TRUE(s_PlayerEvents.empty());
}

// The cursor service runs on each of the four calls, but the message goes out only when the focus
// changes and build settings exist. Traced: true gives "resume 4", false gives "suspend 4", true
// gives "resume 4" and the message, and the last true gives "resume 4" alone.
TEST(PlayerFocusTest, AChangedFocusReachesActiveGameObjectsOnce)
{
    PlayerServices services;
    services.changeCursorLockSuspension = [](int reason, bool add) { RecordEvent((add ? "suspend " : "resume ") + std::to_string(reason)); };
    InstallPlayerServices(services);
    NewListeningObject("Active");
    GameObject* inactive = NewListeningObject("Inactive");
    // It keeps its listener, so its absence from the expected list shows that inactive objects are
    // skipped.
    inactive->Deactivate(0);

    SetPlayerFocus(true);  // before the build settings: the cursor only
    NewManager<BuildSettings>(kBuildSettingsSlot);
    SetPlayerFocus(false);  // unchanged from the start: nothing sent
    // The one real change, from false to true, and so the one message.
    SetPlayerFocus(true);
    SetPlayerFocus(true);
    EXPECT_EQ(s_PlayerEvents, (std::vector<std::string>{"resume 4", "suspend 4", "resume 4", "Active:OnApplicationFocus true", "resume 4"}));
}

// No manager is created here: unlike pause and focus messages, the low-memory notice does not
// depend on the build settings.
TEST(PlayerFocusTest, LowMemoryRunsTheCallbacksThenManagedCode)
{
    PlayerServices services;
    services.callLowMemory = [] { RecordEvent("managed"); };
    InstallPlayerServices(services);
    static auto onLowMemory = [] { RecordEvent("callback"); };
    ASSERT_TRUE(GetGlobalCallbacks().onLowMemory.Register(onLowMemory));
    HandleLowMemory();
    GetGlobalCallbacks().onLowMemory.Unregister(onLowMemory);
    EXPECT_EQ(s_PlayerEvents, (std::vector<std::string>{"callback", "managed"}));
}

// A refused quit must leave the player able to run on: PlayerCleanup returns false, the input
// manager holds neither a quit nor a stop request, and the state is still running.
TEST(PlayerQuitTest, AnUnforcedQuitThatManagedCodeRefusesIsCancelled)
{
    NewManager<PlayerSettings>(kPlayerSettingsSlot);
    NewManager<BuildSettings>(kBuildSettingsSlot);
    InputManager* input = NewManager<InputManager>(kInputManagerSlot);
    NewListeningObject("Listener");
    PlayerServices services;
    // This refusal stays installed for the forced case at the end of the test as well.
    services.applicationWantsToQuit = [] { return false; };
    services.applicationQuit = [] { RecordEvent("managed quit"); };
    services.writePlayerPrefs = [] { RecordEvent("prefs"); };
    InstallPlayerServices(services);

    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_FALSE(input->IsQuitRequested());
    EXPECT_FALSE(input->IsStopRequested());
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    // Listeners get the quit message even though the quit is refused. The missing "managed quit"
    // and "prefs" show that nothing past the refusal ran.
    EXPECT_EQ(s_PlayerEvents, (std::vector<std::string>{"Listener:OnApplicationQuit"}));

    // Forced, the answer does not count.
    s_PlayerEvents.clear();
    // Calls the preparation alone, not the whole clean-up, so the objects survive and "prefs" is
    // not expected. The listener is told a second time.
    EXPECT_TRUE(PrepareApplicationQuit(true));
    EXPECT_EQ(s_PlayerEvents, (std::vector<std::string>{"Listener:OnApplicationQuit", "managed quit"}));
}

namespace
{
    // Separate from s_PlayerEvents and not cleared by the environment, so the test empties it
    // before use.
    std::vector<std::string> s_DestroyOrder;

    // Adds the label for any event the object raises, without looking at its kind. An object that
    // raised two events would appear twice and fail the comparison.
    void RecordDestroy(void* userData, Object*, int)
    {
        s_DestroyOrder.push_back(static_cast<const char*>(userData));
    }

    // The label travels as the callback's untyped user data and is only read again, which makes
    // the const_cast harmless. It has to outlive the object; the callers pass string literals. A
    // failing ASSERT_TRUE leaves this helper only, not the calling test.
    void WatchDestroy(Object* object, const char* label) { ASSERT_TRUE(Object::AddEventCallback(object, &RecordDestroy, const_cast<char*>(label))); }
}

// Expected order: the child before its parent, then the asset, then the managers from the highest
// slot down (10, 7, 1, 0). The labels carry the slot numbers so that a failure shows the order
// directly.
TEST(PlayerShutdownTest, GameObjectsGoFirstAndManagersLastInSlotOrder)
{
    // Started so that the check at the end, that the thread no longer runs, proves the clean-up
    // stopped it.
    CreateBatchDeleteThread();
    GameManager* playerSettings = NewManager<PlayerSettings>(kPlayerSettingsSlot);
    GameManager* input = NewManager<InputManager>(kInputManagerSlot);
    GameManager* time = NewManager<TimeManager>(kTimeManagerSlot);
    GameManager* build = NewManager<BuildSettings>(kBuildSettingsSlot);
    Object* asset = CreateObjectOfType<PlayerTestAsset>();
    GameObject* root = NewListeningObject("Root");
    GameObject* child = NewListeningObject("Child");
    ASSERT_TRUE(SetParent(*static_cast<Transform*>(child->GetTransformComponent()), static_cast<Transform*>(root->GetTransformComponent()), 0));

    s_DestroyOrder.clear();
    WatchDestroy(playerSettings, "slot 0");
    WatchDestroy(input, "slot 1");
    WatchDestroy(time, "slot 7");
    WatchDestroy(build, "slot 10");
    WatchDestroy(asset, "asset");
    WatchDestroy(root, "root");
    WatchDestroy(child, "child");

    CleanupEngine();
    EXPECT_EQ(s_DestroyOrder, (std::vector<std::string>{"child", "root", "asset", "slot 10", "slot 7", "slot 1", "slot 0"}));
    // Covers what has no watcher too, such as the transforms and the listeners.
    EXPECT_EQ(GetRegisteredObjectCount(), 0u);
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    // An entry left in a slot would point to a destroyed manager.
    for (int slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(GetManagerInSlot(slot), nullptr);
}

namespace
{
    // A persistent manager that counts the calls that take its own locks (forgetting a deleted
    // object's place in its file, loading an object) and how many came while the calling thread
    // held the object-table lock, which is taken inside the persistent manager's.
    class LockOrderPersistence : public NullPersistence
    {
    public:
        // Finds nothing, which is enough: the attempt to load is what gets counted.
        Object* ReadObject(int32_t) override
        {
            Note();
            return nullptr;
        }
        void MakeObjectUnpersistent(int32_t, int) override { Note(); }
        // The conditional picks one of the two counters and increments it, so calls holds only
        // those made without the table lock, not the total.
        void Note() { ++(IsObjectTableLockedByThisThread() ? underTableLock : calls); }
        int calls = 0;
        int underTableLock = 0;
    };

    // Runs as the asset's event callback during shutdown. Resolving a reference to an object that
    // is not loaded makes the persistent manager try to read it, so a load is attempted in the
    // middle of the deletion.
    void ResolveAStoredObject(void*, Object*, int)
    {
        PPtr<Object> stored;
        stored.SetInstanceID(2);  // a loaded object's id, not loaded now
        (void)stored.Resolve();
    }
}

// The objects left at shutdown are deleted with the persistent manager's locks taken outside the
// object table's, as everywhere else.
TEST(PlayerShutdownTest, TheLastObjectsLeaveThePersistentManagerOutsideTheObjectTableLock)
{
    CreateBatchDeleteThread();
    // The services are process-wide and the double lives on this function's stack, so the saved
    // record must be put back before the function returns, yet after CleanupEngine, whose calls
    // the double has to see.
    const ObjectServices saved = GetObjectServices();
    LockOrderPersistence persistence;
    ObjectServices objects = saved;
    UsePersistenceDouble(objects, &persistence);
    InstallObjectServices(objects);
    NewManager<PlayerSettings>(kPlayerSettingsSlot);
    NewManager<TimeManager>(kTimeManagerSlot);
    Object* asset = CreateObjectOfType<PlayerTestAsset>();
    // Marks the asset as stored in a file, so that deleting it makes the persistent manager forget
    // its place.
    Object::SetPersistentFlag(asset, true);
    ASSERT_TRUE(Object::AddEventCallback(asset, &ResolveAStoredObject, nullptr));
    NewListeningObject("Listener");

    CleanupEngine();
    InstallObjectServices(saved);
    // A single call under the table lock would reverse the order of the two locks, and threads
    // that take them in opposite orders can block each other for good.
    EXPECT_EQ(persistence.underTableLock, 0);
    // At least the asset's place in its file and its reference, and the time manager's place.
    EXPECT_GE(persistence.calls, 3);
}

namespace
{
    std::vector<std::string> s_HandledLogEntries;
    int s_StackTraceRequests = 0;

    void RecordHandledEntry(const LogEntry& entry, LogType, bool) { s_HandledLogEntries.push_back(entry.message); }
    // Leaves its output strings as they are; the test needs only the number of requests.
    void CountStackTraceRequest(const char*, core::string&, core::string&, int, core::string&, int&, int, int) { ++s_StackTraceRequests; }

    // A script's thread that logs while the engine destroys its objects, and the main thread too.
    void LogFromAThreadAndTheMainThread(void*, Object*, int)
    {
        std::thread script([] { WarningString("a script's thread at shutdown"); });
        // Joined before the main thread logs, so that the thread has ended when the callback
        // returns and the two entries come in a fixed order.
        script.join();
        WarningString("the main thread at shutdown");
    }
}

// While the objects are destroyed, another thread's entry reaches neither the stack-trace
// provider nor the handlers (both read what is being destroyed); the main thread's still do.
TEST(PlayerShutdownTest, AnotherThreadsLogEntriesStayOutOfTheScriptingTablesAndTheHandlersWhileTheObjectsGo)
{
    CreateBatchDeleteThread();
    GameManager* build = NewManager<BuildSettings>(kBuildSettingsSlot);
    // Hangs the logging on a manager's destruction, which places both entries inside CleanupEngine
    // while the objects are going.
    ASSERT_TRUE(Object::AddEventCallback(build, &LogFromAThreadAndTheMainThread, nullptr));
    const CoreServices saved = GetCoreServices();
    CoreServices core = saved;
    core.logEntryHandlersInvoker = &RecordHandledEntry;
    core.stackTraceProvider = &CountStackTraceRequest;
    InstallCoreServices(core);
    s_HandledLogEntries.clear();
    s_StackTraceRequests = 0;

    testing::internal::CaptureStdout();
    CleanupEngine();
    // The capture ends before the expectations, so that their failure messages reach the real
    // output.
    const std::string printed = testing::internal::GetCapturedStdout();
    InstallCoreServices(saved);
    EXPECT_EQ(s_HandledLogEntries, std::vector<std::string>{"the main thread at shutdown"});
    EXPECT_EQ(s_StackTraceRequests, 1);
    // The other thread's entry is kept from the handlers but not lost: it is still printed.
    EXPECT_NE(printed.find("a script's thread at shutdown\n"), std::string::npos) << printed;
}

namespace
{
    bool s_BatchDeletionRanAtModuleCleanup = false;
    // Its starting value equals the expected one, so it is the "module clean-up" event that proves
    // the recorder ran.
    size_t s_ObjectsAtModuleCleanup = 0;
    // Takes its readings at the moment of the call, because by the time PlayerCleanup returns the
    // batch deletion has stopped as well.
    void RecordModuleCleanup()
    {
        RecordEvent("module clean-up");
        s_BatchDeletionRanAtModuleCleanup = IsBatchDeleteThreadRunning();
        s_ObjectsAtModuleCleanup = GetRegisteredObjectCount();
    }
}

// The modules' clean-ups run once the objects are gone but before the batch deletion, the managed
// runtime and the job system stop, so that a module can still abort work it has in flight there.
TEST(PlayerShutdownTest, ModuleCleanupsRunAfterTheObjectsWhileTheEngineServicesStillRun)
{
    CreateBatchDeleteThread();
    NewManager<PlayerSettings>(kPlayerSettingsSlot);
    NewListeningObject("Listener");
    // Starts from a copy of the installed services and replaces one, so the others stay in place
    // for the full clean-up.
    PlayerServices services = GetPlayerServices();
    services.shutdownEngineServices = [] { RecordEvent("engine services stop"); };
    InstallPlayerServices(services);
    ASSERT_TRUE(ModuleRegistry::Get().cleanup.Register(&RecordModuleCleanup));
    const bool cleaned = PlayerCleanup(true);
    // Removed before the expectations, since the registry outlives the test.
    ModuleRegistry::Get().cleanup.Unregister(&RecordModuleCleanup);
    EXPECT_TRUE(cleaned);
    EXPECT_EQ(s_PlayerEvents, (std::vector<std::string>{"Listener:OnApplicationQuit", "module clean-up", "engine services stop"}));
    EXPECT_TRUE(s_BatchDeletionRanAtModuleCleanup);
    EXPECT_EQ(s_ObjectsAtModuleCleanup, 0u);
}

namespace
{
    int s_UnloadTimeLines = 0;

    bool CountUnloadTime(int, const char* format, va_list args)
    {
        char text[256];
        vsnprintf(text, sizeof(text), format, args);
        // Counts lines that start with the prefix (rfind at position 0 matches only there) and
        // contain " ms" before a line end: "UnloadTime: 0.5 ms\n" counts, the same text without
        // the line end does not.
        if (std::string(text).rfind("UnloadTime: ", 0) == 0 && std::string(text).find(" ms\n") != std::string::npos)
            ++s_UnloadTimeLines;
        return false;
    }
}

TEST(PlayerShutdownTest, ReplacingTheScenesDestroysTheRootsAndReportsTheTimeOnce)
{
    GameObject* root = NewListeningObject("Root");
    GameObject* child = NewListeningObject("Child");
    ASSERT_TRUE(SetParent(*static_cast<Transform*>(child->GetTransformComponent()), static_cast<Transform*>(root->GetTransformComponent()), 0));
    // Taken beforehand, because the child pointer is no longer valid after the unload; the ID can
    // still be looked up.
    const int32_t childID = child->GetInstanceID();
    s_UnloadTimeLines = 0;
    SetLogPrintHook(&CountUnloadTime);
    UnloadScenesAndDestroyRoots();
    SetLogPrintHook(nullptr);
    EXPECT_EQ(s_UnloadTimeLines, 1);
    EXPECT_EQ(FindRegisteredObject(childID), nullptr);
}

// Two rounds of five entries. The first begins with the callback and has no physics reset; the
// second, through the loader's hook, has no callback but ends with "physics reset 0", because a
// physics manager is in its slot by then.
TEST(PlayerShutdownTest, TheCleanupBeforeASceneUnloadRunsInOrder)
{
    PlayerServices services;
    services.releaseUnusedTemporaryRenderTextures = [] { RecordEvent("render textures"); };
    services.invalidateGraphicsState = [] { RecordEvent("graphics state"); };
    services.collectManagedGarbage = [] { RecordEvent("managed garbage"); };
    services.updateRenderersAndLights = [] { RecordEvent("renderers and lights"); };
    services.resetPhysicsManager = [](int mode) { RecordEvent("physics reset " + std::to_string(mode)); };
    InstallPlayerServices(services);
    static auto onBeforeUnload = [] { RecordEvent("onBeforeSceneUnload"); };
    ASSERT_TRUE(GetGlobalCallbacks().onBeforeSceneUnload.Register(onBeforeUnload));

    BeforeSceneUnloadCleanup();  // no physics manager loaded: no reset
    NewManager<PlayerTestPhysicsManager>(kPhysicsManagerSlot);
    // Checked with ASSERT because the next line calls through the pointer.
    ASSERT_NE(GetLoadingServices().afterSceneLoadCleanup, nullptr);
    GetLoadingServices().afterSceneLoadCleanup();  // the loader's hook: the same without the callbacks
    GetGlobalCallbacks().onBeforeSceneUnload.Unregister(onBeforeUnload);

    EXPECT_EQ(s_PlayerEvents, (std::vector<std::string>{"onBeforeSceneUnload", "render textures", "graphics state", "managed garbage",
                                                        "renderers and lights", "render textures", "graphics state", "managed garbage",
                                                        "renderers and lights", "physics reset 0"}));
}
