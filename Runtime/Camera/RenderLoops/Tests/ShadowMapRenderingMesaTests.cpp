// Whole shadow maps drawn on the OpenGL ES device over a real Mesa context from hand-filled job
// headers, read back through a blit: the map's depth texture is the depth buffer of 255 full-screen
// draws at rising depths that each add one step of colour where the map lies deeper, so each texel
// reads its depth in 256ths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/RenderLoops/Tests/ShadowMapRenderingTestSupport.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

// Each test fills a shadow job header by hand, lets RenderShadowMap draw it, and compares the
// texels read back with levels worked out from the projection. The casters are boxes whose draw
// callback notes the device state it runs under in file-level globals, and fake command buffers
// note the light's events in the same way. The fixture owns the light, header, caster shader and
// material and holds one map at a time. A test therefore sets up the lighting, adds casters,
// renders, works out the expected level and only then reads the map. A test that renders more than
// once releases the old light and makes a new one in between, which also empties the two record
// lists.
void InstallImageLayer();
void InstallTexturesLayer();

using namespace shadow_map_tests;

namespace
{
    // A unit cube around the origin from gl_VertexID (36 vertices), written at its depth only.
    const char kShadowMesaCasterProgram[] =
        "#version 300 es\n"
        "uniform highp mat4 velto_ObjectToWorld;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "#ifdef VERTEX\n"
        "const int kCorners[36] = int[36](0,1,2, 1,3,2, 4,6,5, 5,6,7, 0,2,4, 4,2,6, 1,5,3, 5,7,3, 0,4,1, 1,4,5, 2,3,6, 3,7,6);\n"
        "void main() {\n"
        "    int c = kCorners[gl_VertexID];\n"
        "    vec3 p = vec3(float(c & 1), float((c >> 1) & 1), float((c >> 2) & 1)) - 0.5;\n"
        "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(p, 1.0));\n"
        "}\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";

    // Where each caster draw went (the viewport's x), and the mirroring and stereo mode it saw.
    std::vector<int> g_MesaDrawViewports;
    // These two hold the state of the latest draw only. NewLight does not reset them, so they mean
    // something only after a render that really drew.
    bool g_MesaDrawMirrored = false;
    int g_MesaDrawStereoMode = -1;
    // Runs as the node's draw callback inside RenderShadowMap, so it sees state that may be put
    // back by the time the render returns. The viewport's x tells which cell of the map is being
    // drawn: 0 for the first 16-texel cell, 16 for the second. No vertex buffer is bound, because
    // the vertex shader builds the 36 corners from gl_VertexID.
    void DrawMesaCube(const RenderNode*, int, int, void*)
    {
        GfxDevice& device = GetGfxDevice();
        g_MesaDrawViewports.push_back(device.GetViewport().x);
        g_MesaDrawMirrored = device.GetRenderState().userBackface;
        g_MesaDrawStereoMode = device.GetSinglePassStereoMode();
        device.DrawNullGeometry(kPrimitiveTriangles, 36, 1);
    }

    // Position is the box's centre and scale its full edge lengths, since the shader's corners run
    // from -0.5 to 0.5. A scale of 40 thus reaches from -20 to 20.
    RenderNode MesaCubeNode(const Vector3f& position, const Vector3f& scale)
    {
        RenderNode node;
        // Fields not set below read as zero instead of stack garbage; the cast to void* names the
        // raw overwrite of a class object as intended.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.worldMatrix.SetScale(scale);
        // SetScale has left a pure scale, so writing the translation straight into column 3 gives
        // corner * scale + position, with the position itself unscaled.
        node.worldMatrix.Get(0, 3) = position.x;
        node.worldMatrix.Get(1, 3) = position.y;
        node.worldMatrix.Get(2, 3) = position.z;
        // The box takes half extents, hence the 0.5. It has to match the matrix, because a caster
        // outside a face's planes is not drawn there.
        node.worldBounds = AABB(position, Vector3f(scale.x * 0.5f, scale.y * 0.5f, scale.z * 0.5f));
        node.rendererFlags = kRendererTypeMeshRenderer | (1u << kRendererCastShadowsShift);
        node.lightmapIndex = kLightmapIndexNone;
        node.realtimeLightmapIndex = kLightmapIndexNone;
        node.drawCallback = &DrawMesaCube;
        return node;
    }

