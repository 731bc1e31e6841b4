// The client's readback records, its compute and remaining slots that have nothing to send, the
// commands no client operation writes (nested streams, the lost-device answer), the client's own
// lost-device recovery and the vertex-declaration and buffer proxies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/Tests/ThreadedTestDevice.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    GfxBufferDesc ComputeTestBufferDesc(size_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        desc.stride = 12;
        return desc;
    }
}

TEST(ThreadedReadback, UpdateWithoutWaitingKeepsTheOldStatusUntilTheWorkerHandledTheRequest)
{
    ThreadedTestStack stack(2);
    GfxDevice& device = stack.Device();
    GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
    AsyncReadbackRequestDesc request;
    request.width = 2;
    request.height = 2;

    // The first request is handled (in progress, 1) and finished by a waited update (0).
    device.RequestAsyncReadback(data, request);
    device.UpdateAsyncReadbackData(data, true);
    ASSERT_EQ(0, data->state);

    // While the worker is held in an earlier command, a second request stays pending however often
    // it is polled.
    stack.real->blockFirstViewport = true;
    device.SetViewport(RectInt{0, 0, 1, 1});
    device.RequestAsyncReadback(data, request);
    EXPECT_EQ(1, data->state);
    device.UpdateAsyncReadbackData(data, false);
    device.UpdateAsyncReadbackData(data, false);
    EXPECT_EQ(1, data->state);

    // Once the worker ran the request and the updates, a poll takes the worker's answer over and
    // sends nothing more.
    stack.real->viewportRelease.Signal();
    stack.Sync();
    device.UpdateAsyncReadbackData(data, false);
    EXPECT_EQ(0, data->state);
    const uint32_t written = stack.client->GetMainQueue()->GetWritePosition();
    device.UpdateAsyncReadbackData(data, false);
    EXPECT_EQ(written, stack.client->GetMainQueue()->GetWritePosition());

    device.DeleteAsyncReadbackData(data);
    stack.Sync();
    const std::vector<std::string> expected = {"CreateAsyncReadbackData", "RequestAsyncReadback 0 2 2", "UpdateAsyncReadbackData 1", "SetViewport 0 0 1 1",
                                               "RequestAsyncReadback 0 2 2", "UpdateAsyncReadbackData 0", "UpdateAsyncReadbackData 0", "DeleteAsyncReadbackData 0"};
    EXPECT_EQ(expected, stack.Lines());
}

TEST(ThreadedCompute, CallsWithNothingToDoWriteNothingAndTakeNoOwnership)
{
    ThreadedTestStack stack(2);
    GfxDevice& device = stack.Device();
    stack.Sync();
    ThreadedStreamBuffer& queue = *stack.client->GetMainQueue();
    const uint32_t written = queue.GetWritePosition();

    ComputeProgramHandle* program = nullptr;
    device.DestroyComputeProgram(program);
    EXPECT_EQ(nullptr, program);
    device.ResolveComputeProgramResources(nullptr, nullptr, nullptr, nullptr, 0);
    device.SetComputeProgram(nullptr);
    const uint32_t sizes[1] = {16};
    device.UpdateComputeConstantBuffers(0, nullptr, 1, nullptr, sizes, sizes, nullptr);
    EXPECT_EQ(nullptr, device.GetNativeBufferPointer(nullptr));
    device.RequestAsyncReadback(nullptr, AsyncReadbackRequestDesc());
    device.UpdateAsyncReadbackData(nullptr, true);
    device.DeleteAsyncReadbackData(nullptr);
    EXPECT_EQ(written, queue.GetWritePosition());
    EXPECT_EQ(0, stack.client->GetThreadOwnershipCount());
    stack.Sync();
    EXPECT_TRUE(stack.Lines().empty());
}

TEST(ThreadedCompute, CompilingAComputeProgramInsideARecordingGivesNoList)
{
    ThreadedTestStack stack(2);
    GfxDevice& device = stack.Device();
    ASSERT_TRUE(device.BeginRecording());
    const uint8_t code[4] = {1, 2, 3, 4};
    ComputeProgramHandle* program = device.CreateComputeProgram(code, sizeof(code), "K");
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
    EXPECT_FALSE(device.EndRecording(&list, nullptr));
    EXPECT_EQ(nullptr, list);
    device.DestroyComputeProgram(program);
    stack.Sync();
    // The program was made once, by the recording's single run.
    EXPECT_EQ((std::vector<std::string>{"CreateComputeProgram 4 K " + ThreadedTestDevice::Text(ThreadedTestDevice::Sum(code, 4)), "DestroyComputeProgram 8196"}),
              stack.Lines());
}

