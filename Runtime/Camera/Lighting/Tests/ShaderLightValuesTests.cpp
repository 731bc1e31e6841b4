// The forward light values: pass light, vertex lights, forward-base lights and the object light choice.
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightingLayer.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // The element is added to the index found for the name, so entry 7 of an array parameter is
    // read as seven vectors after its first. A name that isn't found fails the test with that name
    // in the message.
    Vector4f Builtin(const BuiltinShaderParamValues& values, const char* name, int element = 0)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return values.GetVector(index + element);
    }

    Matrix4x4f BuiltinMatrix(const BuiltinShaderParamValues& values, const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(name, &index)) << name;
        return values.GetMatrix(index);
    }

    // Both members live for the whole test and are not cleared between calls. Several tests depend
    // on that: they call a setter twice on the same values and check that the second call
    // overwrites what the first one left.
    class ShaderLightValuesTest : public LightingFixture
    {
    protected:
        void SetUp() override
        {
            LightingFixture::SetUp();
            builtins.SetDefaults();
        }
        // A culled record of the light, holding a count.
        CulledLight Record(Light* light, bool offScreen = false)
        {
            // The added reference belongs to the record and not to the caller. Tests that put such
            // records into an ActiveLightList end with Clear() on the list.
            CulledLight record;
            record.lightData = light->GetSharedLightData();
            record.lightData->AddRef();
            record.type = light->GetLightData().m_Type;
            record.cullingMask = light->GetLightData().m_CullingMask;
            record.offScreen = offScreen;
            return record;
        }
        BuiltinShaderParamValues builtins;
        ShaderKeywordSet keywords;
    };
}

TEST_F(ShaderLightValuesTest, ADirectionalLightSetsItsReversedDirectionAndFadedColour)
{
    Light* light = NewLight(kLightDirectional);
    // A quarter turn about Y. The shader gets the direction towards the light, so a light shining
    // along +X must read back as x = -1.
    light->GetGameObject().QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));  // +Z to +X
    // The rotation was written to the Transform and not through the light, so the light has to
    // take it over before its data is read.
    light->SyncTransform();
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    // A matrix with 7 on its diagonal serves as a marker. A directional light must leave
    // velto_WorldToLight alone, and the 7 read back further down shows that it did.
    Matrix4x4f marker;
    marker.SetScale(Vector3f(7, 7, 7));
    SetBuiltinMatrix(builtins, "velto_WorldToLight", marker);

    // The fade of 0.5 scales the colour: red 0.5 becomes 0.25 and blue 1.0 becomes 0.5.
    SetPassLight(light->GetLightData(), builtins, keywords, nullptr, 0.5f, 0, 0);
    const Vector4f position = Builtin(builtins, "_WorldSpaceLightPos0");
    EXPECT_NEAR(position.x, -1.0f, 1e-5f);
    EXPECT_NEAR(position.z, 0.0f, 1e-5f);
    // w tells the shader how to read the vector: 0 for a direction, 1 for a position, as the point
    // light in the next test shows.
    EXPECT_EQ(position.w, 0.0f);
    // Gamma space: the light vectors hold the gamma encoding of the final (linear) colour.
    const Vector4f color = Builtin(builtins, "_LightColor0");
    EXPECT_NEAR(color.x, 0.25f, 1e-5f);
    EXPECT_NEAR(color.z, 0.5f, 1e-5f);
    // The low five keyword bits are compared as a whole, so the test also fails if the bit of
    // another light type stays on. The values seen in these tests are 1 for a spot light, 2 for a
    // directional one and 8 for a point light.
    EXPECT_EQ(keywords.words[0] & 0x1F, 2u);  // directional without cookie
    EXPECT_EQ(BuiltinMatrix(builtins, "velto_WorldToLight").Get(0, 0), 7.0f);

    SetColorSpace(1);  // linear: the final colour as it is
    // The same colour is set again after the switch so that the final colour is derived anew under
    // the linear setting. Red 0.5 then arrives as about 0.214, with a fade of 1.
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    SetPassLight(light->GetLightData(), builtins, keywords, nullptr, 1.0f, 0, 0);
    EXPECT_NEAR(Builtin(builtins, "_LightColor0").x, GammaToLinearSpaceValue(0.5f), 1e-6f);
}

