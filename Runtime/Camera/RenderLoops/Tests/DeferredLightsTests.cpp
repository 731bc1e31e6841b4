// Deferred lights and reflections on a recording device: the light list, the layers a light leaves
// out, the lightmapping modes, the stencil, raster and depth states each kind of light volume is
// drawn with, and the order reflection probes are drawn in.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderJobs.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/Tests/DeferredLightsTestSupport.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

using namespace deferred_lights_tests;

namespace
{
    // Puts the two transform dispatches and the class providers for camera rendering and the
    // script mapper in place through the BeforeEngineClasses hook, so the fixture's world can be
    // built from these classes. The VELTO_TEST_ENVIRONMENT line below registers it for this test
    // program.
    class DeferredLightsTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            render_loops_tests::ProvideCameraRenderClasses();
            ProvideScriptMapperClassImplementation();
        }
    };

    // The states the lights set, as text in the order they reach the device.
    class StateDevice : public render_loops_tests::RecordingDevice
    {
    public:
        // Like the other Create functions here, it keeps a heap copy of the description and hands
        // out the copy's address as the opaque state handle; the matching Set function casts it
        // back to read the fields. The copies are held by unique_ptr so that a handle stays valid
        // when the vector grows, and they live as long as the device. Equal descriptions are not
        // merged.
        const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
        {
            stencils.push_back(std::make_unique<GfxStencilState>(state));
            return reinterpret_cast<const DeviceStencilState*>(stencils.back().get());
        }
        const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
        {
            rasters.push_back(std::make_unique<GfxRasterState>(state));
            return reinterpret_cast<const DeviceRasterState*>(rasters.back().get());
        }
        const DeviceDepthState* CreateDepthState(GfxDepthState state) override
        {
            depths.push_back(std::make_unique<GfxDepthState>(state));
            return reinterpret_cast<const DeviceDepthState*>(depths.back().get());
        }
        const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
        {
            blends.push_back(std::make_unique<GfxBlendState>(state));
            return reinterpret_cast<const DeviceBlendState*>(blends.back().get());
        }
        // Turns a stencil state into one line that tests compare as a whole. The digits after
        // "ops" are pass, fail and depth fail in that order, so "stencil cmp 6 read 255 write 16
        // ops 005 ref 200" has compare 6, acts with operation 5 on depth fail only, and uses
        // reference 200. A null state leaves no entry.
        void SetStencilState(const DeviceStencilState* state, int reference) override
        {
            if (state == nullptr)
                return;
            const GfxStencilState& s = *reinterpret_cast<const GfxStencilState*>(state);
            // A disabled state is logged without masks or reference, so a test can look for the
            // plain text "stencil off" whatever else the description holds.
            if (!s.stencilEnable)
            {
                log.push_back("stencil off");
                return;
            }
            // The suffix " one-sided" appears when the back face differs from the front in compare
            // or depth fail. A back face that differs only in pass or fail does not show in the
            // text.
            log.push_back("stencil cmp " + std::to_string(s.front.compare) + " read " + std::to_string(s.readMask) + " write " + std::to_string(s.writeMask) +
                          " ops " + std::to_string(s.front.pass) + std::to_string(s.front.fail) + std::to_string(s.front.depthFail) + " ref " +
                          std::to_string(reference) + (s.back.compare == s.front.compare && s.back.depthFail == s.front.depthFail ? "" : " one-sided"));
        }
        void SetRasterState(const DeviceRasterState* state) override
        {
            if (state != nullptr)
                log.push_back("cull " + std::to_string(reinterpret_cast<const GfxRasterState*>(state)->cullMode));
        }
        // Logs the depth function and the write flag but no other field, so "depth 4 write 0" is a
        // depth test with function 4 that leaves the depth buffer alone.
        void SetDepthState(const DeviceDepthState* state) override
        {
            if (state == nullptr)
                return;
            const GfxDepthState& d = *reinterpret_cast<const GfxDepthState*>(state);
            log.push_back("depth " + std::to_string(d.depthFunc) + " write " + std::to_string(d.depthWrite));
        }
        // Blend states are logged only when target 0 has all its colour writes masked off. That
        // makes "colour off" the sign of a stencil pre-pass; other blend states pass without an
        // entry, and so do not disturb the exact sequences the tests compare.
        void SetBlendState(const DeviceBlendState* state) override
        {
            if (state != nullptr && reinterpret_cast<const GfxBlendState*>(state)->renderTargets[0].writeMask == 0)
                log.push_back("colour off");
        }
        // Adds "quad" when an immediate-mode shape is finished, so a test can tell lights drawn as
        // a full-screen quad from those drawn with a mesh, which leave only their state entries.
        // The base class still does its own recording afterwards.
        void ImmediateEnd() override
        {
            log.push_back("quad");
            RecordingDevice::ImmediateEnd();
        }

        // The entries from the first that starts with the prefix on (empty when none does).
        std::vector<std::string> From(const std::string& prefix) const
        {
            // rfind with position 0 can match only at the start of the entry, so this is a
            // starts-with test. The result runs to the end of the log, so a test that compares it
            // whole also fails when an unexpected state is set later.
            for (size_t i = 0; i < log.size(); ++i)
                if (log[i].rfind(prefix, 0) == 0)
                    return std::vector<std::string>(log.begin() + std::ptrdiff_t(i), log.end());
            return {};
        }
        // The n entries ending with the first one equal to entry (empty when there is none).
        std::vector<std::string> Before(const std::string& entry, size_t n) const
        {
            const auto found = std::find(log.begin(), log.end(), entry);
            // Besides a missing entry, this catches a match with too little before it: an entry at
            // index 2 with n = 4 gives 3 < 4 and an empty result, where the range below would
            // begin before the start of the log.
            if (found == log.end() || size_t(found - log.begin()) + 1 < n)
                return {};
            return std::vector<std::string>(found + 1 - std::ptrdiff_t(n), found + 1);
        }
        bool Has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

        std::vector<std::string> log;
        std::vector<std::unique_ptr<GfxStencilState>> stencils;
        std::vector<std::unique_ptr<GfxRasterState>> rasters;
        std::vector<std::unique_ptr<GfxDepthState>> depths;
        std::vector<std::unique_ptr<GfxBlendState>> blends;
    };

    // Shares one recording device, one world and one layer table between the helper and the tests.
    // Draw renders a single light entry and leaves its states in device.log; MaterialFloat then
    // reads what the light left on the deferred shading material. Tests that need other pass
    // settings fill a DeferredLightPassState themselves.
    class DeferredLightsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The recording device has to be in place before the world starts, so that whatever
            // the world makes on a device is made on this one. TearDown goes the other way: the
            // world stops first and the device is taken out last.
            SetGfxDeviceForTests(&device);
            world.Start(true);
            // Layer 8 gets bit number 3, which is the stencil value 1 << 3 = 8. A light that
            // leaves layer 8 out therefore shows 8 more in its stencil numbers: 200 for 192 and
            // 152 for 144.
            layers.bits[8] = 3;
            layers.count = 1;
            // The reflections texture is made on the recording device too.
            savedCaps = GetGraphicsCaps();
            // Sets every bit of every format entry, so a format check against this table does not
            // turn a texture down. The caps are global, which is why SetUp saved a copy first and
            // TearDown puts it back.
            for (auto& bits : GetGraphicsCaps().formatCaps)
                bits = 0xFF;
        }
        void TearDown() override
        {
            GetGraphicsCaps() = savedCaps;
            world.Stop();
            SetGfxDeviceForTests(nullptr);
        }

        // Draws one light into the back buffer in low dynamic range; the device's log from then on.
        void Draw(DeferredLightEntry& entry)
        {
            // Clearing here keeps what an earlier draw or the set-up logged out of the result. The
            // pass context is the global one and is not reset, so keywords a light switches on can
            // still be seen after the call.
            device.log.clear();
            DeferredLightPassState state;
            state.context = world.context;
            state.results = &results;
            state.passContext = GetGlobalPassContext();
            state.layers = &layers;
            // Four different numbers, so that a component copied to the wrong place shows up as a
            // wrong value.
            state.shadowFade = Vector4f(0.5f, 2.0f, 3.0f, 4.0f);
            RenderDeferredLight(state, entry);
        }

        // Reads a float back from the material that the deferred lights share, so it gives the
        // value of the last light drawn. Without a material it returns -1, which matches none of
        // the values the tests expect (0, 1 or 2), so a missing material fails the check instead
        // of passing as 0.
        float MaterialFloat(const char* name)
        {
            Material* material = GetDeferredShadingMaterial();
            return material != nullptr ? material->GetFloatFromScript(ShaderPropertyNameToID(name)) : -1.0f;
        }

        StateDevice device;
        GraphicsCaps savedCaps;
        DeferredLightsWorld world;
        DeferredLayerStencilTable layers;
        CullResults results;
    };
}