    // The light's command buffers at each event, noted with the viewport's x they ran in.
    struct MesaEvent
    {
        // An index into the light's events, below kLightEventCount.
        int event;
        // Holds -1 for events outside a cascade's pass, where the viewport is not part of what the
        // tests compare.
        int viewportX;
        bool operator==(const MesaEvent& o) const { return event == o.event && viewportX == o.viewportX; }
    };
    std::vector<MesaEvent> g_MesaEvents;
    // Stand for command buffers, one 16-byte slot per event. Only their addresses carry meaning:
    // no command buffer is ever built in them, so nothing may use one as a real object.
    alignas(16) char g_MesaEventTokens[kLightEventCount][16];
    void NoteMesaEvent(RenderingCommandBuffer& buffer, ShaderPassContext&, RenderNodeQueue*, int32_t)
    {
        // The slot's distance from the start of the array gives back the event: a token 64 bytes
        // in is event 4.
        const int event = int((reinterpret_cast<char*>(&buffer) - &g_MesaEventTokens[0][0]) / 16);
        const bool pass = event == kLightEventBeforeShadowMapPass || event == kLightEventAfterShadowMapPass;
        g_MesaEvents.push_back(MesaEvent{event, pass ? GetGfxDevice().GetViewport().x : -1});
    }

    // The cast checks nothing, so F has to be the pointer type of exactly the entry that is named.
    template<class F> F GLEntry(const char* name) { return reinterpret_cast<F>(GetGLProcAddress(name)); }

    // The caller owns the returned program and deletes it. Compile status is not asked for
    // separately: a stage that fails to compile makes the link fail, and that fails the test
    // through EXPECT_EQ while the function still returns the program.
    GLuint CompileMesaProgram(const char* vertex, const char* fragment)
    {
        auto createShader = GLEntry<PFNGLCREATESHADERPROC>("glCreateShader");
        auto shaderSource = GLEntry<PFNGLSHADERSOURCEPROC>("glShaderSource");
        auto compileShader = GLEntry<PFNGLCOMPILESHADERPROC>("glCompileShader");
        auto createProgram = GLEntry<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
        auto attachShader = GLEntry<PFNGLATTACHSHADERPROC>("glAttachShader");
        auto linkProgram = GLEntry<PFNGLLINKPROGRAMPROC>("glLinkProgram");
        auto deleteShader = GLEntry<PFNGLDELETESHADERPROC>("glDeleteShader");
        auto getProgramiv = GLEntry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
        const GLuint program = createProgram();
        for (const auto& stage : {std::make_pair(GLenum(GL_VERTEX_SHADER), vertex), std::make_pair(GLenum(GL_FRAGMENT_SHADER), fragment)})
        {
            const GLuint shader = createShader(stage.first);
            shaderSource(shader, 1, &stage.second, nullptr);
            compileShader(shader);
            attachShader(program, shader);
            // An attached shader is only flagged by this and lives on until the program lets go of
            // it, so the link below still works and the shader goes away with the program.
            deleteShader(shader);
        }
        linkProgram(program);
        GLint linked = 0;
        getProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(GL_TRUE, linked);
        return program;
    }

