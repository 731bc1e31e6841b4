// Mesh particles through one camera pass and their draws: where the geometry set-up puts each mesh
// renderer's vertices and indices in the pass's chunk and the shared quad run after them, the
// renderer whose output needs 32-bit indices the device lacks, the instance job of an instanced
// renderer and its upload before the draw, the instanced draws per mesh with their first instance,
// the per-particle copies' ranges, and the batching modes and callbacks of mesh nodes, all seen
// through a recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleSet.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// A test shader's runtime shader goes into the shader's slot (a private member, reached through an
// explicit instantiation, which may name it).
namespace mesh_draw_tests
{
    // The friend function is defined inside the template body, so it comes into being only when
    // the template is instantiated, and it returns that instantiation's member pointer.
    // Instantiating the template for a second member would define the same function twice.
    template<Prism::RuntimeShader* Shader::*Member>
    struct MeshDrawRuntimeShaderSlot
    {
        friend Prism::RuntimeShader* Shader::*MeshDrawRuntimeShaderMember() { return Member; }
    };
    // A friend first declared inside a class is found only through its arguments' types, and this
    // function takes none. Without this namespace-scope declaration neither the using-declaration
    // below nor a plain call could name it.
    Prism::RuntimeShader* Shader::*MeshDrawRuntimeShaderMember();
    template struct MeshDrawRuntimeShaderSlot<&Shader::m_RuntimeShader>;
}

namespace
{
    using mesh_draw_tests::MeshDrawRuntimeShaderMember;

    // A memory-buffer device with a real dynamic VBO that records chunk draws, stencil binds, the
    // property sheets handed over with draws, the instance jobs scheduled, the geometry jobs ended
    // and the uploads into compute buffers; the records of the last dynamic-VBO batch are kept once
    // its jobs ran.
    class MeshDrawTestDevice : public BufferTestDevice
    {
    public:
        // Notes each chunk draw in the owning device and then forwards it, so the real dynamic VBO
        // still carries out the draw. The owner reference stays valid because the device releases
        // its VBO in TearDown, before the device itself goes away.
        class RecordingVBO : public GenericDynamicVBO
        {
        public:
            explicit RecordingVBO(MeshDrawTestDevice& device) : GenericDynamicVBO(device, 1, 0u, 0u), m_Owner(device) {}
            void DrawChunk(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DynamicVBOChunkRange* ranges, int count) override
            {
                // The ranges are copied because the caller passes only a pointer and a count,
                // while the tests look at them after the draw has returned.
                m_Owner.chunkDraws.push_back(std::vector<DynamicVBOChunkRange>(ranges, ranges + count));
                m_Owner.events.push_back("chunk x" + std::to_string(count));
                GenericDynamicVBO::DrawChunk(handle, declaration, ranges, count);
            }

        private:
            MeshDrawTestDevice& m_Owner;
        };

        // What one sheet carried for an instanced draw. A value of -1 in the last two fields means
        // the sheet lacked that property, which keeps a missing property distinct from one that
        // was set to 0.
        struct PropertyHandOver
        {
            float baseInstance;
            int32_t instanceData;
            float useMeshColors;
        };

        // One log shared by chunk draws, mesh draws, stencil binds and ended jobs, so a test can
        // check their order against each other and not only that each happened.
        std::vector<std::string> events;
        std::vector<std::vector<DynamicVBOChunkRange>> chunkDraws;
        std::vector<PropertyHandOver> handOvers;
        // Replaced by each scheduling call rather than appended to, so it holds the instance jobs
        // of the latest call only.
        std::vector<GeometryJobInstruction> instanceJobs;
        std::vector<GeometryJobHandle> endedJobs;
        std::vector<size_t> uploads;
        std::vector<GeometryJobData> ranRecords;
        int batches = 0;
        // A deque keeps the addresses of its elements when more are pushed. CreateStencilState
        // hands out such addresses as state handles, and a vector that reallocates would leave the
        // earlier ones dangling.
        std::deque<GfxStencilState> stencilStates;

