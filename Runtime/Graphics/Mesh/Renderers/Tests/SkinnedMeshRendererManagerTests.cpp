// The skinned mesh renderer manager: bone hierarchy caches and the renderer kind 2 update pass
// (matrices and bounds from the caches against the main-thread update, renderers left on the main
// thread, caches dropped by hierarchy changes, the forced set, hierarchy-grouped jobs and the
// once-per-frame previous matrix).
#include <cmath>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshTypes.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Mesh/Renderers/Tests/MeshRenderersTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/EngineMessages.h"

namespace
{
    // Builds small bone rigs with skinned renderers, runs the manager's update pass over them and
    // checks the matrices, bounds and caches that result. The fixture installs a test graphics
    // device, makes nodes, meshes and renderers through helpers, and remembers them by instance ID
    // so that teardown can find them again. A typical test assembles a rig, runs a pass so that
    // caches are built and used, moves a bone, runs another pass and reads the renderer's data.
    // Every helper leans on SetUp having found the manager, and teardown clears the fake buffers
    // before it destroys objects, and destroys objects before it removes the device.
    class MgrSkinnedTest : public MeshRenderersFixture
    {
    protected:
        void SetUp() override
        {
            MeshRenderersFixture::SetUp();
            SetGfxDeviceForTests(&device);
            // Manager() dereferences this pointer unchecked. A fatal failure here makes the
            // framework skip the test body, so no test runs into a null manager.
            ASSERT_NE(nullptr, GetSkinnedMeshRendererManager());
        }
        void TearDown() override
        {
            // The lookup goes through instance IDs, and an ID that yields null or another type is
            // passed over. This must run before DestroyTracked, while the renderers still exist to
            // have their buffers cleared.
            for (int32_t id : renderers)
                if (SkinnedMeshRenderer* renderer = dynamic_cast<SkinnedMeshRenderer*>(FindRegisteredObject(id)))
                {
                    // Test pointers stand in for device buffers: they are no one's to delete.
                    renderer->SetSkinnedVertexBuffer(nullptr);
                    renderer->SetPreviousSkinnedVertexBuffer(nullptr);
                }
            // The test device is still installed at this point, so whatever the objects release on
            // destruction meets the same device they were used with.
            DestroyTracked(objects, meshes);
            SetGfxDeviceForTests(nullptr);
            SetIAnimation(nullptr);
            MeshRenderersFixture::TearDown();
        }

        // Hands the node to the objects list, which TearDown passes to DestroyTracked. A test
        // therefore has no nodes of its own to clean up.
        Transform& MgrNode(const char* name, Transform* parent, const Vector3f& localPosition = Vector3f(0, 0, 0))
        {
            return NewNode(name, parent, localPosition, objects);
        }

