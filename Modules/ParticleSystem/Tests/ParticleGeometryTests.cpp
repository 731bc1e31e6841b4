// Particle geometry of one camera pass and its drawing: the jobs and reservations of the batch,
// where each renderer's vertices lie in the shared chunk, the shared quad index run, the store
// references the jobs hold, the render nodes with their batch keys and callbacks, and the ranges,
// trails and stencil states the draw callbacks submit, all seen through a recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/EngineClassImplementation.h"

namespace
{
    // One DrawChunk call as the test VBO received it. The ranges are copied into a vector, so a
    // test can read them after the caller's own array has gone out of scope.
    struct GeometryChunkDraw
    {
        uint32_t chunkIndex;
        VertexDeclaration* declaration;
        std::vector<DynamicVBOChunkRange> ranges;
    };

    // A memory-buffer device with a real dynamic VBO (one buffer per chunk) that records, in one
    // event list, world-matrix hand-overs, stencil binds and chunk draws; the jobs of a batch are
    // run as the engine's device runs them (or held back for the test to run), and their records
    // are kept once they all ran.
    class GeometryTestDevice : public BufferTestDevice
    {
    public:
        // Records each draw in the owning device and then passes it on unchanged, so the base
        // class's behaviour stays in play. Its entries share the device's event list with
        // world-matrix and stencil calls, which lets a test check the order between them. One draw
        // of four ranges from chunk 1 reads "draw 1 x4".
        class RecordingVBO : public GenericDynamicVBO
        {
        public:
            explicit RecordingVBO(GeometryTestDevice& device) : GenericDynamicVBO(device, 1, 0u, 0u), m_Owner(device) {}
            void DrawChunk(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DynamicVBOChunkRange* ranges, int count) override
            {
                m_Owner.chunkDraws.push_back(GeometryChunkDraw{handle.chunkIndex, declaration, std::vector<DynamicVBOChunkRange>(ranges, ranges + count)});
                m_Owner.events.push_back("draw " + std::to_string(handle.chunkIndex) + " x" + std::to_string(count));
                GenericDynamicVBO::DrawChunk(handle, declaration, ranges, count);
            }

        private:
            GeometryTestDevice& m_Owner;
        };

        // What a scheduling call handed over while holdJobs was set. A non-null records pointer
        // marks a batch still waiting to run. TearDown relies on that, so whoever runs the batch
        // must put an empty HeldBatch back.
        struct HeldBatch
        {
            GeometryJobFunc* job = nullptr;
            GeometryJobFunc* completion = nullptr;
            GeometryJobData* records = nullptr;
            int count = 0;
        };

        std::vector<std::string> events;
        std::vector<GeometryChunkDraw> chunkDraws;
        // A deque because the address of each element is handed out as the device state. Adding at
        // the end of a deque leaves earlier elements where they are, while a growing vector would
        // move them and leave the handed-out pointers dangling.
        std::deque<GfxStencilState> stencilStates;
        // The records of the last batch after its jobs ran (write pointers included).
        std::vector<GeometryJobData> ranRecords;
        JobFence batchFence;  // the fence of the last batch run
        int batches = 0;
        // Starts at a value other than the triangles the job test expects, so that check can pass
        // only if the scheduling call wrote it.
        GfxPrimitiveType topology = kPrimitivePoints;
        bool holdJobs = false;
        HeldBatch held;

        DynamicVBO* CreateDynamicVBO() override { return VELTO_NEW(RecordingVBO, GetMemoryLabel(), *this); }
        // Calls the GfxDevice version by name, which passes over whatever BufferTestDevice does
        // for this call, so that jobs given to GfxDevice's scheduling below are waited for by the
        // same class.
        void WaitForPendingGeometryJobs() override { GfxDevice::WaitForPendingGeometryJobs(); }
        // The opaque state pointer is really the address of the recorded description.
        // SetStencilState casts it back, which holds because both ends are in this class; a
        // pointer from another device must not be passed there.
        const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
        {
            stencilStates.push_back(state);
            return reinterpret_cast<const DeviceStencilState*>(&stencilStates.back());
        }
        // "stencil <comparison> <reference>".
        void SetStencilState(const DeviceStencilState* state, int reference) override
        {
            const GfxStencilState* desc = reinterpret_cast<const GfxStencilState*>(state);
            events.push_back("stencil " + (desc != nullptr ? std::to_string(int(desc->front.compare)) : std::string("null")) + " " + std::to_string(reference));
        }
        void SetWorldMatrixAndType(const Matrix4x4f& matrix, int type) override
        {
            // The matrix is compared byte by byte, so only an exact identity gets that word. An
            // element that is nearly equal, or a negative zero, is logged as plain "world". The
            // type follows, giving "world identity 0" for type 0.
            events.push_back(std::string(std::memcmp(matrix.m_Data, Matrix4x4f::identity.m_Data, sizeof(matrix.m_Data)) == 0 ? "world identity " : "world ") + std::to_string(type));
            GfxDevice::SetWorldMatrixAndType(matrix, type);
        }
        // Counts every batch, held or run. A held batch returns before GfxDevice sees it: the
        // post-schedule function is not called and outChunk is not written, so tests that look at
        // placement or at the fence must leave holdJobs off.
        void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc* job, GeometryJobFunc* completion, GeometryJobPostScheduleFunc* postSchedule,
                                            GeometryJobData* records, int count, GfxPrimitiveType type, DynamicVBOChunkHandle* outChunk) override
        {
            ++batches;
            topology = type;
            if (holdJobs)
            {
                held = HeldBatch{job, completion, records, count};
                return;
            }
            // The completion and post-schedule callbacks are plain functions with no parameter for
            // the device, so these statics carry the context. They are set before the base call
            // because jobs may start as soon as they are scheduled. They describe one batch only:
            // finish a batch before scheduling the next, or the first one's completion would use
            // the second one's count.
            s_Recorder = this;
            s_Completion = completion;
            s_PostSchedule = postSchedule;
            s_Count = count;
            GfxDevice::ScheduleDynamicVBOGeometryJobs(job, &RecordingCompletion, &RecordingPostSchedule, records, count, type, outChunk);
        }