    // The depth of every texel of level 0 of a depth texture (a cube face through its face target), in
    // 256ths: 255 for the cleared depth 1. The GL state the blit touches is put back afterwards.
    std::vector<int> ReadDepthThroughBlit(GLuint texture, GLenum target, int width, int height)
    {
        auto getIntegerv = GLEntry<PFNGLGETINTEGERVPROC>("glGetIntegerv");
        auto isEnabled = GLEntry<PFNGLISENABLEDPROC>("glIsEnabled");
        auto enable = GLEntry<PFNGLENABLEPROC>("glEnable");
        auto disable = GLEntry<PFNGLDISABLEPROC>("glDisable");
        auto genFramebuffers = GLEntry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
        auto bindFramebuffer = GLEntry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        auto framebufferTexture2D = GLEntry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
        auto genRenderbuffers = GLEntry<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
        auto bindRenderbuffer = GLEntry<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
        auto renderbufferStorage = GLEntry<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
        auto framebufferRenderbuffer = GLEntry<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
        auto checkStatus = GLEntry<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
        auto deleteFramebuffers = GLEntry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
        auto deleteRenderbuffers = GLEntry<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
        auto useProgram = GLEntry<PFNGLUSEPROGRAMPROC>("glUseProgram");
        auto deleteProgram = GLEntry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
        auto getUniformLocation = GLEntry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
        auto uniform1f = GLEntry<PFNGLUNIFORM1FPROC>("glUniform1f");
        auto viewport = GLEntry<PFNGLVIEWPORTPROC>("glViewport");
        auto depthFunc = GLEntry<PFNGLDEPTHFUNCPROC>("glDepthFunc");
        auto depthMask = GLEntry<PFNGLDEPTHMASKPROC>("glDepthMask");
        auto colorMask = GLEntry<PFNGLCOLORMASKPROC>("glColorMask");
        auto blendFunc = GLEntry<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate");
        auto blendEquation = GLEntry<PFNGLBLENDEQUATIONSEPARATEPROC>("glBlendEquationSeparate");
        auto clearColor = GLEntry<PFNGLCLEARCOLORPROC>("glClearColor");
        auto clear = GLEntry<PFNGLCLEARPROC>("glClear");
        auto drawArrays = GLEntry<PFNGLDRAWARRAYSPROC>("glDrawArrays");
        auto readPixels = GLEntry<PFNGLREADPIXELSPROC>("glReadPixels");
        auto bindVertexArray = GLEntry<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
        auto drawBuffers = GLEntry<PFNGLDRAWBUFFERSPROC>("glDrawBuffers");
        auto readBuffer = GLEntry<PFNGLREADBUFFERPROC>("glReadBuffer");

        GLint framebuffer = 0, program = 0, vertexArray = 0, renderbuffer = 0, view[4] = {}, func = 0, mask = 0, writeMask[4] = {};
        GLint blend[4] = {}, equation[2] = {};
        // Saved before the first change, since the blit calls GL directly and the device does not
        // see those calls.
        getIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        getIntegerv(GL_CURRENT_PROGRAM, &program);
        getIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        getIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        getIntegerv(GL_VIEWPORT, view);
        getIntegerv(GL_DEPTH_FUNC, &func);
        getIntegerv(GL_DEPTH_WRITEMASK, &mask);
        getIntegerv(GL_COLOR_WRITEMASK, writeMask);
        getIntegerv(GL_BLEND_SRC_RGB, &blend[0]);
        getIntegerv(GL_BLEND_DST_RGB, &blend[1]);
        getIntegerv(GL_BLEND_SRC_ALPHA, &blend[2]);
        getIntegerv(GL_BLEND_DST_ALPHA, &blend[3]);
        getIntegerv(GL_BLEND_EQUATION_RGB, &equation[0]);
        getIntegerv(GL_BLEND_EQUATION_ALPHA, &equation[1]);
        // The order matters: the blit turns the first two on and the loop starting at index 2
        // turns the other four off. A new switch to be disabled belongs at the end, with the array
        // size and the loop bounds raised to match.
        const GLenum switches[] = {GL_DEPTH_TEST, GL_BLEND, GL_SCISSOR_TEST, GL_CULL_FACE, GL_POLYGON_OFFSET_FILL, GL_STENCIL_TEST};
        GLboolean enabled[6];
        for (int i = 0; i < 6; ++i)
            enabled[i] = isEnabled(switches[i]);

        GLuint fbo = 0, color = 0;
        genFramebuffers(1, &fbo);
        bindFramebuffer(GL_FRAMEBUFFER, fbo);
        genRenderbuffers(1, &color);
        bindRenderbuffer(GL_RENDERBUFFER, color);
        renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        // As a depth attachment the map is only tested against, not sampled, so its filter and
        // comparison settings have no influence on the levels read.
        framebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, texture, 0);
        const GLenum attachment = GL_COLOR_ATTACHMENT0;
        // Draw and read buffers belong to the framebuffer object, so they need no saving and
        // disappear with fbo.
        drawBuffers(1, &attachment);
        readBuffer(GL_COLOR_ATTACHMENT0);
        std::vector<int> depths;
        // An incomplete framebuffer leaves the result empty but still runs the restoring code
        // below; ReadMap's size check then reports it.
        if (checkStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            // Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), one triangle that covers
            // the whole viewport without a diagonal seam. With w = 1, the z of u_Depth * 2 - 1
            // comes out as window depth u_Depth under the usual 0 to 1 depth range. The fragment
            // adds 1/255, exactly one step of an 8-bit channel.
            const GLuint probe = CompileMesaProgram(
                "#version 300 es\nuniform highp float u_Depth;\n"
                "void main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), u_Depth * 2.0 - 1.0, 1.0); }\n",
                "#version 300 es\nout lowp vec4 c;\nvoid main() { c = vec4(1.0 / 255.0); }\n");
            useProgram(probe);
            bindVertexArray(0);
            // Has to come before the clear, which a scissor would clip. Culling could drop the
            // triangle, a polygon offset would shift the depths it probes, and a stencil test
            // could reject its fragments.
            for (int i = 2; i < 6; ++i)
                disable(switches[i]);
            viewport(0, 0, width, height);
            // The colour mask applies to clears as well, and shadow passes may have left it off.
            colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            clearColor(0, 0, 0, 0);
            clear(GL_COLOR_BUFFER_BIT);
            enable(GL_DEPTH_TEST);
            // Draw k passes where k / 256 is strictly less than the stored depth. A texel at 0.5
            // passes draws 1 to 127 and reads 127; one at 1 passes all 255.
            depthFunc(GL_LESS);
            // With writes on, draw 1 would store 1/256 wherever it passed and the later, deeper
            // draws would fail, leaving a count of 1 and a ruined map.
            depthMask(GL_FALSE);
            enable(GL_BLEND);
            // Plain addition makes the colour a counter. At most 255 draws add one step each, so
            // an 8-bit channel can hold the full count.
            blendFunc(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
            blendEquation(GL_FUNC_ADD, GL_FUNC_ADD);
            const GLint location = getUniformLocation(probe, "u_Depth");
            for (int k = 1; k < 256; ++k)
            {
                uniform1f(location, float(k) / 256.0f);
                drawArrays(GL_TRIANGLES, 0, 3);
            }
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
            readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            // The channels all carry the same count, so red alone is kept. Rows run from the
            // bottom up as glReadPixels delivers them, and texel (x, y) ends up at y * width + x.
            for (size_t i = 0; i < pixels.size(); i += 4)
                depths.push_back(pixels[i]);
            // A program in use is only flagged for deletion, so it is unbound first and goes at
            // once.
            useProgram(0);
            deleteProgram(probe);
        }
        // The old bindings come back before the temporary objects are deleted, so neither is still
        // bound when it goes.
        bindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        bindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
        deleteRenderbuffers(1, &color);
        deleteFramebuffers(1, &fbo);
        useProgram(GLuint(program));
        bindVertexArray(GLuint(vertexArray));
        viewport(view[0], view[1], view[2], view[3]);
        depthFunc(GLenum(func));
        depthMask(GLboolean(mask));
        colorMask(GLboolean(writeMask[0]), GLboolean(writeMask[1]), GLboolean(writeMask[2]), GLboolean(writeMask[3]));
        blendFunc(GLenum(blend[0]), GLenum(blend[1]), GLenum(blend[2]), GLenum(blend[3]));
        blendEquation(GLenum(equation[0]), GLenum(equation[1]));
        for (int i = 0; i < 6; ++i)
            (enabled[i] ? enable : disable)(switches[i]);
        return depths;
    }

