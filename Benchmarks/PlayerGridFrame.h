#pragma once
// One frame of a player bundle on a real headless ES context (Mesa), with a renderer of the scene
// copied into a grid filling the main camera's view, against the same quads drawn directly through
// the device's GL entry table with the program, vertex array and texture the frame left bound (per
// quad the world matrix uniform and glDrawElements, then glFinish). The player starts on the bundle as
// main starts it; the two are timed in alternating rounds of two frames each (the drawing thread's
// processor time, the wall-clock time beside it) and the median of the round pairs' ratios is printed
// against the expected one (the ratio of the best repetitions of each, measured apart, swung
// between two runs of a loaded machine).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/HeadlessPlayer.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "GameScripts/Sample/SampleScript.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Benchmarks/BenchmarkGoal.h"

// What a grid frame copies and how it reports.
struct GridFrameSetup
{
    const char* bundle;
    const char* prototype;             // the game object copied into the grid
    const TypeRecord* rendererType;    // the renderer it must carry
    const char* const* disabled;       // game objects whose renderers are switched off (null-ended)
    int columns, rows;
    float cellFraction;                // the copy's scale as a fraction of the smaller cell side
    const char* items;                 // "1,000 quads", for the report
    bool oneDrawPerCopy;               // the frame must draw each copy on its own
    double expected;                   // the expected ratio of the frame's time to the direct draws'
};

namespace gridframe
{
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
    inline DirectDraws s_Direct;

    // The reporter the grid frames read their best rates and wall-clock times from.
    using FrameTimeReporter = BestRateReporter;

    template<class Entry>
    Entry GL(GLEntry entry)
    {
        return reinterpret_cast<Entry>(static_cast<GfxDeviceGLES&>(GetGfxDevice()).GetApi().GetEntry(entry));
    }

    // One frame through the render manager, finished.
    inline void RenderDisplayCamerasFinished()
    {
        GetRenderManager()->RenderDisplayCameras(0);
        GL<PFNGLFINISHPROC>(kGL_glFinish)();
    }

