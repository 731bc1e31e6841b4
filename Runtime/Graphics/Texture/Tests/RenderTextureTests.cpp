/*
 * Exercises render textures, the pool of temporary ones, stereo pairs and the builtin textures
 * against a device double that records what it is asked to do. A test sets up a texture, lets
 * Create or SetActive make its surfaces, then compares the recorded surfaces, bindings, viewports
 * and resolves with what is expected. The device, graphics capabilities, surface map and texture
 * services are global state, so the fixture installs them before each test and puts them back
 * afterwards, in an order that lets textures die while the device still exists. The serialization
 * tests compare bytes and flags instead of device calls.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/StereoRenderTexture.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/Texture/GPUFencePool.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

void InstallImageLayer();
void InstallTexturesLayer();

namespace
{
    // Records the surfaces it makes and keeps the bound ones as the active surfaces.
    class RenderTargetDevice : public TestGfxDevice
    {
    public:
        RenderTargetDevice() : TestGfxDevice(8) {}
        // One entry per surface, in the order of creation, which the sample tests index by
        // position. The id is 0 for a surface that shaders do not sample through the texture's own
        // ID.
        struct Made
        {
            bool color;
            uint32_t id;
            int samples, flags;
        };
        std::vector<Made> made;
        RenderSurfaceBase* activeDepth = nullptr;
        RenderSurfaceBase* CreateRenderColorSurface(TextureID id, int w, int h, int samples, int depth, int dim, int format, int flags) override
        {
            // The request is logged and then passed on, so the caller still gets a real surface
            // from the base device.
            made.push_back({true, id.id, samples, flags});
            return TestGfxDevice::CreateRenderColorSurface(id, w, h, samples, depth, dim, format, flags);
        }
        RenderSurfaceBase* CreateRenderDepthSurface(TextureID id, int w, int h, int samples, int depth, int dim, int format, int flags) override
        {
            made.push_back({false, id.id, samples, flags});
            return TestGfxDevice::CreateRenderDepthSurface(id, w, h, samples, depth, dim, format, flags);
        }
        void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
        {
            TestGfxDevice::SetRenderTargetsImpl(setup);
            // Only the first colour target is followed. The tests compare it with backColor to see
            // whether the back buffer is bound.
            activeColor = setup.color[0];
            activeDepth = setup.depth;
        }
        RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return activeDepth; }
        std::vector<RectInt> viewports;
        // Records the rectangle and does nothing else; the newest entry is what the last binding
        // asked for.
        void SetViewport(const RectInt& rect) override { viewports.push_back(rect); }
        std::vector<bool> inversions;
        void SetInvertProjectionMatrix(bool invert) override
        {
            inversions.push_back(invert);
            TestGfxDevice::SetInvertProjectionMatrix(invert);
        }
        // Counts requests that reached the device, so a refused GenerateMips shows as an unchanged
        // count.
        int mipGenerations = 0;
        void GenerateMips(RenderSurfaceBase*) override { ++mipGenerations; }
        std::vector<RectInt> grabs;
        void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int x, int y, int width, int height) override
        {
            grabs.push_back({x, y, width, height});
        }
    };

    // Gives each test a fresh device, known capability limits and a back buffer. Textures made
    // through NewTexture, or added to the list by hand, belong to the fixture and are deleted in
    // TearDown.
    class RenderTextureTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InstallImageLayer();
            SetGfxDeviceForTests(&device);
            // The capabilities are a global that tests change freely. The whole struct is copied
            // here and written back in TearDown so that no change reaches the next test.
            saved = new GraphicsCaps(GetGraphicsCaps());
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.maxTextureSize = 4096;
            // A low limit for render textures, well under the general texture limit, lets modest
            // sizes such as 1024 x 512 go over it.
            caps.maxRenderTextureSize = 512;
            caps.hasCubeRenderTextures = false;
            // The first render bit stands for one sample per pixel. With it set for each format,
            // creation is not refused for lack of format support unless a test arranges that.
            for (uint32_t& bits : caps.formatCaps)
                bits |= 1u << kFormatRenderBit;
            RenderTexture::InitializeSurfaceMap();
            backColor = device.AllocRenderSurface(true);
            backDepth = device.AllocRenderSurface(false);
            // The two surfaces are marked as the back buffer and registered with the device, since
            // binding a null texture has to end up on them.
            backColor->isBackBuffer = backDepth->isBackBuffer = 1;
            device.SetBackBufferColorDepthSurface(backColor, backDepth);
        }
        void TearDown() override
        {
            // Textures go first, while the surface map and the device they may still have surfaces
            // in exist. Only then are the map, the back buffer and the device taken away.
            for (RenderTexture* texture : textures)
                DeleteEngineObject(texture);
            RenderTexture::CleanupSurfaceMap();
            device.SetBackBufferColorDepthSurface(nullptr, nullptr);
            device.DeallocRenderSurface(backColor);
            device.DeallocRenderSurface(backDepth);
            GetGraphicsCaps() = *saved;
            delete saved;
            SetGfxDeviceForTests(nullptr);
            ResetTextureServices();
        }
        // Makes a described but not yet created texture: it has no surfaces until Create,
        // SetActive or another use makes them.
        RenderTexture* NewTexture(int width, int height)
        {
            RenderTexture* texture = CreateObjectOfType<RenderTexture>();
            texture->SetWidth(width);
            texture->SetHeight(height);
            texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
            textures.push_back(texture);
            return texture;
        }
        // Both render formats and the depth formats render with 1, 2 and 4 samples, not 8.
        void SupportFourSamples()
        {
            // Sample support is a run of bits from kFormatRenderBit, one for each power of two.
            // 0xF switches on 1, 2, 4 and 8 samples, and clearing the bit three places up takes 8
            // away again.
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.hasRenderTextureMultisampling = true;
            const int formats[] = {int(GetGraphicsFormatForRenderTexture(0, false)), 88, 90};
            for (int format : formats)
                caps.formatCaps[format] = (caps.formatCaps[format] | (0xFu << kFormatRenderBit)) & ~(1u << (kFormatRenderBit + 3));
        }

        RenderTargetDevice device;
        GraphicsCaps* saved = nullptr;
        RenderSurfaceBase* backColor = nullptr;
        RenderSurfaceBase* backDepth = nullptr;
        std::vector<RenderTexture*> textures;
    };

    TEST_F(RenderTextureTest, CreateRefusesEmptyTooLargeAndUnsupportedShapes)
    {
        struct Case
        {
            int width, height, dimension;
            const char* message;
        };
        // Dimension 2 is a flat texture and 4 a cube. 1000 x 600 is over the limit of 512 and, not
        // being a power of two, is refused instead of halved. The last cube has a valid shape and
        // fails because the fixture switches cube render textures off.
        const Case cases[] = {
            {0, 256, 2, "RenderTexture.Create failed: width & height must be larger than 0"},
            {1000, 600, 2, "RenderTexture.Create failed: requested size is too large."},
            {64, 32, 4, "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
            {64, 64, 4, "RenderTexture.Create failed: cubemap not supported."},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.message);
            RenderTexture* texture = CreateObjectOfType<RenderTexture>();
            textures.push_back(texture);
            texture->SetWidth(c.width);
            texture->SetHeight(c.height);
            texture->SetDimension(c.dimension);
            GfxLogCapture log;
            EXPECT_FALSE(texture->Create());
            EXPECT_TRUE(log.Contains(c.message));
            EXPECT_FALSE(texture->IsCreated());
        }
        // Each refusal comes before the device is asked for anything, so no half-made texture is
        // left to clean up.
        EXPECT_TRUE(device.made.empty());
    }

    // Both sides are halved together until they fit: 1024 x 512 with a limit of 512 becomes 512 x
    // 256 after one step. The reduced size replaces the requested one and outlives Release, so
    // creating the texture again gives the same size.
    TEST_F(RenderTextureTest, CreateHalvesPowerOfTwoSizesToTheMaximumAndKeepsThem)
    {
        RenderTexture* texture = NewTexture(1024, 512);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(texture->GetWidth(), 512);
        EXPECT_EQ(texture->GetHeight(), 256);
        ASSERT_NE(texture->GetColorSurface(), nullptr);
        EXPECT_EQ(texture->GetColorSurface()->width, 512);
        // Both the colour and the depth surface lead back to their texture through the surface
        // map, whereas the back buffer's surface belongs to no texture and gives null.
        EXPECT_EQ(RenderTexture::FindRenderTextureBySurface(texture->GetColorSurface()), texture);
        EXPECT_EQ(RenderTexture::FindRenderTextureBySurface(texture->GetDepthSurface()), texture);
        texture->Release();
        EXPECT_FALSE(texture->IsCreated());
        EXPECT_EQ(texture->GetWidth(), 512);
        EXPECT_EQ(RenderTexture::FindRenderTextureBySurface(backColor), nullptr);
    }

    TEST_F(RenderTextureTest, FormatsOutOfRangeAreRefusedBeforeAnyTableIsRead)
    {
        RenderTexture* texture = NewTexture(64, 64);
        {
            GfxLogCapture log;
            // These values lie just outside the accepted ranges on either side. A refused setter
            // logs and leaves the old value, which is why the formats still read 2 and 0
            // afterwards.
            texture->SetDepthFormat(3);
            texture->SetDepthFormat(-1);
            texture->SetColorFormat(-1);
            texture->SetColorFormat(28);
            EXPECT_TRUE(log.Contains("Invalid DepthBufferFormat!"));
            EXPECT_TRUE(log.Contains("Invalid RenderTextureFormat!"));
            EXPECT_EQ(texture->GetDepthFormat(), 2);
            EXPECT_EQ(texture->GetColorFormat(), 0);
        }
        // A descriptor brings its values as they are; Create refuses them.
        RenderTextureDescriptor desc = texture->GetRenderTextureDesc();
        // Unlike the setters, SetRenderTextureDesc does not check the format, so the value gets as
        // far as Create and has to be caught there.
        desc.colorFormat = 40;
        texture->SetRenderTextureDesc(desc);
        {
            GfxLogCapture log;
            EXPECT_FALSE(texture->Create());
            EXPECT_TRUE(log.Contains("RenderTexture.Create failed: format unsupported - 40."));
        }
        desc.colorFormat = 0;
        desc.depthFormat = -5;
        texture->SetRenderTextureDesc(desc);
        {
            GfxLogCapture log;
            EXPECT_FALSE(texture->Create());
            EXPECT_TRUE(log.Contains("Invalid DepthBufferFormat!"));
        }
        EXPECT_TRUE(device.made.empty());
    }

    TEST_F(RenderTextureTest, SamplesAreClampedAtLoadAndLoweredToWhatTheFormatsRender)
    {
        RenderTexture* loaded = NewTexture(64, 64);
        RenderTextureDescriptor desc = loaded->GetRenderTextureDesc();
        // The descriptor takes 40 as it is; AwakeAfterLoad then brings it down to the maximum of
        // 32.
        desc.samples = 40;
        loaded->SetRenderTextureDesc(desc);
        loaded->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(loaded->GetAntiAliasing(), 32);

        SupportFourSamples();
        RenderTexture* texture = NewTexture(64, 64);
        // Eight samples are asked for, but the formats render with four at most, so creation falls
        // back to 4 instead of failing.
        texture->SetAntiAliasing(8);
        ASSERT_TRUE(texture->Create());
        // Shaders cannot sample the multisampled colour surface as an ordinary texture, so it gets
        // id 0 and a second, single-sample surface carries the texture's ID. Depth must match the
        // colour surface's 4 samples.
        ASSERT_EQ(device.made.size(), 3u);  // colour, resolve, depth
        EXPECT_EQ(device.made[0].samples, 4);
        EXPECT_EQ(device.made[0].id, 0u);
        EXPECT_EQ(device.made[1].samples, 1);
        EXPECT_EQ(device.made[1].id, texture->GetTextureID().id);
        EXPECT_EQ(device.made[2].samples, 4);
        EXPECT_NE(texture->GetResolvedColorSurface(), nullptr);

        device.made.clear();
        RenderTexture* bound = NewTexture(64, 64);
        bound->SetAntiAliasing(4);
        // Bound as multisampled, the 4-sample surface is itself what shaders read. It takes the
        // texture's ID, and no resolve surface is made, leaving two surfaces instead of three.
        bound->SetBindTextureMS(true);
        ASSERT_TRUE(bound->Create());
        ASSERT_EQ(device.made.size(), 2u);
        EXPECT_EQ(device.made[0].id, bound->GetTextureID().id);
        EXPECT_EQ(bound->GetResolvedColorSurface(), nullptr);
        EXPECT_TRUE(bound->IsDepthBoundMultisampled());
    }

    TEST_F(RenderTextureTest, MemoryEstimateCountsMipsAndDepth)
    {
        // Colour is 256 * 256 * 4 = 262144 bytes, a full mip chain raises that by a third to about
        // 349525, and depth adds another 262144 without mips: 611669 in all.
        EXPECT_EQ(EstimateRenderTextureMemorySize(256, 256, 1, 0, 2, 2, true), 611669u);
        // A cube counts six faces of 65536 texels at 4 bytes each, with depth format 0 adding
        // nothing.
        EXPECT_EQ(EstimateRenderTextureMemorySize(256, 256, 1, 0, 0, 4, false), 6u * 4 * 65536);
        // Native depth textures have no colour bytes.
        EXPECT_EQ(EstimateRenderTextureMemorySize(16, 16, 1, 1, 1, 2, false), 2u * 256);
    }

    // Size and formats describe surfaces that already exist, so a change is refused with a message
    // and the old value stays. Releasing the texture is what opens it to changes again.
    TEST_F(RenderTextureTest, SettersRefuseChangesOnceCreated)
    {
        RenderTexture* texture = NewTexture(64, 64);
        ASSERT_TRUE(texture->Create());
        GfxLogCapture log;
        texture->SetWidth(128);
        texture->SetDepthFormat(0);
        EXPECT_TRUE(log.Contains("Setting width of already created render texture is not supported!"));
        EXPECT_TRUE(log.Contains("Setting depth format of already created render texture is not supported!"));
        EXPECT_EQ(texture->GetWidth(), 64);
        EXPECT_EQ(texture->GetDepthFormat(), 2);
    }

    TEST_F(RenderTextureTest, ReleasingTheActiveTextureWarnsAndBindsTheBackBuffer)
    {
        RenderTexture* texture = NewTexture(64, 64);
        // SetActive creates the surfaces when needed, so no Create call comes first.
        RenderTexture::SetActive(texture, 0, -1, 0, 0);
        EXPECT_EQ(RenderTexture::GetActive(0), texture);
        GfxLogCapture log;
        // The device must not stay bound to surfaces that are about to go, so Release binds the
        // back buffer. GetActive reports that as null.
        texture->Release();
        EXPECT_TRUE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
        EXPECT_EQ(device.activeColor, backColor);
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        EXPECT_FALSE(texture->IsCreated());
    }

    // Chooses what the camera double returns. A static is used because the service is a plain
    // function with no place for state.
    bool s_CameraRenders = false;
    // Fills both rectangles whatever it returns, so a caller that ignored the result would show
    // the camera's numbers where the screen's are expected.
    bool RenderingCameraDouble(float pixelRect[4], float normalizedRect[4])
    {
        const float pixels[4] = {10, 20, 300.4f, 200.6f};
        const float normalized[4] = {0, 0, 0.5f, 0.5f};
        std::copy(pixels, pixels + 4, pixelRect);
        std::copy(normalized, normalized + 4, normalizedRect);
        return s_CameraRenders;
    }
    void ScreenSizeDouble(int& width, int& height)
    {
        width = 640;
        height = 480;
    }

    TEST_F(RenderTextureTest, TheBackBufferTakesTheRenderingCamerasRectangleElseTheScreen)
    {
        TextureServices services;
        services.getRenderingCamera = &RenderingCameraDouble;
        services.getScreenSize = &ScreenSizeDouble;
        InstallTextureServices(services);
        // With a camera rendering, its pixel rectangle becomes the viewport, rounded to the
        // nearest integer: 300.4 gives 300 and 200.6 gives 201. The normalized rectangle plays no
        // part in the numbers checked.
        s_CameraRenders = true;
        ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
        EXPECT_EQ(device.renderTargetCalls.back().color[0], backColor);
        EXPECT_EQ(device.renderTargetCalls.back().depth, backDepth);
        EXPECT_EQ(device.renderTargetCalls.back().mipLevel, 0);
        const RectInt cameraRect = device.viewports.back();
        EXPECT_EQ(cameraRect.x, 10);
        EXPECT_EQ(cameraRect.y, 20);
        EXPECT_EQ(cameraRect.width, 300);
        EXPECT_EQ(cameraRect.height, 201);
        // Without a rendering camera the viewport falls back to the whole screen, 640 x 480 from
        // the double.
        s_CameraRenders = false;
        ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
        EXPECT_EQ(device.viewports.back().width, 640);
        EXPECT_EQ(device.viewports.back().height, 480);
        // A texture takes its own size whatever the camera does; flag 0x01 leaves the viewport alone.
        s_CameraRenders = true;
        RenderTexture* texture = NewTexture(128, 64);
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
        EXPECT_EQ(device.viewports.back().width, 128);
        EXPECT_EQ(device.viewports.back().height, 64);
        // With kTargetKeepViewport the targets change but no viewport is sent, so the number of
        // recorded viewports must not grow.
        const size_t before = device.viewports.size();
        ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, kTargetKeepViewport));
        EXPECT_EQ(device.viewports.size(), before);
    }

    TEST_F(RenderTextureTest, ActiveMipLevelCountsOnlyWithMipsAndIsClamped)
    {
        RenderTexture* mipped = NewTexture(256, 256);
        mipped->SetMipMap(true);
        RenderTexture* plain = NewTexture(256, 256);
        struct Case
        {
            RenderTexture* texture;
            int requested, level, viewport;
        };
        // A 256 texture has levels 0 to 8. Level 3 is 256 >> 3 = 32 wide; 20 is clamped to level
        // 8, which is 1 x 1, and -4 to level 0. A texture without mips ignores the request and
        // binds level 0 at full size.
        const Case cases[] = {{mipped, 3, 3, 32}, {mipped, 20, 8, 1}, {mipped, -4, 0, 256}, {plain, 3, 0, 256}};
        for (const Case& c : cases)
        {
            ASSERT_TRUE(RenderTexture::SetActive(c.texture, c.requested, -1, 0, 0));
            EXPECT_EQ(device.renderTargetCalls.back().mipLevel, c.level) << c.requested;
            EXPECT_EQ(device.viewports.back().width, c.viewport) << c.requested;
            EXPECT_EQ(device.viewports.back().height, c.viewport) << c.requested;
        }
        // The back buffer is bound before the fixture deletes the textures, so that none of them
        // is still active when it goes.
        ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
        EXPECT_EQ(device.activeColor, backColor);
    }

    // A multisampled texture is resolved into its single-sample surface when another target
    // replaces it, because that is the point where its contents may be read. The tests count the
    // resolves the device is asked for.
    TEST_F(RenderTextureTest, LeavingAnAntiAliasedTextureResolvesItOnceUnlessAskedNotTo)
    {
        SupportFourSamples();
        RenderTexture* aa = NewTexture(64, 64);
        aa->SetAntiAliasing(4);
        RenderTexture* other = NewTexture(64, 64);
        ASSERT_TRUE(RenderTexture::SetActive(aa, 0, -1, 0, 0));
        ASSERT_NE(aa->GetResolvedColorSurface(), nullptr);
        EXPECT_TRUE(device.resolves.empty());
        ASSERT_TRUE(RenderTexture::SetActive(other, 0, -1, 0, 0));
        EXPECT_EQ(device.resolves.size(), 1u);
        // Binding the same texture again leaves no antialiased one behind, so the count stays at
        // 1.
        ASSERT_TRUE(RenderTexture::SetActive(other, 0, -1, 0, 0));
        EXPECT_EQ(device.resolves.size(), 1u);

        ASSERT_TRUE(RenderTexture::SetActive(aa, 0, -1, 0, 0));
        // kTargetNoResolve skips the resolve, and the binding passes this on to the device as flag
        // 0x20. Whatever was rendered into aa then does not reach its resolve surface.
        ASSERT_TRUE(RenderTexture::SetActive(other, 0, -1, 0, kTargetNoResolve));
        EXPECT_EQ(device.resolves.size(), 1u);
        EXPECT_EQ(device.renderTargetCalls.back().flags & 0x20u, 0x20u);
        // Asked to, a texture that stays bound resolves too.
        ASSERT_TRUE(RenderTexture::SetActive(aa, 0, -1, 0, 0));
        // Normally a texture that stays bound is not resolved; this flag asks for it, which takes
        // the count from 1 to 2.
        ASSERT_TRUE(RenderTexture::SetActive(aa, 0, -1, 0, kTargetResolveStaying));
        EXPECT_EQ(device.resolves.size(), 2u);
    }

    TEST_F(RenderTextureTest, FlipOptionTexturesInvertTheProjectionOnFlippingDevices)
    {
        RenderTexture* texture = NewTexture(64, 64);
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
        EXPECT_FALSE(device.inversions.back());
        // On a device that needs the flip, rendering into a texture inverts the projection and
        // rendering to the back buffer does not. The capability is read at each binding, so the
        // same texture gives both results.
        GetGraphicsCaps().renderTexturesNeedNoFlip = false;
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
        EXPECT_TRUE(device.inversions.back());
        ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
        EXPECT_FALSE(device.inversions.back());
        // The sign chosen here shows up in the vertical texel size, which is how a reader of the
        // texture can tell which way up it is.
        texture->SetVerticalTexelSizeSign(false);
        float x = 0, y = 0;
        texture->GetTexelSize(x, y);
        EXPECT_LT(y, 0.0f);
        texture->SetVerticalTexelSizeSign(true);
        texture->GetTexelSize(x, y);
        EXPECT_GT(y, 0.0f);
    }

    // Load and store actions set on a surface apply to the next binding and then fall back to 0,
    // unless the surface is marked to keep them. A "not needed" flag overrides the load action for
    // that one binding.
    TEST_F(RenderTextureTest, BindingTakesOneShotLoadAndStoreActions)
    {
        RenderTexture* texture = NewTexture(64, 64);
        ASSERT_TRUE(texture->Create());
        RenderSurfaceBase* color = texture->GetColorSurface();
        RenderSurfaceBase* depth = texture->GetDepthSurface();
        color->loadAction = 1;
        color->storeAction = 1;
        depth->loadAction = 1;
        depth->storeAction = 1;
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, kTargetColorNotNeeded));
        // This refers to an entry in the device's list of calls, so it has to be read before the
        // next SetActive adds another.
        const RenderTargetSetup& first = device.renderTargetCalls.back();
        // The flag turns colour's load action from 1 into 2, while its store action and both depth
        // actions pass through unchanged.
        EXPECT_EQ(first.colorLoadAction[0], 2);
        EXPECT_EQ(first.colorStoreAction[0], 1);
        EXPECT_EQ(first.depthLoadAction, 1);
        EXPECT_EQ(first.flags, 0x01u);
        EXPECT_EQ(color->loadAction, 0);
        EXPECT_EQ(depth->storeAction, 0);
        // With keepActions set, the surface still holds load action 1 after the binding, although
        // the binding itself was sent 2 because of the depth flag.
        depth->keepActions = 1;
        depth->loadAction = 1;
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, kTargetDepthNotNeeded));
        EXPECT_EQ(device.renderTargetCalls.back().depthLoadAction, 2);
        EXPECT_EQ(device.renderTargetCalls.back().flags, 0x02u);
        EXPECT_EQ(depth->loadAction, 1);
    }

    // The refusals are tried one by one: no surfaces yet, no mip chain, and a chain that the
    // engine fills by itself. Each has its own message, and only a created, mipmapped texture with
    // automatic generation off reaches the device.
    TEST_F(RenderTextureTest, GenerateMipsNamesWhyItCannot)
    {
        RenderTexture* texture = NewTexture(64, 64);
        {
            GfxLogCapture log;
            texture->GenerateMips();
            EXPECT_TRUE(log.Contains("render texture is not rendered into yet, or does not have a color surface."));
        }
        texture->SetMipMap(false);
        ASSERT_TRUE(texture->Create());
        {
            GfxLogCapture log;
            texture->GenerateMips();
            EXPECT_TRUE(log.Contains("render texture does not have mip maps (set useMipMap to true)."));
        }
        RenderTexture* mipped = NewTexture(64, 64);
        mipped->SetMipMap(true);
        ASSERT_TRUE(mipped->Create());
        {
            GfxLogCapture log;
            mipped->GenerateMips();
            EXPECT_TRUE(log.Contains("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically"));
        }
        // The texture is released before automatic generation is switched off and created again
        // after, so the new setting is in place when its surfaces are made.
        mipped->Release();
        mipped->SetAutoGenerateMips(false);
        ASSERT_TRUE(mipped->Create());
        mipped->GenerateMips();
        EXPECT_EQ(device.mipGenerations, 1);
    }

    TEST_F(RenderTextureTest, GrabsAreClampedToTheTextureAndEmptyOnesGrabNothing)
    {
        RenderTexture* texture = NewTexture(64, 64);
        // x moves from -10 to 0 and both sizes are cut to the texture's 64. The offset y = 5 does
        // not shorten the height to 59.
        texture->GrabFromActiveTarget(-10, 5, 100, 100);
        ASSERT_EQ(device.grabs.size(), 1u);
        EXPECT_EQ(device.grabs[0].x, 0);
        EXPECT_EQ(device.grabs[0].y, 5);
        EXPECT_EQ(device.grabs[0].width, 64);
        EXPECT_EQ(device.grabs[0].height, 64);
        // The first of these ends at x = -50 and the second at y = 0, so neither overlaps the
        // target and the device gets no call.
        texture->GrabFromActiveTarget(-100, 0, 50, 50);
        texture->GrabFromActiveTarget(0, -20, 50, 20);
        EXPECT_EQ(device.grabs.size(), 1u);
    }

    // Releasing all textures drops their surfaces but keeps size and settings, so each can be made
    // again on demand, as EnsureCreated does here.
    TEST_F(RenderTextureTest, ReleaseAllKeepsDescriptions)
    {
        RenderTexture* a = NewTexture(64, 64);
        RenderTexture* b = NewTexture(32, 32);
        ASSERT_TRUE(a->Create());
        ASSERT_TRUE(b->Create());
        RenderTexture::ReleaseAll();
        EXPECT_FALSE(a->IsCreated());
        EXPECT_FALSE(b->IsCreated());
        EXPECT_EQ(b->GetWidth(), 32);
        EXPECT_EQ(device.activeColor, backColor);
        EXPECT_NE(RenderTexture::EnsureCreated(a), nullptr);
    }

    TEST_F(RenderTextureTest, TextureServicesManageTheSurfaceMapAndTheBackBuffer)
    {
        // The fixture has already made a surface map. It is removed so that the service below has
        // to make its own.
        RenderTexture::CleanupSurfaceMap();
        InstallTexturesLayer();
        const GfxDeviceServices& services = GetGfxDeviceServices();
        ASSERT_NE(services.runTextureService, nullptr);
        // The map must exist before textures are created, as surfaces are entered into it when
        // they are made.
        services.runTextureService(GfxTextureService::CreateRenderTextureList);
        RenderTexture* texture = NewTexture(64, 64);
        RenderTexture::SetActive(texture, 0, -1, 0, 0);
        EXPECT_EQ(RenderTexture::FindRenderTextureBySurface(texture->GetColorSurface()), texture);
        services.runTextureService(GfxTextureService::ActivateBackBuffer);
        EXPECT_EQ(device.activeColor, backColor);
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        // The service only releases the surfaces. The texture keeps its description and gets new
        // surfaces the next time it is used.
        services.runTextureService(GfxTextureService::RecreateRenderTextures);
        EXPECT_FALSE(texture->IsCreated());
        // The format a render texture's surfaces are made in: the device default stands for 7 once made.
        int32_t (*format)(const Object&) = GetTextureServices().getRenderTextureFormat;
        ASSERT_NE(format, nullptr);
        RenderTexture* defaulted = NewTexture(16, 16);
        // Format 9 is reported as it is while the texture only has a description. Creation
        // replaces it with the format the device uses by default for HDR, which is what the
        // surfaces are really made in.
        defaulted->SetColorFormat(9);
        EXPECT_EQ(format(*defaulted), 9);
        ASSERT_TRUE(defaulted->Create());
        EXPECT_EQ(format(*defaulted), device.GetDefaultHDRRenderTextureFormat());
        services.runTextureService(GfxTextureService::DestroyRenderTextureList);
        EXPECT_EQ(RenderTexture::FindRenderTextureBySurface(texture->GetColorSurface()), nullptr);
    }

    // Drives the fence pool through the same service calls a device makes: create, poll once per
    // update, destroy. Polling before the pool exists is harmless.
    TEST_F(RenderTextureTest, TextureServicesMakePollAndDestroyTheFencePool)
    {
        InstallTexturesLayer();
        const GfxDeviceServices& services = GetGfxDeviceServices();
        ASSERT_NE(services.runTextureService, nullptr);
        services.runTextureService(GfxTextureService::PollGpuFenceQueue);  // no pool yet: nothing
        services.runTextureService(GfxTextureService::CreateGpuFenceQueue);
        GPUFencePool* pool = GetGPUFencePool();
        ASSERT_NE(pool, nullptr);
        GfxGPUFenceRecord* record = AcquireGPUFence(*pool);
        // The record's fence counts as passed, so its version goes from 1 to 2 and the pending
        // list's reference is dropped, taking the count to 0. The record can still be read, since
        // the pool owns its memory until it is destroyed.
        services.runTextureService(GfxTextureService::PollGpuFenceQueue);  // the base device: passed
        EXPECT_EQ(record->version, 2);
        EXPECT_EQ(record->refCount, 0);
        services.runTextureService(GfxTextureService::DestroyGpuFenceQueue);
        EXPECT_EQ(GetGPUFencePool(), nullptr);
    }

    // A render texture's stored fields laid out by hand, optionally without "m_UseDynamicScale".
    struct StoredRenderTexture
    {
        // Decides whether the field is written at all and is not itself transferred. The values
        // below differ from a new texture's where that helps to show that they were read.
        bool withDynamicScale = true;
        core::string name;
        int32_t forcedFallbackFormat = 4;
        bool downscaleFallback = false;
        int32_t width = 128, height = 64, antiAliasing = 2, depthFormat = 1, colorFormat = 2;
        bool mipMap = true, generateMips = false, sRGB = true, dynamicScale = false, bindMS = false;
        GLTextureSettings settings;
        int32_t dimension = 2, volumeDepth = 1;

        // The root of the type tree takes its type name from here, so the stored data presents
        // itself as a render texture.
        static const char* GetTypeString() { return "RenderTexture"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(forcedFallbackFormat, "m_ForcedFallbackFormat");
            transfer.Transfer(downscaleFallback, "m_DownscaleFallback");
            // The single flag before this is padded to four bytes so that the integers after it
            // are aligned.
            transfer.Align();
            transfer.Transfer(width, "m_Width");
            transfer.Transfer(height, "m_Height");
            transfer.Transfer(antiAliasing, "m_AntiAliasing");
            transfer.Transfer(depthFormat, "m_DepthFormat");
            transfer.Transfer(colorFormat, "m_ColorFormat");
            transfer.Transfer(mipMap, "m_MipMap");
            transfer.Transfer(generateMips, "m_GenerateMips");
            transfer.Transfer(sRGB, "m_SRGB");
            // Leaving the field out here removes it from both the type tree and the bytes, because
            // the same function produces the two.
            if (withDynamicScale)
                transfer.Transfer(dynamicScale, "m_UseDynamicScale");
            transfer.Transfer(bindMS, "m_BindMS");
            // Five one-byte flags need three bytes of padding; without the dynamic scale flag the
            // four that are left already fill a word and none is added.
            transfer.Align();
            transfer.Transfer(settings, "m_TextureSettings");
            transfer.Transfer(dimension, "m_Dimension");
            transfer.Transfer(volumeDepth, "m_VolumeDepth");
        }
    };

    TEST_F(RenderTextureTest, StreamedFormRoundTripsWithThreeZeroBytesAfterTheFlags)
    {
        // One pass in native byte order and one swapped. The flags are single bytes, so their
        // positions and values must be the same in both.
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            RenderTexture* source = NewTexture(128, 64);
            RenderTextureDescriptor desc = source->GetRenderTextureDesc();
            desc.samples = 2;
            desc.colorFormat = 2;
            desc.depthFormat = 1;
            desc.bindMS = 1;
            desc.flags = kRTMipMap | kRTGenerateMips | kRTSRGB | kRTDynamicScale | kRTAllowFlip;
            source->SetRenderTextureDesc(desc);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            {
                MemoryStreamWriter writer(bytes);
                StreamWriteTransfer transfer(writer, flags);
                source->TransferStreamedWrite(transfer);
            }
            // Empty name (4), fallback format (4), one flag padded to 4, five integers (20): the flags at 32.
            ASSERT_GT(bytes.size(), 40u);
            for (size_t i = 32; i < 37; ++i)
                EXPECT_EQ(bytes[i], 1) << i;
            for (size_t i = 37; i < 40; ++i)
                EXPECT_EQ(bytes[i], 0) << i;

            // The target starts with a different size and automatic mips off, so the values
            // checked below must come from the stream and not from its defaults.
            RenderTexture* back = NewTexture(1, 1);
            back->SetAutoGenerateMips(false);
            MemoryStreamReader reader(bytes.data(), bytes.size());
            StreamReadTransfer transfer(reader, flags);
            back->TransferStreamedRead(transfer);
            EXPECT_EQ(back->GetWidth(), 128);
            EXPECT_EQ(back->GetHeight(), 64);
            EXPECT_EQ(back->GetAntiAliasing(), 2);
            EXPECT_EQ(back->GetColorFormat(), 2);
            EXPECT_EQ(back->GetDepthFormat(), 1);
            EXPECT_TRUE(back->IsBoundMultisampled());
            // The mask leaves kRTAllowFlip out: the source has it set, but it is not among the
            // five stored flag bytes.
            EXPECT_EQ(back->GetFlags() & (kRTMipMap | kRTGenerateMips | kRTSRGB | kRTDynamicScale),
                      uint32_t(kRTMipMap | kRTGenerateMips | kRTSRGB | kRTDynamicScale));
        }
    }

    // Reading by type tree matches fields by name, so data written without the dynamic scale field
    // must leave that flag as it was. Both starting values are tried, since a read that reset the
    // flag would pass with one of them.
    TEST_F(RenderTextureTest, SafeReadWithoutDynamicScaleKeepsThatFlag)
    {
        for (bool dynamicBefore : {false, true})
        {
            StoredRenderTexture stored;
            stored.withDynamicScale = false;
            TypeTree tree;
            GenerateTypeTreeOf(stored, tree);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            {
                MemoryStreamWriter writer(bytes);
                StreamWriteTransfer transfer(writer, 0);
                TransferRoot(transfer, stored);
            }
            RenderTexture* texture = NewTexture(1, 1);
            texture->SetUseDynamicScale(dynamicBefore);
            // Sets a flag bit that the stored form has no field for, to show that the read changes
            // single bits instead of replacing the whole word.
            texture->SetFlags(texture->GetFlags() | 0x0800);
            MemoryStreamReader reader(bytes.data(), bytes.size());
            TypeTreeReadTransfer transfer(reader);
            transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), 0);
            texture->TransferSafeRead(transfer);
            EXPECT_EQ(texture->GetWidth(), 128);
            EXPECT_EQ(texture->GetColorFormat(), 2);
            EXPECT_EQ((texture->GetFlags() & kRTDynamicScale) != 0, dynamicBefore);
            EXPECT_TRUE(texture->GetMipMap());
            // The stored values turn automatic mips off and sRGB on, and the extra bit survives,
            // so exactly two of the three masked bits remain.
            EXPECT_EQ(texture->GetFlags() & (kRTGenerateMips | kRTSRGB | 0x0800), uint32_t(kRTSRGB | 0x0800));
        }
    }

    // The pool under a 1920 x 1080 camera.
    class RenderBufferManagerTest : public RenderTextureTest
    {
    protected:
        void SetUp() override
        {
            // The base fixture comes first, since the pool's textures need its device, surface map
            // and capabilities.
            RenderTextureTest::SetUp();
            TextureServices services;
            services.getCurrentCameraPixelSize = [](int& width, int& height) {
                width = 1920;
                height = 1080;
                return true;
            };
            InstallTextureServices(services);
        }
        void TearDown() override
        {
            // The pool owns its textures, and the fixture's list does not know them. They are
            // destroyed here while the device and the surface map still exist.
            pool.Cleanup();
            ResetTextureServices();
            RenderTextureTest::TearDown();
        }
        // Textures from here belong to the pool, so a test hands them back or leaves them to
        // TearDown and does not delete them.
        RenderTexture* Get(int width, int height, int dimension = 2)
        {
            RenderTextureDescriptor desc;
            desc.width = width;
            desc.height = height;
            desc.dimension = dimension;
            return pool.GetTempBufferWithDesc(desc);
        }
        RenderBufferManager pool;
    };

    TEST_F(RenderBufferManagerTest, SizesBelowOneFollowTheCurrentCamera)
    {
        struct Case
        {
            int width, height, expectedWidth, expectedHeight;
        };
        // -2 asks for half the camera's size, 1920 / 2 by 1080 / 2, and 0 for all of it. One side
        // below one is enough to make both follow the camera: 256 x 0 gives 1920 x 1080 and the
        // 256 is dropped.
        const Case cases[] = {{-2, -2, 960, 540}, {0, 0, 1920, 1080}, {256, 0, 1920, 1080}, {64, 32, 64, 32}};
        for (const Case& c : cases)
        {
            RenderTexture* texture = Get(c.width, c.height);
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetWidth(), c.expectedWidth) << c.width << " x " << c.height;
            EXPECT_EQ(texture->GetHeight(), c.expectedHeight) << c.width << " x " << c.height;
        }
        EXPECT_EQ(Get(256, 128, 4), nullptr);
        // Without the service there is no camera to take a size from, so a relative size yields
        // null.
        ResetTextureServices();
        EXPECT_EQ(Get(-2, -2), nullptr);
    }

    TEST_F(RenderBufferManagerTest, AnEqualDescriptorGetsTheReleasedTextureBack)
    {
        RenderTexture* first = Get(64, 64);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->IsCreated());
        EXPECT_EQ(first->GetHideFlags(), 61);
        pool.ReleaseTempBuffer(first);
        // The match is made on the descriptor's contents, not on the object: a new descriptor with
        // these fields set explicitly still finds the released texture. A different height does
        // not match and gets a texture of its own, so two are in use.
        RenderTextureDescriptor desc;
        desc.width = desc.height = 64;
        desc.depthCompareMode = 0;
        desc.flags |= kRTMipMap;
        EXPECT_EQ(pool.GetTempBufferWithDesc(desc), first);
        RenderTexture* other = Get(64, 32);
        EXPECT_NE(other, first);
        EXPECT_EQ(pool.CountInUse(), 2u);
    }

    // Each collection ages a free texture by one and destroys it when its age exceeds the limit.
    // With 15, an age of 15 survives and the sixteenth collection destroys it; with 0 the first
    // collection does.
    TEST_F(RenderBufferManagerTest, FreeTexturesDieAfterSixteenCollectionsOrAtOnceWithZero)
    {
        RenderTexture* texture = Get(64, 64);
        // The ID is kept because the pointer must not be used after the texture is destroyed.
        // Looking the ID up tells whether the object still exists.
        const int32_t id = texture->GetInstanceID();
        pool.ReleaseTempBuffer(texture);
        for (int i = 0; i < 15; ++i)
            pool.GarbageCollect(15);
        EXPECT_NE(ResolveInstanceID(id), nullptr);
        pool.GarbageCollect(15);
        EXPECT_EQ(ResolveInstanceID(id), nullptr);
        EXPECT_EQ(pool.CountFree(), 0u);

        RenderTexture* a = Get(64, 64);
        RenderTexture* b = Get(32, 32);
        const int32_t ids[] = {a->GetInstanceID(), b->GetInstanceID()};
        pool.ReleaseTempBuffer(a);
        pool.ReleaseTempBuffer(b);
        pool.GarbageCollect(0);
        for (int32_t gone : ids)
            EXPECT_EQ(ResolveInstanceID(gone), nullptr);
    }

    TEST_F(RenderBufferManagerTest, StereoTexturesHoldOneTexturePerEyeOrOneForBoth)
    {
        // StereoRenderTexture takes its textures from the global manager, not from the fixture's
        // pool, so one is made here and destroyed at the end of the test.
        CreateRenderBufferManager();
        RenderTextureDescriptor desc;
        desc.width = desc.height = 64;
        desc.stereoUsage = 1;
        {
            StereoRenderTexture pair;
            pair.AllocateTemporary(desc);
            ASSERT_FALSE(pair.IsEmpty());
            EXPECT_NE(pair.GetEyeTexture(0), pair.GetEyeTexture(1));
            EXPECT_NE(pair.GetEyeTexture(1), nullptr);
            GfxLogCapture log;
            // Allocating twice would lose track of the first pair, so the second call is refused
            // with a message and the pair stays as it was.
            pair.AllocateTemporary(desc);
            EXPECT_TRUE(log.Contains("StereoRenderTexture already allocated."));
            pair.ReleaseTemporary();
            EXPECT_TRUE(pair.IsEmpty());
            pair.ReleaseTemporary();
            EXPECT_TRUE(log.Contains("Can't release a temp StereoRenderTexture that is not allocated."));
        }
        desc.stereoUsage = 0;
        {
            StereoRenderTexture single;
            single.AllocateTemporary(desc);
            EXPECT_EQ(single.GetEyeTexture(0), single.GetEyeTexture(1));
            // One texture serves both eyes. A count of 1 also shows that the pair from the block
            // above was given back.
            EXPECT_EQ(GetRenderBufferManager()->CountInUse(), 1u);
        }
        // The destructor gave it back.
        EXPECT_EQ(GetRenderBufferManager()->CountInUse(), 0u);
        // Released textures stay in the manager's free list, so they are destroyed before the
        // manager itself goes.
        GetRenderBufferManager()->Cleanup();
        DestroyRenderBufferManager();
    }

    // The first release moves the texture to the free list. The second no longer finds it among
    // those in use, so it logs and leaves the list alone; entering it twice would let two callers
    // get the same texture.
    TEST_F(RenderBufferManagerTest, ASecondReleaseLogsOnce)
    {
        RenderTexture* texture = Get(64, 64);
        pool.ReleaseTempBuffer(texture);
        GfxLogCapture log;
        pool.ReleaseTempBuffer(texture);
        const std::string message = "Attempting to release RenderTexture that were not gotten as a temp buffer";
        const size_t first = log.Text().find(message);
        ASSERT_NE(first, std::string::npos);
        // Searching again from just past the first hit shows that the message was logged exactly
        // once.
        EXPECT_EQ(log.Text().find(message, first + 1), std::string::npos);
        EXPECT_EQ(pool.CountFree(), 1u);
    }

    TEST_F(RenderTextureTest, BuiltinTexturesAreMadeOnceAndBoundToTheBuiltinProperties)
    {
        // Without 16-bit alpha sampling the lookup tables are 8-bit.
        GetGraphicsCaps().formatCaps[59] &= ~(1u << kFormatSampleBit);
        CreateBuiltinTextures();
        Texture2D* white = GetWhiteTexture();
        ASSERT_NE(white, nullptr);
        // The second call must keep the existing textures, since their IDs are already bound to
        // shader properties.
        CreateBuiltinTextures();
        EXPECT_EQ(GetWhiteTexture(), white);
        EXPECT_EQ(GetBuiltinTexture("VeltoAttenuation")->GetTextureFormat(), int(kTexFormatAlpha8));
        EXPECT_EQ(GetBuiltinTexture("VeltoNHxRoughness")->GetTextureFormat(), int(kTexFormatAlpha8));
        struct Pixel
        {
            const char* name;
            uint8_t rgba[4];
        };
        const Pixel pixels[] = {{"VeltoBlack", {0, 0, 0, 0}},          {"VeltoRed", {255, 0, 0, 0}},
                                {"VeltoGrey", {127, 127, 127, 127}},   {"VeltoDefault2D", {128, 128, 128, 128}},
                                {"VeltoNormalMap", {127, 127, 255, 255}}, {"VeltoWhite", {255, 255, 255, 255}}};
        for (const Pixel& p : pixels)
        {
            Texture2D* texture = GetBuiltinTexture(p.name);
            ASSERT_NE(texture, nullptr) << p.name;
            ASSERT_NE(texture->GetImageData(), nullptr) << p.name;
            // Four bytes are compared, which is the texture's first texel. Grey uses 127 while the
            // 2D default uses 128, so the two cannot be swapped unnoticed.
            EXPECT_EQ(0, memcmp(texture->GetImageData()->GetData(), p.rgba, 4)) << p.name;
        }
        // No volume textures here: the 3D default and its dither mask are absent.
        EXPECT_EQ(GetBuiltinDefaultTextureID(3, 0), 0);
        EXPECT_EQ(GetBuiltinDefaultTextureID(2, 0), int32_t(GetBuiltinTexture("VeltoDefault2D")->GetTextureID().id));
        // One-dimensional textures have no default of their own and share the 2D one, while
        // dimension 3 gives 0 because the device has no volume textures.
        EXPECT_EQ(GetBuiltinDefaultTextureID(1, 0), GetBuiltinDefaultTextureID(2, 0));
        const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        EXPECT_EQ(values.textures[0].words[0], int32_t(white->GetTextureID().id));  // "white"
        // The second word of a texture property is its dimension, 2 for a flat texture. The dither
        // mask below has 0 in both words because it was not made.
        EXPECT_EQ(values.textures[0].words[1], 2);
        EXPECT_EQ(values.textures[7].words[0], int32_t(GetBuiltinTexture("VeltoNormalMap")->GetTextureID().id));  // "bump"
        EXPECT_EQ(values.textures[16].words[0], 0);  // "_DitherMaskLOD"
        EXPECT_EQ(values.textures[16].words[1], 0);
        EXPECT_EQ(values.textures[17].words[0], int32_t(GetBuiltinTexture("VeltoDitherMask2D")->GetTextureID().id));
        EXPECT_STREQ(GetBuiltinTextureParamName(20), "velto_SpecCube0");
        // Cleanup forgets the textures without deleting them, and the lookup by name no longer
        // works afterwards. The pointers are therefore collected first and deleted by hand.
        std::vector<Texture2D*> made;
        for (const char* name : {"VeltoNormalMap", "VeltoWhite", "VeltoBlack", "VeltoRandomRotation", "VeltoRed", "VeltoGrey", "VeltoGrayscaleRamp",
                                 "VeltoHalo", "VeltoAttenuation", "VeltoDefault2D", "VeltoDitherMask2D", "VeltoNHxRoughness"})
            made.push_back(GetBuiltinTexture(name));
        CleanupBuiltinTextures();
        for (Texture2D* texture : made)
            DeleteEngineObject(texture);
        EXPECT_EQ(GetWhiteTexture(), nullptr);
        EXPECT_EQ(GetBuiltinDefaultTextureID(2, 0), 0);
    }

    // The other texture modules' factories: 2D textures standing in for the kinds asked for.
    struct MadeBuiltin
    {
        std::string name;
        int dimension;
        uint8_t firstByte;
    };
    // File-level lists, because the factories below are captureless lambdas and have nowhere else
    // to record what they made.
    std::vector<MadeBuiltin> s_MadeBuiltins;
    std::vector<Texture*> s_StandIns;
    Texture* StandIn(const char* name, int dimension, const uint8_t* pixels)
    {
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        // The last argument makes a plain 1 x 1 2D texture report the dimension asked for, so the
        // code under test sees a cube, volume or array without those modules.
        if (!texture->InitTexture(1, 1, kTexFormatRGBA32, 0, 1, -1, 0, dimension))
            return nullptr;
        texture->SetName(name);
        s_MadeBuiltins.push_back({name, dimension, pixels[0]});
        s_StandIns.push_back(texture);
        return texture;
    }

    TEST_F(RenderTextureTest, CubeVolumeAndArrayBuiltinsComeFromTheirModulesWhereTheDeviceHasThem)
    {
        s_MadeBuiltins.clear();
        TextureServices services;
        services.makeBuiltinCubemap = [](const char* name, const uint8_t* colour, bool) { return StandIn(name, 4, colour); };
        services.makeBuiltinVolumeTexture = [](const char* name, int, int, int, int, const uint8_t* pixels, bool) { return StandIn(name, 3, pixels); };
        services.makeBuiltinArrayTexture = [](const char* name, int dimension, const uint8_t* colour) { return StandIn(name, dimension, colour); };
        InstallTextureServices(services);
        GetGraphicsCaps().features.has3DTextures = true;
        GetGraphicsCaps().features.has2DArrayTextures = true;
        // Volume and 2D array textures are switched on and cube arrays off, so the same run covers
        // kinds that are made and one that is left out.
        GetGraphicsCaps().shaderCaps &= ~uint32_t(kShaderCapsCubeArray);
        CreateBuiltinTextures();
        std::vector<std::string> names;
        for (const MadeBuiltin& made : s_MadeBuiltins)
            names.push_back(made.name);
        // The order matters to the checks below, which pick entries by position: 0 is the black
        // cube, 1 the 3D default and 4 the dither mask.
        EXPECT_EQ(names, (std::vector<std::string>{"VeltoBlackCube", "VeltoDefault3D", "VeltoDefault2DArray", "VeltoDefaultCube", "VeltoDitherMask3D"}));
        EXPECT_EQ(s_MadeBuiltins[0].firstByte, 0);
        EXPECT_EQ(s_MadeBuiltins[1].firstByte, 128);
        EXPECT_EQ(s_MadeBuiltins[4].firstByte, 0);  // the dither mask's first level is empty
        const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        ASSERT_NE(GetBlackCubeTexture(), nullptr);
        // Two shader properties share the one black cube. Their second word is the texture's own
        // dimension, 4 here and not the 2 of the flat builtins.
        for (int k : {8, 20})  // "blackCube", "velto_SpecCube0"
        {
            EXPECT_EQ(values.textures[k].words[0], int32_t(GetBlackCubeTexture()->GetTextureID().id)) << k;
            EXPECT_EQ(values.textures[k].words[1], GetBlackCubeTexture()->GetDimension()) << k;
        }
        EXPECT_NE(values.textures[16].words[0], 0);  // "_DitherMaskLOD"
        for (int dimension : {3, 4, 5})
            EXPECT_NE(GetBuiltinDefaultTextureID(dimension, 0), 0) << dimension;
        // Dimension 6 is the cube array, for which nothing was made.
        EXPECT_EQ(GetBuiltinDefaultTextureID(6, 0), 0);
        std::vector<Texture2D*> made;
        for (const char* name : {"VeltoNormalMap", "VeltoWhite", "VeltoBlack", "VeltoRandomRotation", "VeltoRed", "VeltoGrey", "VeltoGrayscaleRamp",
                                 "VeltoHalo", "VeltoAttenuation", "VeltoDefault2D", "VeltoDitherMask2D", "VeltoNHxRoughness"})
            made.push_back(GetBuiltinTexture(name));
        CleanupBuiltinTextures();
        EXPECT_EQ(GetBlackCubeTexture(), nullptr);
        for (Texture2D* texture : made)
            DeleteEngineObject(texture);
        for (Texture* texture : s_StandIns)
            DeleteEngineObject(texture);
        s_StandIns.clear();
    }

    class RenderTextureTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        // The implementations of the texture classes have to be provided before the engine classes
        // are set up, otherwise CreateObjectOfType could not make textures in the tests above.
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            ProvideRenderTextureClassImplementation();
        }
    };
}

VELTO_TEST_ENVIRONMENT(RenderTextureTestEnvironment);
