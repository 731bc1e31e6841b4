// Object loading: batches read on the loading thread and integrated on the main thread, request
// order and progress, whole files, recursion, classes the build lacks, reloading, and objects pulled
// in by the pointers of those read.
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Serialize/SerializeServices.h"
#include "Testing/Harness/ScopedServices.h"
#include "Runtime/Threads/Thread.h"

using namespace serializedwriter;

namespace
{
    // Fixture whose Write helpers build objects in memory, write them under chosen local ids and
    // then delete them, so a later lookup by id has to go to the file. A test normally writes,
    // turns path and local id into an instance id with IDOf, loads, and reads the outcome from the
    // recorded events.
    class ObjectLoadingTest : public PersistentTest
    {
    protected:
        // The asset stays alive until DeleteAllObjects, which the callers run after Write, because
        // the writer is given references to live objects.
        SavedAsset* NewAsset(const std::string& name, float value)
        {
            SavedAsset* asset = CreateObjectOfType<SavedAsset>();
            asset->name = name.c_str();
            asset->value = value;
            return asset;
        }

        // The local id goes into both name and value, so a test can tell which record it got:
        // WriteAssets("f1", { 5 }) stores the name "f1#5" and the value 5. Creation and deletion
        // may leave events behind; a test that compares events drains them first.
        std::string WriteAssets(const std::string& name, std::initializer_list<int64_t> localIDs)
        {
            SerializedFileWriter writer;
            for (int64_t id : localIDs)
                writer.AddObject(*NewAsset(name + "#" + std::to_string(id), float(id)), id);
            const std::string path = Write(writer, name);
            DeleteAllObjects();
            return path;
        }

        // "first" (local id 1) referencing "second" (local id 2), written and deleted from memory.
        std::string WriteReferencingPair(const std::string& name)
        {
            SerializedFileWriter writer;
            SavedAsset* first = NewAsset("first", 1);
            SavedAsset* second = NewAsset("second", 2);
            // The reference points forward: a reader meets it while handling local id 1, before
            // the record of local id 2 has been reached.
            first->reference = second;
            writer.AddObject(*first, 1);
            writer.AddObject(*second, 2);
            const std::string path = Write(writer, name);
            DeleteAllObjects();
            return path;
        }

        // Game objects "go0", "go1" ... each with a transform; local ids 2i + 1 and 2i + 2.
        std::string WriteGameObjects(const std::string& name, int count)
        {
            SerializedFileWriter writer;
            for (int i = 0; i < count; ++i)
            {
                // The index doubles as the x position, so i = 1 gives "go1" at (1, 0, 0) with
                // local id 3 and its transform with local id 4.
                GameObject* gameObject = MakeGameObject(("go" + std::to_string(i)).c_str(), float(i), 0, 0);
                writer.AddObject(*gameObject, 2 * i + 1);
                writer.AddObject(*TransformOf(gameObject), 2 * i + 2);
            }
            const std::string path = Write(writer, name);
            DeleteAllObjects();
            // Drains what creating and deleting the objects recorded, so that the tests see just
            // the events of their own load.
            TakeEvents();
            return path;
        }

        // Asking for an id does not load the object, so the tests can use it both to request an
        // object and to check that it has not been read.
        int32_t IDOf(const std::string& path, int64_t localID) { return PM().GetInstanceIDFromPathAndLocalID(path.c_str(), localID); }

        // Works on its own copy of the id: the filter overwrites ids whose object is registered
        // with 0, and that zero is the answer. Objects that are read but still wait for
        // integration count as not registered.
        static bool IsRegistered(int32_t id)
        {
            FilterLoadedInstanceIDs(&id, 1);
            return id == 0;
        }

        // Takes the whole event record and keeps the entries that contain the given text. The
        // others are dropped too, so asking for ":Awake" also discards pending ":Reload" events
        // and a second call sees only what came later.
        static std::vector<std::string> Events(const char* kind)
        {
            std::vector<std::string> picked;
            for (const std::string& event : TakeEvents())
                if (event.find(kind) != std::string::npos)
                    picked.push_back(event);
            return picked;
        }
    };

    // What a test hands to the loading thread. The job borrows the manager and the progress, and
    // both job and progress live on the test's stack, so the thread has to be waited for before
    // the test returns.
    struct BatchJob
    {
        PersistentManager* manager;
        std::vector<int32_t> ids;
        LoadProgress* progress;
        // Set as the last step, after LoadObjects has returned, so true means that the whole batch
        // was read and not merely that the thread had started.
        std::atomic<bool> done{ false };
    };

    void* LoadBatch(void* userData)
    {
        BatchJob* job = static_cast<BatchJob*>(userData);
        // The last argument asks for the requests to be sorted by file and position instead of
        // being read in the order given.
        job->manager->LoadObjects(job->ids.data(), int(job->ids.size()), *job->progress, true);
        job->done.store(true);
        return nullptr;
    }

    // Runs on the thread that reads and increments a plain int, so the count may be looked at only
    // after that thread has ended or when the load ran on the calling thread.
    void CountLoaded(Object*, void* userData) { ++*static_cast<int*>(userData); }
}