TEST_F(ShaderLightValuesTest, SpotAndPointLightsGetTheirWorldToLightMatrixAndKeywords)
{
    Light* spot = NewLight(kLightSpot, Vector3f(0, 0, 2));
    SetPassLight(spot->GetLightData(), builtins, keywords, nullptr, 1.0f, 0, 0);
    EXPECT_EQ(keywords.words[0] & 0x1F, 1u);
    const Matrix4x4f m = BuiltinMatrix(builtins, "velto_WorldToLight");
    // The default cone is 30 degrees, so the cotangent of its half angle is 3.732. Dividing 2 by
    // that and then by the range of 10 gives about 0.0536.
    EXPECT_NEAR(m.Get(3, 2), 2.0f / 3.7320507f / 10.0f, 1e-5f);  // the projection row after 1 / range
    // The rows that are not projected carry only 1 / range, here 1 / 10.
    EXPECT_NEAR(m.Get(0, 0), 0.1f, 1e-6f);
    Light* point = NewLight(kLightPoint, Vector3f(1, 0, 0));
    SetPassLight(point->GetLightData(), builtins, keywords, nullptr, 1.0f, 0, 0);
    // The keyword set still held the spot light's 1 from the call above. Exactly 8 means that the
    // old bit was removed and not just joined by the new one.
    EXPECT_EQ(keywords.words[0] & 0x1F, 8u);
    EXPECT_EQ(Builtin(builtins, "_WorldSpaceLightPos0").x, 1.0f);
    EXPECT_EQ(Builtin(builtins, "_WorldSpaceLightPos0").w, 1.0f);
}

TEST_F(ShaderLightValuesTest, OfNineVertexLightsEightAreSetAndEmptySlotsAreBlack)
{
    std::vector<LightVectors> lights(9);
    for (size_t i = 0; i < lights.size(); ++i)
    {
        // Each light stands at an x equal to its index, so a position read back names the light it
        // came from.
        Light* light = NewLight(kLightSpot, Vector3f(float(i), 0, 0));
        lights[i] = light->GetLightData().m_LightVectors;
    }
    Matrix4x4f view;
    // With an identity view the positions reach the constants unchanged, and slot 7 must therefore
    // hold x = 7.
    view.SetIdentity();
    SetVertexLightConstants(9, lights.data(), view, builtins, keywords);
    // Nine lights go in, but the count given to the shader stops at the eight slots there are.
    EXPECT_EQ(Builtin(builtins, "velto_VertexLightParams").x, 8.0f);
    EXPECT_EQ(Builtin(builtins, "velto_LightPosition", 7).x, 7.0f);
    // For the default range of 10 the z value is 25 / (10 * 10) = 0.25, and w is the squared
    // range, 100.
    EXPECT_EQ(Builtin(builtins, "velto_LightAtten", 0).z, 0.25f);
    EXPECT_EQ(Builtin(builtins, "velto_LightAtten", 0).w, 100.0f);
    EXPECT_EQ(keywords.words[0] & 0x1F, 1u);

    // The same constants are written again with fewer lights. Slot 5 still held a light from the
    // first call, so it has to be overwritten: black, with a harmless direction along +Z in place
    // of a position.
    SetVertexLightConstants(2, lights.data(), view, builtins, keywords);
    EXPECT_EQ(Builtin(builtins, "velto_LightColor", 5), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(Builtin(builtins, "velto_LightPosition", 5), Vector4f(0, 0, 1, 0));

    // A vertex-lit renderer takes the first eight candidates.
    ActiveLightList active;
    std::vector<LightCandidate> candidates;
    for (int i = 0; i < 9; ++i)
    {
        active.lights.push_back(Record(NewLight(kLightPoint)));
        candidates.push_back(LightCandidate{i, 1.0f});
    }
    ObjectLightRecord record;
    // The pixel light budget of 4 has no part in the result here, because the flag sends the
    // candidates to the vertex lights, where the limit is eight.
    SelectLightsForObject(record, candidates.data(), 9, active, 0, Vector3f(0, 0, 0), Vector3f(1, 1, 1), true, kLightFlagVertexLitOnly, 4);
    EXPECT_EQ(record.vertexLightCount, 8);
    active.Clear();
}

TEST_F(ShaderLightValuesTest, TheFirstForwardVertexLightFadesByTheLastPixelLightsFade)
{
    Light* light = NewLight(kLightPoint, Vector3f(3, 4, 5));
    ActiveLightList active;
    active.lights.push_back(Record(light));
    ObjectLightRecord record;
    // The record is filled by hand in place of SelectLightsForObject, so that the fade of the last
    // pixel light can be chosen freely.
    record.vertexLightCount = 1;
    record.lights = {0};
    record.fades = {1.0f};
    // The light is drawn at 0.3 as a pixel light, which leaves 1 - 0.3 = 0.7 for its share as the
    // first vertex light. The two shares add up to the full colour.
    record.lastPixelLightFade = 0.3f;
    SetForwardBaseLights(record, active, builtins, keywords, nullptr, 0, 0);
    const ColorRGBAf c = light->GetLightData().m_LightVectors.Color();
    EXPECT_NEAR(Builtin(builtins, "velto_LightColor", 0).x, c.r * 0.7f, 1e-6f);
    // These vectors are stored by component: X0 holds the x of four lights, Z0 the z of the same
    // four. One light at (3, 4, 5) fills only the first element of each, and the other elements
    // stay 0.
    EXPECT_EQ(Builtin(builtins, "velto_4LightPosX0"), Vector4f(3, 0, 0, 0));
    EXPECT_EQ(Builtin(builtins, "velto_4LightPosZ0"), Vector4f(5, 0, 0, 0));
    // Unused slots get an attenuation factor of 1 while their colours are black, so they add no
    // light.
    EXPECT_EQ(Builtin(builtins, "velto_4LightAtten0"), Vector4f(0.25f, 1, 1, 1));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Builtin(builtins, "velto_LightColor", i), Vector4f(0, 0, 0, 0));
    EXPECT_TRUE(keywords.IsEnabled(kForwardBaseVertexLightKeyword));
    // Without a main light the main light's values are cleared.
    EXPECT_EQ(Builtin(builtins, "_LightColor0"), Vector4f(0, 0, 0, 0));
    // The keyword was switched on by the call above. A record without vertex lights has to switch
    // it off again, since the keyword set is carried from one call to the next.
    record.vertexLightCount = 0;
    SetForwardBaseLights(record, active, builtins, keywords, nullptr, 0, 0);
    EXPECT_FALSE(keywords.IsEnabled(kForwardBaseVertexLightKeyword));
    active.Clear();
}

