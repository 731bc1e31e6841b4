// The GI environment cube: trilight faces, the flat fill, face conversion and the skybox's refusal
// while the sun's transform is not set up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/LightTypes.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Captures the ambient environment as a float cube and compares each face with the colour
    // expected from the render settings. The fixture installs its own RenderSettings in the
    // manager slot, so a test changes the mode, colours or skybox and then captures, and the
    // capture reads that shared object. Buffers start at -7, a value none of the expected colours
    // contains, so a face or cube that must stay unwritten can be told from one that was filled.
    // The face conversion test needs no settings and works on images directly, while the skybox
    // test also needs a graphics device and a light manager.
    class GIEnvironmentTest : public GIDataTest
    {
    protected:
        void SetUp() override
        {
            GIDataTest::SetUp();
            settings = CreateObjectOfType<RenderSettings>();
            SetManagerInSlot(kRenderSettingsSlot, settings);
        }
        // Returns the whole cube even when the result differs from expected, because EXPECT_EQ
        // records the failure and carries on. An ASSERT could not be used in a function that
        // returns a value.
        std::vector<float> Capture(int resolution, bool expected = true)
        {
            // Six faces of four floats per texel give the 24: resolution 4 needs 16 * 24 = 384
            // floats.
            std::vector<float> cube(size_t(resolution) * resolution * 24, -7.0f);
            EXPECT_EQ(CaptureEnvironment(resolution, cube.data()), expected);
            return cube;
        }
        // Every texel of the face is the colour.
        static void ExpectFace(const std::vector<float>& cube, int resolution, int face, const float (&rgba)[4], float tolerance = 1e-5f)
        {
            // Faces lie one after another, so at resolution 4 channel 1 of texel 3 on face 2 is
            // float (2 * 16 + 3) * 4 + 1 = 141.
            const size_t texels = size_t(resolution) * resolution;
            // A failed ASSERT leaves only this helper: the first wrong texel ends the check of
            // this face, and the calling test goes on.
            for (size_t i = 0; i < texels; ++i)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(cube[(face * texels + i) * 4 + c], rgba[c], tolerance) << "face " << face << " texel " << i << " channel " << c;
        }
        RenderSettings* settings = nullptr;
    };
}

TEST_F(GIEnvironmentTest, TrilightPaintsSkyUpGroundDownAndTheEquatorOnTheSides)
{
    settings->m_AmbientMode = kAmbientTrilight;
    settings->m_AmbientIntensity = 3.0f;  // not applied in this mode
    settings->m_AmbientSkyColor = ColorRGBAf(1, 0, 0, 1);
    settings->m_AmbientEquatorColor = ColorRGBAf(0, 1, 0, 1);
    settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 1, 1);
    const std::vector<float> cube = Capture(4);
    ExpectFace(cube, 4, 2, {1, 0, 0, 1});
    ExpectFace(cube, 4, 3, {0, 0, 1, 1});
    for (int face : {0, 1, 4, 5})
        ExpectFace(cube, 4, face, {0, 1, 0, 1});

    // Grey goes through the byte: 0.5 becomes 128, then linear 128 / 255.
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.3f);
    // Skipping the byte step would give 0.2140 instead of 0.2159, and the tolerance of 1e-4 is
    // tight enough to tell them apart. The sky's alpha of 0.3 must come out as 1.
    const std::vector<float> grey = Capture(2);
    ExpectFace(grey, 2, 2, {0.2159f, 0.2159f, 0.2159f, 1.0f}, 1e-4f);
}

TEST_F(GIEnvironmentTest, FlatAndSkyboxWithoutMaterialFillWithTheLinearSkyColour)
{
    for (int mode : {int(kAmbientFlat), int(kAmbientCustom), int(kAmbientSkybox)})
    {
        settings->m_AmbientMode = mode;
        settings->m_SkyboxMaterial = 0;
        settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.25f);
        // Unlike trilight, this path converts 0.5 directly to 0.2140 without rounding to a byte,
        // and it keeps the alpha of 0.25.
        const std::vector<float> cube = Capture(3);
        for (int face = 0; face < 6; ++face)
            ExpectFace(cube, 3, face, {0.2140f, 0.2140f, 0.2140f, 0.25f}, 1e-4f);
    }
    // A material reference that resolves to nothing is no skybox either.
    settings->m_AmbientMode = kAmbientSkybox;
    settings->m_SkyboxMaterial = 987654;
    ExpectFace(Capture(1), 1, 4, {0.2140f, 0.2140f, 0.2140f, 0.25f}, 1e-4f);

    // A null destination is refused through the return value, whatever the settings hold.
    EXPECT_FALSE(CaptureEnvironment(4, nullptr));
    // The buffer has room for a cube of resolution 1, so a fill that wrongly treated 0 as one
    // texel would show up here.
    std::vector<float> untouched(24, -7.0f);
    FillEnvironmentWithColor(ColorRGBAf(1, 1, 1, 1), 0, untouched.data());
    EXPECT_EQ(untouched, std::vector<float>(24, -7.0f));
}