TEST_F(ObjectLoadingTest, ABatchReadOnTheLoadingThreadIsIntegratedOnTheMainThread)
{
    const std::string path = WriteGameObjects("batch.assets", 3);
    BatchJob job;
    job.manager = &PM();
    // The ids alternate between game object and transform: index 0 is "go0", index 1 its
    // transform, index 2 "go1", index 3 its transform. The lookups further down rely on this.
    for (int64_t local = 1; local <= 6; ++local)
        job.ids.push_back(IDOf(path, local));
    std::atomic<float> fraction{ 0.0f };
    int loaded = 0;
    LoadProgress progress;
    progress.progress = &fraction;
    // Six handled objects out of a total of 6, times the weight 0.5, give the fraction 0.5
    // expected below.
    progress.total = 6;
    progress.weight = 0.5f;
    progress.callbacks.push_back(LoadProgress::Callback{ &CountLoaded, &loaded });
    job.progress = &progress;

    Thread thread;
    thread.SetName("VeltoPreload");
    thread.Run(&LoadBatch, &job);
    // Waiting here makes the plain counter readable and guarantees that the reading is over before
    // the main thread looks at the queue.
    thread.WaitForExit(false);
    ASSERT_TRUE(job.done.load());
    EXPECT_EQ(fraction.load(), 0.5f);
    EXPECT_EQ(loaded, 6);

    // Read but not integrated: visible to thread-safe resolution only, and not woken.
    for (int32_t id : job.ids)
    {
        EXPECT_FALSE(IsRegistered(id));
        Object* queued = PM().FindCompletedQueuedObject(id);
        ASSERT_NE(queued, nullptr);
        EXPECT_EQ(ResolveInstanceIDThreadSafe(id, true), queued);
    }
    EXPECT_TRUE(Events(":Awake").empty());
    std::set<int32_t> queuedIDs;
    PM().CollectQueuedInstanceIDs(queuedIDs);
    EXPECT_EQ(queuedIDs, std::set<int32_t>(job.ids.begin(), job.ids.end()));

    PM().IntegrateAllThreadedObjects();
    for (int32_t id : job.ids)
        EXPECT_TRUE(IsRegistered(id));
    // Objects are woken grouped by type, not in file order: the file alternates game objects and
    // transforms, yet the three game objects come first and the three transforms follow, with file
    // order kept inside a group.
    const std::vector<std::string> expected = { "GameObject:go0:Awake3", "GameObject:go1:Awake3", "GameObject:go2:Awake3",
                                                "Transform:go0:Awake3",  "Transform:go1:Awake3",  "Transform:go2:Awake3" };
    EXPECT_EQ(Events(":Awake"), expected);
    // Index 2 holds local id 3, which is "go1"; its transform is local id 4 at index 3, with x =
    // 1.
    GameObject* second = dynamic_engine_cast<GameObject>(ResolveInstanceID(job.ids[2]));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "go1");
    Transform* transform = TransformOf(second);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetInstanceID(), job.ids[3]);
    EXPECT_EQ(transform->GetGameObjectPtr(), second);
    // Woken: the transform lives in its hierarchy.
    ASSERT_NE(transform->GetHierarchyInternal(), nullptr);
    EXPECT_EQ(transform->GetLocalPosition(), Vector3f(1, 0, 0));
}

TEST_F(ObjectLoadingTest, TheMainThreadIntegratesObjectsOneByOneWhileTheLoadingThreadReads)
{
    const int count = 40;
    const std::string path = WriteGameObjects("sliced.assets", count);
    BatchJob job;
    job.manager = &PM();
    for (int64_t local = 1; local <= 2 * count; ++local)
        job.ids.push_back(IDOf(path, local));
    LoadProgress progress;
    job.progress = &progress;

    Thread thread;
    thread.Run(&LoadBatch, &job);
    // Integrate what is complete whenever the integration lock is free; never wait on the reader.
    std::set<int32_t> integrated;
    // The loop ends when the 80 ids have been integrated. An id that is not complete yet is simply
    // tried again on the next pass, so the main thread keeps moving while the reader is still
    // working.
    while (integrated.size() < job.ids.size())
    {
        for (int32_t id : job.ids)
        {
            // The order of the two tests matters: an id that is already done is skipped before the
            // lock is tried, so continuing never leaves the integration lock held.
            if (integrated.count(id) != 0 || !PM().TryLockIntegration())
                continue;
            // The lookup happens under the integration lock and the lock is kept into the
            // integration, so nothing can take the object out of the queue between the check and
            // its use.
            if (PM().FindCompletedQueuedObject(id) != nullptr)
            {
                // This call gives the lock back itself; the other branch has to unlock by hand.
                // Unlocking after this call as well would release the lock twice.
                PM().IntegrateObjectAndUnlock(id);
                integrated.insert(id);
            }
            else
                PM().Unlock(kIntegrationMutexLock);
        }
        std::this_thread::yield();
    }
    thread.WaitForExit(false);
    for (int32_t id : job.ids)
        EXPECT_TRUE(IsRegistered(id));
    EXPECT_EQ(Events(":Awake3").size(), size_t(2 * count));
    // Index 2 * 40 - 2 = 78 is local id 79, the game object "go39", whose transform was written
    // with x = 39.
    GameObject* last = dynamic_engine_cast<GameObject>(ResolveInstanceID(job.ids[2 * count - 2]));
    ASSERT_NE(last, nullptr);
    ASSERT_NE(TransformOf(last), nullptr);
    EXPECT_EQ(TransformOf(last)->GetGameObjectPtr(), last);
    EXPECT_EQ(TransformOf(last)->GetLocalPosition().x, float(count - 1));
}

