// The camera's motion-vector pass on a real headless ES context: an orthographic camera over a row
// of quads drawn by render nodes, the graphics settings' motion-vector shader made here, and the
// motion-vector texture read back as floats. A marker shader tells which passes wrote which pixels
// (and with which per-draw values); a working shader shows the motion itself.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopServices.h"
#include "Runtime/Camera/RenderLoops/RenderLoopsLayer.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

void RegisterSystemInfoBindings();

namespace
{
    // The camera's depth texture mode as stored (the setter adds the depth bit to the motion bit).
    template<int Camera::*Member>
    struct MotionDepthTextureModeSlot
    {
        friend int Camera::*GetMotionDepthTextureModeSlot() { return Member; }
    };
    int Camera::*GetMotionDepthTextureModeSlot();
    template struct MotionDepthTextureModeSlot<&Camera::m_DepthTextureMode>;

    class MotionVectorsTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            render_loops_tests::ProvideCameraRenderClasses();
        }
    };

    enum { kMotionTestWidth = 32, kMotionTestHeight = 16, kMotionTestColumns = 8 };

    // ---- Shaders ---------------------------------------------------------------------------------

    // Object passes draw a unit quad from gl_VertexID, placed by the object matrix.
    const char kMotionObjectVertex[] =
        "#ifdef VERTEX\n"
        "void main()\n"
        "{\n"
        "    const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));\n"
        "    v_Local = vec4(corners[gl_VertexID], 0.0, 1.0);\n"
        "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * v_Local);\n"
        "}\n"
        "#endif\n";

    // Camera passes draw the immediate full-screen quad.
    const char kMotionScreenVertex[] =
        "#ifdef VERTEX\n"
        "in highp vec4 in_POSITION0;\n"
        "in highp vec4 in_TEXCOORD0;\n"
        "void main()\n"
        "{\n"
        "    v_UV = in_TEXCOORD0.xy;\n"
        "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
        "}\n"
        "#endif\n";

    std::string ObjectProgram(const char* fragmentBody)
    {
        return std::string("#version 300 es\n"
                           "uniform highp mat4 velto_ObjectToWorld;\n"
                           "uniform highp mat4 velto_MatrixVP;\n"
                           "uniform highp mat4 _NonJitteredVP;\n"
                           "uniform highp mat4 _PreviousVP;\n"
                           "uniform highp mat4 _PreviousM;\n"
                           "uniform highp float _ForceNoMotion;\n"
                           "uniform highp float _HasLastPositionData;\n"
                           "uniform highp float _MotionVectorDepthBias;\n"
                           "#ifdef VERTEX\n"
                           "out highp vec4 v_Local;\n"
                           "#endif\n"
                           "#ifdef FRAGMENT\n"
                           "in highp vec4 v_Local;\n"
                           "#endif\n") +
               kMotionObjectVertex +
               "#ifdef FRAGMENT\n"
               "layout(location = 0) out highp vec4 out_Motion;\n"
               "void main() { " +
               fragmentBody +
               " }\n"
               "#endif\n";
    }

    std::string ScreenProgram(const char* fragmentBody)
    {
        return std::string("#version 300 es\n"
                           "uniform highp mat4 velto_ObjectToWorld;\n"
                           "uniform highp mat4 velto_MatrixVP;\n"
                           "uniform highp mat4 _NonJitteredVP;\n"
                           "uniform highp mat4 _PreviousVP;\n"
                           "uniform highp sampler2D _CameraDepthTexture;\n"
                           "#ifdef VERTEX\n"
                           "out highp vec2 v_UV;\n"
                           "#endif\n"
                           "#ifdef FRAGMENT\n"
                           "in highp vec2 v_UV;\n"
                           "#endif\n") +
               kMotionScreenVertex +
               "#ifdef FRAGMENT\n"
               "layout(location = 0) out highp vec4 out_Motion;\n"
               "void main() { " +
               fragmentBody +
               " }\n"
               "#endif\n";
    }

    const std::vector<contentbuilder::ShaderParameterDescription> kMotionParameters = {
        {"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_NonJitteredVP", 128, 4, 4}, {"_PreviousVP", 192, 4, 4},
        {"_PreviousM", 256, 4, 4},        {"_ForceNoMotion", 320, 1, 0}, {"_HasLastPositionData", 324, 1, 0}, {"_MotionVectorDepthBias", 328, 1, 0},
    };

    contentbuilder::ShaderPassDescription MotionPass(const std::string& program, const char* lightMode, float zTest, float zWrite, bool screen)
    {
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = program;
        variant.parameters = kMotionParameters;
        if (screen)
        {
            variant.channels = {{0, 0}, {4, 4}};
            variant.textures = {{"_CameraDepthTexture", 0, 2}};
        }
        contentbuilder::ShaderPassDescription pass;
        if (lightMode != nullptr)
        {
            pass.name = lightMode;
            pass.tags = {{"LIGHTMODE", lightMode}};
        }
        pass.zTest = zTest;
        pass.zWrite = zWrite;
        pass.culling = 0.0f;
        pass.variants.push_back(variant);
        return pass;
    }

    Shader* BuildMotionShader(const char* name, const std::vector<contentbuilder::ShaderPassDescription>& passes)
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        description.platforms = {9, 5};
        contentbuilder::ShaderSubShaderDescription subShader;
        subShader.passes = passes;
        description.subShaders.push_back(subShader);
        return contentbuilder::CreateShaderObject(description);
    }

    enum { kZTestLessEqual = 4, kZTestAlways = 8 };

    // Markers: the object pass writes (2 + "_ForceNoMotion", "_HasLastPositionData" - 1000
    // "_MotionVectorDepthBias"), camera pass 1 (0.25, 0) and pass 2 (0.5, 0).
    Shader* BuildMarkerShader(int passCount = 3)
    {
        std::vector<contentbuilder::ShaderPassDescription> passes = {
            MotionPass(ObjectProgram("out_Motion = vec4(2.0 + _ForceNoMotion, _HasLastPositionData - 1000.0 * _MotionVectorDepthBias, 0.0, 1.0);"), "MOTIONVECTORS", kZTestAlways, 0.0f,
                       false),
            MotionPass(ScreenProgram("out_Motion = vec4(0.25, 0.0, 0.0, 1.0);"), nullptr, kZTestAlways, 0.0f, true),
            MotionPass(ScreenProgram("out_Motion = vec4(0.5, 0.0, 0.0, 1.0);"), nullptr, kZTestAlways, 0.0f, true),
        };
        passes.resize(size_t(passCount));
        return BuildMotionShader("Test/MotionVectorsMarker", passes);
    }

    // The working shader: velocity = this frame's viewport position - last frame's, in viewport
    // units. The camera passes rebuild the world point from the depth texture through the inverse of
    // this frame's view-projection; pass 2 also writes that depth into the texture's own buffer, which
    // the object pass then tests against.
    const char kCameraMotionBody[] = "highp float d = texture(_CameraDepthTexture, v_UV).r;"
                                     " highp vec4 world = inverse(_NonJitteredVP) * vec4(v_UV * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);"
                                     " world /= world.w;"
                                     " highp vec4 previous = _PreviousVP * world;"
                                     " out_Motion = vec4(v_UV - (previous.xy / previous.w * 0.5 + 0.5), 0.0, 1.0);";
    Shader* BuildWorkingShader()
    {
        const std::string ownDepth = std::string(kCameraMotionBody) + " gl_FragDepth = d;";
        return BuildMotionShader(
            "Test/MotionVectors",
            {
                MotionPass(ObjectProgram("highp vec4 now = _NonJitteredVP * (velto_ObjectToWorld * v_Local);"
                                         " highp vec4 before = _PreviousVP * (_PreviousM * v_Local);"
                                         " highp vec2 velocity = (now.xy / now.w - before.xy / before.w) * 0.5;"
                                         " out_Motion = vec4(velocity * (1.0 - _ForceNoMotion), 0.0, 1.0);"),
                           "MOTIONVECTORS", kZTestLessEqual, 1.0f, false),
                MotionPass(ScreenProgram(kCameraMotionBody), nullptr, kZTestAlways, 0.0f, true),
                MotionPass(ScreenProgram(ownDepth.c_str()), nullptr, kZTestAlways, 1.0f, true),
            });
    }

    // A colour-only object shader, and one with a motion-vector pass of its own writing (7, 0).
    Shader* BuildObjectShader(bool ownMotionPass)
    {
        std::vector<contentbuilder::ShaderPassDescription> passes = {
            MotionPass(ObjectProgram("out_Motion = vec4(1.0);"), "FORWARDBASE", kZTestLessEqual, 1.0f, false)};
        if (ownMotionPass)
            passes.push_back(MotionPass(ObjectProgram("out_Motion = vec4(7.0, 0.0, 0.0, 1.0);"), "MOTIONVECTORS", kZTestAlways, 0.0f, false));
        return BuildMotionShader(ownMotionPass ? "Test/OwnMotion" : "Test/NoMotion", passes);
    }

    // ---- Nodes -----------------------------------------------------------------------------------

    std::vector<std::string> g_MotionDraws;
    void DrawMotionQuad(const RenderNode*, int nodeIndex, int, void*)
    {
        g_MotionDraws.push_back("single " + std::to_string(nodeIndex));
        GetGfxDevice().DrawNullGeometry(kPrimitiveTriangles, 6, 1);
    }
    void DrawMotionQuadLastPositions(const RenderNode*, int nodeIndex, int, void*)
    {
        g_MotionDraws.push_back("alternate " + std::to_string(nodeIndex));
        GetGfxDevice().DrawNullGeometry(kPrimitiveTriangles, 6, 1);
    }

    // ---- GL read-back ----------------------------------------------------------------------------

    template<class T>
    T MotionGL(const char* name)
    {
        return reinterpret_cast<T>(GetGLProcAddress(name));
    }

    // The texture's red and green channels as floats, row by row from the bottom.
    std::vector<float> ReadMotion(RenderTexture& texture)
    {
        const TextureGLES* gl = FindTextureGLES(texture.GetColorSurface()->textureID);
        EXPECT_NE(nullptr, gl);
        if (gl == nullptr)
            return {};
        GLint previous = 0;
        MotionGL<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint framebuffer = 0;
        MotionGL<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &framebuffer);
        MotionGL<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, framebuffer);
        MotionGL<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D")(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl->name, 0);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), MotionGL<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus")(GL_FRAMEBUFFER));
        const int width = texture.GetWidth(), height = texture.GetHeight();
        std::vector<float> rgba(size_t(width * height * 4), -99.0f);
        MotionGL<PFNGLREADPIXELSPROC>("glReadPixels")(0, 0, width, height, GL_RGBA, GL_FLOAT, rgba.data());
        MotionGL<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, GLuint(previous));
        MotionGL<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &framebuffer);
        std::vector<float> rg;
        for (size_t i = 0; i < rgba.size(); i += 4)
        {
            rg.push_back(rgba[i]);
            rg.push_back(rgba[i + 1]);
        }
        return rg;
    }

    // ---- The fixture -----------------------------------------------------------------------------

    struct MotionQuad
    {
        int column;
        int mode;                // the renderer's motion-vector mode
        float movedX = 0.0f;     // the previous world matrix lies this far to the left
        bool ownPass = false;    // the material's shader has a motion-vector pass
        bool lastPositions = false;
    };

    class MotionVectorsMesaTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            device = StartMesaDevice();
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            render_loops_tests::StartMesaRenderWorld(kMotionTestWidth, kMotionTestHeight);
            CreateRenderManager();

            render_loops_tests::CreateTestSettings(build, quality, graphics);

            // An orthographic camera at the origin looking along +z: the viewport spans x -2..2 and
            // y -1..1, so a column of the row of quads is half a world unit wide.
            camera = render_loops_tests::CreateTestCamera(cameraObject);
            cameraObject->SetActive(true);
            camera->SetOrthographic(true);
            camera->SetOrthographicSize(1.0f);
            camera->SetNear(0.5f);
            camera->SetFar(20.0f);
            camera->SetDepthTextureMode(kDepthTextureModeDepth | kDepthTextureModeMotionVectors);
            // The layer's services as the player has them (after the camera: the tests make render
            // loops of their own).
            InstallRenderLoopsLayer();
            g_MotionDraws.clear();
        }

        void TearDown() override
        {
            if (device == nullptr)
                return;
            // The queue gives the nodes' material references back while the materials layer is in.
            results.sharedData->Release();
            results.sharedData = nullptr;
            for (SharedMaterialData* material : materials)
                material->Release();
            if (depthTexture != nullptr)
                GetRenderBufferManager()->ReleaseTempBuffer(depthTexture);
            DeleteEngineObject(cameraObject);
            GetRenderBufferManager()->Cleanup();
            DestroyRenderBufferManager();
            RenderTexture::CleanupSurfaceMap();
            CleanupMotionVectors();
            render_loops_tests::DestroyTestSettings(build, quality, graphics);
            for (Shader* shader : shaders)
                DeleteEngineObject(shader);
            DestroyRenderManager();
            ResetRenderLoopServices();
            ResetCameraServices();
            ResetGfxDeviceServices();
            DestroyGlobalPassContext();
        }

        Shader* Keep(Shader* shader)
        {
            shaders.push_back(shader);
            return shader;
        }

        void UseMotionShader(Shader* shader) { graphics->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors).shader.instanceID = shader->GetInstanceID(); }

        // "_CameraDepthTexture": a pooled depth texture of the camera's size cleared to the depth.
        void MakeDepthTexture(float depth)
        {
            depthTexture = GetRenderBufferManager()->GetTempBuffer(kMotionTestWidth, kMotionTestHeight, 2, 1, 0, 1, 1, 0);
            ASSERT_NE(nullptr, depthTexture);
            ASSERT_TRUE(RenderTexture::SetActive(depthTexture, 0, -1, 0, 0));
            const float none[4] = {0, 0, 0, 0};
            device->Clear(7, none, depth, 0);
            GetGlobalPassContext()->properties.SetTexture(ShaderTexturePropertyNames(ShaderPropertyNameToID("_CameraDepthTexture")),
                                                          ResolveMaterialTexture(depthTexture->GetInstanceID()));
        }

        // One quad per entry, a column wide and the whole height, 5 units in front of the camera.
        void AddQuads(const std::vector<MotionQuad>& quads)
        {
            Shader* plain = nullptr;
            Shader* own = nullptr;
            slots.reserve(quads.size());
            for (const MotionQuad& quad : quads)
            {
                Shader*& shader = quad.ownPass ? own : plain;
                if (shader == nullptr)
                    shader = Keep(BuildObjectShader(quad.ownPass));
                SharedMaterialData* material = CreateSharedMaterialData();
                material->shader = shader;
                materials.push_back(material);
                material->AddRef();  // the node's reference, which the queue gives back

                RenderNode node{};
                const float columnWidth = 4.0f / float(kMotionTestColumns);
                node.worldMatrix.SetIdentity();
                node.worldMatrix.m_Data[0] = columnWidth;
                node.worldMatrix.m_Data[5] = 2.0f;
                node.worldMatrix.m_Data[12] = -2.0f + columnWidth * float(quad.column);
                node.worldMatrix.m_Data[13] = -1.0f;
                node.worldMatrix.m_Data[14] = 5.0f;
                node.previousWorldMatrix = node.worldMatrix;
                node.previousWorldMatrix.m_Data[12] -= quad.movedX;
                node.worldBounds = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 0));
                node.lightmapIndex = kLightmapIndexNone;
                node.realtimeLightmapIndex = kLightmapIndexNone;
                node.lightProbeProxyVolumeIndex = -1;
                node.rendererWord = 0xFFFFFFFFu;
                node.rendererFlags = (uint32_t(quad.mode) << kRendererMotionVectorsShift) | (quad.lastPositions ? kRendererLastPositionBit : 0u);
                node.drawCallback = &DrawMotionQuad;
                node.alternateDrawCallback = &DrawMotionQuadLastPositions;
                node.materialCount = 1;
                slots.push_back(RenderNodeMaterial{material, -1});
                node.materials = &slots.back();
                results.sharedData->queue.GetNodeArray().push_back(node);
            }
        }

        // Renders the pass inside a one-camera stack and reads the texture back (empty when none
        // was set). The camera's previous view-projection is its current one moved by cameraShiftX.
        std::vector<float> Render(float cameraShiftX = 0.0f)
        {
            std::vector<float> motion;
            SingleCameraStackScope scope(*camera);
            camera->SetupRenderDefault(*GetGlobalPassContext(), kRenderFlagSetViewport);
            Matrix4x4f shift;
            shift.SetTranslate(Vector3f(cameraShiftX, 0, 0));
            camera->SetCurrentViewProjectionMatrix(GetNonJitteredViewProjection(*camera, kMotionVectorsMonoEye) * shift);
            camera->CopyCurrentToPreviousViewProjection();

            RenderLoop* loop = CreateRenderLoop(*camera);
            RenderLoopContext* context = CreateRenderLoopContext(*camera, results.sharedData, *loop);
            PrepareRenderLoopCamera(*context, false, false);
            BuildRenderObjectLists(*context, results);
            const RenderLoopServices& services = GetRenderLoopServices();
            EXPECT_NE(nullptr, services.renderMotionVectors);
            const int textureName = ShaderPropertyNameToID("_CameraMotionVectorsTexture");
            ShaderPropertySheet& globals = GetGlobalPassContext()->properties;
            textureSet = false;
            if (services.renderMotionVectors != nullptr)
                services.renderMotionVectors(*context, results);
            textureSet = globals.FindTextureProperty(textureName) >= 0;
            motionTexture = nullptr;
            if (CameraStackRenderingState* stack = GetRenderManager()->GetCurrentStackState())
                if (const int32_t id = GetCameraStackBuiltinTexture(*stack, kMotionVectorsBuiltinTexture))
                    motionTexture = dynamic_cast<RenderTexture*>(FindRegisteredObject(id));
            if (motionTexture != nullptr)
            {
                motionHasDepth = motionTexture->GetDepthFormat() != 0;
                motion = ReadMotion(*motionTexture);
            }
            DeleteRenderLoop(loop);
            return motion;
        }

        // The (red, green) value at the centre of a column.
        static std::pair<float, float> At(const std::vector<float>& motion, int column)
        {
            const int x = column * (kMotionTestWidth / kMotionTestColumns) + kMotionTestWidth / kMotionTestColumns / 2;
            const size_t i = size_t((kMotionTestHeight / 2 * kMotionTestWidth + x) * 2);
            return {motion[i], motion[i + 1]};
        }

        GfxDevice* device = nullptr;
        BuildSettings* build = nullptr;
        QualitySettings* quality = nullptr;
        GraphicsSettings* graphics = nullptr;
        GameObject* cameraObject = nullptr;
        Camera* camera = nullptr;
        CullResults results{};
        RenderTexture* depthTexture = nullptr;
        RenderTexture* motionTexture = nullptr;
        bool textureSet = false;
        bool motionHasDepth = false;
        std::vector<Shader*> shaders;
        std::vector<SharedMaterialData*> materials;
        std::vector<RenderNodeMaterial> slots;

    public:
        MotionVectorsMesaTest() { results.sharedData = VELTO_NEW(SharedSceneRenderData, kMemTempJobAlloc, kMemTempJobAlloc); }
    };
}

