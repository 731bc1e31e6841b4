// The Metal display surfaces on the Metal device, in the test's own process: the player started on
// the sample with the Metal framework there (as --graphics-api metal starts it), headless over the
// recording Metal layer, which draws only clears and copies. The main display's surface over the
// main view's layer, a further screen's Metal surface, the device's surface records the shell makes,
// the drawable taken once a frame, the final blit of a lower rendering size, the rebuilt pair as the
// device's back buffer, and one frame's order in the layer's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppShell/DisplayManager.h"
#include "AppShell/MetalFramework.h"
#include "AppShell/MetalHelper.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"

namespace
{
    WiredPlayer* s_MetalPlayer = nullptr;

    class MetalPlayerEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            if (!RunSelectsTestsOf({TestFileName(__FILE__)}))
                return;
            SetMetalFrameworkPresent(true);
            s_MetalPlayer = new WiredPlayer(VELTO_SAMPLE_BUNDLE);  // its 750 x 1334 screen, headless
            ASSERT_TRUE(s_MetalPlayer->LaunchAndRunOneFrame());
        }
        void TearDown() override
        {
            if (s_MetalPlayer == nullptr)
                return;
            EXPECT_TRUE(s_MetalPlayer->Terminate());
            delete s_MetalPlayer;
            s_MetalPlayer = nullptr;
        }
    };
    ::testing::Environment* const s_MetalEnvironment = ::testing::AddGlobalTestEnvironment(new MetalPlayerEnvironment);

    VeltoAppController& Controller() { return s_MetalPlayer->Controller(); }
    void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            Controller().DisplayLink()->Fire();
        WaitForRenderWorker();
    }
    RenderSurfaceMetal& Real(RenderSurfaceBase* surface) { return *ToMetal(GetGfxDevice().GetRealRenderSurface(surface)); }
    std::string RecordText(const std::vector<mtl::CommandBufferRecord>& records)
    {
        std::string text;
        for (const mtl::CommandBufferRecord& record : records)
        {
            text += "== " + record.name + "\n";
            for (const std::string& line : record.lines)
                text += "   " + line + "\n";
        }
        return text;
    }
    // The index of the first line at or after from holding the text, or -1.
    int LineWith(const std::vector<std::string>& lines, const std::string& text, int from = 0)
    {
        for (int i = std::max(from, 0); i < int(lines.size()); ++i)
            if (lines[size_t(i)].find(text) != std::string::npos)
                return i;
        return -1;
    }
}

TEST(MetalSurface, TheMainDisplaysSurfaceIsAMetalOneOverTheMainViewsLayer)
{
    ASSERT_NE(nullptr, s_MetalPlayer);
    ASSERT_EQ(4, Controller().RenderingAPI());
    ASSERT_NE(nullptr, VeltoGetMetalDevice());
    EXPECT_EQ(VeltoGetMetalDevice(), GetMetalDevice());  // the device the engine's Metal device took
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    ASSERT_NE(nullptr, main);
    ASSERT_EQ(4, main->Api());
    const VeltoDisplaySurfaceMTL& surface = Controller().MainSurfaceMTL();
    EXPECT_EQ(&surface, main->SurfaceMTL());
    const mtl::Layer& layer = Controller().MainLayer();
    EXPECT_FALSE(layer.IsFramebufferOnly());
    EXPECT_EQ(750, layer.DrawableWidth());
    EXPECT_EQ(1334, layer.DrawableHeight());
    EXPECT_EQ(VeltoGetMetalDevice(), layer.GetDevice());
    EXPECT_EQ(750u, surface.systemW);
    EXPECT_EQ(1334u, surface.systemH);
    EXPECT_NE(nullptr, surface.commandQueue);
    EXPECT_NE(nullptr, surface.drawableCommandQueue);
    EXPECT_EQ(surface.commandQueue, VeltoMainDisplayCommandQueue());
    EXPECT_EQ(surface.drawableCommandQueue, VeltoMainDisplaySecondCommandQueue());
    for (const mtl::TextureRef& proxy : surface.drawableProxyRT)
    {
        ASSERT_NE(nullptr, proxy);
        EXPECT_EQ(750, proxy->Width());
        EXPECT_EQ(mtl::PixelFormat(surface.colorFormat), proxy->Format());
    }
    // Depth and stencil always exist; the engine's handles are the device's surface records.
    ASSERT_NE(nullptr, surface.depthRB);
    ASSERT_NE(nullptr, surface.stencilRB);
    EXPECT_EQ(mtl::kPixelFormatDepth32Float, surface.depthRB->Format());
    EXPECT_EQ(mtl::kPixelFormatStencil8, surface.stencilRB->Format());
    EXPECT_EQ(surface.depthRB, Real(surface.engineDepthBuffer).texture);
    EXPECT_EQ(surface.stencilRB, Real(surface.engineDepthBuffer).resolveOrStencil);
    EXPECT_EQ(&surface, Real(surface.engineColorBuffer).drawableSource);
    EXPECT_EQ(surface.engineColorBuffer, VeltoMainDisplayColorSurface());
    EXPECT_EQ(surface.engineDepthBuffer, VeltoMainDisplayDepthSurface());
}