TEST_F(ObjectLoadingTest, PointerResolutionOnAnotherThreadWaitsForTheReadInProgress)
{
    // The reading thread resolves the pointers of its read without taking the main lock again; any
    // other thread still takes it, so it waits until the read is over.
    const std::string path = WriteReferencingPair("waiting.assets");
    const int32_t firstID = IDOf(path, 1);
    // The lambda captures nothing, so it reaches the stage through a static. A static keeps its
    // value if the test runs again in the same process, hence the reset to 0.
    static std::atomic<int> s_Stage;  // 1: the reader is inside its read; 2: it may go on
    s_Stage.store(0);
    // Parks the reader inside its first read until the test moves the stage to 2. Reads that begin
    // once the stage has left 0 pass straight through.
    SavedAsset::s_WhileReading = [] {
        if (s_Stage.load() != 0)
            return;
        s_Stage.store(1);
        while (s_Stage.load() == 1)
            std::this_thread::yield();
    };
    BatchJob job;
    job.manager = &PM();
    job.ids.push_back(firstID);
    LoadProgress progress;
    job.progress = &progress;
    Thread reader;
    reader.Run(&LoadBatch, &job);
    // The second thread may start only when the reader is known to be inside its read; otherwise
    // it could ask before the lock is taken and get its answer at once.
    while (s_Stage.load() != 1)
        std::this_thread::yield();

    // Counts the calls that have returned, one step for each of the two requests. The first one
    // already has to wait, so the count stays at 0 while the reader is parked.
    std::atomic<int> answered{ 0 };
    Object* handedOut = nullptr;
    int32_t relativeID = 0;
    std::thread other([&] {
        ObjectPersistenceInterface& persistence = PM();
        SerializedObjectIdentifier stored;
        stored.serializedFileIndex = 0;
        stored.localIdentifierInFile = 2;
        relativeID = persistence.FileAndPathIDToInstanceID(stored);
        answered.fetch_add(1);
        handedOut = persistence.LoadObjectThreaded(firstID);
        answered.fetch_add(1);
    });
    // Gives the other thread time to reach its first request and, if nothing held it back, to get
    // an answer before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(answered.load(), 0);
    // The reader must be let go before the join: the other thread waits for the read to end and
    // the read waits for this stage, so joining first would hang.
    s_Stage.store(2);
    other.join();
    reader.WaitForExit(false);
    ASSERT_TRUE(job.done.load());
    EXPECT_EQ(answered.load(), 2);
    // After the read no file is active: the stored form is taken as a global identifier.
    EXPECT_NE(relativeID, 0);
    SavedAsset* first = dynamic_engine_cast<SavedAsset>(handedOut);
    ASSERT_NE(first, nullptr);
    // The thread gets the very object that waits in the queue, already read, and not a second one
    // produced for the same id.
    EXPECT_EQ(first, PM().FindCompletedQueuedObject(firstID));
    EXPECT_STREQ(first->name.c_str(), "first");
    PM().IntegrateAllThreadedObjects();
}

TEST_F(ObjectLoadingTest, SortedRequestsReadEachFileFrontToBack)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i)
    {
        paths.push_back(WriteAssets("f" + std::to_string(i), { 2, 5, 10 }));
        // Pins the file index to i, because the expected order depends on it: sorting by index
        // puts f1 before f3 whatever order the request names them in.
        ASSERT_EQ(PM().InsertPathName(paths.back().c_str(), true), i);
    }
    for (bool sort : { true, false })
    {
        SCOPED_TRACE(sort ? "sorted" : "as given");
        // Given as (f3, 10), (f1, 5), (f3, 2). Sorted by file and then by local id this becomes
        // (f1, 5), (f3, 2), (f3, 10), so f3 is read forwards once instead of being left and
        // entered again.
        const int32_t ids[3] = { IDOf(paths[3], 10), IDOf(paths[1], 5), IDOf(paths[3], 2) };
        TakeEvents();
        LoadProgress progress;
        PM().LoadObjects(ids, 3, progress, sort);
        const std::vector<std::string> sortedOrder = { "TextAsset:f1#5:Reload", "TextAsset:f3#2:Reload", "TextAsset:f3#10:Reload" };
        const std::vector<std::string> givenOrder = { "TextAsset:f3#10:Reload", "TextAsset:f1#5:Reload", "TextAsset:f3#2:Reload" };
        EXPECT_EQ(Events(":Reload"), sort ? sortedOrder : givenOrder);
        PM().IntegrateAllThreadedObjects();
        // Deleted objects are never read again while their file's destroyed list lives.
        DeleteAllObjects();
        for (const std::string& path : paths)
            PM().UnloadStream(path.c_str(), true);
    }
}