VELTO_TEST_ENVIRONMENT(DeferredLightsTestEnvironment);

// The table holds bit numbers and the function returns a mask. Layer 0 with bit number 3 counts as
// 8, layer 4 with bit number 2 as 4, and layer 31 with bit number 0 as 1. Layer 31 also covers the
// top bit of the mask.
TEST(DeferredLightsTables, ExcludedLayerBitsAreTheBitsOfTheLayersTheMaskLeavesOut)
{
    DeferredLayerStencilTable layers;
    layers.bits[0] = 3;
    layers.bits[4] = 2;
    layers.bits[31] = 0;
    layers.count = 3;
    struct Case
    {
        uint32_t mask;
        uint32_t bits;
    };
    // Leaving out layers 4 and 31 gives (1 << 2) | (1 << 0) = 5. A mask of 0 leaves out every
    // layer yet gives only 8 + 4 + 1 = 13, because layers without an entry in the table add
    // nothing.
    const Case cases[] = {
        {0xFFFFFFFFu, 0},                        // every layer: none
        {~1u, 8},                                // layer 0 left out
        {~((1u << 4) | (1u << 31)), 4 | 1},      // two layers with bits
        {~(1u << 5), 0},                         // a layer without a bit
        {0, 8 | 4 | 1},                          // nothing: all the bits there are
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bits, GetExcludedLayerStencilBits(c.mask, layers)) << std::hex << c.mask;
}

