// A canvas rebuild of 1,000 quads with 4 materials: the engine's path gathers the elements, gives
// them overlap depths and sorts them, builds the batches and writes the geometry, on worker jobs, into
// the canvas's buffer pair of a real headless ES device (mapped and unmapped by the device). The
// baseline: one thread transforming the same 4,000 vertices (position by the element's matrix, colour,
// uv) and re-basing the same 6,000 indices into one block of plain memory. Each iteration times the
// baseline, then the rebuild, so both see the same machine load. The goal reads the median over the
// iterations of the rebuild's time over the loop's in the same iteration (a busy stretch of the
// machine moves the best times of the two apart, not the pairs): the rebuild within 3 times the
// loop. The workers: up to 3, one fewer than the cores the process may use.
//
// Where the rebuild's time goes (about 165 us against 35 us on two cores): the stages run one after
// the other on the workers, the gather, then the overlap depths and sort (its walk of the grid
// cells' chains about a sixth of the samples), the batches, and the geometry writing (about an
// eighth, with the vertex channel lookups); a third of the samples are the workers' wake-ups,
// yields and the wait for the job fences between the stages.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/HeadlessGLESDevice.h"
#include "Benchmarks/SpeedUpRuns.h"
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasGeometry.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    const int kQuadCount = 1000;
    const int kMaterialCount = 4;
    const int kWorkers = 3;
    const double kCeiling = 3.0;

    GfxDevice* s_Device = nullptr;

    struct Scene
    {
        std::vector<SharedMeshData*> meshes;
        std::vector<UI::CanvasSlotRecord> records;
        std::vector<uint8_t> plainVertices;
        std::vector<uint16_t> plainIndices;
        UI::CanvasBatchOutput output;
        UI::CanvasBatchSettings settings;

        Scene()
        {
            int32_t materials[kMaterialCount];
            for (int32_t& id : materials)
                id = CreateObjectOfType<GameObject>()->GetInstanceID();
            const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
            for (int i = 0; i < kQuadCount; ++i)
            {
                // A 20 x 20 quad in its own space, placed on a 40 x 25 grid, edges touching.
                SharedMeshData* mesh = VELTO_NEW(SharedMeshData, kMemDefault, kMemDefault);
                mesh->m_VertexData.Resize(4, channels, 0, kDefaultStreamLayout, kDefaultChannelFormats);
                const float corners[4][2] = {{0, 0}, {0, 20}, {20, 20}, {20, 0}};
                const uint8_t color[4] = {uint8_t(i), 200, 100, 255};
                for (uint32_t v = 0; v < 4; ++v)
                {
                    const float position[3] = {corners[v][0], corners[v][1], 0.0f};
                    const float uv[2] = {corners[v][0] / 20.0f, corners[v][1] / 20.0f};
                    std::memcpy(mesh->m_VertexData.GetChannelPointer(kShaderChannelVertex, v), position, sizeof(position));
                    std::memcpy(mesh->m_VertexData.GetChannelPointer(kShaderChannelColor, v), color, sizeof(color));
                    std::memcpy(mesh->m_VertexData.GetChannelPointer(kShaderChannelTexCoord0, v), uv, sizeof(uv));
                }
                for (uint16_t index : {0, 1, 2, 2, 3, 0})
                {
                    mesh->m_IndexBuffer.push_back(uint8_t(index & 0xFF));
                    mesh->m_IndexBuffer.push_back(uint8_t(index >> 8));
                }
                SubMesh subMesh;
                subMesh.indexCount = 6;
                subMesh.vertexCount = 4;
                mesh->m_SubMeshes.push_back(subMesh);
                meshes.push_back(mesh);

                UI::CanvasSlotRecord record;
                record.SetMeshData(mesh);
                record.materialIds[0] = materials[i % kMaterialCount];
                record.subMeshes[0] = subMesh;
                record.drawCount = 1;
                const Vector3f origin(float(i % 40) * 20.0f, float(i / 40) * 20.0f, 0.0f);
                record.canvasMatrix.SetTranslate(origin);
                record.canvasBounds.Encapsulate(origin);
                record.canvasBounds.Encapsulate(origin + Vector3f(20, 20, 0));
                record.localBounds = record.canvasBounds;
                UI::ComputeOverlapRects(record.canvasBounds, record.overlapRects);
                records.push_back(record);
            }
            plainVertices.resize(size_t(kQuadCount) * 4 * 24);
            plainIndices.resize(size_t(kQuadCount) * 6);
            settings.cellSizeHint = 80;  // an 800-wide canvas with the default bucket size
        }

        ~Scene()
        {
            UI::CanvasBatchOutput::Release(output);
            for (UI::CanvasSlotRecord& record : records)
                record.ReleaseMeshData();
            for (SharedMeshData* mesh : meshes)
                mesh->Release();
        }

        // The baseline: every vertex transformed and written, every index re-based, in record order.
        void WriteSerial()
        {
            uint8_t* out = plainVertices.data();
            uint16_t* indices = plainIndices.data();
            uint32_t base = 0;
            for (const UI::CanvasSlotRecord& record : records)
            {
                const SharedMeshData& mesh = *record.meshData;
                const VertexData& data = mesh.m_VertexData;
                for (uint32_t v = 0; v < 4; ++v)
                {
                    Vector3f p;
                    std::memcpy(&p, data.GetChannelPointer(kShaderChannelVertex, v), 12);
                    const Vector3f world = record.canvasMatrix.MultiplyPoint3(p);
                    std::memcpy(out, &world, 12);
                    std::memcpy(out + 12, data.GetChannelPointer(kShaderChannelColor, v), 4);
                    std::memcpy(out + 16, data.GetChannelPointer(kShaderChannelTexCoord0, v), 8);
                    out += 24;
                }
                for (uint32_t i = 0; i < 6; ++i)
                {
                    uint16_t s;
                    std::memcpy(&s, mesh.m_IndexBuffer.data() + i * 2, 2);
                    *indices++ = uint16_t(base + s);
                }
                base += 4;
            }
        }

        void Rebuild()
        {
            UI::StartBatching(output, kQuadCount, records.data(), kQuadCount * 4, kQuadCount * 6, settings, 1.0f);
            output.WaitForJobs();
        }
    };

    typedef std::chrono::steady_clock Clock;

    double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

    struct Result
    {
        double serialBest = 0, rebuildBest = 0, medianRatio = 0;
        int batches = 0;
        bool ran = false;
    };
    Result g_Result;

    void BM_CanvasRebuildAgainstOneThread(benchmark::State& state)
    {
        Scene scene;
        double bestSerial = 1e9, bestRebuild = 1e9;
        std::vector<double> ratios;
        for (auto _ : state)
        {
            const Clock::time_point start = Clock::now();
            scene.WriteSerial();
            benchmark::DoNotOptimize(scene.plainVertices.data());
            benchmark::DoNotOptimize(scene.plainIndices.data());
            const Clock::time_point middle = Clock::now();
            scene.Rebuild();
            const Clock::time_point end = Clock::now();
            state.SetIterationTime(Seconds(middle, end));
            bestSerial = std::min(bestSerial, Seconds(start, middle));
            bestRebuild = std::min(bestRebuild, Seconds(middle, end));
            if (middle > start)
                ratios.push_back(Seconds(middle, end) / Seconds(start, middle));
        }
        g_Result.serialBest = bestSerial;
        g_Result.rebuildBest = bestRebuild;
        g_Result.medianRatio = MedianOf(ratios);
        g_Result.batches = scene.output.usedBatchCount;
        g_Result.ran = true;
        state.counters["serial_best_us"] = bestSerial * 1e6;
        state.counters["rebuild_best_us"] = bestRebuild * 1e6;
        state.counters["ratio_best"] = bestRebuild / bestSerial;
        state.SetItemsProcessed(state.iterations() * kQuadCount);
        if (scene.output.usedBatchCount != kMaterialCount)
            state.SkipWithError("the rebuild did not make one batch per material");
    }

    BENCHMARK(BM_CanvasRebuildAgainstOneThread)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);
}

