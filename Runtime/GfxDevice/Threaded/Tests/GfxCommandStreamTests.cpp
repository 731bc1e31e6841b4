// The command stream between the client and the worker: every call the client records reaches the
// real device with the arguments it would have had directly (in both client modes), bulk data in
// its three forms, the range checks and failure flags the worker keeps, and the refused ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/Tests/ThreadedTestDevice.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    // An identity matrix with x and y in elements 12 and 13, the two numbers the double prints for
    // world and view matrices: (1, 2) gives "SetWorldMatrix 1 2".
    Matrix4x4f StreamTestTranslation(float x, float y)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.m_Data[12] = x;
        m.m_Data[13] = y;
        return m;
    }

    TextureID StreamTestTexture(uint32_t id)
    {
        TextureID texture;
        texture.id = id;
        return texture;
    }

    // The log names buffers by their size, so tests give different sizes to buffers they want to
    // tell apart. The size need not be a multiple of the stride of 12.
    GfxBufferDesc StreamTestBufferDesc(size_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        desc.stride = 12;
        return desc;
    }

    // Bytes that show misplaced data. The step of 7 repeats after 256 bytes, so i >> 8 shifts each
    // further run of 256: with seed 5, byte 0 is 5 and byte 256 is 6. The whole pattern repeats
    // after 65,536 bytes.
    std::vector<uint8_t> StreamTestBytes(size_t size, uint8_t seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(seed + i * 7 + (i >> 8));
        return bytes;
    }

    // Waits (up to two seconds) until the worker has published a read position at the writer's.
    bool StreamTestWaitUntilConsumed(ThreadedStreamBuffer& queue)
    {
        // Equal positions mean the worker has read all that was written, provided the caller
        // writes nothing meanwhile. The positions are compared again after the loop, so running
        // out of tries still gives the true answer.
        for (int i = 0; i < 2000 && queue.GetReadPosition() != queue.GetWritePosition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return queue.GetReadPosition() == queue.GetWritePosition();
    }

    // A geometry job: fills its memory with a byte that tells the records apart.
    void StreamTestFillJob(GeometryJobData* data)
    {
        // The fill byte comes from the vertex count: three vertices give 0x14 and four give 0x15.
        // With a stride of 12 that is 36 and 48 bytes, the content the expected checksum of the
        // job chunk is built from. Null vertex data is left alone.
        if (data->vertexData != nullptr)
            std::memset(data->vertexData, int(0x11 + data->vertexCount), size_t(data->vertexCount) * data->vertexStride);
        // The counter is atomic because jobs may run on several worker threads at once.
        if (data->userData != nullptr)
            ++*static_cast<std::atomic<int>*>(data->userData);
    }
    // Does nothing. It provides a real function address to send through the stream.
    void StreamTestPostSchedule(void*) {}

    // Runs the body on a thread of its own (the client's main thread). When it has not returned
    // long after it should have, the client and the worker wait on each other for good: the run
    // stops with a failure instead of hanging.
    void StreamTestFinishesOrFails(const char* what, const std::function<void()>& body)
    {
        // These locals are shared by reference with the runner thread, so this function must not
        // return while that thread still runs.
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        // The flag is set and the signal given under the mutex, so the waiting side cannot miss
        // them between its check and its wait.
        std::thread runner([&] {
            body();
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            finished.notify_one();
        });
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers spurious wake-ups as well as a body that finished before the wait
        // began.
        if (!finished.wait_for(lock, std::chrono::seconds(120), [&] { return done; }))
        {
            ADD_FAILURE() << what << ": the client and the worker wait on each other";
            std::fprintf(stderr, "%s: the client and the worker wait on each other\n", what);
            // _Exit runs no destructors or exit handlers and may leave buffered output unwritten,
            // so the streams are flushed first. Returning is no choice here: destroying a thread
            // that has not been joined ends the program, and the stuck body still refers to these
            // locals.
            std::fflush(nullptr);
            std::_Exit(1);
        }
        lock.unlock();
        // Setting the flag was nearly the last thing the runner did, so the join returns at once.
        runner.join();
    }

    // State changes, matrices and draws of changing sizes: in a small ring they meet its end at
    // every 4-byte offset, and most of them are not submitted on their own.
    void StreamTestRecordRingCalls(GfxDevice& device)
    {
        // The state objects are made once before the loop, which then sends the same two objects
        // over and over with changing arguments.
        GfxBlendState blendDescriptor;
        const DeviceBlendState* blend = device.CreateBlendState(blendDescriptor);
        GfxStencilState stencilDescriptor;
        stencilDescriptor.readMask = 5;
        const DeviceStencilState* stencil = device.CreateStencilState(stencilDescriptor);
        VertexStreamSource streams[2] = {{nullptr, 12}, {nullptr, 20}};
        for (int i = 0; i < 600; ++i)
        {
            // The round number is in the arguments, so a call that is lost, repeated or moved to
            // another round changes the log.
            device.SetViewport(RectInt{i, -i, 1 + (i % 5), 2});
            // Leaving this call out of two rounds in three changes the number of bytes per round,
            // and with it where the ring's end falls.
            if (i % 3 == 0)
                device.SetBlendState(blend);
            device.SetStencilState(stencil, i);
            device.SetWorldMatrix(StreamTestTranslation(float(i), float(-i)));
            DrawBuffersRange ranges[2];
            ranges[0].indexCount = uint32_t(i + 1);
            ranges[1].indexCount = 3;
            // The payload changes with the round: round 0 sends no streams and one range, round 1
            // one stream and two ranges, round 5 two streams and two ranges. The pattern repeats
            // every six rounds.
            device.DrawBuffers(nullptr, 2, streams, i % 3, ranges, 1 + (i & 1), nullptr);
        }
    }

    // One named group of calls. The expected lines are left empty by the test that compares with a
    // direct run instead.
    struct StreamTestCase
    {
        const char* name;
        std::function<void(GfxDevice&)> calls;
        std::vector<std::string> expected;
    };
}

