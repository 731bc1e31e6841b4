// The client as a whole: the device stack that puts it in front of the real device (never for
// OpenGL ES), the hand-over of the real device between the threads, CPU fences, GPU program
// creation through the worker, the worker's read-position publication, shadow-state queries that
// never wait, and the state objects and unchanged values that write nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/Tests/ThreadedTestDevice.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    typedef ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices> ClientTestServices;

    // Compares against the calling thread, so "main" here means the thread running the test body;
    // calling it from the worker would turn the answer round.
    bool ClientTestIsMainThread(ThreadId thread) { return pthread_equal(thread, CurrentThreadID()) != 0; }
}

TEST(GfxDeviceClientStack, OpenGLESNeverGetsAClientAndClientRenderersLogTheMode)
{
    // One row per boot option and renderer. A null log means no mode line is looked for, and
    // workerThread is compared only when a client was created.
    struct Case
    {
        const char* options;
        int renderer;
        bool client;
        const char* log;
        bool workerThread;
    };
    const Case cases[] = {
        {"force-gfx-mt=1\n", kGfxRendererOpenGLES3x, false, nullptr, false},
        {"force-gfx-st=1\n", kGfxRendererOpenGLES20, false, nullptr, false},
        {"force-gfx-mt=1\n", kGfxRendererMetal, true, "GfxDevice: creating device client; threaded=1", true},
        {"force-gfx-st=1\n", kGfxRendererMetal, true, "GfxDevice: creating device client; threaded=0", false},
    };
    for (const Case& c : cases)
    {
        GfxDeviceServices services = MakeDoubleGfxDeviceServices();
        services.createClientDevice = &CreateThreadedClientGfxDevice;
        ClientTestServices scoped(services);
        // The order matters: the mode is worked out from the parsed options and has to be set
        // before CreateGfxDevice, which is where client and worker are set up.
        GetGlobalBootConfig().Parse(c.options, nullptr, 0);
        SetCurrentGfxThreadingMode(GetGfxThreadingMode());
        // Has to exist before the device is created, because the mode line is logged during
        // creation.
        GfxLogCapture capture;
        GfxDevice* device = CreateGfxDevice(c.renderer, 0);
        ASSERT_NE(device, nullptr) << c.options << c.renderer;
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(device);
        EXPECT_EQ(c.client, client != nullptr) << c.options << c.renderer;
        EXPECT_EQ(c.client, capture.Contains("GfxDevice: creating device client")) << c.options << c.renderer;
        if (c.log != nullptr)
            EXPECT_TRUE(capture.Contains(c.log)) << capture.Text();
        if (client != nullptr)
        {
            // Even with threaded=0 the client has a worker object; the difference is that no
            // thread runs behind it.
            EXPECT_EQ(c.workerThread, client->GetWorker()->HasThread());
            EXPECT_EQ(GetRealGfxDevicePointer(), client->GetRealDevice());
            EXPECT_EQ(kGfxRendererMetal, client->GetRenderer());
        }
        else
            EXPECT_EQ(GetRealGfxDevicePointer(), device);
        VELTO_DELETE(device, kMemGfxDevice);
        // The real device pointer and the boot config are global, so both are emptied before the
        // next row; otherwise a row could see the deleted device or the previous options.
        SetRealGfxDevice(nullptr);
        GetGlobalBootConfig().Clear();
    }
}

TEST(GfxDeviceClient, NestedOwnershipMovesTheDeviceOnceEachWay)
{
    ThreadedTestStack stack(2);
    GfxDeviceClient& client = *stack.client;
    // The worker may still be logging start-up calls. Waiting for it first lets both lists be
    // cleared without racing it, and leaves only the calls made below.
    stack.Sync();
    stack.log.lines.clear();
    stack.log.threads.clear();

    client.AcquireThreadOwnership();
    // The second acquire only deepens the nesting. The device moved on the first one, so the log
    // below holds a single release and acquire pair for this direction.
    client.AcquireThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_FALSE(client.GetWorker()->OwnsDevice());
    client.SetViewport(RectInt{1, 1, 1, 1});  // straight to the device, on this thread
    // Ends the inner level only: two acquires need two releases, so this thread still owns the
    // device until the next one.
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    client.ReleaseThreadOwnership();
    EXPECT_FALSE(IsRealGfxDeviceThread());
    EXPECT_TRUE(client.GetWorker()->OwnsDevice());
    client.SetViewport(RectInt{2, 2, 2, 2});
    stack.Sync();

    // Read as a hand-over: the worker lets go, this thread takes the device, sets the viewport and
    // lets go, then the worker takes it back and runs the queued viewport. onMain lists the thread
    // for each of these six steps.
    const std::vector<std::string> expected = {"ReleaseThreadOwnership", "AcquireThreadOwnership", "SetViewport 1 1 1 1", "ReleaseThreadOwnership",
                                               "AcquireThreadOwnership", "SetViewport 2 2 2 2"};
    const bool onMain[] = {false, true, true, true, false, false};
    // An assertion rather than an expectation, because the loop below indexes the recorded threads
    // by the expected count.
    ASSERT_EQ(expected, stack.log.lines);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(onMain[i], ClientTestIsMainThread(stack.log.threads[i])) << expected[i];
}

