// What managed code does to engine objects: destroy with and without delay, messages to scripts,
// delayed invokes, creating game objects, adding components and the playable handle check.
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    // Delayed destruction is recorded, not done: the tests' objects are deleted by the harness.
    std::vector<int32_t> s_DelayedDestroys;
    // Ids are kept instead of pointers, so the list can be compared later without touching the
    // objects. It is static because the service is a plain function pointer; SetUp empties it for
    // each test.
    void RecordDelayedDestroy(Object* object) { s_DelayedDestroys.push_back(object->GetInstanceID()); }

    // root (Player)
    //   childA (Enemy, Enemy without instance)
    //     grandA (Boss)
    //   childB, inactive (Enemy)
    class ScriptingObjectOperationTest : public MonoTest
    {
    protected:
        void SetUp() override
        {
            MonoTest::SetUp();
            m_SavedObjectServices = GetObjectServices();
            // A copy of the current services with one entry replaced: everything except delayed
            // destruction keeps working as before.
            ObjectServices objects = m_SavedObjectServices;
            objects.delayedDestroy = &RecordDelayedDestroy;
            InstallObjectServices(objects);
            s_DelayedDestroys.clear();
            delayedCalls = CreateObjectOfType<DelayedCallManager>();
            // The code under test reaches the manager through the slot, while the tests hold the
            // same object and run its passes by hand with Update.
            SetManagerInSlot(kDelayedCallManagerSlot, delayedCalls);
            root = NewGameObject("root");
            childA = NewGameObject("childA", root);
            grandA = NewGameObject("grandA", childA);
            childB = NewGameObject("childB", root);
            // Made inactive before its script is added, so enemyB never sits on an active object.
            childB->SetActive(false);
            rootPlayer = AddScript(root, classes.player);
            enemyA = AddScript(childA, classes.enemy);
            // The false leaves this behaviour without a managed instance. It shares childA with
            // enemyA, so the tests can show that one is called and the other passed over.
            silentEnemy = AddScript(childA, classes.enemy, false);
            boss = AddScript(grandA, classes.boss);
            enemyB = AddScript(childB, classes.enemy);
        }
        void TearDown() override
        {
            // Cleared first, so that a hook which deletes or removes components cannot fire during
            // the clean-up.
            ScriptCalls().onCall = nullptr;
            // Its pending destroys run (recorded) as it goes.
            DeleteEngineObject(delayedCalls);
            // Has to follow the deletion of the manager: the destroys still pending there go
            // through the installed recorder, and with the saved services back in place they would
            // reach the real delayed destruction.
            InstallObjectServices(m_SavedObjectServices);
            MonoTest::TearDown();
        }
        // Builds the text that the script double records for a call, for example "Call OnHit on
        // 12" for a behaviour with id 12. It reads the id from the object, which must therefore
        // still exist.
        static std::string CallOn(const char* what, Object* behaviour) { return std::string(what) + " on " + std::to_string(behaviour->GetInstanceID()); }

        DelayedCallManager* delayedCalls = nullptr;
        GameObject *root, *childA, *grandA, *childB;
        ScriptBehaviourDouble *rootPlayer, *enemyA, *silentEnemy, *boss, *enemyB;

    private:
        ObjectServices m_SavedObjectServices;
    };

    // The answer is read at the time of the call, so a test can switch between refusing and
    // allowing without installing the services again. It outlives the test, so tests that refuse
    // set it back to true.
    bool s_DestroyAllowed = true;
    bool AllowDestroy(Object&) { return s_DestroyAllowed; }
    std::vector<int32_t> s_DestroyedImmediately;
    // Reports success without deleting anything, so the object passed in stays usable after the
    // call.
    bool RecordDestroyChecked(Object& object, bool) { s_DestroyedImmediately.push_back(object.GetInstanceID()); return true; }
}

