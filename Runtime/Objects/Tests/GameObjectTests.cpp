/*
 * Exercises game objects and their component lists: queries, messages, layers, activation, the
 * lists of active objects and the repair of damaged data. An object built by the fixture has a
 * fake transform at index 0 and a recording component at index 1. The recorder writes the calls it
 * receives to a shared event log, which tests clear just before the step they examine and then
 * compare as ordered strings. Log output is captured in narrow scopes around single calls. The
 * teardown destroys the created objects with their components, so a test deletes by hand only
 * components that belong to no game object.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/SerializeServices.h"

namespace
{
    class GameObjectTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The log is shared between tests, so events left by an earlier one must not count
            // here.
            ClearEventLog();
        }
        void TearDown() override
        {
            for (GameObject* go : created)
                DestroyGameObjectAndComponents(go);
        }

        // A game object with a transform and a recording component tagged with its name.
        GameObject* Make(const char* name, GameObject* parent = nullptr)
        {
            GameObject* go = NewGameObjectWithTransform(name);
            // The recorder is registered under the MeshFilter type. Wherever a test asks for
            // MeshFilter or expects that name in a message, a recorder is meant.
            RecordingComponent* recorder = AddNewComponent<RecordingComponent>(go);
            // The tag is set after the component was added, so events from the adding itself do
            // not carry the name. Tests that compare events clear the log after their last Make.
            recorder->tag = name;
            if (parent)
                Transform(go)->SetParent(Transform(parent));
            created.push_back(go);
            return go;
        }
        static FakeTransform* Transform(GameObject* go) { return static_cast<FakeTransform*>(go->GetTransformComponent()); }
        // The query returns the first match in list order, so this stays the recorder from Make
        // even when a test appends more of them.
        static RecordingComponent* Recorder(GameObject* go) { return go->QueryComponent<RecordingComponent>(); }

        std::vector<GameObject*> created;
    };
}

TEST_F(GameObjectTest, ComponentQueriesCompareStoredTypeIndices)
{
    GameObject* go = Make("go");
    FakeMeshRenderer* renderer = AddNewComponent<FakeMeshRenderer>(go);
    // The transform is at 0 and the recorder at 1, so the first component added by a test lands at
    // 2.
    ASSERT_EQ(go->GetComponentIndex(renderer), 2);
    EXPECT_EQ(go->QueryComponent(TYPEOF(Renderer)), renderer);
    // The renderer is stored as MeshRenderer, which derives from Renderer. A plain query accepts
    // the derived type, while an exact one wants the very same type.
    EXPECT_EQ(go->QueryComponentExactType(TYPEOF(Renderer)), nullptr);
    EXPECT_EQ(go->QueryComponentExactType(TYPEOF(MeshRenderer)), renderer);
    // Every component derives from Component, so the first entry wins, which is the transform.
    EXPECT_EQ(go->QueryComponent(TYPEOF(Component)), go->GetComponentPtrAtIndex(0));
    EXPECT_EQ(go->QueryComponent(TYPEOF(Behaviour)), nullptr);
    EXPECT_EQ(go->GetComponentIndex(nullptr), -1);

    // A component has no name of its own: reading and writing go through to its game object.
    // Without a game object it answers with its class name, and SetName changes nothing, as the
    // detached component shows.
    EXPECT_STREQ(renderer->GetName(), "go");
    renderer->SetName("renamed");
    EXPECT_STREQ(go->GetName(), "renamed");
    Component* detached = CreateObjectOfType<Component>();
    EXPECT_STREQ(detached->GetName(), "Component");
    EXPECT_FALSE(detached->HasEnabledState());
    EXPECT_TRUE(detached->GetEnabled());
    {
        LogCapture log;
        detached->SetEnabled(false);
        EXPECT_EQ(log.Text(), "Component of class 'Component' does not support SetEnabled calls. Do not call SetEnabled on this class.\n");
        EXPECT_EQ(log.Modes(), (std::vector<int>{kLogModeWarning}));
    }
    EXPECT_TRUE(detached->GetEnabled());
    detached->SetName("ignored");
    EXPECT_STREQ(detached->GetName(), "Component");
    DeleteEngineObject(detached);

    std::vector<int32_t> references;
    go->CollectReferences(references);
    EXPECT_EQ(references.size(), 3u);
    // References come in list order, so the entry at 2 is the renderer. In the other direction a
    // component reports just its game object.
    EXPECT_EQ(references[2], renderer->GetInstanceID());
    references.clear();
    renderer->CollectReferences(references);
    EXPECT_EQ(references, (std::vector<int32_t>{go->GetInstanceID()}));
}

TEST_F(GameObjectTest, AddingWakesByActivityAndRemovingNotifiesTheRest)
{
    GameObject* go = Make("go");
    RecordingComponent* inactiveAdd = AddNewComponent<RecordingComponent>(go);
    // Adding to an inactive object wakes the component with mode 0; on an active object, below,
    // the mode is 8.
    EXPECT_EQ(inactiveAdd->awakeModes, (std::vector<int>{0}));
    EXPECT_EQ(inactiveAdd->GetGameObjectPtr(), go);

    go->Activate();
    RecordingComponent* activeAdd = AddNewComponent<RecordingComponent>(go);
    activeAdd->tag = "late";
    EXPECT_EQ(activeAdd->awakeModes, (std::vector<int>{8}));

    go->SetHideFlags(3);
    EXPECT_EQ(activeAdd->GetHideFlags(), 3);

    ClearEventLog();
    go->RemoveComponentAtIndex(size_t(go->GetComponentIndex(inactiveAdd)));
    EXPECT_EQ(inactiveAdd->GetGameObjectPtr(), nullptr);
    // The removed component gets no event itself. The two that remain are told in list order, with
    // the type of what was removed.
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"go:OnDidRemoveComponent:MeshFilter", "late:OnDidRemoveComponent:MeshFilter"}));
    DeleteEngineObject(inactiveAdd);
}

TEST_F(GameObjectTest, SupportedMessagesAreTheUnionAndChangesAreAnnounced)
{
    GameObject* go = Make("go");
    ClearEventLog();
    // Built by hand instead of through AddNewComponent, because the tag and the mask must be in
    // place before the component joins the object.
    RecordingComponent* second = CreateObjectOfType<RecordingComponent>();
    second->tag = "second";
    second->supportedMessages = 0x5;
    go->AddComponentInternal(second);
    EXPECT_EQ(go->GetSupportedMessages(), 0x5u);
    // The new mask is announced to all components, the newcomer included, before the newcomer
    // wakes.
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"go:MaskChanged5", "second:MaskChanged5", "second:Awake0"}));

    ClearEventLog();
    go->MarkBeingDestroyed();
    second->supportedMessages = 0;
    go->UpdateSupportedMessages();  // skipped while being destroyed
    // A fresh union would have lost the bits of the second component, whose mask is now 0. The old
    // value 0x5 shows that nothing was computed.
    EXPECT_EQ(go->GetSupportedMessages(), 0x5u);
    EXPECT_TRUE(EventLog().empty());
}

TEST_F(GameObjectTest, LayerRangeIsCheckedAndChangesAreSent)
{
    GameObject* go = Make("go");
    ClearEventLog();
    {
        LogCapture log;
        // 32 is the first value past the range. It is refused as a whole: the layer stays 0 and no
        // change message goes out.
        go->SetLayer(32);
        EXPECT_TRUE(log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
        EXPECT_EQ(log.Modes(), (std::vector<int>{kLogModeError}));
    }
    EXPECT_EQ(go->GetLayer(), 0u);
    EXPECT_TRUE(EventLog().empty());
    go->SetLayer(31);
    EXPECT_EQ(go->GetLayer(), 31u);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"go:OnLayersChanged"}));

    go->SetTag(5);
    // Reset puts the layer, tag and scene mask back to their defaults but leaves the name.
    go->Reset();
    EXPECT_EQ(go->GetLayer(), 0u);
    EXPECT_EQ(go->GetTag(), 0);
    EXPECT_EQ(go->GetSceneMask(), 0x8000000000000000ull);
    EXPECT_STREQ(go->GetName(), "go");
}

TEST_F(GameObjectTest, ActivationWakesByAwakeListAndInstanceIDAndDeactivationReachesTheDeepestChildrenFirst)
{
    // Created deepest first, so the walk order (children first) and the order of the ids differ.
    GameObject* grandchild = Make("grandchild");
    GameObject* child = Make("child");
    GameObject* parent = Make("parent");
    Transform(grandchild)->SetParent(Transform(child));
    Transform(child)->SetParent(Transform(parent));
    // These set just the objects' own flags. Both stay inactive in the hierarchy until the parent,
    // whose flag is still off, is activated.
    child->SetActiveFlagInternal(true);
    grandchild->SetActiveFlagInternal(true);
    ClearEventLog();

    // The execution-order table is asked for every component the walk wakes.
    static std::vector<const TypeRecord*> s_Asked;
    // The list is static because the callback below captures nothing. A static keeps its content
    // when the test is repeated, hence the clear.
    s_Asked.clear();
    SerializeServices services = GetSerializeServices();
    services.awakeQueueForType = [](const TypeRecord* type) {
        s_Asked.push_back(type);
        return int(AwakeFromLoadQueue::kMaxQueues);
    };
    InstallSerializeServices(services);
    parent->Activate();
    services.awakeQueueForType = nullptr;
    InstallSerializeServices(services);
    EXPECT_TRUE(grandchild->IsActiveInHierarchy());
    // Three objects with one recorder and one transform each give three questions per type.
    EXPECT_EQ(std::count(s_Asked.begin(), s_Asked.end(), TYPEOF(MeshFilter)), 3);
    EXPECT_EQ(std::count(s_Asked.begin(), s_Asked.end(), TYPEOF(Transform)), 3);

    // Components wake after the whole walk with mode 8, through the awake-from-load queue: the
    // recorders share a list, which wakes in ascending instance id, not in walk order.
    std::vector<RecordingComponent*> recorders = { Recorder(parent), Recorder(child), Recorder(grandchild) };
    std::sort(recorders.begin(), recorders.end(), [](RecordingComponent* a, RecordingComponent* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    std::vector<std::string> byID;
    for (RecordingComponent* recorder : recorders)
        byID.push_back(recorder->tag + ":Awake8");
    EXPECT_EQ(EventLog(), byID);
    // Guards the test itself: if the id order were also the walk order, the comparison above could
    // not tell one from the other.
    EXPECT_NE(byID, (std::vector<std::string>{"grandchild:Awake8", "child:Awake8", "parent:Awake8"}));
    EXPECT_TRUE(parent->IsInActiveList());
    EXPECT_TRUE(grandchild->IsInActiveList());

    ClearEventLog();
    parent->Deactivate();
    // Unlike waking, this follows the walk order, from the deepest child up to the object that was
    // deactivated.
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"grandchild:Deactivate", "child:Deactivate", "parent:Deactivate"}));
    EXPECT_FALSE(parent->IsActive());
    // Only the parent's own flag was cleared. The child keeps its flag, so activating the parent
    // again would bring it back.
    EXPECT_TRUE(child->IsActive());
    EXPECT_FALSE(child->IsActiveInHierarchy());
    EXPECT_FALSE(grandchild->IsInActiveList());

    // Deactivating what is already inactive only clears the flag.
    ClearEventLog();
    // The child is already inactive through its parent, so its recorder hears nothing. Clearing
    // the flag still matters for the next step.
    child->Deactivate();
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(EventLog().empty());

    // Moved from under the inactive child to the active parent, the grandchild re-evaluates and wakes.
    parent->Activate();
    // The parent is active again, but the child's own flag is now off and blocks everything below
    // it.
    EXPECT_FALSE(grandchild->IsActiveInHierarchy());
    ClearEventLog();
    Transform(grandchild)->SetParent(Transform(parent));
    // The grandchild kept its own flag throughout, and every object above it is active after the
    // move, so it wakes as in a normal activation.
    grandchild->ReevaluateActivation();
    EXPECT_TRUE(grandchild->IsActiveInHierarchy());
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"grandchild:Awake8"}));
}

TEST_F(GameObjectTest, ActivationRefusalsAndPersistentObjects)
{
    GameObject* prefab = Make("prefab");
    Object::SetPersistentFlag(prefab, true);
    prefab->SetActiveFlagInternal(true);
    // A persistent object never counts as active in the hierarchy, even with its own flag set.
    EXPECT_FALSE(prefab->IsActiveInHierarchy());
    // Cleared again so that the teardown destroys an ordinary object.
    Object::SetPersistentFlag(prefab, false);

    GameObject* dying = Make("dying");
    dying->MarkBeingDestroyed();
    EXPECT_EQ(dying->GetActivationState(), int(kBeingDestroyed));
    {
        LogCapture log;
        dying->Activate();
        EXPECT_TRUE(log.Contains("GameObjects can not be made active when they are being destroyed."));
    }
    // The refusal leaves the flag untouched as well, so the object does not claim to be active.
    EXPECT_FALSE(dying->IsActive());

    GameObject* reentrant = Make("reentrant");
    reentrant->Activate();
    // Calls back into activation while the object is in the middle of being deactivated.
    Recorder(reentrant)->onDeactivate = [](RecordingComponent* c) { c->GetGameObject().SetActive(true); };
    {
        LogCapture log;
        reentrant->SetActive(false);
        EXPECT_TRUE(log.Contains("GameObject is already being activated or deactivated."));
    }
    // The nested call is refused, but the outer one still runs to its end and returns the state to
    // idle. A state left behind here would block later activations.
    EXPECT_EQ(reentrant->GetActivationState(), int(kActivationIdle));
}

TEST_F(GameObjectTest, ActiveListsFollowActivityAndTag)
{
    // The counts cover all active objects, not just those of this test, so the checks compare
    // against the numbers found at the start.
    size_t untagged = GameObject::CountActiveGameObjects(false);
    size_t tagged = GameObject::CountActiveGameObjects(true);
    GameObject* go = Make("go");
    go->Activate();
    EXPECT_EQ(GameObject::CountActiveGameObjects(false), untagged + 1);
    go->SetTag(5);
    // A tag other than 0 moves an active object from the untagged list to the tagged one: one
    // count falls by 1 and the other rises by 1.
    EXPECT_EQ(GameObject::CountActiveGameObjects(false), untagged);
    EXPECT_EQ(GameObject::CountActiveGameObjects(true), tagged + 1);
    go->Deactivate();
    EXPECT_EQ(GameObject::CountActiveGameObjects(true), tagged);

    // Waking after a load links by activity.
    go->SetActiveFlagInternal(true);
    go->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(go->IsInActiveList());
}

TEST_F(GameObjectTest, CreateAndAddComponentResetsAndWakesWithMode4UnlessRulesAreInstalled)
{
    GameObject* go = Make("go");
    Component* added = go->CreateAndAddComponent(TYPEOF(MeshFilter));
    ASSERT_NE(added, nullptr);
    // The object is inactive, so adding wakes the component with mode 0. Mode 4 follows from
    // creating it this way.
    EXPECT_EQ(static_cast<RecordingComponent*>(added)->awakeModes, (std::vector<int>{0, 4}));
    EXPECT_EQ(go->CreateAndAddComponent(TYPEOF(Behaviour)), nullptr);  // abstract

    static int ruleCalls;
    ruleCalls = 0;
    {
        ObjectServices services = GetObjectServices();
        // The rule must use the unchecked variant. Calling CreateAndAddComponent here would ask
        // the rule again without end.
        services.createAndAddComponent = [](GameObject& g, const TypeRecord* type) { ++ruleCalls; return CreateAndAddComponentUnchecked(g, type); };
        ScopedObjectServices scope(services);
        EXPECT_NE(go->CreateAndAddComponent(TYPEOF(MeshFilter)), nullptr);
    }
    EXPECT_EQ(ruleCalls, 1);
}

TEST_F(GameObjectTest, SetTransformComponentHandsTheHierarchyToTheNewTransform)
{
    GameObject* parent = Make("parent");
    GameObject* go = Make("go", parent);
    GameObject* child = Make("child", go);
    FakeTransform* old = Transform(go);
    // Two different nonzero values, so that a lost or swapped coordinate shows up in the rect
    // transform below.
    old->localX = 3;
    old->localY = 4;
    FakeRectTransform* rect = CreateObjectOfType<FakeRectTransform>();
    go->SetTransformComponent(rect);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), rect);
    EXPECT_EQ(rect->GetGameObjectPtr(), go);
    EXPECT_EQ(rect->parent, Transform(parent));
    EXPECT_EQ(Transform(child)->parent, rect);
    EXPECT_EQ(rect->anchoredX, 3);
    EXPECT_EQ(rect->anchoredY, 4);
    // The new transform took over index 0 instead of being appended, so the count is still the
    // transform and the recorder.
    EXPECT_EQ(go->GetComponentCount(), 2u);
}

// Repair after loading -----------------------------------------------------------------------------

TEST_F(GameObjectTest, RepairRemovesDuplicateAndUnloadableEntriesAndFixesBackLinks)
{
    GameObject* go = Make("go");
    GameObject* other = Make("other");
    // Writing to the raw list skips the linking and checking that the normal add methods do, which
    // is how the damaged state is built.
    auto& list = go->GetComponentContainerInternal();
    Component* transform = go->GetComponentPtrAtIndex(0);
    list.push_back(ComponentPair::FromComponent(transform));  // the transform twice

    Component* foreign = CreateObjectOfType<Component>();
    other->AddComponentAndLink(foreign);
    list.push_back(ComponentPair::FromComponent(foreign));

    Component* unlinked = CreateObjectOfType<Component>();
    list.push_back(ComponentPair{0x80000000u, unlinked});  // stored type index missing

    // Calling the factory directly yields an object that has no registration, so it cannot be
    // found by id although the list points to it.
    Object* unloadable = TYPEOF(Component)->factory(kMemBaseObject, kCreateObjectDefault);  // never registered
    list.push_back(ComponentPair::FromComponent(static_cast<Component*>(unloadable)));
    list.push_back(ComponentPair{0x80000000u, nullptr});

    {
        LogCapture log;
        go->CheckConsistency();
        EXPECT_EQ(log.Count("Object GameObject (named 'go') has multiple entries of the same Transform component. Removing it!"), 1u);
        EXPECT_EQ(log.Count("Component could not be loaded when loading game object. Cleaning up!"), 2u);
        EXPECT_EQ(log.Count("Failed to load component (Component)! Removing it!"), 1u);
        EXPECT_EQ(log.Count("Component (Component) has a broken GameObject reference. Fixing!"), 1u);
        // The duplicate entry names the same transform again. That is not a second transform, so
        // nothing is merged.
        EXPECT_FALSE(log.Contains("Transform components"));
    }
    // Seven entries went in: transform, recorder, transform again, foreign, unlinked, unloadable
    // and null. The first two and the unlinked one remain, in their old order.
    ASSERT_EQ(go->GetComponentCount(), 3u);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), transform);
    EXPECT_EQ(go->GetComponentPtrAtIndex(2), unlinked);
    // The repair replaced the placeholder index with the component's real one, which queries by
    // type depend on.
    EXPECT_EQ(go->GetComponentContainer()[2].typeIndex, TYPEOF(Component)->runtimeTypeIndex);
    EXPECT_EQ(unlinked->GetGameObjectPtr(), go);
    EXPECT_EQ(foreign->GetHideFlags(), 61 & 0x7F);
    // Only the stray entry in this list was dropped. The component still belongs to the other
    // object, which keeps and later destroys it.
    EXPECT_EQ(foreign->GetGameObjectPtr(), other);
    // It was never registered and is in no list any more, so it is freed here without the
    // unregistering step.
    DeleteObjectNoUnregister(unloadable);
}

TEST_F(GameObjectTest, RepairMergesTransformsKeepingTheRectTransformFirst)
{
    GameObject* go = Make("go");
    GameObject* child = Make("child", go);
    FakeTransform* plain = Transform(go);
    plain->localX = 7;
    plain->localY = 8;
    auto& list = go->GetComponentContainerInternal();
    // Loaded order: recorder first, then the transform, a rect transform and a second plain transform.
    std::swap(list[0], list[1]);
    // With the swap and the two additions the list reads recorder, plain transform, rect
    // transform, extra transform.
    FakeRectTransform* rect = CreateObjectOfType<FakeRectTransform>();
    go->AddComponentAndLink(rect);
    FakeTransform* extra = CreateObjectOfType<FakeTransform>();
    go->AddComponentAndLink(extra);

    {
        LogCapture log;
        go->CheckConsistency();
        EXPECT_EQ(log.Count("GameObject has multiple Transform components! Merged into single one."), 1u);
    }
    ASSERT_EQ(go->GetComponentCount(), 2u);
    // The rect transform wins although a plain one came before it, and it moves to the front. The
    // recorder follows at 1.
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), rect);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), Recorder(go));
    EXPECT_EQ(rect->mergedFrom, (std::vector<std::string>{"rect:Transform", "merge:Transform"}));
    // Two transforms were merged in, and the position that survives is 7 and 8 from the object's
    // original transform, not that of the extra one.
    EXPECT_EQ(rect->anchoredX, 7);
    EXPECT_EQ(rect->anchoredY, 8);
    EXPECT_EQ(Transform(child)->parent, rect);
}

TEST_F(GameObjectTest, RepairOfMissingOrPrefabTransforms)
{
    // Make would add a transform, so this object is created directly and put on the teardown list
    // by hand.
    GameObject* bare = CreateObjectOfType<GameObject>();
    created.push_back(bare);
    RecordingComponent* recorder = CreateObjectOfType<RecordingComponent>();
    bare->AddComponentAndLink(recorder);
    {
        LogCapture log;
        bare->CheckConsistency();
        EXPECT_TRUE(log.Contains("Transform component could not be found on game object. Adding one!"));
    }
    ASSERT_EQ(bare->GetComponentCount(), 2u);
    // The new transform was inserted in front, which pushes the recorder from index 0 to 1.
    EXPECT_TRUE(bare->GetComponentPtrAtIndex(0)->Is(TYPEOF(Transform)));

    GameObject* prefab = Make("prefab");
    prefab->AddComponentAndLink(CreateObjectOfType<FakeRectTransform>());
    Object::SetPersistentFlag(prefab, true);
    {
        LogCapture log;
        prefab->CheckConsistency();
        EXPECT_TRUE(log.Contains("Prefab has multiple Transform components! Removing them automatically would not be safe."));
        EXPECT_FALSE(log.Contains("Merged into single one"));
    }
    // Transform, recorder and rect transform are all still there: for a persistent object the
    // repair reports the problem and changes nothing.
    EXPECT_EQ(prefab->GetComponentCount(), 3u);
    Object::SetPersistentFlag(prefab, false);
}

TEST_F(GameObjectTest, ComponentRepairAddsItselfToItsGameObject)
{
    GameObject* go = Make("go");
    Component* stray = CreateObjectOfType<RecordingComponent>();
    go->AddComponentAndLink(stray);
    // The component still names its game object, while the object's list no longer contains it.
    // Here the component's own check has to mend the link, not the object's.
    go->GetComponentContainerInternal().pop_back();  // linked but not listed
    {
        LogCapture log;
        stray->CheckConsistency();
        EXPECT_TRUE(log.Contains("CheckConsistency: GameObject does not reference component MeshFilter. Fixing."));
    }
    EXPECT_EQ(go->GetComponentIndex(stray), 2);
    {
        LogCapture log;
        stray->CheckConsistency();
        // A second check finds nothing to mend and stays silent, so the first one repaired the
        // link completely.
        EXPECT_EQ(log.Text(), "");
    }
}

// Damaged data: an object whose list lost its transform was given a fresh one by its load's repair;
// the lost transform, still naming the object and holding the links the data gave (here a child),
// is found by its own check. It comes back first, in the fresh one's place: the fresh one merged into
// it and deleted, so the object holds one transform. It is not awoken then: the load's queue awakes
// it once every object's check has mended the links (a hierarchy built before would keep children
// the later checks take away).
TEST_F(GameObjectTest, ALostTransformComesBackInPlaceOfTheOneItsObjectWasGiven)
{
    GameObject* go = Make("go");
    GameObject* child = Make("child", go);
    FakeTransform* lost = Transform(go);
    auto& list = go->GetComponentContainerInternal();
    // Only the list entry goes. The transform object stays alive and keeps its links to the game
    // object and the child.
    list.erase(list.begin());  // the damaged entry, dropped by the load
    {
        LogCapture log;
        go->CheckConsistency();
        EXPECT_TRUE(log.Contains("Transform component could not be found on game object. Adding one!"));
    }
    FakeTransform* given = Transform(go);
    ASSERT_NE(given, lost);
    ASSERT_NE(given, nullptr);
    // The check below deletes this transform, so its id is kept to look it up afterwards without
    // touching the pointer.
    const int32_t givenID = given->GetInstanceID();
    // The transform has been added once already, so the later check compares with this count
    // instead of zero.
    const int awakesBefore = lost->awakes;
    {
        LogCapture log;
        lost->CheckConsistency();
        EXPECT_TRUE(log.Contains("CheckConsistency: GameObject does not reference component Transform. Fixing."));
    }
    ASSERT_EQ(go->GetComponentCount(), 2u);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), lost);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), Recorder(go));
    EXPECT_EQ(lost->mergedFrom, (std::vector<std::string>{"merge:Transform"}));
    EXPECT_EQ(FindRegisteredObject(givenID), nullptr) << "the given transform was not deleted";
    EXPECT_EQ(Transform(child)->parent, lost);
    EXPECT_EQ(lost->awakes, awakesBefore);
    EXPECT_EQ(lost->GetGameObjectPtr(), go);
}

TEST_F(GameObjectTest, CopyStateFromTakesLayerTagActivityAndName)
{
    GameObject* source = Make("source");
    source->SetLayer(4);
    source->SetTag(7);
    source->SetActiveFlagInternal(true);
    GameObject* copy = Make("copy");
    copy->CopyStateFrom(*source);
    EXPECT_EQ(copy->GetLayer(), 4u);
    EXPECT_EQ(copy->GetTag(), 7);
    EXPECT_TRUE(copy->IsActive());
    // The copy has no parent, so the flag taken from the source is enough to make it active in the
    // hierarchy.
    EXPECT_TRUE(copy->IsActiveInHierarchy());
    EXPECT_STREQ(copy->GetName(), "source");
}

TEST_F(GameObjectTest, ComponentListKeepsItsEntriesAcrossEveryWayItGrowsAndShrinks)
{
    // The first entries live inside the game object; every change that crosses into a larger list
    // and back must keep the entries and their order.
    GameObject* go = CreateObjectOfType<GameObject>();
    created.push_back(go);
    std::vector<Component*> expected;
    // Compares the list with the mirror kept in expected: the pointer, the stored type index and
    // the link back to the object. The ASSERT leaves only this lambda, which keeps the loop from
    // reading past a list that is too short; the step name tells which change broke it.
    auto check = [&](const char* step) {
        ASSERT_EQ(go->GetComponentCount(), expected.size()) << step;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(go->GetComponentPtrAtIndex(i), expected[i]) << step << " entry " << i;
            EXPECT_EQ(go->GetComponentContainer()[i].typeIndex, expected[i]->GetRuntimeTypeIndex()) << step << " entry " << i;
            EXPECT_EQ(expected[i]->GetGameObjectPtr(), go) << step << " entry " << i;
        }
    };
    auto make = [] { return static_cast<Component*>(CreateObjectOfType<RecordingComponent>()); };

    Component* first = make();
    go->InsertComponentFirst(first);  // into the empty list
    expected = {first};
    check("insert into empty");
    Component* front = make();
    go->InsertComponentFirst(front);  // before the one entry, still room inside
    expected.insert(expected.begin(), front);
    check("insert before one");
    Component* third = make();
    go->AddComponentAndLink(third);  // the third entry outgrows the inline room
    expected.push_back(third);
    check("append a third");
    for (int i = 0; i < 3; ++i)
    {
        Component* more = make();
        // A third way to add, after InsertComponentFirst and AddComponentAndLink. The three rounds
        // take the list from 3 entries to 6.
        go->AddComponentInternal(more);
        expected.push_back(more);
    }
    check("append three more");
    while (go->GetComponentCount() > 1)
    {
        Component* removed = go->GetComponentPtrAtIndex(1);
        // Taking index 1 each time keeps the front entry and shifts the others down. Five rounds
        // bring the list from 6 entries back to 1.
        go->RemoveComponentAtIndex(1);
        // Once removed, the component belongs to no object, so the teardown would not reach it.
        DeleteEngineObject(removed);
        expected.erase(expected.begin() + 1);
        check("remove");
    }
    Component* again = make();
    go->AddComponentInternal(again);
    // An append after the list has shrunk must land behind the one entry that is left.
    expected.push_back(again);
    check("append after shrinking");

    // A second game object's list is its own.
    GameObject* other = Make("other");
    ASSERT_EQ(other->GetComponentCount(), 2u);
    // Creating and filling another object must not have disturbed the two entries held by the
    // first.
    check("another object");
}
