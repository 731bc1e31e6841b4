// The depth pass on the OpenGL ES device over a real Mesa context: columns of quads drawn with their
// shaders' shadow caster passes into a depth texture, which the test samples into a colour target and
// reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class DepthPassMesaEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { ProvideShaderClassImplementation(); }
    };

    // The target is six pixels wide and one high, so a column is a single pixel and a quad's
    // result is one value. The constant sets the quads' scale and position, the surface width and
    // the number of texels read back, and these have to agree.
    enum { kDepthMesaColumns = 6 };

    // A unit quad from gl_VertexID (two triangles), placed by the object matrix.
    const char kDepthMesaCasterProgram[] =
        "#version 300 es\n"
        "uniform highp mat4 velto_ObjectToWorld;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "#ifdef VERTEX\n"
        "void main()\n"
        "{\n"
        "    const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));\n"
        "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(corners[gl_VertexID], 0.0, 1.0));\n"
        "}\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "layout(location = 0) out lowp vec4 c;\n"
        "void main() { c = vec4(1.0); }\n"
        "#endif\n";

    // The light mode becomes both the name and the LIGHTMODE tag, and the passes share one
    // program, so the tag alone tells a caster pass from a forward one. A forward pass drawn by
    // mistake would write depth just as well and would show up in the column whose shader has no
    // caster.
    contentbuilder::ShaderPassDescription DepthMesaPass(const char* lightMode)
    {
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = kDepthMesaCasterProgram;
        // The names have to match the uniforms in the program text. The first matrix takes 16
        // floats of 4 bytes, so the second starts at 64.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
        contentbuilder::ShaderPassDescription pass;
        pass.name = lightMode;
        pass.tags = {{"LIGHTMODE", lightMode}};
        pass.culling = 0.0f;
        pass.variants.push_back(variant);
        return pass;
    }

    // One subshader per list of passes (by light mode).
    Shader* BuildDepthMesaShader(const char* name, const std::vector<std::vector<const char*>>& subShaders)
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        for (const std::vector<const char*>& passes : subShaders)
        {
            contentbuilder::ShaderSubShaderDescription subShader;
            for (const char* lightMode : passes)
                subShader.passes.push_back(DepthMesaPass(lightMode));
            // push_back copies the subshader, so its passes have to be in place before this line;
            // a pass added afterwards would not reach the description.
            description.subShaders.push_back(subShader);
        }
        return contentbuilder::CreateShaderObject(description);
    }

    // The draw callback put into the nodes. It ignores its arguments and binds no vertex data,
    // because the vertex stage derives the 6 corners from gl_VertexID. The pass and the object
    // matrix must therefore be set on the device before it is called.
    void DrawDepthMesaQuad(const RenderNode*, int, int, void*) { GetGfxDevice().DrawNullGeometry(kPrimitiveTriangles, 6, 1); }

    // Looks the function up by name at each use, which keeps the test free of stored pointers but
    // needs a current GL context. The cast checks nothing: T has to be the exact function type of
    // the name given.
    template<class T>
    T DepthMesaEntry(const char* name)
    {
        return reinterpret_cast<T>(GetGLProcAddress(name));
    }

    // The null length array tells GL that the source ends with a zero character. The compile
    // status is not read here; a stage that failed to compile keeps the program from linking, and
    // the link check in ReadDepthThroughColor reports it.
    GLuint CompileDepthMesaStage(GLenum stage, const char* source)
    {
        const GLuint shader = DepthMesaEntry<PFNGLCREATESHADERPROC>("glCreateShader")(stage);
        DepthMesaEntry<PFNGLSHADERSOURCEPROC>("glShaderSource")(shader, 1, &source, nullptr);
        DepthMesaEntry<PFNGLCOMPILESHADERPROC>("glCompileShader")(shader);
        return shader;
    }

    // The depth texture's texels of the one-row target, as bytes (depth 1 reads 255), drawn by a
    // full-screen triangle that fetches them into a colour texture of its own.
    std::vector<uint8_t> ReadDepthThroughColor(GLuint depthTexture, int width)
    {
        // The three vertices come out as (-1, -1), (3, -1) and (-1, 3): for id 1 the x term is 1 *
        // 4 - 1 = 3, for id 2 the y term is 2 * 2 - 1 = 3. That one triangle covers the whole clip
        // square, so no vertex buffer and no diagonal seam are involved.
        const GLuint vertex = CompileDepthMesaStage(GL_VERTEX_SHADER, "#version 300 es\nvoid main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), "
                                                                      "float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0); }\n");
        // texelFetch takes whole texel coordinates, and gl_FragCoord is 0.5 at the first pixel,
        // which truncates to 0. Pixel x therefore copies texel x without filtering. The depth goes
        // into all four channels, so a single one is enough when reading back.
        const GLuint fragment = CompileDepthMesaStage(GL_FRAGMENT_SHADER, "#version 300 es\nuniform highp sampler2D depth;\nout highp vec4 c;\n"
                                                                          "void main() { c = vec4(texelFetch(depth, ivec2(gl_FragCoord.xy), 0).r); }\n");
        const GLuint program = DepthMesaEntry<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
        DepthMesaEntry<PFNGLATTACHSHADERPROC>("glAttachShader")(program, vertex);
        DepthMesaEntry<PFNGLATTACHSHADERPROC>("glAttachShader")(program, fragment);
        DepthMesaEntry<PFNGLLINKPROGRAMPROC>("glLinkProgram")(program);
        GLint linked = 0;
        DepthMesaEntry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(program, GL_LINK_STATUS, &linked);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns a vector.
        EXPECT_EQ(GL_TRUE, linked);

        // glReadPixels in OpenGL ES does not read depth, hence the detour through a colour
        // texture. A framebuffer of its own also keeps the depth texture from being attached and
        // sampled in the same draw.
        GLuint color = 0, framebuffer = 0;
        DepthMesaEntry<PFNGLGENTEXTURESPROC>("glGenTextures")(1, &color);
        DepthMesaEntry<PFNGLBINDTEXTUREPROC>("glBindTexture")(GL_TEXTURE_2D, color);
        DepthMesaEntry<PFNGLTEXIMAGE2DPROC>("glTexImage2D")(GL_TEXTURE_2D, 0, GL_RGBA8, width, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        DepthMesaEntry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers")(1, &framebuffer);
        DepthMesaEntry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, framebuffer);
        DepthMesaEntry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D")(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), DepthMesaEntry<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus")(GL_FRAMEBUFFER));

        auto parameter = DepthMesaEntry<PFNGLTEXPARAMETERIPROC>("glTexParameteri");
        DepthMesaEntry<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE0);
        DepthMesaEntry<PFNGLBINDTEXTUREPROC>("glBindTexture")(GL_TEXTURE_2D, depthTexture);
        // In OpenGL ES 3.0 a depth texture without comparison is incomplete under linear
        // filtering, and the default minification filter asks for mipmaps, so both filters are set
        // to nearest. Comparison has to be off because the shader reads through a plain sampler2D
        // and wants the depth itself.
        parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        parameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        DepthMesaEntry<PFNGLUSEPROGRAMPROC>("glUseProgram")(program);
        DepthMesaEntry<PFNGLUNIFORM1IPROC>("glUniform1i")(DepthMesaEntry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(program, "depth"), 0);
        // This state belongs to the context that the device has just used, so whatever the depth
        // pass left behind would act on the copy: a scissor rectangle could cut columns off, and a
        // closed colour mask would leave the new texture undefined. The calls bypass the device,
        // so the test makes them after its last device draw.
        DepthMesaEntry<PFNGLDISABLEPROC>("glDisable")(GL_DEPTH_TEST);
        DepthMesaEntry<PFNGLDISABLEPROC>("glDisable")(GL_BLEND);
        DepthMesaEntry<PFNGLDISABLEPROC>("glDisable")(GL_SCISSOR_TEST);
        DepthMesaEntry<PFNGLCOLORMASKPROC>("glColorMask")(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        DepthMesaEntry<PFNGLVIEWPORTPROC>("glViewport")(0, 0, width, 1);
        DepthMesaEntry<PFNGLDRAWARRAYSPROC>("glDrawArrays")(GL_TRIANGLES, 0, 3);

        // The filler makes a failed read visible: 0xEE is 238, and the columns expected to hold
        // 255 would then fail. A row is 6 * 4 = 24 bytes, a multiple of GL's default pack
        // alignment of 4, so there is no padding to skip.
        std::vector<uint8_t> texels(size_t(width) * 4, 0xEE);
        DepthMesaEntry<PFNGLREADPIXELSPROC>("glReadPixels")(0, 0, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        std::vector<uint8_t> depth;
        for (int x = 0; x < width; ++x)
            depth.push_back(texels[size_t(x) * 4]);

        DepthMesaEntry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer")(GL_FRAMEBUFFER, 0);
        DepthMesaEntry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers")(1, &framebuffer);
        DepthMesaEntry<PFNGLDELETETEXTURESPROC>("glDeleteTextures")(1, &color);
        // The program is still the current one, so GL merely marks it here and frees it when
        // another takes its place. The two shaders stay attached to it and live as long.
        DepthMesaEntry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
        DepthMesaEntry<PFNGLDELETESHADERPROC>("glDeleteShader")(vertex);
        DepthMesaEntry<PFNGLDELETESHADERPROC>("glDeleteShader")(fragment);
        return depth;
    }
}

