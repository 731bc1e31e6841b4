// The Metal display surface on the recording Metal layer (nothing is drawn): formats, sample counts
// the device refuses, the placeholders and the drawable taken at first use, the depth and stencil
// textures, and the buffer-backed target whose texture cache cannot be made on this platform.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AppShell/CVTextureCache.h"
#include "AppShell/MetalHelper.h"
#include "Platform/CoreVideo/CoreVideo.h"

namespace
{
    class MetalSurfaceTest : public ::testing::Test
    {
    protected:
        void SetUp() override { layer.SetDrawableSize(0, 0); }
        void TearDown() override
        {
            DestroySurfaceMTL(surface);
            VeltoGetMetalDevice()->SetSupportedSampleCounts({1, 2, 4, 8});
        }
        void Build(const RenderingSurfaceParams& params, uint32_t width = 750, uint32_t height = 1334)
        {
            InitRenderingMTL(surface, layer);
            RecreateSurfaceMTL(surface, params, width, height);
        }
        mtl::Layer layer;
        VeltoDisplaySurfaceMTL surface;
        mtl::CommandBufferRef commandBufferRef = VeltoGetMetalDevice()->NewCommandQueue()->MakeCommandBuffer();
        mtl::CommandBuffer& commandBuffer = *commandBufferRef;
    };
}

TEST(MetalFormatTest, ColourFormatsFollowSRGBAndWideColour)
{
    EXPECT_EQ(80u, MetalColorFormat(0, 0));
    EXPECT_EQ(81u, MetalColorFormat(1, 0));
    EXPECT_EQ(554u, MetalColorFormat(0, 1));
    EXPECT_EQ(555u, MetalColorFormat(1, 1));
}

TEST_F(MetalSurfaceTest, SRGBLayersAndTargetsUseTheSRGBFormat)
{
    RenderingSurfaceParams params;
    params.srgb = 1;
    params.renderW = 375;
    params.renderH = 667;
    Build(params);
    EXPECT_EQ(mtl::kPixelFormatBGRA8Unorm_sRGB, layer.GetPixelFormat());
    EXPECT_TRUE(layer.DrawsAsynchronously());
    EXPECT_FALSE(layer.PresentsWithTransaction());
    ASSERT_TRUE(surface.targetColorRT);
    EXPECT_EQ(mtl::kPixelFormatBGRA8Unorm_sRGB, surface.targetColorRT->Format());
    EXPECT_EQ("targetColorRT", surface.targetColorRT->Label());
    EXPECT_EQ(375, surface.targetColorRT->Width());
    for (const mtl::TextureRef& proxy : surface.drawableProxyRT)
    {
        ASSERT_TRUE(proxy);
        EXPECT_EQ(750, proxy->Width());
        EXPECT_EQ(mtl::kPixelFormatBGRA8Unorm_sRGB, proxy->Format());
    }
    EXPECT_EQ(0, surface.proxyCounter);
    EXPECT_EQ(-1, surface.proxyState[2]);
    EXPECT_GE(VeltoGetMetalDevice()->CommandQueues(), 2);  // the surface's two queues
}

TEST_F(MetalSurfaceTest, AnUnsupportedSampleCountBecomesFourForColourDepthAndStencil)
{
    VeltoGetMetalDevice()->SetSupportedSampleCounts({1, 4});
    RenderingSurfaceParams params;
    params.msaaSamples = 2;
    Build(params);
    ASSERT_TRUE(surface.targetAAColorRT && surface.depthRB && surface.stencilRB);
    EXPECT_EQ(4, surface.targetAAColorRT->SampleCount());
    EXPECT_EQ(4, surface.depthRB->SampleCount());
    EXPECT_EQ(4, surface.stencilRB->SampleCount());
    // The resolve destination is a single-sample texture of the target's size.
    ASSERT_TRUE(surface.targetColorRT);
    EXPECT_EQ(1, surface.targetColorRT->SampleCount());
    EXPECT_EQ(surface.targetAAColorRT, surface.engineColorBuffer->texture);
    EXPECT_EQ(surface.targetColorRT, surface.engineColorBuffer->resolve);
    EXPECT_EQ(0, VeltoGetMetalDevice()->RefusedTextures());
}

