// The calls of VeltoEngine.Object: destroying (deferred, refused), instantiating, finding, naming.
#include <cmath>

#include "ManagedApi/CoreModule/InputApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Transform/Transform.h"

namespace ve = VeltoEngine;

using ObjectCallTest = ExportCallTest;

// A destroy with no delay is carried out in the next frame's delayed pass. Until then the native
// object and the wrapper's pointer to it both stay valid.
TEST_F(ObjectCallTest, DestroyWaitsForTheDelayedPass)
{
    GameObject* gameObject = NewGameObject("Doomed");
    // The ID is saved now because the native pointer dangles once the object is destroyed.
    // ResolveInstanceID then tells whether the object still exists.
    const int32_t id = gameObject->GetInstanceID();
    ve::Object* wrapper = Wrap<ve::Object>(gameObject);
    ve::Object_Destroy(wrapper, 0.0f);
    EXPECT_NE(ResolveInstanceID(id), nullptr);
    EXPECT_EQ(wrapper->m_CachedPtr, gameObject);
    RunFrame();
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
    // The wrapper outlives the native object, so its pointer is cleared. This is how later calls
    // recognise a destroyed object.
    EXPECT_EQ(wrapper->m_CachedPtr, nullptr);
    ve::Object_Destroy(wrapper, 0.0f);  // destroyed already: silent
    // A null object is accepted like a destroyed one. Nothing is raised and nothing is queued.
    ve::Object_Destroy(nullptr, 0.0f);
}

// Destroying disables behaviours at once although the object itself goes later. This reaches the
// object and its direct children but not its grandchildren, which the three levels here tell
// apart.
TEST_F(ObjectCallTest, DestroyWithoutDelayDisablesTheBehavioursOfTheObjectAndItsChildrenOnly)
{
    GameObject* root = NewGameObject("Root");
    GameObject* child = NewChild("Child", root);
    GameObject* grandchild = NewChild("Grandchild", child);
    MonoBehaviour* rootScript = AddScript(root, export_fixtures::ReceiverClass());
    MonoBehaviour* childScript = AddScript(child, export_fixtures::ReceiverClass());
    MonoBehaviour* grandchildScript = AddScript(grandchild, export_fixtures::ReceiverClass());
    // Engine behaviours that are no scripts stop at once too, one level down like the scripts.
    Behaviour* rootLight = static_cast<Behaviour*>(CreateAndAddComponentUnchecked(*root, TYPEOF(Light)));
    Behaviour* childLight = static_cast<Behaviour*>(CreateAndAddComponentUnchecked(*child, TYPEOF(Light)));
    Behaviour* grandchildLight = static_cast<Behaviour*>(CreateAndAddComponentUnchecked(*grandchild, TYPEOF(Light)));
    ASSERT_NE(rootLight, nullptr);
    ASSERT_NE(childLight, nullptr);
    ASSERT_NE(grandchildLight, nullptr);
    // Disabling happens inside this call, so the checks come before any frame is run.
    ve::Object_Destroy(Wrap<ve::Object>(root), 0.0f);
    EXPECT_FALSE(rootScript->GetEnabled());
    EXPECT_FALSE(childScript->GetEnabled());
    // The grandchild is two levels below the destroyed object, so its script stays enabled until
    // the delayed pass.
    EXPECT_TRUE(grandchildScript->GetEnabled());
    EXPECT_FALSE(rootLight->GetEnabled());
    EXPECT_FALSE(childLight->GetEnabled());
    EXPECT_TRUE(grandchildLight->GetEnabled());
    // Lets the pending destroy take place, so that it does not run into later work.
    RunFrame();
}

