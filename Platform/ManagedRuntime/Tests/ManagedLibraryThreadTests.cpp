// System.Threading.Thread, the recursive System.Threading.Monitor and System.GC's collection and
// heap figure, called as managed code calls them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace managed;

namespace
{
    std::atomic<int> g_ThreadRuns{0};
    std::atomic<bool> g_ThreadMayFinish{false};
    std::thread::id g_ThreadRanOn;

    class ThreadFixture : public Object
    {
    public:
        // Runs until the test lets it finish, so Join is seen waiting.
        static void Run()
        {
            g_ThreadRanOn = std::this_thread::get_id();
            while (!g_ThreadMayFinish.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            g_ThreadRuns.fetch_add(1);
        }
        static void Fail() { RaiseByName("System", "InvalidOperationException", "thread failure"); }
    };

    void ThreadFixtureDeclare(Image* image)
    {
        auto fixture = DeclareClass<ThreadFixture>(image, "Fixtures", "ThreadFixture");
        fixture.Method<&ThreadFixture::Run>("Run");
        fixture.Method<&ThreadFixture::Fail>("Fail");
    }

    Class* ThreadFixtureClass()
    {
        static const bool s_Declared = (RegisterImageContents("ThreadFixtures.dll", &ThreadFixtureDeclare), true);
        (void)s_Declared;
        return ClassFromName(ImageFromName("ThreadFixtures.dll"), "Fixtures", "ThreadFixture");
    }

    std::string ThreadTestRaised(Object* exception) { return exception ? ClassGetName(ObjectGetClass(exception)) : "none"; }

    // Calls a method of System.Threading.Thread or Monitor by name; what it raised, by class name.
    std::string CallThreading(const char* className, const char* method, void* target, std::vector<void*> args)
    {
        Class* klass = GetCoreClass("System.Threading", className);
        Object* exception = nullptr;
        (void)RuntimeInvoke(ClassGetMethodFromName(klass, method, int(args.size())), target, args.data(), &exception);
        return ThreadTestRaised(exception);
    }