TEST_F(MetalSurfaceTest, WithoutTargetTheEngineDrawsIntoTheDrawableAndNothingIsCopied)
{
    RenderingSurfaceParams params;
    params.disableDepthAndStencil = 1;
    Build(params);
    EXPECT_FALSE(surface.targetColorRT);
    EXPECT_FALSE(surface.targetAAColorRT);
    // Depth and stencil exist whatever the depth setting says.
    ASSERT_TRUE(surface.depthRB && surface.stencilRB);
    EXPECT_EQ(mtl::kPixelFormatDepth32Float, surface.depthRB->Format());
    EXPECT_EQ(mtl::kPixelFormatStencil8, surface.stencilRB->Format());

    for (int frame = 0; frame < 2; ++frame)
    {
        BeginSurfaceFrameMTL(surface);
        // The frame starts on a placeholder: the drawable is taken when the engine draws.
        EXPECT_EQ(surface.drawableProxyRT[0], surface.engineColorBuffer->texture);
        EXPECT_EQ(&surface, surface.engineColorBuffer->display);
        EXPECT_FALSE(surface.drawable);
        const mtl::TextureRef drawn = VeltoMetalNextDrawable(surface.engineColorBuffer->display);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(750, drawn->Width());
        EXPECT_EQ(drawn, VeltoMetalNextDrawable(&surface));  // one drawable a frame
        PreparePresentMTL(surface);
        PresentSurfaceMTL(surface, commandBuffer);
        EndSurfaceFrameMTL(surface);
        EXPECT_FALSE(surface.drawable);
        EXPECT_FALSE(surface.systemColorRB);
    }
    EXPECT_EQ(0, surface.targetCopies);
    EXPECT_EQ(2u, commandBuffer.Presented().size());
    EXPECT_EQ(2, layer.DrawablesTaken());

    // No drawable to be had: the frame is drawn nowhere and nothing is presented.
    layer.SetDrawablesAvailable(false);
    BeginSurfaceFrameMTL(surface);
    EXPECT_FALSE(VeltoMetalNextDrawable(&surface));
    PresentSurfaceMTL(surface, commandBuffer);
    EndSurfaceFrameMTL(surface);
    EXPECT_EQ(2u, commandBuffer.Presented().size());
    EXPECT_FALSE(VeltoMetalNextDrawable(nullptr));
}

TEST_F(MetalSurfaceTest, ATargetIsCopiedOntoTheDrawableBeforeItsPresent)
{
    RenderingSurfaceParams params;
    params.renderW = 375;
    params.renderH = 667;
    Build(params);
    BeginSurfaceFrameMTL(surface);
    EXPECT_EQ(surface.targetColorRT, surface.engineColorBuffer->texture);  // the engine keeps its target
    EXPECT_FALSE(surface.drawable);
    PreparePresentMTL(surface);
    EXPECT_EQ(1, surface.targetCopies);
    ASSERT_TRUE(surface.drawable);
    PresentSurfaceMTL(surface, commandBuffer);
    EXPECT_EQ(1u, commandBuffer.Presented().size());
    EndSurfaceFrameMTL(surface);
}

TEST_F(MetalSurfaceTest, ABufferBackedTargetOfTheLayerSizeFallsBackToAPlainTexture)
{
    RenderingSurfaceParams params;
    params.useCVTextureCache = 1;
    ::testing::internal::CaptureStdout();
    Build(params);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: " + std::to_string(kCVReturnUnavailable), printed);
    EXPECT_EQ(nullptr, surface.cvTextureCache);
    ASSERT_TRUE(surface.targetColorRT);  // made although the sizes match
    EXPECT_EQ(750, surface.targetColorRT->Width());
}

TEST(CoreVideoTest, EveryCreationFailsWithAStatusAndNull)
{
    CVTextureCacheRef cache = reinterpret_cast<CVTextureCacheRef>(1);
    EXPECT_NE(kCVReturnSuccess, CVMetalTextureCacheCreate(nullptr, &cache));
    EXPECT_EQ(nullptr, cache);
    cache = reinterpret_cast<CVTextureCacheRef>(1);
    EXPECT_NE(kCVReturnSuccess, CVOpenGLESTextureCacheCreate(0, &cache));
    EXPECT_EQ(nullptr, cache);
    CVPixelBufferRef buffer = reinterpret_cast<CVPixelBufferRef>(1);
    EXPECT_NE(kCVReturnSuccess, CVPixelBufferCreate(16, 16, 0x42475241u, true, &buffer));
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(nullptr, NewCVPixelBuffer(16, 16));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, NewTextureFromCVImage(nullptr, nullptr, 16, 16));
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreateTextureFromImage: " + std::to_string(kCVReturnUnavailable),
              ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(0u, CVOpenGLESTextureGetName(nullptr));
    EXPECT_EQ(nullptr, CVMetalTextureGetTexture(nullptr));
}