TEST_F(ObjectLoadingTest, ProgressCountsSkippedObjectsAndReachesOneWithoutATotal)
{
    const std::string path = WriteAssets("progress.assets", { 1, 2, 3 });
    // The object is loaded and kept, so the batch below has three ids but just two reads and two
    // callbacks.
    ASSERT_NE(ResolveInstanceID(IDOf(path, 2)), nullptr);   // already loaded: skipped
    const int32_t ids[3] = { IDOf(path, 1), IDOf(path, 2), IDOf(path, 3) };

    std::vector<float> seen;
    // Bundles the two things the first callback needs, since a callback receives a single user
    // pointer.
    struct Watch
    {
        std::vector<float>* seen;
        std::atomic<float>* fraction;
    };
    // Starts at a value that counting objects cannot give, so the 1.0 seen by the callbacks must
    // have been written by the load.
    std::atomic<float> fraction{ -1.0f };
    Watch watch{ &seen, &fraction };
    int loaded = 0;
    LoadProgress progress;
    progress.progress = &fraction;
    progress.callbacks.push_back(LoadProgress::Callback{ [](Object*, void* user) {
        Watch* w = static_cast<Watch*>(user);
        w->seen->push_back(w->fraction->load());
    }, &watch });
    progress.callbacks.push_back(LoadProgress::Callback{ &CountLoaded, &loaded });
    PM().LoadObjects(ids, 3, progress, false);
    EXPECT_EQ(loaded, 2);
    // The fraction is stored before the callbacks run. Without a total there is nothing to divide
    // by, so it is 1 from the first object on and the processed count stays at 0.
    EXPECT_EQ(seen, (std::vector<float>{ 1.0f, 1.0f }));
    EXPECT_EQ(progress.processed, 0.0f);

    // With a total, each object handled (loaded or skipped) moves the fraction on.
    PM().IntegrateAllThreadedObjects();
    DeleteAllObjects();
    PM().UnloadStream(path.c_str(), true);
    const int32_t again[3] = { IDOf(path, 1), IDOf(path, 2), IDOf(path, 3) };
    // Loads the first object ahead of the batch, so that the batch skips one object and reads two.
    ASSERT_NE(ResolveInstanceID(again[0]), nullptr);
    LoadProgress weighted;
    weighted.progress = &fraction;
    weighted.total = 4;
    weighted.weight = 2;
    PM().LoadObjects(again, 3, weighted, false);
    // One skipped and two read make 3 processed; 3 out of 4, times the weight 2, is 1.5. The
    // weight is a plain factor, so the fraction can go beyond 1.
    EXPECT_EQ(weighted.processed, 3.0f);
    EXPECT_EQ(fraction.load(), 1.5f);
    PM().IntegrateAllThreadedObjects();
}

TEST_F(ObjectLoadingTest, WholeFilesLoadWithOrWithoutTheirOwnInstanceIDBlock)
{
    const std::string path = WriteGameObjects("whole.assets", 2);
    // Reads and integrates in one call: the Awake events checked below appear although the test
    // never asks for integration.
    EXPECT_TRUE(PM().LoadFileCompletely(path.c_str()));
    for (int64_t local = 1; local <= 4; ++local)
    {
        Object* object = ResolveInstanceIDThreadSafe(IDOf(path, local), true);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->IsPersistent());
    }
    EXPECT_EQ(Events(":Awake3").size(), 4u);
    DeleteAllObjects();

    // A block of ids for the file: local id L gets start + 2L; the objects are not persistent and
    // keep no place in the file.
    const std::string blockPath = WriteAssets("block.assets", { 1, 4 });
    const int64_t locals[2] = { 1, 4 };
    int32_t ids[2] = { 0, 0 };
    LoadProgress progress;
    // The ids array is an output here and receives the ids from the new block, which is why the
    // lookups below use it instead of IDOf.
    EXPECT_TRUE(PM().LoadFile(blockPath.c_str(), locals, ids, 2, kLoadFilePreallocateInstanceIDs, progress));
    // Local ids 1 and 4 get start + 2 and start + 8, which differ by 6 wherever the block starts.
    EXPECT_EQ(ids[1] - ids[0], 6);
    PM().IntegrateAllThreadedObjects();
    for (int32_t id : ids)
    {
        SavedAsset* asset = dynamic_engine_cast<SavedAsset>(ResolveInstanceID(id));
        ASSERT_NE(asset, nullptr);
        EXPECT_FALSE(asset->IsPersistent());
        SerializedObjectIdentifier identifier;
        EXPECT_FALSE(InstanceIDToFileAndPathID(id, identifier));
    }

    // A file that does not exist fails and leaves the immediate-load flag as it was.
    PM().SetLoadReferencedObjectsImmediately(false);
    // Null arrays with a count of -1 ask for the whole file. The request carries the immediate
    // flag while the manager's own setting is false, so a failed load that kept its temporary
    // setting would show in the next check.
    EXPECT_FALSE(PM().LoadFile(Path("missing.assets").c_str(), nullptr, nullptr, -1, kLoadFileReferencedObjectsImmediately, progress));
    EXPECT_FALSE(PM().GetLoadReferencedObjectsImmediately());
    EXPECT_FALSE(PM().LoadFileCompletely(Path("missing.assets").c_str()));
}

