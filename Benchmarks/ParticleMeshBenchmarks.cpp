// 1,000 mesh particles of a 24-vertex cube (positions, normals, one UV set; View alignment, each
// particle turned about its own axis and sized) through the non-instanced mesh writer, against a
// plain loop that builds each particle's 3 × 4 matrix and transforms the same vertices by it into
// the same buffer: position, turned normal, the particle colour and the UV.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleWriters.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // The output indices are 16 bits wide. 1,000 particles of 24 vertices end at index 23,999;
    // beyond 2,730 particles the indices would no longer fit.
    const size_t kParticles = 1000;
    const uint32_t kCubeVertices = 24;
    const uint32_t kCubeIndices = 36;

    // The standard mesh-particle vertex of a mesh with normals and one UV set: list 0, 1, 3, 4.
    struct CubeVertex
    {
        // The order of these fields has to follow the stream list set in MeshScene, because the
        // writer fills the buffer as raw bytes.
        float position[3];
        float normal[3];
        uint32_t color;
        float uv[2];
    };
    // 12 + 12 + 4 + 8 bytes. Any padding would move the fields away from where the writer puts
    // them.
    static_assert(sizeof(CubeVertex) == 36, "the cube's particle vertex is 36 bytes");

    // A -0.5..0.5 cube, four vertices per face with the face normal and corner UVs.
    SharedMeshData* NewCubeMesh(std::vector<uint16_t>& indices)
    {
        // The caller owns the returned mesh and must release it, as ~MeshScene does. indices is
        // appended to, so it should come in empty.
        SharedMeshData* shared = VELTO_NEW(SharedMeshData, kMemParticles, kMemParticles);
        VertexData& data = shared->m_VertexData;
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
        data.Resize(kCubeVertices, channels, 0, kDefaultStreamLayout, kDefaultChannelFormats);
        const float corner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        for (uint32_t face = 0; face < 6; ++face)
        {
            // Faces come in pairs for each axis, the positive side first. Face 3 has axis 1 and
            // side -0.5: its vertices 12 to 15 lie at y = -0.5, the corners spread over z and x,
            // and the normal is (0, -1, 0).
            const int axis = int(face / 2);
            const float side = face % 2 == 0 ? 0.5f : -0.5f;
            for (uint32_t k = 0; k < 4; ++k)
            {
                const uint32_t v = face * 4 + k;
                float p[3], n[3] = {0.0f, 0.0f, 0.0f};
                p[axis] = side;
                p[(axis + 1) % 3] = corner[k][0];
                p[(axis + 2) % 3] = corner[k][1];
                // Doubling the 0.5 offset gives a unit normal with the sign of the side.
                n[axis] = side * 2.0f;
                std::memcpy(data.GetChannelPointer(kShaderChannelVertex, v), p, sizeof(p));
                std::memcpy(data.GetChannelPointer(kShaderChannelNormal, v), n, sizeof(n));
                std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord0, v), uv[k], sizeof(uv[k]));
            }
            const uint16_t base = uint16_t(face * 4);
            // Two triangles share the diagonal from corner 0 to corner 2. Face 3 adds 12, 13, 14
            // and 12, 14, 15.
            for (uint16_t index : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(0), uint16_t(2), uint16_t(3)})
                indices.push_back(uint16_t(base + index));
        }
        return shared;
    }

    struct MeshScene
    {
        MeshScene() : store(kMemParticles), modules(kMemParticles)
        {
            shared = NewCubeMesh(indices);
            Random random(9876u);
            // Rounds the capacity up to a multiple of 32, here 1,024 for 1,000 particles.
            store.Reserve((kParticles + 31) / 32 * 32);
            store.Resize(kParticles);
            // Has to come before the loop, which writes the rotation axes.
            store.EnsureAxisOfRotation();
            for (size_t i = 0; i < kParticles; ++i)
            {
                float axis[3], l2 = 0.0f;
                for (int c = 0; c < 3; ++c)
                {
                    store.position[c][i] = random.GetFloat() * 20.0f - 10.0f;
                    store.velocity[c][i] = 0.0f;
                    store.animatedVelocity[c][i] = 0.0f;
                    axis[c] = random.GetFloat() - 0.5f;
                    l2 += axis[c] * axis[c];
                }
                // The axis is brought to length 1, because the quaternion in WritePlainCubes is a
                // rotation just for a unit axis.
                for (int c = 0; c < 3; ++c)
                    store.axisOfRotation[c][i] = axis[c] / std::sqrt(l2);
                // A full turn in radians; WritePlainCubes passes half of it straight to sine and
                // cosine.
                store.rotation[2][i] = random.GetFloat() * 6.2831853f;
                store.size[0][i] = 0.5f + random.GetFloat();
                store.ageFraction[i] = random.GetFloat() * 99.0f;
                store.randomSeed[i] = random.Get();
            }
            colors.resize(kParticles);
            // The shift binds tighter than the or, so the random value fills the lower 24 bits and
            // the top byte stays 0xFF.
            for (size_t i = 0; i < kParticles; ++i)
                colors[i] = 0xFF000000u | random.Get() >> 8;
            // A bare pointer into colors, which must keep its size from here on.
            scratch.colors = colors.data();
            scratch.paddedCount = kParticles;

            // A camera turned about y, 20 units away.
            const float angle = 0.6f;
            // Columns 0 to 2 are the camera's axes and column 3 its position. WritePlainCubes
            // reads the axes back to orient the cubes.
            Matrix4x4f camera = Matrix4x4f::identity;
            camera.Get(0, 0) = std::cos(angle);
            camera.Get(2, 0) = -std::sin(angle);
            camera.Get(0, 2) = std::sin(angle);
            camera.Get(2, 2) = std::cos(angle);
            camera.Get(2, 3) = -20.0f;
            context.cameraToWorld = camera;

            settings.m_RenderMode = kParticleRenderMesh;
            settings.m_RenderAlignment = kParticleAlignView;
            // Names the fields of CubeVertex in their order and closes with the end marker. The
            // array is zeroed first, so the slots after the marker hold no stale values.
            const uint8_t list[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamTexCoord0, kParticleStreamEnd};
            std::memset(settings.m_ActiveVertexStreams, 0, sizeof(settings.m_ActiveVertexStreams));
            std::memcpy(settings.m_ActiveVertexStreams, list, sizeof(list));
            settings.m_VertexStride = sizeof(CubeVertex);
            settings.m_StreamBytes = 8;
            settings.m_UVStreamCount = 1;

            set.meshCount = 1;
            // set borrows the mesh and the index array. shared and indices must outlive it, and
            // indices must not grow after this, or indexData would dangle.
            set.meshes[0].drawData.sharedMesh = shared;
            set.meshes[0].indexData = indices.data();
            set.meshes[0].indexCount = kCubeIndices;
            // Totals over all particles, 24,000 vertices and 36,000 indices, which are also the
            // sizes given to the two output buffers below.
            set.vertexCount = uint32_t(kParticles) * kCubeVertices;
            set.indexCount = uint32_t(kParticles) * kCubeIndices;

            // May give null; SameCubes checks that before the first call.
            writer = SelectMeshParticleWriter(set.meshCount, settings.m_RenderAlignment);
            output.resize(kParticles * kCubeVertices);
            indexOutput.resize(kParticles * kCubeIndices);
        }
        // Gives up the reference obtained from NewCubeMesh.
        ~MeshScene() { shared->Release(); }

        void Write()
        {
            // Fills the vertex and the index buffer in one call. Both go in as bytes, their layout
            // being described by settings and set.
            writer(set, context, store, scratch, settings, modules, reinterpret_cast<uint8_t*>(output.data()), reinterpret_cast<uint8_t*>(indexOutput.data()));
        }

        ParticleStore store;
        ParticleModuleBlock modules;
        ParticleRenderContext context;
        ParticleRendererSettings settings;
        ParticleRenderScratch scratch;
        MeshParticleSet set;
        SharedMeshData* shared = nullptr;
        // Holds the 36 indices of a single cube; set reads them through a pointer and SameCubes
        // uses them as the reference.
        std::vector<uint16_t> indices;
        std::vector<uint32_t> colors;
        MeshParticleWriterFunction* writer = nullptr;
        std::vector<CubeVertex> output;
        std::vector<uint16_t> indexOutput;
    };

    // The same vertices, one particle at a time: the matrix from the particle's axis, angle and
    // size with the camera's axes, then every vertex through it.
    void WritePlainCubes(const MeshScene& scene, CubeVertex* out)
    {
        // The matrix is stored column by column, so elements 0 to 2, 4 to 6 and 8 to 10 are the
        // camera's axes. The third is negated to form the basis the particles are turned in.
        const float* camera = scene.context.cameraToWorld.GetPtr();
        const float basis[3][3] = {{camera[0], camera[1], camera[2]}, {camera[4], camera[5], camera[6]}, {-camera[8], -camera[9], -camera[10]}};
        const VertexData& data = scene.shared->m_VertexData;
        const uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex, 0);
        const uint8_t* normals = data.GetChannelPointer(kShaderChannelNormal, 0);
        const uint8_t* uvs = data.GetChannelPointer(kShaderChannelTexCoord0, 0);
        // One stride serves all three channels, which holds while position, normal and UV are
        // interleaved in a single stream.
        const uint32_t stride = data.GetChannelStride(kShaderChannelVertex);
        const ParticleStore& store = scene.store;
        for (size_t i = 0; i < kParticles; ++i)
        {
            // Axis and angle become a quaternion: the axis times the sine of the half angle, and w
            // its cosine.
            const float half = 0.5f * store.rotation[2][i];
            const float s = std::sin(half), w = std::cos(half);
            const float x = store.axisOfRotation[0][i] * s, y = store.axisOfRotation[1][i] * s, z = store.axisOfRotation[2][i] * s;
            // R is indexed by column first. For a quarter turn about z, z and w are both about
            // 0.707, so R[0] comes out as (0, 1, 0): the x axis turns onto y.
            const float R[3][3] = {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
                                   {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
                                   {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)}};
            float O[3][3], M[3][3];
            const float size = store.size[0][i];
            for (int col = 0; col < 3; ++col)
                for (int k = 0; k < 3; ++k)
                {
                    // O is the camera basis times R, the orientation in world space. M adds the
                    // size; normals go through O instead, so they keep length 1 whatever the size.
                    O[col][k] = basis[0][k] * R[col][0] + basis[1][k] * R[col][1] + basis[2][k] * R[col][2];
                    M[col][k] = O[col][k] * size;
                }
            const float t[3] = {store.position[0][i], store.position[1][i], store.position[2][i]};
            const uint32_t color = scene.colors[i];
            for (uint32_t v = 0; v < kCubeVertices; ++v)
            {
                float p[3], n[3];
                std::memcpy(p, positions + v * stride, sizeof(p));
                std::memcpy(n, normals + v * stride, sizeof(n));
                CubeVertex& vertex = out[i * kCubeVertices + v];
                for (int k = 0; k < 3; ++k)
                {
                    // A column-wise matrix product plus the particle's position; normals are
                    // directions and take no translation.
                    vertex.position[k] = M[0][k] * p[0] + M[1][k] * p[1] + M[2][k] * p[2] + t[k];
                    vertex.normal[k] = O[0][k] * n[0] + O[1][k] * n[1] + O[2][k] * n[2];
                }
                vertex.color = color;
                std::memcpy(vertex.uv, uvs + v * stride, sizeof(vertex.uv));
            }
        }
    }

    MeshScene& Scene()
    {
        // Built on the first call, made by SameCubes ahead of the timings, and kept until the
        // program ends, when its destructor releases the mesh.
        static MeshScene scene;
        return scene;
    }

    void BM_MeshParticleWriterView(benchmark::State& state)
    {
        MeshScene& scene = Scene();
        for (auto _ : state)
        {
            // This call also writes the 36,000 indices, work that the plain loop does not do, so
            // the measured ratio includes it.
            scene.Write();
            benchmark::DoNotOptimize(scene.output.data());
            benchmark::DoNotOptimize(scene.indexOutput.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    }

    void BM_PlainMeshTransformBaseline(benchmark::State& state)
    {
        MeshScene& scene = Scene();
        for (auto _ : state)
        {
            // Uses the same vertex buffer as the writer, so both run over the same memory.
            WritePlainCubes(scene, scene.output.data());
            benchmark::DoNotOptimize(scene.output.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    }

    // Both write the same vertices (the writer's sines and square roots are approximations).
    bool SameCubes()
    {
        MeshScene& scene = Scene();
        if (scene.writer == nullptr)
            return false;
        scene.Write();
        // Kept apart from scene.output, which holds the writer's vertices for the comparison.
        std::vector<CubeVertex> plain(kParticles * kCubeVertices);
        WritePlainCubes(scene, plain.data());
        for (size_t k = 0; k < plain.size(); ++k)
        {
            const CubeVertex &a = scene.output[k], &b = plain[k];
            // The margin of 1e-3 on positions and normals makes room for the approximated
            // functions; colours and UVs pass through unchanged and must be equal.
            for (int c = 0; c < 3; ++c)
                if (std::fabs(a.position[c] - b.position[c]) > 1e-3f || std::fabs(a.normal[c] - b.normal[c]) > 1e-3f)
                    return false;
            if (a.color != b.color || a.uv[0] != b.uv[0] || a.uv[1] != b.uv[1])
                return false;
        }
        // Each particle repeats the cube's indices, shifted by 24 for every particle before it.
        // For k = 40 that is particle 1, entry 4: 2 + 24 = 26.
        for (size_t k = 0; k < scene.indexOutput.size(); ++k)
            if (scene.indexOutput[k] != scene.indices[k % kCubeIndices] + (k / kCubeIndices) * kCubeVertices)
                return false;
        return true;
    }
}

BENCHMARK(BM_MeshParticleWriterView)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PlainMeshTransformBaseline)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char** argv)
{
    // Ends the run before anything is timed if the outputs disagree or no writer was found.
    if (!SameCubes())
    {
        std::printf("The mesh particle writer does not write the plain loop's vertices\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double writer = reporter.BestRate("BM_MeshParticleWriterView"), baseline = reporter.BestRate("BM_PlainMeshTransformBaseline");
    // Time ratio: the writer's time per particle over the plain loop's.
    const double ratio = MeasuredRatio(baseline, writer);
    if (std::isfinite(ratio))
        std::printf("1,000 cube particles through the mesh particle writer / the plain transform loop: %.2fx the time\n", ratio);
    // An upper bound: the writer, with its index output, may take up to 1.5 times as long as the
    // plain loop. Missing the goal does not change the return value here.
    ReportGoal("ParticleMesh", ratio, 1.5, GoalBound::kAtMost);
    benchmark::Shutdown();
    return 0;
}
