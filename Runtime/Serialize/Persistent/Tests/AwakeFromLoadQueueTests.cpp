// The awake-from-load queue: the list each class lands in, the wake order, registration of objects
// read on the loading thread, and what a wake does to the thread's state.
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"
#include "Runtime/Serialize/SerializeServices.h"

namespace
{
    // Filled by NoteWokenID in the order objects wake. It outlives a single wake, so a test that
    // wakes two batches has to clear it in between.
    std::vector<int32_t> s_WokenIDs;
    void NoteWokenID(Object* object) { s_WokenIDs.push_back(object->GetInstanceID()); }

    // The scripting layer's execution-order answers in the serialize service record.
    void InstallExecutionOrder(AwakeQueueForTypeFunction awakeQueue, ExecutionOrderForInstanceIDFunction executionOrder)
    {
        // The record is edited as a copy and put back whole, so only these two answers change and
        // the other services stay installed. Passing null for an answer removes it.
        SerializeServices services = GetSerializeServices();
        services.awakeQueueForType = awakeQueue;
        services.executionOrderForInstanceID = executionOrder;
        InstallSerializeServices(services);
    }

    // Undoes the process-wide state these tests touch, so that one test's hooks or thread slot
    // can't change the next one's wake order.
    class AwakeFromLoadQueueTest : public PersistentTest
    {
    protected:
        void TearDown() override
        {
            InstallExecutionOrder(nullptr, nullptr);
            // A test may leave the slot pointing at one of its own locals, which is gone by now.
            SetLoadingThreadLocal(nullptr);
            s_WokenIDs.clear();
            PersistentTest::TearDown();
        }
    };
}

TEST_F(AwakeFromLoadQueueTest, EachClassLandsInItsList)
{
    struct Case
    {
        const TypeRecord* type;
        int list;
    };
    // Related classes share a list: both transform classes expect 2 and the three texture classes
    // 3. Lists 6, 9, 10, 12, 13 and 16 have no case here.
    const Case cases[] = {
        { TYPEOF(TimeManager), 0 },    { TYPEOF(RenderSettings), 0 }, { TYPEOF(GameObject), 1 },   { TYPEOF(Transform), 2 },
        { TYPEOF(RectTransform), 2 },  { TYPEOF(Texture2D), 3 },      { TYPEOF(Cubemap), 3 },      { TYPEOF(RenderTexture), 3 },
        { TYPEOF(Shader), 4 },         { TYPEOF(Material), 5 },       { TYPEOF(Mesh), 7 },         { TYPEOF(AnimationClip), 7 },
        { TYPEOF(TextAsset), 7 },      { TYPEOF(MonoScript), 7 },     { TYPEOF(Canvas), 8 },       { TYPEOF(Rigidbody), 11 },
        { TYPEOF(MeshFilter), 14 },    { TYPEOF(Camera), 14 },        { TYPEOF(BoxCollider), 14 }, { TYPEOF(Animator), 15 },
        { TYPEOF(MonoBehaviour), 17 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwakeFromLoadQueue::DeterminePriority(c.type), c.list) << c.type->className;

    // The script execution-order table decides first; 18 means it has no say.
    InstallExecutionOrder([](const TypeRecord* type) { return type == TYPEOF(Mesh) ? 5 : 18; }, nullptr);
    // Mesh is in list 7 by the table above, so 5 can only come from the hook. Animator gets 18
    // from the hook and falls back to its own list, 15.
    EXPECT_EQ(AwakeFromLoadQueue::DeterminePriority(TYPEOF(Mesh)), 5);
    EXPECT_EQ(AwakeFromLoadQueue::DeterminePriority(TYPEOF(Animator)), 15);
}

TEST_F(AwakeFromLoadQueueTest, ABatchWakesGameObjectsTransformsAssetsThenScripts)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    TextureRecorder* texture = CreateObjectOfType<TextureRecorder>();
    MaterialRecorder* material = CreateObjectOfType<MaterialRecorder>();
    GameObject* gameObject = MakeGameObject("hero", 0, 0, 0);
    BehaviourRecorder* behaviour = CreateObjectOfType<BehaviourRecorder>();
    // Added in an order unlike the wake order: the behaviour (list 17) goes in first and the game
    // object (list 1) nearly last. The expected sequence therefore has to come from the lists, not
    // from insertion.
    queue.Add(*behaviour);
    queue.Add(*texture);
    queue.Add(*material);
    queue.Add(*gameObject);
    queue.Add(*TransformOf(gameObject));
    EXPECT_EQ(queue.GetItemCount(), 5u);
    // Discards what was recorded while the objects were being made, so that the comparison sees
    // only the wake.
    TakeEvents();
    queue.AwakeFromLoadAll();
    // The digit after Awake is the wake mode: 3 for a load from disk, which is also what
    // AwakeFromLoadAll uses without arguments.
    const std::vector<std::string> expected = { "GameObject:hero:Awake3", "Transform:hero:Awake3", "Texture2D:Awake3",
                                                "Material:Awake3", "MonoBehaviour:Awake3" };
    EXPECT_EQ(TakeEvents(), expected);
}

