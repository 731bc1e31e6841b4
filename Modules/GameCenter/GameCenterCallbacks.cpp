// The game-centre callback queue, the by-name invocation of GameCenterPlatform's methods, the class
// table and the five class accessors.
#include <deque>
#include <mutex>
#include <optional>

#include "Modules/GameCenter/GameCenterBridge.h"
#include "Modules/GameCenter/GameCenterInternal.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassAccessors.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // One queued result. The message stays native text until the entry runs: managed objects must
    // not live only in native heap memory, which the collector does not scan.
    struct GameCenterCallback
    {
        // Decides which of the fields below hold a value and which argument list
        // ExecuteGameCenterCallback builds from them; a field that the shape does not use keeps
        // its default.
        enum Shape
        {
            kAuthenticate,
            kCallback,
            kCallbackWithInt,
            kInt,
        };
        // Only the pointer is stored and it is read when the entry runs, perhaps many frames
        // later, so a temporary buffer would dangle by then.
        const char* methodName = nullptr;
        // Set for the two callback shapes and empty for the others.
        ScriptingGCHandle callbackHandle;
        Shape shape = kInt;
        int32_t value = 0;
        // Optional, so that a null message and an empty one stay apart until the arguments are
        // built.
        std::optional<std::string> message;
    };

    // Completion threads append at the back and the player-loop step takes from the front, both
    // under one mutex, so results run in the order in which they were queued.
    struct GameCenterQueue
    {
        // Stays locked during the managed call in ExecuteGameCenterCallback, so another thread
        // that queues a result meanwhile waits until that call returns. A plain mutex would
        // deadlock when the managed method itself queues something.
        std::recursive_mutex mutex;
        std::deque<GameCenterCallback> entries;
    };
    GameCenterQueue& GcQueue()
    {
        // The queue is not deleted, so a thread that finishes during static destruction still
        // finds a valid mutex and deque.
        static GameCenterQueue* queue = new GameCenterQueue();  // lives for the process
        return *queue;
    }

    std::mutex g_GcDomainMutex;
    // Null until the first successful capture and not replaced afterwards. Read and written under
    // g_GcDomainMutex, because a completion thread and the main thread may both come to fill it.
    ScriptingDomainPtr g_GcRootDomain = nullptr;

    // Common end of the four Queue functions. The entry comes by value and is moved on, so the
    // message text changes owner under the lock instead of being copied there.
    void GcEnqueue(GameCenterCallback entry)
    {
        GameCenterQueue& queue = GcQueue();
        std::lock_guard<std::recursive_mutex> lock(queue.mutex);
        queue.entries.push_back(std::move(entry));
    }

    // The bridge holds callbacks only by strong handles, which keep the object's pointer; an empty
    // handle gives a null callback.
    ScriptingObjectPtr GcCallbackObject(const ScriptingGCHandle& handle) { return handle.kind == 2 ? handle.object : nullptr; }

    // ---- The class table ----
