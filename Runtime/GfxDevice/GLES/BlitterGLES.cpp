/*
 * Draws a texture into the current render target with one triangle that covers the viewport, for
 * copies that need shader work on the way. Prepare assembles the shader text for the context
 * level, links the program and creates the buffers and state objects; nothing is drawn until it
 * has succeeded. The blits all end in BlitGLTexture: BlitRegion turns pixels into a texture
 * transform and changes the viewport around BlitWithTransform, which resolves the id to a GL name.
 * Release empties the record, so that Prepare can then build it with another choice.
 */
#include "Runtime/GfxDevice/GLES/BlitterGLES.h"

#include <cstdio>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
    // The first %s takes the version line, which GLSL requires ahead of everything but comments
    // and blanks, the second the macros that hide the dialect differences. The xy of a vertex are
    // already clip coordinates, its zw texture coordinates.
    const char kVertexSource[] =
        "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\nvoid main()\n{\n"
        "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
    // The third %s is the conversion function or nothing, the fourth the expression written out,
    // which may use c. kES2Defines has no DECLARE_FRAG_COLOR, so the #ifdef drops that line where
    // gl_FragColor is built in.
    const char kFragmentSource[] =
        "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\n"
        "uniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
    // step picks the curve per channel: 0.002 lies under the threshold and becomes 0.002 * 12.92 =
    // 0.0258, while 0.5 takes the power branch and becomes about 0.735.
    const char kLinearToSRGB[] =
        "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n";
    const char kES2Defines[] =
        "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n"
        "#define SAMPLE_TEXTURE_2D texture2D\n";
    const char kDefines[] =
        "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 fragColor\n"
        "#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";

    const char* VersionLine(int level)
    {
        // Without a #version line GLSL ES compiles as 1.00, the dialect that kES2Defines is
        // written for.
        if (level == 1)
            return "";
        return level >= 2 && level <= 4 ? "#version 300 es" : "#version 150";
    }
}

void GetBlitterSourcesGLES(int level, bool keepAlpha, bool convertToSRGB, char* vertex, size_t vertexSize, char* fragment, size_t fragmentSize)
{
    const char* defines = level == 1 ? kES2Defines : kDefines;
    // The expressions that call LinearToSRGB are chosen by the same flag that inserts the function
    // below, so the two have to change together.
    const char* output = convertToSRGB ? (keepAlpha ? "vec4(LinearToSRGB(c.rgb), c.a)" : "vec4(LinearToSRGB(c.rgb), 1.0)") : (keepAlpha ? "c" : "vec4(c.rgb, 1.0)");
    std::snprintf(vertex, vertexSize, kVertexSource, VersionLine(level), defines);
    std::snprintf(fragment, fragmentSize, kFragmentSource, VersionLine(level), defines, convertToSRGB ? kLinearToSRGB : "", output);
}

