// The main display in the test's own process: the --save-frame picture after a frame whose device
// clear of the back buffer is known decodes to the display's pixel size with those pixels, the top
// row first; the display surface's buffers, copies and presents on the headless ES context. The
// engine starts once per process, so this runs in a process of its own with one player for its tests.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "AppShell/FrameCapture.h"
#include "AppShell/GlesHelper.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Platform/EGL/EGLShell.h"
#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Graphics/Texture/ImageDecoding.h"
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"

namespace
{
    // Null until the environment below has a player. SaveFrameTest and the fixture's SetUp both
    // assert on it before they use the device.
    WiredPlayer* s_SaveFramePlayer = nullptr;

    // The displays' tests run in the same player.
    ::testing::Environment* const s_SaveFrameEnvironment = ::testing::AddGlobalTestEnvironment(
        new WiredPlayerEnvironment(VELTO_SAMPLE_BUNDLE, s_SaveFramePlayer, {"SaveFrameTests.cpp", "DisplayManagerTests.cpp"}));

    // A file that cannot be opened gives an empty vector, the same as an empty file, so the caller
    // has to check for emptiness before it decodes the bytes.
    std::vector<uint8_t> ReadFile(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        if (FILE* file = std::fopen(path.c_str(), "rb"))
        {
            uint8_t buffer[65536];
            size_t read;
            // fread returns a short count for the last block and 0 at the end or on an error. Only
            // the bytes really read are appended, so stale buffer contents never reach the result.
            while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + read);
            std::fclose(file);
        }
        return bytes;
    }

    // Asks the device for its back buffer surfaces at each call instead of keeping them, so once a
    // test has put its own pair in place the clear lands there. It also leaves that pair as the
    // active render target.
    void ClearBackBuffer(const float color[4])
    {
        GfxDevice& device = GetGfxDevice();
        RenderTargetSetup setup;
        setup.color[0] = device.GetBackBufferColorSurface();
        setup.depth = device.GetBackBufferDepthSurface();
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        device.Clear(1, color, 1.0f, 0);
    }
}

