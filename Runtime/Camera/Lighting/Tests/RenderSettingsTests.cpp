// The render settings: consistency clamps, fog values and keywords, the ambient probe, the indirect
// specular colour and older stored versions.
#include <cstring>
#include <type_traits>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightingLayer.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{

    // Used for the references in the stored settings; they keep id 0 and so are stored as null.
    struct Pointer
    {
        int32_t id = 0;
        static const char* GetTypeString() { return "PPtr<Object>"; }
        template<class T>
        void Transfer(T& t)
        {
            t.TransferPPtr(id, kMetaFlagHidden | kMetaFlagPPtrField);
        }
    };

    // Nine coefficients for each of three colour channels, 27 in all, stored as separately named
    // floats and not as an array.
    struct Probe
    {
        float sh[27] = {};
        static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
        template<class T>
        void Transfer(T& t)
        {
            // The names come from the runtime's own helper, so the stored names cannot drift from
            // the ones it uses.
            for (int i = 0; i < 27; ++i)
                t.Transfer(sh[i], GetSphericalHarmonicsCoefficientName(i));
        }
    };

    // The render settings as one version stored them.
    struct StoredRenderSettings
    {
        // Passed to SetVersion, which tells the reader which version's rules to apply. The tests
        // change it together with the fields that version needs.
        int version = 9;
        // Picks one of two layouts: a single m_AmbientLight, or the three colours with intensity
        // and mode. The version does not switch it, so a test for the old layout must set both.
        bool withAmbientLight = false;
        ColorRGBAf ambientLight = ColorRGBAf(0.3f, 0.3f, 0.3f, 1.0f);
        bool fog = true;
        ColorRGBAf fogColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f);
        int32_t fogMode = 1;
        float density = 0.5f, start = 5.0f, end = 50.0f;
        ColorRGBAf sky = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
        ColorRGBAf equator = ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f);
        ColorRGBAf ground = ColorRGBAf(0.05f, 0.05f, 0.05f, 1.0f);
        float intensity = 1.0f;
        int32_t mode = 1;
        ColorRGBAf subtractive = ColorRGBAf(0.4f, 0.4f, 0.4f, 1.0f);
        float halo = 0.25f, flare = 0.5f, flareFade = 2.0f;
        int32_t reflectionMode = 1, resolution = 256, bounces = 2;
        float reflectionIntensity = 1.0f;
        Probe probe;
        ColorRGBAf indirect = ColorRGBAf(0, 0, 0, 1);
        bool radiance = true;

        static const char* GetTypeString() { return "RenderSettings"; }
        template<class T>
        void Transfer(T& t)
        {
            // The version is declared ahead of the fields, as part of the description of the type
            // they belong to.
            t.SetVersion(version);
            t.Transfer(fog, "m_Fog");
            t.Align();
            t.Transfer(fogColor, "m_FogColor");
            t.Transfer(fogMode, "m_FogMode");
            t.Transfer(density, "m_FogDensity");
            t.Transfer(start, "m_LinearFogStart");
            t.Transfer(end, "m_LinearFogEnd");
            // Only one of the two ambient layouts is written, so the reader has to get by without
            // the other's fields.
            if (withAmbientLight)
                t.Transfer(ambientLight, "m_AmbientLight");
            else
            {
                t.Transfer(sky, "m_AmbientSkyColor");
                t.Transfer(equator, "m_AmbientEquatorColor");
                t.Transfer(ground, "m_AmbientGroundColor");
                t.Transfer(intensity, "m_AmbientIntensity");
                t.Transfer(mode, "m_AmbientMode");
                t.Align();
            }
            t.Transfer(subtractive, "m_SubtractiveShadowColor");
            Pointer skybox, haloTexture, cookie, custom, generated, sun;
            t.Transfer(skybox, "m_SkyboxMaterial");
            t.Transfer(halo, "m_HaloStrength");
            t.Transfer(flare, "m_FlareStrength");
            t.Transfer(flareFade, "m_FlareFadeSpeed");
            t.Transfer(haloTexture, "m_HaloTexture");
            t.Transfer(cookie, "m_SpotCookie");
            t.Transfer(reflectionMode, "m_DefaultReflectionMode");
            t.Transfer(resolution, "m_DefaultReflectionResolution");
            t.Transfer(bounces, "m_ReflectionBounces");
            t.Transfer(reflectionIntensity, "m_ReflectionIntensity");
            t.Transfer(custom, "m_CustomReflection");
            t.Transfer(probe, "m_AmbientProbe");
            t.Transfer(generated, "m_GeneratedSkyboxReflection");
            t.Transfer(sun, "m_Sun");
            t.Transfer(indirect, "m_IndirectSpecularColor");
            t.Transfer(radiance, "m_UseRadianceAmbientProbe");
        }
    };

    // Holds the shader values and keywords that the settings write to, so a test can look at the
    // results without drawing anything.
    class RenderSettingsTest : public LightingFixture
    {
    protected:
        void SetUp() override
        {
            LightingFixture::SetUp();
            // Gives the parameters known values before a test writes to them.
            builtins.SetDefaults();
        }
        RenderSettings* NewSettings()
        {
            RenderSettings* settings = CreateObjectOfType<RenderSettings>();
            settings->Reset();
            return settings;
        }
        // Looks the parameter up by name on each call, and a name that is not a built-in vector is
        // reported with the failure.
        Vector4f Builtin(const char* name)
        {
            int index = -1;
            EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
            return builtins.GetVector(index);
        }
        BuiltinShaderParamValues builtins;
        ShaderKeywordSet keywords;
    };

    // Adds the file system and the read manager, which the tests that go through a stored file
    // need on top of the base fixture.
    class RenderSettingsFileTest : public RenderSettingsTest
    {
    protected:
        void SetUp() override
        {
            RenderSettingsTest::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            DestroyAsyncReadManager();
            DestroyFileSystem();
            RenderSettingsTest::TearDown();
        }
        // Takes the description by value and loads it over freshly reset settings, so fields that
        // the stored version lacks keep their defaults. A failed read is reported with EXPECT
        // because gtest's ASSERT macros cannot be used in a function that returns a value.
        RenderSettings* Read(StoredRenderSettings stored)
        {
            RenderSettings* read = NewSettings();
            EXPECT_TRUE(ReadStoredObject(stored, "RenderSettings", ClassID::RenderSettings, *read));
            return read;
        }
    };
}