#define GC_NAMESPACE "VeltoEngine.SocialPlatforms.GameCenter"
#define GC_CLASS(name) {kScriptingTableClass | kScriptingTableRequired, GC_NAMESPACE, name, nullptr}
// Method entries all name GameCenterPlatform as their class; the other four classes appear in the
// table only as class entries.
#define GC_METHOD(name) {kScriptingTableMethod | kScriptingTableRequired, GC_NAMESPACE, "GameCenterPlatform", name}
    // An entry's position is its slot number, so the order must match GameCenterClassTableSlot:
    // kGcTableGcScoreData is 24, and the 25th entry here is GcScoreData. Inserting a line on one
    // side only shifts what follows, and an entry left out still compiles, with a zeroed member at
    // the end.
    const ScriptingClassTableMember kGcTableMembers[kGcTableSlotCount] = {
        GC_CLASS("GameCenterPlatform"),
        GC_METHOD("AchievementCallbackWrapper"),
        GC_METHOD("AuthenticateCallbackWrapper"),
        GC_METHOD("ClearAchievementDescriptions"),
        GC_METHOD("ClearFriends"),
        GC_METHOD("ClearUsers"),
        GC_METHOD("LeaderboardCallbackWrapper"),
        GC_METHOD("PopulateLocalUser"),
        GC_METHOD("ProgressCallbackWrapper"),
        GC_METHOD("SafeSetUserImage"),
        GC_METHOD("ScoreCallbackWrapper"),
        GC_METHOD("ScoreLoaderCallbackWrapper"),
        GC_METHOD("SetAchievementDescription"),
        GC_METHOD("SetAchievementDescriptionImage"),
        GC_METHOD("SetFriendImage"),
        GC_METHOD("SetFriends"),
        GC_METHOD("SetUser"),
        GC_METHOD("SetUserImage"),
        GC_METHOD("TriggerAchievementDescriptionCallback"),
        GC_METHOD("TriggerFriendsCallbackWrapper"),
        GC_METHOD("TriggerResetAchievementCallback"),
        GC_METHOD("TriggerUsersCallbackWrapper"),
        GC_CLASS("GcAchievementData"),
        GC_CLASS("GcAchievementDescriptionData"),
        GC_CLASS("GcScoreData"),
        GC_CLASS("GcUserProfileData"),
    };
#undef GC_CLASS
#undef GC_METHOD
    const ScriptingClassTableDescription kGcTableDescription = {"VeltoEngine.GameCenterModule.dll", kGcTableMembers, kGcTableSlotCount};

    // Null means not built; readers go through GetGameCenterClassTable, which builds the table
    // again after a clear.
    void** g_GcClassTable = nullptr;
    void GcBuildClassTable()
    {
        // The array is allocated only when there is none and otherwise refilled in place, so
        // building twice without a clear between neither leaks nor moves it.
        if (g_GcClassTable == nullptr)
            g_GcClassTable = new void*[kGcTableSlotCount]();
        FillScriptingClassTable(g_GcClassTable, kGcTableDescription);
    }
    // After this, pointers that GetGameCenterClassTable returned earlier are dangling, so callers
    // fetch the table for each use instead of keeping it.
    void GcClearClassTable()
    {
        delete[] g_GcClassTable;
        g_GcClassTable = nullptr;
    }

    // ---- The class accessors ----
    ScriptingClassAccessor g_GcAccessors[5] = {
        {"VeltoEngine.GameCenterModule.dll", GC_NAMESPACE, "GameCenterPlatform", nullptr, nullptr},
        {"VeltoEngine.GameCenterModule.dll", GC_NAMESPACE, "GcAchievementData", nullptr, nullptr},
        {"VeltoEngine.GameCenterModule.dll", GC_NAMESPACE, "GcAchievementDescriptionData", nullptr, nullptr},
        {"VeltoEngine.GameCenterModule.dll", GC_NAMESPACE, "GcScoreData", nullptr, nullptr},
        {"VeltoEngine.GameCenterModule.dll", GC_NAMESPACE, "GcUserProfileData", nullptr, nullptr},
    };
