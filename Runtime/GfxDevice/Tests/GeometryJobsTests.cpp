/*
 * Checks geometry jobs, the helper buffers the device makes on demand, and immediate-mode drawing
 * on a device that writes to plain memory. Jobs are scheduled with an instruction that names their
 * output, go on to worker threads, and are finished through a handle or by a wait for the pending
 * fences; the tests then look at the bytes written and at the recorded calls. The output records
 * and the buffers have to outlive the jobs that use them, so the tests end or wait for jobs before
 * letting go of them. Immediate-mode tests number their vertices by x, which shows where a long
 * run was split.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevicePrivate.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // A memory-buffer device that keeps the base's scratch buffers, creates a real dynamic VBO (one
    // buffer per chunk) and records what each dynamic-VBO draw saw: topology, vertex and index
    // counts and the x coordinate of every drawn vertex (88-byte immediate vertices).
    class GeometryTestDevice : public BufferTestDevice
    {
    public:
        // Holds the first range of a draw only. The x list stays empty when the stride is not that
        // of immediate vertices.
        struct ImmediateDraw
        {
            GfxPrimitiveType topology;
            uint32_t vertexCount;
            uint32_t indexCount;
            std::vector<float> x;
        };
        std::vector<ImmediateDraw> immediateDraws;
        std::vector<std::pair<GfxBuffer*, size_t>> endWrites;
        std::vector<std::pair<GfxBuffer*, size_t>> uploads;
        // Atomic because two threads may get into the creation at once, which is the very thing
        // one test looks for.
        std::atomic<int> vboCreated{0};
        bool shaderActive = true;
        // Makes mapping fail while creating buffers still works, so a job can meet a target that
        // exists but has no memory to write to.
        bool failWrites = false;

        GfxBuffer* GetScratchBuffer(int kind, int count, int* outStride) override { return GfxDevice::GetScratchBuffer(kind, count, outStride); }
        void WaitForPendingGeometryJobs() override { GfxDevice::WaitForPendingGeometryJobs(); }
        // Looks at the device's own list, which shows whether fences pile up without waiting for
        // them.
        size_t PendingFenceCount() const { return m_Containers->pendingFences.size(); }
        DynamicVBO* CreateDynamicVBO() override
        {
            ++vboCreated;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // widen the window for a second creator
            return VELTO_NEW(GenericDynamicVBO, GetMemoryLabel(), *this, 1, 0u, 0u);
        }
        // Only stage 1 is answered for, so the check made when immediate mode ends depends on the
        // one flag.
        bool IsShaderActive(int stage) const override { return stage == 1 && shaderActive; }
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            return failWrites ? nullptr : BufferTestDevice::BeginBufferWrite(buffer, offset, size);
        }
        // Recorded and not passed on: the jobs write straight into the buffer's memory, so there
        // is nothing left to copy.
        void EndBufferWrite(GfxBuffer* buffer, size_t bytes) override { endWrites.emplace_back(buffer, bytes); }
        void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t) override
        {
            Buffer* memory = static_cast<Buffer*>(buffer);
            // Limited to the buffer's size, while the full size is recorded, so an upload that is
            // too long shows up in the list and does not overrun the memory.
            std::memcpy(memory->bytes.data(), data, std::min(size, memory->bytes.size()));
            uploads.emplace_back(buffer, size);
        }
        void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                         int rangeCount, VertexDeclaration* declaration) override
        {
            // The base keeps its own record of the draw, so the tests can read the raw streams
            // there and the decoded x values here.
            BufferTestDevice::DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration);
            ImmediateDraw draw{ranges[0].topology, ranges[0].vertexCount, ranges[0].indexCount, {}};
            const Buffer* vertices = static_cast<const Buffer*>(streams[0].buffer);
            if (streams[0].stride == 88)
            {
                for (uint32_t v = 0; v < ranges[0].vertexCount; ++v)
                {
                    float x;
                    // Copied byte by byte, since the vertices lie in an array of bytes. The
                    // range's first vertex is added because a draw need not start at the front of
                    // the buffer.
                    std::memcpy(&x, vertices->bytes.data() + (size_t)(ranges[0].firstVertex + v) * 88, 4);
                    draw.x.push_back(x);
                }
            }
            immediateDraws.push_back(draw);
        }
    };

    struct GeometryJobsTest : ::testing::Test
    {
        GeometryTestDevice device;
        void SetUp() override
        {
            DynamicVBO::AdvanceFrame();
            // Two workers let one job run while another is being held back.
            CreateJobQueue("Test Job System", "Worker Thread", 2);
        }
        void TearDown() override
        {
            // Ends the jobs while the job system still exists, as they could not be finished once
            // it is destroyed.
            device.EndAllGeometryJobs();
            DestroyJobSystem();
            // These flags are global, and tests here turn them on; cleared in the teardown, they
            // are reset even when a test stops early.
            GetGraphicsCaps().features.has32BitIndices = false;
            GetGraphicsCaps().hasZeroStrideVertexStreams = false;
        }
    };

    void FillWithSevens(GeometryJobData* data)
    {
        // A null pointer means that the job has no such part or that its buffer could not be
        // mapped; the size may still be set, so the pointer is what has to be checked.
        if (data->vertexData != nullptr)
            std::memset(data->vertexData, 7, (size_t)data->vertexSize);
        if (data->indexData != nullptr)
            std::memset(data->indexData, 7, (size_t)data->indexSize);
    }

    GfxBuffer* MakeBuffer(GfxDevice& device, size_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        return device.CreateBuffer(desc, nullptr, 0);
    }

    TEST_F(GeometryJobsTest, BufferJobsWriteMappedMemoryAndEndOnceThroughTheirHandle)
    {
        GfxBuffer* vertices = MakeBuffer(device, 64);
        GfxBuffer* indices = MakeBuffer(device, 32);
        const GeometryJobHandle handle = device.CreateGeometryJobHandle();
        EXPECT_NE(0u, handle) << "the first handle is not 0, which its holders keep for no job";
        GeometryJobData output;
        GeometryJobInstruction instruction;
        instruction.handle = handle;
        instruction.data = &output;
        instruction.vertexBuffer = vertices;
        // The job may write bytes 16 to 47. The bytes on either side, 15 and 48, are checked to be
        // still 0.
        instruction.vertexOffset = 16;
        instruction.vertexSize = 32;
        instruction.indexBuffer = indices;
        instruction.indexSize = 8;
        device.ScheduleGeometryJobs(&FillWithSevens, &instruction, 1);
        device.EndGeometryJob(handle);

        const auto& bytes = static_cast<BufferTestDevice::Buffer*>(vertices)->bytes;
        EXPECT_EQ(0, bytes[15]);
        EXPECT_EQ(7, bytes[16]);
        EXPECT_EQ(7, bytes[47]);
        EXPECT_EQ(0, bytes[48]);
        // One end call for each buffer with the number of bytes given to the job, the vertices
        // before the indices.
        ASSERT_EQ(2u, device.endWrites.size());
        EXPECT_EQ(std::make_pair(vertices, (size_t)32), device.endWrites[0]);
        EXPECT_EQ(std::make_pair(indices, (size_t)8), device.endWrites[1]);

        // An ended handle, and one never issued, end nothing.
        device.EndGeometryJob(handle);
        device.EndGeometryJob(0x00000005u);
        EXPECT_EQ(2u, device.endWrites.size());
        device.DeleteBuffer(vertices);
        device.DeleteBuffer(indices);
    }

    std::atomic<bool> g_HoldJob{false};
    // Keeps its worker busy until the flag is cleared, so the test can look at the fences while
    // the job is certain not to have finished.
    void FillWithSevensWhenLetGo(GeometryJobData* data)
    {
        while (g_HoldJob.load())
            std::this_thread::yield();
        FillWithSevens(data);
    }

    // Every device of the player ends its own dynamic-VBO frame, so no frame waits for the pending
    // fences: those of finished jobs are dropped as new ones come, or frame after frame of skinning
    // (every job, by buffer or into temporary memory) would keep growing the list. A fence whose job
    // still runs stays until the wait.
    TEST_F(GeometryJobsTest, TheFencesOfFinishedJobsDoNotPileUpWhileNoFrameWaitsForThem)
    {
        GfxBuffer* vertices = MakeBuffer(device, 64);
        // A job writing 32 bytes of the buffer through its own handle and output.
        auto job = [&](GeometryJobData& output) {
            GeometryJobInstruction instruction;
            instruction.handle = device.CreateGeometryJobHandle();
            instruction.data = &output;
            instruction.vertexBuffer = vertices;
            instruction.vertexSize = 32;
            return instruction;
        };
        for (int frame = 0; frame < 500; ++frame)
        {
            for (bool temporary : {false, true})
            {
                // The job writes through a pointer to this record, so it has to be ended before
                // the loop body is left.
                GeometryJobData output;
                const GeometryJobInstruction instruction = job(output);
                if (temporary)
                    device.ScheduleGeometryJobsToTempMemory(&FillWithSevens, nullptr, &instruction, 1);
                else
                    device.ScheduleGeometryJobs(&FillWithSevens, &instruction, 1);
                device.EndGeometryJob(instruction.handle);
            }
        }
        // A thousand jobs have been scheduled by now. A finished fence goes only when a new one
        // comes, so the last one may still be listed.
        EXPECT_LE(device.PendingFenceCount(), 1u);

        g_HoldJob = true;
        GeometryJobData heldOutput, nextOutput;
        // Both are prepared before either is scheduled, so the second schedule is the only thing
        // that could drop the held job's fence.
        const GeometryJobInstruction held = job(heldOutput), next = job(nextOutput);
        device.ScheduleGeometryJobs(&FillWithSevensWhenLetGo, &held, 1);
        device.ScheduleGeometryJobs(&FillWithSevens, &next, 1);
        EXPECT_GE(device.PendingFenceCount(), 2u) << "the running job's fence was dropped";
        // Has to come before the wait, which would otherwise never return: the job spins until the
        // flag is cleared.
        g_HoldJob = false;
        device.WaitForPendingGeometryJobs();
        EXPECT_EQ(0u, device.PendingFenceCount());
        // Waiting empties the list of fences but does not end the jobs; their handles are still to
        // be ended before the buffer is deleted.
        device.EndGeometryJob(held.handle);
        device.EndGeometryJob(next.handle);
        device.DeleteBuffer(vertices);
    }

    TEST_F(GeometryJobsTest, FailedMappingHandsTheJobNullAndItsSizeAndEndingWritesNothingBack)
    {
        GfxBuffer* vertices = MakeBuffer(device, 64);
        // Set after the buffer is made, so that only the mapping fails.
        device.failWrites = true;
        const GeometryJobHandle handle = device.CreateGeometryJobHandle();
        GeometryJobData output;
        output.vertexData = &output;  // stale pointer from an earlier use
        GeometryJobInstruction instruction;
        instruction.handle = handle;
        instruction.data = &output;
        instruction.vertexBuffer = vertices;
        instruction.vertexSize = 48;
        device.ScheduleGeometryJobs(&FillWithSevens, &instruction, 1);
        device.EndGeometryJob(handle);
        // The stale pointer has been replaced by null, otherwise the job would have written
        // through it. The size of 48 still tells the job what was asked for.
        EXPECT_EQ(nullptr, output.vertexData);
        EXPECT_EQ(48, output.vertexSize);
        // What was never mapped must not be ended either.
        EXPECT_TRUE(device.endWrites.empty());
        device.DeleteBuffer(vertices);
    }

    TEST_F(GeometryJobsTest, TemporaryMemoryJobsUploadIntoTheirTargetAtTheEnd)
    {
        GfxBuffer* target = MakeBuffer(device, 24);
        const GeometryJobHandle handle = device.CreateGeometryJobHandle();
        GeometryJobData output;
        GeometryJobInstruction instruction;
        instruction.handle = handle;
        instruction.data = &output;
        instruction.vertexBuffer = target;
        instruction.vertexSize = 24;
        int postScheduled = 0;
        // A lambda that captures nothing can be passed as a plain function, so the count is
        // reached through a static pointer that is set anew in each run.
        static int* s_Count;
        s_Count = &postScheduled;
        device.ScheduleGeometryJobsToTempMemory(&FillWithSevens, [](void*) { ++*s_Count; }, &instruction, 1);
        // The callback has run once by the time scheduling returns, without any wait for the job.
        EXPECT_EQ(1, postScheduled);
        // The job writes to memory of its own; the target is filled only when the handle is ended,
        // in a single upload.
        EXPECT_TRUE(device.uploads.empty());
        device.EndGeometryJob(handle);
        ASSERT_EQ(1u, device.uploads.size());
        EXPECT_EQ((size_t)24, device.uploads[0].second);
        EXPECT_EQ(std::vector<uint8_t>(24, 7), static_cast<BufferTestDevice::Buffer*>(target)->bytes);
        device.DeleteBuffer(target);
    }

    TEST_F(GeometryJobsTest, DynamicVBOJobsShareOneChunkLaidOutOnTheStridesCommonMultiple)
    {
        // Strides of 12 and 16 have 48 as their least common multiple. Any multiple of 48 is a
        // whole number of vertices in both layouts, so both jobs can share one buffer.
        GeometryJobData records[2];
        records[0].vertexCount = 3;
        records[0].vertexStride = 12;
        records[1].vertexCount = 2;
        records[1].vertexStride = 16;
        // Static because the completion callback cannot capture; set to 0 apart so that a repeated
        // run counts afresh.
        static int s_Completions;
        s_Completions = 0;
        DynamicVBOChunkHandle chunk;
        device.ScheduleDynamicVBOGeometryJobs([](GeometryJobData* record) { std::memset(record->vertexData, 1, record->vertexCount * record->vertexStride); },
                                              [](GeometryJobData*) { ++s_Completions; }, nullptr, records, 2, kPrimitiveTriangles, &chunk);
        ASSERT_NE(nullptr, chunk.vbPtr);
        // 36 bytes, then the 16-byte job at 48: 80 bytes are two 48-byte units.
        EXPECT_EQ(chunk.vbPtr, records[0].vertexData);
        EXPECT_EQ(static_cast<uint8_t*>(chunk.vbPtr) + 48, records[1].vertexData);
        EXPECT_EQ(nullptr, records[0].indexData);
        // The workers may still be writing until this returns, so the memory is read only
        // afterwards.
        device.WaitForPendingGeometryJobs();
        EXPECT_EQ(1, *static_cast<uint8_t*>(records[1].vertexData));
        // The completion runs once for the whole group and not once for each of the two records.
        EXPECT_EQ(1, s_Completions);
        ASSERT_FALSE(device.created.empty());
        EXPECT_EQ((size_t)96, device.created.back().size);
        device.EndAllGeometryJobs();
        EXPECT_FALSE(device.GetDynamicVBOIfCreated()->IsChunkValid(DynamicVBOChunkHandle()));
    }

    // The jobs' layout of a particle pass: two quads of 36-byte vertices whose first float is the
    // quad's number plus 10, and the shared run of quad indices.
    void FillNumberedQuads(GeometryJobData* record)
    {
        // The same function serves a record with vertices only and one with indices only, so each
        // part is skipped when its pointer is null.
        if (record->vertexData != nullptr)
            for (uint32_t v = 0; v < record->vertexCount; ++v)
            {
                // The division drops the remainder: vertices 0 to 3 get 10 and vertices 4 to 7 get
                // 11. Only the first 4 of the 36 bytes are written.
                const float x = float(10 + v / 4);
                std::memcpy(static_cast<uint8_t*>(record->vertexData) + size_t(v) * 36, &x, 4);
            }
        if (record->indexData != nullptr)
            for (uint32_t q = 0; q < record->indexCount / 6; ++q)
            {
                // Quad 1 starts at vertex 4 and gives the indices 4, 5, 6 and 4, 6, 7.
                const uint16_t b = uint16_t(4 * q);
                const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
                std::memcpy(static_cast<uint16_t*>(record->indexData) + 6 * q, quad, sizeof(quad));
            }
    }

    TEST_F(GeometryJobsTest, AChunkAskedForWhileJobsFillAnotherLeavesTheJobsChunkDrawnFromWhereTheyWrote)
    {
        struct Case
        {
            const char* name;
            uint32_t otherStride, otherVertices, otherIndices;  // the chunk another user takes meanwhile
            bool endJobsBeforeDrawing;                         // as the particle draw does
        };
        const Case cases[] = {
            {"an indexed quad of wide vertices, jobs ended by the drawer", 88, 4, 6, true},
            {"an indexed quad of wide vertices, drawn at once", 88, 4, 6, false},
            {"a triangle without indices, drawn at once", 12, 3, 0, false},
        };
        for (const Case& c : cases)
        {
            // The device is shared by all cases, so each one takes its chunks in a frame of its
            // own.
            DynamicVBO::AdvanceFrame();
            GeometryJobData records[2];
            // The first record has only vertices, two quads of four, and the second only their 12
            // indices. Two jobs thus fill two parts of one chunk.
            records[0].vertexCount = 8;
            records[0].vertexStride = 36;
            records[0].indexStride = 2;
            records[1].indexCount = 12;
            records[1].indexStride = 2;
            DynamicVBOChunkHandle jobs;
            device.ScheduleDynamicVBOGeometryJobs(&FillNumberedQuads, nullptr, nullptr, records, 2, kPrimitiveTriangles, &jobs);
            ASSERT_NE(nullptr, jobs.vbPtr) << c.name;

            // Another user of the buffer (a blit, a GUI quad) takes, fills and draws its own chunk.
            DynamicVBO* vbo = device.GetDynamicVBOIfCreated();
            ASSERT_NE(nullptr, vbo);
            DynamicVBOChunkHandle other;
            // Taken while the jobs' chunk is still open, which is the point of the test: the place
            // of that chunk must not move when another one is taken, filled and released.
            ASSERT_TRUE(vbo->GetChunk(c.otherStride, c.otherVertices, c.otherIndices, kPrimitiveTriangles, &other)) << c.name;
            // Zeros tell the chunks apart: a draw that read this one's vertices would find x = 0
            // and not 10 or 11.
            std::memset(other.vbPtr, 0, size_t(c.otherStride) * c.otherVertices);
            if (c.otherIndices != 0)
                std::memset(other.ibPtr, 0, size_t(c.otherIndices) * 2);
            vbo->ReleaseChunk(other, c.otherVertices, c.otherIndices);
            vbo->DrawChunk(other, nullptr, nullptr, 0);

            // When this is left out, the draw itself has to see to it that the jobs are done and
            // their memory is handed back.
            if (c.endJobsBeforeDrawing)
                device.EndDynamicVBOGeometryJobs();
            // Describes the chunk as its user sees it. The place within the buffers is for the
            // draw to add, so no offset is given here.
            DynamicVBOChunkRange range;
            range.vertexStride = 36;
            range.vertexCount = 8;
            range.indexSize = 2;
            range.indexCount = 12;
            vbo->DrawChunk(jobs, nullptr, &range, 1);
            ASSERT_FALSE(device.draws.empty()) << c.name;
            const BufferTestDevice::Draw& draw = device.draws.back();
            ASSERT_EQ(1u, draw.ranges.size()) << c.name;
            ASSERT_NE(nullptr, draw.indexBuffer) << c.name;
            const std::vector<uint8_t>& vertexBytes = static_cast<const BufferTestDevice::Buffer*>(draw.streams[0].buffer)->bytes;
            const std::vector<uint8_t>& indexBytes = static_cast<const BufferTestDevice::Buffer*>(draw.indexBuffer)->bytes;
            const DrawBuffersRange& drawn = draw.ranges[0];
            EXPECT_EQ(12u, drawn.indexCount) << c.name;
            // Every triangle reads the four vertices of one quad: the jobs' quad k at index k.
            for (uint32_t i = 0; i < drawn.indexCount; ++i)
            {
                // Follows an index the way the hardware does: from its byte place in the index
                // buffer to its value, then with the base vertex added to the vertex it names.
                const size_t indexAt = drawn.firstIndexByte + size_t(i) * 2;
                // Stops the test before a misplaced range makes the copy below read past the
                // memory.
                ASSERT_LE(indexAt + 2, indexBytes.size()) << c.name << ": index " << i << " lies past the index buffer";
                uint16_t index = 0;
                std::memcpy(&index, indexBytes.data() + indexAt, 2);
                const size_t vertexAt = (size_t(drawn.baseVertex) + index) * 36;
                ASSERT_LE(vertexAt + 4, vertexBytes.size()) << c.name << ": index " << i << " reads past the vertex buffer";
                float x = 0;
                std::memcpy(&x, vertexBytes.data() + vertexAt, 4);
                // Six indices make a quad, so indices 0 to 5 must lead to 10 and indices 6 to 11
                // to 11.
                EXPECT_EQ(float(10 + i / 6), x) << c.name << ": index " << i;
            }
            device.EndAllGeometryJobs();
        }
    }

    TEST_F(GeometryJobsTest, TwoThreadsAskingForTheDynamicVBOCreateOne)
    {
        DynamicVBO* seen[2] = {nullptr, nullptr};
        // Each thread writes an element of its own, and both are read only after the joins, so the
        // array needs no lock.
        std::thread first([&] { seen[0] = device.GetDynamicVBO(); });
        std::thread second([&] { seen[1] = device.GetDynamicVBO(); });
        first.join();
        second.join();
        // The pause during creation leaves time for the second thread to arrive, so a missing lock
        // would show as a count of 2.
        EXPECT_EQ(1, device.vboCreated.load());
        EXPECT_EQ(seen[0], seen[1]);
    }

    TEST_F(GeometryJobsTest, QuadIndexBuffersBySizeAndCaps)
    {
        // 16384 quads have 65536 vertices, just what 16-bit indices can name. At 6 indices of 2
        // bytes a quad that makes 196608 bytes.
        GfxBuffer* small = device.GetQuadIndexBuffer(16384);
        ASSERT_NE(nullptr, small);
        EXPECT_EQ((size_t)196608, small->GetBufferSize());
        const auto& indices16 = static_cast<BufferTestDevice::Buffer*>(small)->bytes;
        uint16_t last[6];
        // The last 12 bytes are the last quad. It starts at vertex 65532 and ends at 65535, the
        // highest 16-bit value, so one more quad would wrap around to 0.
        std::memcpy(last, indices16.data() + indices16.size() - 12, 12);
        const uint16_t b = 4 * 16383;
        EXPECT_EQ((std::vector<uint16_t>{b, (uint16_t)(b + 1), (uint16_t)(b + 2), b, (uint16_t)(b + 2), (uint16_t)(b + 3)}), std::vector<uint16_t>(last, last + 6));
        // A smaller request is served by the buffer that is already there.
        EXPECT_EQ(small, device.GetQuadIndexBuffer(1));

        GetGraphicsCaps().features.has32BitIndices = false;
        // Quad number 16385 would need index 65536. Without 32-bit indices there is no buffer for
        // it, so callers have to expect null.
        EXPECT_EQ(nullptr, device.GetQuadIndexBuffer(16385));
        GetGraphicsCaps().features.has32BitIndices = true;
        GfxBuffer* large = device.GetQuadIndexBuffer(16385);
        ASSERT_NE(nullptr, large);
        EXPECT_EQ((size_t)16385 * 6 * 4, large->GetBufferSize());
        EXPECT_EQ(large, device.GetQuadIndexBuffer(16385));
        const int deletedBefore = device.deleted;
        // Growing replaces the 32-bit buffer and deletes the old one, so a pointer from an earlier
        // call must not be kept across a larger request.
        GfxBuffer* larger = device.GetQuadIndexBuffer(20000);
        EXPECT_EQ((size_t)20000 * 24, larger->GetBufferSize());
        EXPECT_EQ(deletedBefore + 1, device.deleted);
    }

    TEST_F(GeometryJobsTest, ScratchBuffersGrowToPowersOfTwoAndHoldTheDefaultElements)
    {
        int stride = 0;
        GfxBuffer* buffer = device.GetScratchBuffer(1, 5, &stride);
        EXPECT_EQ(28, stride);
        ASSERT_NE(nullptr, buffer);
        // Room for 5 elements is rounded up to 8, and 8 times 28 bytes is 224.
        EXPECT_EQ((size_t)224, buffer->GetBufferSize());
        float element[7];
        // Reads element 7, the last one, which lies beyond the 5 asked for: the defaults fill the
        // whole buffer and not just the requested part.
        std::memcpy(element, static_cast<BufferTestDevice::Buffer*>(buffer)->bytes.data() + 7 * 28, 28);
        EXPECT_EQ((std::vector<float>{0, 0, -1, 1, 0, 0, -1}), std::vector<float>(element, element + 7));
        const size_t createdBefore = device.created.size();
        // The 8 elements already made are enough, so the same buffer comes back and nothing is
        // created.
        EXPECT_EQ(buffer, device.GetScratchBuffer(1, 8, &stride));
        EXPECT_EQ(createdBefore, device.created.size());

        // A count of 0 still gives one element of 16 bytes, not an empty buffer.
        GfxBuffer* kind0 = device.GetScratchBuffer(0, 0, &stride);
        EXPECT_EQ(16, stride);
        EXPECT_EQ((size_t)16, kind0->GetBufferSize());
        EXPECT_EQ(0xFF, static_cast<BufferTestDevice::Buffer*>(kind0)->bytes[2]);

        // With a stride of 0 all vertices read the same element, so a single one serves any count:
        // 1000 vertices need no larger buffer, and the stride answered is 0.
        GetGraphicsCaps().hasZeroStrideVertexStreams = true;
        EXPECT_EQ(kind0, device.GetScratchBuffer(0, 1000, &stride));
        EXPECT_EQ(0, stride);
    }

    TEST_F(GeometryJobsTest, ConstantBufferStagingUploadsEachBlockAfterTheFence)
    {
        void* blocks[2];
        const int sizes[2] = {16, 48};
        // The low 32 bits hold the buffer's number and the high 32 bits its size, so the first
        // value means buffer 3 with 16 bytes.
        const uint64_t ids[2] = {3 | (uint64_t(16) << 32), 9 | (uint64_t(48) << 32)};
        device.AllocateConstantBufferMemory(blocks, nullptr, sizes, 2);
        // The blocks are cut from one allocation, yet each has to start on a 16-byte boundary.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(blocks[1]) % 16);
        // Belongs to no job, so the update has nothing to wait for.
        JobFence none;
        device.UpdateConstantBuffersFromMemory(none, blocks, ids, sizes, 2);
        EXPECT_EQ(1, device.CountCalls("UpdateConstantBuffer 3 16"));
        EXPECT_EQ(1, device.CountCalls("UpdateConstantBuffer 9 48"));
    }

    // ---- Immediate mode ----

    struct ImmediateModeTest : GeometryJobsTest
    {
        // Gives each vertex its own number as x, from the first up to but not including the last,
        // so the recorded draws tell which vertices they hold.
        void Emit(int from, int to)
        {
            for (int i = from; i < to; ++i)
                device.ImmediateVertex((float)i, 0, 0);
        }
    };

    TEST_F(ImmediateModeTest, TriangleStripsCarryTheirLastTwoVerticesIntoTheNextChunk)
    {
        device.ImmediateBegin(kPrimitiveTriangleStrip, 1);
        // A chunk takes 768 vertices, so 769 are one too many and force a second draw.
        Emit(0, 767);
        device.ImmediateTexCoord(5, 9, 9, 9);  // a slot that never reaches the GPU
        Emit(767, 769);
        device.ImmediateEnd();
        ASSERT_EQ(2u, device.immediateDraws.size());
        EXPECT_EQ(768u, device.immediateDraws[0].vertexCount);  // 766 triangles
        EXPECT_EQ(kPrimitiveTriangleStrip, device.immediateDraws[0].topology);
        // The last triangle needs the two vertices before it, so 766 and 767 are sent again. That
        // gives 766 triangles and 1 more, the 767 that a strip of 769 vertices has.
        EXPECT_EQ((std::vector<float>{766, 767, 768}), device.immediateDraws[1].x);
    }

    TEST_F(ImmediateModeTest, LineStripsCarryTheirLastVertexSoNoSegmentIsLost)
    {
        device.ImmediateBegin(kPrimitiveLineStrip, 1);
        Emit(0, 769);
        device.ImmediateEnd();
        ASSERT_EQ(2u, device.immediateDraws.size());
        EXPECT_EQ(768u, device.immediateDraws[0].vertexCount);  // 767 segments
        // A segment needs one earlier vertex, so only 767 is repeated; without it the segment from
        // 767 to 768 would be missing.
        EXPECT_EQ((std::vector<float>{767, 768}), device.immediateDraws[1].x);  // the 768th segment
    }

    TEST_F(ImmediateModeTest, QuadsFillAChunkWithWholeQuads)
    {
        device.ImmediateBegin(kPrimitiveQuads, 1);
        Emit(0, 769);
        device.ImmediateEnd();
        ASSERT_EQ(1u, device.immediateDraws.size());  // the lone 769th vertex draws no quad
        // 768 vertices are 192 whole quads, and each becomes two triangles with 6 indices. No
        // vertex is carried over, since quads share none.
        EXPECT_EQ(192u * 6, device.immediateDraws[0].indexCount);
    }

    TEST_F(ImmediateModeTest, SecondBeginIsIgnoredAndOutOfRangeTexCoordsChangeNothing)
    {
        device.ImmediateBegin(kPrimitiveLines, 1);
        // Ignored while the first one is open: the four vertices below are drawn as lines and not
        // as points.
        device.ImmediateBegin(kPrimitivePoints, 1);
        // Slots 8 and -1 lie just outside the range at either end; writing them must not spill
        // into the neighbouring vertex data.
        device.ImmediateTexCoord(8, 5, 5, 5);
        device.ImmediateTexCoord(-1, 5, 5, 5);
        Emit(0, 4);
        device.ImmediateEnd();
        ASSERT_EQ(1u, device.immediateDraws.size());
        EXPECT_EQ(kPrimitiveLines, device.immediateDraws[0].topology);
        const auto* buffer = static_cast<const BufferTestDevice::Buffer*>(device.draws[0].streams[0].buffer);
        float texCoords[12];
        // The texture coordinates fill the vertex from byte 40 to its end: 12 floats are 48 bytes,
        // and 40 + 48 = 88.
        std::memcpy(texCoords, buffer->bytes.data() + 40, sizeof(texCoords));
        EXPECT_EQ(std::vector<float>(12, 0.0f), std::vector<float>(texCoords, texCoords + 12));
        float color[4];
        // The color lies at byte 24 and is opaque white when the caller has set none.
        std::memcpy(color, buffer->bytes.data() + 24, sizeof(color));
        EXPECT_EQ(std::vector<float>(4, 1.0f), std::vector<float>(color, color + 4));
    }

    TEST_F(ImmediateModeTest, EndWithoutAPassLogsAndDrawsNothingUnlessTheCallerSkipsTheCheck)
    {
        device.shaderActive = false;
        {
            // Captured in a block of its own, so that this message is not in the log that the
            // second half looks through.
            GfxLogCapture log;
            device.ImmediateBegin(kPrimitiveTriangles, 1);
            Emit(0, 3);
            device.ImmediateEnd();
            EXPECT_TRUE(log.Contains("GL.End requires material.SetPass before!"));
        }
        EXPECT_TRUE(device.immediateDraws.empty());
        GfxLogCapture log;
        // The third argument leaves out the check for an active shader, so the same three vertices
        // are drawn although the flag is still off.
        device.ImmediateBegin(kPrimitiveTriangles, 1, true);
        Emit(0, 3);
        device.ImmediateEnd();
        EXPECT_FALSE(log.Contains("GL.End"));
        EXPECT_EQ(1u, device.immediateDraws.size());
    }
}