// The resolution goes to the nearest power of two, and a tie goes up: 90 is nearer to 64, while 96
// lies midway between 64 and 128 and gives 128. The result is held to 16..2048, so 0 gives 16 and
// 5000 gives 2048.
TEST_F(RenderSettingsTest, ConsistencyRoundsTheReflectionResolutionAndKeepsFogEndPastItsStart)
{
    const struct
    {
        int in, out;
    } cases[] = {{100, 128}, {90, 64}, {96, 128}, {5000, 2048}, {0, 16}, {128, 128}};
    RenderSettings* settings = NewSettings();
    for (const auto& c : cases)
    {
        settings->m_DefaultReflectionResolution = c.in;
        settings->CheckConsistency();
        EXPECT_EQ(settings->m_DefaultReflectionResolution, c.out) << c.in;
    }
    // An end before the start is replaced by start + 0.01, here 50.01, which keeps the linear fog
    // range from being zero or negative. Density is cut to 1 and the bounces to 5.
    settings->m_LinearFogStart = 50.0f;
    settings->m_LinearFogEnd = 20.0f;
    settings->m_FogDensity = 3.0f;
    settings->m_ReflectionBounces = 9;
    settings->CheckConsistency();
    EXPECT_FLOAT_EQ(settings->m_LinearFogEnd, 50.01f);
    EXPECT_EQ(settings->m_FogDensity, 1.0f);
    EXPECT_EQ(settings->m_ReflectionBounces, 5);
}

