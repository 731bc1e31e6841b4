// Mesh upload on a real headless ES context: a fresh 65,536-vertex mesh (position, normal and uv0, 32
// bytes a vertex) with 98,304 16-bit indices through Mesh::UploadBuffers, against creating the same
// two buffers with glGenBuffers and glBufferData of the same bytes through the entry table. Both
// delete the buffers of the previous round and finish the context after each upload. The ratio of
// the best rates is printed; the mesh's path is expected within 1.25 times the direct one.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/HeadlessGLESDevice.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    constexpr uint32_t kVertices = 65536;
    constexpr uint32_t kIndices = 98304;
    // Position and normal take three floats each and uv0 two: 12 + 12 + 8 = 32 bytes a vertex,
    // which BuildMesh checks.
    constexpr uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
    GfxDeviceGLES* s_Device = nullptr;
    Mesh* s_Mesh = nullptr;

    class MeshBenchmarkEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { ProvideMeshClassImplementation(); }
    };

    // glFinish returns only when the context has completed its commands, so an upload's whole cost
    // falls in its own round.
    void Finish() { reinterpret_cast<PFNGLFINISHPROC>(s_Device->GetApi().GetEntry(kGL_glFinish))(); }

    void BM_MeshUploadBuffers(benchmark::State& state)
    {
        for (auto _ : state)
        {
            // Every channel and the indices changed: both buffers are made afresh.
            s_Mesh->NotifyMeshModified(kChannels, true);
            // Has to follow the notification, which marks the data as changed; both rounds of work
            // are then closed by Finish.
            s_Mesh->UploadBuffers();
            Finish();
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_MeshUploadBuffers)->Iterations(20)->Repetitions(9);

    void BM_BufferDataDirect(benchmark::State& state)
    {
        ApiGLES& api = s_Device->GetApi();
        // The entries are looked up once, outside the loop, so the rounds time the GL calls
        // themselves.
        auto genBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(api.GetEntry(kGL_glGenBuffers));
        auto bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(api.GetEntry(kGL_glBindBuffer));
        auto bufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(api.GetEntry(kGL_glBufferData));
        auto deleteBuffers = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(api.GetEntry(kGL_glDeleteBuffers));
        // These pointers lead into the mesh's own memory, so both paths upload the same bytes.
        // They stay good for the loop because nothing in it touches the mesh.
        const SharedMeshData& shared = s_Mesh->GetSharedData();
        const void* vertices = shared.m_VertexData.GetDataPtr();
        const size_t vertexBytes = shared.m_VertexData.GetDataSize();
        const void* indices = shared.m_IndexBuffer.data();
        const size_t indexBytes = shared.m_IndexBuffer.size();
        GLuint names[2] = {0, 0};
        for (auto _ : state)
        {
            // Names are zero only in the first round, when there is nothing to delete. The last
            // round's pair is deleted after the loop.
            if (names[0] != 0)
                deleteBuffers(2, names);
            genBuffers(2, names);
            bindBuffer(GL_ARRAY_BUFFER, names[0]);
            bufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), vertices, GL_STATIC_DRAW);
            bindBuffer(GL_ARRAY_BUFFER, 0);
            // In ES 3 the element array binding belongs to the bound vertex array object; the
            // copy-write target fills the index buffer without disturbing it.
            bindBuffer(GL_COPY_WRITE_BUFFER, names[1]);
            bufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(indexBytes), indices, GL_STATIC_DRAW);
            bindBuffer(GL_COPY_WRITE_BUFFER, 0);
            Finish();
        }
        deleteBuffers(2, names);
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_BufferDataDirect)->Iterations(20)->Repetitions(9);

    bool BuildMesh()
    {
        s_Mesh = CreateObjectOfType<Mesh>();
        s_Mesh->ResizeVertices(kVertices, kChannels);
        const VertexData& data = s_Mesh->GetVertexData();
        // Any padding or other vertex format would make the byte counts of the checks and the
        // printed line wrong.
        if (data.GetDataSize() != size_t(kVertices) * 32)
            return false;
        uint8_t* bytes = s_Mesh->GetWritableSharedData().m_VertexData.GetDataPtr();
        // Fills all 2,097,152 bytes as 524,288 floats, running from 0 to 10.23 and starting over
        // every 1,024 floats.
        for (size_t i = 0; i < data.GetDataSize() / 4; ++i)
        {
            const float value = float(i % 1024) * 0.01f;
            std::memcpy(bytes + 4 * i, &value, 4);
        }
        std::vector<uint32_t> indices(kIndices);
        // The remainder keeps each index below 65,536, so it fits 16 bits: i = 9,363 gives 65,541
        // and wraps to 5. The largest product, 688,121, is far from overflowing.
        for (uint32_t i = 0; i < kIndices; ++i)
            indices[i] = (i * 7) % kVertices;
        if (!s_Mesh->SetIndices(indices.data(), kIndices, 0, kMeshTopologyTriangles, false, 0))
            return false;
        // The vertex bytes were written straight into the buffer, so the bounds are given by hand.
        s_Mesh->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10)));
        // Two bytes an index makes 196,608 bytes; 32-bit indices would double the index upload.
        if (s_Mesh->GetIndexFormat() != kIndexFormat16 || s_Mesh->GetSharedData().m_IndexBuffer.size() != size_t(kIndices) * 2)
            return false;
        // One upload ahead of the rounds: the mesh's path makes exactly the two buffers.
        s_Mesh->UploadBuffers();
        // One vertex stream and one index buffer, of 2,097,152 and 196,608 bytes, are what the
        // direct path creates; any other layout would make the comparison uneven.
        const MeshBuffers* buffers = s_Mesh->GetMeshBuffers();
        return buffers != nullptr && buffers->indexBuffer != nullptr && buffers->streams[0].buffer != nullptr && buffers->streams[1].buffer == nullptr &&
               buffers->streams[0].buffer->GetBufferSize() == size_t(kVertices) * 32 && buffers->indexBuffer->GetBufferSize() == size_t(kIndices) * 2;
    }
}

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    MeshBenchmarkEnvironment environment;
    environment.SetUp();
    InstallEGLLayer();
    GfxDevice* device = CreateHeadlessGLESDevice();
    if (device == nullptr)
        return 1;
    s_Device = static_cast<GfxDeviceGLES*>(device);
    SetGfxDeviceForTests(device);  // the mesh draws and uploads through the real device directly
    // Needs the device installed above, as it already uploads the mesh once.
    if (!BuildMesh())
    {
        printf("the 65,536-vertex mesh could not be made\n");
        return 1;
    }

    BestRateReporter reporter;
    RunInterleavedBenchmarks(argc, argv, reporter);

    const double mesh = reporter.BestRate("BM_MeshUploadBuffers");
    const double direct = reporter.BestRate("BM_BufferDataDirect");
    // Rates are uploads per second, so this is the mesh path's time over the direct time: 500
    // direct and 400 through the mesh give 1.25, just on the goal.
    const double ratio = MeasuredRatio(direct, mesh);
    if (std::isfinite(ratio))
    {
        printf("65,536 vertices of 32 bytes and 98,304 16-bit indices: %.3f ms through Mesh::UploadBuffers, %.3f ms through glBufferData: %.2fx the direct time\n",
               1e3 / mesh, 1e3 / direct, ratio);
    }
    ReportGoal("MeshUpload", ratio, 1.25, GoalBound::kAtMost);
    // The mesh holds GPU buffers, so it goes while the device is still installed.
    DeleteEngineObject(s_Mesh);
    s_Mesh = nullptr;
    SetGfxDeviceForTests(nullptr);
    s_Device = nullptr;
    DestroyHeadlessGLESDevice(device);
    environment.TearDown();
    return 0;
}
