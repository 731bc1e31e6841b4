// The legacy deferred lighting loop on a real Mesa context: a camera rendering into a small render
// texture, full-screen quads drawn from gl_VertexID, shaders with "PREPASSBASE" and "PREPASSFINAL"
// passes and a lighting material of two passes built here. The light-buffer and normals textures
// are read back with glReadPixels. Also the loop's sort order, layer table and fade values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/PerObjectLights.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Adds to the object model what a rendering camera needs: the two transform change dispatches
    // are created first, then the camera and rendering classes are provided.
    class LegacyDeferredTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            render_loops_tests::ProvideCameraRenderClasses();
        }
    };

    // The side of the square target in pixels. As an enum constant it can be used inside the
    // capture-free lambda in SetUp, and the readback positions are worked out from it.
    enum { kLegacyMesaSize = 16 };

    // The quad's vertex stage: a unit quad from gl_VertexID placed by the object matrix.
    const char kLegacyQuadVertex[] = "#ifdef VERTEX\n"
                                     "void main()\n"
                                     "{\n"
                                     "    const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0), "
                                     "vec2(0.0, 1.0));\n"
                                     "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(corners[gl_VertexID], 0.0, 1.0));\n"
                                     "}\n"
                                     "#endif\n";
    // Must stay at the very front of the program text, because GLSL ES wants #version on the first
    // line. The matrices are declared outside any stage block since both the vertex stage and
    // QuadNormal read them.
    const char kLegacyHeader[] = "#version 300 es\n"
                                 "uniform highp mat4 velto_ObjectToWorld;\n"
                                 "uniform highp mat4 velto_MatrixVP;\n";

    // The quad's material values: albedo 0.8 and the normal facing the camera (-Z).
    const char kLegacyFragmentCommon[] = "const highp vec3 kAlbedo = vec3(0.8);\n"
                                         "highp vec3 QuadNormal() { return normalize((velto_ObjectToWorld * vec4(0.0, 0.0, -1.0, 0.0)).xyz); }\n";

    // The forward reference: albedo x light colour x N.L with the pass light's values.
    const char kLegacyForwardFragment[] = "#ifdef FRAGMENT\n"
                                          "uniform highp vec4 _LightColor0;\n"
                                          "uniform highp vec4 _WorldSpaceLightPos0;\n"
                                          "layout(location = 0) out lowp vec4 c;\n"
                                          "void main() { c = vec4(kAlbedo * _LightColor0.rgb * max(0.0, dot(QuadNormal(), _WorldSpaceLightPos0.xyz)), 1.0); }\n"
                                          "#endif\n";
    // The base pass: the world normal packed into 0..1, no specular.
    const char kLegacyBaseFragment[] = "#ifdef FRAGMENT\n"
                                       "layout(location = 0) out lowp vec4 c;\n"
                                       "void main() { c = vec4(QuadNormal() * 0.5 + 0.5, 0.0); }\n"
                                       "#endif\n";
    // The final pass: albedo x the low-dynamic-range light buffer's light (stored as exp2(-light)).
    const char kLegacyFinalFragment[] = "#ifdef FRAGMENT\n"
                                        "uniform highp sampler2D _LightBuffer;\n"
                                        "layout(location = 0) out lowp vec4 c;\n"
                                        "void main()\n"
                                        "{\n"
                                        "    highp vec3 light = -log2(max(texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb, vec3(1.0 / 1024.0)));\n"
                                        "    c = vec4(kAlbedo * light, 1.0);\n"
                                        "}\n"
                                        "#endif\n";

    // The lighting material: N.L of the normals texture with "_LightDir" and "_LightColor"; pass 0
    // multiplies exp2(-light) into the low-dynamic-range buffer, pass 1 adds the light.
    const char kLegacyLightingProgram[] = "#version 300 es\n"
                                          "uniform highp mat4 velto_ObjectToWorld;\n"
                                          "uniform highp mat4 velto_MatrixVP;\n"
                                          "#ifdef VERTEX\n"
                                          "in highp vec4 in_POSITION0;\n"
                                          "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n"
                                          "#endif\n"
                                          "#ifdef FRAGMENT\n"
                                          "uniform highp sampler2D _CameraNormalsTexture;\n"
                                          "uniform highp vec4 _LightDir;\n"
                                          "uniform highp vec4 _LightColor;\n"
                                          "layout(location = 0) out highp vec4 c;\n"
                                          "void main()\n"
                                          "{\n"
                                          "    highp vec3 n = texelFetch(_CameraNormalsTexture, ivec2(gl_FragCoord.xy), 0).xyz * 2.0 - 1.0;\n"
                                          "    highp vec3 light = _LightColor.rgb * max(0.0, dot(normalize(n), -_LightDir.xyz));\n"
                                          "#ifdef LEGACY_HDR\n"
                                          "    c = vec4(light, 1.0);\n"
                                          "#else\n"
                                          "    c = vec4(exp2(-light), 1.0);\n"
                                          "#endif\n"
                                          "}\n"
                                          "#endif\n";

    // Joins the pieces in the order GLSL needs: header, shared values, vertex stage, fragment
    // stage. The shared values sit outside the stage blocks and so compile into both stages. No
    // vertex channels are listed because the corners come from gl_VertexID.
    contentbuilder::ShaderVariantDescription LegacyQuadVariant(const char* fragment)
    {
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = std::string(kLegacyHeader) + kLegacyFragmentCommon + kLegacyQuadVertex + fragment;
        // Offsets are in bytes: two matrices of 64 bytes fill 0 to 127, the first vector starts at
        // 128 and the second 16 bytes later at 144. The same list serves all three fragments,
        // though only the forward one reads the two light vectors.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_LightColor0", 128, 4, 0}, {"_WorldSpaceLightPos0", 144, 4, 0}};
        variant.textures = {{"_LightBuffer", 0, 2}};
        return variant;
    }

    // The light mode serves as both the pass name and the LIGHTMODE tag, so the two cannot drift
    // apart.
    contentbuilder::ShaderPassDescription LegacyQuadPass(const char* lightMode, const char* fragment)
    {
        contentbuilder::ShaderPassDescription pass;
        pass.name = lightMode;
        pass.tags = {{"LIGHTMODE", lightMode}};
        pass.culling = 0.0f;
        pass.variants.push_back(LegacyQuadVariant(fragment));
        return pass;
    }

    // The lit quad's shader: a legacy deferred subshader, and a forward one for the reference.
    contentbuilder::ShaderAssetDescription LegacyQuadShaderDescription(bool withLegacy)
    {
        // The forward pass is added last in both cases. It is therefore pass 0 of the forward
        // shader, which the reference draw relies on, but pass 2 of the legacy one.
        contentbuilder::ShaderAssetDescription description;
        description.name = withLegacy ? "Test/LegacyQuad" : "Test/ForwardQuad";
        contentbuilder::ShaderSubShaderDescription subShader;
        if (withLegacy)
        {
            subShader.passes.push_back(LegacyQuadPass("PREPASSBASE", kLegacyBaseFragment));
            // The final fragment floors the light buffer at 1/1024 before taking the logarithm, so
            // a black texel reads as a light of 10 rather than infinity.
            subShader.passes.push_back(LegacyQuadPass("PREPASSFINAL", kLegacyFinalFragment));
        }
        subShader.passes.push_back(LegacyQuadPass("FORWARDBASE", kLegacyForwardFragment));
        description.subShaders.push_back(subShader);
        return description;
    }

    // Builds the two passes from one program text. Their order matters: index 0 has to be the
    // low-range pass and index 1 the high-range one.
    contentbuilder::ShaderAssetDescription LegacyLightingDescription()
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = "Test/LegacyDeferredLighting";
        contentbuilder::ShaderSubShaderDescription subShader;
        for (int hdr = 0; hdr < 2; ++hdr)
        {
            contentbuilder::ShaderVariantDescription variant;
            // The first line, "#version 300 es" with its line break, is 16 characters long, so
            // inserting at 16 puts the define directly below it. Any earlier and #version would no
            // longer come first; changing that line means changing this number.
            variant.programText = hdr != 0 ? std::string(kLegacyLightingProgram).insert(16, "#define LEGACY_HDR 1\n") : kLegacyLightingProgram;
            variant.channels = {{0, 0}};
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_LightDir", 128, 4, 0}, {"_LightColor", 144, 4, 0}};
            variant.textures = {{"_CameraNormalsTexture", 0, 2}};
            contentbuilder::ShaderPassDescription pass;
            pass.zWrite = 0.0f;
            pass.culling = 0.0f;
            // Multiplying stored values adds up light, since exp2(-a) x exp2(-b) = exp2(-(a + b)).
            // Two lights of 0.5 each store 0.707, their product is 0.5, and the final pass reads
            // back -log2(0.5) = 1. The high-range pass stores light as it is and so simply adds.
            pass.srcBlend = hdr != 0 ? 1.0f : 2.0f;  // one / destination colour
            pass.destBlend = hdr != 0 ? 1.0f : 0.0f; // one / zero
            pass.variants.push_back(variant);
            subShader.passes.push_back(pass);
        }
        description.subShaders.push_back(subShader);
        return description;
    }

    // Draws six vertices once, one for each entry of the corners array in the vertex stage. The
    // node is ignored: its world matrix has to be set by the renderer before this callback runs.
    void DrawLegacyMesaQuad(const RenderNode*, int, int, void*) { GetGfxDevice().DrawNullGeometry(kPrimitiveTriangles, 6, 1); }

    // The bytes of the texture's colour at (x, y).
    std::vector<uint8_t> ReadLegacyPixel(RenderTexture* texture, int x, int y)
    {
        // Leaves the texture as the active target, so a test that goes on drawing must set the
        // camera's target up again. EXPECT is used because ASSERT cannot appear in a function that
        // returns a value.
        EXPECT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
        return render_loops_tests::ReadTargetBytes(GetGfxDevice(), x, y, 1, 1);
    }

    // Holds a whole small render world for each test. A test adds quads, takes a pass from
    // MakePass, and then calls the loop's steps itself or runs the whole loop. MakePass hands out
    // pointers into the record and order vectors, so it has to come after the last AddQuad:
    // another quad may move the vectors and would not be in the count.
    class LegacyDeferredMesaTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            device = StartMesaDevice();
            // The device stays null on a machine without a context. TearDown still runs after a
            // skip and uses the same null test to know that nothing was built.
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            render_loops_tests::StartMesaRenderWorld(kLegacyMesaSize, kLegacyMesaSize);
            // The full set of services is kept so that TearDown can put it back; only the camera
            // pixel size is replaced in the copy.
            m_SavedTextureServices = GetTextureServices();
            TextureServices textures = m_SavedTextureServices;
            textures.getCurrentCameraPixelSize = [](int& width, int& height) {
                width = kLegacyMesaSize;
                height = kLegacyMesaSize;
                return true;
            };
            InstallTextureServices(textures);

            render_loops_tests::CreateTestSettings(build, quality, graphics);
            lighting = contentbuilder::CreateShaderObject(LegacyLightingDescription());
            // Puts the test's lighting shader in the built-in slot, from which the loop makes its
            // lighting material. This has to be done before any lighting step runs.
            graphics->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).shader.instanceID = lighting->GetInstanceID();
            legacyShader = contentbuilder::CreateShaderObject(LegacyQuadShaderDescription(true));
            forwardShader = contentbuilder::CreateShaderObject(LegacyQuadShaderDescription(false));

            // The target gets its size and depth format before Create, which makes the surfaces
            // from them.
            target = CreateObjectOfType<RenderTexture>();
            target->SetWidth(kLegacyMesaSize);
            target->SetHeight(kLegacyMesaSize);
            target->SetDepthFormat(2);
            ASSERT_TRUE(target->Create());

            camera = render_loops_tests::CreateTestCamera(cameraObject);
            // Five units in front of the plane z = 0, looking along +Z. AddQuad counts on this
            // position when it turns z into a view depth.
            cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -5));
            cameraObject->SetActive(true);
            camera->SetTargetTexture(target->GetInstanceID());
            // Both the camera's assigned target and its current one are set, because the tests
            // call the loop steps directly, without a full camera render that would choose the
            // current target.
            camera->SetCurrentTargetTexture(target->GetInstanceID());
            camera->SetClearFlags(kCameraClearSolidColor);
            camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));

            // The shared data comes first, then the loop, then the context, because creating the
            // context takes both of the others.
            results.sharedData = VELTO_NEW(SharedSceneRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
            loop = CreateRenderLoop(*camera);
            context = CreateRenderLoopContext(*camera, results.sharedData, *loop);
            PrepareRenderLoopCamera(*context, false, false);
            // Sets the camera's target, viewport and matrices for the first draws. Tests that read
            // pixels or change targets in between call it again before drawing on.
            camera->SetupRenderDefault(*GetGlobalPassContext(), kRenderFlagSetViewport);
            light = VELTO_NEW(SharedLightData, kMemDefault, kMemDefault);
        }

        void TearDown() override
        {
            if (device == nullptr)
                return;
            light->Release();
            // The context is released through the loop it belongs to, so the loop can only be
            // deleted afterwards.
            ReleaseRenderLoopContext(*loop);
            DeleteRenderLoop(loop);
            // The materials hold plain pointers to the shaders, so they go before the shaders are
            // deleted further down. The same goes for the loop's own lighting material, released
            // next.
            for (SharedMaterialData* material : materials)
                material->Release();
            ReleaseLegacyDeferredLightingMaterial();
            // The camera and the device both let go of the target before it is deleted, so neither
            // is left pointing at a destroyed texture.
            camera->SetTargetTexture(0);
            (void)RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            DeleteEngineObject(target);
            // Some tests leave temporary buffers, such as the normals texture, with the manager.
            // They are cleaned up before the manager itself is destroyed.
            GetRenderBufferManager()->Cleanup();
            DestroyRenderBufferManager();
            RenderTexture::CleanupSurfaceMap();
            render_loops_tests::DestroyTestSettings(build, quality, graphics);
            for (Shader* shader : {lighting, legacyShader, forwardShader})
                DeleteEngineObject(shader);
            ResetCameraServices();
            // Puts back the services saved in SetUp, so the next test does not see this fixture's
            // fixed 16 x 16 camera size.
            InstallTextureServices(m_SavedTextureServices);
            DestroyGlobalPassContext();
        }

        // A quad node of the shader at depth z covering the camera's view, its world bounds given.
        void AddQuad(Shader* shader, float z, bool receivesShadows, int layer = 0, const AABB* bounds = nullptr, float left = -4.0f, float width = 8.0f)
        {
            // Adds one quad to all the lists at once: a material, its slot, a render node, a
            // record and a draw order entry.
            SharedMaterialData* material = CreateSharedMaterialData();
            material->shader = shader;
            materials.push_back(material);
            // The node keeps the address of its slot, so the vector must never grow past its
            // capacity. With room for 16, a test can add up to 16 quads; one more could move the
            // slots and leave earlier nodes pointing at freed memory.
            slots.reserve(16);
            slots.push_back(RenderNodeMaterial{material, -1});
            RenderNode node{};
            node.worldMatrix.SetIdentity();
            // Scales and moves the unit quad: corner (0, 0) goes to (left, -4) and corner (1, 1)
            // to (left + width, 4). With the defaults that is -4 to 4 on both axes; a left of 0
            // and a width of 4 give just the right half.
            node.worldMatrix.m_Data[0] = width;
            node.worldMatrix.m_Data[5] = 8.0f;
            node.worldMatrix.m_Data[12] = left;
            node.worldMatrix.m_Data[13] = -4.0f;
            node.worldMatrix.m_Data[14] = z;
            // The bounds are a centre and half sizes. The default box is flat and covers the full
            // 8 x 8 area whatever left and width are, so a test that looks at bounds passes its
            // own.
            node.worldBounds = bounds != nullptr ? *bounds : AABB(Vector3f(0, 0, z), Vector3f(4, 4, 0));
            // No lightmaps, probe volumes or reflection probes, so no lighting but the test's own
            // light reaches the quad.
            node.lightmapIndex = kLightmapIndexNone;
            node.realtimeLightmapIndex = kLightmapIndexNone;
            node.lightProbeProxyVolumeIndex = -1;
            node.reflectionProbeIndices[0] = node.reflectionProbeIndices[1] = -1;
            node.rendererWord = 0xFFFFFFFFu;
            node.rendererFlags = receivesShadows ? kRendererReceiveShadowsBit : 0u;
            node.layer = layer;
            node.drawCallback = &DrawLegacyMesaQuad;
            node.materialCount = 1;
            node.materials = &slots.back();
            RenderNodeQueue& queue = results.sharedData->queue;
            queue.GetNodeArray().push_back(node);
            RenderObjectData record;
            record.shader = shader;
            // The index of the node just added. The queue is never emptied, so after a test clears
            // its records the node indices go on counting while the record indices restart at 0.
            record.nodeIndex = uint32_t(queue.GetNodeArray().size() - 1);
            // The camera stands at z = -5, so a quad at z = 0 has depth 5 and one at z = 20 has
            // depth 25.
            record.viewDepth = z + 5.0f;
            // The negated depth, so a nearer quad has the larger value: -4 for a quad at z = -1
            // against -5 for one at z = 0.
            record.sortDistance = -(z + 5.0f);
            records.push_back(record);
            // Entries index the records, not the nodes, and start in the order the quads were
            // added.
            order.push_back(int32_t(records.size() - 1));
        }

        // The loop's shared state for calling its steps directly.
        LegacyDeferredPass MakePass()
        {
            // Fills in only what every step shares. The normals, the light buffer and the depth
            // source are left for the test to set as the steps produce them.
            LegacyDeferredPass pass;
            pass.context = context;
            pass.results = &results;
            pass.camera = camera;
            pass.passContext = GetGlobalPassContext();
            pass.records = records.data();
            pass.drawOrder = order.data();
            pass.count = int(records.size());
            pass.target = target;
            pass.targetDepth = target->GetDepthSurface();
            return pass;
        }

        // A directional light whose rays go along dir.
        CulledLight MakeDirectionalLight(const Vector3f& dir, const ColorRGBAf& color)
        {
            // Changes the fixture's one shared light and returns a record pointing at it, so a
            // second call in the same test would alter the first light too.
            light->m_Type = kLightDirectional;
            light->m_LocalToWorld.SetIdentity();
            const Vector3f z = Normalize(dir);
            // Builds an upright frame whose z axis is the ray direction. For (0, 0, 1) it gives x
            // = (1, 0, 0) and y = (0, 1, 0). A direction straight along Y has no answer here,
            // since its cross product with the up vector is zero.
            const Vector3f x = Normalize(Cross(Vector3f(0, 1, 0), z));
            light->m_LocalToWorld.SetBasis(x, Cross(z, x), z);
            EXPECT_TRUE(InvertMatrix4x4Full(light->m_LocalToWorld, light->m_WorldToLocal));
            light->m_Color = color;
            light->m_Intensity = 1.0f;
            // Runs after the colour and intensity are set, because the final colour is worked out
            // from them. In the same way ComputeLightVectors has to follow the matrix.
            light->ComputeFinalColor(false);
            light->m_HasCookie = false;
            light->ComputeLightVectors();
            CulledLight culled;
            culled.lightData = light;
            culled.type = kLightDirectional;
            // Reaches every layer to begin with; a test that wants to leave a layer out clears its
            // bit afterwards.
            culled.cullingMask = 0xFFFFFFFFu;
            culled.range = 1000.0f;
            return culled;
        }

        TextureServices m_SavedTextureServices;
        GfxDevice* device = nullptr;
        BuildSettings* build = nullptr;
        QualitySettings* quality = nullptr;
        GraphicsSettings* graphics = nullptr;
        Shader* lighting = nullptr;
        Shader* legacyShader = nullptr;
        Shader* forwardShader = nullptr;
        RenderTexture* target = nullptr;
        GameObject* cameraObject = nullptr;
        Camera* camera = nullptr;
        CullResults results;
        RenderLoop* loop = nullptr;
        RenderLoopContext* context = nullptr;
        // Created in SetUp and released in TearDown; lights returned by MakeDirectionalLight point
        // at it without keeping it alive.
        SharedLightData* light = nullptr;
        std::vector<SharedMaterialData*> materials;
        // Render nodes point into this vector, which is why it is never cleared or allowed to grow
        // past its reserve during a test.
        std::vector<RenderNodeMaterial> slots;
        std::vector<RenderObjectData> records;
        std::vector<int32_t> order;
    };
}