TEST_F(RenderSettingsTest, FogOffPushesItFarAwayWithoutAKeyword)
{
    RenderSettings* settings = NewSettings();
    // Switched on beforehand, so the test shows that fog off clears a keyword left from earlier
    // and does not merely fail to set one.
    keywords.Enable(17);
    settings->m_Fog = false;
    settings->SetupFogParameters(builtins, keywords);
    // With fog off the range is still a valid one, 10000 to 20000, and the density is 0, so a
    // shader that reads these values gets no visible fog at ordinary distances.
    EXPECT_EQ(Builtin("velto_FogStart"), Vector4f(10000, 10000, 10000, 10000));
    EXPECT_EQ(Builtin("velto_FogEnd"), Vector4f(20000, 20000, 20000, 20000));
    EXPECT_EQ(Builtin("velto_FogDensity"), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(Builtin("velto_FogParams"), Vector4f(0, 0, 0, 0));
    EXPECT_FALSE(keywords.IsEnabled(17) || keywords.IsEnabled(18) || keywords.IsEnabled(19));

    settings->m_Fog = true;
    settings->m_FogMode = kFogLinear;
    settings->m_LinearFogStart = 10.0f;
    settings->m_LinearFogEnd = 30.0f;
    settings->m_FogDensity = 0.5f;
    settings->SetupFogParameters(builtins, keywords);
    const Vector4f params = Builtin("velto_FogParams");
    // The density is scaled by 1 / sqrt(ln 2), about 1.2011224, for squared exponential fog. It is
    // filled in although the mode is linear.
    EXPECT_NEAR(params.x, 0.5f * 1.2011224f, 1e-6f);
    // Linear fog is z * distance + w, with z = -1 / (30 - 10) = -0.05 and w = 30 / (30 - 10) =
    // 1.5. That gives 1 at distance 10, where fog starts, and 0 at 30, where it is complete.
    EXPECT_NEAR(params.z, -0.05f, 1e-6f);
    EXPECT_NEAR(params.w, 1.5f, 1e-6f);
    EXPECT_TRUE(keywords.IsEnabled(17));
    settings->m_FogMode = kFogExp2;
    settings->m_LinearFogEnd = 10.00001f;  // a range below 0.0001 gives zero
    settings->SetupFogParameters(builtins, keywords);
    EXPECT_EQ(Builtin("velto_FogParams").z, 0.0f);
    // The fog keywords exclude each other: changing the mode turns on the new one and must also
    // turn off 17, set by the linear pass above.
    EXPECT_TRUE(keywords.IsEnabled(19));
    EXPECT_FALSE(keywords.IsEnabled(17));
}

// The probe is linear whatever the colour space: sRGB 0.5 is ((0.5 + 0.055) / 1.055) ^ 2.4, about
// 0.214. Flat light has no direction, so the value sits in coefficient 0 of each channel and the
// other eight are zero.
TEST_F(RenderSettingsTest, FlatAmbientBecomesLinearGreyInEitherColourSpace)
{
    for (int space : {0, 1})
    {
        SetColorSpace(space);
        RenderSettings* settings = NewSettings();
        settings->m_AmbientMode = kAmbientFlat;
        settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        settings->ComputeRenderingAmbientProbe();
        const SphericalHarmonicsL2& probe = settings->GetAmbientProbeForRendering();
        for (int ch = 0; ch < 3; ++ch)
        {
            EXPECT_NEAR(probe.GetCoefficient(ch, 0), 0.214041f, 1e-4f) << space;
            for (int k = 1; k < 9; ++k)
                EXPECT_NEAR(probe.GetCoefficient(ch, k), 0.0f, 1e-5f) << k;
        }
        // Without a skybox material the skybox mode is flat too, with no indirect specular.
        settings->m_AmbientMode = kAmbientSkybox;
        settings->ComputeRenderingAmbientProbe();
        EXPECT_NEAR(settings->GetAmbientProbeForRendering().GetCoefficient(0, 0), 0.214041f, 1e-4f);
        // Starts from white so that the black result must come from the computation and not from
        // the default.
        settings->m_IndirectSpecularColor = ColorRGBAf(1, 1, 1, 1);
        settings->ComputeIndirectSpecularColor();
        EXPECT_EQ(settings->m_IndirectSpecularColor, ColorRGBAf(0, 0, 0, 1));
    }
}

// White above, grey at the horizon and black below, run through both ways of building the probe.
// The two need not give equal numbers, so only the sign of the vertical term is compared.
TEST_F(RenderSettingsTest, AGradientLightsFromAboveMoreThanFromBelow)
{
    RenderSettings* settings = NewSettings();
    settings->m_AmbientMode = kAmbientTrilight;
    settings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
    settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
    for (bool radiance : {false, true})
    {
        settings->m_UseRadianceAmbientProbe = radiance;
        settings->ComputeRenderingAmbientProbe();
        Vector4f constants[7];
        settings->GetAmbientProbeForRendering().GetShaderConstants(constants);
        // SHAr.y holds the y term: light from above is positive.
        EXPECT_GT(constants[kSHAr].y, 0.0f) << radiance;
    }
}

// In colour space 0 the sky colour goes out as stored, and in space 1 it is converted from 0.5 to
// about 0.214. The lightmodel ambient is half the sky colour, alpha included: 0.5 becomes 0.25 and
// alpha 1 becomes 0.5.
TEST_F(RenderSettingsTest, AmbientColoursReachTheDeviceInTheActiveColourSpace)
{
    RenderSettings* settings = NewSettings();
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    settings->ApplyAmbientToDevice(builtins);
    EXPECT_EQ(Builtin("velto_AmbientSky"), Vector4f(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(Builtin("glstate_lightmodel_ambient"), Vector4f(0.25f, 0.25f, 0.25f, 0.5f));
    SetColorSpace(1);
    settings->ApplyAmbientToDevice(builtins);
    EXPECT_NEAR(Builtin("velto_AmbientSky").x, 0.214041f, 1e-5f);
    // The indirect specular colour has not been computed in this test, so the black of freshly
    // reset settings is what goes out.
    EXPECT_EQ(Builtin("velto_IndirectSpecColor"), Vector4f(0, 0, 0, 1));
}

// Version 9 needs no conversion: the colours, numbers and flags checked here arrive as they were
// stored.
TEST_F(RenderSettingsFileTest, TheCurrentVersionReadsItsFields)
{
    StoredRenderSettings stored;
    RenderSettings* settings = Read(stored);
    EXPECT_TRUE(settings->m_Fog);
    EXPECT_EQ(settings->m_FogColor, stored.fogColor);
    EXPECT_EQ(settings->m_FogMode, 1);
    EXPECT_EQ(settings->m_LinearFogEnd, 50.0f);
    EXPECT_EQ(settings->m_AmbientSkyColor, stored.sky);
    EXPECT_EQ(settings->m_AmbientMode, 1);
    EXPECT_EQ(settings->m_HaloStrength, 0.25f);
    EXPECT_EQ(settings->m_DefaultReflectionResolution, 256);
    EXPECT_EQ(settings->m_ReflectionBounces, 2);
    EXPECT_TRUE(settings->m_UseRadianceAmbientProbe);
}

// The intensity is folded into the colours on loading: 0.2 * 2 = 0.4. Alpha is multiplied too, so
// it goes from 1 to 2.
TEST_F(RenderSettingsFileTest, VersionSixMultipliesTheAmbientColoursByTheIntensity)
{
    StoredRenderSettings stored;
    stored.version = 6;
    stored.intensity = 2.0f;
    stored.mode = 1;
    RenderSettings* settings = Read(stored);
    EXPECT_EQ(settings->m_AmbientSkyColor, ColorRGBAf(0.4f, 0.4f, 0.4f, 2.0f));
    // The stored flag is true, yet it loads as false: settings of this version keep to the other
    // way of building the probe.
    EXPECT_FALSE(settings->m_UseRadianceAmbientProbe);
}

// One colour fills sky, equator and ground, and the mode becomes flat although this layout stores
// no mode at all.
TEST_F(RenderSettingsFileTest, VersionOneReadsTheSingleAmbientColourInFlatMode)
{
    StoredRenderSettings stored;
    stored.version = 1;
    stored.withAmbientLight = true;
    RenderSettings* settings = Read(stored);
    EXPECT_EQ(settings->m_AmbientMode, kAmbientFlat);
    EXPECT_EQ(settings->m_AmbientSkyColor, stored.ambientLight);
    EXPECT_EQ(settings->m_AmbientEquatorColor, stored.ambientLight);
    EXPECT_EQ(settings->m_AmbientGroundColor, stored.ambientLight);
}

TEST_F(RenderSettingsTest, ScriptsReadTheActiveScenesFog)
{
    // The lookups below go by name, so the bindings must be registered first.
    RegisterRenderSettingsBindings();
    RenderSettings* settings = NewSettings();
    settings->m_Fog = true;
    settings->m_FogMode = kFogLinear;
    settings->m_FogColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    settings->m_LinearFogEnd = 42.0f;
    // The bindings take no settings argument; they read whichever object is in this slot.
    SetManagerInSlot(kRenderSettingsSlot, settings);
    auto fog = reinterpret_cast<bool (*)()>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.RenderSettings::get_fog")));
    auto mode = reinterpret_cast<int32_t (*)()>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.RenderSettings::get_fogMode")));
    // The colour comes back through a pointer and not as a return value. The signature in each
    // cast has to match the bound function, as the compiler cannot check it.
    auto color = reinterpret_cast<void (*)(ColorRGBAf*)>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.RenderSettings::get_fogColor_Injected")));
    auto end = reinterpret_cast<float (*)()>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.RenderSettings::get_fogEndDistance")));
    // Stops before a call through a null pointer if one of the names is not bound.
    ASSERT_TRUE(fog != nullptr && mode != nullptr && color != nullptr && end != nullptr);
    EXPECT_TRUE(fog());
    EXPECT_EQ(mode(), kFogLinear);
    ColorRGBAf read(0, 0, 0, 0);
    color(&read);
    EXPECT_EQ(read, settings->m_FogColor);
    EXPECT_EQ(end(), 42.0f);
    // With the slot empty the getter answers false instead of reading through a missing object.
    // Clearing it also keeps these settings from staying active after the test.
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    EXPECT_FALSE(fog());
}

TEST_F(RenderSettingsTest, ApplyingComputesTheProbeAndTheLightsHalosFollowTheStrength)
{
    RenderSettings* settings = NewSettings();
    settings->m_HaloStrength = 1.0f;
    SetManagerInSlot(kRenderSettingsSlot, settings);
    // The light exists and has its halo switched on before Apply, so that Apply finds it and sends
    // its halo again with the new strength.
    Light* light = NewLight(kLightPoint);
    light->SetDrawHalo(true);
    settings->Apply();
    // White at strength 1: full colour, size range x 1.
    EXPECT_EQ(GetLightingServiceLog().calls.back(), "set halo 1 255 10.000000");
    EXPECT_NEAR(settings->GetAmbientProbeForRendering().GetCoefficient(0, 0), 0.0f, 1.0f);
    // No skybox material is assigned, so applying leaves the indirect specular colour black.
    EXPECT_EQ(settings->m_IndirectSpecularColor, ColorRGBAf(0, 0, 0, 1));
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
}

TEST_F(RenderSettingsTest, TheLayerHandsTheCamerasTheAmbientProbeAndTheLightUpdate)
{
    CameraServices camera;
    FillLightingCameraServices(camera);
    // The layer hands its functions over as pointers, so the one called next is checked first.
    ASSERT_NE(camera.captureSceneRenderSettings, nullptr);
    SceneRenderSettings captured;
    camera.captureSceneRenderSettings(captured);  // no render settings: nothing captured
    EXPECT_EQ(captured.ambientProbe[0], 0.0f);

    RenderSettings* settings = NewSettings();
    settings->m_AmbientMode = kAmbientFlat;
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    // Computed by hand here, because putting the settings in the slot does not call Apply.
    settings->ComputeRenderingAmbientProbe();
    SetManagerInSlot(kRenderSettingsSlot, settings);
    camera.captureSceneRenderSettings(captured);
    EXPECT_NEAR(captured.ambientProbe[0], 0.214041f, 1e-4f);
    // The constant term of the red channel is in w. With the other coefficients at zero it equals
    // coefficient 0, so both forms of the captured probe show 0.214.
    EXPECT_NEAR(captured.ambientShaderConstants[kSHAr].w, 0.214041f, 1e-4f);
    SetManagerInSlot(kRenderSettingsSlot, nullptr);

    Light* light = NewLight(kLightPoint);
    light->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 7, 0));
    // Moving the transform is followed by this call so that the light's shared data, checked next,
    // takes over the new position.
    camera.updateLightTransforms();
    EXPECT_EQ(light->GetLightData().m_LocalToWorld.GetPosition(), Vector3f(0, 7, 0));
}

TEST_F(RenderSettingsTest, TheSunIsTheAssignedLightOrElseTheMainDirectionalLight)
{
    RenderSettings* settings = NewSettings();
    EXPECT_EQ(settings->ResolveSunLight(), nullptr);
    Light* main = NewLight(kLightDirectional);
    // A point light on purpose: it does not qualify as the main directional light, so it can only
    // become the sun by being assigned.
    Light* assigned = NewLight(kLightPoint);
    EXPECT_EQ(settings->ResolveSunLight(), main);
    // The sun is held as an instance ID, not a pointer. Once it is set, it wins over the
    // directional light whatever the type of the assigned light.
    settings->m_Sun = assigned->GetInstanceID();
    EXPECT_EQ(settings->ResolveSunLight(), assigned);
}
