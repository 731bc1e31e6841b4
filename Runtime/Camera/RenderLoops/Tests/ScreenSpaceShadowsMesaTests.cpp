// The screen-space collection on a real headless ES context: a depth shadow map made by hand (near
// on the left half, far on the right), collected through a small screen-space shadows shader into the
// "Screenspace ShadowMap" texture and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace
{
    // The width is even so that the half-near map splits cleanly: 8 / 2 gives four dark and four
    // lit columns. The expected picture in the first test spells out these sizes, so it must
    // change with them.
    enum { kScreenShadowMesaWidth = 8, kScreenShadowMesaHeight = 4 };

    // Pass 0 of a screen-space shadows shader: the map compared at depth 0.5 where the quad's first
    // texture coordinate points, 1 lit and 0 shadowed in every channel.
    contentbuilder::ShaderAssetDescription ScreenShadowCollectorDescription()
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = "Test/ScreenSpaceShadows";
        description.platforms = {9, 5};
        contentbuilder::ShaderVariantDescription variant;
        // Both stages share one string and are told apart by the VERTEX and FRAGMENT defines. The
        // sampler2DShadow lookup compares instead of returning depth: the reference 0.5 fails
        // against the stored 0.25 and gives 0, and passes against 1 and gives 1. Those two results
        // are what the first test reads back as dark and lit.
        variant.programText = "#version 300 es\n"
                              "uniform highp mat4 velto_ObjectToWorld;\n"
                              "uniform highp mat4 velto_MatrixVP;\n"
                              "#ifdef VERTEX\n"
                              "in highp vec4 in_POSITION0;\n"
                              "in highp vec4 in_TEXCOORD0;\n"
                              "out highp vec2 v_UV;\n"
                              "void main()\n"
                              "{\n"
                              "    v_UV = in_TEXCOORD0.xy;\n"
                              "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
                              "}\n"
                              "#endif\n"
                              "#ifdef FRAGMENT\n"
                              "uniform highp sampler2DShadow _ShadowMapTexture;\n"
                              "in highp vec2 v_UV;\n"
                              "layout(location = 0) out lowp vec4 out_Color;\n"
                              "void main() { out_Color = vec4(texture(_ShadowMapTexture, vec3(v_UV, 0.5))); }\n"
                              "#endif\n";
        variant.channels = {{0, 0}, {4, 4}};
        // The names must match the uniforms in the program text. A 4 x 4 matrix of floats takes 64
        // bytes, so the second one starts at 64, right behind the first.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
        variant.textures = {{"_ShadowMapTexture", 0, 2}};
        contentbuilder::ShaderPassDescription pass;
        pass.zWrite = 0.0f;
        pass.zTest = 8.0f;
        pass.culling = 0.0f;
        // The description is filled from the inside out because push_back copies: a change made to
        // the variant after this line would not reach the pass, and the same holds for the pass
        // and its subshader below.
        pass.variants.push_back(variant);
        contentbuilder::ShaderSubShaderDescription subShader;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // SetUp starts the device, the settings that name the collector shader, a camera and a light.
    // A test then takes a map from MakeHalfNearShadowMap, hands it to RenderScreenSpaceShadowMap
    // and looks at the result through ReadBack, or at the messages in MesaPosted and the number of
    // pooled buffers in use.
    class ScreenSpaceShadowsMesaTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            device = StartMesaDevice();
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            render_loops_tests::StartMesaRenderWorld(kScreenShadowMesaWidth, kScreenShadowMesaHeight);

            render_loops_tests::CreateTestSettings(build, quality, graphics);
            shader = contentbuilder::CreateShaderObject(ScreenShadowCollectorDescription());
            // The settings name the shader by instance ID and not by pointer, so the shader object
            // has to exist before this line. The second test swaps the collector by writing
            // another ID into the same place.
            graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).shader.instanceID = shader->GetInstanceID();

            camera = render_loops_tests::CreateTestCamera(cameraObject);
            cameraObject->SetActive(true);
            light = VELTO_NEW(SharedLightData, kMemDefault, kMemDefault);
        }

        void TearDown() override
        {
            // GoogleTest runs TearDown even after SetUp has skipped. Without a device the light,
            // the settings and the shader were never made, so nothing below may run.
            if (device == nullptr)
                return;
            light->Release();
            // The pooled buffers are let go while their manager still exists; the manager itself
            // goes next, and the surface map after it.
            GetRenderBufferManager()->Cleanup();
            DestroyRenderBufferManager();
            RenderTexture::CleanupSurfaceMap();
            render_loops_tests::DestroyTestSettings(build, quality, graphics);
            DeleteEngineObject(shader);
            ResetCameraServices();
            DestroyGlobalPassContext();
        }

        // A pooled shadow map of the camera's size: depth 0.25 on the left half, 1 on the right.
        RenderTexture* MakeHalfNearShadowMap()
        {
            RenderTexture* map = GetRenderBufferManager()->GetTempBuffer(kScreenShadowMesaWidth, kScreenShadowMesaHeight, 2, 3, 0, 1, 1, 0);
            if (map == nullptr)
                return nullptr;
            // Clear works on the active target, so the map has to be bound before either of the
            // two clears.
            EXPECT_TRUE(RenderTexture::SetActive(map, 0, -1, 0, 0));
            const float none[4] = {0, 0, 0, 0};
            // The whole map gets depth 1 first and the scissored clear then overwrites columns 0
            // to 3 with 0.25. In the other order the full clear would wipe out the near half.
            device->Clear(2, none, 1.0f, 0);
            RectInt left;
            left.width = kScreenShadowMesaWidth / 2;
            left.height = kScreenShadowMesaHeight;
            device->SetScissorRect(left);
            device->Clear(2, none, 0.25f, 0);
            // The scissor would otherwise stay on the device and clip the collection's own drawing
            // to the left four columns.
            device->DisableScissor();
            return map;
        }

        std::vector<uint8_t> ReadBack(RenderTexture* texture)
        {
            // The texture is made the active target because the helper reads from the device and
            // is not given the texture. The result holds four bytes per pixel, row after row: 8 *
            // 4 * 4 = 128 bytes for the screen texture.
            EXPECT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
            return render_loops_tests::ReadTargetBytes(*device, 0, 0, texture->GetWidth(), texture->GetHeight());
        }

        GfxDevice* device = nullptr;
        BuildSettings* build = nullptr;
        QualitySettings* quality = nullptr;
        GraphicsSettings* graphics = nullptr;
        Shader* shader = nullptr;
        GameObject* cameraObject = nullptr;
        Camera* camera = nullptr;
        SharedLightData* light = nullptr;
    };
}