VELTO_TEST_ENVIRONMENT(MotionVectorsTestEnvironment);

TEST_F(MotionVectorsMesaTest, SupportNeedsASupportedShaderAndTheScriptingCallAnswersIt)
{
    RegisterSystemInfoBindings();
    auto scripting = reinterpret_cast<bool (*)()>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.SystemInfo::SupportsMotionVectors")));
    ASSERT_NE(nullptr, scripting);
    EXPECT_TRUE(GetGraphicsCaps().IsFormatSupported(46, 0, 0)) << "Mesa renders into two half floats";
    EXPECT_FALSE(SupportsMotionVectors()) << "no shader in the settings";
    EXPECT_FALSE(scripting());
    UseMotionShader(Keep(BuildMarkerShader()));
    EXPECT_TRUE(SupportsMotionVectors());
    EXPECT_TRUE(scripting());
}

TEST_F(MotionVectorsMesaTest, NothingIsDrawnWithoutTheDepthBitOrWithAShortShader)
{
    MakeDepthTexture(1.0f);
    AddQuads({{0, 2}});
    // The motion bit alone (as a camera's stored mode can be): no pass.
    UseMotionShader(Keep(BuildMarkerShader()));
    camera->*GetMotionDepthTextureModeSlot() = kDepthTextureModeMotionVectors;
    EXPECT_TRUE(Render().empty());
    EXPECT_FALSE(textureSet);
    EXPECT_TRUE(g_MotionDraws.empty());

    // Two passes: skipped without a word.
    camera->SetDepthTextureMode(kDepthTextureModeDepth | kDepthTextureModeMotionVectors);
    UseMotionShader(Keep(BuildMarkerShader(2)));
    MesaPosted().clear();
    EXPECT_TRUE(SupportsMotionVectors());
    EXPECT_TRUE(Render().empty());
    EXPECT_FALSE(textureSet);
    EXPECT_TRUE(g_MotionDraws.empty());
    EXPECT_EQ("", MesaPosted());

    // The three passes draw.
    UseMotionShader(Keep(BuildMarkerShader()));
    EXPECT_FALSE(Render().empty());
    EXPECT_TRUE(textureSet);
    EXPECT_EQ(std::vector<std::string>{"single 0"}, g_MotionDraws);
}

