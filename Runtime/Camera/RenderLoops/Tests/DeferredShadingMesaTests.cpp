// The deferred shading loop on a real headless ES context: a camera with its own small target, quads
// drawn from gl_VertexID and placed by their world matrices, shaders built here (a G-buffer pass, the
// lighting and final passes of the deferred shading shader, a forward base pass to compare with), and
// a directional light handed to both loops. Also the loop's sort and classification on the same
// records without drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/LightTypes.h"
#include "Runtime/Camera/RenderLoops/DeferredDepth.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopServices.h"
#include "Runtime/Camera/RenderLoops/RenderLoopsLayer.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Installs the transform dispatches and the class providers that cameras and the script mapper
    // need, through the BeforeEngineClasses hook. The graphics context is not started here: each
    // test's SetUp does that.
    class DeferredMesaEnvironment : public ObjectModelTestEnvironment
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

    // Width and height of the camera targets in pixels. Pixel uses the same number for its buffer
    // and row size, so it can only read targets of this size.
    enum { kDeferredMesaSize = 8 };

    // The shared vertex stage: a unit quad from gl_VertexID placed by the object matrix, facing -z.
    const char kDeferredMesaVertex[] = "#ifdef VERTEX\n"
                                       "void main()\n"
                                       "{\n"
                                       "    const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0), "
                                       "vec2(0.0, 1.0));\n"
                                       "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(corners[gl_VertexID], 0.0, 1.0));\n"
                                       "}\n"
                                       "#endif\n";
    // Has to come first in a program's text, because GLSL wants the version line before anything
    // else. The stage blocks are added behind it.
    const char kDeferredMesaUniforms[] = "#version 300 es\n"
                                         "uniform highp mat4 velto_ObjectToWorld;\n"
                                         "uniform highp mat4 velto_MatrixVP;\n";

    // The quad's surface: orange albedo, normal towards the camera.
    const char kDeferredMesaSurface[] = "const lowp vec3 kAlbedo = vec3(1.0, 0.5, 0.0);\n"
                                        "const highp vec3 kNormal = vec3(0.0, 0.0, -1.0);\n";

    // The reference the deferred result is measured against: albedo times light colour times N.L.
    // Here _WorldSpaceLightPos0 points towards the light. With N.L = 0.894 the orange (255, 127.5,
    // 0) becomes about (228, 114, 0).
    std::string ForwardBaseProgram()
    {
        return std::string(kDeferredMesaUniforms) + "uniform highp vec4 _WorldSpaceLightPos0;\nuniform highp vec4 _LightColor0;\n" + kDeferredMesaVertex +
               "#ifdef FRAGMENT\n" + kDeferredMesaSurface +
               "layout(location = 0) out highp vec4 c;\n"
               "void main() { c = vec4(kAlbedo * _LightColor0.rgb * max(0.0, dot(kNormal, _WorldSpaceLightPos0.xyz)), 1.0); }\n"
               "#endif\n";
    }

    // The G-buffer: albedo, specular, packed normal and the emission / ambient target (black, or
    // `emission` to see where target 3 went).
    std::string GBufferProgram(const char* emission)
    {
        // The normal is packed as n * 0.5 + 0.5, so (0, 0, -1) is stored as (0.5, 0.5, 0);
        // LightProgram undoes this with * 2 - 1, and the two must be changed together. The
        // emission text is pasted into a vec4, so it has to be four numbers separated by commas.
        return std::string(kDeferredMesaUniforms) + kDeferredMesaVertex + "#ifdef FRAGMENT\n" + kDeferredMesaSurface +
               "layout(location = 0) out lowp vec4 g0;\n"
               "layout(location = 1) out lowp vec4 g1;\n"
               "layout(location = 2) out highp vec4 g2;\n"
               "layout(location = 3) out highp vec4 g3;\n"
               "void main()\n"
               "{\n"
               "    g0 = vec4(kAlbedo, 1.0);\n"
               "    g1 = vec4(0.0);\n"
               "    g2 = vec4(kNormal * 0.5 + 0.5, 1.0);\n"
               "    g3 = vec4(" +
               emission +
               ");\n"
               "}\n"
               "#endif\n";
    }

    // The lighting pass over the full-screen quad the lights draw (positions in 0..1 with the
    // full-screen ortho matrix): albedo x light colour x N.L read from the G-buffer at the pixel.
    std::string LightProgram()
    {
        // _LightDir is the direction the light travels in, so it is negated before the dot
        // product, unlike in the forward program. The G-buffer is fetched at the pixel's own
        // coordinates without filtering, which needs it to line up with the light buffer pixel for
        // pixel. Positions come from the in_POSITION0 attribute, so a pass using this program must
        // also declare that channel.
        return "#version 300 es\n"
               "uniform highp mat4 velto_ObjectToWorld;\n"
               "uniform highp mat4 velto_MatrixVP;\n"
               "uniform highp vec4 _LightDir;\n"
               "uniform highp vec4 _LightColor;\n"
               "uniform lowp sampler2D _CameraGBufferTexture0;\n"
               "uniform highp sampler2D _CameraNormalsTexture;\n"
               "#ifdef VERTEX\n"
               "in highp vec4 in_POSITION0;\n"
               "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n"
               "#endif\n"
               "#ifdef FRAGMENT\n"
               "layout(location = 0) out highp vec4 c;\n"
               "void main()\n"
               "{\n"
               "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
               "    highp vec3 albedo = texelFetch(_CameraGBufferTexture0, p, 0).rgb;\n"
               "    highp vec3 n = texelFetch(_CameraNormalsTexture, p, 0).rgb * 2.0 - 1.0;\n"
               "    c = vec4(albedo * _LightColor.rgb * max(0.0, dot(n, -_LightDir.xyz)), 1.0);\n"
               "}\n"
               "#endif\n";
    }

    // The final pass: the light buffer as it is (the lights add linear light into it).
    std::string FinalProgram()
    {
        // Copies each pixel of _LightBuffer and sets alpha to 1. It takes its position from
        // in_POSITION0 just as the lighting program does.
        return "#version 300 es\n"
               "uniform highp mat4 velto_ObjectToWorld;\n"
               "uniform highp mat4 velto_MatrixVP;\n"
               "uniform highp sampler2D _LightBuffer;\n"
               "#ifdef VERTEX\n"
               "in highp vec4 in_POSITION0;\n"
               "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n"
               "#endif\n"
               "#ifdef FRAGMENT\n"
               "layout(location = 0) out highp vec4 c;\n"
               "void main() { c = vec4(texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb, 1.0); }\n"
               "#endif\n";
    }

    // Each 4 x 4 float matrix takes 64 bytes, which puts the second at 64 and leaves 128 as the
    // first free location for a pass's own parameters.
    const std::vector<contentbuilder::ShaderParameterDescription> kDeferredMesaMatrices = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};

    // Builds a pass with a single variant from the program text. The two matrices are added to
    // every pass. With a null light mode the pass gets neither a name nor a LIGHTMODE tag, which
    // suits passes that are picked by their index in the subshader.
    contentbuilder::ShaderPassDescription DeferredMesaPass(const char* lightMode, const std::string& program,
                                                           std::vector<contentbuilder::ShaderParameterDescription> extra = {},
                                                           std::vector<contentbuilder::ShaderTextureDescription> textures = {})
    {
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = program;
        variant.parameters = kDeferredMesaMatrices;
        int location = 128;
        // Replaces the placeholder locations the callers pass: each vector takes 16 bytes from 128
        // on, so _LightDir lands at 128 and _LightColor at 144. The parameters were taken by
        // value, so the caller's list does not change.
        for (contentbuilder::ShaderParameterDescription& parameter : extra)
        {
            parameter.location = location;
            location += 16;
            variant.parameters.push_back(parameter);
        }
        variant.textures = textures;
        contentbuilder::ShaderPassDescription pass;
        if (lightMode != nullptr)
        {
            pass.name = lightMode;
            pass.tags = {{"LIGHTMODE", lightMode}};
        }
        pass.culling = 0.0f;
        pass.variants.push_back(variant);
        return pass;
    }

    // Makes a shader object by filling in its program blob and its parsed form directly, then
    // running the two load steps. Both have to be filled before AfterReload. The object belongs to
    // the caller, and the fixture passes it to Keep so that it is deleted in TearDown.
    Shader* BuildDeferredMesaShader(const contentbuilder::ShaderAssetDescription& description)
    {
        const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
        Shader* shader = CreateObjectOfType<Shader>();
        shader->SetName(description.name.c_str());
        shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
        contentbuilder::FillSerializedShader(description, *shader->GetParsedForm());
        shader->AfterReload();
        shader->AwakeAfterLoad(kDidLoadFromDisk);
        return shader;
    }

    // The deferred shading shader: pass 0 lights (adding light), pass 1 the final copy.
    contentbuilder::ShaderAssetDescription DeferredShadingDescription()
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = "Test/DeferredShading";
        // The pass reads G-buffer targets through texture slots 0 and 1. Its blend factors below
        // are fixed at 1 and 1, so light adds up in both dynamic ranges; _SrcBlend and _DstBlend
        // are declared as properties but do not steer this pass.
        contentbuilder::ShaderPassDescription light =
            DeferredMesaPass(nullptr, LightProgram(), {{"_LightDir", 0, 4, 0}, {"_LightColor", 0, 4, 0}},
                             {{"_CameraGBufferTexture0", 0, 2}, {"_CameraNormalsTexture", 1, 2}});
        // Binds the position channel for in_POSITION0. The quad passes build their corners from
        // gl_VertexID and have no such line.
        light.variants[0].channels = {{0, 0}};
        light.zWrite = 0.0f;
        light.zTest = 8.0f;
        light.srcBlend = 1.0f;
        light.destBlend = 1.0f;
        contentbuilder::ShaderPassDescription final = DeferredMesaPass(nullptr, FinalProgram(), {}, {{"_LightBuffer", 0, 2}});
        final.variants[0].channels = {{0, 0}};
        final.zWrite = 0.0f;
        final.zTest = 8.0f;
        contentbuilder::ShaderSubShaderDescription subShader;
        // The order matters: the lighting pass has to be index 0 and the final copy index 1, as
        // neither pass has a name or tag to be found by.
        subShader.passes = {light, final};
        description.subShaders.push_back(subShader);
        // What the lights set on the material (colour 0, vector 1, float 2, texture 4).
        const std::pair<const char*, int> properties[] = {{"_LightPos", 1},      {"_LightDir", 1},       {"_LightColor", 0},
                                                          {"_LightAsQuad", 2},   {"_SrcBlend", 2},       {"_DstBlend", 2},
                                                          {"_LightTexture0", 4}, {"_LightTextureB0", 4}, {"_ShadowMapTexture", 4}};
        for (const auto& [name, type] : properties)
        {
            contentbuilder::ShaderPropertyDescription property;
            property.name = name;
            property.description = name;
            property.type = type;
            // Only texture properties get a default, so a light without a cookie or shadow map
            // still has a texture to sample by name.
            if (type == 4)
                property.defaultTexture = "white";
            description.properties.push_back(property);
        }
        return description;
    }

    // The quad's shader: a subshader with "DEFERRED" and "FORWARDBASE" passes, or forward only.
    contentbuilder::ShaderAssetDescription QuadDescription(const char* name, bool deferred, const char* emission = "0.0, 0.0, 0.0, 0.0")
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        contentbuilder::ShaderSubShaderDescription subShader;
        // The deferred pass is left out for a forward-only quad, which is what turns its objects
        // into leftovers. The forward pass is present in both variants, so one material can be
        // drawn through either loop and the pixels compared.
        if (deferred)
            subShader.passes.push_back(DeferredMesaPass("DEFERRED", GBufferProgram(emission)));
        subShader.passes.push_back(DeferredMesaPass("FORWARDBASE", ForwardBaseProgram(), {{"_WorldSpaceLightPos0", 0, 4, 0}, {"_LightColor0", 0, 4, 0}}));
        description.subShaders.push_back(subShader);
        return description;
    }

    // Combines into the depth-normals texture: a constant the test can see.
    contentbuilder::ShaderAssetDescription CombineDescription()
    {
        // The colour is constant, so the test can recognise the result of this pass without
        // knowing the scene: red 0.25 reads back as 0.25 * 255 = 63.75, rounded to 64.
        contentbuilder::ShaderAssetDescription description;
        description.name = "Hidden/Internal-CombineDepthNormals";
        contentbuilder::ShaderPassDescription pass =
            DeferredMesaPass(nullptr, std::string(kDeferredMesaUniforms) +
                                          "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * "
                                          "in_POSITION0); }\n#endif\n#ifdef FRAGMENT\nlayout(location = 0) out lowp vec4 c;\nvoid main() { c = vec4(0.25, "
                                          "0.75, 0.5, 1.0); }\n#endif\n");
        pass.variants[0].channels = {{0, 0}};
        pass.zWrite = 0.0f;
        pass.zTest = 8.0f;
        contentbuilder::ShaderSubShaderDescription subShader;
        subShader.passes = {pass};
        description.subShaders.push_back(subShader);
        return description;
    }

    // The node's draw callback: six vertices, two triangles, with no vertex buffer, since the
    // vertex stage finds its corners from gl_VertexID. The arguments are not used; whatever shader
    // and matrices are set at that moment apply.
    void DrawDeferredMesaQuad(const RenderNode*, int, int, void*) { GetGfxDevice().DrawNullGeometry(kPrimitiveTriangles, 6, 1); }

    // A quad of the camera's view at depth z covering x0..x1, y0..y1 of the 8 x 8 target in pixels.
    RenderNode DeferredMesaNode(SharedMaterialData* material, RenderNodeMaterial* slot, float z, int layer)
    {
        RenderNode node;
        // Every field that is not assigned below is therefore zero. Fields where zero would mean
        // something, such as the lightmap indices and the proxy volume index, are set to their
        // "none" values explicitly.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        // At z the 60 degree field of view spans 2 z tan(30) around the axis: the quad covers it.
        const float half = z * 0.6f;
        node.worldMatrix.SetIdentity();
        // Entries 0 and 5 scale the unit quad, and entries 12 to 14 move it. At z = 4 the scale is
        // 4.8 and the offset -2.4, so corners 0 and 1 land on -2.4 and 2.4, centred on the view
        // axis.
        node.worldMatrix.m_Data[0] = 2.0f * half;
        node.worldMatrix.m_Data[5] = 2.0f * half;
        node.worldMatrix.m_Data[12] = -half;
        node.worldMatrix.m_Data[13] = -half;
        node.worldMatrix.m_Data[14] = z;
        node.worldBounds = AABB(Vector3f(0, 0, z), Vector3f(half, half, 0.01f));
        node.localBounds = node.worldBounds;
        node.lightmapIndex = kLightmapIndexNone;
        node.realtimeLightmapIndex = kLightmapIndexNone;
        node.lightProbeSample = LightProbeSample();
        node.lightProbeProxyVolumeIndex = -1;
        node.layer = layer;
        node.materialCount = 1;
        slot->sharedData = material;
        slot->customRenderQueue = -1;
        // The node keeps a pointer to the caller's slot, so the slot must stay where it is for as
        // long as the node is used.
        node.materials = slot;
        node.drawCallback = &DrawDeferredMesaQuad;
        return node;
    }

    // Builds a full scene on a real context in SetUp and leaves each test to choose quads, target
    // and light. The fields after Pixel are switches that a test sets before it calls Render:
    // whether there is a light, its mask and bake settings, the lightmap index of each quad, and a
    // callback that takes the place of drawing.
    class DeferredShadingMesaTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            device = StartMesaDevice();
            // Skipping returns from SetUp while device is still null and nothing else has been
            // made. TearDown runs all the same and relies on that null to do nothing.
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            render_loops_tests::StartMesaRenderWorld(kDeferredMesaSize, kDeferredMesaSize);
            CreateRenderManager();

            render_loops_tests::CreateTestSettings(build, quality, graphics);
            mapper = CreateObjectOfType<ScriptMapper>();
            SetManagerInSlot(kScriptMapperSlot, mapper);
            deferredShader = Keep(BuildDeferredMesaShader(DeferredShadingDescription()));
            ASSERT_NE(nullptr, deferredShader->GetRuntimeShader()) << MesaLog();
            // The loop finds its shader through this setting. Tests write 0 here to act out a
            // project without a deferred shading shader.
            graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).shader.instanceID = deferredShader->GetInstanceID();
            // No reflections pass in these scenes.
            graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections).mode = 0;

            camera = render_loops_tests::CreateTestCamera(cameraObject);
            cameraObject->SetActive(true);
            camera->SetClearFlags(2);
            // Blue appears in none of the quads' colours, so a blue pixel means that the camera's
            // clear is still visible there.
            camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
            camera->SetRenderingPath(3);
            // After the camera: the tests make the render loops they draw with themselves.
            InstallRenderLoopsLayer();

            // The fixture keeps one reference to this light for the whole test. Render adds one
            // for each list it builds and drops it when that list is cleared.
            light = VELTO_NEW(SharedLightData, kMemDefault, kMemDefault);
            light->Reset();
            light->m_Type = kLightDirectional;
            light->m_Color = ColorRGBAf(1, 1, 1, 1);
            light->m_Intensity = 1.0f;
            light->m_CullingMask = 0xFFFFFFFFu;
            // Pointing along +z and a little to +x: N.L of the quads is cos(26.6 degrees).
            const float angle = std::atan2(0.5f, 1.0f);
            Matrix4x4f rotation;
            rotation.SetIdentity();
            rotation.m_Data[0] = std::cos(angle);
            rotation.m_Data[2] = -std::sin(angle);
            rotation.m_Data[8] = std::sin(angle);
            rotation.m_Data[10] = std::cos(angle);
            light->m_LocalToWorld = rotation;
            light->m_WorldToLocal = rotation;
            // The inverse of a pure rotation is its transpose. Entries 2 and 8 are the only ones
            // off the diagonal that are not zero, so swapping them is enough. A translation or
            // scale in the light's matrix would need a real inverse.
            std::swap(light->m_WorldToLocal.m_Data[2], light->m_WorldToLocal.m_Data[8]);
            // Has to follow the changes above, because the derived values come from the fields as
            // they are at this point.
            light->UpdateDerivedValues();
        }

        // Materials that the loops keep between renders are released first, then the textures and
        // managers, and the pass context last. The early return covers a skipped test, where
        // nothing below was ever made.
        void TearDown() override
        {
            if (device == nullptr)
                return;
            ReleaseDeferredShadingLoopMaterials();
            ReleaseDepthNormalsCombineMaterial();
            light->Release();
            for (RenderTexture* texture : textures)
                DeleteEngineObject(texture);
            GetRenderBufferManager()->Cleanup();
            DestroyRenderBufferManager();
            DestroyRenderManager();
            RenderTexture::CleanupSurfaceMap();
            SetManagerInSlot(kScriptMapperSlot, nullptr);
            DeleteEngineObject(mapper);
            render_loops_tests::DestroyTestSettings(build, quality, graphics);
            for (Shader* shader : shaders)
                DeleteEngineObject(shader);
            for (SharedMaterialData* material : materials)
                material->Release();
            ResetRenderLoopServices();
            ResetCameraServices();
            DestroyGlobalPassContext();
        }

        // Hands the shader back unchanged so that it can wrap a build call, and notes it for
        // deletion in TearDown.
        Shader* Keep(Shader* shader)
        {
            shaders.push_back(shader);
            return shader;
        }

        // The fixture holds the reference that creation gives until TearDown. The material stores
        // the shader as a plain pointer, so the shader should be one passed to Keep.
        SharedMaterialData* MaterialOf(Shader* shader)
        {
            SharedMaterialData* material = CreateSharedMaterialData();
            material->shader = shader;
            materials.push_back(material);
            return material;
        }

        // The camera's own 8 x 8 target with depth and stencil, LDR or half-float HDR.
        RenderTexture* MakeCameraTarget(bool hdr)
        {
            RenderTexture* target = CreateObjectOfType<RenderTexture>();
            target->SetWidth(kDeferredMesaSize);
            target->SetHeight(kDeferredMesaSize);
            // Format 2 is the half-float target and format 0 the low dynamic range one.
            target->SetColorFormat(hdr ? 2 : 0);
            target->SetDepthFormat(2);
            EXPECT_TRUE(target->Create()) << MesaPosted();
            textures.push_back(target);
            // A second call points the camera at the new target. The earlier one stays alive until
            // TearDown and can still be read.
            camera->SetTargetTexture(target->GetInstanceID());
            return target;
        }

        // One render of the scene's quads through the loop of the path (1 forward, 3 deferred): the
        // stack, the camera set-up, the records and, for path 3, the leftovers drawn forward after.
        void Render(int path, const std::vector<SharedMaterialData*>& quadMaterials, DeferredLoopOutputs* outputs = nullptr,
                    std::vector<RenderObjectData>* leftoversOut = nullptr, std::vector<int> layers = {})
        {
            // Keeps the camera on the stack for the whole function, which covers both the set-up
            // and the drawing.
            SingleCameraStackScope stack(*camera);
            ShaderPassContext& passContext = GetRenderLoopPassContext();
            camera->SetupRenderDefault(passContext, 4);
            SharedSceneRenderData* shared = VELTO_NEW(SharedSceneRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
            // Given its full size at once, because the nodes point into this vector and growing it
            // would move the slots.
            std::vector<RenderNodeMaterial> slots(quadMaterials.size());
            for (size_t i = 0; i < quadMaterials.size(); ++i)
            {
                // The queue drops one reference of every node's materials, as a renderer's nodes hold.
                quadMaterials[i]->AddRef();
                // The first quad is placed at depth 4 and each further one a unit behind it, so
                // the order of quadMaterials runs from near to far. Quads without an entry in
                // layers are on layer 0.
                shared->queue.GetNodeArray().push_back(
                    DeferredMesaNode(quadMaterials[i], &slots[i], 4.0f + float(i), i < layers.size() ? layers[i] : 0));
                if (i < lightmapIndices.size())
                    shared->queue.GetNodeArray().back().lightmapIndex = lightmapIndices[i];
            }
            auto lights = std::make_shared<ActiveLightList>();
            if (withLight)
            {
                // The light is described twice: a full CulledLight in the shared list and a short
                // record with run counts beside it. Type, mask, order and the main-light flag have
                // to agree in both, since the run counts are what gives the entries of the list
                // their meaning.
                CulledLight culled;
                light->AddRef();
                culled.lightData = light;
                culled.type = kLightDirectional;
                culled.cullingMask = lightCullingMask;
                culled.lightmapBakeType = lightBakeType;
                culled.mixedLightingMode = lightMixedMode;
                culled.onScreen = true;
                culled.crossesNearPlane = true;
                culled.crossesFarPlane = true;
                lights->lights.push_back(culled);
                lights->hasMainLight = true;
                lights->directionalCount = 1;
                ActiveLightRecord record;
                record.type = kLightDirectional;
                record.cullingMask = lightCullingMask;
                shared->lights.lights.push_back(record);
                shared->lights.runCounts[kRunDirectional] = 1;
                shared->lights.hasMainLight = true;
            }
            shared->lights.culledLights = lights;

            CullResults results;
            results.renderingPath = path;
            results.visibleLights = shared->lights;
            results.sharedData = shared;
            RenderLoop* loop = CreateRenderLoop(*camera);
            RenderLoopContext* context = CreateRenderLoopContext(*camera, shared, *loop);
            // Drops this function's own reference; from here on the render uses the data through
            // the context.
            shared->Release();
            // The camera has to be prepared and the object lists built before either loop or the
            // inspect callback runs, because both read context->opaque.
            PrepareRenderLoopCamera(*context, true, false);
            BuildRenderObjectLists(*context, results);

            // A test that sets inspect gets the prepared lists with nothing drawn. The clean-up
            // below still runs, so the callback must not keep anything it was given.
            if (inspect)
                inspect(*context, results);
            else if (path == kRenderingPathDeferred)
            {
                dynamic_array<RenderObjectData> leftovers(kMemTempAlloc);
                DeferredLoopOutputs local;
                DoDeferredRenderLoop(*context, context->opaque, leftovers, results, outputs != nullptr ? *outputs : local);
                // Copied out before the leftovers are drawn, so the test sees the list just as the
                // deferred loop made it.
                if (leftoversOut != nullptr)
                    leftoversOut->assign(leftovers.begin(), leftovers.end());
                RenderDeferredLeftovers(path, *context, results, leftovers);
            }
            else
                DoForwardShaderRenderLoop(*context, context->opaque, results, path, true, false, true, 0);
            // The results were handed the pointer without a reference of their own, so it is taken
            // away before the context and the loop are released.
            results.sharedData = nullptr;
            ReleaseRenderLoopContext(*loop);
            DeleteRenderLoop(loop);
            // The list's records hold counts on the light.
            lights->Clear();
        }

        // The target's pixel as bytes (float targets clamped and scaled).
        std::vector<float> Pixel(RenderTexture* target, int x, int y)
        {
            // Makes the target active first, because the read-back takes its pixels from the
            // active target.
            EXPECT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
            // Starts at -1, a value that the clamp below turns into 0, so a read-back that wrote
            // nothing gives black and not stray memory.
            std::vector<float> pixels(size_t(kDeferredMesaSize * kDeferredMesaSize * 4), -1.0f);
            // Four floats per pixel make 16 bytes, so a row of 8 pixels is 128 bytes.
            ImageReference image(kDeferredMesaSize, kDeferredMesaSize, kDeferredMesaSize * 16, kTexFormatRGBAFloat, pixels.data());
            EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kDeferredMesaSize, kDeferredMesaSize, 0, 0)) << MesaPosted();
            std::vector<float> out;
            // Pixel (4, 4) starts at float (4 * 8 + 4) * 4 = 144. Values above 1 in a float target
            // come out as 255, so this cannot show how far a high dynamic range pixel goes beyond
            // white.
            for (int c = 0; c < 4; ++c)
                out.push_back(std::round(std::min(1.0f, std::max(0.0f, pixels[size_t((y * kDeferredMesaSize + x) * 4 + c)])) * 255.0f));
            return out;
        }

        // Null after SetUp means that the test was skipped.
        GfxDevice* device = nullptr;
        BuildSettings* build = nullptr;
        QualitySettings* quality = nullptr;
        GraphicsSettings* graphics = nullptr;
        ScriptMapper* mapper = nullptr;
        Shader* deferredShader = nullptr;
        GameObject* cameraObject = nullptr;
        Camera* camera = nullptr;
        SharedLightData* light = nullptr;
        bool withLight = true;
        // Per quad: the static lightmap index (none when missing).
        std::vector<uint16_t> lightmapIndices;
        // Called with the prepared render instead of a loop when set.
        std::function<void(RenderLoopContext&, CullResults&)> inspect;
        // The defaults describe a realtime light that reaches every layer. The mixed mode only has
        // a say once the bake type is changed to mixed.
        uint32_t lightCullingMask = 0xFFFFFFFFu;
        int32_t lightBakeType = kLightBakeRealtime;
        int32_t lightMixedMode = 2;
        std::vector<Shader*> shaders;
        std::vector<SharedMaterialData*> materials;
        std::vector<RenderTexture*> textures;
    };

    // Compares red, green and blue within 3 of 255, which allows for rounding in the G-buffer's
    // packed normal and in the light buffer. Alpha is left out, because the two loops need not
    // agree on it.
    void ExpectPixelNear(const std::vector<float>& expected, const std::vector<float>& actual, const char* what)
    {
        ASSERT_EQ(4u, actual.size());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[size_t(c)], actual[size_t(c)], 3.0f) << what << " channel " << c;
    }
}