#undef GC_NAMESPACE
    // Resolves the class from the three names kept in the accessor. GcAccessorClear drops only the
    // result and leaves the names, so the lookup can run again.
    void GcAccessorLookup(ScriptingClassAccessor& accessor) { accessor.klass = FindScriptingClass(accessor.assembly, accessor.nameSpace, accessor.className); }
    void GcAccessorClear(ScriptingClassAccessor& accessor) { accessor.klass = nullptr; }
    void GcRegisterAccessor(void* userData)
    {
        // userData is not an address but an index cast to a pointer: 3 picks GcScoreData in
        // g_GcAccessors and also in kGameCenterAccessorNames, so both arrays must keep the same
        // order.
        const size_t index = reinterpret_cast<size_t>(userData);
        g_GcAccessors[index].registryName = kGameCenterAccessorNames[index];
        // Without a registry the accessor still gets its name, but nothing is registered that
        // would fill in klass.
        if (ScriptingClassAccessorRegistry* registry = GetScriptingClassAccessorRegistry())
            RegisterScriptingClassAccessor(registry, kGameCenterAccessorNames[index], &GcAccessorLookup, &GcAccessorClear, &g_GcAccessors[index]);
    }
    // One static object for each index, as a registration carries a single userData value. A sixth
    // accessor needs a line here as well as a new entry in both arrays.
    RegisterRuntimeInitializeAndCleanup s_GcAccessor0(&GcRegisterAccessor, nullptr, 0, reinterpret_cast<void*>(size_t(0)));
    RegisterRuntimeInitializeAndCleanup s_GcAccessor1(&GcRegisterAccessor, nullptr, 0, reinterpret_cast<void*>(size_t(1)));
    RegisterRuntimeInitializeAndCleanup s_GcAccessor2(&GcRegisterAccessor, nullptr, 0, reinterpret_cast<void*>(size_t(2)));
    RegisterRuntimeInitializeAndCleanup s_GcAccessor3(&GcRegisterAccessor, nullptr, 0, reinterpret_cast<void*>(size_t(3)));
    RegisterRuntimeInitializeAndCleanup s_GcAccessor4(&GcRegisterAccessor, nullptr, 0, reinterpret_cast<void*>(size_t(4)));
}

const char* const kGameCenterAccessorNames[5] = {
    "::Scripting::VeltoEngine::SocialPlatforms::GameCenter::GameCenterPlatform",
    "::Scripting::VeltoEngine::SocialPlatforms::GameCenter::GcAchievementData",
    "::Scripting::VeltoEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData",
    "::Scripting::VeltoEngine::SocialPlatforms::GameCenter::GcScoreData",
    "::Scripting::VeltoEngine::SocialPlatforms::GameCenter::GcUserProfileData",
};

void* const* GetGameCenterClassTable()
{
    if (g_GcClassTable == nullptr)
    {
        // The first caller builds the table itself and registers the two hooks afterwards, so it
        // has filled slots at once and need not wait for the registry to run them.
        GcBuildClassTable();
        RegisterScriptingClassTable(&GcBuildClassTable, &GcClearClassTable);
    }
    return g_GcClassTable;
}

// Keeps the first domain that is not null; if the runtime gives null, the next call tries again.
void CaptureGameCenterRootDomain()
{
    std::lock_guard<std::mutex> lock(g_GcDomainMutex);
    if (g_GcRootDomain == nullptr)
        g_GcRootDomain = ScriptingGetRootDomain();
}

ScriptingDomainPtr GetGameCenterRootDomain()
{
    // Must come before the lock below: the capture takes the same mutex, which is not recursive,
    // so calling it with the lock held would deadlock.
    CaptureGameCenterRootDomain();
    std::lock_guard<std::mutex> lock(g_GcDomainMutex);
    return g_GcRootDomain;
}

namespace
{
    // Its destructor runs when the thread ends and detaches the thread only if GcAttachThread did
    // the attaching; a thread attached by other code is left to that code.
    struct GcThreadAttachment
    {
        bool attachedHere = false;
        ~GcThreadAttachment()
        {
            if (attachedHere)
                ScriptingThreadDetach(ScriptingThreadCurrent());
        }
    };
    thread_local GcThreadAttachment t_GcAttachment;
}

void GcAttachThread()
{
    // The main thread and threads already attached need nothing, so several completions on one
    // thread attach it once.
    if (CurrentThreadIsMainThread() || ScriptingIsThreadAttached())
        return;
    ScopedThreadAttach attach(GetGameCenterRootDomain());
    t_GcAttachment.attachedHere = true;
}

