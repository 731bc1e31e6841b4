// 1,000 UI images with a sprite on an overlay canvas of the player started headless on the UI sample
// as main starts it: each iteration changes every image's colour and runs the canvas update
// registry's update, which rebuilds them (the image's geometry into the shared vertex helper, the
// helper into the graphics' worker mesh, the mesh handed to the image's canvas renderer). Against it,
// the same 1,000 quads (positions, colour, four uv channels, normals, tangents, six indices) written
// into the same worker mesh through the native mesh and handed to the same canvas renderers natively.
// The closing line gives the ratio of the best rates; the registry's path is expected within 2 times
// the native writes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/HeadlessPlayer.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace ve = VeltoEngine;
namespace ui = VeltoEngine::UI;

namespace
{
    // At kColumns per row this fills 25 rows.
    constexpr int kImages = 1000;
    constexpr int kColumns = 40;
    // Grid pitch; an image is 2 units smaller, 16 x 16, which leaves a gap between neighbours.
    constexpr float kCell = 18.0f;

    // Entry i of s_Images, s_Renderers and s_Rects belongs to the same image, so the three must be
    // filled together. The images are managed objects held here by raw pointer; the handle
    // BuildImages takes for each one and does not free keeps it alive.
    std::vector<ui::ImageGraphic*> s_Images;
    std::vector<UI::CanvasRenderer*> s_Renderers;
    std::vector<Rectf> s_Rects;  // each image's rect in its own space
    // The mesh shared by the graphics, written by both benchmarks; set at the end of BuildImages.
    Mesh* s_WorkerMesh = nullptr;

    // An overlay canvas with kImages images of one 4 x 4 sprite in a grid; false when a class is missing.
    bool BuildImages()
    {
        const TypeRecord* canvasTypes[] = {TYPEOF(RectTransform), UI::Canvas::GetClassTypeRecord()};
        GameObject* canvas = CreateGameObjectWithComponents("Benchmark Canvas", canvasTypes, 2);
        canvas->QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        ve::Texture2D* texture = ve::Texture2D_New(4, 4);
        ve::Sprite* sprite = ve::Sprite_Create(texture, ve::Rect{0.0f, 0.0f, 4.0f, 4.0f}, ve::Vector2{0.5f, 0.5f}, 100.0f);
        (void)managed::GCHandleNew(texture, false);
        (void)managed::GCHandleNew(sprite, false);
        if (ui::ImageClass() == nullptr || sprite == nullptr)
            return false;
        // The renderer is created with the object, ahead of the image component, and is the one
        // the native benchmark later hands its mesh to.
        const TypeRecord* imageTypes[] = {TYPEOF(RectTransform), UI::CanvasRenderer::GetClassTypeRecord()};
        for (int i = 0; i < kImages; ++i)
        {
            GameObject* go = CreateGameObjectWithComponents("Benchmark Image", imageTypes, 2);
            if (!SetParent(*go->QueryComponent<Transform>(), canvas->QueryComponent<Transform>(), kLocalPositionStays))
                return false;
            // The image is added through the managed call, which takes the managed wrapper and not
            // the native object.
            auto* managedObject = static_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(go));
            auto* image = static_cast<ui::ImageGraphic*>(ve::GameObject_AddComponent(managedObject, managed::ClassGetSystemType(ui::ImageClass())));
            if (image == nullptr)
                return false;
            (void)managed::GCHandleNew(image, false);
            ve::RectTransform* rect = ui::Graphic_get_rectTransform(image);
            // Both anchors sit on the same corner of the parent, so the size delta below is the
            // image's full size and does not stretch with the canvas.
            ve::RectTransform_set_anchorMin(rect, ve::Vector2{0.0f, 0.0f});
            ve::RectTransform_set_anchorMax(rect, ve::Vector2{0.0f, 0.0f});
            ve::RectTransform_set_sizeDelta(rect, ve::Vector2{kCell - 2.0f, kCell - 2.0f});
            // Columns and rows count from 1: image 0 lands at (18, 18), image 41 at (36, 36) and
            // image 999 at (720, 450).
            ve::RectTransform_set_anchoredPosition(rect, ve::Vector2{kCell * float(i % kColumns + 1), kCell * float(i / kColumns + 1)});
            ui::Image_set_sprite(image, sprite);
            s_Images.push_back(image);
            s_Renderers.push_back(go->QueryComponent<UI::CanvasRenderer>());
            // Read after the size is set, so the native quads get the same corners as the image.
            s_Rects.push_back(go->QueryComponent<RectTransform>()->GetRect());
        }
        // Updates run here so that work left over from the set-up is done before any timed loop.
        for (int frame = 0; frame < 3; ++frame)
            ve::Canvas_ForceUpdateCanvases();
        // The native mesh behind the managed worker mesh; without it the native benchmark has
        // nothing to write into, so null counts as a failed build.
        s_WorkerMesh = static_cast<Mesh*>(ScriptingObjectGetCachedPointer(ui::Graphic_get_workerMesh()));
        return s_WorkerMesh != nullptr;
    }

    void BM_ImagesRebuiltByTheRegistry(benchmark::State& state)
    {
        // The colours alternate so that each iteration really changes the images. A repetition has
        // 30 iterations, an even number, so it ends on the second colour and the next one starts
        // on the first; an odd count would begin by setting the colour already there.
        const ve::Color colours[2] = {{1.0f, 0.5f, 0.25f, 1.0f}, {0.25f, 0.5f, 1.0f, 1.0f}};
        int turn = 0;
        ui::CanvasUpdateRegistry* registry = ui::CanvasUpdateRegistry_get_instance();
        for (auto _ : state)
        {
            const ve::Color colour = colours[turn++ & 1];
            for (ui::ImageGraphic* image : s_Images)
                ui::Graphic_set_color(image, colour);
            // The setters and this update are both inside the timed loop, so the figure covers
            // marking the images as well as rebuilding them.
            ui::CanvasUpdateRegistry_PerformUpdate(registry);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kImages);
    }

    void BM_NativeQuadsIntoTheSameMeshes(benchmark::State& state)
    {
        // The registry benchmark's colours as bytes, fractions cut off: 0.5 becomes 127 and 0.25
        // becomes 63.
        const uint8_t colours[2][4] = {{255, 127, 63, 255}, {63, 127, 255, 255}};
        const Vector3f normal(0.0f, 0.0f, -1.0f);
        const Vector4f tangent(1.0f, 0.0f, 0.0f, -1.0f);
        // Pairs in the order of the positions below: lower left, upper left, upper right, lower
        // right. A change to one order needs the same change in the other.
        const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        const float zeros[8] = {};
        const Vector3f normals[4] = {normal, normal, normal, normal};
        const Vector4f tangents[4] = {tangent, tangent, tangent, tangent};
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const uint32_t indices[6] = {0, 1, 2, 2, 3, 0};
        int turn = 0;
        for (auto _ : state)
        {
            const uint8_t* colour = colours[turn++ & 1];
            uint8_t quadColours[16];
            // Repeats the four colour bytes for each of the four corners, 16 bytes in all. Every
            // image has the same colour, so once per iteration is enough.
            for (int v = 0; v < 4; ++v)
                for (int c = 0; c < 4; ++c)
                    quadColours[v * 4 + c] = colour[c];
            for (size_t i = 0; i < s_Renderers.size(); ++i)
            {
                const Rectf& r = s_Rects[i];
                const Vector3f positions[4] = {Vector3f(r.x, r.y, 0), Vector3f(r.x, r.y + r.height, 0), Vector3f(r.x + r.width, r.y + r.height, 0),
                                               Vector3f(r.x + r.width, r.y, 0)};
                // The one mesh serves every image in turn, so the previous quad is dropped before
                // the next is written.
                s_WorkerMesh->Clear(true);
                (void)s_WorkerMesh->SetVertices(positions, 4);
                s_WorkerMesh->SetColors32(quadColours, 4);
                s_WorkerMesh->SetUVs(0, uvs, 2, 4);
                for (int channel = 1; channel < 4; ++channel)
                    s_WorkerMesh->SetUVs(channel, zeros, 2, 4);
                s_WorkerMesh->SetNormals(normals, 4);
                s_WorkerMesh->SetTangents(tangents, 4);
                (void)s_WorkerMesh->SetIndices(indices, 6, 0, 0, true, 0);
                s_WorkerMesh->RecalculateBounds();
                // Handed over while the mesh still holds this image's quad; the next pass clears
                // it.
                s_Renderers[i]->SetMesh(s_WorkerMesh);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s_Renderers.size()));
    }
}

