// The members of the service records that the player's start fills for the graphics side, seen in
// the test's own process on the player started as main starts it (headless, on Mesa, on the sample
// without its second scene): the device's graphics tier, the always-included shaders, the platform's
// shader defines, the shader error queue the cameras apply, the render pass inputs bound as global
// textures, the frame statistics closed each frame and a requested resolution applied at the
// frame's end. The real player shows a script's OnRenderImage on the camera in its saved frame. The
// engine starts once per process, so this runs in a process of its own with one player.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    WiredPlayer* s_PlayerWiringPlayer = nullptr;

    ::testing::Environment* const s_PlayerWiringEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_PlayerWiringPlayer));

    void RunFrame() { s_PlayerWiringPlayer->Controller().DisplayLink()->Fire(); }

    // The sample's built-in depth blit shader: in the default resources, loaded only when asked for.
    int32_t BlitCopyDepthInstanceID()
    {
        PersistentManager* manager = GetPersistentManager();
        return manager != nullptr ? manager->GetInstanceIDFromPathAndLocalID(core::string("Library/velto default resources"), 70) : 0;
    }
}

// The OpenGL ES device sets the tier from the level its context reached; the graphics settings take
// the running platform's shader defines and load their always-included shaders when asked.
TEST(PlayerWiringTest, TheGraphicsStartTakesTheDevicesTierThePlatformsDefinesAndTheAlwaysIncludedShaders)
{
    ASSERT_NE(nullptr, s_PlayerWiringPlayer);
    // The shader loaded here stays loaded: a restarted test process loads it, so that every
    // repetition finds it not loaded yet.
    RunInRestartedProcess([&] {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const int level = caps.gles.level;
        EXPECT_EQ(level == 1 ? 0 : level == 2 ? 1 : 2, caps.activeTier) << "level " << level;

        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        ASSERT_NE(nullptr, settings);
        ASSERT_NE(nullptr, GetSettingsServices().getShaderCompilerPlatform);
        PlatformShaderDefines other, running;
        other.shaderPlatform = GetSettingsServices().getShaderCompilerPlatform() + 1;
        other.tiers[0] = 0x11;
        running.shaderPlatform = GetSettingsServices().getShaderCompilerPlatform();
        running.tiers[0] = 0x5;
        running.tiers[2] = 0x8;
        settings->GetShaderDefinesPerShaderCompiler().push_back(other);
        settings->GetShaderDefinesPerShaderCompiler().push_back(running);
        ASSERT_NE(nullptr, GetPlayerServices().selectGraphicsTierSettings);
        GetPlayerServices().selectGraphicsTierSettings();
        EXPECT_EQ(running.shaderPlatform, settings->GetCurrentPlatformShaderDefines().shaderPlatform);
        EXPECT_EQ(0x5u, settings->GetCurrentPlatformShaderDefines().tiers[0]);
        EXPECT_EQ(0x8u, settings->GetCurrentPlatformShaderDefines().tiers[2]);
        settings->GetShaderDefinesPerShaderCompiler().clear();

        const int32_t depthBlit = BlitCopyDepthInstanceID();
        ASSERT_NE(0, depthBlit);
        ASSERT_EQ(nullptr, FindRegisteredObject(depthBlit)) << "the depth blit shader is loaded already";
        ShaderRef reference;
        reference.instanceID = depthBlit;
        settings->GetAlwaysIncludedShaders().push_back(reference);
        ASSERT_NE(nullptr, GetPlayerServices().resolveAlwaysIncludedShaders);
        GetPlayerServices().resolveAlwaysIncludedShaders();
        settings->GetAlwaysIncludedShaders().clear();
        Object* loaded = FindRegisteredObject(depthBlit);
        ASSERT_NE(nullptr, loaded);
        EXPECT_TRUE(loaded->Is(TYPEOF(Shader)));
    });
}

// A shader that failed to draw is switched to the error shader when the cameras apply the queued
// updates; the device's state invalidation at a scene replacement leaves the player drawing.
TEST(PlayerWiringTest, TheCamerasApplyQueuedShaderErrorsAndTheDeviceForgetsItsStateAtAReplacement)
{
    ASSERT_NE(nullptr, s_PlayerWiringPlayer);
    // The shader switched to the error shader keeps it: a restarted test process loads and
    // switches it, so that every repetition starts from the shader as loaded.
    RunInRestartedProcess([&] {
        const int32_t depthBlit = BlitCopyDepthInstanceID();
        ASSERT_NE(0, depthBlit);
        ASSERT_EQ(nullptr, FindRegisteredObject(depthBlit)) << "the depth blit shader is loaded already";
        Shader* shader = dynamic_engine_cast<Shader>(ResolveInstanceID(depthBlit));
        ASSERT_NE(nullptr, shader);
        ASSERT_NE(nullptr, shader->GetRuntimeShader());
        ASSERT_NE(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());
        Shader::QueueForErrorShader(shader);
        ASSERT_NE(nullptr, GetCameraServices().applyPendingShaderUpdates);
        GetCameraServices().applyPendingShaderUpdates();
        EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());

        ASSERT_NE(nullptr, GetPlayerServices().invalidateGraphicsState);
        GetPlayerServices().invalidateGraphicsState();
        RunFrame();
        EXPECT_TRUE(GetGfxDevice().IsValidState());
    });
}