// Each case runs in modes 0, 1 and 2 and must give the same lines. Mode 0 calls the device
// directly, so the one expected list checks both the double and the two client modes.
TEST(GfxCommandStream, EveryRecordedCallReachesTheDeviceAsItWouldDirectly)
{
    // Dynamic-buffer geometry jobs run on the job system.
    const bool ownJobQueue = !IsJobQueueCreated();
    // A queue that some other code created is used as it is, and the flag makes sure that it is
    // not destroyed at the end.
    if (ownJobQueue)
        CreateJobQueue("Stream Test Jobs", "Worker Thread", 2);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const std::vector<uint8_t> constants = StreamTestBytes(16, 3);
    const std::vector<uint8_t> pixels = StreamTestBytes(64, 9);
    const std::vector<uint8_t> vertices = StreamTestBytes(20, 1);
    const std::string pixelSum = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(pixels.data(), pixels.size()));
    const std::string vertexSum = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(vertices.data(), vertices.size()));
    const std::string constantSum = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(constants.data(), constants.size()));
    // The 84 bytes serve two chunks: the first 48 are four 12-byte vertices for the indexed one,
    // the remaining 36 are three vertices for the strip.
    const std::vector<uint8_t> chunkVertices = StreamTestBytes(84, 5);
    // Six 16-bit indices written low byte first: 0, 1, 2 and 0, 2, 3, the two triangles of a quad.
    const std::vector<uint8_t> chunkIndices = {0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3, 0};
    const std::string chunkVertexSum = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(chunkVertices.data(), 48));
    const std::string chunkIndexSum = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(chunkIndices.data(), 12));
    const std::string stripVertexSum = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(chunkVertices.data() + 48, 36));
    const Matrix4x4f poses[2] = {StreamTestTranslation(1, 2), StreamTestTranslation(3, 4)};
    const Matrix4x4f bonePoses[2] = {StreamTestTranslation(5, 6), StreamTestTranslation(7, 8)};
    const std::string poseSum = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(poses, sizeof(poses)));
    const std::string bonePoseSum = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(bonePoses, sizeof(bonePoses)));
    // Job records live outside the calls: the worker's jobs write them after the calls returned.
    GeometryJobData bufferJobs[2];
    // Counts the runs of the two buffer jobs over all modes. The total is checked after the loop.
    std::atomic<int> bufferJobsRun{0};
    GeometryJobData vboJobs[2];
    // The content expected of the chunk the two dynamic-buffer jobs fill: 36 bytes of 0x14 for
    // three vertices, then 48 bytes of 0x15 for four, 84 bytes or seven vertices together.
    std::vector<uint8_t> jobBytes(36, 0x14);
    jobBytes.insert(jobBytes.end(), 48, 0x15);
    const std::string jobSum = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(jobBytes.data(), jobBytes.size()));
    // Five 12-byte vertices. The batch call takes four of them from vertex 1 on, and the expected
    // checksum covers all 60 bytes from the start of the stream.
    const std::vector<uint8_t> batchVertices = StreamTestBytes(60, 11);
    const std::string batchSum = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(batchVertices.data(), 60));
    const uint16_t batchIndices[3] = {2, 1, 0};
    const std::vector<uint8_t> constantBlock = StreamTestBytes(16, 21);
    const std::string constantBlockSum16 = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(constantBlock.data(), 16));
    const std::string constantBlockSum8 = ThreadedTestDevice::Text(ThreadedTestDevice::Sum(constantBlock.data(), 8));
    const std::vector<uint8_t> constantBlockOf24 = StreamTestBytes(24, 51);

    const StreamTestCase cases[] = {
        {"clear", [&](GfxDevice& d) { d.Clear(7, colour, 0.5f, 3); }, {"Clear 7 0.25 0.5 0.75 1 0.5 3"}},
        {"viewport and scissor",
         [](GfxDevice& d) {
             d.SetViewport(RectInt{1, 2, 3, 4});
             d.SetScissorRect(RectInt{5, 6, 7, 8});
             d.DisableScissor();
         },
         {"SetViewport 1 2 3 4", "SetScissorRect 5 6 7 8", "DisableScissor"}},
        {"matrices",
         [](GfxDevice& d) {
             d.SetWorldMatrix(StreamTestTranslation(1, 2));
             d.SetViewMatrix(StreamTestTranslation(3, 4));
             Matrix4x4f projection;
             // The double prints elements 0 and 5 of a projection, not the translation, so these
             // are the two that get values.
             projection.SetIdentity();
             projection.m_Data[0] = 2;
             projection.m_Data[5] = 3;
             d.SetProjectionMatrix(projection);
             d.UpdateViewProjectionMatrix();
         },
         {"SetWorldMatrix 1 2", "SetViewMatrix 3 4", "SetProjectionMatrix 2 3", "UpdateViewProjectionMatrix"}},
        {"flags",
         [](GfxDevice& d) {
             d.SetSRGBWrite(true);
             d.SetWireframe(true);
             d.SetUserBackfaceMode(true);
             d.SetForceCullMode(1);
             d.SetInvertProjectionMatrix(true);
             d.SetStereoActiveEye(1);
             d.SetBackfaceMode(true);
             d.InvalidateState();
             d.SetMaxBufferedFrames(2);
             d.BlendBarrier();
         },
         {"SetSRGBWrite 1", "SetWireframe 1", "SetUserBackfaceMode 1", "SetForceCullMode 1", "SetInvertProjectionMatrix 1", "SetStereoActiveEye 1",
          "SetBackfaceMode 1", "InvalidateState", "SetMaxBufferedFrames 2", "BlendBarrier"}},
        {"state objects",
         [](GfxDevice& d) {
             GfxBlendState blend;
             blend.renderTargets[0].srcBlend = 5;
             // The name in the SetBlendState line comes from the object in the Create line before
             // it, so matching lines show that the device was given its own object and not the
             // client's.
             d.SetBlendState(d.CreateBlendState(blend));
             GfxDepthState depth;
             depth.depthFunc = 8;
             d.SetDepthState(d.CreateDepthState(depth));
             GfxStencilState stencil;
             stencil.readMask = 15;
             d.SetStencilState(d.CreateStencilState(stencil), 7);
             GfxRasterState raster;
             raster.cullMode = 0;
             d.SetRasterState(d.CreateRasterState(raster));
             // A null state must pass through as null and not be looked up.
             d.SetBlendState(nullptr);
         },
         {"Create Blend 5", "SetBlendState Blend5", "Create Depth 8", "SetDepthState Depth8", "Create Stencil 15", "SetStencilState Stencil15 7", "Create Raster 0",
          "SetRasterState Raster0", "SetBlendState null"}},
        {"textures",
         [&](GfxDevice& d) {
             GfxTextureBinding bindings[2];
             bindings[0].textureUnit = 0;
             bindings[0].samplerUnit = 1;
             bindings[0].texture = StreamTestTexture(5);
             // The sampler unit of this binding is left at its default, which the log shows as -1:
             // "3 -1 6" is unit 3, no sampler set, texture 6.
             bindings[1].textureUnit = 3;
             bindings[1].texture = StreamTestTexture(6);
             d.SetTextures(1, 2, bindings);
             GfxTextureSamplingParams params;
             params.filterMode = 2;
             params.wrapU = 1;
             params.anisoLevel = 4;
             params.mipBias = 0.5f;
             d.SetTextureParams(StreamTestTexture(9), params);
             d.UploadTexture2D(StreamTestTexture(11), 2, pixels.data(), int(pixels.size()), 4, 4, 8, 1, 0, 0);
             // This call passes 16 of the 64 bytes, and the expected checksum covers the same 16,
             // so sending more or fewer would show.
             d.UploadTextureSubData2D(StreamTestTexture(11), pixels.data(), 16, 0, 1, 2, 2, 2, 8);
             d.DeleteTexture(StreamTestTexture(11));
         },
         {"SetTextures 1 2 0 1 5 3 -1 6", "SetTextureParams 9 2 1 4 0.5", "UploadTexture2D 11 2 64 4 4 8 1 0 0 " + pixelSum,
          "UploadTextureSubData2D 11 16 0 1 2 2 2 8 " + ThreadedTestDevice::Text(ThreadedTestDevice::Sum(pixels.data(), 16)), "DeleteTexture 11"}},
        {"constant buffers",
         [&](GfxDevice& d) {
             d.UpdateConstantBuffer(3, constants.data(), 16);
             // An update without data must arrive as size 0 and a null pointer, not as a pointer
             // to an empty copy.
             d.UpdateConstantBuffer(3, nullptr, 0);
         },
         {"UpdateConstantBuffer 3 16 " + constantSum, "UpdateConstantBuffer 3 0 null"}},
        {"buffers and a draw without index buffer",
         [&](GfxDevice& d) {
             GfxBuffer* buffer = d.CreateBuffer(StreamTestBufferDesc(20), vertices.data(), 0);
             // No size is passed. The log shows 20, the size the buffer was created with, and the
             // checksum covers all 20 bytes.
             d.UpdateBuffer(buffer, vertices.data(), 0);
             // The returned memory is writable until EndBufferWrite, which states how many bytes
             // were written. The window, 8 bytes from offset 4, lies inside the 20-byte buffer.
             uint8_t* target = static_cast<uint8_t*>(d.BeginBufferWrite(buffer, 4, 8));
             std::memcpy(target, vertices.data(), 8);
             d.EndBufferWrite(buffer, 8);
             VertexChannelsInfo layout = {};
             layout.channels[0].dimension = 3;
             VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
             VertexStreamSource stream;
             stream.buffer = buffer;
             stream.stride = 12;
             DrawBuffersRange range;
             range.indexCount = 6;
             d.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration);
             d.DeleteBuffer(buffer);
         },
         {"CreateBuffer 20 0 " + vertexSum, "UpdateBuffer 20 0 " + vertexSum, "BeginBufferWrite 4 8", "EndBufferWrite 8", "DrawBuffers 0 0 1 1 6 1", "DeleteBuffer"}},
        {"render surfaces",
         [](GfxDevice& d) {
             RenderSurfaceBase* surface = d.CreateRenderColorSurface(StreamTestTexture(21), 8, 8, 1, 1, 2, 4, 0);
             RenderTargetSetup setup;
             setup.color[0] = surface;
             setup.colorCount = 1;
             d.SetRenderTargets(setup);
             d.DiscardContents(surface);
             // Sets targets whose only colour slot is null, logged as 0, so the surface is no
             // longer bound when it is destroyed.
             setup.color[0] = nullptr;
             d.SetRenderTargets(setup);
             d.DestroyRenderSurface(surface);
         },
         {"AllocRenderSurface 1", "CreateColorSurfacePlatform 21 8 8 4", "SetRenderTargets 1 21 0 1", "DiscardContents 21", "SetRenderTargets 1 0 1 1",
          "DestroyRenderSurfacePlatform 21", "DeallocRenderSurface 21"}},
        {"frame",
         [](GfxDevice& d) {
             d.BeginFrame();
             d.EndFrame();
             d.PresentFrame();
         },
         {"BeginFrame", "EndFrame", "PresentFrame"}},
        {"programs",
         [](GfxDevice& d) {
             int result = 0;
             GpuProgram* program = d.CreateGpuProgram(3, nullptr, &result);
             // The result must be filled in by the time the call returns, in mode 2 as well,
             // although another thread creates the program.
             EXPECT_EQ(1, result);
             d.DestroyGpuProgram(program);
             // This address is just a number to the test: 0x77 appears as 119 in the log, which
             // shows that the pointer arrives unchanged.
             d.DestroySubProgram(reinterpret_cast<void*>(uintptr_t(0x77)));
         },
         {"CreateGpuProgram 3", "DestroyGpuProgram 4099", "DestroySubProgram 119"}},
        {"stereo",
         [](GfxDevice& d) {
             d.SetStereoMatrix(1, 2, StreamTestTranslation(6, 0));
             d.SetStereoViewport(1, RectInt{3, 0, 5, 0});
             d.SetStereoScissor(0, RectInt{2, 0, 4, 0});
             d.SetSinglePassStereo(2);
             d.SetStereoTarget(1);
         },
         {"SetStereoMatrix 1 2 6", "SetStereoViewport 1 3 5", "SetStereoScissor 0 2 4", "SetSinglePassStereo 2", "SetStereoTarget 1"}},
        {"property sheets and constant buffer lists",
         [](GfxDevice& d) {
             ShaderPropertySheet* sheet = VELTO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
             sheet->SetFloat(ShaderPropertyNameToID("_Glossiness"), 0, 0.5f);
             d.SetShaderPropertiesCopied(*sheet);
             d.SetShaderPropertiesShared(*sheet);
             sheet->Release();  // the device may still hold its own reference
             // The log line holds the count, the last entry of each list and the final argument,
             // here "2 2 4 9". Later tests rely on the last entries to tell calls apart.
             const uint64_t current[2] = {1, 2};
             const uint64_t wanted[2] = {3, 4};
             d.SetConstantBuffers(current, wanted, 2, 9);
             d.AddSetPassCallStat();
         },
         {"SetShaderPropertiesCopied", "SetShaderPropertiesShared", "SetConstantBuffers 2 2 4 9", "AddSetPassCallStat"}},
        {"surface options and aliases",
         [](GfxDevice& d) {
             RenderSurfaceBase* surface = d.CreateRenderColorSurface(StreamTestTexture(31), 4, 4, 1, 1, 2, 0, 0);
             d.SetColorSurfaceLoadStore(surface, 2);
             d.ScaleRenderSurface(surface, 0.5f, 0.25f);
             d.GenerateMips(surface);
             // The clone gets a real surface of its own that aliases the first one under texture
             // 32. Both are destroyed, the clone first, and the log shows a complete teardown for
             // each.
             RenderSurfaceBase* clone = d.CloneRenderSurface(StreamTestTexture(32), *surface);
             d.DestroyRenderSurface(clone);
             d.DestroyRenderSurface(surface);
         },
         {"AllocRenderSurface 1", "CreateColorSurfacePlatform 31 4 4 0", "SetColorSurfaceLoadStore 31 2", "ScaleRenderSurface 31 0.5 0.25", "GenerateMips 31",
          "AllocRenderSurface 1", "AliasRenderSurface 31 1", "AliasRenderSurfaceTexture 32 31", "DestroyRenderSurfacePlatform 32", "DeallocRenderSurface 32",
          "DestroyRenderSurfacePlatform 31", "DeallocRenderSurface 31"}},
        {"texture copies and native textures",
         [](GfxDevice& d) {
             d.RegisterNativeTexture(StreamTestTexture(40), 77);
             d.CopyTexture(StreamTestTexture(40), StreamTestTexture(41));
             // The numbers run from 1 to 10 without a repeat, so two swapped arguments would
             // change the line.
             d.CopyTextureRegion(StreamTestTexture(40), 1, 2, 3, 4, 5, 6, StreamTestTexture(41), 7, 8, 9, 10);
         },
         {"RegisterNativeTexture 40 77", "CopyTexture 40 41", "CopyTextureRegion 40 1 2 3 4 5 6 41 7 8 9 10"}},
        {"statistics, names, plug-ins and compute targets",
         [](GfxDevice& d) {
             d.SetGlobalDepthBias(1.5f, 2.5f);
             d.SetTextureName(StreamTestTexture(12), "Albedo");
             GfxBuffer* buffer = d.CreateBuffer(StreamTestBufferDesc(8), nullptr, 0);
             // The log shows the buffer's size, 8, before the name, which tells which buffer the
             // name reached.
             d.SetBufferName(buffer, "Vertices");
             d.IssuePluginEvent(nullptr, 5);
             d.ExecuteCommandBufferMarker(3);
             d.SetRandomWriteTargetTexture(1, StreamTestTexture(13));
             d.ClearRandomWriteTargets();
             d.DrawNullGeometry(kPrimitiveLines, 6, 2);
             d.DeleteBuffer(buffer);
         },
         {"SetGlobalDepthBias 1.5 2.5", "SetTextureName 12 Albedo", "CreateBuffer 8 0 null", "SetBufferName 8 Vertices", "IssuePluginEvent 5",
          "ExecuteCommandBufferMarker 3", "SetRandomWriteTargetTexture 1 13", "ClearRandomWriteTargets", "DrawNullGeometry 3 6 2", "DeleteBuffer"}},
        {"array and sparse textures, resolve options, dynamic-buffer frames and indexed null geometry",
         [&](GfxDevice& d) {
             d.UploadTexture2DArray(StreamTestTexture(50), pixels.data(), 16, 2, 2, 4, 1, 8, 0);
             int tileWidth = 0, tileHeight = 0;
             d.CreateSparseTexture(StreamTestTexture(51), 64, 64, 8, 1, &tileWidth, &tileHeight);
             // The tile size is an output of the device, so the client has to bring it back before
             // the call returns.
             EXPECT_EQ(4, tileWidth);
             EXPECT_EQ(8, tileHeight);
             d.UploadSparseTextureTile(StreamTestTexture(51), 1, 2, 0, pixels.data(), 16, 0);
             // A tile without data arrives as size 0 and null, distinct from the upload before it.
             d.UploadSparseTextureTile(StreamTestTexture(51), 1, 2, 0, nullptr, 0, 0);
             RenderSurfaceBase* surface = d.CreateRenderColorSurface(StreamTestTexture(52), 4, 4, 4, 1, 2, 0, 0);
             d.SetSurfaceResolveOptions(surface, 1, 2, 1);
             // The frame number goes through as given, with no chunk needed in that frame.
             d.FinishDynamicVBOFrame(7);
             GfxBuffer* index = d.CreateBuffer(StreamTestBufferDesc(12), nullptr, 0);
             d.DrawIndexedNullGeometry(kPrimitiveTriangles, index, 6, 1, 0);
             d.DeleteBuffer(index);
             d.DestroyRenderSurface(surface);
         },
         {"UploadTexture2DArray 50 16 4 0 " + pixelSum, "CreateSparseTexture 51",
          "UploadSparseTextureTile 51 1 2 0 16 " + ThreadedTestDevice::Text(ThreadedTestDevice::Sum(pixels.data(), 16)), "UploadSparseTextureTile 51 1 2 0 0 null",
          "AllocRenderSurface 1", "CreateColorSurfacePlatform 52 4 4 0", "SetSurfaceResolveOptions 52 1 2 1", "FinishDynamicVBOFrame 7", "CreateBuffer 12 0 null",
          "DrawIndexedNullGeometry 0 12 6 1 0", "DeleteBuffer", "DestroyRenderSurfacePlatform 52", "DeallocRenderSurface 52"}},
        {"immediate mode",
         [](GfxDevice& d) {
             d.ImmediateBegin(kPrimitiveQuads, 0xFFu);
             d.ImmediateColor(1, 0.5f, 0.25f, 1);
             d.ImmediateNormal(0, 0, -1);
             d.ImmediateTexCoordAll(0.5f, 1, 0);
             d.ImmediateTexCoord(2, 0, 1, 0);
             d.ImmediateVertex(1, 2, 3);
             d.ImmediateEnd();
         },
         {"ImmediateBegin 2 255", "ImmediateColor 1 0.5 0.25 1", "ImmediateNormal 0 0 -1", "ImmediateTexCoordAll 0.5 1 0", "ImmediateTexCoord 2 0 1 0",
          "ImmediateVertex 1 2 3", "ImmediateEnd"}},
        {"dynamic-buffer chunks, indexed and not, drawn whole and by range",
         [&](GfxDevice& d) {
             DynamicVBO* vbo = d.GetDynamicVBO();
             ASSERT_NE(nullptr, vbo);
             VertexChannelsInfo layout = {};
             layout.channels[0].dimension = 3;
             VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
             DynamicVBOChunkHandle chunk;
             // More is reserved than used: six vertices and nine indices here, four and six at the
             // release. Just the used part is committed, 48 and 12 bytes, and the checksums cover
             // exactly that.
             ASSERT_TRUE(vbo->GetChunkWithIndexSize(12, 6, 2, 9, kPrimitiveTriangles, &chunk));
             std::memcpy(chunk.vbPtr, chunkVertices.data(), 48);
             std::memcpy(chunk.ibPtr, chunkIndices.data(), 12);
             vbo->ReleaseChunk(chunk, 4, 6);
             // A null range list draws what was released, so the log shows four vertices and six
             // indices, not the reserved numbers.
             vbo->DrawChunk(chunk, declaration, nullptr, 0);
             DynamicVBOChunkRange range;
             range.vertexStride = 12;
             range.firstVertexByte = 12;
             range.vertexCount = 3;
             range.indexSize = 2;
             // Offsets are in bytes: with 2-byte indices, byte 6 is the fourth index, so three
             // indices from there are the second triangle, 0, 2, 3.
             range.firstIndexByte = 6;
             range.indexCount = 3;
             vbo->DrawChunk(chunk, declaration, &range, 1);
             DynamicVBOChunkHandle strip;
             ASSERT_TRUE(vbo->GetChunkWithIndexSize(12, 4, 2, 0, kPrimitiveTriangleStrip, &strip));
             // Without indices there is no index memory, and the caller must not write any.
             EXPECT_EQ(nullptr, strip.ibPtr);
             std::memcpy(strip.vbPtr, chunkVertices.data() + 48, 36);
             // Three of the four reserved vertices are committed, which matches the 36 bytes
             // copied.
             vbo->ReleaseChunk(strip, 3, 0);
             vbo->DrawChunk(strip, nullptr, nullptr, 0);
         },
         {"CommitChunk 4 6 " + chunkVertexSum + " " + chunkIndexSum, "DrawChunk 1 12 2 1 | 0 0 4 0 6", "DrawChunk 1 12 2 1 | 0 0 3 6 3",
          "CommitChunk 3 0 " + stripVertexSum + " 0", "DrawChunk 1 12 2 0 | 1 0 3 0 0"}},
        {"GPU skinning",
         [&](GfxDevice& d) {
             GPUSkinPoseBuffer* poses = d.CreateGPUSkinPoseBuffer();
             ASSERT_NE(nullptr, poses);
             Matrix4x4f bones[2] = {StreamTestTranslation(1, 2), StreamTestTranslation(3, 4)};
             d.UpdateSkinPoseBuffer(poses, bones, 2);
             bones[0] = StreamTestTranslation(9, 9);  // the command keeps what was passed
             GfxBuffer* source = d.CreateBuffer(StreamTestBufferDesc(24), nullptr, 0);
             GfxBuffer* influences = d.CreateBuffer(StreamTestBufferDesc(16), nullptr, 0);
             GfxBuffer* output = d.CreateBuffer(StreamTestBufferDesc(32), nullptr, 0);
             SkinMeshInfo info;
             info.sourceBuffer = source;
             info.sourceStride = 12;
             info.influenceBuffer = influences;
             info.poses = poses;
             info.vertexCount = 2;
             info.bonesPerVertex = 2;
             info.channels = 3;
             d.SkinOnGPU(info, output, nullptr, 1);
             GfxBuffer* boneBuffer = d.CreateBuffer(StreamTestBufferDesc(128), nullptr, 0);
             GfxSkinBonePoses bonePoses;
             // The matrices are allocated for handing over: the call below takes them and clears
             // the caller's pointer, so the test does not free them. Two matrices of 64 bytes make
             // up the 128 bytes of the bone buffer.
             bonePoses.poses = static_cast<Matrix4x4f*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, 2 * sizeof(Matrix4x4f), 16));
             bonePoses.poses[0] = StreamTestTranslation(5, 6);
             bonePoses.poses[1] = StreamTestTranslation(7, 8);
             bonePoses.boneCount = 2;
             d.UpdateSkinBonePoses(boneBuffer, bonePoses);
             EXPECT_EQ(nullptr, bonePoses.poses);
             d.DeleteGPUSkinPoseBuffer(poses);
             for (GfxBuffer* buffer : {source, influences, output, boneBuffer})
                 d.DeleteBuffer(buffer);
         },
         {"CreateGPUSkinPoseBuffer 1", "UpdateSkinPoseBuffer 1 2 " + poseSum, "CreateBuffer 24 0 null", "CreateBuffer 16 0 null", "CreateBuffer 32 0 null",
          "SkinOnGPU 24 16 1 2 2 3 32 0 1", "CreateBuffer 128 0 null", "UpdateSkinBonePoses 128 2 " + bonePoseSum, "DeleteGPUSkinPoseBuffer 1", "DeleteBuffer",
          "DeleteBuffer", "DeleteBuffer", "DeleteBuffer"}},
        {"indirect draws, geometry-job ends and shared-data releases",
         [&](GfxDevice& d) {
             GfxBuffer* index = d.CreateBuffer(StreamTestBufferDesc(12), nullptr, 0);
             GfxBuffer* vertexBuffer = d.CreateBuffer(StreamTestBufferDesc(20), nullptr, 0);
             VertexChannelsInfo layout = {};
             layout.channels[0].dimension = 3;
             VertexStreamSource stream;
             stream.buffer = vertexBuffer;
             stream.stride = 12;
             ComputeBufferID arguments;
             arguments.id = 9;
             // The line shows the sizes of the buffers, 12 for the indices and 20 for the
             // vertices, which the double can read from its own buffers. The proxies inside the
             // stream list must therefore be replaced too.
             d.DrawBuffersIndirect(index, &stream, 1, d.GetVertexDeclaration(layout), kPrimitiveLines, arguments, 16);
             int meshMarker = 0, textureMarker = 0;
             d.ReleaseSharedMeshData(reinterpret_cast<SharedMeshData*>(&meshMarker));
             d.ReleaseSharedTextureData(reinterpret_cast<SharedTextureData*>(&textureMarker));
             d.EndAllGeometryJobs();
             d.DeleteBuffer(vertexBuffer);
             d.DeleteBuffer(index);
         },
         {"CreateBuffer 12 0 null", "CreateBuffer 20 0 null", "DrawBuffersIndirect 12 1 20 12 1 3 9 16", "ReleaseSharedMeshData 1", "ReleaseSharedTextureData 1",
          "EndAllGeometryJobs", "DeleteBuffer", "DeleteBuffer"}},
        {"geometry jobs: buffers, temporary memory and one dynamic-buffer chunk drawn by the caller's handle",
         [&](GfxDevice& d) {
             GfxBuffer* target = d.CreateBuffer(StreamTestBufferDesc(32), nullptr, 0);
             GeometryJobInstruction instructions[2];
             for (int i = 0; i < 2; ++i)
             {
                 // The records are shared by the three modes, so they are reset to a fresh state
                 // each time.
                 bufferJobs[i] = GeometryJobData();
                 bufferJobs[i].userData = &bufferJobsRun;
                 instructions[i].handle = d.CreateGeometryJobHandle();
                 instructions[i].data = &bufferJobs[i];
                 instructions[i].vertexBuffer = target;
                 // The instructions split the 32-byte buffer into two halves of 16 bytes, at
                 // offsets 0 and 16.
                 instructions[i].vertexOffset = uint32_t(16 * i);
                 instructions[i].vertexSize = 16;
             }
             // The first instruction goes through the plain call, the second through the
             // temporary-memory one, because their commands differ by the post-schedule pointer.
             d.ScheduleGeometryJobs(&StreamTestFillJob, instructions, 1);
             d.ScheduleGeometryJobsToTempMemory(&StreamTestFillJob, &StreamTestPostSchedule, instructions + 1, 1);
             // The expected lines contain nothing for these two ends. That the jobs ran is shown
             // by the counter checked after the loop.
             d.EndGeometryJob(instructions[0].handle);
             d.EndGeometryJob(instructions[1].handle);
             for (int i = 0; i < 2; ++i)
             {
                 vboJobs[i] = GeometryJobData();
                 // Three and four vertices of 12 bytes, so the two jobs fill one chunk of seven
                 // vertices.
                 vboJobs[i].vertexCount = uint32_t(3 + i);
                 vboJobs[i].vertexStride = 12;
             }
             DynamicVBOChunkHandle chunk;
             // The handle is filled before the call returns, while the worker may not have
             // scheduled the jobs yet. The draw below uses this same handle, so both sides must
             // mean the same chunk.
             d.ScheduleDynamicVBOGeometryJobs(&StreamTestFillJob, nullptr, nullptr, vboJobs, 2, kPrimitiveTriangleStrip, &chunk);
             // Ending the jobs is what commits the chunk, as the log shows, and this has to come
             // before the draw that reads it.
             d.EndAllGeometryJobs();
             DynamicVBOChunkRange range;
             range.vertexStride = 12;
             range.vertexCount = 7;
             d.GetDynamicVBO()->DrawChunk(chunk, nullptr, &range, 1);
             d.DeleteBuffer(target);
         },
         {"CreateBuffer 32 0 null", "ScheduleGeometryJobs 1 0 1 32 16 0", "ScheduleGeometryJobsToTempMemory 1 1 2 32 16 0", "ScheduleDynamicVBOGeometryJobs 2 1 0 0",
          "EndAllGeometryJobs", "CommitChunk 7 0 " + jobSum + " 0", "DrawChunk 1 12 0 0 | 1 0 7 0 0", "DeleteBuffer"}},
        {"constant buffers from job memory and dynamic batching",
         [&](GfxDevice& d) {
             // The blocks come from the temporary job memory and are not freed here: the call
             // takes them over.
             void* blocks[2] = {VELTO_MALLOC(kMemTempJobAlloc, 16), VELTO_MALLOC(kMemTempJobAlloc, 8)};
             std::memcpy(blocks[0], constantBlock.data(), 16);
             std::memcpy(blocks[1], constantBlock.data(), 8);
             // An id holds the buffer number in its low 32 bits and the size in its high 32 bits:
             // the first is buffer 3 with 16 bytes, logged as "UpdateConstantBuffer 3 16".
             const uint64_t ids[2] = {3 | (uint64_t(16) << 32), 4 | (uint64_t(8) << 32)};
             const int sizes[2] = {16, 8};
             JobFence fence;
             d.UpdateConstantBuffersFromMemory(fence, blocks, ids, sizes, 2);
             // The call also takes over the fence, so the caller's is empty afterwards and there
             // is nothing left for the test to wait on.
             EXPECT_TRUE(fence.IsEmpty());
             VertexChannelsInfo layout = {};
             layout.channels[0].dimension = 3;
             BatchVertexSource source;
             source.streams[0] = batchVertices.data();
             source.strides[0] = 12;
             d.BeginDynamicBatching(3, 7, 12, d.GetVertexDeclaration(layout), 5, 3, kPrimitiveTriangles);
             // Vertices and indices are passed as plain pointers, so both arrays are declared
             // outside the cases, where they outlive the worker's reading.
             d.DynamicBatchMesh(StreamTestTranslation(2, 0), source, 1, 4, batchIndices, 3);
             d.EndDynamicBatching(1);
         },
         {"UpdateConstantBuffer 3 16 " + constantBlockSum16, "UpdateConstantBuffer 4 8 " + constantBlockSum8, "BeginDynamicBatching 3 7 12 1 5 3 0",
          "DynamicBatchMesh 2 1 4 3 2 12 " + batchSum, "EndDynamicBatching 1"}},
        {"compute buffers: data in and out, counters",
         [](GfxDevice& d) {
             const std::vector<uint8_t> bytes = StreamTestBytes(8, 31);
             GfxBuffer* a = d.CreateBuffer(StreamTestBufferDesc(16), nullptr, 0);
             GfxBuffer* b = d.CreateBuffer(StreamTestBufferDesc(24), nullptr, 0);
             // Eight bytes go to offset 4 of the 16-byte buffer. The checksum covers those eight
             // bytes alone.
             d.SetComputeBufferData(a, bytes.data(), 8, 4);
             uint8_t back[8] = {};
             d.GetComputeBufferData(a, back, 8, 0);
             // The value is produced by the double, so finding it in the last byte shows that the
             // whole result came back before the call returned.
             EXPECT_EQ(0x5A, back[7]);
             d.SetComputeBufferCounterValue(a, 7);
             d.CopyComputeBufferCount(a, b, 12);
             d.DeleteBuffer(a);
             d.DeleteBuffer(b);
         },
         {"CreateBuffer 16 0 null", "CreateBuffer 24 0 null", "SetComputeBufferData 16 8 4 " + ThreadedTestDevice::Text(ThreadedTestDevice::Sum(StreamTestBytes(8, 31).data(), 8)),
          "GetComputeBufferData 16 8 0", "SetComputeBufferCounterValue 16 7", "CopyComputeBufferCount 16 24 12", "DeleteBuffer", "DeleteBuffer"}},
        {"compute programs, constant buffers, resources and dispatches",
         [&](GfxDevice& d) {
             const std::vector<uint8_t> code = StreamTestBytes(12, 41);
             ComputeProgramHandle* program = d.CreateComputeProgram(code.data(), code.size(), "Blur");
             // A program without a name must arrive as null, not as an empty string. The two
             // programs differ in code size, 12 and 4 bytes, and the log tells them apart by 8204
             // and 8196.
             ComputeProgramHandle* unnamed = d.CreateComputeProgram(code.data(), 4, nullptr);
             int kernelWord = 0;
             d.ResolveComputeProgramResources(program, &kernelWord, nullptr, nullptr, 1);
             // The device writes the kernel word, so the call has to wait for the worker before it
             // returns.
             EXPECT_EQ(77, kernelWord);
             const uint32_t sizes[2] = {16, 8};
             // The offsets cut the 24-byte block in two: 16 bytes from 0 and 8 bytes from 16. The
             // expected line has one checksum for each part.
             const uint32_t offsets[2] = {0, 16};
             const int bindings[2] = {2, -1};
             void* buffers[2] = {};
             // The array is filled with the new buffers before the call returns, because the
             // update below passes it on. In the log they are 12288 and 12289, in order.
             d.CreateComputeConstantBuffers(2, sizes, buffers);
             d.UpdateComputeConstantBuffers(2, buffers, 3, constantBlockOf24.data(), sizes, offsets, bindings);
             // The stream keeps the uniform record's address, not a copy (a kernel's record lives as
             // long as its program): it has to outlive the call, which the worker reads later.
             static const int uniformRecord = 5;
             d.SetComputeUniform(program, &uniformRecord, 8, constantBlockOf24.data());
             const TextureID textures[1] = {StreamTestTexture(61)};
             const int32_t dimensions[1] = {2};
             const int32_t textureBindPoints[1] = {3};
             const ComputeBufferID inputs[1] = {ComputeBufferID{62}};
             const int32_t inputBindPoints[1] = {1};
             // The input record has its mark in the last of eight bytes and the output record in
             // the first. Both appear in the expected line, so the input record cannot have been
             // cut short.
             const uint8_t inputData[1][8] = {{0, 0, 0, 0, 0, 0, 0, 9}};
             const ComputeBufferID outputs[1] = {ComputeBufferID{63}};
             const uint32_t outputBindPoints[1] = {4};
             const uint8_t outputData[1][8] = {{8}};
             ComputeBufferResources resources;
             resources.textureCount = 1;
             resources.textures = textures;
             resources.textureDimensions = dimensions;
             resources.textureBindPoints = textureBindPoints;
             resources.inputCount = 1;
             resources.inputBuffers = inputs;
             resources.inputBindPoints = inputBindPoints;
             resources.inputDeviceData = inputData;
             resources.outputCount = 1;
             resources.outputBuffers = outputs;
             resources.outputBindPoints = outputBindPoints;
             resources.outputDeviceData = outputData;
             d.UpdateComputeResources(resources);
             d.SetComputeProgram(program);
             d.DispatchComputeProgram(program, 1, 2, 3);
             d.DispatchComputeProgramIndirect(program, ComputeBufferID{5}, 16);
             d.DestroyComputeConstantBuffers(2, buffers);
             d.DestroyComputeProgram(program);
             // Destroying clears the caller's pointer at once, whether or not the worker has
             // destroyed the real program yet.
             EXPECT_EQ(nullptr, program);
             d.DestroyComputeProgram(unnamed);
         },
         {"CreateComputeProgram 12 Blur " + ThreadedTestDevice::Text(ThreadedTestDevice::Sum(StreamTestBytes(12, 41).data(), 12)),
          "CreateComputeProgram 4 null " + ThreadedTestDevice::Text(ThreadedTestDevice::Sum(StreamTestBytes(12, 41).data(), 4)),
          "ResolveComputeProgramResources 8204 1", "CreateComputeConstantBuffers 2 16 8",
          "UpdateComputeConstantBuffers 2 3 12288 16 0 2 " + ThreadedTestDevice::Text(ThreadedTestDevice::Sum(constantBlockOf24.data(), 16)) + " 12289 8 16 -1 " +
              ThreadedTestDevice::Text(ThreadedTestDevice::Sum(constantBlockOf24.data() + 16, 8)),
          "SetComputeUniform 8204 5 8 " + ThreadedTestDevice::Text(ThreadedTestDevice::Sum(constantBlockOf24.data(), 8)),
          "UpdateComputeResources 1 61 3 0 1 62 9 1 4 8", "SetComputeProgram 8204", "DispatchComputeProgram 8204 1 2 3", "DispatchComputeProgramIndirect 8204 5 16",
          "DestroyComputeConstantBuffers 2 12288 12289", "DestroyComputeProgram 8204", "DestroyComputeProgram 8196"}},
        {"asynchronous readback: request, waited update, delete",
         [](GfxDevice& d) {
             GfxAsyncReadbackData* data = d.CreateAsyncReadbackData();
             // The new record starts in the refused state, so a caller that reads it before any
             // request does not take it for a result.
             EXPECT_EQ(GfxAsyncReadbackData::kStateRefused, data->state);
             AsyncReadbackRequestDesc request;
             request.textureID = 70;
             request.width = 8;
             request.height = 4;
             d.RequestAsyncReadback(data, request);
             EXPECT_EQ(1, data->state);
             // With true the call waits for the request to finish, so the state can be read
             // directly afterwards in each mode.
             d.UpdateAsyncReadbackData(data, true);
             EXPECT_EQ(0, data->state);
             d.DeleteAsyncReadbackData(data);
         },
         {"CreateAsyncReadbackData", "RequestAsyncReadback 70 8 4", "UpdateAsyncReadbackData 1", "DeleteAsyncReadbackData 0"}},
        {"plug-ins, markers, profile events, displays and uploads",
         [](GfxDevice& d) {
             d.ExecuteCommandBufferOnWorker(4);
             PluginTextureUpdateParams update{};
             update.textureID = 9;
             update.userData = 2;
             update.width = 16;
             d.IssuePluginTextureUpdate(nullptr, update);
             RenderSurfaceBase* surface = d.CreateRenderColorSurface(StreamTestTexture(64), 4, 4, 1, 1, 2, 0, 0);
             PluginCustomBlitParams blit{};
             blit.sourceTexture = 3;
             blit.destination = surface;
             blit.command = 6;
             blit.argument1 = 8;
             d.InsertCustomMarkerCallback(nullptr, &blit);
             blit = PluginCustomBlitParams{};  // the caller's record may change at once
             uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
             d.InsertCustomMarkerCallbackAndData(nullptr, 11, data, 8);
             std::memset(data, 0, sizeof(data));
             // Marker data may be absent. The event number 12 still arrives, with a size of 0.
             d.InsertCustomMarkerCallbackAndData(nullptr, 12, nullptr, 0);
             GfxGPUFenceRecord marker;
             // This one reference belongs to the test. The record is on the stack, so it must not
             // be freed when the events give back theirs.
             marker.refCount = 1;
             d.BeginProfileEvent(&marker, 1);
             d.EndProfileEvent(&marker, 0);
             (void)d.GetStereoMatrixByEye(1);
             d.UpdateXRDisplay(GfxXRDisplayParams{2, 5});
             d.AsyncUploadSync(7, &marker, 3, 16);
             // The events are handled on the worker in mode 2. Without this wait the count could
             // be read while references are still out, and the record could leave scope under the
             // worker.
             d.FinishRendering();
             // The worker gave back the reference it was handed with each event.
             EXPECT_EQ(1, marker.refCount);
             d.DestroyRenderSurface(surface);
         },
         {"ExecuteCommandBufferOnWorker 4", "IssuePluginTextureUpdate 9 2 16", "AllocRenderSurface 1", "CreateColorSurfacePlatform 64 4 4 0",
          "InsertCustomMarkerCallback 3 64 1 6 8", "InsertCustomMarkerCallbackAndData 11 " + ThreadedTestDevice::Text(ThreadedTestDevice::Sum("\x01\x02\x03\x04\x05\x06\x07\x08", 8)),
          "InsertCustomMarkerCallbackAndData 12 0", "BeginProfileEvent 1 1", "EndProfileEvent 1 0", "GetStereoMatrixByEye 1", "UpdateXRDisplay 2 5",
          "AsyncUploadSync 7 1 3 16", "DestroyRenderSurfacePlatform 64", "DeallocRenderSurface 64"}},
        {"read-backs answer what the device answers",
         [](GfxDevice& d) {
             uint8_t rgba[4] = {};
             EXPECT_TRUE(d.CaptureScreenshot(1, 2, 3, 4, rgba));
             // The pixel comes from the double, so it proves that the answer was copied back and
             // not just that the call succeeded.
             EXPECT_EQ(42, rgba[0]);
         },
         {"CaptureScreenshot 1 2 3 4"}},
    };

    for (const StreamTestCase& c : cases)
    {
        for (int mode : {0, 1, 2})
        {
            // A new stack per case and mode starts with an empty log, so no line carries over from
            // the case before.
            ThreadedTestStack stack(mode);
            c.calls(stack.Device());
            // The worker has to finish before the log is read, since in mode 2 it is still adding
            // lines.
            stack.Sync();
            EXPECT_EQ(c.expected, stack.Lines()) << c.name << ", mode " << mode;
        }
    }
    // The stacks are gone by now, so no device still needs the queue when it is torn down.
    if (ownJobQueue)
        DestroyJobSystem();
    // Both buffer jobs ran once in each of the three stacks.
    EXPECT_EQ(6, bufferJobsRun.load());
}