// Covers destroying single behaviours, both a script and an engine one, first with a delay of NaN
// and then with 0.
TEST_F(ObjectCallTest, DestroyWithoutDelayOnAScriptOrAfterNaNDelay)
{
    GameObject* gameObject = NewGameObject("Holder");
    MonoBehaviour* script = AddScript(gameObject, export_fixtures::ReceiverClass());
    Behaviour* light = static_cast<Behaviour*>(CreateAndAddComponentUnchecked(*gameObject, TYPEOF(Light)));
    ASSERT_NE(light, nullptr);
    // A delay that is not a number is no delay of 0 or less: nothing is disabled early.
    ve::Object_Destroy(Wrap<ve::Object>(script), std::nanf(""));
    EXPECT_TRUE(script->GetEnabled());
    ve::Object_Destroy(Wrap<ve::Object>(light), std::nanf(""));
    EXPECT_TRUE(light->GetEnabled());
    // An engine behaviour destroyed on its own stops at once.
    ve::Object_Destroy(Wrap<ve::Object>(light), 0.0f);
    EXPECT_FALSE(light->GetEnabled());
    const int32_t scriptID = script->GetInstanceID();
    // A second request for a script that already has one pending still disables it at once.
    ve::Object_Destroy(Wrap<ve::Object>(script), 0.0f);
    EXPECT_FALSE(script->GetEnabled());
    RunFrame();
    EXPECT_EQ(ResolveInstanceID(scriptID), nullptr);
}

// Disabling runs script code that can delete objects in the middle of the walk over the children.
// The walk has to go on with the next child and must not touch the one that is gone.
TEST_F(ObjectCallTest, DestroyWithoutDelayGoesOnWhenADisabledScriptDestroysItsGameObject)
{
    GameObject* root = NewGameObject("Root");
    GameObject* first = NewChild("First", root);
    GameObject* second = NewChild("Second", root);
    MonoBehaviour* rootScript = AddScript(root, export_fixtures::ReceiverClass());
    // The first child carries a second script after the destroying one. That script disappears
    // with the game object before its own turn comes.
    AddScript(first, export_fixtures::DisableDestroyerClass());
    AddScript(first, export_fixtures::ReceiverClass());
    MonoBehaviour* secondScript = AddScript(second, export_fixtures::ReceiverClass());
    const int32_t firstID = first->GetInstanceID();
    // The first child's script destroys its game object from OnDisable; the second child's
    // scripts are still disabled.
    ve::Object_Destroy(Wrap<ve::Object>(root), 0.0f);
    // The child is gone before any frame has run, because its script destroyed it during the walk
    // and not through the delayed pass.
    EXPECT_EQ(ResolveInstanceID(firstID), nullptr);
    EXPECT_FALSE(rootScript->GetEnabled());
    EXPECT_FALSE(secondScript->GetEnabled());
    // The destroying script records its OnDisable once. The other scripts add nothing to the list
    // when they are disabled.
    EXPECT_EQ(export_fixtures::Calls(), (std::vector<std::string>{"First.OnDisable"}));
    RunFrame();
}