VELTO_TEST_ENVIRONMENT(DeferredMesaEnvironment);

// Checks what the other tests take for granted: that the context can run the deferred loop at all,
// with room for a fifth G-buffer target, and that the camera does not fall back from path 3 to
// another one.
TEST_F(DeferredShadingMesaTest, TheContextReportsBothDeferredLoopsWithEightTargets)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_NE(0u, caps.shaderCaps & kShaderCapsDeferred);
    EXPECT_GE(caps.supportedRenderTargetCount, 8);
    EXPECT_TRUE(caps.hasPrePassRenderLoop);
    EXPECT_TRUE(caps.hasDeferredRenderLoop);
    EXPECT_EQ(3, camera->CalculateRenderingPath());
}

TEST_F(DeferredShadingMesaTest, TheLitQuadReadsTheForwardPixelInLowAndHighDynamicRange)
{
    SharedMaterialData* quad = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/Quad", true))));
    ASSERT_NE(nullptr, quad->shader->GetRuntimeShader()) << MesaLog();
    for (bool hdr : {false, true})
    {
        RenderTexture* target = MakeCameraTarget(hdr);
        // The forward image is checked against worked-out numbers first: 255 * 0.894 = 228 and
        // 127.5 * 0.894 = 114. The deferred image is then held against the measured pixel, so two
        // loops that are wrong in the same way would still be noticed.
        Render(kRenderingPathForward, {quad});
        const std::vector<float> forward = Pixel(target, 4, 4);
        // cos(26.6 degrees) of (255, 128, 0).
        EXPECT_NEAR(228.0f, forward[0], 3.0f) << "hdr " << hdr << MesaPosted();
        EXPECT_NEAR(114.0f, forward[1], 3.0f) << "hdr " << hdr;

        DeferredLoopOutputs outputs;
        std::vector<RenderObjectData> leftovers;
        Render(kRenderingPathDeferred, {quad}, &outputs, &leftovers);
        // The quad has a deferred pass, so none of it may be left for the forward loop; otherwise
        // the pixel could match without the deferred path having drawn it.
        EXPECT_TRUE(leftovers.empty());
        ExpectPixelNear(forward, Pixel(target, 4, 4), hdr ? "hdr" : "ldr");

        EXPECT_NE(nullptr, outputs.gbuffer0);
        EXPECT_TRUE(outputs.depthTextureMade);
    }
}