VELTO_TEST_ENVIRONMENT(DepthPassMesaEnvironment);

TEST(DepthPassMesa, OpaqueCastersWriteTheNearestDepthAndTheOthersLeaveTheClearedDepth)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(nullptr, device);
    InstallShaderAssetLayer();
    CreateGlobalPassContext();
    {
        Shader* caster = BuildDepthMesaShader("Test/Caster", {{"FORWARDBASE", "SHADOWCASTER"}});
        Shader* noCaster = BuildDepthMesaShader("Test/NoCaster", {{"FORWARDBASE"}});
        // Subshader 0 has no caster pass; subshader 1's is the shader's fallback.
        Shader* fallback = BuildDepthMesaShader("Test/Fallback", {{"FORWARDBASE"}, {"SHADOWCASTER"}});
        ASSERT_NE(nullptr, caster->GetRuntimeShader()) << MesaLog();
        int passIndex = -1;
        // Which shader offers a caster pass is settled before anything is drawn. A wrong column
        // later then points at the depth pass and not at a shader that did not compile. The
        // fallback shader is asked about subshader 0 and still yields a pass.
        ASSERT_NE(nullptr, caster->GetShadowCasterPassToUse(0, passIndex)) << MesaLog();
        ASSERT_EQ(nullptr, noCaster->GetShadowCasterPassToUse(0, passIndex));
        ASSERT_NE(nullptr, fallback->GetShadowCasterPassToUse(0, passIndex));

        SharedMaterialData* materials[3] = {CreateSharedMaterialData(), CreateSharedMaterialData(), CreateSharedMaterialData()};
        materials[0]->shader = caster;
        materials[1]->shader = noCaster;
        materials[2]->shader = fallback;

        // The target: one row of columns, a colour surface and a depth texture.
        TextureID colorID, depthID;
        colorID.id = 9101;
        depthID.id = 9102;
        RenderSurfaceBase* color = device->CreateRenderColorSurface(colorID, kDepthMesaColumns, 1, 1, 1, 2, 0, 0);
        RenderSurfaceBase* depth = device->CreateRenderDepthSurface(depthID, kDepthMesaColumns, 1, 1, 1, 2, 2, 0);
        ASSERT_NE(nullptr, depth);
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        device->SetRenderTargets(setup);
        RectInt viewport;
        viewport.width = kDepthMesaColumns;
        viewport.height = 1;
        device->SetViewport(viewport);
        const float white[4] = {1, 1, 1, 1};
        // The clear depth of 1 is the farthest value: quads in front of it pass the depth test,
        // and a column nobody draws reads back as 255.
        device->Clear(7, white, 1.0f, 0);
        Matrix4x4f identity;
        identity.SetIdentity();
        // With identity view and projection the object matrix alone places a quad in clip space,
        // so the positions below can be worked out by hand.
        device->SetProjectionMatrix(identity);
        device->SetViewMatrix(identity);

        // Column, material (caster, no caster, fallback), custom queue, depth.
        struct Quad
        {
            int column;
            int material;
            // -1 sets no custom queue and leaves the choice to the shader. 2500 is the last queue
            // that counts as opaque.
            int queue;
            float z;
        };
        // Column 4 repeats the far quad of column 3 without the near one. It gives the value
        // column 3 would show if the nearer quad had lost the depth test.
        const Quad quads[] = {
            {0, 0, 2500, 0.5f},  // drawn
            {1, 0, 2501, 0.5f},  // transparent: not drawn
            {2, 1, -1, 0.5f},    // no caster pass: not drawn
            {3, 0, -1, 0.6f},    // far, then nearer in the same column
            {3, 0, -1, 0.2f},
            {4, 0, -1, 0.6f},    // far alone
            {5, 2, -1, 0.5f},    // the fallback's caster pass
        };
        CullResults results;
        results.sharedData = VELTO_NEW(SharedSceneRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
        RenderNodeQueue& queue = results.sharedData->queue;
        std::vector<RenderNodeMaterial> slots;
        // The nodes keep raw pointers into this vector. Room for all seven slots is reserved
        // first, since a reallocation in the loop would leave the earlier nodes pointing at freed
        // memory.
        slots.reserve(sizeof(quads) / sizeof(quads[0]));
        for (const Quad& quad : quads)
        {
            RenderNode node{};
            node.worldMatrix.SetIdentity();
            // Scale and translation in column-major order. For column 3 the unit quad is scaled by
            // 2 / 6 and moved to -1 + 6 / 6 = 0, so it spans x from 0 to 0.333, exactly pixel 3 of
            // 6. In y it covers -1 to 1, the full row.
            node.worldMatrix.m_Data[0] = 2.0f / float(kDepthMesaColumns);
            node.worldMatrix.m_Data[5] = 2.0f;
            node.worldMatrix.m_Data[12] = -1.0f + 2.0f * float(quad.column) / float(kDepthMesaColumns);
            node.worldMatrix.m_Data[13] = -1.0f;
            node.worldMatrix.m_Data[14] = quad.z;
            node.worldBounds = AABB(Vector3f(0, 0, quad.z), Vector3f(1, 1, 0));
            node.lightmapIndex = kLightmapIndexNone;
            node.realtimeLightmapIndex = kLightmapIndexNone;
            node.lightProbeProxyVolumeIndex = -1;
            node.rendererWord = 0xFFFFFFFFu;
            node.drawCallback = &DrawDepthMesaQuad;
            node.materialCount = 1;
            slots.push_back(RenderNodeMaterial{materials[quad.material], quad.queue});
            node.materials = &slots.back();
            queue.GetNodeArray().push_back(node);
        }

        // An empty replacement request makes the objects use the caster passes of their own
        // shaders.
        RenderDepthPass(results, ReplacementRequest(), true, *GetGlobalPassContext());
        const TextureGLES* texture = FindTextureGLES(depth->textureID);
        ASSERT_NE(nullptr, texture);
        const std::vector<uint8_t> values = ReadDepthThroughColor(texture->name, kDepthMesaColumns);
        ASSERT_EQ(size_t(kDepthMesaColumns), values.size());
        // If the identity matrices reach the shader unchanged, GL's default depth range maps z 0.5
        // to 0.75, about 191; 0.6 gives about 204 and 0.2 about 153. The checks compare columns
        // with each other, and 250 just keeps clear of the cleared 255.
        EXPECT_LT(values[0], 250) << "an opaque caster writes its depth";
        EXPECT_EQ(255, values[1]) << "queue 2501 is not drawn";
        EXPECT_EQ(255, values[2]) << "a shader without a caster pass is not drawn";
        EXPECT_LT(values[3], values[0]) << "the nearer of two casters is kept";
        EXPECT_LT(values[0], values[4]);
        EXPECT_LT(values[4], 250);
        EXPECT_NEAR(values[0], values[5], 1) << "the fallback caster draws like an own one";

        device->DestroyRenderSurface(color);
        device->DestroyRenderSurface(depth);
        // The materials hold plain pointers to the shaders, so they are released before the
        // shaders are deleted.
        for (SharedMaterialData* material : materials)
            material->Release();
        for (Shader* shader : {caster, noCaster, fallback})
            DeleteEngineObject(shader);
    }
    // The block above has ended by now, so the cull results and their nodes are gone before the
    // context is destroyed.
    DestroyGlobalPassContext();
}
