/*
 * Checks how command buffers attached to numbered events are kept, run and released, with a mask
 * deciding which entries run. The fixture's device records queue markers, so their number and
 * order show which buffers ran. Reference counts show who holds a buffer: the fixture has one
 * reference and each attached entry adds another. The later tests add the service table, through
 * which cameras run buffers and fences are taken from a pool; these tests reset or restore it
 * because it is global.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"

namespace
{
    using CommandBufferEvents = CommandBufferFixture;

    TEST_F(CommandBufferEvents, BufferAddedTwiceRunsTwiceAndOneRemovalDropsBoth)
    {
        RenderingCommandBuffer* buffer = NewBuffer();
        buffer->AddSetGlobalFloat(1, 1.0f);
        CommandBufferEventLists lists(25);
        lists.AddCommandBuffer(4, buffer, -1);
        lists.AddCommandBuffer(4, buffer, -1);
        // One reference from the fixture and one for each of the two entries, 1 + 2 = 3.
        EXPECT_EQ(buffer->GetRefCount(), 3);
        EXPECT_EQ(lists.GetCommandBufferCount(), 2);

        lists.ExecuteCommandBuffers(4, -1, passContext, nullptr);
        EXPECT_EQ(device.markers.size(), 2u);
        lists.ExecuteCommandBuffers(5, -1, passContext, nullptr);
        // Event 5 has no entries, so the count stays at the two markers left by event 4.
        EXPECT_EQ(device.markers.size(), 2u);

        RenderingCommandBuffer* other = NewBuffer();
        lists.AddCommandBuffer(4, other, 2);
        // Drops both entries of the buffer in one call, and the count goes from 3 back to 1. The
        // other buffer moves from index 2 to index 0, and its mask must move with it.
        lists.RemoveCommandBuffer(4, buffer);
        EXPECT_EQ(buffer->GetRefCount(), 1);
        ASSERT_EQ(lists.GetCommandBuffers(4).size(), 1u);
        EXPECT_EQ(lists.GetCommandBuffers(4)[0], other);
        EXPECT_EQ(lists.GetMasks(4)[0], 2);
        // Removing what is not attached changes nothing.
        lists.RemoveCommandBuffer(4, buffer);
        EXPECT_EQ(lists.GetCommandBufferCount(), 1);
        lists.RemoveAllCommandBuffers();
        EXPECT_EQ(other->GetRefCount(), 1);
    }

    TEST_F(CommandBufferEvents, EntriesWhoseMaskMissesAreSkipped)
    {
        RenderingCommandBuffer* buffer = NewBuffer();
        buffer->AddSetGlobalFloat(1, 1.0f);
        CommandBufferEventLists lists(6);
        lists.AddCommandBuffer(0, buffer, 0x4);
        // 0x4 & 0x3 is 0, so the entry is skipped and its buffer is not even set up. Below, 0x4 &
        // 0x6 is 4, so it runs.
        lists.ExecuteCommandBuffers(0, 0x3, passContext, nullptr);
        EXPECT_TRUE(device.markers.empty());
        EXPECT_FALSE(buffer->IsSetUpForExecution());
        lists.ExecuteCommandBuffers(0, 0x6, passContext, nullptr);
        EXPECT_EQ(device.markers.size(), 1u);
    }

    TEST_F(CommandBufferEvents, CopyKeepsScriptBuffersAndTheSourceRunsCopies)
    {
        RenderingCommandBuffer* scriptHeld = NewBuffer();
        scriptHeld->SetName("Held");
        scriptHeld->AddSetGlobalFloat(1, 1.0f);
        CommandBufferEventLists source(6);
        source.AddCommandBuffer(2, scriptHeld, -1);
        ASSERT_EQ(scriptHeld->GetRefCount(), 2);

        CommandBufferEventLists copy(source);
        // Still 2: the copied list took over the script's buffer, while the source gave up its
        // reference and now holds a private duplicate.
        EXPECT_EQ(scriptHeld->GetRefCount(), 2);
        ASSERT_EQ(copy.GetCommandBuffers(2).size(), 1u);
        EXPECT_EQ(copy.GetCommandBuffers(2)[0], scriptHeld);
        RenderingCommandBuffer* privateCopy = source.GetCommandBuffers(2)[0];
        ASSERT_NE(privateCopy, scriptHeld);
        EXPECT_STREQ(privateCopy->GetName().c_str(), "Held");

        // Recording afterwards reaches only the list that holds the script's buffer.
        scriptHeld->AddReleaseTempRT(9);
        // The one recorded float takes 12 bytes. The release command adds 8 to the script's buffer
        // only, giving 20.
        EXPECT_EQ(privateCopy->GetStream().GetSize(), 12u);
        EXPECT_EQ(scriptHeld->GetStream().GetSize(), 20u);

        source.ExecuteCommandBuffers(2, -1, passContext, nullptr);
        EXPECT_TRUE(privateCopy->IsSetUpForExecution());
        EXPECT_FALSE(scriptHeld->IsSetUpForExecution());
        source.CleanupAfterExecution();
        EXPECT_FALSE(privateCopy->IsSetUpForExecution());
    }
}

#include "Runtime/Graphics/CommandBuffer/CommandBufferServices.h"

namespace
{
    // Only a non-null address is needed. There is no record behind the pointer, so code reached
    // with it must not read any fields.
    GfxGPUFenceRecord* TestFence()
    {
        static int fence;
        return reinterpret_cast<GfxGPUFenceRecord*>(&fence);
    }

    TEST_F(CommandBufferEvents, AsyncBuffersAreMarkedWithAPooledFence)
    {
        RenderingCommandBuffer* graphics = NewBuffer();
        graphics->AddSetGlobalFloat(1, 1.0f);
        RenderingCommandBuffer* compute = NewBuffer();
        compute->SetQueueType(1);
        compute->AddSetGlobalFloat(1, 1.0f);
        CommandBufferEventLists lists(6);
        lists.AddCommandBuffer(1, graphics, -1);
        lists.AddCommandBuffer(1, compute, -1);

        // Without a pool only the executions mark their queues.
        lists.ExecuteCommandBuffers(1, -1, passContext, nullptr);
        EXPECT_EQ(device.markers, (std::vector<int>{3, 1, 3}));

        CommandBufferServices services;
        services.takePooledGPUFence = &TestFence;
        InstallCommandBufferServices(services);
        device.markers.clear();
        lists.ExecuteCommandBuffers(1, -1, passContext, nullptr);
        ResetCommandBufferServices();
        // With a fence available, the compute buffer marks its queue once more than before, and
        // the graphics buffer's markers do not change.
        EXPECT_EQ(device.markers, (std::vector<int>{3, 1, 1, 3}));
        lists.CleanupAfterExecution();
    }
}

void InstallCommandBufferLayer();

namespace
{
    TEST_F(CommandBufferEvents, TheLayerLetsCamerasRunAndCountTheirBuffers)
    {
        // A copy, not a reference, because installing the layer overwrites the global table and
        // the old one is put back at the end.
        const CameraServices saved = GetCameraServices();
        InstallCommandBufferLayer();
        const CameraServices& services = GetCameraServices();
        ASSERT_NE(services.executeCommandBuffer, nullptr);
        RenderingCommandBuffer* buffer = NewBuffer();
        buffer->AddSetGlobalFloat(31, 2.0f);
        services.retainCommandBuffer(*buffer);
        EXPECT_EQ(buffer->GetRefCount(), 2);
        services.executeCommandBuffer(*buffer, passContext, nullptr, 77);
        EXPECT_GE(passContext.properties.FindFloatProperty(31), 0);
        EXPECT_EQ(device.markers, (std::vector<int>{3}));
        EXPECT_TRUE(buffer->IsSetUpForExecution());
        // Undoes the setup for execution only. The reference taken by retainCommandBuffer is given
        // back separately below.
        services.releaseCommandBufferResources(*buffer);
        EXPECT_FALSE(buffer->IsSetUpForExecution());
        services.releaseCommandBuffer(*buffer);
        EXPECT_EQ(buffer->GetRefCount(), 1);
        InstallCameraServices(saved);
    }
}

#include "Runtime/Graphics/Texture/GPUFencePool.h"

namespace
{
    TEST_F(CommandBufferEvents, ABufferOnAnotherQueueIsMarkedWithAFenceRecordFromThePool)
    {
        InstallCommandBufferLayer();
        RenderingCommandBuffer* graphics = NewBuffer();
        graphics->AddSetGlobalFloat(1, 1.0f);
        RenderingCommandBuffer* compute = NewBuffer();
        compute->SetQueueType(1);
        compute->AddSetGlobalFloat(1, 1.0f);
        CommandBufferEventLists lists(6);
        lists.AddCommandBuffer(1, graphics, -1);
        lists.AddCommandBuffer(1, compute, -1);

        // No pool (a device without fences): the layer's member takes nothing.
        lists.ExecuteCommandBuffers(1, -1, passContext, nullptr);
        EXPECT_TRUE(device.profileEvents.empty());

        CreateGPUFencePool();
        lists.ExecuteCommandBuffers(1, -1, passContext, nullptr);
        ASSERT_EQ(device.profileEvents.size(), 2u);
        GfxGPUFenceRecord* fence = device.profileEvents[0].first;
        ASSERT_NE(fence, nullptr);
        // Both events carry the same fence, first with 1 and then with 0, so one pooled record
        // serves the whole execution.
        EXPECT_EQ(device.profileEvents[1].first, fence);
        EXPECT_EQ(device.profileEvents[0].second, 1);
        EXPECT_EQ(device.profileEvents[1].second, 0);
        EXPECT_EQ(fence->refCount, 1);  // pending
        UpdateGPUFences(*GetGPUFencePool());  // the test device's fences pass at once
        EXPECT_EQ(fence->version, 2);
        EXPECT_EQ(fence->refCount, 0);
        // The fence record belongs to the pool, so it is read for the last time above this line.
        DestroyGPUFencePool();
        ResetCommandBufferServices();
        lists.CleanupAfterExecution();
    }
}