// What the client must not send: an empty chunk, a draw of it, and the end of a job its table no
// longer holds. Nothing is written to the stream and nothing reaches the device.
TEST(GfxCommandStream, EmptyChunksAndEndedJobsSendNothing)
{
    ThreadedTestStack stack(2);
    GfxDevice& device = stack.Device();
    DynamicVBO* vbo = device.GetDynamicVBO();
    ASSERT_NE(nullptr, vbo);
    const GeometryJobHandle job = device.CreateGeometryJobHandle();
    // Ends the job once before the baseline is taken. The second end further down then uses a
    // handle that is no longer valid.
    device.EndGeometryJob(job);
    stack.Sync();
    // The baseline is taken after the sync, so neither the first end nor the sync itself counts as
    // a change.
    const std::vector<std::string> before = stack.Lines();
    ThreadedStreamBuffer& queue = *stack.client->GetMainQueue();
    const uint32_t written = queue.GetWritePosition();

    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo->GetChunkWithIndexSize(12, 4, 2, 6, kPrimitiveTriangles, &chunk));
    // The memory is there although nothing was sent: the client hands out the chunk itself and
    // writes a command at the release at the earliest.
    ASSERT_NE(nullptr, chunk.vbPtr);
    ASSERT_NE(nullptr, chunk.ibPtr);
    std::memset(chunk.vbPtr, 1, 48);
    // The chunk was reserved with six indices but released with none. Such a chunk counts as empty
    // although it has four vertices, and the draw after it must send nothing either.
    vbo->ReleaseChunk(chunk, 4, 0);
    vbo->DrawChunk(chunk, nullptr, nullptr, 0);
    DynamicVBOChunkHandle empty;
    // The other kind of empty chunk: reserved without indices and released without vertices.
    ASSERT_TRUE(vbo->GetChunkWithIndexSize(12, 4, 2, 0, kPrimitiveTriangles, &empty));
    vbo->ReleaseChunk(empty, 0, 0);
    vbo->DrawChunk(empty, nullptr, nullptr, 0);
    device.EndGeometryJob(job);
    // Compared before the next sync, because the sync writes commands of its own and would move
    // the position.
    EXPECT_EQ(written, queue.GetWritePosition());

    stack.Sync();
    EXPECT_EQ(before, stack.Lines());
}