TEST(DeferredLightsTables, LightmappingModesFollowTheBakingOutput)
{
    struct Case
    {
        int type;
        bool baked;
        int bakeType, mixedMode;
        int mode;
    };
    // Each row isolates one rule: an area light counts as baked even with a realtime bake type and
    // no baked data, while a point light set to baked stays realtime until isBaked is true. The
    // mixed lighting mode matters for lights of the mixed bake type: mode 1 gives the lightmapped
    // mode and mode 2 realtime, but a realtime light with mode 1 stays realtime.
    const Case cases[] = {
        {kLightArea, false, kLightBakeRealtime, 0, kDeferredLightBaked},
        {kLightPoint, true, kLightBakeBaked, 0, kDeferredLightBaked},
        {kLightPoint, false, kLightBakeBaked, 0, kDeferredLightRealtime},  // not baked yet
        {kLightSpot, true, kLightBakeMixed, 1, kDeferredLightMixedLightmapped},
        {kLightSpot, true, kLightBakeMixed, 2, kDeferredLightRealtime},
        {kLightDirectional, true, kLightBakeRealtime, 1, kDeferredLightRealtime},
    };
    for (const Case& c : cases)
    {
        CulledLight light;
        light.type = c.type;
        light.isBaked = c.baked;
        light.lightmapBakeType = c.bakeType;
        light.mixedLightingMode = c.mixedMode;
        EXPECT_EQ(c.mode, GetDeferredLightmappingMode(light)) << c.type << " " << c.bakeType << " " << c.mixedMode;
    }
}

// A true result means that the first probe is drawn before the second. Importance decides first,
// the lower one going earlier, so a box of extent 1 with importance 0 comes before one of extent 9
// with importance 1. Among equals the larger box goes first. Two equal probes must compare false
// both ways, as a sort needs a strict ordering.
TEST(DeferredReflectionsTables, ProbesGoByImportanceThenTheLargerBoxFirst)
{
    // Only the x extent varies and y and z stay at 1, so a larger extent is a larger box by
    // whatever measure the comparison takes.
    const auto probe = [](int importance, float extent) {
        CulledReflectionProbe p;
        p.data.importance = importance;
        p.bounds = AABB(Vector3f(0, 0, 0), Vector3f(extent, 1, 1));
        return p;
    };
    EXPECT_TRUE(CompareReflectionProbes(probe(0, 1), probe(1, 9)));
    EXPECT_FALSE(CompareReflectionProbes(probe(1, 9), probe(0, 1)));
    EXPECT_TRUE(CompareReflectionProbes(probe(1, 5), probe(1, 2)));
    EXPECT_FALSE(CompareReflectionProbes(probe(1, 2), probe(1, 5)));
    EXPECT_FALSE(CompareReflectionProbes(probe(1, 2), probe(1, 2)));
}

