// Scripts changing what is drawn. In the test's own process the player started on the sample (one
// scene, headless on Mesa) draws its quad through the render manager: a renderer disabled through its
// managed member is missing from the next frame, and a material copied with the managed copy
// constructor keeps the sample shader, its texture values and keywords. The real player on the
// material script's bundle: the script gives the sample quad its own instance of "SampleMaterial"
// showing a green texture and draws a magenta band of a mesh it built, so the saved third frame shows
// green in the middle, magenta along the bottom and the blue clear at the top. The engine starts once
// per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"

namespace
{
    WiredPlayer* s_MaterialScriptPlayer = nullptr;
    // The other script bundles' process tests decode their saved frames with this player's engine.
    ::testing::Environment* const s_MaterialScriptEnvironment = ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(
        VELTO_TEST_BUNDLES "/SampleOneScene", s_MaterialScriptPlayer,
        {"MaterialScriptTests.cpp", "CameraScriptTests.cpp", "LineTrailScriptTests.cpp", "LegacyAnimationScriptTests.cpp", "CharacterScriptTests.cpp",
         "ParticleSampleTests.cpp"}));

    // The centre pixel of the display cameras' next frame, read back from the back buffer.
    ColorRGBA32 RenderCentre()
    {
        GfxDevice& device = GetGfxDevice();
        GetRenderManager()->RenderDisplayCameras(0);
        RenderTargetSetup setup;
        setup.color[0] = device.GetBackBufferColorSurface();
        setup.depth = device.GetBackBufferDepthSurface();
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        const int width = device.GetBackBufferColorSurface()->width;
        const int height = device.GetBackBufferColorSurface()->height;
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xEE);
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, width, height, 0, 0));
        const uint8_t* p = pixels.data() + (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    }

    Renderer* QuadRenderer()
    {
        GameObject* quad = FindGameObjectByName("Quad");
        return quad != nullptr ? quad->QueryComponent<Renderer>() : nullptr;
    }
}

TEST(ScriptRendererTest, ARendererDisabledByItsScriptIsMissingFromTheNextFrame)
{
    Renderer* renderer = QuadRenderer();
    ASSERT_NE(nullptr, renderer);
    auto* script = reinterpret_cast<VeltoEngine::Renderer*>(GetOrCreateScriptingWrapper(renderer));
    const ColorRGBA32 drawn = RenderCentre();
    EXPECT_TRUE(NearColour(drawn, 255, 128, 0)) << int(drawn.r) << ", " << int(drawn.g) << ", " << int(drawn.b);
    VeltoEngine::Renderer_set_enabled(script, false);
    const ColorRGBA32 hidden = RenderCentre();
    EXPECT_TRUE(NearColour(hidden, 64, 128, 191)) << int(hidden.r) << ", " << int(hidden.g) << ", " << int(hidden.b);
    VeltoEngine::Renderer_set_enabled(script, true);
    const ColorRGBA32 back = RenderCentre();
    EXPECT_TRUE(NearColour(back, 255, 128, 0)) << int(back.r) << ", " << int(back.g) << ", " << int(back.b);
}

TEST(ScriptRendererTest, ACopiedMaterialKeepsTheShaderTextureValuesAndKeywords)
{
    Renderer* renderer = QuadRenderer();
    ASSERT_NE(nullptr, renderer);
    auto* script = reinterpret_cast<VeltoEngine::Renderer*>(GetOrCreateScriptingWrapper(renderer));
    VeltoEngine::Material* source = VeltoEngine::Renderer_get_sharedMaterial(script);
    ASSERT_NE(nullptr, source);
    managed::String* mainTex = managed::StringNew("_MainTex");
    VeltoEngine::Material_SetTextureScale(source, mainTex, VeltoEngine::Vector2{2, 3});
    VeltoEngine::Material_SetTextureOffset(source, mainTex, VeltoEngine::Vector2{0.5f, 0.25f});
    VeltoEngine::Material_EnableKeyword(source, managed::StringNew("FOG_LINEAR"));

    auto* copy = static_cast<VeltoEngine::Material*>(managed::ObjectNew(managed::ClassOf<VeltoEngine::Material>()));
    VeltoEngine::Material_ctor(copy, source);
    ASSERT_NE(nullptr, copy->m_CachedPtr);
    EXPECT_NE(source->m_CachedPtr, copy->m_CachedPtr);
    EXPECT_EQ(VeltoEngine::Material_get_shader(source), VeltoEngine::Material_get_shader(copy));
    EXPECT_NE(nullptr, VeltoEngine::Material_get_mainTexture(copy));
    EXPECT_EQ(VeltoEngine::Material_get_mainTexture(source), VeltoEngine::Material_get_mainTexture(copy));
    const VeltoEngine::Vector2 scale = VeltoEngine::Material_GetTextureScale(copy, mainTex);
    const VeltoEngine::Vector2 offset = VeltoEngine::Material_GetTextureOffset(copy, mainTex);
    EXPECT_EQ(2.0f, scale.x);
    EXPECT_EQ(3.0f, scale.y);
    EXPECT_EQ(0.5f, offset.x);
    EXPECT_EQ(0.25f, offset.y);
    EXPECT_STREQ("FOG_LINEAR", static_cast<Material*>(copy->m_CachedPtr)->GetShaderKeywordString().c_str());

    // The sample's material as it was, for the frames of the other tests.
    VeltoEngine::Material_SetTextureScale(source, mainTex, VeltoEngine::Vector2{1, 1});
    VeltoEngine::Material_SetTextureOffset(source, mainTex, VeltoEngine::Vector2{0, 0});
    VeltoEngine::Material_DisableKeyword(source, managed::StringNew("FOG_LINEAR"));
    DeleteEngineObject(static_cast<Object*>(copy->m_CachedPtr));
}

TEST(MaterialScriptProcessTest, TheQuadShowsItsInstancesGreenTextureAboveTheScriptsMagentaBand)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/MaterialScript", 3, "material-script");
    const PlayerRun& run = frame.run;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "MaterialScript: SampleMaterial -> SampleMaterial (Instance)\n")) << run.output;
    const int width = frame.width, height = frame.height;
    const std::vector<ColorRGBA32>& pixels = frame.pixels;
    const bool read = frame.read;
    ASSERT_TRUE(read) << run.output;
    ASSERT_GT(width, 2);
    ASSERT_GT(height, 2);

    struct Case
    {
        const char* where;
        int x, y;
        int r, g, b;
    };
    // Rows from the bottom up, as the texture holds them.
    const Case cases[] = {
        {"centre", width / 2, height / 2, 0, 255, 0},
        {"bottom left", 0, 0, 255, 0, 255},
        {"bottom right", width - 1, 0, 255, 0, 255},
        {"top left", 0, height - 1, 64, 128, 191},
        {"top right", width - 1, height - 1, 64, 128, 191},
    };
    for (const Case& c : cases)
    {
        const ColorRGBA32& p = pixels[size_t(c.y) * size_t(width) + size_t(c.x)];
        EXPECT_TRUE(std::abs(p.r - c.r) <= 2 && std::abs(p.g - c.g) <= 2 && std::abs(p.b - c.b) <= 2)
            << c.where << ": " << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << "; expected " << c.r << ", " << c.g << ", " << c.b;
    }
}