VELTO_TEST_ENVIRONMENT(LegacyDeferredTestEnvironment);

// ---- Loop values -----------------------------------------------------------------------------------

TEST(LegacyDeferredValues, OnlyTheFirstFourLayersSomeLightExcludesGetStencilBits)
{
    ActiveLights lights;
    ActiveLightRecord a, b, zero;
    // The first light leaves out layers 2, 5 and 9, the second 5, 20 and 31. Together that is five
    // different layers, with layer 5 named twice but counted once.
    a.cullingMask = ~((1u << 2) | (1u << 5) | (1u << 9));
    b.cullingMask = ~((1u << 5) | (1u << 20) | (1u << 31));
    // Taken literally, this mask would exclude every layer, and layers 0 to 3 would use up all
    // four bits.
    zero.cullingMask = 0;  // masks of zero do not count
    lights.lights.push_back(a);
    lights.lights.push_back(b);
    lights.lights.push_back(zero);
    DeferredLayerStencilTable table;
    BuildLegacyDeferredLayerTable(lights, table);
    EXPECT_EQ(4, table.count);
    // Bits are handed out from 3 downwards in layer order, so layers 2, 5, 9 and 20 get 3, 2, 1
    // and 0. A layer without a bit reads -1, which keeps it apart from the valid bit 0.
    EXPECT_EQ(3, table.bits[2]);
    EXPECT_EQ(2, table.bits[5]);
    EXPECT_EQ(1, table.bits[9]);
    EXPECT_EQ(0, table.bits[20]);
    EXPECT_EQ(-1, table.bits[31]) << "the fifth excluded layer gets no bit";
    EXPECT_EQ(-1, table.bits[0]);

    ActiveLights none;
    // Uses the same table again, so this also shows that building starts afresh and does not keep
    // the earlier four.
    BuildLegacyDeferredLayerTable(none, table);
    EXPECT_EQ(0, table.count);
}