TEST_F(ShaderLightValuesTest, ObjectsTakeTheMainLightThenPixelLightsThenVertexLights)
{
    ActiveLightList active;
    active.lights.push_back(Record(NewLight(kLightDirectional)));
    active.hasMainLight = true;
    for (int i = 0; i < 3; ++i)
        active.lights.push_back(Record(NewLight(kLightPoint, Vector3f(float(i), 0, 0))));
    active.lights.push_back(Record(NewLight(kLightPoint), true));  // off screen
    // The candidates are given in falling weight. The fade is worked out from these weights, so
    // changing one changes the expected fade below.
    const LightCandidate candidates[] = {{0, 10.0f}, {1, 3.0f}, {2, 2.0f}, {3, 1.0f}, {4, 0.5f}};
    ObjectLightRecord record;
    // The last argument is the pixel light budget. With 1, only the first candidate after the main
    // light can become a pixel light.
    SelectLightsForObject(record, candidates, 5, active, 0, Vector3f(0, 0, 0), Vector3f(1, 1, 1), true, 0, 1);
    EXPECT_EQ(record.mainLight, 0);
    // The main light has its own field and is not counted here.
    EXPECT_EQ(record.pixelLightCount, 1);
    EXPECT_EQ(record.lights[0], 1);
    // The budget filled at candidate 1: fade (3 - 2) / (10 - 2) is below 1, so the light also
    // leads the vertex lights.
    EXPECT_NEAR(record.lastPixelLightFade, 0.125f, 1e-4f);
    // The lights array holds the pixel lights first and the vertex lights after them, so index 1
    // is where the vertex lights start. Light 1 appears in both parts, and the off-screen
    // candidate 4 in neither.
    ASSERT_EQ(record.vertexLightCount, 3);
    EXPECT_EQ(record.lights[1], 1);
    EXPECT_EQ(record.lights[2], 2);
    EXPECT_EQ(record.lights[3], 3);
    active.Clear();
}