        // A renderer on the node with the bones and the root bone (0: none); explicit local bounds
        // unless dirty is asked for.
        SkinnedMeshRenderer& MgrRenderer(Transform& node, const std::vector<Transform*>& bones, Transform* rootBone, Mesh* mesh = nullptr,
                                         bool dirty = false)
        {
            // Bones, root bone, mesh and bounds are all set before AwakeAfterLoad, so the renderer
            // enters the scene fully configured and the first pass sees its final setup. The scene
            // check below catches a renderer that the pass would have no reason to visit.
            SkinnedMeshRenderer* renderer = AddComponent<SkinnedMeshRenderer>(node.GetGameObject());
            renderer->SetMaterialCount(0);
            std::vector<int32_t> ids;
            // The renderer takes bones as instance IDs. An empty list is valid and passes a count
            // of zero, which the Animator test relies on.
            for (Transform* bone : bones)
                ids.push_back(bone->GetInstanceID());
            renderer->SetBones(ids.data(), ids.size());
            renderer->SetRootBoneID(rootBone != nullptr ? rootBone->GetInstanceID() : 0);
            renderer->SetMesh(mesh);
            // The explicit box reaches from y 0 to y 2 around the centre (0, 1, 0). Tests that
            // place a renderer by its root bone therefore expect a world centre one unit above
            // that bone. Without this call the renderer starts with its local bounds marked dirty.
            if (!dirty)
                renderer->SetLocalAABB(AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.25f)));
            renderer->AwakeAfterLoad(kActivateAwakeFromLoad);
            EXPECT_TRUE(renderer->IsInScene());
            renderers.push_back(renderer->GetInstanceID());
            return *renderer;
        }

        // A mesh of two vertices without bone weights: its bounds are the renderer's local bounds.
        Mesh& MgrPlainMesh()
        {
            // The two corner points give bounds with centre (0, 1, 0) and extent (1, 1, 0).
            Mesh* mesh = CreateObjectOfType<Mesh>();
            meshes.push_back(mesh->GetInstanceID());
            const Vector3f positions[2] = { Vector3f(-1, 0, 0), Vector3f(1, 2, 0) };
            EXPECT_TRUE(mesh->SetVertices(positions, 2));
            mesh->RecalculateBounds();
            return *mesh;
        }

        // Four vertices, two on each of two bones, with bind poses of bones at (0, 1, 0) and (0, 2, 0).
        Mesh& MgrSkinnedMesh()
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            meshes.push_back(mesh->GetInstanceID());
            const Vector3f positions[4] = { Vector3f(0, 1, 0), Vector3f(0.5f, 1.5f, 0), Vector3f(0, 2, 0.25f), Vector3f(-0.5f, 2.5f, 0) };
            EXPECT_TRUE(mesh->SetVertices(positions, 4));
            BoneWeights4 weights[4];
            for (int v = 0; v < 4; ++v)
            {
                // Integer division gives vertices 0 and 1 to bone 0, and vertices 2 and 3 to bone
                // 1, each with full weight.
                weights[v].weight[0] = 1;
                weights[v].boneIndex[0] = v / 2;
            }
            EXPECT_TRUE(mesh->SetBoneWeights(weights, 4));
            // Each bind pose takes its bone's rest position back to the origin. Vertex 1 at (0.5,
            // 1.5, 0) becomes (0.5, 0.5, 0) in the space of bone 0, and vertex 3 at (-0.5, 2.5, 0)
            // becomes (-0.5, 0.5, 0) in that of bone 1. The box of each bone is built from such
            // points, so changing a position or a pose also changes the numbers expected by the
            // Animator test.
            Matrix4x4f bindPoses[2];
            bindPoses[0].SetTranslate(Vector3f(0, -1, 0));
            bindPoses[1].SetTranslate(Vector3f(0, -2, 0));
            mesh->SetBindposes(bindPoses, 2);
            mesh->RecalculateBounds();
            return *mesh;
        }

        // Callers read renderer data straight after this returns, so they depend on the pass
        // having finished its jobs by then.
        static void MgrPass() { UpdateRenderersThroughManager(); }

        static SkinnedMeshRendererManager& Manager() { return *GetSkinnedMeshRendererManager(); }

        // Installed by address in SetUp. It is a fixture member so that it outlives the test body
        // and is still there during teardown.
        BufferTestDevice device;
        std::vector<int32_t> objects;
        std::vector<int32_t> meshes;
        std::vector<int32_t> renderers;
    };

    // Compares each component with an absolute tolerance of 1e-4, which suits the small
    // coordinates used here. Failures are not fatal, so one bad component does not hide the
    // others.
    void MgrExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    }

    // The update from the cache (in the pass's jobs) gives what the renderer's own main-thread update
    // gives, for root bones without scale, with uniform, non-uniform and negative scale.
    TEST_F(MgrSkinnedTest, CacheUpdateAgreesWithTheMainThreadUpdate)
    {
        struct Case
        {
            const char* name;
            Vector3f scale;
            int mesh;  // 0 none, 1 without bone weights (the full matrix), 2 skinned with bounds from the bones
        };
        const Case cases[] = {
            { "no scale", Vector3f(1, 1, 1), 0 },
            { "uniform", Vector3f(2, 2, 2), 0 },
            { "non-uniform", Vector3f(1, 3, 0.5f), 0 },
            { "negative", Vector3f(-1, 2, 2), 0 },
            { "uniform, unskinned mesh", Vector3f(2, 2, 2), 1 },
            { "non-uniform, unskinned mesh", Vector3f(1, 3, 0.5f), 1 },
            { "bounds from the bones", Vector3f(1, 1, 1), 2 },
            { "bounds from scaled bones", Vector3f(2, 0.5f, 1), 2 },
        };
        for (const Case& c : cases)
        {
            // Every case adds a fresh rig, and the earlier ones stay until teardown. Later passes
            // therefore run with the renderers of previous cases still in the scene.
            Transform& rig = MgrNode("Rig", nullptr, Vector3f(1, 0, 0));
            Transform& bone0 = MgrNode("Bone0", &rig, Vector3f(0, 1, 0));
            Transform& bone1 = MgrNode("Bone1", &bone0, Vector3f(0, 1, 0));
            Transform& body = MgrNode("Body", &rig);
            Mesh* mesh = c.mesh == 1 ? &MgrPlainMesh() : c.mesh == 2 ? &MgrSkinnedMesh() : nullptr;
            SkinnedMeshRenderer& renderer = MgrRenderer(body, { &bone0, &bone1 }, &bone0, mesh);
            // The mesh with bone weights gets its bounds from the bones once off-screen updating
            // is on. The check on boundsFromBones below confirms that the other meshes do not take
            // that path.
            renderer.SetUpdateWhenOffscreen(c.mesh == 2);
            // A turn of 30 degrees about x on the child and 45 degrees about z on the parent. With
            // a non-uniform scale on bone0, the rotated child also picks up shear, which an update
            // that combined rotation and scale separately would get wrong.
            bone1.SetLocalRotation(Quaternionf(0.2588190f, 0, 0, 0.9659258f));
            bone0.SetLocalRotation(Quaternionf(0, 0, 0.3826834f, 0.9238795f));
            bone0.SetLocalScale(c.scale);
            MgrPass();
            // Without a cache the pass would have used the main-thread update, and the comparison
            // below would set that update against itself and prove nothing.
            ASSERT_NE(nullptr, Manager().GetUsableCache(renderer)) << c.name;
            EXPECT_EQ(c.mesh == 2, Manager().GetUsableCache(renderer)->boundsFromBones != 0) << c.name;

            // This has to be a copy. UpdateTransformInfo writes into the same renderer data, so a
            // reference would show the new values on both sides of every comparison.
            const BaseRendererData fromCache = renderer.GetRendererData();
            renderer.UpdateTransformInfo();
            const BaseRendererData& main = renderer.GetRendererData();
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(main.worldMatrix[i], fromCache.worldMatrix[i], 1e-4f) << c.name << " matrix element " << i;
            EXPECT_EQ(main.transformType, fromCache.transformType) << c.name;
            MgrExpectNear(main.worldBounds.m_Center, fromCache.worldBounds.m_Center, c.name);
            MgrExpectNear(main.worldBounds.m_Extent, fromCache.worldBounds.m_Extent, c.name);
            MgrExpectNear(main.localBounds.m_Center, fromCache.localBounds.m_Center, c.name);
            MgrExpectNear(main.localBounds.m_Extent, fromCache.localBounds.m_Extent, c.name);
            // The bounds reached through the scene handle have to agree as well, not just the
            // renderer's own data.
            MgrExpectNear(fromCache.worldBounds.m_Center, GetRendererScene().GetBounds(renderer.GetSceneHandle()).m_Center, c.name);
        }
    }

    // Bones from an Animator's skeleton: the cache runs the module's skin-matrix function for the
    // bone boxes, as the main-thread update does.
    TEST_F(MgrSkinnedTest, AnAnimatorSkeletonFeedsTheBoundsOfItsCache)
    {
        AnimationModuleDouble animation;
        // The mesh names its bones by the hashes 22 and 33, which are entries 1 and 2 of this
        // skeleton. The offset matters: using the mesh's bone index directly would pick entries 0
        // and 1 and put the boxes in the wrong place.
        animation.skeleton = { 11, 22, 33 };
        SetIAnimation(&animation);
        Transform& body = MgrNode("Body", nullptr, Vector3f(0, 0, 3));
        AddComponent<AnimatorDouble>(body.GetGameObject());
        Mesh& mesh = MgrSkinnedMesh();
        const uint32_t hashes[2] = { 22, 33 };
        mesh.GetBoneNameHashes().assign(hashes, hashes + 2);
        // No bone list and no root bone, so the skeleton is the source of the bone matrices.
        SkinnedMeshRenderer& renderer = MgrRenderer(body, {}, nullptr, &mesh);
        renderer.SetUpdateWhenOffscreen(true);
        MgrPass();
        const BoneHierarchyCache* cache = Manager().GetUsableCache(renderer);
        ASSERT_NE(nullptr, cache);
        EXPECT_TRUE(cache->animatorFed);
        EXPECT_TRUE(cache->boundsFromBones);
        EXPECT_EQ(body.GetGameObject().GetInstanceID(), cache->rootKey) << "the Animator's object is the cache root";

        // Bone 0 at (1, 0, 0), bone 1 at (2, 0, 0): the boxes (0..0.5, 0..0.5, 0) and (-0.5..0, 0..0.5, 0..0.25) moved there.
        const BaseRendererData fromCache = renderer.GetRendererData();
        // The box of bone 0 covers x 1 to 1.5, and that of bone 1 covers x 1.5 to 2 and z 0 to
        // 0.25. Together they span (1, 0, 0) to (2, 0.5, 0.25), which gives the centre and extent
        // below. The body's own z of 3 does not enter, because the skin matrices are already in
        // world space.
        MgrExpectNear(Vector3f(1.5f, 0.25f, 0.125f), fromCache.worldBounds.m_Center, "world centre");
        MgrExpectNear(Vector3f(0.5f, 0.25f, 0.125f), fromCache.worldBounds.m_Extent, "world extent");
        renderer.UpdateTransformInfo();
        MgrExpectNear(renderer.GetRendererData().worldBounds.m_Center, fromCache.worldBounds.m_Center, "as the main thread");
        MgrExpectNear(renderer.GetRendererData().localBounds.m_Center, fromCache.localBounds.m_Center, "local, as the main thread");
        // The local centre is the world centre taken back through the body at z 3, so 0.125 - 3
        // gives -2.875.
        MgrExpectNear(Vector3f(1.5f, 0.25f, -2.875f), fromCache.localBounds.m_Center, "local centre in the root's space");
    }

    TEST_F(MgrSkinnedTest, BonesInTwoHierarchiesGetNoCacheAndUpdateOnTheMainThread)
    {
        Transform& rig = MgrNode("Rig", nullptr);
        Transform& bone0 = MgrNode("Bone0", &rig, Vector3f(0, 1, 0));
        Transform& elsewhere = MgrNode("Elsewhere", nullptr, Vector3f(5, 0, 0));
        Transform& body = MgrNode("Body", &rig);
        // The second bone hangs under a different root, so the bones have no common ancestor that
        // could serve as a cache root.
        SkinnedMeshRenderer& renderer = MgrRenderer(body, { &bone0, &elsewhere }, &bone0);
        // The second round shows that a failed build leaves the renderer marked, rather than being
        // tried once and forgotten.
        for (int frame = 0; frame < 2; ++frame)
        {
            // The expected centre is the bone's position plus the explicit box centre: (1, 1, 0)
            // and (0, 1, 0) give (1, 2, 0) in the second round.
            bone0.SetLocalPosition(Vector3f(float(frame), 1, 0));
            MgrPass();
            EXPECT_EQ(nullptr, Manager().GetUsableCache(renderer));
            EXPECT_TRUE(Manager().IsMarkedChanged(renderer));
            // The root bone placed the renderer all the same (through its main-thread update).
            MgrExpectNear(Vector3f(float(frame), 2, 0), renderer.GetRendererData().worldBounds.m_Center, "bounds follow the root bone");
        }
    }

    TEST_F(MgrSkinnedTest, DirtyLocalBoundsKeepTheRendererOnTheMainThreadUntilComputed)
    {
        Transform& rig = MgrNode("Rig", nullptr);
        Transform& bone0 = MgrNode("Bone0", &rig);
        Transform& body = MgrNode("Body", &rig);
        SkinnedMeshRenderer& renderer = MgrRenderer(body, { &bone0 }, &bone0, &MgrPlainMesh(), true);
        ASSERT_TRUE(renderer.GetDirtyAABB());
        // Runs the cache rebuild without the update pass. A full pass would also compute the
        // missing bounds, and the refusal could no longer be observed.
        Manager().RebuildChangedCaches();
        EXPECT_EQ(nullptr, Manager().GetUsableCache(renderer)) << "no cache while the local bounds are missing";
        EXPECT_TRUE(Manager().IsMarkedChanged(renderer));

        // Two passes are run because the first one supplies the local bounds that a cache needs.
        // The cache is checked after the second, when the bounds were known from the start.
        MgrPass();
        EXPECT_FALSE(renderer.GetDirtyAABB()) << "the main-thread update computed the local bounds";
        MgrExpectNear(Vector3f(0, 1, 0), renderer.GetStoredAABB().m_Center, "the mesh's bounds");
        MgrPass();
        EXPECT_NE(nullptr, Manager().GetUsableCache(renderer));
        EXPECT_FALSE(Manager().IsMarkedChanged(renderer));
    }

    TEST_F(MgrSkinnedTest, DestroyingABonesParentDropsEveryCacheOfThatRoot)
    {
        Transform& rig = MgrNode("Rig", nullptr);
        Transform& arm = MgrNode("Arm", &rig, Vector3f(1, 0, 0));
        Transform& hand = MgrNode("Hand", &arm, Vector3f(1, 0, 0));
        Transform& finger = MgrNode("Finger", &hand, Vector3f(0.5f, 0, 0));
        Transform& leg = MgrNode("Leg", &rig, Vector3f(0, -1, 0));
        // The root bone counts towards the common ancestor. The bones of the second renderer meet
        // at the hand, but its root bone is the arm, so both renderers share the arm as cache
        // root. The third has the leg as its single bone and root, which gives it a separate cache
        // root under the same rig.
        SkinnedMeshRenderer& first = MgrRenderer(MgrNode("Sleeve", &rig), { &hand }, &arm);
        SkinnedMeshRenderer& second = MgrRenderer(MgrNode("Glove", &rig), { &hand, &finger }, &arm);
        SkinnedMeshRenderer& other = MgrRenderer(MgrNode("Boot", &rig), { &leg }, &leg);
        Manager().RebuildChangedCaches();
        // Fatal checks, because the pointers are dereferenced for their rootKey just below.
        ASSERT_NE(nullptr, Manager().GetUsableCache(first));
        ASSERT_NE(nullptr, Manager().GetUsableCache(second));
        ASSERT_NE(nullptr, Manager().GetUsableCache(other));
        EXPECT_EQ(Manager().GetUsableCache(first)->rootKey, Manager().GetUsableCache(second)->rootKey);
        EXPECT_EQ(arm.GetGameObject().GetInstanceID(), Manager().GetUsableCache(first)->rootKey) << "the bones' lowest common ancestor";

        // The finger goes with the hand, while the arm survives. The caches must therefore react
        // to a change below their root, not just to the loss of the root itself.
        DestroyGameObjectTree(hand.GetGameObjectPtr());
        EXPECT_EQ(nullptr, Manager().GetUsableCache(first));
        EXPECT_EQ(nullptr, Manager().GetUsableCache(second));
        EXPECT_TRUE(Manager().IsMarkedChanged(first));
        EXPECT_TRUE(Manager().IsMarkedChanged(second));
        EXPECT_NE(nullptr, Manager().GetUsableCache(other)) << "a cache of another root stays";

        // The renderers rebuild with the bones now missing, and update as before.
        MgrPass();
        // A cache can still be built because the root bone is alive. Node index 0 marks the
        // missing bone, so code reading boneToNode has to treat 0 as no bone rather than as the
        // first node.
        EXPECT_NE(nullptr, Manager().GetUsableCache(first));
        EXPECT_EQ(0u, Manager().GetUsableCache(first)->boneToNode[0]) << "a destroyed bone has no node";
        EXPECT_FALSE(Manager().GetUsableCache(first)->foundBone);
    }

    // Only renderers with a root bone, visible ones and off-screen updating ones are forced every
    // frame; the others change only when their own transform does.
    TEST_F(MgrSkinnedTest, OnlyRenderersWithRootBoneVisibilityOrOffscreenUpdatingAreForced)
    {
        struct Case
        {
            const char* name;
            bool rootBone, visible, offscreen, forced;
        };
        // Each reason for forcing stands alone in its row, so a reason that stopped working cannot
        // be covered up by another.
        const Case cases[] = {
            { "invisible, no root bone, no off-screen updating", false, false, false, false },
            { "root bone", true, false, false, true },
            { "visible", false, true, false, true },
            { "off-screen updating", false, false, true, true },
        };
        for (const Case& c : cases)
        {
            Transform& rig = MgrNode("Rig", nullptr);
            Transform& bone0 = MgrNode("Bone0", &rig);
            Transform& body = MgrNode("Body", &rig);
            SkinnedMeshRenderer& renderer = MgrRenderer(body, { &bone0 }, c.rootBone ? &body : nullptr);
            renderer.SetUpdateWhenOffscreen(c.offscreen);
            // Visibility is set explicitly in every row, so the result does not depend on whatever
            // state the renderer was created with.
            Manager().SetVisible(renderer, c.visible);
            MgrPass();
            EXPECT_EQ(c.forced, Manager().NeedsBoundsEveryFrame(renderer)) << c.name;

            // Nothing moved: only a forced renderer writes its bounds again.
            renderer.GetRendererData().worldBounds = AABB(Vector3f(-9, -9, -9), Vector3f(0, 0, 0));
            MgrPass();
            EXPECT_EQ(c.forced, renderer.GetRendererData().worldBounds.m_Center != Vector3f(-9, -9, -9)) << c.name;
        }
    }

    TEST_F(MgrSkinnedTest, RenderersOfOneHierarchyNeverStraddleTwoGroups)
    {
        // The addresses serve as distinct keys, and the integers behind them are not read.
        int a, b, c;
        struct Case
        {
            const char* name;
            std::vector<const void*> keys;
            // The rows fit a wanted number of groups, not a group size. Each group starts with the
            // key count divided by this target, at least 1, and then grows while the next key
            // equals its last one. Six keys with target 3 start at 2 per group: in the second row
            // the first group grows from 2 to 3 to finish the run of a, and the next takes b and c
            // and grows to include the last c.
            int target;
            std::vector<std::pair<int, int>> groups;
        };
        const Case cases[] = {
            { "one key per group", { &a, &b, &c }, 16, { { 0, 1 }, { 1, 1 }, { 2, 1 } } },
            { "equal keys extend a group", { &a, &a, &a, &b, &c, &c }, 3, { { 0, 3 }, { 3, 3 } } },
            { "a run longer than the size", { &a, &b, &b, &b, &b, &c }, 3, { { 0, 5 }, { 5, 1 } } },
            { "leading null keys are skipped", { nullptr, nullptr, &a, &b }, 4, { { 2, 1 }, { 3, 1 } } },
            { "a single hierarchy", { &a, &a, &a, &a, &a }, 16, { { 0, 5 } } },
        };
        for (const Case& test : cases)
        {
            // Sixteen entries match the largest target in the table, so the output array has room
            // for every row.
            SkinnedGroupRange groups[16];
            const int count = SplitIntoGroups(test.keys.data(), int(test.keys.size()), test.target, groups);
            // Fatal, so that the loop below does not index past the expected groups when the count
            // differs.
            ASSERT_EQ(int(test.groups.size()), count) << test.name;
            for (int g = 0; g < count; ++g)
            {
                EXPECT_EQ(test.groups[size_t(g)].first, groups[g].first) << test.name << " group " << g;
                EXPECT_EQ(test.groups[size_t(g)].second, groups[g].count) << test.name << " group " << g;
            }
        }
    }

    TEST_F(MgrSkinnedTest, ForcedRenderersOfManyHierarchiesAreAllUpdated)
    {
        // 40 renderers over 5 hierarchies, all forced (root bones): grouped jobs on worker threads
        // update each one.
        CreateJobQueue("Test Job System", "Worker Thread", 2);
        // The destructor shuts the worker threads down on every way out of the test, and it does
        // so before TearDown starts destroying the objects.
        struct MgrJobSystemGuard
        {
            ~MgrJobSystemGuard() { DestroyJobSystem(); }
        } jobSystem;
        std::vector<Transform*> roots;
        std::vector<SkinnedMeshRenderer*> list;
        for (int h = 0; h < 5; ++h)
        {
            // Rigs stand 10 units apart, so a renderer updated from the wrong hierarchy would miss
            // its expected position by far more than the tolerance.
            Transform& rig = MgrNode("Rig", nullptr, Vector3f(float(h) * 10, 0, 0));
            Transform& bone = MgrNode("Bone", &rig);
            roots.push_back(&bone);
            for (int r = 0; r < 8; ++r)
                list.push_back(&MgrRenderer(MgrNode("Limb", &rig), { &bone }, &bone));
        }
        // The first pass builds the caches. Moving the bones afterwards makes the second pass show
        // that existing caches pick up new transforms.
        MgrPass();
        for (int h = 0; h < 5; ++h)
            roots[size_t(h)]->SetLocalPosition(Vector3f(0, float(h + 1), 0));
        MgrPass();
        for (size_t i = 0; i < list.size(); ++i)
        {
            // Renderers were added in blocks of eight per rig, so entries 16 to 23 belong to rig
            // 2. Its bone ends at (20, 3, 0), and the box centre one unit above it gives (20, 4,
            // 0).
            const int h = int(i / 8);
            EXPECT_NE(nullptr, Manager().GetUsableCache(*list[i]));
            MgrExpectNear(Vector3f(float(h) * 10, float(h + 1) + 1, 0), list[i]->GetRendererData().worldBounds.m_Center, "follows its bone");
        }
    }

    TEST_F(MgrSkinnedTest, ThePreviousMatrixIsWrittenOncePerFrame)
    {
        Transform& rig = MgrNode("Rig", nullptr);
        Transform& bone0 = MgrNode("Bone0", &rig);
        SkinnedMeshRenderer& renderer = MgrRenderer(MgrNode("Body", &rig), { &bone0 }, &bone0);
        renderer.SetSkinnedMotionVectors(true);
        // Made-up addresses that the test compares and never dereferences. They must differ so
        // that a swap is visible, and TearDown clears them before the renderer is destroyed.
        GfxBuffer* current = reinterpret_cast<GfxBuffer*>(uintptr_t(0x1000));
        GfxBuffer* previous = reinterpret_cast<GfxBuffer*>(uintptr_t(0x2000));
        // Settles the starting matrix at x 0 before the buffers are attached, so the swap checked
        // later comes from a later pass.
        MgrPass();
        renderer.SetSkinnedVertexBuffer(current);
        renderer.SetPreviousSkinnedVertexBuffer(previous);

        // Starts a new frame, which lets the next pass store the previous matrix and swap the
        // buffers.
        GetRendererUpdateManager().OnTimeUpdate(true);
        bone0.SetLocalPosition(Vector3f(1, 0, 0));
        MgrPass();
        // A reference on purpose, so the checks after the next pass read the updated values
        // through the same name.
        const BaseRendererData& data = renderer.GetRendererData();
        // Element (0, 3) is the x translation, so it follows the bone directly.
        EXPECT_EQ(1.0f, data.worldMatrix.Get(0, 3));
        EXPECT_EQ(0.0f, data.previousWorldMatrix.Get(0, 3));
        EXPECT_EQ(previous, renderer.GetSkinnedVertexBuffer()) << "a new frame swaps the skinned buffers";

        // No new frame is started here. If the pass stored the matrix again, the previous x would
        // become 1, and a second swap would bring the current buffer back.
        bone0.SetLocalPosition(Vector3f(2, 0, 0));
        MgrPass();
        EXPECT_EQ(2.0f, data.worldMatrix.Get(0, 3));
        EXPECT_EQ(0.0f, data.previousWorldMatrix.Get(0, 3)) << "a second update in the frame keeps the previous matrix";
        EXPECT_EQ(previous, renderer.GetSkinnedVertexBuffer()) << "and does not swap again";
    }
}