bool BlitterGLES::Prepare(GfxDevice& device, bool keepAlpha, bool convertToSRGB)
{
    if (program != 0)
        return true;
    ApiGLES* api = GetCurrentApiGLES();
    if (api == nullptr)
        return false;
    char vertexSource[1024], fragmentSource[1536];
    GetBlitterSourcesGLES(api->GetLevel(), keepAlpha, convertToSRGB, vertexSource, sizeof(vertexSource), fragmentSource, sizeof(fragmentSource));
    uint32_t vertex = api->CompileShader(0, vertexSource);
    uint32_t fragment = api->CompileShader(4, fragmentSource);
    program = api->CreateProgramWithShaders(vertex, 0, 0, 0, fragment);
    // Fixes the attribute at location 0, where BlitGLTexture feeds it. A binding only takes effect
    // at the next link, so this has to precede LinkProgram.
    if (auto bindAttribLocation = reinterpret_cast<PFNGLBINDATTRIBLOCATIONPROC>(api->GetEntry(kGL_glBindAttribLocation)))
        bindAttribLocation(program, 0, "vertex");
    api->LinkProgram(program);
    api->DeleteShader(vertex);
    api->DeleteShader(fragment);
    if (auto location = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(api->GetEntry(kGL_glGetUniformLocation)))
    {
        textureLocation = location(program, "tex");
        uvOffsetAndScaleLocation = location(program, "uvOffsetAndScale");
    }
    if (program != 0)
    {
        // Each vertex is x, y, u, v. The triangle reaches to 3 so that the square from -1 to 1
        // lies wholly inside it. u runs from 0 to 2 over those 4 units: at x = 1 it is (1 + 1) / 4
        // * 2 = 1, so the visible part spans exactly 0 to 1.
        static const float kVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
        static const uint16_t kIndices[3] = {0, 1, 2};
        vertexBuffer = api->CreateBufferObject(1, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
        indexBuffer = api->CreateBufferObject(0, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    }
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    depthState = device.CreateDepthState(depth);
    GfxStencilState stencil;
    stencil.stencilEnable = 0;
    stencil.readMask = 255;
    stencil.writeMask = 255;
    stencilState = device.CreateStencilState(stencil);
    blendState = device.CreateBlendState(GfxBlendState());
    GfxRasterState raster;
    raster.cullMode = 0;
    raster.flags = 1;
    rasterState = device.CreateRasterState(raster);
    return program != 0;
}

void BlitterGLES::Blit(GfxDevice& device, TextureID texture)
{
    static const float kWhole[4] = {0, 0, 1, 1};
    BlitWithTransform(device, texture, kWhole);
}

void BlitterGLES::BlitWithTransform(GfxDevice& device, TextureID texture, const float uvOffsetAndScale[4])
{
    // An id without a record still draws, with texture name 0.
    const TextureGLES* record = FindTextureGLES(texture);
    BlitGLTexture(device, record != nullptr ? record->name : 0, record != nullptr ? record->target : GL_TEXTURE_2D, uvOffsetAndScale);
}

void BlitterGLES::BlitRegion(GfxDevice& device, int textureWidth, int textureHeight, TextureID texture, int x, int y, int width, int height,
                             const RectInt& destination)
{
    if (textureWidth <= 0 || textureHeight <= 0)
        return;
    // For a 256 x 128 texture and a 128 x 64 region at 64, 32 this gives the offset 0.25, 0.25 and
    // the scale 0.5, 0.5.
    const float uvOffsetAndScale[4] = {(float)x / (float)textureWidth, (float)y / (float)textureHeight, (float)width / (float)textureWidth,
                                       (float)height / (float)textureHeight};
    // Saved before anything changes. The scissor goes off for the draw because the caller's
    // rectangle could cut the destination.
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    const RectInt viewport = device.GetViewport();
    device.SetViewport(destination);
    device.DisableScissor();
    BlitWithTransform(device, texture, uvOffsetAndScale);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}

void BlitterGLES::BlitGLTexture(GfxDevice& device, uint32_t glTexture, uint32_t target, const float uvOffsetAndScale[4])
{
    ApiGLES* api = GetCurrentApiGLES();
    GLRenderStateCache* cache = GetCurrentRenderStateCacheGLES();
    if (api == nullptr || program == 0)
        return;
    // The program has to be current before the uniforms below are set, since glUniform calls act
    // on the current program.
    if (cache != nullptr)
        cache->UseProgram(program, false, 0, 0);
    else
        api->UseProgram(program);
    // Attribute 0 reads four floats per vertex, 16 bytes apart, as kVertices lays them out.
    api->VertexAttribPointer(0, vertexBuffer, 0, 4, 16, 0);
    api->BindElementArrayBuffer(indexBuffer);
    if (cache != nullptr)
        cache->BindTexture(glTexture, target, 0, -1);
    else
        api->BindTexture(0, glTexture, target);
    // The sampler reads unit 0, the unit the texture was just bound to.
    if (auto uniform1i = reinterpret_cast<PFNGLUNIFORM1IPROC>(api->GetEntry(kGL_glUniform1i)))
        uniform1i(textureLocation, 0);
    if (auto uniform4fv = reinterpret_cast<PFNGLUNIFORM4FVPROC>(api->GetEntry(kGL_glUniform4fv)))
        uniform4fv(uvOffsetAndScaleLocation, 1, uvOffsetAndScale);
    // These states and the program stay set after the draw; BlitRegion puts back the viewport and
    // scissor only.
    device.SetBlendState(blendState);
    device.SetDepthState(depthState);
    device.SetStencilState(stencilState, 0);
    device.SetRasterState(rasterState);
    api->DrawElements(kPrimitiveTriangles, 0, 3, 0, 1, 2);
    api->BindElementArrayBuffer(0);
}

// Resetting the whole record returns program to 0, so later blits draw nothing until Prepare has
// run again.
void BlitterGLES::Release()
{
    if (ApiGLES* api = GetCurrentApiGLES())
    {
        api->DeleteProgram(program);
        api->DeleteBufferObject(vertexBuffer);
        api->DeleteBufferObject(indexBuffer);
    }
    *this = BlitterGLES();
}