// Frames that end before anything asks for the dynamic buffer, then a frame whose chunk is the
// first one: the worker makes the real buffer in the middle of that frame, on its own thread, and
// the chunk the client numbered for the frame is the one it fills and draws.
TEST(GfxCommandStream, TheFirstChunkAfterFramesWithoutTheBufferIsDrawn)
{
    auto record = [](GfxDevice& device) {
        // Three frames end while the buffer does not exist yet, so the client's frame count runs
        // ahead of a buffer made later.
        for (int frame = 0; frame < 3; ++frame)
            EndDynamicVBOFrame(device);
        DynamicVBO* vbo = device.GetDynamicVBO();
        ASSERT_NE(nullptr, vbo);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo->GetChunkWithIndexSize(12, 4, 2, 6, kPrimitiveTriangles, &chunk));
        std::memset(chunk.vbPtr, 3, 48);
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(chunk.ibPtr, indices, sizeof(indices));
        vbo->ReleaseChunk(chunk, 4, 6);
        vbo->DrawChunk(chunk, nullptr, nullptr, 0);
        EndDynamicVBOFrame(device);
    };
    ThreadedTestStack direct(0);
    // Set before any call, and likewise on the threaded stacks below, so that the double counts
    // frames in the same way in all modes.
    direct.real->startsDynamicVBOFrames = true;
    record(direct.Device());
    std::vector<std::string> expected;
    // Lines about finished frames are left out, as the subject is the chunk alone. Searching
    // backwards from position 0 with rfind is a test for a prefix.
    for (const std::string& line : direct.Lines())
        if (line.rfind("FinishDynamicVBOFrame", 0) != 0)
            expected.push_back(line);
    // Just the commit and the draw may remain. Checking the direct run first makes sure that the
    // comparison below is not between two empty lists.
    ASSERT_EQ(2u, expected.size());
    EXPECT_EQ(0u, expected[1].rfind("DrawChunk 1 12 2", 0)) << expected[1];
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        ThreadedTestStack stack(mode);
        stack.real->startsDynamicVBOFrames = true;
        record(stack.Device());
        stack.Sync();
        std::vector<std::string> lines;
        for (const std::string& line : stack.Lines())
            if (line.rfind("FinishDynamicVBOFrame", 0) != 0 && line != "FinishRendering")
                lines.push_back(line);
        EXPECT_EQ(expected, lines);
    }
}