TEST_F(AwakeFromLoadQueueTest, ScriptBehavioursWakeByIdOrByExecutionOrder)
{
    std::vector<BehaviourRecorder*> behaviours;
    for (int i = 0; i < 4; ++i)
    {
        behaviours.push_back(CreateObjectOfType<BehaviourRecorder>());
        behaviours.back()->onAwake = &NoteWokenID;
    }
    const int32_t a = behaviours[0]->GetInstanceID(), b = behaviours[1]->GetInstanceID();
    const int32_t c = behaviours[2]->GetInstanceID(), d = behaviours[3]->GetInstanceID();

    AwakeFromLoadQueue byID(kMemTempAlloc);
    // Added as c, a, d, b, so neither creation order nor its reverse is handed to the queue.
    for (BehaviourRecorder* behaviour : { behaviours[2], behaviours[0], behaviours[3], behaviours[1] })
        byID.Add(*behaviour);
    byID.AwakeFromLoadList(17, kDidLoadFromDisk);
    std::vector<int32_t> ascending = { a, b, c, d };
    // Sorted here rather than written out as a, b, c, d, because the test doesn't rely on ids
    // rising with creation.
    std::sort(ascending.begin(), ascending.end());
    EXPECT_EQ(s_WokenIDs, ascending);

    // Execution orders: a 5, the others 0; between equal orders the larger id first.
    static int32_t s_Late;
    // The hook is installed as a plain function, so its lambda can't capture a; the static carries
    // the id in.
    s_Late = a;
    InstallExecutionOrder(nullptr, [](int32_t id, const TypeRecord*) { return id == s_Late ? 5 : 0; });
    s_WokenIDs.clear();
    AwakeFromLoadQueue byOrder(kMemTempAlloc);
    for (BehaviourRecorder* behaviour : behaviours)
        byOrder.Add(*behaviour);
    byOrder.AwakeFromLoadChecked(kActivateAwakeFromLoad, false);
    std::vector<int32_t> expected = { b, c, d };
    // With an execution-order hook the tie-break runs opposite to the plain case above. Ids -14,
    // -10 and -12, all of order 0, would wake as -10, -12, -14, and a follows them whatever its id
    // because its order 5 is higher.
    std::sort(expected.begin(), expected.end(), [](int32_t x, int32_t y) { return x > y; });
    expected.push_back(a);
    EXPECT_EQ(s_WokenIDs, expected);
}

TEST_F(AwakeFromLoadQueueTest, CheckedWakesCheckConsistencyBeforeEachList)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*CreateObjectOfType<MaterialRecorder>());
    queue.Add(*CreateObjectOfType<TextureRecorder>());
    TakeEvents();
    queue.AwakeFromLoadChecked(kActivateAwakeFromLoad, true);
    // Check and wake alternate list by list: the material is checked only after the texture has
    // woken, not in one pass up front. The 8 is the activation mode.
    const std::vector<std::string> expected = { "Texture2D:Check", "Texture2D:Awake8", "Material:Check", "Material:Awake8" };
    EXPECT_EQ(TakeEvents(), expected);
    // Objects read from a file: every list in priority order, each checked before it wakes.
    queue.AwakeFromLoadAll(kDidLoadFromDisk, true);
    // The same queue is woken a second time without refilling, so a wake leaves the items in their
    // lists. Only the mode digit differs from the first run.
    const std::vector<std::string> loaded = { "Texture2D:Check", "Texture2D:Awake3", "Material:Check", "Material:Awake3" };
    EXPECT_EQ(TakeEvents(), loaded);
}