TEST(MetalSurface, AFurtherScreensConnectionGetsAMetalSurface)
{
    ASSERT_NE(nullptr, s_MetalPlayer);
    ShellWindowMetrics metrics;
    metrics.width = metrics.pixelWidth = 1920;
    metrics.height = metrics.pixelHeight = 1080;
    Controller().ScreenDidConnect(5, metrics);
    ASSERT_EQ(2, DisplayManager::Instance().DisplayCount());
    ASSERT_NE(nullptr, GetDisplayRecord(1));  // the main display first, then the further one
    void* further = GetDisplayRecord(1)->screen;
    ASSERT_NE(nullptr, further);
    int32_t width = 0, height = 0;
    VeltoGetDisplaySystemResolution(further, &width, &height);
    EXPECT_EQ(1920, width);
    EXPECT_EQ(1080, height);
    DisplayConnection* connection = DisplayManager::Instance().Display(further);
    ASSERT_NE(nullptr, connection);
    ASSERT_EQ(4, connection->Api());
    ASSERT_NE(nullptr, connection->Layer());
    EXPECT_EQ(1920, connection->Layer()->DrawableWidth());
    EXPECT_FALSE(connection->Layer()->IsFramebufferOnly());
    const size_t failures = VeltoGetMetalDevice()->ValidationFailures().size();
    RunFrames(1);
    EXPECT_EQ(failures, VeltoGetMetalDevice()->ValidationFailures().size());
    // Its engine colour stands for its layer's drawable from the frame's start on.
    EXPECT_EQ(connection->SurfaceMTL(), Real(connection->EngineColorBuffer()).drawableSource);
    Controller().ScreenDidDisconnect(5);
    EXPECT_EQ(1, DisplayManager::Instance().DisplayCount());
}

// The shell's colour surface over a texture is a device surface of the texture's pixel format that
// remembers its display surface; the device takes that surface's drawable at the first pass into it,
// once a frame.
TEST(MetalSurface, TheShellsSurfacesAreDeviceRecordsAndTheDrawableIsTakenOnceAFrame)
{
    ASSERT_NE(nullptr, s_MetalPlayer);
    WaitForRenderWorker();
    VeltoDisplaySurfaceMTL& display = const_cast<VeltoDisplaySurfaceMTL&>(Controller().MainSurfaceMTL());
    mtl::TextureDescriptor descriptor = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm_sRGB, 64, 32);
    descriptor.usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget;
    mtl::TextureRef texture = VeltoGetMetalDevice()->NewTexture(descriptor);
    RenderSurfaceBase* surface = VeltoCreateMetalColorSurface(nullptr, texture, nullptr, SurfaceDescriptionMTL{64, 32, 1}, &display);
    ASSERT_NE(nullptr, surface);
    RenderSurfaceMetal& real = Real(surface);
    EXPECT_EQ(texture, real.texture);
    EXPECT_EQ(mtl::kPixelFormatBGRA8Unorm_sRGB, real.texture->Format());
    EXPECT_EQ(&display, real.drawableSource);
    EXPECT_EQ(64, surface->width);
    EXPECT_EQ(1, surface->isColor);
    VeltoDestroyRenderSurface(surface);
    EXPECT_EQ(nullptr, surface);

    const int taken = Controller().MainLayer().DrawablesTaken();
    RunFrames(2);
    EXPECT_EQ(taken + 2, Controller().MainLayer().DrawablesTaken());
}

