// Refilling a 4,000-vertex mesh from managed code: positions through SetVertices, packed colours
// through SetColors(List<Color32>), texture coordinates through SetUVs(0, ...) and the triangles
// through SetTriangles(List<int>, 0), against handing the same data to the native mesh's setters
// directly, in one run. The closing line gives the ratio of the fastest repetitions' times (the
// machine may be shared); the managed path is expected within 1.3 times the direct one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Utilities/EngineStart.h"

namespace ve = VeltoEngine;

namespace
{
    // Both counts stay below 256 because Build stores the column and row in colour bytes.
    constexpr int kColumns = 40, kRows = 100;  // 4,000 vertices
    constexpr int kVertices = kColumns * kRows;

    // Adds the mesh class to what the export environment provides; the base call keeps that
    // environment's own classes.
    class MeshScriptEnvironment : public ExportTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ExportTestEnvironment::BeforeEngineClasses();
            ProvideMeshClassImplementation();
        }
    };

    struct MeshData
    {
        std::vector<ve::Vector3> positions;
        std::vector<ve::Color32> colors;
        std::vector<ve::Vector2> uvs;
        std::vector<int32_t> triangles;

        // Appends to the vectors, so it is to be called once; a second call would double the data
        // and break the match with kVertices.
        void Build()
        {
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kColumns; ++column)
                {
                    positions.push_back({float(column), float(row), 0.0f});
                    colors.push_back({uint8_t(column), uint8_t(row), 128, 255});
                    // Dividing by the last index makes the coordinates run from 0 to exactly 1:
                    // column 39 gives 39 / 39.
                    uvs.push_back({float(column) / (kColumns - 1), float(row) / (kRows - 1)});
                }
            // The last row and column start no quad, which leaves 39 x 99 = 3,861 quads and 23,166
            // indices.
            for (int row = 0; row + 1 < kRows; ++row)
                for (int column = 0; column + 1 < kColumns; ++column)
                {
                    // For row 1, column 2 the corner is 42 and the triangles are 42, 82, 83 and
                    // 42, 83, 43.
                    const int32_t corner = row * kColumns + column;
                    for (int32_t index : {corner, corner + kColumns, corner + kColumns + 1, corner, corner + kColumns + 1, corner + 1})
                        triangles.push_back(index);
                }
        }
    };
    MeshData gData;

    // A List<T> holding the values.
    template<class T>
    managed::Object* ListOf(managed::Class* element, const std::vector<T>& values)
    {
        // List`1 is the open generic type; inflating it with the element class gives the concrete
        // list class.
        managed::Class* listClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
        auto* list = static_cast<managed::ListObject*>(managed::ObjectNew(listClass));
        // The array is exactly as long as the list, with no spare capacity.
        list->m_Items = managed::ArrayNew(element, values.size());
        list->m_Size = int32_t(values.size());
        // A raw copy, so T must have the size and layout of the managed element class passed
        // beside it.
        std::memcpy(list->m_Items->Elements<T>(), values.data(), sizeof(T) * values.size());
        (void)managed::GCHandleNew(list, false);
        // The handle made above keeps the list, and through it the array, from being collected
        // while only native code refers to it.
        return list;
    }

    void BM_MeshRefillThroughManagedSetters(benchmark::State& state)
    {
        ve::Mesh* mesh = ve::Mesh_New();
        (void)managed::GCHandleNew(mesh, false);
        managed::Object* positions = ListOf(managed::ClassOf<ve::Vector3>(), gData.positions);
        managed::Object* colors = ListOf(managed::ClassOf<ve::Color32>(), gData.colors);
        managed::Object* uvs = ListOf(managed::ClassOf<ve::Vector2>(), gData.uvs);
        managed::Object* triangles = ListOf(managed::GetCoreClass("System", "Int32"), gData.triangles);
        // The triangles go to submesh 0, so one must exist before the loop.
        ve::Mesh_set_subMeshCount(mesh, 1);
        for (auto _ : state)
        {
            // Positions go first because they set the vertex count that the colours, coordinates
            // and triangle indices have to fit.
            ve::Mesh_SetVertices(mesh, positions);
            ve::Mesh_SetColors(mesh, colors);
            ve::Mesh_SetUVs(mesh, 0, uvs);
            ve::Mesh_SetTrianglesList(mesh, triangles, 0);
        }
        // Checked once after the loop, so the check adds nothing to the measured time.
        if (ve::Mesh_get_vertexCount(mesh) != kVertices)
            state.SkipWithError("the managed path did not fill the mesh");
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    void BM_MeshRefillDirect(benchmark::State& state)
    {
        Mesh* mesh = CreateObjectOfType<Mesh>();
        mesh->Reset();
        mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        mesh->SetSubMeshCount(1, true);
        bool filled = true;
        for (auto _ : state)
        {
            // The casts hold only while the managed types share the native layout: three floats a
            // position, four bytes a colour, two floats a coordinate (the 2 passed to SetUVs). The
            // indices are never negative, so reading them as unsigned changes nothing.
            filled &= mesh->SetVertices(reinterpret_cast<const Vector3f*>(gData.positions.data()), kVertices);
            mesh->SetColors32(reinterpret_cast<const uint8_t*>(gData.colors.data()), kVertices);
            mesh->SetUVs(0, reinterpret_cast<const float*>(gData.uvs.data()), 2, kVertices);
            // The flag gathers the results of all rounds, so one refusal anywhere is reported
            // after the loop.
            filled &= mesh->SetIndices(reinterpret_cast<const uint32_t*>(gData.triangles.data()), uint32_t(gData.triangles.size()), 0, 0, true, 0);
        }
        if (!filled)
            state.SkipWithError("the direct path refused the data");
        state.SetItemsProcessed(int64_t(state.iterations()));
        DeleteEngineObject(mesh);
    }
}

// Both paths run the same fixed number of refills, so neither gets more rounds to warm up.
BENCHMARK(BM_MeshRefillThroughManagedSetters)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(7);
BENCHMARK(BM_MeshRefillDirect)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(7);

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    MeshScriptEnvironment environment;
    environment.SetUp();
    RegisterManagedSystemCalls();  // the list helper's engine side
    // Both benchmarks read this data, so it is built before they run.
    gData.Build();

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double managedRate = reporter.BestRate("BM_MeshRefillThroughManagedSetters"), direct = reporter.BestRate("BM_MeshRefillDirect");
    // Rates are refills per second, so this is managed time over direct time: 2,000 direct and
    // 1,600 managed give 1.25, inside the goal of 1.3.
    const double ratio = MeasuredRatio(direct, managedRate);
    if (std::isfinite(ratio))
        std::printf("Mesh refill through managed setters / direct, time: %.2f\n", ratio);
    ReportGoal("MeshScript", ratio, 1.3, GoalBound::kAtMost);
    benchmark::Shutdown();
    environment.TearDown();
    return 0;
}
