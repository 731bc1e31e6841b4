// The player started on the sample bundle as main starts it (no test doubles) loads the built-in
// error and clear shaders from its default resources at start: the error shader's runtime shader is
// the default one, and the graphics helper's clear of part of the target draws the clear shader's
// quad through its pass on the headless ES context. The engine starts once per process, so this runs in a process
// of its own.
#include <gtest/gtest.h>

#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

TEST(BuiltinShaderTest, ThePlayerLoadsTheErrorAndClearShadersAtStartAndClearsWithTheClearShader)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());

        Shader* error = Shader::GetDefault();
        ASSERT_NE(nullptr, error) << "the default resources' error shader did not load";
        EXPECT_STREQ("Hidden/InternalErrorShader", error->GetName());
        ASSERT_NE(nullptr, Shader::GetDefaultRuntimeShader());
        EXPECT_EQ(Shader::GetDefaultRuntimeShader(), error->GetRuntimeShader());
        Shader* clear = Shader::GetClearShader();
        ASSERT_NE(nullptr, clear) << "the default resources' clear shader did not load";
        EXPECT_STREQ("Hidden/InternalClear", clear->GetName());
        ASSERT_TRUE(clear->IsSupported());
        EXPECT_EQ(8, clear->GetRuntimeShader()->GetActiveSubShader().GetPassCount());

        // The clear passes read positions and colours; a colour clear drawn as the clear quad in the
        // middle of an 8 x 8 target colours the middle only.
        GfxDevice& device = GetGfxDevice();
        ASSERT_EQ(&device, GetRealGfxDevicePointer()) << "the test draws and reads on the device itself";
        TextureID id;
        id.id = 0x7E57;
        RenderSurfaceBase* target = device.CreateRenderColorSurface(id, 8, 8, 1, 1, 2, 0, 0);
        ASSERT_NE(nullptr, target);
        RenderTargetSetup setup;
        setup.color[0] = target;
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        RectInt full;
        full.width = full.height = 8;
        device.SetViewport(full);
        const float black[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1};
        device.Clear(1, black, 1.0f, 0);
        RectInt middle;
        middle.x = middle.y = 2;
        middle.width = middle.height = 4;
        device.SetViewport(middle);
        ASSERT_NE(nullptr, GetGfxDeviceServices().applyClearShaderPass);
        EXPECT_EQ((1 << kShaderChannelVertex) | (1 << kShaderChannelColor), GetGfxDeviceServices().applyClearShaderPass(1, nullptr));
        DrawClearQuad(device, 1, red, nullptr);

        std::vector<uint8_t> pixels(8 * 8 * 4, 0xEE);
        ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels.data());
        device.SetViewport(full);
        ASSERT_TRUE(device.ReadbackImage(image, 0, 0, 8, 8, 0, 0));
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
                EXPECT_EQ(inside ? 255 : 0, pixels[size_t(y * 8 + x) * 4]) << x << ", " << y;
            }
        }
        device.DestroyRenderSurface(target);

        EXPECT_TRUE(player.Terminate());
    });
}