TEST(GIEnvironmentFace, ConvertsByteAndFloatImagesIntoTheirFaceOnly)
{
    const int resolution = 2;
    std::vector<float> cube(size_t(resolution) * resolution * 24, -7.0f);
    // Float ARGB read as linear values (not gamma input): to gamma and back, times the intensity.
    Image floats(resolution, resolution, kTexFormatARGBFloat);
    for (int i = 0; i < resolution * resolution; ++i)
    {
        // The row offset is added in bytes, before the cast, since GetRowBytes may exceed the
        // width in texels. Texel 3 is row 1, column 1: one row stride, then four floats.
        float* texel = reinterpret_cast<float*>(floats.GetImageData() + (i / resolution) * floats.GetRowBytes()) + (i % resolution) * 4;
        texel[0] = 0.0f;  // alpha is never read
        texel[1] = 0.25f;
        texel[2] = 0.5f;
        texel[3] = 1.0f;
    }
    // The source order is alpha, red, green, blue, so source floats 1 to 3 land in cube floats 0
    // to 2 and alpha is written as 1. Face 1 starts at float 16.
    ConvertEnvironmentFace({cube.data(), 1.0f}, floats, 1, false);
    const size_t faceFloats = size_t(resolution) * resolution * 4;
    EXPECT_NEAR(cube[faceFloats + 0], 0.25f, 1e-4f);
    EXPECT_NEAR(cube[faceFloats + 1], 0.5f, 1e-4f);
    EXPECT_NEAR(cube[faceFloats + 2], 1.0f, 1e-4f);
    EXPECT_EQ(cube[faceFloats + 3], 1.0f);
    // The intensity multiplies the gamma value before the conversion to linear: 0.25 * 2 = 0.5 is
    // converted for red, and 1 * 2 = 2 for blue. Multiplying afterwards would give other results.
    ConvertEnvironmentFace({cube.data(), 2.0f}, floats, 4, true);
    EXPECT_NEAR(cube[4 * faceFloats + 0], GammaToLinearSpaceValue(0.5f), 1e-5f);
    EXPECT_NEAR(cube[4 * faceFloats + 2], GammaToLinearSpaceValue(2.0f), 1e-5f);  // above 1: the power 2.2
    for (size_t i = 0; i < faceFloats; ++i)
        ASSERT_EQ(cube[i], -7.0f);  // face 0 untouched

    // Other formats leave the face as it was.
    Image rgb(resolution, resolution, kTexFormatRGB24);
    // The image's pixels are never filled in, which is harmless because the format alone rules it
    // out.
    ConvertEnvironmentFace({cube.data(), 1.0f}, rgb, 0, true);
    for (size_t i = 0; i < faceFloats; ++i)
        ASSERT_EQ(cube[i], -7.0f);
}

TEST_F(GIEnvironmentTest, ASkyboxIsNotRenderedWhileTheSunsTransformIsNotSetUp)
{
    TestGfxDevice device(kGfxRendererNull);
    SetGfxDeviceForTests(&device);
    CreateLightManager();
    if (GetRenderBufferManager() == nullptr)
        CreateRenderBufferManager();
    // The id resolves to a real material this time, so the flat fallback is not taken and the
    // capture reaches the skybox path.
    Material* sky = CreateObjectOfType<Material>();
    settings->m_AmbientMode = kAmbientSkybox;
    settings->m_SkyboxMaterial = sky->GetInstanceID();
    GameObject* go = CreateObjectOfType<GameObject>();
    Light* sun = CreateObjectOfType<Light>();
    sun->Reset();
    sun->GetSharedLightData()->m_Type = kLightDirectional;
    go->AddComponentInternal(sun);  // no Transform: its hierarchy is not set up
    settings->m_Sun = sun->GetInstanceID();

    std::vector<float> cube(4 * 24, -7.0f);
    // The refusal has to be complete: a false result, one log message and no float written.
    EXPECT_FALSE(CaptureEnvironment(4, cube.data()));
    EXPECT_EQ(LogCount("Transform hierarchy isn't initialized yet, ProcessSkybox will not render the skybox."), 1);
    EXPECT_EQ(cube, std::vector<float>(4 * 24, -7.0f));
    // The device lives on this function's stack, so the global pointer has to be cleared before it
    // goes out of scope.
    SetGfxDeviceForTests(nullptr);
    DestroyLightManager();
}