TEST(GfxCommandStream, CommandsAcrossTheEndOfASmallRingArriveWhole)
{
    // A ring of a few kilobytes that is no multiple of 8: state changes, matrices and draws of
    // changing sizes meet its end at every 4-byte offset, one value of a command before the end and
    // the rest after it, or the whole command after it; the worker must read each call as it was made.
    ThreadedTestStack direct(0);
    // The direct run is the reference: the same calls without a stream in between.
    StreamTestRecordRingCalls(direct.Device());
    const std::vector<std::string> expected = direct.Lines();
    // Both sizes leave a remainder of 4 when divided by 8: 4100 is 8 * 512 + 4 and 6148 is 8 * 768
    // + 4. Alignment padding therefore falls differently after each trip round the ring.
    for (uint32_t ringSize : {4100u, 6148u})
    {
        SCOPED_TRACE(ringSize);
        ThreadedTestStack stack(2, ringSize);
        StreamTestRecordRingCalls(stack.Device());
        stack.Sync();
        std::vector<std::string> lines = stack.Lines();
        // FinishRendering belongs to the sync and not to the recorded calls, so such lines are
        // removed before comparing.
        lines.erase(std::remove(lines.begin(), lines.end(), "FinishRendering"), lines.end());
        EXPECT_EQ(expected, lines);
    }
}