TEST(GfxDeviceClient, CPUFencesCountWithTheWorkerAndRefuseFutureFences)
{
    // Zero is skipped on wrap-around: 0xFFFFFFFF + 1 would give 0, so the next fence is 1. Passing
    // 0x7FFFFFFF is an ordinary step, as the counter is unsigned.
    EXPECT_EQ(1u, NextGfxCPUFence(0xFFFFFFFFu));
    EXPECT_EQ(1u, NextGfxCPUFence(0));
    EXPECT_EQ(0x80000000u, NextGfxCPUFence(0x7FFFFFFFu));

    ThreadedTestStack stack(2);
    GfxDeviceClient& client = *stack.client;
    // Only peeks: the first insert below still receives 1.
    EXPECT_EQ(1u, client.GetNextCPUFence());
    const uint32_t first = client.InsertCPUFence();
    const uint32_t second = client.InsertCPUFence();
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, second);
    client.WaitOnCPUFence(second);
    EXPECT_EQ(2u, client.GetWorker()->GetExecutedFence());
    client.WaitOnCPUFence(first);  // long passed

    GfxLogCapture capture;
    // Only fences 1 and 2 were inserted, so waiting for 3 could never finish. The call has to log
    // and return, or the test would hang here.
    client.WaitOnCPUFence(3);
    EXPECT_TRUE(capture.Contains("CPU fence is invalid or very old!"));

    // Without threading no fences are counted, and both calls give 0, the value the threaded
    // counter skips.
    ThreadedTestStack direct(1);
    EXPECT_EQ(0u, direct.client->InsertCPUFence());
    EXPECT_EQ(0u, direct.client->GetNextCPUFence());
}

TEST(GfxDeviceClient, GpuProgramsAreCreatedOnTheWorkerThreadBehindEarlierCommands)
{
    ThreadedTestStack stack(2);
    stack.Device().SetViewport(RectInt{0, 0, 4, 4});
    int result = 0;
    // The pointer and result are checked straight after the call, with no Sync between, so the
    // call itself must wait for the worker's answer. The earlier viewport is queued to show that
    // it runs first.
    GpuProgram* program = stack.Device().CreateGpuProgram(7, nullptr, &result);
    // The pointer is only compared, never dereferenced.
    EXPECT_EQ(reinterpret_cast<GpuProgram*>(uintptr_t(0x1007)), program);
    EXPECT_EQ(1, result);
    stack.Sync();
    const std::vector<std::string> lines = stack.Lines();
    ASSERT_EQ((std::vector<std::string>{"SetViewport 0 0 4 4", "CreateGpuProgram 7"}), lines);
    EXPECT_FALSE(ClientTestIsMainThread(stack.log.threads.back()));
}

