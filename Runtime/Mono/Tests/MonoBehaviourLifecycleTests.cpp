// The script component's life cycle: Awake, OnEnable, Start, the update kinds in execution order,
// OnDisable and OnDestroy, over frames run the way the player loop orders its passes.
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

using Messages = std::vector<std::string>;

TEST_F(ScriptComponentTest, AnEnabledBehaviourAwakesEnablesThenStartsBeforeItsFirstUpdate)
{
    GameObject* go = NewGameObject("Player");
    MonoBehaviour* behaviour = AddScript(go, classes.lifecycle);
    EXPECT_EQ(Log(), (Messages{"Lifecycle.Awake", "Lifecycle.OnEnable"}));
    // Start was scheduled before Awake: due at once in the start-up, fixed and dynamic passes.
    EXPECT_EQ(delayedCalls->GetCallCount(), 1u);
    // Awake and OnEnable ran inside AddScript, before any frame, while Start waits for a pass;
    // clearing the log separates the two phases.
    Log().clear();
    RunFrame();
    EXPECT_EQ(Log(), (Messages{"Lifecycle.Start", "Lifecycle.FixedUpdate", "Lifecycle.Update", "Lifecycle.LateUpdate"}));
    Log().clear();
    RunFrame();
    EXPECT_EQ(Log(), (Messages{"Lifecycle.FixedUpdate", "Lifecycle.Update", "Lifecycle.LateUpdate"}));
    Log().clear();
    // OnDisable runs inside this call, so the frame after it adds nothing, and the destruction
    // then logs OnDestroy alone instead of a second OnDisable.
    behaviour->SetEnabled(false);
    RunFrame();
    behaviour->WillDestroyComponent();
    EXPECT_EQ(Log(), (Messages{"Lifecycle.OnDisable", "Lifecycle.OnDestroy"}));
}

TEST_F(ScriptComponentTest, StartRunsOnceBeforeTheFirstUpdateKindCallWhenNoDelayedPassCameFirst)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Player"), classes.lifecycle);
    Log().clear();
    // The manager is called directly, so no delayed pass has had the chance to run Start. The
    // first Update supplies it and the second finds it done, which gives one Start and two Update
    // entries.
    GetBehaviourManager().Update();
    GetBehaviourManager().Update();
    EXPECT_EQ(Log(), (Messages{"Lifecycle.Start", "Lifecycle.Update", "Lifecycle.Update"}));
    EXPECT_TRUE(behaviour->DidStart());
    Log().clear();
    RunFrame();  // the pending delayed Start finds it done
    EXPECT_EQ(Log(), (Messages{"Lifecycle.FixedUpdate", "Lifecycle.Update", "Lifecycle.LateUpdate"}));
}

TEST_F(ScriptComponentTest, ADisabledBehaviourOnlyAwakesUntilItIsEnabled)
{
    GameObject* go = NewGameObject("Player");
    MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
    // The steps of adding a script are spelled out here because the flag must be off before the
    // awake call; switched off afterwards, the behaviour would already have had its OnEnable.
    behaviour->SetEnabledFlagInternal(false);
    go->AddComponentInternal(behaviour);
    behaviour->SetScriptClass(classes.lifecycle);
    behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    RunFrame();
    EXPECT_EQ(Log(), (Messages{"Lifecycle.Awake"}));
    Log().clear();
    behaviour->SetEnabled(true);
    RunFrame();
    EXPECT_EQ(Log(), (Messages{"Lifecycle.OnEnable", "Lifecycle.Start", "Lifecycle.FixedUpdate", "Lifecycle.Update", "Lifecycle.LateUpdate"}));
}

TEST_F(ScriptComponentTest, NothingRunsOnAnInactiveGameObjectUntilItBecomesActive)
{
    GameObject* go = NewGameObject("Hidden", false);
    AddScript(go, classes.lifecycle);
    RunFrame();
    EXPECT_TRUE(Log().empty());
    // Activation alone brings both calls, without a frame. Awake was held back too, unlike for a
    // disabled behaviour on an active object, which awakes right away.
    go->SetActive(true);
    EXPECT_EQ(Log(), (Messages{"Lifecycle.Awake", "Lifecycle.OnEnable"}));
}

TEST_F(ScriptComponentTest, AnAwakeThatThrowsDisablesItsBehaviour)
{
    ScriptLogCapture log;
    MonoBehaviour* behaviour = AddScript(NewGameObject("Player"), classes.throwingAwake);
    RunFrame();
    EXPECT_FALSE(behaviour->GetEnabled());
    // OnDisable comes although OnEnable never did, and the frame brings neither Start nor an
    // update.
    EXPECT_EQ(Log(), (Messages{"ThrowingAwake.Awake", "ThrowingAwake.OnDisable"}));
    EXPECT_FALSE(log.messages.empty());  // the exception
}

