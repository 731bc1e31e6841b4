#pragma once
// The scene of the cube-map tests on the headless OpenGL ES device: the device and the world below a
// camera render started and stopped, and six quads of half-size 4.9 at distance 5 on the axes around
// the origin, each in its axis colour, which a camera render into a cube map sees one per face, and
// the read-back of a face's centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

// The image library's layer installer (Runtime/Graphics/Image/ImageLayer.cpp has no header).
void InstallImageLayer();

namespace cube_scene_tests
{
    // +x, -x, +y, -y, +z, -z.
    inline constexpr uint8_t kAxisColours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

    // A GLSL program over the positions placed by the object and view-projection matrices, with the
    // vertex stage's extra outputs and body and the fragment stage's text.
    inline std::string CubeSceneProgram(const char* vertexOut, const char* vertexBody, const char* fragment)
    {
        return std::string("#version 300 es\n"
                           "uniform highp mat4 velto_ObjectToWorld;\n"
                           "uniform highp mat4 velto_MatrixVP;\n"
                           "#ifdef VERTEX\n"
                           "in highp vec4 in_POSITION0;\n") +
               vertexOut + "void main()\n{\n" + vertexBody +
               "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
               "}\n"
               "#endif\n"
               "#ifdef FRAGMENT\n" +
               fragment + "#endif\n";
    }

    // The quads' shader: vertex colours through the camera's view and projection.
    inline contentbuilder::ShaderAssetDescription CubeSceneShaderDescription(const char* name)
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        description.platforms = {9, 5};
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = CubeSceneProgram("in lowp vec4 in_COLOR0;\nout lowp vec4 v_Color;\n", "    v_Color = in_COLOR0;\n",
                                               "in lowp vec4 v_Color;\nlayout(location = 0) out lowp vec4 out_Color;\nvoid main() { out_Color = v_Color; }\n");
        variant.channels = {{0, 0}, {3, 3}};
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
        contentbuilder::ShaderPassDescription pass;
        pass.zTest = 8.0f;
        pass.culling = 0.0f;
        pass.variants.push_back(variant);
        contentbuilder::ShaderSubShaderDescription subShader;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // The layers, the OpenGL ES 3 device (null without a headless context: nothing more is started),
    // the pass context, the temporary pool, the render manager and a job queue of two workers.
    inline GfxDevice* StartCubeSceneDevice()
    {
        InstallEGLLayer();
        InstallShaderAssetLayer();
        InstallMaterialsLayer();
        InstallMiscLayer();
        InitializeShaderPropertyNames();
        RegisterBuiltinShaderKeywords();
        RegisterBuiltinShaderTags();
        InitializeGraphicsCaps();
        GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        if (device == nullptr)
            return nullptr;
        TextureIdMap::Create();
        SetGfxDeviceForTests(device);
        CreateGlobalPassContext();
        InstallImageLayer();
        RenderTexture::InitializeSurfaceMap();
        CreateRenderBufferManager();
        CreateRenderManager();
        CreateJobQueue("Test Job System", "Worker Thread", 2);
        return device;
    }

    // What StartCubeSceneDevice started after the render manager, once the pool is gone and the
    // camera services are reset.
    inline void StopCubeSceneDevice(GfxDevice*& device)
    {
        RenderTexture::CleanupSurfaceMap();
        ResetTextureServices();
        DestroyGlobalPassContext();
        SetGfxDeviceForTests(nullptr);
        VELTO_DELETE(device, kMemGfxDevice);
        device = nullptr;
        ShutdownDisplayForGLES();
        TextureIdMap::Destroy();
        ResetGfxDeviceServices();
        ResetShaderAssetServices();
    }

    // The six quads with the scene material's first pass (nothing when it does not apply).
    inline void DrawCubeSceneQuads(Material* scene)
    {
        GfxDevice& device = GetGfxDevice();
        device.SetWorldMatrix(Matrix4x4f::identity);
        if (scene == nullptr || scene->SetPass(0, *GetGlobalPassContext(), 0) == -1)
            return;
        const float s = 4.9f;
        for (int face = 0; face < 6; ++face)
        {
            const int axis = face / 2;
            const float sign = face % 2 == 0 ? 5.0f : -5.0f;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            device.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
            const float corners[4][2] = {{-s, -s}, {-s, s}, {s, s}, {s, -s}};
            for (const auto& corner : corners)
            {
                float p[3];
                p[axis] = sign;
                p[u] = corner[0];
                p[v] = corner[1];
                device.ImmediateColor(kAxisColours[face][0] / 255.0f, kAxisColours[face][1] / 255.0f, kAxisColours[face][2] / 255.0f, 1.0f);
                device.ImmediateVertex(p[0], p[1], p[2]);
            }
            device.ImmediateEnd();
        }
    }

    // The red, green and blue bytes of the centre texel of a face's mip level of a cube render
    // texture.
    inline std::vector<int> CubeFaceCentre(GfxDevice& device, RenderTexture* cube, int face, int mip = 0)
    {
        EXPECT_TRUE(RenderTexture::SetActive(cube, mip, face, 0, 0));
        const int size = std::max(cube->GetWidth() >> mip, 1);
        std::vector<uint8_t> pixels(size_t(size) * size * 4, 0xEE);
        ImageReference image(size, size, size * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, size, size, 0, 0));
        const size_t at = (size_t(size / 2) * size + size / 2) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
}