int main(int argc, char** argv)
{
    // Lives until main returns, so the engine objects in the static vectors outlast the benchmark
    // runs.
    HeadlessPlayer player(VELTO_SAMPLE_UI_BUNDLE);
    const char* failure = nullptr;
    // The images are built only once the player has started, since building them needs its engine
    // and managed runtime.
    if (!player.Started())
        failure = "the player did not start on the UI sample";
    else if (!BuildImages())
        failure = "the images could not be made";
    if (failure != nullptr)
    {
        std::printf("%s\n", failure);
        std::fflush(stdout);
        return 1;
    }

    // Registered by hand under a fixed name, which the BestRate lookup below must repeat exactly.
    benchmark::RegisterBenchmark("BM_ImagesRebuiltByTheRegistry", &BM_ImagesRebuiltByTheRegistry)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30)
        ->Repetitions(7);
    benchmark::RegisterBenchmark("BM_NativeQuadsIntoTheSameMeshes", &BM_NativeQuadsIntoTheSameMeshes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30)
        ->Repetitions(7);
    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double managedRate = reporter.BestRate("BM_ImagesRebuiltByTheRegistry");
    const double nativeRate = reporter.BestRate("BM_NativeQuadsIntoTheSameMeshes");
    // Rates are the inverse of times, so native rate over registry rate is registry time over
    // native time. With 2,000,000 and 1,250,000 images per second the figure is 1.6, within the
    // goal of at most 2.
    const double ratioFigure = MeasuredRatio(nativeRate, managedRate);
    if (std::isfinite(ratioFigure))
    {
        std::printf("1,000 images rebuilt by the canvas update registry / the same quads written natively, time: %.2f\n",
                    ratioFigure);
    }
    ReportGoal("UIGraphic", ratioFigure, 2.0, GoalBound::kAtMost);
    return 0;
}