TEST(RendererLightingModeTest, LightmapsProbesAndUsageChooseTheMode)
{
    // The usage sits in the flags from bit 15 up, which is why the failure message shifts by 15 to
    // print it.
    const uint32_t blend = 1u << 15, custom = 4u << 15, off = 0u;
    const struct
    {
        // Rows are best read in pairs. The fourth and the sixth differ only in the scene flags, 2
        // against 0, and give mode 4 against 1. A realtime map gives 3 with the blend usage but 0
        // when the usage is off, and a static map gives 0 even with blend.
        uint8_t sceneFlags;
        uint32_t flags;
        bool staticMap, realtimeMap;
        uint8_t probeByte;
        bool allow;
        int mode;
    } cases[] = {
        {2, blend, true, false, 2, true, 0},   {2, custom, false, false, 0, true, 5}, {2, blend, false, true, 2, true, 3},
        {2, blend, false, false, 2, true, 4},  {2, blend, false, false, 1, true, 4},  {0, blend, false, false, 2, true, 1},
        {0, off, false, true, 0, true, 0},     {1, 3u << 15, false, false, 2, false, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRendererLightingMode(c.sceneFlags, c.flags, c.staticMap, c.realtimeMap, c.probeByte, c.allow), c.mode)
            << int(c.sceneFlags) << " " << (c.flags >> 15);
}

TEST(LightWeightTest, RenderModeBonusAndFourAttenuations)
{
    // Mode 1 lifts a light by 1000 and mode 2 lowers it by the same amount, while mode 0 leaves
    // its weight as it is.
    EXPECT_EQ(LightRenderModeBonus(0), 0.0f);
    EXPECT_EQ(LightRenderModeBonus(1), 1000.0f);
    EXPECT_EQ(LightRenderModeBonus(2), -1000.0f);
    // Each result is 1 / (1 + 25 * distance / range). The second is 25 / 100, which gives 1 /
    // 7.25, and the fourth is 4 / 1, which gives 1 / 101. Unlike LightAttenuationFalloff, this
    // form does not drop to zero past the range.
    const float distances[4] = {0, 25, 100, 4}, ranges[4] = {100, 100, 100, 1};
    float out[4];
    LightAttenuation4(distances, ranges, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[1], 1.0f / 7.25f, 1e-6f);
    EXPECT_NEAR(out[2], 1.0f / 26.0f, 1e-6f);
    EXPECT_NEAR(out[3], 1.0f / 101.0f, 1e-6f);
}

namespace
{
    // Keeps the rectangles it is given, so a test can check both their values and how many calls
    // were made.
    class ScissorDevice : public TestGfxDevice
    {
    public:
        ScissorDevice() : TestGfxDevice(kGfxRendererOpenGLES3x) {}
        void SetScissorRect(const RectInt& r) override { rects.push_back(r); }
        void SetStereoScissor(int eye, const RectInt& r) override { eyes.emplace_back(eye, r); }
        std::vector<RectInt> rects;
        std::vector<std::pair<int, RectInt>> eyes;
    };
}

TEST(LightScissorTest, TheScreenRectangleBecomesPixelsOfTheViewport)
{
    ScissorDevice device;
    CulledLight light;
    // Rectangles are x, y, width and height as fractions of the viewport.
    light.screenRects[0] = LightScreenRect{0.25f, 0.5f, 0.5f, 0.25f};
    light.screenRects[1] = LightScreenRect{0.0f, 0.0f, 0.5f, 0.5f};
    RectInt viewport;
    viewport.x = 10;
    viewport.y = 20;
    viewport.width = 200;
    viewport.height = 100;
    SetLightScissorRect(device, light, viewport, true, 0, 0);
    ASSERT_EQ(device.rects.size(), 1u);
    // Position includes the viewport's origin: x is 10 + 0.25 * 200 = 60 and y is 20 + 0.5 * 100 =
    // 70. The size is only scaled: 0.5 * 200 = 100 and 0.25 * 100 = 25.
    EXPECT_EQ(device.rects[0].x, 60);
    EXPECT_EQ(device.rects[0].y, 70);
    EXPECT_EQ(device.rects[0].width, 100);
    EXPECT_EQ(device.rects[0].height, 25);

    light.twoEyes = true;
    // The two eyes cover 0.25 to 0.75 and 0 to 0.5 across, together 0 to 0.75, which is 150 of 200
    // pixels. Upwards they reach 0.75 as well, or 75 pixels. The origin of the viewport is not
    // added in this call, and the second rectangle starts at 100, half the width.
    SetLightScissorRect(device, light, viewport, false, 0, 1);  // double-wide: the union, the copy moved right
    ASSERT_EQ(device.eyes.size(), 2u);
    EXPECT_EQ(device.eyes[0].second.x, 0);
    EXPECT_EQ(device.eyes[0].second.width, 150);
    EXPECT_EQ(device.eyes[0].second.height, 75);
    EXPECT_EQ(device.eyes[1].second.x, 100);
}

TEST(ShadowMapCacheTest, EntriesAreFoundByLightAndForgottenWhenCleared)
{
    CameraServices camera;
    FillLightingCameraServices(camera);
    // The cache is made and destroyed through the same service table, so it has to go back through
    // destroyShadowMapCache at the end.
    ShadowMapCache* cache = camera.createShadowMapCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->Find(5), nullptr);
    ShadowMapCacheEntry entry;
    entry.cascadeCount = 2;
    cache->Insert(5, entry);
    entry.cascadeCount = 4;
    // A second insert under the same light replaces the entry. The count stays 1 and the later
    // cascade count of 4 wins.
    cache->Insert(5, entry);
    ASSERT_NE(cache->Find(5), nullptr);
    EXPECT_EQ(cache->Find(5)->cascadeCount, 4);
    EXPECT_EQ(cache->Count(), 1u);
    cache->Clear();
    EXPECT_EQ(cache->Find(5), nullptr);
    camera.destroyShadowMapCache(cache);
}