TEST_F(MotionVectorsMesaTest, OnlyObjectsThatMoveOrMustNotMoveAreRedrawnWithTheirValues)
{
    MakeDepthTexture(1.0f);
    UseMotionShader(Keep(BuildMarkerShader()));
    AddQuads({
        {0, 0, 0.5f},               // camera motion only, even though it moved
        {1, 1},                     // still, no pass of its own: the camera pass covers it
        {2, 1, 0.5f},               // moved
        {3, 2},                     // force no motion
        {4, 1, 0.0f, true},         // its own motion-vector pass
        {5, 1, 0.0f, false, true},  // last-frame vertex positions
    });
    build->SetSwitch(BuildSettings::kEnableDynamicBatching, false);
    const std::vector<float> motion = Render();
    ASSERT_FALSE(motion.empty()) << MesaPosted();
    EXPECT_TRUE(textureSet);
    EXPECT_EQ((std::vector<std::string>{"single 2", "single 3", "single 4", "alternate 5"}), g_MotionDraws);
    // The back buffer's camera: the texture has its own depth and camera pass 2 fills it.
    EXPECT_TRUE(motionHasDepth);
    const std::pair<float, float> expected[] = {{0.5f, 0}, {0.5f, 0}, {2, 0}, {3, 0}, {7, 0}, {2, 1}, {0.5f, 0}, {0.5f, 0}};
    for (int column = 0; column < kMotionTestColumns; ++column)
    {
        EXPECT_FLOAT_EQ(expected[column].first, At(motion, column).first) << "column " << column;
        EXPECT_FLOAT_EQ(expected[column].second, At(motion, column).second) << "column " << column;
    }

    // A build with dynamic batching pulls the redrawn objects' depth towards the camera.
    build->SetSwitch(BuildSettings::kEnableDynamicBatching, true);
    const std::vector<float> biased = Render();
    ASSERT_FALSE(biased.empty());
    EXPECT_NEAR(1.0f, At(biased, 2).second, 1e-3f);
    EXPECT_NEAR(2.0f, At(biased, 5).second, 1e-3f);
    EXPECT_FLOAT_EQ(0.0f, At(biased, 1).second);
}