        DynamicVBO* CreateDynamicVBO() override { return VELTO_NEW(RecordingVBO, GetMemoryLabel(), *this); }
        const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
        {
            stencilStates.push_back(state);
            // The opaque handle is simply the address of the stored description. SetStencilState
            // casts it back to read the compare function, so a handle that came from another
            // device must not reach this one.
            return reinterpret_cast<const DeviceStencilState*>(&stencilStates.back());
        }
        void SetStencilState(const DeviceStencilState* state, int reference) override
        {
            const GfxStencilState* desc = reinterpret_cast<const GfxStencilState*>(state);
            // Logs the front compare value followed by the reference: a state with compare 5 bound
            // with reference 1 becomes "stencil 5 1", and an unbind starts with "stencil null".
            events.push_back("stencil " + (desc != nullptr ? std::to_string(int(desc->front.compare)) : std::string("null")) + " " + std::to_string(reference));
        }
        void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
        {
            // Only the instanced draws' sheets (they carry the first instance).
            PropertyHandOver seen{-1.0f, -1, -1.0f};
            // A sheet without the base instance property leaves no record at all, so the size of
            // handOvers counts only the sheets that carry it.
            const int base = sheet.FindPropertyIndex(GetBaseInstanceIDName(), kShaderPropertyFloat);
            if (base < 0)
                return;
            seen.baseInstance = sheet.GetFloat(base);
            const int buffer = sheet.FindPropertyIndex(ShaderPropertyNameToID("velto_ParticleInstanceData"), kShaderPropertyBuffer);
            if (buffer >= 0)
                seen.instanceData = *sheet.GetBufferValue(buffer);
            const int colors = sheet.FindPropertyIndex(ShaderPropertyNameToID("velto_ParticleUseMeshColors"), kShaderPropertyFloat);
            if (colors >= 0)
                seen.useMeshColors = sheet.GetFloat(colors);
            handOvers.push_back(seen);
        }
        void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                         int rangeCount, VertexDeclaration* declaration) override
        {
            // Logs first instance and instance count of the first range, so thirty instances from
            // the seventieth on read "mesh 70+30". At least one range is required, and further
            // ranges would not show up in the event; the complete call goes on to the base class,
            // whose draw list the tests read for index counts.
            events.push_back("mesh " + std::to_string(ranges[0].firstInstance) + "+" + std::to_string(ranges[0].instanceCount));
            BufferTestDevice::DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration);
        }
        void ScheduleGeometryJobsToTempMemory(GeometryJobFunc* job, GeometryJobPostScheduleFunc* postSchedule, const GeometryJobInstruction* instructions,
                                              int count) override
        {
            // The instructions are copied before scheduling, so handle, target buffer and byte
            // size can still be compared after the caller's array is gone.
            instanceJobs.assign(instructions, instructions + count);
            GfxDevice::ScheduleGeometryJobsToTempMemory(job, postSchedule, instructions, count);
        }
        void EndGeometryJob(GeometryJobHandle handle) override
        {
            endedJobs.push_back(handle);
            events.push_back("end job");
            GfxDevice::EndGeometryJob(handle);
        }
        // Keeps only the byte count; the contents are dropped and nothing is forwarded. Ten
        // records of 56 bytes therefore appear as a single entry of 560.
        void SetComputeBufferData(GfxBuffer*, const void*, size_t bytes, size_t) override { uploads.push_back(bytes); }
        // Swaps the caller's completion for RecordingCompletion and remembers the original to call
        // it afterwards. The hook is a plain function pointer with no room for a context, so
        // device, completion and count travel in statics. One batch must have completed before the
        // next is scheduled, or the later one would overwrite what the earlier one still needs.
        void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc* job, GeometryJobFunc* completion, GeometryJobPostScheduleFunc* postSchedule,
                                            GeometryJobData* records, int count, GfxPrimitiveType type, DynamicVBOChunkHandle* outChunk) override
        {
            ++batches;
            s_Recorder = this;
            s_Completion = completion;
            s_Count = count;
            GfxDevice::ScheduleDynamicVBOGeometryJobs(job, &RecordingCompletion, postSchedule, records, count, type, outChunk);
        }
        // Waits for the jobs and then closes the dynamic VBO's batch. ranRecords can be relied on
        // only after this call. TearDown calls it again, so it also runs when nothing is pending.
        void Finish()
        {
            WaitForPendingGeometryJobs();
            EndDynamicVBOGeometryJobs();
        }

    private:
        static void RecordingCompletion(GeometryJobData* records)
        {
            // The copy is taken before the original completion runs, so the tests see the records
            // as the jobs left them, whatever the completion then does with them. The original
            // completion is called unconditionally and must not be null.
            s_Recorder->ranRecords.assign(records, records + s_Count);
            s_Completion(records);
        }
        static inline MeshDrawTestDevice* s_Recorder = nullptr;
        static inline GeometryJobFunc* s_Completion = nullptr;
        static inline int s_Count = 0;
    };

    // Installs the recording device for the length of a test and collects everything the helpers
    // create, so that TearDown can release it in dependency order even when an assertion ends the
    // test early.
    class MeshParticleDrawTest : public ParticleFixture
    {
    protected:
        void SetUp() override
        {
            DynamicVBO::AdvanceFrame();
            SetGfxDeviceForTests(&device);
            // The graphics caps are process-wide and the tests switch index width, instancing and
            // compute support on and off, so the values found here are put back in TearDown.
            savedWideIndices = GetGraphicsCaps().features.has32BitIndices;
            savedShaderCaps = GetGraphicsCaps().shaderCaps;
            // State handles from this device point into its own deque. Dropping the particle
            // code's states here and again in TearDown keeps one test's pointers from being used
            // with the next test's device.
            ReleaseParticleStencilStates();
        }
        void TearDown() override
        {
            // Jobs read particle stores and mesh data, so they have to end before the base fixture
            // and the loops below take those away.
            device.Finish();
            ParticleSystem::SyncRenderFences();
            ParticleFixture::TearDown();
            // Each entry stands for one Init made by a test. The nodes hold plain copies of the
            // same draw data that are not released, so every Init is matched by one Release, made
            // while the meshes still exist.
            for (MeshRenderingData& data : drawData)
                data.Release();
            for (ComputeBuffer* buffer : buffers)
                VELTO_DELETE(buffer, kMemParticles);
            // The test's runtime shaders go before their shaders.
            for (Shader* shader : shaders)
            {
                // Binding a reference through the member pointer gives access to the shader's own
                // slot, so the assignment below clears the shader's pointer and not a local copy.
                // The shader is deleted further down and must not hold a freed runtime shader by
                // then.
                Prism::RuntimeShader*& slot = shader->*MeshDrawRuntimeShaderMember();
                VELTO_DELETE(slot, kMemShader);
                slot = nullptr;
            }
            // Objects are remembered by instance id and looked up again, so one that has already
            // been destroyed is skipped instead of being deleted twice.
            for (int32_t id : objects)
                if (Object* object = FindRegisteredObject(id))
                    DeleteEngineObject(object);
            // The stencil states, the remaining geometry jobs and the dynamic VBO are let go while
            // the device is still installed; only then is the global device pointer cleared.
            ReleaseParticleStencilStates();
            device.EndAllGeometryJobs();
            device.ReleaseDynamicVBO();
            SetGfxDeviceForTests(nullptr);
            GetGraphicsCaps().features.has32BitIndices = savedWideIndices;
            GetGraphicsCaps().shaderCaps = savedShaderCaps;
        }

        // A triangle-list mesh of `vertices` vertices (whole triangles over all of them), 16- or
        // 32-bit, uploaded to the device.
        Mesh* NewMesh(uint32_t vertices, bool wide = false)
        {
            // The index count is rounded down to whole triangles: 9 vertices give 9 indices, while
            // 10 would also give 9. The tests use multiples of three, so vertex and index counts
            // agree.
            Mesh* mesh = NewParticleRowMesh(vertices, vertices / 3 * 3, wide);
            objects.push_back(mesh->GetInstanceID());
            mesh->UploadBuffers();
            return mesh;
        }

        // A material whose shader has one pass with an instancing variant.
        Material* NewInstancingMaterial()
        {
            Shader* shader = CreateObjectOfType<Shader>();
            objects.push_back(shader->GetInstanceID());
            Prism::RuntimeShader* runtime = VELTO_NEW(Prism::RuntimeShader, kMemShader);
            Prism::SubShader* sub = VELTO_NEW(Prism::SubShader, kMemShader);
            Prism::Pass* pass = VELTO_NEW(Prism::Pass, kMemShader, Prism::kPassKindNormal);
            pass->ComputePassInfo();
            // Set after ComputePassInfo, so the flag stands whatever that call works out for a
            // pass that has no programs.
            pass->m_HasInstancingVariant = true;
            sub->AppendPass(pass);
            runtime->m_SubShaders.push_back(sub);
            // The active subshader is picked from the list, so this has to follow the push_back.
            runtime->ChooseActiveSubShader(nullptr);
            Prism::RuntimeShader*& slot = shader->*MeshDrawRuntimeShaderMember();
            // The slot may hold the default runtime shader, which other shaders share and which
            // must survive. Any other runtime shader found there belongs to this shader alone and
            // is freed before being replaced.
            if (slot != nullptr && slot != Shader::GetDefaultRuntimeShader())
                VELTO_DELETE(slot, kMemShader);
            slot = runtime;
            shaders.push_back(shader);
            Material* material = CreateObjectOfType<Material>();
            objects.push_back(material->GetInstanceID());
            material->SetShader(shader);
            return material;
        }

        // A renderer with a particle system of `particles` particles in the render mode, drawing the
        // meshes (Mesh mode) with instancing on or off; its layout is the one it builds itself.
        ParticleSystemRenderer* NewRenderer(const char* name, size_t particles, int renderMode, const std::vector<Mesh*>& drawn = {},
                                            bool instancing = false)
        {
            ParticleSystem* system = NewParticleSystem(name, nullptr, false);
            ParticleStore& store = system->GetStore();
            // Sizes the arrays first, because the loop writes straight into them by index.
            store.Resize(particles);
            for (size_t i = 0; i < particles; ++i)
            {
                for (int axis = 0; axis < 3; ++axis)
                {
                    // All particles sit on the z axis at 5. The camera built in Prepare negates z,
                    // which puts them at -5 in view space, well within its far distance of 100.
                    store.position[axis][i] = axis == 2 ? 5.0f : 0.0f;
                    store.velocity[axis][i] = 0.0f;
                    store.animatedVelocity[axis][i] = 0.0f;
                }
                store.rotation[2][i] = 0.0f;
                store.size[0][i] = 0.5f;
                store.color[i] = 0xFFFFFFFFu;
                // The particle's index serves as its seed, so seeds differ between particles but
                // are the same on every run.
                store.randomSeed[i] = uint32_t(i);
                store.ageFraction[i] = 50.0f;
                store.invStartLifetime[i] = 1.0f;
            }
            GameObject& go = system->GetGameObject();
            ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
            // The game object may already have a renderer, which is then reused. A new one is
            // reset before it is attached, so the settings written below start from the defaults.
            if (renderer == nullptr)
            {
                renderer = CreateObjectOfType<ParticleSystemRenderer>();
                renderer->Reset();
                go.AddComponentInternal(renderer);
            }
            ParticleRendererSettings& s = renderer->GetWritableSettings();
            s.m_RenderMode = uint16_t(renderMode);
            s.m_EnableGPUInstancing = instancing;
            for (size_t k = 0; k < drawn.size(); ++k)
                renderer->SetMeshReference(int(k), PPtr<Mesh>(drawn[k]));
            // Meshes are resolved once all references are set, and the layout is invalidated last,
            // so that it is rebuilt for the render mode, instancing flag and meshes chosen here
            // rather than for the previous ones.
            renderer->ResolveMeshes();
            renderer->InvalidateVertexLayout();
            return renderer;
        }

        // Runs the geometry set-up for one camera pass over the renderers, in the order given,
        // which is also the order of their records. Jobs may still be pending on return; a test
        // that reads their results calls device.Finish() first.
        void Prepare(const std::vector<ParticleSystemRenderer*>& renderers)
        {
            // Builds a new array of base pointers, since an array of derived pointers cannot be
            // passed as an array of base pointers.
            std::vector<BaseRenderer*> list(renderers.begin(), renderers.end());
            CameraRenderInfo camera;
            camera.worldToCamera.SetIdentity();
            // Flips z, so the camera looks along positive world z: a particle at z 5 ends up at -5
            // in view space, in front of the camera.
            camera.worldToCamera.Get(2, 2) = -1.0f;
            camera.viewMatrix = camera.worldToCamera;
            camera.cullingMatrix.SetIdentity();
            camera.viewWidth = 2.0f;
            camera.farDistance = 100.0f;
            PrepareParticleRenderers(list.data(), int(list.size()), camera);
        }

        // Draws the nodes' entries through the mesh batch callback of the mask.
        void Draw(int mask, std::deque<ParticleRenderNodeData>& data, const std::vector<BatchedDrawItem>& items)
        {
            // Node i points at data[i], so the first number of a draw item selects the entry in
            // data and the second selects the node's entry: 0 for its particles, 1 for its trails.
            // The data has to outlive this call only.
            std::vector<RenderNode> nodes(data.size(), RenderNode{});
            for (size_t i = 0; i < nodes.size(); ++i)
                nodes[i].nodeData = &data[i];
            uint32_t channels = 1u << kShaderChannelVertex;
            GetParticleMeshBatchDrawCallback(mask)(nodes.data(), items.data(), int(items.size()), 0, &channels);
        }

        // Joins the log with " | " so that a whole sequence can be compared as one string, which
        // also makes a failure readable.
        std::string Events() const
        {
            std::string out;
            for (const std::string& e : device.events)
                out += (out.empty() ? "" : " | ") + e;
            return out;
        }

        MeshDrawTestDevice device;
        std::vector<int32_t> objects;
        std::vector<Shader*> shaders;
        std::vector<MeshRenderingData> drawData;
        std::vector<ComputeBuffer*> buffers;
        bool savedWideIndices = false;
        uint32_t savedShaderCaps = 0;
    };
}

