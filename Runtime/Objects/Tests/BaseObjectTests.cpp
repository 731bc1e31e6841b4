/*
 * Exercises the life of an engine object from production to deletion, and the instance id table
 * that finds it in between. The fixture swaps a persistence double into the object services, so a
 * test can tell a table hit from an attempt to load: a load shows up in readCalls. Objects enter
 * the table when produced or when registered by hand, are looked up by id, and leave it on
 * deletion, and several tests compare the registered count before and after. Event callbacks and
 * script hooks write to shared logs that tests clear before the step they check. The later tests
 * cover loading, queries by type and the detaching of managed wrappers.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
    // The double is a member, so it stays alive until TearDown has put the earlier services back,
    // and each test starts with empty call lists.
    class BaseObjectTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Read before anything is installed, because TearDown needs the untouched set. The
            // changes go into a copy, so the services the double does not replace stay as they
            // were.
            m_PreviousServices = GetObjectServices();
            ObjectServices services = m_PreviousServices;
            UsePersistenceDouble(services, &persistence);
            InstallObjectServices(services);
        }
        void TearDown() override { InstallObjectServices(m_PreviousServices); }
        FakePersistence persistence;
        ObjectServices m_PreviousServices;
    };

    // Shared by the callbacks of all tests here and not cleared by the fixture: clear it right
    // before the step whose calls are compared. Entries read "name:code", such as "first:2".
    std::vector<std::string> gCalls;
    struct CallbackData
    {
        const char* name;
        void* removeOther = nullptr;  // user data of a callback to remove while running
    };
    void RecordCallback(void* userData, Object* object, int code);
    // Logs first and removes second, so a callback that removes another still appears in gCalls
    // itself.
    void RecordCallback(void* userData, Object* object, int code)
    {
        CallbackData* data = static_cast<CallbackData*>(userData);
        gCalls.push_back(std::string(data->name) + ":" + std::to_string(code));
        // A registration is identified by function and user data together, so removeOther must
        // point at the very CallbackData passed when the other callback was added.
        if (data->removeOther)
            Object::RemoveEventCallback(object, &RecordCallback, data->removeOther);
    }
}

TEST_F(BaseObjectTest, ProducedObjectsGetDescendingIdsAreFoundAndDeleted)
{
    size_t before = GetRegisteredObjectCount();
    const uint64_t removalsBefore = GetInstanceIDTableRemovalCount();
    // The count is expected to be nonzero even before this test deletes anything; the checks below
    // compare readings with each other and not with a fixed number.
    EXPECT_NE(0u, removalsBefore);
    Object* a = ProduceObjectFromType(TYPEOF(GameObject), TYPEOF(GameObject), 0, kMemBaseObject, kCreateObjectDefault);
    // Uses the no-lock creation mode; the object must still be registered by the time the call
    // returns, as the lookup and the count below check.
    Object* b = ProduceObjectFromType(TYPEOF(Component), FindTypeByPersistentID(ClassID::Component), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_LT(a->GetInstanceID(), 0);
    // Generated ids are negative and go down in steps of two: if a gets -10, b gets -12. This also
    // keeps them even.
    EXPECT_EQ(b->GetInstanceID(), a->GetInstanceID() - 2);
    EXPECT_EQ(a->GetInstanceID() % 2, 0);
    EXPECT_EQ(a->GetRuntimeTypeIndex(), TYPEOF(GameObject)->runtimeTypeIndex);
    EXPECT_EQ(ResolveInstanceID(a->GetInstanceID()), a);
    EXPECT_EQ(ResolveInstanceIDThreadSafe(b->GetInstanceID(), true), b);
    EXPECT_EQ(GetRegisteredObjectCount(), before + 2);
    // Registering and resolving leave the removal count; each object leaving the table moves it.
    EXPECT_EQ(removalsBefore, GetInstanceIDTableRemovalCount());

    // Copied now, because a must not be read once it is deleted.
    int32_t idA = a->GetInstanceID();
    DeleteEngineObject(a);
    const uint64_t removalsAfterA = GetInstanceIDTableRemovalCount();
    EXPECT_NE(removalsBefore, removalsAfterA);
    DeleteEngineObject(b);
    EXPECT_NE(removalsAfterA, GetInstanceIDTableRemovalCount());
    // Deleting null is accepted and must leave the registered count as it was.
    DeleteEngineObject(nullptr);
    EXPECT_EQ(ResolveInstanceID(idA), nullptr);
    EXPECT_EQ(GetRegisteredObjectCount(), before);
    EXPECT_TRUE(persistence.readCalls.empty());  // negative ids never go to the persistent manager
}

TEST_F(BaseObjectTest, InstanceIdMapStartsWithRoomForLoads)
{
    // 262,144 buckets: about 174,000 objects register before the map is first rebuilt (the map's
    // own tests check that growth).
    EXPECT_EQ(GetInstanceIDMapBucketCount(), 262144u);
}

// Runs of consecutive ids share neighbouring buckets; odd ids land on the same buckets as their even
// neighbours, so every region overflows into the next ones. Lookups must still find exactly the live
// objects through deletions in the middle of the runs, draining the table and filling it again.
TEST_F(BaseObjectTest, DenseRunsOfIdsResolveThroughDeletionAndRefilling)
{
    const size_t before = GetRegisteredObjectCount();
    // Positive ids chosen by the caller, 1,000,000 to 1,003,999. Evens and odds are both used,
    // which produces the shared buckets described above.
    const int32_t first = 1000000;
    const int count = 4000;
    // The second round uses the same ids again, so anything the first round's deletions left
    // behind in the buckets would show up as a wrong answer.
    for (int round = 0; round < 2; ++round)
    {
        std::vector<Object*> objects;
        for (int i = 0; i < count; ++i)
            objects.push_back(ProduceObjectFromType(TYPEOF(GameObject), TYPEOF(GameObject), first + i, kMemBaseObject, kCreateObjectDefault));
        for (int i = 0; i < count; ++i)
        {
            ASSERT_NE(objects[size_t(i)], nullptr);
            ASSERT_EQ(FindRegisteredObject(first + i), objects[size_t(i)]) << i;
        }
        // The ids just outside the run, 999,999 and 1,004,000, hash next to full buckets and must
        // still be reported absent.
        EXPECT_EQ(FindRegisteredObject(first - 1), nullptr);
        EXPECT_EQ(FindRegisteredObject(first + count), nullptr);
        // Deletes offsets 0, 3, 6 up to 3999, which is 1,334 of the 4,000, leaving holes all along
        // the run.
        for (int i = 0; i < count; i += 3)
            DeleteEngineObject(objects[size_t(i)]);
        // Checks both sides of the holes: a deleted id must give null, and a survivor must stay
        // reachable although entries it was placed behind may be gone.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(FindRegisteredObject(first + i), i % 3 == 0 ? nullptr : objects[size_t(i)]) << i;
        // Offsets divisible by three were deleted above, so they are skipped to avoid deleting
        // them twice.
        for (int i = 0; i < count; ++i)
            if (i % 3 != 0)
                DeleteEngineObject(objects[size_t(i)]);
        EXPECT_EQ(GetRegisteredObjectCount(), before);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(FindRegisteredObject(first + i), nullptr) << i;
    }
    EXPECT_TRUE(persistence.readCalls.empty());
}

// Whatever range an id falls in (small, odd, far beyond any load, the largest positive id), the table
// answers registered and unregistered ids alike, while the object lives and after it is gone.
TEST_F(BaseObjectTest, LookupsOfRegisteredAndAbsentIdsAgreeOverTheWholeIdRange)
{
    // The values sit on and around powers of two (64, 65536 and 1 << 24), where an error in
    // splitting an id into parts would show, and end at the largest int32_t.
    const int32_t cases[] = {2, 63, 64, 65, 4097, 65535, 65536, 65537, (1 << 24) - 2, (1 << 24) - 1, 1 << 24, (1 << 24) + 1, 0x7FFFFFF0, 0x7FFFFFFF};
    for (int32_t id : cases)
    {
        SCOPED_TRACE(id);
        // For 0x7FFFFFFF, id + 1 would overflow a signed integer, so id - 2 takes its place as the
        // third, unregistered id.
        int32_t neighbours[] = {id - 1, id, id == 0x7FFFFFFF ? id - 2 : id + 1};
        FilterLoadedInstanceIDs(neighbours, 3);
        EXPECT_EQ(neighbours[1], id);  // not registered yet

        Object* object = ProduceObjectFromType(TYPEOF(GameObject), TYPEOF(GameObject), id, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(FindRegisteredObject(id), object);
        // Holds only because each pass deletes its object: 63 is registered in one pass and is the
        // absent neighbour of 64 in the next.
        EXPECT_EQ(FindRegisteredObject(id - 1), nullptr);
        int32_t ids[] = {id - 1, id, id == 0x7FFFFFFF ? id - 2 : id + 1};
        // The filter overwrites loaded ids with 0 in place and leaves the others. With 64
        // registered, {63, 64, 65} becomes {63, 0, 65}.
        FilterLoadedInstanceIDs(ids, 3);
        EXPECT_EQ(ids[0], id - 1);
        EXPECT_EQ(ids[1], 0);
        EXPECT_NE(ids[2], 0);

        DeleteEngineObject(object);
        EXPECT_EQ(FindRegisteredObject(id), nullptr);
        // Once the object is gone the id counts as not loaded again, so the filter must leave it
        // in the array.
        int32_t after[] = {id};
        FilterLoadedInstanceIDs(after, 1);
        EXPECT_EQ(after[0], id);
    }
    EXPECT_TRUE(persistence.readCalls.empty());
}

// Lookups of absent ids take no lock: a thread asking while another registers objects in ranges
// never used before (so the table grows under it) gets either nothing or the registered object.
TEST_F(BaseObjectTest, LookupsWhileAnotherThreadRegistersSeeNothingOrTheObject)
{
    const int count = 64;
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(2 + 2 * 65536 * i + 2 * i);  // a new range of bits for every object
    // Atomics can be neither copied nor moved, so the vector gets its full size here and the slots
    // are then set in place.
    std::vector<std::atomic<Object*>> produced(static_cast<size_t>(count));
    for (std::atomic<Object*>& slot : produced)
        slot.store(nullptr);
    std::atomic<bool> done{ false };
    std::atomic<int> wrong{ 0 };
    std::thread asker([&] {
        while (!done.load())
            for (int i = 0; i < count; ++i)
            {
                // The slot must be read before the table. The other way round, the lookup could
                // miss an object that is registered and published just afterwards, and a correct
                // table would be counted as wrong.
                Object* expected = produced[size_t(i)].load();
                Object* found = FindRegisteredObject(ids[size_t(i)]);
                // A null slot proves nothing, since the object may already be registered but not
                // yet stored there. Only a published object that the table fails to return is an
                // error.
                if (expected != nullptr && found != expected)
                    wrong.fetch_add(1);
            }
    });
    for (int i = 0; i < count; ++i)
    {
        Object* object = ProduceObjectFromType(TYPEOF(GameObject), TYPEOF(GameObject), ids[size_t(i)], kMemBaseObject, kCreateObjectDefault);
        // An ASSERT would return from the test here with the thread still joinable, and destroying
        // such a std::thread ends the whole process.
        EXPECT_NE(object, nullptr);
        // Stored only after production has returned, so a non-null slot tells the other thread
        // that the object is already in the table.
        produced[size_t(i)].store(object);
    }
    // The thread is stopped and joined before any deletion, so this test covers lookups against
    // registration and not against removal.
    done.store(true);
    asker.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(FindRegisteredObject(ids[size_t(i)]), produced[size_t(i)].load());
        if (produced[size_t(i)].load() != nullptr)
            DeleteEngineObject(produced[size_t(i)].load());
        EXPECT_EQ(FindRegisteredObject(ids[size_t(i)]), nullptr);
    }
}

TEST_F(BaseObjectTest, ProductionFailsForMismatchedAbstractOrMissingTypes)
{
    size_t before = GetRegisteredObjectCount();
    // A GameObject is not a Component, so the two types do not fit together and nothing is
    // produced.
    EXPECT_EQ(ProduceObjectFromType(TYPEOF(Component), TYPEOF(GameObject), 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    // The same type is passed twice, so a mismatch cannot be the reason for the refusal;
    // Behaviour, like Object below, is refused because it is abstract.
    EXPECT_EQ(ProduceObjectFromType(TYPEOF(Behaviour), TYPEOF(Behaviour), 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(ProduceObjectFromType(TYPEOF(Object), nullptr, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(ProduceObjectFromType(TYPEOF(Object), TYPEOF(Object), 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    // A refused production must not leave a half-made entry in the table.
    EXPECT_EQ(GetRegisteredObjectCount(), before);
}

TEST_F(BaseObjectTest, GivenInstanceIdsRegisterByCreationMode)
{
    Object* registered = ProduceObjectFromType(TYPEOF(GameObject), TYPEOF(GameObject), 40, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(ResolveInstanceID(40), registered);

    // Loading-thread objects carry their id and type but enter the table when integrated.
    Object* loaded = ProduceObjectFromType(TYPEOF(GameObject), TYPEOF(GameObject), 42, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 42);
    EXPECT_EQ(loaded->GetRuntimeTypeIndex(), TYPEOF(GameObject)->runtimeTypeIndex);
    // The thread-safe lookup only consults the table. ResolveInstanceID would pass a positive id
    // that is missing there on to the persistent manager.
    EXPECT_EQ(ResolveInstanceIDThreadSafe(42, true), nullptr);
    // SetTypeAndRegister is called with the table lock already held by the caller, and the lock is
    // released before the next lookup.
    LockObjectTable();
    Object::SetTypeAndRegister(loaded);
    UnlockObjectTable();
    EXPECT_EQ(ResolveInstanceID(42), loaded);

    // A duplicate id keeps the first entry, and deleting the duplicate leaves that entry alone.
    Object* duplicate = ProduceObjectFromType(TYPEOF(GameObject), TYPEOF(GameObject), 40, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(ResolveInstanceID(40), registered);
    // Both objects carry id 40, so removal has to check which object the entry belongs to;
    // removing by id alone would drop the first one.
    DeleteEngineObject(duplicate);
    EXPECT_EQ(ResolveInstanceID(40), registered);

    DeleteEngineObject(registered);
    DeleteEngineObject(loaded);
}

TEST_F(BaseObjectTest, FreshObjectFlagWordAndHideFlags)
{
    // Calling the factory directly skips typing and registration, which shows the state before
    // either: id 0 and type index 0x7FF.
    Object* fresh = TYPEOF(GameObject)->factory(kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(fresh->GetInstanceID(), 0);
    EXPECT_EQ(fresh->GetRuntimeTypeIndex(), 0x7FFu);
    // The low 12 bits of the flag word hold the identifier of the memory label the object was made
    // with.
    EXPECT_EQ(fresh->GetFlagWord() & 0xFFFu, uint32_t(kMemBaseObject.identifier));
    EXPECT_FALSE(fresh->IsPersistent());

    uint32_t before = fresh->GetFlagWord();
    // Seven bits are kept, so 0xFF reads back as 0x7F. The next check makes sure that the extra
    // bit did not spill into a neighbouring field of the word.
    fresh->SetHideFlags(0xFF);
    EXPECT_EQ(fresh->GetHideFlags(), 0x7F);
    EXPECT_EQ(fresh->GetFlagWord() & ~Object::kHideFlagsMask, before & ~Object::kHideFlagsMask);
    fresh->SetHideFlags(0);
    EXPECT_EQ(fresh->GetFlagWord(), before);

    Object::SetPersistentFlag(fresh, true);
    EXPECT_TRUE(fresh->IsPersistent());
    EXPECT_EQ(fresh->GetFlagWord() & 0x1000u, 0u);
    Object::SetPersistentFlag(fresh, false);
    EXPECT_EQ(fresh->GetFlagWord(), before);
    // The object never entered the table, so it is deleted by the call that does not try to
    // unregister it.
    DeleteObjectNoUnregister(fresh);
}

TEST_F(BaseObjectTest, DeletionCallsEventCallbacksNewestFirstAndHonoursRemoval)
{
    // Registrations keep the address of this data, so it has to outlive the object it is attached
    // to.
    CallbackData first{"first"};
    CallbackData second{"second"};
    GameObject* a = CreateObjectOfType<GameObject>();
    EXPECT_TRUE(Object::AddEventCallback(a, &RecordCallback, &first));
    EXPECT_TRUE(Object::AddEventCallback(a, &RecordCallback, &second));
    EXPECT_TRUE(Object::HasEventCallback(a, &RecordCallback, &first));
    gCalls.clear();
    DeleteEngineObject(a);
    // Deletion reports code 2. The callback added last runs first.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"second:2", "first:2"}));

    // The newest callback removes the older one while the list runs: the older one is not called.
    CallbackData older{"older"};
    CallbackData newer{"newer", &older};
    GameObject* b = CreateObjectOfType<GameObject>();
    EXPECT_TRUE(Object::AddEventCallback(b, &RecordCallback, &older));
    EXPECT_TRUE(Object::AddEventCallback(b, &RecordCallback, &newer));
    gCalls.clear();
    // This event arrives in the callback as code 0, hence "newer:0".
    Object::InvokeEventCallbacks(b, kObjectEventBecameVisible);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"newer:0"}));
    EXPECT_FALSE(Object::HasEventCallback(b, &RecordCallback, &older));
    // With this the list is empty, so the deletion below must log nothing.
    Object::RemoveEventCallback(b, &RecordCallback, &newer);
    gCalls.clear();
    DeleteEngineObject(b);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(BaseObjectTest, AnEventCallbackWithoutANodeIsNotAdded)
{
    // With its growth off the node pool runs dry once its free blocks are taken.
    MemoryPool* pool = GetEventCallbackPool();
    ASSERT_NE(pool, nullptr);
    pool->SetAllowGrowing(false);
    GameObject* a = CreateObjectOfType<GameObject>();
    // One entry more than the pool has blocks in total: 2 bubbles of 256 blocks would give 513.
    // Even a completely free pool must therefore refuse an add before the data runs out. The
    // vector is filled up front because its elements' addresses become user data and must not
    // move.
    std::vector<CallbackData> data(pool->GetBlocksPerBubble() * pool->GetBubbleCount() + 1, CallbackData{"added"});
    size_t added = 0;
    bool refused = false;
    {
        LogCapture log;
        // Stops at the first refusal without counting it, so added is then both the number of live
        // callbacks and the index of the refused entry.
        while (added < data.size() && !refused)
        {
            refused = !Object::AddEventCallback(a, &RecordCallback, &data[added]);
            if (!refused)
                ++added;
        }
        EXPECT_TRUE(log.Contains("out of memory!"));
    }
    // Growth comes back on before the ASSERT below, which may leave the test early; the pool is
    // shared, and later tests need it to grow.
    pool->SetAllowGrowing(true);
    ASSERT_TRUE(refused);
    // Indexing with added is valid only after a refusal. Had every add succeeded, added would
    // equal data.size(), which is why the check above is an ASSERT.
    EXPECT_FALSE(Object::HasEventCallback(a, &RecordCallback, &data[added]));
    // The callbacks added before the failure are all still there.
    gCalls.clear();
    DeleteEngineObject(a);
    EXPECT_EQ(gCalls.size(), added);
}

TEST_F(BaseObjectTest, PositiveIdsLoadThroughThePersistentManager)
{
    // A non-null type makes an entry loadable; the second entry has an id and a file address but
    // no type.
    persistence.entries.push_back({100, "file", 5, TYPEOF(GameObject)});
    persistence.entries.push_back({102, "file", 6, nullptr});  // known but not loadable

    // Id 0 means no object and is answered without a read.
    EXPECT_EQ(ResolveInstanceID(0), nullptr);
    EXPECT_TRUE(persistence.readCalls.empty());

    // Availability is judged from what is known about the id, without loading the object:
    // readCalls stays empty.
    EXPECT_TRUE(Object::IsInstanceIDAvailable(100));
    EXPECT_FALSE(Object::IsInstanceIDAvailable(102));
    EXPECT_EQ(ResolveInstanceIDThreadSafe(100, true), nullptr);  // never loads
    EXPECT_TRUE(persistence.readCalls.empty());

    // The first resolve misses in the table and reads once; the second finds the object there and
    // adds no read.
    Object* loaded = ResolveInstanceID(100);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 100);
    EXPECT_EQ(persistence.readCalls, (std::vector<int32_t>{100}));
    EXPECT_EQ(ResolveInstanceID(100), loaded);  // found in the table now
    EXPECT_EQ(persistence.readCalls.size(), 1u);
    // Even a direct load request for a negative id must stop before the persistent manager.
    EXPECT_EQ(LoadObjectByInstanceID(-4), nullptr);
    EXPECT_EQ(persistence.readCalls.size(), 1u);

    // 100 is loaded and becomes 0, 104 is not loaded and stays, and 0 stays 0.
    int32_t ids[] = {loaded->GetInstanceID(), 104, 0};
    FilterLoadedInstanceIDs(ids, 3);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 104);
    EXPECT_EQ(ids[2], 0);

    // A persistent object forgets its file address when deleted.
    Object::SetPersistentFlag(loaded, true);
    DeleteEngineObject(loaded);
    EXPECT_EQ(persistence.unpersistCalls, (std::vector<int32_t>{100}));
}

TEST_F(BaseObjectTest, CollectObjectsOfTypeIncludesDerivedClassesSortedById)
{
    std::vector<Object*> existing;
    // Objects made elsewhere may already be alive, so their number is the baseline for the last
    // check.
    Object::CollectObjectsOfType(TYPEOF(Object), existing, false);
    std::vector<Object*> existingComponents;
    Object::CollectObjectsOfType(TYPEOF(Component), existingComponents, false);
    // The exact size of 3 below counts on no component being alive beforehand.
    ASSERT_TRUE(existingComponents.empty());
    // Generated ids descend, so creation order is the reverse of id order: with ids -10, -12, -14
    // and -16, rect has the lowest and comes first in a sorted result.
    GameObject* gameObject = CreateObjectOfType<GameObject>();
    Component* plain = CreateObjectOfType<Component>();
    FakeTransform* transform = CreateObjectOfType<FakeTransform>();
    FakeRectTransform* rect = CreateObjectOfType<FakeRectTransform>();

    std::vector<Object*> objects;
    Object::CollectObjectsOfType(TYPEOF(Component), objects, true);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0], rect);
    EXPECT_EQ(objects[1], transform);
    EXPECT_EQ(objects[2], plain);

    std::vector<int32_t> ids;
    // Transform matches the two fakes derived from it but not the plain Component.
    Object::CollectInstanceIDsOfType(TYPEOF(Transform), ids, true);
    EXPECT_EQ(ids, (std::vector<int32_t>{rect->GetInstanceID(), transform->GetInstanceID()}));

    for (Object* o : std::initializer_list<Object*>{gameObject, plain, transform, rect})
        DeleteEngineObject(o);
    objects.clear();
    Object::CollectObjectsOfType(TYPEOF(Object), objects, false);
    // Only the sizes are compared, because neither of these two collections asked for sorting.
    EXPECT_EQ(objects.size(), existing.size());
}

namespace
{
    std::vector<std::string> gScriptCalls;
    // The fixed handle 77 lets the test recognise the same handle when it is released.
    int64_t AcquireHandle(ScriptingObjectPtr, int32_t kind)
    {
        gScriptCalls.push_back("acquire kind " + std::to_string(kind));
        return 77;
    }
    void ReleaseHandle(int64_t handle) { gScriptCalls.push_back("release " + std::to_string(handle)); }
    // Writes null over the first pointer-sized field of the wrapper, so the argument must point at
    // writable memory laid out that way.
    void ClearNativePointer(ScriptingObjectPtr object) { *reinterpret_cast<void**>(object) = nullptr; gScriptCalls.push_back("clear"); }
}

TEST_F(BaseObjectTest, ManagedWrapperIsDetachedWhenTheObjectDies)
{
    // Starts from the installed services, so the persistence double from SetUp stays in place next
    // to the three script hooks.
    ObjectServices services = GetObjectServices();
    services.acquireScriptingHandle = &AcquireHandle;
    services.releaseScriptingHandle = &ReleaseHandle;
    services.clearNativePointer = &ClearNativePointer;
    ScopedObjectServices scope(services);

    // A TagManager occupies the slot for the length of this test; deleting it at the end must also
    // empty the slot.
    GameManager* scriptManagerStandIn = CreateObjectOfType<TagManager>();
    SetManagerInSlot(kMonoManagerSlot, scriptManagerStandIn);

    GameObject* gameObject = CreateObjectOfType<GameObject>();
    void* wrapper[2] = {gameObject, nullptr};  // first instance field: the native object
    gScriptCalls.clear();
    gameObject->SetCachedScriptingObject(reinterpret_cast<ScriptingObjectPtr>(wrapper));
    EXPECT_TRUE(gameObject->HasCachedScriptingObject());
    EXPECT_EQ(gameObject->GetCachedScriptingHandle().handle, 77);
    EXPECT_EQ(gameObject->GetCachedScriptingHandle().kind, 2);

    DeleteEngineObject(gameObject);
    EXPECT_EQ(wrapper[0], nullptr);
    // The order counts: the wrapper loses its native pointer first, and only then is the handle
    // given up.
    EXPECT_EQ(gScriptCalls, (std::vector<std::string>{"acquire kind 2", "clear", "release 77"}));

    DeleteEngineObject(scriptManagerStandIn);
    EXPECT_FALSE(IsManagerInSlot(kMonoManagerSlot));
}

TEST_F(BaseObjectTest, DisallowedOperationWordReturnsThePreviousValue)
{
    // Expects the word to be 0 on entry, and the second call sets it back to 0, so other tests do
    // not inherit the restriction.
    EXPECT_EQ(SetDisallowedOperationFlags(kDisallowSendingMessages), 0u);
    EXPECT_EQ(GetDisallowedOperationFlags(), uint32_t(kDisallowSendingMessages));
    EXPECT_EQ(SetDisallowedOperationFlags(0), uint32_t(kDisallowSendingMessages));
    EXPECT_TRUE(IsWorldPlaying());
}
