// The depth, temporal and debug components in a wired player on the "PostMotion" bundle, through the
// camera's own passes on the headless Mesa device: the motion blur's buffer hangs at its event while
// frame blending runs; debug mode 1 moves the frame to the depth view (its buffer at event 12, the
// motion blur's gone) and the camera's picture is its depth as grey, the square's colour gone; TAA's
// resolve keeps a still frame and rebuilds its history at a new size; on a deferred camera with fog,
// reflections, fog and the blur's reconstruction record at their events. The engine starts once per
// process, so the checks run in one test.
#include <gtest/gtest.h>

#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "GameScripts/Effects/GameEffectsScripts.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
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

    // A render texture of one grey level.
    ve::RenderTexture* GreyTarget(int size, float grey)
    {
        auto* texture = static_cast<ve::Texture2D*>(managed::ObjectNew(managed::ClassOf<ve::Texture2D>()));
        ve::Texture2D_ctor(texture, size, size, 5, false);
        managed::Array* colors = managed::ArrayNew(managed::ClassOf<ve::Color>(), size_t(size) * size_t(size));
        for (size_t i = 0; i < size_t(size) * size_t(size); ++i)
            colors->Elements<ve::Color>()[i] = ve::Color{grey, grey, grey, 1.0f};
        ve::Texture2D_SetPixels(texture, colors);
        ve::Texture2D_Apply(texture);
        ve::RenderTexture* target = ve::RenderTexture_New(size, size, 0, ve::RenderTextureFormat::ARGB32);
        (void)ve::RenderTexture_Create(target);
        ve::Graphics_Blit(texture, target);
        return target;
    }
}

TEST(PostMotionPixelTest, BlendingDepthViewTaaAndTheDeferredEffectsRunThroughTheCamera)
{
    RunInFreshProcess([&] {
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
        stack->profile->debugViews->m_Settings.mode = pp::DebugMode::kNone;

        // TAA's resolve on the device: a still frame twice comes back within 2; the history is replaced
        // every frame and rebuilt at a new size; OnDisable returns it and restarts the sequence.
        pp::PostProcessingModel_set_enabled(stack->profile->antialiasing, true);
        stack->profile->antialiasing->m_Settings.method = 1;
        pp::PostProcessingBehaviour_OnPreCull(stack);
        pp::TaaComponent* taa = stack->m_Taa;
        ve::RenderTexture* still = GreyTarget(16, 128.0f / 255.0f);
        ve::RenderTexture* out = GreyTarget(16, 0.0f);
        taa->Render(still, out);
        ve::RenderTexture* firstHistory = taa->m_HistoryTexture;
        ASSERT_NE(nullptr, firstHistory);
        taa->Render(still, out);
        EXPECT_NE(firstHistory, taa->m_HistoryTexture) << "a new history every frame";
        const std::vector<uint8_t> resolved = ReadTarget(out);
        EXPECT_NEAR(int(resolved[0]), 128, 2);
        EXPECT_NEAR(int(resolved[(8 * 16 + 8) * 4]), 128, 2);
        ve::RenderTexture* larger = GreyTarget(32, 128.0f / 255.0f);
        ve::RenderTexture* largerOut = GreyTarget(32, 0.0f);
        taa->Render(larger, largerOut);
        ASSERT_NE(nullptr, taa->m_HistoryTexture);
        EXPECT_EQ(32, ve::RenderTexture_get_width(taa->m_HistoryTexture)) << "rebuilt at the new size";
        taa->m_SampleIndex = 5;
        taa->OnDisable();
        EXPECT_EQ(nullptr, taa->m_HistoryTexture);
        EXPECT_EQ(0, taa->m_SampleIndex);
        pp::PostProcessingModel_set_enabled(stack->profile->antialiasing, false);

        // A deferred camera with the scene's fog on: reflections at event 9, fog at 13 and the blur's
        // reconstruction at 18 hang on it, each recorded by the camera's own frame.
        ve::Camera_set_renderingPath(camera, 3);
        if (ve::Camera_get_actualRenderingPath(camera) == 3)
        {
            GetRenderSettings()->SetFogEnabled(true);
            pp::PostProcessingModel_set_enabled(stack->profile->screenSpaceReflection, true);
            pp::PostProcessingModel_set_enabled(stack->profile->fog, true);
            stack->profile->motionBlur->m_Settings.shutterAngle = 270.0f;
            ve::Camera_set_targetTexture(camera, target);
            for (int frame = 0; frame < 2; ++frame)
                ve::Camera_Render(camera);
            ve::Camera_set_targetTexture(camera, nullptr);
            for (auto [slot, expected] : {std::pair{2, 9}, std::pair{3, 13}, std::pair{4, 18}})
            {
                int32_t at = -1;
                EXPECT_NE(nullptr, pp::PostProcessingBehaviour_AttachedBuffer(stack, slot, &at)) << "slot " << slot;
                EXPECT_EQ(expected, at) << "slot " << slot;
            }
            GetRenderSettings()->SetFogEnabled(false);
        }
        else
            ADD_FAILURE() << "no deferred shading on this context";
        EXPECT_TRUE(player.Terminate());
    });
}