// ---- The geometry set-up --------------------------------------------------------------------------

TEST_F(MeshParticleDrawTest, MeshRenderersTakeTheirVerticesAndIndicesInTurnAndTheQuadRunFollowsTheirIndices)
{
    // Without this the renderer with the 32-bit mesh would be left out of the pass and the
    // expected offsets would shift.
    GetGraphicsCaps().features.has32BitIndices = true;
    Mesh* narrow = NewMesh(9);
    Mesh* wide = NewMesh(9, true);
    ParticleSystemRenderer* billboards = NewRenderer("Billboards", 5, kParticleRenderBillboard);
    ParticleSystemRenderer* meshes16 = NewRenderer("16-bit meshes", 3, kParticleRenderMesh, {narrow});
    ParticleSystemRenderer* meshes32 = NewRenderer("32-bit meshes", 2, kParticleRenderMesh, {wide});
    // Counted after the renderers exist and before the pass, so the baseline includes whatever
    // they hold themselves and the comparison at the end covers only what the pass took.
    const int narrowUsers = narrow->GetSharedData().GetRefCount();
    Prepare({billboards, meshes16, meshes32});
    device.Finish();

    ASSERT_EQ(1, device.batches);
    ASSERT_EQ(4u, device.ranRecords.size()) << "three renderers and the shared quad run";
    const ParticleRenderData& b = billboards->GetRenderData();
    const ParticleRenderData& m16 = meshes16->GetRenderData();
    const ParticleRenderData& m32 = meshes32->GetRenderData();
    EXPECT_EQ(16u, m16.vertexStride) << "position and colour";
    // Traced through: vertices go 1152 + 27 * 16 = 1584. Indices take 54 bytes, rounded up to 56
    // so the 32-bit run starts on a four-byte boundary, and 56 + 18 * 4 = 128. The billboards ask
    // for no indices of their own, yet their index offset is 128, as they read the shared quad
    // run.
    struct Expected
    {
        const char* name;
        const ParticleRenderData* data;
        uint32_t vertices, indices, indexSize;
        uint32_t vertexOffset, indexOffset;
    };
    // 32 billboard vertices of 36 bytes (1152), then 27 and 18 mesh vertices of 16 bytes; 27 16-bit
    // indices (54 bytes), the 32-bit ones from 56, and the quad run after them at 128.
    const Expected expected[] = {
        {"billboards", &b, 32, 0, 2, 0, 128},
        {"16-bit meshes", &m16, 27, 27, 2, 1152, 0},
        {"32-bit meshes", &m32, 18, 18, 4, 1584, 56},
    };
    // The chunk's start pointers are only compared here and never read through, so it does not
    // matter that the batch has already been ended.
    const uint8_t* vertexStart = static_cast<const uint8_t*>(b.particleChunk.vbPtr);
    const uint8_t* indexStart = static_cast<const uint8_t*>(b.particleChunk.ibPtr);
    ASSERT_NE(nullptr, vertexStart);
    ASSERT_NE(nullptr, indexStart);
    for (size_t i = 0; i < 3; ++i)
    {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        // Records come in the order in which the renderers were passed to Prepare; the quad run is
        // the extra fourth one, checked after the loop.
        const GeometryJobData& record = device.ranRecords[i];
        EXPECT_EQ(e.vertices, record.vertexCount);
        EXPECT_EQ(e.indices, record.indexCount);
        EXPECT_EQ(e.indexSize, record.indexStride);
        EXPECT_EQ(e.vertexOffset, e.data->vertexByteOffset);
        EXPECT_EQ(e.indexOffset, e.data->indexByteOffset);
        EXPECT_EQ(vertexStart + e.vertexOffset, record.vertexData) << "where the device placed the vertices";
        if (e.indices != 0)
            EXPECT_EQ(indexStart + e.indexOffset, record.indexData) << "where the device placed the indices";
        EXPECT_EQ(b.particleChunk.chunkIndex, e.data->particleChunk.chunkIndex) << "one chunk for the pass";
        EXPECT_EQ(1, e.data == &b ? billboards->GetParticleSystem()->GetStore().userCount.load()
                                  : (e.data == &m16 ? meshes16 : meshes32)->GetParticleSystem()->GetStore().userCount.load())
            << "the job's reference is dropped once it ran";
    }
    EXPECT_EQ(indexStart + 128, device.ranRecords[3].indexData) << "the quad run where the billboards read it";
    // 48 indices are eight quads of six. That agrees with the 32 billboard vertices at four a
    // quad, although the system has only five particles, so the count is padded beyond the live
    // ones.
    EXPECT_EQ(48u, device.ranRecords[3].indexCount);
    EXPECT_EQ(1u, m16.meshSet.meshCount);
    EXPECT_EQ(27u, m16.meshSet.vertexCount);
    // Format 1 stands for 32-bit output indices and 0 for 16-bit ones.
    EXPECT_EQ(1u, m32.meshSet.outputIndexFormat);
    EXPECT_EQ(narrowUsers, narrow->GetSharedData().GetRefCount()) << "the job released its mesh's draw data";
}

