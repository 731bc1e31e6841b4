/*
 * Checks how the dynamic vertex buffer hands out chunks, and what it draws from them, on a device
 * that keeps its buffers in plain memory. A chunk goes through three steps: GetChunk maps room for
 * it, ReleaseChunk says how much was written, and DrawChunk turns the handle into a device draw
 * whose streams, ranges and index bytes the tests read back. Frames matter throughout, because a
 * handle counts only in the frame it was given out in and chunk positions start over with the next
 * one. The later tests cover ownership by the device, many frames in a row and the device's own
 * list of buffers.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Reads back the indices of the draw's first range from the memory of its index buffer. It
    // takes them to be 16 bits wide, so it must not be used on a draw with 32-bit indices.
    std::vector<uint16_t> Indices(const BufferTestDevice::Draw& draw)
    {
        const BufferTestDevice::Buffer* buffer = static_cast<const BufferTestDevice::Buffer*>(draw.indexBuffer);
        std::vector<uint16_t> out(draw.ranges[0].indexCount);
        std::memcpy(out.data(), buffer->bytes.data() + draw.ranges[0].firstIndexByte, out.size() * 2);
        return out;
    }

    struct DynamicVBOTest : ::testing::Test
    {
        BufferTestDevice device;
        // The frame number is shared by the whole process, so each test moves on to a frame that
        // no earlier test has taken chunks in.
        void SetUp() override { DynamicVBO::AdvanceFrame(); }
    };

    TEST_F(DynamicVBOTest, QuadsWithoutIndicesDrawAsTwoTrianglesPerWholeQuad)
    {
        // Mode 1 gives each chunk position a buffer of its own, so the two packed buffer sizes are
        // passed as 0.
        GenericDynamicVBO vbo(device, 1, 0, 0);
        DynamicVBOChunkHandle handle;
        // Six vertices hold one whole quad and two vertices left over. No indices are asked for,
        // so the index pointer stays null and the draw takes its six indices from elsewhere.
        ASSERT_TRUE(vbo.GetChunk(12, 6, 0, kPrimitiveQuads, &handle));
        ASSERT_NE(nullptr, handle.vbPtr);
        EXPECT_EQ(nullptr, handle.ibPtr);
        vbo.ReleaseChunk(handle, 6, 0);

        BufferTestDevice::Declaration withDefaults;
        // Mask 3 has bits 0 and 1 set, so the declaration reads two streams while the chunk fills
        // only stream 0.
        withDefaults.SetStreamMask(3);
        vbo.DrawChunk(handle, &withDefaults, nullptr, 0);
        ASSERT_EQ(1u, device.draws.size());
        const BufferTestDevice::Draw& draw = device.draws[0];
        EXPECT_EQ(kPrimitiveTriangles, draw.ranges[0].topology);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), Indices(draw));
        EXPECT_EQ(2, draw.indexSize);
        // The declaration reads stream 1: the device's default stream is bound there.
        ASSERT_EQ(2u, draw.streams.size());
        EXPECT_EQ(12u, draw.streams[0].stride);
        // A stride of 16 is that of the device's default elements, not the 12 of the chunk's own
        // vertices.
        EXPECT_EQ(16u, draw.streams[1].stride);
    }

    TEST_F(DynamicVBOTest, IndexedQuadsConvertTheirIndicesAtRelease)
    {
        GenericDynamicVBO vbo(device, 1, 0, 0);
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo.GetChunk(12, 8, 8, kPrimitiveQuads, &handle));
        // The second quad comes first, which shows that the written indices are used and not a
        // plain run. A quad a, b, c, d becomes a, b, c and a, c, d: 4, 5, 6, 7 turns into 4, 5, 6,
        // 4, 6, 7.
        const uint16_t quads[8] = {4, 5, 6, 7, 0, 1, 2, 3};
        std::memcpy(handle.ibPtr, quads, sizeof(quads));
        vbo.ReleaseChunk(handle, 8, 9);  // one index more than asked for is not converted
        vbo.DrawChunk(handle, nullptr, nullptr, 0);
        ASSERT_EQ(1u, device.draws.size());
        EXPECT_EQ((std::vector<uint16_t>{4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3}), Indices(device.draws[0]));
    }

    TEST_F(DynamicVBOTest, FailedAndEmptyChunksDrawNothing)
    {
        GenericDynamicVBO vbo(device, 1, 0, 0);
        DynamicVBOChunkHandle quads32;
        // Converting quads to triangles works on 16-bit indices, so quads with 32-bit ones are
        // refused where the device cannot draw quads itself. The handle comes back with null
        // pointers, and drawing it does nothing.
        EXPECT_FALSE(vbo.GetChunkWithIndexSize(12, 4, 4, 6, kPrimitiveQuads, &quads32));
        EXPECT_EQ(nullptr, quads32.vbPtr);
        EXPECT_EQ(nullptr, quads32.ibPtr);
        vbo.DrawChunk(quads32, nullptr, nullptr, 0);

        DynamicVBOChunkHandle empty;
        // Getting this chunk succeeds; it draws nothing because it is released with no vertices
        // and no indices.
        ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &empty));
        vbo.ReleaseChunk(empty, 0, 0);
        vbo.DrawChunk(empty, nullptr, nullptr, 0);

        // With no buffer to map, GetChunk fails and the handle must hold no pointer that a caller
        // could write through.
        device.failCreation = true;
        DynamicVBOChunkHandle unmapped;
        EXPECT_FALSE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &unmapped));
        EXPECT_EQ(nullptr, unmapped.vbPtr);
        vbo.DrawChunk(unmapped, nullptr, nullptr, 0);
        EXPECT_TRUE(device.draws.empty());

        // On a device that draws quads the 32-bit quad chunk is fine.
        device.failCreation = false;
        GetGraphicsCaps().hasNativeQuad = true;
        DynamicVBOChunkHandle native;
        EXPECT_TRUE(vbo.GetChunkWithIndexSize(12, 4, 4, 4, kPrimitiveQuads, &native));
        vbo.ReleaseChunk(native, 4, 4);
        // The capabilities are global, so the flag is put back for the other tests. Doing it
        // before the draw also shows that the draw keeps the topology and does not look at the
        // flag again to convert it.
        GetGraphicsCaps().hasNativeQuad = false;
        vbo.DrawChunk(native, nullptr, nullptr, 0);
        ASSERT_EQ(1u, device.draws.size());
        EXPECT_EQ(kPrimitiveQuads, device.draws[0].ranges[0].topology);
    }

    TEST_F(DynamicVBOTest, HandleOfAnEarlierFrameIsRenewed)
    {
        GenericDynamicVBO vbo(device, 1, 0, 0);
        DynamicVBOChunkHandle first, second;
        // A fresh handle takes the next chunk position of the frame, so the two differ by one.
        ASSERT_TRUE(vbo.GetChunk(4, 1, 0, kPrimitivePoints, &first));
        ASSERT_TRUE(vbo.GetChunk(4, 1, 0, kPrimitivePoints, &second));
        EXPECT_EQ(first.chunkIndex + 1, second.chunkIndex);
        // Asking again in the same frame keeps the chunk.
        const uint32_t kept = second.chunkIndex;
        ASSERT_TRUE(vbo.GetChunk(4, 1, 0, kPrimitivePoints, &second));
        EXPECT_EQ(kept, second.chunkIndex);

        DynamicVBO::AdvanceFrame();
        // Moving to the next frame alone ends the handle; nothing has to be called on the buffer
        // for that.
        EXPECT_FALSE(vbo.IsChunkValid(second));
        ASSERT_TRUE(vbo.GetChunk(4, 1, 0, kPrimitivePoints, &second));
        EXPECT_TRUE(vbo.IsChunkValid(second));
        // Positions are counted from 0 in each frame, so the renewed handle does not go on from
        // its old position 1.
        EXPECT_EQ(0u, second.chunkIndex);
        EXPECT_EQ(DynamicVBO::GetMainThreadFrame(), second.frame);
    }

    TEST_F(DynamicVBOTest, PackedModeMovesAChunkReachingTheBufferEndToTheNextBuffer)
    {
        // Mode 2 packs chunks one after another into buffers of 64 bytes each, so four vertices of
        // 16 bytes would fill one exactly.
        GenericDynamicVBO vbo(device, 2, 64, 64);
        DynamicVBOChunkHandle a, b, c;
        ASSERT_TRUE(vbo.GetChunk(16, 2, 0, kPrimitiveTriangles, &a));  // bytes 0..31 of buffer 0
        vbo.ReleaseChunk(a, 2, 0);
        ASSERT_TRUE(vbo.GetChunk(16, 1, 0, kPrimitiveTriangles, &b));  // 32..47: stays
        vbo.ReleaseChunk(b, 1, 0);
        EXPECT_EQ(1u, vbo.GetVertexBufferCount());
        ASSERT_TRUE(vbo.GetChunk(16, 1, 0, kPrimitiveTriangles, &c));  // 48..63 would end at 64: moves
        vbo.ReleaseChunk(c, 1, 0);
        EXPECT_EQ(2u, vbo.GetVertexBufferCount());
        // The new buffer has the full packed size, not the 16 bytes the chunk asked for.
        EXPECT_EQ(64u, device.created.back().size);
        EXPECT_EQ(2, device.created.back().usage);

        vbo.DrawChunk(b, nullptr, nullptr, 0);
        vbo.DrawChunk(c, nullptr, nullptr, 0);
        ASSERT_EQ(2u, device.draws.size());
        EXPECT_EQ(2u, device.draws[0].ranges[0].firstVertex);  // 32 bytes in, stride 16
        EXPECT_EQ(vbo.GetVertexBuffer(0), device.draws[0].streams[0].buffer);
        // The moved chunk starts at the front of the second buffer, so its first vertex is 0 and
        // not 3.
        EXPECT_EQ(0u, device.draws[1].ranges[0].firstVertex);
        EXPECT_EQ(vbo.GetVertexBuffer(1), device.draws[1].streams[0].buffer);

        // A new frame writes from the first buffer again.
        vbo.ResetFrame(DynamicVBO::GetMainThreadFrame());
        DynamicVBO::AdvanceFrame();
        DynamicVBOChunkHandle d;
        ASSERT_TRUE(vbo.GetChunk(16, 1, 0, kPrimitiveTriangles, &d));
        vbo.ReleaseChunk(d, 1, 0);
        vbo.DrawChunk(d, nullptr, nullptr, 0);
        EXPECT_EQ(vbo.GetVertexBuffer(0), device.draws.back().streams[0].buffer);
    }

    TEST_F(DynamicVBOTest, OneExactBufferPerChunkPositionIsReusedAcrossFrames)
    {
        // Without packing, the buffer made for a chunk has just the size asked for.
        GenericDynamicVBO vbo(device, 1, 0, 0);
        for (int frame = 0; frame < 2; ++frame)
        {
            DynamicVBOChunkHandle a, b;
            ASSERT_TRUE(vbo.GetChunk(8, 3, 0, kPrimitiveTriangles, &a));
            vbo.ReleaseChunk(a, 3, 0);
            ASSERT_TRUE(vbo.GetChunk(8, 5, 0, kPrimitiveTriangles, &b));
            vbo.ReleaseChunk(b, 5, 0);
            vbo.ResetFrame(DynamicVBO::GetMainThreadFrame());
            DynamicVBO::AdvanceFrame();
        }
        // Two frames of two chunks make two buffers and not four: 3 vertices of 8 bytes are 24 and
        // 5 are 40, and the second frame finds both at the same positions.
        ASSERT_EQ(2u, device.created.size());
        EXPECT_EQ(24u, device.created[0].size);
        EXPECT_EQ(40u, device.created[1].size);
        EXPECT_EQ(1, device.created[0].usage);
    }

    TEST_F(DynamicVBOTest, TheDeviceMakesItsBufferOnceAndReleasesIt)
    {
        struct Device : BufferTestDevice
        {
            int made = 0;
            DynamicVBO* CreateDynamicVBO() override
            {
                ++made;
                // Allocated with the memory macros because the device owns the result and frees it
                // when it is destroyed.
                return VELTO_NEW(GenericDynamicVBO, kMemGfxDevice, *this, 1, 0u, 0u);
            }
        };
        // On the heap so that the test decides when the destructor runs, namely while a chunk is
        // still held in the buffer.
        Device* owner = new Device;
        DynamicVBO* vbo = owner->GetDynamicVBO();
        ASSERT_NE(nullptr, vbo);
        // Both ways of asking answer the one buffer already made, and only the first request
        // creates it.
        EXPECT_EQ(vbo, owner->GetDynamicVBO());
        EXPECT_EQ(vbo, owner->GetDynamicVBOIfCreated());
        EXPECT_EQ(1, owner->made);
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo->GetChunk(4, 1, 0, kPrimitivePoints, &handle));
        vbo->ReleaseChunk(handle, 1, 0);
        delete owner;  // hands its chunk buffer back (checked by the sanitizer build)
    }

    TEST_F(DynamicVBOTest, CallerRangesBecomeDeviceRangesAtTheChunksPlace)
    {
        // Few ranges, and more than the stack holds: each range's first vertex is counted from the
        // chunk's place in its buffer (a second chunk in a packed buffer), its index range kept.
        for (int count : {1, 3, 200})
        {
            // A new device for each count starts with an empty list of draws and puts the second
            // chunk at the same place.
            BufferTestDevice owner;
            GenericDynamicVBO vbo(owner, 2, 65536, 65536);
            DynamicVBOChunkHandle first, second;
            ASSERT_TRUE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, &first));
            vbo.ReleaseChunk(first, 4, 6);
            // Each range gets 4 vertices and 6 indices. Even 200 ranges need only 12800 bytes of
            // vertices and 2400 of indices, so the chunk shares the buffers of the first one.
            ASSERT_TRUE(vbo.GetChunk(16, uint32_t(count) * 4, uint32_t(count) * 6, kPrimitiveTriangles, &second));
            vbo.ReleaseChunk(second, uint32_t(count) * 4, uint32_t(count) * 6);
            std::vector<DynamicVBOChunkRange> ranges;
            for (int i = 0; i < count; ++i)
                ranges.push_back({16, uint32_t(i) * 4 * 16, 4, 2, uint32_t(i) * 6 * 2, 6});
            vbo.DrawChunk(second, nullptr, ranges.data(), count);
            ASSERT_EQ(1u, owner.draws.size()) << count;
            const std::vector<DrawBuffersRange>& drawn = owner.draws[0].ranges;
            ASSERT_EQ(size_t(count), drawn.size());
            for (int i = 0; i < count; ++i)
            {
                // The first chunk holds 4 vertices and 6 two-byte indices, so the second starts at
                // vertex 4 and index byte 12. Range 1 begins 64 bytes into the chunk, which is 4
                // vertices of 16 bytes: its base vertex is 4 + 4 = 8 and its first index byte 12 +
                // 12 = 24.
                EXPECT_EQ(4u + uint32_t(i) * 4, drawn[size_t(i)].baseVertex) << count << " ranges, range " << i;
                EXPECT_EQ(12u + uint32_t(i) * 12, drawn[size_t(i)].firstIndexByte) << count << " ranges, range " << i;
                EXPECT_EQ(6u, drawn[size_t(i)].indexCount);
                EXPECT_EQ(kPrimitiveTriangles, drawn[size_t(i)].topology);
            }
        }
    }

    // A device that lists the buffers it makes, as the real devices do.
    struct ListingDevice : BufferTestDevice
    {
        // Buffers made less buffers deleted, counted apart from the device's list so that the two
        // can be compared. A failed creation does not count.
        int live = 0;
        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
        {
            GfxBuffer* buffer = BufferTestDevice::CreateBuffer(desc, data, flags);
            AddBufferToDeviceList(buffer);
            live += buffer != nullptr ? 1 : 0;
            return buffer;
        }
        void DeleteBuffer(GfxBuffer* buffer) override
        {
            // Taken off the list while the pointer is still good; the base call below then does
            // the deleting.
            RemoveBufferFromDeviceList(buffer);
            --live;
            BufferTestDevice::DeleteBuffer(buffer);
        }
        DynamicVBO* CreateDynamicVBO() override { return VELTO_NEW(GenericDynamicVBO, kMemGfxDevice, *this, 1, 0u, 0u); }
        // The device's own frame end (the test device only records the call).
        void FinishDynamicVBOFrame(uint32_t frame) override { GfxDevice::FinishDynamicVBOFrame(frame); }
    };

    TEST_F(DynamicVBOTest, FramesEndedByTheFrameDriverTakeTheSameChunkPositionsAndBuffers)
    {
        // Each frame draws what a post-processing chain does: a dozen full-screen quads, one of them
        // in a larger chunk, and the frame driver ends the frame.
        ListingDevice* owner = new ListingDevice;
        DynamicVBO* vbo = owner->GetDynamicVBO();
        ASSERT_NE(nullptr, vbo);
        std::vector<GfxBuffer*> firstFrameBuffers;
        size_t buffersAfterFirstFrame = 0;
        int listedAfterFirstFrame = 0;
        for (int frame = 0; frame < 40; ++frame)
        {
            std::vector<GfxBuffer*> buffers;
            for (int blit = 0; blit < 12; ++blit)
            {
                // A new handle for each blit, as a handle kept from the blit before would keep its
                // chunk and not take the next position.
                DynamicVBOChunkHandle handle;
                // The larger request stands at position 5 in each frame: 64 vertices of 24 bytes
                // are 1536 bytes against 96 for the others. If positions drifted between frames,
                // it would meet a buffer that is too small. Only 4 vertices are released, so it
                // draws the same single quad.
                ASSERT_TRUE(vbo->GetChunk(24, blit == 5 ? 64 : 4, 0, kPrimitiveQuads, &handle));
                EXPECT_EQ(uint32_t(blit), handle.chunkIndex) << "frame " << frame;
                vbo->ReleaseChunk(handle, 4, 0);
                const size_t drawn = owner->draws.size();
                vbo->DrawChunk(handle, nullptr, nullptr, 0);
                ASSERT_EQ(drawn + 1, owner->draws.size()) << "frame " << frame << " blit " << blit;
                buffers.push_back(owner->draws.back().streams[0].buffer);
            }
            // Ends the frame on the device and moves the frame number on; without it the positions
            // would run on past 11.
            EndDynamicVBOFrame(*owner);
            // A threaded device's worker starts the frame its client's chunks are numbered in.
            EXPECT_EQ(DynamicVBO::GetMainThreadFrame(), DynamicVBO::GetRenderThreadFrame());
            // The first frame makes the buffers and serves as the measure for the 39 that follow.
            if (frame == 0)
            {
                firstFrameBuffers = buffers;
                buffersAfterFirstFrame = owner->created.size();
                listedAfterFirstFrame = owner->GetDeviceBufferCount();
                continue;
            }
            // Compares the order as well: each blit has to draw from the very buffer it had in the
            // first frame.
            EXPECT_EQ(firstFrameBuffers, buffers) << "frame " << frame;
        }
        EXPECT_EQ(buffersAfterFirstFrame, owner->created.size()) << "no buffer is made after the first frame";
        EXPECT_EQ(listedAfterFirstFrame, owner->GetDeviceBufferCount());
        // The two counts agree only if every buffer made was listed and every deleted one was
        // taken off.
        EXPECT_EQ(owner->live, owner->GetDeviceBufferCount());
        delete owner;
    }

    TEST(GfxDeviceBufferList, RemovingInAnyOrderKeepsEveryOtherBufferListed)
    {
        struct Case
        {
            const char* name;
            std::vector<int> removals;  // indexes into the made buffers, in removal order
        };
        const Case cases[] = {
            {"first to last", {0, 1, 2, 3, 4}},
            {"last to first", {4, 3, 2, 1, 0}},
            {"middle out", {2, 1, 3, 0, 4}},
            {"twice the same", {1, 1, 3}},
            {"only the last", {4}},
        };
        for (const Case& c : cases)
        {
            ListingDevice device;
            std::vector<GfxBuffer*> made;
            GfxBufferDesc desc;
            desc.size = 16;
            desc.target = kGfxBufferTargetVertex;
            for (int i = 0; i < 5; ++i)
                made.push_back(device.CreateBuffer(desc, nullptr, 0));
            // A starting count, not simply 5, so that buffers the device may have made for itself
            // do not disturb the test.
            const int before = device.GetDeviceBufferCount();
            std::vector<bool> removed(made.size(), false);
            int expected = before;
            for (int index : c.removals)
            {
                // Only the first removal of a buffer lowers the count. For 1, 1, 3 it goes one
                // down, stays, then goes one down again.
                if (!removed[size_t(index)])
                    --expected;
                removed[size_t(index)] = true;
                device.RemoveBufferFromDeviceList(made[size_t(index)]);
                EXPECT_EQ(expected, device.GetDeviceBufferCount()) << c.name;
            }
            // Every buffer still listed is removed once more, each by itself, down to none of them.
            for (size_t i = 0; i < made.size(); ++i)
                if (!removed[i])
                    device.RemoveBufferFromDeviceList(made[i]);
            EXPECT_EQ(before - int(made.size()), device.GetDeviceBufferCount()) << c.name;
            // Listing a buffer again puts it back once.
            device.AddBufferToDeviceList(made[0]);
            // The second call finds the buffer listed already and must not add another entry, or
            // one would remain after the single removal below.
            device.AddBufferToDeviceList(made[0]);
            EXPECT_EQ(before - int(made.size()) + 1, device.GetDeviceBufferCount()) << c.name;
            device.RemoveBufferFromDeviceList(made[0]);
            // Calls the base's delete directly: the buffers are off the list by now, and the
            // override would try to take them off again.
            for (GfxBuffer* buffer : made)
                device.BufferTestDevice::DeleteBuffer(buffer);
        }
    }
}