// Paints two known colours at the rendering size, saves the picture through the controller and
// decodes the PNG again. A flipped, unscaled or translucent picture would each fail the pixel
// loop.
TEST(SaveFrameTest, ThePictureIsThePresentedBackBufferTopRowFirst)
{
    ASSERT_NE(nullptr, s_SaveFramePlayer);
    // The engine draws at the rendering size (the sample's screen size), the layer is 750 x 1334.
    const RenderSurfaceBase* backBuffer = GetGfxDevice().GetBackBufferColorSurface();
    const int width = backBuffer->width, height = backBuffer->height;
    ASSERT_GT(height, 0);
    // As bytes this is 64, 128, 191: 0.25 * 255 = 63.75, 0.5 * 255 = 127.5 and 0.75 * 255 =
    // 191.25, rounded.
    const float blue[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ClearBackBuffer(blue);
    // The top eighth red: in GL's window coordinates the upper rows.
    const int band = height / 8;
    // Alpha is 0.5 on purpose: the loop below demands 255 everywhere, so the picture must not take
    // its alpha from the back buffer.
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    // The scissor's y counts from the bottom, so the band starts at height - band. With a height
    // of 667 the band is 83 rows and starts at row 584.
    GetGfxDevice().SetScissorRect(RectInt{0, height - band, width, band});
    ClearBackBuffer(red);
    // The scissor is device state that outlasts the clear; left on, it would confine later drawing
    // to the band.
    GetGfxDevice().DisableScissor();
    VeltoNotifyPresent(nullptr);  // the engine's present (headless it leaves the layer alone)

    // The process id keeps test processes that share the temporary folder from writing over each
    // other's picture.
    const std::string file = ::testing::TempDir() + "velto-save-frame-" + std::to_string(getpid()) + ".png";
    std::string error;
    ASSERT_TRUE(s_SaveFramePlayer->Controller().CaptureMainDisplay(file, error)) << error;
    const std::vector<uint8_t> png = ReadFile(file);
    // Removed before the bytes are checked, so a failing assertion further down leaves no picture
    // in the temporary folder.
    std::remove(file.c_str());
    ASSERT_FALSE(png.empty());

    Texture2D* texture = CreateObjectOfType<Texture2D>();
    texture->Reset();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), false, false));
    ASSERT_EQ(750, texture->GetDataWidth());
    ASSERT_EQ(1334, texture->GetDataHeight());
    std::vector<ColorRGBA32> pixels(size_t(750) * 1334);
    ASSERT_TRUE(texture->GetPixels32(0, pixels.data(), int64_t(pixels.size())));
    // The pixels are already copied out, so the texture can go before the comparison, whatever its
    // result.
    DeleteEngineObject(texture);
    // Texture rows run bottom to top: the lower rows are the blue clear, the upper band the red one
    // (rows at the scaled band's edge are filtered and not checked), each with alpha 255.
    const int redFrom = 1334 - band * 1334 / height;
    size_t wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        // Row 0 is the bottom of the picture. For a back buffer 667 high, band is 83, the scaled
        // band 83 * 1334 / 667 = 166 rows and redFrom 1168: rows 1166 to 1170 are skipped, those
        // from 1171 up must be red and those up to 1165 blue.
        const int row = int(i / 750);
        if (row >= redFrom - 2 && row <= redFrom + 2)
            continue;
        const ColorRGBA32 expected = row > redFrom ? ColorRGBA32{255, 0, 0, 255} : ColorRGBA32{64, 128, 191, 255};
        const ColorRGBA32& p = pixels[i];
        // One step of tolerance per colour channel allows for rounding on the way to the PNG;
        // alpha has none.
        if (std::abs(p.r - expected.r) > 1 || std::abs(p.g - expected.g) > 1 || std::abs(p.b - expected.b) > 1 || p.a != 255)
        {
            // Only the first wrong pixel is printed. The picture has 1,000,500 of them, and the
            // total is reported once after the loop.
            if (wrong++ == 0)
                ADD_FAILURE() << "pixel " << i << ": " << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a);
        }
    }
    EXPECT_EQ(0u, wrong);

    // A folder that does not exist: the reason is given and nothing is left behind.
    EXPECT_FALSE(WriteMainDisplayPNG(::testing::TempDir() + "no-such-folder/x.png", error));
    // The text is the system's message for a missing path, so the error must carry the reason and
    // not just the fact that writing failed.
    EXPECT_NE(std::string::npos, error.find("No such file")) << error;
}

namespace
{
    // Builds a display surface on the player's device for a test and puts the device's own back
    // buffer back afterwards.
    class DisplaySurfaceTest : public ::testing::Test
    {
    protected:
        // Keeps copies of the surfaces, not pointers to them, so TearDown can put back what they
        // held even if a test changes the device's own surface objects in between.
        void SetUp() override
        {
            ASSERT_NE(nullptr, s_SaveFramePlayer);
            savedColor = *ToGLES(GetGfxDevice().GetBackBufferColorSurface());
            savedDepth = *ToGLES(GetGfxDevice().GetBackBufferDepthSurface());
            savedHandle = GetCurrentFramebufferCacheGLES(&GetGfxDevice())->backBufferFramebuffer;
        }
        void TearDown() override
        {
            // The order matters: the test's surface is destroyed, the saved pair becomes the back
            // buffer again, and only then is the device asked for its back buffer to bind it. A
            // test may end with its own surfaces as the active target, so restoring the back
            // buffer alone would not be enough.
            GfxDevice& device = GetGfxDevice();
            DestroySurfaceGLES(device, surface);
            SetBackBufferSurfaces(device, &savedColor, &savedDepth, &savedHandle);
            RenderTargetSetup target;
            target.color[0] = device.GetBackBufferColorSurface();
            target.colorCount = 1;
            target.depth = device.GetBackBufferDepthSurface();
            target.flags = 0x10;
            device.SetRenderTargets(target);
        }
        // Clears the engine's back buffer, prepares the present and presents onto the layer; the
        // layer's pixels.
        std::vector<uint8_t> ClearAndPresent(const float color[4], bool linear)
        {
            ClearBackBuffer(color);
            PreparePresentGLES(GetGfxDevice(), surface, linear);
            PresentSurfaceGLES(GetGfxDevice(), surface);
            int width = 0, height = 0;
            std::vector<uint8_t> pixels;
            // These are EXPECT checks because gtest's ASSERT macros work only in functions
            // returning void. They matter to callers too: CountOff finds nothing wrong in an empty
            // picture, so a failed read shows up here and not there.
            EXPECT_TRUE(ReadMainSurfacePixels(width, height, pixels));
            EXPECT_EQ(750, width);
            EXPECT_EQ(1334, height);
            return pixels;
        }
        // Pixels whose colour is off by more than the tolerance.
        static size_t CountOff(const std::vector<uint8_t>& pixels, int r, int g, int b, int tolerance)
        {
            // A pixel counts once however many of its channels are off, and alpha is not compared.
            // The loop condition leaves out an incomplete pixel at the end.
            size_t off = 0;
            for (size_t i = 0; i + 3 < pixels.size(); i += 4)
                off += std::abs(pixels[i] - r) > tolerance || std::abs(pixels[i + 1] - g) > tolerance || std::abs(pixels[i + 2] - b) > tolerance;
            return off;
        }
        RenderSurfaceGLES savedColor, savedDepth;
        GLFramebufferHandle savedHandle;
        // gtest makes a new fixture object for each test, so the build and copy counters checked
        // below do not carry over from one test to the next.
        VeltoDisplaySurfaceGLES surface;
    };

