// The depth, temporal and debug components in a wired player on the "PostMotion" bundle, through the
// camera's own passes on the headless Mesa device: the motion blur's buffer hangs at its event while
// frame blending runs; debug mode 1 moves the frame to the depth view (its buffer at event 12, the
// motion blur's gone) and the camera's picture is its depth as grey, the square's colour gone. The engine starts once per
// process, so the checks run in one test.
#include <gtest/gtest.h>

#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "GameScripts/Effects/GameEffectsScripts.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"

namespace ve = VeltoEngine;
namespace pp = PostProcessing;

namespace
{
    std::vector<uint8_t> ReadTarget(ve::RenderTexture* target)
    {
        const int width = ve::RenderTexture_get_width(target), height = ve::RenderTexture_get_height(target);
        ve::RenderTexture_set_active(target);
        std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4, 0);
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, bytes.data());
        EXPECT_TRUE(GetRealGfxDevicePointer()->ReadbackImage(image, 0, 0, width, height, 0, 0));
        ve::RenderTexture_set_active(nullptr);
        return bytes;
    }
}

TEST(PostMotionPixelTest, BlendingHangsAtItsEventAndTheDepthViewReplacesTheFrame)
{
    RegisterGameEffectsScripts();
    WiredPlayer player(VELTO_POST_MOTION_BUNDLE);
    ASSERT_TRUE(player.LaunchAndRunOneFrame());
    pp::PostProcessingBehaviour* stack = nullptr;
    for (int frame = 0; frame < 10 && stack == nullptr; ++frame)
    {
        player.Controller().DisplayLink()->Fire();
        stack = ve::Object_FindObjectOfType<pp::PostProcessingBehaviour>();
    }
    ASSERT_NE(nullptr, stack);
    ASSERT_NE(nullptr, stack->profile);
    for (int frame = 0; frame < 3; ++frame)
        player.Controller().DisplayLink()->Fire();
    int32_t event = -1;
    EXPECT_NE(nullptr, pp::PostProcessingBehaviour_AttachedBuffer(stack, 4, &event)) << "the motion blur's buffer";
    EXPECT_EQ(18, event);
    EXPECT_EQ(nullptr, pp::PostProcessingBehaviour_AttachedBuffer(stack, 0, nullptr)) << "no debug view";

    // Depth view: the camera asks for depth only, the debug buffer records at 12 and interrupts, so
    // the motion blur loses its buffer; the picture is the linear depth in grey.
    stack->profile->debugViews->m_Settings.mode = pp::DebugMode::kDepth;
    ve::RenderTexture* target = ve::RenderTexture_New(64, 64, 24, ve::RenderTextureFormat::ARGB32);
    ASSERT_TRUE(ve::RenderTexture_Create(target));
    ve::Camera* camera = ve::Camera_get_main();
    ASSERT_NE(nullptr, camera);
    ve::Camera_set_targetTexture(camera, target);
    for (int frame = 0; frame < 2; ++frame)
        ve::Camera_Render(camera);
    // Depth for the view; the motion blur was still active when the flags were gathered before culling.
    EXPECT_EQ(1, ve::Camera_get_depthTextureMode(camera) & 1);
    EXPECT_NE(nullptr, pp::PostProcessingBehaviour_AttachedBuffer(stack, 0, &event)) << "the debug view's buffer";
    EXPECT_EQ(12, event);
    EXPECT_EQ(nullptr, pp::PostProcessingBehaviour_AttachedBuffer(stack, 4, nullptr)) << "the motion blur is interrupted";
    const std::vector<uint8_t> pixels = ReadTarget(target);
    // The square's unlit shader writes no depth pass, so the camera's depth is its far end all over:
    // white, and grey (equal channels) everywhere, where the frame would show black and white.
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        EXPECT_GT(int(pixels[i]), 240) << i / 4;
        EXPECT_EQ(pixels[i], pixels[i + 1]) << i / 4;
        EXPECT_EQ(pixels[i], pixels[i + 2]) << i / 4;
    }
    ve::Camera_set_targetTexture(camera, nullptr);
    EXPECT_TRUE(player.Terminate());
}