// Goes through the early life-cycle messages and lets a script destroy itself or its game object
// in each of them. What follows must be just the closing messages, with no further start-up
// message.
TEST_F(ObjectCallTest, AScriptThatDestroysItselfOrItsGameObjectEarlyGetsNoFurtherMessages)
{
    // Start is run by the first Update here, before any delayed-call pass.
    struct Case
    {
        // The message in which the script does the destroying.
        const char* message;
        // True destroys the whole game object, false just the behaviour.
        bool wholeGameObject;
        bool loadedDisabled;  // woken by the load while disabled: Awake alone
        // The exact messages expected, in order.
        std::vector<std::string> calls;
    };
    // Enabled scripts get OnDisable before OnDestroy, even when destroyed in Awake before OnEnable
    // was sent. Scripts loaded disabled go straight from Awake to OnDestroy, as there is nothing
    // to disable.
    const Case cases[] = {
        {"Awake", false, false, {"Awake", "OnDisable", "OnDestroy"}},
        {"Awake", true, false, {"Awake", "OnDisable", "OnDestroy"}},
        {"Awake", false, true, {"Awake", "OnDestroy"}},
        {"Awake", true, true, {"Awake", "OnDestroy"}},
        {"OnEnable", false, false, {"Awake", "OnEnable", "OnDisable", "OnDestroy"}},
        {"OnEnable", true, false, {"Awake", "OnEnable", "OnDisable", "OnDestroy"}},
        {"Start", false, false, {"Awake", "OnEnable", "Start", "OnDisable", "OnDestroy"}},
        {"Start", true, false, {"Awake", "OnEnable", "Start", "OnDisable", "OnDestroy"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.message) + (c.wholeGameObject ? ", game object" : ", behaviour") + (c.loadedDisabled ? ", disabled" : ""));
        // The recorded calls are shared by the whole program, so each case starts with an empty
        // list.
        export_fixtures::Calls().clear();
        GameObject* gameObject = NewGameObject("Doomed");
        const int32_t gameObjectID = gameObject->GetInstanceID();
        // Added at run time, binding its class starts the life cycle of an enabled behaviour; a
        // disabled one awakes after its load. Either way it may be gone when the call returns.
        MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
        // The flag is set before the component is added and bound. Done later, it would come after
        // the life cycle had already begun.
        if (c.loadedDisabled)
            behaviour->SetEnabledFlagInternal(false);
        // The component is attached before its class is bound, because binding can run Awake at
        // once and the script then needs its game object.
        gameObject->AddComponentInternal(behaviour);
        behaviour->SetScriptClass(export_fixtures::EarlyDestroyerClass(c.message, c.wholeGameObject));
        if (c.loadedDisabled)
            behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // Runs the pending Start, if the script is still there to receive it.
        GetBehaviourManager().Update();
        // The first frame carries out a delayed destroy. The second shows that no late message
        // follows.
        RunFrame();
        RunFrame();
        EXPECT_EQ(export_fixtures::Calls(), c.calls);
        // The object is looked up again by ID, because the earlier pointer may dangle in the cases
        // that destroy it.
        GameObject* survivor = static_cast<GameObject*>(ResolveInstanceID(gameObjectID));
        EXPECT_EQ(survivor == nullptr, c.wholeGameObject);
        if (survivor != nullptr)
        {
            // When just the behaviour was destroyed, the game object must have lost the component
            // as well.
            EXPECT_EQ(survivor->QueryComponent(TYPEOF(MonoBehaviour)), nullptr);
        }
    }
}

// With a delay greater than 0 the script keeps running until the object is really destroyed.
TEST_F(ObjectCallTest, DestroyWithADelayDisablesNothingUntilItHappens)
{
    GameObject* root = NewGameObject("Root");
    MonoBehaviour* script = AddScript(root, export_fixtures::ReceiverClass());
    const int32_t id = root->GetInstanceID();
    ve::Object_Destroy(Wrap<ve::Object>(root), 2.0f);
    EXPECT_TRUE(script->GetEnabled());
    // 1.0 of the 2.0 seconds has passed, so the object is still there. The next frame brings the
    // total to 2.5 and the object goes.
    RunFrame(1.0);
    EXPECT_NE(ResolveInstanceID(id), nullptr);
    RunFrame(1.5);
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
}

// The engine's add rules as the player wires them: a script class that is abstract or a generic
// definition gets its script asset and is refused with the rule's message; nothing is added.
TEST_F(ObjectCallTest, AbstractAndGenericScriptClassesAreRefusedWhenAdded)
{
    GameObject* gameObject = NewGameObject("Holder");
    struct Case
    {
        ScriptingClassPtr klass;
        const char* message;
    };
    const Case cases[] = {
        {export_fixtures::AbstractScriptClass(), "Can't add script behaviour AbstractScript. The script class can't be abstract!"},
        {export_fixtures::GenericScriptClass(), "Can't add script behaviour GenericScript`1. Generic MonoBehaviours are not supported!"},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.klass, nullptr) << c.message;
        ScriptLogCapture log;
        // A refused class gives a null component, and the reason is told through the log instead
        // of an exception.
        EXPECT_EQ(AddComponentFromScript(*gameObject, ScriptingClassGetSystemType(c.klass)), nullptr) << c.message;
        // Counting instead of searching also catches a message that is logged twice.
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
        EXPECT_EQ(gameObject->GetComponentCount(), 1u) << c.message;  // its Transform only
    }
    // A plain script class is added.
    EXPECT_NE(AddComponentFromScript(*gameObject, ScriptingClassGetSystemType(export_fixtures::ReceiverClass())), nullptr);
}