int main(int argc, char** argv)
{
    // The engine without data (its classes and object table), a job queue of up to 3 workers, and a
    // real headless ES device.
    if (!StartEngine(EngineStartProfile::kEngine))
        return 1;
    if (!IsJobQueueCreated())
        CreateJobQueue("Velto Job System", "Worker Thread", WorkersOnUsableCores(kWorkers));
    InstallEGLLayer();
    s_Device = CreateHeadlessGLESDevice();
    if (s_Device == nullptr)
        return 1;
    SetGfxDeviceForTests(s_Device);

    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool ok = g_Result.ran && g_Result.batches == kMaterialCount;
    if (g_Result.ran)
    {
        const double ratio = g_Result.medianRatio > 0 ? g_Result.medianRatio : kNotMeasured;
        printf("Canvas rebuild of 1,000 quads with 4 materials (%d batches) on %d workers + main thread (%d cores): %.0f us at best; one thread "
               "transforming and writing the same 4,000 vertices and 6,000 indices: %.0f us at best: the rebuild takes %.2fx the loop's time "
               "(median of the iterations; best times: %.2fx)\n",
               g_Result.batches, GetJobQueueThreadCount(), benchmark_goal::UsableCores(), g_Result.rebuildBest * 1e6, g_Result.serialBest * 1e6,
               ratio, g_Result.rebuildBest / g_Result.serialBest);
        ReportGoal("CanvasBatching", ratio, kCeiling, GoalBound::kAtMost);
    }

    s_Device->EndAllGeometryJobs();
    SetGfxDeviceForTests(nullptr);
    DestroyHeadlessGLESDevice(s_Device);
    return ok ? 0 : 1;
}
