/*
 * Tests adding and destroying components and game objects under the rules, first by direct calls
 * and then through the hooks that the object model, the script services and the scene loader use.
 * Most tests build a small object, try an operation and compare three things: the result, the
 * exact error text and the components left. Direct adds report a refusal through the error string,
 * while refused destructions go to the log, which TakeLoggedErrors empties. Rules that apply
 * during a deactivation are reached through the deactivation hook, which passes its results out in
 * file-level variables.
 */
#include <gtest/gtest.h>

#include "Runtime/Misc/ComponentRules/ComponentRelationTables.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/ComponentRules/ComponentRulesServices.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/ModuleRegistry.h"
#include "Runtime/Misc/ComponentRules/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    // Keeps the container's order, so comparing two of these lists also checks the position of
    // each component.
    std::vector<const TypeRecord*> ComponentTypes(const GameObject& gameObject)
    {
        std::vector<const TypeRecord*> types;
        for (const ComponentPair& pair : gameObject.GetComponentContainer())
            types.push_back(pair.component->GetType());
        return types;
    }
}

TEST(ComponentRulesTest, RequiredComponentsAreAddedBeforeTheRequestedOne)
{
    GameObject* go = NewRulesObject("Sign");
    core::string error;
    Component* text = AddComponentWithRequirements(*go, TYPEOF(TextMesh), nullptr, &error);
    ASSERT_NE(text, nullptr) << error.c_str();
    // MeshRenderer was never asked for: it is added because TextMesh requires it, and it stands in
    // front of TextMesh.
    EXPECT_EQ(ComponentTypes(*go), (std::vector<const TypeRecord*>{TYPEOF(Transform), TYPEOF(MeshRenderer), TYPEOF(TextMesh)}));
    EXPECT_EQ(text->GetType(), TYPEOF(TextMesh));
}