// The pixel has the same lit orange as in the forward test, which shows that leftovers are drawn
// with the light and after the final pass, since that pass would otherwise cover them.
TEST_F(DeferredShadingMesaTest, AnObjectWithoutADeferredSubshaderIsDrawnForwardAfterwards)
{
    SharedMaterialData* forwardOnly = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/ForwardOnly", false))));
    RenderTexture* target = MakeCameraTarget(false);
    std::vector<RenderObjectData> leftovers;
    Render(kRenderingPathDeferred, {forwardOnly}, nullptr, &leftovers);
    ASSERT_EQ(1u, leftovers.size());
    EXPECT_EQ(forwardOnly->shader, leftovers[0].shader);
    // Drawn by the forward loop over what the deferred final pass left.
    const std::vector<float> pixel = Pixel(target, 4, 4);
    EXPECT_NEAR(228.0f, pixel[0], 3.0f) << MesaPosted();
    EXPECT_NEAR(114.0f, pixel[1], 3.0f);
}

TEST_F(DeferredShadingMesaTest, LeftoversBehindADeferredObjectStayHiddenByTheGBuffersDepth)
{
    // Without a light the deferred quad in front shows its emission (green) and the forward-only quad
    // behind draws black where the depth lets it.
    withLight = false;
    SharedMaterialData* emissive = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/Emissive", true, "0.0, 1.0, 0.0, 1.0"))));
    SharedMaterialData* forwardOnly = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/ForwardOnly", false))));
    RenderTexture* target = MakeCameraTarget(false);
    std::vector<RenderObjectData> leftovers;
    // The list order puts the green quad at depth 4 and the forward-only one at depth 5. The
    // second is still reported as a leftover, so it was handed to the forward loop, and the green
    // pixel shows that the depth test rejected it there.
    Render(kRenderingPathDeferred, {emissive, forwardOnly}, nullptr, &leftovers);
    ASSERT_EQ(1u, leftovers.size());
    EXPECT_EQ((std::vector<float>{0, 255, 0, 255}), Pixel(target, 4, 4)) << MesaPosted();
}