TEST_F(MotionVectorsMesaTest, TheTargetDecidesTheCameraPassAndTheTexturesDepth)
{
    MakeDepthTexture(1.0f);
    UseMotionShader(Keep(BuildMarkerShader()));
    struct Case
    {
        int samples;  // 0: the back buffer
        float pass;
        bool ownDepth;
    };
    const Case cases[] = {{0, 0.5f, true}, {1, 0.25f, false}, {2, 0.5f, true}};
    for (const Case& c : cases)
    {
        RenderTexture* target = nullptr;
        if (c.samples > 0)
        {
            target = GetRenderBufferManager()->GetTempBuffer(kMotionTestWidth, kMotionTestHeight, 2, 0, 0, 1, c.samples, 0);
            ASSERT_NE(nullptr, target);
            ASSERT_EQ(c.samples, target->GetAntiAliasing());
        }
        // (The back buffer comes first: the camera's own target until it is given a texture.)
        if (target != nullptr)
            camera->SetTargetTexture(target->GetInstanceID());
        // An empty opaque list still gets the camera pass and the texture.
        const std::vector<float> motion = Render();
        ASSERT_FALSE(motion.empty()) << c.samples << " " << MesaPosted();
        EXPECT_TRUE(textureSet) << c.samples;
        EXPECT_EQ(c.ownDepth, motionHasDepth) << c.samples;
        EXPECT_FLOAT_EQ(c.pass, At(motion, 3).first) << c.samples;
        if (target != nullptr)
        {
            camera->SetTargetTexture(0);
            GetRenderBufferManager()->ReleaseTempBuffer(target);
        }
    }
    EXPECT_TRUE(g_MotionDraws.empty());
}

