// Recording 10,000 DrawMesh commands through the managed CommandBuffer (its argument checks, the
// submesh count asked of the mesh, the engine call) against RenderingCommandBuffer::AddDrawMesh
// called directly with the same arguments, in one run. Each repetition empties the buffer first, so
// both record into storage of the same size. The closing line gives the ratio of the fastest
// repetitions' rates (the machine may be shared); the managed path is expected at 0.5 of the direct
// one's speed or better.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "ManagedApi/CoreModule/CommandBufferApi.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Utilities/EngineStart.h"

namespace ve = VeltoEngine;
namespace vr = VeltoEngine::Rendering;

namespace
{
    constexpr int kDraws = 10000;

    class CommandBufferEnvironment : public ExportTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ExportTestEnvironment::BeforeEngineClasses();
            ProvideMeshClassImplementation();
        ProvideMaterialClassImplementation();
        }
    };

    Mesh* g_Mesh = nullptr;
    Material* g_Material = nullptr;
    const ve::Matrix4x4 kMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}};

    void BM_DrawMeshThroughManagedCommandBuffer(benchmark::State& state)
    {
        auto* buffer = static_cast<vr::CommandBuffer*>(managed::ObjectNew(managed::ClassOf<vr::CommandBuffer>()));
        const managed::GCHandle handle = managed::GCHandleNew(buffer, false);
        vr::CommandBuffer_ctor(buffer);
        // No script manager maps engine types to classes here: the wrappers are made with their class.
        auto* mesh = reinterpret_cast<ve::Mesh*>(CreateScriptingWrapper(managed::ClassOf<ve::Mesh>(), *g_Mesh));
        auto* material = reinterpret_cast<ve::Material*>(CreateScriptingWrapper(managed::ClassOf<ve::Material>(), *g_Material));
        for (auto _ : state)
        {
            vr::CommandBuffer_Clear(buffer);
            for (int i = 0; i < kDraws; ++i)
                vr::CommandBuffer_DrawMesh(buffer, mesh, kMatrix, material, 1, 0);
        }
        if (static_cast<RenderingCommandBuffer*>(buffer->m_Ptr)->GetDrawEntries().size() != size_t(kDraws))
            state.SkipWithError("the managed path did not record every draw");
        state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
        vr::CommandBuffer_Dispose(buffer);
        managed::GCHandleFree(handle);
    }

    void BM_DrawMeshDirect(benchmark::State& state)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        Matrix4x4f matrix;
        static_assert(sizeof(matrix) == sizeof(kMatrix));
        std::memcpy(&matrix, &kMatrix, sizeof(matrix));
        for (auto _ : state)
        {
            buffer->Clear();
            for (int i = 0; i < kDraws; ++i)
                buffer->AddDrawMesh(matrix, g_Mesh, g_Material, 1, 0, nullptr);
        }
        if (buffer->GetDrawEntries().size() != size_t(kDraws))
            state.SkipWithError("the direct path did not record every draw");
        state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
        buffer->Release();
    }
}

BENCHMARK(BM_DrawMeshThroughManagedCommandBuffer)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(7);
BENCHMARK(BM_DrawMeshDirect)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(7);

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    CommandBufferEnvironment environment;
    environment.SetUp();
    g_Mesh = CreateObjectOfType<Mesh>();
    g_Mesh->Reset();
    g_Mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    g_Mesh->SetSubMeshCount(2, true);
    g_Material = CreateObjectOfType<Material>();

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double managedRate = reporter.BestRate("BM_DrawMeshThroughManagedCommandBuffer"), direct = reporter.BestRate("BM_DrawMeshDirect");
    const double ratio = MeasuredRatio(managedRate, direct);
    if (std::isfinite(ratio))
        std::printf("DrawMesh through the managed command buffer / direct, speed: %.2f\n", ratio);
    ReportGoal("CommandBuffer", ratio, 0.5, GoalBound::kAtLeast);
    benchmark::Shutdown();
    DeleteEngineObject(g_Material);
    DeleteEngineObject(g_Mesh);
    environment.TearDown();
    return 0;
}