TEST_F(DeferredShadingMesaTest, HighDynamicRangeDrawsNoFinalPassAndTargetThreeIsTheCameraTarget)
{
    // The G-buffer writes (0, 1, 0) into target 3; without a light nothing else adds to it.
    withLight = false;
    SharedMaterialData* quad = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/Emissive", true, "0.0, 1.0, 0.0, 1.0"))));
    RenderTexture* hdrTarget = MakeCameraTarget(true);
    Render(kRenderingPathDeferred, {quad});
    const std::vector<float> hdrPixel = Pixel(hdrTarget, 4, 4);
    EXPECT_EQ((std::vector<float>{0, 255, 0, 255}), std::vector<float>(hdrPixel.begin(), hdrPixel.begin() + 4)) << MesaPosted();
    // Where nothing is drawn the camera's own clear stays: the G-buffer does not clear its target.
    Render(kRenderingPathDeferred, {});
    // The pixel also has to lose the green of the render before, so the blue shows that the
    // camera's clear ran again for this empty scene.
    EXPECT_EQ((std::vector<float>{0, 0, 255, 255}), Pixel(hdrTarget, 4, 4)) << MesaPosted();

    // In low dynamic range the final pass copies the light buffer (target 3) into the camera target.
    RenderTexture* ldrTarget = MakeCameraTarget(false);
    DeferredLoopOutputs outputs;
    Render(kRenderingPathDeferred, {quad}, &outputs);
    // The same green has to arrive by the other route, through a separate light buffer and the
    // final copy.
    EXPECT_NEAR(255.0f, Pixel(ldrTarget, 4, 4)[1], 3.0f) << MesaPosted();
}