TEST(ComponentRulesTest, RefusedAddsLeaveTheGameObjectUnchanged)
{
    struct Case
    {
        const TypeRecord* existing;
        const TypeRecord* added;
        const char* message;
    };
    // In the first case TextMesh itself does not conflict with SpriteRenderer. The MeshRenderer it
    // requires does, which is why the message names MeshRenderer. The second case repeats a type
    // that may occur only once, and the last two need no existing component because the type alone
    // rules them out.
    const Case cases[] = {
        {TYPEOF(SpriteRenderer), TYPEOF(TextMesh),
         "Can't add component 'MeshRenderer' to Box because it conflicts with the existing 'SpriteRenderer' derived component!"},
        {TYPEOF(Rigidbody), TYPEOF(Rigidbody), "Can't add component 'Rigidbody' to Box because such a component is already added to the game object!"},
        {nullptr, TYPEOF(Collider),
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead."},
        {nullptr, TYPEOF(Material), "Can't add component because 'Material' is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        GameObject* go = NewRulesObject("Box");
        if (c.existing != nullptr)
        {
            ASSERT_NE(AddComponentWithRequirements(*go, c.existing, nullptr, nullptr), nullptr);
        }
        // The snapshot exposes an add that fails halfway, for example one that leaves a required
        // component behind.
        const std::vector<const TypeRecord*> before = ComponentTypes(*go);
        core::string error;
        EXPECT_EQ(AddComponentWithRequirements(*go, c.added, nullptr, &error), nullptr);
        EXPECT_STREQ(error.c_str(), c.message);
        EXPECT_EQ(ComponentTypes(*go), before) << c.message;
    }
}

TEST(ComponentRulesTest, SeveralOfAKindOnlyWhereAllowed)
{
    GameObject* go = NewRulesObject("Crate");
    EXPECT_NE(AddComponentWithRequirements(*go, TYPEOF(BoxCollider), nullptr, nullptr), nullptr);
    EXPECT_NE(AddComponentWithRequirements(*go, TYPEOF(BoxCollider), nullptr, nullptr), nullptr);
    // The Transform and the two box colliders.
    EXPECT_EQ(ComponentTypes(*go).size(), 3u);
}

TEST(ComponentRulesTest, MissingAbstractRequirementListsTheConcreteCandidates)
{
    // A module pair naming an abstract requirement: GUIText needs some Collider.
    static const ModuleTypePair kNeedsCollider[] = {{TYPEOF(GUIText), TYPEOF(Collider)}};
    dynamic_array<ModuleClassTable>& tables = ModuleRegistry::Get().classTables;
    tables.push_back(ModuleClassTable{kNeedsCollider, 1});
    // Earlier tests may already have had the tables built. Without this call they would go on
    // answering without the new pair.
    InvalidateComponentRelationTables();

    GameObject* go = NewRulesObject("Label");
    core::string error;
    EXPECT_EQ(AddComponentWithRequirements(*go, TYPEOF(GUIText), nullptr, &error), nullptr);
    const std::string text = error.c_str();
    // rfind with start position 0 can match only at the beginning, so this checks that the text
    // starts with the phrase.
    EXPECT_EQ(text.rfind("Adding component failed. Add required component of type ", 0), 0u) << text;
    EXPECT_NE(text.find("'BoxCollider' or "), std::string::npos) << text;
    EXPECT_NE(text.find("'CapsuleCollider'"), std::string::npos) << text;
    // The quotes are part of the search. 'Collider' with its opening quote does not occur inside
    // 'BoxCollider', so this proves that the abstract type itself is not offered as a candidate.
    EXPECT_EQ(text.find("'Collider'"), std::string::npos) << text;
    EXPECT_NE(text.find(" to the game object 'Label' first."), std::string::npos) << text;
    // An abstract requirement cannot be added automatically, so the add is refused as a whole and
    // GUIText is not attached either.
    EXPECT_EQ(ComponentTypes(*go), (std::vector<const TypeRecord*>{TYPEOF(Transform)}));

    // With a collider present the requirement is met.
    ASSERT_NE(AddComponentWithRequirements(*go, TYPEOF(BoxCollider), nullptr, nullptr), nullptr);
    EXPECT_NE(AddComponentWithRequirements(*go, TYPEOF(GUIText), nullptr, nullptr), nullptr);

    // The registry is shared by all tests. Both steps are needed: removing the pair alone would
    // leave tables that still make GUIText ask for a collider.
    tables.pop_back();
    InvalidateComponentRelationTables();
}

TEST(ComponentRulesTest, SecondTransformIsRefusedAndADerivedOneReplacesTheFirst)
{
    GameObject* go = NewRulesObject("Panel");
    // A second component makes the position visible: the new transform must take index 0 and leave
    // MeshFilter behind it.
    ASSERT_NE(AddComponentWithRequirements(*go, TYPEOF(MeshFilter), nullptr, nullptr), nullptr);
    core::string error;
    EXPECT_EQ(AddComponentWithRequirements(*go, TYPEOF(Transform), nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component 'Transform' to Panel because such a component is already added to the game object!");

    GameObject* child = NewRulesObject("Child");
    SetParentOrFail(*child, *go);
    Component* rect = AddComponentWithRequirements(*go, TYPEOF(RectTransform), nullptr, &error);
    ASSERT_NE(rect, nullptr) << error.c_str();
    EXPECT_EQ(ComponentTypes(*go), (std::vector<const TypeRecord*>{TYPEOF(RectTransform), TYPEOF(MeshFilter)}));
    // The hierarchy has to follow the replacement: the child, attached to the old transform, must
    // now point to the new one.
    EXPECT_EQ(TransformOf(*child).GetParent(), rect);
}

TEST(ComponentRulesTest, RemovingARequiredComponentIsRefusedUnlessASecondExists)
{
    GameObject* go = NewRulesObject("Spring");
    Component* body = AddComponentWithRequirements(*go, TYPEOF(Rigidbody), nullptr, nullptr);
    ASSERT_NE(AddComponentWithRequirements(*go, TYPEOF(SpringJoint), nullptr, nullptr), nullptr);
    core::string error;
    // CanRemoveComponent only answers and fills the error string. The single log entry expected
    // below therefore comes from DestroyObjectChecked, which reports the same text.
    EXPECT_FALSE(CanRemoveComponent(*body, &error));
    EXPECT_STREQ(error.c_str(), "Can't remove Rigidbody because SpringJoint depends on it");
    EXPECT_FALSE(DestroyObjectChecked(body, false));
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<std::string>{"Can't remove Rigidbody because SpringJoint depends on it"}));

    EXPECT_TRUE(DestroyObjectChecked(body, true));  // the check skipped
    // body must not be used after its destruction, so the outcome is read from the game object by
    // type.
    EXPECT_EQ(go->QueryComponent(TYPEOF(Rigidbody)), nullptr);

    // Two colliders, one required by nothing: both removable; the transform never is.
    Component* first = AddComponentWithRequirements(*go, TYPEOF(BoxCollider), nullptr, nullptr);
    ASSERT_NE(AddComponentWithRequirements(*go, TYPEOF(BoxCollider), nullptr, nullptr), nullptr);
    EXPECT_TRUE(DestroyObjectChecked(first, false));
    error.clear();
    EXPECT_FALSE(CanRemoveComponent(TransformOf(*go), &error));
    EXPECT_NE(std::string(error.c_str()).find("Can't destroy Transform component of 'Spring'."), std::string::npos);
}

namespace
{
    // The deactivation hook is a plain function pointer, so its lambdas cannot capture anything
    // and exchange values with the test through these variables.
    int32_t s_SiblingToDestroy = 0;
    // Starts as true, so the first EXPECT_FALSE also fails if the hook never ran.
    bool s_SiblingDestroyed = true;
}

TEST(ComponentRulesTest, DestroyingAGameObjectWhileItsParentWalksItsChildrenIsRefused)
{
    // While the parent deactivates its children, a component of the first child destroys the second.
    GameObject* parent = NewRulesObject("Parent");
    GameObject* first = NewRulesObject("First");
    GameObject* second = NewRulesObject("Second");
    SetParentOrFail(*first, *parent);
    SetParentOrFail(*second, *parent);
    ASSERT_NE(AddComponentWithRequirements(*first, TYPEOF(MeshFilter), nullptr, nullptr), nullptr);
    s_SiblingToDestroy = second->GetInstanceID();
    // Runs once during the parent's deactivation: the MeshFilter on the first child is the only
    // component here that calls the hook, as transforms are of the real classes. That is why
    // exactly one error is expected.
    g_RuleComponentDeactivateHook = [](Component&, int) {
        s_SiblingDestroyed = DestroyObjectChecked(FindRegisteredObject(s_SiblingToDestroy), false);
    };
    parent->Deactivate(0);
    g_RuleComponentDeactivateHook = nullptr;
    EXPECT_FALSE(s_SiblingDestroyed);
    // Looks the object up by ID and compares pointers only, so the check does not touch the object
    // if it has gone after all.
    EXPECT_EQ(FindRegisteredObject(s_SiblingToDestroy), second);
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<std::string>{"Cannot destroy GameObject while it's parent is being activated or deactivated."}));

    // Destroying the object whose components are being told is refused as well.
    parent->Activate();
    g_RuleComponentDeactivateHook = [](Component& component, int) {
        s_SiblingDestroyed = DestroyObjectChecked(component.GetGameObjectPtr(), false);
    };
    // Called on the child directly, so the parent is not walking its children this time. The
    // refusal is about the object itself and has a different text from the one above.
    first->Deactivate(0);
    g_RuleComponentDeactivateHook = nullptr;
    EXPECT_FALSE(s_SiblingDestroyed);
    // s_SiblingDestroyed is still false from the first half, so it is this message that proves the
    // hook ran again.
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<std::string>{"Cannot destroy GameObject while it is being activated or deactivated."}));
}