TEST_F(ScriptComponentTest, AnAwakeThatDisablesItsBehaviourGetsOnDisableAndNoOnEnable)
{
    AddScript(NewGameObject("Player"), classes.disablingAwake);
    RunFrame();
    EXPECT_EQ(Log(), (Messages{"DisablingAwake.Awake", "DisablingAwake.OnDisable"}));
}

TEST_F(ScriptComponentTest, UpdatesFollowTheExecutionOrderOfTheScriptAssetElseTheClassAttribute)
{
    GameObject* go = NewGameObject("Ordered");
    // The scripts are added in the reverse of the order they are expected to run in, so the result
    // can't come from the order of adding.
    AddScript(go, classes.late);
    AddScript(go, classes.lifecycle);
    AddScript(go, classes.early);
    Log().clear();
    GetBehaviourManager().Update();
    EXPECT_EQ(Log(), (Messages{"Early.Update", "Lifecycle.Start", "Lifecycle.Update", "Late.Update"}));

    // A script asset's own order overwrites the class's.
    MonoScript* script = CreateMonoScriptForClass(classes.early);
    // The order is set before the script awakes, and the behaviour takes its script only after
    // that. The class alone would put it ahead of Lifecycle, so a reported 50 can only come from
    // the asset.
    script->SetExecutionOrder(50);
    script->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    MonoBehaviour* again = CreateObjectOfType<MonoBehaviour>();
    go->AddComponentInternal(again);
    again->SetScript(script->GetInstanceID());
    EXPECT_EQ(again->GetExecutionOrder(), 50);
    EXPECT_EQ(ScriptExecutionOrderTable::GetExecutionOrderOfObject(again->GetInstanceID()), 50);
    // The game object isn't a script and was given no order of its own; compared by id it still
    // sorts before a behaviour of order 50.
    EXPECT_TRUE(ScriptExecutionOrderTable::CompareInstanceIDs(go->GetInstanceID(), again->GetInstanceID()));
}

TEST_F(ScriptComponentTest, OnDestroyRunsOnlyAfterAwakeAndASecondRequestIsRefused)
{
    ScriptLogCapture log;
    MonoBehaviour* hidden = AddScript(NewGameObject("Hidden", false), classes.lifecycle);
    // This behaviour never awoke, as its game object is inactive, so no OnDestroy is owed to it.
    hidden->WillDestroyComponent();
    EXPECT_TRUE(Log().empty());

    MonoBehaviour* behaviour = AddScript(NewGameObject("Player"), classes.lifecycle);
    Log().clear();
    behaviour->WillDestroyComponent();
    behaviour->WillDestroyComponent();
    // There is one entry for two requests, and no OnDisable: WillDestroyComponent runs OnDestroy
    // only, even for a behaviour that is still enabled.
    EXPECT_EQ(Log(), (Messages{"Lifecycle.OnDestroy"}));
    EXPECT_EQ(log.Count("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"), 1);
}

TEST_F(ScriptComponentTest, AScriptableObjectAwakesAndEnablesWithoutAGameObject)
{
    MonoBehaviour* settings = AddScript(nullptr, classes.settings);
    EXPECT_EQ(settings->GetScriptType(), kScriptTypeScriptableObjectDerived);
    EXPECT_EQ(Log(), (Messages{"Settings.Awake", "Settings.OnEnable"}));
    Log().clear();
    EXPECT_TRUE(settings->CallOnDisable());
    EXPECT_EQ(Log(), (Messages{"Settings.OnDisable"}));
    // Without a game object to take a name from, the object keeps the name itself.
    settings->SetName("Global");
    EXPECT_STREQ(settings->GetName(), "Global");
}

TEST_F(ScriptComponentTest, OnGUIWithoutTheGUIModulePrintsThatItIsStripped)
{
    ScriptLogCapture log;
    AddScript(NewGameObject("Hud"), classes.onGUI);
    EXPECT_EQ(log.Count("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n"), 1);
}

TEST_F(ScriptComponentTest, ABehaviourWithoutAUsableScriptStaysInert)
{
    ScriptLogCapture log;
    MonoBehaviour* behaviour = AddScript(NewGameObject("Broken"), classes.plain);
    EXPECT_EQ(behaviour->GetScriptType(), kScriptTypeClassNotDerivedFromMonoBehaviour);
    // No managed instance is made for a class outside the MonoBehaviour family, so the frame, the
    // disabling and the destruction below have nothing to call and log nothing.
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    RunFrame();
    behaviour->SetEnabled(false);
    behaviour->WillDestroyComponent();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(behaviour->GetSupportedMessages(), 0u);
}
