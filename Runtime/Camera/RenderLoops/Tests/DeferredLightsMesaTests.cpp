// Deferred lights and reflections on a real headless ES context: a target whose stencil columns hold
// the marks a G-buffer pass leaves (drawn, realtime-lit, layer bits), lights and reflection probes
// drawn over it with small stand-ins of the built-in shaders, and the pixels read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/Tests/DeferredLightsTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"

using namespace deferred_lights_tests;

namespace
{
    class DeferredLightsMesaTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            device = StartMesaDevice();
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            world.Start(false);
        }

        void TearDown() override
        {
            if (device == nullptr)
                return;
            for (RenderTexture* texture : textures)
                GetRenderBufferManager()->ReleaseTempBuffer(texture);
            world.Stop();
        }

        // A colour target with depth and stencil: colour cleared to the given value, depth to 1, and
        // column x's stencil to stencil[x].
        RenderTexture* MakeTarget(const std::vector<int>& stencil, const float color[4])
        {
            RenderTexture* target = GetRenderBufferManager()->GetTempBuffer(kTargetWidth, kTargetHeight, 2, 0, 0, 1, 1, 0);
            if (target == nullptr)
                return nullptr;
            textures.push_back(target);
            EXPECT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
            device->Clear(7, color, 1.0f, 0);
            for (int x = 0; x < kTargetWidth; ++x)
            {
                RectInt column;
                column.x = x;
                column.width = 1;
                column.height = kTargetHeight;
                device->SetScissorRect(column);
                device->Clear(4, color, 1.0f, stencil[size_t(x)]);
            }
            device->DisableScissor();
            return target;
        }

        // The red channel of each column of the bottom row: '#' at full, '.' at zero, else its value.
        std::string ReadColumns(RenderTexture* texture, int channel = 0)
        {
            EXPECT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
            const std::vector<uint8_t> pixels = render_loops_tests::ReadTargetBytes(*device, 0, 0, kTargetWidth, kTargetHeight);
            std::string columns;
            for (int x = 0; x < kTargetWidth; ++x)
            {
                const uint8_t value = pixels[size_t(x * 4 + channel)];
                columns += value == 255 ? std::string("#") : value == 0 ? std::string(".") : "(" + std::to_string(value) + ")";
            }
            return columns;
        }

        GfxDevice* device = nullptr;
        DeferredLightsWorld world;
        std::vector<RenderTexture*> textures;
        CullResults results;
    };

    // Stencil columns: 0 nothing drawn; 128 drawn on a layer without a bit; 136 and 132 drawn on the
    // layers with bits 3 and 2; 192 drawn and lit by realtime lights only; 200 and 196 the same on
    // the two layers; 128 again.
    const std::vector<int> kLightColumns = {0, 128, 136, 132, 192, 200, 196, 128};
}