TEST_F(ObjectLoadingTest, AWholeFileLeavesEveryObjectCompleteAndReloadedInFileOrder)
{
    // Every object of the file, the last one too, is complete once the load returns; each is
    // reloaded after its own read and, with load callbacks, handed to them before the next read.
    struct Case
    {
        bool withCallback;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { false, { "TextAsset:all.assets#1:Reload", "TextAsset:all.assets#2:Reload", "TextAsset:all.assets#3:Reload" } },
        { true,
          { "TextAsset:all.assets#1:Reload", "Loaded:all.assets#1", "TextAsset:all.assets#2:Reload", "Loaded:all.assets#2", "TextAsset:all.assets#3:Reload",
            "Loaded:all.assets#3" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.withCallback ? "with a callback" : "without callbacks");
        // Each case writes the file anew under the same name, which is why the stream is unloaded
        // at the end of the round.
        const std::string path = WriteAssets("all.assets", { 1, 2, 3 });
        TakeEvents();
        LoadProgress progress;
        if (c.withCallback)
            progress.callbacks.push_back(LoadProgress::Callback{ [](Object* object, void*) {
                NoteEvent(std::string("Loaded:") + dynamic_engine_cast<SavedAsset>(object)->name.c_str());
            }, nullptr });
        ASSERT_TRUE(PM().LoadFile(path.c_str(), nullptr, nullptr, -1, 0, progress));
        for (int64_t local = 1; local <= 3; ++local)
        {
            // Looked up in the queue before integration, because the claim is about the state in
            // which the load itself leaves the objects, the last one included.
            SavedAsset* asset = dynamic_engine_cast<SavedAsset>(PM().FindCompletedQueuedObject(IDOf(path, local)));
            ASSERT_NE(asset, nullptr);
            EXPECT_EQ(asset->value, float(local));
        }
        // Compares the unfiltered record, so an extra event of another kind, such as an early
        // Awake, would fail the case too.
        EXPECT_EQ(TakeEvents(), c.expected);
        PM().IntegrateAllThreadedObjects();
        EXPECT_EQ(Events(":Awake").size(), 3u);
        DeleteAllObjects();
        PM().UnloadStream(path.c_str(), true);
    }
}

TEST_F(ObjectLoadingTest, GameObjectsOfAFileThatShareANameShareItsText)
{
    // "enemy" stands at indices 0, 1 and 3, with "boss" between them, so sharing is tested for
    // names that are not neighbours as well. The last name is also the name of a class.
    const char* const names[] = { "enemy", "enemy", "boss", "enemy", "Transform" };
    SerializedFileWriter writer;
    const int count = int(sizeof(names) / sizeof(names[0]));
    for (int i = 0; i < count; ++i)
    {
        GameObject* gameObject = MakeGameObject(names[i], float(i), 0, 0);
        writer.AddObject(*gameObject, 2 * i + 1);
        writer.AddObject(*TransformOf(gameObject), 2 * i + 2);
    }
    const std::string path = Write(writer, "names.assets");
    DeleteAllObjects();
    ASSERT_TRUE(PM().LoadFileCompletely(path.c_str()));

    std::vector<GameObject*> loaded;
    for (int i = 0; i < count; ++i)
    {
        loaded.push_back(dynamic_engine_cast<GameObject>(ResolveInstanceID(IDOf(path, 2 * i + 1))));
        ASSERT_NE(loaded.back(), nullptr) << i;
        EXPECT_STREQ(loaded.back()->GetName(), names[i]) << i;
        EXPECT_EQ(TransformOf(loaded.back())->GetLocalPosition().x, float(i)) << i;
    }
    // These compare the addresses of the texts, not their characters: equal names from one file
    // must point at the same storage.
    EXPECT_EQ(loaded[0]->GetName(), loaded[1]->GetName());
    EXPECT_EQ(loaded[0]->GetName(), loaded[3]->GetName());
    EXPECT_NE(loaded[0]->GetName(), loaded[2]->GetName());
    // Renaming one leaves the others' names alone.
    loaded[1]->SetName("renamed");
    // If the new name were written into the shared text in place, objects 0 and 3 would change
    // with it.
    EXPECT_STREQ(loaded[1]->GetName(), "renamed");
    EXPECT_STREQ(loaded[0]->GetName(), "enemy");
    EXPECT_STREQ(loaded[3]->GetName(), "enemy");
}

TEST_F(ObjectLoadingTest, ReferencedObjectsLoadImmediatelyOnlyWhenAsked)
{
    const std::string path = WriteReferencingPair("refs.assets");

    const int64_t local = 1;
    int32_t id = 0;
    LoadProgress progress;
    EXPECT_TRUE(PM().LoadFile(path.c_str(), &local, &id, 1, 0, progress));
    // Only local id 1 was asked for and the flags are 0, so its reference stays an id and the
    // second object does not even enter the queue.
    EXPECT_EQ(PM().FindQueuedObject(IDOf(path, 2)), nullptr);
    PM().IntegrateAllThreadedObjects();
    DeleteAllObjects();
    // Closes the file so that the second load starts from the same state and differs from the
    // first by the flag alone.
    PM().UnloadStream(path.c_str(), true);

    EXPECT_TRUE(PM().LoadFile(path.c_str(), &local, &id, 1, kLoadFileReferencedObjectsImmediately, progress));
    // The request still names one object; the second one is here because reading the first met its
    // reference.
    SavedAsset* pulled = dynamic_engine_cast<SavedAsset>(PM().FindCompletedQueuedObject(IDOf(path, 2)));
    ASSERT_NE(pulled, nullptr);
    EXPECT_STREQ(pulled->name.c_str(), "second");
    PM().IntegrateAllThreadedObjects();
}

TEST_F(ObjectLoadingTest, DereferencingWhileReadingIsRefusedAsRecursive)
{
    const std::string path = WriteReferencingPair("recursive.assets");

    SavedAsset::s_DereferenceWhileReading = true;
    LogLines log;
    SavedAsset* loaded = dynamic_engine_cast<SavedAsset>(ResolveInstanceID(IDOf(path, 1)));
    // Cleared right after the read under test, so that the later load of the second object runs
    // without the attempt to dereference.
    SavedAsset::s_DereferenceWhileReading = false;
    ASSERT_NE(loaded, nullptr);
    // The refusal costs just the dereference: it yields null, while the object being read is still
    // completed and returned.
    EXPECT_EQ(loaded->dereferenced, nullptr);
    EXPECT_TRUE(log.Contains("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)"))
        << log.Text();
    // Outside the read the pointer loads its object.
    SavedAsset* target = dynamic_engine_cast<SavedAsset>(loaded->reference.Resolve());
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->name.c_str(), "second");
}