        // Tests call this before they look at ranRecords or at chunk memory, because the jobs may
        // still be running when Prepare returns. The wait comes first so that the device's
        // geometry phase is not ended under running jobs.
        void Finish()
        {
            WaitForPendingGeometryJobs();
            EndDynamicVBOGeometryJobs();
        }

    private:
        static void RecordingCompletion(GeometryJobData* records)
        {
            // Copied before the real completion runs, since that function may release what the
            // records refer to. The copy is shallow: pointers such as userData in ranRecords must
            // not be followed afterwards. The length comes from s_Count because the signature
            // carries none.
            s_Recorder->ranRecords.assign(records, records + s_Count);
            s_Completion(records);
        }
        static void RecordingPostSchedule(void* fence)
        {
            // The fence arrives as an untyped pointer and is copied by value, so the test can
            // later compare it with the one the particle manager keeps. The caller's own function
            // is optional here, unlike the completion, which is called without a check.
            s_Recorder->batchFence = *static_cast<const JobFence*>(fence);
            if (s_PostSchedule != nullptr)
                s_PostSchedule(fence);
        }
        static inline GeometryJobPostScheduleFunc* s_PostSchedule = nullptr;
        static inline GeometryTestDevice* s_Recorder = nullptr;
        static inline GeometryJobFunc* s_Completion = nullptr;
        static inline int s_Count = 0;
    };

    // A stream list with its derived layout, set by hand as the layout would set it.
    struct GeometryLayout
    {
        // Stream numbers in vertex order, without the end marker, which ApplyGeometryLayout adds.
        // Nothing derives the stride, the byte count or the hash from this list, so a changed list
        // needs its other fields changed by hand.
        std::vector<uint8_t> streams;
        uint16_t stride;
        uint16_t streamBytes;
        uint32_t hash;
    };
    // The two layouts differ in stride, 36 against 40 bytes, so a batch that mixes them has to
    // realign its placements. The fifth stream adds 4 bytes to both the stride and the stream
    // bytes. The tests compare the hashes only for equality, so new layouts need a hash of their
    // own.
    const GeometryLayout kStandardLayout{{0, 1, 3, 4}, 36, 8, 0x5EED0001u};
    const GeometryLayout kFrameBlendLayout{{0, 1, 3, 4, 8}, 40, 12, 0x5EED0002u};

    void ApplyGeometryLayout(ParticleSystemRenderer& renderer, const GeometryLayout& layout, int renderMode)
    {
        ParticleRendererSettings& s = renderer.GetWritableSettings();
        s.m_RenderMode = uint16_t(renderMode);
        // Four streams count as the built-in set and any other number as a custom one, so the
        // standard layout leaves the flag off and the five-stream layout turns it on.
        s.m_UseCustomVertexStreams = layout.streams.size() != 4;
        // Both lists are cleared first, so a shorter layout leaves no entries of a longer one
        // behind. The end marker then goes right after the last stream, at index 4 for the
        // standard layout, so a layout must leave at least one free entry in the arrays.
        std::memset(s.m_VertexStreams, 0, sizeof(s.m_VertexStreams));
        std::memset(s.m_ActiveVertexStreams, 0, sizeof(s.m_ActiveVertexStreams));
        for (size_t i = 0; i < layout.streams.size(); ++i)
            s.m_VertexStreams[i] = s.m_ActiveVertexStreams[i] = layout.streams[i];
        s.m_VertexStreams[layout.streams.size()] = s.m_ActiveVertexStreams[layout.streams.size()] = kParticleStreamEnd;
        s.m_VertexStride = layout.stride;
        s.m_StreamBytes = layout.streamBytes;
        s.m_UVStreamCount = 1;
        s.m_VertexStreamHash = layout.hash;
    }

    // n living particles in a row in front of the camera, white, half way through their life (the
    // arrays every store has).
    void FillGeometryParticles(ParticleStore& store, size_t count)
    {
        // Resized first because the loop writes by index into the arrays and never adds elements.
        store.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                // x runs from 0 to 9.9 and starts over every 100 particles, so particle 250 sits
                // at x = 5. Even 20000 particles therefore stay in a short row at z = 5, well
                // inside the far distance of 100 of the test camera.
                store.position[axis][i] = axis == 0 ? float(i % 100) * 0.1f : (axis == 2 ? 5.0f : 0.0f);
                store.velocity[axis][i] = 0.0f;
                store.animatedVelocity[axis][i] = 0.0f;
            }
            store.rotation[2][i] = 0.0f;
            store.size[0][i] = 0.5f;
            store.color[i] = 0xFFFFFFFFu;
            // The product is cut to 32 bits. As the multiplier is odd, no two indices below 2^32
            // share a seed, and index 0 gets seed 0.
            store.randomSeed[i] = uint32_t(i * 2654435761u);
            store.ageFraction[i] = 0.5f;
            store.invStartLifetime[i] = 1.0f;
        }
    }

    // Installs its own recording device as the global one for the length of a test. The device is
    // a member, so it is new for each test and no events, held jobs or flags carry over.
    class ParticleGeometryTest : public ParticleFixture
    {
    protected:
        void SetUp() override
        {
            DynamicVBO::AdvanceFrame();
            SetGfxDeviceForTests(&device);
            // Stencil states are cached outside the device, as pointers into its deque. Dropping
            // them here keeps a state made with an earlier test's device from being used with this
            // one.
            ReleaseParticleStencilStates();
        }
        void TearDown() override
        {
            // Jobs a test left held still own references to particle stores, so they must run
            // before anything is torn down. The device stays installed until the last line, so
            // that the steps in between, which destroy objects and release states, still find it.
            if (device.held.records != nullptr)
                RunHeldJobs();
            device.Finish();
            ParticleSystem::SyncRenderFences();
            ParticleFixture::TearDown();
            ReleaseParticleStencilStates();
            device.EndAllGeometryJobs();
            device.ReleaseDynamicVBO();
            SetGfxDeviceForTests(nullptr);
        }

        // A renderer on a new game object: with a particle system of `particles` particles unless
        // asked otherwise, drawing in the render mode with the layout.
        ParticleSystemRenderer* NewRenderer(const char* name, size_t particles, int renderMode = kParticleRenderBillboard,
                                            const GeometryLayout& layout = kStandardLayout, bool withSystem = true)
        {
            // Without a system the particles argument is ignored, and the renderer stands alone on
            // a bare game object.
            GameObject* go = nullptr;
            if (withSystem)
            {
                ParticleSystem* system = NewParticleSystem(name, nullptr, false);
                FillGeometryParticles(system->GetStore(), particles);
                go = &system->GetGameObject();
            }
            else
                go = NewGameObject(name);
            // An object that already has a renderer keeps it, so there is never a second one
            // beside it. Otherwise one is created and Reset before it is attached, so it does not
            // join the object with unset fields.
            ParticleSystemRenderer* renderer = go->QueryComponent<ParticleSystemRenderer>();
            if (renderer == nullptr)
            {
                renderer = CreateObjectOfType<ParticleSystemRenderer>();
                renderer->Reset();
                go->AddComponentInternal(renderer);
            }
            // Comes after any Reset, so the layout and render mode asked for here are the ones
            // that stay.
            ApplyGeometryLayout(*renderer, layout, renderMode);
            return renderer;
        }

        void Prepare(const std::vector<ParticleSystemRenderer*>& renderers)
        {
            // An array of derived pointers cannot be passed as an array of base pointers, so each
            // one is converted into a new list. That list lives only until Prepare returns,
            // although the jobs may run on.
            std::vector<BaseRenderer*> list(renderers.begin(), renderers.end());
            PrepareParticleRenderers(list.data(), int(list.size()), CameraAtOrigin());
        }

        // A perspective camera at the origin looking along +Z.
        static CameraRenderInfo CameraAtOrigin()
        {
            CameraRenderInfo camera;
            camera.worldToCamera.SetIdentity();
            // Camera space looks along negative z, so the sign is turned: a particle at world z =
            // 5 lies at z = -5 in camera space, in front of the camera.
            camera.worldToCamera.Get(2, 2) = -1.0f;
            camera.viewMatrix = camera.worldToCamera;
            camera.cullingMatrix.SetIdentity();
            camera.viewWidth = 2.0f;
            camera.farDistance = 100.0f;
            return camera;
        }

        // Runs the jobs in record order on the calling thread, then the completion once. It needs
        // a held batch, as the completion is called without a check.
        void RunHeldJobs()
        {
            GeometryTestDevice::HeldBatch batch = device.held;
            // Emptied before the jobs run, so TearDown does not find the same batch and run it a
            // second time.
            device.held = GeometryTestDevice::HeldBatch();
            for (int i = 0; i < batch.count; ++i)
                batch.job(&batch.records[i]);
            batch.completion(batch.records);
        }

        GeometryTestDevice device;
    };

    // ---- Jobs ------------------------------------------------------------------------------------

    TEST_F(ParticleGeometryTest, EachBillboardRendererGetsFourVerticesPerParticleSlotAndOneSharedIndexRun)
    {
        struct Case
        {
            const char* name;
            size_t particles;
            uint32_t vertices;
            uint32_t indices;  // of the shared run
        };
        // Particle counts are rounded up to a multiple of four: 5 become 8 slots, so 8 * 4 = 32
        // vertices and 8 * 6 = 48 indices. The run ends at 16384 quads because those use 65536
        // vertices, numbers 0 to 65535, which is all a 16-bit index can reach; 16384 * 6 gives
        // 98304 indices.
        const Case cases[] = {
            {"5 particles: 8 quads", 5, 32, 48},
            {"a multiple of four", 8, 32, 48},
            {"20000 particles: still 4 vertices each, the run stops at 16384 quads", 20000, 80000, 6 * 16384},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystemRenderer* renderer = NewRenderer(c.name, c.particles);
            // The device serves all cases of the loop, so the count starts again for each. Finish
            // also has to run in each round, since the recording statics hold a single batch.
            device.batches = 0;
            Prepare({renderer});
            device.Finish();

            EXPECT_EQ(1, device.batches);
            EXPECT_EQ(kPrimitiveTriangles, device.topology);
            // Updates and scripts wait for the batch through the manager; this device has no GPU fences.
            EXPECT_FALSE(device.batchFence.IsEmpty());
            EXPECT_TRUE(device.batchFence == GetParticleSystemManager().renderFence[0]);
            EXPECT_EQ(0u, GetParticleSystemManager().gpuFence[0]);
            // The renderer's vertex record comes first and the shared index run last. The two
            // kinds are told apart by their counts: a vertex record asks for no indices, and the
            // index record for no vertices.
            ASSERT_EQ(2u, device.ranRecords.size());
            const GeometryJobData& vertices = device.ranRecords[0];
            EXPECT_EQ(c.vertices, vertices.vertexCount);
            EXPECT_EQ(0u, vertices.indexCount);
            EXPECT_EQ(36u, vertices.vertexStride);
            const GeometryJobData& indices = device.ranRecords[1];
            EXPECT_EQ(0u, indices.vertexCount);
            EXPECT_EQ(nullptr, indices.vertexData);
            EXPECT_EQ(c.indices, indices.indexCount);
            EXPECT_EQ(2u, indices.indexStride);

            const ParticleRenderData& data = renderer->GetRenderData();
            EXPECT_EQ(uint32_t(c.particles), data.particleCount);
            EXPECT_EQ(36u, data.vertexStride);
            EXPECT_EQ(0u, data.vertexByteOffset);
            EXPECT_EQ(0u, data.indexByteOffset);
            ASSERT_TRUE(device.GetDynamicVBO()->IsChunkValid(data.particleChunk));
            EXPECT_EQ(data.particleChunk.vbPtr, vertices.vertexData);

            // The run: quad q is 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3, up to its last quad.
            const uint16_t* run = static_cast<const uint16_t*>(indices.indexData);
            ASSERT_NE(nullptr, run);
            const uint16_t firstTwo[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
            for (int k = 0; k < 12; ++k)
                EXPECT_EQ(firstTwo[k], run[k]) << k;
            // For 48 indices the last quad is number 7 and starts at vertex 28. For 98304 it is
            // number 16383 and starts at 65532, so its last corner is 65535, the largest value the
            // type holds.
            const uint16_t lastBase = uint16_t(4 * (c.indices / 6 - 1));
            const uint16_t last[6] = {lastBase, uint16_t(lastBase + 1), uint16_t(lastBase + 2), lastBase, uint16_t(lastBase + 2), uint16_t(lastBase + 3)};
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(last[k], run[c.indices - 6 + uint32_t(k)]) << k;
        }
    }

    TEST_F(ParticleGeometryTest, RenderersWithoutBillboardsToDrawScheduleNothing)
    {
        struct Case
        {
            const char* name;
            int renderMode;
            size_t particles;
            bool withSystem;
            uint32_t particleCount;  // what the render data says afterwards
        };
        // Mesh and None modes still report the number of living particles, 7 and 3, although no
        // billboard geometry is made. A renderer without a system reports 0.
        const Case cases[] = {
            {"Mesh mode without a mesh", kParticleRenderMesh, 7, true, 7},
            {"None mode has no particle geometry", kParticleRenderNone, 3, true, 3},
            {"no particles", kParticleRenderBillboard, 0, true, 0},
            {"no particle system", kParticleRenderBillboard, 0, false, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystemRenderer* renderer = NewRenderer(c.name, c.particles, c.renderMode, kStandardLayout, c.withSystem);
            ParticleRenderData& data = renderer->GetRenderData();
            // Leftovers as from an earlier pass. They differ from every expected value, so the
            // checks below fail if Prepare returns early without resetting them.
            data.particleCount = 99;
            data.meshSet.indexCount = 12;
            data.trailVertexCount = 30;
            device.batches = 0;
            Prepare({renderer});
            EXPECT_EQ(0, device.batches) << "only mesh and trail passes would add jobs";
            EXPECT_EQ(c.particleCount, data.particleCount);
            EXPECT_EQ(0u, data.trailVertexCount);
            // The mesh index count is checked in Mesh mode alone; the test makes no promise about
            // its value in the other modes.
            if (c.renderMode == kParticleRenderMesh)
                EXPECT_EQ(0u, data.meshSet.indexCount);
        }
    }

    TEST_F(ParticleGeometryTest, EachRendererDrawsFromWhereTheDevicePlacedItsVertices)
    {
        // 36-byte vertices, 40-byte vertices (raised from 1152 to 1160), and a skipped renderer
        // between; the running total of every placement is a multiple of that renderer's stride.
        ParticleSystemRenderer* a = NewRenderer("A", 5);
        ParticleSystemRenderer* mesh = NewRenderer("Mesh", 4, kParticleRenderMesh);
        ParticleSystemRenderer* b = NewRenderer("B", 3, kParticleRenderStretch, kFrameBlendLayout);
        ParticleSystemRenderer* c = NewRenderer("C", 1, kParticleRenderVerticalBillboard);
        Prepare({a, mesh, b, c});
        device.Finish();

        // The Mesh renderer adds no record, so the records follow the order A, B, C and not the
        // positions in the list given to Prepare.
        ASSERT_EQ(4u, device.ranRecords.size()) << "three renderers and the shared run";
        const ParticleSystemRenderer* drawn[3] = {a, b, c};
        // A takes 8 * 4 * 36 = 1152 bytes. B's stride is 40, so it starts at the next multiple, 29
        // * 40 = 1160, and takes 4 * 4 * 40 = 640 bytes. That ends at 1800, which is already 50 *
        // 36, so C follows with no gap. The offset must be a whole number of strides for a draw to
        // address it as a first vertex.
        const uint32_t expectedOffsets[3] = {0, 1160, 1800};
        const uint32_t expectedVertices[3] = {32, 16, 16};
        const uint8_t* chunkStart = static_cast<const uint8_t*>(a->GetRenderData().particleChunk.vbPtr);
        ASSERT_NE(nullptr, chunkStart);
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const ParticleRenderData& data = drawn[i]->GetRenderData();
            EXPECT_EQ(expectedOffsets[i], data.vertexByteOffset);
            EXPECT_EQ(expectedVertices[i], device.ranRecords[size_t(i)].vertexCount);
            EXPECT_EQ(chunkStart + data.vertexByteOffset, device.ranRecords[size_t(i)].vertexData) << "the device's placement";
            EXPECT_EQ(a->GetRenderData().particleChunk.chunkIndex, data.particleChunk.chunkIndex) << "one chunk for the pass";
            EXPECT_EQ(0u, data.indexByteOffset);
        }
        EXPECT_EQ(40u, b->GetRenderData().vertexStride);
        // A's 5 particles fill 8 slots while B and C need 4 each. One run of 8 quads serves all
        // three, because each draw counts its indices from its own first vertex.
        EXPECT_EQ(6u * 8u, device.ranRecords[3].indexCount) << "the largest renderer's quads";
    }

    TEST_F(ParticleGeometryTest, ASystemDestroyedWhileItsJobRunsIsFreedWhenTheJobEnds)
    {
        ParticleSystemRenderer* renderer = NewRenderer("Emitter", 5);
        ParticleSystem* system = renderer->GetParticleSystem();
        ParticleStore* store = &system->GetStore();
        // Keeps the jobs from running inside Prepare, so the system can be destroyed while they
        // are still due.
        device.holdJobs = true;
        Prepare({renderer});
        ASSERT_EQ(2, device.held.count);
        EXPECT_EQ(2, store->userCount.load()) << "the component and the job";
        ParticleRenderJobData& job = *static_cast<ParticleRenderJobData*>(device.held.records[0].userData);
        ParticleRenderJobData& indexJob = *static_cast<ParticleRenderJobData*>(device.held.records[1].userData);
        EXPECT_EQ(store, job.store);
        EXPECT_EQ(&system->GetModules(), job.modules);
        EXPECT_EQ(nullptr, indexJob.store) << "the shared index run reads no store";

        // The component gives up its reference, and the store lives on through the job's alone.
        // Reading store->userCount on the next line is valid only because of that; once the jobs
        // have run, the pointer must not be used.
        EXPECT_TRUE(DestroyObjectChecked(system, true));
        EXPECT_EQ(1, store->userCount.load()) << "still the job's to read";

        // The jobs run now: the last user frees the store and the module block (the sanitizer
        // build sees a leak or a second free).
        GeometryTestDevice::HeldBatch batch = device.held;
        // Run by hand and not through RunHeldJobs, because the job data has to be read between the
        // jobs and the completion, which may release it. The held batch is emptied first so
        // TearDown does not run it again.
        device.held = GeometryTestDevice::HeldBatch();
        for (int i = 0; i < batch.count; ++i)
            batch.job(&batch.records[i]);
        EXPECT_EQ(nullptr, job.store);
        EXPECT_EQ(nullptr, job.modules);
        batch.completion(batch.records);
    }

    TEST_F(ParticleGeometryTest, TheScratchHoldsEveryArrayForAMultipleOfFourParticles)
    {
        struct Case
        {
            size_t particles;
            bool frames, sort;
            size_t padded;
        };
        // Counts round up to whole groups of four: 5 gives 8, 1 gives 4, and 4 and 0 stay as they
        // are. With no particles the colour pointer must still be non-null, so callers can take
        // null to mean that the allocation failed.
        const Case cases[] = {{5, true, true, 8}, {4, false, true, 4}, {1, true, false, 4}, {0, false, false, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.particles);
            ParticleRenderScratch scratch;
            ASSERT_TRUE(scratch.Allocate(c.particles, c.frames, c.sort));
            EXPECT_EQ(c.padded, scratch.paddedCount);
            ASSERT_NE(nullptr, scratch.colors);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(scratch.colors) % 16);
            EXPECT_EQ(c.frames, scratch.frames != nullptr);
            EXPECT_EQ(c.sort, scratch.sortEntries != nullptr);
            // Every array written to its end: the parts do not overlap (the sanitizer build sees
            // a write past the block).
            std::memset(scratch.colors, 0x11, c.padded * sizeof(uint32_t));
            if (scratch.frames != nullptr)
            {
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(scratch.frames) % 16);
                std::memset(scratch.frames, 0x22, c.padded * sizeof(float));
            }
            if (scratch.sortEntries != nullptr)
            {
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(scratch.sortEntries) % 16);
                std::memset(static_cast<void*>(scratch.sortEntries), 0x33, c.padded * sizeof(ParticleSortEntry));
            }
            // Read after the other arrays were filled. If the frames or sort entries began too
            // early, this last colour would hold 0x22 or 0x33 bytes in place of 0x11.
            if (c.padded > 0)
                EXPECT_EQ(0x11111111u, scratch.colors[c.padded - 1]);
            scratch.Free();
            EXPECT_EQ(nullptr, scratch.colors);
            EXPECT_EQ(nullptr, scratch.block);
        }
    }

    // ---- Nodes -----------------------------------------------------------------------------------

    TEST_F(ParticleGeometryTest, VisibleRenderersBecomeNodesKeyedByTheirLayout)
    {
        // Same streams and sizes as the standard layout, with only the hash changed, so a refusal
        // to batch can come from nothing but the key.
        const GeometryLayout otherLayout{{0, 1, 3, 4}, 36, 8, 0x5EED00FFu};
        ParticleSystemRenderer* plain = NewRenderer("Plain", 3);
        ParticleSystemRenderer* masked = NewRenderer("Masked", 3);
        masked->GetWritableSettings().m_MaskInteraction = kParticleMaskVisibleOutside;
        ParticleSystemRenderer* mesh = NewRenderer("Mesh", 3, kParticleRenderMesh);
        ParticleSystemRenderer* other = NewRenderer("Other layout", 3, kParticleRenderBillboard, otherLayout);
        ParticleSystemRenderer* removed = NewRenderer("Removed", 3);
        ParticleSystemRenderer* twin = NewRenderer("Twin", 3, kParticleRenderHorizontalBillboard);
        // Marker values set by hand, as no geometry is prepared in this test. Finding them in the
        // node shows that the render data was copied from the renderer.
        ParticleRenderData& data = plain->GetRenderData();
        data.particleCount = 11;
        data.vertexByteOffset = 64;
        data.indexByteOffset = 8;
        data.trailVertexCount = 5;

        std::vector<SceneNode> records(7);
        ParticleSystemRenderer* order[6] = {plain, masked, mesh, other, removed, twin};
        for (int i = 0; i < 6; ++i)
            records[size_t(i)].renderer = order[i];
        // This renderer is skipped but does not end the walk: the twin after it still gets a node,
        // number 4 and not 5. The order of the nodes checked below depends on this.
        records[4].lodIndexWord = SceneNode::kPendingRemovalBit;
        // records[6]: an empty slot ends the walk.
        const int32_t indices[7] = {0, 1, 2, 3, 4, 5, 6};

        // The main-thread and job entry points must give the same nodes, so both run over the same
        // records, each with a fresh queue.
        for (bool mainThread : {true, false})
        {
            SCOPED_TRACE(mainThread ? "main thread" : "job");
            RenderNodeQueue queue(kMemTempAlloc);
            queue.ReserveNodes(7);
            // The preparation writes nodes by index, so the array needs its full size beforehand:
            // one slot for every record, even if fewer are used.
            queue.GetNodeArray().resize_initialized(7, RenderNode{});
            RenderNodePrepareContext context;
            context.nodes = queue.GetNodes();
            context.indices = indices;
            context.end = 7;
            context.sceneList.count = 7;
            context.sceneList.nodes = records.data();
            context.pages.Initialize(queue.GetPageAllocator());
            if (mainThread)
                PrepareParticleRenderNodesMainThread(context);
            else
                PrepareParticleRenderNodesJob(context);

            // Six renderers less the removed one make five nodes. The position stops at 6, the
            // index of the empty slot, and so counts records walked, not nodes made.
            ASSERT_EQ(5, context.nodeIndex) << "no node for the removed renderer";
            EXPECT_EQ(6u, context.position);
            const RenderNode* nodes = queue.GetNodes();
            const ParticleRenderNodeData& copy = *static_cast<const ParticleRenderNodeData*>(nodes[0].nodeData);
            EXPECT_EQ(11u, copy.data.particleCount);
            EXPECT_EQ(64u, copy.data.vertexByteOffset);
            EXPECT_EQ(8u, copy.data.indexByteOffset);
            EXPECT_EQ(5u, copy.data.trailVertexCount);
            EXPECT_EQ(uint32_t(kParticleRenderBillboard), copy.renderMode);
            EXPECT_EQ(uint32_t(kParticleRenderHorizontalBillboard), static_cast<const ParticleRenderNodeData*>(nodes[4].nodeData)->renderMode);
            for (int i = 0; i < 5; ++i)
            {
                // The Mesh-mode node (instancing on by default) draws on its own.
                EXPECT_EQ(i == 2 ? uint32_t(kRenderNodeProceduralInstanceable) : uint32_t(kRenderNodeDynamicBatchable), nodes[i].batchFlags);
                EXPECT_EQ(nullptr, nodes[i].cleanupCallback);
            }
            EXPECT_EQ(kStandardLayout.hash, nodes[0].batchKey);
            EXPECT_EQ(otherLayout.hash, nodes[3].batchKey);
            EXPECT_EQ(GetParticleMeshDrawCallback(kParticleMaskNone), nodes[2].drawCallback);
            EXPECT_EQ(GetParticleMeshBatchDrawCallback(kParticleMaskNone), nodes[2].batchDrawCallback);
            EXPECT_EQ(GetParticleBillboardDrawCallback(kParticleMaskNone), nodes[0].drawCallback);
            EXPECT_EQ(GetParticleBillboardBatchDrawCallback(kParticleMaskNone), nodes[0].batchDrawCallback);
            EXPECT_EQ(GetParticleBillboardDrawCallback(kParticleMaskVisibleOutside), nodes[1].drawCallback);
            EXPECT_EQ(GetParticleBillboardBatchDrawCallback(kParticleMaskVisibleOutside), nodes[1].batchDrawCallback);
            // Same layout and mask batch whatever the billboard mode; a layout or mask of its own never.
            EXPECT_TRUE(nodes[0].CanBatchWith(nodes[4]));
            EXPECT_FALSE(nodes[0].CanBatchWith(nodes[1])) << "mask interaction";
            EXPECT_FALSE(nodes[0].CanBatchWith(nodes[3])) << "vertex layout";
            EXPECT_FALSE(nodes[0].CanBatchWith(nodes[2])) << "meshes and billboards";
            // Cut to the five slots in use before the nodes are released, so that the two unused
            // ones are left out. The node data comes from the queue's page allocator, so every
            // check on it stands before this point.
            queue.GetNodeArray().resize_uninitialized(size_t(context.nodeIndex));
            queue.ReleaseNodes();
            queue.GetNodeArray().resize_uninitialized(0);
        }
    }

    TEST_F(ParticleGeometryTest, TheRenderersOwnNodeFillGivesTheSameParticleNode)
    {
        ParticleSystemRenderer* renderer = NewRenderer("Emitter", 3, kParticleRenderStretch);
        renderer->GetWritableSettings().m_MaskInteraction = kParticleMaskVisibleInside;
        renderer->GetRenderData().particleCount = 3;
        ParticleSystemRenderer* mesh = NewRenderer("Mesh", 3, kParticleRenderMesh);

        RenderNodeQueue queue(kMemTempAlloc);
        PerThreadPageAllocator pages;
        pages.Initialize(queue.GetPageAllocator());
        queue.ReserveNodes(2);
        queue.GetNodeArray().resize_initialized(2, RenderNode{});
        RenderNodeAddContext context;
        context.pages = &pages;
        ASSERT_EQ(0, FillParticleRenderNode(*renderer, queue, context));
        // The context says which slot to fill and the call returns that index. It is moved on by
        // hand so the second node does not overwrite the first.
        context.nodeIndex = 1;
        ASSERT_EQ(1, FillParticleRenderNode(*mesh, queue, context));
        EXPECT_EQ(GetParticleMeshDrawCallback(kParticleMaskNone), queue.GetNode(1).drawCallback);
        EXPECT_EQ(uint32_t(kParticleRenderMesh), static_cast<const ParticleRenderNodeData*>(queue.GetNode(1).nodeData)->renderMode);

        const RenderNode& node = queue.GetNode(0);
        const ParticleRenderNodeData& copy = *static_cast<const ParticleRenderNodeData*>(node.nodeData);
        EXPECT_EQ(3u, copy.data.particleCount);
        EXPECT_EQ(uint32_t(kParticleRenderStretch), copy.renderMode);
        EXPECT_EQ(GetParticleBillboardDrawCallback(kParticleMaskVisibleInside), node.drawCallback);
        EXPECT_EQ(GetParticleBillboardBatchDrawCallback(kParticleMaskVisibleInside), node.batchDrawCallback);
        EXPECT_EQ(kStandardLayout.hash, node.batchKey);
        queue.GetNodeArray().resize_uninitialized(2);
        queue.ReleaseNodes();
        queue.GetNodeArray().resize_uninitialized(0);
    }

    // ---- Drawing ---------------------------------------------------------------------------------

    class ParticleNodeDrawTest : public ParticleGeometryTest
    {
    protected:
        // Handed to the draw callback and also to GetVertexDeclaration when a test works out the
        // expected declaration. Both must use the same value for the two declarations to match.
        static constexpr uint32_t kChannels = 0x19;

        void SetUp() override
        {
            // The base goes first: it installs the device that records the stencil states and
            // drops old ones, so a build before it would be lost. The channel sizes below add up
            // to 12 + 12 + 4 + 8 = 36 bytes, the stride AddNode uses.
            ParticleGeometryTest::SetUp();
            VertexChannelsInfo layout{};
            auto set = [&](int channel, uint32_t offset, uint32_t format, uint32_t dimension) {
                layout.channels[channel].stream = 0;
                layout.channels[channel].offset = uint8_t(offset);
                layout.channels[channel].format = uint8_t(format);
                layout.channels[channel].dimension = uint8_t(dimension);
            };
            set(kShaderChannelVertex, 0, kChannelFormatFloat, 3);
            set(kShaderChannelNormal, 12, kChannelFormatFloat, 3);
            set(kShaderChannelColor, 24, kChannelFormatColor, 4);
            set(kShaderChannelTexCoord0, 28, kChannelFormatFloat, 2);
            format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
            BuildParticleStencilStates();
            // Leaves the event list to the draws alone, so the expected strings can begin with the
            // first event of a callback.
            device.events.clear();
        }

        // A node of `particles` billboards at the byte offset, drawing in the mode, with trails.
        void AddNode(uint32_t particles, uint32_t vertexOffset, uint32_t renderMode = kParticleRenderBillboard, uint32_t trailVertices = 0,
                     bool litTrails = false, uint32_t trailOffset = 0)
        {
            ParticleRenderNodeData data{};
            // Particles and trails get different chunk numbers, so the event text tells them
            // apart: "draw 1" is billboards and "draw 9" is trails.
            data.data.particleChunk.chunkIndex = 1;
            data.data.trailChunk.chunkIndex = 9;
            data.data.particleCount = particles;
            data.data.vertexStride = 36;
            data.data.vertexByteOffset = vertexOffset;
            data.data.indexByteOffset = 4;
            data.data.vertexFormat = format;
            data.data.trailVertexCount = trailVertices;
            data.data.trailVerticesLit = litTrails ? 1 : 0;
            data.data.trailVertexByteOffset = trailOffset;
            data.renderMode = renderMode;
            // The node's data pointer is not set yet. Draw links the two lists by index, and a
            // test that calls a callback itself has to do the same first.
            nodeData.push_back(data);
            nodes.push_back(RenderNode{});
        }

        // Each item names a node and a material; in these tests material 0 stands for the
        // billboards and 1 for the trails.
        void Draw(int mask, const std::vector<BatchedDrawItem>& items)
        {
            for (size_t i = 0; i < nodes.size(); ++i)
                nodes[i].nodeData = &nodeData[i];
            uint32_t channels = kChannels;
            GetParticleBillboardBatchDrawCallback(mask)(nodes.data(), items.data(), int(items.size()), 0, &channels);
        }

        std::string Events() const
        {
            std::string out;
            for (const std::string& e : device.events)
                out += (out.empty() ? "" : " | ") + e;
            return out;
        }

        // Writes each range as stride, first vertex byte, vertex count, index size, first index
        // byte and index count. Seven particles at byte 1440 read "{36 1440 28 2 4 42}": 7 * 4
        // vertices and 7 * 6 indices.
        static std::string Ranges(const GeometryChunkDraw& draw)
        {
            std::string out;
            for (const DynamicVBOChunkRange& r : draw.ranges)
                out += "{" + std::to_string(r.vertexStride) + " " + std::to_string(r.firstVertexByte) + " " + std::to_string(r.vertexCount) + " " +
                       std::to_string(r.indexSize) + " " + std::to_string(r.firstIndexByte) + " " + std::to_string(r.indexCount) + "}";
            return out;
        }

        MeshVertexFormat* format = nullptr;
        std::deque<ParticleRenderNodeData> nodeData;
        std::vector<RenderNode> nodes;
    };

    TEST_F(ParticleNodeDrawTest, ABatchOfBillboardRenderersIsOneDrawOfRangesOfAtMost16384Particles)
    {
        AddNode(40000, 0);
        AddNode(10, 40000 * 4 * 36);
        AddNode(0, 0);
        Draw(kParticleMaskNone, {{0, 0}, {1, 0}, {2, 0}});

        EXPECT_EQ("world identity 0 | draw 1 x4", Events());
        ASSERT_EQ(1u, device.chunkDraws.size());
        // Node 0 splits into 16384 + 16384 + 7232 particles, and the last part has 28928 vertices
        // and 43392 indices. Each part moves the first vertex byte on by one group and starts the
        // index run again at byte 4, because the shared run covers no more than 16384 quads. Node
        // 1 starts at 40000 * 144 = 5760000, and the empty third node adds no range.
        const uint32_t group = 16384 * 4 * 36;
        const std::string expected = "{36 0 65536 2 4 98304}{36 " + std::to_string(group) + " 65536 2 4 98304}{36 " + std::to_string(2 * group) +
                                     " 28928 2 4 43392}{36 5760000 40 2 4 60}";
        EXPECT_EQ(expected, Ranges(device.chunkDraws[0]));
        EXPECT_EQ(format->GetVertexDeclaration(device, kChannels), device.chunkDraws[0].declaration);
    }

    TEST_F(ParticleNodeDrawTest, MaskInteractionBindsItsStencilStateBeforeAnyDrawTrailsIncluded)
    {
        struct Case
        {
            const char* name;
            int mask;
            uint32_t renderMode;
            std::string events;
            std::string trailRanges;  // empty: no trail draw
        };
        // The stencil bind comes once, before the first draw, and holds for the draws after it.
        // Lit trail vertices are 52 bytes, so offsets 520 and 1040 are vertices 10 and 20. Trails
        // are drawn without indices, hence the two zeros at the end of their ranges.
        const Case cases[] = {
            {"outside the mask: state 2", kParticleMaskVisibleOutside, kParticleRenderBillboard, "world identity 0 | stencil 5 1 | draw 9 x2 | draw 1 x1",
             "{52 520 100 2 0 0}{52 1040 60 2 0 0}"},
            {"inside the mask: state 1", kParticleMaskVisibleInside, kParticleRenderBillboard, "world identity 0 | stencil 4 1 | draw 9 x2 | draw 1 x1",
             "{52 520 100 2 0 0}{52 1040 60 2 0 0}"},
            {"no mask: no stencil", kParticleMaskNone, kParticleRenderBillboard, "world identity 0 | draw 9 x2 | draw 1 x1",
             "{52 520 100 2 0 0}{52 1040 60 2 0 0}"},
            {"None mode draws only its trails", kParticleMaskVisibleOutside, kParticleRenderNone, "world identity 0 | stencil 5 1 | draw 9 x2",
             "{52 520 100 2 0 0}{52 1040 60 2 0 0}"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // AddNode only appends, so the nodes of the previous case have to go, or item indices
            // 0 to 2 would still point at them.
            nodes.clear();
            nodeData.clear();
            device.events.clear();
            device.chunkDraws.clear();
            AddNode(10, 0, c.renderMode, 100, true, 520);
            // Byte 1440 is where node 0's ten particles end: 10 * 4 * 36.
            AddNode(7, 1440, c.renderMode, 60, true, 1040);
            AddNode(0, 0, c.renderMode, 80, true, 2000);  // trails of a system without particles are not drawn
            // Entries of the second material are the trails; the billboards of node 1 only.
            Draw(c.mask, {{0, 1}, {1, 1}, {2, 1}, {1, 0}});
            EXPECT_EQ(c.events, Events());
            ASSERT_FALSE(device.chunkDraws.empty());
            EXPECT_EQ(c.trailRanges, Ranges(device.chunkDraws[0]));
            // In None mode the billboard item yields no draw, so a second draw exists only in the
            // other cases.
            if (device.chunkDraws.size() > 1)
                EXPECT_EQ("{36 1440 28 2 4 42}", Ranges(device.chunkDraws[1]));
        }
    }

    TEST_F(ParticleNodeDrawTest, UnlitTrailsUseTheSmallVertexAndTheSingleCallbackDrawsABatchOfOne)
    {
        // Unlit trail vertices are 24 bytes, so offset 48 is the third vertex. The second node's
        // 576 bytes are four slots of 4 * 36, as if three particles had been padded to four.
        AddNode(3, 0, kParticleRenderBillboard, 12, false, 48);
        AddNode(5, 576);
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i].nodeData = &nodeData[i];
        uint32_t channels = kChannels;
        // The third argument picks the material: 1 draws the trails of node 0, and 0 the
        // billboards of node 1. Each single call hands over the world matrix again, where a batch
        // does so once.
        GetParticleBillboardDrawCallback(kParticleMaskNone)(nodes.data(), 0, 1, &channels);
        GetParticleBillboardDrawCallback(kParticleMaskNone)(nodes.data(), 1, 0, &channels);
        EXPECT_EQ("world identity 0 | draw 9 x1 | world identity 0 | draw 1 x1", Events());
        ASSERT_EQ(2u, device.chunkDraws.size());
        EXPECT_EQ("{24 48 12 2 0 0}", Ranges(device.chunkDraws[0]));
        // The draw takes the living particles, 5 * 4 = 20 vertices and 5 * 6 = 30 indices, and not
        // the slots padded to a multiple of four that the vertex job reserves.
        EXPECT_EQ("{36 576 20 2 4 30}", Ranges(device.chunkDraws[1]));
    }

    TEST_F(ParticleNodeDrawTest, TheThreeStencilStatesAreBuiltTogetherAndForgottenOnRelease)
    {
        ASSERT_EQ(3u, device.stencilStates.size());
        struct Expected
        {
            uint8_t enabled, readMask, writeMask, compare;
        };
        // State 0 leaves the stencil test off. The two mask states test but have a write mask of
        // 0, so drawing particles never changes the mask they are compared with, and they differ
        // from each other only in the comparison.
        const Expected expected[3] = {{0, 255, 255, 8}, {1, 255, 0, 4}, {1, 255, 0, 5}};
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const GfxStencilState& state = device.stencilStates[size_t(i)];
            // The states must be created in the order of their indices, as entry i of the
            // recording is taken to be state i. Comparing addresses works because the device
            // returned the address of its own copy.
            EXPECT_EQ(reinterpret_cast<const DeviceStencilState*>(&state), GetParticleStencilState(i));
            EXPECT_EQ(expected[i].enabled, state.stencilEnable);
            EXPECT_EQ(expected[i].readMask, state.readMask);
            EXPECT_EQ(expected[i].writeMask, state.writeMask);
            EXPECT_EQ(expected[i].compare, state.front.compare);
            EXPECT_EQ(expected[i].compare, state.back.compare);
            EXPECT_EQ(0, int(state.front.pass) + int(state.front.fail) + int(state.front.depthFail)) << "keep";
        }
        // The getter must give null after a release, not a pointer into a device that may be gone.
        // TearDown releases once more, so a release with nothing left to drop has to be harmless.
        ReleaseParticleStencilStates();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(nullptr, GetParticleStencilState(i));
    }
}