// A script class that requires another: the engine asks the managed attribute helper and adds the
// required script first.
TEST_F(ObjectCallTest, AddingAScriptThatRequiresAnotherAddsThatOneFirst)
{
    GameObject* gameObject = NewGameObject("Needy");
    ASSERT_NE(export_fixtures::NeedsPartClass(), nullptr);
    // The required class has its script asset, as a build's classes do.
    if (FindMonoScriptForClass(export_fixtures::RequiredPartClass()) == nullptr)
    {
        ASSERT_NE(CreateMonoScriptForClass(export_fixtures::RequiredPartClass()), nullptr);
    }
    EXPECT_NE(AddComponentFromScript(*gameObject, ScriptingClassGetSystemType(export_fixtures::NeedsPartClass())), nullptr);
    // The count proves that the required script was added once. The indices that follow prove the
    // order, as components are kept in the order they were added.
    ASSERT_EQ(gameObject->GetComponentCount(), 3u);  // Transform, RequiredPart, NeedsPart
    // Index 0 is the Transform. The dynamic_cast gives null if another kind of component sits in
    // this place, and the assertion then stops the test before it is used.
    auto* first = dynamic_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(1));
    auto* second = dynamic_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetClass(), export_fixtures::RequiredPartClass());
    EXPECT_EQ(second->GetClass(), export_fixtures::NeedsPartClass());
}

// The core table finds the application, scene, display, main-thread and notification members the
// engine calls, and the classes it names, in the core module.
TEST_F(ObjectCallTest, TheCoreTableFindsTheApplicationSceneAndMainThreadMembers)
{
    const CoreScriptingClasses* core = GetCoreScriptingClasses();
    ASSERT_NE(core, nullptr);
    // Methods and classes are different types, so they are gathered as plain const void* pointers
    // that can be checked in one loop. A failure prints the index, which leads back to the entry
    // in this list.
    const void* const found[] = {core->application_Internal_ApplicationWantsToQuit,
                                 core->application_CallLogCallback,
                                 core->application_CallLowMemory,
                                 core->application_Internal_ApplicationQuit,
                                 core->application_InvokeOnBeforeRender,
                                 core->attributeHelperEngine_CheckIsEditorScript,
                                 core->attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion,
                                 core->attributeHelperEngine_GetRequiredComponents,
                                 core->sceneManager_Internal_SceneLoaded,
                                 core->sceneManager_Internal_SceneUnloaded,
                                 core->sceneManager_Internal_ActiveSceneChanged,
                                 core->display,
                                 core->display_FireDisplaysUpdated,
                                 core->display_RecreateDisplayList,
                                 core->veltoSynchronizationContext_ExecuteTasks,
                                 core->veltoSynchronizationContext_InitializeSynchronizationContext,
                                 core->unhandledExceptionHandler_RegisterUECatcher,
                                 core->spriteAtlasManager_RequestAtlas,
                                 core->classLibraryInitializer_Init,
                                 core->resourceRequest,
                                 core->localNotification,
                                 core->remoteNotification};
    for (size_t i = 0; i < sizeof(found) / sizeof(found[0]); ++i)
        EXPECT_NE(found[i], nullptr) << i;
}

// LayerMask.NameToLayer reads the tag manager's layers: -1 for a name no layer has.
TEST_F(ObjectCallTest, LayerNamesResolveThroughTheTagManager)
{
    // The layer is registered first, so the lookup has a known answer. 8 is the number that must
    // come back for its name.
    tags->RegisterLayer(8, "Ground");
    EXPECT_EQ(8, VeltoEngine::LayerMask_NameToLayer(ManagedText("Ground")));
    EXPECT_EQ(-1, VeltoEngine::LayerMask_NameToLayer(ManagedText("Nowhere")));
}

