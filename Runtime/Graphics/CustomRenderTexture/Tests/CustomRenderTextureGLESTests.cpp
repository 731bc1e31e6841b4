// A custom render texture on the headless OpenGL ES device: a double-buffered texture whose update
// shader reads its own previous content and adds a quarter to red, updated twice from black.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTexture.h"
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTextureManager.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// Declared at global scope, ahead of the namespace, so that SetUp calls the global function.
void InstallImageLayer();

namespace custom_render_texture_gles_tests
{
    // Two triangles covering the target from the vertex index; the colour is the texture's own
    // previous content plus a quarter of red.
    const char* const kAccumulateProgram =
        "#version 300 es\n"
        "#ifdef VERTEX\n"
        "out highp vec2 uv;\n"
        "void main()\n"
        "{\n"
        "    const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(1.0, 1.0));\n"
        "    uv = corners[gl_VertexID % 6];\n"
        "    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);\n"
        "}\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "precision mediump float;\n"
        "uniform sampler2D _SelfTexture2D;\n"
        "in highp vec2 uv;\n"
        "out lowp vec4 c;\n"
        "void main() { c = texture(_SelfTexture2D, uv) + vec4(0.25, 0.0, 0.0, 0.0); }\n"
        "#endif\n";

    // Describes a shader with one sub-shader, one pass and one variant. SetUp uses the same
    // description for the program blob and for the parsed form, so the two agree.
    contentbuilder::ShaderAssetDescription AccumulateShader()
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = "Test/Accumulate";
        contentbuilder::ShaderPropertyDescription self;
        // The name the manager binds the texture's own content to; it has to match both the
        // sampler in the program and the manager's property name.
        self.name = "_SelfTexture2D";
        self.type = 4;
        self.defaultTexture = "black";
        description.properties = {self};
        contentbuilder::ShaderSubShaderDescription subShader;
        contentbuilder::ShaderPassDescription pass;
        pass.zTest = 8.0f;
        pass.culling = 0.0f;
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = kAccumulateProgram;
        pass.variants = {variant};
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // Sets up the engine layers, a real device, the manager and a material with the accumulating
    // shader, without a player loop: the test calls Update itself.
    class CustomRenderTextureGLESTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InstallEGLLayer();
            InstallImageLayer();
            InstallShaderAssetLayer();
            InstallMaterialsLayer();
            InitializeShaderPropertyNames();
            RegisterBuiltinShaderKeywords();
            RegisterBuiltinShaderTags();
            InitializeGraphicsCaps();
            device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
            // Skipping here also skips the test body, but TearDown still runs and returns early on
            // the null device.
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            TextureIdMap::Create();
            SetGfxDeviceForTests(device);
            CreateGlobalPassContext();
            RenderTexture::InitializeSurfaceMap();
            CreateCustomRenderTextureManager();

            // The blob and the parsed form are both in place before AfterReload and
            // AwakeAfterLoad, which come last.
            const contentbuilder::ShaderAssetDescription description = AccumulateShader();
            const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
            shader = CreateObjectOfType<Shader>();
            shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
            contentbuilder::FillSerializedShader(description, *shader->GetParsedForm());
            shader->AfterReload();
            shader->AwakeAfterLoad(kDidLoadFromDisk);
            material = Material::CreateMaterial(shader, 0);
        }
        // Takes things down from user to used: texture, manager, material, shader, then the
        // device. Reds leaves its target active, so the active target is reset before the texture
        // is deleted.
        void TearDown() override
        {
            if (device == nullptr)
                return;
            (void)RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            if (texture != nullptr)
                DeleteEngineObject(texture);
            DestroyCustomRenderTextureManager();
            DeleteEngineObject(material);
            DeleteEngineObject(shader);
            RenderTexture::CleanupSurfaceMap();
            DestroyGlobalPassContext();
            SetGfxDeviceForTests(nullptr);
            VELTO_DELETE(device, kMemGfxDevice);
            ShutdownDisplayForGLES();
            TextureIdMap::Destroy();
            ResetGfxDeviceServices();
            ResetShaderAssetServices();
            ResetTextureServices();
        }
        // The red channel of every texel of a render texture.
        std::vector<int> Reds(RenderTexture* target)
        {
            // The target stays active afterwards, because the readback takes its pixels from the
            // active one.
            EXPECT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
            const int w = target->GetWidth(), h = target->GetHeight();
            // Filled with 0xEE (238), far from the expected 64 and 128, so a readback that wrote
            // nothing would fail the test.
            std::vector<uint8_t> pixels(size_t(w * h * 4), 0xEE);
            ImageReference image(w, h, w * 4, kTexFormatRGBA32, pixels.data());
            EXPECT_TRUE(device->ReadbackImage(image, 0, 0, w, h, 0, 0));
            std::vector<int> reds;
            // Four bytes per texel with red first, so texel 5 has its red at byte 20.
            for (int i = 0; i < w * h; ++i)
                reds.push_back(pixels[size_t(i) * 4]);
            return reds;
        }

        // Null also tells TearDown that SetUp skipped before creating anything else.
        GfxDevice* device = nullptr;
        Shader* shader = nullptr;
        Material* material = nullptr;
        // Set by the test body and deleted in TearDown, so it goes even when an assertion ends the
        // test early.
        CustomRenderTexture* texture = nullptr;
    };
}
using namespace custom_render_texture_gles_tests;

// Starting from red 0, each update adds 0.25. The first stores 0.25 * 255 = 63.75, rounded to 64;
// the second reads 64 / 255, adds 0.25 and stores about 127.75, rounded to 128. The tolerance of 1
// allows for differences in rounding.
TEST_F(CustomRenderTextureGLESTest, ADoubleBufferedTextureAddsToItsOwnPreviousContent)
{
    texture = CustomRenderTexture::Produce();
    texture->SetName("Accumulator");
    texture->SetWidth(4);
    texture->SetHeight(4);
    texture->SetDepthFormat(0);
    texture->SetFilterMode(0);
    // Needed for the accumulation: with a single buffer the manager binds no texture to
    // _SelfTexture2D.
    texture->SetDoubleBuffered(true);
    texture->SetInitializationColor(Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    texture->SetMaterial(material);

    CustomRenderTextureManager& manager = *GetCustomRenderTextureManager();
    manager.Update(true);  // initialised to black in both buffers, then the first update
    // Update empties the request list when it is done, so the second update has to be asked for
    // again. Forcing it matters as well, since the frame number need not have moved between the
    // two calls.
    manager.AddUpdateRequest(*texture);
    manager.Update(true);
    EXPECT_EQ(texture->GetUpdateCount(), 2);

    // The latest result is in the second buffer; the texture took the first update's result when
    // the second update began.
    RenderTexture* second = texture->GetSecondBuffer();
    // Stops the test here on null, because Reds dereferences its target.
    ASSERT_NE(second, nullptr);
    for (int red : Reds(second))
        EXPECT_NEAR(red, 128, 1);
    // Still one update behind: the manager copies the second buffer into the texture at the start
    // of an update, not at its end.
    for (int red : Reds(texture))
        EXPECT_NEAR(red, 64, 1);
}

namespace
{
    // Provides the implementations of the textures, render textures, shaders and materials that
    // the fixture creates, in the hook for work that precedes the engine classes.
    class CustomRenderTextureGLESEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            ProvideRenderTextureClassImplementation();
            ProvideShaderAssetClassImplementations();
            ProvideMaterialsClassImplementations();
        }
    };
}

VELTO_TEST_ENVIRONMENT(CustomRenderTextureGLESEnvironment);