TEST_F(DeferredShadingMesaTest, TheGBufferAndTheResolvedDepthAreBoundForThePassesThatFollow)
{
    SharedMaterialData* quad = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/Quad", true))));
    MakeCameraTarget(false);
    DeferredLoopOutputs outputs;
    Render(kRenderingPathDeferred, {quad}, &outputs);
    ASSERT_NE(nullptr, outputs.gbuffer0);
    EXPECT_STREQ("Deferred GBuffer", outputs.gbuffer0->GetName());
    // The bindings are looked up after Render has returned, as later passes depend on them staying
    // in the global pass context beyond the loop's own life.
    const ShaderPropertySheet& globals = GetRenderLoopPassContext().properties;
    for (const char* name : {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2", "_CameraGBufferTexture3",
                             "_CameraDepthTexture", "_LastCameraDepthTexture", "_CameraNormalsTexture"})
        EXPECT_TRUE(globals.HasProperty(ShaderPropertyNameToID(name))) << name;
    // No shadowmask light: no fifth target.
    EXPECT_FALSE(globals.HasProperty(ShaderPropertyNameToID("_CameraGBufferTexture4")));
}

TEST_F(DeferredShadingMesaTest, DeferredDepthIsResolvedOnlyOnRenderersElevenAndSeventeen)
{
    MakeCameraTarget(false);
    // This test calls the resolve step directly and not through Render, so it has to put the
    // camera on the stack itself before asking for its current target.
    SingleCameraStackScope stack(*camera);
    RenderTexture* target = dynamic_cast<RenderTexture*>(FindRegisteredObject(camera->GetCurrentTargetTexture()));
    ASSERT_NE(nullptr, target);
    (void)RenderTexture::SetActive(target, 0, -1, 0, 0);

    RenderTexture* resolved = nullptr;
    TextureID id;
    bool made = false;
    // On success all three outputs are filled: the texture, its ID and the flag that it was made.
    ResolveDeferredDepth(*device, target->GetDepthSurface(), 2, resolved, id, made);
    ASSERT_NE(nullptr, resolved) << MesaPosted();
    EXPECT_TRUE(made);
    EXPECT_STREQ("Deferred Depth", resolved->GetName());
    EXPECT_EQ(resolved->GetTextureID(), id);
    EXPECT_EQ(1, resolved->GetColorFormat());

    // A recording device of another renderer makes none.
    class OtherRendererDevice : public TestGfxDevice
    {
    public:
        // Passing the renderer to the base class is the only difference from the plain test
        // device, so the missing texture below comes down to the renderer alone.
        OtherRendererDevice() : TestGfxDevice(kGfxRendererMetal) {}
    } metal;
    RenderTexture* none = nullptr;
    bool other = false;
    ResolveDeferredDepth(metal, target->GetDepthSurface(), 2, none, id, other);
    EXPECT_EQ(nullptr, none);
    EXPECT_FALSE(other);
}