TEST_F(MeshParticleDrawTest, MeshesNeedingWideIndicesOnANarrowDeviceAreWarnedAboutAndNotScheduled)
{
    // Only the combination of a wide mesh and a narrow device is refused; the other two rows show
    // that neither condition is enough alone.
    struct Case
    {
        const char* name;
        bool wideDevice;
        bool wideMesh;
        bool scheduled;
    };
    const Case cases[] = {
        {"32-bit mesh, 16-bit device", false, true, false},
        {"32-bit mesh, 32-bit device", true, true, true},
        {"16-bit mesh, 16-bit device", false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().features.has32BitIndices = c.wideDevice;
        Mesh* mesh = NewMesh(9, c.wideMesh);
        ParticleSystemRenderer* renderer = NewRenderer(c.name, 4, kParticleRenderMesh, {mesh});
        // A stale, non-zero count. The refused case must find 0 afterwards, which proves that the
        // set-up clears it, as a draw issues nothing for a set without indices.
        renderer->GetRenderData().meshSet.indexCount = 77;
        const int users = mesh->GetSharedData().GetRefCount();
        ParticleLogCapture log;
        // The device lives through all three cases, so the counter is reset to count this case's
        // batches alone.
        device.batches = 0;
        Prepare({renderer});
        device.Finish();
        const std::string warning = "Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform.";
        EXPECT_EQ(c.scheduled ? 0u : 1u, log.Count(warning)) << log.Text();
        if (!c.scheduled)
        {
            EXPECT_EQ(renderer->GetInstanceID(), log.contexts.back());
            EXPECT_EQ(0u, renderer->GetRenderData().meshSet.indexCount);
        }
        // With its one renderer refused the pass has nothing to place, so no batch is scheduled at
        // all, not even one for the quad run.
        EXPECT_EQ(c.scheduled ? 1 : 0, device.batches);
        // The store's user count must be back at 1 in the refused case too: a reference taken for
        // a job that is never scheduled would otherwise stay behind.
        EXPECT_EQ(1, renderer->GetParticleSystem()->GetStore().userCount.load());
        EXPECT_EQ(users, mesh->GetSharedData().GetRefCount()) << "the set's mesh references are dropped either way";
    }
}

TEST_F(MeshParticleDrawTest, AnInstancedRendererGetsAnInstanceJobWhoseRecordsReachItsBufferBeforeItDraws)
{
    GetGraphicsCaps().shaderCaps |= kShaderCapsInstancing | kShaderCapsCompute;
    Mesh* mesh = NewMesh(9);
    ParticleSystemRenderer* renderer = NewRenderer("Instanced", 10, kParticleRenderMesh, {mesh}, true);
    // The material slot has to exist before it can be filled.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, NewInstancingMaterial()->GetInstanceID());
    // The records reach the shader through a compute buffer: without them the renderer draws
    // per-particle copies rather than instances of an empty buffer.
    GetGraphicsCaps().shaderCaps &= ~uint32_t(kShaderCapsCompute);
    EXPECT_FALSE(renderer->CanUseGPUInstancing());
    GetGraphicsCaps().shaderCaps |= kShaderCapsCompute;
    ASSERT_TRUE(renderer->CanUseGPUInstancing());
    ParticleStore& store = renderer->GetParticleSystem()->GetStore();
    // Finish is deliberately not called after this: the instance job is to stay open until the
    // draw itself ends it.
    Prepare({renderer});

    const ParticleRenderData& data = renderer->GetRenderData();
    EXPECT_EQ(0, device.batches) << "nothing for the pass's chunk";
    ASSERT_EQ(1u, device.instanceJobs.size());
    ASSERT_NE(nullptr, data.instanceBuffer);
    EXPECT_EQ(data.geometryJobId, device.instanceJobs[0].handle);
    // 0 is the id carried by a node without a job, so a real job must get a different one for the
    // draw to end the right job.
    EXPECT_NE(0u, data.geometryJobId);
    EXPECT_EQ(data.instanceBuffer->GetGfxBuffer(), device.instanceJobs[0].vertexBuffer);
    EXPECT_EQ(56u * 10u, device.instanceJobs[0].vertexSize) << "list 0, 3, 9: 56 bytes a particle";
    EXPECT_EQ(1, data.meshSet.instanced);
    EXPECT_EQ(10u, data.meshSet.meshes[0].instanceCount);
    EXPECT_EQ(56u, data.meshSet.instanceStride);

    // The draw ends the job first: its records go into the buffer, then the mesh is drawn once for
    // all ten particles.
    std::deque<ParticleRenderNodeData> nodes{ParticleRenderNodeData{data, kParticleRenderMesh}};
    // The node copies the render data after Prepare, so it carries the job id and the instance
    // buffer that the draw needs.
    Draw(kParticleMaskNone, nodes, {{0, 0}});
    EXPECT_EQ("end job | mesh 0+10", Events());
    ASSERT_EQ(1u, device.endedJobs.size());
    EXPECT_EQ(data.geometryJobId, device.endedJobs[0]);
    // 10 particles * 56 bytes = 560, sent in a single upload that matches the size requested when
    // the job was scheduled.
    EXPECT_EQ(std::vector<size_t>{560}, device.uploads);
    EXPECT_EQ(1, store.userCount.load()) << "the instance job dropped its reference";
    ASSERT_EQ(1u, device.handOvers.size());
    // The shader receives the first instance plus one half, here 0 + 0.5; truncating the float
    // gives the index back.
    EXPECT_EQ(0.5f, device.handOvers[0].baseInstance);
    EXPECT_EQ(int32_t(data.instanceBuffer->GetBufferID().id), device.handOvers[0].instanceData);
    // The renderer's set does not report colours for its first mesh. The next test sets that flag
    // by hand and expects 1 instead.
    EXPECT_EQ(0.0f, device.handOvers[0].useMeshColors);
}

// ---- Drawing ------------------------------------------------------------------------------------

TEST_F(MeshParticleDrawTest, InstancedMeshesDrawOncePerMeshFromTheirFirstInstanceBehindStencilWhenMasked)
{
    // The two meshes differ in index count, 9 against 6, so the recorded draws show which mesh
    // each came from.
    Mesh* first = NewMesh(9);
    Mesh* second = NewMesh(6);
    struct Case
    {
        const char* name;
        int mask;
        bool computeBuffers;
        std::string events;
    };
    // In the expected events the numbers after "stencil" are compare value and reference; the bind
    // comes once, before both meshes. The last case also runs without compute buffers, which must
    // change the instance data handed over but not the draws.
    const Case cases[] = {
        {"no mask", kParticleMaskNone, true, "mesh 0+70 | mesh 70+30"},
        {"outside the mask: stencil state 2 first", kParticleMaskVisibleOutside, true, "stencil 5 1 | mesh 0+70 | mesh 70+30"},
        {"inside the mask: stencil state 1 first", kParticleMaskVisibleInside, false, "stencil 4 1 | mesh 0+70 | mesh 70+30"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t& caps = GetGraphicsCaps().shaderCaps;
        // Sets or clears the compute bit alone. Each case states it explicitly, since the caps
        // carry over from the case before.
        caps = c.computeBuffers ? (caps | kShaderCapsCompute) : (caps & ~uint32_t(kShaderCapsCompute));
        buffers.push_back(VELTO_NEW(ComputeBuffer, kMemParticles, 100, 56, 0));
        // The node is filled by hand, without a set-up pass, so it has no geometry job and the
        // test covers drawing alone.
        ParticleRenderNodeData node{};
        node.renderMode = kParticleRenderMesh;
        node.data.particleCount = 100;
        node.data.instanceBuffer = buffers.back();
        MeshParticleSet& set = node.data.meshSet;
        set.instanced = 1;
        set.meshCount = 2;
        set.firstMeshHasColors = 1;
        // The instance counts add up to the node's 100 particles. Each mesh starts where the
        // previous one stopped, so the second draws instances 70 to 99.
        set.meshes[0].instanceCount = 70;
        set.meshes[1].instanceCount = 30;
        set.meshes[0].drawData.Init(*first, nullptr, 1, nullptr, nullptr);
        set.meshes[1].drawData.Init(*second, nullptr, 1, nullptr, nullptr);
        drawData.push_back(set.meshes[0].drawData);
        drawData.push_back(set.meshes[1].drawData);
        // A node without an instance buffer draws nothing; its trail entry is not a mesh draw.
        ParticleRenderNodeData bufferless = node;
        bufferless.data.instanceBuffer = nullptr;
        std::deque<ParticleRenderNodeData> nodes{node, bufferless};
        device.events.clear();
        device.handOvers.clear();
        device.draws.clear();
        // Three items but only the first leads to draws: item two is the node without a buffer,
        // item three the trail entry of the first node.
        Draw(c.mask, nodes, {{0, 0}, {1, 0}, {0, 1}});

        // Events without the "end job" of a node that has no job.
        std::string seen;
        for (const std::string& e : device.events)
            if (e != "end job")
                seen += (seen.empty() ? "" : " | ") + e;
        EXPECT_EQ(c.events, seen);
        ASSERT_EQ(2u, device.handOvers.size());
        EXPECT_EQ(0.5f, device.handOvers[0].baseInstance);
        // The second mesh's first instance, 70, plus one half.
        EXPECT_EQ(70.5f, device.handOvers[1].baseInstance);
        EXPECT_EQ(1.0f, device.handOvers[0].useMeshColors);
        EXPECT_EQ(c.computeBuffers ? int32_t(buffers.back()->GetBufferID().id) : 0, device.handOvers[0].instanceData)
            << "without compute buffers the instance data is 0";
        // A buffer id of 0 would look the same as the value used without compute support, so the
        // id itself is checked to be non-zero.
        if (c.computeBuffers)
            EXPECT_NE(0, device.handOvers[0].instanceData);
        ASSERT_EQ(2u, device.draws.size());
        EXPECT_EQ(9u, device.draws[0].ranges[0].indexCount) << "the first mesh's own indices";
        EXPECT_EQ(6u, device.draws[1].ranges[0].indexCount);
    }
}

TEST_F(MeshParticleDrawTest, PerParticleMeshCopiesOfABatchGoOutInOneChunkDrawWithTheirIndexSizes)
{
    std::deque<ParticleRenderNodeData> nodes;
    // Adds a node as the geometry set-up would leave it. All share chunk index 3, which lets their
    // ranges go out together; the offsets used below repeat those of the set-up test above.
    auto add = [&](uint32_t particles, uint32_t vertexOffset, uint32_t indexOffset, uint32_t vertices, uint32_t indices, uint32_t format) {
        ParticleRenderNodeData node{};
        node.renderMode = kParticleRenderMesh;
        node.data.particleChunk.chunkIndex = 3;
        node.data.particleCount = particles;
        node.data.vertexStride = 16;
        node.data.vertexByteOffset = vertexOffset;
        node.data.indexByteOffset = indexOffset;
        node.data.meshSet.meshCount = 1;
        node.data.meshSet.vertexCount = vertices;
        node.data.meshSet.indexCount = indices;
        node.data.meshSet.outputIndexFormat = format;
        nodes.push_back(node);
    };
    // The vertex and index counts cover all copies together: 3 particles * 9 mesh vertices = 27,
    // and 2 * 9 = 18 below. The draw passes them on as they are and does not multiply by the
    // particle count.
    add(3, 1152, 0, 27, 27, 0);
    add(2, 1584, 56, 18, 18, 1);
    add(4, 0, 0, 0, 0, 0);   // nothing left within the limit
    add(0, 0, 0, 9, 9, 0);   // no particles
    // Five items leave two ranges: the third has no indices, the fourth no particles, and the last
    // is a trail entry.
    Draw(kParticleMaskNone, nodes, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 1}});
    ASSERT_EQ(1u, device.chunkDraws.size());
    const std::vector<DynamicVBOChunkRange>& ranges = device.chunkDraws[0];
    ASSERT_EQ(2u, ranges.size());
    // The columns follow the checks below: stride, first vertex byte, vertex count, index size,
    // first index byte, index count. Format 0 becomes an index size of 2 bytes and format 1 one of
    // 4, so both sizes occur in one chunk draw.
    const uint32_t expected[2][6] = {{16, 1152, 27, 2, 0, 27}, {16, 1584, 18, 4, 56, 18}};
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i][0], ranges[i].vertexStride);
        EXPECT_EQ(expected[i][1], ranges[i].firstVertexByte);
        EXPECT_EQ(expected[i][2], ranges[i].vertexCount);
        EXPECT_EQ(expected[i][3], ranges[i].indexSize);
        EXPECT_EQ(expected[i][4], ranges[i].firstIndexByte);
        EXPECT_EQ(expected[i][5], ranges[i].indexCount);
    }
}