TEST_F(ScriptingObjectOperationTest, DestroyWithoutDelayFirstDisablesTheBehavioursOfTheObjectAndItsDirectChildren)
{
    // The counts below are relative to this one, so calls that were queued before the test do not
    // matter.
    const size_t before = delayedCalls->GetCallCount();
    ScriptingDestroyObject(root->GetInstanceID(), 0.0f);
    EXPECT_FALSE(rootPlayer->GetEnabled());
    EXPECT_FALSE(enemyA->GetEnabled());
    EXPECT_FALSE(silentEnemy->GetEnabled());
    // The game object of this behaviour is inactive, and it is disabled all the same: the sweep
    // over the direct children does not skip inactive ones.
    EXPECT_FALSE(enemyB->GetEnabled());
    EXPECT_TRUE(boss->GetEnabled());  // one level only
    // The destruction itself happens later in the frame.
    EXPECT_EQ(ResolveInstanceID(root->GetInstanceID()), root);
    // A single call is queued for the whole object, not one for each behaviour that was disabled.
    EXPECT_EQ(delayedCalls->GetCallCount(), before + 1);
    delayedCalls->Update(kRunDynamicFrameRate);
    // The recorder only noted the id, which is why root and its children can be used again in the
    // steps below.
    EXPECT_EQ(s_DelayedDestroys, (std::vector<int32_t>{root->GetInstanceID()}));

    // A single behaviour is disabled; with a delay nothing is disabled.
    ScriptingDestroyObject(boss->GetInstanceID(), 0.0f);
    EXPECT_FALSE(boss->GetEnabled());
    // Enabled again by hand, so that there is something the delayed destroy could wrongly disable.
    rootPlayer->SetEnabled(true);
    ScriptingDestroyObject(root->GetInstanceID(), 2.0f);
    EXPECT_TRUE(rootPlayer->GetEnabled());
    // The pass above used up the first call, which brings the count back to the starting value;
    // the destroy of boss and the delayed one of root then add one each.
    EXPECT_EQ(delayedCalls->GetCallCount(), before + 2);

    // Unknown ids and refused destruction schedule nothing.
    ScriptingDestroyObject(-4242424, 0.0f);
    s_DestroyAllowed = false;
    monoServices.checkDestroyAllowed = &AllowDestroy;
    InstallMonoServices(monoServices);
    ScriptingDestroyObject(grandA->GetInstanceID(), 1.0f);
    s_DestroyAllowed = true;
    // Still two above the start: neither the unknown id nor the refused object added a call.
    EXPECT_EQ(delayedCalls->GetCallCount(), before + 2);
}

TEST_F(ScriptingObjectOperationTest, DestroyImmediateGoesThroughTheEngineRules)
{
    monoServices.checkDestroyAllowed = &AllowDestroy;
    monoServices.destroyObjectChecked = &RecordDestroyChecked;
    InstallMonoServices(monoServices);
    s_DestroyedImmediately.clear();
    s_DestroyAllowed = false;
    EXPECT_FALSE(ScriptingDestroyObjectImmediate(boss));
    s_DestroyAllowed = true;
    EXPECT_TRUE(ScriptingDestroyObjectImmediate(boss));
    // Destruction is allowed at this point, so the false is due to the null object and not to a
    // refusal.
    EXPECT_FALSE(ScriptingDestroyObjectImmediate(nullptr));
    // Three calls were made but one id arrived: the refused object and the null never reach the
    // destroying service.
    EXPECT_EQ(s_DestroyedImmediately, (std::vector<int32_t>{boss->GetInstanceID()}));
}

TEST_F(ScriptingObjectOperationTest, SendMessageCallsEveryReceiverWithAnInstance)
{
    EXPECT_TRUE(GameObjectSendMessage(*childA, "OnHit", nullptr));
    // childA carries two enemies, yet one call is recorded, because silentEnemy has no instance to
    // receive it.
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{CallOn("Call OnHit", enemyA)}));
    // The answer tells whether some script took the message; an unknown name finds no receiver.
    EXPECT_FALSE(GameObjectSendMessage(*childA, "Missing", nullptr));
    // An inactive game object receives nothing.
    EXPECT_FALSE(GameObjectSendMessage(*childB, "OnHit", nullptr));
    // The size is still one, so the two sends that answered false really called nothing.
    EXPECT_EQ(ScriptCalls().calls.size(), 1u);
    // Through a managed string.
    EXPECT_TRUE(ScriptingSendMessage(*grandA, ScriptingStringNew("OnHit"), nullptr));
    EXPECT_EQ(ScriptCalls().calls.back(), CallOn("Call OnHit", boss));
}