TEST_F(DeferredShadingMesaTest, TheDepthNormalsTextureNeedsTheCombineShader)
{
    SharedMaterialData* quad = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/Quad", true))));
    MakeCameraTarget(false);
    // Mode 2 asks the camera for a depth-normals texture; without this line the loop would have no
    // reason to look for the combine shader.
    camera->SetDepthTextureMode(2);
    DeferredLoopOutputs outputs;
    Render(kRenderingPathDeferred, {quad}, &outputs);
    EXPECT_EQ(nullptr, outputs.depthNormals) << "no \"Hidden/Internal-CombineDepthNormals\"";

    Shader* combine = Keep(BuildDeferredMesaShader(CombineDescription()));
    // The shader is found by name through the mapper. Adding it between two renders also shows
    // that the failed search of the first one is not remembered.
    mapper->AddShader(combine, "Hidden/Internal-CombineDepthNormals");
    Render(kRenderingPathDeferred, {quad}, &outputs);
    ASSERT_NE(nullptr, outputs.depthNormals) << MesaPosted();
    EXPECT_STREQ("Camera DepthNormals", outputs.depthNormals->GetName());
    EXPECT_TRUE(GetRenderLoopPassContext().properties.HasProperty(ShaderPropertyNameToID("_CameraDepthNormalsTexture")));
    // The combine pass drew into it.
    EXPECT_NEAR(64.0f, Pixel(outputs.depthNormals, 4, 4)[0], 1.0f) << MesaPosted();
}

