// Strip jobs on worker threads: one shared dynamic-VBO chunk, each job's vertices where its offset
// says and exactly what the builder writes, the references the jobs hold and drop, trails unrolled
// in age order, and a reservation that failed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineStrip.h"
#include "Runtime/Graphics/LineStripJobs.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // A memory-buffer device with a real dynamic VBO (one buffer per chunk).
    class LineJobDevice : public BufferTestDevice
    {
    public:
        // Read when the device creates its VBO, so a test has to change it before it schedules a
        // batch.
        bool withVBO = true;
        // Calls the GfxDevice version directly. The tests read the chunk and the reference counts
        // right after this call, so it must really wait for the jobs.
        void WaitForPendingGeometryJobs() override { GfxDevice::WaitForPendingGeometryJobs(); }
        DynamicVBO* CreateDynamicVBO() override { return withVBO ? VELTO_NEW(GenericDynamicVBO, GetMemoryLabel(), *this, 1, 0u, 0u) : nullptr; }
    };

    // Each test gets a new fixture, and with it its own device and a job system with three
    // workers.
    struct LineStripJobsTest : ::testing::Test
    {
        LineJobDevice device;
        void SetUp() override
        {
            DynamicVBO::AdvanceFrame();
            CreateJobQueue("Test Job System", "Worker Thread", 3);
        }
        void TearDown() override
        {
            // The jobs run on the workers, so they have to end before the job system is destroyed.
            device.EndAllGeometryJobs();
            DestroyJobSystem();
        }

        // What the builder writes for these points, called directly.
        static std::vector<uint8_t> Direct(const LineParameters& parameters, const std::vector<Vector3f>& points, bool loop, const Matrix4x4f& lineSpace,
                                           const Matrix4x4f& output)
        {
            // A loop's list carries one extra entry at its end. The vertex count is taken without
            // it, but the builder is given the full size: four corners arrive as five points and
            // are counted as four.
            const int positions = int(points.size()) - (loop ? 1 : 0);
            const uint64_t count = LineStripVertexCount(positions, loop, parameters);
            // The stride depends on the lighting flag: 24 bytes without lighting data, 52 with it.
            std::vector<uint8_t> bytes(size_t(count) * LineStripVertexStride(parameters.generateLightingData));
            BuildLineStrip(bytes.data(), parameters, lineSpace, output, points.data(), int(points.size()), loop);
            return bytes;
        }
    };

    // The caller owns the one reference of the returned block.
    LinePositions* MakePositions(const std::vector<Vector3f>& points)
    {
        LinePositions* block = LinePositions::Create(kMemDefault);
        for (const Vector3f& p : points)
            block->data.push_back(p);
        return block;
    }

    TEST_F(LineStripJobsTest, JobsShareOneChunkAndWriteWhatTheBuilderWrites)
    {
        // An unlit open line, a lit loop (52-byte vertices after 24-byte ones) and a trail.
        LineParameters* unlit = LineParameters::Create(kMemDefault);
        unlit->widthMultiplier = 0.3f;
        LineParameters* lit = LineParameters::Create(kMemDefault);
        lit->generateLightingData = true;
        lit->numCornerVertices = 2;
        const std::vector<Vector3f> open = {Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(1, 1, -5)};
        const std::vector<Vector3f> loop = {Vector3f(0, 0, -5), Vector3f(2, 0, -5), Vector3f(2, 2, -5), Vector3f(0, 2, -5)};
        LinePositions* openBlock = MakePositions(open);
        LinePositions* loopBlock = MakePositions(loop);
        Matrix4x4f view;
        // This matrix and back undo each other. Since neither is the identity, a job that ignored
        // one of them would write different bytes than the direct call.
        view.SetTranslate(Vector3f(0.5f, 0, -1));
        Matrix4x4f back;
        back.SetTranslate(Vector3f(-0.5f, 0, 1));

        // Ring of capacity 4 whose oldest slot is 2 and newest 1: ages 2, 3, 0, 1 (oldest first).
        TrailPoints* ring = TrailPoints::Create(kMemDefault);
        // The x values follow age: 1 in slot 2 is the oldest and 4 in slot 1 the newest. The
        // current position then continues with 5.
        const Vector3f ringPositions[4] = {Vector3f(3, 0, -5), Vector3f(4, 0, -5), Vector3f(1, 0, -5), Vector3f(2, 0, -5)};
        for (const Vector3f& p : ringPositions)
            ring->data.push_back(TrailPoint{p, 0.0f});
        const Vector3f current(5, 0.5f, -5);

        LineStripJobBatch batch(1);  // grows as jobs come
        uint32_t offsets[3];
        const uint64_t openCount = LineStripVertexCount(3, false, *unlit);
        const uint64_t loopCount = LineStripVertexCount(4, true, *lit);
        // Five points: the four in the ring and the current position.
        const uint64_t trailCount = LineStripVertexCount(5, false, *unlit);
        // Each record is filled before the next Add, so the reference is not used after the batch
        // may have grown.
        LineStripJob& first = batch.Add(uint32_t(openCount), false, &offsets[0]);
        first.parameters = unlit;
        // Every job holds references of its own and drops them when it is done, so each pointer
        // stored in a record needs its AddRef. This block serves two jobs and reaches a count of
        // 3.
        unlit->AddRef();
        first.positions = openBlock;
        openBlock->AddRef();
        first.pointCount = 3;
        first.lineSpace = view;
        first.outputMatrix = back;
        LineStripJob& second = batch.Add(uint32_t(loopCount), true, &offsets[1]);
        second.parameters = lit;
        lit->AddRef();
        second.positions = loopBlock;
        loopBlock->AddRef();
        // Five for four positions, the count convention for loops that Direct follows too.
        second.pointCount = 5;
        second.loop = true;
        LineStripJob& third = batch.Add(uint32_t(trailCount), false, &offsets[2]);
        third.parameters = unlit;
        unlit->AddRef();
        third.trailPoints = ring;
        ring->AddRef();
        // The slot of the newest point; the job walks back from here and wraps around: 1, 0, 3, 2.
        third.trailHead = 1;
        third.trailCount = 4;
        third.currentPosition = current;
        EXPECT_EQ(3, batch.GetCount());
        EXPECT_EQ(0u, offsets[0]);
        // Offsets are in bytes and must be a multiple of the job's own stride, so that its
        // vertices can be addressed by index within the shared chunk. If 144 bytes of 24-byte
        // vertices came first, a 52-byte vertex could not start at 144 but at 156, which is 3 *
        // 52. The checks therefore allow a gap between jobs but no overlap.
        EXPECT_EQ(0u, offsets[1] % 52);
        EXPECT_GE(offsets[1], openCount * 24);
        EXPECT_EQ(0u, offsets[2] % 24);
        EXPECT_GE(offsets[2], offsets[1] + loopCount * 52);

        DynamicVBOChunkHandle chunk;
        batch.Schedule(device, &chunk);
        // Scheduling hands the jobs over and leaves the batch empty.
        EXPECT_EQ(0, batch.GetCount());
        ASSERT_NE(nullptr, chunk.vbPtr);
        // The workers may still be writing until this returns; the chunk and the reference counts
        // are read only afterwards.
        device.WaitForPendingGeometryJobs();

        const uint8_t* base = static_cast<const uint8_t*>(chunk.vbPtr);
        const std::vector<uint8_t> expectedOpen = Direct(*unlit, open, false, view, back);
        EXPECT_EQ(0, std::memcmp(expectedOpen.data(), base + offsets[0], expectedOpen.size()));
        std::vector<Vector3f> loopPoints = loop;
        loopPoints.push_back(Vector3f());  // the count a loop is called with; the builder reads n positions
        // The second and third jobs set no matrices, so the expected bytes are built with the
        // identity.
        const std::vector<uint8_t> expectedLoop = Direct(*lit, loopPoints, true, Matrix4x4f::identity, Matrix4x4f::identity);
        EXPECT_EQ(0, std::memcmp(expectedLoop.data(), base + offsets[1], expectedLoop.size()));
        // The trail: the current position, then newest to oldest.
        const std::vector<Vector3f> trail = {current, ringPositions[1], ringPositions[0], ringPositions[3], ringPositions[2]};
        const std::vector<uint8_t> expectedTrail = Direct(*unlit, trail, false, Matrix4x4f::identity, Matrix4x4f::identity);
        EXPECT_EQ(0, std::memcmp(expectedTrail.data(), base + offsets[2], expectedTrail.size()));

        // Every job dropped its references.
        EXPECT_EQ(1, unlit->GetRefCount());
        EXPECT_EQ(1, lit->GetRefCount());
        EXPECT_EQ(1, openBlock->GetRefCount());
        EXPECT_EQ(1, loopBlock->GetRefCount());
        EXPECT_EQ(1, ring->GetRefCount());
        for (auto* block : {unlit, lit})
            block->Release();
        for (auto* block : {openBlock, loopBlock})
            block->Release();
        ring->Release();
    }

    TEST_F(LineStripJobsTest, AJobBuildsFromTheBlocksItWasHandedWhileTheRendererWritesCopies)
    {
        // The renderer's blocks.
        LineParameters* parameters = LineParameters::Create(kMemDefault);
        parameters->widthMultiplier = 0.5f;
        parameters->alignment = kLineAlignmentTransformPlane;
        LinePositions* positions = MakePositions({Vector3f(0, 0, 0), Vector3f(1, 0, 0)});

        LineStripJobBatch batch(4);
        uint32_t offset = 0;
        // Two points without corners or caps need four vertices, two at each point.
        LineStripJob& job = batch.Add(4, false, &offset);
        job.parameters = parameters;
        // With the renderer's reference and the job's, the count is 2; that is what forces the
        // Unshare calls below to copy.
        parameters->AddRef();
        job.positions = positions;
        positions->AddRef();
        job.pointCount = 2;
        // Remembers the original address only, without a reference, to show that Unshare moved the
        // renderer's pointer.
        LineParameters* handed = parameters;
        LinePositions* handedPositions = positions;

        // The main thread goes on: its writes go to private copies.
        LineParameters::Unshare(parameters).widthMultiplier = 4.0f;
        LinePositions::Unshare(positions).data[1] = Vector3f(9, 0, 0);
        EXPECT_NE(handed, parameters);
        EXPECT_NE(handedPositions, positions);

        DynamicVBOChunkHandle chunk;
        batch.Schedule(device, &chunk);
        device.WaitForPendingGeometryJobs();
        ASSERT_NE(nullptr, chunk.vbPtr);
        LineVertex vertices[4];
        // The offset is in bytes, so it is added to a byte pointer before the vertices are copied
        // out.
        std::memcpy(vertices, static_cast<const uint8_t*>(chunk.vbPtr) + offset, sizeof(vertices));
        // Width 0.5 and the end at x = 1: the blocks as they were when the job got them.
        EXPECT_FLOAT_EQ(-0.25f, vertices[0].position.y);
        // The edge lies half a width from the line, so width 0.5 gives -0.25 where the renderer's
        // later 4.0 would give -2. Vertex 3 belongs to the second point, which would be at x = 9
        // had the job seen the later write.
        EXPECT_FLOAT_EQ(1.0f, vertices[3].position.x);
        // These pointers now name the private copies, which the job never held.
        EXPECT_EQ(1, parameters->GetRefCount());
        EXPECT_EQ(1, positions->GetRefCount());
        parameters->Release();
        positions->Release();
    }

    TEST_F(LineStripJobsTest, WithoutAChunkJobsWriteNothingButDropTheirReferences)
    {
        // Makes CreateDynamicVBO return null, so the reservation in Schedule cannot succeed.
        device.withVBO = false;
        LineParameters* parameters = LineParameters::Create(kMemDefault);
        LinePositions* positions = MakePositions({Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
        {
            LineStripJobBatch batch(2);
            // The offset output is optional; null is accepted.
            LineStripJob& job = batch.Add(4, false, nullptr);
            job.parameters = parameters;
            parameters->AddRef();
            job.positions = positions;
            positions->AddRef();
            job.pointCount = 2;
            DynamicVBOChunkHandle chunk;
            batch.Schedule(device, &chunk);
            EXPECT_EQ(nullptr, chunk.vbPtr);
            // Waits before the counts are checked, since the jobs' references need only be gone
            // once the jobs have ended.
            device.WaitForPendingGeometryJobs();
        }
        EXPECT_EQ(1, parameters->GetRefCount());
        EXPECT_EQ(1, positions->GetRefCount());

        // A batch dropped before scheduling lets its references go too.
        {
            // This batch is never scheduled, so its destructor at the end of the scope has to
            // release what its record holds.
            LineStripJobBatch batch(1);
            LineStripJob& job = batch.Add(4, false, nullptr);
            job.parameters = parameters;
            parameters->AddRef();
            job.positions = positions;
            positions->AddRef();
        }
        EXPECT_EQ(1, parameters->GetRefCount());
        EXPECT_EQ(1, positions->GetRefCount());
        parameters->Release();
        positions->Release();
    }

    TEST_F(LineStripJobsTest, AJobGivenTooFewVerticesWritesNone)
    {
        // A record counted for fewer vertices than the strip has must not write past its share.
        LineParameters* parameters = LineParameters::Create(kMemDefault);
        parameters->numCornerVertices = 4;
        LinePositions* positions = MakePositions({Vector3f(0, 0, -2), Vector3f(1, 0, -2), Vector3f(1, 1, -2)});
        LineStripJobBatch batch(2);
        uint32_t offsets[2];
        // Six vertices are two for each of the three points, which leaves no room for the corner
        // vertices requested above.
        LineStripJob& short1 = batch.Add(6, false, &offsets[0]);
        short1.parameters = parameters;
        parameters->AddRef();
        short1.positions = positions;
        positions->AddRef();
        short1.pointCount = 3;
        // Its single vertex follows the first job's share, so an overrun would land there and be
        // seen. It has no blocks and writes nothing itself.
        batch.Add(1, false, &offsets[1]);  // an empty job right behind it
        DynamicVBOChunkHandle chunk;
        batch.Schedule(device, &chunk);
        device.WaitForPendingGeometryJobs();
        ASSERT_NE(nullptr, chunk.vbPtr);
        const uint8_t* base = static_cast<const uint8_t*>(chunk.vbPtr);
        // Covers both shares, 6 + 1 vertices of 24 bytes, 168 bytes in all. The buffer starts out
        // zeroed, so a non-zero byte means that a job wrote.
        for (size_t i = 0; i < 7 * 24; ++i)
            EXPECT_EQ(0, base[i]) << i;
        // A job that refuses to write still drops its references.
        EXPECT_EQ(1, parameters->GetRefCount());
        parameters->Release();
        positions->Release();
    }
}