TEST_F(ObjectLoadingTest, ObjectsOfClassesTheBuildLacksAreReportedAndSkipped)
{
    SerializedFileWriter writer;
    writer.AddObject(*NewAsset("kept", 1), 1);
    // Raw records go into the file without a live object behind them, which lets the test store
    // classes that cannot be produced here.
    RawObject camera;
    camera.localID = 2;
    camera.classID = ClassID::Camera;     // registered, but its code is not in this build
    writer.AddRawObject(camera);
    RawObject unknown;
    unknown.localID = 3;
    unknown.classID = 4321;  // not registered at all
    writer.AddRawObject(unknown);
    RawObject retired;
    retired.localID = 4;
    retired.classID = ClassID::MonoBehaviour;
    // The script is named by an external file and the local id 12000 in it. The reader turns this
    // script into class 218, which is why the log names 218 and not the stored class.
    retired.scriptTypeIndex = writer.AddScript(writer.AddExternal("library/velto default resources"), 12000);
    writer.AddRawObject(retired);
    const std::string path = Write(writer, "stripped.assets");
    DeleteAllObjects();

    LogLines log;
    // The load succeeds although three of the four records give no object; the others must not
    // suffer from them.
    EXPECT_TRUE(PM().LoadFileCompletely(path.c_str()));
    EXPECT_TRUE(log.Contains("Could not produce class with ID 20.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings."))
        << log.Text();
    EXPECT_EQ(ResolveInstanceID(IDOf(path, 2)), nullptr);
    // A retired built-in script was re-typed to a class this build does not have.
    EXPECT_EQ(ResolveInstanceID(IDOf(path, 4)), nullptr);
    EXPECT_TRUE(log.Contains("Could not produce class with ID 218.")) << log.Text();
    SavedAsset* kept = dynamic_engine_cast<SavedAsset>(ResolveInstanceID(IDOf(path, 1)));
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->name.c_str(), "kept");

    // Asked for by id, a class without any record is reported by its id too.
    log.Clear();
    // The log was cleared just before, so the message for class 4321 can only come from this
    // request and not from the whole-file load.
    const int32_t ids[1] = { IDOf(path, 3) };
    LoadProgress progress;
    PM().LoadObjects(ids, 1, progress, false);
    EXPECT_TRUE(log.Contains("Could not produce class with ID 4321.")) << log.Text();
}

TEST_F(ObjectLoadingTest, ReloadingReadsTheStoredDataAgain)
{
    const std::string path = WriteAssets("reload.assets", { 1 });
    SavedAsset* asset = dynamic_engine_cast<SavedAsset>(ResolveInstanceID(IDOf(path, 1)));
    ASSERT_NE(asset, nullptr);
    asset->value = 99;
    asset->name = "changed";
    // Reads into the existing object, so pointers to it stay valid while its changed fields return
    // to the stored ones.
    EXPECT_TRUE(PM().ReloadFromDisk(*asset));
    EXPECT_EQ(asset->value, 1.0f);
    EXPECT_STREQ(asset->name.c_str(), "reload.assets#1");
    // One reload belongs to the first load and one to the read just done; both were followed by a
    // wake-up with mode 3.
    EXPECT_EQ(asset->reloads, 2);
    EXPECT_EQ(asset->awakeModes, (std::vector<int>{ 3, 3 }));

    LogLines log;
    SavedAsset* runtime = NewAsset("runtime", 0);
    EXPECT_FALSE(PM().ReloadFromDisk(*runtime));
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk")) << log.Text();
    // Local id 77 has an instance id but no record in the file. Such an object gets past the check
    // for being stored on disk and fails when its data is looked up.
    Object* orphan = ProduceObjectFromType(nullptr, TYPEOF(TextAsset), IDOf(path, 77), kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(orphan, nullptr);
    EXPECT_FALSE(PM().ReloadFromDisk(*orphan));
    EXPECT_TRUE(log.Contains("Trying to reload asset but can't find object on disk")) << log.Text();
}

TEST_F(ObjectLoadingTest, AnUnloadedAssetLoadsAgainFromItsFileWhileADeletedOneStaysGone)
{
    // Both assets live in one file, so the different outcomes below come from how each object was
    // removed and not from the state of the file.
    const std::string path = WriteAssets("unload.assets", { 1, 2 });
    const int32_t kept = IDOf(path, 1);
    const int32_t gone = IDOf(path, 2);
    ASSERT_NE(ResolveInstanceID(kept), nullptr);
    ASSERT_NE(ResolveInstanceID(gone), nullptr);

    // Unloading (as unused assets are) leaves the object in its file's table under its id.
    UnloadEngineObject(FindRegisteredObject(kept));
    EXPECT_EQ(FindRegisteredObject(kept), nullptr);
    SavedAsset* again = dynamic_engine_cast<SavedAsset>(ResolveInstanceID(kept));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInstanceID(), kept);
    EXPECT_STREQ(again->name.c_str(), "unload.assets#1");
    EXPECT_TRUE(again->IsPersistent());

    // Deleting destroys it on disk as well.
    DeleteEngineObject(FindRegisteredObject(gone));
    EXPECT_EQ(ResolveInstanceID(gone), nullptr);
}

