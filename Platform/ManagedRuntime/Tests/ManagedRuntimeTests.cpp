/*
 * Checks the runtime's process-level services: startup state, image lookup, thread attachment and
 * collector handles. The tests expect a runtime that is already running, with the test thread as
 * its main thread. Worker threads attach before they use managed objects, detach before they end,
 * and are joined before their results are read. The handle tests keep object pointers out of the
 * test's own stack frame, because a pointer left there could keep an object alive and hide whether
 * a weak handle gets cleared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/Tests/ManagedFixtures.h"

using namespace managed;

TEST(ManagedRuntimeStartup, RootDomainCoreImageMainThreadAndOptionsAreAvailable)
{
    ASSERT_TRUE(IsRunning());
    ASSERT_NE(GetRootDomain(), nullptr);
    EXPECT_STREQ(DomainGetName(GetRootDomain()), "AOTRUN Root Domain");
    ASSERT_NE(GetCoreImage(), nullptr);
    EXPECT_STREQ(ImageGetName(GetCoreImage()), "mscorlib.dll");
    EXPECT_EQ(ThreadCurrent(), GetMainThread());
    EXPECT_TRUE(IsMainThread());
    EXPECT_STREQ(GetApplicationConfigurationName(), "unused_application_configuration");
    EXPECT_EQ(GetArgumentCount(), 1);
    EXPECT_STREQ(GetDataFolder(), "Data/Managed");
    // A second start while running is refused.
    EXPECT_FALSE(Startup(StartupOptions{}));
}

TEST(ManagedRuntimeStartup, ImagesAreFoundByFileNameWithOrWithoutFolderAndExtension)
{
    Image* fixtures = ImageFromName("Fixtures.dll");
    ASSERT_NE(fixtures, nullptr);
    // Folder parts do not take part in the match, so differing paths give the same Image pointer.
    // Unknown, empty and null names give null.
    EXPECT_EQ(ImageFromName("Managed/Fixtures.dll"), fixtures);
    EXPECT_EQ(ImageFromName("Data/Managed/Fixtures.dll"), fixtures);
    EXPECT_EQ(ImageFromName("Fixtures"), fixtures);
    EXPECT_EQ(ImageFromName("mscorlib.dll"), GetCoreImage());
    EXPECT_STREQ(ImageGetAssemblyName(fixtures), "Fixtures");
    EXPECT_EQ(ImageFromName("Missing.dll"), nullptr);
    EXPECT_EQ(ImageFromName(""), nullptr);
    EXPECT_EQ(ImageFromName(nullptr), nullptr);
}

TEST(ManagedRuntimeStartup, ContentsRegisteredAfterStartRunAtOnceAndMayExtendAnImage)
{
    // An image of its own on each run: a repeated run would find the last one's class declared.
    static int run = 0;
    const std::string name = "Late" + std::to_string(++run);
    // Static so that the callback, which captures nothing, can still write to it.
    static Class* added = nullptr;
    // A static keeps its value between repeated runs, and an old class left here would let the
    // null check pass even if the callback never ran.
    added = nullptr;
    RegisterImageContents(("Data/" + name + ".dll").c_str(), [](Image* image) {
        added = DeclareDerivedClass(image, "Late", "Thing", nullptr);
    });
    // Checked straight after registration with no other call between, so the callback must have
    // run inside RegisterImageContents.
    ASSERT_NE(added, nullptr);
    Image* late = ImageFromName((name + ".dll").c_str());
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(ClassFromName(late, "Late", "Thing"), added);
    EXPECT_EQ(ClassGetImage(added), late);
}

TEST(ManagedRuntimeThreads, UnattachedThreadIsNullAttachingTwiceGivesTheSameThread)
{
    // The dummy value 1 tells "the worker read null" apart from "the worker never wrote". The two
    // pointers that should end up non-null start as null for the same reason.
    Thread* before = reinterpret_cast<Thread*>(1);
    Thread* first = nullptr;
    Thread* second = nullptr;
    Thread* afterDetach = reinterpret_cast<Thread*>(1);
    std::thread worker([&] {
        before = ThreadCurrent();
        first = ThreadAttach(GetRootDomain());
        second = ThreadAttach(GetRootDomain());
        // Attaching is not counted: one detach undoes both attaches, and the thread then reads as
        // unattached.
        ThreadDetach(first);
        afterDetach = ThreadCurrent();
    });
    // Joining first makes the worker's writes to these locals visible here.
    worker.join();
    EXPECT_EQ(before, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(afterDetach, nullptr);
    // The query did not attach anything on this thread either.
    EXPECT_EQ(ThreadCurrent(), GetMainThread());
}

TEST(ManagedRuntimeThreads, AttachedThreadsAllocateAndLookUpAtTheSameTime)
{
    constexpr int kThreads = 4;
    // Workers only count mismatches, and the main thread asserts on the total once they are
    // joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&failures, t] {
            // Attaching comes before the first allocation, so the collector knows this thread's
            // stack and keeps objects that only its locals refer to.
            Thread* thread = ThreadAttach(GetRootDomain());
            Class* int32 = GetCoreClass("System", "Int32");
            for (int i = 0; i < 2000; ++i)
            {
                const std::string text = "thread " + std::to_string(t) + " item " + std::to_string(i);
                String* string = StringNew(text.c_str());
                Array* array = ArrayNew(int32, 8);
                array->Elements<int32_t>()[7] = i;
                // The text and the last array slot are read back after both allocations. A
                // collection started by another thread may fall in between, so damage to either
                // object would show here.
                if (!StringEquals(string, text.c_str()) || array->Elements<int32_t>()[7] != i)
                    ++failures;
                // A nested class is looked up by its outer and inner names joined with a slash,
                // and must give the same class pointer on every thread.
                if (ClassFromName(ImageFromName("Fixtures.dll"), "Fixtures", "Outer/Inner") != fixtures::Classes().inner)
                    ++failures;
                // Ranks cycle through 1, 2 and 3, so the threads ask for the same array classes at
                // the same time.
                if (ArrayClassOf(fixtures::Classes().vector3, 1 + i % 3) == nullptr)
                    ++failures;
                // Collects at i = 0, 500, 1000 and 1500, which makes 16 forced collections over
                // the four threads while the others may be allocating.
                if (i % 500 == 0)
                    GCCollect();
            }
            ThreadDetach(thread);
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
}

namespace
{
    // Allocates in a frame of its own, so no stale pointer stays in the caller's stack frame.
    [[gnu::noinline]] void MakeHandledObjects(GCHandle* weakOnly, GCHandle* strong, GCHandle* weakOfStrong)
    {
        // After this returns, the first object is known only to a weak handle, while the second
        // has a strong handle and a weak one.
        Object* first = ObjectNew(fixtures::Classes().animal);
        Object* second = ObjectNew(fixtures::Classes().animal);
        *weakOnly = GCHandleNewWeak(first);
        *strong = GCHandleNew(second, false);
        *weakOfStrong = GCHandleNewWeak(second);
    }

    // Reads a handle without leaving its target in the caller's frame.
    [[gnu::noinline]] bool HandleIsSet(GCHandle handle) { return GCHandleGetTarget(handle) != nullptr; }

    // Collects with a stack scrubbed of the objects made above.
    [[gnu::noinline]] void CollectWithCleanStack()
    {
        volatile char scrub[4096];
        std::memset(const_cast<char*>(scrub), 0, sizeof scrub);
        GCCollect();
    }
}

TEST(ManagedRuntimeHandles, WeakHandlesAreClearedAfterCollectionStrongOnesKeepTheirObject)
{
    GCHandle weakOnly = 0, strong = 0, weakOfStrong = 0;
    // Made on a thread of its own, whose stack is gone when the collections run.
    std::thread maker([&] {
        Thread* thread = ThreadAttach(GetRootDomain());
        MakeHandledObjects(&weakOnly, &strong, &weakOfStrong);
        ThreadDetach(thread);
    });
    maker.join();
    for (GCHandle handle : {weakOnly, strong, weakOfStrong})
    {
        EXPECT_NE(handle, 0u);
        EXPECT_NE(handle, kInvalidGCHandle);
    }
    // Answers with a bool, so the test's frame never holds the pointer whose object must become
    // collectable.
    EXPECT_TRUE(HandleIsSet(weakOnly));
    CollectWithCleanStack();
    CollectWithCleanStack();
    EXPECT_EQ(GCHandleGetTarget(weakOnly), nullptr);
    Object* kept = GCHandleGetTarget(strong);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(ObjectGetClass(kept), fixtures::Classes().animal);
    // A weak handle keeps its target for as long as something else holds the object, here the
    // strong handle.
    EXPECT_EQ(GCHandleGetTarget(weakOfStrong), kept);
    GCHandleFree(weakOnly);
    GCHandleFree(strong);
    GCHandleFree(weakOfStrong);
    // The local kept still points to the object, so null here comes from freeing the handle and
    // not from a collection.
    EXPECT_EQ(GCHandleGetTarget(strong), nullptr);
    EXPECT_EQ(GCHandleGetTarget(kInvalidGCHandle), nullptr);
}

TEST(ManagedRuntimeHandles, FreedHandlesAreReusedAndStayDistinct)
{
    std::vector<GCHandle> handles;
    for (int i = 0; i < 3000; ++i)
        handles.push_back(GCHandleNew(StringNew("x"), false));
    // Frees the even entries, leaving 1,500 live handles with gaps between them.
    for (size_t i = 0; i < handles.size(); i += 2)
        GCHandleFree(handles[i]);
    GCHandle again = GCHandleNew(StringNew("again"), false);
    EXPECT_TRUE(StringEquals(static_cast<String*>(GCHandleGetTarget(again)), "again"));
    // Entry 1 had freed neighbours on both sides when the new handle was made, and it must still
    // lead to its own string.
    EXPECT_TRUE(StringEquals(static_cast<String*>(GCHandleGetTarget(handles[1])), "x"));
    GCHandleFree(again);
    for (size_t i = 1; i < handles.size(); i += 2)
        GCHandleFree(handles[i]);
}