TEST_F(AwakeFromLoadQueueTest, AnObjectDestroyedBeforeItsTurnIsNotWoken)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    TextureRecorder* texture = CreateObjectOfType<TextureRecorder>();
    static MaterialRecorder* s_Victim;
    s_Victim = CreateObjectOfType<MaterialRecorder>();
    // The texture is in list 3 and the material in list 5, so the victim is destroyed while its
    // item is still waiting in the queue.
    texture->onAwake = [](Object*) { DeleteEngineObject(s_Victim); };
    queue.Add(*s_Victim);
    queue.Add(*texture);
    TakeEvents();
    queue.AwakeFromLoadAll();
    // No Material event may appear: the queue has to notice that the object is gone instead of
    // waking it through the pointer stored in its item.
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{ "Texture2D:Awake3" });
}

TEST_F(AwakeFromLoadQueueTest, GameObjectsWakeWithMessagesForbiddenAndTheThreadSlotCleared)
{
    static uint32_t s_FlagsDuringWake;
    static void* s_SlotDuringWake;
    WatchedGameObject::s_OnAwake = [](GameObject* self) {
        s_FlagsDuringWake = GetDisallowedOperationFlags();
        s_SlotDuringWake = GetLoadingThreadLocal();
        // Sent from inside the wake on purpose, to provoke the refusal that the log is searched
        // for below.
        self->SendEngineMessage(kOnLayersChangedMessage);
    };
    int slot = 0;
    SetLoadingThreadLocal(&slot);
    // A different flag from the one the wake sets. This shows that the wake replaces the flags
    // rather than adding to them, and that it restores the earlier value afterwards instead of
    // clearing it.
    const uint32_t before = SetDisallowedOperationFlags(kDisallowImmediateDestruction);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*MakeGameObject("quiet", 0, 0, 0));
    LogLines log;
    queue.AwakeFromLoadList(1, kDidLoadFromDisk);
    EXPECT_EQ(s_FlagsDuringWake, uint32_t(kDisallowSendingMessages));
    EXPECT_EQ(s_SlotDuringWake, nullptr);
    EXPECT_TRUE(log.Contains("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate")) << log.Text();
    EXPECT_EQ(GetDisallowedOperationFlags(), uint32_t(kDisallowImmediateDestruction));
    EXPECT_EQ(GetLoadingThreadLocal(), &slot);

    // The single-object wake clears the slot too.
    GameObject* single = MakeGameObject("single", 0, 0, 0);
    // The first wake left this null already. Resetting it to a non-null address means the null
    // expected below can only come from the hook running again.
    s_SlotDuringWake = &slot;
    AwakeObjectFromLoad(*single, kDidLoadFromDisk);
    EXPECT_EQ(s_SlotDuringWake, nullptr);
    EXPECT_EQ(GetLoadingThreadLocal(), &slot);
    SetDisallowedOperationFlags(before);
}