TEST(GfxDeviceClient, WorkerPublishesItsReadPositionEvery64CommandsAndWhenItRunsOut)
{
    // While the worker is busy (held inside a viewport call after `commands` scissor commands) it
    // publishes only on its 64-command count; once it has run out of commands it hands back all
    // it has read before it waits.
    for (int commands : {63, 64})
    {
        ThreadedTestStack stack(2);
        ThreadedStreamBuffer& queue = *stack.client->GetMainQueue();
        // Must be set before the viewport is submitted, or the worker could run past it and
        // publish because it had run out of commands.
        stack.real->blockFirstViewport = true;
        for (int i = 0; i < commands; ++i)
            stack.Device().SetScissorRect(RectInt{i, 0, 1, 1});
        stack.Device().SetViewport(RectInt{0, 0, 2, 2});
        stack.client->SubmitCommands(true);
        // 63: given time, nothing is published; 64: the 64 scissor commands (id and rectangle
        // each), as soon as they are read (waited for up to five seconds).
        const uint32_t expected = commands == 64 ? 64u * (4u + 16u) : 0u;
        // For 64 this polls until 64 * 20 = 1280 bytes are published. For 63 the expected 0 holds
        // from the start, so the loop ends at once and the fixed sleep below gives a wrong early
        // publication time to show.
        const int rounds = commands == 64 ? 5000 : 100;
        for (int i = 0; i < rounds && queue.GetReadPosition() != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (commands == 63)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The held viewport is not counted in either case. After 63 scissor commands it is the
        // 64th command, but it has not finished, so the position stays at 0.
        EXPECT_EQ(expected, queue.GetReadPosition()) << commands;

        // Nothing more is written after this, so the write position stands still and the read
        // position can catch up with it.
        stack.real->viewportRelease.Signal();
        for (int i = 0; i < 5000 && queue.GetReadPosition() != queue.GetWritePosition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(queue.GetWritePosition(), queue.GetReadPosition()) << commands;
    }
}

TEST(GfxDeviceClient, QueriesAnswerFromTheShadowStateWhileTheWorkerIsBlocked)
{
    ThreadedTestStack stack(2);
    stack.real->blockFirstViewport = true;
    GfxDevice& device = stack.Device();
    // This is the call the worker gets stuck in; the second viewport carries the values queried
    // below.
    device.SetViewport(RectInt{1, 1, 1, 1});
    device.SetViewport(RectInt{1, 2, 3, 4});
    device.SetScissorRect(RectInt{5, 6, 7, 8});
    device.SetSRGBWrite(true);
    device.SetWireframe(true);
    device.SetStereoActiveEye(2);
    Matrix4x4f view;
    view.SetIdentity();
    view.m_Data[12] = 9;
    device.SetViewMatrix(view);
    stack.client->SubmitCommands(true);  // the worker goes into the blocked call

    // The worker is released further down on this same thread, so a getter that waited for it
    // would never return.
    const RectInt viewport = device.GetViewport();
    const RectInt scissor = device.GetScissorRect();
    EXPECT_EQ(3, viewport.width);
    EXPECT_EQ(4, viewport.height);
    EXPECT_EQ(7, scissor.width);
    EXPECT_TRUE(device.IsScissorEnabled());
    EXPECT_TRUE(device.GetSRGBWrite());
    EXPECT_TRUE(device.GetWireframe());
    EXPECT_EQ(2, device.GetStereoActiveEye());
    EXPECT_EQ(9.0f, device.GetViewMatrix().m_Data[12]);
    // Has to come before Sync, which would otherwise wait for a worker that is still held.
    stack.real->viewportRelease.Signal();
    stack.Sync();
    EXPECT_EQ("SetViewport 1 2 3 4", stack.Lines()[1]);
}

TEST(GfxDeviceClient, SameDescriptorsAndUnchangedValuesWriteNothing)
{
    ThreadedTestStack stack(2);
    GfxDevice& device = stack.Device();
    ThreadedStreamBuffer& queue = *stack.client->GetMainQueue();
    GfxBlendState blend;
    blend.renderTargets[0].srcBlend = 3;
    const DeviceBlendState* first = device.CreateBlendState(blend);
    // Taken after the first creation, so whatever the calls below write would show as a
    // difference.
    const uint32_t afterFirst = queue.GetWritePosition();
    EXPECT_EQ(first, device.CreateBlendState(blend));
    // A new client already holds false, so this changes nothing, like setting the stereo eye to
    // its own current value.
    device.SetInvertProjectionMatrix(false);
    device.SetStereoActiveEye(device.GetStereoActiveEye());
    stack.client->SubmitCommands();
    EXPECT_EQ(afterFirst, queue.GetWritePosition());
    stack.Sync();
    EXPECT_EQ((std::vector<std::string>{"Create Blend 3"}), stack.Lines());
}

TEST(GfxDeviceClient, ReadBacksReturnTheWorkersAnswer)
{
    // Both answers are tried so that a client returning a fixed value would fail one of the
    // passes.
    for (bool answer : {true, false})
    {
        ThreadedTestStack stack(2);
        stack.real->screenshotAnswer = answer;
        uint8_t rgba[4] = {};
        EXPECT_EQ(answer, stack.Device().CaptureScreenshot(0, 0, 1, 1, rgba));
        ImageReference image;
        EXPECT_EQ(answer, stack.Device().ReadbackImage(image, 0, 0, 1, 1, 0, 0));
    }
}

TEST(GfxDeviceClient, ANewContextsBackBufferBecomesTheBackBufferRecordsRealSurface)
{
    for (int mode : {1, 2})
    {
        ThreadedTestStack stack(mode);
        GfxDevice& device = stack.Device();
        EXPECT_EQ(nullptr, device.GetRealRenderSurface(device.GetBackBufferColorSurface()));
        device.SetActiveContext(nullptr);
        EXPECT_EQ(stack.real->GetBackBufferColorSurface(), device.GetRealRenderSurface(device.GetBackBufferColorSurface())) << mode;
        EXPECT_EQ(stack.real->GetBackBufferDepthSurface(), device.GetRealRenderSurface(device.GetBackBufferDepthSurface())) << mode;
        // Guards the two comparisons above against passing merely because both sides are null.
        EXPECT_NE(nullptr, stack.real->GetBackBufferColorSurface());
    }
}

TEST(GfxDeviceClient, SynchronizeStatsBringsTheWorkersCountersOver)
{
    for (int mode : {1, 2})
    {
        ThreadedTestStack stack(mode);
        GfxDevice& device = stack.Device();
        VertexStreamSource stream;
        DrawBuffersRange range;
        range.indexCount = 3;
        for (int i = 0; i < 3; ++i)
            device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, nullptr);
        // Threaded: the first call asks the worker for a copy, the next one (after the worker ran)
        // takes it.
        device.SynchronizeStats();
        // Lets the worker carry out the copy request, so that the second call finds the counters
        // ready. Synchronizing twice must not add them up: three draws stay 3.
        stack.Sync();
        device.SynchronizeStats();
        EXPECT_EQ(3, device.GetFrameStats().drawCalls) << mode;
        EXPECT_EQ(6, device.GetFrameStats().triangles) << mode;
    }
}