    const float kBlue[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Used for the linear case: 0.5 encoded as sRGB is 1.055 * 0.5^(1/2.4) - 0.055 = 0.735, which
    // is 188 as a byte, whereas an unconverted copy would show 128.
    const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
}

TEST_F(DisplaySurfaceTest, WithoutRequestsTheEngineDrawsIntoTheLayerAndNothingIsCopied)
{
    RenderingSurfaceParams params;
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, true));
    // Building the surface and giving it to the engine are separate steps. ClearAndPresent clears
    // whatever back buffer the device reports, so the new pair has to be handed over first, after
    // every rebuild.
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    EXPECT_EQ(0u, surface.targetFB);
    EXPECT_EQ(0u, surface.msaaFB);
    EXPECT_EQ(nullptr, surface.systemColorBuffer);
    ASSERT_NE(nullptr, surface.engineColorBuffer);
    EXPECT_EQ(surface.systemColorRB, surface.engineColorBuffer->renderbuffer);
    const std::vector<uint8_t> pixels = ClearAndPresent(kBlue, false);
    EXPECT_EQ(0, surface.targetCopies);
    // No tolerance here: with no copy in between, the layer must hold exactly the cleared bytes.
    EXPECT_EQ(0u, CountOff(pixels, 64, 128, 191, 0)) << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]) << " " << int(pixels[3]);
}

TEST_F(DisplaySurfaceTest, ALowerResolutionIsRenderedIntoATargetCopiedOverTheWholeLayer)
{
    RenderingSurfaceParams params;
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, true));
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    params.renderW = 375;
    params.renderH = 667;
    // Rebuilds the live surface from the layer's size to half of it each way, so the change of
    // resolution is covered as well as the result.
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, true));
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    EXPECT_NE(0u, surface.targetFB);
    EXPECT_EQ(375u, surface.targetW);
    EXPECT_EQ(667u, surface.targetH);
    ASSERT_NE(nullptr, surface.engineDepthBuffer);
    EXPECT_EQ(375, surface.engineDepthBuffer->width);
    // The depth buffer is the target's.
    glBindFramebuffer(GL_FRAMEBUFFER, surface.targetFB);
    GLint depth = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depth);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The GL calls above changed the framebuffer binding without the device knowing. Dropping its
    // cached state keeps it from skipping a bind it believes is already in place.
    GetGfxDevice().InvalidateState();
    EXPECT_EQ(GLint(surface.depthRB), depth);

    std::vector<uint8_t> pixels = ClearAndPresent(kBlue, false);
    EXPECT_EQ(1, surface.targetCopies);
    EXPECT_EQ(0u, CountOff(pixels, 64, 128, 191, 1));
    // Linear colour space: the copy converts to sRGB.
    pixels = ClearAndPresent(kGrey, true);
    // The counter runs on across presents, so 2 means one copy for each of the two.
    EXPECT_EQ(2, surface.targetCopies);
    EXPECT_EQ(0u, CountOff(pixels, 188, 188, 188, 1));
}