TEST(ComponentRulesTest, HideFlag64ForbidsDestroying)
{
    GameObject* go = NewRulesObject("Keeper");
    go->SetHideFlags(64);
    // Only asks whether destroying is allowed and logs the refusal. Nothing is destroyed, so the
    // same object can be asked again once the flag is cleared.
    EXPECT_FALSE(CheckDestroyAllowed(*go));
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<std::string>{"Destroying object \"Keeper\" is not allowed at this time."}));
    go->SetHideFlags(0);
    EXPECT_TRUE(CheckDestroyAllowed(*go));
}

TEST(ComponentRulesTest, DestroyingAGameObjectTakesItsHierarchy)
{
    // Five objects on three levels: the root, two children, and two grandchildren under the first
    // child.
    GameObject* root = NewRulesHierarchy(5, 2);
    GameObject* outside = NewRulesObject("Outside");
    std::vector<int32_t> ids;
    Object::CollectInstanceIDsOfType(TYPEOF(GameObject), ids, false);
    EXPECT_TRUE(DestroyObjectChecked(root, false));
    std::vector<int32_t> left;
    Object::CollectInstanceIDsOfType(TYPEOF(GameObject), left, false);
    // Compares all game objects still registered, so a descendant left over anywhere in the tree
    // would show up beside the outside one.
    EXPECT_EQ(left, (std::vector<int32_t>{outside->GetInstanceID()}));
    // Null is accepted as an argument and answered with false.
    EXPECT_FALSE(DestroyObjectChecked(nullptr, false));
}