TEST(GfxCommandStream, ARingOfAFewHundredBytesKeepsTheClientAndTheWorkerMoving)
{
    // The ring holds about one loop round: the client waits for room after nearly every command
    // while the worker waits for the commands it has not been handed yet.
    ThreadedTestStack direct(0);
    StreamTestRecordRingCalls(direct.Device());
    const std::vector<std::string> expected = direct.Lines();
    // These are again 4 above a multiple of 8: 300 is 8 * 37 + 4, 508 is 8 * 63 + 4 and 1028 is 8
    // * 128 + 4.
    for (uint32_t ringSize : {300u, 508u, 1028u})
    {
        SCOPED_TRACE(ringSize);
        std::vector<std::string> lines;
        // Client and stack live wholly on the runner thread, so the thread that records is also
        // the one that destroys them. The lines are copied out before the stack goes, and the
        // comparison waits until the thread has been joined.
        StreamTestFinishesOrFails("small ring", [&] {
            ThreadedTestStack stack(2, ringSize);
            StreamTestRecordRingCalls(stack.Device());
            stack.Sync();
            lines = stack.Lines();
        });
        lines.erase(std::remove(lines.begin(), lines.end(), "FinishRendering"), lines.end());
        EXPECT_EQ(expected, lines);
    }
}

TEST(GfxCommandStream, LargeInlinePayloadsFillTheMainQueueManyTimesOver)
{
    // Constant-buffer lists of 1.5 MiB each: five fill the 8 MiB queue, and a run of 64 of them passes
    // it again and again before the worker publishes on its own count. Once none is submitted
    // (state changes alone), once each is followed by a draw that submits.
    const int count = 98304;
    // Two lists of 98,304 entries at 8 bytes are 1,572,864 bytes per call, so 64 calls send 96 MiB
    // through the queue.
    std::vector<uint64_t> current(count), wanted(count);
    auto record = [&](GfxDevice& device, bool draws) {
        for (int i = 0; i < 64; ++i)
        {
            // The log shows the last entry of each list. Changing just that entry marks the round,
            // and also shows that the far end of each array arrived.
            current[count - 1] = uint64_t(1000 + i);
            wanted[count - 1] = uint64_t(2000 + i);
            device.SetConstantBuffers(current.data(), wanted.data(), count, i);
            if (draws)
            {
                // The index count follows the round, so each draw can be matched with the lists
                // sent before it.
                DrawBuffersRange range;
                range.indexCount = uint32_t(i + 1);
                device.DrawBuffers(nullptr, 2, nullptr, 0, &range, 1, nullptr);
            }
        }
    };
    // The two passes differ in who makes room: without draws the client itself has to hand over
    // what it has written once the queue is full, or both sides would wait.
    for (bool draws : {false, true})
    {
        SCOPED_TRACE(draws ? "each followed by a draw" : "state changes alone");
        ThreadedTestStack direct(0);
        record(direct.Device(), draws);
        std::vector<std::string> lines;
        // The stack is created inside the guarded body, because waiting for queue space is exactly
        // where this test could hang.
        StreamTestFinishesOrFails("large payloads", [&] {
            ThreadedTestStack stack(2);
            record(stack.Device(), draws);
            stack.Sync();
            lines = stack.Lines();
        });
        lines.erase(std::remove(lines.begin(), lines.end(), "FinishRendering"), lines.end());
        EXPECT_EQ(direct.Lines(), lines);
    }
}

