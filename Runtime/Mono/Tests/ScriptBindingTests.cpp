// Binding a script component to its script: changing scripts, refusing a scriptable-object script
// on a game object, clones, the warnings while playing, and the script asset's stored form.
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/GameCode/GameCodeServices.h"

using Messages = std::vector<std::string>;

TEST_F(ScriptComponentTest, ChangingAnEnabledBehavioursScriptDisablesTheOldAndEnablesTheNewInstance)
{
    MonoScript* lifecycle = CreateMonoScriptForClass(classes.lifecycle);
    MonoScript* throwing = CreateMonoScriptForClass(classes.throwingAwake);
    GameObject* go = NewGameObject("Player");
    MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
    go->AddComponentInternal(behaviour);
    behaviour->SetScript(lifecycle->GetInstanceID());
    behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    RunFrame();
    Log().clear();
    behaviour->SetScript(throwing->GetInstanceID());
    EXPECT_EQ(Log(), (Messages{"Lifecycle.OnDisable", "ThrowingAwake.OnEnable"}));
    EXPECT_EQ(behaviour->GetScript(), throwing);
    // Assigning the same script again rebuilds nothing.
    ScriptingObjectPtr instance = behaviour->GetInstance();
    behaviour->SetScript(throwing->GetInstanceID());
    EXPECT_EQ(behaviour->GetInstance(), instance);
}

TEST_F(ScriptComponentTest, AScriptComponentOnAGameObjectRefusesAScriptableObjectScript)
{
    MonoScript* settings = CreateMonoScriptForClass(classes.settings);
    MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
    NewGameObject("Holder")->AddComponentInternal(behaviour);
    behaviour->SetScript(settings->GetInstanceID());
    EXPECT_EQ(behaviour->GetScriptInstanceID(), 0);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
}

TEST_F(ScriptComponentTest, ACloneGetsItsSourcesScript)
{
    MonoBehaviour* source = AddScript(NewGameObject("Source"), classes.lifecycle);
    MonoBehaviour* clone = CreateObjectOfType<MonoBehaviour>();
    NewGameObject("Clone")->AddComponentInternal(clone);
    ASSERT_NE(GetGameCodeServices().copyScript, nullptr);
    GetGameCodeServices().copyScript(*source, *clone);
    EXPECT_EQ(clone->GetClass(), classes.lifecycle);
    EXPECT_EQ(clone->GetScriptCache(), source->GetScriptCache());
    EXPECT_NE(clone->GetInstance(), nullptr);
    EXPECT_NE(clone->GetInstance(), source->GetInstance());
}

// The player's world always plays: the warnings are always given.
TEST_F(ScriptComponentTest, UnusableAndMissingScriptsWarnWithTheirNames)
{
    ScriptLogCapture log;
    AddScript(NewGameObject("Loud"), classes.abstractScript);
    EXPECT_EQ(log.Count("The class named 'Game.AbstractScript' is abstract. The script class can't be abstract!"), 1);
    MonoBehaviour* missing = CreateObjectOfType<MonoBehaviour>();
    NewGameObject("Lost")->AddComponentInternal(missing);
    missing->SetScriptClass(nullptr);
    EXPECT_EQ(log.Count("The referenced script on this Behaviour (Game Object 'Lost') is missing!"), 1);
}