TEST(ComponentRulesTest, TheLayersBelowUseTheRules)
{
    // The object model's own component adding gets the requirements.
    GameObject* go = NewRulesObject("Wired");
    Component* text = go->CreateAndAddComponent(TYPEOF(TextMesh));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ComponentTypes(*go), (std::vector<const TypeRecord*>{TYPEOF(Transform), TYPEOF(MeshRenderer), TYPEOF(TextMesh)}));
    // A refusal there is logged.
    EXPECT_EQ(go->CreateAndAddComponent(TYPEOF(SpriteRenderer)), nullptr);
    EXPECT_EQ(TakeLoggedErrors().size(), 1u);

    // The script operations' hooks are the rules.
    const MonoServices& mono = GetMonoServices();
    ASSERT_NE(mono.destroyObjectChecked, nullptr);
    EXPECT_FALSE(mono.destroyObjectChecked(*go->QueryComponent(TYPEOF(MeshRenderer)), false));
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<std::string>{"Can't remove MeshRenderer because TextMesh depends on it"}));
    // Transform is left out of the list on purpose: the created object must have one all the same,
    // in front of the listed type.
    const TypeRecord* const types[] = {TYPEOF(SkinnedMeshRenderer)};
    GameObject* created = mono.createGameObjectWithComponents("Made", types, 1);
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetName(), "Made");
    EXPECT_TRUE(created->IsActiveInHierarchy());
    EXPECT_EQ(ComponentTypes(*created), (std::vector<const TypeRecord*>{TYPEOF(Transform), TYPEOF(SkinnedMeshRenderer)}));

    // The scene loader destroys with the rules.
    ASSERT_NE(GetLoadingServices().destroyObject, nullptr);
    // Taken before the destruction, because the object can no longer be asked for its ID
    // afterwards.
    const int32_t id = created->GetInstanceID();
    GetLoadingServices().destroyObject(created);
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
}

namespace
{
    // Gets one entry for each run of the hook, so comparing the whole vector checks the number of
    // calls as well as their results. Tests that use it clear it first.
    std::vector<bool> s_DestroyResults;
}