TEST(GfxCommandStream, UploadsAboveHalfTheRingArriveInPiecesAndHalfTheRingInline)
{
    struct Case
    {
        // The sizes lie on both sides of the limit: half the queue is still sent inline, and four
        // bytes more are streamed.
        uint32_t size;
        // The id and the block take 4 + 36 = 40 bytes, and the data needs no padding after them. A
        // value of 0 means the position is not checked.
        uint32_t expectedWritePosition;  // after the upload command: id, 36-byte block, data
    };
    const uint32_t half = kGfxMainQueueSize / 2;
    const Case cases[] = {
        {half, 4 + 36 + half},          // inline: the bytes alone
        {half + 4, 4 + 36 + 4 + half + 4},  // streamed: a 32-bit length, then the pieces
        {6u << 20, 0},                  // 6 MiB: through the ring while the worker reads it
    };
    for (const Case& c : cases)
    {
        ThreadedTestStack stack(2);
        const std::vector<uint8_t> pixels = StreamTestBytes(c.size, 5);
        // The height is derived from 2,048 bytes per row: 4 MiB gives 2,048 rows and 6 MiB gives
        // 3,072. The four extra bytes of the second case are lost in the division and do not
        // change the height.
        stack.Device().UploadTexture2D(StreamTestTexture(1), 2, pixels.data(), int(c.size), 512, int(c.size / 2048), 8, 1, 0, 0);
        if (c.expectedWritePosition != 0)
            EXPECT_EQ(c.expectedWritePosition, stack.client->GetMainQueue()->GetWritePosition()) << c.size;
        // The position was read above before this sync, which adds commands of its own.
        stack.Sync();
        // Asserted before the first line is used, so a lost upload fails here and does not read
        // past an empty list.
        ASSERT_EQ(1u, stack.Lines().size());
        // The checksum is taken inside the device call: the copy was complete by then.
        EXPECT_EQ("UploadTexture2D 1 2 " + std::to_string(c.size) + " 512 " + std::to_string(c.size / 2048) + " 8 1 0 0 " +
                      std::to_string(ThreadedTestDevice::Sum(pixels.data(), pixels.size())),
                  stack.Lines()[0]);
    }
}

TEST(GfxCommandStream, CommandDataLargerThanTheWholeRingArrivesIntactInPieces)
{
    // A ring of about 4 KiB (in-place limit 2 KiB). Each call's arrays or name are several times the
    // whole ring, or each fits alone while the command's arrays together pass the ring; a viewport
    // before and after each shows that the commands around it keep their framing.
    const int constantCount = 1500;  // two arrays of 12,000 bytes
    // The count is chosen by bytes: 1,500 entries of 8 bytes are 12,000, nearly three times the
    // ring.
    std::vector<uint64_t> current(constantCount), wanted(constantCount);
    for (int i = 0; i < constantCount; ++i)
    {
        // Multiplying by an odd number modulo 2^64 gives a different value for each index, so a
        // piece that is missing, repeated or out of place cannot go unnoticed.
        current[i] = uint64_t(i) * 0x9E3779B97F4A7C15ull;
        wanted[i] = ~current[i] + uint64_t(i);
    }
    std::vector<DrawBuffersRange> ranges(700);  // 22,400 bytes
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        // Index count and first byte grow with the position, so no two ranges are equal.
        ranges[i].indexCount = uint32_t(3 + i);
        ranges[i].firstIndexByte = uint32_t(i * 6);
        ranges[i].instanceCount = uint32_t(i % 4);
    }
    std::vector<GfxTextureBinding> bindings(900);  // 14,400 bytes
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        bindings[i].textureUnit = int(i);
        bindings[i].samplerUnit = int(i % 16);
        // Texture ids rise in steps of 3, which gives each binding an id of its own while the
        // sampler units repeat after 16.
        bindings[i].texture.id = uint32_t(100000 + i * 3);
    }
    // The letters step by 7 through the alphabet and repeat after 26. None is a zero byte, so
    // c_str() passes all 9,000 characters.
    std::string name(9000, 'x');
    for (size_t i = 0; i < name.size(); ++i)
        name[i] = char('a' + (i * 7) % 26);
    // Three arrays of 1,800 bytes: each within the limit, together more than the ring.
    const int textureCount = 450;
    // At 4 bytes per entry, 450 entries are 1,800 bytes, below the in-place limit. The three
    // arrays are 5,400 bytes together, more than the 4,100 of the ring, so the first must be taken
    // out before the last fits in.
    std::vector<TextureID> textures(textureCount);
    std::vector<int32_t> dimensions(textureCount), bindPoints(textureCount);
    for (int i = 0; i < textureCount; ++i)
    {
        textures[i].id = uint32_t(7 + i * 5);
        dimensions[i] = 2 + i % 3;
        bindPoints[i] = textureCount - i;
    }

    // The expected lists stay empty, because the reference for these calls is the direct run
    // below.
    const std::vector<StreamTestCase> cases = {
        {"constant-buffer lists", [&](GfxDevice& d) { d.SetConstantBuffers(current.data(), wanted.data(), constantCount, 3); }, {}},
        {"draw ranges", [&](GfxDevice& d) { d.DrawBuffers(nullptr, 2, nullptr, 0, ranges.data(), int(ranges.size()), nullptr); }, {}},
        {"texture bindings", [&](GfxDevice& d) { d.SetTextures(1, int(bindings.size()), bindings.data()); }, {}},
        {"texture name", [&](GfxDevice& d) { d.SetTextureName(StreamTestTexture(4), name.c_str()); }, {}},
        {"compute arrays that together pass the ring",
         [&](GfxDevice& d) {
             ComputeBufferResources resources;
             resources.textureCount = textureCount;
             resources.textures = textures.data();
             resources.textureDimensions = dimensions.data();
             resources.textureBindPoints = bindPoints.data();
             d.UpdateComputeResources(resources);
         },
         {}},
    };
    for (const StreamTestCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Three rounds make the same data start at different places in the ring. The viewport
        // after the last round shows that the final command was consumed to its exact end.
        auto record = [&](GfxDevice& device) {
            for (int round = 0; round < 3; ++round)
            {
                device.SetViewport(RectInt{round, 1, 2, 3});
                c.calls(device);
            }
            device.SetViewport(RectInt{9, 9, 9, 9});
        };
        ThreadedTestStack direct(0);
        record(direct.Device());
        std::vector<std::string> lines, payloads;
        StreamTestFinishesOrFails(c.name, [&] {
            ThreadedTestStack stack(2, 4100);
            // Makes sure that the queue kept the size asked for. If it had been rounded up, the
            // payloads might fit and the test would no longer check what it is about.
            EXPECT_EQ(4100u, stack.client->GetMainQueue()->GetCapacity());
            record(stack.Device());
            stack.Sync();
            lines = stack.Lines();
            // The payloads are taken along because a log line is a summary: for the
            // constant-buffer lists it holds just the last entries, which would not reveal damage
            // in the middle.
            payloads = stack.real->payloads;
        });
        lines.erase(std::remove(lines.begin(), lines.end(), "FinishRendering"), lines.end());
        EXPECT_EQ(direct.Lines(), lines);
        EXPECT_EQ(direct.real->payloads, payloads);
    }
}

TEST(GfxCommandStream, DataByPointerIsNeitherCopiedNorTouched)
{
    ThreadedTestStack stack(2);
    std::vector<uint8_t> pixels = StreamTestBytes(1 << 20, 2);
    // A copy to compare with at the end, in case the client or the worker writes into the caller's
    // memory.
    const std::vector<uint8_t> original = pixels;
    // The second argument from the end is 1 here and 0 in the copying uploads, as is the last
    // argument of CreateBuffer below. After 4 + 36 = 40 bytes the position is already a multiple
    // of 8, so the pointer needs no padding and ends at 48.
    stack.Device().UploadTexture2D(StreamTestTexture(1), 2, pixels.data(), int(pixels.size()), 512, 512, 8, 1, 1, 0);
    // The id, the block and an 8-aligned pointer: nothing of the megabyte.
    EXPECT_EQ(4u + 36u + 8u, stack.client->GetMainQueue()->GetWritePosition());
    GfxBuffer* buffer = stack.Device().CreateBuffer(StreamTestBufferDesc(pixels.size()), pixels.data(), 1);
    stack.Sync();
    // The device must see the caller's own address. Equal content would not be enough, since a
    // copy would have that too.
    EXPECT_EQ(pixels.data(), stack.real->lastTextureData);
    EXPECT_EQ(pixels.data(), stack.real->lastBufferData);
    EXPECT_EQ(original, pixels);
    stack.Device().DeleteBuffer(buffer);
}

TEST(GfxCommandStream, WorkerChecksBufferWritesAndSurfaceCreation)
{
    ThreadedTestStack stack(2);
    GfxLogCapture capture;
    GfxDevice& device = stack.Device();
    GfxBuffer* buffer = device.CreateBuffer(StreamTestBufferDesc(20), nullptr, 0);
    // Bytes 16 to 24 go past the end of the 20-byte buffer. The client still returns memory to
    // write to, and the range is checked when the worker runs the command.
    uint8_t* target = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 16, 8));
    std::memset(target, 1, 8);
    device.EndBufferWrite(buffer, 8);

    // Changed before the surface is requested, so the worker finds it when it comes to that
    // command.
    stack.real->platformCreationSucceeds = false;
    RenderSurfaceBase* surface = device.CreateRenderColorSurface(StreamTestTexture(4), 8, 8, 1, 1, 2, 0, 0);
    // The errors and flags arise on the worker, so they can be checked only after it has caught
    // up.
    stack.Sync();
    EXPECT_TRUE(capture.Contains("Illegal offset/size in BeginBufferWrite()"));
    // Neither the begin nor the end of the refused write may reach the device.
    for (const std::string& line : stack.Lines())
        EXPECT_EQ(std::string::npos, line.find("BufferWrite")) << line;
    // The failure must show on both objects: on the surface the client handed out, which callers
    // can test, and on the real one behind it.
    EXPECT_NE(0, surface->flags & kSurfaceCreateFailed);
    EXPECT_NE(0, device.GetRealRenderSurface(surface)->flags & kSurfaceCreateFailed);
    // A surface whose creation failed is still destroyed through the client, like any other.
    device.DestroyRenderSurface(surface);
    device.DeleteBuffer(buffer);
}