TEST_F(DeferredLightsTest, TheListHoldsTheMainLightApartAndTakesTheFramesCachedMaps)
{
    auto lights = std::make_shared<ActiveLightList>();
    // Main directional, directional, spot without data, point, late point.
    for (int type : {kLightDirectional, kLightDirectional, kLightSpot, kLightPoint, kLightPoint})
        lights->lights.push_back(world.MakeLight(type, ColorRGBAf(1, 1, 1, 1), 0xFFFFFFFFu));
    // Without light data the spot light must be passed over while its place in the run still
    // counts; otherwise the point light at index 3 would not be found as the second entry below.
    lights->lights[2].lightData = nullptr;
    // The cached map is looked up by the owner's instance ID. 77 is given to the second light,
    // which becomes the first ordinary entry, and is the key the cache entry is inserted under.
    world.lights[1]->m_OwnerInstanceID = 77;
    ActiveLights visible;
    visible.culledLights = lights;
    visible.hasMainLight = true;
    // The run counts describe the list above in its own order: indices 0 and 1 directional, 2
    // spot, 3 point and 4 late point. They have to add up to the five lights, because the list
    // itself does not mark where a run ends.
    visible.runCounts[kRunDirectional] = 2;
    visible.runCounts[kRunSpot] = 1;
    visible.runCounts[kRunPoint] = 1;
    visible.runCounts[kRunPointLate] = 1;
    ShadowMapCache cache;
    ShadowMapCacheEntry cached;
    cached.shadowMap = reinterpret_cast<RenderTexture*>(0x10);  // only looked at, never drawn
    cache.Insert(77, cached);

    DeferredLightList* list = BuildDeferredLightList(visible, results, &cache, MinMaxAABB());
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(list->hasMainLight);
    EXPECT_EQ(&lights->lights[0], list->mainLight.light);
    // Five lights leave two entries: index 0 is held apart as the main light, index 2 has no data
    // and index 4 belongs to the late run, so indices 1 and 3 remain.
    ASSERT_EQ(2u, list->lights.size());
    EXPECT_EQ(&lights->lights[1], list->lights[0].light);
    // The list entry points at the cache's own record and not at a copy, so the cache has to
    // outlive the list.
    EXPECT_EQ(cache.Find(77), list->lights[0].cachedShadowMap);
    EXPECT_EQ(&lights->lights[3], list->lights[1].light);
    EXPECT_EQ(nullptr, list->lights[1].cachedShadowMap);
    EXPECT_EQ(nullptr, list->lights[1].shadowCulling);  // no receivers
    FreeDeferredLightList(list);
    // Freeing a null list is allowed, so a caller need not check first.
    FreeDeferredLightList(nullptr);

    // Without the main-light flag the first light is an ordinary entry.
    visible.hasMainLight = false;
    // A null cache is accepted as well. With the flag off, index 0 joins indices 1 and 3, which
    // makes the three entries expected here.
    list = BuildDeferredLightList(visible, results, nullptr, MinMaxAABB());
    EXPECT_FALSE(list->hasMainLight);
    EXPECT_EQ(3u, list->lights.size());
    FreeDeferredLightList(list);
    // Takes the made-up pointer out again before the cache goes out of scope, so that nothing can
    // use 0x10 as a texture.
    cache.Find(77)->shadowMap = nullptr;
}

// With the camera inside the volume its near side may be cut away, so the far side is drawn
// instead: cull 1 with depth function 5, where other volumes use cull 2 with function 4. Read mask
// and reference are both 128, so only the G-buffer's own mark is tested, with no pre-pass bit.
TEST_F(DeferredLightsTest, APointLightAroundTheCameraDrawsItsFarSideWithoutAPrePass)
{
    CulledLight light = world.MakeLight(kLightPoint, ColorRGBAf(1, 1, 1, 1), 0xFFFFFFFFu);
    light.crossesNearPlane = true;
    DeferredLightEntry entry;
    entry.light = &light;
    Draw(entry);
    EXPECT_FALSE(device.Has("colour off"));
    const std::vector<std::string> tail = device.From("stencil cmp 3");
    const std::vector<std::string> expected = {"stencil cmp 3 read 128 write 255 ops 000 ref 128", "cull 1", "depth 5 write 0"};
    EXPECT_EQ(expected, tail);
    EXPECT_EQ(0.0f, MaterialFloat("_LightAsQuad"));
    // Low dynamic range: the light multiplies into the buffer.
    EXPECT_EQ(2.0f, MaterialFloat("_SrcBlend"));
    EXPECT_EQ(0.0f, MaterialFloat("_DstBlend"));
}