TEST_F(ScreenSpaceShadowsMesaTest, TheCollectedTextureIsDarkWhereTheMapIsNearerThanTheReceiverAndLitElsewhere)
{
    ASSERT_TRUE(GetGraphicsCaps().hasNativeShadowMapRenderTextures);
    RenderTexture* map = MakeHalfNearShadowMap();
    ASSERT_NE(nullptr, map);

    ShaderPassContext context;
    context.CopyFrom(*GetGlobalPassContext());
    // The cube keyword is switched on beforehand so that the checks below can tell clearing it
    // from never touching it. The context is a copy, so the global one keeps its keywords.
    context.keywords.Enable(kShaderKeywordShadowsCube);
    RenderTexture* screen = RenderScreenSpaceShadowMap(*camera, *light, map, 1, 0, context, 0);
    ASSERT_NE(nullptr, screen) << MesaPosted();
    EXPECT_STREQ("Screenspace ShadowMap", screen->GetName());
    EXPECT_EQ(kScreenShadowMesaWidth, screen->GetWidth());
    EXPECT_EQ(kScreenShadowMesaHeight, screen->GetHeight());
    // The map went back to the pool; the screen-space texture is the caller's to give back.
    EXPECT_EQ(1u, GetRenderBufferManager()->CountInUse());
    EXPECT_TRUE(context.keywords.IsEnabled(kShaderKeywordShadowsScreen));
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordShadowsDepth));
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordShadowsCube));
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordShadowsSoft));

    const std::vector<uint8_t> pixels = ReadBack(screen);
    std::string rows;
    for (int y = 0; y < kScreenShadowMesaHeight; ++y)
    {
        for (int x = 0; x < kScreenShadowMesaWidth; ++x)
        {
            // The first channel stands for the pixel, as the shader writes the same value to all
            // four. Pixel x = 4, y = 1 is byte (1 * 8 + 4) * 4 = 48. A value between 0 and 255
            // becomes '?', so a blurred edge would show up in the picture.
            const uint8_t value = pixels[size_t((y * kScreenShadowMesaWidth + x) * 4)];
            rows += value == 0 ? '#' : value == 255 ? '.' : '?';
        }
        rows += '\n';
    }
    EXPECT_EQ("####....\n####....\n####....\n####....\n", rows) << MesaPosted();
    GetRenderBufferManager()->ReleaseTempBuffer(screen);
}

TEST_F(ScreenSpaceShadowsMesaTest, AShaderWithoutPassesMakesNoMaterialAndTheMapGoesBack)
{
    contentbuilder::ShaderAssetDescription description = ScreenShadowCollectorDescription();
    description.name = "Test/NoPasses";
    // The subshader stays and just its pass list is emptied, so the asset still loads as a shader
    // but has nothing to draw with.
    description.subShaders[0].passes.clear();
    Shader* empty = contentbuilder::CreateShaderObject(description);
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).shader.instanceID = empty->GetInstanceID();
    RenderTexture* map = MakeHalfNearShadowMap();
    ASSERT_NE(nullptr, map);
    // Cleared after the shader and the map are made, so the text searched below can come from the
    // collection alone.
    MesaPosted().clear();

    ShaderPassContext context;
    context.CopyFrom(*GetGlobalPassContext());
    EXPECT_EQ(nullptr, RenderScreenSpaceShadowMap(*camera, *light, map, 1, 0, context, 0));
    EXPECT_NE(std::string::npos, MesaPosted().find("This custom render path shader needs to have at least 1 passes.")) << MesaPosted();
    // One buffer, the map, was in use before the call. A count of 0 shows that the failing path
    // also gives the map back, so the caller must not release it again.
    EXPECT_EQ(0u, GetRenderBufferManager()->CountInUse());
    DeleteEngineObject(empty);
}