// A behaviour whose OnDestroy destroys it again is refused by the rules' being-destroyed check.
TEST_F(ObjectCallTest, DestroyingABehaviourFromItsOwnOnDestroyIsRefused)
{
    GameObject* gameObject = NewGameObject("Dying");
    MonoBehaviour* script = AddScript(gameObject, export_fixtures::SelfDestroyerClass());
    // Saved before the destroy, since the script can't be asked for its ID afterwards.
    const int32_t id = script->GetInstanceID();
    ScriptLogCapture log;
    // The immediate destroy sends OnDestroy, and the script then asks to be destroyed again. The
    // inner request is refused with the logged message, while the outer one goes on to its end.
    ve::Object_DestroyImmediate(Wrap<ve::Object>(script));
    EXPECT_EQ(log.Count("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."), 1);
    // A single OnDestroy shows that the inner request did not start the sequence again.
    EXPECT_EQ(export_fixtures::Calls(), (std::vector<std::string>{"Dying.OnDestroy"}));
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
}

// Hide flag 64 protects an object from being destroyed. The request is logged with the object's
// name, and the object survives the frame.
TEST_F(ObjectCallTest, HideFlag64RefusesTheDestroy)
{
    GameObject* gameObject = NewGameObject("Kept");
    const int32_t id = gameObject->GetInstanceID();
    ve::Object* wrapper = Wrap<ve::Object>(gameObject);
    ve::Object_set_hideFlags(wrapper, 64);
    ScriptLogCapture log;
    ve::Object_Destroy(wrapper, 0.0f);
    // The frame is run before the checks, so that a destroy which had been queued in spite of the
    // flag would show.
    RunFrame();
    EXPECT_EQ(log.Count("Destroying object \"Kept\" is not allowed at this time."), 1);
    EXPECT_NE(ResolveInstanceID(id), nullptr);
    // The flag is taken off again, so the object can be destroyed normally afterwards.
    ve::Object_set_hideFlags(wrapper, 0);
}

TEST_F(ObjectCallTest, InstantiateGivesANamedCloneAtThePose)
{
    GameObject* cube = NewGameObject("Cube");
    const ve::Vector3 position{1.0f, 2.0f, 3.0f};
    // The square root of 0.5 is about 0.7071, the sine and cosine of 45 degrees. A quaternion
    // holds half the angle, so this is a turn of 90 degrees about the y axis.
    const float half = std::sqrt(0.5f);
    const ve::Quaternion rotation{0.0f, half, 0.0f, half};
    ve::Object* clone = ve::Object_Instantiate(Wrap<ve::Object>(cube), position, rotation);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(NativeText(ve::Object_GetName(clone)), "Cube(Clone)");
    // Two classes are called Object here. The leading :: picks the engine's own one, not the
    // managed class in the ve namespace.
    GameObject* native = static_cast<GameObject*>(static_cast<::Object*>(clone->m_CachedPtr));
    Transform& transform = *native->QueryComponent<Transform>();
    const Vector3f placed = transform.GetPosition();
    EXPECT_FLOAT_EQ(placed.x, 1.0f);
    EXPECT_FLOAT_EQ(placed.y, 2.0f);
    EXPECT_FLOAT_EQ(placed.z, 3.0f);
    // The rotation may be normalised or recomputed on its way, so it gets a tolerance.
    EXPECT_NEAR(transform.GetRotation().y, half, 1e-6f);
    // A null original raises, while the position and the identity rotation are valid, so the
    // exception can come just from the missing object.
    const RaisedException raised = CatchManaged([] { (void)ve::Object_Internal_InstantiateSingle(nullptr, ve::Vector3{}, ve::Quaternion{0, 0, 0, 1}); });
    EXPECT_EQ(raised.className, "System.NullReferenceException");
}