// A deleted or unloaded object's destroy callback may resolve a reference to an object not loaded
// yet. The read takes the persistent manager's locks and the object table's inside them, so the
// deletion does not hold the table's meanwhile (the other order, beside the loading thread, is a
// deadlock).
TEST_F(ObjectLoadingTest, AReferenceResolvedByADeletedObjectIsReadOutsideTheObjectTableLock)
{
    const std::string path = WriteAssets("deleting.assets", { 1, 2, 3, 4 });
    // The event callback and the reading hook capture nothing, so the target id and the
    // observations are kept in statics.
    static int32_t s_Target;
    static std::vector<bool> s_TableLockedWhileReading;
    const auto resolveTarget = [](void*, Object*, int eventCode) {
        // The result is not needed; the call is made for its side effect of reading the target in
        // the middle of the removal.
        if (eventCode == kObjectEventWillDestroy)
            (void)ResolveInstanceID(s_Target);
    };
    // The two ways of removal use separate pairs, 1 with 2 and 3 with 4, so the target has not
    // been loaded yet in either round and resolving it needs a real read.
    const std::tuple<int64_t, int64_t, void (*)(Object*)> cases[] = { { 1, 2, &UnloadEngineObject }, { 3, 4, &DeleteEngineObject } };
    for (const auto& [deleted, target, remove] : cases)
    {
        Object* object = ResolveInstanceID(IDOf(path, deleted));
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(Object::AddEventCallback(object, resolveTarget, nullptr));
        s_Target = IDOf(path, target);
        s_TableLockedWhileReading.clear();
        // Installed after the object to be removed was loaded, so just the read set off by the
        // removal is recorded.
        SavedAsset::s_WhileReading = [] { s_TableLockedWhileReading.push_back(IsObjectTableLockedByThisThread()); };
        remove(object);
        SavedAsset::s_WhileReading = nullptr;
        EXPECT_NE(FindRegisteredObject(s_Target), nullptr) << "local id " << target << " was read";
        // The expected list holds one false: a single read took place and this thread did not hold
        // the table's lock during it. An empty list would fail as well.
        EXPECT_EQ(s_TableLockedWhileReading, std::vector<bool>{ false }) << "local id " << target << " read under the object-table lock";
    }
}

TEST_F(ObjectLoadingTest, ACallerIntegratesChosenObjectsThroughItsOwnQueue)
{
    const std::string path = WriteAssets("chosen.assets", { 1, 2, 3 });
    const int32_t ids[3] = { IDOf(path, 1), IDOf(path, 2), IDOf(path, 3) };
    LoadProgress progress;
    PM().LoadObjects(ids, 3, progress, true);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Moves the first two of the three read objects to the caller's queue; the third stays with
    // the manager until it integrates the rest.
    PM().IntegrateObjects(ids, 2, queue);
    EXPECT_EQ(queue.GetItemCount(), 2u);
    std::set<int32_t> remaining;
    PM().CollectQueuedInstanceIDs(remaining);
    EXPECT_EQ(remaining, std::set<int32_t>{ ids[2] });
    queue.RegisterObjectTypes();
    // Drains the events so far, so the two wake-ups counted below must come from AwakeFromLoadAll.
    // Up to that call the caller decides when its objects are woken.
    TakeEvents();
    queue.AwakeFromLoadAll();
    EXPECT_EQ(Events(":Awake3").size(), 2u);

    // A handed-out object that was never read is read before the queue is integrated.
    PM().IntegrateAllThreadedObjects();
    const int32_t handed = IDOf(WriteAssets("handed.assets", { 8 }), 8);
    Object* early = PM().LoadObjectThreaded(handed, kLockFlagNone);
    ASSERT_NE(early, nullptr);
    // The object exists and has its id, but it is not reported as completed because its data has
    // not been read.
    EXPECT_EQ(PM().FindCompletedQueuedObject(handed), nullptr);
    // Resolving has to finish the object already handed out: producing a new one would leave the
    // earlier pointer referring to a different object. The value 8 shows that the data was read
    // into it.
    EXPECT_EQ(ResolveInstanceID(handed), early);
    EXPECT_EQ(static_cast<SavedAsset*>(early)->value, 8.0f);
}

TEST_F(ObjectLoadingTest, GameManagerAssetsLoadThePreloadListThenTheWholeFile)
{
    const std::string listed = WriteAssets("listed.assets", { 3 });
    const std::string assets = WriteAssets("globalgamemanagers.assets", { 1, 2 });
    static int32_t s_Listed;
    s_Listed = IDOf(listed, 3);
    SavedAsset* preload = CreateObjectOfType<SavedAsset>();
    ObjectPersistenceInterface* persistence = GetObjectPersistence();
    ASSERT_EQ(persistence, &PM());
    {
        // Starts from the installed services and replaces one entry, so the others work as before
        // during the load.
        SerializeServices services = GetSerializeServices();
        services.preloadDataAssets = [](Object&, dynamic_array<int32_t>& out) { out.push_back(s_Listed); };
        ScopedServices<SerializeServices, GetSerializeServices, InstallSerializeServices> scope(services);
        EXPECT_TRUE(persistence->LoadPreloadedObjectsAndFile(preload, assets.c_str()));
    }
    for (int32_t id : { s_Listed, IDOf(assets, 1), IDOf(assets, 2) })
    {
        SavedAsset* asset = dynamic_engine_cast<SavedAsset>(ResolveInstanceIDThreadSafe(id, true));
        ASSERT_NE(asset, nullptr);
        // One entry means that an object was woken once. This holds for the listed object as well
        // as for the two from the file.
        EXPECT_EQ(asset->awakeModes, std::vector<int>{ 3 });
    }
    EXPECT_FALSE(persistence->LoadPreloadedObjectsAndFile(preload, Path("missing.assets").c_str()));
}

namespace
{
    // Asks for every id again and again until told to stop, counting the answers that are not the
    // object read for that id.
    struct AskingJob
    {
        PersistentManager* manager;
        std::vector<int32_t> ids;
        // Parallel to ids: entry i is the object read for id i. Both are filled before the thread
        // starts and are not changed while it runs.
        std::vector<Object*> expected;
        std::atomic<bool> stop{ false };
        std::atomic<int> asked{ 0 };
        std::atomic<int> wrong{ 0 };
    };

    // The stop flag is looked at between passes, so a pass that has begun still goes through the
    // remaining ids. The job must therefore stay alive until the thread has been waited for.
    void* AskRepeatedly(void* userData)
    {
        AskingJob* job = static_cast<AskingJob*>(userData);
        while (!job->stop.load())
            for (size_t i = 0; i < job->ids.size(); ++i)
            {
                if (job->manager->LoadObjectThreaded(job->ids[i], kLockFlagNone) != job->expected[i])
                    job->wrong.fetch_add(1);
                job->asked.fetch_add(1);
            }
        return nullptr;
    }
}