TEST(GfxCommandStream, AnUnknownIdIsReportedWithTheCommandBeforeIt)
{
    ThreadedTestStack stack(2);
    GfxLogCapture capture;
    stack.Device().SetViewport(RectInt{0, 0, 1, 1});
    // The sync makes FinishRendering the last command that ran before the bad id, and this is the
    // one the message must name.
    stack.Sync();
    // The test writes into the queue directly, because no call of the client produces this id. A
    // second word follows that belongs to no command.
    ThreadedStreamBuffer& queue = *stack.client->GetMainQueue();
    *static_cast<uint32_t*>(queue.GetWriteDataPointer(4, 4)) = kGfxCmd_Unused10048;
    *static_cast<uint32_t*>(queue.GetWriteDataPointer(4, 4)) = 0xDEAD;  // lost with the framing
    // The words have to be submitted before the worker can see them, and the signal wakes it if it
    // is waiting.
    queue.WriteSubmitData();
    queue.SendWriteSignal();
    // After an unknown id the worker cannot tell where the next command starts and drops what it
    // has been given. A new command may therefore be written only once the worker has consumed the
    // stray word, or it would be dropped as well.
    ASSERT_TRUE(StreamTestWaitUntilConsumed(queue));
    stack.Device().SetViewport(RectInt{0, 0, 2, 2});
    stack.Sync();
    EXPECT_TRUE(capture.Contains("Gfx command not handled: 10048 (Last command: " + std::to_string(int(kGfxCmd_FinishRendering)) + ")")) << capture.Text();
    // 57005 is the stray word 0xDEAD in decimal. Finding it in the log would mean that the worker
    // had taken the word for a command id.
    EXPECT_FALSE(capture.Contains("57005"));
    EXPECT_EQ((std::vector<std::string>{"SetViewport 0 0 1 1", "SetViewport 0 0 2 2"}), stack.Lines());
}

TEST(GfxCommandStream, TheQuitCommandIsTheLastOneReadAndEveryEarlierCommandRan)
{
    ThreadedTestStack stack(2);
    for (int i = 0; i < 300; ++i)
        stack.Device().SetViewport(RectInt{i, 0, 1, 1});
    // The counter is shared by all tests in the process, so it is the difference that counts.
    const int destroyedBefore = TestGfxDevice::s_Destroyed;
    // There is no sync before this, so many of the 300 commands may still be waiting in the queue
    // and must run before the worker stops.
    stack.Destroy();
    EXPECT_EQ(destroyedBefore + 1, TestGfxDevice::s_Destroyed);
    std::vector<std::string> lines = stack.Lines();
    // The destruction ends the geometry jobs first, through the stream like every other command.
    ASSERT_EQ(302u, lines.size());
    EXPECT_EQ("SetViewport 299 0 1 1", lines[299]);
    EXPECT_EQ("EndAllGeometryJobs", lines[300]);
    // The worker thread was joined: the device went on the destroying thread.
    EXPECT_EQ("destroyed", lines.back());
    // The log keeps a thread for each line, so the last entry is the thread on which the device
    // was destroyed.
    EXPECT_TRUE(pthread_equal(CurrentThreadID(), stack.log.threads.back()) != 0);
}

TEST(GfxCommandStream, RenderPassesAreCheckedOnTheClientAndRunOnTheDevice)
{
    struct Case
    {
        const char* name;
        std::function<void(GfxDevice&, RenderSurfaceBase*, RenderSurfaceBase*)> calls;
        const char* error;  // null: none
    };
    // A valid setup with colour at index 0 and depth at index 1, where each subpass draws to
    // attachment 0. The cases below each spoil one field of it, and a count of 0 gives the setup
    // without subpasses.
    auto pass = [](RenderSurfaceBase* color, RenderSurfaceBase* depth, int subpassCount) {
        RenderPassSetup setup;
        setup.attachments.resize(2);
        setup.attachments[0].surface = color;
        setup.attachments[0].loadAction = 1;
        setup.attachments[0].storeAction = 3;
        setup.attachments[1].surface = depth;
        setup.depthAttachment = 1;
        setup.subpasses.resize(size_t(subpassCount));
        for (RenderPassSubpass& subpass : setup.subpasses)
            subpass.colorAttachments = {0};
        return setup;
    };
    // Each error case has one mistake, so the message can be tied to it.
    const Case cases[] = {
        {"no attachments", [](GfxDevice& d, RenderSurfaceBase*, RenderSurfaceBase*) { d.BeginRenderPass(RenderPassSetup()); }, "BeginRenderPass: No attachments specified"},
        {"no subpasses", [&](GfxDevice& d, RenderSurfaceBase* c, RenderSurfaceBase* z) { d.BeginRenderPass(pass(c, z, 0)); }, "BeginRenderPass: No subpasses specified"},
        {"depth index out of range",
         [&](GfxDevice& d, RenderSurfaceBase* c, RenderSurfaceBase* z) {
             RenderPassSetup setup = pass(c, z, 1);
             // There are two attachments, so 3 lies outside the list.
             setup.depthAttachment = 3;
             d.BeginRenderPass(setup);
         },
         "BeginRenderPass: Depth attachment index out of range"},
        {"subpass index out of range",
         [&](GfxDevice& d, RenderSurfaceBase* c, RenderSurfaceBase* z) {
             RenderPassSetup setup = pass(c, z, 1);
             setup.subpasses[0].colorAttachments = {5};
             d.BeginRenderPass(setup);
         },
         "BeginRenderPass: Subpass attachment index out of range"},
        {"colour surface as depth",
         [&](GfxDevice& d, RenderSurfaceBase* c, RenderSurfaceBase* z) {
             RenderPassSetup setup = pass(c, z, 1);
             // Attachment 0 is the colour surface: the index is in range, but the kind of surface
             // is wrong.
             setup.depthAttachment = 0;
             d.BeginRenderPass(setup);
         },
         "BeginRenderPass: Cannot use color surface as depth attachment"},
        {"next outside a pass", [](GfxDevice& d, RenderSurfaceBase*, RenderSurfaceBase*) { d.NextSubPass(); }, "NextSubPass: Not inside a renderpass"},
        {"end outside a pass", [](GfxDevice& d, RenderSurfaceBase*, RenderSurfaceBase*) { d.EndRenderPass(); }, "EndRenderPass: Not inside a renderpass"},
        {"past the last subpass",
         [&](GfxDevice& d, RenderSurfaceBase* c, RenderSurfaceBase* z) {
             d.BeginRenderPass(pass(c, z, 1));
             // The pass has one subpass, so this step is refused. The pass stays open, and the end
             // after it is still valid.
             d.NextSubPass();
             d.EndRenderPass();
         },
         "NextSubPass: Already at the last subpass"},
        {"two subpasses",
         [&](GfxDevice& d, RenderSurfaceBase* c, RenderSurfaceBase* z) {
             d.BeginRenderPass(pass(c, z, 2));
             d.NextSubPass();
             d.EndRenderPass();
         },
         nullptr},
    };
    for (const Case& c : cases)
    {
        // Filled by mode 0, which has to run first because the two other modes are compared with
        // it.
        std::vector<std::string> direct;
        for (int mode : {0, 1, 2})
        {
            ThreadedTestStack stack(mode);
            GfxDevice& device = stack.Device();
            RenderSurfaceBase* color = device.CreateRenderColorSurface(StreamTestTexture(61), 8, 8, 1, 1, 2, 0, 0);
            RenderSurfaceBase* depth = device.CreateRenderDepthSurface(StreamTestTexture(62), 8, 8, 1, 1, 2, 0, 0);
            {
                // The capture covers just the calls under test. The sync is inside the scope, so
                // messages from the worker are caught as well.
                GfxLogCapture capture;
                c.calls(device, color, depth);
                stack.Sync();
                if (c.error != nullptr)
                    EXPECT_TRUE(capture.Contains(c.error)) << c.name << ", mode " << mode << ": " << capture.Text();
                else
                    EXPECT_FALSE(capture.Contains("RenderPass")) << c.name << ", mode " << mode << ": " << capture.Text();
            }
            // The surfaces are destroyed in each mode, so these lines are part of the comparison
            // too.
            device.DestroyRenderSurface(color);
            device.DestroyRenderSurface(depth);
            stack.Sync();
            if (mode == 0)
            {
                // Two subpasses must give two lines that set targets, one for each subpass. This
                // guards against a pass that is accepted but does nothing, which would look the
                // same in all modes.
                direct = stack.Lines();
                // A pass the device runs sets its targets per subpass.
                if (c.error == nullptr)
                    EXPECT_EQ(2, int(std::count_if(direct.begin(), direct.end(), [](const std::string& line) { return line.rfind("SetRenderTargets", 0) == 0; })));
            }
            else
                EXPECT_EQ(direct, stack.Lines()) << c.name << ", mode " << mode;
        }
    }
}
