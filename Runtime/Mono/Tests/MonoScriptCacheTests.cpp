// The per-class script cache: classification, the validated message table, sharing and release,
// script assets and their lookups.
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"

// Follows script caches from building to their last release, using fixture classes and the log of
// managed calls as evidence. The first test builds caches directly and checks their kind codes and
// error texts. The others mostly put behaviours on game objects, where behaviours of one class
// share one counted cache and its method table decides which messages run on waking and in each
// frame. The rest covers looking up script assets and the callback that may mark a cache just
// after it is built.
TEST_F(ScriptComponentTest, TheBuilderClassifiesScriptClassesWithTheirMessages)
{
    struct Case
    {
        ScriptingClassPtr klass;
        int type;
        std::string message;
    } cases[] = {
        {classes.lifecycle, 0, ""},
        {classes.settings, 1, ""},
        {classes.plain, -2, "The class named 'Plain' is not derived from MonoBehaviour or ScriptableObject!"},
        {classes.abstractScript, -4, "The class named 'AbstractScript' is abstract. The script class can't be abstract!"},
        {classes.genericScript, -6, "The class named 'GenericScript`1' is generic. Generic MonoBehaviours are not supported!"},
        {nullptr, -7, "The referenced script (Unknown) on this Behaviour is missing!"},
    };
    for (const Case& c : cases)
    {
        // Built directly and not through a behaviour, so the reference belongs to the test, which
        // releases it at the end of each pass.
        MonoScriptCache* cache = BuildMonoScriptCache(c.klass, nullptr, 0);
        EXPECT_EQ(cache->scriptType, c.type) << c.message;
        // Holds in both directions: a rejected class gets no methods at all, and a usable one, the
        // scriptable object included, must have some.
        EXPECT_EQ(cache->methods.empty(), !cache->IsUsable());
        // A null class has no name to ask for. The empty text is what the message for -7 shows as
        // "(Unknown)".
        const char* name = c.klass != nullptr ? ScriptingClassGetName(c.klass) : "";
        EXPECT_EQ(std::string(GetScriptClassErrorMessage(c.type, name).c_str()), c.message);
        cache->Release();
    }
    // No class in the table above yields these codes, so only their texts are checked.
    EXPECT_EQ(std::string(GetScriptClassErrorMessage(-3, "X").c_str()), "The class named 'X' does not exist!");
    EXPECT_EQ(std::string(GetScriptClassErrorMessage(-5, "X").c_str()), "The class named 'X' is an interface. The script can't be an interface!");
    EXPECT_EQ(std::string(GetScriptClassErrorMessage(-1, "X").c_str()), "The class named 'X' is not yet initialized!");
}

TEST_F(ScriptComponentTest, RejectedMessageMethodsAreLoggedOncePerClassWordForWord)
{
    // The capture must exist before the first script is added, because the errors are logged while
    // that script's cache is built.
    ScriptLogCapture log;
    MonoBehaviour* first = AddScript(NewGameObject("A"), classes.rulebreaker);
    // The second behaviour finds the finished cache, so its methods are not validated again and
    // each count below stays at 1.
    MonoBehaviour* second = AddScript(NewGameObject("B"), classes.rulebreaker);
    EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache());
    EXPECT_EQ(log.Count("Script error (Rulebreaker): Update() can not take parameters."), 1);
    EXPECT_EQ(log.Count("Script error (Rulebreaker): LateUpdate() can not be a coroutine."), 1);
    EXPECT_EQ(log.Count("Script error (Rulebreaker): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored."), 1);
    MonoScriptCache* cache = first->GetScriptCache();
    // A rejected method leaves its slot null, so the message is not sent, instead of failing again
    // in each frame.
    EXPECT_EQ(cache->GetMethod(kSlotUpdate), nullptr);
    EXPECT_EQ(cache->GetMethod(kSlotLateUpdate), nullptr);
    EXPECT_EQ(cache->GetMethod(kSlotOnRenderImage), nullptr);
    // An enumerator Start is taken, and runs as a coroutine.
    ASSERT_NE(cache->GetMethod(kSlotStart), nullptr);
    EXPECT_EQ(cache->GetMethod(5), nullptr);
    // Drops what waking the two scripts logged, leaving only the frames' entries.
    Log().clear();
    RunFrame();
    RunFrame();
    // Both behaviours log step1 before either logs step2: the coroutines advance side by side and
    // neither runs to its end first.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Rulebreaker.Start.step1", "Rulebreaker.Start.step1", "Rulebreaker.Start.step2", "Rulebreaker.Start.step2"}));
}

TEST_F(ScriptComponentTest, OverridesWinAndAPrivateBaseMethodIsStillFound)
{
    AddScript(NewGameObject("D"), classes.derived);
    // The derived class's Awake replaces the base's, while OnEnable, which the derived class
    // lacks, is found by going on to the base class.
    EXPECT_EQ(Log(), (std::vector<std::string>{"DerivedScript.DerivedAwake", "DerivedScript.BaseOnEnable"}));
}