TEST_F(ObjectLoadingTest, ALoadingThreadAskingDuringIntegrationAlwaysGetsTheObjectsRead)
{
    const int count = 300;
    std::vector<std::string> paths;
    for (int round = 0; round < 5; ++round)
        paths.push_back(WriteGameObjects("asked" + std::to_string(round) + ".assets", count));
    for (const std::string& path : paths)
    {
        SCOPED_TRACE(path);
        AskingJob job;
        job.manager = &PM();
        for (int64_t local = 1; local <= 2 * count; ++local)
            job.ids.push_back(IDOf(path, local));
        LoadProgress progress;
        // The whole file is read up front, so the objects wait in the queue when the asking begins
        // and their move into the object table is what gets tested.
        PM().LoadObjects(job.ids.data(), int(job.ids.size()), progress, true);
        for (int32_t id : job.ids)
        {
            job.expected.push_back(PM().FindCompletedQueuedObject(id));
            ASSERT_NE(job.expected.back(), nullptr);
        }
        Thread thread;
        thread.Run(&AskRepeatedly, &job);
        // A pass covers 600 ids, so after 300 answers the thread is certainly running and asking
        // when the integration starts.
        while (job.asked.load() < count)
            std::this_thread::yield();
        // Between leaving the activation queue and entering the object table, an object must stay
        // findable: otherwise the asking thread produces a second object under its id.
        PM().IntegrateAllThreadedObjects();
        job.stop.store(true);
        thread.WaitForExit(false);
        EXPECT_EQ(job.wrong.load(), 0);
        std::set<int32_t> queued;
        PM().CollectQueuedInstanceIDs(queued);
        // A second object produced for an id during the hand-over would be left in the queue and
        // show up here.
        EXPECT_TRUE(queued.empty());
        for (size_t i = 0; i < job.ids.size(); ++i)
            EXPECT_EQ(ResolveInstanceID(job.ids[i]), job.expected[i]);
    }
}

TEST_F(ObjectLoadingTest, AWholeFileReadOnTheMainThreadIsSeenByOtherThreadsOnlyOnceItIsComplete)
{
    // An asset, then a game object whose component list points forward to its transform. On the main
    // thread nothing integrates while the file is read, so the batch keeps the integration lock to
    // the end: another thread asking for the asset from inside the first read gets it complete once
    // the batch is over, the forward pointer resolves inside the batch, and the lock is free after.
    SerializedFileWriter writer;
    writer.AddObject(*NewAsset("first", 1), 1);
    GameObject* written = MakeGameObject("holder", 4, 5, 6);
    writer.AddObject(*written, 2);
    writer.AddObject(*TransformOf(written), 3);
    const std::string path = Write(writer, "mainthread.assets");
    DeleteAllObjects();
    static std::atomic<int32_t> s_FirstID;
    static std::atomic<bool> s_Answered;
    static std::atomic<bool> s_AnsweredDuringRead;
    static std::atomic<Object*> s_Found;
    static std::thread* s_Other;
    s_FirstID.store(IDOf(path, 1));
    s_AnsweredDuringRead.store(false);
    s_Found.store(nullptr);
    s_Answered.store(false);
    // Runs inside the read of the file's one asset, so a single thread is started. It cannot be
    // joined here: it waits for the lock this batch holds, and the batch would wait for it. The
    // static keeps it for a join after the load.
    SavedAsset::s_WhileReading = [] {
        s_Other = new std::thread([] {
            s_Found.store(GetPersistentManager()->FindCompletedQueuedObject(s_FirstID.load()));
            s_Answered.store(true);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Notes whether an answer had come while the read was still going on. Looking at the
        // answer after the load would not tell the two cases apart.
        s_AnsweredDuringRead.store(s_Answered.load());
    };

    LoadProgress progress;
    ASSERT_TRUE(PM().LoadFile(path.c_str(), nullptr, nullptr, -1, 0, progress));
    SavedAsset::s_WhileReading = nullptr;
    ASSERT_NE(s_Other, nullptr);
    // The found pointer is meaningful only after the join, since the thread may get the lock at
    // any moment after LoadFile has released it.
    s_Other->join();
    delete s_Other;
    s_Other = nullptr;
    EXPECT_FALSE(s_AnsweredDuringRead.load());
    SavedAsset* first = dynamic_engine_cast<SavedAsset>(s_Found.load());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name.c_str(), "first");

    bool lockedElsewhere = false;
    // Asked from another thread because the question is whether the main thread has let go of the
    // lock. The probe releases it at once, as the main thread goes on to integrate.
    std::thread probe([&] {
        lockedElsewhere = PM().TryLockIntegration();
        if (lockedElsewhere)
            PM().Unlock(kIntegrationMutexLock);
    });
    probe.join();
    EXPECT_TRUE(lockedElsewhere);

    PM().IntegrateAllThreadedObjects();
    GameObject* holder = dynamic_engine_cast<GameObject>(ResolveInstanceID(IDOf(path, 2)));
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(TransformOf(holder), nullptr);
    EXPECT_EQ(TransformOf(holder)->GetInstanceID(), IDOf(path, 3));
    EXPECT_EQ(TransformOf(holder)->GetGameObjectPtr(), holder);
    EXPECT_EQ(TransformOf(holder)->GetLocalPosition(), Vector3f(4, 5, 6));
}
