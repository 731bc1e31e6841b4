/*
 * Exercises adding components by name, tag lookups and hierarchy searches on small object trees
 * that each test builds for itself. Components are attached by name or through
 * AddComponentWithRequirements, and results are compared as pointers, type lists or exact texts. A
 * refusal is observed either through the error string passed to the call or, where the call takes
 * none, through TakeLoggedErrors. Messages are compared character for character, so rewording one
 * in the utility code means changing it here too.
 */
#include <gtest/gtest.h>

#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Misc/ComponentRules/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Utilities/CoreString.h"

TEST(GameObjectUtilityTest, AddingByNameAcceptsTheEnginePrefixAndExplainsRefusals)
{
    GameObject* go = NewRulesObject("Named");
    core::string error;
    ASSERT_NE(AddComponentByName(*go, "VeltoEngine.MeshRenderer", &error), nullptr) << error.c_str();
    EXPECT_NE(go->QueryComponent(TYPEOF(MeshRenderer)), nullptr);
    // Material is a known class of the wrong kind, so its refusal text differs from that for the
    // unknown name Ghost below.
    EXPECT_EQ(AddComponentByName(*go, "Material", &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component because 'Material' is not derived from Component.");
    // Emptied so that the next text check cannot pass or fail on what the Material refusal left
    // behind.
    error.clear();
    EXPECT_EQ(AddComponentByName(*go, "Ghost", &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component because class 'Ghost' doesn't exist!");
}

TEST(GameObjectUtilityTest, CreatedGameObjectsGetTheirFlagsAndNamedComponents)
{
    // The unknown name stands between two good ones to show that a refusal does not end the loop:
    // BoxCollider must still arrive.
    const char* const names[] = {"TextMesh", "Ghost", "VeltoEngine.BoxCollider"};
    GameObject* go = CreateGameObjectWithComponentsAndFlags("Made", false, 1, names, 3);
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "Made");
    EXPECT_FALSE(go->IsActive());
    EXPECT_EQ(go->GetHideFlags(), 1);
    std::vector<const TypeRecord*> types;
    for (const ComponentPair& pair : go->GetComponentContainer())
        types.push_back(pair.component->GetType());
    // Two accepted names give four components. Transform and MeshRenderer were not named, and
    // MeshRenderer has to stand ahead of the TextMesh it accompanies; the comparison depends on
    // order.
    EXPECT_EQ(types, (std::vector<const TypeRecord*>{TYPEOF(Transform), TYPEOF(MeshRenderer), TYPEOF(TextMesh), TYPEOF(BoxCollider)}));
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<std::string>{"Can't add component because class 'Ghost' doesn't exist!"}));
}

TEST(GameObjectUtilityTest, TagsFindActiveObjectsAndTheMainCamera)
{
    TagManager* tags = CreateObjectOfType<TagManager>();
    tags->Reset();
    tags->RegisterTag(kMainCameraTag, core::string("MainCamera"));
    SetManagerInSlot(kTagManagerSlot, tags);

    // Three cameras but one match: this object has the tag but gets deactivated, the last is
    // active but untagged, and only the middle one is both. Being created first, the hidden one
    // would be an easy wrong answer for a search that ignored activity.
    GameObject* hidden = NewRulesObject("Hidden");
    hidden->SetTag(kMainCameraTag);
    ASSERT_NE(AddComponentWithRequirements(*hidden, TYPEOF(Camera), nullptr, nullptr), nullptr);
    hidden->Deactivate(0);
    GameObject* main = NewRulesObject("Main");
    main->SetTag(kMainCameraTag);
    Component* camera = AddComponentWithRequirements(*main, TYPEOF(Camera), nullptr, nullptr);
    GameObject* untagged = NewRulesObject("Plain");
    ASSERT_NE(AddComponentWithRequirements(*untagged, TYPEOF(Camera), nullptr, nullptr), nullptr);

    EXPECT_EQ(FindGameObjectWithTag(kMainCameraTag), main);
    std::vector<GameObject*> found;
    FindGameObjectsWithTag(kMainCameraTag, found);
    EXPECT_EQ(found, (std::vector<GameObject*>{main}));
    EXPECT_EQ(FindMainCamera(), camera);

    // The known name logs nothing. The empty and the unknown name both give -1 and differ only in
    // the logged text, which must appear in call order.
    EXPECT_EQ(TagFromNameOrLog("MainCamera", 0), kMainCameraTag);
    EXPECT_EQ(TagFromNameOrLog("", 0), -1);
    EXPECT_EQ(TagFromNameOrLog("Nope", 0), -1);
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<std::string>{"Tag: tag name is null or empty.", "Tag: Nope is not defined."}));
}

TEST(GameObjectUtilityTest, SearchesWalkTheHierarchy)
{
    GameObject* root = NewRulesObject("Root");
    GameObject* middle = NewRulesObject("Middle");
    GameObject* leaf = NewRulesObject("Leaf");
    SetParentOrFail(*middle, *root);
    SetParentOrFail(*leaf, *middle);
    Component* rootFilter = AddComponentWithRequirements(*root, TYPEOF(MeshFilter), nullptr, nullptr);
    Component* leafFilter = AddComponentWithRequirements(*leaf, TYPEOF(MeshFilter), nullptr, nullptr);
    // Only the middle object is switched off. The leaf is missing from the active list purely
    // because of its parent's state.
    middle->Deactivate(0);

    std::vector<Component*> active, all;
    CollectComponentsOfType(*root, false, TYPEOF(MeshFilter), active);
    CollectComponentsOfType(*root, true, TYPEOF(MeshFilter), all);
    EXPECT_EQ(active, (std::vector<Component*>{rootFilter}));
    EXPECT_EQ(all, (std::vector<Component*>{rootFilter, leafFilter}));

    // The upward search starts at the object itself: the leaf finds its own filter, while the
    // middle object has none and gets the root's. Both are inactive here, so activity does not
    // matter to this search.
    EXPECT_EQ(FindComponentInParents(*leaf, TYPEOF(MeshFilter)), leafFilter);
    EXPECT_EQ(FindComponentInParents(*middle, TYPEOF(MeshFilter)), rootFilter);
    EXPECT_EQ(FindComponentInParents(*leaf, TYPEOF(Rigidbody)), nullptr);
    // Asking for the base type matches a derived component, here the leaf's Transform rather than
    // its later added filter.
    EXPECT_EQ(FindComponentOfScriptClass(*leaf, TYPEOF(Component), nullptr), &TransformOf(*leaf));
    EXPECT_EQ(GetTransformOfGameObject(leafFilter), &TransformOf(*leaf));
    EXPECT_EQ(GetTransformOfGameObject(nullptr), nullptr);

    EXPECT_STREQ(GetSceneHierarchyPathText(leafFilter).c_str(), "Scene hierarchy path \"Root/Middle/Leaf\"");
    // A manager is an object without a game object, so it has no path and the text is empty.
    Object* asset = CreateObjectOfType<TagManager>();
    EXPECT_TRUE(GetSceneHierarchyPathText(asset).empty());
    EXPECT_STREQ(ObjectToString(leafFilter).c_str(), "Leaf (VeltoEngine.MeshFilter)");
    EXPECT_STREQ(ObjectToString(nullptr).c_str(), "null");
}
