// Splitting a 4,000-vertex UI mesh into its eight streams through CanvasRenderer.SplitUIVertexStreams
// (the managed member, its internal call and the write into the managed lists' arrays) against a
// plain C++ loop copying the same fields into eight arrays, in one run. The closing line gives the
// ratio of the fastest repetitions' times; the managed path is expected within 2 times the loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/ManagedBenchmarkMain.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "ManagedApi/UIModule/UIModule.h"
#include "Modules/UI/UIVertexStreams.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace ve = VeltoEngine;


namespace
{
    // Laid out by Vertex as 40 columns and 100 rows.
    constexpr int kVertices = 4000;

    // Places vertex i on the grid and leaves the fields not set here at the default vertex's
    // values. Vertex 3999 gets position (39, 99), uv0 (1, 1) and a colour starting with 159 and
    // 15, the low and next byte of its index.
    ve::UIVertex Vertex(int i)
    {
        ve::UIVertex v = ve::UIVertex_get_defaultVertex();
        v.position = ve::Vector3{float(i % 40), float(i / 40), 0.0f};
        v.color = ve::Color32{uint8_t(i), uint8_t(i >> 8), 128, 255};
        v.uv0 = ve::Vector2{float(i % 40) / 39.0f, float(i / 40) / 99.0f};
        return v;
    }

    // A List<T> with room for kVertices elements (its array is reused by every split).
    managed::ListObject* NewList(managed::Class* element)
    {
        auto* list = static_cast<managed::ListObject*>(
            managed::ObjectNew(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1)));
        // The array gives the list its capacity only; m_Size stays 0 in the new object until
        // someone sets it. The handle is not freed, so the list survives collections while C++
        // locals alone refer to it.
        list->m_Items = managed::ArrayNew(element, kVertices);
        (void)managed::GCHandleNew(list, false);
        return list;
    }

    void BM_SplitThroughCanvasRenderer(benchmark::State& state)
    {
        managed::ListObject* vertices = NewList(managed::ClassOf<ve::UIVertex>());
        // The elements are written straight into the backing array, past the list's own Add, which
        // is why the size has to be set by hand afterwards.
        for (int i = 0; i < kVertices; ++i)
            vertices->m_Items->Elements<ve::UIVertex>()[i] = Vertex(i);
        vertices->m_Size = kVertices;
        managed::ListObject* positions = NewList(managed::ClassOf<ve::Vector3>());
        managed::ListObject* colors = NewList(managed::ClassOf<ve::Color32>());
        // One list per uv channel; the output lists start empty but with full capacity.
        managed::ListObject* uv[4] = {NewList(managed::ClassOf<ve::Vector2>()), NewList(managed::ClassOf<ve::Vector2>()),
                                      NewList(managed::ClassOf<ve::Vector2>()), NewList(managed::ClassOf<ve::Vector2>())};
        managed::ListObject* normals = NewList(managed::ClassOf<ve::Vector3>());
        managed::ListObject* tangents = NewList(managed::ClassOf<ve::Vector4>());
        for (auto _ : state)
            ve::CanvasRenderer_SplitUIVertexStreams(vertices, positions, colors, uv[0], uv[1], uv[2], uv[3], normals, tangents);
        // Checked once after the timed loop: the split must have set the size, and the last
        // vertex, 3999, must carry row 3999 / 40 = 99 as its y.
        if (positions->m_Size != kVertices || positions->m_Items->Elements<ve::Vector3>()[kVertices - 1].y != 99.0f)
            state.SkipWithError("the split did not fill the streams");
        state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
    }
    BENCHMARK(BM_SplitThroughCanvasRenderer)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(7);

    void BM_SplitPlainLoop(benchmark::State& state)
    {
        // Filled from the same Vertex function, so both benchmarks split identical data.
        std::vector<ve::UIVertex> vertices;
        for (int i = 0; i < kVertices; ++i)
            vertices.push_back(Vertex(i));
        // Sized before the loop, so no allocation is timed.
        std::vector<ve::Vector3> positions(kVertices), normals(kVertices);
        std::vector<ve::Color32> colors(kVertices);
        std::vector<ve::Vector2> uv0(kVertices), uv1(kVertices), uv2(kVertices), uv3(kVertices);
        std::vector<ve::Vector4> tangents(kVertices);
        for (auto _ : state)
        {
            // One loop per stream, eight in all, each reading the whole vertex array for a single
            // field.
            const size_t n = vertices.size();
            for (size_t i = 0; i < n; ++i)
                positions[i] = vertices[i].position;
            for (size_t i = 0; i < n; ++i)
                normals[i] = vertices[i].normal;
            for (size_t i = 0; i < n; ++i)
                colors[i] = vertices[i].color;
            for (size_t i = 0; i < n; ++i)
                uv0[i] = vertices[i].uv0;
            for (size_t i = 0; i < n; ++i)
                uv1[i] = vertices[i].uv1;
            for (size_t i = 0; i < n; ++i)
                uv2[i] = vertices[i].uv2;
            for (size_t i = 0; i < n; ++i)
                uv3[i] = vertices[i].uv3;
            for (size_t i = 0; i < n; ++i)
                tangents[i] = vertices[i].tangent;
            benchmark::DoNotOptimize(positions.data());
            benchmark::DoNotOptimize(tangents.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
    }
    BENCHMARK(BM_SplitPlainLoop)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(7);

    void PrintRatios(const BestRateReporter& reporter)
    {
        const double split = reporter.BestRate("BM_SplitThroughCanvasRenderer"), loop = reporter.BestRate("BM_SplitPlainLoop");
        // The loop's rate goes first, because a rate ratio is the inverse of the time ratio. At
        // 400 million vertices per second for the loop and 250 million for the split, the split
        // takes 1.6 times as long.
        const double ratio = MeasuredRatio(loop, split);
        // A ratio that is not finite is not printed, but it still goes to ReportGoal.
        if (std::isfinite(ratio))
            std::printf("CanvasRenderer.SplitUIVertexStreams / plain loop, time: %.2f\n", ratio);
        ReportGoal("UIVertexStream", ratio, 2.0, GoalBound::kAtMost);
    }

    // Fills the callback parameter of RunManagedBenchmarks; this benchmark declares no classes of
    // its own.
    void DeclareNothing(managed::Image*) {}
}

int main(int argc, char** argv)
{
    // The module images and the internal call are registered before RunManagedBenchmarks takes
    // over, as the benchmarks look up their classes while running.
    RegisterCoreModuleImage();
    RegisterUIModuleImage();
    RegisterTextRenderingModuleImage();
    // The binding goes by name, so the string must match the managed class and method exactly. The
    // cast drops the function's type, so the compiler cannot notice a parameter list that no
    // longer fits.
    managed::AddInternalCall("VeltoEngine.CanvasRenderer::SplitUIVertexStreamsInternal", reinterpret_cast<const void*>(&UI::SplitUIVertexStreams));
    return RunManagedBenchmarks(argc, argv, "UIVertexStreamBenchmarks.dll", &DeclareNothing, &PrintRatios);
}
