/*
 * Checks the graphics device start-up: how a threading mode is chosen, how a device is made,
 * announced and destroyed, and how resource ids and small block pools behave. Tests that need a
 * platform install the service doubles through ScopedGfxServices, set the inputs on
 * GetGfxServiceDoubles(), run the setup code and compare what the doubles and the test device
 * recorded. Device pointers, current mode, caps and boot config are process-wide. The test
 * environment puts back the first three after a test, while a test that parses a boot config
 * clears it itself.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Testing/Harness/ScopedServices.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
    typedef ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices> ScopedGfxServices;

    // The callbacks are registered as plain functions without a user pointer, so the counts have
    // to live at file scope.
    int s_DeviceInitializeCalls = 0;
    int s_CapsEvaluatedCalls = 0;
    void CountDeviceInitialize() { ++s_DeviceInitializeCalls; }
    void CountCapsEvaluated() { ++s_CapsEvaluatedCalls; }

    // Counts the two start-up callbacks while it lives.
    struct StartupCallbackCounter
    {
        StartupCallbackCounter()
        {
            // Starting from zero keeps counts of an earlier test out; two counters alive at once
            // would share these numbers.
            s_DeviceInitializeCalls = 0;
            s_CapsEvaluatedCalls = 0;
            GetGlobalCallbacks().onGfxDeviceInitialize.Register(&CountDeviceInitialize);
            GetGlobalCallbacks().onGraphicsCapsEvaluated.Register(&CountCapsEvaluated);
        }
        ~StartupCallbackCounter()
        {
            // In the destructor so that it also runs when a failed ASSERT leaves the test early;
            // otherwise later tests would still drive the counters.
            GetGlobalCallbacks().onGfxDeviceInitialize.Unregister(&CountDeviceInitialize);
            GetGlobalCallbacks().onGraphicsCapsEvaluated.Unregister(&CountCapsEvaluated);
        }
    };
}

TEST(GfxThreadingMode, ChosenFromOptionsSessionAndProcessors)
{
    struct Case
    {
        const char* bootConfig;
        std::vector<const char*> arguments;
        bool batchMode;
        int processors;
        GfxThreadingMode expected;
    };
    // With nothing forced, batch mode gives the non-threaded client whatever the processor count;
    // else one processor gives direct and two or more give threaded. A forced mode beats both, as
    // force-gfx-mt does in batch mode on one processor. Between forced modes direct wins over mt,
    // and st wins over mt. "yes" and "on" count as set, while "0" counts as not given.
    const Case cases[] = {
        {"", {}, false, 1, kGfxThreadingModeDirect},
        {"", {}, false, 2, kGfxThreadingModeThreaded},
        {"", {}, false, 8, kGfxThreadingModeThreaded},
        {"", {}, true, 8, kGfxThreadingModeNonThreadedClient},
        {"", {}, true, 1, kGfxThreadingModeNonThreadedClient},
        {"gfx-disable-mt-rendering=1\n", {}, false, 8, kGfxThreadingModeDirect},
        {"", {"-gfx-disable-mt-rendering"}, false, 8, kGfxThreadingModeDirect},
        {"force-gfx-mt=1\n", {"-force-gfx-direct"}, false, 8, kGfxThreadingModeDirect},
        {"", {"-force-gfx-mt", "-force-gfx-direct"}, true, 1, kGfxThreadingModeDirect},
        {"force-gfx-st=yes\n", {}, false, 8, kGfxThreadingModeNonThreadedClient},
        {"", {"-force-gfx-st", "-force-gfx-mt"}, false, 1, kGfxThreadingModeNonThreadedClient},
        {"force-gfx-mt=on\n", {}, true, 1, kGfxThreadingModeThreaded},
        {"force-gfx-mt=0\n", {}, false, 1, kGfxThreadingModeDirect},
    };
    ScopedGfxServices services(MakeDoubleGfxDeviceServices());
    for (const Case& c : cases)
    {
        // The table relies on Parse dropping the options of the row before: a force-gfx-st left
        // from an earlier row would win over the later force-gfx-mt=on.
        GetGlobalBootConfig().Parse(c.bootConfig, c.arguments.data(), (int)c.arguments.size());
        SetBatchmode(c.batchMode);
        GetGfxServiceDoubles().processorCount = c.processors;
        // An EXPECT lets the remaining rows run, so the inputs are printed to tell which row
        // failed.
        EXPECT_EQ(c.expected, GetGfxThreadingMode()) << "\"" << c.bootConfig << "\" batch " << c.batchMode << " processors " << c.processors;
    }
    // ResetAfterTest does not touch the boot config, so options of the last row would reach the
    // next test.
    GetGlobalBootConfig().Clear();
}

TEST(GfxThreadingMode, AdjustedForTheRenderer)
{
    // These renderers take no mode but direct: all six modes, 0 to 5, come back as 0.
    for (int renderer : {8, 11, 17})
        for (int mode = 0; mode <= 5; ++mode)
            EXPECT_EQ(kGfxThreadingModeDirect, AdjustThreadingModeForRenderer((GfxThreadingMode)mode, renderer)) << renderer << " " << mode;
    // Indexed by the mode asked for. Metal keeps five of the six; mode 4, the native jobs one,
    // comes back as 3.
    const GfxThreadingMode metal[6] = {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded,
                                       kGfxThreadingModeClientWorkerJobs, kGfxThreadingModeClientWorkerJobs, kGfxThreadingModeClientNoWorkerJobs};
    for (int mode = 0; mode <= 5; ++mode)
        EXPECT_EQ(metal[mode], AdjustThreadingModeForRenderer((GfxThreadingMode)mode, kGfxRendererMetal)) << mode;
    // Renderers with native graphics jobs keep mode 4; 22 turns the job modes into 2.
    EXPECT_EQ(kGfxThreadingModeClientWorkerNativeJobs, AdjustThreadingModeForRenderer(kGfxThreadingModeClientWorkerNativeJobs, 21));
    EXPECT_EQ(kGfxThreadingModeThreaded, AdjustThreadingModeForRenderer(kGfxThreadingModeClientNoWorkerJobs, 22));
}

TEST(GfxThreadingMode, RenderingApiGivesTheRenderer)
{
    // The API number is a selection of its own and not a renderer id: 3, for example, selects the
    // renderer whose id is 11.
    EXPECT_EQ(kGfxRendererOpenGLES20, GetRendererForRenderingAPI(2));
    EXPECT_EQ(kGfxRendererOpenGLES3x, GetRendererForRenderingAPI(3));
    EXPECT_EQ(kGfxRendererMetal, GetRendererForRenderingAPI(4));
    // Numbers without a renderer, 0 among them, give the null renderer.
    // UnknownApiGivesNoDeviceAndKeepsTheMode uses 7 for this reason.
    EXPECT_EQ(kGfxRendererNull, GetRendererForRenderingAPI(7));
    EXPECT_EQ(kGfxRendererNull, GetRendererForRenderingAPI(0));
}

TEST(GfxDeviceSetup, InitializeCreatesTheDirectDeviceAndTellsEveryone)
{
    ScopedGfxServices services(MakeDoubleGfxDeviceServices());
    GfxServiceDoubles& doubles = GetGfxServiceDoubles();
    doubles.renderingAPI = 3;
    doubles.processorCount = 8;  // asks for mode 2; the OpenGL ES renderer turns it into 0
    // Has to exist before InitializeGfxDevice, which raises both callbacks while it runs.
    StartupCallbackCounter counter;

    GfxDevice* device = InitializeGfxDevice();
    // An ASSERT, since the device is dereferenced below.
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(IsGfxDeviceCreated());
    EXPECT_EQ(device, &GetGfxDevice());
    // In direct mode one object fills both roles. With a client in front the two pointers differ,
    // as ClientModesGoThroughTheClientFactory shows.
    EXPECT_EQ(device, &GetRealGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_EQ(kGfxThreadingModeDirect, GetCurrentGfxThreadingMode());
    EXPECT_EQ(kGfxRendererOpenGLES3x, device->GetRenderer());
    // Exactly one entry: the factory was asked once, and no other renderer was tried.
    EXPECT_EQ(std::vector<int>{kGfxRendererOpenGLES3x}, doubles.createdRenderers);
    EXPECT_EQ(1, s_DeviceInitializeCalls);
    EXPECT_EQ(1, s_CapsEvaluatedCalls);
    EXPECT_EQ(1, doubles.notifyGfxInited);
    EXPECT_EQ(kGfxRendererOpenGLES3x, GetGraphicsCaps().renderer);
    // The cast holds because DoubleCreateGLESDevice makes a TestGfxDevice for this renderer. The
    // check is "at least one", leaving start-up free to set the thread more than once.
    EXPECT_GE(static_cast<TestGfxDevice*>(device)->CountCalls("SetMainThread"), 1);
    // Comparing whole vectors checks the order too: the render texture list is made before the
    // back buffer is activated. No GPU fence queue is asked for here, as the test does not set
    // hasGPUFences.
    const std::vector<GfxTextureService> expected = {GfxTextureService::CreateRenderTextureList, GfxTextureService::ActivateBackBuffer};
    EXPECT_EQ(expected, doubles.textureServices);
    int step = FindEndGraphicsJobsLateStep();
    // A step of -1 would index outside the steps array below.
    ASSERT_GE(step, 0);
    EXPECT_STREQ("PreLateUpdate", GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)));
    EXPECT_EQ(&EndGraphicsJobsLate, GetPlayerLoopCallbacks().steps[step]);
}

TEST(GfxDeviceSetup, RealDeviceThreadIsTheCreatingThread)
{
    ScopedGfxServices services(MakeDoubleGfxDeviceServices());
    GetGfxServiceDoubles().renderingAPI = 4;
    // Metal could keep a threaded or client mode, so direct is forced to have the real device made
    // on this thread.
    GetGlobalBootConfig().Parse("force-gfx-direct=1\n", nullptr, 0);
    TestGfxDevice* device = static_cast<TestGfxDevice*>(InitializeGfxDevice());
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererMetal, device->GetRenderer());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    // Start-up has already set the main thread, so only the increase from here on counts.
    int before = device->CountCalls("SetMainThread");
    bool otherThreadIsReal = true;
    // The worker claims the device for itself. There is one device thread at a time, so the claim
    // takes the role from the test's thread.
    std::thread worker([&] {
        SetRealGfxDeviceThread(CurrentThreadID());
        otherThreadIsReal = IsRealGfxDeviceThread();
    });
    // The join must come before the checks: the worker writes otherThreadIsReal and the device's
    // call list without a lock.
    worker.join();
    EXPECT_TRUE(otherThreadIsReal);
    EXPECT_FALSE(IsRealGfxDeviceThread());
    EXPECT_EQ(before + 1, device->CountCalls("SetMainThread"));
    GetGlobalBootConfig().Clear();
}

TEST(GfxDeviceSetup, UnknownApiGivesNoDeviceAndKeepsTheMode)
{
    ScopedGfxServices services(MakeDoubleGfxDeviceServices());
    GetGfxServiceDoubles().renderingAPI = 7;
    // Picks a mode other than direct, the one ResetAfterTest leaves, so that the check below can
    // tell a kept mode from an untouched one.
    GetGlobalBootConfig().Parse("force-gfx-st=1\n", nullptr, 0);
    EXPECT_EQ(nullptr, InitializeGfxDevice());
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(nullptr, GetRealGfxDevicePointer());
    EXPECT_EQ(kGfxThreadingModeNonThreadedClient, GetCurrentGfxThreadingMode());
    // The platform is told only about a device that exists.
    EXPECT_EQ(0, GetGfxServiceDoubles().notifyGfxInited);
    GetGlobalBootConfig().Clear();

    // A failed creation puts back the mode it adjusted (4 became 3 for Metal).
    ResetGfxDeviceServices();
    // The reset above took the doubles out, so there is no Metal factory behind this call and
    // creation fails.
    SetCurrentGfxThreadingMode(kGfxThreadingModeClientWorkerNativeJobs);
    EXPECT_EQ(nullptr, CreateGfxDevice(kGfxRendererMetal, 0));
    EXPECT_EQ(kGfxThreadingModeClientWorkerNativeJobs, GetCurrentGfxThreadingMode());
}

TEST(GfxDeviceSetup, ClientModesGoThroughTheClientFactory)
{
    ScopedGfxServices services(MakeDoubleGfxDeviceServices());
    GfxServiceDoubles& doubles = GetGfxServiceDoubles();
    // No client installed behind the factory: null, and the mode is put back.
    SetCurrentGfxThreadingMode(kGfxThreadingModeClientWorkerNativeJobs);
    // clientResult is still null here, so the factory is reached but returns no device.
    EXPECT_EQ(nullptr, CreateGfxDevice(kGfxRendererMetal, 0));
    // The factory sees the adjusted mode: 4 was asked for, Metal turns it into 3, and 3 is passed
    // on. After the failure the current mode is 4 again.
    EXPECT_EQ(std::vector<int>{kGfxThreadingModeClientWorkerJobs}, doubles.clientModes);
    EXPECT_EQ(kGfxThreadingModeClientWorkerNativeJobs, GetCurrentGfxThreadingMode());
    // A client mode never falls back to the Metal factory of the doubles.
    EXPECT_TRUE(doubles.createdRenderers.empty());

    // A client in front: it is the graphics device; the real device is the client's business.
    TestGfxDevice* client = VELTO_NEW(TestGfxDevice, kMemGfxDevice, kGfxRendererMetal);
    // The test does not delete the client: InitializeGfxDevice makes it the current device, and
    // ResetAfterTest calls DestroyGfxDevice.
    doubles.clientResult = client;
    doubles.renderingAPI = 4;
    // More than one processor and nothing forced asks for threaded, which Metal keeps. This
    // replaces the mode set at the top of the test.
    doubles.processorCount = 4;
    EXPECT_EQ(client, InitializeGfxDevice());
    EXPECT_EQ(kGfxThreadingModeThreaded, GetCurrentGfxThreadingMode());
    EXPECT_EQ(client, GetGfxDevicePointer());
    EXPECT_EQ(nullptr, GetRealGfxDevicePointer());
}

TEST(GfxDeviceSetup, DestroyClearsBothPointersAndTheCapsStrings)
{
    ScopedGfxServices services(MakeDoubleGfxDeviceServices());
    GetGfxServiceDoubles().renderingAPI = 2;
    ASSERT_NE(nullptr, InitializeGfxDevice());
    // The caps are process-wide and outlive the device, so this reference can still be read after
    // the destroy.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "Test GPU";
    caps.vendorString = "Test vendor";
    caps.fixedVersionString = "OpenGL ES 2.0";
    // Drops what start-up recorded, leaving only the services run by the destroy.
    GetGfxServiceDoubles().textureServices.clear();
    // The count runs on over all tests, so only the difference means anything.
    int destroyed = TestGfxDevice::s_Destroyed;

    DestroyGfxDevice();
    EXPECT_EQ(destroyed + 1, TestGfxDevice::s_Destroyed);
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(nullptr, GetGfxDevicePointer());
    EXPECT_EQ(nullptr, GetRealGfxDevicePointer());
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_TRUE(caps.vendorString.empty());
    EXPECT_TRUE(caps.fixedVersionString.empty());
    // The fence queue is torn down even though this test never set hasGPUFences.
    const std::vector<GfxTextureService> expected = {GfxTextureService::DestroyRenderTextureList, GfxTextureService::DestroyGpuFenceQueue};
    EXPECT_EQ(expected, GetGfxServiceDoubles().textureServices);
}

TEST(GfxDeviceSetup, EndGraphicsJobsLateStopsWhenTheDeviceEndsTheFrame)
{
    ScopedGfxServices services(MakeDoubleGfxDeviceServices());
    GetGfxServiceDoubles().renderingAPI = 3;
    // Has to be set before InitializeGfxDevice, which decides at that point whether to ask for the
    // fence queue.
    GetGraphicsCaps().hasGPUFences = true;
    TestGfxDevice* device = static_cast<TestGfxDevice*>(InitializeGfxDevice());
    ASSERT_NE(nullptr, device);
    GfxServiceDoubles& doubles = GetGfxServiceDoubles();
    // Counts the one entry because start-up runs other texture services as well.
    EXPECT_EQ(1, std::count(doubles.textureServices.begin(), doubles.textureServices.end(), GfxTextureService::CreateGpuFenceQueue));
    doubles.textureServices.clear();
    device->calls.clear();

    // The test device starts with frameEndedByDevice true, so this call returns before it touches
    // the device or the fences.
    EndGraphicsJobsLate();
    EXPECT_TRUE(device->calls.empty());
    EXPECT_TRUE(doubles.textureServices.empty());

    device->frameEndedByDevice = false;
    EndGraphicsJobsLate();
    // The order matters: pending geometry jobs are waited for before the dynamic VBO frame is
    // finished. The fence poll goes to another list, so its place among these calls is not
    // checked.
    const std::vector<std::string> calls = {"WaitForPendingGeometryJobs", "FinishDynamicVBOFrame"};
    EXPECT_EQ(calls, device->calls);
    EXPECT_EQ(std::vector<GfxTextureService>{GfxTextureService::PollGpuFenceQueue}, doubles.textureServices);
}

TEST(GfxDeviceSetup, ReloadGfxResourcesByFlag)
{
    ScopedGfxServices services(MakeDoubleGfxDeviceServices());
    GfxLogCapture log;
    // 7 sets the three bits 1, 2 and 4. Bit 4 alone reloads the textures, as the second half
    // shows; the other two services and the shader message come from the lower bits. No device is
    // needed.
    ReloadGfxResources(7);
    const std::vector<GfxTextureService> expected = {GfxTextureService::ReloadAllTextures, GfxTextureService::ActivateBackBuffer, GfxTextureService::RecreateRenderTextures};
    EXPECT_EQ(expected, GetGfxServiceDoubles().textureServices);
    EXPECT_TRUE(log.Contains("Cannot reload shaders on this platform"));

    GetGfxServiceDoubles().textureServices.clear();
    // A second capture, because the first one keeps its text and already holds the shader message.
    GfxLogCapture quiet;
    ReloadGfxResources(4);
    EXPECT_EQ(std::vector<GfxTextureService>{GfxTextureService::ReloadAllTextures}, GetGfxServiceDoubles().textureServices);
    EXPECT_FALSE(quiet.Contains("Cannot reload shaders"));
}

namespace
{
    // At file scope for the callback, and therefore cleared at the start of the test that uses it.
    std::vector<int> s_DeviceEvents;
    void RecordDeviceEvent(int eventType) { s_DeviceEvents.push_back(eventType); }
}

TEST(GfxDeviceSetup, DeviceCreatedNotificationRecordsTheRendererAndRaisesTheEvent)
{
    s_DeviceEvents.clear();
    GetGlobalCallbacks().onGfxDeviceEvent.Register(&RecordDeviceEvent);
    // Event 0 records the renderer. Event 2 below still raises the callback but leaves the
    // recorded id at Metal.
    NotifyGfxDeviceCreated(nullptr, kGfxRendererMetal, 0);
    EXPECT_EQ(kGfxRendererMetal, QueryRendererId());
    NotifyGfxDeviceCreated(nullptr, kGfxRendererOpenGLES20, 2);
    EXPECT_EQ(kGfxRendererMetal, QueryRendererId());
    GetGlobalCallbacks().onGfxDeviceEvent.Unregister(&RecordDeviceEvent);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<int>{0, 2}), s_DeviceEvents);
}

TEST(GfxDeviceIds, StartAtOneAndStayUniqueUnderConcurrentCreation)
{
    // Used on its own, without being installed as the current device; creating ids does not need
    // that.
    TestGfxDevice device(kGfxRendererMetal);
    // Nothing in this test program asks for ids before the first run of this test: the counters start
    // here. They are the process's (ids outlive a device), so a repeated run goes on past the last id.
    static bool s_Ran = false;
    // Zero lies below the first id of 1, so the greater-than checks hold on the first run as well
    // as on a repeat.
    static uint32_t s_LastTextureId = 0, s_LastBufferId = 0;
    const uint32_t firstTexture = device.CreateTextureID().id;
    const uint32_t firstBuffer = device.CreateComputeBufferID().id;
    if (!s_Ran)
    {
        EXPECT_EQ(1u, firstTexture);
        EXPECT_EQ(1u, firstBuffer);
    }
    EXPECT_GT(firstTexture, s_LastTextureId);
    EXPECT_GT(firstBuffer, s_LastBufferId);
    s_Ran = true;

    const int kThreads = 8;
    const int kPerThread = 2000;
    std::vector<std::vector<uint32_t>> textures(kThreads), buffers(kThreads);
    // A start gate: the threads spin until it opens, so that they create ids at the same time
    // instead of one after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i)
            {
                // Each thread appends only to its own inner vectors, and the outer ones were sized
                // beforehand, so no lock is needed here.
                textures[t].push_back(device.CreateTextureID().id);
                buffers[t].push_back(device.CreateComputeBufferID().id);
            }
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    const uint32_t firsts[2] = {firstTexture, firstBuffer};
    uint32_t* lasts[2] = {&s_LastTextureId, &s_LastBufferId};
    std::vector<std::vector<uint32_t>>* idLists[2] = {&textures, &buffers};
    for (int kind = 0; kind < 2; ++kind)
    {
        std::vector<uint32_t> all;
        for (const std::vector<uint32_t>& perThread : *idLists[kind])
            all.insert(all.end(), perThread.begin(), perThread.end());
        std::sort(all.begin(), all.end());
        // After the sort equal ids are neighbours, so one pass finds a duplicate from any two
        // threads.
        EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
        EXPECT_EQ(firsts[kind] + 1, all.front());
        // 8 threads times 2000 make 16000 ids. If the first id was 1, they must run from 2 to
        // 16001; being unique within those bounds, they also leave no gap.
        EXPECT_EQ(firsts[kind] + (uint32_t)(kThreads * kPerThread), all.back());
        *lasts[kind] = all.back();
    }
}

TEST(GfxDeviceSetup, SmallBlockPoolsLiveFromStartUpToCleanUp)
{
    // A test that ran the start-up before leaves them made: clean up first, and make them again after.
    const bool startedUp = GetGfxDeviceSmallBlockPool(0) != nullptr;
    // Also runs when no pools were made, so the clean-up has to accept that state.
    DestroyGfxDeviceSmallBlockPools();
    EXPECT_EQ(nullptr, GetGfxDeviceSmallBlockPool(0));
    CreateGfxDeviceSmallBlockPools();
    ASSERT_NE(nullptr, GetGfxDeviceSmallBlockPool(0));
    ASSERT_NE(nullptr, GetGfxDeviceSmallBlockPool(1));
    // There are two pools; an index past them gives null.
    EXPECT_EQ(nullptr, GetGfxDeviceSmallBlockPool(2));
    EXPECT_EQ(72u, GetGfxDeviceSmallBlockPool(0)->GetBlockSize());
    EXPECT_EQ(80u, GetGfxDeviceSmallBlockPool(1)->GetBlockSize());
    EXPECT_EQ(32768u, GetGfxDeviceSmallBlockPool(1)->GetBubbleSize());
    void* block = GetGfxDeviceSmallBlockPool(1)->Allocate();
    EXPECT_NE(nullptr, block);
    // The block goes back to the pool it came from before the pools are destroyed.
    GetGfxDeviceSmallBlockPool(1)->Deallocate(block);
    DestroyGfxDeviceSmallBlockPools();
    EXPECT_EQ(nullptr, GetGfxDeviceSmallBlockPool(0));
    // Leaves the pools as the test found them, for code that counts on the start-up having run.
    if (startedUp)
        CreateGfxDeviceSmallBlockPools();
}
