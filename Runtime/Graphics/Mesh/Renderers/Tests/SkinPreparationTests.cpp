// Skin preparation and dispatch: which work a renderer's record describes (copy, blend shapes, bones,
// the device), its skin matrices from bone Transforms, the bone hierarchy cache or an Animator's
// skeleton, the skinned vertex buffer of each path, the CPU geometry jobs writing it and the GPU
// branch on a recording device.
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinPreparation.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Mesh/Renderers/Tests/MeshRenderersTestSupport.h"
#include "Runtime/Graphics/Mesh/SkinMatrixJobData.h"
#include "Runtime/Graphics/Mesh/SkinRecord.h"
#include "Runtime/Graphics/Mesh/Tests/SkinnedMeshTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace
{
    // A pose buffer of the recording device.
    class PrepPoseBuffer : public GPUSkinPoseBuffer
    {
    public:
        int GetBoneCount() const override { return boneCount; }
        // Zero until the first UpdateSkinPoseBuffer, which stores the number of matrices it was
        // given.
        int boneCount = 0;
    };

    // Buffers in memory, and the GPU skinning calls recorded.
    class PrepDevice : public BufferTestDevice
    {
    public:
        struct Skinning
        {
            // Kept by value: the caller passes a reference that need not live longer than the
            // call.
            SkinMeshInfo info;
            GfxBuffer* destination;
            uint32_t flush;
        };
        // One entry per upload, holding a copy of the matrices, because the record that owns the
        // pose may be released before the test looks at it.
        std::vector<std::vector<Matrix4x4f>> uploadedPoses;
        std::vector<Skinning> skinnings;
        GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override { return new PrepPoseBuffer(); }
        void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override { delete buffer; }
        void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int count) override
        {
            // The cast holds because CreateGPUSkinPoseBuffer above hands out nothing but
            // PrepPoseBuffer.
            static_cast<PrepPoseBuffer*>(buffer)->boneCount = count;
            uploadedPoses.emplace_back(bones, bones + count);
        }
        // Records the call and leaves the destination untouched. Tests of the GPU path on this
        // device can therefore check what was asked for, not the skinned vertices.
        void SkinOnGPU(const SkinMeshInfo& info, GfxBuffer* destination, GfxBuffer*, uint32_t flush) override
        {
            skinnings.push_back({info, destination, flush});
        }
    };


    // Declared ahead of the fixture because PrepMesh hashes bone names with it.
    uint32_t PrepHash(const char* text);

    // Runs a test with worker threads, a graphics device, quality and player settings, and lists
    // of what it made. The Prep helpers fit together: the bones of PrepBones stand exactly where
    // the bind poses of PrepMesh expect them, so an unbent renderer gives skin matrices equal to
    // its root matrix. Root objects and meshes are listed by instance ID and deleted in TearDown,
    // so a test may destroy some of them itself.
    class SkinPreparationTest : public MeshRenderersFixture
    {
    protected:
        void SetUp() override
        {
            MeshRenderersFixture::SetUp();
            // Skin-matrix and geometry jobs run on workers.
            CreateJobQueue("Test Job System", "Worker Thread", 2);
            // The flag is set in the constructor of the derived fixture, which has run by the time
            // SetUp is called.
            if (onMesa)
                ASSERT_NE(nullptr, StartMesaDevice());
            else
                SetGfxDeviceForTests(&device);
            ASSERT_NE(nullptr, GetSkinnedMeshRendererManager());
            quality = CreateObjectOfType<QualitySettings>();
            quality->Reset();
            // The slot makes the settings visible to the code under test. The fixture still
            // deletes the object itself, after emptying the slot in TearDown.
            SetManagerInSlot(kQualitySettingsSlot, quality);
            player = CreateObjectOfType<PlayerSettings>();
            player->Reset();
            SetManagerInSlot(kPlayerSettingsSlot, player);
            // The list is static and outlives a test, so jobs of an earlier test would otherwise
            // be counted here.
            AnimationModuleDouble::ClearRanJobs();
        }
        void TearDown() override
        {
            // Must come first: deleting the renderers and meshes releases their device buffers,
            // which needs the device still installed and has to happen before the created and
            // deleted counts are compared below.
            DestroyTracked(objects, meshes);
            SetIAnimation(nullptr);
            // Both slots are emptied before the objects are deleted, so a lookup through a slot
            // cannot reach a deleted object.
            SetManagerInSlot(kQualitySettingsSlot, nullptr);
            SetManagerInSlot(kPlayerSettingsSlot, nullptr);
            DeleteEngineObject(quality);
            DeleteEngineObject(player);
            if (!onMesa)
            {
                EXPECT_EQ((int)device.created.size(), device.deleted) << "every device buffer is deleted with its owner";
                SetGfxDeviceForTests(nullptr);
                // The capabilities are global and several tests switch flags in them. Without the
                // reset the next test could start with GPU or compute skinning turned on.
                GetGraphicsCaps() = GraphicsCaps();
            }
            DestroyJobSystem();
            MeshRenderersFixture::TearDown();
        }

        Transform& PrepNode(const char* name, Transform* parent, const Vector3f& localPosition = Vector3f(0, 0, 0))
        {
            return NewNode(name, parent, localPosition, objects);
        }

        // One vertex per bone at (0.5, b, 0) (at least one vertex), normal (0, 0, 1) and tangent
        // (1, 0, 0, -1) when asked; weights[v] on the vertex (none when empty); bindPoses bind poses,
        // translations by (0, -b, 0); the named bone hashes; channelCount blend-shape channels with
        // one frame each moving vertex 0 by (0, 0, 1) at full weight 100.
        Mesh& PrepMesh(uint32_t vertexCount, bool normals, bool tangents, const std::vector<BoneWeights4>& weights, int bindPoses,
                       int channelCount = 0, std::vector<const char*> boneNames = {})
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            mesh->SetName("Column");
            meshes.push_back(mesh->GetInstanceID());
            std::vector<Vector3f> positions, normalValues;
            std::vector<Vector4f> tangentValues;
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                positions.push_back(Vector3f(0.5f, float(v), 0));
                normalValues.push_back(Vector3f(0, 0, 1));
                tangentValues.push_back(Vector4f(1, 0, 0, -1));
            }
            EXPECT_TRUE(mesh->SetVertices(positions.data(), vertexCount));
            if (normals)
                mesh->SetNormals(normalValues.data(), vertexCount);
            if (tangents)
                mesh->SetTangents(tangentValues.data(), vertexCount);
            std::vector<uint32_t> indices;
            for (uint32_t v = 0; v < vertexCount; ++v)
                indices.push_back(v);
            // Triangles need a multiple of three indices, so the list is filled up with vertex 0.
            // Three vertices need no filling; four give 0 1 2, 3 0 0.
            while (indices.size() % 3 != 0)
                indices.push_back(0);
            mesh->SetSubMeshCount(1, false);
            EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true, 0));
            if (!weights.empty())
                EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), uint32_t(weights.size())));
            std::vector<Matrix4x4f> poses(static_cast<size_t>(bindPoses));
            // Bind pose b undoes the place of bone b from PrepBones. Bone 2 stands at (0, 2, 0)
            // and its bind pose moves by (0, -2, 0), so together they cancel.
            for (int b = 0; b < bindPoses; ++b)
                poses[size_t(b)].SetTranslate(Vector3f(0, -float(b), 0));
            mesh->SetBindposes(poses.data(), uint32_t(bindPoses));
            // The hashes go in bone order and must come from the same function as those of the
            // skeleton double, or the lookup there fails.
            for (const char* name : boneNames)
                mesh->GetBoneNameHashes().push_back(PrepHash(name));
            BlendShapeData& shapes = mesh->GetBlendShapeData();
            for (int c = 0; c < channelCount; ++c)
            {
                BlendShapeVertex moved;
                moved.vertex = Vector3f(0, 0, 1);
                moved.index = 0;
                MeshBlendShape shape;
                // Read before the vertex is added, so it is the index the vertex is about to get:
                // channel 2 finds two vertices there and starts at 2.
                shape.firstVertex = (uint32_t)shapes.vertices.size();
                shape.vertexCount = 1;
                shapes.vertices.push_back(moved);
                shapes.shapes.push_back(shape);
                MeshBlendShapeChannel channel;
                channel.name = "Shape";
                // Each channel adds exactly one shape and one full weight, so channel, shape and
                // frame share the index c. The channels all have the same name, so tests address
                // them by index.
                channel.frameIndex = c;
                channel.frameCount = 1;
                shapes.channels.push_back(channel);
                shapes.fullWeights.push_back(100.0f);
            }
            mesh->RecalculateBounds();
            return *mesh;
        }

        // Vertex b on bone b alone.
        static std::vector<BoneWeights4> PrepOneBoneEach(int count, int firstBone = 0)
        {
            // A count of 3 ties vertices 0, 1 and 2 to bones 0, 1 and 2; firstBone shifts the bone
            // numbers and not the vertices.
            std::vector<BoneWeights4> weights(static_cast<size_t>(count));
            for (int v = 0; v < count; ++v)
            {
                weights[size_t(v)].weight[0] = 1;
                weights[size_t(v)].boneIndex[0] = firstBone + v;
            }
            return weights;
        }

        // Builds a renderer that is ready to skin. A null mesh is allowed and gives a renderer
        // with nothing to skin. Without bones the matrices have to come from an Animator's
        // skeleton.
        SkinnedMeshRenderer& PrepRenderer(Transform& node, Mesh* mesh, const std::vector<Transform*>& bones = {})
        {
            SkinnedMeshRenderer* renderer = AddComponent<SkinnedMeshRenderer>(node.GetGameObject());
            renderer->SetMaterialCount(0);
            std::vector<int32_t> ids;
            for (Transform* bone : bones)
                ids.push_back(bone->GetInstanceID());
            // Bones are handed over as instance IDs, so a bone destroyed later is one whose ID no
            // longer resolves.
            renderer->SetBones(ids.data(), ids.size());
            renderer->SetMesh(mesh);
            renderer->SetLocalAABB(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
            // Done last, when mesh and bones are set. Tests of the GPU path rely on this step
            // having made the device pose buffer.
            renderer->AwakeAfterLoad(kActivateAwakeFromLoad);
            return *renderer;
        }

        // Bones one unit apart along +Y under the parent, the first at the parent.
        std::vector<Transform*> PrepBones(Transform& parent, int count)
        {
            // The bones form a chain, each the child of the one before. Local offsets of 0, 1 and
            // 1 put three bones at heights 0, 1 and 2 above the parent, and bending one moves
            // those after it.
            std::vector<Transform*> bones;
            Transform* previous = &parent;
            for (int b = 0; b < count; ++b)
            {
                const std::string name = "Bone" + std::to_string(b);
                Transform& bone = PrepNode(name.c_str(), previous, Vector3f(0, b == 0 ? 0.0f : 1.0f, 0));
                bones.push_back(&bone);
                previous = &bone;
            }
            return bones;
        }

        // The renderer's skinned vertices once its geometry job is done.
        std::vector<uint8_t> PrepSkinnedBytes(SkinnedMeshRenderer& renderer)
        {
            // The job writes into the buffer, so it has to end before the bytes are read. Its
            // handle is then cleared so that it is not ended a second time. The result is empty
            // when the renderer has no skinned buffer.
            SkinnedMeshRendererSkinState& state = renderer.GetSkinState();
            if (state.geometryJob != 0)
            {
                device.EndGeometryJob(state.geometryJob);
                state.geometryJob = 0;
            }
            if (state.skinnedVertexBuffer == nullptr)
                return {};
            // This cast fits the in-memory device only; the Mesa test reads its buffer back
            // through OpenGL ES instead.
            return static_cast<BufferTestDevice::Buffer*>(state.skinnedVertexBuffer)->bytes;
        }

        static std::vector<uint8_t> PrepStreamZero(const Mesh& mesh)
        {
            const VertexData& data = mesh.GetVertexData();
            const StreamInfo& stream = data.GetStream(0);
            // Takes stride times vertex count bytes from the start of stream 0, which is what an
            // undeformed copy in the skinned buffer has to equal.
            const uint8_t* begin = data.GetDataPtr() + stream.offset;
            return std::vector<uint8_t>(begin, begin + size_t(stream.stride) * mesh.GetVertexCount());
        }

        static Vector3f PrepPosition(const std::vector<uint8_t>& bytes, const Mesh& mesh, uint32_t vertex)
        {
            float p[3];
            // Expects the position to be the first three floats of each vertex in stream 0. The
            // copy avoids reading floats through a byte pointer that may not be aligned for them.
            std::memcpy(p, bytes.data() + size_t(mesh.GetVertexData().GetStream(0).stride) * vertex, sizeof(p));
            return Vector3f(p[0], p[1], p[2]);
        }

        void PrepSkinAll(std::vector<SkinnedMeshRenderer*> renderers) { SkinRenderers(true, renderers.data(), int(renderers.size())); }

        // Turns on two of the conditions for the GPU path. The renderer's pose buffer and the
        // kSkinPrepareAllowGPU flag are still needed, and active blend shapes rule the path out.
        void PrepAllowGPU()
        {
            GetGraphicsCaps().features.hasGPUSkinning = true;
            player->Values().gpuSkinning = true;
        }

        // The Mesa tests' device is the OpenGL ES device on a Mesa context (the environment ends it).
        bool onMesa = false;
        PrepDevice device;
        QualitySettings* quality = nullptr;
        PlayerSettings* player = nullptr;
        std::vector<int32_t> objects;
        std::vector<int32_t> meshes;
    };

    uint32_t PrepHash(const char* text)
    {
        // The bone name hashes only have to match between mesh and skeleton double.
        uint32_t hash = 2166136261u;
        // Each byte is mixed in by exclusive or and then a multiplication that wraps around in 32
        // bits. The cast to uint8_t gives the same hash whether char is signed or not.
        for (const char* c = text; *c != 0; ++c)
            hash = (hash ^ uint8_t(*c)) * 16777619u;
        return hash;
    }

    void PrepExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    }

    TEST_F(SkinPreparationTest, AMeshWithoutBonesOrShapesIsCopiedIntoTheSkinnedBufferEveryFrame)
    {
        // No weights, no bind poses and no channels: nothing can deform the mesh, so the output
        // has to be stream 0 byte for byte.
        Mesh& mesh = PrepMesh(3, true, true, {}, 0);
        SkinnedMeshRenderer& renderer = PrepRenderer(PrepNode("Body", nullptr), &mesh);
        const std::vector<uint8_t> source = PrepStreamZero(mesh);
        for (int frame = 0; frame < 2; ++frame)
        {
            SCOPED_TRACE(frame);
            // The second round reuses the renderer and its buffer, which by then holds 0xAB
            // throughout, so equal bytes prove that the frame wrote them anew.
            PrepSkinAll({&renderer});
            ASSERT_NE(0u, renderer.GetSkinState().geometryJob) << "one geometry job for the renderer";
            EXPECT_EQ(source, PrepSkinnedBytes(renderer));
            // Scribbled over: the next frame writes it again.
            auto* buffer = static_cast<BufferTestDevice::Buffer*>(renderer.GetSkinnedVertexBuffer());
            std::fill(buffer->bytes.begin(), buffer->bytes.end(), uint8_t(0xAB));
        }
        const GfxBufferDesc& desc = renderer.GetSkinnedVertexBuffer()->GetDesc();
        EXPECT_EQ(kGfxBufferTargetVertex, desc.target);
        EXPECT_EQ(1, desc.usage);
        EXPECT_EQ(source.size(), desc.size);
        EXPECT_EQ(mesh.GetVertexData().GetStream(0).stride, desc.stride);
        EXPECT_EQ(1, mesh.GetSharedData().GetRefCount()) << "the jobs gave their references back";
    }

    TEST_F(SkinPreparationTest, TrailingWeightsAtOrBelowTheThresholdAreNotActive)
    {
        // The active count is the index of the last weight above the threshold plus one, so zeros
        // in front of it are counted. In the fourth case 0.5 at index 5 gives 6, and the 0.0001
        // after it does not extend that. The last case shows 0.001 to be above the threshold.
        const struct
        {
            std::vector<float> weights;
            int active;
        } cases[] = {
            {{}, 0},
            {{0.0001f, 0.0001f}, 0},
            {{1, 0, 0.0001f}, 1},
            {{0, 0, 0, 0, 0, 0.5f, 0.0001f, 0}, 6},
            {{0, 0, 0, 0, 0, 0, 0, 0.001f}, 8},
        };
        // Eight channels, enough for the longest list of weights below.
        Mesh& mesh = PrepMesh(3, true, false, {}, 0, 8);
        for (const auto& c : cases)
        {
            // A new renderer for each case, so weights set by the case before cannot leak into
            // this one.
            SkinnedMeshRenderer& renderer = PrepRenderer(PrepNode("Body", nullptr), &mesh);
            for (size_t i = 0; i < c.weights.size(); ++i)
                renderer.SetBlendShapeWeight(uint32_t(i), c.weights[i]);
            SkinRecord* record = PrepareSkin(renderer, kSkinPrepareNoVertexBuffer, nullptr);
            ASSERT_NE(nullptr, record) << "blend shapes without bones still give a record";
            EXPECT_EQ(c.active, record->activeBlendShapeCount) << c.weights.size();
            EXPECT_EQ(0, record->boneCount);
            EXPECT_EQ(&mesh.GetBlendShapeData(), record->blendShapeData);
            // The record carries the weights in front of the last active one as well, zeros
            // included, so index i still means channel i.
            for (int i = 0; i < c.active; ++i)
                EXPECT_EQ(c.weights[size_t(i)], record->blendWeights[i]);
            SkinRecord::Release(record);
        }
    }

    TEST_F(SkinPreparationTest, BoneWeightsBeyondTheBindPosesAreNotSkinned)
    {
        std::vector<BoneWeights4> weights = PrepOneBoneEach(3);
        // Seven bind poses allow the bone indices 0 to 6, so 7 is the first one out of range.
        weights[2].boneIndex[0] = 7;
        Mesh& mesh = PrepMesh(3, true, false, weights, 7);
        Transform& body = PrepNode("Body", nullptr);
        SkinnedMeshRenderer& renderer = PrepRenderer(body, &mesh, PrepBones(body, 7));
        // The capture has to exist before the call that logs.
        GfxLogCapture log;
        EXPECT_EQ(nullptr, PrepareSkin(renderer, 0, nullptr));
        EXPECT_TRUE(log.Contains("Bone weights do not match bones.")) << log.Text();
        // The per-frame pass meets the same refusal and must leave neither a job nor a buffer
        // behind.
        PrepSkinAll({&renderer});
        EXPECT_EQ(0u, renderer.GetSkinState().geometryJob);
        EXPECT_EQ(nullptr, renderer.GetSkinnedVertexBuffer());
    }

    TEST_F(SkinPreparationTest, BonesPerVertexComeFromTheRendererOrTheQualityLevel)
    {
        std::vector<BoneWeights4> weights = PrepOneBoneEach(3);
        // Vertex 0 is shared evenly by bones 0 and 2, so the influences for one bone per vertex
        // differ from those for two or four.
        weights[0].weight[0] = 0.5f;
        weights[0].weight[1] = 0.5f;
        weights[0].boneIndex[1] = 2;
        Mesh& mesh = PrepMesh(3, true, false, weights, 3);
        Transform& body = PrepNode("Body", nullptr);
        SkinnedMeshRenderer& renderer = PrepRenderer(body, &mesh, PrepBones(body, 3));
        // A renderer quality of 0 takes the number from the quality level. Any other value here
        // wins over the level, whether lower, as in {1, 4, 1}, or higher, as in {4, 2, 4}.
        const struct
        {
            int quality, levelBlendWeights, expected;
        } cases[] = {{0, 2, 2}, {0, 4, 4}, {0, 1, 1}, {1, 4, 1}, {4, 2, 4}};
        for (const auto& c : cases)
        {
            renderer.SetQuality(c.quality);
            // The current level is changed in place on the same renderer, so PrepareSkin has to
            // read it on each call.
            quality->GetLevels()[size_t(quality->GetCurrentIndex())].blendWeights = c.levelBlendWeights;
            SkinRecord* record = PrepareSkin(renderer, kSkinPrepareNoVertexBuffer, nullptr);
            ASSERT_NE(nullptr, record);
            EXPECT_EQ(c.expected, record->bonesPerVertex) << c.quality << " " << c.levelBlendWeights;
            // Compares pointers: the record refers to the mesh's own influences for that bone
            // count.
            EXPECT_EQ(mesh.GetBoneWeights(c.expected), record->boneInfluences);
            EXPECT_EQ(3, record->boneCount);
            SkinRecord::Release(record);
        }
    }

    TEST_F(SkinPreparationTest, OnlyARendererTheDeviceCanSkinWithGPUSkinningOnGetsAGPURecord)
    {
        Mesh& mesh = PrepMesh(3, true, false, PrepOneBoneEach(3), 3, 1);
        Transform& body = PrepNode("Body", nullptr);
        SkinnedMeshRenderer& renderer = PrepRenderer(body, &mesh, PrepBones(body, 3));
        // Remembered so that the cases can take the buffer away from the renderer and give it
        // back.
        GPUSkinPoseBuffer* poses = renderer.GetSkinState().devicePoseBuffer;
        ASSERT_NE(nullptr, poses) << "made at load";
        // The first row meets every condition and each later row breaks exactly one, so a failure
        // points at the condition that was ignored.
        const struct
        {
            bool setting, caps, poseBuffer, flag;
            float blendWeight;
            bool gpu;
        } cases[] = {
            {true, true, true, true, 0, true},
            {false, true, true, true, 0, false},  // "gpuSkinning" off: the CPU
            {true, false, true, true, 0, false},
            {true, true, false, true, 0, false},
            {true, true, true, false, 0, false},
            {true, true, true, true, 50, false},  // active blend shapes skin on the CPU
        };
        for (const auto& c : cases)
        {
            player->Values().gpuSkinning = c.setting;
            GetGraphicsCaps().features.hasGPUSkinning = c.caps;
            renderer.GetSkinState().devicePoseBuffer = c.poseBuffer ? poses : nullptr;
            renderer.SetBlendShapeWeight(0, c.blendWeight);
            SkinRecord* record = PrepareSkin(renderer, c.flag ? kSkinPrepareAllowGPU : 0, nullptr);
            ASSERT_NE(nullptr, record);
            EXPECT_EQ(c.gpu, record->gpu) << c.setting << c.caps << c.poseBuffer << c.flag << c.blendWeight;
            const GfxBufferDesc& desc = renderer.GetSkinnedVertexBuffer()->GetDesc();
            // The buffer's usage has to follow the path chosen for this record, 3 for the GPU and
            // 1 for the CPU, although the same renderer is used throughout.
            EXPECT_EQ(c.gpu ? 3 : 1, desc.usage);
            EXPECT_EQ(kGfxBufferTargetVertex, desc.target);
            SkinRecord::Release(record);
        }
        // Given back whatever the last case left, so that the renderer owns its pose buffer again
        // when it is destroyed.
        renderer.GetSkinState().devicePoseBuffer = poses;
    }

    TEST_F(SkinPreparationTest, TheSkinnedBufferFollowsThePathAndIsKeptWhileItsDescriptorStays)
    {
        Mesh& mesh = PrepMesh(3, true, false, {}, 0);
        SkinnedMeshRenderer& renderer = PrepRenderer(PrepNode("Body", nullptr), &mesh);
        EnsureSkinnedVertexBuffer(renderer, false);
        GfxBuffer* cpu = renderer.GetSkinnedVertexBuffer();
        ASSERT_NE(nullptr, cpu);
        EnsureSkinnedVertexBuffer(renderer, false);
        EXPECT_EQ(cpu, renderer.GetSkinnedVertexBuffer()) << "the same descriptor keeps the buffer";
        // Nothing deleted so far, which makes the count of 1 after the next change the replaced
        // buffer alone.
        EXPECT_EQ(0, device.deleted);

        // The large dynamic buffers of an OpenGL ES device: usage 2.
        GetGraphicsCaps().gles.useLargeDynamicBuffer = true;
        EnsureSkinnedVertexBuffer(renderer, false);
        EXPECT_EQ(2, renderer.GetSkinnedVertexBuffer()->GetDesc().usage);
        EXPECT_EQ(1, device.deleted);
        // Switched off again so that the next step differs from the first one by the GPU path
        // alone.
        GetGraphicsCaps().gles.useLargeDynamicBuffer = false;

        EnsureSkinnedVertexBuffer(renderer, true);
        EXPECT_EQ(3, renderer.GetSkinnedVertexBuffer()->GetDesc().usage);

        // Compute skinning: vertex plus raw access, a compute buffer id kept across re-creation.
        GetGraphicsCaps().features.hasComputeSkinning = true;
        GetGraphicsCaps().shaderCaps |= kShaderCapsCompute;
        EnsureSkinnedVertexBuffer(renderer, true);
        // Copied by value, so the checks on it do not depend on the buffer staying alive through
        // the next call.
        const GfxBufferDesc compute = renderer.GetSkinnedVertexBuffer()->GetDesc();
        EXPECT_EQ(kGfxBufferTargetVertex | kGfxBufferTargetStructured, compute.target);
        EXPECT_EQ(0, compute.usage);
        EXPECT_NE(0u, compute.computeBufferID.id);
        GfxBuffer* kept = renderer.GetSkinnedVertexBuffer();
        EnsureSkinnedVertexBuffer(renderer, true);
        // The same pointer shows that the second call arrived at a matching descriptor and did not
        // make a new buffer.
        EXPECT_EQ(kept, renderer.GetSkinnedVertexBuffer());
        EXPECT_EQ(mesh.GetVertexCount() * mesh.GetVertexData().GetStream(0).stride, compute.size);
    }

    TEST_F(SkinPreparationTest, DestroyedBonesSkinAsIdentityAndWithAllGoneTheLastVerticesStay)
    {
        Mesh& mesh = PrepMesh(3, false, false, PrepOneBoneEach(3), 3);
        Transform& body = PrepNode("Body", nullptr);
        std::vector<Transform*> bones;
        // The bones are siblings under the body, not a chain, so destroying one leaves the others.
        // Their x offsets of 1, 2 and 3 make each bone's effect on its vertex recognisable.
        for (int b = 0; b < 3; ++b)
            bones.push_back(&PrepNode("Bone", &body, Vector3f(float(b + 1), float(b), 0)));
        SkinnedMeshRenderer& renderer = PrepRenderer(body, &mesh, bones);

        PrepSkinAll({&renderer});
        std::vector<uint8_t> skinned = PrepSkinnedBytes(renderer);
        ASSERT_FALSE(skinned.empty());
        // Each vertex goes back to its bone's space by its bind pose, then to the bone: (0.5 + b + 1, b).
        for (uint32_t v = 0; v < 3; ++v)
            PrepExpectNear(Vector3f(0.5f + float(v + 1), float(v), 0), PrepPosition(skinned, mesh, v), "bones in place");

        // Vertex 1 was at (2.5, 1, 0). Without its bone just the bind pose (0, -1, 0) acts on the
        // source position (0.5, 1, 0), which leaves (0.5, 0, 0). Vertex 2 keeps bone 3 units out:
        // 0.5 + 3 = 3.5.
        DestroyGameObjectTree(&bones[1]->GetGameObject());
        PrepSkinAll({&renderer});
        skinned = PrepSkinnedBytes(renderer);
        PrepExpectNear(Vector3f(0.5f, 0, 0), PrepPosition(skinned, mesh, 1), "a missing bone is the identity: the bind pose alone");
        PrepExpectNear(Vector3f(3.5f, 2, 0), PrepPosition(skinned, mesh, 2), "the others stay");

        DestroyGameObjectTree(&bones[0]->GetGameObject());
        DestroyGameObjectTree(&bones[2]->GetGameObject());
        // One bone left is enough for a record, none is not. The frame below then schedules no new
        // skinning, so the buffer keeps the bytes compared with it.
        EXPECT_EQ(nullptr, PrepareSkin(renderer, 0, nullptr)) << "no bone found";
        PrepSkinAll({&renderer});
        EXPECT_EQ(skinned, PrepSkinnedBytes(renderer)) << "last frame's vertices stay";
    }

    TEST_F(SkinPreparationTest, SkinMatricesFromTheHierarchyCacheEqualThoseFromTheBones)
    {
        Mesh& mesh = PrepMesh(3, false, false, PrepOneBoneEach(3), 3);
        Transform& body = PrepNode("Body", nullptr, Vector3f(1, 2, 3));
        std::vector<Transform*> bones = PrepBones(body, 3);
        // Rotation and scale on different links of the chain, so that a wrong multiplication order
        // or a parent left out would show in the matrices.
        bones[1]->SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, 0.5f)));
        bones[2]->SetLocalScale(Vector3f(2, 1, 1));
        SkinnedMeshRenderer& renderer = PrepRenderer(body, &mesh, bones);
        Matrix4x4f root;
        // The inverse of the body's own placement at (1, 2, 3), which brings the bones' world
        // matrices into the body's space.
        root.SetTRInverse(Vector3f(1, 2, 3), Quaternionf::identity);

        // No usable cache may exist yet, or the first set of matrices would come from it and the
        // comparison would prove nothing.
        ASSERT_EQ(nullptr, GetSkinnedMeshRendererManager()->GetUsableCache(renderer));
        alignas(16) Matrix4x4f fromBones[3], fromCache[3], world[3];
        ASSERT_TRUE(GetSkinMatrices(renderer, root, mesh.GetBindposes().data(), fromBones, 3));
        // The update pass builds the cache, so the same call to GetSkinMatrices now takes the
        // other route.
        UpdateRenderersThroughManager();
        ASSERT_NE(nullptr, GetSkinnedMeshRendererManager()->GetUsableCache(renderer)) << "the update pass built the cache";
        ASSERT_TRUE(GetSkinMatrices(renderer, root, mesh.GetBindposes().data(), fromCache, 3));
        // World matrices have neither root nor bind pose applied, so they are compared with the
        // bones' own local-to-world matrices.
        ASSERT_TRUE(GetBoneWorldMatrices(renderer, world, 3));
        for (int i = 0; i < 3; ++i)
            for (int e = 0; e < 16; ++e)
            {
                EXPECT_NEAR(fromBones[i].m_Data[e], fromCache[i].m_Data[e], 1e-5f) << i << " " << e;
                EXPECT_NEAR(bones[size_t(i)]->GetLocalToWorldMatrix().m_Data[e], world[i].m_Data[e], 1e-5f) << i << " " << e;
            }
        // The cache holds three bones: more are refused.
        alignas(16) Matrix4x4f four[4];
        EXPECT_FALSE(GetBoneWorldMatrices(renderer, four, 4));
    }

    TEST_F(SkinPreparationTest, ARecordForSamplingHoldsOnlyTheSkinMatricesAndTheWeights)
    {
        Mesh& mesh = PrepMesh(3, true, false, PrepOneBoneEach(3), 3, 2);
        Transform& body = PrepNode("Body", nullptr);
        SkinnedMeshRenderer& renderer = PrepRenderer(body, &mesh, PrepBones(body, 3));
        // Only channel 1 has a weight, yet the active count is 2, because channel 0 in front of it
        // counts too.
        renderer.SetBlendShapeWeight(1, 30);
        Matrix4x4f root;
        root.SetTranslate(Vector3f(0, 0, 5));
        SkinRecord* record = PrepareSkinForSampling(renderer, root);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(3, record->boneCount);
        EXPECT_EQ(2, record->activeBlendShapeCount);
        EXPECT_EQ(30.0f, record->blendWeights[1]);
        EXPECT_EQ(&mesh.GetBlendShapeData(), record->blendShapeData);
        // No vertex pointers are filled in: the record offers the matrices and weights for
        // sampling and is not set up to write a vertex buffer.
        EXPECT_EQ(nullptr, record->sourceVertices);
        EXPECT_EQ(nullptr, record->destinationVertices);
        EXPECT_FALSE(record->gpu);
        // Bone b stands at (0, b, 0) and its bind pose undoes that: every skin matrix is the root's.
        for (int i = 0; i < 3; ++i)
            PrepExpectNear(Vector3f(0, 0, 5), record->pose[i].GetPosition(), "root x bone x bind pose");
        SkinRecord::Release(record);
    }

    TEST_F(SkinPreparationTest, AnEmissionPoseHoldsTheSkinMatricesTheInfluencesAndTheBlendShapes)
    {
        Mesh& mesh = PrepMesh(3, true, false, PrepOneBoneEach(3), 3, 1);
        Transform& body = PrepNode("Body", nullptr);
        SkinnedMeshRenderer& renderer = PrepRenderer(body, &mesh, PrepBones(body, 3));
        renderer.SetBlendShapeWeight(0, 50);
        Matrix4x4f root;
        root.SetTranslate(Vector3f(0, 0, 5));
        // Taken before the pose exists, so the check after Free shows that whatever references the
        // pose took on the mesh data were given back.
        const int references = mesh.GetSharedData().GetRefCount();
        SkinPose* pose = CreateEmissionPose(renderer, root);
        ASSERT_NE(nullptr, pose);
        EXPECT_TRUE(pose->hasBones);
        EXPECT_EQ(3, pose->boneCount);
        EXPECT_EQ(mesh.GetBoneWeights(pose->bonesPerVertex), pose->boneInfluences);
        EXPECT_EQ(1, pose->activeBlendShapeCount);
        for (int i = 0; i < 3; ++i)
            PrepExpectNear(Vector3f(0, 0, 5), pose->boneMatrices[i].GetPosition(), "root x bone x bind pose");
        // Vertex 0 moves by half of (0, 0, 1); the others have no delta.
        const uint32_t vertices[4] = {0, 1, 0, 2};
        // Four vertices at a time, stored by component: x in 0 to 3, y in 4 to 7, z in 8 to 11.
        // Vertex 0 is listed first and third, so its z values are at 8 and 10. Weight 50 of 100
        // times a delta of 1 gives 0.5.
        float positions[12] = {}, normals[12] = {};
        ApplyBlendShapes4(*pose, vertices, positions, normals);
        EXPECT_NEAR(0.5f, positions[8], 1e-6f);
        EXPECT_EQ(0.0f, positions[9]);
        EXPECT_NEAR(0.5f, positions[10], 1e-6f);
        EXPECT_EQ(0.0f, positions[11]);
        SkinPose::Free(pose);
        // Freeing null has to be harmless, which suits callers of CreateEmissionPose, since it
        // returns null for a renderer without a mesh.
        SkinPose::Free(nullptr);
        EXPECT_EQ(references, mesh.GetSharedData().GetRefCount());

        // A renderer without a mesh has no pose.
        SkinnedMeshRenderer& empty = PrepRenderer(PrepNode("Empty", nullptr), nullptr);
        EXPECT_EQ(nullptr, CreateEmissionPose(empty, root));
    }

    TEST_F(SkinPreparationTest, AnAnimatorSkeletonFeedsTheRecordThroughAJobAfterTheAnimatorsOwn)
    {
        AnimationModuleDouble animation;
        animation.skeleton = {PrepHash("Root"), PrepHash("B0"), PrepHash("B1"), PrepHash("B2")};
        SetIAnimation(&animation);
        Transform& character = PrepNode("Character", nullptr);
        // The Animator sits on the parent of the renderer's object and has to be there before the
        // renderer is made, so that the renderer can find it when it binds.
        AddComponent<AnimatorDouble>(character.GetGameObject());
        Transform& body = PrepNode("Body", &character);
        // The mesh names its bones in another order than the skeleton does, so a missing index
        // mapping would show in the matrices.
        Mesh& mesh = PrepMesh(3, false, false, PrepOneBoneEach(3), 3, 0, {"B2", "B0", "B1"});
        mesh.SetRootBoneNameHash(PrepHash("Root"));
        // No bone Transforms are passed, so the skeleton is the one source of matrices.
        SkinnedMeshRenderer& renderer = PrepRenderer(body, &mesh);

        SkinRecord* record = PrepareSkin(renderer, kSkinPrepareNoVertexBuffer, nullptr);
        ASSERT_NE(nullptr, record);
        const SkinnedMeshRendererSkinState& state = renderer.GetSkinState();
        EXPECT_FALSE(record->skinMatrixFence.IsEmpty());
        EXPECT_EQ(record->skinMatrixFence, state.skinMatrixFence);
        EXPECT_EQ(record->skinMatrixFence, animation.animatorFence) << "whoever waits for the Animator waits for the job";
        // The job may still be running on a worker. Neither the recorded jobs nor the pose can be
        // read until this fence is done.
        SyncFence(animation.animatorFence);
        const std::vector<SkinMatrixJobData> jobs = AnimationModuleDouble::RanJobs();
        ASSERT_EQ(1u, jobs.size());
        const SkinMatrixJobData& job = jobs[0];
        EXPECT_EQ(state.animator, job.animator);
        EXPECT_EQ(3, job.boneCount);
        // Position of the root bone's hash in the skeleton table, where "Root" comes first.
        EXPECT_EQ(0, job.rootIndex);
        EXPECT_NE(nullptr, job.sharedMeshData) << "bind poses wanted";
        EXPECT_FALSE(job.raw);
        EXPECT_TRUE(job.selfOwned);
        EXPECT_EQ(record->pose, job.output);
        EXPECT_EQ(character.GetTransformAccess(), job.animatorTransform);
        // Skeleton indices of B2, B0, B1.
        EXPECT_EQ(3.0f, record->pose[0].m_Data[12]);
        EXPECT_EQ(1.0f, record->pose[1].m_Data[12]);
        EXPECT_EQ(2.0f, record->pose[2].m_Data[12]);
        SkinRecord::Release(record);
        EXPECT_EQ(1, mesh.GetSharedData().GetRefCount()) << "the job dropped its reference";

        // The raw matrices at once, on this thread; a misaligned output is named and still filled.
        alignas(16) Matrix4x4f raw[4];
        // No fence is waited for here: the job has to have run by the time the call returns. It is
        // the newest entry in the list.
        ASSERT_TRUE(GetBoneWorldMatrices(renderer, raw, 3));
        EXPECT_TRUE(AnimationModuleDouble::RanJobs().back().raw);
        EXPECT_EQ(nullptr, AnimationModuleDouble::RanJobs().back().sharedMeshData);
        GfxLogCapture log;
        // Four bytes into a 16-byte aligned array is misaligned, and two matrices from there still
        // fit into the four that the array holds.
        Matrix4x4f* misaligned = reinterpret_cast<Matrix4x4f*>(reinterpret_cast<uint8_t*>(raw) + 4);
        SkinMatrixJobData* data = CreateSkinMatrixJob(renderer, misaligned, 2, false, true);
        EXPECT_TRUE(log.Contains("Skin matrices must be 16-byte aligned")) << log.Text();
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(misaligned, data->output);
        // This job was created without being run, so the test that holds it has to destroy it.
        DestroySkinMatrixJobData(data);

        // Without the module's skin-matrix function there is no job and no record.
        animation.skinMatrices = nullptr;
        EXPECT_EQ(nullptr, PrepareSkin(renderer, kSkinPrepareNoVertexBuffer, nullptr));
    }

    TEST_F(SkinPreparationTest, TheGPUBranchUploadsThePoseSkinsCountsADrawAndReleasesTheRecordTwice)
    {
        // Comes before the renderer is made, so the whole set-up already sees GPU skinning as
        // available.
        PrepAllowGPU();
        Mesh& mesh = PrepMesh(3, true, false, PrepOneBoneEach(3), 3);
        Transform& body = PrepNode("Body", nullptr);
        std::vector<Transform*> bones = PrepBones(body, 3);
        SkinnedMeshRenderer& renderer = PrepRenderer(body, &mesh, bones);
        ASSERT_NE(nullptr, renderer.GetSkinState().devicePoseBuffer) << "made at load";

        SkinRecord* record = PrepareSkinForRendering(renderer, kSkinPrepareAllowGPU, nullptr);
        ASSERT_NE(nullptr, record);
        ASSERT_TRUE(record->gpu);
        ASSERT_EQ(mesh.GetSkinBuffer(record->bonesPerVertex), record->gpuSkinBuffer);
        ASSERT_NE(nullptr, record->gpuSkinBuffer);
        // Copied now, for comparison with the upload after the record's references have been
        // dropped.
        std::vector<Matrix4x4f> pose(record->pose, record->pose + 3);
        // An extra reference keeps the record alive through the dispatch. Exactly this one must be
        // left afterwards, and the test releases it itself.
        record->Retain();
        // The statistics may not start at zero, so the checks compare with these values: one more
        // draw call and three more vertices.
        const int drawCalls = device.GetFrameStats().drawCalls, vertices = device.GetFrameStats().vertices;
        SkinGeometryJobEntry entries[1];
        int entryCount = 0;
        // The argument true marks this as the last GPU record, which is expected to arrive at the
        // device as flush 1.
        DispatchSkin(renderer, record, true, device, entries, entryCount);
        EXPECT_EQ(0, entryCount) << "no geometry job";
        EXPECT_EQ(1, record->refCount.load()) << "the pose upload and the creator each dropped a reference";
        SkinRecord::Release(record);

        ASSERT_EQ(1u, device.uploadedPoses.size());
        ASSERT_EQ(3u, device.uploadedPoses[0].size());
        EXPECT_EQ(0, std::memcmp(pose.data(), device.uploadedPoses[0].data(), sizeof(Matrix4x4f) * 3));
        ASSERT_EQ(1u, device.skinnings.size());
        const PrepDevice::Skinning& skinning = device.skinnings[0];
        EXPECT_EQ(renderer.GetSkinnedVertexBuffer(), skinning.destination);
        EXPECT_EQ(1u, skinning.flush) << "the last GPU record flushes";
        EXPECT_EQ(3, skinning.info.vertexCount);
        EXPECT_EQ(renderer.GetEffectiveBonesPerVertex(), skinning.info.bonesPerVertex);
        EXPECT_EQ(renderer.GetSkinState().devicePoseBuffer, skinning.info.poses);
        // The device has to read from the mesh's own stream 0 buffer and write to the renderer's
        // skinned buffer, which keeps the source intact for the next frame.
        EXPECT_EQ(mesh.GetMeshBuffers()->streams[0].buffer, skinning.info.sourceBuffer);
        EXPECT_EQ(3u, skinning.info.channels) << "position and normal";
        EXPECT_EQ(drawCalls + 1, device.GetFrameStats().drawCalls);
        EXPECT_EQ(vertices + 3, device.GetFrameStats().vertices);

        // Through the per-frame pass: two GPU renderers, only the second flushes.
        SkinnedMeshRenderer& second = PrepRenderer(PrepNode("Second", nullptr), &mesh, bones);
        // Clears the call made by the direct dispatch, so that entries 0 and 1 belong to the two
        // renderers in the order they are passed.
        device.skinnings.clear();
        PrepSkinAll({&renderer, &second});
        ASSERT_EQ(2u, device.skinnings.size());
        EXPECT_EQ(0u, device.skinnings[0].flush);
        EXPECT_EQ(1u, device.skinnings[1].flush);
        EXPECT_EQ(0u, renderer.GetSkinState().geometryJob);
    }

    TEST_F(SkinPreparationTest, TheStepSkinsVisibleRenderersOnlyWhileTheLoopRenders)
    {
        Mesh& mesh = PrepMesh(3, true, false, {}, 0);
        SkinnedMeshRenderer& renderer = PrepRenderer(PrepNode("Body", nullptr), &mesh);
        // No culling runs in this test, so the renderer is marked visible by hand for the step to
        // pick it up.
        GetSkinnedMeshRendererManager()->SetVisible(renderer, true);
        InstallUpdateAllSkinnedMeshesStep();
        // "PostLateUpdate/UpdateAllSkinnedMeshes": after UpdateAllRenderers and EnlightenRuntimeUpdate.
        ASSERT_STREQ("UpdateAllSkinnedMeshes", GetPlayerLoopStepName(89));
        // The name check above ties index 89 to this step; if the loop's order changes, the test
        // stops there before calling some other step.
        PlayerLoopFunction step = GetPlayerLoopCallbacks().steps[89];
        ASSERT_EQ(&UpdateAllSkinnedMeshes, step);

        // The flag is global, so it is remembered here and put back at the end.
        const bool rendering = IsPlayerLoopRendering();
        SetPlayerLoopRendering(false);
        step();
        // The renderer is visible, so the missing job can only be due to the loop not rendering.
        EXPECT_EQ(0u, renderer.GetSkinState().geometryJob);
        SetPlayerLoopRendering(true);
        step();
        EXPECT_NE(0u, renderer.GetSkinState().geometryJob);
        // Also ends the geometry job the step started, before the test restores the flag and
        // removes the step.
        EXPECT_EQ(PrepStreamZero(mesh), PrepSkinnedBytes(renderer));
        SetPlayerLoopRendering(rendering);
        RemoveUpdateAllSkinnedMeshesStep();
        EXPECT_NE(&UpdateAllSkinnedMeshes, GetPlayerLoopCallbacks().steps[89]);
    }

    // The character's body on the OpenGL ES device of a Mesa context, its middle and top bones bent by
    // 45 degrees: skinned by the device's transform feedback and by the CPU kernels.
    class PrepMesaTest : public SkinPreparationTest
    {
    protected:
        // Set during construction, because SetUp of the base class picks the device by this flag.
        PrepMesaTest() { onMesa = true; }
    };

    TEST_F(PrepMesaTest, TransformFeedbackSkinningOfTheBodyMatchesTheCPUKernels)
    {
        // The device reports no GPU skinning; forced here, before the renderer makes its pose buffer.
        GetGraphicsCaps().features.hasGPUSkinning = true;
        player->Values().gpuSkinning = true;
        Mesh* mesh = CreateObjectOfType<Mesh>();
        meshes.push_back(mesh->GetInstanceID());
        BuildSkinCylinderMesh(*mesh);
        Transform& body = PrepNode("Body", nullptr);
        Transform& bone0 = PrepNode("Bone0", &body);
        // The bones stand at heights 0, 2/3 and 4/3 while the chain is straight.
        Transform& bone1 = PrepNode("Bone1", &bone0, Vector3f(0, 2.0f / 3.0f, 0));
        Transform& bone2 = PrepNode("Bone2", &bone1, Vector3f(0, 2.0f / 3.0f, 0));
        const Quaternionf bend = EulerToQuaternion(Vector3f(0, 0, 0.785398f));
        bone1.SetLocalRotation(bend);
        // Both bones turn by 45 degrees and the top one is the child of the middle one, so the top
        // one ends up turned by 90 degrees.
        bone2.SetLocalRotation(bend);
        SkinnedMeshRenderer& renderer = PrepRenderer(body, mesh, {&bone0, &bone1, &bone2});
        renderer.SetQuality(2);
        ASSERT_NE(nullptr, renderer.GetSkinState().devicePoseBuffer);

        // Skinned without kSkinPrepareAllowGPU, so the record stays on the CPU although GPU
        // skinning is on. Its result goes to the renderer's cpuOutput and not to a device buffer.
        SkinRecord* cpu = PrepareSkin(renderer, kSkinPrepareNoVertexBuffer | kSkinPrepareCPUOutput, nullptr);
        ASSERT_NE(nullptr, cpu);
        ASSERT_FALSE(cpu->gpu);
        // Runs the CPU kernels directly on this thread, so the output is complete when the call
        // returns.
        cpu->Skin();
        SkinRecord::Release(cpu);
        // Copied out, so that the reference vertices do not depend on what SkinNow does with the
        // renderer's state.
        const std::vector<uint8_t> expected(renderer.GetSkinState().cpuOutput.begin(), renderer.GetSkinState().cpuOutput.end());

        ASSERT_TRUE(SkinNow(renderer));
        EXPECT_EQ(0u, renderer.GetSkinState().geometryJob) << "the device skinned it";
        GfxBuffer* skinned = renderer.GetSkinnedVertexBuffer();
        ASSERT_NE(nullptr, skinned);
        DataBufferGLES* written = static_cast<BufferGLES*>(skinned)->GetDataBuffer();
        ASSERT_NE(nullptr, written);
        // Equal sizes are also what lets the mapping below cover the whole buffer with the length
        // of the expected bytes.
        ASSERT_EQ(expected.size(), skinned->GetDesc().size);
        std::vector<uint8_t> actual(expected.size());
        const void* mapped = written->Map(0, actual.size(), GL_MAP_READ_BIT);
        ASSERT_NE(nullptr, mapped);
        // The mapped pointer is valid only until Unmap, so the bytes are copied out first.
        std::memcpy(actual.data(), mapped, actual.size());
        written->Unmap();

        // Positions and normals of every vertex (stream 0: position, normal, tangent).
        const uint32_t stride = mesh->GetVertexData().GetStream(0).stride;
        // Keeps the worst difference over all vertices, so a failure reports one number. Floats 0
        // to 2 are the position and 3 to 5 the normal; the tangent behind them is not compared.
        float largest = 0;
        for (size_t v = 0; v < mesh->GetVertexCount(); ++v)
            for (int f = 0; f < 6; ++f)
            {
                float a, b;
                std::memcpy(&a, actual.data() + v * stride + size_t(f) * 4, 4);
                std::memcpy(&b, expected.data() + v * stride + size_t(f) * 4, 4);
                largest = std::max(largest, std::fabs(a - b));
            }
        EXPECT_LT(largest, 1e-4f);
        // The top ring moved off the straight line: the bones were applied.
        const Vector3f top = PrepPosition(actual, *mesh, mesh->GetVertexCount() - 1);
        // Matching the CPU alone would not show that anything bent. The first bend already carries
        // the top bone's pivot to x = -2/3 x sin 45 degrees, about -0.47, so an x below -0.3 is
        // out of reach for an unbent body.
        EXPECT_LT(top.x, -0.3f) << top.y;
    }
}