TEST_F(AwakeFromLoadQueueTest, ObjectsReadOnTheLoadingThreadAreRegisteredByTheQueue)
{
    Object* texture = ProduceObjectFromType(nullptr, TYPEOF(Texture2D), 1000, kMemBaseObject, kCreateObjectFromNonMainThread);
    Object* material = ProduceObjectFromType(nullptr, TYPEOF(Material), 1002, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(texture, nullptr);
    int32_t ids[2] = { 1000, 1002 };
    FilterLoadedInstanceIDs(ids, 2);
    // The filter edits the array in place, so an id that is still there is one it did not find
    // loaded.
    EXPECT_EQ(ids[0], 1000) << "not registered before integration";

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(2);
    queue.Add(*texture);
    queue.Add(*material);
    // Registration comes before the wake: from here on both ids resolve to their objects, though
    // neither has woken yet.
    queue.RegisterObjectTypes();
    EXPECT_EQ(ResolveInstanceIDThreadSafe(1000, true), texture);
    EXPECT_EQ(ResolveInstanceIDThreadSafe(1002, true), material);
    TakeEvents();
    queue.AwakeFromLoadAll();
    const std::vector<std::string> expected = { "Texture2D:Awake3", "Material:Awake3" };
    EXPECT_EQ(TakeEvents(), expected);
}

TEST_F(AwakeFromLoadQueueTest, ALargeListWakesInAscendingIdWhateverTheOrderItWasFilledIn)
{
    // Run-time (negative) and file (positive) ids, some far apart, added in a scrambled order.
    std::vector<Object*> objects;
    const int kCount = 700;
    for (int i = 0; i < kCount; ++i)
    {
        // Id 0 asks for a run-time id, which is negative. The others are fixed and distinct: i = 1
        // gives 100002, and i = 2 gives 2^30 + 1024. The largest, at i = 698, still fits in 32
        // bits.
        const int32_t id = i % 3 == 0 ? 0 : (i % 3 == 1 ? 100000 + 2 * i : (1 << 30) + 512 * i);
        objects.push_back(ProduceObjectFromType(nullptr, TYPEOF(Texture2D), id, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(objects.back(), nullptr);
    }
    AwakeFromLoadQueue queue(kMemTempAlloc);
    std::vector<int32_t> expected;
    for (int i = 0; i < kCount; ++i)
    {
        // 7919 shares no factor with 700, so the index visits each object exactly once, in the
        // order 0, 219, 438, 657, 176 and so on.
        Object* object = objects[size_t((i * 7919) % kCount)];
        queue.Add(*object);
        expected.push_back(object->GetInstanceID());
    }
    std::sort(expected.begin(), expected.end());
    // Makes sure negative ids really took part; without them the test would not show that ids are
    // compared as signed numbers.
    ASSERT_LT(expected.front(), 0);

    queue.AwakeFromLoadList(3, kDidLoadFromDisk);
    std::vector<int32_t> woken;
    // The wake sorts the list in place and keeps its items, so the wake order can be read back
    // from the list itself.
    for (const AwakeFromLoadQueue::Item& item : queue.GetList(3))
        woken.push_back(item.instanceID);
    EXPECT_EQ(woken, expected);
}

TEST_F(AwakeFromLoadQueueTest, ItemsCarryingTheirTypeAreFiledAndRegisteredAsSingleAddsWouldBe)
{
    // More objects than registration looks ahead, of classes of several lists, read on the loading thread.
    const TypeRecord* types[] = { TYPEOF(GameObject), TYPEOF(Transform), TYPEOF(Texture2D), TYPEOF(Shader), TYPEOF(Material) };
    std::vector<Object*> objects;
    for (int i = 0; i < 60; ++i)
    {
        // The index modulo 5 cycles through the classes, giving twelve objects of each, with even
        // ids from 3000 to 3118.
        objects.push_back(ProduceObjectFromType(nullptr, types[i % 5], 3000 + 2 * i, kMemBaseObject, kCreateObjectFromNonMainThread));
        ASSERT_NE(objects.back(), nullptr) << types[i % 5]->className;
    }
    AwakeFromLoadQueue one(kMemTempAlloc);
    for (Object* object : objects)
        one.Add(*object);
    // Items that carry their id and type, as integration files them; every third without a type.
    std::vector<AwakeFromLoadQueue::Item> items;
    // Steps of three against a cycle of five classes leave four objects of each class without a
    // type, so the queue has to find the type itself in each of the five lists.
    for (size_t i = 0; i < objects.size(); ++i)
        items.push_back(AwakeFromLoadQueue::Item{ objects[i], objects[i]->GetInstanceID(), i % 3 == 2 ? nullptr : objects[i]->GetType() });
    AwakeFromLoadQueue typed(kMemTempAlloc);
    for (const AwakeFromLoadQueue::Item& item : items)
        typed.Add(item);
    for (int list = 0; list < AwakeFromLoadQueue::kMaxQueues; ++list)
    {
        const dynamic_array<AwakeFromLoadQueue::Item>& expected = one.GetList(list);
        const dynamic_array<AwakeFromLoadQueue::Item>& got = typed.GetList(list);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the size of
        // one. Going through all the lists also exposes an item filed in the wrong one.
        ASSERT_EQ(expected.size(), got.size()) << "list " << list;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(expected[i].object, got[i].object);
            EXPECT_EQ(expected[i].instanceID, got[i].instanceID);
            EXPECT_EQ(expected[i].type, got[i].type);
        }
    }
    // Only this queue registers; the other holds the same objects and serves just for the
    // comparison.
    typed.RegisterObjectTypes();
    for (Object* object : objects)
        EXPECT_EQ(ResolveInstanceIDThreadSafe(object->GetInstanceID(), true), object);
}