TEST_F(ScriptComponentTest, OneCountedCachePerClassFreedWithItsLastHolder)
{
    MonoBehaviour* a = AddScript(NewGameObject("A"), classes.lifecycle);
    MonoBehaviour* b = AddScript(NewGameObject("B"), classes.lifecycle);
    AddScript(NewGameObject("C"), classes.early);
    // Three behaviours but two classes, hence two caches.
    EXPECT_EQ(monoManager->GetScriptCacheCount(), 2u);
    MonoScriptCache* shared = a->GetScriptCache();
    EXPECT_EQ(shared, b->GetScriptCache());
    EXPECT_EQ(GetMonoScriptCacheReferenceCount(shared), 3);  // the map and two behaviours
    GameObject* goA = &a->GetGameObject();
    DeleteEngineObject(a);
    EXPECT_EQ(GetMonoScriptCacheReferenceCount(shared), 2);
    EXPECT_EQ(monoManager->GetScriptCacheCount(), 2u);
    // The count falls from 2 to the map's own reference, which is the signal to drop the entry.
    // From here on the shared pointer must not be used, so the checks go by count and by key.
    DeleteEngineObject(b);
    // The cache of the third behaviour's class remains.
    EXPECT_EQ(monoManager->GetScriptCacheCount(), 1u);
    EXPECT_EQ(monoManager->FindScriptCache(~uint64_t(uintptr_t(classes.lifecycle))), nullptr);
    (void)goA;
}

TEST_F(ScriptComponentTest, ScriptAssetsAreFoundByClassAndByName)
{
    ScriptLogCapture log;
    EXPECT_EQ(GetMonoScriptForClass(nullptr), nullptr);
    EXPECT_EQ(log.Count("Instance couldn't be created because type was null."), 1);
    // Finding does not create: without an asset for the class the answer is null.
    EXPECT_EQ(FindMonoScriptForClass(classes.lifecycle), nullptr);
    MonoScript* lifecycle = CreateMonoScriptForClass(classes.lifecycle);
    MonoScript* abstractScript = CreateMonoScriptForClass(classes.abstractScript);
    MonoScript* plain = CreateMonoScriptForClass(classes.plain);
    EXPECT_EQ(lifecycle->GetScriptFullClassName(), "Game.Lifecycle");
    EXPECT_EQ(lifecycle->GetAssemblyName(), "Assembly-CSharp.dll");
    EXPECT_EQ(FindMonoScriptForClass(classes.lifecycle), lifecycle);
    EXPECT_EQ(GetMonoScriptForClass(classes.lifecycle), lifecycle);
    // The asset exists, since it was created above, but this lookup is meant for creating
    // instances and refuses classes that cannot have one.
    EXPECT_EQ(GetMonoScriptForClass(classes.abstractScript), nullptr);
    EXPECT_EQ(log.Count("Can not create instance of abstract class 'AbstractScript'."), 1);
    EXPECT_EQ(GetMonoScriptForClass(classes.plain), nullptr);
    EXPECT_EQ(log.Count("Instance of Plain couldn't be created. The the script class needs to derive from ScriptableObject."), 1);
    // A name without a namespace matches on the class name alone; with one, the namespace must
    // match too, so "Other.Lifecycle" finds nothing.
    EXPECT_EQ(FindMonoScriptByFullName("Lifecycle"), lifecycle);
    EXPECT_EQ(FindMonoScriptByFullName("Game.Lifecycle"), lifecycle);
    EXPECT_EQ(FindMonoScriptByFullName("Other.Lifecycle"), nullptr);
    // The lookup by name does not judge the class: it finds the asset that the lookup for
    // instances refused.
    EXPECT_EQ(FindMonoScriptByFullName("Game.Plain"), plain);
    (void)abstractScript;
}

namespace
{
    // What the animation module does on a new cache: marks state machine behaviours.
    void MarkStateMachine(MonoScriptCache* cache) { cache->isStateMachineBehaviour = cache->klass == script_fixtures::GetClasses().lifecycle; }
}

TEST_F(ScriptComponentTest, ListenersSeeEveryBuiltCacheAndStateMachineBehavioursStayOutOfTheManagers)
{
    // Registration must come before the script is added, since the callback runs when the cache is
    // built and not when it is used.
    ASSERT_TRUE(GetGlobalCallbacks().onScriptCacheBuilt.Register(&MarkStateMachine));
    MonoBehaviour* behaviour = AddScript(NewGameObject("Animated"), classes.lifecycle);
    // The mark is stored in the cache, so it outlasts the listener; removing it now keeps it away
    // from caches built later.
    GetGlobalCallbacks().onScriptCacheBuilt.Unregister(&MarkStateMachine);
    EXPECT_TRUE(behaviour->GetScriptCache()->isStateMachineBehaviour);
    RunFrame();
    // A copy that is not persistent wakes and enables itself, but never starts or updates.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Lifecycle.Awake", "Lifecycle.OnEnable"}));
}