// The pre-pass writes bit 16 with colour off, and only on depth fail (ops 005). The light then
// reads 144 = 128 + 16, so it needs both the G-buffer mark and the pre-pass mark, and its ops 111
// under write mask 16 act on that one bit whether the tests pass or fail, leaving it ready for the
// next volume.
TEST_F(DeferredLightsTest, AVolumeInsideTheViewIsMarkedByAPrePassWhichTheLightClearsAgain)
{
    struct Case
    {
        const char* what;
        uint32_t mask;
        std::vector<std::string> expected;
    };
    // The pre-pass reference is 192 = 128 + 64 for a light that reaches every layer. With layer 8
    // left out it becomes 200 = 192 + 8 and the compare changes from 8 to 6, so pixels of the
    // excluded layer are already turned away here.
    const Case cases[] = {
        {"every layer", 0xFFFFFFFFu,
         {"colour off", "cull 0", "depth 4 write 0", "stencil cmp 8 read 255 write 16 ops 005 ref 192"}},
        {"layer 8 left out", ~(1u << 8),
         {"colour off", "cull 0", "depth 4 write 0", "stencil cmp 6 read 255 write 16 ops 005 ref 200"}},
    };
    // Matched to the cases by index. For the light that skips layer 8 the read mask grows to 152 =
    // 144 + 8 while the reference stays 144: the layer's bit is looked at and has to be clear.
    const char* lightStencil[] = {"stencil cmp 3 read 144 write 16 ops 111 ref 144", "stencil cmp 3 read 152 write 16 ops 111 ref 144"};
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].what);
        CulledLight light = world.MakeLight(kLightSpot, ColorRGBAf(1, 1, 1, 1), cases[i].mask);
        DeferredLightEntry entry;
        entry.light = &light;
        Draw(entry);
        // The stencil-write pass applies its own states first; the pre-pass's follow.
        EXPECT_EQ(cases[i].expected, device.Before(cases[i].expected.back(), 4));
        const std::vector<std::string> lit = device.From(lightStencil[i]);
        const std::vector<std::string> expected = {lightStencil[i], "cull 2", "depth 4 write 0"};
        EXPECT_EQ(expected, lit);
    }
}

// A directional light, or a volume that crosses both the near and the far plane, is drawn as a
// quad with culling 0. A mixed lightmapped light reads 192 = 128 + 64 and so also needs the
// realtime mark, while the others read 128 alone. Since no volume pre-pass runs, no bit 16 is
// tested in any of these cases.
TEST_F(DeferredLightsTest, QuadLightsTestOnlyTheGBufferMarksAndMixedLightsTheRealtimeMarkToo)
{
    struct Case
    {
        int type;
        bool nearPlane, farPlane;
        int mode;
        const char* stencil;
    };
    const Case cases[] = {
        {kLightDirectional, false, false, kDeferredLightRealtime, "stencil cmp 3 read 128 write 255 ops 000 ref 128"},
        {kLightDirectional, false, false, kDeferredLightMixedLightmapped, "stencil cmp 3 read 192 write 255 ops 000 ref 192"},
        {kLightPoint, true, true, kDeferredLightRealtime, "stencil cmp 3 read 128 write 255 ops 000 ref 128"},
        // A baked spot light inside the view: no pre-pass either.
        {kLightSpot, false, false, kDeferredLightBaked, "stencil cmp 3 read 128 write 255 ops 000 ref 128"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " mode " + std::to_string(c.mode));
        CulledLight light = world.MakeLight(c.type, ColorRGBAf(1, 1, 1, 1), 0xFFFFFFFFu);
        light.crossesNearPlane = c.nearPlane;
        light.crossesFarPlane = c.farPlane;
        DeferredLightEntry entry;
        entry.light = &light;
        entry.lightmappingMode = c.mode;
        Draw(entry);
        EXPECT_FALSE(device.Has("colour off"));
        // Works out independently how the light should be drawn. From this follow the cull mode,
        // the closing "quad" entry and the _LightAsQuad value.
        const bool quad = c.type == kLightDirectional || (c.nearPlane && c.farPlane);
        std::vector<std::string> expected = {c.stencil, quad ? "cull 0" : "cull 2", "depth 4 write 0"};
        if (quad)
            expected.push_back("quad");
        EXPECT_EQ(expected, device.From("stencil cmp 3"));
        EXPECT_EQ(quad ? 1.0f : 0.0f, MaterialFloat("_LightAsQuad"));
    }
}