TEST_F(DeferredShadingMesaTest, WithoutTheDeferredShadingShaderTheLoopDrawsAndLeavesNothing)
{
    SharedMaterialData* quad = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/Quad", true))));
    // Removes the shader after SetUp has registered it, so only the setting is missing and the
    // rest of the scene is as in the other tests.
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).shader.instanceID = 0;
    RenderTexture* target = MakeCameraTarget(false);
    // What the target held before stays.
    (void)RenderTexture::SetActive(target, 0, -1, 0, 0);
    // Red differs both from the camera's blue background and from the quad's orange. If it is
    // still there at the end, the loop neither cleared nor drew.
    const float red[4] = {1, 0, 0, 1};
    device->Clear(7, red, 1.0f, 0);
    DeferredLoopOutputs outputs;
    std::vector<RenderObjectData> leftovers;
    Render(kRenderingPathDeferred, {quad}, &outputs, &leftovers);
    // The quad is not passed on to the forward loop either: an empty list here means the loop
    // stopped before it sorted out any objects.
    EXPECT_TRUE(leftovers.empty());
    EXPECT_EQ(nullptr, outputs.gbuffer0);
    EXPECT_EQ((std::vector<float>{255, 0, 0, 255}), Pixel(target, 4, 4));
}

TEST_F(DeferredShadingMesaTest, WithMoreThanFourLightExcludedLayersOnlyTheFirstFourGetStencilBits)
{
    SharedMaterialData* quad = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/Quad", true))));
    MakeCameraTarget(false);
    // The light leaves out layers 1 to 6; the quads are on layers 0 to 6.
    lightCullingMask = ~0x7Eu;
    inspect = [&](RenderLoopContext& context, CullResults& results) {
        // Sets up the loop's data by hand, without drawing: the records are copied, the draw order
        // starts as 0, 1, 2 and so on, and the excluded layers come from the visible lights. All
        // of this has to be there before sorting and classifying.
        DeferredRenderLoop* loop = new DeferredRenderLoop(context);
        loop->records.assign(context.opaque.begin(), context.opaque.end());
        for (size_t i = 0; i < loop->records.size(); ++i)
            loop->drawOrder.push_back(int32_t(i));
        loop->lightExcludedLayers = GetDeferredLightExcludedLayers(results.visibleLights);
        EXPECT_EQ(0x7Eu, loop->lightExcludedLayers);
        SortDeferredDrawOrder(*loop);
        ClassifyDeferredRecords(*loop);
        const DeferredLayerStencilTable& table = loop->layers;
        EXPECT_EQ(4, table.count);
        // Layers 1 to 4 take bit numbers 3 down to 0, which are the values 8, 4, 2 and 1. Layers 5
        // and 6 are excluded by the light too but find no bit left and stay at -1, just like
        // layers that no light excludes.
        const int expected[8] = {-1, 3, 2, 1, 0, -1, -1, -1};
        for (int layer = 0; layer < 8; ++layer)
            EXPECT_EQ(expected[layer], table.bits[layer]) << "layer " << layer;
        // A realtime-lit quad's G-buffer stencil: 128, 64 and its layer's bit, none past the fourth.
        const RenderNode& second = context.queue->GetNode(2);
        EXPECT_EQ(128 | 64 | (1 << 2), GetDeferredStencilValue(second, kLightingClassAmbient, table));
        const RenderNode& sixth = context.queue->GetNode(6);
        EXPECT_EQ(128 | 64, GetDeferredStencilValue(sixth, kLightingClassAmbient, table));
        // The light then still reaches layers 5 and 6: only bits of the table are excluded.
        EXPECT_EQ(0xFu, GetExcludedLayerStencilBits(lightCullingMask, table));
        EXPECT_EQ(0u, GetExcludedLayerStencilBits(0xFFFFFFFFu, table));
        // The loop was made with new inside the callback, so it is released here, before Render
        // goes on to release the context it was built on.
        GetGfxDevice().ReleaseAsyncCommandArg(loop);
    };
    Render(kRenderingPathDeferred, std::vector<SharedMaterialData*>(7, quad), nullptr, nullptr, {0, 1, 2, 3, 4, 5, 6});
}