namespace
{
    void DestroyOwnGameObject(Object& behaviour)
    {
        // Fetched before the loop, because the behaviour is itself one of the components deleted
        // there and must not be touched afterwards.
        GameObject* gameObject = static_cast<Component&>(behaviour).GetGameObjectPtr();
        while (gameObject->GetComponentCount() > 0)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
            // Taken off the list before it is deleted, so the list never holds a component that is
            // gone. Working from the back leaves the remaining entries in place.
            gameObject->GetComponentContainerInternal().pop_back();
            DeleteEngineObject(component);
        }
        // Deleted only once its list is empty, so it has no components left to look after.
        DeleteEngineObject(gameObject);
    }
}

TEST_F(ScriptingObjectOperationTest, SendMessageReturnsAtOnceWhenTheReceiverDestroysTheGameObject)
{
    // Stands behind boss in the component list, so a walk that went on after the first call would
    // show up as a second entry.
    ScriptBehaviourDouble* second = AddScript(grandA, classes.enemy);
    // The text and the id further down are taken before the send, since both objects are deleted
    // during it.
    const std::string firstCall = CallOn("Call OnHit", boss);
    (void)second;
    ScriptCalls().onCall = &DestroyOwnGameObject;
    const int32_t grandID = grandA->GetInstanceID();
    // True although the game object no longer exists: the message had been delivered before the
    // receiver destroyed it.
    EXPECT_TRUE(GameObjectSendMessage(*grandA, "OnHit", nullptr));
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{firstCall}));
    EXPECT_EQ(ResolveInstanceID(grandID), nullptr);
}

namespace
{
    // The receiver takes its own component off the game object (the game object stays).
    void RemoveOwnComponent(Object& behaviour)
    {
        GameObject* gameObject = static_cast<Component&>(behaviour).GetGameObjectPtr();
        // The index is looked up at the time of the call, because earlier removals move the
        // components behind them forward.
        gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(static_cast<Component*>(&behaviour))));
    }
}

TEST_F(ScriptingObjectOperationTest, SendMessageWalksTheComponentListAsItIsAfterEachCall)
{
    // Put at the end of the list, behind silentEnemy. When enemyA removes itself, the entries
    // after it move up by one, and this one must still be reached.
    ScriptBehaviourDouble* last = AddScript(childA, classes.boss);
    ScriptCalls().onCall = &RemoveOwnComponent;
    EXPECT_TRUE(GameObjectSendMessage(*childA, "OnHit", nullptr));
    // The list shrank under the walk: the walk goes on with the list as it is, without reading past
    // its end, and the game object lives on.
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{CallOn("Call OnHit", enemyA), CallOn("Call OnHit", last)}));
    EXPECT_EQ(ResolveInstanceID(childA->GetInstanceID()), childA);
    // The list began with four components, three of them scripts. Two receivers removed
    // themselves, which leaves two, silentEnemy among them.
    EXPECT_EQ(childA->GetComponentCount(), 2u);
}

TEST_F(ScriptingObjectOperationTest, SendMessageWarnsWhileMessagesAreForbiddenAndStillSends)
{
    MonoLogCapture log;
    const uint32_t previous = SetDisallowedOperationFlags(kDisallowSendingMessages);
    EXPECT_TRUE(GameObjectSendMessage(*childA, "OnHit", nullptr));
    // The flags are global, so they are put back right after the send and before the first ASSERT,
    // which would leave the test on failure and let the ban leak into later ones.
    SetDisallowedOperationFlags(previous);
    // An ASSERT because the next line reads the first entry, which exists only if something was
    // logged.
    ASSERT_EQ(log.Count("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."), 1);
    EXPECT_EQ(log.entries[0].mode, kLogModeWarning);
    EXPECT_EQ(ScriptCalls().calls.size(), 1u);
}

TEST_F(ScriptingObjectOperationTest, BroadcastReachesActiveDescendants)
{
    EXPECT_TRUE(ScriptingBroadcastMessage(*root, ScriptingStringNew("OnHit"), nullptr));
    // childA comes before its child grandA. Missing from the list are rootPlayer, silentEnemy,
    // which has no instance, and enemyB, whose game object is inactive.
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{CallOn("Call OnHit", enemyA), CallOn("Call OnHit", boss)}));
    EXPECT_FALSE(GameObjectBroadcastMessage(*root, "Missing", nullptr));
}