TEST_F(ShaderLightValuesTest, ProbeOcclusionFadesTheLightsAndProbesFeedTheHarmonics)
{
    ActiveLightList active;
    active.lights.push_back(Record(NewLight(kLightDirectional)));
    // Channel 1 picks the second component of the occlusion vector set below, 0.25. The other
    // components are 0.9, which would clamp to 1 with the bias, so reading the wrong channel shows
    // up.
    active.lights[0].occlusionMaskChannel = 1;
    active.hasMainLight = true;
    active.lights.push_back(Record(NewLight(kLightPoint)));  // no channel: occlusion 1
    const LightCandidate candidates[] = {{0, 10.0f}, {1, 1.0f}};

    ShaderPropertySheet sheet(kMemShader);
    sheet.SetVector(ShaderPropertyNameToID("velto_ProbesOcclusion"), Vector4f(0.9f, 0.25f, 0.9f, 0.9f), 0);
    sheet.SetVector(ShaderPropertyNameToID("velto_SHAr"), Vector4f(1, 2, 3, 4), 0);
    ObjectLightingInputs inputs;
    inputs.sheet = &sheet;
    // The bias is added to the occlusion before clamping: 0.25 + 0.5 = 0.75 for the main light.
    inputs.fadeBias = 0.5f;
    ObjectLightRecord record;
    SelectLightsForObject(record, candidates, 2, active, 0, Vector3f(0, 0, 0), Vector3f(1, 1, 1), false, 5u << kLightFlagLightingModeShift, 4, &inputs);
    EXPECT_EQ(record.lightingMode, 5);
    EXPECT_FLOAT_EQ(record.mainLightFade, 0.75f);
    // Only the point light has an entry here, as the main light's fade is kept apart in
    // mainLightFade.
    ASSERT_EQ(record.fades.size(), 1u);
    EXPECT_EQ(record.fades[0], 1.0f);  // 1 + 0.5, clamped
    EXPECT_EQ(record.shConstants[kSHAr], Vector4f(1, 2, 3, 4));
    // This vector was not put on the sheet, so the expected value is the default used when a
    // property is absent.
    EXPECT_EQ(record.shConstants[kSHC], Vector4f(0, 0, 0, 1));

    // Mode 4 adds the probes' harmonics; no occlusion, no fade.
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    probe.AddAmbient(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    ObjectLightingInputs probeInputs;
    probeInputs.probeHarmonics = &probe;
    // The record is used a second time on purpose: the main light's fade of 0.75 from the first
    // call must return to 1.
    SelectLightsForObject(record, candidates, 2, active, 0, Vector3f(0, 0, 0), Vector3f(1, 1, 1), false, 4u << kLightFlagLightingModeShift, 4, &probeInputs);
    EXPECT_EQ(record.sh.GetCoefficient(0, 0), 0.5f);
    EXPECT_EQ(record.mainLightFade, 1.0f);
    active.Clear();
}