// A mixed light in mode 2 needs a fifth G-buffer target for lightmapped objects. With only four
// targets the lightmapped quad goes to the forward loop and the other one stays deferred. With the
// context's real number of targets both stay deferred and the fifth texture is bound.
TEST_F(DeferredShadingMesaTest, ShadowmaskLightsWithFewerThanFiveTargetsSendLightmappedObjectsForward)
{
    SharedMaterialData* quad = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/Quad", true))));
    MakeCameraTarget(false);
    lightBakeType = kLightBakeMixed;
    lightMixedMode = 2;
    // The nearer quad is lightmapped.
    lightmapIndices = {0, kLightmapIndexNone};
    // A reference to the global caps, so changing the target count below takes effect at once; the
    // real number is kept in targets and put back at the end.
    GraphicsCaps& caps = GetGraphicsCaps();
    const int targets = caps.supportedRenderTargetCount;
    struct Case
    {
        int renderTargets;
        size_t leftovers;
        bool fifthTarget;
    };
    for (const Case& c : {Case{4, 1, false}, Case{targets, 0, true}})
    {
        caps.supportedRenderTargetCount = c.renderTargets;
        // A fresh global context: the textures bound are this render's.
        DestroyGlobalPassContext();
        CreateGlobalPassContext();
        std::vector<RenderObjectData> leftovers;
        Render(kRenderingPathDeferred, {quad, quad}, nullptr, &leftovers);
        ASSERT_EQ(c.leftovers, leftovers.size()) << c.renderTargets << " targets";
        // Node 0 is the lightmapped quad, so this checks that the right one of the two was sent
        // forward and not just that one was.
        if (!leftovers.empty())
            EXPECT_EQ(0u, leftovers[0].nodeIndex);
        EXPECT_EQ(c.fifthTarget, GetRenderLoopPassContext().properties.HasProperty(ShaderPropertyNameToID("_CameraGBufferTexture4")))
            << c.renderTargets << " targets";
    }
    caps.supportedRenderTargetCount = targets;
}

TEST_F(DeferredShadingMesaTest, MaterialsNeedForwardLightingAfterTheOpaqueQueuesOrWithoutTheDeferredPathsSubshader)
{
    SharedMaterialData* deferred = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/Quad", true))));
    SharedMaterialData* forwardOnly = MaterialOf(Keep(BuildDeferredMesaShader(QuadDescription("Test/ForwardOnly", false))));
    const auto needs = GetCameraServices().materialNeedsForwardLighting;
    ASSERT_NE(nullptr, needs);
    struct Case
    {
        SharedMaterialData* material;
        int32_t customQueue;
        int lightingPath;
        bool expected;
    };
    // 2500 is the last queue that can be drawn deferred, and 2501 already needs forward lighting.
    // The deferred path is number 4 here, although the camera's rendering path for it is 3, so
    // asking with 3 gives true even for a quad that has a deferred pass. A missing material also
    // counts as forward.
    const Case cases[] = {
        {deferred, -1, 4, false},   {deferred, 2500, 4, false}, {deferred, 2501, 4, true},
        {forwardOnly, -1, 4, true}, {deferred, -1, 3, true},    {nullptr, -1, 4, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, needs(c.material, c.customQueue, c.lightingPath))
            << (c.material == forwardOnly ? "forward only" : c.material == nullptr ? "none" : "deferred") << " queue " << c.customQueue << " path "
            << c.lightingPath;
}