TEST_F(DeferredLightsTest, LightValuesFadeAndBlendFollowTheLightAndTheDynamicRange)
{
    CulledLight light = world.MakeLight(kLightPoint, ColorRGBAf(0.5f, 0.25f, 1, 1), 0xFFFFFFFFu);
    // The position and the strength are set on the shared light data after the culled light was
    // made, and _LightPos must still come out as 1, 2, 3.
    world.lights.back()->m_LocalToWorld.SetTranslate(Vector3f(1, 2, 3));
    world.lights.back()->m_Shadows.m_Strength = 0.75f;
    DeferredLightEntry entry;
    entry.light = &light;

    DeferredLightPassState state;
    state.context = world.context;
    state.results = &results;
    state.passContext = GetGlobalPassContext();
    state.layers = &layers;
    state.shadowFade = Vector4f(0.5f, 2.0f, 3.0f, 4.0f);
    state.highDynamicRange = true;
    RenderDeferredLight(state, entry);
    Material* material = GetDeferredShadingMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(1.0f, MaterialFloat("_SrcBlend"));
    EXPECT_EQ(1.0f, MaterialFloat("_DstBlend"));
    const Vector4f position = material->GetColorFromScript(ShaderPropertyNameToID("_LightPos"));
    EXPECT_EQ(Vector4f(1, 2, 3, 1.0f / 25.0f), position);
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 1, 1), material->GetColorFromScript(ShaderPropertyNameToID("_LightColor")));
    // A reference to the device's live values, not a copy, so the checks after the second render
    // see what that render wrote.
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    int fade = 0, shadowData = 0;
    ASSERT_TRUE(FindBuiltinVectorParam("velto_LightmapFade", &fade));
    ASSERT_TRUE(FindBuiltinVectorParam("_LightShadowData", &shadowData));
    // A realtime light: the fade's last two values are left out of the lightmap fade and kept in the
    // shadow data.
    EXPECT_EQ(Vector4f(0.5f, 2.0f, 0, 0), builtins.vectors[fade]);
    // The first component is one minus the shadow strength: 1 - 0.75 = 0.25. The last two are the
    // 3 and 4 of the pass's shadow fade.
    EXPECT_EQ(Vector4f(0.25f, 2.0f, 3.0f, 4.0f), builtins.vectors[shadowData]);
    EXPECT_TRUE(GetGlobalPassContext()->keywords.IsEnabled(3));  // POINT

    // Drawing the same entry as baked moves the fade's last two values over: they now appear in
    // the lightmap fade and are zero in the shadow data. A value left from the realtime draw would
    // be caught here.
    entry.lightmappingMode = kDeferredLightBaked;
    RenderDeferredLight(state, entry);
    EXPECT_EQ(Vector4f(0.5f, 2.0f, 3.0f, 4.0f), builtins.vectors[fade]);
    EXPECT_EQ(Vector4f(0.25f, 2.0f, 0, 0), builtins.vectors[shadowData]);
}

// The lights have different colours, so the colour left on the shared material tells which was
// drawn last: green for the main light, although it is kept outside list.lights. Two "quad"
// entries show that each light was drawn once.
TEST_F(DeferredLightsTest, LightsRunBetweenTheLightingEventsAndTheMainLightLast)
{
    CulledLight first = world.MakeLight(kLightDirectional, ColorRGBAf(1, 0, 0, 1), 0xFFFFFFFFu);
    CulledLight main = world.MakeLight(kLightDirectional, ColorRGBAf(0, 1, 0, 1), 0xFFFFFFFFu);
    DeferredLightList list;
    list.lights.emplace_back().light = &first;
    list.mainLight.light = &main;
    list.hasMainLight = true;
    RenderTexture* gbuffer[kDeferredGBufferCount] = {};
    device.log.clear();
    RenderDeferredLights(*world.context, results, list, nullptr, gbuffer, Vector4f(0, 1, 0, 1), layers, false, nullptr);
    EXPECT_EQ(2, std::count(device.log.begin(), device.log.end(), std::string("quad")));
    // The last light drawn leaves its colour on the material; the stencil test ends switched off.
    EXPECT_EQ(Vector4f(0, 1, 0, 1), GetDeferredShadingMaterial()->GetColorFromScript(ShaderPropertyNameToID("_LightColor")));
    ASSERT_FALSE(device.log.empty());
    EXPECT_EQ("stencil off", device.log.back());
}