TEST_F(ScriptingObjectOperationTest, DelayedInvokesRunOnceWithoutRateAndAreCancelledByName)
{
    // A delay of zero does not call at once; the invoke is queued and waits for the next pass of
    // the manager.
    MonoBehaviourInvokeDelayed(*enemyA, "Fire", 0.0f, 0.0f);
    MonoBehaviourInvokeDelayed(*enemyA, "Later", 5.0f, 0.0f);
    MonoBehaviourInvokeDelayed(*silentEnemy, "Fire", 0.0f, 0.0f);
    EXPECT_TRUE(MonoBehaviourIsInvoking(*enemyA, "Fire"));
    // Another name keeps it.
    MonoBehaviourCancelInvoke(*enemyA, "Other");
    EXPECT_TRUE(MonoBehaviourIsInvoking(*enemyA, "Fire"));

    delayedCalls->Update(kRunDynamicFrameRate);
    // The second pass is there to catch a repeat: with a rate of zero the invoke must be gone
    // after it has run once.
    delayedCalls->Update(kRunDynamicFrameRate);
    // Once, and nothing for the behaviour without an instance.
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{CallOn("Invoke Fire", enemyA)}));
    EXPECT_FALSE(MonoBehaviourIsInvoking(*enemyA, "Fire"));
    // Its delay of 5.0 has not passed, so the two passes leave it queued, and it alone keeps the
    // check for any invoke true.
    EXPECT_TRUE(MonoBehaviourIsInvoking(*enemyA, "Later"));
    EXPECT_TRUE(MonoBehaviourIsInvokingAll(*enemyA));
    MonoBehaviourCancelInvoke(*enemyA, "Later");
    EXPECT_FALSE(MonoBehaviourIsInvokingAll(*enemyA));

    // These two have a rate and would repeat, and their names differ; cancelling all must remove
    // both without being given a name.
    MonoBehaviourInvokeDelayed(*boss, "A", 3.0f, 1.0f);
    MonoBehaviourInvokeDelayed(*boss, "B", 3.0f, 1.0f);
    MonoBehaviourCancelInvokeAll(*boss);
    EXPECT_FALSE(MonoBehaviourIsInvokingAll(*boss));
}

TEST_F(ScriptingObjectOperationTest, CreateGameObjectFromScriptNamesItAndGivesItATransform)
{
    // A null name is accepted and gives the default name instead of an empty one.
    GameObject* unnamed = CreateGameObjectFromScript(nullptr);
    EXPECT_STREQ(unnamed->GetName(), "New Game Object");
    EXPECT_NE(unnamed->QueryComponent(TYPEOF(Transform)), nullptr);
    EXPECT_STREQ(CreateGameObjectFromScript("Named")->GetName(), "Named");
}

namespace
{
    // Works in both directions: type and klass hold what the code under test passed in, answer and
    // refusal are set by the test and handed back. The defaults mean no component and no reason.
    struct AddRecord
    {
        const TypeRecord* type = nullptr;
        ScriptingClassPtr klass = nullptr;
        Component* answer = nullptr;
        const char* refusal = "";
    };
    AddRecord s_Add;
    Component* RecordAdd(GameObject&, const TypeRecord* type, ScriptingClassPtr klass, core::string& error)
    {
        s_Add.type = type;
        s_Add.klass = klass;
        // Written on every call, also when a component is answered; an empty text then stands for
        // no refusal.
        error = s_Add.refusal;
        return s_Add.answer;
    }
}