TEST(ComponentRulesTest, DestroyRefusalsAreLoggedAndLeaveTheObject)
{
    // Immediate destruction forbidden at this moment.
    GameObject* go = NewRulesObject("Busy");
    Component* filter = AddComponentWithRequirements(*go, TYPEOF(MeshFilter), nullptr, nullptr);
    // The call returns the flags that were set before. They are put back right after the two
    // attempts, because the later steps of this test need immediate destruction to be allowed
    // again.
    const uint32_t previous = SetDisallowedOperationFlags(kDisallowImmediateDestruction);
    EXPECT_FALSE(DestroyObjectChecked(filter, false));
    EXPECT_FALSE(DestroyObjectChecked(go, false));
    SetDisallowedOperationFlags(previous);
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<std::string>{
                                      "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or "
                                      "OnValidate. You must use Destroy instead.",
                                      "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or "
                                      "OnValidate. You must use Destroy instead.",
                                  }));

    // A transform cannot be destroyed on its own (the dependency check skipped or not).
    EXPECT_FALSE(DestroyObjectChecked(&TransformOf(*go), true));
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<std::string>{"Can't destroy Transform component of 'Busy'. If you want to destroy the game object, please "
                                                            "call 'Destroy' on the game object instead. Destroying the Transform component is not "
                                                            "allowed."}));

    // While the game object tells its components of a deactivation, none of them may go.
    s_DestroyResults.clear();
    g_RuleComponentDeactivateHook = [](Component& component, int) { s_DestroyResults.push_back(DestroyObjectChecked(&component, false)); };
    go->Deactivate(0);
    g_RuleComponentDeactivateHook = nullptr;
    // One entry, as MeshFilter is the only component on this object that calls the hook.
    EXPECT_EQ(s_DestroyResults, (std::vector<bool>{false}));
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<std::string>{"Cannot destroy Component while GameObject is being activated or deactivated."}));
    // Index 1 is the place right behind the Transform, so the refused component has neither gone
    // nor moved.
    EXPECT_EQ(go->GetComponentIndex(filter), 1);

    // A component that no game object holds is simply deleted; a plain object too.
    Component* loose = CreateObjectOfType<RuleTestComponent<gTypeStorage_MeshFilter>>();
    const int32_t looseID = loose->GetInstanceID();
    EXPECT_TRUE(DestroyObjectChecked(loose, false));
    EXPECT_EQ(FindRegisteredObject(looseID), nullptr);
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

TEST(ComponentRulesTest, DestroyingAnActiveComponentDeactivatesItAndTellsTheGameObject)
{
    GameObject* go = NewRulesObject("Lamp");
    Component* filter = AddComponentWithRequirements(*go, TYPEOF(MeshFilter), nullptr, nullptr);
    s_DestroyResults.clear();
    // Records whether the operation passed is 1. The single true expected below means that the
    // component was deactivated exactly once, and with that value.
    g_RuleComponentDeactivateHook = [](Component&, int operation) { s_DestroyResults.push_back(operation == 1); };
    EXPECT_TRUE(DestroyObjectChecked(filter, false));
    g_RuleComponentDeactivateHook = nullptr;
    EXPECT_EQ(s_DestroyResults, (std::vector<bool>{true}));
    EXPECT_EQ(ComponentTypes(*go), (std::vector<const TypeRecord*>{TYPEOF(Transform)}));
}

namespace
{
    // Stand-ins for script classes: only compared, never handed to the managed runtime.
    ScriptingClassPtr FakeScriptClass(uintptr_t value) { return reinterpret_cast<ScriptingClassPtr>(value); }