// A render pass's input attachment becomes the global texture of its name: the texture registered
// under the surface's texture id, and nothing for an id no texture holds.
TEST(PlayerWiringTest, ARenderPassInputIsBoundAsTheGlobalTextureOfItsName)
{
    ASSERT_NE(nullptr, s_PlayerWiringPlayer);
    RenderTexture* texture = CreateObjectOfType<RenderTexture>();
    texture->SetWidth(16);
    texture->SetHeight(16);
    texture->SetDepthFormat(0);
    texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(texture->Create());
    const TextureID id = texture->GetTextureID();
    ASSERT_TRUE(id.IsValid());
    ShaderPassContext* global = GetGlobalPassContext();
    ASSERT_NE(nullptr, global);
    const int32_t name = ShaderPropertyNameToID("_VeltoFBInput0");
    ASSERT_NE(nullptr, GetGfxDeviceServices().setGlobalTextureByID);
    GetGfxDeviceServices().setGlobalTextureByID(name, int32_t(id.id));
    int index = global->properties.FindPropertyIndex(name, kShaderPropertyTexture);
    ASSERT_GE(index, 0);
    EXPECT_EQ(int32_t(id.id), global->properties.GetTextureValue(index)->textureID);

    GetGfxDeviceServices().setGlobalTextureByID(name, int32_t(id.id) + 100000);
    index = global->properties.FindPropertyIndex(name, kShaderPropertyTexture);
    ASSERT_GE(index, 0);
    EXPECT_EQ(0, global->properties.GetTextureValue(index)->textureID);
    DeleteEngineObject(texture);
}

// Each frame ends the device's statistics timing, clears the counters and begins the next frame's
// timing; a resolution requested during a frame is applied at its end.
TEST(PlayerWiringTest, EachFrameClosesTheStatisticsAndAppliesARequestedResolution)
{
    ASSERT_NE(nullptr, s_PlayerWiringPlayer);
    GfxDevice& device = GetGfxDevice();
    device.AddDrawCallStats(1000000, 3000000);
    const float renderTime = device.GetFrameStats().renderTime;
    ASSERT_GE(device.GetFrameStats().triangles, 1000000);
    ScreenManager* screen = GetScreenManagerPtr();
    ASSERT_NE(nullptr, screen);
    screen->RequestResolution(640, 480, 1, 60);
    RunFrame();
    EXPECT_LT(device.GetFrameStats().triangles, 1000000) << "the counters were not cleared";
    EXPECT_GT(device.GetFrameStats().renderTime, renderTime) << "the frame's timing was not ended";
    EXPECT_TRUE(device.GetFrameStats().timingActive) << "the next frame's timing did not begin";
    EXPECT_FALSE(screen->ApplyPendingResolution()) << "the requested resolution is still pending";
}

// The real player on a bundle whose camera carries a script with OnRenderImage: the script runs
// once a frame and its invert blit is the saved picture, each pixel the sample's picture inverted.
TEST(PlayerWiringProcessTest, AScriptsOnRenderImageOnTheCameraInvertsTheSavedFrame)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-image-effect-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string plainFile = (folder / "plain.png").string();
    const std::string invertedFile = (folder / "inverted.png").string();
    const PlayerRun plain = RunPlayer({"--bundle", VELTO_SAMPLE_ONE_SCENE_BUNDLE, "--frames", "3", "--save-frame", "3", plainFile}, (folder / "home").string());
    const PlayerRun inverted = RunPlayer({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/ImageEffectScript", "--frames", "3", "--save-frame", "3", invertedFile},
                                         (folder / "home").string());
    EXPECT_EQ(0, plain.exitCode) << plain.output;
    EXPECT_EQ(0, inverted.exitCode) << inverted.output;
    EXPECT_NE(std::string::npos, inverted.output.find("ImageEffectScript: OnRenderImage source=1 ")) << inverted.output;
    EXPECT_NE(std::string::npos, inverted.output.find(" shader=1")) << inverted.output;
    int width = 0, height = 0, invertedWidth = 0, invertedHeight = 0;
    std::vector<ColorRGBA32> plainPixels, invertedPixels;
    const bool readPlain = ReadSavedPNG(plainFile, width, height, plainPixels);
    const bool readInverted = ReadSavedPNG(invertedFile, invertedWidth, invertedHeight, invertedPixels);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(readPlain) << plain.output;
    ASSERT_TRUE(readInverted) << inverted.output;
    ASSERT_EQ(width, invertedWidth);
    ASSERT_EQ(height, invertedHeight);
    int compared = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < height; y += 23)
        for (int x = 0; x < width; x += 17)
        {
            const ColorRGBA32 p = plainPixels[size_t(y) * size_t(width) + size_t(x)];
            const ColorRGBA32 q = invertedPixels[size_t(y) * size_t(width) + size_t(x)];
            const bool near = std::abs(int(q.r) - (255 - int(p.r))) <= 3 && std::abs(int(q.g) - (255 - int(p.g))) <= 3 &&
                              std::abs(int(q.b) - (255 - int(p.b))) <= 3;
            ++compared;
            if (!near && wrong++ == 0)
                first = "at (" + std::to_string(x) + ", " + std::to_string(y) + "): plain " + std::to_string(p.r) + "," + std::to_string(p.g) + "," +
                        std::to_string(p.b) + " inverted " + std::to_string(q.r) + "," + std::to_string(q.g) + "," + std::to_string(q.b);
        }
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(0, wrong) << first;
}