// An instance ID of 0 leaves no shader to make the material from. The log must stay quite empty,
// which also rules out stray state changes and the closing "stencil off".
TEST_F(DeferredLightsTest, WithoutTheDeferredShadingShaderNothingIsDrawn)
{
    world.graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).shader.instanceID = 0;
    CulledLight light = world.MakeLight(kLightDirectional, ColorRGBAf(1, 0, 0, 1), 0xFFFFFFFFu);
    DeferredLightList list;
    list.lights.emplace_back().light = &light;
    RenderTexture* gbuffer[kDeferredGBufferCount] = {};
    device.log.clear();
    RenderDeferredLights(*world.context, results, list, nullptr, gbuffer, Vector4f(0, 1, 0, 1), layers, false, nullptr);
    EXPECT_TRUE(device.log.empty());
}

TEST_F(DeferredLightsTest, AProbeBoxReachingOnlyTheNearPlaneIsDrawnFromInside)
{
    // The camera sits at the origin looking along +z with the far plane at 1000. Each run of states
    // follows the pass that draws it (whose own states come first).
    typedef std::vector<std::string> Run;
    struct Case
    {
        const char* what;
        Vector3f center, extents;
        std::vector<Run> runs;
    };
    // The first box spans z -1 to 11 and so takes in the near plane; the second spans 94 to 106
    // and gets the pre-pass. The third ends at 996, short of the far plane at 1000, yet counts as
    // reaching it, so the check covers more than the box's own z range. The stencil references
    // hold 128 without the 64 that the lights' pre-pass adds.
    const Case cases[] = {
        {"reaching the near plane", Vector3f(0, 0, 5), Vector3f(6, 6, 6), {{"cull 1", "depth 5 write 0", "stencil cmp 3 read 128 write 0 ops 000 ref 128"}}},
        {"in front of the camera", Vector3f(0, 0, 100), Vector3f(6, 6, 6),
         {{"colour off", "cull 0", "depth 4 write 0", "stencil cmp 8 read 255 write 16 ops 005 ref 128"},
          {"cull 2", "depth 4 write 0", "stencil cmp 3 read 144 write 16 ops 111 ref 144"}}},
        {"reaching the far plane", Vector3f(0, 0, 990), Vector3f(6, 6, 6), {{"cull 2", "depth 4 write 0", "stencil cmp 3 read 128 write 0 ops 000 ref 128"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The results belong to the fixture, so the probe of the case before has to go first.
        results.visibleReflectionProbes.clear();
        CulledReflectionProbe probe;
        probe.bounds = AABB(c.center, c.extents);
        results.visibleReflectionProbes.push_back(probe);
        device.log.clear();
        RenderTexture* reflections = nullptr;
        // The function hands back the reflections texture through its last argument, and the
        // caller gives it back to the buffer manager at the end of each case.
        RenderDeferredReflections(*world.context, results, nullptr, nullptr, reflections);
        ASSERT_NE(nullptr, reflections);
        // No default reflection: no quad; the box is drawn (when the mesh is there) after its states.
        EXPECT_FALSE(device.Has("quad"));
        for (const Run& run : c.runs)
            EXPECT_EQ(run, device.Before(run.back(), run.size()));
        // Only the box in front of the camera lists two runs, a pre-pass and the drawing pass, so
        // the number of runs says whether colour writes should have been switched off.
        EXPECT_EQ(c.runs.size() > 1, device.Has("colour off")) << "a pre-pass only for a box reaching neither plane";
        GetRenderBufferManager()->ReleaseTempBuffer(reflections);
    }
}

// Runs one shadow map through the forward loop and then through the deferred light, and compares
// the shader values each leaves on the device. Both write to the same set of built-in values, so
// the forward ones are copied before the deferred draw replaces them.
TEST_F(DeferredLightsTest, ShadowedLightsGetTheReceiverValuesTheForwardLoopGivesTheSameMap)
{
    // Width and height differ, so offsets that mix up the two directions would not match.
    RenderTexture* map = GetRenderBufferManager()->GetTempBuffer(64, 32, 2, 3, 0, 1, 1, 0);
    ASSERT_NE(nullptr, map);
    Matrix4x4f worldToShadow;
    worldToShadow.SetTranslate(Vector3f(0.25f, 0.5f, 0.75f));
    for (int type : {kLightSpot, kLightPoint})
    {
        SCOPED_TRACE(type);
        CulledLight light = world.MakeLight(type, ColorRGBAf(1, 1, 1, 1), 0xFFFFFFFFu);
        light.position = Vector3f(1, 2, 3);
        SharedLightData& data = *world.lights.back();
        data.m_Shadows.m_Type = 1;
        data.m_Shadows.m_Strength = 0.6f;
        data.m_Shadows.m_NearPlane = 0.3f;

        // The forward loop's values for the map.
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        ForwardShaderRenderLoop* loop = new ForwardShaderRenderLoop(*world.context);
        ForwardShadowRecord record;
        record.shadowMap = map;
        record.worldToShadow[0] = worldToShadow;
        // The forward call works on a copy of the pass context, so its keywords do not reach the
        // global context that the deferred light uses.
        ShaderPassContext forwardState;
        forwardState.CopyFrom(*GetGlobalPassContext());
        ASSERT_TRUE(ApplyForwardShadowMap(forwardState, builtins, *loop, light, &record));
        loop->Release();
        const BuiltinShaderParamValues forward = builtins;

        ShadowMapCacheEntry cached;
        cached.shadowMap = map;
        cached.worldToShadow[0] = worldToShadow;
        cached.cascadeCount = 1;
        DeferredLightEntry entry;
        entry.light = &light;
        entry.cachedShadowMap = &cached;
        DeferredLightPassState state;
        state.context = world.context;
        state.results = &results;
        state.passContext = GetGlobalPassContext();
        state.layers = &layers;
        state.qualityShadows = 1;
        // These fade values have no counterpart in the forward call, so further down only the x
        // component of _LightShadowData is compared.
        state.shadowFade = Vector4f(0, 5, 0, 0);
        RenderDeferredLight(state, entry);

        // The world-to-shadow matrix is compared for the spot light only; for the point light the
        // position range and projection parameters are compared instead.
        if (type == kLightSpot)
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(forward.matrices[kShaderMatWorldToShadow].m_Data[i], builtins.matrices[kShaderMatWorldToShadow].m_Data[i]) << i;
        std::vector<const char*> names = {"_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3"};
        if (type == kLightPoint)
            names.insert(names.end(), {"_LightPositionRange", "_LightProjectionParams"});
        for (const char* name : names)
        {
            int index = 0;
            ASSERT_TRUE(FindBuiltinVectorParam(name, &index));
            EXPECT_EQ(forward.vectors[index], builtins.vectors[index]) << name;
        }
        int shadowData = 0;
        ASSERT_TRUE(FindBuiltinVectorParam("_LightShadowData", &shadowData));
        EXPECT_FLOAT_EQ(forward.vectors[shadowData].x, builtins.vectors[shadowData].x);
        // Compares on with on and off with off, so a keyword that only one of the two paths sets
        // fails the test.
        for (int keyword : {kShaderKeywordShadowsDepth, kShaderKeywordShadowsCube, kShaderKeywordShadowsScreen})
            EXPECT_EQ(forwardState.keywords.IsEnabled(keyword), GetGlobalPassContext()->keywords.IsEnabled(keyword)) << keyword;
        Material* material = GetDeferredShadingMaterial();
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(static_cast<Texture*>(map), material->GetTextureFromScript(ShaderPropertyNameToID("_ShadowMapTexture")));
    }
    GetRenderBufferManager()->ReleaseTempBuffer(map);
}

TEST_F(DeferredLightsTest, WithoutTheStencilWriteShaderAVolumeIsLitWithoutThePrePassMark)
{
    // The stencil-write material is made on first use: here without any shader to find.
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    // The material is kept once made, so removing the mapper only has an effect if no material
    // with a shader exists yet. This stops the test when that does not hold.
    ASSERT_EQ(nullptr, Material::GetStencilWriteMaterial() != nullptr ? Material::GetStencilWriteMaterial()->GetShader() : nullptr);
    CulledLight light = world.MakeLight(kLightPoint, ColorRGBAf(1, 1, 1, 1), 0xFFFFFFFFu);
    DeferredLightEntry entry;
    entry.light = &light;
    Draw(entry);
    EXPECT_FALSE(device.Has("colour off"));
    // Without the pre-pass nothing sets bit 16, so the light must not ask for it: it reads 128
    // alone, yet still draws the volume with cull 2 and not a quad.
    const std::vector<std::string> expected = {"stencil cmp 3 read 128 write 255 ops 000 ref 128", "cull 2", "depth 4 write 0"};
    EXPECT_EQ(expected, device.From("stencil cmp 3"));
    // Puts the world's own mapper back in its slot before TearDown stops the world.
    SetManagerInSlot(kScriptMapperSlot, world.mapper);
}