TEST(LegacyDeferredValues, ShadowFadeAndLinearAmbient)
{
    // With z as slope and w as offset, distance x 0.1 - 3 is 0 at 30 and reaches 1 at the shadow
    // distance of 40.
    const Vector4f fade = MakeLegacyDeferredShadowFade(100.0f, 50.0f, 40.0f);
    EXPECT_FLOAT_EQ(0.0f, fade.x);
    EXPECT_FLOAT_EQ(2.0f, fade.y);
    EXPECT_FLOAT_EQ(0.1f, fade.z);
    EXPECT_FLOAT_EQ(-3.0f, fade.w);
    // With a shadow distance of 0 the slope is 0 and the offset 1, so the result is 1 at every
    // distance and nothing is divided into a NaN there.
    const Vector4f off = MakeLegacyDeferredShadowFade(100.0f, 50.0f, 0.0f);
    EXPECT_TRUE(std::isinf(off.y));
    EXPECT_FLOAT_EQ(0.0f, off.z);
    EXPECT_FLOAT_EQ(1.0f, off.w);

    // The values fall on different parts of the sRGB curve: 0.04 lies below the 0.04045 threshold
    // and is divided by 12.92, while 0.5 takes the power branch, ((0.5 + 0.055) / 1.055)^2.4 =
    // 0.21404.
    const Vector4f linear = LinearizeLegacyDeferredAmbient(Vector4f(0.04f, 0.5f, 1.0f, 0.3f));
    EXPECT_FLOAT_EQ(0.04f / 12.92f, linear.x);
    EXPECT_NEAR(0.21404f, linear.y, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, linear.z);
    EXPECT_FLOAT_EQ(0.3f, linear.w) << "alpha is kept";
    // Above 1 a plain power of 2.2 is used instead, so 2 becomes about 4.59.
    EXPECT_NEAR(std::pow(2.0f, 2.2f), LinearizeLegacyDeferredAmbient(Vector4f(2, 0, 0, 1)).x, 1e-4f);
}

