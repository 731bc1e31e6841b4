/*
 * Sets up everything an effect test needs to run its draws without a GPU and then look at what was
 * drawn. StartEffectDrawWorld comes first, since the camera helper uses the render manager it
 * creates, and the device reads its texture from the global pass context made there. Shaders come
 * either from a description holding GLSL text or from objects put together by hand around an
 * AcceptedProgram. Draws that reach the device end as entries in its recorded list, which tests
 * compare with what they expect.
 */
#pragma once
// The halo and flare tests' world: a memory-buffer device with a real dynamic vertex buffer that
// accepts every program and records each draw (topology, counts and the "_FlareTexture" bound at the
// time), a one-pass shader made from GLSL text for the built-in effects, and a camera that is the
// render manager's current one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace halo_flare_tests
{
    // Stands in for a compiled program: it has no source and sets only the stage word, so code
    // that checks for a GLSL program finds one.
    class AcceptedProgram : public GpuProgram
    {
    public:
        AcceptedProgram() { m_StageWord = kGpuProgramTypeGLSL; }
    };

    class DrawRecordingDevice : public BufferTestDevice
    {
    public:
        // One entry stands for one range of a draw call, not for the whole call.
        struct Recorded
        {
            GfxPrimitiveType topology;
            uint32_t vertexCount;
            uint32_t indexCount;
            // Stays 0 when there is no global pass context or when the context has no
            // "_FlareTexture" property.
            int32_t flareTexture;
        };
        // Entries are kept in draw order and nothing here clears them, so a test that draws twice
        // sees both sets unless it empties the list between.
        std::vector<Recorded> recorded;

        // The qualified call goes straight to GfxDevice's own version, past any override in
        // BufferTestDevice. The dynamic vertex buffer needs these real scratch buffers to write
        // its geometry.
        GfxBuffer* GetScratchBuffer(int kind, int count, int* outStride) override { return GfxDevice::GetScratchBuffer(kind, count, outStride); }
        void WaitForPendingGeometryJobs() override { GfxDevice::WaitForPendingGeometryJobs(); }
        DynamicVBO* CreateDynamicVBO() override { return VELTO_NEW(GenericDynamicVBO, GetMemoryLabel(), *this, 1, 0u, 0u); }
        // Ignores the program type and source, so broken GLSL is accepted here too. Each call
        // allocates a new program, and the result is written only if the caller passed a place for
        // it.
        GpuProgram* CreateGpuProgram(int, const void*, int* outResult) override
        {
            if (outResult != nullptr)
                *outResult = 1;
            return VELTO_NEW(AcceptedProgram, kMemGfxDevice);
        }
        void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) override {}
        void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                         int rangeCount, VertexDeclaration* declaration) override
        {
            BufferTestDevice::DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration);
            int32_t texture = 0;
            if (ShaderPassContext* context = GetGlobalPassContext())
            {
                // The texture is looked up at the moment of the draw, because the pass context is
                // shared and the next draw may bind another one. A negative index means the
                // property is absent.
                const int index = context->properties.FindPropertyIndex(ShaderPropertyNameToID("_FlareTexture"), kShaderPropertyTexture);
                if (index >= 0)
                    texture = context->properties.GetTextureValue(index)->textureID;
            }
            // A call with three ranges adds three entries that share one texture, and a call with
            // no ranges adds none.
            for (int i = 0; i < rangeCount; ++i)
                recorded.push_back({ranges[i].topology, ranges[i].vertexCount, ranges[i].indexCount, texture});
        }
    };

    // A one-pass shader whose vertex program places camera-space positions by the projection and
    // whose fragment program writes the vertex colour scaled by fragmentScale (GLSL text).
    inline contentbuilder::ShaderAssetDescription OnePassEffectDescription(const char* name, const char* fragmentBody)
    {
        // fragmentBody is pasted in after the out_Color declaration, so it must define main
        // itself. It must also end with a line break, or the closing #endif would land on its last
        // line and no longer be a directive.
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        description.platforms = {9, 5};
        contentbuilder::ShaderVariantDescription variant;
        // Static, so the characters that c_str() points at below outlive this call. Each call adds
        // a text and none is removed.
        static std::vector<std::string> s_Texts;
        s_Texts.reserve(16);
        s_Texts.push_back(std::string("#version 300 es\n"
                                      "uniform highp mat4 velto_ObjectToWorld;\n"
                                      "uniform highp mat4 velto_MatrixVP;\n"
                                      "#ifdef VERTEX\n"
                                      "in highp vec4 in_POSITION0;\n"
                                      "in lowp vec4 in_COLOR0;\n"
                                      "in highp vec4 in_TEXCOORD0;\n"
                                      "out lowp vec4 v_Color;\n"
                                      "out highp vec2 v_UV;\n"
                                      "void main()\n"
                                      "{\n"
                                      "    v_Color = in_COLOR0;\n"
                                      "    v_UV = in_TEXCOORD0.xy;\n"
                                      "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
                                      "}\n"
                                      "#endif\n"
                                      "#ifdef FRAGMENT\n"
                                      "in lowp vec4 v_Color;\n"
                                      "in highp vec2 v_UV;\n"
                                      "layout(location = 0) out lowp vec4 out_Color;\n") +
                          fragmentBody + "#endif\n");
        variant.programText = s_Texts.back().c_str();
        variant.channels = {{0, 0}, {3, 3}, {4, 4}};
        // A 4 x 4 float matrix takes 64 bytes, so the second matrix starts at offset 64, directly
        // behind the first.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
        contentbuilder::ShaderPassDescription pass;
        pass.zWrite = 0.0f;
        pass.zTest = 8.0f;
        pass.culling = 0.0f;
        pass.variants.push_back(variant);
        contentbuilder::ShaderSubShaderDescription subShader;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // A shader of one pass made in code for the recording device (its programs are accepted without
    // code); ReleaseHandMadeShader gives its runtime shader back.
    inline Shader* NewHandMadeEffectShader(render_loops_tests::TestPass& pass)
    {
        // Builds from the outside in: a runtime shader with one subshader, whose single pass is
        // the caller's TestPass with a fragment program attached.
        Shader* shader = CreateObjectOfType<Shader>();
        Prism::RuntimeShader* runtime = VELTO_NEW(Prism::RuntimeShader, kMemShader);
        Prism::SubShader* sub = VELTO_NEW(Prism::SubShader, kMemShader);
        Prism::Pass& p = pass.Get();
        p.ComputePassInfo();
        Prism::Program* program = VELTO_NEW(Prism::Program, kMemShader, kMemShader, 1, kShaderStageFragment);
        Prism::SubProgram* fragment = VELTO_NEW(Prism::SubProgram, kMemShader, "Test", kGpuProgramTypeGLSL, nullptr, 0, nullptr, ShaderKeywordSet());
        program->AddSubProgram(fragment);
        // Handing the subprogram a ready GPU program means it has no source to compile, which is
        // why it could be built with null code and length 0.
        fragment->AdoptGpuProgram(VELTO_NEW(AcceptedProgram, kMemGfxDevice));
        p.m_State.AttachProgram(kShaderStageFragment, program);
        // The pass state holds the program from here on, so the reference from creating it is
        // given up.
        program->Release();
        // The caller's TestPass still holds this pass, so the subshader gets a reference of its
        // own.
        p.AddRef();
        sub->AppendPass(&p);
        runtime->m_SubShaders.push_back(sub);
        // The slot is a reference to the shader's own pointer, so assigning to it below swaps the
        // runtime shader in place.
        Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
        // The default runtime shader is shared by other shaders and must not be deleted here; only
        // one that belongs to this shader is.
        if (slot != nullptr && slot != Shader::GetDefaultRuntimeShader())
            VELTO_DELETE(slot, kMemShader);
        slot = runtime;
        runtime->m_ActiveSubShaderIndex = 0;
        return shader;
    }

    // Deletes the runtime shader unless it is the shared default, then clears the slot before the
    // shader itself goes, so its destruction never meets the freed pointer.
    inline void ReleaseHandMadeShader(Shader* shader)
    {
        Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
        if (slot != Shader::GetDefaultRuntimeShader())
            VELTO_DELETE(slot, kMemShader);
        slot = nullptr;
        DeleteEngineObject(shader);
    }

    // The transform is reset before it is attached. The object is not activated here, so a caller
    // can add more components first, as NewCurrentCamera does.
    inline GameObject* NewObjectWithTransform(const char* name)
    {
        GameObject* go = CreateObjectOfType<GameObject>();
        go->SetName(name);
        Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
        transform->Reset();
        go->AddComponentInternal(static_cast<Component*>(transform));
        return go;
    }

    // The world of the halo and flare draws on the recording device: the job system, the device with
    // a fresh dynamic vertex buffer frame, the shader and material layers with the built-in keywords
    // and tags, the global pass context and the render manager.
    inline void StartEffectDrawWorld(GfxDevice& device)
    {
        // The device is installed before the layers and the pass context that come after it. Only
        // its address is passed on, so the caller's device must outlive this world.
        CreateJobSystem();
        SetGfxDeviceForTests(&device);
        DynamicVBO::AdvanceFrame();
        InstallShaderAssetLayer();
        InstallMaterialsLayer();
        RegisterBuiltinShaderKeywords();
        RegisterBuiltinShaderTags();
        CreateGlobalPassContext();
        CreateRenderManager();
    }

    // A camera at the origin looking down -Z, current in the render manager, on a 32 x 32 screen.
    inline Camera* NewCurrentCamera()
    {
        // Starts from the services in place and replaces only the screen size, leaving the rest
        // working. The change stays installed after this function returns.
        CameraServices services = GetCameraServices();
        services.getScreenSize = [](int, int& width, int& height) {
            width = 32;
            height = 32;
        };
        InstallCameraServices(services);
        GameObject* go = NewObjectWithTransform("Halo camera");
        Camera* camera = CreateObjectOfType<Camera>();
        camera->Reset();
        go->AddComponentInternal(camera);
        // Activation waits until the camera is attached, so the object becomes active with all its
        // components.
        go->SetActive(true);
        // Matches the 32 x 32 screen: 32 / 32 = 1.
        camera->SetAspect(1.0f);
        // The render manager must exist by now, so StartEffectDrawWorld has to run before this
        // function.
        GetRenderManager()->SetCurrentCamera(camera, nullptr);
        return camera;
    }
}