    // The view of a light at the position looking down the world's -Y (the -Y cube face's basis).
    Matrix4x4f LookDownView(const Vector3f& position)
    {
        // The third row points backwards because the view looks down its own -Z.
        const Vector3f right(1, 0, 0), up(0, 0, -1), back(0, 1, 0);
        Matrix4x4f view;
        view.SetIdentity();
        const Vector3f rows[3] = {right, up, back};
        for (int r = 0; r < 3; ++r)
        {
            view.Get(r, 0) = rows[r].x;
            view.Get(r, 1) = rows[r].y;
            view.Get(r, 2) = rows[r].z;
            // Minus the dot product moves the light to the view's origin. For a light at (0, 5, 0)
            // the last row's offset is -5, so a floor at y = 0 gets view z = -5, which is 5 units
            // ahead.
            view.Get(r, 3) = -(rows[r].x * position.x + rows[r].y * position.y + rows[r].z * position.z);
        }
        return view;
    }
}

class ShadowMapMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a context the device stays null and the test is skipped before anything else is
        // created.
        device = StartMesaDevice();
        if (device == nullptr)
            GTEST_SKIP() << "no headless OpenGL ES 3 context";
        InstallImageLayer();
        InstallTexturesLayer();
        InstallShaderAssetLayer();
        RegisterBuiltinShaderKeywords();
        RegisterBuiltinShaderTags();
        CreateGlobalPassContext();
        // The manager outlives a test: TearDown empties it but does not destroy it, so a later
        // test may find it already there.
        if (GetRenderBufferManager() == nullptr)
            CreateRenderBufferManager();
        // The tests render with this copy and switch keywords on it, not on the global context.
        context.CopyFrom(*GetGlobalPassContext());
        shader = BuildShadowCasterShader(kShadowMesaCasterProgram);
        material = VELTO_NEW(SharedMaterialData, kMemShader, kMemShader);
        NewLight();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skip in SetUp, when there is nothing to release.
        if (device == nullptr)
            return;
        // Hands the map back to the render buffer manager, so it has to come before the manager's
        // Cleanup.
        ReleaseLight();
        material->Release();
        DeleteEngineObject(shader);
        GetRenderBufferManager()->Cleanup();
        DestroyGlobalPassContext();
    }

    // A fresh light and header (format 3, the native shadow-map format), nothing recorded yet.
    void NewLight()
    {
        // The old pointers are overwritten without a release, so outside SetUp a call to
        // ReleaseLight must come first.
        light = VELTO_NEW(SharedLightData, kMemTempAlloc, kMemTempAlloc);
        header = new ShadowMapJobHeader(*light, nullptr);
        header->cullData.worldToClip.SetIdentity();
        header->format = 3;
        header->depthBits = 1;
        // The records are emptied here rather than after a render, so a test can still look at
        // them once RenderShadowMap has returned.
        g_MesaDrawViewports.clear();
        g_MesaEvents.clear();
    }
    // Safe only once per NewLight, because light and header are released but their pointers stay
    // as they were.
    void ReleaseLight()
    {
        // A test that stopped before rendering has no map to give back.
        if (map != nullptr)
            GetRenderBufferManager()->ReleaseTempBuffer(map);
        // Keeps the next ReleaseLight, at the latest the one in TearDown, from returning the same
        // map twice.
        map = nullptr;
        // The header was built on the light, so it is released first.
        header->Release();
        light->Release();
    }

    // Bit i of a mask lets the caster into cascade i, so 1 means the first and 2 the second. There
    // must be a mask for each node. AddCaster gets positions counted from 0, which match the queue
    // only while it was empty before, so this is called once per header.
    void AddCasters(const std::vector<RenderNode>& nodes, const std::vector<uint32_t>& masks)
    {
        for (const RenderNode& node : nodes)
            header->casterQueue.GetNodeArray().push_back(node);
        for (size_t i = 0; i < nodes.size(); ++i)
            AddCaster(*header, int(i), shader, material, masks[i]);
    }

    // A directional light looking down -Z from the origin: orthographic over x and y in -8..8, depth
    // from 0.1 to 10.1, so a caster at z = -d lies at depth (d - 0.1) / 10.
    void SetUpCascades(int columns, int cellSize, const std::vector<bool>& valid)
    {
        // The cells lie side by side in a single row: two columns of 16 give a map 32 wide and 16
        // high. Cascades that are not valid still count and keep their cell.
        header->lightType = kLightDirectional;
        header->columns = columns;
        header->rows = 1;
        header->cellWidth = header->cellHeight = cellSize;
        header->width = columns * cellSize;
        header->height = cellSize;
        header->cascadeRecordCount = header->cascadeCount = int(valid.size());
        for (size_t i = 0; i < valid.size(); ++i)
        {
            CascadeRecord& cascade = header->cascades[i];
            cascade.valid = valid[i];
            cascade.worldToLightView.SetIdentity();
            cascade.projection.SetOrtho(-8, 8, -8, 8, 0.1f, 10.1f);
            // The view is 16 units wide, so a cell of 16 texels has texels of 1 unit.
            cascade.texelSizeX = cascade.texelSizeY = 16.0f / float(cellSize);
        }
    }

    // Needs a map that was rendered. For a cube map the target names the one face to read. The
    // checks in here do not end the test, so callers assert the size before they index the result.
    std::vector<int> ReadMap(GLenum target = GL_TEXTURE_2D)
    {
        // On this device the native pointer is the GL texture name itself, carried in a pointer.
        const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(map->GetTextureID())));
        EXPECT_NE(0u, name);
        std::vector<int> depths = ReadDepthThroughBlit(name, target, map->GetWidth(), map->GetHeight());
        // The blit has changed GL state behind the device, so whatever the device remembers of it
        // is dropped before it draws again.
        device->InvalidateState();
        EXPECT_EQ(size_t(map->GetWidth() * map->GetHeight()), depths.size());
        return depths;
    }

    // The six faces of a point light at the position, +X, -X, +Y, -Y, +Z, -Z: the rows right, up
    // and back of each face's view, 90 degree perspectives out to 10.1.
    void SetCubeFaces(const Vector3f& lightPosition)
    {
        const Vector3f faces[6][3] = {
            {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
            {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},   {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
            {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},  {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
        };
        // The rows work as in LookDownView. For +X the back row is (-1, 0, 0), so a point 3 units
        // along +X from the light gets view z = -3 and lies in front of that face.
        for (int f = 0; f < kShadowCubeFaceCount; ++f)
        {
            Matrix4x4f& view = header->cubeViews[f];
            view.SetIdentity();
            for (int r = 0; r < 3; ++r)
            {
                const Vector3f& axis = faces[f][r];
                view.Get(r, 0) = axis.x;
                view.Get(r, 1) = axis.y;
                view.Get(r, 2) = axis.z;
                view.Get(r, 3) = -(axis.x * lightPosition.x + axis.y * lightPosition.y + axis.z * lightPosition.z);
            }
            header->cubeProjections[f].SetPerspective(90, 1, 0.5f, 10.1f);
        }
    }

    // The level ReadMap gives a caster at view depth d under the device projection the map was drawn
    // with (the device decides the clip-depth range).
    int ExpectedDepthLevel(float d) const
    {
        // Reads the projection last set on the device, so it has to be called after the render in
        // question and before another one.
        const Matrix4x4f& p = device->GetDeviceProjectionMatrix();
        // A point straight ahead at distance d has view coordinates (0, 0, -d, 1), so only the
        // last two columns count. For an orthographic projection w stays 1; for a perspective one
        // it becomes d.
        const float z = -p.Get(2, 2) * d + p.Get(2, 3);
        const float w = -p.Get(3, 2) * d + p.Get(3, 3);
        const float window = (z / w + 1.0f) * 0.5f;
        // This is how many k satisfy k / 256 < window, the same count the blit makes. In the
        // cascade projection distance 5 lies at 0.49, and 0.49 * 256 = 125.44 rounds up to 126 and
        // gives 125.
        return int(std::ceil(window * 256.0f)) - 1;
    }

    // Acts on the current light, so it comes after NewLight, and RemoveEventDouble must follow
    // before that light is released.
    void InstallEventDouble()
    {
        savedServices = GetCameraServices();
        CameraServices services = savedServices;
        // Retaining or releasing a token as if it were a command buffer would work on memory that
        // holds none, so both services are cleared before the first token is added.
        services.retainCommandBuffer = nullptr;
        services.releaseCommandBuffer = nullptr;
        services.executeCommandBuffer = &NoteMesaEvent;
        InstallCameraServices(services);
        for (int event = 0; event < kLightEventCount; ++event)
            light->AddCommandBuffer(event, reinterpret_cast<RenderingCommandBuffer*>(g_MesaEventTokens[event]));
    }
    void RemoveEventDouble()
    {
        // The tokens leave the light while the double is still installed, so the real services are
        // never handed one.
        light->RemoveAllCommandBuffers();
        InstallCameraServices(savedServices);
    }

    // Null marks a skipped test.
    GfxDevice* device = nullptr;
    ShaderPassContext context;
    Shader* shader = nullptr;
    SharedMaterialData* material = nullptr;
    SharedLightData* light = nullptr;
    ShadowMapJobHeader* header = nullptr;
    // Borrowed from the render buffer manager; null while no map is held. Tests store the result
    // here at once, so it is given back even when an assertion ends the test early.
    RenderTexture* map = nullptr;
    // Filled by InstallEventDouble and of use only until RemoveEventDouble.
    CameraServices savedServices;
};

TEST_F(ShadowMapMesaTest, ASingleCascadeLeavesAOneTexelBorderAtDepthOne)
{
    SetUpCascades(1, 16, {true});
    // A slab wider than the cascade, 5 units from the light.
    AddCasters({MesaCubeNode(Vector3f(0, 0, -5.0f), Vector3f(40, 40, 0.01f))}, {1});
    map = RenderShadowMap(*header, context, 0);
    ASSERT_NE(nullptr, map);
    EXPECT_STREQ("Shadowmap", map->GetName());
    EXPECT_EQ(0, map->GetSettings().m_FilterMode);  // hard shadows, one cascade: point filtering
    // Taken before the map is read, while the device still has the projection of the draw. The
    // slab's front is half of 0.01 nearer than 5, well within the 2 levels allowed below.
    const int slab = ExpectedDepthLevel(5.0f);
    const std::vector<int> depths = ReadMap();
    ASSERT_EQ(256u, depths.size());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            const int depth = depths[size_t(y * 16 + x)];
            if (border)
                EXPECT_EQ(255, depth) << x << ", " << y;
            else
                EXPECT_NEAR(slab, depth, 2) << x << ", " << y;
        }
    // The border comes from a scissor around the inner texels, which must not stay on for whatever
    // is drawn next.
    EXPECT_FALSE(device->IsScissorEnabled());
}

TEST_F(ShadowMapMesaTest, CascadesDrawIntoTheirCellsWithTheCastersTheirMasksNameAndAnInvalidCascadeRunsNothing)
{
    // The expected events stand in the order they run, with the cell they ran in: {4, 16} is the
    // event before the pass in the cell at x = 16. Events 0 and 1 frame the whole map and come
    // once, however many cascades are drawn.
    struct Case
    {
        const char* name;
        bool secondValid;
        float rightDistance;  // 0: cleared
        std::vector<MesaEvent> events;
        std::vector<int> drawViewports;
    };
    const Case cases[] = {
        {"two cascades", true, 7.5f, {{0, -1}, {4, 0}, {5, 0}, {4, 16}, {5, 16}, {1, -1}}, {0, 16}},
        {"second cascade invalid", false, 0.0f, {{0, -1}, {4, 0}, {5, 0}, {1, -1}}, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Replaces the light from SetUp or from the previous case, so the records start empty for
        // each case.
        ReleaseLight();
        NewLight();
        InstallEventDouble();
        SetUpCascades(2, 16, {true, c.secondValid});
        // Cascade 0 draws the near slab, cascade 1 the far one; both cover everything.
        AddCasters({MesaCubeNode(Vector3f(0, 0, -2.5f), Vector3f(40, 40, 0.01f)), MesaCubeNode(Vector3f(0, 0, -7.5f), Vector3f(40, 40, 0.01f))}, {1, 2});
        map = RenderShadowMap(*header, context, 0);
        // Comes before the assertions, so a failure that leaves the test early cannot leave the
        // double installed.
        RemoveEventDouble();
        ASSERT_NE(nullptr, map);
        ASSERT_EQ(32, map->GetWidth());
        ASSERT_EQ(16, map->GetHeight());
        EXPECT_EQ(c.events, g_MesaEvents);
        EXPECT_EQ(c.drawViewports, g_MesaDrawViewports);
        // Distances 2.5 and 7.5 lie at depths 0.24 and 0.74, levels 61 and 189, so a slab drawn
        // into the wrong cell is far outside the tolerance. In the invalid case the second slab is
        // still queued, and its cell has to stay at 255.
        const int left = ExpectedDepthLevel(2.5f);
        const int right = c.rightDistance > 0.0f ? ExpectedDepthLevel(c.rightDistance) : 255;
        const std::vector<int> depths = ReadMap();
        ASSERT_EQ(512u, depths.size());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
            {
                // No scissor with more than one cascade: the cells are drawn to their edges.
                const int depth = depths[size_t(y * 32 + x)];
                if (x < 16)
                    EXPECT_NEAR(left, depth, 2) << x << ", " << y;
                else
                    EXPECT_NEAR(right, depth, 2) << x << ", " << y;
            }
    }
}

TEST_F(ShadowMapMesaTest, ACubeBetweenASpotOrPointLightAndTheFloorLiesInTheMapWhereTheFloorWouldBe)
{
    struct Case
    {
        const char* name;
        int lightType;
        int shadowType;
        int filterMode;
    };
    const Case cases[] = {
        {"spot, hard", kLightSpot, 1, 0},
        {"spot, soft", kLightSpot, 2, 1},
        {"point, hard", kLightPoint, 1, 0},
        {"point, soft", kLightPoint, 2, 1},
    };
    const Vector3f lightPosition(0, 5, 0);
    const int size = 32;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Point maps are native depth cubes (Mesa has them).
        if (c.lightType == kLightPoint && !GetGraphicsCaps().hasNativeShadowMapCubes)
            continue;
        // Index 0 holds the map with the floor alone, index 1 the one with the cube added.
        std::vector<int> maps[2];
        for (int withCube = 0; withCube < 2; ++withCube)
        {
            ReleaseLight();
            NewLight();
            header->lightType = c.lightType;
            header->shadowType = c.shadowType;
            header->lightPosition = lightPosition;
            header->lightRange = 10;
            header->nearPlane = 0.5f;
            header->width = header->height = size;
            // The spot and cube fields are both filled for either light type; the type and this
            // flag decide which the render uses.
            header->isCube = c.lightType == kLightPoint;
            // The same basis as the -Y cube face, so spot and point maps show the scene alike and
            // the same two texels can be checked in both.
            header->spotView = LookDownView(lightPosition);
            header->spotProjection.SetPerspective(90, 1, 0.5f, 10);
            SetCubeFaces(lightPosition);
            std::vector<RenderNode> nodes = {MesaCubeNode(Vector3f(0, 0, 0), Vector3f(20, 0.02f, 20))};
            if (withCube == 1)
                nodes.push_back(MesaCubeNode(Vector3f(0, 2, 0), Vector3f(1, 1, 1)));
            AddCasters(nodes, std::vector<uint32_t>(nodes.size(), 1u));
            map = RenderShadowMap(*header, context, 0);
            ASSERT_NE(nullptr, map);
            EXPECT_EQ(c.filterMode, map->GetSettings().m_FilterMode);
            maps[withCube] = ReadMap(c.lightType == kLightPoint ? GLenum(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y) : GLenum(GL_TEXTURE_2D));
            ASSERT_EQ(size_t(size * size), maps[withCube].size());
        }
        // Straight below the light the cube's top (2.5 units away) replaces the floor (5 units); a
        // texel at the side still holds the floor.
        const size_t centre = size_t(size / 2 * size + size / 2);
        // Texel 3 looks about 0.78 of the way to the edge. The cube's top, 0.5 to each side at
        // distance 2.5, reaches only 0.2, about texels 13 to 19, so the cube cannot cover it.
        const size_t side = size_t(size / 2 * size + 3);
        EXPECT_LT(maps[0][centre], 255);
        // Under the spot projection, before any bias, the floor lies near level 242 and the cube's
        // top near 215, so a margin of 3 rules out rounding without being tight.
        EXPECT_LT(maps[1][centre] + 3, maps[0][centre]);
        EXPECT_EQ(maps[0][side], maps[1][side]);
        EXPECT_LT(maps[1][side], 255);
    }
}

TEST_F(ShadowMapMesaTest, MirroredFacesAndSuspendedStereoLastOnlyWhileAPointMapIsDrawn)
{
    if (!GetGraphicsCaps().hasNativeShadowMapCubes)
        GTEST_SKIP() << "no native depth cube maps";
    header->lightType = kLightPoint;
    header->lightRange = 10;
    header->width = header->height = 8;
    header->isCube = true;
    SetCubeFaces(Vector3f(0, 0, 0));
    AddCasters({MesaCubeNode(Vector3f(0, 0, -3), Vector3f(1, 1, 1))}, {1});
    // Stereo mode and keyword start switched on, backface mode off. Each is the opposite of what
    // the draw should see or would leave behind, so a missing restore shows in the checks after
    // the render.
    device->SetSinglePassStereo(2);
    context.keywords.Enable(30);  // STEREO_INSTANCING_ON
    device->SetUserBackfaceMode(false);
    device->SetWireframe(false);
    map = RenderShadowMap(*header, context, 0);
    ASSERT_NE(nullptr, map);
    // The cube straight down -Z lies outside the side planes of every other face: one draw.
    EXPECT_EQ(1u, g_MesaDrawViewports.size());
    // This and the stereo mode below it were noted by the draw callback during the render; the
    // device queries after them show the state once it has returned.
    EXPECT_TRUE(g_MesaDrawMirrored);
    EXPECT_EQ(0, g_MesaDrawStereoMode);
    EXPECT_EQ(2, device->GetSinglePassStereoMode());
    EXPECT_TRUE(context.keywords.IsEnabled(30));
    EXPECT_FALSE(device->GetRenderState().userBackface);
    EXPECT_EQ(-1, device->GetRenderState().forceCullMode);
    // Started at -1 so that the zeros expected below can only come from the device.
    float bias = -1, slope = -1;
    device->GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(0.0f, bias);
    EXPECT_EQ(0.0f, slope);
    // The stereo mode was set by this test and not by the render, so the test itself turns it off
    // again.
    device->SetSinglePassStereo(0);
}
