// The sprite sample's frame on a real headless ES context (Mesa): the player started on the sprite
// sample as main starts it, its plain sprite copied to 2,000 sprite renderers of one sprite and one
// material in a 50 x 40 grid filling the main camera's view. One frame through the render manager
// (culling, node preparation, sorting, the forward jobs with the sprites joined into dynamic batches,
// then glFinish) against the same 2,000 quads drawn directly through the device's GL entry table
// with the program, vertex array and texture the frame left bound: per quad the world matrix uniform
// and glDrawElements, then glFinish. The ratio of the best rates is printed; the frame is expected
// within 0.75 times the direct draws.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "Platform/Shell/ShellApplication.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "GameScripts/Sample/SampleScript.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const int kColumns = 50;
    const int kRows = 40;
    const int kDrawCount = kColumns * kRows;

    // What the direct draws use: the GL objects the frame's last draw left bound, and the copies'
    // world matrices.
    struct DirectDraws
    {
        GLint program = 0;
        GLint vertexArray = 0;
        GLint activeTexture = GL_TEXTURE0;
        GLint texture = 0;
        GLint worldLocation = -1;
        std::vector<Matrix4x4f> worlds;
    };
    DirectDraws s_Direct;

    // Also keeps each benchmark's best wall-clock time per iteration: the frame's time including the
    // rasterizer's own threads, which the processor-time rates leave out.
    class FrameTimeReporter : public BestRateReporter
    {
    public:
        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs)
            {
                if (run.run_type == Run::RT_Aggregate || run.iterations == 0)
                    continue;
                const double seconds = run.real_accumulated_time / double(run.iterations);
                double& best = m_BestWall[run.run_name.function_name];
                if (best == 0 || seconds < best)
                    best = seconds;
            }
            BestRateReporter::ReportRuns(runs);
        }
        double BestWallSeconds(const std::string& function) const
        {
            auto it = m_BestWall.find(function);
            return it != m_BestWall.end() ? it->second : 0.0;
        }

    private:
        std::map<std::string, double> m_BestWall;
    };

    template<class Entry>
    Entry GL(GLEntry entry)
    {
        return reinterpret_cast<Entry>(static_cast<GfxDeviceGLES&>(GetGfxDevice()).GetApi().GetEntry(entry));
    }

    void BM_RenderDisplayCameras(benchmark::State& state)
    {
        RenderManager& manager = *GetRenderManager();
        auto finish = GL<PFNGLFINISHPROC>(kGL_glFinish);
        for (auto _ : state)
        {
            manager.RenderDisplayCameras(0);
            finish();
        }
        state.SetItemsProcessed(state.iterations() * kDrawCount);
    }
    BENCHMARK(BM_RenderDisplayCameras)->Iterations(20)->Repetitions(5);

    void BM_DirectDraws(benchmark::State& state)
    {
        auto useProgram = GL<PFNGLUSEPROGRAMPROC>(kGL_glUseProgram);
        auto bindVertexArray = GL<PFNGLBINDVERTEXARRAYPROC>(kGL_glBindVertexArray);
        auto activeTexture = GL<PFNGLACTIVETEXTUREPROC>(kGL_glActiveTexture);
        auto bindTexture = GL<PFNGLBINDTEXTUREPROC>(kGL_glBindTexture);
        auto matrix4fv = GL<PFNGLUNIFORMMATRIX4FVPROC>(kGL_glUniformMatrix4fv);
        auto drawElements = GL<PFNGLDRAWELEMENTSPROC>(kGL_glDrawElements);
        auto finish = GL<PFNGLFINISHPROC>(kGL_glFinish);
        for (auto _ : state)
        {
            useProgram(GLuint(s_Direct.program));
            bindVertexArray(GLuint(s_Direct.vertexArray));
            activeTexture(GLenum(s_Direct.activeTexture));
            bindTexture(GL_TEXTURE_2D, GLuint(s_Direct.texture));
            for (const Matrix4x4f& world : s_Direct.worlds)
            {
                matrix4fv(s_Direct.worldLocation, 1, GL_FALSE, world.GetPtr());
                drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
            finish();
        }
        state.SetItemsProcessed(state.iterations() * kDrawCount);
    }
    BENCHMARK(BM_DirectDraws)->Iterations(20)->Repetitions(5);

    GameObject* FindGameObject(const char* name)
    {
        std::vector<Object*> objects;
        Object::CollectObjectsOfType(TYPEOF(GameObject), objects, false);
        for (Object* object : objects)
            if (std::strcmp(object->GetName(), name) == 0)
                return static_cast<GameObject*>(object);
        return nullptr;
    }

    // The plain sprite and 1,999 copies of it, each in its own cell of a 50 x 40 grid over the main
    // camera's view at the sprites' depth, scaled to fit its cell; the sample's other renderers are
    // disabled.
    bool BuildGrid()
    {
        GameObject* sprite = FindGameObject("Sprite Plain");
        GameObject* cameraObject = FindGameObject("Main Camera");
        Camera* camera = cameraObject != nullptr ? cameraObject->QueryComponent<Camera>() : nullptr;
        if (sprite == nullptr || camera == nullptr || sprite->QueryComponent<SpriteRenderer>() == nullptr)
            return false;
        for (const char* other : {"Quad", "Sprite FlipX", "Sprite Tinted", "Sprite Sliced"})
            if (GameObject* go = FindGameObject(other))
                if (Renderer* renderer = go->QueryComponent<Renderer>())
                    renderer->SetEnabled(false);
        const float depth = 5.0f;  // the camera stands five units before the sprites' plane
        const Vector3f low = camera->ViewportToWorldPoint(Vector3f(0, 0, depth));
        const Vector3f high = camera->ViewportToWorldPoint(Vector3f(1, 1, depth));
        const float cellWidth = (high.x - low.x) / kColumns, cellHeight = (high.y - low.y) / kRows;
        // The sprite is 0.8 units wide: 80 % of the smaller cell side.
        const float scale = std::min(cellWidth, cellHeight);
        for (int i = 0; i < kDrawCount; ++i)
        {
            GameObject* copy = sprite;
            if (i > 0)
            {
                Object* clone = InstantiateObject(*sprite, Vector3f::zero, Quaternionf::identity);
                if (clone == nullptr)
                    return false;
                copy = static_cast<GameObject*>(clone);
            }
            Transform& transform = *copy->QueryComponent<Transform>();
            transform.SetPosition(Vector3f(low.x + (float(i % kColumns) + 0.5f) * cellWidth, low.y + (float(i / kColumns) + 0.5f) * cellHeight, 0));
            transform.SetLocalScale(Vector3f(scale, scale, scale));
            s_Direct.worlds.push_back(transform.GetLocalToWorldMatrix());
        }
        return true;
    }

    // One frame drawn, then what its last draw left bound.
    bool TakeDirectState()
    {
        GetGfxDevice().ResetFrameStats();
        GetRenderManager()->RenderDisplayCameras(0);
        GL<PFNGLFINISHPROC>(kGL_glFinish)();
        const int draws = GetGfxDevice().GetFrameStats().drawCalls;
        std::printf("the frame drew 2,000 sprites in %d draw calls\n", draws);
        auto getIntegerv = GL<PFNGLGETINTEGERVPROC>(kGL_glGetIntegerv);
        getIntegerv(GL_CURRENT_PROGRAM, &s_Direct.program);
        getIntegerv(GL_VERTEX_ARRAY_BINDING, &s_Direct.vertexArray);
        getIntegerv(GL_ACTIVE_TEXTURE, &s_Direct.activeTexture);
        getIntegerv(GL_TEXTURE_BINDING_2D, &s_Direct.texture);
        if (s_Direct.program == 0)
            return false;
        s_Direct.worldLocation = GL<PFNGLGETUNIFORMLOCATIONPROC>(kGL_glGetUniformLocation)(GLuint(s_Direct.program), "velto_ObjectToWorld");
        return s_Direct.worldLocation >= 0;
    }
}