TEST_F(MotionVectorsMesaTest, AQuadMovedATenthOfTheViewportReadsThatMotionAndAStillOneReadsZero)
{
    // The scene's depth: the quads' plane (z = 5 between near 0.5 and far 20 of the orthographic
    // camera, in the 0..1 depth range).
    MakeDepthTexture((5.0f - 0.5f) / (20.0f - 0.5f));
    UseMotionShader(Keep(BuildWorkingShader()));
    AddQuads({{2, 1, 0.4f}, {5, 1}});
    std::vector<float> motion = Render();
    ASSERT_FALSE(motion.empty()) << MesaPosted();
    EXPECT_EQ(std::vector<std::string>{"single 0"}, g_MotionDraws);
    EXPECT_NEAR(0.1f, At(motion, 2).first, 1e-3f) << "0.4 of the viewport's 4 units";
    EXPECT_NEAR(0.0f, At(motion, 2).second, 1e-3f);
    EXPECT_NEAR(0.0f, At(motion, 5).first, 1e-3f);
    EXPECT_NEAR(0.0f, At(motion, 0).first, 1e-3f);
    // What the pass compared against is the camera's current view-projection now.
    const Matrix4x4f expected = GetNonJitteredViewProjection(*camera, kMotionVectorsMonoEye);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected.m_Data[i], camera->GetCurrentViewProjectionMatrix().m_Data[i]) << i;

    // A camera that moved 0.2 units to the right since last frame: the still quad and the empty
    // screen move 0.05 viewports to the left; the moved quad's own 0.1 comes on top.
    g_MotionDraws.clear();
    motion = Render(0.2f);
    ASSERT_FALSE(motion.empty());
    EXPECT_NEAR(-0.05f, At(motion, 5).first, 1e-3f);
    EXPECT_NEAR(-0.05f, At(motion, 0).first, 1e-3f);
    EXPECT_NEAR(0.05f, At(motion, 2).first, 1e-3f);
}