TEST_F(ScriptingObjectOperationTest, AddComponentFromScriptMessagesAndRules)
{
    monoServices.addComponentWithRequirements = &RecordAdd;
    InstallMonoServices(monoServices);
    MonoLogCapture log;
    // Drops what an earlier test left in the static record, so the null check on the type below
    // means something.
    s_Add = AddRecord();

    EXPECT_EQ(AddComponentFromScript(*root, nullptr), nullptr);
    EXPECT_EQ(AddComponentFromScript(*root, ScriptingClassGetSystemType(classes.monoBehaviour)), nullptr);
    EXPECT_EQ(AddComponentFromScript(*root, ScriptingClassGetSystemType(classes.plain)), nullptr);
    // The entries are read by index below, so the test stops here if one is missing.
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0].message, "AddComponent asking for invalid type");
    EXPECT_EQ(log.entries[0].mode, kLogModeWarning);
    EXPECT_EQ(log.entries[0].instanceID, root->GetInstanceID());
    EXPECT_EQ(log.entries[1].message, "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.");
    EXPECT_EQ(log.entries[1].mode, kLogModePlainError);
    EXPECT_EQ(log.entries[1].instanceID, root->GetInstanceID());
    EXPECT_EQ(log.entries[2].message, "AddComponent asking for \"Plain\" which is not a Velto engine type.");
    EXPECT_EQ(log.entries[2].mode, kLogModeWarning);
    // Still null, so all three requests were turned down before the service that adds components
    // was asked.
    EXPECT_EQ(s_Add.type, nullptr);

    // A script class: its script asset first, then the rules with MonoBehaviour and the class.
    s_Add.answer = enemyA;
    // The service double answers a component that sits on childA, and the result is the managed
    // object of exactly that one: the function passes on what the service returned instead of
    // searching root.
    EXPECT_EQ(AddComponentFromScript(*root, ScriptingClassGetSystemType(classes.boss)), GetCachedScriptingObject(*enemyA));
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{"MonoScript Boss"}));
    EXPECT_EQ(s_Add.type, TYPEOF(MonoBehaviour));
    EXPECT_EQ(s_Add.klass, classes.boss);

    // An engine class: the engine type of its name, no class; a refusal is logged with its reason.
    s_Add.answer = nullptr;
    s_Add.refusal = "Can't add component because of a conflict.";
    EXPECT_EQ(AddComponentFromScript(*root, ScriptingClassGetSystemType(classes.transform)), nullptr);
    EXPECT_EQ(s_Add.type, TYPEOF(Transform));
    EXPECT_EQ(s_Add.klass, nullptr);
    // Three entries from the invalid types plus this refusal; the successful request in between
    // logged nothing.
    ASSERT_EQ(log.entries.size(), 4u);
    EXPECT_EQ(log.entries[3].message, "Can't add component because of a conflict.");
    EXPECT_EQ(log.entries[3].mode, kLogModeLog);
    EXPECT_EQ(log.entries[3].instanceID, root->GetInstanceID());
}

namespace
{
    bool s_PlayableValid = true;
    bool PlayableValid(void*, uint32_t) { return s_PlayableValid; }
}

TEST_F(ScriptingObjectOperationTest, PlayableHandleArgumentCheck)
{
    monoServices.isPlayableHandleValid = &PlayableValid;
    InstallMonoServices(monoServices);
    // Only its address is used, as a pointer that is not null; the validity double ignores its
    // arguments.
    int entry = 0;
    struct Case
    {
        PlayableHandleArgument handle;
        bool allowNull;
        bool valid;
        const char* raised;
    };
    // The rows show which check wins. A zero as the second value raises ArgumentException even
    // where null is allowed. With 3 there, a null pointer passes or raises ArgumentNullException
    // depending on allowNull, and a pointer that is set is left to the validity service.
    const Case cases[] = {
        {{nullptr, 0}, true, true,
         "ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method"},
        {{&entry, 0}, false, true,
         "ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method"},
        {{nullptr, 3}, true, true, ""},
        {{nullptr, 3}, false, true, "ArgumentNullException: Value cannot be null. [The playable passed as an argument is null. Call IsValid() on playables to verify that they are "
         "valid before you use them.]"},
        {{&entry, 3}, false, false, "InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted."},
        {{&entry, 3}, false, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.raised);
        s_PlayableValid = c.valid;
        // Starts as false because an exception leaves the lambda without an assignment, so false
        // also stands for a call that never returned.
        bool answered = false;
        EXPECT_EQ(RaisedBy([&] { answered = CheckPlayableHandleArgument(c.handle, c.allowNull); }), c.raised);
        // An empty expected text marks a row without an exception, and just those rows must answer
        // true.
        EXPECT_EQ(answered, c.raised[0] == '\0');
    }
}
