// Skinned mesh renderers: the stored form and its pointer remapping, blend-shape weights, the Animator
// binding, bounds from the bones or the root, the transform type and render nodes.
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/Tests/MeshRenderersTestSupport.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // The CRC covers the characters without the terminating zero. Mesh bone hashes, channel hashes
    // and the skeleton of the animation double all go through here, so equal names give equal
    // hashes and the binding tests can match them.
    uint32_t SmrHash(const char* text) { return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text))); }

    // The stored renderer as data of an older version names its mesh.
    struct SmrOldStoredRenderer
    {
        PPtr<Mesh> lodMesh;
        // The same type name as the current renderer, so the type tree generated from this struct
        // describes a SkinnedMeshRenderer whose one field is the mesh under its old name.
        static const char* GetTypeString() { return "SkinnedMeshRenderer"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(lodMesh, "m_LodMesh");
        }
    };

    // Adds 1000 to the ids it knows and leaves every other id (the renderer's own links) alone.
    class SmrShiftIDs : public GenerateIDFunctor
    {
    public:
        // Ids that count as moved. Each test fills this before the transfer, and an id left out
        // comes back unchanged.
        std::vector<int32_t> known;
        // The second argument plays no part in the result. With 10 in the list, 10 gives 1010,
        // while 11 stays 11.
        int32_t operator()(int32_t instanceID, uint32_t) override
        {
            for (int32_t id : known)
                if (id == instanceID)
                    return instanceID + 1000;
            return instanceID;
        }
    };

    class SkinnedMeshRendererTest : public MeshRenderersFixture
    {
    protected:
        // The base fixture comes up first and goes down last in TearDown, so the job system and
        // the device exist only while it is up.
        void SetUp() override
        {
            MeshRenderersFixture::SetUp();
            // Geometry jobs run on workers.
            CreateJobQueue("Test Job System", "Worker Thread", 2);
            SetGfxDeviceForTests(&device);
        }
        void TearDown() override
        {
            // An animation double is a local of the test body and is already destroyed when
            // TearDown runs, so the global pointer to it has to be dropped before anything is
            // deleted.
            SetIAnimation(nullptr);
            // The list holds ids rather than pointers, so a mesh that the test itself deleted is
            // looked up, not found and skipped instead of being deleted twice.
            for (int32_t id : objects)
                if (Object* object = FindRegisteredObject(id))
                    DeleteEngineObject(object);
            SetGfxDeviceForTests(nullptr);
            // The caps are global. Putting back a default-constructed value keeps one test's
            // settings from reaching the next.
            GetGraphicsCaps() = GraphicsCaps();
            DestroyJobSystem();
            MeshRenderersFixture::TearDown();
        }

        // Meshes the test made (deleted at the end unless the test deleted them).
        // A column of bones along +Y, one unit apart: one vertex on each bone (weight 1), a triangle
        // list over them, bind poses and bone name hashes for the first hashCount bones, and the
        // named blend-shape channels.
        Mesh& SmrColumnMesh(int bones, int hashCount, std::vector<const char*> channels = {})
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            mesh->SetName("Column");
            objects.push_back(mesh->GetInstanceID());
            std::vector<Vector3f> positions;
            std::vector<BoneWeights4> weights(static_cast<size_t>(bones));
            std::vector<Matrix4x4f> bindPoses(static_cast<size_t>(bones));
            for (int b = 0; b < bones; ++b)
            {
                // Vertex b sits at (0.5, b, 0) and bind pose b moves it down by b, so relative to
                // its bone each vertex is at (0.5, 0, 0). A bone at (3, 2, 0) therefore carries
                // its vertex to (3.5, 2, 0), which the bounds test relies on.
                positions.push_back(Vector3f(0.5f, float(b), 0));
                weights[size_t(b)].weight[0] = 1;
                weights[size_t(b)].boneIndex[0] = b;
                bindPoses[size_t(b)].SetTranslate(Vector3f(0, -float(b), 0));
            }
            EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(bones)));
            std::vector<uint32_t> indices;
            for (int b = 0; b < bones; ++b)
                indices.push_back(uint32_t(b));
            // A triangle list needs a multiple of three. Three bones give 0, 1, 2 with no padding;
            // one bone gives 0, 0, 0, a triangle without area that still makes a valid index
            // buffer.
            while (indices.size() % 3 != 0)
                indices.push_back(0);
            // The submesh has to exist before indices are assigned to submesh 0 on the next line.
            mesh->SetSubMeshCount(1, false);
            EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true, 0));
            EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), uint32_t(bones)));
            mesh->SetBindposes(bindPoses.data(), uint32_t(bones));
            // The names match those SmrBones gives its transforms and those hashed into the test
            // skeleton: Bone0, Bone1 and so on.
            for (int b = 0; b < hashCount; ++b)
                mesh->GetBoneNameHashes().push_back(SmrHash(("Bone" + std::to_string(b)).c_str()));
            for (const char* name : channels)
            {
                MeshBlendShapeChannel channel;
                channel.name = name;
                channel.nameHash = SmrHash(name);
                mesh->GetBlendShapeData().channels.push_back(channel);
            }
            // Comes last because the bounds are computed from the vertices set above.
            mesh->RecalculateBounds();
            return *mesh;
        }

        // The position is in world space even with a parent: the object is made there first, and
        // parenting with kWorldPositionStays then adjusts the local position instead of moving the
        // object.
        GameObject* SmrObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0), Transform* parent = nullptr)
        {
            GameObject* go = NewGameObject(name, position);
            if (parent != nullptr)
                EXPECT_TRUE(SetParent(*go->QueryComponent<Transform>(), parent, kWorldPositionStays));
            return go;
        }

        // Gives a renderer without materials that has been through its awake step before the mesh
        // is set. The loading tests add the component directly instead, so that its mesh can come
        // from the stored data alone. A null mesh is allowed.
        SkinnedMeshRenderer* SmrRenderer(GameObject& go, Mesh* mesh)
        {
            SkinnedMeshRenderer* renderer = AddComponent<SkinnedMeshRenderer>(go);
            renderer->SetMaterialCount(0);
            renderer->AwakeAfterLoad(kActivateAwakeFromLoad);
            renderer->SetMesh(mesh);
            return renderer;
        }

        // Bone transforms Bone0..Bone(n-1), each one unit above the one before, under the parent.
        std::vector<int32_t> SmrBones(int n, Transform* parent)
        {
            // The bones are siblings, not a chain, so moving one leaves the others in place, while
            // moving the parent takes them all along. Ids are returned because the renderer takes
            // its bones as instance ids.
            std::vector<int32_t> ids;
            for (int b = 0; b < n; ++b)
            {
                GameObject* bone = SmrObject(("Bone" + std::to_string(b)).c_str(), Vector3f(0, float(b), 0), parent);
                ids.push_back(bone->QueryComponent<Transform>()->GetInstanceID());
            }
            return ids;
        }

        // Works for the renderer and for the old-version struct alike, since both go through
        // TransferRoot. The result is the bare stream, without a type tree; a safe read needs the
        // tree generated separately.
        template<class T>
        static dynamic_array<uint8_t> SmrWrite(T& data)
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer);
            TransferRoot(transfer, data);
            return bytes;
        }

        // Installed as the current device by address in SetUp. It is a fixture member so that it
        // outlives the test body and is still alive when TearDown takes it out again.
        BufferTestDevice device;
        // Instance ids of the meshes made by SmrColumnMesh, which TearDown looks up and deletes.
        std::vector<int32_t> objects;
    };

    // Compares the nine stored fields through the getters. Bones and weights are copied into
    // vectors so that the comparison covers length and each element, and a failure prints the
    // contents.
    void SmrExpectSameStoredFields(const SkinnedMeshRenderer& a, const SkinnedMeshRenderer& b)
    {
        EXPECT_EQ(a.GetQuality(), b.GetQuality());
        EXPECT_EQ(a.GetUpdateWhenOffscreen(), b.GetUpdateWhenOffscreen());
        EXPECT_EQ(a.GetSkinnedMotionVectors(), b.GetSkinnedMotionVectors());
        EXPECT_EQ(a.GetMeshID(), b.GetMeshID());
        EXPECT_EQ(std::vector<int32_t>(a.GetBones().begin(), a.GetBones().end()), std::vector<int32_t>(b.GetBones().begin(), b.GetBones().end()));
        EXPECT_EQ(std::vector<float>(a.GetBlendShapeWeights().begin(), a.GetBlendShapeWeights().end()),
                  std::vector<float>(b.GetBlendShapeWeights().begin(), b.GetBlendShapeWeights().end()));
        EXPECT_EQ(a.GetRootBoneID(), b.GetRootBoneID());
        EXPECT_EQ(a.GetStoredAABB().m_Center, b.GetStoredAABB().m_Center);
        EXPECT_EQ(a.GetStoredAABB().m_Extent, b.GetStoredAABB().m_Extent);
        EXPECT_EQ(a.GetDirtyAABB(), b.GetDirtyAABB());
    }

    TEST_F(SkinnedMeshRendererTest, TheStoredFormRoundTripsAndZeroBonesWriteACountOfZero)
    {
        Mesh& mesh = SmrColumnMesh(3, 3, {"A", "B"});
        GameObject* go = SmrObject("Body");
        std::vector<int32_t> bones = SmrBones(3, go->QueryComponent<Transform>());
        SkinnedMeshRenderer* original = SmrRenderer(*go, &mesh);
        // Distinct values are used so that a field skipped or read from the wrong place shows up.
        // The motion-vector flag is set to false because it is on by default, and a lost field
        // would otherwise pass unnoticed.
        original->SetQuality(2);
        original->SetUpdateWhenOffscreen(true);
        original->SetSkinnedMotionVectors(false);
        original->SetBones(bones.data(), bones.size());
        original->SetBlendShapeWeight(0, 0.25f);
        original->SetBlendShapeWeight(1, 40);
        original->SetRootBoneID(bones[1]);
        original->SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));

        TypeTree tree;
        GenerateTypeTreeOf(*original, tree);
        EXPECT_EQ(2, tree.Root().GetNode().m_Version);
        const char* const names[] = {"m_Quality", "m_UpdateWhenOffscreen", "m_SkinnedMotionVectors", "m_Mesh", "m_Bones",
                                     "m_BlendShapeWeights", "m_RootBone", "m_AABB", "m_DirtyAABB"};
        const char* const types[] = {"int", "bool", "bool", "PPtr<Mesh>", "vector", "vector", "PPtr<Transform>", "AABB", "bool"};
        TypeTreeIterator child = tree.Root().Children();
        // The root also lists the fields of the base classes. These are skipped up to the first
        // field of the skinned renderer itself; the null check ends the walk if that name is
        // absent, and the assertion in the loop below then fails.
        while (!child.IsNull() && std::strcmp(child.Name(), "m_Quality") != 0)
            child = child.Next();
        for (int field = 0; field < 9; ++field, child = child.Next())
        {
            ASSERT_FALSE(child.IsNull()) << names[field];
            EXPECT_STREQ(names[field], child.Name());
            EXPECT_STREQ(types[field], child.Type());
        }
        // Nothing may follow the dirty flag. The offsets counted back from the end of the stream
        // further down depend on this.
        EXPECT_TRUE(child.IsNull());

        dynamic_array<uint8_t> bytes = SmrWrite(*original);
        SkinnedMeshRenderer* streamed = AddComponent<SkinnedMeshRenderer>(*SmrObject("Streamed"));
        {
            MemoryStreamReader reader(bytes.data(), bytes.size(), "skinned");
            StreamReadTransfer transfer(reader, 0);
            TransferRoot(transfer, *streamed);
            // Reading must use up the stream exactly. A field read with the wrong size or padding
            // would leave the position off even if the values happened to agree.
            EXPECT_EQ(int64_t(bytes.size()), reader.GetPosition());
        }
        SmrExpectSameStoredFields(*original, *streamed);
        SkinnedMeshRenderer* safe = AddComponent<SkinnedMeshRenderer>(*SmrObject("Safe"));
        MemoryStreamReader reader(bytes.data(), bytes.size(), "skinned");
        // The second way of loading finds the fields through the type tree instead of relying on
        // the fixed order. It needs a fresh reader, since the first one has reached the end of the
        // bytes.
        SafeReadOf(*safe, reader, tree.Root(), 0, int64_t(bytes.size()));
        SmrExpectSameStoredFields(*original, *safe);

        // Without bones: a count of 0 where the three 12-byte pointers were, then the weights.
        original->SetBones(nullptr, 0);
        dynamic_array<uint8_t> empty = SmrWrite(*original);
        // Dropping three bones shortens the stream by exactly 36 bytes, which shows that the count
        // itself is still written and that no other field changed size.
        ASSERT_EQ(bytes.size() - 3 * 12, empty.size());
        // From the end: the dirty flag padded to 4, the bounds, the root bone, the two weights.
        const uint8_t* tail = empty.data() + empty.size() - (4 + 24 + 12 + 8 + 4 + 4);
        // Starting at -1 keeps an untouched variable from passing as the expected count of 0.
        int32_t boneCount = -1, weightCount = -1;
        float weights[2] = {};
        std::memcpy(&boneCount, tail, 4);
        std::memcpy(&weightCount, tail + 4, 4);
        std::memcpy(weights, tail + 8, 8);
        EXPECT_EQ(0, boneCount);
        EXPECT_EQ(2, weightCount);
        EXPECT_EQ(0.25f, weights[0]);
        EXPECT_EQ(40.0f, weights[1]);
    }

    TEST_F(SkinnedMeshRendererTest, RemappingRewritesTheMeshEveryBoneAndTheRootBone)
    {
        Mesh& mesh = SmrColumnMesh(1, 1);
        SkinnedMeshRenderer* renderer = SmrRenderer(*SmrObject("Body"), &mesh);
        // These ids are plain numbers for which the test makes no transforms; remapping works on
        // the stored ids. 12 serves as a bone and as the root bone, so both places must end up as
        // 1012.
        const int32_t bones[] = {10, 12, 14};
        renderer->SetBones(bones, 3);
        renderer->SetRootBoneID(12);
        // The second argument turns on write-back, so the ids returned by the functor are stored
        // in the renderer. The pass further down is made with false.
        PPtrRemapTransfer remap(0, true);
        SmrShiftIDs shift;
        shift.known = {mesh.GetInstanceID(), 10, 12, 14};
        remap.SetGenerateIDFunctor(&shift);
        TransferRoot(remap, *renderer);
        EXPECT_EQ(mesh.GetInstanceID() + 1000, renderer->GetMeshID());
        ASSERT_EQ(3u, renderer->GetBones().size());
        EXPECT_EQ(1010, renderer->GetBones()[0]);
        EXPECT_EQ(1012, renderer->GetBones()[1]);
        EXPECT_EQ(1014, renderer->GetBones()[2]);
        EXPECT_EQ(1012, renderer->GetRootBoneID());

        // A pass without write-back changes nothing.
        PPtrRemapTransfer look(0, false);
        look.SetGenerateIDFunctor(&shift);
        TransferRoot(look, *renderer);
        EXPECT_EQ(1010, renderer->GetBones()[0]);
        EXPECT_EQ(1012, renderer->GetRootBoneID());
    }

    TEST_F(SkinnedMeshRendererTest, TheOldMeshFieldNameLoadsAsTheMesh)
    {
        Mesh& mesh = SmrColumnMesh(1, 1);
        // Only the old mesh field is written, so the read also covers data in which all the other
        // fields of the renderer are absent.
        SmrOldStoredRenderer stored;
        stored.lodMesh = PPtr<Mesh>(mesh.GetInstanceID());
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree);
        dynamic_array<uint8_t> bytes = SmrWrite(stored);
        SkinnedMeshRenderer* renderer = AddComponent<SkinnedMeshRenderer>(*SmrObject("Body"));
        MemoryStreamReader reader(bytes.data(), bytes.size(), "level0");
        // The safe read is needed here because it goes by the names in the tree: m_LodMesh has to
        // be recognised as the mesh, which a read in fixed order could not do.
        SafeReadOf(*renderer, reader, tree.Root(), 0, int64_t(bytes.size()));
        EXPECT_EQ(mesh.GetInstanceID(), renderer->GetMeshID());
        // The id alone is not enough; it must also resolve to the live mesh object.
        EXPECT_EQ(&mesh, renderer->GetMesh());
    }

    TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsStayWithinTheMeshsChannels)
    {
        struct Case
        {
            int channels;
            uint32_t index;
            bool refused;
            // Length of the weight list after the call. An accepted write grows the list to the
            // channel count rather than to index + 1, so index 5 of 8 channels gives 8 entries.
            size_t sizeAfter;
        };
        const Case cases[] = {
            {3, 5, true, 0},   // past the channels: logged, nothing changes
            {8, 5, false, 8},  // grows to the channel count, zeros before the entry
            {8, 7, false, 8},
            {0, 0, true, 0},   // no channels at all
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.channels << " channels, index " << c.index);
            // All channels share one name, which does no harm because weights are addressed by
            // index.
            std::vector<const char*> names(size_t(c.channels), "Shape");
            Mesh& mesh = SmrColumnMesh(1, 1, names);
            SkinnedMeshRenderer* renderer = SmrRenderer(*SmrObject("Body"), &mesh);
            // Made anew in each round, so the count below covers this case's call alone.
            GraphicsLogCapture log;
            renderer->SetBlendShapeWeight(c.index, 30);
            // The size in the message is the channel count, not the length of the weight list:
            // index 5 on 3 channels gives "Array index (5) is out of bounds (size=3)", although
            // the list is still empty.
            const std::string message = "Array index (" + std::to_string(c.index) + ") is out of bounds (size=" + std::to_string(c.channels) + ")";
            EXPECT_EQ(c.refused ? 1 : 0, log.Count(message));
            ASSERT_EQ(c.sizeAfter, renderer->GetBlendShapeWeights().size());
            for (size_t i = 0; i < c.sizeAfter; ++i)
                EXPECT_EQ(i == c.index ? 30.0f : 0.0f, renderer->GetBlendShapeWeights()[i]);
            // Reading a refused index gives 0 rather than failing, so a caller cannot tell it from
            // a weight of 0.
            EXPECT_EQ(c.refused ? 0.0f : 30.0f, renderer->GetBlendShapeWeight(c.index));
        }

        // A read past the weights but within the channels gives 0, and so does one past the channels.
        Mesh& mesh = SmrColumnMesh(1, 1, {"A", "B", "C"});
        SkinnedMeshRenderer* renderer = SmrRenderer(*SmrObject("Body"), &mesh);
        EXPECT_EQ(0.0f, renderer->GetBlendShapeWeight(2));
        EXPECT_EQ(0.0f, renderer->GetBlendShapeWeight(0xFFFFFFFFu));
        // The weights stay, but a mesh without channels reads none of them.
        renderer->SetBlendShapeWeight(1, 9);
        // Changing the mesh does not trim the list, which keeps the 3 entries it grew to. The read
        // is limited by the channels of the current mesh, here none, so the 9 at index 1 is not
        // returned.
        renderer->SetMesh(&SmrColumnMesh(1, 1));
        EXPECT_EQ(3u, renderer->GetBlendShapeWeights().size());
        EXPECT_EQ(0.0f, renderer->GetBlendShapeWeight(1));
    }

    TEST_F(SkinnedMeshRendererTest, TheAnimatorBindingSurvivesAnEmptyBoneListButNotBonesOrTheAnimatorsClearing)
    {
        AnimationModuleDouble animation;
        // The order differs from the mesh's on purpose of the lookup: positions are Root 0, Bone2
        // 1, Bone0 2, Bone1 3, Body 4. Indices copied straight from the mesh order would be 0, 1,
        // 2 and fail below.
        animation.skeleton = {SmrHash("Root"), SmrHash("Bone2"), SmrHash("Bone0"), SmrHash("Bone1"), SmrHash("Body")};
        SetIAnimation(&animation);
        GameObject* character = SmrObject("Character");
        AnimatorDouble* animator = AddComponent<AnimatorDouble>(*character);
        // The Animator is on the parent, so binding has to look above the renderer's own object.
        GameObject* body = SmrObject("Body", Vector3f(0, 0, 0), character->QueryComponent<Transform>());
        SkinnedMeshRenderer* renderer = SmrRenderer(*body, &SmrColumnMesh(3, 3));

        renderer->BindToAnimator();
        // A reference, so the checks after each later step see the current state without fetching
        // it again.
        const SkinnedMeshRendererSkinState& state = renderer->GetSkinState();
        // The double is not a real Animator, so the stored pointer can be compared by address but
        // must not be used as one.
        EXPECT_EQ(reinterpret_cast<Animator*>(static_cast<Component*>(animator)), state.animator);
        // No root-bone hash in the mesh: the path from the Animator's transform ("Body") names the root.
        EXPECT_EQ(4, state.rootSkeletonIndex);
        ASSERT_EQ(3u, state.skeletonIndices.size());
        // Entry b is the skeleton position of the mesh's bone b: Bone0 is at 2, Bone1 at 3 and
        // Bone2 at 1.
        EXPECT_EQ(2, state.skeletonIndices[0]);
        EXPECT_EQ(3, state.skeletonIndices[1]);
        EXPECT_EQ(1, state.skeletonIndices[2]);

        renderer->SetBones(nullptr, 0);
        EXPECT_NE(nullptr, state.animator);
        EXPECT_EQ(3u, state.skeletonIndices.size());
        const int32_t bone = body->QueryComponent<Transform>()->GetInstanceID();
        // One real bone is enough to end the binding: the Animator and the indices are both
        // dropped. Setting an empty list just above left them alone.
        renderer->SetBones(&bone, 1);
        EXPECT_EQ(nullptr, state.animator);
        EXPECT_TRUE(state.skeletonIndices.empty());

        // Bound again, then the Animator clears its evaluation: the binding ends.
        renderer->SetBones(nullptr, 0);
        renderer->BindToAnimator();
        ASSERT_NE(nullptr, state.animator);
        // Raises the event by hand on the double. The renderer reacts because binding registered
        // it as a listener on the Animator.
        Object::InvokeEventCallbacks(animator, kObjectEventAnimatorClearEvaluation);
        EXPECT_EQ(nullptr, state.animator);
        // Bound again, then the Animator is deleted (it leaves its game object first).
        renderer->BindToAnimator();
        ASSERT_NE(nullptr, state.animator);
        character->RemoveComponentAtIndex(size_t(character->GetComponentIndex(animator)));
        DeleteEngineObject(animator);
        EXPECT_EQ(nullptr, state.animator);
        EXPECT_TRUE(state.skeletonIndices.empty());

        // A hash the skeleton lacks leaves the Animator remembered without indices, and still listened to.
        AnimatorDouble* second = AddComponent<AnimatorDouble>(*character);
        // Takes out Bone2, the second entry, so that the mesh's third bone hash has no match and
        // the whole index list stays empty rather than partly filled.
        animation.skeleton.erase(animation.skeleton.begin() + 1);
        renderer->BindToAnimator();
        EXPECT_NE(nullptr, state.animator);
        EXPECT_TRUE(state.skeletonIndices.empty());
        DeleteEngineObject(second);
        // The deletion reached the renderer, which shows that it listens even when the bone lookup
        // failed. Otherwise it would keep a pointer to a deleted object.
        EXPECT_EQ(nullptr, state.animator);
    }

    TEST_F(SkinnedMeshRendererTest, BonesThatDoNotMatchTheBindPosesAreLoggedAtEveryAttempt)
    {
        AnimationModuleDouble animation;
        SetIAnimation(&animation);
        GameObject* body = SmrObject("Body");
        AddComponent<AnimatorDouble>(*body);
        // Three bind poses but two bone name hashes, the mismatch that makes binding give up.
        Mesh& mesh = SmrColumnMesh(3, 2);
        SkinnedMeshRenderer* renderer = SmrRenderer(*body, &mesh);
        GraphicsLogCapture log;
        renderer->BindToAnimator();
        renderer->BindToAnimator();
        // Two calls, two messages: a failed attempt is not remembered, and neither call leaves an
        // Animator behind.
        EXPECT_EQ(2, log.Count("Bones do not match bindpose."));
        EXPECT_EQ(nullptr, renderer->GetSkinState().animator);
    }

    TEST_F(SkinnedMeshRendererTest, OffscreenUpdatingTakesTheBoundsFromTheBonesAndKeepsTheStoredBounds)
    {
        GameObject* body = SmrObject("Body");
        std::vector<int32_t> bones = SmrBones(3, body->QueryComponent<Transform>());
        SkinnedMeshRenderer* renderer = SmrRenderer(*body, &SmrColumnMesh(3, 3));
        renderer->SetBones(bones.data(), bones.size());
        // Placed far from the bones, so bounds taken from the stored box would be plainly wrong in
        // the checks below.
        const AABB stored(Vector3f(9, 9, 9), Vector3f(1, 1, 1));
        renderer->SetLocalAABB(stored);
        renderer->SetUpdateWhenOffscreen(true);
        // The top bone moves 3 along +X: its vertex (half a unit right of it) goes with it.
        static_cast<Transform*>(FindRegisteredObject(bones[2]))->SetPosition(Vector3f(3, 2, 0));
        // Done after the top bone was moved, so all three bones rise by 10 with the body: the
        // vertices end at (0.5, 10), (0.5, 11) and (3.5, 12) in x and y, which gives the four
        // limits checked below.
        body->QueryComponent<Transform>()->SetPosition(Vector3f(0, 10, 0));
        renderer->UpdateTransformInfo();
        const AABB& world = renderer->GetRendererData().worldBounds;
        EXPECT_NEAR(0.5f, world.m_Center.x - world.m_Extent.x, 1e-4f);
        EXPECT_NEAR(3.5f, world.m_Center.x + world.m_Extent.x, 1e-4f);
        EXPECT_NEAR(10.0f, world.m_Center.y - world.m_Extent.y, 1e-4f);
        EXPECT_NEAR(12.0f, world.m_Center.y + world.m_Extent.y, 1e-4f);
        // Local bounds: the same box relative to the renderer's position.
        EXPECT_NEAR(1.0f, renderer->GetRendererData().localBounds.m_Center.y, 1e-4f);
        EXPECT_EQ(stored.m_Center, renderer->GetStoredAABB().m_Center);
        EXPECT_EQ(stored.m_Extent, renderer->GetStoredAABB().m_Extent);
        // Taking bounds from the bones must not mark the stored bounds as out of date either.
        EXPECT_FALSE(renderer->GetDirtyAABB());
    }

    TEST_F(SkinnedMeshRendererTest, AScaledRootBoneGivesAnUnscaledMatrixAndScaledLocalBounds)
    {
        GameObject* body = SmrObject("Body");
        GameObject* root = SmrObject("Root", Vector3f(1, 0, 0), body->QueryComponent<Transform>());
        root->QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
        SkinnedMeshRenderer* renderer = SmrRenderer(*body, &SmrColumnMesh(3, 3));
        renderer->SetRootBoneID(root->QueryComponent<Transform>()->GetInstanceID());
        renderer->SetLocalAABB(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
        renderer->UpdateTransformInfo();
        const BaseRendererData& data = renderer->GetRendererData();
        // The root's scale of 2 is taken out of the matrix, so its axes have length 1, while the
        // position (1, 0, 0) stays.
        EXPECT_NEAR(1.0f, Magnitude(data.worldMatrix.GetAxisX()), 1e-5f);
        EXPECT_NEAR(1.0f, Magnitude(data.worldMatrix.GetAxisY()), 1e-5f);
        EXPECT_NEAR(1.0f, data.worldMatrix.GetPosition().x, 1e-5f);
        // The scale goes into the local box instead: centre y 1 * 2 = 2 and extents 1 * 2 = 2.
        // Matrix and box together still describe the same region of the world.
        EXPECT_NEAR(2.0f, data.localBounds.m_Center.y, 1e-5f);
        EXPECT_NEAR(2.0f, data.localBounds.m_Extent.x, 1e-5f);
        EXPECT_NEAR(2.0f, data.localBounds.m_Extent.y, 1e-5f);
        // World bounds: the stored box through the root's full matrix.
        EXPECT_NEAR(2.0f, data.worldBounds.m_Center.y, 1e-5f);
        EXPECT_NEAR(2.0f, data.worldBounds.m_Extent.z, 1e-5f);
        // The scaled box is a derived value; the stored one keeps its extent of 1, otherwise every
        // update would double it again.
        EXPECT_EQ(1, renderer->GetStoredAABB().m_Extent.x);
    }

    TEST_F(SkinnedMeshRendererTest, BonesPerVertexOtherThanOneAddTransformTypeFlagTwo)
    {
        SkinnedMeshRenderer* renderer = SmrRenderer(*SmrObject("Body"), &SmrColumnMesh(1, 1));
        renderer->SetLocalAABB(AABB());
        QualitySettings* quality = CreateObjectOfType<QualitySettings>();
        ASSERT_NE(nullptr, quality);
        quality->Reset();
        // The renderer finds the quality level through this global slot, so the test's own
        // settings object has to be in place before the loop.
        SetManagerInSlot(kQualitySettingsSlot, quality);
        const struct
        {
            int quality;
            int levelBlendWeights;
            int bonesPerVertex;
        } cases[] = {{1, 4, 1}, {2, 1, 2}, {4, 1, 4}, {0, 2, 2}, {0, 1, 1}, {0, 4, 4}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "m_Quality " << c.quality << ", level " << c.levelBlendWeights);
            quality->GetLevels()[size_t(quality->GetCurrentIndex())].blendWeights = c.levelBlendWeights;
            renderer->SetQuality(c.quality);
            EXPECT_EQ(c.bonesPerVertex, renderer->GetEffectiveBonesPerVertex());
            // The transform type is refreshed by this call, so it must follow the quality change
            // before the flag is checked.
            renderer->UpdateTransformInfo();
            EXPECT_EQ(c.bonesPerVertex != 1, (renderer->GetRendererData().transformType & 2) != 0);
        }
        // The slot is emptied before the object is deleted, so that nothing can reach a deleted
        // manager through it.
        SetManagerInSlot(kQualitySettingsSlot, nullptr);
        DeleteEngineObject(quality);
    }

    // A queue with room for one node and a page cursor.
    struct SmrNodeQueue
    {
        RenderNodeQueue queue{kMemTempAlloc};
        // Draws its pages from the queue's allocator. Being declared after the queue, it is
        // destroyed before it.
        PerThreadPageAllocator pages;
        int used = 0;
        SmrNodeQueue()
        {
            pages.Initialize(queue.GetPageAllocator());
            queue.ReserveNodes(1);
            // The array gets its one slot up front, with its contents not yet set, because the
            // renderer writes its node straight into it. A second node needs a second
            // SmrNodeQueue.
            queue.GetNodeArray().resize_uninitialized(1);
        }
        int Add(SkinnedMeshRenderer& renderer)
        {
            RenderNodeAddContext context;
            context.pages = &pages;
            const int index = renderer.AddAsRenderNode(queue, context);
            // A return of -1 gives 0 used nodes, and index 0 gives 1, so the destructor knows
            // whether the slot was ever filled.
            used = index + 1;
            return index;
        }
        ~SmrNodeQueue()
        {
            // Cuts the array to the nodes really written before releasing them; otherwise a
            // refused renderer would leave an unset slot for ReleaseNodes to work on.
            queue.GetNodeArray().resize_uninitialized(size_t(used));
            queue.ReleaseNodes();
            queue.GetNodeArray().resize_uninitialized(0);
        }
    };

    TEST_F(SkinnedMeshRendererTest, ARendererWithoutAMeshAddsNoNode)
    {
        SkinnedMeshRenderer* renderer = SmrRenderer(*SmrObject("Body"), nullptr);
        SmrNodeQueue nodes;
        EXPECT_EQ(-1, nodes.Add(*renderer));
    }

    TEST_F(SkinnedMeshRendererTest, ANodeDrawsTheSkinnedVerticesInPlaceOfTheMeshsFirstStream)
    {
        GameObject* body = SmrObject("Body");
        std::vector<int32_t> bones = SmrBones(3, body->QueryComponent<Transform>());
        SkinnedMeshRenderer* renderer = SmrRenderer(*body, &SmrColumnMesh(3, 3));
        renderer->SetBones(bones.data(), bones.size());
        // Becoming visible only marks the renderer as needing skinning. The work itself happens
        // when the node is added below, which clears the mark.
        renderer->BecameVisible();
        ASSERT_TRUE(renderer->GetSkinState().skinBeforeDrawing);

        SmrNodeQueue nodes;
        ASSERT_EQ(0, nodes.Add(*renderer));
        GfxBuffer* skinned = renderer->GetSkinnedVertexBuffer();
        ASSERT_NE(nullptr, skinned) << "skinned before its first node";
        EXPECT_FALSE(renderer->GetSkinState().skinBeforeDrawing);
        EXPECT_EQ(0u, renderer->GetSkinState().geometryJob) << "the node's geometry job is ended before drawing";
        const RenderNode& node = nodes.queue.GetNode(0);
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.nodeData);
        ASSERT_NE(nullptr, data);
        // The node carries the skinned buffer in its data, so the draw callback can bind it
        // without going back to the renderer.
        EXPECT_EQ(skinned, data->replacementStream0);
        EXPECT_NE(0u, node.rendererFlags & kRendererLastPositionBit) << "skinned motion vectors are on by default";
        EXPECT_EQ(nullptr, node.batchDrawCallback);
        ASSERT_NE(nullptr, node.drawCallback);
        ASSERT_NE(nullptr, node.alternateDrawCallback);

        // The device keeps a running list of draws, so the test compares against the count before
        // its own call.
        const size_t before = device.draws.size();
        const uint32_t positions = 1u << kShaderChannelVertex;
        // Calls the node's callback directly, as a render loop would, with a channel mask that
        // asks for positions alone.
        node.drawCallback(nodes.queue.GetNodes(), 0, 0, const_cast<uint32_t*>(&positions));
        ASSERT_EQ(before + 1, device.draws.size());
        ASSERT_FALSE(device.draws.back().streams.empty());
        EXPECT_EQ(skinned, device.draws.back().streams[0].buffer);
        ASSERT_EQ(1u, device.draws.back().ranges.size());
        // The three-bone column has one triangle, so one range of 3 indices is drawn.
        EXPECT_EQ(3u, device.draws.back().ranges[0].indexCount);

        // Without skinned motion vectors the node does not ask for last frame's positions.
        renderer->SetSkinnedMotionVectors(false);
        {
            // A new queue, because the first has room for one node and it is taken.
            SmrNodeQueue again;
            ASSERT_EQ(0, again.Add(*renderer));
            EXPECT_EQ(0u, again.queue.GetNode(0).rendererFlags & kRendererLastPositionBit);
        }

        // The clean-up before delete deletes the renderer's device buffer (the mesh keeps its own).
        const int deleted = device.deleted;
        renderer->CleanupBeforeDelete();
        EXPECT_EQ(nullptr, renderer->GetSkinnedVertexBuffer());
        // Exactly one more deletion: the skinned buffer goes, and the mesh's own buffers are not
        // touched.
        EXPECT_EQ(deleted + 1, device.deleted);
    }

    TEST_F(SkinnedMeshRendererTest, AMeshDeletedUnderTheRendererIsForgotten)
    {
        Mesh& mesh = SmrColumnMesh(1, 1, {"A", "B"});
        SkinnedMeshRenderer* renderer = SmrRenderer(*SmrObject("Body"), &mesh);
        // The renderer holds a direct pointer to the mesh besides its id, so it has to hear of the
        // deletion or the pointer would dangle.
        EXPECT_EQ(&mesh, renderer->GetCachedMesh());
        EXPECT_EQ(2u, renderer->GetSkinState().blendShapeChannelCount);
        DeleteEngineObject(&mesh);
        EXPECT_EQ(nullptr, renderer->GetCachedMesh());
        // The channel count taken from the mesh is cleared along with the pointer, so nothing
        // later sizes blend-shape work by a mesh that is gone.
        EXPECT_EQ(0u, renderer->GetSkinState().blendShapeChannelCount);
    }
}