TEST(MotionVectorDraws, JobsTakeAtLeast128RecordsAndTheOrderIsTotal)
{
    struct Split
    {
        int draws, workers, perJob, jobs;
    };
    for (const Split& s : {Split{0, 4, 128, 1}, Split{100, 4, 128, 1}, Split{129, 1, 130, 1}, Split{1000, 4, 251, 4}, Split{1000, 0, 1001, 1}})
    {
        EXPECT_EQ(s.perJob, GetMotionVectorRecordsPerJob(s.draws, s.workers)) << s.draws << " " << s.workers;
        EXPECT_EQ(s.jobs, GetMotionVectorJobCount(s.draws, s.workers)) << s.draws << " " << s.workers;
    }

    // Each row goes before the next by exactly one key, in the order the keys are compared.
    RenderObjectData rows[8];
    for (RenderObjectData& row : rows)
    {
        row.sortingKey = 5;
        row.renderQueue = 2000;
        row.sortDistance = -4.0f;
        row.staticBatchKey = 0;
    }
    rows[0].sortingKey = 4;
    rows[1].renderQueue = -1;       // signed
    rows[2].sortDistance = -400.0f;  // a larger top byte of the distance's bits: after all the others
    rows[3].staticBatchKey = 9;      // descending
    rows[4].sortDistance = -3.0f;    // nearer first
    MotionVectorSortKey keys[8];
    for (int i = 0; i < 8; ++i)
        keys[i] = MotionVectorSortKey{&rows[i], uint16_t(i == 5 ? 3 : 0), int32_t(i)};
    EXPECT_TRUE(CompareMotionVectorDraws(keys[0], keys[1]));
    EXPECT_TRUE(CompareMotionVectorDraws(keys[1], keys[0]) == false);
    EXPECT_TRUE(CompareMotionVectorDraws(keys[1], keys[3]));
    EXPECT_TRUE(CompareMotionVectorDraws(keys[3], keys[4]));
    EXPECT_TRUE(CompareMotionVectorDraws(keys[4], keys[5]));
    EXPECT_TRUE(CompareMotionVectorDraws(keys[5], keys[6])) << "canvas order descending";
    EXPECT_TRUE(CompareMotionVectorDraws(keys[6], keys[7])) << "then the record index";
    EXPECT_TRUE(CompareMotionVectorDraws(keys[7], keys[2])) << "the coarse distance before the static batch key";
    EXPECT_FALSE(CompareMotionVectorDraws(keys[7], keys[7]));
}