    // The same quads drawn directly, finished.
    inline void DirectDrawCalls()
    {
        auto useProgram = GL<PFNGLUSEPROGRAMPROC>(kGL_glUseProgram);
        auto bindVertexArray = GL<PFNGLBINDVERTEXARRAYPROC>(kGL_glBindVertexArray);
        auto activeTexture = GL<PFNGLACTIVETEXTUREPROC>(kGL_glActiveTexture);
        auto bindTexture = GL<PFNGLBINDTEXTUREPROC>(kGL_glBindTexture);
        auto matrix4fv = GL<PFNGLUNIFORMMATRIX4FVPROC>(kGL_glUniformMatrix4fv);
        auto drawElements = GL<PFNGLDRAWELEMENTSPROC>(kGL_glDrawElements);
        useProgram(GLuint(s_Direct.program));
        bindVertexArray(GLuint(s_Direct.vertexArray));
        activeTexture(GLenum(s_Direct.activeTexture));
        bindTexture(GL_TEXTURE_2D, GLuint(s_Direct.texture));
        for (const Matrix4x4f& world : s_Direct.worlds)
        {
            matrix4fv(s_Direct.worldLocation, 1, GL_FALSE, world.GetPtr());
            drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        GL<PFNGLFINISHPROC>(kGL_glFinish)();
    }

    constexpr int kFramesPerRound = 2;

    // A side of the alternating rounds: a round's frames on the drawing thread's processor clock,
    // their wall-clock time kept in `walls`.
    template<class Frame>
    double TimedFrames(Frame frame, std::vector<double>& walls)
    {
        const double wall = RoundClockSeconds(RoundClock::kWall), processor = RoundClockSeconds(RoundClock::kThreadProcessor);
        for (int i = 0; i < kFramesPerRound; ++i)
            frame();
        const double processorSeconds = RoundClockSeconds(RoundClock::kThreadProcessor) - processor;
        walls.push_back(RoundClockSeconds(RoundClock::kWall) - wall);
        return processorSeconds;
    }

    inline GameObject* FindGameObject(const char* name)
    {
        std::vector<Object*> objects;
        Object::CollectObjectsOfType(TYPEOF(GameObject), objects, false);
        for (Object* object : objects)
            if (std::strcmp(object->GetName(), name) == 0)
                return static_cast<GameObject*>(object);
        return nullptr;
    }

    // The prototype and its copies, each in its own cell of the grid over the main camera's view at
    // the prototype's depth (five units before the camera), scaled to fit its cell.
    inline bool BuildGrid(const GridFrameSetup& setup)
    {
        GameObject* prototype = FindGameObject(setup.prototype);
        GameObject* cameraObject = FindGameObject("Main Camera");
        Camera* camera = cameraObject != nullptr ? cameraObject->QueryComponent<Camera>() : nullptr;
        if (prototype == nullptr || camera == nullptr || prototype->QueryComponent(setup.rendererType) == nullptr)
            return false;
        for (const char* const* other = setup.disabled; other != nullptr && *other != nullptr; ++other)
            if (GameObject* go = FindGameObject(*other))
                if (Renderer* renderer = go->QueryComponent<Renderer>())
                    renderer->SetEnabled(false);
        const float depth = 5.0f;
        const Vector3f low = camera->ViewportToWorldPoint(Vector3f(0, 0, depth));
        const Vector3f high = camera->ViewportToWorldPoint(Vector3f(1, 1, depth));
        const float cellWidth = (high.x - low.x) / setup.columns, cellHeight = (high.y - low.y) / setup.rows;
        const float scale = setup.cellFraction * std::min(cellWidth, cellHeight);
        for (int i = 0; i < setup.columns * setup.rows; ++i)
        {
            GameObject* copy = prototype;
            if (i > 0)
            {
                Object* clone = InstantiateObject(*prototype, Vector3f::zero, Quaternionf::identity);
                if (clone == nullptr)
                    return false;
                copy = static_cast<GameObject*>(clone);
            }
            Transform& transform = *copy->QueryComponent<Transform>();
            transform.SetPosition(Vector3f(low.x + (float(i % setup.columns) + 0.5f) * cellWidth, low.y + (float(i / setup.columns) + 0.5f) * cellHeight, 0));
            transform.SetLocalScale(Vector3f(scale, scale, scale));
            s_Direct.worlds.push_back(transform.GetLocalToWorldMatrix());
        }
        return true;
    }

    // One frame drawn, then what its last draw left bound.
    inline bool TakeFrameState(const GridFrameSetup& setup)
    {
        GetGfxDevice().ResetFrameStats();
        GetRenderManager()->RenderDisplayCameras(0);
        GL<PFNGLFINISHPROC>(kGL_glFinish)();
        const int draws = GetGfxDevice().GetFrameStats().drawCalls;
        if (setup.oneDrawPerCopy && size_t(draws) != s_Direct.worlds.size())
        {
            std::printf("the frame made %d draw calls, not one per copy\n", draws);
            return false;
        }
        std::printf("the frame drew %s in %d draw calls\n", setup.items, draws);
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

    // What the direct draws use. Copies that the frame draws instanced leave a program that reads
    // their matrices from an instance block, not a world matrix: the direct draws then take the
    // state of one frame drawn with the prototype's material not instanced (the copies joined in
    // dynamic batches), and the measured frames draw instanced again, as the scene does.
    inline bool TakeDirectState(const GridFrameSetup& setup)
    {
        if (TakeFrameState(setup))
            return true;
        GameObject* prototype = FindGameObject(setup.prototype);
        Renderer* renderer = prototype != nullptr ? prototype->QueryComponent<Renderer>() : nullptr;
        Material* material = renderer != nullptr && renderer->GetMaterialCount() > 0 ? static_cast<Material*>(PPtr<Material>(renderer->GetMaterial(0))) : nullptr;
        if (material == nullptr || !material->GetEnableInstancingVariants())
            return false;
        material->SetEnableInstancingVariants(false);
        const bool taken = TakeFrameState(setup);
        material->SetEnableInstancingVariants(true);
        if (taken)
            std::printf("the frame draws the copies instanced: the direct draws use the program of a frame drawn without instancing\n");
        return taken;
    }
}

// Starts the player headless on the bundle, builds the grid, times the frame and the direct draws in
// alternating rounds and prints their ratio; 1 when the scene could not be set up.
inline int RunGridFrameBenchmarks(const GridFrameSetup& setup)
{
    using namespace gridframe;
    HeadlessPlayer player(setup.bundle);
    const char* failure = nullptr;
    if (!player.Started())
        failure = "the player did not start on the bundle";
    else if (GetRenderManager() == nullptr || !BuildGrid(setup))
        failure = "the scene's prototype, camera or render manager is missing";
    else if (!TakeDirectState(setup))
        failure = "the frame left no program with a world matrix bound: nothing was drawn";
    if (failure != nullptr)
    {
        std::printf("%s\n", failure);
        std::fflush(stdout);
        return ReportUnmeasured(std::string(setup.items) + ", frame / direct draws", setup.expected, GoalBound::kAtMost);
    }

    std::vector<double> frameWalls, directWalls;
    const AlternatingResult rounds = TimeAlternatingRoundsTimedBySides([&] { return TimedFrames(&RenderDisplayCamerasFinished, frameWalls); },
                                                                       [&] { return TimedFrames(&DirectDrawCalls, directWalls); });
    PrintAlternatingRounds("the frame through the render manager against the direct draws, two frames a round", rounds);
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
    {
        std::printf("%s, processor time of the drawing thread: %.2f ms a frame through the render manager, %.2f ms as direct GL "
                    "draws: the frame takes %.2fx the time\n",
                    setup.items, 1e3 * rounds.firstSeconds / kFramesPerRound, 1e3 * rounds.secondSeconds / kFramesPerRound, ratio);
    }
    ReportGoal(std::string(setup.items) + ", frame / direct draws", ratio, setup.expected, GoalBound::kAtMost);
    const double frameWall = alternating_rounds::Median(frameWalls), directWall = alternating_rounds::Median(directWalls);
    if (std::isfinite(frameWall) && std::isfinite(directWall))
        std::printf("%s, wall-clock time with the rasterizer's threads: %.2f ms a frame, %.2f ms direct: %.2fx (the median rounds)\n", setup.items,
                    1e3 * frameWall / kFramesPerRound, 1e3 * directWall / kFramesPerRound, frameWall / directWall);
    return 0;
}