void InvokeGameCenterMethod(const char* methodName, ScriptingArguments& arguments)
{
    // Comes before the table is fetched, since fetching it may look up managed classes on this
    // very thread.
    GcAttachThread();
    ScriptingClassPtr platform = static_cast<ScriptingClassPtr>(GetGameCenterClassTable()[kGcTableGameCenterPlatform]);
    ScriptingInvocation invocation;
    invocation.InitWithClassAndMethodName(platform, methodName);
    invocation.arguments = arguments;
    // An exception of the managed method ends in this local, which is not read, so the callers are
    // not told that a delivery failed.
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void QueueAuthenticateResult(const char* methodName, int32_t code, const char* message)
{
    GameCenterCallback entry;
    entry.methodName = methodName;
    entry.shape = GameCenterCallback::kAuthenticate;
    entry.value = code;
    // Assigning copies the text, so the caller's buffer may go once this returns. Null is left out
    // because a std::string cannot be made from a null pointer.
    if (message != nullptr)
        entry.message = message;
    GcEnqueue(std::move(entry));
}

void QueueCallbackResult(const char* methodName, ScriptingGCHandle callback)
{
    GameCenterCallback entry;
    entry.methodName = methodName;
    entry.shape = GameCenterCallback::kCallback;
    // This copies the handle and acquires no new one; if the caller released its own copy as well,
    // the same handle would be released twice.
    entry.callbackHandle = callback;
    GcEnqueue(std::move(entry));
}

// The score and leaderboard completions pass 1 for success and 0 for failure as the value.
void QueueCallbackResultWithInt(const char* methodName, ScriptingGCHandle callback, int32_t value)
{
    GameCenterCallback entry;
    entry.methodName = methodName;
    entry.shape = GameCenterCallback::kCallbackWithInt;
    entry.callbackHandle = callback;
    entry.value = value;
    GcEnqueue(std::move(entry));
}

void QueueIntResult(const char* methodName, int32_t value)
{
    GameCenterCallback entry;
    entry.methodName = methodName;
    entry.shape = GameCenterCallback::kInt;
    entry.value = value;
    GcEnqueue(std::move(entry));
}

// With the step running once a frame, three results waiting at frame 10 run in frames 10, 11 and
// 12.
void ExecuteGameCenterCallback()
{
    GameCenterQueue& queue = GcQueue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    if (queue.entries.empty())
        return;
    // The entry leaves the queue before it runs: a result that the invoked method queues (on this
    // thread, through the recursive mutex) goes behind it and runs in a later frame.
    GameCenterCallback entry = std::move(queue.entries.front());
    queue.entries.pop_front();
    ScriptingArguments arguments;
    switch (entry.shape)
    {
        case GameCenterCallback::kAuthenticate:
            arguments.AddInt(entry.value);
            // A missing message is still added, as a null string, so the managed method gets two
            // arguments either way.
            if (entry.message)
                arguments.AddString(entry.message->c_str());
            else
                arguments.AddStringObject(nullptr);
            break;
        case GameCenterCallback::kCallback: arguments.AddObject(GcCallbackObject(entry.callbackHandle)); break;
        case GameCenterCallback::kCallbackWithInt:
            arguments.AddObject(GcCallbackObject(entry.callbackHandle));
            arguments.AddInt(entry.value);
            break;
        case GameCenterCallback::kInt: arguments.AddInt(entry.value); break;
    }
    InvokeGameCenterMethod(entry.methodName, arguments);
    // Comes after the call because this strong handle is what keeps the callback alive until
    // managed code has received it.
    entry.callbackHandle.Release();
}

size_t GetQueuedGameCenterCallbackCount()
{
    GameCenterQueue& queue = GcQueue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    // An entry that is running has already left the queue and is not counted.
    return queue.entries.size();
}

void ClearGameCenterCallbacks()
{
    GameCenterQueue& queue = GcQueue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    // The queue owns these handles and their entries will not run, so they are released here
    // before the entries go.
    for (GameCenterCallback& entry : queue.entries)
        entry.callbackHandle.Release();
    queue.entries.clear();
}