// A rendering size below the layer's makes the present draw the final blit onto the drawable, with
// the blit texture's texel size (1 / 375, -1 / 667); the rebuilt pair is the device's back buffer and
// the next frame begins on it; going back to the layer's size rebuilds again, without a validation
// failure either way.
TEST(MetalSurface, ALowerRenderingSizeIsBlitOntoTheDrawable)
{
    ASSERT_NE(nullptr, s_MetalPlayer);
    const VeltoDisplaySurfaceMTL& surface = Controller().MainSurfaceMTL();
    const size_t failures = VeltoGetMetalDevice()->ValidationFailures().size();
    GetScreenManager().RequestResolution(375, 667, 1, 60);
    RunFrames(2);
    ASSERT_NE(nullptr, surface.targetColorRT);
    EXPECT_EQ(375, surface.targetColorRT->Width());
    EXPECT_EQ(667, surface.targetColorRT->Height());
    EXPECT_GE(surface.finalBlits, 1);
    LowerResBlitTexture* blit = GetScreenManager().GetLowerResBlitTexture();
    ASSERT_NE(nullptr, blit);
    float x = 0, y = 0;
    blit->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(1.0f / 375.0f, x);
    EXPECT_FLOAT_EQ(-1.0f / 667.0f, y);
    WaitForRenderWorker();
    GfxDevice& real = GetRealGfxDevice();
    EXPECT_EQ(GetGfxDevice().GetRealRenderSurface(surface.engineColorBuffer), real.GetBackBufferColorSurface());
    EXPECT_EQ(GetGfxDevice().GetRealRenderSurface(surface.engineDepthBuffer), real.GetBackBufferDepthSurface());
    const std::vector<mtl::CommandBufferRecord> records = VeltoGetMetalDevice()->RecentRecords();
    ASSERT_FALSE(records.empty());
    const std::vector<std::string>& lines = records.back().lines;
    const int blitPipeline = LineWith(lines, "setRenderPipelineState:Final Blit");
    EXPECT_GE(blitPipeline, 0) << RecordText({records.back()});
    EXPECT_LT(blitPipeline, LineWith(lines, "presentDrawable:")) << RecordText({records.back()});

    GetScreenManager().RequestResolution(-1, -1, 1, 60);
    RunFrames(2);
    EXPECT_EQ(nullptr, surface.targetColorRT);
    EXPECT_EQ(750u, surface.targetW);
    EXPECT_EQ(failures, VeltoGetMetalDevice()->ValidationFailures().size());
}

// One frame as the layer recorded it: the passes, the present on the device's command buffer, its
// completed handler and commit, then the next frame's first pass into the main display's surfaces.
TEST(MetalSurface, OneFramesOrderInTheLayersRecord)
{
    ASSERT_NE(nullptr, s_MetalPlayer);
    RunFrames(2);
    const std::vector<mtl::CommandBufferRecord> records = VeltoGetMetalDevice()->RecentRecords();
    ASSERT_GE(records.size(), 2u);
    const std::vector<std::string>& frame = records[records.size() - 2].lines;
    const int pass = LineWith(frame, "renderCommandEncoderWithDescriptor:");
    const int end = LineWith(frame, "endEncoding", pass);
    const int present = LineWith(frame, "presentDrawable:", end);
    const int handler = LineWith(frame, "addCompletedHandler:", present);
    const int commit = LineWith(frame, "commit", handler);
    EXPECT_GE(pass, 0) << RecordText(records);
    EXPECT_GT(end, pass);
    EXPECT_GT(present, end);
    EXPECT_GT(handler, present);
    EXPECT_GT(commit, handler);
    const std::vector<std::string>& next = records.back().lines;
    ASSERT_FALSE(next.empty());
    EXPECT_NE(std::string::npos, next.front().find("renderCommandEncoderWithDescriptor:")) << RecordText({records.back()});
    EXPECT_NE(std::string::npos, next.front().find("Drawable")) << next.front();
}