TEST_F(MeshParticleDrawTest, MeshNodesBatchByInstancingAndIndexSizeAndTakeTheMeshCallbacksOfTheirMask)
{
    struct Case
    {
        const char* name;
        int renderMode;
        bool instancing;
        uint32_t outputIndexFormat;
        int mask;
        uint32_t batchFlags;
        bool meshCallbacks;
    };
    // The billboard row has instancing on and the 32-bit format set, yet expects plain dynamic
    // batching: both count only in Mesh mode.
    const Case cases[] = {
        {"instanced meshes: mode 4", kParticleRenderMesh, true, 0, kParticleMaskNone, kRenderNodeProceduralInstanceable, true},
        {"mesh copies with 16-bit indices batch", kParticleRenderMesh, false, 0, kParticleMaskVisibleInside, kRenderNodeDynamicBatchable, true},
        {"mesh copies with 32-bit indices draw alone", kParticleRenderMesh, false, 1, kParticleMaskVisibleOutside, 0, true},
        {"billboards batch", kParticleRenderBillboard, true, 1, kParticleMaskVisibleOutside, kRenderNodeDynamicBatchable, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemRenderer* renderer = NewRenderer(c.name, 3, c.renderMode, {NewMesh(9)}, c.instancing);
        renderer->GetWritableSettings().m_MaskInteraction = c.mask;
        // Written directly because no set-up pass runs here that would fill it in.
        renderer->GetRenderData().meshSet.outputIndexFormat = c.outputIndexFormat;
        RenderNodeQueue queue(kMemTempAlloc);
        PerThreadPageAllocator pages;
        // The page allocator draws on the queue's own, so it has to be initialised before the
        // context carries it into the fill call.
        pages.Initialize(queue.GetPageAllocator());
        queue.ReserveNodes(1);
        // The fill call writes into a node that must already exist, so one zeroed node is put in
        // place for index 0.
        queue.GetNodeArray().resize_initialized(1, RenderNode{});
        RenderNodeAddContext context;
        context.pages = &pages;
        ASSERT_EQ(0, FillParticleRenderNode(*renderer, queue, context));
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(c.batchFlags, node.batchFlags);
        EXPECT_EQ(c.meshCallbacks ? GetParticleMeshDrawCallback(c.mask) : GetParticleBillboardDrawCallback(c.mask), node.drawCallback);
        EXPECT_EQ(c.meshCallbacks ? GetParticleMeshBatchDrawCallback(c.mask) : GetParticleBillboardBatchDrawCallback(c.mask), node.batchDrawCallback);
        // The nodes are released while the array still lists them; only then is it emptied, before
        // the queue goes out of scope.
        queue.ReleaseNodes();
        queue.GetNodeArray().resize_uninitialized(0);
    }
    // Six different callbacks: the mask variants of both kinds.
    EXPECT_NE(GetParticleMeshDrawCallback(kParticleMaskNone), GetParticleMeshDrawCallback(kParticleMaskVisibleInside));
    // The comparisons in the loop take their expected values from the same getters, so they would
    // also pass if every getter returned one callback. These checks rule that out for the pairs
    // they name.
    EXPECT_NE(GetParticleMeshBatchDrawCallback(kParticleMaskVisibleInside), GetParticleMeshBatchDrawCallback(kParticleMaskVisibleOutside));
    EXPECT_NE(GetParticleMeshDrawCallback(kParticleMaskNone), GetParticleBillboardDrawCallback(kParticleMaskNone));
}