    Object* NewThread(const char* methodName)
    {
        Delegate* start = DelegateNew(GetCoreClass("System.Threading", "ThreadStart"), nullptr, ClassGetMethodFromName(ThreadFixtureClass(), methodName, 0));
        Object* thread = ObjectNew(GetCoreClass("System.Threading", "Thread"));
        EXPECT_EQ(CallThreading("Thread", ".ctor", thread, {start}), "none");
        return thread;
    }
}

TEST(ManagedLibraryThread, StartRunsTheDelegateOnItsOwnThreadAndJoinWaitsForItsEnd)
{
    g_ThreadRuns = 0;
    g_ThreadMayFinish = false;
    Object* thread = NewThread("Run");
    EXPECT_EQ(CallThreading("Thread", "Join", thread, {}), "ThreadStateException");  // not started
    EXPECT_EQ(CallThreading("Thread", "Start", thread, {}), "none");
    EXPECT_EQ(CallThreading("Thread", "Start", thread, {}), "ThreadStateException");  // once only

    std::atomic<bool> joined{false};
    std::thread joiner([&]() {
        ThreadAttach(GetRootDomain());
        EXPECT_EQ(CallThreading("Thread", "Join", thread, {}), "none");
        joined = true;
        ThreadDetach(ThreadCurrent());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(joined.load());  // the delegate has not returned yet
    g_ThreadMayFinish = true;
    joiner.join();
    EXPECT_EQ(g_ThreadRuns.load(), 1);
    EXPECT_NE(g_ThreadRanOn, std::this_thread::get_id());
    EXPECT_EQ(CallThreading("Thread", "Join", thread, {}), "none");  // a stopped thread joins at once
    EXPECT_EQ(CallThreading("Thread", "Start", thread, {}), "ThreadStateException");  // nor restarts

    // A delegate that throws still ends its thread.
    Object* failing = NewThread("Fail");
    EXPECT_EQ(CallThreading("Thread", "Start", failing, {}), "none");
    EXPECT_EQ(CallThreading("Thread", "Join", failing, {}), "none");

    Object* withoutStart = ObjectNew(GetCoreClass("System.Threading", "Thread"));
    EXPECT_EQ(CallThreading("Thread", ".ctor", withoutStart, {nullptr}), "ArgumentNullException");
}

TEST(ManagedLibraryThread, MonitorIsRecursiveAndExcludesOtherThreadsUntilTheLastExit)
{
    Object* gate = ObjectNew(GetCoreClass("System", "Object"));
    EXPECT_EQ(CallThreading("Monitor", "Enter", nullptr, {gate}), "none");
    EXPECT_EQ(CallThreading("Monitor", "Enter", nullptr, {gate}), "none");  // the holder enters again

    std::atomic<int> stage{0};
    std::string otherExit;
    std::thread other([&]() {
        ThreadAttach(GetRootDomain());
        otherExit = CallThreading("Monitor", "Exit", nullptr, {gate});  // not the holder
        stage = 1;
        EXPECT_EQ(CallThreading("Monitor", "Enter", nullptr, {gate}), "none");
        stage = 2;
        EXPECT_EQ(CallThreading("Monitor", "Exit", nullptr, {gate}), "none");
        ThreadDetach(ThreadCurrent());
    });
    while (stage.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(CallThreading("Monitor", "Exit", nullptr, {gate}), "none");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(stage.load(), 1);  // still held once
    EXPECT_EQ(CallThreading("Monitor", "Exit", nullptr, {gate}), "none");
    other.join();
    EXPECT_EQ(stage.load(), 2);
    EXPECT_EQ(otherExit, "SynchronizationLockException");

    EXPECT_EQ(CallThreading("Monitor", "Exit", nullptr, {gate}), "SynchronizationLockException");  // nobody holds it
    EXPECT_EQ(CallThreading("Monitor", "Enter", nullptr, {nullptr}), "ArgumentNullException");
    EXPECT_EQ(CallThreading("Monitor", "Exit", nullptr, {nullptr}), "ArgumentNullException");

    // The form the lock statement compiles to reports that it took the lock.
    bool taken = false;
    Method* enterTaken = nullptr;
    Class* monitor = GetCoreClass("System.Threading", "Monitor");
    for (int i = 0; i < ClassGetMethodCount(monitor); ++i)
        if (Method* method = ClassGetMethod(monitor, i); std::string(MethodGetName(method)) == "Enter" && MethodGetParamCount(method) == 2)
            enterTaken = method;
    ASSERT_NE(enterTaken, nullptr);
    void* takenArgs[] = {gate, &taken};
    Object* exception = nullptr;
    (void)RuntimeInvoke(enterTaken, nullptr, takenArgs, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_TRUE(taken);
    (void)RuntimeInvoke(enterTaken, nullptr, takenArgs, &exception);  // lockTaken already true
    EXPECT_EQ(ThreadTestRaised(exception), "ArgumentException");
    MonitorExit(gate);
}

TEST(ManagedLibraryThread, MonitorKeepsEveryIncrementOfFourContendingThreads)
{
    Object* gate = ObjectNew(GetCoreClass("System", "Object"));
    int64_t counter = 0;  // plain: only the monitor orders the increments
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&]() {
            ThreadAttach(GetRootDomain());
            for (int i = 0; i < 20000; ++i)
            {
                MonitorScope outer(gate);
                MonitorScope inner(gate);
                ++counter;
            }
            ThreadDetach(ThreadCurrent());
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
    // Free again: another thread takes it at once.
    std::thread([&]() {
        ThreadAttach(GetRootDomain());
        MonitorScope scope(gate);
        ThreadDetach(ThreadCurrent());
    }).join();
}

TEST(ManagedLibraryThread, MonitorsOfManyObjectsExcludePerObjectWhileTheirRecordsComeAndGo)
{
    // More objects than the lock table keeps records for, so records are dropped and made again
    // while other threads hold, wait for and leave monitors; pairs are taken in index order and left
    // in the order taken (not the reverse), the first one entered once more in between.
    constexpr int kObjects = 3000, kThreads = 4, kRounds = 20000;
    std::vector<Object*> objects;
    std::vector<GCHandle> handles;
    for (int i = 0; i < kObjects; ++i)
    {
        objects.push_back(ObjectNew(GetCoreClass("System", "Object")));
        handles.push_back(GCHandleNew(objects.back(), false));
    }
    std::vector<int64_t> counts(kObjects, 0);  // each guarded by its object's monitor
    auto pairOf = [](uint64_t& seed) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        int a = int((seed >> 33) % kObjects), b = int((seed >> 13) % kObjects);
        if (a == b)
            b = (b + 1) % kObjects;
        return a < b ? std::pair<int, int>(a, b) : std::pair<int, int>(b, a);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t]() {
            ThreadAttach(GetRootDomain());
            uint64_t seed = uint64_t(t) + 1;
            for (int round = 0; round < kRounds; ++round)
            {
                // Every fourth round on a few shared objects, so threads also meet on one record.
                auto [a, b] = round % 4 == 0 ? std::pair<int, int>(round % 3, 3) : pairOf(seed);
                MonitorEnter(objects[a]);
                MonitorEnter(objects[b]);
                MonitorEnter(objects[a]);
                ++counts[a];
                MonitorExit(objects[a]);
                ++counts[b];
                MonitorExit(objects[a]);
                ++counts[b];
                MonitorExit(objects[b]);
            }
            ThreadDetach(ThreadCurrent());
        });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int64_t> expected(kObjects, 0);
    for (int t = 0; t < kThreads; ++t)
    {
        uint64_t seed = uint64_t(t) + 1;
        for (int round = 0; round < kRounds; ++round)
        {
            auto [a, b] = round % 4 == 0 ? std::pair<int, int>(round % 3, 3) : pairOf(seed);
            expected[a] += 1;
            expected[b] += 2;
        }
    }
    EXPECT_EQ(expected, counts);
    // Nothing is left held: the main thread takes and leaves every one of them.
    for (Object* object : objects)
    {
        MonitorEnter(object);
        MonitorExit(object);
    }
    for (GCHandle handle : handles)
        GCHandleFree(handle);
}

TEST(ManagedLibraryThread, MonitorsHeldTogetherStayExcludedUntilEachIsLeft)
{
    // One thread holds more monitors at once than it keeps records of lately; another thread enters
    // each only after the holder left it.
    constexpr int kHeld = 12;
    std::vector<Object*> objects;
    std::vector<GCHandle> handles;
    for (int i = 0; i < kHeld; ++i)
    {
        objects.push_back(ObjectNew(GetCoreClass("System", "Object")));
        handles.push_back(GCHandleNew(objects.back(), false));
    }
    for (int i = 0; i < kHeld; ++i)
    {
        MonitorEnter(objects[i]);
        if (i % 3 == 0)
            MonitorEnter(objects[i]);
    }
    std::atomic<int> left{0};
    std::vector<int> seenLeft(kHeld, -1);
    std::thread other([&]() {
        ThreadAttach(GetRootDomain());
        for (int i = 0; i < kHeld; ++i)
        {
            MonitorScope scope(objects[i]);
            seenLeft[i] = left.load();
        }
        ThreadDetach(ThreadCurrent());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // lets the other thread block (not needed to pass)
    for (int i = 0; i < kHeld; ++i)
    {
        if (i % 3 == 0)
            MonitorExit(objects[i]);  // still held once
        left.store(i + 1);
        MonitorExit(objects[i]);
    }
    other.join();
    for (int i = 0; i < kHeld; ++i)
        EXPECT_GE(seenLeft[i], i + 1) << "object " << i;
    EXPECT_EQ(CallThreading("Monitor", "Exit", nullptr, {objects[0]}), "SynchronizationLockException");
    for (GCHandle handle : handles)
        GCHandleFree(handle);
}

TEST(ManagedLibraryThread, GCCollectRunsAndTotalMemoryCountsLiveObjects)
{
    Class* gc = GetCoreClass("System", "GC");
    Method* total = ClassGetMethodFromName(gc, "GetTotalMemory", 1);
    Method* collect = ClassGetMethodFromName(gc, "Collect", 0);
    ASSERT_NE(total, nullptr);
    ASSERT_NE(collect, nullptr);
    auto totalBytes = [&](bool force) {
        void* args[] = {&force};
        return *static_cast<int64_t*>(ObjectUnbox(RuntimeInvoke(total, nullptr, args, nullptr)));
    };
    const int64_t before = totalBytes(true);
    EXPECT_GT(before, 0);
    const GCHandle held = GCHandleNew(ArrayNew(GetCoreClass("System", "Int64"), 4 * 1024 * 1024), false);  // 32 MB
    const int64_t holding = totalBytes(false);
    EXPECT_GE(holding - before, int64_t(32) * 1024 * 1024);
    GCHandleFree(held);
    Object* exception = nullptr;
    (void)RuntimeInvoke(collect, nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
}