// ---- The steps on Mesa -----------------------------------------------------------------------------

TEST_F(LegacyDeferredMesaTest, RecordsWithoutALegacySubshaderAreLeftoversAndReceiversInShadowRangeGrowTheBounds)
{
    results.shadowCullData.shadowDistance = 10.0f;
    // View depth 5 (in range), 25 reaching back into range by its extent along the view, 25 out of
    // range, a non-receiver in range, and a legacy receiver in range.
    const AABB near(Vector3f(1, 2, 0), Vector3f(1, 1, 1));
    // Its centre is at depth 25, but it reaches 16 units towards the camera, so its near side is
    // at 9, inside the shadow distance of 10. The far box below reaches only to 24.
    const AABB reaching(Vector3f(0, 0, 20), Vector3f(1, 1, 16));
    const AABB far(Vector3f(0, 0, 20), Vector3f(1, 1, 1));
    AddQuad(forwardShader, 0.0f, true, 0, &near);
    AddQuad(forwardShader, 20.0f, true, 0, &reaching);
    AddQuad(forwardShader, 20.0f, true, 0, &far);
    // Has the default bounds, which start at x = -4. If a non-receiver were counted, the smallest
    // x below would be -4 and not -3.5.
    AddQuad(forwardShader, 0.0f, false);
    const AABB legacyBounds(Vector3f(-3, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    AddQuad(legacyShader, 0.0f, true, 0, &legacyBounds);

    LegacyDeferredPass pass = MakePass();
    dynamic_array<RenderObjectData> leftovers(kMemTempAlloc);
    RenderTexture* normals = RenderLegacyDeferredBasePass(pass, leftovers);
    ASSERT_NE(nullptr, normals) << MesaLog();
    EXPECT_STREQ("Deferred NormalsSpec", normals->GetName());
    // The four forward quads come back in the order they were added, as nodes 0 to 3. The legacy
    // quad, node 4, was drawn by the base pass and is not among them.
    ASSERT_EQ(4u, leftovers.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(uint32_t(i), leftovers[size_t(i)].nodeIndex);
    EXPECT_TRUE(pass.leftoversHaveReceivers);
    // The near leftover, the reaching one and the drawn legacy receiver; not the far one.
    EXPECT_FLOAT_EQ(-3.5f, pass.receiverBounds.m_Min.x);
    // The near box gives the top, 2 + 1 = 3, and the front, 0 - 1 = -1. The reaching box gives the
    // back, 20 + 16 = 36, and the legacy box the left side, -3 - 0.5 = -3.5.
    EXPECT_FLOAT_EQ(3.0f, pass.receiverBounds.m_Max.y);
    EXPECT_FLOAT_EQ(-1.0f, pass.receiverBounds.m_Min.z);
    EXPECT_FLOAT_EQ(36.0f, pass.receiverBounds.m_Max.z);

    // Far only: no receivers among the leftovers and empty bounds.
    records.clear();
    // The far box lies wholly inside the union checked above, so that check alone cannot show it
    // was left out; this second run with only the far quad does. Records and order are cleared
    // together because one indexes the other.
    order.clear();
    AddQuad(forwardShader, 20.0f, true, 0, &far);
    LegacyDeferredPass farPass = MakePass();
    leftovers.clear();
    (void)RenderLegacyDeferredBasePass(farPass, leftovers);
    EXPECT_EQ(1u, leftovers.size());
    EXPECT_FALSE(farPass.leftoversHaveReceivers);
    // Empty bounds are inside out, with the smallest x above the largest, so growing them by a
    // first box gives exactly that box.
    EXPECT_GT(farPass.receiverBounds.m_Min.x, farPass.receiverBounds.m_Max.x);
}

TEST_F(LegacyDeferredMesaTest, ClearFlagsNothingKeepTheDepthTheQuadIsHiddenBehind)
{
    // A quad drawn behind an earlier depth of 0 writes no normal when depth is kept, and writes it
    // when the base pass clears depth.
    AddQuad(legacyShader, 0.0f, false);
    struct Case
    {
        int clearFlags;
        bool normalWritten;
    };
    // Both cases draw the same quad, so the clear flags are the only difference between them.
    for (const Case& c : {Case{kCameraClearNothing, false}, Case{kCameraClearSolidColor, true}})
    {
        (void)RenderTexture::SetActive(target, 0, -1, 0, 0);
        const float black[4] = {0, 0, 0, 0};
        // Depth 0 is the nearest value, so with this depth kept the quad fails the depth test at
        // every pixel.
        device->Clear(7, black, 0.0f, 0);
        camera->SetClearFlags(c.clearFlags);
        LegacyDeferredPass pass = MakePass();
        dynamic_array<RenderObjectData> leftovers(kMemTempAlloc);
        RenderTexture* normals = RenderLegacyDeferredBasePass(pass, leftovers);
        ASSERT_NE(nullptr, normals) << MesaLog();
        const std::vector<uint8_t> pixel = ReadLegacyPixel(normals, kLegacyMesaSize / 2, kLegacyMesaSize / 2);
        if (c.normalWritten)
        {
            // The normal (0, 0, -1) packed: (128, 128, 0).
            EXPECT_NEAR(128, pixel[0], 1) << c.clearFlags;
            EXPECT_NEAR(0, pixel[2], 1) << c.clearFlags;
        }
        else
        {
            // Red and green tell the cases apart: a written normal puts about 128 in both, while
            // blue is 0 either way.
            EXPECT_EQ(0, pixel[0]) << c.clearFlags;
            EXPECT_EQ(0, pixel[1]) << c.clearFlags;
        }
        // Given back in every round, so the second case asks for its normals buffer anew.
        GetRenderBufferManager()->ReleaseTempBuffer(normals);
    }
}

TEST_F(LegacyDeferredMesaTest, WithoutLightsAFakeSixteenPixelLightBufferIsWhiteInLowAndBlackInHighDynamicRange)
{
    // Both colours mean "no light". The low range stores exp2(-light), and exp2(0) = 1 is white;
    // the high range stores the light itself, so none is black.
    for (const bool hdr : {false, true})
    {
        LegacyDeferredPass pass = MakePass();
        pass.highDynamicRange = hdr;
        DeferredLightList lights;
        RenderLegacyDeferredLighting(pass, lights);
        ASSERT_NE(nullptr, pass.lightBuffer) << MesaLog();
        EXPECT_STREQ("Fake Light Buffer", pass.lightBuffer->GetName());
        EXPECT_EQ(16, pass.lightBuffer->GetWidth());
        EXPECT_EQ(16, pass.lightBuffer->GetHeight());
        // A spot away from the centre, to show that the fill covers the buffer and not just its
        // middle.
        const std::vector<uint8_t> pixel = ReadLegacyPixel(pass.lightBuffer, 3, 12);
        const uint8_t expected = hdr ? 0 : 255;
        EXPECT_EQ(expected, pixel[0]) << hdr;
        EXPECT_EQ(expected, pixel[1]) << hdr;
        EXPECT_EQ(expected, pixel[2]) << hdr;
        GetRenderBufferManager()->ReleaseTempBuffer(pass.lightBuffer);
    }
}

TEST_F(LegacyDeferredMesaTest, WithoutTheLightingMaterialNoLightBufferIsMade)
{
    // Switches the built-in lighting shader off, so the loop has nothing to make its material
    // from. It is set before the first lighting call, ahead of any material being made.
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).mode = 0;
    LegacyDeferredPass pass = MakePass();
    DeferredLightList lights;
    // The light list is empty, as in the test above that gets a fake buffer, so only the missing
    // material can account for the null here.
    RenderLegacyDeferredLighting(pass, lights);
    EXPECT_EQ(nullptr, pass.lightBuffer);
}

TEST_F(LegacyDeferredMesaTest, TheLitQuadReadsTheForwardPixel)
{
    // Already of unit length, since 0.36 + 0.64 = 1. The quad's normal is (0, 0, -1) and the way
    // back to the light is (0, 0.6, -0.8), so N.L is 0.8.
    const Vector3f rays(0.0f, -0.6f, 0.8f);
    // A different strength in each channel, so swapped channels or a lost colour would show in the
    // comparison.
    const ColorRGBAf color(1.0f, 0.5f, 0.25f, 1.0f);
    CulledLight culled = MakeDirectionalLight(rays, color);

    // The forward reference: the quad's forward base pass with the light's pass values.
    AddQuad(forwardShader, 0.0f, false);
    ShaderPassContext& passContext = *GetGlobalPassContext();
    {
        camera->SetupRenderDefault(passContext, kRenderFlagSetViewport);
        const float black[4] = {0, 0, 0, 1};
        device->Clear(7, black, 1.0f, 0);
        // Hands the light's colour and direction to the forward shader as the values of its pass
        // light, with no lighting loop involved.
        SetPassLight(*light, device->GetBuiltinParamValues(), passContext.keywords, &passContext.properties, 1.0f, 0, 0);
        // Lives only inside this block, so its destructor has run before the pixel is read back.
        BatchRenderer batch(results.sharedData->queue, false, false);
        Prism::SubShader& sub = forwardShader->GetRuntimeShader()->GetActiveSubShader();
        // Draws node 0 with the first quad's material. Pass 0 is the FORWARDBASE pass, the only
        // one this shader has.
        batch.RenderSingle(passContext, *materials[0], forwardShader, *sub.GetPass(0), 0, 0, 0, nullptr, 0);
    }
    const std::vector<uint8_t> forward = ReadLegacyPixel(target, kLegacyMesaSize / 2, kLegacyMesaSize / 2);
    // 0.8 x 1 x 0.8 = 0.64, which is 163.2 out of 255. Green and blue follow at a half and a
    // quarter of that.
    EXPECT_NEAR(163, forward[0], 2) << "0.8 x 1 x 0.8";

    // The loop over the legacy quad with the light in its list.
    records.clear();
    order.clear();
    AddQuad(legacyShader, 0.0f, false);
    // The readback above changed the active target, so the camera's target, viewport and matrices
    // are set again before the loop's steps.
    camera->SetupRenderDefault(passContext, kRenderFlagSetViewport);
    LegacyDeferredPass pass = MakePass();
    dynamic_array<RenderObjectData> leftovers(kMemTempAlloc);
    // The base pass returns the normals rather than storing them, so the test has to put them in
    // the pass: the lighting step reads them from there.
    pass.normals = RenderLegacyDeferredBasePass(pass, leftovers);
    ASSERT_NE(nullptr, pass.normals) << MesaLog();
    pass.depthSourceDepth = pass.targetDepth;
    DeferredLightList lights;
    DeferredLightEntry entry;
    // Points at the local light, which has to stay alive until the lighting step is done.
    entry.light = &culled;
    lights.mainLight = entry;
    lights.hasMainLight = true;
    // While this is off, a shader pass leaves the stencil state alone, so the one the lighting
    // step chooses for each light holds. It goes back on before the final pass, which is an
    // ordinary shader draw.
    passContext.setStencilState = false;
    RenderLegacyDeferredLighting(pass, lights);
    passContext.setStencilState = true;
    ASSERT_NE(nullptr, pass.lightBuffer) << MesaLog();
    EXPECT_STREQ("Light Buffer", pass.lightBuffer->GetName());
    RenderLegacyDeferredFinalPass(pass);
    const std::vector<uint8_t> lit = ReadLegacyPixel(target, kLegacyMesaSize / 2, kLegacyMesaSize / 2);
    // The loop's value has been through a packed normal and a stored exp2(-light) that is undone
    // by a logarithm. Each trip through a texture rounds a little, hence the margin of 3.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(forward[size_t(channel)], lit[size_t(channel)], 3) << channel << MesaLog();
    GetRenderBufferManager()->ReleaseTempBuffer(pass.normals);
    GetRenderBufferManager()->ReleaseTempBuffer(pass.lightBuffer);
}

TEST_F(LegacyDeferredMesaTest, TheLoopSortsDrawsAndHandsBackItsLeftoversAndTheNormalsAsDepthTexture)
{
    // A forward-only quad in front of a legacy one; no lights: the final pass reads the white fake
    // buffer, so the legacy quad comes out black over the cleared target.
    AddQuad(legacyShader, 0.0f, false);
    // At z = -1 this quad is nearer than the legacy one and would cover it if the loop drew it. It
    // should only come back as a leftover, node 1.
    AddQuad(forwardShader, -1.0f, true);
    // Blue, so the last check can tell the background, with blue at 255, from the black legacy
    // quad.
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    dynamic_array<RenderObjectData> opaque(kMemTempAlloc);
    opaque.assign(records.data(), records.data() + records.size());
    dynamic_array<RenderObjectData> leftovers(kMemTempAlloc);
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormals = nullptr;
    // Starts as true so that the false checked below must have been written by the loop.
    bool resolved = true;
    RenderLegacyDeferredLoop(*context, opaque, leftovers, results, depthTexture, depthNormals, resolved);
    ASSERT_EQ(1u, leftovers.size());
    EXPECT_EQ(1u, leftovers[0].nodeIndex);
    ASSERT_NE(nullptr, depthTexture) << MesaLog();
    EXPECT_STREQ("Deferred NormalsSpec", depthTexture->GetName());
    EXPECT_FALSE(resolved) << "renderer 11 and 17 resolve; ES 3 does not";
    EXPECT_EQ(nullptr, depthNormals) << "the camera asked for no depth-normals";
    EXPECT_TRUE(GetGlobalPassContext()->setStencilState) << "passes set their own stencil state again";
    const std::vector<uint8_t> pixel = ReadLegacyPixel(target, kLegacyMesaSize / 2, kLegacyMesaSize / 2);
    // The white fake buffer decodes to -log2(1) = 0, so the quad's colour is 0.8 x 0 = 0. A
    // missing quad would leave the blue background here.
    EXPECT_EQ(0, pixel[2]) << "the legacy quad covers the background";
}

TEST_F(LegacyDeferredMesaTest, ALightExcludingALayerLeavesThePixelsTheBasePassMarkedWithThatLayersBit)
{
    // Two legacy quads side by side, the right one on layer 3, which the light leaves out: the base
    // pass marks it with the layer's stencil bit and the light's stencil test skips it.
    AddQuad(legacyShader, 0.0f, false, 0, nullptr, -4.0f, 4.0f);
    AddQuad(legacyShader, 0.0f, false, 3, nullptr, 0.0f, 4.0f);
    // Shines straight at the quads, so N.L is 1 and the included half gets the full light.
    CulledLight culled = MakeDirectionalLight(Vector3f(0.0f, 0.0f, 1.0f), ColorRGBAf(1, 1, 1, 1));
    culled.cullingMask = ~(1u << 3);
    // Two lists describe the same light: this one is only for working out which layers need
    // stencil bits, while the deferred light list further down is what gets drawn.
    ActiveLights visible;
    ActiveLightRecord record;
    record.cullingMask = culled.cullingMask;
    visible.lights.push_back(record);

    ShaderPassContext& passContext = *GetGlobalPassContext();
    camera->SetupRenderDefault(passContext, kRenderFlagSetViewport);
    LegacyDeferredPass pass = MakePass();
    BuildLegacyDeferredLayerTable(visible, pass.layers);
    // Bit 3 is simply the first bit handed out and matches the layer number by chance; excluding
    // layer 5 alone would give the same bit.
    ASSERT_EQ(3, pass.layers.bits[3]);
    // Turned off before the base pass, unlike in the forward comparison, because here that pass
    // has to mark layer 3 in the stencil buffer and the quad's own stencil state would replace the
    // marking.
    passContext.setStencilState = false;
    dynamic_array<RenderObjectData> leftovers(kMemTempAlloc);
    pass.normals = RenderLegacyDeferredBasePass(pass, leftovers);
    ASSERT_NE(nullptr, pass.normals) << MesaLog();
    pass.depthSourceDepth = pass.targetDepth;
    DeferredLightList lights;
    DeferredLightEntry entry;
    entry.light = &culled;
    // Goes in the general list and not in the main light slot, so this test covers the path for
    // additional lights.
    lights.lights.push_back(entry);
    RenderLegacyDeferredLighting(pass, lights);
    passContext.setStencilState = true;
    ASSERT_NE(nullptr, pass.lightBuffer) << MesaLog();
    RenderLegacyDeferredFinalPass(pass);
    // Column 3 lies in the left half of the 16 pixels and column 12, read next, in the right half,
    // both well away from the shared edge in the middle.
    const std::vector<uint8_t> included = ReadLegacyPixel(target, 3, kLegacyMesaSize / 2);
    const std::vector<uint8_t> excluded = ReadLegacyPixel(target, kLegacyMesaSize - 4, kLegacyMesaSize / 2);
    // 0.8 x 1 = 0.8, which is 204 out of 255.
    EXPECT_NEAR(204, included[0], 3) << "0.8 x full light" << MesaLog();
    // Pixels the light skips keep the white they were cleared to, which decodes to no light at
    // all, so the value is exactly 0 and needs no margin.
    EXPECT_EQ(0, excluded[0]) << "the excluded layer stays unlit";
    GetRenderBufferManager()->ReleaseTempBuffer(pass.normals);
    GetRenderBufferManager()->ReleaseTempBuffer(pass.lightBuffer);
}