// A display surface record of its own over a layer of its own, built on the running device: the
// formats sRGB and wide colour ask for, a sample count the device refuses becoming 4 for colour, depth
// and stencil, a multisampled colour without a target resolving into the frame's drawable (no copy),
// and a buffer-backed target asked for at the layer's size.
TEST(MetalSurface, TheBuffersFollowTheParameters)
{
    ASSERT_NE(nullptr, s_MetalPlayer);
    WaitForRenderWorker();
    struct Case
    {
        const char* name;
        int srgb, wideColor, msaa, renderW, useCVTextureCache;
        uint32_t format;
        int samples;
        bool target;
    };
    const Case cases[] = {
        {"sRGB at a lower size", 1, 0, 0, 375, 0, mtl::kPixelFormatBGRA8Unorm_sRGB, 1, true},
        {"wide colour", 0, 1, 0, -1, 0, mtl::kPixelFormatBGR10_XR, 1, false},
        {"2 samples refused: 4", 0, 0, 2, -1, 0, mtl::kPixelFormatBGRA8Unorm, 4, false},
        {"buffer-backed target at the layer's size", 0, 0, 0, -1, 1, mtl::kPixelFormatBGRA8Unorm, 1, true},
    };
    VeltoGetMetalDevice()->SetSupportedSampleCounts({1, 4});
    for (const Case& c : cases)
    {
        mtl::Layer layer;
        VeltoDisplaySurfaceMTL surface;
        InitRenderingMTL(surface, layer);
        RenderingSurfaceParams params;
        params.srgb = c.srgb;
        params.wideColor = c.wideColor;
        params.msaaSamples = c.msaa;
        params.renderW = c.renderW;
        params.renderH = c.renderW > 0 ? 667 : -1;
        params.useCVTextureCache = c.useCVTextureCache;
        ASSERT_TRUE(RecreateSurfaceMTL(surface, params, 750, 1334)) << c.name;
        EXPECT_EQ(mtl::PixelFormat(c.format), layer.GetPixelFormat()) << c.name;
        EXPECT_TRUE(layer.DrawsAsynchronously()) << c.name;
        EXPECT_FALSE(layer.PresentsWithTransaction()) << c.name;
        EXPECT_EQ(c.target, surface.targetColorRT != nullptr) << c.name;
        if (surface.targetColorRT != nullptr)
        {
            EXPECT_EQ(mtl::PixelFormat(c.format), surface.targetColorRT->Format()) << c.name;
            EXPECT_EQ("targetColorRT", surface.targetColorRT->Label()) << c.name;
        }
        ASSERT_NE(nullptr, surface.depthRB) << c.name;
        ASSERT_NE(nullptr, surface.stencilRB) << c.name;
        EXPECT_EQ(c.samples, surface.depthRB->SampleCount()) << c.name;
        EXPECT_EQ(c.samples, surface.stencilRB->SampleCount()) << c.name;
        if (c.msaa > 1)
        {
            ASSERT_NE(nullptr, surface.targetAAColorRT) << c.name;
            EXPECT_EQ(c.samples, surface.targetAAColorRT->SampleCount()) << c.name;
            // Bound at the frame's start: drawn multisampled, resolved into the drawable.
            BeginSurfaceFrameMTL(surface);
            EXPECT_EQ(surface.targetAAColorRT, Real(surface.engineColorBuffer).texture) << c.name;
            EXPECT_EQ(surface.systemColorRB, Real(surface.engineColorBuffer).resolveOrStencil) << c.name;
            EXPECT_EQ(&surface, Real(surface.engineColorBuffer).drawableSource) << c.name;
            EndSurfaceFrameMTL(surface);
        }
        EXPECT_EQ(0, surface.proxyCounter) << c.name;
        EXPECT_EQ(-1, surface.proxyState[2]) << c.name;
        DestroySurfaceMTL(surface);
    }
    VeltoGetMetalDevice()->SetSupportedSampleCounts({1, 2, 4, 8});
}