int main(int argc, char** argv)
{
    // Headless: the player draws into its EGL pbuffer.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    static const char* const arguments[] = {"velto-player"};
    VeltoInitShell("velto-player");
    VeltoInitRuntime(VELTO_SPRITE_SAMPLE_BUNDLE, 1, arguments);
    RegisterSampleScripts();
    VeltoAppController controller(VELTO_SPRITE_SAMPLE_BUNDLE, 0);
    ShellApplication application(controller, ShellWindowOptions());
    controller.SetApplication(&application);
    controller.DidFinishLaunching();
    application.PostEvent(kShellEventBecomeActive);
    const char* failure = nullptr;
    if (!application.ProcessPending() || !controller.Flags().appReady || controller.DisplayLink() == nullptr)
        failure = "the player did not start on the sprite sample";
    else
    {
        controller.DisplayLink()->Fire();
        if (GetRenderManager() == nullptr || !BuildGrid())
            failure = "the sample's sprite, camera or render manager is missing";
        else if (!TakeDirectState())
            failure = "the frame left no program with a world matrix bound: nothing was drawn";
    }
    if (failure != nullptr)
    {
        std::printf("%s\n", failure);
        std::fflush(stdout);
        application.PostEvent(kShellEventTerminate);
        (void)application.ProcessPending();
        return 1;
    }

    InitializeInterleaved(argc, argv);
    FrameTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double frame = reporter.BestRate("BM_RenderDisplayCameras");
    const double direct = reporter.BestRate("BM_DirectDraws");
    if (frame > 0 && direct > 0)
    {
        const double ratio = direct / frame;
        std::printf("2,000 sprites, processor time of the drawing thread: %.2f ms a frame through the render manager, %.2f ms as direct GL "
                    "draws: the frame takes %.2fx the time%s\n",
                    1e3 * kDrawCount / frame, 1e3 * kDrawCount / direct, ratio, ratio <= 0.75 ? "" : " (above the expected 0.75x)");
    }
    const double frameWall = reporter.BestWallSeconds("BM_RenderDisplayCameras");
    const double directWall = reporter.BestWallSeconds("BM_DirectDraws");
    if (frameWall > 0 && directWall > 0)
        std::printf("2,000 sprites, wall-clock time with the rasterizer's threads: %.2f ms a frame, %.2f ms direct: %.2fx\n", 1e3 * frameWall,
                    1e3 * directWall, frameWall / directWall);
    application.PostEvent(kShellEventTerminate);
    (void)application.ProcessPending();
    return 0;
}
