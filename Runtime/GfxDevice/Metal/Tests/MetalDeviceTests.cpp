/*
 * Drives the Metal graphics device through a test shell and checks what comes out on the other
 * side: encoder state, recorded command-buffer lines, frame summaries, read-back pixels and the
 * device's own bookkeeping. A test builds a MetalTestShell, sets state or resources on shell.gfx,
 * draws or clears, and calls Present and then WaitIdle before reading pixels. Small helpers make
 * surfaces, shader blobs, parameter streams and pipeline keys; a fixture keeps a vertex and a
 * fragment program on the stack, so tests that bind them unbind them at the end. Captured log
 * text, device events and the conversion count are file-wide globals, cleared before use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalTestShell.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Ties a replaced service table to the lifetime of a local variable. Its users copy the
    // current table, change one entry and pass the copy in, so the services they do not care about
    // stay as they were.
    typedef ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices> ScopedDeviceServices;

    // Log text gathered by CaptureDeviceConsole. It grows across calls and across tests, so a test
    // clears it before installing the hook; otherwise text from an earlier test could satisfy, or
    // spoil, a search.
    std::string g_DeviceConsole;
    // Log hook that appends the formatted message to g_DeviceConsole. vsnprintf cuts a message at
    // 511 characters plus the terminator, so text a test looks for has to lie within the first 511
    // characters of its message.
    bool CaptureDeviceConsole(int, const char* format, va_list args)
    {
        char text[512];
        vsnprintf(text, sizeof(text), format, args);
        g_DeviceConsole += text;
        return true;
    }

    // Event numbers in order of arrival. The callback is a plain function and can carry no state
    // of its own, which is why the list is global and is emptied before the callback is
    // registered.
    std::vector<int> g_DeviceEvents;
    void RecordDeviceEvent(int event) { g_DeviceEvents.push_back(event); }

    // Substring search over the lines, so a needle may be just the start of a command name. It
    // tells nothing about order or number; LineIndex and CountRecordLines serve for those. An
    // empty list gives false.
    bool HasLine(const std::vector<std::string>& lines, const std::string& needle)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(needle) != std::string::npos; });
    }

    // A colour surface made through the device's creation slots.
    RenderSurfaceBase* MakeColor(GfxDevice& device, int width, int height, int samples, int format, int flags, int dimension = 2)
    {
        // The id is made first and handed to the surface, so the colour texture can later be
        // looked up through the surface's textureID, as the surface test does with
        // FindTextureMetal.
        TextureID id = device.CreateTextureID();
        return device.CreateRenderColorSurface(id, width, height, samples, 1, dimension, format, flags);
    }
    // The depth counterpart passes a default TextureID instead of a fresh one: the tests reach a
    // depth texture through the surface itself, not through the texture table.
    RenderSurfaceBase* MakeDepth(GfxDevice& device, int width, int height, int samples, int format, int flags, int dimension = 2)
    {
        return device.CreateRenderDepthSurface(TextureID(), width, height, samples, 1, dimension, format, flags);
    }

    // Builds a setup for one colour surface and a depth surface, either of which may be null. A
    // null colour gives colorCount 0. Load and store actions keep the setup's defaults, so a test
    // that cares about them sets them on the returned copy before SetRenderTargets.
    RenderTargetSetup Targets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
    {
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.cubemapFace = -1;
        return setup;
    }
}

// ---- Creation and construction ----------------------------------------------------------------------

TEST(MetalDevice, WithoutAShellDeviceCreationFailsAndTheModeIsRestored)
{
    MetalTestShell shell(MetalShellAnswers(), false);
    MetalServices services = GetMetalServices();
    // One missing entry in the table is enough: without a function that yields the Metal device,
    // creation has to report null instead of returning a half-built device.
    services.getMetalDevice = nullptr;
    InstallMetalServices(services);
    EXPECT_EQ(nullptr, CreateGfxDeviceMetal());

    GfxDeviceServices device = GetGfxDeviceServices();
    // Replaces the answer to one query and passes the others on to MachineGfxShellAnswer, so
    // InitializeGfxDevice takes the Metal route while the rest of its questions get ordinary
    // answers.
    device.queryShell = [](GfxShellQuery query) -> int64_t { return query == GfxShellQuery::SelectedRenderingAPI ? 4 : MachineGfxShellAnswer(query); };
    ScopedDeviceServices scoped(device);
    // Fills createMetalDevice in the installed table, so it has to follow the scoped install
    // above. In the opposite order the copied table would put back whatever that entry held when
    // the copy was taken.
    InstallGfxDeviceMetalLayer();
    EXPECT_EQ(&CreateGfxDeviceMetal, GetGfxDeviceServices().createMetalDevice);
    EXPECT_EQ(nullptr, InitializeGfxDevice());
    // After the failed start the mode in force equals the configured one again. If the two
    // differed, later code would act on a threading mode for which no device exists.
    EXPECT_EQ(GetGfxThreadingMode(), GetCurrentGfxThreadingMode());
}

// Looks for leaks by counting: the number of live layer objects is taken before the shell exists
// and compared after its scope has closed. Around the same span a registered callback notes the
// device events, 0 while the shell is alive and 1 once it has gone.
TEST(MetalDevice, ConstructionSetsTheMetalRecordAndDestructionLeavesNoLayerObject)
{
    // What an earlier test committed may still be let go of on the layer's thread: count once the
    // number stays the same.
    int liveBefore = mtl::LiveObjectCount();
    // Two equal readings 5 ms apart count as settled. The loop gives up after 200 rounds, about a
    // second, and goes on with the last number read.
    for (int i = 0; i < 200; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int now = mtl::LiveObjectCount();
        if (now == liveBefore)
            break;
        liveBefore = now;
    }
    g_DeviceEvents.clear();
    // Registered before the shell is built, because event 0 is already in the list when the first
    // checks inside the scope run. A later registration would miss it.
    GetGlobalCallbacks().onGfxDeviceEvent.Register(&RecordDeviceEvent);
    {
        // The extra scope matters: the shell has to be destroyed before the callback is removed
        // and before the live objects are compared with the earlier number.
        MetalTestShell shell;
        ASSERT_NE(nullptr, shell.gfx);
        GfxDeviceMetal& gfx = *shell.gfx;
        EXPECT_EQ(kGfxRendererMetal, gfx.GetRenderer());
        EXPECT_TRUE(gfx.IsThreadable());
        EXPECT_EQ(4, gfx.GetMaxBufferedFrames());
        EXPECT_EQ(2, gfx.GetFallbackDepthFormat());
        EXPECT_EQ(0x0123456701234567ull, gfx.GetRemapKey());
        EXPECT_EQ(std::vector<int>{0}, g_DeviceEvents);
        for (int i = 0; i < metal::kMetalClassCount; ++i)
            EXPECT_NE(nullptr, metal::GetMetalClass((metal::MetalClass)i)) << metal::MetalClassName(i);
        EXPECT_STREQ("Apple A11 GPU", GetGraphicsCaps().rendererString.c_str());

        // The request for 2 does not shrink the frame limiter, whose maximum stays at 4. The test
        // that holds completions back counts on these four places.
        gfx.SetMaxBufferedFrames(2);
        EXPECT_EQ(4, gfx.GetFrameLimiter().GetMaximum());

        // Invalidating forgets what was last sent: the dirty flags are set, the sent stencil
        // reference becomes -1 and the bound buffers read as null with offset -1. None of these
        // can match a real value, so a comparison with them cannot suppress the next send.
        gfx.InvalidateState();
        EXPECT_TRUE(gfx.IsRasterStateDirty());
        EXPECT_TRUE(gfx.IsDepthStencilStateDirty());
        EXPECT_EQ(-1, gfx.GetSentStencilRef());
        for (int stage = 0; stage < 3; ++stage)
        {
            // Looks at both ends of the range: slot 0 and slot 30, the last of Metal's 31 buffer
            // argument slots, for stages 0 to 2.
            EXPECT_EQ(nullptr, gfx.GetBoundBuffer(stage, 0));
            EXPECT_EQ(-1, gfx.GetBoundBufferOffset(stage, 30));
        }
        // Two frames go through before the shell is torn down, so destruction also has to cope
        // with command buffers that were handed over and may still be completing.
        shell.Present();
        shell.Present();
    }
    // Removed after the scope has closed, since event 1 arrives while the shell is being
    // destroyed. The callback must not stay registered either, or devices of later tests would
    // keep adding to the list.
    GetGlobalCallbacks().onGfxDeviceEvent.Unregister(&RecordDeviceEvent);
    EXPECT_EQ((std::vector<int>{0, 1}), g_DeviceEvents);
    // The last command buffers complete on the layer's own thread, which lets go of their records
    // when it is done with them: give it a moment.
    for (int i = 0; i < 200 && mtl::LiveObjectCount() != liveBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(liveBefore, mtl::LiveObjectCount());
}

// ---- Frames and passes ------------------------------------------------------------------------------

TEST(MetalDevice, AColourClearReachesTheDrawableAndDepthClearsToOneMinusTheValue)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Flag 1 clears colour and flag 2 clears depth; the arguments after the colour are stencil and
    // then depth. The depth buffer runs backwards, so a clear value of 0.25 is stored as 1 - 0.25
    // = 0.75, which is what the read-back finds.
    gfx.OpenRenderPass(1 | 2, color, 0, 0.25f);
    ASSERT_TRUE(gfx.IsRenderPassOpen());
    // The reference is taken while the pass is open and keeps this frame's texture at hand. After
    // the present the device is on its next frame, which takes a drawable of its own.
    mtl::TextureRef target = ToMetal(shell.color)->texture;
    ASSERT_NE(nullptr, target);
    shell.Present();
    // The clear takes effect when the command buffer runs, not when it is recorded, so pixels may
    // be read only after the wait.
    shell.WaitIdle();
    const std::array<uint8_t, 4> pixel = target->ReadRGBA8(10, 10);
    // Expected bytes are the colour times 255, rounded to nearest: 0.25 gives 63.75 and so 64, 0.5
    // gives 127.5 and so 128, 0.75 gives 191.25 and so 191.
    EXPECT_EQ(64, pixel[0]);
    EXPECT_EQ(128, pixel[1]);
    EXPECT_EQ(191, pixel[2]);
    EXPECT_EQ(255, pixel[3]);
    EXPECT_FLOAT_EQ(0.75f, shell.depthTexture->ReadFloat(3, 3));
    EXPECT_EQ(1u, shell.presented.size());
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    shell.color->storeAction = 0;
}

TEST(MetalDevice, PresentFrameRunsItsStepsInOrderAndTakesOneDrawableAFrame)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    // Two passes in one frame, with a close between them. The second has to reuse the drawable the
    // first one took: the layer counts one drawable, while the frame summary further down counts
    // two passes.
    gfx.EnsureRenderPass();
    gfx.CloseRenderPass(true);
    gfx.EnsureRenderPass();
    EXPECT_EQ(1, shell.layer.DrawablesTaken());
    const uint32_t serial = gfx.GetFrameSerial();
    // Drops what construction and the passes above may have logged, so the comparison sees the
    // steps of this one present and nothing else.
    shell.events.clear();
    shell.Present();
    EXPECT_EQ((std::vector<std::string>{"report", "end", "start"}), shell.events);
    EXPECT_EQ(serial + 1, gfx.GetFrameSerial());
    EXPECT_NE(nullptr, gfx.GetCommandBuffer());
    EXPECT_FALSE(gfx.IsRenderPassOpen());
    EXPECT_EQ(shell.color, gfx.GetBackBufferColorSurface());
    shell.WaitIdle();
    // The serial moves on when the frame ends, so after the wait the completed serial is the one
    // read before the present, while the device already works on serial + 1.
    EXPECT_EQ(serial, gfx.GetLastCompletedFrameSerial());
    ASSERT_FALSE(shell.device->Frames().empty());
    const mtl::FrameSummary summary = shell.device->Frames().back();
    EXPECT_EQ(2, summary.passes);
    EXPECT_EQ(1, summary.presents);
}

TEST(MetalDevice, HeldCompletionBlocksTheFifthFrameEnd)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    // With completions held back, frames are committed but do not finish, so nothing gives a place
    // back to the limiter. Four presents use up its four places and leave the count at 0.
    shell.device->HoldCompletion(true);
    for (int i = 0; i < 4; ++i)
        shell.Present();
    EXPECT_EQ(0, gfx.GetFrameLimiter().GetCount());
    std::atomic<bool> done{false};
    // Runs the fifth frame end on a thread of its own, because the call blocks on the limiter and
    // would otherwise stop the test before it could release anything.
    std::thread fifth([&] {
        gfx.EndMetalFrame();
        done = true;
    });
    // Gives the thread time to reach the limiter. The flag still being false after 30 ms shows
    // that the call had not returned while four frames were outstanding.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load());
    // Four presents have advanced the serial by four, so subtracting 4 gives the serial of the
    // oldest held frame. That is the one a single release completes and the one checked after the
    // join.
    const uint32_t firstSerial = gfx.GetFrameSerial() - 4;
    shell.device->ReleaseCompletion(1);
    fifth.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(firstSerial, gfx.GetLastCompletedFrameSerial());
    // Lets the remaining three frames finish before the shell is destroyed; with the hold in place
    // WaitIdle would have nothing to end its wait.
    shell.device->HoldCompletion(false);
    shell.WaitIdle();
    // The fifth end had no command buffer: it released the limiter at once.
    EXPECT_EQ(4, gfx.GetFrameLimiter().GetCount());
}

TEST(MetalDevice, FlushFinishAndDisplaySlots)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    // Holding a reference keeps the command buffer readable after the device has let go of it, so
    // its status can be checked once Flush has submitted it.
    mtl::CommandBufferRef first = gfx.GetCommandBuffer();
    ASSERT_NE(nullptr, first);
    // Flush submits and leaves the device without a command buffer. FinishRendering, by contrast,
    // ends with a new one ready, so code that records straight after a flush has to ensure a
    // buffer first.
    gfx.Flush();
    EXPECT_EQ(nullptr, gfx.GetCommandBuffer());
    EXPECT_NE(mtl::kCommandBufferStatusNotEnqueued, first->Status());
    gfx.SubmitCommandBuffer(0);  // nothing to submit
    gfx.FinishRendering();
    EXPECT_NE(nullptr, gfx.GetCommandBuffer());
    EXPECT_EQ(0, gfx.SetActiveDisplay(3));
    EXPECT_TRUE(gfx.HandlesPresentTiming());
}

TEST(MetalDevice, ASwitchedQueueSubmitsTheOpenBufferAndInvalidatesState)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    mtl::CommandBufferRef first = gfx.GetCommandBuffer();
    // Applied once up front so that the dirty flag found set at the end is the work of the queue
    // switch and not left over from a new device.
    gfx.ApplyDepthStencilState();
    // Changing the shell's answer does nothing by itself. The device notices the other queue at
    // the next EnsureCommandBuffer, submits the buffer that belongs to the old queue and opens one
    // on the new queue. State is marked dirty because a new buffer starts without the old
    // encoder's bindings.
    shell.activeQueue = 1;
    gfx.EnsureCommandBuffer();
    EXPECT_NE(first, gfx.GetCommandBuffer());
    EXPECT_EQ(shell.queues[1], gfx.GetCommandBuffer()->Queue());
    EXPECT_NE(mtl::kCommandBufferStatusNotEnqueued, first->Status());
    EXPECT_TRUE(gfx.IsDepthStencilStateDirty());
}

TEST(MetalDevice, ComputeOutsideAPassRunsFirstAndWaitModeTwoWaitsForBoth)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    std::vector<std::string> order;
    std::mutex orderMutex;
    // Opens and closes a pass so that the main command buffer holds render work before any compute
    // work is asked for.
    gfx.EnsureRenderPass();
    gfx.CloseRenderPass(true);
    ASSERT_NE(nullptr, gfx.GetComputeEncoder());
    mtl::CommandBufferRef compute = gfx.GetComputeCommandBuffer();
    mtl::CommandBufferRef main = gfx.GetCommandBuffer();
    ASSERT_NE(nullptr, compute);
    // Enqueueing fixes a buffer's place in the queue before it is committed. The compute buffer is
    // enqueued as soon as it exists, so it runs ahead of the main buffer although its work was
    // recorded later.
    EXPECT_EQ(mtl::kCommandBufferStatusEnqueued, compute->Status());
    // Completion handlers can run on another thread than the test, hence the lock around the
    // shared list. They capture locals by reference, so both must have run before this function
    // ends.
    compute->AddCompletedHandler([&](const mtl::CommandBufferRef&) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back("compute");
    });
    main->AddCompletedHandler([&](const mtl::CommandBufferRef&) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back("main");
    });
    // Mode 2 returns once both buffers are completed, not just the main one. It also drops the
    // compute buffer, so the next compute work starts a new one.
    gfx.SubmitCommandBuffer(2);
    EXPECT_EQ(mtl::kCommandBufferStatusCompleted, compute->Status());
    EXPECT_EQ(mtl::kCommandBufferStatusCompleted, main->Status());
    EXPECT_EQ((std::vector<std::string>{"compute", "main"}), order);
    EXPECT_EQ(nullptr, gfx.GetComputeCommandBuffer());
}

TEST(MetalDevice, AutoreleasedObjectsGoWhenThePoolReturns)
{
    MetalTestShell shell;
    // Stands for code that fetches an object inside the pool and keeps it. The member holds a
    // reference of its own, so the buffer outlives the pool, while the count of autoreleased
    // objects goes back to where it was.
    struct Worker
    {
        int Run(int& value)
        {
            buffer = GetMetalPresentCommandBuffer();
            return value + 1;
        }
        mtl::CommandBufferRef buffer;
    } worker;
    int value = 41;
    const size_t before = mtl::AutoreleasedCount();
    // The argument goes through by reference and the method's result comes back to the caller: 41
    // in, 42 out.
    EXPECT_EQ(42, RunInAutoreleasePool(worker, &Worker::Run, value));
    EXPECT_EQ(before, mtl::AutoreleasedCount());
    EXPECT_NE(nullptr, worker.buffer);
}

// ---- Surfaces ---------------------------------------------------------------------------------------

TEST(MetalDevice, SurfaceTexturesFollowSamplesStorageAndFormats)
{
    MetalShellAnswers answers;
    // The device claims 1, 4 and 8 samples. That leaves 2 unsupported and makes 8 available, and
    // the surfaces below show that both requests end at 4.
    answers.sampleCounts = {1, 4, 8};
    MetalTestShell shell(answers);
    GfxDeviceMetal& gfx = *shell.gfx;

    RenderSurfaceMetal* msaa = ToMetal(MakeColor(gfx, 64, 32, 8, 0, 0));
    ASSERT_NE(nullptr, msaa->texture);
    EXPECT_EQ(4, msaa->texture->SampleCount());
    EXPECT_EQ(mtl::kTextureType2DMultisample, msaa->texture->GetTextureType());
    // This member has two uses. On a multisampled colour surface it is the single-sample texture
    // the samples resolve into; on a depth surface, further down, it is the separate stencil
    // texture.
    ASSERT_NE(nullptr, msaa->resolveOrStencil);
    EXPECT_EQ(1, msaa->resolveOrStencil->SampleCount());
    EXPECT_EQ(mtl::kTextureType2D, msaa->resolveOrStencil->GetTextureType());
    // The texture table carries both textures under one id: the multisampled one as the main
    // texture and the resolve texture as the second. Both must be the surface's own objects, not
    // copies.
    ASSERT_NE(nullptr, FindTextureMetal(msaa->textureID));
    EXPECT_EQ(msaa->texture, FindTextureMetal(msaa->textureID)->texture);
    EXPECT_EQ(msaa->resolveOrStencil, FindTextureMetal(msaa->textureID)->second);

    // A labelled main texture names its resolve texture after it.
    RenderSurfaceMetal labelled;
    // Filled in by hand to call the texture helpers directly. The surface does not come from the
    // device's creation slots, so it is released through ReleaseSurfaceTextures at the end and not
    // through DestroyRenderSurface.
    labelled.width = labelled.height = 16;
    labelled.samples = 4;
    labelled.dimension = 2;
    labelled.isColor = 1;
    const mtl::TextureDescriptor descriptor = gfx.MakeSurfaceTexture(labelled, mtl::kPixelFormatRGBA8Unorm);
    // The label has to be set before the resolve texture is made, since its name is derived from
    // the main texture's label at that moment.
    labelled.texture->SetLabel("Scene");
    EXPECT_EQ("Scene resolved", gfx.CreateResolveTexture(labelled, descriptor)->Label());

    // Two samples are not in the device's list, so the request is raised to 4. The surface's own
    // samples field is corrected along with the texture; the two must agree, as later code reads
    // the field.
    RenderSurfaceMetal* two = ToMetal(MakeColor(gfx, 16, 16, 2, 0, 0));
    EXPECT_EQ(4, two->samples);
    EXPECT_EQ(4, two->texture->SampleCount());

    // Memoryless storage exists only in tile memory during a pass, which suits samples that are
    // resolved and then dropped. The resolve texture has to outlive the pass and therefore stays
    // in private storage.
    RenderSurfaceMetal* memoryless = ToMetal(MakeColor(gfx, 16, 16, 4, 0, kSurfaceMemoryless));
    EXPECT_EQ(mtl::kStorageModeMemoryless, memoryless->texture->GetStorageMode());
    EXPECT_EQ(mtl::kStorageModePrivate, memoryless->resolveOrStencil->GetStorageMode());

    // Format 7 with flag 0x4 gives the sRGB variant of the pixel format. Format 1, just below, has
    // no texture at all, yet the surface object is still made and can be set as a target.
    RenderSurfaceMetal* srgb = ToMetal(MakeColor(gfx, 16, 16, 1, 7, 0x4));
    EXPECT_EQ(mtl::kPixelFormatRGBA8Unorm_sRGB, srgb->texture->Format());
    RenderSurfaceMetal* none = ToMetal(MakeColor(gfx, 16, 16, 1, 1, 0));
    EXPECT_EQ(nullptr, none->texture);

    // Depth format 2 is split into a Depth32Float texture and a separate Stencil8 texture, while
    // format 1 has depth alone. Asking for dimension 3 falls back to 2, so a depth surface ends up
    // as a plain 2D texture.
    RenderSurfaceMetal* depthStencil = ToMetal(MakeDepth(gfx, 16, 16, 1, 2, 0));
    EXPECT_EQ(mtl::kPixelFormatDepth32Float, depthStencil->texture->Format());
    ASSERT_NE(nullptr, depthStencil->resolveOrStencil);
    EXPECT_EQ(mtl::kPixelFormatStencil8, depthStencil->resolveOrStencil->Format());
    RenderSurfaceMetal* depthOnly = ToMetal(MakeDepth(gfx, 16, 16, 1, 1, 0));
    EXPECT_NE(nullptr, depthOnly->texture);
    EXPECT_EQ(nullptr, depthOnly->resolveOrStencil);
    RenderSurfaceMetal* volume = ToMetal(MakeDepth(gfx, 16, 16, 1, 1, 0, 3));
    EXPECT_EQ(2, volume->dimension);
    EXPECT_EQ(mtl::kTextureType2D, volume->texture->GetTextureType());

    // A surface without a texture gives format 0 and no attachment.
    gfx.SetRenderTargets(Targets(none, depthOnly));
    gfx.EnsureRenderPass();
    ASSERT_NE(nullptr, gfx.GetRenderPassDescriptor());
    EXPECT_EQ(nullptr, gfx.GetRenderPassDescriptor()->PeekColorAttachment(0));
    EXPECT_EQ(0, gfx.GetFormatSets().At(gfx.GetRenderTargetFormatId()).colorFormats[0]);
    gfx.CloseRenderPass(false);

    for (RenderSurfaceBase* surface : std::initializer_list<RenderSurfaceBase*>{msaa, two, memoryless, srgb, none, depthStencil, depthOnly, volume})
    {
        RenderSurfaceBase* doomed = surface;
        gfx.DestroyRenderSurface(doomed);
    }
    GfxDeviceMetalBase::ReleaseSurfaceTextures(labelled);
}

// ---- Targets and passes -----------------------------------------------------------------------------

TEST(MetalDevice, TheSameSurfacesWithOtherActionsDoNotReapply)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    RenderSurfaceBase* color = MakeColor(gfx, 32, 32, 1, 0, 0);
    RenderTargetSetup setup = Targets(color, nullptr);
    setup.colorLoadAction[0] = 1;
    gfx.SetRenderTargets(setup);
    // Counts target changes after the first call, so that the second call with the same surfaces
    // can be shown to add none.
    const int changes = gfx.GetFrameStats().state.renderTargetChanges;
    setup.colorLoadAction[0] = 2;
    setup.colorStoreAction[0] = 3;
    gfx.SetRenderTargets(setup);
    EXPECT_EQ(changes, gfx.GetFrameStats().state.renderTargetChanges);
    // The second call's actions 2 and 3 are not taken over: the record still holds load action 1
    // from the first call and the default store action 0. Whoever needs other actions for surfaces
    // that are already set has to change them another way, as DiscardContents does.
    EXPECT_EQ(1, gfx.GetRenderTargetsRecord().colorLoad[0]);
    EXPECT_EQ(0, gfx.GetRenderTargetsRecord().colorStore[0]);
    EXPECT_EQ(32, gfx.GetViewport().width);
    // Reaches both places where actions live: the surface gets load action 2, so its old contents
    // are not loaded again, and the current targets' record gets store action 3, so the running
    // contents are not kept.
    gfx.DiscardContents(color);
    EXPECT_EQ(2, color->loadAction);
    EXPECT_EQ(3, gfx.GetRenderTargetsRecord().colorStore[0]);
    // The back buffer is set before the surface is destroyed, so that the device does not hold a
    // destroyed surface as its current target.
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.DestroyRenderSurface(color);
}

TEST(MetalDevice, MultisampleStoresResolveOrAreDroppedAsTheActionsSay)
{
    MetalShellAnswers answers;
    answers.featureSets = {1, 4};  // no deferred store actions, no store-and-resolve
    MetalTestShell shell(answers);
    GfxDeviceMetal& gfx = *shell.gfx;
    RenderSurfaceBase* color = MakeColor(gfx, 32, 32, 4, 0, 0);
    RenderSurfaceBase* depth = MakeDepth(gfx, 32, 32, 4, 1, 0x4000);
    RenderTargetSetup setup = Targets(color, depth);
    // Store action 3 drops the samples but not the picture: for a surface with a resolve texture
    // it becomes a plain multisample resolve, which writes the single-sample result and throws the
    // four samples away.
    setup.colorStoreAction[0] = 3;
    gfx.SetRenderTargets(setup);
    gfx.EnsureRenderPass();
    const mtl::RenderPassDescriptorRef& pass = gfx.GetRenderPassDescriptor();
    ASSERT_NE(nullptr, pass);
    EXPECT_EQ(mtl::kStoreActionMultisampleResolve, pass->PeekColorAttachment(0)->storeAction);
    EXPECT_EQ(ToMetal(color)->resolveOrStencil, pass->PeekColorAttachment(0)->resolveTexture);
    ASSERT_NE(nullptr, pass->DepthAttachment());
    // The setup names no depth store action. For this 4-sample depth surface the record
    // nevertheless ends at 3 and the attachment at DontCare, so the depth samples are not written
    // back to memory.
    EXPECT_EQ(mtl::kStoreActionDontCare, pass->DepthAttachment()->storeAction);
    EXPECT_EQ(3, gfx.GetRenderTargetsRecord().depthStore);
    EXPECT_EQ(4, gfx.GetFormatSets().At(gfx.GetRenderTargetFormatId()).sampleCount);
    gfx.CloseRenderPass(false);

    // Keeping the multisample contents without store-and-resolve renders into the resolve texture.
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.SetRenderTargetsAfterResolve(color, 4);
    RenderSurfaceBase* noDepth = MakeDepth(gfx, 32, 32, 1, 0, 0);
    RenderTargetSetup keep = Targets(color, noDepth);
    gfx.SetRenderTargets(keep);
    gfx.EnsureRenderPass();
    // The pass draws straight into the single-sample texture, so no resolve target is left to
    // name. This path exists because the device here can either resolve or store, not both.
    EXPECT_EQ(ToMetal(color)->resolveOrStencil, gfx.GetRenderPassDescriptor()->PeekColorAttachment(0)->texture);
    EXPECT_EQ(nullptr, gfx.GetRenderPassDescriptor()->PeekColorAttachment(0)->resolveTexture);
    // The format set describes the texture that is really attached, hence 1 sample although the
    // surface was made with 4. Metal requires a pipeline's sample count to match its attachments,
    // and pipelines are looked up by this set.
    EXPECT_EQ(1, gfx.GetFormatSets().At(gfx.GetRenderTargetFormatId()).sampleCount);
    gfx.SetRenderTargets(shell.BackBufferSetup());
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    gfx.DestroyRenderSurface(color);
    gfx.DestroyRenderSurface(depth);
    gfx.DestroyRenderSurface(noDepth);
}

TEST(MetalDevice, DeferredStoreActionsAreDecidedWhenTheEncoderEnds)
{
    MetalTestShell shell;  // every feature set: deferred store actions
    GfxDeviceMetal& gfx = *shell.gfx;
    RenderSurfaceBase* color = MakeColor(gfx, 32, 32, 1, 0, 0);
    RenderSurfaceBase* depth = MakeDepth(gfx, 32, 32, 1, 2, 0);
    RenderTargetSetup setup = Targets(color, depth);
    // Marks depth as not needed after the pass. The decision cannot be seen in the descriptor yet,
    // since all three attachments start out as Unknown; it shows up as a DontCare line when the
    // encoder ends.
    setup.depthStoreAction = 3;
    gfx.SetRenderTargets(setup);
    gfx.EnsureRenderPass();
    // Copied, not bound as a reference, so that it still names this pass after the device has
    // moved on. Metal demands that a store action left Unknown in the descriptor be set on the
    // encoder before encoding ends.
    const mtl::RenderPassDescriptorRef pass = gfx.GetRenderPassDescriptor();
    EXPECT_EQ(mtl::kStoreActionUnknown, pass->PeekColorAttachment(0)->storeAction);
    EXPECT_EQ(mtl::kStoreActionUnknown, pass->DepthAttachment()->storeAction);
    EXPECT_EQ(mtl::kStoreActionUnknown, pass->StencilAttachment()->storeAction);
    mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    // Changing targets ends the open encoder, and that is the moment the deferred store actions
    // are written. The command buffer was fetched beforehand so that its record can be read
    // afterwards.
    gfx.SetRenderTargets(shell.BackBufferSetup());
    const std::vector<std::string> lines = buffer->Record();
    EXPECT_TRUE(HasLine(lines, "setColorStoreAction")) << JoinRecordLines(lines);
    EXPECT_TRUE(HasLine(lines, "setDepthStoreAction") && HasLine(lines, "DontCare")) << JoinRecordLines(lines);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    gfx.DestroyRenderSurface(color);
    gfx.DestroyRenderSurface(depth);
}

TEST(MetalDevice, MipmappedRandomWriteSurfacesGetTheirMipsAtClose)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    RenderSurfaceBase* color = MakeColor(gfx, 64, 64, 1, 0, 0x2 | 0x80);
    // A full chain for 64 x 64: 64, 32, 16, 8, 4, 2, 1 makes 7 levels.
    EXPECT_EQ(7, ToMetal(color)->texture->MipmapLevelCount());
    RenderSurfaceBase* noDepth = MakeDepth(gfx, 64, 64, 1, 0, 0);
    RenderTargetSetup setup = Targets(color, noDepth);
    setup.cubemapFace = 7;
    gfx.SetRenderTargets(setup);
    gfx.EnsureRenderPass();
    mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    // Closing this pass does more than end the encoder: it records the mip generation, and the
    // device goes back to the back buffer, as the active colour surface and the 750-wide viewport
    // show. Code that wants to go on drawing into the texture has to set it again.
    gfx.CloseRenderPass(false);
    EXPECT_TRUE(HasLine(buffer->Record(), "generateMipmaps")) << buffer->RecordText();
    EXPECT_EQ(shell.color, gfx.GetActiveRenderColorSurface(0));
    EXPECT_EQ(750, gfx.GetViewport().width);
    gfx.DestroyRenderSurface(color);
    gfx.DestroyRenderSurface(noDepth);
}

// ---- Fixed-function state ---------------------------------------------------------------------------

TEST(MetalDevice, DepthStencilStatesAndTheReference)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    GfxDepthState lessEqual;
    // Function 4 is less-or-equal in the engine's terms. Because depth is stored as one minus the
    // value, near and far swap, and Metal has to be given GreaterEqual for the same result.
    lessEqual.depthFunc = 4;
    gfx.SetDepthState(gfx.CreateDepthState(lessEqual));
    GfxStencilState stencil;
    // Compare 0 on the front side means that side takes no part and gets no stencil descriptor;
    // compare 3 on the back becomes Equal. Neither can be seen until a stencil attachment is
    // present.
    stencil.front.compare = 0;
    stencil.back.compare = 3;
    gfx.SetStencilState(gfx.CreateStencilState(stencil), 5);
    gfx.EnsureRenderPass();
    gfx.ApplyDepthStencilState();
    const mtl::RenderCommandEncoderRef& encoder = gfx.GetRenderEncoder();
    ASSERT_NE(nullptr, encoder->BoundDepthStencilState());
    EXPECT_EQ(mtl::kCompareFunctionGreaterEqual, encoder->BoundDepthStencilState()->DepthCompareFunction());
    EXPECT_EQ("DepthState", encoder->BoundDepthStencilState()->Label());
    EXPECT_EQ(5u, encoder->StencilReferenceValue());
    // The shell's depth has no stencil: no stencil descriptors at all.
    EXPECT_EQ(nullptr, encoder->BoundDepthStencilState()->FrontFaceStencil());

    // A new reference alone sends the same state again.
    const mtl::DepthStencilStateRef same = encoder->BoundDepthStencilState();
    // The state is described with the same contents, so the same Metal object comes back and only
    // the reference differs, 9 instead of 5. The dirty flag must still be raised, otherwise the
    // new reference would not reach the encoder.
    gfx.SetStencilState(gfx.CreateStencilState(stencil), 9);
    EXPECT_TRUE(gfx.IsDepthStencilStateDirty());
    gfx.ApplyDepthStencilState();
    EXPECT_EQ(same, encoder->BoundDepthStencilState());
    EXPECT_EQ(9u, encoder->StencilReferenceValue());

    // With a stencil attachment: front compare 0 gives no front descriptor.
    RenderSurfaceBase* depth = MakeDepth(gfx, 750, 1334, 1, 2, 0);
    // Keeps the back buffer's colour and swaps in a depth surface with stencil. Its size follows
    // the back buffer, 750 x 1334, so that the attachments agree.
    RenderTargetSetup withStencil = shell.BackBufferSetup();
    withStencil.depth = depth;
    gfx.SetRenderTargets(withStencil);
    gfx.EnsureRenderPass();
    gfx.ApplyDepthStencilState();
    const mtl::DepthStencilStateRef& both = gfx.GetRenderEncoder()->BoundDepthStencilState();
    ASSERT_NE(nullptr, both);
    EXPECT_EQ(nullptr, both->FrontFaceStencil());
    ASSERT_NE(nullptr, both->BackFaceStencil());
    EXPECT_EQ(mtl::kCompareFunctionEqual, both->BackFaceStencil()->stencilCompareFunction);

    // A pass without depth gets the reference but no depth-stencil state.
    RenderSurfaceBase* color = MakeColor(gfx, 16, 16, 1, 0, 0);
    gfx.SetRenderTargets(Targets(color, &GetDefaultBackBufferDepth()));
    gfx.EnsureRenderPass();
    gfx.ApplyDepthStencilState();
    EXPECT_EQ(nullptr, gfx.GetRenderEncoder()->BoundDepthStencilState());
    EXPECT_TRUE(HasLine(gfx.GetCommandBuffer()->Record(), "setStencilReferenceValue")) << gfx.GetCommandBuffer()->RecordText();
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.DestroyRenderSurface(depth);
    gfx.DestroyRenderSurface(color);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

TEST(MetalDevice, RasterStateCullsBiasesClampsAndFills)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    GfxRasterState raster;
    // Cull mode 2 arrives as Front because the user backface mode swaps the sides. With that mode
    // turned off further down, the forced cull mode 1 gives Front directly and takes precedence
    // over the 2 in the raster state.
    raster.cullMode = 2;
    raster.depthBias = 2;
    raster.slopeScaledDepthBias = 1.5f;
    raster.flags = 0;
    gfx.SetRasterState(gfx.CreateRasterState(raster));
    // The global bias is added to the state's own and the sum is negated, since depth runs
    // backwards: -(2 + 1) = -3 for the constant part and -(1.5 + 0.5) = -2 for the slope. Without
    // the sign change a bias would pull surfaces the opposite way.
    gfx.SetGlobalDepthBias(1.0f, 0.5f);
    gfx.SetUserBackfaceMode(true);
    gfx.SetWireframe(true);
    gfx.EnsureRenderPass();
    gfx.ApplyRasterState();
    const mtl::RenderCommandEncoderRef& encoder = gfx.GetRenderEncoder();
    EXPECT_EQ(mtl::kCullModeFront, encoder->GetCullMode());
    EXPECT_FLOAT_EQ(-3.0f, encoder->GetDepthBias()[0]);
    EXPECT_FLOAT_EQ(-2.0f, encoder->GetDepthBias()[1]);
    // Raster flags 0 select clamping instead of clipping at the depth range. The winding checked
    // below stays clockwise: the swapped backface mode acts through the cull mode alone, so the
    // two do not cancel each other out.
    EXPECT_EQ(mtl::kDepthClipModeClamp, encoder->GetDepthClipMode());
    EXPECT_EQ(mtl::kTriangleFillModeLines, encoder->GetTriangleFillMode());
    EXPECT_EQ(mtl::kWindingClockwise, encoder->GetFrontFacingWinding());
    EXPECT_FALSE(gfx.IsRasterStateDirty());
    gfx.SetUserBackfaceMode(false);
    gfx.SetForceCullMode(1);
    gfx.ApplyRasterState();
    EXPECT_EQ(mtl::kCullModeFront, encoder->GetCullMode());
}

// ---- Textures, samplers, viewport and scissor -------------------------------------------------------

namespace
{
    // Puts an 8 x 8 RGBA texture into the table under a new id without going through an upload.
    // That is enough for tests of binding and sampling parameters, which never look at its pixels.
    TextureID RegisterTexture(GfxDevice& device, const mtl::DeviceRef& metalDevice)
    {
        TextureID id = device.CreateTextureID();
        (void)RegisterTextureMetal(id, metalDevice->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 8, 8)));
        return id;
    }
}

TEST(MetalDevice, SamplerStatesAreMadeOncePerKey)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    MetalSamplerKey key;
    // The three wrap values are all different so that a mixed-up axis would show: 0 is Repeat on
    // s, 1 is ClampToEdge on t and 2 is MirrorRepeat on r. The label spells out the filter and the
    // three wraps.
    key.filter = 1;
    key.wrapU = 0;
    key.wrapV = 1;
    key.wrapW = 2;
    const mtl::SamplerStateRef bilinear = gfx.GetSamplerState(key);
    ASSERT_NE(nullptr, bilinear);
    EXPECT_EQ("Sampler_flt1_wrap012", bilinear->Label());
    EXPECT_EQ(mtl::kSamplerAddressModeRepeat, bilinear->Descriptor().sAddressMode);
    EXPECT_EQ(mtl::kSamplerAddressModeClampToEdge, bilinear->Descriptor().tAddressMode);
    EXPECT_EQ(mtl::kSamplerAddressModeMirrorRepeat, bilinear->Descriptor().rAddressMode);
    EXPECT_EQ(mtl::kSamplerMinMagFilterLinear, bilinear->Descriptor().minFilter);
    EXPECT_EQ(mtl::kSamplerMipFilterNearest, bilinear->Descriptor().mipFilter);
    EXPECT_EQ(1, bilinear->Descriptor().maxAnisotropy);
    EXPECT_EQ(bilinear, gfx.GetSamplerState(key));
    MetalSamplerKey mipped = key;
    // One differing field is enough for a new state. The cache then holds two entries, as asking
    // again with the first key returned the existing object and added nothing.
    mipped.flags = 1;
    EXPECT_NE(bilinear, gfx.GetSamplerState(mipped));
    EXPECT_EQ(2u, gfx.GetSamplerStateCount());
    MetalSamplerKey anisotropic = key;
    // An anisotropy of 32 is cut to 16, the most a Metal sampler descriptor accepts.
    anisotropic.anisotropy = 32;
    EXPECT_EQ(16, gfx.GetSamplerState(anisotropic)->Descriptor().maxAnisotropy);

    // Two textures with the same parameters share the state.
    TextureID a = RegisterTexture(gfx, shell.device), b = RegisterTexture(gfx, shell.device);
    GfxTextureSamplingParams params;
    params.filterMode = 2;
    params.hasMips = true;
    // The sampling parameters are turned into a sampler key stored with the texture: having mips
    // sets flag 1, and filter mode 2 gives linear filtering between mips. Equal parameters give
    // equal keys, and equal keys give the same sampler object.
    gfx.SetTextureParams(a, params);
    gfx.SetTextureParams(b, params);
    EXPECT_EQ(gfx.GetSamplerState(FindTextureMetal(a)->samplerKey), gfx.GetSamplerState(FindTextureMetal(b)->samplerKey));
    EXPECT_EQ(1, FindTextureMetal(a)->samplerKey.flags);
    EXPECT_EQ(mtl::kSamplerMipFilterLinear, gfx.GetSamplerState(FindTextureMetal(a)->samplerKey)->Descriptor().mipFilter);
}

TEST(MetalDevice, TexturesBindOncePerUnitFallBackForUnknownIdsAndReturnToNewPasses)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    TextureID texture = RegisterTexture(gfx, shell.device);
    // Bound before the pass: the pass opens with it.
    GfxTextureBinding binding;
    binding.textureUnit = 0;
    binding.samplerUnit = 0;
    binding.texture = texture;
    // No encoder exists yet, so the binding is only remembered. Opening the pass replays it, which
    // is why the texture is found on the encoder right after EnsureRenderPass.
    gfx.SetTextures(kShaderFragment, 1, &binding);
    gfx.EnsureRenderPass();
    mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    EXPECT_EQ(FindTextureMetal(texture)->texture, gfx.GetRenderEncoder()->FragmentTexture(0));
    const int before = CountRecordLines(buffer->Record(), "setFragmentTexture:");
    // Binding the same texture to the same unit again records no command: the number of
    // setFragmentTexture lines does not move.
    gfx.SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(before, CountRecordLines(buffer->Record(), "setFragmentTexture:"));

    // An empty id clears unit 1 and returns 0. A deleted id is a different case: it looks valid
    // but has no entry in the table, so a 4 x 4 texture with alpha 0 is bound in its place and the
    // call returns 1.
    EXPECT_EQ(0, gfx.SetTexture(2, 1, -1, TextureID()));
    EXPECT_FALSE(gfx.GetBoundTexture(2, 1).IsValid());
    TextureID deleted = RegisterTexture(gfx, shell.device);
    gfx.DeleteTexture(deleted);
    EXPECT_EQ(1, gfx.SetTexture(2, 2, -1, deleted));
    const mtl::TextureRef& fallback = gfx.GetRenderEncoder()->FragmentTexture(2);
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(4, fallback->Width());
    EXPECT_EQ(0, fallback->ReadRGBA8(1, 1)[3]);

    // A texture deleted while bound is dropped at the next pass.
    gfx.DeleteTexture(texture);
    gfx.CloseRenderPass(true);
    gfx.EnsureRenderPass();
    EXPECT_FALSE(gfx.GetBoundTexture(2, 0).IsValid());
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

TEST(MetalDevice, ViewportsAndScissorsArriveFlippedForTheBackBuffer)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    gfx.SetViewport(RectInt{10, 20, 100, 200});
    // Callers measure from the bottom edge and Metal from the top, so the device keeps 1334 - (20
    // + 200) = 1114 as the y origin. The viewport is set before the pass here and sent when the
    // pass opens.
    EXPECT_EQ(1334 - 220, gfx.GetViewport().y);
    gfx.EnsureRenderPass();
    EXPECT_EQ(1114.0, gfx.GetRenderEncoder()->GetViewport().originY);
    EXPECT_EQ(100.0, gfx.GetRenderEncoder()->GetViewport().width);

    gfx.SetScissorRect(RectInt{0, 0, 50, 60});
    EXPECT_TRUE(gfx.IsScissorEnabled());
    // The same flip for the scissor: 1334 - (0 + 60) = 1274.
    EXPECT_EQ(1334 - 60, gfx.GetRenderEncoder()->GetScissorRect().y);
    // Metal has no switch for the scissor test, so turning it off means sending a rectangle that
    // covers the whole target, 750 x 1334.
    gfx.DisableScissor();
    EXPECT_FALSE(gfx.IsScissorEnabled());
    EXPECT_EQ(750, gfx.GetRenderEncoder()->GetScissorRect().width);
    EXPECT_EQ(1334, gfx.GetRenderEncoder()->GetScissorRect().height);

    // Single-pass stereo mode 1 keeps the rectangle as given.
    gfx.SetSinglePassStereoMode(1);
    gfx.SetViewport(RectInt{10, 20, 100, 200});
    EXPECT_EQ(20, gfx.GetViewport().y);
    gfx.SetSinglePassStereoMode(0);
}

TEST(MetalDevice, DestroyingAProgramBoundInTwoStagesClearsBoth)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    GpuProgram* program = VELTO_NEW(GpuProgramDummyMetal, kMemGfxDevice);
    // The same program sits in the vertex and the fragment slot. Destroying it has to clear both;
    // if the search stopped at the first match, the other stage would keep a pointer to a
    // destroyed program.
    GpuProgram* programs[kShaderStageCount] = {program, program, nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    gfx.SetShadersThreadable(programs, parameters, nullptr);
    EXPECT_TRUE(gfx.IsRenderPassOpen());
    EXPECT_TRUE(gfx.IsShaderActive(kShaderVertex));
    EXPECT_TRUE(gfx.IsShaderActive(kShaderFragment));
    gfx.DestroyGpuProgram(program);
    EXPECT_FALSE(gfx.IsShaderActive(kShaderVertex));
    EXPECT_FALSE(gfx.IsShaderActive(kShaderFragment));
}

// ---- Buffers ----------------------------------------------------------------------------------------

TEST(MetalDevice, BuffersRelocateWhenTheGPUMayStillReadThem)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    EXPECT_EQ(2, gfx.GetDeviceBufferCount());  // the two default-channel buffers

    GfxBufferDesc dynamic;
    dynamic.size = 256;
    dynamic.target = kGfxBufferTargetVertex;
    // Usage 1 makes the buffer move on write: if the GPU may still read the current region, the
    // next write goes to another one. The index buffer further down leaves usage at its default
    // and stays where it is.
    dynamic.usage = 1;
    BufferMetal* buffer = static_cast<BufferMetal*>(gfx.CreateBuffer(dynamic, nullptr, 0));
    ASSERT_NE(nullptr, buffer);
    EXPECT_TRUE(buffer->RelocatesOnWrite());
    uint8_t* bytes = static_cast<uint8_t*>(gfx.BeginBufferWrite(buffer, 0, 16));
    ASSERT_NE(nullptr, bytes);
    bytes[0] = 7;
    // The write is closed with 0 bytes reported, yet the 7 stored through the pointer is still
    // there after the move below. Relocation carries the old contents over, so a caller may write
    // just a part of the range.
    gfx.EndBufferWrite(buffer, 0);
    // Keeps the first Metal buffer alive, so that its address cannot be reused and the later
    // comparison really tells two buffers apart.
    const mtl::BufferRef first = buffer->GetRegion().buffer;
    // The region was stamped with this frame, which the GPU has not passed: the next write moves.
    uint8_t* again = static_cast<uint8_t*>(gfx.BeginBufferWrite(buffer, 0, 16));
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(buffer->WasRelocated());
    EXPECT_NE(first, buffer->GetRegion().buffer);
    EXPECT_EQ(7, again[0]);
    gfx.EndBufferWrite(buffer, 16);
    // Bytes 250 to 265 would run past the 256-byte buffer, so the request is refused with null.
    // Callers have to check the pointer before writing.
    EXPECT_EQ(nullptr, gfx.BeginBufferWrite(buffer, 250, 16));

    GfxBufferDesc fixed;
    // Metal cannot make a buffer of zero length. The request is reported in the log and the buffer
    // is made with 1 byte, so the caller still gets a usable object.
    fixed.size = 0;
    fixed.target = kGfxBufferTargetIndex;
    g_DeviceConsole.clear();
    SetLogPrintHook(&CaptureDeviceConsole);
    BufferMetal* still = static_cast<BufferMetal*>(gfx.CreateBuffer(fixed, nullptr, 0));
    SetLogPrintHook(nullptr);
    EXPECT_NE(std::string::npos, g_DeviceConsole.find("Metal: buffer with 0 size was requested\n"));
    EXPECT_EQ(1u, still->GetBufferSize());
    EXPECT_FALSE(still->RelocatesOnWrite());
    gfx.DeleteBuffer(buffer);
    gfx.DeleteBuffer(still);
    EXPECT_EQ(2, gfx.GetDeviceBufferCount());
}

// Every buffer write counts one upload of its bytes for each of the buffer's kinds; the dynamic vertex
// buffer's chunks count as dynamic vertex data.
TEST(MetalDevice, BufferWritesCountAsUploadsOfTheirKinds)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    // Copied by value, so that the uploads below do not move the starting point they are measured
    // against.
    const GfxDeviceStats before = gfx.GetFrameStats();

    GfxBufferDesc both;
    both.size = 64;
    both.target = kGfxBufferTargetVertex | kGfxBufferTargetIndex;
    const uint8_t data[64] = {};
    GfxBuffer* vertexAndIndex = gfx.CreateBuffer(both, data, 0);  // 64 bytes, counted twice
    GfxBufferDesc vertexOnly = both;
    vertexOnly.target = kGfxBufferTargetVertex;
    vertexOnly.usage = 1;
    GfxBuffer* vertices = gfx.CreateBuffer(vertexOnly, nullptr, 0);  // no data: no upload
    gfx.UpdateBuffer(vertices, data, 0);                               // the whole 64 bytes
    ASSERT_NE(nullptr, gfx.BeginBufferWrite(vertices, 0, 16));
    gfx.EndBufferWrite(vertices, 12);                                  // the 12 bytes written
    const GfxDeviceStats& after = gfx.GetFrameStats();
    // Three vertex uploads: creation with 64 bytes, the update with 64 and the mapped write with
    // 12, together 140 bytes. The index side sees just the creation of the shared buffer, and
    // creating a buffer without data adds nothing to either.
    EXPECT_EQ(3, after.vertexUploads - before.vertexUploads);
    EXPECT_EQ(64 + 64 + 12, after.vertexUploadBytes - before.vertexUploadBytes);
    EXPECT_EQ(1, after.indexUploads - before.indexUploads);
    EXPECT_EQ(64, after.indexUploadBytes - before.indexUploadBytes);

    DynamicVBO& vbo = *gfx.GetDynamicVBO();
    vbo.ResetFrame(DynamicVBO::GetRenderThreadFrame());
    const int dynamicBefore = gfx.GetFrameStats().dynamicVertexUploads;
    const int64_t dynamicBytesBefore = gfx.GetFrameStats().dynamicVertexUploadBytes;
    DynamicVBOChunkHandle handle;
    // GetChunk already counts the upload, from the vertex count that was asked for, and does not
    // wait for ReleaseChunk. The index bytes do not appear in this counter.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 6, kPrimitiveTriangles, &handle));  // 3 x 12 vertex bytes, 6 indices
    EXPECT_EQ(1, gfx.GetFrameStats().dynamicVertexUploads - dynamicBefore);
    EXPECT_EQ(36, gfx.GetFrameStats().dynamicVertexUploadBytes - dynamicBytesBefore);
    vbo.ReleaseChunk(handle, 3, 6);

    gfx.DeleteBuffer(vertexAndIndex);
    gfx.DeleteBuffer(vertices);
}

TEST(MetalDevice, ComputeBuffersKeepTheirCounterInFrontAndWaitForTheirWriter)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    GfxBufferDesc desc;
    desc.size = 16;
    // With the extra target bit 0x10 the buffer gets a 4-byte counter placed ahead of its data.
    // Offsets passed to the compute-buffer calls still start at the data, so callers do not add
    // the 4 bytes themselves.
    desc.target = kGfxBufferTargetStructured | 0x10;
    desc.computeBufferID = gfx.CreateComputeBufferID();
    BufferMetal* source = static_cast<BufferMetal*>(gfx.CreateBuffer(desc, nullptr, 0));
    EXPECT_EQ(source, gfx.FindComputeBuffer(desc.computeBufferID));
    EXPECT_EQ(4u, source->CounterSize());
    const uint8_t data[4] = {1, 2, 3, 4};
    gfx.SetComputeBufferData(source, data, 4, 0);
    uint8_t read[4] = {};
    gfx.GetComputeBufferData(source, read, 4, 0);
    EXPECT_EQ(0, std::memcmp(data, read, 4));
    // Bytes 14 to 17 do not fit into 16. The offset and the size have to be checked together, as
    // each of them alone would pass.
    gfx.SetComputeBufferData(source, data, 4, 14);  // past the end: refused
    gfx.SetComputeBufferCounterValue(source, 0xA1B2C3D4u);

    GfxBufferDesc other = desc;
    other.computeBufferID = gfx.CreateComputeBufferID();
    BufferMetal* destination = static_cast<BufferMetal*>(gfx.CreateBuffer(other, nullptr, 0));
    // Copies the counter into the destination's data at byte 4. The copy is GPU work in the open
    // command buffer, so the destination remembers that buffer as its last writer; the bytes are
    // not there yet when the call returns.
    gfx.CopyComputeBufferCount(source, destination, 4);
    mtl::CommandBufferRef writer = gfx.GetCommandBuffer();
    EXPECT_EQ(writer, destination->lastGpuWriter);
    // Reading what an uncommitted command buffer writes commits it and waits.
    uint8_t copied[8] = {};
    gfx.GetComputeBufferData(destination, copied, 8, 0);
    EXPECT_EQ(mtl::kCommandBufferStatusCompleted, writer->Status());
    uint32_t counter = 0;
    std::memcpy(&counter, copied + 4, 4);
    EXPECT_EQ(0xA1B2C3D4u, counter);
    // Byte 0 is still zero: the counter went to bytes 4 to 7 and left the four in front of it
    // alone.
    EXPECT_EQ(0, copied[0]);
    gfx.DeleteBuffer(source);
    gfx.DeleteBuffer(destination);
    EXPECT_EQ(nullptr, gfx.FindComputeBuffer(desc.computeBufferID));
}

// ---- Texture upload ---------------------------------------------------------------------------------

#include "Runtime/Graphics/Format/TextureFormat.h"

namespace
{
    // Number of calls to the conversion function below. The upload test uses it to show which
    // uploads had to be converted.
    int g_Conversions = 0;
    // RGB24 (and anything else 3 bytes a pixel) to RGBA with alpha 255; other sources are copied.
    void ConvertDouble(uint32_t sourceFormat, const uint8_t* source, uint32_t, uint8_t* destination, uint32_t rowBytes, int32_t width, int32_t height, int32_t)
    {
        ++g_Conversions;
        // Format 3 is RGB24. The rows of its source are taken as tightly packed, width * 3 bytes
        // apart, while the destination advances by the rowBytes passed in, which may be wider than
        // the image.
        const bool rgb = GetTextureFormatFromGraphicsFormat(sourceFormat) == 3;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                uint8_t* out = destination + (size_t)y * rowBytes + (size_t)x * 4;
                if (rgb)
                {
                    const uint8_t* in = source + ((size_t)y * width + x) * 3;
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                    out[3] = 255;
                }
                else
                {
                    // Sources of other formats are not read here. Their pixels become 9, 9, 9 with
                    // alpha 255, which is enough for a test that checks only the resulting pixel
                    // format.
                    out[0] = out[1] = out[2] = 9;
                    out[3] = 255;
                }
            }
        }
    }
}

TEST(MetalDevice, UploadsKeepTheLevelsTheFormatAllows)
{
    struct Case
    {
        int format, dimension, size, mips, expected;
    };
    // Columns: format, dimension, size, mips offered, mips kept. Format 45 at 256 offers 9 levels
    // and keeps 7, ending at 256 >> 6 = 4. Format 32 at 1024 keeps 8 in 2D, ending at 8, and 7
    // with dimension 4, ending at 16. The uncompressed format 4 keeps all nine, down to 1 x 1.
    const Case cases[] = {{45, 2, 256, 9, 7}, {32, 2, 1024, 11, 8}, {32, 4, 1024, 11, 7}, {4, 2, 256, 9, 9}, {4, 2, 4, 1, 1}, {30, 2, 16, 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MetalUploadLevelCount(c.format, c.dimension, c.size, c.size, 1, c.mips)) << c.format << " " << c.dimension;
}

TEST(MetalDevice, TextureUploadsConvertCheckTheirSizesAndKeepTheSamplerKey)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    GfxDeviceServices services = GetGfxDeviceServices();
    // Routes image conversion through the counting function above. The rest of the table stays as
    // installed, and the scoped object has to be in place before the first upload.
    services.convertImages = &ConvertDouble;
    ScopedDeviceServices scoped(services);
    g_Conversions = 0;

    // RGBA32, 4 x 4 with its 2 x 2 and 1 x 1 levels.
    std::vector<uint8_t> rgba(64 + 16 + 4, 0);
    // Marks the red byte of the 16 pixels in level 0, bytes 0 to 63. Byte 64 is the first of the 2
    // x 2 level and gets 100, so reading both levels shows that each one was taken from its own
    // offset.
    for (size_t i = 0; i < 64; i += 4)
        rgba[i] = 200;
    rgba[64] = 100;
    TextureID id = gfx.CreateTextureID();
    gfx.UploadTexture2D(id, 2, rgba.data(), (int)rgba.size(), 4, 4, (int)GetGraphicsFormat(4, false), 3, 0, 0);
    ASSERT_NE(nullptr, FindTextureMetal(id));
    mtl::TextureRef texture = FindTextureMetal(id)->texture;
    EXPECT_EQ(mtl::kPixelFormatRGBA8Unorm, texture->Format());
    EXPECT_EQ(3, texture->MipmapLevelCount());
    EXPECT_EQ(200, texture->ReadRGBA8(3, 3)[0]);
    EXPECT_EQ(100, texture->ReadRGBA8(0, 0, 1)[0]);

    // A re-upload keeps the sampler key and drops the second texture.
    GfxTextureSamplingParams params;
    params.filterMode = 2;
    gfx.SetTextureParams(id, params);
    // Gives the id a second texture on purpose, to show that the next upload removes it. A
    // leftover one would belong to contents that no longer exist.
    SetSecondTextureMetal(id, texture);
    gfx.UploadTexture2D(id, 2, rgba.data(), (int)rgba.size(), 4, 4, (int)GetGraphicsFormat(4, false), 3, 0, 0);
    EXPECT_EQ(2, FindTextureMetal(id)->samplerKey.filter);
    EXPECT_EQ(nullptr, FindTextureMetal(id)->second);
    // The upload makes a new texture instead of overwriting the old one. The local reference keeps
    // the old object alive, so the two addresses are comparable.
    EXPECT_NE(texture, FindTextureMetal(id)->texture);

    // RGB24 becomes RGBA8 (sRGB when asked) with alpha 255.
    std::vector<uint8_t> rgb(4 * 4 * 3, 50);
    TextureID srgb = gfx.CreateTextureID();
    gfx.UploadTexture2D(srgb, 2, rgb.data(), (int)rgb.size(), 4, 4, (int)GetGraphicsFormat(3, true), 1, 0, 0);
    ASSERT_NE(nullptr, FindTextureMetal(srgb));
    EXPECT_EQ(mtl::kPixelFormatRGBA8Unorm_sRGB, FindTextureMetal(srgb)->texture->Format());
    EXPECT_EQ(255, FindTextureMetal(srgb)->texture->ReadRGBA8(2, 2)[3]);
    EXPECT_EQ(50, FindTextureMetal(srgb)->texture->ReadRGBA8(2, 2)[0]);
    // One conversion so far: the RGB24 upload. The two RGBA uploads before it went to the texture
    // without passing through the conversion function.
    EXPECT_EQ(1, g_Conversions);

    // Too little data for the size and levels: nothing is read or made.
    TextureID small = gfx.CreateTextureID();
    // Three levels need 64 + 16 + 4 = 84 bytes, and 70 are announced. The check covers the whole
    // chain, so the id stays without a texture even though level 0 alone would fit.
    gfx.UploadTexture2D(small, 2, rgba.data(), 70, 4, 4, (int)GetGraphicsFormat(4, false), 3, 0, 0);
    EXPECT_EQ(nullptr, FindTextureMetal(small));

    // Cube faces follow each other at the face size.
    std::vector<uint8_t> faces(6 * 16);
    // A 2 x 2 face takes 16 bytes, and each face is filled with ten times its number. Reading 30
    // from slice 3 therefore proves both the face size and the order.
    for (int face = 0; face < 6; ++face)
        std::fill(faces.begin() + face * 16, faces.begin() + face * 16 + 16, (uint8_t)(face * 10));
    TextureID cube = gfx.CreateTextureID();
    gfx.UploadTextureCube(cube, faces.data(), (int)faces.size(), 16, 2, (int)GetGraphicsFormat(4, false), 1, 0);
    ASSERT_NE(nullptr, FindTextureMetal(cube));
    EXPECT_EQ(30, FindTextureMetal(cube)->texture->ReadRGBA8(1, 1, 0, 3)[0]);

    // DXT5 the device cannot sample is decompressed, with the warning.
    g_DeviceConsole.clear();
    SetLogPrintHook(&CaptureDeviceConsole);
    // 16 bytes are one DXT5 block, which covers the 4 x 4 image exactly.
    std::vector<uint8_t> dxt(16, 0);
    TextureID compressed = gfx.CreateTextureID();
    gfx.UploadTexture2D(compressed, 2, dxt.data(), (int)dxt.size(), 4, 4, (int)GetGraphicsFormat(12, false), 1, 0, 0);
    SetLogPrintHook(nullptr);
    EXPECT_NE(std::string::npos, g_DeviceConsole.find("WARNING: DXT texture format is not supported, decompressing texture\n")) << g_DeviceConsole;
    ASSERT_NE(nullptr, FindTextureMetal(compressed));
    EXPECT_EQ(mtl::kPixelFormatRGBA8Unorm, FindTextureMetal(compressed)->texture->Format());

    // A partial update inside mip 0 writes; outside it is refused.
    const uint8_t pixel[4] = {1, 2, 3, 4};
    gfx.UploadTextureSubData2D(id, pixel, 4, 0, 1, 1, 1, 1, (int)GetGraphicsFormat(4, false));
    EXPECT_EQ(1, FindTextureMetal(id)->texture->ReadRGBA8(1, 1)[0]);
    // Column 4 lies just outside a texture 4 pixels wide. The device has to refuse this before it
    // reaches the Metal texture, since the layer would otherwise note a validation failure, and
    // the list checked below is empty.
    gfx.UploadTextureSubData2D(id, pixel, 4, 0, 4, 0, 1, 1, (int)GetGraphicsFormat(4, false));
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    for (TextureID each : {id, srgb, cube, compressed})
        gfx.DeleteTexture(each);
}

// ---- Programs ---------------------------------------------------------------------------------------

#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"

namespace
{
    // Smallest sources that still have an entry point. The names xlatMtlMain and fragMain have to
    // match the entry names that the blobs and CreateFromSource calls pass along, as the function
    // is looked up by name.
    const char* const kVertexSource = "vertex float4 xlatMtlMain(uint vid [[vertex_id]]) { return float4(0.0); }\n";
    const char* const kFragmentSource = "fragment half4 fragMain() { return half4(1.0); }\n";

    // A blob with the magic: header words (9 of them from version 2 on), the entry name, the source.
    std::vector<uint8_t> MakeBlob(uint32_t version, const std::string& name, const std::string& source, uint32_t bufferBase = 7)
    {
        // The ninth word, the tessellation buffer base, exists from version 2 on. Words that are
        // not set below stay zero, including word 6, which the tessellation test overwrites.
        const uint32_t headerWords = version >= 2 ? 9 : 8;
        std::vector<uint32_t> header(headerWords, 0);
        header[0] = 0xF00DCAFEu;
        header[1] = headerWords * 4;
        header[2] = version;
        // Byte offset of the source: header, name and the name's terminator. For version 2 and
        // "fragMain" that is 36 + 8 + 1 = 45. Word 1 holds the offset of the name, directly after
        // the header.
        header[3] = (uint32_t)(headerWords * 4 + name.size() + 1);
        if (version >= 2)
            header[8] = bufferBase;
        std::vector<uint8_t> blob(header.size() * 4);
        std::memcpy(blob.data(), header.data(), blob.size());
        blob.insert(blob.end(), name.begin(), name.end());
        // The name ends with a zero byte. The source has no terminator and runs to the end of the
        // blob, so its length follows from the blob's size.
        blob.push_back(0);
        blob.insert(blob.end(), source.begin(), source.end());
        return blob;
    }
}

TEST(MetalDevice, ProgramBlobsAreReadWithOrWithoutTheirHeader)
{
    MetalTestShell shell;
    GpuProgramCreationParams params;
    std::vector<uint8_t> blob = MakeBlob(2, "xlatMtlMain", kVertexSource);
    // Type 23 makes a vertex program, stage 1, and type 24 a fragment program, stage 2. The result
    // belongs to the caller and is deleted with the same memory label under which the tests free
    // their other programs.
    GpuProgramMetal* program = static_cast<GpuProgramMetal*>(CreateMetalGpuProgram(23, blob.data(), blob.size(), params));
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(1, program->m_StageWord);
    EXPECT_EQ(2, program->m_KindWord);
    EXPECT_EQ(7u, program->tessellationBufferBase);
    EXPECT_EQ("xlatMtlMain", program->GetEntryName());
    VELTO_DELETE(program, kMemGfxDevice);

    // Version 1 never reads word 8: its bytes are the entry name here.
    std::vector<uint8_t> old = MakeBlob(1, "fragMain", kFragmentSource);
    program = static_cast<GpuProgramMetal*>(CreateMetalGpuProgram(24, old.data(), old.size(), params));
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(0u, program->tessellationBufferBase);
    EXPECT_EQ(2, program->GetStage());
    VELTO_DELETE(program, kMemGfxDevice);

    // Without the magic: word 0 is the source offset, the name starts at byte 4.
    std::vector<uint8_t> bare(4);
    const std::string name = "fragMain";
    // 4 bytes for the offset word, 8 for the name and 1 for its terminator put the source at byte
    // 13. Such a blob carries no version, so magic and formatVersion read as 0.
    const uint32_t offset = (uint32_t)(4 + name.size() + 1);
    std::memcpy(bare.data(), &offset, 4);
    bare.insert(bare.end(), name.begin(), name.end());
    bare.push_back(0);
    bare.insert(bare.end(), kFragmentSource, kFragmentSource + std::strlen(kFragmentSource));
    program = static_cast<GpuProgramMetal*>(CreateMetalGpuProgram(24, bare.data(), bare.size(), params));
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(0u, program->magic);
    EXPECT_EQ(0u, program->formatVersion);
    EXPECT_EQ(std::string(kFragmentSource), program->GetSource());
    VELTO_DELETE(program, kMemGfxDevice);

    // Malformed: too short, a source past the end, a name without its end. No source, stage -1.
    std::vector<uint8_t> unterminated = MakeBlob(2, "fragMain", "");
    // With an empty source the last byte of the blob is the name's terminator. Removing it leaves
    // a name that runs to the end of the data, which a reader without a bound would follow into
    // foreign memory.
    unterminated.resize(unterminated.size() - 1);
    std::vector<uint8_t> pastEnd = blob;
    const uint32_t far = 100000;
    // Byte 12 is header word 3, the source offset. 100000 points far past this small blob.
    std::memcpy(pastEnd.data() + 12, &far, 4);
    // Malformed data still yields a program object, so callers get something to delete. It has
    // stage -1, no source and no compile attempt, which shows that nothing was handed to the
    // compiler.
    for (const std::vector<uint8_t>* bad : {&unterminated, &pastEnd})
    {
        program = static_cast<GpuProgramMetal*>(CreateMetalGpuProgram(24, bad->data(), bad->size(), params));
        EXPECT_EQ(-1, program->m_StageWord);
        EXPECT_TRUE(program->GetSource().empty());
        EXPECT_EQ(0, program->GetCompileCount());
        VELTO_DELETE(program, kMemGfxDevice);
    }
    // Two bytes do not even hold the first word, so the length has to be checked before anything
    // is read.
    const uint8_t tiny[2] = {1, 2};
    program = static_cast<GpuProgramMetal*>(CreateMetalGpuProgram(24, tiny, sizeof(tiny), params));
    EXPECT_EQ(-1, program->m_StageWord);
    VELTO_DELETE(program, kMemGfxDevice);
}

TEST(MetalDevice, FunctionsCompileOncePerRemapKeyAndFailuresAreLoggedEachTime)
{
    MetalTestShell shell;
    GpuProgramMetal program;
    // Creation compiles at once under the no-remap key. Asking for that key afterwards is answered
    // from the cache and leaves the compile count at 1; another key needs a variant of its own and
    // raises it to 2.
    ASSERT_TRUE(program.CreateFromSource(2, kFragmentSource, std::strlen(kFragmentSource), "fragMain"));
    EXPECT_EQ(1, program.GetCompileCount());
    EXPECT_NE(nullptr, program.GetFunction(kMetalNoRemapKey));
    EXPECT_EQ(1, program.GetCompileCount());
    const uint64_t identity = 0x7654321076543210ull;
    EXPECT_NE(nullptr, program.GetFunction(identity));
    EXPECT_EQ(2, program.GetCompileCount());
    EXPECT_EQ(2u, program.GetCachedFunctionCount());

    g_DeviceConsole.clear();
    SetLogPrintHook(&CaptureDeviceConsole);
    GpuProgramMetal missing;
    EXPECT_FALSE(missing.CreateFromSource(2, kFragmentSource, std::strlen(kFragmentSource), "nowhere"));
    // A failed compile is not remembered: the second request tries again, so the count reaches 2
    // while the cache stays empty. Asking for a missing function in every draw would therefore
    // compile and log each time.
    EXPECT_EQ(nullptr, missing.GetFunction(kMetalNoRemapKey));
    GpuProgramMetal broken;
    // The closing brace is missing, so this source fails to compile as a whole, unlike the one
    // above, which compiles but has no function of the wanted name.
    const char* unbalanced = "fragment half4 f() { return half4(1.0);\n";
    EXPECT_FALSE(broken.CreateFromSource(2, unbalanced, std::strlen(unbalanced), "f"));
    SetLogPrintHook(nullptr);
    EXPECT_EQ(2, missing.GetCompileCount());
    EXPECT_EQ(0u, missing.GetCachedFunctionCount());
    EXPECT_NE(std::string::npos, g_DeviceConsole.find("Metal: Failed to get shader entry point 'nowhere'\n")) << g_DeviceConsole;
    EXPECT_NE(std::string::npos, g_DeviceConsole.find("return half4(1.0);")) << g_DeviceConsole;

    GpuProgramCreationParams params;
    std::vector<uint8_t> blob = MakeBlob(2, "nowhere", kFragmentSource);
    // The blob itself is well formed, so a program comes back; it merely reports that it is not
    // supported. Callers have to ask IsSupported and cannot go by a null pointer.
    GpuProgram* unsupported = CreateMetalGpuProgram(24, blob.data(), blob.size(), params);
    EXPECT_FALSE(unsupported->IsSupported());
    VELTO_DELETE(unsupported, kMemGfxDevice);
}

// ---- Render pipeline states -------------------------------------------------------------------------

namespace
{
    // A vertex and a fragment program plus a way to build pipeline keys from them. The programs
    // are plain members, so whoever binds them has to unbind them before the fixture goes. It is
    // declared after the shell and therefore destroyed first, while the device is still alive.
    struct PipelineFixture
    {
        explicit PipelineFixture(MetalTestShell& shell) : gfx(*shell.gfx)
        {
            // Uses EXPECT because the fatal ASSERT macros contain a return statement and cannot be
            // used in a constructor. A failed compile is reported, and the test goes on with an
            // unusable program.
            EXPECT_TRUE(vertex.CreateFromSource(1, kVertexSource, std::strlen(kVertexSource), "xlatMtlMain"));
            EXPECT_TRUE(fragment.CreateFromSource(2, kFragmentSource, std::strlen(kFragmentSource), "fragMain"));
            vertex.label = "Sample";
        }
        // Describes one colour target plus a Depth32Float depth target and registers the
        // combination with the device. The key stores the id of that format set and not the
        // formats, so equal descriptions have to lead to equal ids for pipelines to be shared.
        metal::PipeKey Key(uint32_t colorFormat, int samples, const GfxBlendState& blend)
        {
            metal::FormatSignature set;
            // Clears every byte, padding and the unused colour slots included, so that two
            // signatures built separately do not differ in bytes nobody set.
            std::memset(&set, 0, sizeof(set));
            set.colorFormats[0] = (uint16_t)colorFormat;
            set.depthFormat = mtl::kPixelFormatDepth32Float;
            set.sampleCount = (uint8_t)samples;
            set.colorCount = 1;
            metal::PipeKey key = metal::MakeEmptyPipeKey();
            key.vertexProgram = &vertex;
            key.fragmentProgram = &fragment;
            key.blendState = reinterpret_cast<const metal::BlendState*>(gfx.CreateBlendState(blend));
            key.renderTargetSet = gfx.AddFormatSet(set);
            // Vertex streams start at buffer index 1. Stream 0 is therefore found at layout 1 in
            // the vertex descriptor that the pipeline test inspects.
            key.firstVertexBuffer = 1;
            return key;
        }
        GfxDeviceMetal& gfx;
        GpuProgramMetal vertex;
        GpuProgramMetal fragment;
    };
}

TEST(MetalDevice, PipelineStatesAreSharedPerKeyAndBlendOnlyWhereTheFormatCan)
{
    MetalTestShell shell;
    PipelineFixture fixture(shell);
    GfxBlendState opaque;
    metal::PipeKey key = fixture.Key(mtl::kPixelFormatRGBA8Unorm, 1, opaque);
    const mtl::RenderPipelineStateRef first = metal::GetRenderPipelineState(fixture.vertex, key);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, metal::GetRenderPipelineState(fixture.vertex, key));
    EXPECT_FALSE(first->ColorAttachment(0)->blendingEnabled);
    EXPECT_EQ(mtl::kPixelFormatDepth32Float, first->DepthPixelFormat());

    // A declaration's stream stride: constant (0) and per vertex (24) are two states.
    uint8_t channels[12][4] = {};
    channels[0][3] = 3;  // position: stream 0, offset 0, float, 3 components
    VertexDeclarationMetal declaration(channels);
    // Bit 0 of the mask says that the program reads channel 0, and the binding sends that channel
    // to attribute 0. Without both, the declaration would contribute nothing to the vertex
    // descriptor.
    fixture.vertex.m_VertexChannelMask = 1;
    fixture.vertex.m_ChannelBindings[0] = 0;
    metal::PipeKey constant = key;
    constant.vertexDeclaration = &declaration;
    // A stride of 0 means that all vertices read the same data, which Metal expresses as a
    // constant step function. The stride is part of the key, so a stream switched between 0 and 24
    // gets two pipelines.
    constant.streamStrides[0] = 0;
    metal::PipeKey perVertex = constant;
    perVertex.streamStrides[0] = 24;
    const mtl::RenderPipelineStateRef a = metal::GetRenderPipelineState(fixture.vertex, constant);
    const mtl::RenderPipelineStateRef b = metal::GetRenderPipelineState(fixture.vertex, perVertex);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(mtl::kVertexStepFunctionConstant, a->GetVertexDescriptor()->PeekLayout(1)->stepFunction);
    EXPECT_EQ(24, b->GetVertexDescriptor()->PeekLayout(1)->stride);
    EXPECT_EQ(mtl::kVertexFormatFloat3, b->GetVertexDescriptor()->PeekAttribute(0)->format);
    // The attribute's buffer index is the key's first vertex buffer plus the stream number: 1 + 0
    // = 1.
    EXPECT_EQ(1, b->GetVertexDescriptor()->PeekAttribute(0)->bufferIndex);

    // Write mask 7 on RGBA8Unorm blends with the default factors; alpha to coverage needs samples.
    GfxBlendState masked;
    masked.renderTargets[0].writeMask = 7;
    // Alpha to coverage turns alpha into a sample mask, which has no meaning with one sample. The
    // pipeline leaves it off although the blend state asks for it.
    masked.alphaToMask = 1;
    const mtl::RenderPipelineStateRef blended = metal::GetRenderPipelineState(fixture.vertex, fixture.Key(mtl::kPixelFormatRGBA8Unorm, 1, masked));
    ASSERT_NE(nullptr, blended);
    EXPECT_TRUE(blended->ColorAttachment(0)->blendingEnabled);
    EXPECT_EQ(mtl::kBlendFactorOne, blended->ColorAttachment(0)->sourceRGBBlendFactor);
    EXPECT_EQ(mtl::kBlendFactorZero, blended->ColorAttachment(0)->destinationRGBBlendFactor);
    EXPECT_EQ(mtl::kBlendOperationAdd, blended->ColorAttachment(0)->rgbBlendOperation);
    EXPECT_EQ(7u, blended->ColorAttachment(0)->writeMask);
    EXPECT_FALSE(blended->AlphaToCoverageEnabled());

    // Additive blending on RGBA32Float is logged once per key and draws without blending.
    GfxBlendState additive;
    // Changing the destination factor to 1 makes the result source plus destination. A 32-bit
    // float target cannot blend on this device, so the pipeline is made with blending off instead
    // of being refused.
    additive.renderTargets[0].dstBlend = 1;
    g_DeviceConsole.clear();
    SetLogPrintHook(&CaptureDeviceConsole);
    metal::PipeKey floatKey = fixture.Key(mtl::kPixelFormatRGBA32Float, 1, additive);
    const mtl::RenderPipelineStateRef unblended = metal::GetRenderPipelineState(fixture.vertex, floatKey);
    (void)metal::GetRenderPipelineState(fixture.vertex, floatKey);
    SetLogPrintHook(nullptr);
    ASSERT_NE(nullptr, unblended);
    EXPECT_FALSE(unblended->ColorAttachment(0)->blendingEnabled);
    const std::string message = "Metal: Blending not supported for format 125\n";
    // First and last occurrence at the same place means the message appears at most once. Both
    // searches would also agree if it were absent, so the next check is needed as well. 125 is the
    // numeric value of the RGBA32Float pixel format.
    EXPECT_EQ(g_DeviceConsole.find(message), g_DeviceConsole.rfind(message)) << g_DeviceConsole;
    EXPECT_NE(std::string::npos, g_DeviceConsole.find(message)) << g_DeviceConsole;

    // Without a fragment program there is no state, and that stays cached.
    metal::PipeKey noFragment = key;
    // The null result is a valid answer and not an error: nothing is added to the validation
    // failures, and a draw with this key can simply be skipped.
    noFragment.fragmentProgram = nullptr;
    EXPECT_EQ(nullptr, metal::GetRenderPipelineState(fixture.vertex, noFragment));
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

TEST(MetalDevice, VertexDeclarationsComeFromTheDeviceCache)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    // Twelve channels of 4 bytes each: stream, offset, format and number of components. Byte 3 set
    // to 3 gives channel 0 three components from stream 0. Channels left at zero components are
    // unused, so they do not count as readers of stream 0.
    uint8_t layout[48] = {};
    layout[3] = 3;
    layout[4 * 2 + 0] = 1;  // channel 2 reads stream 1
    layout[4 * 2 + 3] = 2;
    VertexDeclaration* declaration = gfx.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(layout));
    ASSERT_NE(nullptr, declaration);
    // The same layout returns the same pointer. The declaration belongs to the device's cache,
    // which is why the test does not delete it and why callers may compare declarations by
    // address.
    EXPECT_EQ(declaration, gfx.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(layout)));
    EXPECT_TRUE(declaration->UsesStream(0));
    EXPECT_TRUE(declaration->UsesStream(1));
    EXPECT_FALSE(declaration->UsesStream(2));
    EXPECT_EQ(1, static_cast<VertexDeclarationMetal*>(declaration)->channels[2][0]);
}

// ---- Constant buffers -------------------------------------------------------------------------------

TEST(MetalDevice, ConstantBuffersCopyTheirLayoutBeforeChangingWhatTheGPUMayRead)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    metal::ConstantBufferManager& buffers = gfx.GetConstantBuffers();
    // A constant buffer's id packs its size into the upper 32 bits and its name into the lower 32.
    // Two buffers with the same name and different sizes are therefore different entries.
    const uint64_t globals = (uint64_t)128 << 32 | 7u;
    const uint64_t next = (uint64_t)64 << 32 | 8u;
    // The last two arguments are the stage and the slot: this one is bound at stage 1, slot 3, the
    // next one at stage 2, slot 4.
    buffers.Register(globals, 128, false, 1, 3);
    buffers.Register(next, 64, false, 2, 4);
    std::vector<std::pair<int, uint32_t>> binds;
    // Packs stage and slot into one number, so stage 1 with slot 3 is noted as 103, and keeps the
    // offset beside it. The list then shows what was bound, where, and in which order.
    auto binder = [&](int stage, const mtl::BufferRef&, uint32_t offset, int index) { binds.push_back({stage * 100 + index, offset}); };

    Matrix4x4f world;
    world.SetIdentity();
    ASSERT_TRUE(buffers.Write(buffers.Find(globals), 0, world.m_Data, 64));
    buffers.BindAll(binder);
    ASSERT_EQ(2u, binds.size());
    const uint32_t firstOffset = binds[0].second;
    EXPECT_EQ(103, binds[0].first);
    // Both buffers lie in one layout, the second right behind the first. 128 is already a multiple
    // of 64, so no padding comes between them.
    EXPECT_EQ(firstOffset + 128, binds[1].second);  // 64-byte aligned layout

    // The same matrix again: nothing written, nothing moved, nothing to bind.
    binds.clear();
    // Write compares before it stores and returns false when the bytes are equal. That saves a
    // copy of the whole layout whenever a caller sets an unchanged value.
    EXPECT_FALSE(buffers.Write(buffers.Find(globals), 0, world.m_Data, 64));
    buffers.BindAll(binder);
    EXPECT_TRUE(binds.empty());

    // A new one moves the layout, keeping what the rest of it held.
    const float marker = 5.0f;
    EXPECT_TRUE(buffers.Write(buffers.Find(next), 0, &marker, 4));  // still bound: moves once
    binds.clear();
    buffers.BindAll(binder);
    // Only the second buffer was written, yet both are bound again. The layout moves as a whole,
    // so the offset of the untouched first buffer has changed too, and its old binding would point
    // at the previous copy.
    ASSERT_EQ(2u, binds.size());
    EXPECT_NE(firstOffset, binds[0].second);
    EXPECT_EQ(0, std::memcmp(buffers.EntryData(buffers.Find(globals)), world.m_Data, 64));

    // A write longer than its buffer stops at the buffer's end.
    std::vector<uint8_t> tooLong(200, 0xAB);
    // The second buffer starts right after the 128 bytes of the first. An uncut write of 200 bytes
    // would run 72 bytes further and cover it, so its 64 bytes are saved here for comparison.
    std::vector<uint8_t> before(buffers.EntryData(buffers.Find(next)), buffers.EntryData(buffers.Find(next)) + 64);
    EXPECT_TRUE(buffers.Write(buffers.Find(globals), 0, tooLong.data(), (uint32_t)tooLong.size()));
    EXPECT_EQ(0, std::memcmp(before.data(), buffers.EntryData(buffers.Find(next)), 64));

    // Unknown ids change nothing; a resize changes the id's size half.
    gfx.UpdateConstantBuffer(99, tooLong.data(), 16);
    // The upper half of the record carries the new size, 256 bytes, while the id passed in still
    // says 64. After the call the buffer answers to the id with 256 in its size half and is no
    // longer found under the old one, so an id kept by a caller becomes stale.
    const uint64_t record = (uint64_t)256 << 32;
    gfx.SetConstantBuffers(&next, &record, 1, 1);
    EXPECT_EQ(-1, buffers.Find(next));
    EXPECT_GE(buffers.Find((uint64_t)256 << 32 | 8u), 0);
}

TEST(MetalDevice, DrawCallInformationCountsAtLeastOneInstance)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    metal::ConstantBufferManager& buffers = gfx.GetConstantBuffers();
    const uint64_t info = (uint64_t)16 << 32 | (uint32_t)ShaderPropertyNameToID("VeltoDrawCallInfo");
    buffers.Register(info, 16, false, 1, 5);
    // Registering a buffer of this name is enough for the manager to note it as the draw-call
    // entry. It lives in pool 2, apart from the other constants, so updating it for a draw does
    // not move their layout.
    ASSERT_GE(buffers.DrawCallInfoEntry(), 0);
    EXPECT_EQ(2u, buffers.Entries()[(size_t)buffers.DrawCallInfoEntry()].pool);
    gfx.EnsureRenderPass();
    // Three vertices and 0 instances: the shader is given at least one instance, so the second
    // word written is 1. The buffer is bound by the same call.
    gfx.SetDrawCallInfo(3, 0);
    int32_t written[4];
    std::memcpy(written, buffers.EntryData(buffers.DrawCallInfoEntry()), 16);
    EXPECT_EQ(3, written[0]);
    EXPECT_EQ(1, written[1]);
    EXPECT_EQ(0, written[2]);
    EXPECT_NE(nullptr, gfx.GetRenderEncoder()->VertexBuffer(5));
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Draws ------------------------------------------------------------------------------------------

TEST(MetalDevice, AnIndexedQuadDrawsThroughOnePipelineStateFrameAfterFrame)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    PipelineFixture fixture(shell);
    fixture.vertex.m_VertexChannelMask = 1;
    fixture.vertex.m_ChannelBindings[0] = 0;
    GpuProgram* programs[kShaderStageCount] = {&fixture.vertex, &fixture.fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};

    const float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    // Two triangles that share the diagonal from corner 0 to corner 2, so four vertices are enough
    // for six indices.
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    GfxBufferDesc vertexDesc;
    vertexDesc.size = sizeof(positions);
    vertexDesc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertices = gfx.CreateBuffer(vertexDesc, positions, 0);
    GfxBufferDesc indexDesc;
    indexDesc.size = sizeof(quad);
    indexDesc.target = kGfxBufferTargetIndex;
    GfxBuffer* indices = gfx.CreateBuffer(indexDesc, quad, 0);
    uint8_t layout[48] = {};
    layout[3] = 3;
    VertexDeclaration* declaration = gfx.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(layout));
    VertexStreamSource stream;
    stream.buffer = vertices;
    // Three floats of 4 bytes each. The stride ends up in the pipeline key, so it has to match the
    // declaration's layout and stay the same for the pipeline to be reused in the second frame.
    stream.stride = 12;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.indexCount = 6;
    range.vertexCount = 4;

    for (int frame = 0; frame < 2; ++frame)
    {
        // State and programs are set again in each frame, as an engine would do. The contents are
        // the same each time, so the vertex program's cache still holds a single pipeline after
        // two frames.
        gfx.SetBlendState(gfx.CreateBlendState(GfxBlendState()));
        gfx.SetShadersThreadable(programs, parameters, nullptr);
        const int drawsBefore = gfx.GetFrameStats().drawCalls;
        gfx.DrawBuffers(indices, 2, &stream, 1, &range, 1, declaration);
        EXPECT_EQ(drawsBefore + 1, gfx.GetFrameStats().drawCalls);
        EXPECT_TRUE(HasLine(gfx.GetCommandBuffer()->Record(), "drawIndexedPrimitives")) << gfx.GetCommandBuffer()->RecordText();
        shell.Present();
    }
    shell.WaitIdle();
    EXPECT_EQ(1u, fixture.vertex.GetPipelineCache().GetCount());
    ASSERT_GE(shell.device->Frames().size(), 2u);
    EXPECT_EQ(1, shell.device->Frames().back().draws);
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());

    // Without a fragment program the draw is skipped.
    GpuProgram* vertexOnly[kShaderStageCount] = {&fixture.vertex, nullptr, nullptr, nullptr, nullptr};
    // Without a fragment program no pipeline state exists. The draw returns early and the counter
    // does not move, so statistics show the draws that were really issued.
    gfx.SetShadersThreadable(vertexOnly, parameters, nullptr);
    const int drawsBefore = gfx.GetFrameStats().drawCalls;
    gfx.DrawBuffers(indices, 2, &stream, 1, &range, 1, declaration);
    EXPECT_EQ(drawsBefore, gfx.GetFrameStats().drawCalls);
    // Takes the fixture's programs off the device while they still exist. The fixture goes out of
    // scope before the shell, and the device would otherwise be left with pointers to destroyed
    // stack objects.
    gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
    gfx.DeleteBuffer(vertices);
    gfx.DeleteBuffer(indices);
}

// ---- Shader binding and parameter upload ------------------------------------------------------------

#include "Runtime/GfxDevice/GpuProgramParameters.h"

namespace
{
    // Appends the word as four raw bytes in the machine's own order. Copying bytes avoids any
    // demand on alignment, which a byte stream cannot promise.
    void AppendWord(std::vector<uint8_t>& stream, int32_t word)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
        stream.insert(stream.end(), bytes, bytes + 4);
    }
    void AppendFloats(std::vector<uint8_t>& stream, std::initializer_list<float> values)
    {
        for (float value : values)
        {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
            stream.insert(stream.end(), bytes, bytes + 4);
        }
    }
    // The parameter stream names a value by its index in the buffer's list. The index is looked up
    // after FinishParameters instead of being assumed from the order of the Add calls. Returns -1
    // when the name is absent.
    int PositionOf(const std::vector<GpuProgramParameters::ValueParameter>& values, const char* name)
    {
        const int id = ShaderPropertyNameToID(name);
        for (size_t i = 0; i < values.size(); ++i)
        {
            if (values[i].nameID == id)
                return (int)i;
        }
        return -1;
    }
}

TEST(MetalDevice, ValueStreamsAreConvertedIntoTheStagesConstantBuffers)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    PipelineFixture fixture(shell);
    GpuProgramParameters parameters;
    GpuProgramParameters::ConstantBuffer globals;
    globals.nameID = ShaderPropertyNameToID("VGlobals");
    globals.size = 256;
    globals.bindIndex = 2;
    globals.kind = GpuProgramParameters::kConstantBufferOrdinary;
    // The buffer is added before the parameters, which refer to it by its index, 0.
    parameters.m_ConstantBuffers.push_back(globals);
    // The numbers after the name are the byte offset, the array length, the type, the number of
    // components and the index of the constant buffer. An index of -1 places this value outside
    // any buffer. The next three cover a bool array, a half and a short.
    parameters.AddValueParameter("_Outside", 0, 0, 0, 1, -1, -1, nullptr);
    parameters.AddValueParameter("_Flags", 0, 3, 2, 1, 0, -1, nullptr);
    parameters.AddValueParameter("_Half", 16, 0, 3, 1, 0, -1, nullptr);
    parameters.AddValueParameter("_Short", 32, 0, 4, 1, 0, -1, nullptr);
    // Two 4 x 4 matrices of floats take 2 * 64 = 128 bytes, from 64 to 191. The world matrix then
    // fills 192 to 255 and ends exactly at the buffer's 256 bytes.
    parameters.AddMatrixParameter("_Mat", 64, 2, 0, 4, 4, 0, (1 << 16) | 0xFFFF, nullptr);
    parameters.AddMatrixParameter("velto_ObjectToWorld", 192, 0, 0, 4, 4, 0, (1 << 16) | 0xFFFF, nullptr);
    parameters.FinishParameters();
    const auto& values = parameters.m_ConstantBuffers[0].values;

    std::vector<uint8_t> stream;
    // A header word holds the element count in its upper 16 bits and the index of the value in the
    // lower 16; the data follows as floats, whatever type the shader wants. 0xFFFF closes a group.
    // Values outside buffers come first, then those of each buffer.
    AppendWord(stream, 1 << 16 | 0);  // the global value: written nowhere on Metal
    AppendFloats(stream, {9.0f});
    AppendWord(stream, 0xFFFF);
    // Three floats go in and three bytes come out: 1, 0 and -2 become 1, 0 and 1, as anything but
    // zero counts as true.
    AppendWord(stream, 3 << 16 | PositionOf(values, "_Flags"));
    AppendFloats(stream, {1.0f, 0.0f, -2.0f});
    AppendWord(stream, 1 << 16 | PositionOf(values, "_Half"));
    AppendFloats(stream, {1.0f});
    AppendWord(stream, 1 << 16 | PositionOf(values, "_Short"));
    AppendFloats(stream, {-3.7f});
    AppendWord(stream, 2 << 16 | PositionOf(values, "_Mat"));
    for (int i = 0; i < 32; ++i)
        AppendFloats(stream, {(float)i});
    AppendWord(stream, 0xFFFF);
    AppendWord(stream, 0);   // no textures
    AppendWord(stream, -1);  // no buffers
    AppendWord(stream, 0);   // no samplers
    ASSERT_GE(PositionOf(values, "_Mat"), 0);

    GpuProgram* programs[kShaderStageCount] = {&fixture.vertex, &fixture.fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* descriptions[kShaderStageCount] = {&parameters, nullptr, nullptr, nullptr, nullptr};
    const uint8_t* streams[kShaderStageCount] = {stream.data(), nullptr, nullptr, nullptr, nullptr};
    gfx.SetShadersThreadable(programs, descriptions, streams);
    // The return value is the position after the last byte consumed. Being equal to the stream's
    // end proves that all sections were walked with the right sizes; one miscounted element would
    // leave it elsewhere.
    EXPECT_EQ(stream.data() + stream.size(), gfx.ApplyGpuProgram(1, parameters, stream.data(), stream.data() + stream.size()));

    metal::ConstantBufferManager& buffers = gfx.GetConstantBuffers();
    // Setting the shaders has registered the buffer described by the parameters, so it is found
    // under size and name without an explicit Register call.
    const int entry = buffers.Find((uint64_t)256 << 32 | (uint32_t)globals.nameID);
    ASSERT_GE(entry, 0);
    const uint8_t* data = buffers.EntryData(entry);
    EXPECT_EQ(1, data[0]);
    EXPECT_EQ(0, data[1]);
    EXPECT_EQ(1, data[2]);
    uint16_t half = 0;
    std::memcpy(&half, data + 16, 2);
    // 0x3C00 is 1.0 as a 16-bit float. The short further down holds -3: the conversion from -3.7
    // cuts off toward zero and does not round.
    EXPECT_EQ(0x3C00, half);
    int16_t shortValue = 0;
    std::memcpy(&shortValue, data + 32, 2);
    EXPECT_EQ(-3, shortValue);
    float last = 0.0f;
    // The last of the 32 matrix floats, at 64 + 124 = 188. It lies directly in front of the world
    // matrix, so it also shows that the two do not overlap.
    std::memcpy(&last, data + 64 + 31 * 4, 4);
    EXPECT_EQ(31.0f, last);

    // The world matrix reaches the vertex stage's buffer at its offset; slot 3 stays unused.
    Matrix4x4f world;
    world.SetIdentity();
    world.m_Data[12] = 5.0f;
    gfx.SetWorldMatrix(world);
    // The world matrix is not written by SetWorldMatrix alone as far as the encoder is concerned;
    // this step before a draw brings the built-in values into the constant buffers and binds them.
    // Element 12 is the x translation, found at 192 + 48.
    gfx.BeforeDrawCall();
    float translation = 0.0f;
    std::memcpy(&translation, buffers.EntryData(entry) + 192 + 12 * 4, 4);
    EXPECT_EQ(5.0f, translation);
    EXPECT_NE(nullptr, gfx.GetRenderEncoder()->VertexBuffer(2));
    gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
}

TEST(MetalDevice, NullGeometryDrawsTwiceTheInstancesInInstancedStereo)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    PipelineFixture fixture(shell);
    GpuProgram* programs[kShaderStageCount] = {&fixture.vertex, &fixture.fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    gfx.SetBlendState(gfx.CreateBlendState(GfxBlendState()));
    gfx.SetShadersThreadable(programs, parameters, nullptr);
    gfx.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    gfx.SetSinglePassStereoMode(2);
    gfx.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    gfx.SetSinglePassStereoMode(0);
    const std::vector<std::string> lines = gfx.GetCommandBuffer()->Record();
    // Two draw lines for two calls: instanced stereo doubles the instance count of a draw and does
    // not issue a second one.
    EXPECT_EQ(2, CountRecordLines(lines, "drawPrimitives")) << JoinRecordLines(lines);
    EXPECT_TRUE(HasLine(lines, "instanceCount:2")) << JoinRecordLines(lines);
    gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

TEST(MetalDevice, RemapDefinesAndTheTessellationKernelComeWithTheFunction)
{
    MetalTestShell shell;
    // A broken source prints itself: the remap key's defines go in front, the no-remap key adds none.
    GpuProgramMetal broken;
    const char* unbalanced = "fragment half4 f() { return half4(1.0);\n";
    g_DeviceConsole.clear();
    SetLogPrintHook(&CaptureDeviceConsole);
    EXPECT_FALSE(broken.CreateFromSource(2, unbalanced, std::strlen(unbalanced), "f"));
    const std::string plain = g_DeviceConsole;
    g_DeviceConsole.clear();
    // The key's hex digits, read from the lowest upward, run from 0 to 7 twice, and the two define
    // lists show the same run. The defines become part of the source, which is why a different key
    // needs a compile of its own.
    EXPECT_EQ(nullptr, broken.GetFunction(0x7654321076543210ull));
    SetLogPrintHook(nullptr);
    EXPECT_EQ(std::string::npos, plain.find("#define")) << plain;
    EXPECT_NE(std::string::npos, g_DeviceConsole.find("#define XLT_REMAP_I {0,1,2,3,4,5,6,7}\n#define XLT_REMAP_O {0,1,2,3,4,5,6,7}\n")) << g_DeviceConsole;
    EXPECT_NE(std::string::npos, g_DeviceConsole.find("program_source:")) << g_DeviceConsole;

    // A post-tessellation vertex function: 32 / 4 patches a threadgroup, factor 0 becomes 64 (an odd
    // one is raised by one), and the library's "patchKernel" is kept.
    const std::string tessellated =
        "struct ControlPoint { float4 position [[attribute(0)]]; };\n"
        "struct PatchIn { patch_control_point<ControlPoint> points; };\n"
        "[[patch(quad, 4)]] vertex float4 vpatch(PatchIn in [[stage_in]], float2 uv [[position_in_patch]]) { return float4(0); }\n"
        "kernel void patchKernel(device half* factors [[buffer(0)]], uint id [[thread_position_in_grid]]) { factors[id] = 1; }\n";
    ASSERT_TRUE(GetGraphicsCaps().metal.hasTessellation);
    // MakeBlob leaves header word 6 at 0, so the first program gets the default maximum factor of
    // 64.
    std::vector<uint8_t> blob = MakeBlob(2, "vpatch", tessellated);
    GpuProgramCreationParams params;
    GpuProgramMetal* program = static_cast<GpuProgramMetal*>(CreateMetalGpuProgram(23, blob.data(), blob.size(), params));
    EXPECT_EQ(8u, program->patchesPerThreadgroup);
    EXPECT_EQ(64u, program->maxTessellationFactor);
    EXPECT_EQ(1u, program->tessellationStepFunction);
    ASSERT_NE(nullptr, program->GetPatchKernel());
    EXPECT_EQ("patchKernel", program->GetPatchKernel()->FunctionName());
    VELTO_DELETE(program, kMemGfxDevice);
    const uint32_t odd = 7;
    // Byte 24 is header word 6, the maximum tessellation factor. The odd value 7 is raised to 8,
    // and the same blob is then read a second time.
    std::memcpy(blob.data() + 24, &odd, 4);
    program = static_cast<GpuProgramMetal*>(CreateMetalGpuProgram(23, blob.data(), blob.size(), params));
    EXPECT_EQ(8u, program->maxTessellationFactor);
    VELTO_DELETE(program, kMemGfxDevice);
}

TEST(MetalDevice, ConstantUpdatesByNameStayInsideTheirBufferAndUnwrittenBuffersAreStillBound)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    // An empty property sheet changes nothing, not even the pass.
    ShaderPropertySheet empty(kMemTempAlloc);
    gfx.SetShaderPropertiesCopied(empty);
    EXPECT_FALSE(gfx.IsRenderPassOpen());
    metal::ConstantBufferManager& buffers = gfx.GetConstantBuffers();
    const int32_t name = ShaderPropertyNameToID("FGlobals");
    const int32_t otherName = ShaderPropertyNameToID("VGlobals");
    // Two buffers of the same size with different names, the first for the fragment stage and the
    // second for the vertex stage. The second serves as a witness that an oversized update to the
    // first does not spill over.
    buffers.Register((uint64_t)64 << 32 | (uint32_t)name, 64, false, 2, 1);
    buffers.Register((uint64_t)64 << 32 | (uint32_t)otherName, 64, false, 1, 0);
    gfx.EnsureRenderPass();

    // Neither buffer was written: binding still lays them out and binds both.
    gfx.BeforeDrawCall();
    EXPECT_NE(nullptr, gfx.GetRenderEncoder()->FragmentBuffer(1));
    EXPECT_NE(nullptr, gfx.GetRenderEncoder()->VertexBuffer(0));

    // An update of a larger size finds the buffer by its name and is cut at its end, with an error.
    std::vector<uint8_t> bytes(100, 0xAB);
    g_DeviceConsole.clear();
    SetLogPrintHook(&CaptureDeviceConsole);
    // The update names a buffer of 100 bytes that does not exist. It still reaches the 64-byte
    // buffer of that name, fills it up to byte 63 and stops there.
    gfx.UpdateConstantBuffer(name, bytes.data(), (int)bytes.size());
    SetLogPrintHook(nullptr);
    EXPECT_NE(std::string::npos, g_DeviceConsole.find("Metal: constant buffer write is longer than its buffer")) << g_DeviceConsole;
    const uint8_t* data = buffers.EntryData(buffers.FindByName(name));
    EXPECT_EQ(0xAB, data[63]);
    const uint8_t* other = buffers.EntryData(buffers.FindByName(otherName));
    EXPECT_TRUE(std::none_of(other, other + 64, [](uint8_t b) { return b == 0xAB; }));

    // Conversions that leave no undefined value: NaN and out-of-range integers, half rounding, and
    // a float2 array at 8 bytes an element.
    const int entry = buffers.FindByName(name);
    // Casting these floats to int directly is undefined in C++. The device gives NaN as 0 and
    // clamps the two large values to the ends of the int range.
    const float odd[3] = {std::numeric_limits<float>::quiet_NaN(), 3.0e9f, -3.0e9f};
    gfx.WriteConstantValues(entry, 1, 0, odd, 3);
    int32_t ints[3];
    std::memcpy(ints, buffers.EntryData(entry), 12);
    // The smallest int is written as a subtraction because 2147483648 does not fit into an int
    // before the minus sign is applied.
    EXPECT_EQ((std::vector<int32_t>{0, 2147483647, -2147483647 - 1}), std::vector<int32_t>(ints, ints + 3));
    const float halves[3] = {1.0f / 3.0f, 70000.0f, -2.0f};
    gfx.WriteConstantValues(entry, 3, 16, halves, 3);
    uint16_t written[3];
    std::memcpy(written, buffers.EntryData(entry) + 16, 6);
    // One third rounds to 0x3555. 70000 is above 65504, the largest finite half, and becomes
    // infinity, 0x7C00. -2 is exact as 0xC000.
    EXPECT_EQ((std::vector<uint16_t>{0x3555, 0x7C00, 0xC000}), std::vector<uint16_t>(written, written + 3));
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

TEST(MetalDevice, IndirectDrawsReadTheirWordsAndDrawNothingPastTheBuffer)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    PipelineFixture fixture(shell);
    GpuProgram* programs[kShaderStageCount] = {&fixture.vertex, &fixture.fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    gfx.SetBlendState(gfx.CreateBlendState(GfxBlendState()));
    gfx.SetShadersThreadable(programs, parameters, nullptr);
    GfxBufferDesc desc;
    desc.size = 16;
    desc.target = kGfxBufferTargetStructured;
    desc.computeBufferID = gfx.CreateComputeBufferID();
    GfxBuffer* arguments = gfx.CreateBuffer(desc, nullptr, 0);
    // The order Metal defines for indirect draws: 6 vertices, 2 instances, first vertex 0, first
    // instance 0.
    const uint32_t words[4] = {6, 2, 0, 0};
    gfx.SetComputeBufferData(arguments, words, sizeof(words), 0);
    const int before = gfx.GetFrameStats().drawCalls;
    gfx.DrawNullGeometryIndirect(kPrimitiveTriangles, desc.computeBufferID, 0);
    // Four words from byte 8 would end at byte 24, past the 16-byte buffer. The draw is dropped
    // without being counted, so the GPU is not sent to read arguments outside the buffer.
    gfx.DrawNullGeometryIndirect(kPrimitiveTriangles, desc.computeBufferID, 8);  // words past the buffer
    EXPECT_EQ(before + 1, gfx.GetFrameStats().drawCalls);
    const std::vector<std::string> lines = gfx.GetCommandBuffer()->Record();
    EXPECT_EQ(1, CountRecordLines(lines, "drawPrimitives")) << JoinRecordLines(lines);
    gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
    gfx.DeleteBuffer(arguments);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

TEST(MetalDevice, StereoConstantsCarryTheEyeAndTheBlockOfTheEyeMode)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    metal::ConstantBufferManager& buffers = gfx.GetConstantBuffers();
    buffers.Register((uint64_t)1088 << 32 | (uint32_t)ShaderPropertyNameToID("VeltoStereoGlobals"), 1088, false, 1, 3);
    buffers.Register((uint64_t)16 << 32 | (uint32_t)ShaderPropertyNameToID("VeltoStereoEyeIndex"), 16, false, 1, 4);
    gfx.EnsureRenderPass();
    Matrix4x4f right;
    right.SetIdentity();
    right.m_Data[12] = 7.0f;
    // Makes the right eye's block differ from the left one. With two identical blocks the
    // comparison in the loop would pass whichever eye had been copied.
    gfx.GetStereoState().SetStereoMatrix(1, 0, right);
    for (int eyeMode : {1, 2})
    {
        SCOPED_TRACE(eyeMode);
        gfx.SetStereoConstants(eyeMode, false);
        int32_t eye;
        std::memcpy(&eye, buffers.EntryData(buffers.StereoEyeIndexEntry()), 4);
        // Mode 1 carries eye index 1 and the right eye's block. Mode 2 is written as eye index 0
        // with the left eye's block, so the shader never sees a 2 as an index.
        EXPECT_EQ(eyeMode == 2 ? 0 : eyeMode, eye);
        const uint8_t* expected = gfx.GetStereoState().GetBlock(eyeMode == 2 ? 0 : 1).bytes;
        EXPECT_EQ(0, std::memcmp(expected, buffers.EntryData(buffers.StereoGlobalsEntry()), 1088));
        EXPECT_NE(nullptr, gfx.GetRenderEncoder()->VertexBuffer(3));
    }
    // Binding only: the eye index is written, the block is left as it is.
    const std::vector<uint8_t> before(buffers.EntryData(buffers.StereoGlobalsEntry()), buffers.EntryData(buffers.StereoGlobalsEntry()) + 1088);
    gfx.SetStereoConstants(1, true);
    EXPECT_EQ(0, std::memcmp(before.data(), buffers.EntryData(buffers.StereoGlobalsEntry()), 1088));
    EXPECT_NE(nullptr, gfx.GetRenderEncoder()->VertexBuffer(4));
}

TEST(MetalDevice, SavedConstantsComeBackWithoutChangingBoundBytes)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    metal::ConstantBufferManager& buffers = gfx.GetConstantBuffers();
    const uint64_t id = (uint64_t)64 << 32 | (uint32_t)ShaderPropertyNameToID("FGlobals");
    buffers.Register(id, 64, false, 2, 0);
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_TRUE(buffers.Write(buffers.Find(id), 0, tint, 16));
    std::vector<std::pair<int, const uint8_t*>> bound;
    // Ignores what it is given and notes the current address of the data instead. Its purpose is
    // the call to BindAll, after which the manager treats the layout as being read by the GPU and
    // moves it on the next write.
    auto binder = [&](int, const mtl::BufferRef&, uint32_t, int) { bound.push_back({0, buffers.EntryData(buffers.Find(id))}); };
    buffers.BindAll(binder);
    const metal::ConstantBufferManager::SavedData saved = buffers.Save();
    // A byte copy of the saved layout. It is compared at the end to show that neither the later
    // write nor the restore touched the memory the saved record points at.
    const std::vector<uint8_t> savedBytes(saved.layout[0], saved.layout[0] + saved.size[0]);

    // The clear's own constants move the bound layout; restoring brings the values back on a copy
    // and leaves what the GPU was told to read as it was.
    const float clear[4] = {1, 1, 1, 1};
    ASSERT_TRUE(buffers.Write(buffers.Find(id), 0, clear, 16));
    buffers.BindAll(binder);
    const uint8_t* clearLayout = buffers.EntryData(buffers.Find(id));
    buffers.Restore(saved);
    EXPECT_EQ(0, std::memcmp(buffers.EntryData(buffers.Find(id)), tint, 16));
    // The restored values sit in a different place from the clear's. Writing them over the clear's
    // layout would change constants of a draw that is recorded but has not run yet.
    EXPECT_NE(clearLayout, buffers.EntryData(buffers.Find(id)));
    EXPECT_EQ(0, std::memcmp(clearLayout, clear, 16));
    EXPECT_EQ(0, std::memcmp(saved.layout[0], savedBytes.data(), savedBytes.size()));
    // The pool counts as written and not as bound, so the next BindAll will bind the restored
    // copy.
    EXPECT_EQ(metal::kPoolWritten, buffers.GetPool(0).state);
}

TEST(MetalDevice, CompressedDataTheDeviceSamplesIsUploadedWhole)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    const uint32_t etc2 = GetGraphicsFormat(45, false);
    // Marks the format as usable by the device. Otherwise the upload could choose to decompress,
    // and the pixel format checked below would be a different one.
    GetGraphicsCaps().formatCaps[etc2] = 0xFF;  // sampleable here
    std::vector<uint8_t> data;
    // Builds the full chain from 256 down to 1. The size never drops below 1, and for block
    // formats ComputeImageSize determines how many bytes a level needs.
    for (int level = 0; level < 9; ++level)
        data.resize(data.size() + (size_t)ComputeImageSize((uint32_t)std::max(1, 256 >> level), (uint32_t)std::max(1, 256 >> level), etc2), 0x11);
    TextureID id = gfx.CreateTextureID();
    gfx.UploadTexture2D(id, 2, data.data(), (int)data.size(), 256, 256, (int)etc2, 9, 0, 0);
    ASSERT_NE(nullptr, FindTextureMetal(id));
    EXPECT_EQ(mtl::kPixelFormatETC2_RGB8, FindTextureMetal(id)->texture->Format());
    // Nine levels are passed in and seven are kept, the last one 4 x 4. The texture still has to
    // accept data that is longer than the levels it uses.
    EXPECT_EQ(7, FindTextureMetal(id)->texture->MipmapLevelCount());
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    gfx.DeleteTexture(id);
}

// ---- Recorded streams -------------------------------------------------------------------------------

namespace
{
    // Gives the position of the first line containing the text, or lines.size() when there is
    // none. That makes a comparison with < an order check. A chain of such checks has to end with
    // one against lines.size(), because a missing last line would otherwise pass as coming late.
    size_t LineIndex(const std::vector<std::string>& lines, const std::string& needle)
    {
        for (size_t i = 0; i < lines.size(); ++i)
        {
            if (lines[i].find(needle) != std::string::npos)
                return i;
        }
        return lines.size();
    }
}

// The sample's frame: a cleared pass on the drawable, the quad drawn with a reversed depth test, the
// present and the commit; the frame after it makes no new pipeline or depth-stencil state.
TEST(MetalDevice, TheSampleFrameRecordsOnePassOneDrawThePresentAndTheCommit)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    PipelineFixture fixture(shell);
    fixture.vertex.m_VertexChannelMask = 1;
    fixture.vertex.m_ChannelBindings[0] = 0;
    GpuProgram* programs[kShaderStageCount] = {&fixture.vertex, &fixture.fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};

    const float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    GfxBufferDesc vertexDesc;
    vertexDesc.size = sizeof(positions);
    vertexDesc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertices = gfx.CreateBuffer(vertexDesc, positions, 0);
    GfxBufferDesc indexDesc;
    indexDesc.size = sizeof(quad);
    indexDesc.target = kGfxBufferTargetIndex;
    GfxBuffer* indices = gfx.CreateBuffer(indexDesc, quad, 0);
    uint8_t layout[48] = {};
    layout[3] = 3;
    VertexDeclaration* declaration = gfx.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(layout));
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 12;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.indexCount = 6;
    range.vertexCount = 4;

    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    GfxDepthState lessEqual;
    lessEqual.depthFunc = 4;
    int depthStatesAfterFirst = 0;
    for (int frame = 0; frame < 2; ++frame)
    {
        gfx.OpenRenderPass(1 | 2, color, 0, 1.0f);
        gfx.SetDepthState(gfx.CreateDepthState(lessEqual));
        gfx.SetBlendState(gfx.CreateBlendState(GfxBlendState()));
        gfx.SetShadersThreadable(programs, parameters, nullptr);
        gfx.DrawBuffers(indices, 2, &stream, 1, &range, 1, declaration);
        const mtl::RenderCommandEncoderRef& encoder = gfx.GetRenderEncoder();
        ASSERT_NE(nullptr, encoder);
        ASSERT_NE(nullptr, encoder->BoundDepthStencilState());
        EXPECT_EQ(mtl::kCompareFunctionGreaterEqual, encoder->BoundDepthStencilState()->DepthCompareFunction());
        EXPECT_EQ("DepthState", encoder->BoundDepthStencilState()->Label());
        shell.Present();
        // Taken after the first frame, in which states may still be made. The number after both
        // frames has to be the same, so the second frame found all its depth-stencil states in the
        // cache.
        if (frame == 0)
            depthStatesAfterFirst = shell.device->DepthStencilStatesMade();
    }
    shell.WaitIdle();
    EXPECT_EQ(depthStatesAfterFirst, shell.device->DepthStencilStatesMade());
    EXPECT_EQ(1u, fixture.vertex.GetPipelineCache().GetCount());
    const std::vector<mtl::FrameSummary> frames = shell.device->Frames();
    ASSERT_GE(frames.size(), 2u);
    // Looks at the last two frames only, since the list may contain earlier ones.
    for (size_t i = frames.size() - 2; i < frames.size(); ++i)
    {
        EXPECT_EQ(1, frames[i].passes) << frames[i].Text();
        EXPECT_EQ(1, frames[i].draws) << frames[i].Text();
        EXPECT_EQ(1, frames[i].presents) << frames[i].Text();
    }

    // The last frame's buffer: pipeline, depth state, the draw, the present, then the commit.
    const std::vector<mtl::CommandBufferRecord> records = shell.device->RecentRecords();
    ASSERT_FALSE(records.empty());
    const std::vector<std::string>& lines = records.back().lines;
    const size_t pipeline = LineIndex(lines, "setRenderPipelineState:");
    const size_t depth = LineIndex(lines, "setDepthStencilState:");
    const size_t draw = LineIndex(lines, "drawIndexedPrimitives");
    const size_t present = LineIndex(lines, "presentDrawable:");
    const size_t commit = LineIndex(lines, "commit");
    EXPECT_LT(pipeline, draw) << JoinRecordLines(lines);
    EXPECT_LT(depth, draw) << JoinRecordLines(lines);
    EXPECT_LT(draw, present) << JoinRecordLines(lines);
    EXPECT_LT(present, commit) << JoinRecordLines(lines);
    // Closes the chain of order checks: with the commit shown to exist, the lines compared before
    // it must exist too.
    EXPECT_LT(commit, lines.size()) << JoinRecordLines(lines);
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());

    gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
    gfx.DeleteBuffer(vertices);
    gfx.DeleteBuffer(indices);
}

// A 4-sample back buffer: one 4-sample pass whose colour resolves into the frame's drawable. The
// frame's last pass resolves without keeping the samples: nothing reads them after the present.
TEST(MetalDevice, AMultisampleBackBufferResolvesIntoTheDrawable)
{
    struct Case
    {
        std::set<int> featureSets;
        mtl::StoreAction descriptorStore;
        const char* deferredStore;
    };
    // The first case has deferred store actions, so the descriptor keeps Unknown and the decision
    // appears as a line on the encoder. In the second the decision has to be in the descriptor,
    // and no such line is expected.
    const Case cases[] = {
        {{}, mtl::kStoreActionUnknown, "setColorStoreAction:MultisampleResolve atIndex:0"},
        {{1, 4}, mtl::kStoreActionMultisampleResolve, nullptr},  // no deferred store actions, no store-and-resolve
    };
    for (const Case& c : cases)
    {
        MetalShellAnswers answers;
        answers.featureSets = c.featureSets;
        answers.backBufferSamples = 4;
        MetalTestShell shell(answers);
        GfxDeviceMetal& gfx = *shell.gfx;
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        gfx.OpenRenderPass(1 | 2, color, 0, 1.0f);
        const mtl::RenderPassDescriptorRef pass = gfx.GetRenderPassDescriptor();
        ASSERT_NE(nullptr, pass);
        ASSERT_NE(nullptr, pass->PeekColorAttachment(0)->texture);
        EXPECT_EQ(4, pass->PeekColorAttachment(0)->texture->SampleCount());
        ASSERT_NE(nullptr, shell.drawable);
        // Fetched before the present, so that the pixels of this very drawable can be read later.
        // Finding the clear colour there proves that the resolve took place, as the pass itself
        // drew into a separate 4-sample texture.
        const mtl::TextureRef drawable = shell.drawable->GetTexture();
        EXPECT_EQ(drawable, pass->PeekColorAttachment(0)->resolveTexture);
        EXPECT_EQ(4, gfx.GetFormatSets().At(gfx.GetRenderTargetFormatId()).sampleCount);
        mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
        shell.Present();
        shell.WaitIdle();
        EXPECT_EQ(c.descriptorStore, pass->PeekColorAttachment(0)->storeAction);
        const std::vector<std::string> lines = buffer->Record();
        if (c.deferredStore != nullptr)
            EXPECT_TRUE(HasLine(lines, c.deferredStore)) << JoinRecordLines(lines);
        const std::array<uint8_t, 4> pixel = drawable->ReadRGBA8(10, 10);
        EXPECT_EQ(64, pixel[0]);
        EXPECT_EQ(128, pixel[1]);
        EXPECT_EQ(191, pixel[2]);
        ASSERT_FALSE(shell.device->Frames().empty());
        EXPECT_EQ(1, shell.device->Frames().back().passes);
        EXPECT_EQ(1u, shell.presented.size());
        EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    }
}

// A camera rendering into a render texture the display then samples: the texture's pass stores its
// colour, and the drawable's pass binds that texture for the fragment stage.
TEST(MetalDevice, ARenderTextureStoresItsPassAndTheDrawablesPassSamplesIt)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    const TextureID id = gfx.CreateTextureID();
    RenderSurfaceBase* target = gfx.CreateRenderColorSurface(id, 256, 256, 1, 1, 2, 0, 0);
    ASSERT_NE(nullptr, target);
    RenderSurfaceBase* targetDepth = MakeDepth(gfx, 256, 256, 1, 2, 0);
    RenderTargetSetup setup = Targets(target, targetDepth);
    setup.colorStoreAction[0] = 0;
    gfx.SetRenderTargets(setup);
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // Flag 1 alone clears colour and leaves depth to its load action.
    gfx.OpenRenderPass(1, orange, 0, 1.0f);
    const mtl::RenderPassDescriptorRef texturePass = gfx.GetRenderPassDescriptor();
    ASSERT_NE(nullptr, texturePass);
    const mtl::TextureRef texture = ToMetal(target)->texture;
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, texturePass->PeekColorAttachment(0)->texture);
    // Taken during the first pass. Changing targets ends that pass but not the command buffer, so
    // the record read at the end contains both passes.
    mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();

    gfx.SetRenderTargets(shell.BackBufferSetup());
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    gfx.OpenRenderPass(1 | 2, color, 0, 1.0f);
    GfxTextureBinding binding;
    binding.textureUnit = 0;
    binding.samplerUnit = 0;
    binding.texture = id;
    gfx.SetTextures(kShaderFragment, 1, &binding);
    ASSERT_NE(nullptr, gfx.GetRenderEncoder());
    EXPECT_EQ(texture, gfx.GetRenderEncoder()->FragmentTexture(0));
    shell.Present();
    shell.WaitIdle();

    const std::vector<std::string> lines = buffer->Record();
    const size_t firstPass = LineIndex(lines, "renderCommandEncoderWithDescriptor:");
    ASSERT_LT(firstPass, lines.size()) << JoinRecordLines(lines);
    // Starts one line after the first pass's opening, so the same search now finds the second
    // pass. Positions in this list are relative to that point and must not be mixed with positions
    // in the full list.
    const std::vector<std::string> rest(lines.begin() + (std::ptrdiff_t)firstPass + 1, lines.end());
    const size_t secondPass = LineIndex(rest, "renderCommandEncoderWithDescriptor:");
    ASSERT_LT(secondPass, rest.size()) << JoinRecordLines(lines);
    // The texture's colour is stored (at once or when its encoder ends), never dropped.
    const bool stored = lines[firstPass].find("store Store") != std::string::npos ||
                        LineIndex(rest, "setColorStoreAction:Store atIndex:0") < secondPass;
    EXPECT_TRUE(stored) << JoinRecordLines(lines);
    EXPECT_NE(std::string::npos, rest[secondPass].find("Drawable")) << JoinRecordLines(lines);
    // The texture has to be bound after the second pass has opened. A binding found before that
    // would belong to the pass that was writing the texture.
    EXPECT_LT(secondPass, LineIndex(rest, "setFragmentTexture:")) << JoinRecordLines(lines);
    EXPECT_LT(LineIndex(rest, "setFragmentTexture:"), rest.size()) << JoinRecordLines(lines);
    EXPECT_EQ(255, texture->ReadRGBA8(128, 128)[0]);
    EXPECT_EQ(128, texture->ReadRGBA8(128, 128)[1]);
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    gfx.DestroyRenderSurface(target);
    gfx.DestroyRenderSurface(targetDepth);
}

// A back-buffer pass that closes before the frame's end keeps its samples, as a later pass of the
// frame loads them; only the pass the present closes drops them.
TEST(MetalDevice, AMultisampleBackBufferPassClosedEarlyKeepsItsSamples)
{
    MetalShellAnswers answers;
    answers.backBufferSamples = 4;
    MetalTestShell shell(answers);
    GfxDeviceMetal& gfx = *shell.gfx;
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    gfx.OpenRenderPass(1 | 2, color, 0, 1.0f);
    mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    const TextureID id = gfx.CreateTextureID();
    RenderSurfaceBase* target = gfx.CreateRenderColorSurface(id, 64, 64, 1, 1, 2, 0, 0);
    ASSERT_NE(nullptr, target);
    gfx.SetRenderTargets(Targets(target, nullptr));
    gfx.EnsureRenderPass();
    RenderTargetSetup back = shell.BackBufferSetup();
    // Load action 0 reads the earlier contents back. That is why the first pass has to store its
    // samples besides resolving them: the third pass continues from those samples.
    back.colorLoadAction[0] = 0;
    gfx.SetRenderTargets(back);
    gfx.EnsureRenderPass();
    shell.Present();
    shell.WaitIdle();

    const std::vector<std::string> lines = buffer->Record();
    const size_t kept = LineIndex(lines, "setColorStoreAction:StoreAndMultisampleResolve atIndex:0");
    // The search text includes the part before the colon, so the StoreAndMultisampleResolve line
    // of the first pass does not match it. The two positions therefore belong to different passes,
    // and their order shows that the samples are dropped last.
    const size_t dropped = LineIndex(lines, "setColorStoreAction:MultisampleResolve atIndex:0");
    EXPECT_LT(kept, dropped) << JoinRecordLines(lines);
    EXPECT_LT(dropped, lines.size()) << JoinRecordLines(lines);
    EXPECT_EQ(3, shell.device->Frames().back().passes);
    // Dropping the samples was meant for the closing pass alone. The record has to return to 0, or
    // the first early close in the next frame would lose them.
    EXPECT_EQ(0, gfx.GetRenderTargetsRecord().colorStore[0]) << "the next frame's passes keep the samples again";
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    gfx.DestroyRenderSurface(target);
}

// A target without a depth surface: a render texture gets no depth attachment (the back buffer's
// would differ in size); the back buffer's own colour still takes the back buffer's depth.
TEST(MetalDevice, ARenderTextureWithoutDepthOpensItsPassWithoutADepthAttachment)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    const TextureID id = gfx.CreateTextureID();
    RenderSurfaceBase* target = gfx.CreateRenderColorSurface(id, 256, 256, 1, 1, 2, 0, 0);
    ASSERT_NE(nullptr, target);
    gfx.SetRenderTargets(Targets(target, nullptr));
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // Clear takes depth before stencil, while OpenRenderPass takes stencil before depth. Both
    // orders compile with plain numbers, so a mix-up would go unnoticed.
    gfx.Clear(1, orange, 1.0f, 0);
    ASSERT_TRUE(gfx.IsRenderPassOpen());
    const mtl::RenderPassDescriptorRef pass = gfx.GetRenderPassDescriptor();
    ASSERT_NE(nullptr, pass);
    EXPECT_TRUE(pass->DepthAttachment() == nullptr || pass->DepthAttachment()->texture == nullptr);
    EXPECT_TRUE(pass->StencilAttachment() == nullptr || pass->StencilAttachment()->texture == nullptr);
    // The format set has to say that there is no depth as well; a pipeline built for a depth
    // format would not match this pass.
    EXPECT_EQ(0, gfx.GetFormatSets().At(gfx.GetRenderTargetFormatId()).depthFormat);

    RenderTargetSetup back = shell.BackBufferSetup();
    // Here a missing depth surface is filled in. Colour and depth of the back buffer have the same
    // size, so the pairing is valid, which it would not be for the 256 x 256 texture above.
    back.depth = nullptr;
    gfx.SetRenderTargets(back);
    gfx.EnsureRenderPass();
    ASSERT_NE(nullptr, gfx.GetRenderPassDescriptor());
    ASSERT_NE(nullptr, gfx.GetRenderPassDescriptor()->DepthAttachment());
    EXPECT_EQ(shell.depthTexture, gfx.GetRenderPassDescriptor()->DepthAttachment()->texture);
    shell.Present();
    shell.WaitIdle();
    EXPECT_EQ(255, ToMetal(target)->texture->ReadRGBA8(128, 128)[0]);
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    gfx.DestroyRenderSurface(target);
}

// ---- Clears -------------------------------------------------------------------------------------

// A clear with flags 0 and no pass open forces the pass open with the recorded load actions; a clear
// inside an open pass draws the built-in quad in that pass, writing depth (at the quad's fixed depth)
// only with bit 1 and stencil only with bit 2, and the next draw finds what was bound before it.
TEST(MetalDevice, AClearInsideAPassDrawsTheClearQuadAndPutsTheBoundStateBack)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    RenderSurfaceBase* color = MakeColor(gfx, 64, 64, 1, 0, 0);
    RenderSurfaceBase* depthStencil = MakeDepth(gfx, 64, 64, 1, 2, 0);
    gfx.SetRenderTargets(Targets(color, depthStencil));
    const float none[4] = {0, 0, 0, 0};
    ASSERT_FALSE(gfx.IsRenderPassOpen());
    // Flags 0 name nothing to clear, yet the pass is opened, and no clear program is made for it.
    // The clear shader comes into being at the first clear inside an open pass.
    gfx.Clear(0, none, 1.0f, 0);
    ASSERT_TRUE(gfx.IsRenderPassOpen());
    EXPECT_EQ(nullptr, gfx.GetClearShader().vertex) << "a clear opening the pass draws nothing";
    const mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();

    PipelineFixture fixture(shell);
    GpuProgramParameters parameters;
    GpuProgramParameters::ConstantBuffer globals;
    globals.nameID = ShaderPropertyNameToID("VGlobals");
    globals.size = 64;
    globals.bindIndex = 2;
    globals.kind = GpuProgramParameters::kConstantBufferOrdinary;
    parameters.m_ConstantBuffers.push_back(globals);
    parameters.AddValueParameter("_Tint", 0, 0, 0, 4, 0, -1, nullptr);
    parameters.FinishParameters();
    GpuProgram* programs[kShaderStageCount] = {&fixture.vertex, &fixture.fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* descriptions[kShaderStageCount] = {&parameters, nullptr, nullptr, nullptr, nullptr};
    gfx.SetShadersThreadable(programs, descriptions, nullptr);
    metal::ConstantBufferManager& buffers = gfx.GetConstantBuffers();
    const int entry = buffers.Find((uint64_t)64 << 32 | (uint32_t)globals.nameID);
    ASSERT_GE(entry, 0);
    const float tint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // A known value in a constant buffer. The clear writes constants of its own, so finding these
    // 16 bytes afterwards shows that the engine's were put back.
    ASSERT_TRUE(buffers.Write(entry, 0, tint, 16));
    GfxDepthState lessEqual;
    lessEqual.depthFunc = 4;
    const DeviceDepthState* engineDepth = gfx.CreateDepthState(lessEqual);
    gfx.SetDepthState(engineDepth);
    GfxStencilState engineStencil;
    const DeviceStencilState* stencil = gfx.CreateStencilState(engineStencil);
    gfx.SetStencilState(stencil, 7);
    Matrix4x4f world;
    world.SetIdentity();
    world.m_Data[12] = 3.0f;
    gfx.SetWorldMatrix(world);

    struct Case
    {
        int flags;
        bool depthWrite;
        bool stencilEnabled;
    };
    // Flag 1 is colour, 2 is depth and 4 is stencil. The three combinations show that depth and
    // stencil writes are switched separately, and that a clear without colour works too.
    const Case cases[] = {{1, false, false}, {1 | 2, true, false}, {2 | 4, true, true}};
    const float red[4] = {1, 0, 0, 1};
    for (const Case& c : cases)
    {
        // Remembers the length of the record, so that the lines added by this one clear can be cut
        // out below. Lines of earlier rounds would satisfy the searches otherwise.
        const size_t lines = gfx.GetCommandBuffer()->Record().size();
        gfx.Clear(c.flags, red, 0.3f, 5);
        ASSERT_TRUE(gfx.IsRenderPassOpen());
        const mtl::RenderCommandEncoderRef& encoder = gfx.GetRenderEncoder();
        ASSERT_NE(nullptr, encoder);
        ASSERT_NE(nullptr, encoder->BoundRenderPipelineState()) << c.flags;
        EXPECT_EQ("mtlClearVertexShader", encoder->BoundRenderPipelineState()->VertexFunction()->FunctionName());
        ASSERT_NE(nullptr, encoder->BoundDepthStencilState());
        // The clear quad has to cover all pixels whatever depth they hold, so its test is Always.
        // Whether depth is written is a separate setting that follows the flags.
        EXPECT_EQ(mtl::kCompareFunctionAlways, encoder->BoundDepthStencilState()->DepthCompareFunction());
        EXPECT_EQ(c.depthWrite, encoder->BoundDepthStencilState()->DepthWriteEnabled()) << c.flags;
        const mtl::StencilDescriptorRef& front = encoder->BoundDepthStencilState()->FrontFaceStencil();
        // A stencil descriptor may exist without changing anything. Writing is recognised by a
        // pass operation other than Keep.
        const bool stencilWrites = front != nullptr && front->depthStencilPassOperation != mtl::kStencilOperationKeep;
        EXPECT_EQ(c.stencilEnabled, stencilWrites) << c.flags;
        const std::vector<std::string> record = gfx.GetCommandBuffer()->Record();
        const std::vector<std::string> added(record.begin() + (std::ptrdiff_t)lines, record.end());
        EXPECT_TRUE(HasLine(added, "drawIndexedPrimitives") || HasLine(added, "drawPrimitives")) << JoinRecordLines(added);
        EXPECT_FALSE(HasLine(added, "renderCommandEncoderWithDescriptor:")) << "flags " << c.flags << ": the pass stays open";
        if (c.stencilEnabled)
            EXPECT_TRUE(HasLine(added, "setStencilReferenceValue:0")) << JoinRecordLines(added);

        // What was bound before the clear.
        EXPECT_EQ(&fixture.vertex, gfx.GetActiveProgram(1));
        EXPECT_EQ(&fixture.fragment, gfx.GetActiveProgram(2));
        EXPECT_EQ(0, std::memcmp(buffers.EntryData(buffers.Find((uint64_t)64 << 32 | (uint32_t)globals.nameID)), tint, 16));
        EXPECT_EQ(7, gfx.GetStencilRef());
        EXPECT_EQ(3.0f, gfx.GetWorldMatrix().m_Data[12]);
        // The engine's state is back in the device's records after the clear, but the encoder
        // still has the clear's pipeline bound. This draw makes the device send its own state
        // again, which the two checks after it confirm.
        gfx.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_EQ(mtl::kCompareFunctionGreaterEqual, gfx.GetRenderEncoder()->BoundDepthStencilState()->DepthCompareFunction()) << c.flags;
        EXPECT_EQ("xlatMtlMain", gfx.GetRenderEncoder()->BoundRenderPipelineState()->VertexFunction()->FunctionName());
    }
    ASSERT_NE(nullptr, gfx.GetClearShader().vertex);
    EXPECT_EQ("Hidden/InternalClearMetal", gfx.GetClearShader().vertex->label);
    gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
    gfx.SetRenderTargets(shell.BackBufferSetup());
    shell.Present();
    shell.WaitIdle();
    int passes = 0, draws = 0;
    for (const std::string& line : buffer->Record())
    {
        passes += line.find("renderCommandEncoderWithDescriptor:") != std::string::npos ? 1 : 0;
        // Matches lines that begin with "draw", so commands that merely contain the word, such as
        // one naming a drawable, are not counted.
        draws += line.rfind("draw", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(1, passes) << JoinRecordLines(buffer->Record());
    // Three rounds with a clear quad and a draw each make 6, all within a single pass.
    EXPECT_EQ(6, draws) << JoinRecordLines(buffer->Record());
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    gfx.DestroyRenderSurface(color);
    gfx.DestroyRenderSurface(depthStencil);
}

// ---- Tessellated, stereo and indirect null-geometry draws -------------------------------------------

namespace
{
    // A post-tessellation vertex function over quads of 4 control points; with the patch kernel the
    // program computes its factors in a compute pass.
    std::string TessellatedSource(bool withKernel)
    {
        std::string source = "struct ControlPoint { float4 position [[attribute(0)]]; };\n"
                             "struct PatchIn { patch_control_point<ControlPoint> points; };\n"
                             "[[patch(quad, 4)]] vertex float4 vpatch(PatchIn in [[stage_in]], float2 uv [[position_in_patch]]) { return float4(0); }\n";
        if (withKernel)
            source += "kernel void patchKernel(device float4* points [[buffer(0)]], device half* factors [[buffer(1)]], "
                      "uint id [[thread_position_in_grid]]) { factors[id] = 1; }\n";
        return source;
    }

    // The offset a recorded "setTessellationFactorBuffer:<name> offset:<n> ..." line names.
    size_t FactorOffset(const std::string& line)
    {
        // Skips the 8 characters of " offset:" and reads the digits that follow; the conversion
        // stops at the first character that is not a digit. A line without the text gives 0.
        const size_t at = line.find(" offset:");
        return at == std::string::npos ? 0 : (size_t)std::stoul(line.substr(at + 8));
    }
}

// The patch kernel runs in a compute pass (its stage-input region and the dispatch) committed before
// the render pass's drawPatches; without a kernel the factors are 64 bytes of half-float 1s.
TEST(MetalDevice, ATessellatedDrawRunsItsComputePassBeforeDrawingThePatches)
{
    for (bool withKernel : {true, false})
    {
        SCOPED_TRACE(withKernel ? "with the patch kernel" : "without a kernel");
        MetalTestShell shell;
        GfxDeviceMetal& gfx = *shell.gfx;
        ASSERT_TRUE(GetGraphicsCaps().metal.hasTessellation);
        const std::string source = TessellatedSource(withKernel);
        // The last argument sets the tessellation buffer base to 0 instead of the helper's default
        // of 7.
        std::vector<uint8_t> blob = MakeBlob(2, "vpatch", source, 0);
        GpuProgramCreationParams params;
        GpuProgramMetal* vertex = static_cast<GpuProgramMetal*>(CreateMetalGpuProgram(23, blob.data(), blob.size(), params));
        ASSERT_TRUE(vertex->IsSupported());
        vertex->m_VertexChannelMask = 1;
        vertex->m_ChannelBindings[0] = 0;
        EXPECT_EQ(withKernel, vertex->GetPatchKernel() != nullptr);
        GpuProgramMetal fragment;
        ASSERT_TRUE(fragment.CreateFromSource(2, kFragmentSource, std::strlen(kFragmentSource), "fragMain"));
        GpuProgram* programs[kShaderStageCount] = {vertex, &fragment, nullptr, nullptr, nullptr};
        const GpuProgramParameters* parameters[kShaderStageCount] = {};
        gfx.SetShadersThreadable(programs, parameters, nullptr);

        const float points[16] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
        const uint16_t order[4] = {0, 1, 2, 3};
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(points);
        vertexDesc.target = kGfxBufferTargetVertex;
        GfxBuffer* vertices = gfx.CreateBuffer(vertexDesc, points, 0);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(order);
        indexDesc.target = kGfxBufferTargetIndex;
        indexDesc.stride = 2;
        GfxBuffer* indices = gfx.CreateBuffer(indexDesc, order, 0);
        uint8_t layout[48] = {};
        layout[3] = 4;  // position: stream 0, offset 0, float, 4 components
        VertexDeclaration* declaration = gfx.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(layout));
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = 16;
        DrawBuffersRange range;
        // One patch of 4 control points, drawn as 2 instances. The device expresses instances as
        // further patches, so the record shows drawPatches:4 with patchCount:2.
        range.topology = kPrimitiveQuads;
        range.indexCount = 4;
        range.vertexCount = 4;
        range.instanceCount = 2;

        gfx.EnsureRenderPass();
        // Both buffers are held from here on: the render buffer before the draw, the compute
        // buffer right after it. After the present the device no longer offers them.
        const mtl::CommandBufferRef renderBuffer = gfx.GetCommandBuffer();
        gfx.DrawBuffers(indices, 2, &stream, 1, &range, 1, declaration);
        const mtl::CommandBufferRef computeBuffer = gfx.GetComputeCommandBuffer();
        const std::vector<std::string> lines = renderBuffer->Record();
        const int patches = (int)LineIndex(lines, "drawPatches:4 patchStart:0 patchCount:2");
        ASSERT_LT((size_t)patches, lines.size()) << JoinRecordLines(lines);
        const size_t factorsAt = LineIndex(lines, "setTessellationFactorBuffer:");
        ASSERT_LT(factorsAt, (size_t)patches) << JoinRecordLines(lines);
        EXPECT_EQ(1u, vertex->GetPipelineCache().GetCount());
        if (withKernel)
        {
            ASSERT_NE(nullptr, computeBuffer) << "the compute pass has a buffer of its own, committed first";
            const std::vector<std::string> compute = computeBuffer->Record();
            // Within the compute pass the pipeline comes first, then the region that tells how
            // many control points are fed in, then the dispatch. A dispatch ahead of the region
            // would run with an undefined input range.
            const size_t region = LineIndex(compute, "setStageInRegion:");
            const size_t dispatch = LineIndex(compute, "dispatchThreadgroups:");
            EXPECT_LT(LineIndex(compute, "setComputePipelineState:"), region) << JoinRecordLines(compute);
            EXPECT_LT(region, dispatch) << JoinRecordLines(compute);
            EXPECT_LT(dispatch, LineIndex(compute, "endEncoding")) << JoinRecordLines(compute);
            EXPECT_EQ(1u, gfx.GetTessellationPipelineCount());
        }
        else
        {
            EXPECT_TRUE(computeBuffer == nullptr || LineIndex(computeBuffer->Record(), "dispatchThreadgroups:") == computeBuffer->Record().size());
            // A stride of 0 lets all instances read the same factors, so a single set is enough
            // however many instances are drawn.
            EXPECT_NE(std::string::npos, lines[factorsAt].find("instanceStride:0")) << lines[factorsAt];
            // The factors are written on the CPU into the main scratch buffer. They are read here
            // before the present, while that buffer is still the current one, and its label is
            // compared with the recorded line to be sure it is the same buffer.
            const metal::ScratchBufferRecord* main = gfx.GetMainScratch().Current();
            ASSERT_NE(nullptr, main);
            ASSERT_NE(std::string::npos, lines[factorsAt].find(main->buffer->Label())) << lines[factorsAt];
            const uint8_t* factors = main->buffer->Bytes() + FactorOffset(lines[factorsAt]);
            // 32 half floats of 2 bytes make the 64 bytes, and 0x3C00 is 1.0: the patch is drawn
            // without being subdivided.
            for (int i = 0; i < 32; ++i)
            {
                uint16_t half = 0;
                std::memcpy(&half, factors + i * 2, 2);
                EXPECT_EQ(0x3C00, half) << "factor " << i;
            }
        }
        shell.Present();
        shell.WaitIdle();
        if (withKernel)
        {
            // The compute buffer is committed before the buffer that draws the patches.
            const std::vector<mtl::CommandBufferRecord> records = shell.device->RecentRecords();
            // The list's length serves as "not found", and the first match is kept. If the
            // dispatch were missing, its position could not be smaller than that of the patches,
            // so the order check covers its presence as well.
            size_t dispatchRecord = records.size(), patchRecord = records.size();
            for (size_t i = 0; i < records.size(); ++i)
            {
                if (dispatchRecord == records.size() && LineIndex(records[i].lines, "dispatchThreadgroups:") < records[i].lines.size())
                    dispatchRecord = i;
                if (patchRecord == records.size() && LineIndex(records[i].lines, "drawPatches:") < records[i].lines.size())
                    patchRecord = i;
            }
            EXPECT_LT(dispatchRecord, patchRecord);
            EXPECT_LT(patchRecord, records.size());
        }
        EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
        // The vertex program was allocated here and is deleted below, so it is taken off the
        // device first.
        gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
        gfx.DeleteBuffer(vertices);
        gfx.DeleteBuffer(indices);
        VELTO_DELETE(vertex, kMemGfxDevice);
    }
}

// Multi-pass stereo (mode 1): a null-geometry draw is issued once per enabled eye, the eye switched
// (its viewport sent) between the two.
TEST(MetalDevice, NullGeometryDrawsOncePerEnabledEyeInMultiPassStereo)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    PipelineFixture fixture(shell);
    GpuProgram* programs[kShaderStageCount] = {&fixture.vertex, &fixture.fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    gfx.SetBlendState(gfx.CreateBlendState(GfxBlendState()));
    gfx.SetShadersThreadable(programs, parameters, nullptr);
    gfx.SetSinglePassStereoMode(1);
    struct Case
    {
        int eyes;
        int draws;
    };
    // The eyes are a bit mask: 3 enables both and gives two draws, 2 enables one and gives a
    // single draw.
    for (const Case& c : {Case{3, 2}, Case{2, 1}})
    {
        SCOPED_TRACE(c.eyes);
        gfx.SetStereoActiveEye(c.eyes);
        const size_t before = gfx.GetCommandBuffer()->Record().size();
        gfx.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        const std::vector<std::string> all = gfx.GetCommandBuffer()->Record();
        const std::vector<std::string> lines(all.begin() + (std::ptrdiff_t)before, all.end());
        EXPECT_EQ(c.draws, CountRecordLines(lines, "drawPrimitives:Triangle vertexStart:0 vertexCount:3 instanceCount:1")) << JoinRecordLines(lines);
        // The viewport line has to come before the last recorded line, which places it ahead of
        // the second eye's draw.
        if (c.draws == 2)
            EXPECT_LT(LineIndex(lines, "setViewport:"), lines.size() - 1) << JoinRecordLines(lines);
    }
    // Both eyes and mode 0 are put back before the frame is presented, so that the present does
    // not run in stereo.
    gfx.SetStereoActiveEye(3);
    gfx.SetSinglePassStereoMode(0);
    gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// The indexed indirect null-geometry draw: the GPU reads the words where the device draws indirectly;
// otherwise index count (word 0) and instances (word 1) are read on the CPU, at index offset 0.
TEST(MetalDevice, AnIndexedIndirectNullGeometryDrawReadsItsWords)
{
    struct Case
    {
        std::set<int> featureSets;
        const char* draw;
    };
    // The first case lets the GPU fetch the arguments, and the record names an indirect buffer.
    // With the second the device cannot do that, so it reads the words itself and issues an
    // ordinary draw whose index count of 6 is visible.
    const Case cases[] = {
        {{}, "indirectBuffer:"},
        {{1}, "indexCount:6 indexType:UInt16"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.draw);
        MetalShellAnswers answers;
        answers.featureSets = c.featureSets;
        MetalTestShell shell(answers);
        GfxDeviceMetal& gfx = *shell.gfx;
        PipelineFixture fixture(shell);
        GpuProgram* programs[kShaderStageCount] = {&fixture.vertex, &fixture.fragment, nullptr, nullptr, nullptr};
        const GpuProgramParameters* parameters[kShaderStageCount] = {};
        gfx.SetBlendState(gfx.CreateBlendState(GfxBlendState()));
        gfx.SetShadersThreadable(programs, parameters, nullptr);
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(quad);
        // The draw call takes no index size. The buffer's stride of 2 bytes is what makes the
        // indices UInt16 in the recorded line.
        indexDesc.target = kGfxBufferTargetIndex;
        indexDesc.stride = 2;
        GfxBuffer* indices = gfx.CreateBuffer(indexDesc, quad, 0);
        GfxBufferDesc desc;
        desc.size = 20;
        desc.target = kGfxBufferTargetStructured;
        desc.computeBufferID = gfx.CreateComputeBufferID();
        GfxBuffer* arguments = gfx.CreateBuffer(desc, nullptr, 0);
        // Five words, as Metal defines for indexed indirect draws: 6 indices, 2 instances, then
        // first index, base vertex and first instance, all 0. Together they fill the 20 bytes of
        // the buffer.
        const uint32_t words[5] = {6, 2, 0, 0, 0};
        gfx.SetComputeBufferData(arguments, words, sizeof(words), 0);

        gfx.DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, indices, desc.computeBufferID, 0);
        gfx.DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, nullptr, desc.computeBufferID, 0);  // no index buffer: nothing
        gfx.DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, indices, gfx.CreateComputeBufferID(), 0);  // unknown id: nothing
        const std::vector<std::string> lines = gfx.GetCommandBuffer()->Record();
        EXPECT_EQ(1, CountRecordLines(lines, "drawIndexedPrimitives:")) << JoinRecordLines(lines);
        const size_t draw = LineIndex(lines, "drawIndexedPrimitives:");
        ASSERT_LT(draw, lines.size()) << JoinRecordLines(lines);
        EXPECT_NE(std::string::npos, lines[draw].find(c.draw)) << lines[draw];
        EXPECT_NE(std::string::npos, lines[draw].find("indexBufferOffset:0")) << lines[draw];
        // Only the CPU path can show the instance count in the record. On the indirect path the
        // number stays in the argument buffer.
        if (c.featureSets.size() == 1)
            EXPECT_NE(std::string::npos, lines[draw].find("instanceCount:2")) << lines[draw];
        gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
        gfx.DeleteBuffer(arguments);
        gfx.DeleteBuffer(indices);
        shell.Present();
        shell.WaitIdle();
        EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    }
}

// DrawBuffers through the stereo component: once per enabled eye in multi-pass stereo, once with
// twice the instances in instanced stereo, once otherwise.
TEST(MetalDevice, DrawBuffersGoesThroughTheStereoComponent)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    PipelineFixture fixture(shell);
    fixture.vertex.m_VertexChannelMask = 1;
    fixture.vertex.m_ChannelBindings[0] = 0;
    GpuProgram* programs[kShaderStageCount] = {&fixture.vertex, &fixture.fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    gfx.SetBlendState(gfx.CreateBlendState(GfxBlendState()));
    gfx.SetShadersThreadable(programs, parameters, nullptr);
    const float positions[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    GfxBufferDesc vertexDesc;
    vertexDesc.size = sizeof(positions);
    vertexDesc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertices = gfx.CreateBuffer(vertexDesc, positions, 0);
    uint8_t layout[48] = {};
    layout[3] = 3;
    VertexDeclaration* declaration = gfx.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(layout));
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 12;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    range.instanceCount = 1;
    struct Case
    {
        int mode;
        int eyes;
        int draws;
        const char* instances;
    };
    // Columns: stereo mode, enabled eyes, draws, instance text. Mode 0 ignores the eyes and draws
    // once. Mode 1 draws once for each enabled eye, so eyes 3 give two draws and eyes 1 give one.
    // Mode 2 draws once with 1 * 2 = 2 instances.
    const Case cases[] = {{0, 3, 1, "instanceCount:1"}, {1, 3, 2, "instanceCount:1"}, {1, 1, 1, "instanceCount:1"}, {2, 3, 1, "instanceCount:2"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", eyes " << c.eyes);
        gfx.SetSinglePassStereoMode(c.mode);
        gfx.SetStereoActiveEye(c.eyes);
        const size_t before = gfx.GetCommandBuffer()->Record().size();
        // No index buffer is passed, so the range's three vertices are drawn directly and the
        // index size of 2 plays no part.
        gfx.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, declaration);
        const std::vector<std::string> all = gfx.GetCommandBuffer()->Record();
        const std::vector<std::string> lines(all.begin() + (std::ptrdiff_t)before, all.end());
        EXPECT_EQ(c.draws, CountRecordLines(lines, "drawPrimitives:")) << JoinRecordLines(lines);
        EXPECT_EQ(c.draws, CountRecordLines(lines, c.instances)) << JoinRecordLines(lines);
    }

    // The indirect draw goes once per enabled eye in both single-pass modes, once otherwise.
    GfxBufferDesc argumentDesc;
    argumentDesc.size = 16;
    argumentDesc.target = kGfxBufferTargetStructured;
    argumentDesc.computeBufferID = gfx.CreateComputeBufferID();
    GfxBuffer* arguments = gfx.CreateBuffer(argumentDesc, nullptr, 0);
    const uint32_t words[4] = {3, 1, 0, 0};
    gfx.SetComputeBufferData(arguments, words, sizeof(words), 0);
    // Mode 2 differs from the direct draw here: the instance count lies in the argument buffer,
    // where the device does not double it, so two enabled eyes need two draws. With eyes 2 a
    // single draw is left. The instance text is unused in this table.
    const Case indirect[] = {{0, 3, 1, ""}, {1, 3, 2, ""}, {2, 2, 1, ""}, {2, 3, 2, ""}};
    for (const Case& c : indirect)
    {
        SCOPED_TRACE(testing::Message() << "indirect, mode " << c.mode << ", eyes " << c.eyes);
        gfx.SetSinglePassStereoMode(c.mode);
        gfx.SetStereoActiveEye(c.eyes);
        const size_t before = gfx.GetCommandBuffer()->Record().size();
        gfx.DrawBuffersIndirect(nullptr, &stream, 1, declaration, kPrimitiveTriangles, argumentDesc.computeBufferID, 0);
        const std::vector<std::string> all = gfx.GetCommandBuffer()->Record();
        const std::vector<std::string> lines(all.begin() + (std::ptrdiff_t)before, all.end());
        EXPECT_EQ(c.draws, CountRecordLines(lines, "drawPrimitives")) << JoinRecordLines(lines);
    }
    gfx.DeleteBuffer(arguments);
    gfx.SetStereoActiveEye(3);
    gfx.SetSinglePassStereoMode(0);
    gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
    gfx.DeleteBuffer(vertices);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}