TEST_F(DisplaySurfaceTest, MultisamplingResolvesIntoTheLayerOrTheTarget)
{
    RenderingSurfaceParams params;
    params.msaaSamples = 4;
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, true));
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    EXPECT_EQ(4, surface.msaaSamples);
    EXPECT_NE(0u, surface.msaaFB);
    EXPECT_EQ(0u, surface.targetFB);
    // At the layer's own size the samples resolve straight into it, so the colour is exact and no
    // copy is counted; the smaller size below adds the target and one copy.
    EXPECT_EQ(0u, CountOff(ClearAndPresent(kBlue, false), 64, 128, 191, 0));
    EXPECT_EQ(0, surface.targetCopies);

    params.renderW = 375;
    params.renderH = 667;
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, true));
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    EXPECT_NE(0u, surface.targetFB);
    EXPECT_EQ(0u, CountOff(ClearAndPresent(kBlue, false), 64, 128, 191, 1));
    EXPECT_EQ(1, surface.targetCopies);
}

TEST_F(DisplaySurfaceTest, TogglingDepthRebuildsOnlyTheDepthBufferAndNoMultisamplingMeansNoSamples)
{
    RenderingSurfaceParams params;
    params.renderW = 375;
    params.renderH = 667;
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, true));
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    RenderSurfaceGLES* color = surface.engineColorBuffer;
    RenderSurfaceGLES* depth = surface.engineDepthBuffer;
    // The counters are noted before the change so that the checks can tell a rebuilt part from one
    // that was kept, which equal sizes alone would not show.
    const int targets = surface.targetBuilds, depths = surface.depthBuilds, engines = surface.engineBuilds;
    const uint32_t target = surface.targetColorRT;
    params.disableDepthAndStencil = 1;
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, true));
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    EXPECT_EQ(targets, surface.targetBuilds);
    EXPECT_EQ(engines, surface.engineBuilds);
    EXPECT_EQ(depths + 1, surface.depthBuilds);
    EXPECT_EQ(0u, surface.depthRB);
    EXPECT_EQ(target, surface.targetColorRT);
    EXPECT_EQ(color, surface.engineColorBuffer);
    // The depth surface object stays the same although its renderbuffer is now 0, so a pointer
    // taken before the change still matches.
    EXPECT_EQ(depth, surface.engineDepthBuffer);
    EXPECT_EQ(0u, CountOff(ClearAndPresent(kBlue, false), 64, 128, 191, 1));

    params.msaaSamples = 4;
    // The last argument is false this time, and it wins over the four samples requested: no
    // multisample framebuffer is made.
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, false));
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    EXPECT_EQ(0, surface.msaaSamples);
    EXPECT_EQ(0u, surface.msaaFB);
}

TEST_F(DisplaySurfaceTest, AVideoBufferTargetThatCannotBeMadeFallsBackToAPlainTargetOfTheLayerSize)
{
    RenderingSurfaceParams params;
    // No rendering size is set, so this request is the sole reason for a target. Its failure is
    // reported on stdout, yet the rebuild still succeeds.
    params.useCVTextureCache = 1;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, true));
    // The whole captured output is compared, so a second message or a trailing newline would fail
    // too.
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: " + std::to_string(kCVReturnUnavailable), ::testing::internal::GetCapturedStdout());
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    EXPECT_EQ(nullptr, surface.cvTextureCache);
    EXPECT_NE(0u, surface.targetColorRT);  // made although the sizes match
    EXPECT_NE(0u, surface.targetFB);
    EXPECT_EQ(750u, surface.targetW);
    EXPECT_EQ(0u, CountOff(ClearAndPresent(kBlue, false), 64, 128, 191, 1));
    EXPECT_EQ(1, surface.targetCopies);
}

