// The shadow sample's frame on a real headless ES context (Mesa): the player started on the shadow
// sample as main starts it, its "Cube" copied to 1,000 caster cubes in a 40 x 25 grid over the floor
// under the one directional light of one cascade. Measured: the frame through the render manager
// (RenderDisplayCameras(0), then glFinish) with the light's hard shadows on, minus the same frame with
// its shadows off: the shadow map's culling, job and caster draws, the screen-space collection and the
// receivers' shadow values. Baseline: the same 1,000 cubes drawn directly through the device's GL
// entry table into a depth texture of the map's size with a depth-only program (per cube the matrix
// uniform and glDrawElements, then glFinish). The ratio of the best processor times of the drawing
// thread is printed, and that of the wall-clock times with the rasterizer's threads; the shadows are
// expected within 2 times the direct draws.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/PlayerGridFrame.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int kShadowGridColumns = 40, kShadowGridRows = 25;

    // Fetches a GL function by its table entry and casts it to the type the caller names. Nothing
    // checks that the type fits the entry, so the two must be changed together. The cast of the
    // device also requires the GLES device to be the active one.
    template<class Entry>
    Entry ShadowGL(GLEntry entry)
    {
        return reinterpret_cast<Entry>(static_cast<GfxDeviceGLES&>(GetGfxDevice()).GetApi().GetEntry(entry));
    }

    // Set by BuildShadowGrid and owned by the light. The frame runs switch the shadows through it.
    SharedLightData* s_Sun = nullptr;
    // World matrices of all the cubes, recorded by BuildShadowGrid. The direct draws place their
    // cubes with them, and the list's size is the item count of all three runs.
    std::vector<Matrix4x4f> s_CubeWorlds;
    // Filled by FindShadowMapSize and needed by MakeDirectShadowDraws for the depth texture, so
    // that both sides fill a map of the same size.
    int s_MapWidth = 0, s_MapHeight = 0;

    // The direct draws' GL objects: a depth-only program, the cube's buffers and a depth texture of
    // the map's size in its own framebuffer.
    struct DirectShadowDraws
    {
        GLuint program = 0, vertexArray = 0, vertexBuffer = 0, indexBuffer = 0, texture = 0, framebuffer = 0;
        GLint matrixLocation = -1;
        Matrix4x4f lightViewProjection;
    };
    DirectShadowDraws s_Direct;

    // Returns 0 when compilation fails. GL never uses 0 as a shader name, so the caller can test
    // for it.
    GLuint CompileShadowStage(GLenum type, const char* text)
    {
        const GLuint shader = ShadowGL<PFNGLCREATESHADERPROC>(kGL_glCreateShader)(type);
        ShadowGL<PFNGLSHADERSOURCEPROC>(kGL_glShaderSource)(shader, 1, &text, nullptr);
        ShadowGL<PFNGLCOMPILESHADERPROC>(kGL_glCompileShader)(shader);
        GLint compiled = 0;
        ShadowGL<PFNGLGETSHADERIVPROC>(kGL_glGetShaderiv)(shader, GL_COMPILE_STATUS, &compiled);
        return compiled == GL_TRUE ? shader : 0;
    }

    // Needs the map size, so it runs after FindShadowMapSize. It returns false if a shader, the
    // link, the framebuffer or the matrix uniform is not usable. Bindings it changes are read
    // first and put back, because the engine's renderer goes on using the same context.
    bool MakeDirectShadowDraws()
    {
        // The attribute is a vec4 but the buffer supplies three floats per corner. GL fills in w =
        // 1, which lets the matrix's translation take effect.
        static const char kVertex[] = "#version 300 es\n"
                                      "uniform highp mat4 u_Matrix;\n"
                                      "in highp vec4 in_POSITION0;\n"
                                      "void main() { gl_Position = u_Matrix * in_POSITION0; }\n";
        // The fragment stage has no output, as only depth is written.
        static const char kFragment[] = "#version 300 es\n"
                                        "void main() {}\n";
        const GLuint vertex = CompileShadowStage(GL_VERTEX_SHADER, kVertex);
        const GLuint fragment = CompileShadowStage(GL_FRAGMENT_SHADER, kFragment);
        if (vertex == 0 || fragment == 0)
            return false;
        DirectShadowDraws& d = s_Direct;
        d.program = ShadowGL<PFNGLCREATEPROGRAMPROC>(kGL_glCreateProgram)();
        ShadowGL<PFNGLATTACHSHADERPROC>(kGL_glAttachShader)(d.program, vertex);
        ShadowGL<PFNGLATTACHSHADERPROC>(kGL_glAttachShader)(d.program, fragment);
        // An attribute location takes effect at the next link, so this must come before
        // glLinkProgram. Location 0 is the one enabled and pointed at the corners below.
        ShadowGL<PFNGLBINDATTRIBLOCATIONPROC>(kGL_glBindAttribLocation)(d.program, 0, "in_POSITION0");
        ShadowGL<PFNGLLINKPROGRAMPROC>(kGL_glLinkProgram)(d.program);
        GLint linked = 0;
        ShadowGL<PFNGLGETPROGRAMIVPROC>(kGL_glGetProgramiv)(d.program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE)
            return false;
        d.matrixLocation = ShadowGL<PFNGLGETUNIFORMLOCATIONPROC>(kGL_glGetUniformLocation)(d.program, "u_Matrix");

        // The unit cube: eight corners, twelve triangles.
        const float corners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                     {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
        // Two triangles for each of the six faces, 36 indices in all. They are 16-bit, matching
        // the GL_UNSIGNED_SHORT and the count of 36 in the timed draw.
        const uint16_t indices[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
        GLint previousVertexArray = 0, previousArrayBuffer = 0;
        ShadowGL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv)(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
        ShadowGL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv)(GL_ARRAY_BUFFER_BINDING, &previousArrayBuffer);
        ShadowGL<PFNGLGENVERTEXARRAYSPROC>(kGL_glGenVertexArrays)(1, &d.vertexArray);
        ShadowGL<PFNGLBINDVERTEXARRAYPROC>(kGL_glBindVertexArray)(d.vertexArray);
        ShadowGL<PFNGLGENBUFFERSPROC>(kGL_glGenBuffers)(1, &d.vertexBuffer);
        ShadowGL<PFNGLBINDBUFFERPROC>(kGL_glBindBuffer)(GL_ARRAY_BUFFER, d.vertexBuffer);
        ShadowGL<PFNGLBUFFERDATAPROC>(kGL_glBufferData)(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        ShadowGL<PFNGLENABLEVERTEXATTRIBARRAYPROC>(kGL_glEnableVertexAttribArray)(0);
        // The stride of 12 bytes is three tightly packed floats, and the null pointer means offset
        // 0 in the buffer bound to GL_ARRAY_BUFFER. The vertex array remembers that buffer, so the
        // draws need not bind it again.
        ShadowGL<PFNGLVERTEXATTRIBPOINTERPROC>(kGL_glVertexAttribPointer)(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        ShadowGL<PFNGLGENBUFFERSPROC>(kGL_glGenBuffers)(1, &d.indexBuffer);
        // The index buffer binding is stored in the bound vertex array, so it has to be made while
        // d.vertexArray is current.
        ShadowGL<PFNGLBINDBUFFERPROC>(kGL_glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, d.indexBuffer);
        ShadowGL<PFNGLBUFFERDATAPROC>(kGL_glBufferData)(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
        // The vertex array is switched back without unbinding the index buffer first, since that
        // would remove it from d.vertexArray. The array buffer binding is not part of a vertex
        // array and is restored on its own.
        ShadowGL<PFNGLBINDVERTEXARRAYPROC>(kGL_glBindVertexArray)(GLuint(previousVertexArray));
        ShadowGL<PFNGLBINDBUFFERPROC>(kGL_glBindBuffer)(GL_ARRAY_BUFFER, GLuint(previousArrayBuffer));

        GLint previousTexture = 0, previousFramebuffer = 0;
        ShadowGL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv)(GL_TEXTURE_BINDING_2D, &previousTexture);
        ShadowGL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv)(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
        ShadowGL<PFNGLGENTEXTURESPROC>(kGL_glGenTextures)(1, &d.texture);
        ShadowGL<PFNGLBINDTEXTUREPROC>(kGL_glBindTexture)(GL_TEXTURE_2D, d.texture);
        // Allocates fixed storage with a single level, which needs a width and height above zero.
        // FindShadowMapSize has already made sure of that.
        ShadowGL<PFNGLTEXSTORAGE2DPROC>(kGL_glTexStorage2D)(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT24, s_MapWidth, s_MapHeight);
        ShadowGL<PFNGLTEXPARAMETERIPROC>(kGL_glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        ShadowGL<PFNGLGENFRAMEBUFFERSPROC>(kGL_glGenFramebuffers)(1, &d.framebuffer);
        ShadowGL<PFNGLBINDFRAMEBUFFERPROC>(kGL_glBindFramebuffer)(GL_FRAMEBUFFER, d.framebuffer);
        ShadowGL<PFNGLFRAMEBUFFERTEXTURE2DPROC>(kGL_glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, d.texture, 0);
        // The framebuffer has a depth attachment and no colour one, so colour output is switched
        // off.
        const GLenum none = GL_NONE;
        ShadowGL<PFNGLDRAWBUFFERSPROC>(kGL_glDrawBuffers)(1, &none);
        // The status is that of the currently bound framebuffer, so it is read before the previous
        // one is bound again.
        const bool complete = ShadowGL<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(kGL_glCheckFramebufferStatus)(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        ShadowGL<PFNGLBINDFRAMEBUFFERPROC>(kGL_glBindFramebuffer)(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
        ShadowGL<PFNGLBINDTEXTUREPROC>(kGL_glBindTexture)(GL_TEXTURE_2D, GLuint(previousTexture));

        // The sun's orthographic view over the grid, as a one-cascade map sees it.
        Matrix4x4f view, projection;
        // The light looks down at 45 degrees along +x. Forward and up are perpendicular unit
        // vectors, which gives right = (0, 0, -1).
        const Vector3f forward = Vector3f(1, -1, 0) / std::sqrt(2.0f);
        const Vector3f up(1.0f / std::sqrt(2.0f), 1.0f / std::sqrt(2.0f), 0);
        const Vector3f right = Cross(up, forward);
        view.SetIdentity();
        for (int c = 0; c < 3; ++c)
        {
            // Each axis fills one row of the view matrix. The third row is the negated forward
            // axis, so points in front of the light get a negative z, as GL's convention has it.
            view.Get(0, c) = right[c];
            view.Get(1, c) = up[c];
            view.Get(2, c) = -forward[c];
        }
        // Puts the world's origin 20 units in front of the light, about the middle of the 0.1 to
        // 40 depth range. Cube centres reach 4.875 in x and 4.8 in z at height 1.5, so they stay
        // inside the 8 units to each side of the projection.
        view.Get(2, 3) = -20.0f;
        projection.SetOrtho(-8, 8, -8, 8, 0.1f, 40.0f);
        d.lightViewProjection = projection * view;
        // A location of -1 means the linked program has no such uniform. The draws would then
        // ignore every matrix, so this counts as a failure.
        return complete && d.matrixLocation >= 0;
    }

    // FrameWithShadows passes 1 for shadows on and 0 for off. The setting stays until the next
    // call, so each frame run sets its own before timing.
    void SetSunShadows(int type)
    {
        if (s_Sun != nullptr)
            s_Sun->m_Shadows.m_Type = type;
    }

    // Both frame runs share this body and differ only in the light's shadow type, so subtracting
    // their times leaves the cost of the shadows.
    void FrameWithShadows(benchmark::State& state, int shadowType)
    {
        SetSunShadows(shadowType);
        RenderManager& manager = *GetRenderManager();
        auto finish = ShadowGL<PFNGLFINISHPROC>(kGL_glFinish);
        for (auto _ : state)
        {
            manager.RenderDisplayCameras(0);
            // GL may queue commands and return early. Waiting here charges a frame's drawing to
            // the iteration that issued it.
            finish();
        }
        // Items are cubes, 1,000 a frame, so main gets the seconds per frame back by dividing the
        // cube count by the rate.
        state.SetItemsProcessed(state.iterations() * int64_t(s_CubeWorlds.size()));
    }

    void BM_FrameShadowsOn(benchmark::State& state) { FrameWithShadows(state, 1); }
    void BM_FrameShadowsOff(benchmark::State& state) { FrameWithShadows(state, 0); }

    void BM_DirectDepthDraws(benchmark::State& state)
    {
        // The engine's GL state cache sees none of this: every binding and state touched is put back.
        GLint program = 0, vertexArray = 0, framebuffer = 0, viewport[4] = {};
        GLboolean depthTest = GL_FALSE;
        GLint depthFunc = GL_LESS, depthMask = GL_FALSE;
        ShadowGL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv)(GL_CURRENT_PROGRAM, &program);
        ShadowGL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv)(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        ShadowGL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv)(GL_FRAMEBUFFER_BINDING, &framebuffer);
        ShadowGL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv)(GL_VIEWPORT, viewport);
        ShadowGL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv)(GL_DEPTH_FUNC, &depthFunc);
        ShadowGL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv)(GL_DEPTH_WRITEMASK, &depthMask);
        depthTest = ShadowGL<PFNGLISENABLEDPROC>(kGL_glIsEnabled)(GL_DEPTH_TEST);

        // The entries are fetched once here, which keeps the table lookups out of the timed loop.
        auto bindFramebuffer = ShadowGL<PFNGLBINDFRAMEBUFFERPROC>(kGL_glBindFramebuffer);
        auto setViewport = ShadowGL<PFNGLVIEWPORTPROC>(kGL_glViewport);
        auto clear = ShadowGL<PFNGLCLEARPROC>(kGL_glClear);
        auto useProgram = ShadowGL<PFNGLUSEPROGRAMPROC>(kGL_glUseProgram);
        auto bindVertexArray = ShadowGL<PFNGLBINDVERTEXARRAYPROC>(kGL_glBindVertexArray);
        auto matrix4fv = ShadowGL<PFNGLUNIFORMMATRIX4FVPROC>(kGL_glUniformMatrix4fv);
        auto drawElements = ShadowGL<PFNGLDRAWELEMENTSPROC>(kGL_glDrawElements);
        auto finish = ShadowGL<PFNGLFINISHPROC>(kGL_glFinish);
        ShadowGL<PFNGLENABLEPROC>(kGL_glEnable)(GL_DEPTH_TEST);
        // Depth writes must be on before the loop, because glClear obeys the depth mask and would
        // otherwise leave the previous iteration's depth in place.
        ShadowGL<PFNGLDEPTHMASKPROC>(kGL_glDepthMask)(GL_TRUE);
        ShadowGL<PFNGLDEPTHFUNCPROC>(kGL_glDepthFunc)(GL_LEQUAL);
        // The products are computed before timing starts, so the baseline pays for the uniform
        // upload and the draw but not for matrix multiplication.
        std::vector<Matrix4x4f> matrices;
        for (const Matrix4x4f& world : s_CubeWorlds)
            matrices.push_back(s_Direct.lightViewProjection * world);
        for (auto _ : state)
        {
            // Binding the target, clearing it and binding the program are repeated and timed in
            // each iteration, so that every one draws a whole map from scratch.
            bindFramebuffer(GL_FRAMEBUFFER, s_Direct.framebuffer);
            setViewport(0, 0, s_MapWidth, s_MapHeight);
            clear(GL_DEPTH_BUFFER_BIT);
            useProgram(s_Direct.program);
            bindVertexArray(s_Direct.vertexArray);
            for (const Matrix4x4f& matrix : matrices)
            {
                // GL_FALSE means the 16 floats are taken as they are, column by column.
                matrix4fv(s_Direct.matrixLocation, 1, GL_FALSE, matrix.GetPtr());
                drawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
            }
            finish();
        }
        bindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        setViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        useProgram(GLuint(program));
        bindVertexArray(GLuint(vertexArray));
        ShadowGL<PFNGLDEPTHFUNCPROC>(kGL_glDepthFunc)(GLenum(depthFunc));
        ShadowGL<PFNGLDEPTHMASKPROC>(kGL_glDepthMask)(GLboolean(depthMask != 0));
        // The test was switched on above, so it needs undoing only if it was off at the start.
        if (depthTest != GL_TRUE)
            ShadowGL<PFNGLDISABLEPROC>(kGL_glDisable)(GL_DEPTH_TEST);
        state.SetItemsProcessed(state.iterations() * int64_t(s_CubeWorlds.size()));
    }

    // The cube and 999 copies, 0.2 units wide, in a 40 x 25 grid over the 10 x 10 floor at the
    // cube's height.
    bool BuildShadowGrid()
    {
        GameObject* cube = gridframe::FindGameObject("Cube");
        GameObject* sun = gridframe::FindGameObject("Directional Light");
        Light* light = sun != nullptr ? sun->QueryComponent<Light>() : nullptr;
        if (cube == nullptr || light == nullptr)
            return false;
        // Kept so that SetSunShadows can reach the light's shadow type later.
        s_Sun = light->GetSharedLightData();
        // Cells are 0.25 wide in x and 0.4 in z, so cubes 0.2 wide leave a gap between neighbours.
        const float cellX = 10.0f / float(kShadowGridColumns), cellZ = 10.0f / float(kShadowGridRows);
        for (int i = 0; i < kShadowGridColumns * kShadowGridRows; ++i)
        {
            // The sample's own cube takes the first cell, and the other 999 are clones of it.
            GameObject* copy = cube;
            if (i > 0)
            {
                Object* clone = InstantiateObject(*cube, Vector3f::zero, Quaternionf::identity);
                if (clone == nullptr)
                    return false;
                copy = static_cast<GameObject*>(clone);
            }
            Transform& transform = *copy->QueryComponent<Transform>();
            // Cubes sit at cell centres, filled row by row. For i = 41 the column and row are both
            // 1, so x = -5 + 1.5 * 0.25 = -4.625 and z = -5 + 1.5 * 0.4 = -4.4.
            transform.SetPosition(Vector3f(-5.0f + (float(i % kShadowGridColumns) + 0.5f) * cellX, 1.5f, -5.0f + (float(i / kShadowGridColumns) + 0.5f) * cellZ));
            transform.SetLocalScale(Vector3f(0.2f, 0.2f, 0.2f));
            // Read after both the position and the scale are set, so the direct draws get the
            // cube's final placement and size.
            s_CubeWorlds.push_back(transform.GetLocalToWorldMatrix());
        }
        return true;
    }

    // A shadowed frame, then the size of the map it drew ("Shadowmap", back in the temporary pool).
    bool FindShadowMapSize()
    {
        // Shadows have to be on for this frame, or it would draw no map to find.
        SetSunShadows(1);
        GetRenderManager()->RenderDisplayCameras(0);
        ShadowGL<PFNGLFINISHPROC>(kGL_glFinish)();
        std::vector<Object*> textures;
        Object::CollectObjectsOfType(TYPEOF(RenderTexture), textures, false);
        // The map is recognized by name, and the first match decides. A match without a positive
        // size counts as a failure, as does finding none.
        for (Object* object : textures)
            if (std::strcmp(object->GetName(), "Shadowmap") == 0)
            {
                s_MapWidth = static_cast<RenderTexture*>(object)->GetWidth();
                s_MapHeight = static_cast<RenderTexture*>(object)->GetHeight();
                return s_MapWidth > 0 && s_MapHeight > 0;
            }
        return false;
    }
}