TEST_F(DeferredLightsMesaTest, LightsReachTheDrawnPixelsOfTheirLayersAndMixedLightsOnlyTheRealtimeLitOnes)
{
    // Layer 8 carries stencil bit 3, layer 9 bit 2; layer 0 has none.
    DeferredLayerStencilTable layers;
    layers.bits[8] = 3;
    layers.bits[9] = 2;
    layers.count = 2;
    struct Case
    {
        const char* what;
        uint32_t cullingMask;
        int lightmappingMode;
        const char* lit;  // '#' lit, '.' untouched
    };
    const Case cases[] = {
        {"every layer", 0xFFFFFFFFu, kDeferredLightRealtime, ".#######"},
        {"not layer 8", ~(1u << 8), kDeferredLightRealtime, ".#.##.##"},
        {"no layer with a bit", ~((1u << 8) | (1u << 9)), kDeferredLightRealtime, ".#..#..#"},
        {"mixed, lightmapped pixels left out", 0xFFFFFFFFu, kDeferredLightMixedLightmapped, "....###."},
        {"mixed, not layer 9", ~(1u << 9), kDeferredLightMixedLightmapped, "....##.."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The light buffer starts white: the low dynamic range lights multiply into it.
        const float white[4] = {1, 1, 1, 1};
        RenderTexture* buffer = MakeTarget(kLightColumns, white);
        ASSERT_NE(nullptr, buffer);
        CulledLight light = world.MakeLight(kLightDirectional, ColorRGBAf(0, 0, 0, 1), c.cullingMask);
        DeferredLightList list;
        DeferredLightEntry& entry = list.lights.emplace_back();
        entry.light = &light;
        entry.lightmappingMode = c.lightmappingMode;
        RenderTexture* gbuffer[kDeferredGBufferCount] = {nullptr, nullptr, nullptr, buffer, nullptr};
        RenderDeferredLights(*world.context, results, list, nullptr, gbuffer, Vector4f(0, 1, 0, 1), layers, false, buffer->GetDepthSurface());
        const std::string expected = c.lit;
        std::string lit;
        for (char column : ReadColumns(buffer))
            lit += column == '.' ? '#' : column == '#' ? '.' : '?';
        EXPECT_EQ(expected, lit) << MesaPosted();
    }
}

TEST_F(DeferredLightsMesaTest, TheMainLightIsDrawnLastAndLightsAddUpWithHighDynamicRangeBlending)
{
    // A black light buffer: additive lights. The material's blend comes from the light pass's
    // "_SrcBlend" / "_DstBlend" (1 / 1 here, as a high dynamic range camera sets them).
    const float black[4] = {0, 0, 0, 0};
    RenderTexture* buffer = MakeTarget(kLightColumns, black);
    ASSERT_NE(nullptr, buffer);
    DeferredLayerStencilTable layers;
    CulledLight first = world.MakeLight(kLightDirectional, ColorRGBAf(0.25f, 0, 0, 0), 0xFFFFFFFFu);
    CulledLight main = world.MakeLight(kLightDirectional, ColorRGBAf(0.5f, 0, 0, 0), 0xFFFFFFFFu);
    DeferredLightList list;
    list.lights.emplace_back().light = &first;
    list.mainLight.light = &main;
    list.hasMainLight = true;

    DeferredLightPassState state;
    state.context = world.context;
    state.results = &results;
    state.passContext = GetGlobalPassContext();
    state.layers = &layers;
    state.lightBuffer = buffer;
    state.depthSurface = buffer->GetDepthSurface();
    state.highDynamicRange = true;
    for (DeferredLightEntry* entry : {&list.lights[0], &list.mainLight})
        RenderDeferredLight(state, *entry);
    // 64 + 128 (0.25 and 0.5 of 255, rounded), on every drawn pixel.
    EXPECT_EQ(".(192)(192)(192)(192)(192)(192)(192)", ReadColumns(buffer)) << MesaPosted();
}

TEST_F(DeferredLightsMesaTest, TheDefaultReflectionCoversDrawnPixelsOnlyWhenTheSceneHasOneAndProbesBlendOverIt)
{
    const std::vector<int> stencil = {0, 128, 128, 128, 128, 128, 128, 128};
    const float black[4] = {0, 0, 0, 0};
    RenderTexture* target = MakeTarget(stencil, black);
    ASSERT_NE(nullptr, target);

    // No default reflection and no probe: nothing is written.
    RenderTexture* reflections = nullptr;
    RenderDeferredReflections(*world.context, results, target, target->GetDepthSurface(), reflections);
    ASSERT_NE(nullptr, reflections) << MesaPosted();
    textures.push_back(reflections);
    EXPECT_STREQ("Deferred Reflections", reflections->GetName());
    EXPECT_EQ("........", ReadColumns(reflections));
    GetRenderBufferManager()->ReleaseTempBuffer(reflections);
    textures.pop_back();

    // A default reflection alone: its decode values (the stand-in's colour) on the drawn pixels.
    results.defaultReflectionBlend.probes[0].textureID = 4321;
    results.defaultReflectionBlend.probes[0].hdrDecode = Vector4f(1, 0, 0, 1);
    RenderDeferredReflections(*world.context, results, target, target->GetDepthSurface(), reflections);
    ASSERT_NE(nullptr, reflections);
    textures.push_back(reflections);
    EXPECT_EQ(".#######", ReadColumns(reflections, 0));
    EXPECT_EQ("........", ReadColumns(reflections, 1));
    GetRenderBufferManager()->ReleaseTempBuffer(reflections);
    textures.pop_back();

    // Two probes of equal importance whose boxes hold the whole view (drawn as quads): the larger
    // goes first, the smaller is blended over it (alpha 1 replaces).
    CulledReflectionProbe large, small;
    large.bounds = AABB(Vector3f(0, 0, 0), Vector3f(900, 900, 900));
    large.data.hdrDecode = Vector4f(0, 1, 0, 1);
    small.bounds = AABB(Vector3f(0, 0, 0), Vector3f(800, 800, 800));
    small.data.hdrDecode = Vector4f(0, 0, 1, 1);
    results.visibleReflectionProbes.push_back(small);
    results.visibleReflectionProbes.push_back(large);
    RenderDeferredReflections(*world.context, results, target, target->GetDepthSurface(), reflections);
    ASSERT_NE(nullptr, reflections);
    textures.push_back(reflections);
    EXPECT_EQ("........", ReadColumns(reflections, 0));
    EXPECT_EQ("........", ReadColumns(reflections, 1));
    EXPECT_EQ(".#######", ReadColumns(reflections, 2)) << MesaPosted();

    // The composition multiplies the texture into a white low dynamic range light buffer.
    const float white[4] = {1, 1, 1, 1};
    RenderTexture* light = MakeTarget(stencil, white);
    ASSERT_NE(nullptr, light);
    ComposeDeferredReflections(*world.context, reflections, light, light->GetDepthSurface());
    EXPECT_EQ("........", ReadColumns(light, 0)) << MesaPosted();
    EXPECT_EQ(".#######", ReadColumns(light, 2));
}

TEST_F(DeferredLightsMesaTest, AShadowedLightDarkensThePixelsItsShadowMapCovers)
{
    // A depth map of the target's size, near (0.25) on the left half, far on the right, read at 0.5
    // by a stand-in whose light is scaled by the shadow term like the built-in one.
    RenderTexture* map = GetRenderBufferManager()->GetTempBuffer(kTargetWidth, kTargetHeight, 2, 3, 0, 1, 1, 0);
    ASSERT_NE(nullptr, map);
    textures.push_back(map);
    ASSERT_TRUE(RenderTexture::SetActive(map, 0, -1, 0, 0));
    const float none[4] = {0, 0, 0, 0};
    device->Clear(2, none, 1.0f, 0);
    RectInt left;
    left.width = kTargetWidth / 2;
    left.height = kTargetHeight;
    device->SetScissorRect(left);
    device->Clear(2, none, 0.25f, 0);
    device->DisableScissor();

    contentbuilder::ShaderPassDescription pass = ColorPass("_LightColor");
    pass.variants[0].programText =
        PassProgram("uniform highp vec4 _LightColor;\nuniform highp vec4 _LightShadowData;\nuniform highp sampler2DShadow _ShadowMapTexture;\n",
                    "highp float lit = texture(_ShadowMapTexture, vec3(gl_FragCoord.xy / vec2(8.0, 4.0), 0.5));"
                    " out_Color = _LightColor * mix(_LightShadowData.x, 1.0, lit);");
    pass.variants[0].parameters.push_back({"_LightShadowData", 144, 4, 0});
    pass.variants[0].textures = {{"_ShadowMapTexture", 0, 2}};
    Shader* shadowed = BuildShader(Description("Test/DeferredShadowed", {pass}, kDeferredShadingProperties), true);
    world.graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).shader.instanceID = shadowed->GetInstanceID();

    const float black[4] = {0, 0, 0, 0};
    RenderTexture* buffer = MakeTarget(std::vector<int>(kTargetWidth, 128), black);
    ASSERT_NE(nullptr, buffer);
    // A spot light around the camera (drawn as a quad) with its map in the frame's cache; strength 0.75.
    CulledLight light = world.MakeLight(kLightSpot, ColorRGBAf(1, 1, 1, 1), 0xFFFFFFFFu);
    light.crossesNearPlane = light.crossesFarPlane = true;
    world.lights.back()->m_Shadows.m_Type = 1;
    world.lights.back()->m_Shadows.m_Strength = 0.75f;
    ShadowMapCacheEntry cached;
    cached.shadowMap = map;
    cached.cascadeCount = 1;
    DeferredLightEntry entry;
    entry.light = &light;
    entry.cachedShadowMap = &cached;

    DeferredLayerStencilTable layers;
    DeferredLightPassState state;
    state.context = world.context;
    state.results = &results;
    state.passContext = GetGlobalPassContext();
    state.layers = &layers;
    state.lightBuffer = buffer;
    state.depthSurface = buffer->GetDepthSurface();
    state.highDynamicRange = true;
    state.qualityShadows = 1;
    RenderDeferredLight(state, entry);
    // Shadowed: 1 - 0.75 of the light.
    EXPECT_EQ("(64)(64)(64)(64)####", ReadColumns(buffer)) << MesaPosted();
    // The cache keeps its map: nothing went back to the pool.
    EXPECT_EQ(2u, GetRenderBufferManager()->CountInUse());
    DeleteEngineObject(shadowed);
}