// No client operation writes these: a nested stream run from the main queue, and the worker's
// answer to a lost device. The worker still reads them as the table lays them out.
TEST(ThreadedCommands, NestedStreamsRunToTheirEndAndTheLostDeviceAnswerReplies)
{
    ThreadedTestStack stack(2);
    stack.real->recoverAnswer = false;
    const uint32_t nestedBytes[] = {kGfxCmd_UpdateXRDisplay, 2, 5, kGfxCmd_ExecuteCommandBufferOnWorker, 6, kGfxCmd_NestedStreamEnd};
    ThreadedStreamBuffer nested(nestedBytes, uint32_t(sizeof(nestedBytes)));
    ThreadedStreamBuffer& queue = *stack.client->GetMainQueue();
    uint8_t result = 9;
    for (ThreadedStreamBuffer* stream : {static_cast<ThreadedStreamBuffer*>(nullptr), &nested})
    {
        *static_cast<uint32_t*>(queue.GetWriteDataPointer(4, 4)) = kGfxCmd_RunNestedStream;
        *static_cast<ThreadedStreamBuffer**>(queue.GetWriteDataPointer(sizeof(stream), 8)) = stream;
    }
    *static_cast<uint32_t*>(queue.GetWriteDataPointer(4, 4)) = kGfxCmd_HandleInvalidState;
    *static_cast<uint8_t**>(queue.GetWriteDataPointer(sizeof(uint8_t*), 8)) = &result;
    queue.WriteSubmitData();
    queue.SendWriteSignal();
    stack.client->GetWorker()->GetReplySemaphore().WaitForSignal();
    EXPECT_EQ(0, result);
    stack.Device().SetViewport(RectInt{0, 0, 3, 3});
    stack.Sync();
    EXPECT_EQ((std::vector<std::string>{"UpdateXRDisplay 2 5", "ExecuteCommandBufferOnWorker 6", "HandleInvalidState", "SetViewport 0 0 3 3"}), stack.Lines());
}

// The client recovers a lost device itself: the worker's queue ends first, then the main thread
// holds the device for the recovery, and a frame that was open is opened again on success.
TEST(ThreadedCompute, ALostDeviceIsRecoveredByTheMainThreadBetweenFrames)
{
    struct Case
    {
        bool recovers;
        bool answer;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, true, {"BeginFrame", "EndAllGeometryJobs", "EndFrame", "HandleInvalidState", "BeginFrame"}},
        {false, false, {"BeginFrame", "EndAllGeometryJobs", "EndFrame", "HandleInvalidState"}},
    };
    for (const Case& c : cases)
    {
        ThreadedTestStack stack(2);
        GfxDevice& device = stack.Device();
        device.BeginFrame();
        stack.real->validState = false;
        stack.real->recoverAnswer = c.recovers;
        EXPECT_EQ(c.answer, device.HandleInvalidState());
        stack.real->validState = true;
        EXPECT_TRUE(device.HandleInvalidState());
        stack.Sync();
        EXPECT_EQ(c.expected, stack.Lines()) << c.recovers;
        EXPECT_EQ(0, stack.client->GetThreadOwnershipCount());
    }
}

TEST(ThreadedProxies, OneLayoutResolvesToOneRealDeclarationAndAPointerBufferDrawsAtOnce)
{
    ThreadedTestStack stack(2);
    GfxDevice& device = stack.Device();
    VertexChannelsInfo layout;
    std::memset(&layout, 0, sizeof(layout));
    reinterpret_cast<uint8_t*>(&layout)[3] = 3;  // channel 0: stream 0, three components
    std::vector<uint8_t> vertices(36, 7);
    GfxBuffer* buffer = device.CreateBuffer(ComputeTestBufferDesc(vertices.size()), vertices.data(), 1);
    const VertexStreamSource stream{buffer, 12};
    DrawBuffersRange range{};
    range.vertexCount = 3;
    for (int i = 0; i < 2; ++i)
        device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, device.GetVertexDeclaration(layout));
    EXPECT_EQ(device.GetVertexDeclaration(layout), device.GetVertexDeclaration(layout));
    stack.Sync();
    ASSERT_EQ(2u, stack.real->draws.size());
    EXPECT_EQ(1u, stack.real->declarations.size());
    EXPECT_NE(nullptr, stack.real->draws[0].declaration);
    EXPECT_EQ(stack.real->draws[0].declaration, stack.real->draws[1].declaration);
    // The draws written before the worker made the buffer got the buffer it made.
    ASSERT_EQ(1u, stack.real->draws[0].streams.size());
    EXPECT_NE(nullptr, stack.real->draws[0].streams[0].buffer);
    EXPECT_NE(buffer, stack.real->draws[0].streams[0].buffer);
    EXPECT_EQ(vertices.size(), stack.real->draws[0].streams[0].buffer->GetBufferSize());
    device.DeleteBuffer(buffer);
}

// A device that keeps fixed scratch buffers: the client answers with proxies of the device's own
// two buffers, draws with them reach the device's buffers, and only the proxies die with the client.
TEST(ThreadedProxies, FixedScratchBuffersOfTheDeviceAreWrappedNotCopied)
{
    const bool zeroStrideBefore = GetGraphicsCaps().hasZeroStrideVertexStreams;
    GetGraphicsCaps().hasZeroStrideVertexStreams = true;
    {
        ThreadedTestStack stack(2);
        GfxDevice& device = stack.Device();
        int stride = -1;
        GfxBuffer* scratch = device.GetScratchBuffer(1, 64, &stride);
        EXPECT_EQ(0, stride);
        int realStride = 0;
        GfxBuffer* real = stack.real->GetScratchBuffer(1, 1, &realStride);
        ASSERT_NE(nullptr, scratch);
        EXPECT_NE(real, scratch);
        EXPECT_EQ(real->GetBufferSize(), scratch->GetBufferSize());
        const VertexStreamSource stream{scratch, 0};
        DrawBuffersRange range{};
        range.vertexCount = 3;
        device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, nullptr);
        stack.Sync();
        ASSERT_EQ(1u, stack.real->draws.size());
        EXPECT_EQ(real, stack.real->draws[0].streams[0].buffer);
        EXPECT_EQ(0u, stack.real->created.size());
    }
    GetGraphicsCaps().hasZeroStrideVertexStreams = zeroStrideBefore;
}