TEST_F(DisplaySurfaceTest, TheBackBufferCallMakesThePairTheActiveTarget)
{
    RenderingSurfaceParams params;
    params.renderW = 375;
    params.renderH = 667;
    // The smaller rendering size is needed to get a system colour buffer apart from the engine's;
    // at the layer's size that pointer is null.
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, true));
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    GfxDevice& device = GetGfxDevice();

    VeltoSetBackBuffer(surface.systemColorBuffer, surface.systemDepthBuffer);
    EXPECT_EQ(1, device.GetActiveRenderTargetCount());
    EXPECT_EQ(surface.systemColorBuffer, device.GetActiveRenderColorSurface(0));
    EXPECT_EQ(surface.systemDepthBuffer, device.GetActiveRenderDepthSurface());
    // Bound at once: the system framebuffer is the GL draw binding.
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLint(surface.systemFB), bound);

    // Without a colour surface the target is depth only: the active count drops to 0 while the
    // depth surface is still set.
    VeltoSetBackBuffer(nullptr, surface.engineDepthBuffer);
    EXPECT_EQ(0, device.GetActiveRenderTargetCount());
    EXPECT_EQ(surface.engineDepthBuffer, device.GetActiveRenderDepthSurface());
}

TEST_F(DisplaySurfaceTest, TheSystemBlitDrawsTheSourceOverTheWholeSystemFramebufferThroughTheBlitTexture)
{
    RenderingSurfaceParams params;
    params.renderW = 375;
    params.renderH = 667;
    ASSERT_TRUE(RecreateSurfaceGLES(GetGfxDevice(), surface, params, 750, 1334, true));
    VeltoDisplayRecreateSurface(surface.engineColorBuffer, surface.engineDepthBuffer);
    GfxDevice& device = GetGfxDevice();
    // The target texture red and the system framebuffer black, behind the device's back.
    glBindFramebuffer(GL_FRAMEBUFFER, surface.targetFB);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFB);
    // Black differs from the red source, so any pixel the blit misses is counted at the end.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    device.InvalidateState();

    // A missing source or destination colour buffer is refused with false. Both refusals come
    // before the real blit, so they cannot disturb its result.
    EXPECT_FALSE(VeltoBlitToSystemFramebuffer(nullptr, surface.systemColorBuffer, surface.systemDepthBuffer, false));
    EXPECT_FALSE(VeltoBlitToSystemFramebuffer(surface.engineColorBuffer, nullptr, surface.systemDepthBuffer, false));
    ASSERT_TRUE(VeltoBlitToSystemFramebuffer(surface.engineColorBuffer, surface.systemColorBuffer, surface.systemDepthBuffer, false));
    EXPECT_EQ(surface.systemColorBuffer, device.GetActiveRenderColorSurface(0));

    // The blit texture stands for the target texture at the target's size.
    LowerResBlitTexture* blit = GetScreenManager().GetLowerResBlitTexture();
    ASSERT_NE(nullptr, blit);
    float texelX = 0.0f, texelY = 0.0f;
    blit->GetTexelSize(texelX, texelY);
    EXPECT_FLOAT_EQ(1.0f / 375.0f, texelX);
    EXPECT_FLOAT_EQ(1.0f / 667.0f, texelY);
    EXPECT_EQ(375, blit->GetDataWidth());
    const TextureGLES* record = FindTextureGLES(blit->GetTextureID());
    ASSERT_NE(nullptr, record);
    // The record carries the target's own GL name, so the blit samples the target itself and not a
    // copy of its pixels.
    EXPECT_EQ(surface.targetColorRT, record->name);

    std::vector<uint8_t> pixels(size_t(750) * 1334 * 4);
    // Reads the system framebuffer directly, without a present, so the pixels show the blit alone.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.systemFB);
    glReadPixels(0, 0, 750, 1334, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    device.InvalidateState();
    // Exact even though 375 x 667 is stretched to 750 x 1334: filtering between equal red texels
    // gives the same red.
    EXPECT_EQ(0u, CountOff(pixels, 255, 0, 0, 0)) << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);
}
