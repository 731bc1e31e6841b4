// Cloning game-object hierarchies, components and assets: what is copied, how references are
// redirected, naming, poses, parents and the wake-up of the copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameCodeServices.h"
#include "Runtime/GameCode/Tests/CloneTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace
{
    // Compares axis by axis with an absolute tolerance of 1e-4, since the positions checked come
    // from float matrix and quaternion arithmetic. A NaN in any component makes the answer false,
    // as every comparison with NaN is false.
    bool Near(const Vector3f& a, const Vector3f& b)
    {
        return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
    }

    // Looks the component up by the engine type that T is registered under, so Find<RefComponent>
    // asks for a MeshRenderer. The static_cast holds because this test environment registers
    // RefComponent as the implementation of that type.
    template<class T>
    T* Find(GameObject* go) { return static_cast<T*>(go->QueryComponent(T::GetClassTypeRecord())); }

    GameObject* GameObjectOf(Transform& t) { return t.GetGameObjectPtr(); }

    // Root with children A and B; each has a Transform, a RefComponent and a TagComponent. A refers
    // to objects inside the hierarchy and outside it (another game object and a material).
    class CloneTest : public ::testing::Test
    {
    protected:
        // Component order matters here: NewObject adds the Transform first, then the loop adds
        // RefComponent and TagComponent. The copies are later expected to list them at indices 0,
        // 1 and 2 in that same order.
        void SetUp() override
        {
            root = NewObject("Root");
            a = NewObject("A");
            b = NewObject("B");
            for (GameObject* go : { root, a, b })
            {
                AddComponent<RefComponent>(go);
                AddComponent<TagComponent>(go);
            }
            EXPECT_TRUE(SetParent(TransformOf(a), &TransformOf(root), 0));
            EXPECT_TRUE(SetParent(TransformOf(b), &TransformOf(root), 0));
            // Local positions are set after parenting, so they are relative to Root whatever
            // SetParent did to them. World positions are therefore A (1,2,3) + (10,0,0) = (11,2,3)
            // and B (1,2,3) + (0,5,0) = (1,7,3), the numbers that the tests below expect.
            TransformOf(root).SetLocalPosition(Vector3f(1, 2, 3));
            TransformOf(a).SetLocalPosition(Vector3f(10, 0, 0));
            TransformOf(b).SetLocalPosition(Vector3f(0, 5, 0));
            root->SetLayer(5);

            // Stays unparented, so it never belongs to a set copied from Root and references to it
            // must survive a clone unchanged.
            outside = NewObject("Outside");
            AddComponent<TagComponent>(outside);
            material = CreateObjectOfType<MaterialDouble>();
            material->SetName("Mat");
            material->color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
            material->values = { 1.0f, 2.0f, 3.0f };

            RefComponent* refA = Find<RefComponent>(a);
            refA->value = 2.5f;
            // Too long for the string's inline buffer, so the copy has to carry over text held in
            // separately allocated storage.
            refA->label = "a label well beyond the inline capacity";
            refA->tint = ColorRGBAf(1, 0, 0.5f, 1);
            refA->asset = material;
            refA->sibling = Find<TagComponent>(a);
            refA->other = Find<TagComponent>(root);
            // One entry for each outcome of the remapping: a component inside the hierarchy, a
            // component outside it, an asset, null, and the root game object itself. The reference
            // test reads them back by index 0 to 4.
            refA->list = { PPtr<Object>(Find<RefComponent>(b)), PPtr<Object>(Find<TagComponent>(outside)), PPtr<Object>(material),
                           PPtr<Object>(), PPtr<Object>(root) };
            // A raw pointer, unlike the PPtr fields above, so it checks that plain object pointers
            // are redirected too.
            refA->owner = root;
            Find<TagComponent>(root)->number = 7;
            Find<TagComponent>(root)->link = outside;
            Find<TagComponent>(b)->link = &TransformOf(a);
            // Cleared last, so what a test finds in the log comes from its own actions and not
            // from building the fixture.
            AwakeLog().clear();
        }

        void TearDown() override
        {
            // The script hook goes first, so that nothing installed by a test remains for the next
            // one.
            ResetGameCodeServices();
            for (GameObject* go : created)
                DestroyObject(go);
            // Takes A and B with it, as DestroyObject walks the subtree. Copies that a test placed
            // below root or outside go the same way, so they must not also be listed in created,
            // or they would be destroyed twice.
            DestroyObject(root);
            DestroyObject(outside);
            DeleteEngineObject(material);
            for (Object* o : createdAssets)
                DeleteEngineObject(o);
            // The scene double outlives the test, so its root list is emptied and the default
            // scene hooks are put back. Only the scene member is replaced; the other transform
            // services are written back as they were read.
            gSceneA.UnlinkRoots();
            TransformServices services = GetTransformServices();
            services.scene = TransformSceneHooks();
            InstallTransformServices(services);
        }

        // Registers a clone for destruction in TearDown and returns its game object. Anything that
        // is not a GameObject is taken for a Component and cast unchecked, so a cloned asset must
        // go into createdAssets instead.
        GameObject* Keep(Object* clone)
        {
            GameObject* go = dynamic_engine_cast<GameObject>(clone);
            if (go == nullptr)
                go = static_cast<Component*>(clone)->GetGameObjectPtr();
            created.push_back(go);
            return go;
        }

        GameObject* root = nullptr;
        GameObject* a = nullptr;
        GameObject* b = nullptr;
        GameObject* outside = nullptr;
        MaterialDouble* material = nullptr;
        // Roots of hierarchies that TearDown destroys with all their descendants.
        std::vector<GameObject*> created;
        // Objects without a game object, deleted one by one in TearDown.
        std::vector<Object*> createdAssets;
    };

    TEST_F(CloneTest, CopiesEveryGameObjectAndComponentOfTheSubtreeAndKeepsItsShape)
    {
        // Gives the source non-zero flags, so that the zero flags expected on the copies below
        // show that they were cleared and not merely copied. The source must still have 3 at the
        // end.
        root->SetHideFlags(3);
        // Copying and waking are called separately here, because the test needs the remap table
        // that links each source id to its clone id.
        CloneRemapTable table(kMemTempAlloc);
        Object* copy = CopyObjectGraph(*root, nullptr, table);
        ASSERT_NE(nullptr, copy);
        AwakeClonedObjects(copy, table);
        GameObject* rootCopy = Keep(copy);

        // 3 game objects and 9 components, sorted by source id, each source once.
        ASSERT_EQ(12u, table.size());
        // Strictly less, which proves both the order and that no source id occurs twice.
        for (size_t i = 1; i < table.size(); ++i)
            EXPECT_LT(table[i - 1].source, table[i].source);
        // The table is ordered by source id, so the root's row is found through its clone id and
        // then checked to name the root as source.
        EXPECT_EQ(root->GetInstanceID(), table[std::find_if(table.begin(), table.end(), [&](const CloneRemapPair& p) {
                                                    return p.clone == rootCopy->GetInstanceID(); }) - table.begin()].source);

        Transform& rootT = TransformOf(rootCopy);
        EXPECT_EQ(nullptr, rootT.GetParent());
        // The copy owns a transform hierarchy of its own; sharing the source's storage would let
        // moves of one disturb the other.
        EXPECT_NE(TransformOf(root).GetHierarchyInternal(), rootT.GetHierarchyInternal());
        ASSERT_EQ(2u, rootT.GetChildCount());
        GameObject* aCopy = GameObjectOf(rootT.GetChild(0));
        GameObject* bCopy = GameObjectOf(rootT.GetChild(1));
        EXPECT_STREQ("A", aCopy->GetName());
        EXPECT_STREQ("B", bCopy->GetName());
        EXPECT_EQ(&rootT, rootT.GetChild(0).GetParent());
        EXPECT_EQ(&rootT, rootT.GetChild(1).GetParent());
        EXPECT_TRUE(Near(Vector3f(11, 2, 3), rootT.GetChild(0).GetPosition()));
        EXPECT_TRUE(Near(Vector3f(1, 7, 3), rootT.GetChild(1).GetPosition()));
        // The count at index 0 includes the root itself: 1 root + 2 children = 3.
        EXPECT_EQ(3u, rootT.GetHierarchyInternal()->deepChildCount[0]);

        for (GameObject* go : { rootCopy, aCopy, bCopy })
        {
            ASSERT_EQ(3u, go->GetComponentCount());
            EXPECT_EQ(TYPEOF(Transform), go->GetComponentPtrAtIndex(0)->GetType());
            EXPECT_EQ(TYPEOF(MeshRenderer), go->GetComponentPtrAtIndex(1)->GetType());
            EXPECT_EQ(TYPEOF(MeshFilter), go->GetComponentPtrAtIndex(2)->GetType());
            for (size_t i = 0; i < 3; ++i)
            {
                // Every component must point back at the copied game object, not at the source it
                // was read from.
                EXPECT_EQ(go, go->GetComponentPtrAtIndex(i)->GetGameObjectPtr());
                EXPECT_EQ(0, go->GetComponentPtrAtIndex(i)->GetHideFlags());
            }
            EXPECT_EQ(0, go->GetHideFlags());
            EXPECT_TRUE(go->IsActive());
        }
        EXPECT_EQ(5u, rootCopy->GetLayer());
        EXPECT_EQ(3, root->GetHideFlags());
        // The copy of a root in a table of its own: CopyObjectGraph does not rename.
        EXPECT_STREQ("Root", rootCopy->GetName());
    }

    // Clones the whole hierarchy and follows the references set up in SetUp. A target inside the
    // copied set must turn into its own copy, while a target outside keeps its id. Comparing ids
    // against Find on the copies shows which object a reference now names.
    TEST_F(CloneTest, ReferencesIntoTheCopiedSetFollowTheCopiesAndOthersStay)
    {
        GameObject* rootCopy = Keep(CloneObject(*root));
        GameObject* aCopy = GameObjectOf(TransformOf(rootCopy).GetChild(0));
        GameObject* bCopy = GameObjectOf(TransformOf(rootCopy).GetChild(1));
        RefComponent* refA = Find<RefComponent>(a);
        RefComponent* refCopy = Find<RefComponent>(aCopy);
        ASSERT_NE(refA, refCopy);

        EXPECT_EQ(2.5f, refCopy->value);
        EXPECT_STREQ(refA->label.c_str(), refCopy->label.c_str());
        EXPECT_TRUE(refA->tint == refCopy->tint);

        EXPECT_EQ(material->GetInstanceID(), refCopy->asset.GetInstanceID());                           // asset outside
        EXPECT_EQ(Find<TagComponent>(aCopy)->GetInstanceID(), refCopy->sibling.GetInstanceID());         // sibling
        EXPECT_EQ(Find<TagComponent>(rootCopy)->GetInstanceID(), refCopy->other.GetInstanceID());        // up the tree
        ASSERT_EQ(5u, refCopy->list.size());
        EXPECT_EQ(Find<RefComponent>(bCopy)->GetInstanceID(), refCopy->list[0].GetInstanceID());
        EXPECT_EQ(Find<TagComponent>(outside)->GetInstanceID(), refCopy->list[1].GetInstanceID());
        EXPECT_EQ(material->GetInstanceID(), refCopy->list[2].GetInstanceID());
        // A null reference has id 0 and must stay null, with its slot in the list kept so that the
        // later entries do not shift.
        EXPECT_EQ(0, refCopy->list[3].GetInstanceID());
        EXPECT_EQ(rootCopy->GetInstanceID(), refCopy->list[4].GetInstanceID());
        EXPECT_EQ(rootCopy, refCopy->owner);                                                            // object pointer
        EXPECT_EQ(outside->GetInstanceID(), Find<TagComponent>(rootCopy)->link.GetInstanceID());
        EXPECT_EQ(7, Find<TagComponent>(rootCopy)->number);
        // B's copy names A's copy, so references between siblings' subtrees are redirected as well
        // as those up and down the tree.
        EXPECT_EQ(TransformOf(aCopy).GetInstanceID(), Find<TagComponent>(bCopy)->link.GetInstanceID());  // a plain transform

        // The source is untouched.
        EXPECT_EQ(Find<TagComponent>(a)->GetInstanceID(), refA->sibling.GetInstanceID());
        // The redirection has to write to the copies alone; these checks would fail if it had
        // altered the source while reading it.
        EXPECT_EQ(root, refA->owner);
        EXPECT_EQ(Find<RefComponent>(b)->GetInstanceID(), refA->list[0].GetInstanceID());
    }

    // The suffix is appended to whatever name the source has, with no check for an earlier suffix:
    // "Root" gives "Root(Clone)", which gives "Root(Clone)(Clone)". Only the object at the top is
    // renamed, so the child is still "A".
    TEST_F(CloneTest, NamesFollowTheCopyAndACloneOfACloneAddsAgain)
    {
        GameObject* rootCopy = Keep(CloneObject(*root));
        EXPECT_STREQ("Root(Clone)", rootCopy->GetName());
        EXPECT_STREQ("A", TransformOf(rootCopy).GetChild(0).GetGameObject().GetName());
        GameObject* second = Keep(CloneObject(*rootCopy));
        EXPECT_STREQ("Root(Clone)(Clone)", second->GetName());
        EXPECT_STREQ("Root", root->GetName());

        Object* materialCopy = CloneObject(*material);
        ASSERT_NE(nullptr, materialCopy);
        createdAssets.push_back(materialCopy);
        EXPECT_STREQ("Mat(Clone)", materialCopy->GetName());
        Object* materialCopy2 = CloneObject(*materialCopy);
        createdAssets.push_back(materialCopy2);
        EXPECT_STREQ("Mat(Clone)(Clone)", materialCopy2->GetName());
    }

    TEST_F(CloneTest, AnAssetIsCopiedAloneWithItsData)
    {
        // Lets the asset refer to a game object, which shows that copying follows no references:
        // the table holds just one row and the copy still names the same game object.
        material->texture = outside;
        material->SetHideFlags(1);
        CloneRemapTable table(kMemTempAlloc);
        Object* copy = CopyObjectGraph(*material, nullptr, table);
        ASSERT_NE(nullptr, copy);
        createdAssets.push_back(copy);
        AwakeClonedObjects(copy, table);
        ASSERT_EQ(1u, table.size());
        EXPECT_EQ(material->GetInstanceID(), table[0].source);
        MaterialDouble* m = dynamic_engine_cast<MaterialDouble>(copy);
        ASSERT_NE(nullptr, m);
        EXPECT_NE(material, m);
        EXPECT_TRUE(material->color == m->color);
        EXPECT_EQ(material->values, m->values);
        EXPECT_EQ(outside->GetInstanceID(), m->texture.GetInstanceID());
        EXPECT_EQ(0, m->GetHideFlags());
        ASSERT_EQ(1u, AwakeLog().size());
        // The name has no suffix because CopyObjectGraph was called directly. Exactly one entry
        // means that the copy was woken once, with mode 4.
        EXPECT_EQ("Material:Mat:4", AwakeLog()[0]);
    }

    // Asking for a copy of a component copies its whole game object with the subtree below, yet
    // the answer is the copied component, so the caller gets back the same kind of object it
    // passed in.
    TEST_F(CloneTest, CloningAComponentCopiesItsGameObjectsSubtreeAndAnswersTheComponentsCopy)
    {
        // Placed under A to show that the copy reaches below the component's own game object.
        GameObject* grandchild = NewObject("Grandchild");
        EXPECT_TRUE(SetParent(TransformOf(grandchild), &TransformOf(a), 0));
        RefComponent* refA = Find<RefComponent>(a);

        Object* copy = CloneObject(*refA);
        ASSERT_NE(nullptr, copy);
        // Keep receives a component here and records the game object that owns it.
        GameObject* aCopy = Keep(copy);
        RefComponent* refCopy = dynamic_engine_cast<RefComponent>(copy);
        ASSERT_NE(nullptr, refCopy);
        EXPECT_NE(refA, refCopy);
        EXPECT_EQ(Find<RefComponent>(aCopy), refCopy);
        EXPECT_STREQ("A(Clone)", aCopy->GetName());  // the component's name is its game object's
        // The source hangs below Root, but a clone made without a parent argument starts its own
        // tree.
        EXPECT_EQ(nullptr, TransformOf(aCopy).GetParent());
        ASSERT_EQ(1u, TransformOf(aCopy).GetChildCount());
        EXPECT_STREQ("Grandchild", TransformOf(aCopy).GetChild(0).GetGameObject().GetName());
        // Root is outside the copied set now: references to it stay.
        EXPECT_EQ(Find<TagComponent>(root)->GetInstanceID(), refCopy->other.GetInstanceID());
        EXPECT_EQ(root, refCopy->owner);
        EXPECT_EQ(Find<TagComponent>(aCopy)->GetInstanceID(), refCopy->sibling.GetInstanceID());

        // A transform clone answers the copy's transform.
        Object* transformCopy = CloneObject(TransformOf(b));
        ASSERT_NE(nullptr, transformCopy);
        GameObject* bCopy = Keep(transformCopy);
        EXPECT_EQ(bCopy->GetTransformComponent(), transformCopy);
        EXPECT_STREQ("B(Clone)", bCopy->GetName());
    }

    TEST_F(CloneTest, InstantiatePlacesTheCopyInTheWorldAndLeavesTheSourceWhereItWas)
    {
        // A turn by t about z is (0, 0, sin(t/2), cos(t/2)); for 90 degrees both values are sin 45
        // = cos 45 = 0.7071.
        const Quaternionf quarterTurnZ(0.0f, 0.0f, 0.70710678f, 0.70710678f);
        Object* copy = InstantiateObject(*root, Vector3f(100, 0, 0), quarterTurnZ);
        ASSERT_NE(nullptr, copy);
        GameObject* rootCopy = Keep(copy);
        EXPECT_STREQ("Root(Clone)", rootCopy->GetName());
        // The given position replaces the root's own (1,2,3) and is not added to it.
        EXPECT_TRUE(Near(Vector3f(100, 0, 0), TransformOf(rootCopy).GetPosition()));
        // A's local (10, 0, 0) turned a quarter about z.
        EXPECT_TRUE(Near(Vector3f(100, 10, 0), TransformOf(rootCopy).GetChild(0).GetPosition()));
        EXPECT_TRUE(Near(Vector3f(1, 2, 3), TransformOf(root).GetPosition()));
        EXPECT_TRUE(Near(Vector3f(11, 2, 3), TransformOf(a).GetPosition()));
    }

    TEST_F(CloneTest, ARectTransformKeepsTheInstantiatePoseThroughItsWakeUps)
    {
        // The rect transform derives its local position from its anchored position when woken: woken
        // after the pose, or woken again before its anchored position followed the pose, it would
        // move back.
        GameObject* panel = NewObject("Panel", TYPEOF(RectTransform));
        // Not part of the fixture's hierarchy, so it has to be listed for destruction itself.
        created.push_back(panel);
        RectTransform& rect = static_cast<RectTransform&>(TransformOf(panel));
        // Puts the source at (4,5,0), which the last check reads back. A copy that fell back to
        // its old anchored position would land there instead of at the requested pose.
        rect.SetAnchoredPosition(Vector2f(4, 5));
        const Quaternionf quarterTurnZ(0.0f, 0.0f, 0.70710678f, 0.70710678f);

        Object* copy = InstantiateObject(*panel, Vector3f(-10, 20, 3), quarterTurnZ);
        ASSERT_NE(nullptr, copy);
        GameObject* panelCopy = Keep(copy);
        RectTransform& rectCopy = static_cast<RectTransform&>(TransformOf(panelCopy));
        ASSERT_EQ(TYPEOF(RectTransform), rectCopy.GetType());
        EXPECT_STREQ("Panel(Clone)", panelCopy->GetName());
        EXPECT_TRUE(Near(Vector3f(-10, 20, 3), rectCopy.GetPosition()));
        const Quaternionf rotation = rectCopy.GetRotation();
        // Compared by magnitude because q and -q describe the same rotation.
        EXPECT_NEAR(0.70710678f, std::fabs(rotation.z), 1e-4f);
        EXPECT_NEAR(0.70710678f, std::fabs(rotation.w), 1e-4f);
        // The anchored position must have followed the pose: x and y of (-10,20,3). Otherwise the
        // next wake-up would derive the old position again.
        const Vector2f anchored = rectCopy.GetAnchoredPosition();
        EXPECT_NEAR(-10.0f, anchored.x, 1e-4f);
        EXPECT_NEAR(20.0f, anchored.y, 1e-4f);
        EXPECT_TRUE(Near(Vector3f(4, 5, 0), rect.GetPosition()));
    }

    TEST_F(CloneTest, CopiesAreWokenTogetherAfterTheirHideFlagsAreCleared)
    {
        // The awake queue wakes game objects, then transforms, then the rest, although the table
        // (by source id) lists the newer components first.
        gSceneA.Empty();
        TransformServices services = GetTransformServices();
        // With these hooks a root transform joins the scene's root list when it wakes, and
        // RefComponent reads that list membership to tell whether the transform was woken before
        // it.
        services.scene = FakeSceneHooks();
        InstallTransformServices(services);
        GameObject* panel = NewObject("Panel");
        created.push_back(panel);
        AddComponent<RefComponent>(panel);
        AddComponent<TagComponent>(panel);
        panel->SetHideFlags(2);
        AwakeLog().clear();
        // Goes through CloneObject, so the name is already "Panel(Clone)" when the components
        // wake, as the log entries below show.
        GameObject* panelCopy = Keep(CloneObject(*panel));
        RefComponent* ref = Find<RefComponent>(panelCopy);
        EXPECT_TRUE(ref->sawGameObjectAwake);
        EXPECT_TRUE(ref->sawTransformAwake);
        EXPECT_TRUE(TransformOf(panelCopy).IsInSceneRootList());
        std::vector<std::string> woken = AwakeLog();
        // Sorted because the order between the two ordinary components is not part of what is
        // tested; "MeshFilter" then comes before "MeshRenderer".
        std::sort(woken.begin(), woken.end());
        EXPECT_EQ((std::vector<std::string>{ "MeshFilter:Panel(Clone):4", "MeshRenderer:Panel(Clone):4" }), woken);
        EXPECT_EQ(0, panelCopy->GetHideFlags());
        EXPECT_EQ(0, ref->GetHideFlags());
    }

    TEST_F(CloneTest, AScriptBehaviourGetsItsSourcesScriptAndItsFields)
    {
        // Static so that the hook below can reach it without capturing anything. It keeps its
        // contents between runs of the test and is therefore cleared at once.
        static std::vector<std::pair<int32_t, int32_t>> s_ScriptCopies;
        s_ScriptCopies.clear();
        GameCodeServices services;
        services.copyScript = [](Object& source, Object& clone) {
            s_ScriptCopies.emplace_back(source.GetInstanceID(), clone.GetInstanceID());
            // scriptID is absent from ScriptDouble's Transfer, so a value of 42 on the copy can
            // only have come through this hook. speed and target travel by Transfer and check the
            // other route.
            static_cast<ScriptDouble&>(clone).scriptID = static_cast<ScriptDouble&>(source).scriptID;
        };
        InstallGameCodeServices(services);
        ScriptDouble* script = AddComponent<ScriptDouble>(b);
        script->scriptID = 42;
        script->speed = 3.5f;
        script->target = Find<RefComponent>(a);

        GameObject* rootCopy = Keep(CloneObject(*root));
        GameObject* bCopy = GameObjectOf(TransformOf(rootCopy).GetChild(1));
        ScriptDouble* scriptCopy = Find<ScriptDouble>(bCopy);
        ASSERT_NE(nullptr, scriptCopy);
        // The hierarchy contains one script, so one call is expected, with the source first and
        // the clone second.
        ASSERT_EQ(1u, s_ScriptCopies.size());
        EXPECT_EQ(script->GetInstanceID(), s_ScriptCopies[0].first);
        EXPECT_EQ(scriptCopy->GetInstanceID(), s_ScriptCopies[0].second);
        EXPECT_EQ(42, scriptCopy->scriptID);
        EXPECT_EQ(3.5f, scriptCopy->speed);
        // The script's own references are remapped like those of built-in components: the target
        // was on A and is now on A's copy.
        EXPECT_EQ(Find<RefComponent>(GameObjectOf(TransformOf(rootCopy).GetChild(0)))->GetInstanceID(), scriptCopy->target.GetInstanceID());
    }

    // Copies A, which has one child, below a given parent. The copy must be appended after the
    // existing children, share the parent's hierarchy storage and keep its local position.
    TEST_F(CloneTest, WithAParentTheCopyBecomesItsLastChild)
    {
        GameObject* grandchild = NewObject("Grandchild");
        EXPECT_TRUE(SetParent(TransformOf(grandchild), &TransformOf(a), 0));
        TransformOf(grandchild).SetLocalPosition(Vector3f(0, 0, 1));
        // The first expected position follows from this: (50,0,0) plus A's local (10,0,0) is
        // (60,0,0). In the second case the parent is Root, so the copy lands exactly where A is,
        // at (11,2,3).
        TransformOf(outside).SetLocalPosition(Vector3f(50, 0, 0));

        // Into another tree, and into the source's own tree (whose storage grows under the source).
        struct Case
        {
            Transform* parent;
            size_t childrenBefore;
            Vector3f expected;
        };
        const Case cases[] = {
            { &TransformOf(outside), 0, Vector3f(60, 0, 0) },
            { &TransformOf(root), 2, Vector3f(11, 2, 3) },
        };
        for (const Case& c : cases)
        {
            // Total nodes in the parent's hierarchy. The copy adds A and Grandchild, so the count
            // grows by 2: from 1 to 3 for Outside, and from 4 to 6 for Root.
            const uint32_t nodesBefore = c.parent->GetTransformAccess().hierarchy->deepChildCount[0];
            CloneRemapTable table(kMemTempAlloc);
            Object* copy = CopyObjectGraph(*a, c.parent, table);
            ASSERT_NE(nullptr, copy);
            AwakeClonedObjects(copy, table);
            // The copy is not passed to Keep, since it is destroyed together with its new parent.
            // The cast holds because a game object was the source.
            Transform& copyT = TransformOf(static_cast<GameObject*>(copy));
            EXPECT_EQ(c.parent, copyT.GetParent());
            ASSERT_EQ(c.childrenBefore + 1, c.parent->GetChildCount());
            EXPECT_EQ(&copyT, &c.parent->GetChild(c.childrenBefore));
            EXPECT_EQ(c.parent->GetHierarchyInternal(), copyT.GetHierarchyInternal());
            EXPECT_EQ(nodesBefore + 2, c.parent->GetTransformAccess().hierarchy->deepChildCount[0]);
            EXPECT_TRUE(Near(c.expected, copyT.GetPosition()));
            ASSERT_EQ(1u, copyT.GetChildCount());
            EXPECT_TRUE(Near(c.expected + Vector3f(0, 0, 1), copyT.GetChild(0).GetPosition()));
            // The parent's tree still answers positions of its old members.
            EXPECT_TRUE(Near(Vector3f(11, 2, 4), TransformOf(grandchild).GetPosition()));
            // Moving the parent moves the copy.
            const Vector3f before = copyT.GetPosition();
            // Done last in each pass, because moving Root also shifts A and Grandchild, whose
            // fixed positions are compared above.
            c.parent->SetPosition(c.parent->GetPosition() + Vector3f(0, 1, 0));
            EXPECT_TRUE(Near(before + Vector3f(0, 1, 0), copyT.GetPosition()));
        }
    }

    // An object whose class has no factory in this build (Mesh is registered without one here).
    class UnproducibleAsset : public NamedObject
    {
    public:
        UnproducibleAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        // Reports Mesh, the type the cloning code would have to produce, and that type has no
        // factory here.
        const TypeRecord* GetType() const override { return TYPEOF(Mesh); }
    };

    TEST_F(CloneTest, ASourceWhoseClassCannotBeProducedGivesNoCopy)
    {
        // Built directly from the C++ class and given its id by hand, because creating it by type
        // would need the missing factory.
        Object* asset = ProduceEngineObject<UnproducibleAsset>(kMemBaseObject, kCreateObjectDefault);
        Object::AssignNewInstanceID(asset);
        createdAssets.push_back(asset);
        // Counted after the asset has its id, so an equal count afterwards shows that the failed
        // clones left no half-made object registered.
        const size_t objectsBefore = GetRegisteredObjectCount();
        EXPECT_EQ(nullptr, CloneObject(*asset));
        EXPECT_EQ(nullptr, InstantiateObject(*asset, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)));
        EXPECT_EQ(objectsBefore, GetRegisteredObjectCount());
    }
}