int main(int argc, char** argv)
{
    // The player stays alive until main returns, so it outlasts the benchmarks, which draw through
    // its device and render manager.
    HeadlessPlayer player(VELTO_SHADOW_SAMPLE_BUNDLE);
    // The steps depend on each other and stop at the first failure: the grid needs the started
    // player, the map size needs a shadowed frame of that grid, and the direct draws need the map
    // size.
    const char* failure = nullptr;
    if (!player.Started())
        failure = "the player did not start on the shadow sample";
    else if (GetRenderManager() == nullptr || !BuildShadowGrid())
        failure = "the shadow sample's cube, sun or render manager is missing";
    else if (!FindShadowMapSize())
        failure = "the shadowed frame drew no shadow map";
    else if (!MakeDirectShadowDraws())
        failure = "the direct depth draws could not be set up";
    if (failure != nullptr)
    {
        std::printf("%s\n", failure);
        std::fflush(stdout);
        return 1;
    }
    std::printf("the shadow map is %d x %d\n", s_MapWidth, s_MapHeight);

    // The runs are registered here, once setup has succeeded. Each repetition is a fixed 10
    // frames, so all three do the same number.
    benchmark::RegisterBenchmark("BM_FrameShadowsOn", &BM_FrameShadowsOn)->Iterations(10)->Repetitions(5);
    benchmark::RegisterBenchmark("BM_FrameShadowsOff", &BM_FrameShadowsOff)->Iterations(10)->Repetitions(5);
    benchmark::RegisterBenchmark("BM_DirectDepthDraws", &BM_DirectDepthDraws)->Iterations(10)->Repetitions(5);
    InitializeInterleaved(argc, argv);
    gridframe::FrameTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double count = double(s_CubeWorlds.size());
    const double on = reporter.BestRate("BM_FrameShadowsOn"), off = reporter.BestRate("BM_FrameShadowsOff");
    const double direct = reporter.BestRate("BM_DirectDepthDraws");
    if (on > 0 && off > 0 && direct > 0)
    {
        // Cubes divided by cubes per second is seconds per frame. With rates of 50,000 on, 100,000
        // off and 200,000 direct, the frames take 20 and 10 ms, the shadows 10 ms and the baseline
        // 5 ms, a ratio of 2.00, right at the limit.
        const double shadows = count / on - count / off, baseline = count / direct;
        const double ratio = shadows / baseline;
        std::printf("1,000 caster cubes, processor time of the drawing thread: %.2f ms a frame with shadows, %.2f ms without; the shadows "
                    "%.2f ms against %.2f ms of direct depth draws: %.2fx the time\n",
                    1e3 * count / on, 1e3 * count / off, 1e3 * shadows, 1e3 * baseline, ratio);
        ReportGoal("Shadow", ratio, 2.0, GoalBound::kAtMost);
    }
    // These are already times, so they are subtracted directly. The wall-clock ratio is printed
    // for information and does not count towards the goal.
    const double onWall = reporter.BestWallSeconds("BM_FrameShadowsOn"), offWall = reporter.BestWallSeconds("BM_FrameShadowsOff");
    const double directWall = reporter.BestWallSeconds("BM_DirectDepthDraws");
    if (onWall > 0 && offWall > 0 && directWall > 0)
        std::printf("wall-clock time with the rasterizer's threads: the shadows %.2f ms (%.2f ms with, %.2f ms without), direct %.2f ms: %.2fx\n",
                    1e3 * (onWall - offWall), 1e3 * onWall, 1e3 * offWall, 1e3 * directWall, (onWall - offWall) / directWall);
    return 0;
}
