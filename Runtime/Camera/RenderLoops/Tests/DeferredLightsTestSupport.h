#pragma once
// What the deferred lights and reflections tests share: the object model environment they run in,
// small stand-ins for the built-in deferred shading, deferred reflections and stencil-write shaders
// (their passes' blending read from "_SrcBlend" / "_DstBlend" as the built-in ones do), and the
// settings, camera and light records a deferred render reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace deferred_lights_tests
{
    enum { kTargetWidth = 8, kTargetHeight = 4 };

    // Position through the object and view-projection matrices; the fragment stage's body given.
    inline std::string PassProgram(const std::string& fragmentDeclarations, const std::string& fragmentBody)
    {
        // One text serves both stages, selected by the VERTEX and FRAGMENT defines, and the
        // version directive has to stay first because GLSL ES requires it. The fragment body is
        // pasted into main as it is, so it must bring its own semicolons, and it has to write
        // out_Color.
        return "#version 300 es\n"
               "uniform highp mat4 velto_ObjectToWorld;\n"
               "uniform highp mat4 velto_MatrixVP;\n"
               "#ifdef VERTEX\n"
               "in highp vec4 in_POSITION0;\n"
               "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n"
               "#endif\n"
               "#ifdef FRAGMENT\n" +
               fragmentDeclarations +
               "layout(location = 0) out highp vec4 out_Color;\n"
               "void main() { " +
               fragmentBody +
               " }\n"
               "#endif\n";
    }

    // The uniform's name goes into both the program text and the parameter table, and the two must
    // agree for the value to reach the shader. The pixel is then simply that uniform, which lets a
    // test predict it from the value it set.
    inline contentbuilder::ShaderPassDescription ColorPass(const std::string& uniform)
    {
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = PassProgram("uniform highp vec4 " + uniform + ";\n", "out_Color = " + uniform + ";");
        variant.channels = {{0, 0}};
        // Byte offsets of the constants: a 4x4 float matrix takes 64 bytes, so the matrices start
        // at 0 and 64 and the vector fills 128 to 143. A further parameter starts at 144, as the
        // shadow test does with _LightShadowData.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {uniform, 128, 4, 0}};
        contentbuilder::ShaderPassDescription pass;
        // Without depth writes, one light's geometry cannot change the depth that the next light
        // is tested against.
        pass.zWrite = 0.0f;
        pass.culling = 0.0f;
        pass.variants.push_back(variant);
        return pass;
    }

    // The second pass of the reflections stand-in: the reflections texture at the pixel.
    inline contentbuilder::ShaderPassDescription ComposePass()
    {
        // texelFetch reads the texel with the same integer coordinates as the pixel, with no
        // filtering, so the result is exact as long as the reflections texture and the light
        // buffer have the same size.
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = PassProgram("uniform highp sampler2D _CameraReflectionsTexture;\n",
                                          "out_Color = texelFetch(_CameraReflectionsTexture, ivec2(gl_FragCoord.xy), 0);");
        variant.channels = {{0, 0}};
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
        variant.textures = {{"_CameraReflectionsTexture", 0, 2}};
        contentbuilder::ShaderPassDescription pass;
        pass.zWrite = 0.0f;
        pass.zTest = 8.0f;
        pass.culling = 0.0f;
        pass.variants.push_back(variant);
        return pass;
    }

    // The program blob and the parsed form come from the same description, so passes and programs
    // stay in step. The caller owns the returned shader and deletes it with DeleteEngineObject:
    // Stop does so for the world's own three, a test for any extra one it builds.
    inline Shader* BuildShader(const contentbuilder::ShaderAssetDescription& description, bool blendFromProperties)
    {
        const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
        Shader* shader = CreateObjectOfType<Shader>();
        shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
        contentbuilder::FillSerializedShader(description, *shader->GetParsedForm());
        if (blendFromProperties)
            for (SerializedPass& pass : shader->GetParsedForm()->m_SubShaders[0].m_Passes)
            {
                // The names have to be in place before AfterReload and AwakeAfterLoad take up the
                // parsed form. With them the material decides the blending: at 1 / 1, lights of
                // red 0.25 and 0.5 add up to 64 + 128 = 192. Only the first subshader and the
                // first render target are changed, which is all that Description creates and the
                // tests draw to.
                pass.m_State.rtBlend[0].srcBlend.name = ShaderPropertyNameToID("_SrcBlend");
                pass.m_State.rtBlend[0].destBlend.name = ShaderPropertyNameToID("_DstBlend");
            }
        shader->AfterReload();
        shader->AwakeAfterLoad(kDidLoadFromDisk);
        return shader;
    }

    // Properties by name and type (0 colour, 1 vector, 2 float, 4 texture).
    inline contentbuilder::ShaderAssetDescription Description(const char* name, std::vector<contentbuilder::ShaderPassDescription> passes,
                                                              const std::vector<std::pair<const char*, int>>& properties = {})
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        for (const auto& [propertyName, type] : properties)
        {
            contentbuilder::ShaderPropertyDescription property;
            property.name = propertyName;
            property.description = propertyName;
            property.type = type;
            if (type == 4)
                property.defaultTexture = "white";
            description.properties.push_back(property);
        }
        description.platforms = {9, 5};
        contentbuilder::ShaderSubShaderDescription subShader;
        subShader.passes = std::move(passes);
        description.subShaders.push_back(subShader);
        return description;
    }

    // The properties the lights and reflections set on their materials.
    inline const std::vector<std::pair<const char*, int>> kDeferredShadingProperties = {
        {"_LightPos", 1}, {"_LightDir", 1}, {"_LightColor", 0}, {"_LightAsQuad", 2}, {"_SrcBlend", 2}, {"_DstBlend", 2},
        {"_LightTexture0", 4}, {"_LightTextureB0", 4}, {"_ShadowMapTexture", 4}};
    inline const std::vector<std::pair<const char*, int>> kReflectionsProperties = {
        {"_LightAsQuad", 2}, {"_SrcBlend", 2}, {"_DstBlend", 2}, {"_CameraReflectionsTexture", 4}};

    // The graphics settings, quality and build settings, the shaders, the stencil-write shader found
    // by name, and a camera at the origin looking along +z.
    class DeferredLightsWorld
    {
    public:
        // recording: the device is a recording device, for which the programs are read as for an
        // ES 3 renderer and kept nowhere.
        void Start(bool recording)
        {
            RegisterBuiltinShaderKeywords();
            RegisterBuiltinShaderTags();
            // Filled and put back only when recording; otherwise the device's own caps stay as
            // they are.
            GraphicsCaps savedCaps;
            if (recording)
            {
                // The copy is taken after the device notification and before the edits below, so
                // restoring it later drops just those edits.
                NotifyGfxDeviceCreated(nullptr, kGfxRendererOpenGLES3x, 0);
                savedCaps = GetGraphicsCaps();
                GetGraphicsCaps().supportedGLSLProgramTypeCount = 1;
                GetGraphicsCaps().supportedGLSLProgramTypes[0] = int(contentbuilder::kShaderBlobProgramType);
                GetGraphicsCaps().features.maxTextureUnits = 8;
            }
            InstallShaderAssetLayer();
            InstallMaterialsLayer();
            if (recording)
            {
                GfxDeviceServices gfxServices = GetGfxDeviceServices();
                gfxServices.destroySubProgram = nullptr;
                InstallGfxDeviceServices(gfxServices);
            }
            CreateGlobalPassContext();
            RenderTexture::InitializeSurfaceMap();
            CreateRenderBufferManager();
            CameraServices services = GetCameraServices();
            // The reported screen has the size of the test targets, so sizes derived from it match
            // the buffers the tests read back.
            services.getScreenSize = [](int, int& width, int& height) {
                width = kTargetWidth;
                height = kTargetHeight;
            };
            InstallCameraServices(services);

            render_loops_tests::CreateTestSettings(build, quality, graphics);
            mapper = CreateObjectOfType<ScriptMapper>();
            SetManagerInSlot(kScriptMapperSlot, mapper);

            // Both passes output _LightColor, so the pixel gets the light's colour whichever of
            // them is drawn.
            deferred = BuildShader(Description("Test/DeferredShading", {ColorPass("_LightColor"), ColorPass("_LightColor")}, kDeferredShadingProperties), true);
            // The first pass writes the probe's decode vector as a colour, which shows which probe
            // reached a pixel: an hdrDecode of (1, 0, 0, 1) reads back as full red. The second
            // pass composes the result into the light buffer.
            reflections = BuildShader(Description("Test/DeferredReflections", {ColorPass("velto_SpecCube0_HDR"), ComposePass()}, kReflectionsProperties), true);
            contentbuilder::ShaderPassDescription stencilPass = ColorPass("_LightColor");
            // With no colour channel enabled, this shader can change the stencil but leaves the
            // light buffer's pixels alone.
            stencilPass.colorMask = 0.0f;
            stencilWrite = BuildShader(Description("Hidden/Internal-StencilWrite", {stencilPass}), false);
            mapper->AddShader(stencilWrite, "Hidden/Internal-StencilWrite");
            graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).shader.instanceID = deferred->GetInstanceID();
            graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections).shader.instanceID = reflections->GetInstanceID();
            if (recording)
                GetGraphicsCaps() = savedCaps;

            camera = render_loops_tests::CreateTestCamera(cameraObject);
            cameraObject->SetActive(true);
            context = VELTO_NEW(RenderLoopContext, kMemTempJobAlloc, *camera);
        }

        void Stop()
        {
            // The context was built on the camera and goes first, while the managers and settings
            // are still there.
            context->Release();
            for (SharedLightData* light : lights)
                light->Release();
            Material::ForgetDefaults();
            GetRenderBufferManager()->Cleanup();
            DestroyRenderBufferManager();
            RenderTexture::CleanupSurfaceMap();
            // The slot is emptied before the mapper is deleted below, so it never points at a dead
            // object.
            SetManagerInSlot(kScriptMapperSlot, nullptr);
            render_loops_tests::DestroyTestSettings(build, quality, graphics);
            for (Object* object : std::vector<Object*>{mapper, deferred, reflections, stencilWrite})
                DeleteEngineObject(object);
            ResetCameraServices();
            DestroyGlobalPassContext();
        }

        // A light record of the type with the colour and the culling mask.
        CulledLight MakeLight(int type, const ColorRGBAf& color, uint32_t cullingMask)
        {
            SharedLightData* data = VELTO_NEW(SharedLightData, kMemDefault, kMemDefault);
            data->m_Type = type;
            data->m_FinalColor = color;
            // The colour the shaders get (already in the active colour space).
            data->m_LightVectors.v[8] = color.r;
            data->m_LightVectors.v[9] = color.g;
            data->m_LightVectors.v[10] = color.b;
            data->m_LightVectors.v[11] = color.a;
            data->m_Range = 5.0f;
            // Identity matrices put the light at the origin, where the camera is too.
            data->m_LocalToWorld.SetIdentity();
            data->m_WorldToLocal.SetIdentity();
            // Shadows start off. A test turns them on through lights.back(), which is the data of
            // the latest MakeLight call.
            data->m_Shadows.m_Type = 0;
            lights.push_back(data);
            // The record only points at the shared data, whose reference stays with the lights
            // list until Stop, so it must not be used after that.
            CulledLight light;
            light.lightData = data;
            light.type = type;
            light.cullingMask = cullingMask;
            light.range = 5.0f;
            return light;
        }

        BuildSettings* build = nullptr;
        QualitySettings* quality = nullptr;
        GraphicsSettings* graphics = nullptr;
        ScriptMapper* mapper = nullptr;
        Shader* deferred = nullptr;
        Shader* reflections = nullptr;
        Shader* stencilWrite = nullptr;
        GameObject* cameraObject = nullptr;
        Camera* camera = nullptr;
        RenderLoopContext* context = nullptr;
        std::vector<SharedLightData*> lights;
    };
}