// The search leaves out inactive objects, and also persistent ones, which count as assets and not
// as part of a scene.
TEST_F(ObjectCallTest, FindObjectsOfTypeSkipsInactiveObjects)
{
    GameObject* shown = NewGameObject("Shown");
    NewGameObject("Hidden", false);
    managed::Array* found = ve::Object_FindObjectsOfType(ScriptingClassGetSystemType(managed::ClassOf<ve::GameObject>()));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(GetScriptingArraySize(found), 1u);
    // The array holds the object's existing wrapper, so a script can compare it with references it
    // already has.
    EXPECT_EQ(ScriptingArrayGetRef(found, 0), GetOrCreateScriptingWrapper(shown));
    ::Object::SetPersistentFlag(shown, true);  // as if loaded from a file
    // The object is still active, so its persistent flag is what removes it from the result.
    found = ve::Object_FindObjectsOfType(ScriptingClassGetSystemType(managed::ClassOf<ve::GameObject>()));
    EXPECT_EQ(GetScriptingArraySize(found), 0u);
    ::Object::SetPersistentFlag(shown, false);
}

// Covers the text form, the name setter and getter, the lookup by instance ID, and the answers for
// null arguments.
TEST_F(ObjectCallTest, NamesAndText)
{
    GameObject* gameObject = NewGameObject("Player");
    ve::Object* wrapper = Wrap<ve::Object>(gameObject);
    // The text is the object's name followed by its full class name in brackets.
    EXPECT_EQ(NativeText(ve::Object_ToString(wrapper)), "Player (VeltoEngine.GameObject)");
    // The managed member refuses a null receiver before the engine call.
    EXPECT_EQ(CatchManaged([] { (void)ve::Object_ToString(nullptr); }).className, "System.NullReferenceException");
    ve::Object_SetName(wrapper, ManagedText("Hero"));
    EXPECT_STREQ(gameObject->GetName(), "Hero");
    EXPECT_EQ(NativeText(ve::Object_GetName(wrapper)), "Hero");
    // A null name is stored as an empty one and raises nothing. A null receiver, in contrast,
    // raises.
    ve::Object_SetName(wrapper, nullptr);
    EXPECT_STREQ(gameObject->GetName(), "");
    // The lookup returns the wrapper already in use. The ID 0 belongs to no object and gives null.
    EXPECT_EQ(ve::Object_FindObjectFromInstanceID(gameObject->GetInstanceID()), wrapper);
    EXPECT_EQ(ve::Object_FindObjectFromInstanceID(0), nullptr);
    EXPECT_EQ(CatchManaged([] { (void)ve::Object_GetName(nullptr); }).className, "System.NullReferenceException");
}

// The core table finds the playable classes and the two asset entries the engine calls, and the
// optional handle and graph types.
TEST_F(ObjectCallTest, TheCoreTableFindsThePlayableClassesAndEntries)
{
    const CoreScriptingClasses* core = GetCoreScriptingClasses();
    ASSERT_NE(core, nullptr);
    // Classes and methods are mixed in one list, and so are held as untyped pointers. A new entry
    // needs no other change, because the loop takes its length from the array.
    const void* const found[] = {core->cameraPlayable,
                                 core->materialEffectPlayable,
                                 core->textureMixerPlayable,
                                 core->texturePlayableOutput,
                                 core->playable,
                                 core->playableAsset,
                                 core->playableAsset_Internal_CreatePlayable,
                                 core->playableAsset_Internal_GetPlayableAssetDuration,
                                 core->playableBehaviour,
                                 core->playableGraph,
                                 core->playableHandle,
                                 core->playableOutput,
                                 core->playableOutputHandle,
                                 core->scriptPlayableOutput,
                                 core->propertyName};
    // EXPECT and not ASSERT, so one run reports each missing entry by its index instead of
    // stopping at the first.
    for (size_t i = 0; i < sizeof(found) / sizeof(found[0]); ++i)
        EXPECT_NE(found[i], nullptr) << i;
}
