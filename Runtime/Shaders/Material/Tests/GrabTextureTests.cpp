/*
 * Takes one grab texture through the shader asset services, checks that its texture and its colour
 * surface carry the same ID and that the render buffer manager counts it as in use, then releases
 * it and finds it kept as free.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

void InstallImageLayer();

TEST(GrabTextureTest, GrabTexturesComeFromThePoolAndGoBackToIt)
{
    InstallImageLayer();
    InstallMaterialsLayer();
    TestGfxDevice device(8);
    SetRealGfxDevice(&device);
    const GraphicsCaps saved = GetGraphicsCaps();
    // Each format gets the render bit, so the request does not depend on what the test device
    // reports.
    for (uint32_t& bits : GetGraphicsCaps().formatCaps)
        bits |= 1u << kFormatRenderBit;
    CreateRenderBufferManager();
    const ShaderAssetServices& services = GetShaderAssetServices();
    ASSERT_NE(services.getTemporaryGrabTexture, nullptr);
    GrabTextureDescriptor descriptor;
    descriptor.width = 64;
    descriptor.height = 32;
    GrabTexture* grab = services.getTemporaryGrabTexture(descriptor);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->width, 64);
    EXPECT_EQ(grab->height, 32);
    ASSERT_NE(grab->colorSurface, nullptr);
    ASSERT_NE(grab->texture, nullptr);
    EXPECT_EQ(uint32_t(grab->texture->GetOwnTextureID()), grab->colorSurface->textureID.id);
    EXPECT_EQ(GetRenderBufferManager()->CountInUse(), 1u);
    services.releaseTemporaryGrabTexture(grab);
    EXPECT_EQ(GetRenderBufferManager()->CountInUse(), 0u);
    EXPECT_EQ(GetRenderBufferManager()->CountFree(), 1u);
    // Releasing only moved the texture to the free list, so the pool is emptied before its manager
    // goes, and the local device is uninstalled last.
    GetRenderBufferManager()->Cleanup();
    DestroyRenderBufferManager();
    GetGraphicsCaps() = saved;
    SetRealGfxDevice(nullptr);
}
