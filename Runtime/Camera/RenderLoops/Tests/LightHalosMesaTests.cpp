// A halo drawn on a real headless ES context: a point light's disc in front of the camera brightens
// the black target at its centre and fades towards its rim, with the built-in halo shader made in the
// test (additive, falloff from the disc's texture coordinates).
#include <gtest/gtest.h>

#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/RenderLoops/LightHalos.h"
#include "Runtime/Camera/RenderLoops/Tests/HaloFlareTestSupport.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

using namespace halo_flare_tests;

namespace
{
    constexpr int kHaloTargetSize = 32;

    // The halo shader's fragment: the vertex colour times a falloff that is 1 at the disc's centre
    // (uv 0.5, 0.5) and 0 half a texture away.
    const char* const kHaloMesaFragment =
        "void main()\n"
        "{\n"
        "    highp float falloff = clamp(1.0 - 2.0 * length(v_UV - vec2(0.5)), 0.0, 1.0);\n"
        "    out_Color = v_Color * falloff;\n"
        "}\n";

    class LightHaloMesaTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            CreateJobSystem();
            InstallShaderAssetLayer();
            InstallMaterialsLayer();
            RegisterBuiltinShaderKeywords();
            RegisterBuiltinShaderTags();
            CreateGlobalPassContext();
            CreateRenderManager();
            CreateHaloList();
            graphics = CreateObjectOfType<GraphicsSettings>();
            graphics->Reset();
            SetManagerInSlot(kGraphicsSettingsSlot, graphics);
            contentbuilder::ShaderAssetDescription description = OnePassEffectDescription("Hidden/Internal-Halo", kHaloMesaFragment);
            description.subShaders[0].passes[0].srcBlend = 1.0f;  // One One
            description.subShaders[0].passes[0].destBlend = 1.0f;
            shader = contentbuilder::CreateShaderObject(description);
            graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).shader.instanceID = shader->GetInstanceID();
            camera = NewCurrentCamera();

            render_loops_tests::BindSquareTestTarget(*device, kHaloTargetSize, 9301, 9302, color, depth);
        }

        void TearDown() override
        {
            if (device == nullptr)
                return;
            device->EndAllGeometryJobs();
            device->DestroyRenderSurface(color);
            device->DestroyRenderSurface(depth);
            GetRenderManager()->SetCurrentCamera(nullptr, nullptr);
            DestroyHaloList();
            SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
            DeleteEngineObject(graphics);
            DeleteEngineObject(shader);
            DestroyRenderManager();
            ResetCameraServices();
            DestroyGlobalPassContext();
            DestroyJobSystem();
        }

        std::vector<uint8_t> Pixel(int x, int y)
        {
            return render_loops_tests::ReadTargetBytes(*device, x, y, 1, 1);
        }

        GfxDeviceGLES* device = nullptr;
        GraphicsSettings* graphics = nullptr;
        Shader* shader = nullptr;
        Camera* camera = nullptr;
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
    };
}

TEST_F(LightHaloMesaTest, AHaloInFrontOfTheCameraBrightensItsCentreAndFadesToItsRim)
{
    // Radius 1 at 5 units: the disc covers about a fifth of the 60-degree view.
    HaloList& list = *GetHaloList();
    Halo* halo = list.FindHalo(list.AddHalo());
    halo->worldPosition = Vector3f(0, 0, 5);
    halo->size = 1.0f;
    halo->color = ColorRGBA32(255, 200, 100, 255);

    const float black[4] = {0, 0, 0, 1};
    device->Clear(7, black, 1.0f, 0);
    device->SetProjectionMatrix(camera->GetProjectionMatrix());
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    device->SetViewMatrix(view);
    list.Render(nullptr, *GetGlobalPassContext(), view);

    const std::vector<uint8_t> centre = Pixel(kHaloTargetSize / 2, kHaloTargetSize / 2);
    EXPECT_GT(centre[0], 200) << MesaLog();
    EXPECT_GT(centre[1], 150);
    EXPECT_GT(centre[2], 60);
    const std::vector<uint8_t> corner = Pixel(1, 1);
    EXPECT_EQ(0, corner[0]);
    // Half a radius out: dimmer than the centre but lit.
    const int halfRadiusPixels = int(0.5f / (5.0f * 0.57735f) * float(kHaloTargetSize) * 0.5f + 0.5f);
    const std::vector<uint8_t> between = Pixel(kHaloTargetSize / 2 + halfRadiusPixels, kHaloTargetSize / 2);
    EXPECT_LT(between[0], centre[0]);
    EXPECT_GT(between[0], 40);
}