    // Stands in for the script lookup and reads the wanted refusal out of the fake class pointer.
    // The test encodes refusal r as (r + 1) * 0x10, and this reverses it: 0x10 gives 1 - 1 = 0,
    // and 0x30 gives 3 - 1 = 2. Adding one keeps refusal 0 from becoming a null class.
    bool ScriptOfFakeClass(ScriptingClassPtr klass, ScriptAttachInfo& info)
    {
        const uintptr_t value = reinterpret_cast<uintptr_t>(klass);
        // Decoded like the others, 0x1000 would be refusal 255, so it stays apart from the listed
        // cases as long as none has that value.
        if (value == 0x1000)
            return false;  // no script asset
        info.refusal = ScriptAttachRefusal(value / 0x10 - 1);
        info.scriptName = "Mover";
        return true;
    }
}

TEST(ComponentRulesTest, ScriptsThatCannotBeAttachedAreRefused)
{
    ComponentRulesServices services;
    services.getScriptOfClass = &ScriptOfFakeClass;
    // Stays installed until the environment resets the services after the test.
    InstallComponentRulesServices(services);
    struct Case
    {
        ScriptAttachRefusal refusal;
        const char* message;
    };
    const Case cases[] = {
        {kScriptAttachable, ""},
        {kScriptNameMismatch, "Can't add script behaviour Mover. The scripts file name does not match the name of the class defined in the script!"},
        {kScriptEditorOnly, "Can't add script behaviour Mover because it is an editor script. To attach a script it needs to be outside the 'Editor' folder."},
        {kScriptIsInterface, "Can't add script behaviour Mover. The script can't be an interface!"},
        {kScriptIsAbstract, "Can't add script behaviour Mover. The script class can't be abstract!"},
        {kScriptNotCompiled, "Script Mover has not finished compilation yet. Please wait until compilation of the script has finished and try again."},
        {kScriptIsGeneric, "Can't add script behaviour Mover. Generic MonoBehaviours are not supported!"},
        {kScriptNotABehaviour, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
    };
    // All cases share this object, so a refused script that was attached anyway would show up in
    // the final component list.
    GameObject* go = NewRulesObject("Scripted");
    for (const Case& c : cases)
    {
        core::string error;
        Component* added = AddComponentWithRequirements(*go, TYPEOF(MonoBehaviour), FakeScriptClass(uintptr_t(c.refusal + 1) * 0x10), &error);
        EXPECT_EQ(added != nullptr, c.refusal == kScriptAttachable) << c.message;
        // The first case expects an empty text: a successful add must leave the error string
        // untouched.
        EXPECT_STREQ(error.c_str(), c.message);
    }
    // A class without a script asset is not checked; several behaviours may share a game object.
    EXPECT_NE(AddComponentWithRequirements(*go, TYPEOF(MonoBehaviour), FakeScriptClass(0x1000), nullptr), nullptr);
    // Two behaviours remain: the attachable one from the first case and the one without a script
    // asset.
    EXPECT_EQ(ComponentTypes(*go), (std::vector<const TypeRecord*>{TYPEOF(Transform), TYPEOF(MonoBehaviour), TYPEOF(MonoBehaviour)}));
}

TEST(ComponentRulesTest, ABehaviourWhoseDestructionRunsIsNotDestroyedAgain)
{
    ComponentRulesServices services;
    // Answers true for any object it is asked about. Destroying the MeshFilter below can therefore
    // succeed only if the rules do not put the question for it.
    services.isBehaviourBeingDestroyed = [](Object&) { return true; };
    InstallComponentRulesServices(services);
    GameObject* go = NewRulesObject("Dying");
    Component* behaviour = AddComponentWithRequirements(*go, TYPEOF(MonoBehaviour), nullptr, nullptr);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_FALSE(DestroyObjectChecked(behaviour, false));
    EXPECT_EQ(TakeLoggedErrors(),
              (std::vector<std::string>{"Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."}));
    // Other components are not asked.
    Component* filter = AddComponentWithRequirements(*go, TYPEOF(MeshFilter), nullptr, nullptr);
    EXPECT_TRUE(DestroyObjectChecked(filter, false));
}
