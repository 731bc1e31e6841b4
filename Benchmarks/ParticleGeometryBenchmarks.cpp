// 100,000 billboard particles (View alignment, the standard 36-byte vertex, colours in the scratch
// as colour over lifetime leaves them) through the billboard writer, against a plain loop writing
// the same quads into the same buffer: per particle four vertices at position ± right ± up × half
// size, the normal, the colour and the corner coordinates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/BillboardWriters.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"
#include "Runtime/Math/Random.h"

namespace
{
    const size_t kParticles = 100000;

    // Colour over lifetime from opaque red at age 0 to opaque blue at age 1, as RGBA32.
    uint32_t RedToBlue(float ageFraction)
    {
        // Ages run from 0 to 100, hence the 0.01. Age 25 gives t = 0.25, red 191 and blue 64 after
        // rounding, packed with red in the lowest byte as 0xFF4000BF.
        const float t = std::fmin(std::fmax(ageFraction * 0.01f, 0.0f), 1.0f);
        const uint32_t r = uint32_t((1.0f - t) * 255.0f + 0.5f), b = uint32_t(t * 255.0f + 0.5f);
        return r | (b << 16) | (0xFFu << 24);
    }

    struct BillboardScene
    {
        BillboardScene() : store(kMemParticles), modules(kMemParticles)
        {
            // The fixed seed gives the same particles on each run.
            Random random(4321u);
            // Rounds the capacity up to a multiple of 32; 100,000 already is one, so it stays as
            // it is.
            store.Reserve((kParticles + 31) / 32 * 32);
            store.Resize(kParticles);
            for (size_t i = 0; i < kParticles; ++i)
            {
                for (int c = 0; c < 3; ++c)
                {
                    store.position[c][i] = random.GetFloat() * 20.0f - 10.0f;
                    store.velocity[c][i] = random.GetFloat() - 0.5f;
                    store.animatedVelocity[c][i] = 0.0f;
                }
                // With no rotation, the quads stay aligned to the camera's right and up axes,
                // which is what WritePlainQuads assumes.
                store.rotation[2][i] = 0.0f;
                store.size[0][i] = 0.5f + random.GetFloat();
                store.ageFraction[i] = random.GetFloat() * 99.0f;
                store.randomSeed[i] = random.Get();
            }
            colors.resize(kParticles);
            for (size_t i = 0; i < kParticles; ++i)
                colors[i] = RedToBlue(store.ageFraction[i]);
            // scratch keeps a bare pointer into colors, so the vector must not be resized after
            // this.
            scratch.colors = colors.data();
            scratch.paddedCount = kParticles;

            // A camera turned about y, looking at the particles from 20 units away; no size limit
            // reached.
            const float angle = 0.6f;
            // The first index is the row and the second the column, so columns 0 and 2 hold the
            // turned x and z axes and column 3 the position.
            Matrix4x4f camera = Matrix4x4f::identity;
            camera.Get(0, 0) = std::cos(angle);
            camera.Get(2, 0) = -std::sin(angle);
            camera.Get(0, 2) = std::sin(angle);
            camera.Get(2, 2) = std::cos(angle);
            camera.Get(2, 3) = -20.0f;
            context.cameraToWorld = camera;
            context.maxSizeOffset = 1000.0f;
            // The negated z axis of the camera, about (-0.56, 0, -0.83). With normalBend at 0 the
            // plain loop can give this one normal to all vertices.
            context.baseNormal = Vector3f(-camera.Get(0, 2), -camera.Get(1, 2), -camera.Get(2, 2));
            context.normalBend = 0.0f;

            // The choice depends on settings, store and context, so it comes after they are
            // filled. A null result is caught by SameQuads before any benchmark runs.
            writer = SelectBillboardParticleWriter(kParticleRenderBillboard, kParticleAlignView, false, UsesPivotedBillboardWriter(settings, store, context));
            output.resize(kParticles * 4);
        }

        // Overwrites the whole of output, four vertices for each particle. writer must not be
        // null.
        void Write() { writer(reinterpret_cast<uint8_t*>(output.data()), context, settings, modules, store, scratch); }

        ParticleStore store;
        ParticleModuleBlock modules;
        ParticleRenderContext context;
        ParticleRendererSettings settings;
        ParticleRenderScratch scratch;
        // Backing storage for scratch.colors, also read directly by WritePlainQuads.
        std::vector<uint32_t> colors;
        BillboardParticleWriterFunction* writer = nullptr;
        // Both benchmarks write into this buffer, so they work on the same memory.
        std::vector<BillboardVertex> output;
    };

    // The same quads, one particle at a time.
    void WritePlainQuads(const BillboardScene& scene, BillboardVertex* out)
    {
        const Vector3f right = scene.context.cameraToWorld.GetAxisX(), up = scene.context.cameraToWorld.GetAxisY();
        const Vector3f normal = scene.context.baseNormal;
        // Corners go top left, top right, bottom right, bottom left. The order has to match the
        // writer's, because SameQuads compares vertex by vertex. For size 1, h is 0.5 and vertex 0
        // lies half a unit left and half a unit up from the centre, with UV (0, 1).
        const float corner[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
        const float uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
        const ParticleStore& store = scene.store;
        for (size_t i = 0; i < kParticles; ++i)
        {
            const Vector3f p(store.position[0][i], store.position[1][i], store.position[2][i]);
            const float h = 0.5f * store.size[0][i];
            const uint32_t color = scene.colors[i];
            for (int j = 0; j < 4; ++j)
            {
                BillboardVertex& v = out[i * 4 + j];
                // The corner signs select the direction along each camera axis, and h gives the
                // distance.
                const Vector3f c = p + right * (corner[j][0] * h) + up * (corner[j][1] * h);
                v.position[0] = c.x;
                v.position[1] = c.y;
                v.position[2] = c.z;
                v.normal[0] = normal.x;
                v.normal[1] = normal.y;
                v.normal[2] = normal.z;
                v.color = color;
                v.uv[0] = uv[j][0];
                v.uv[1] = uv[j][1];
            }
        }
    }

    BillboardScene& Scene()
    {
        // Built on the first call, which main makes through SameQuads, so the setup stays out of
        // the timings. The scene holds pointers into itself and is handed out by reference.
        static BillboardScene scene;
        return scene;
    }

    void BM_BillboardWriterView(benchmark::State& state)
    {
        BillboardScene& scene = Scene();
        for (auto _ : state)
        {
            scene.Write();
            // Exposing the buffer and then clobbering memory forces the stores to be carried out,
            // although nothing reads them here.
            benchmark::DoNotOptimize(scene.output.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    }

    void BM_PlainQuadLoopBaseline(benchmark::State& state)
    {
        BillboardScene& scene = Scene();
        for (auto _ : state)
        {
            // Replaces what the writer left in output; SameQuads calls Write itself and so does
            // not depend on earlier contents.
            WritePlainQuads(scene, scene.output.data());
            benchmark::DoNotOptimize(scene.output.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    }

    // Both write the same vertices.
    bool SameQuads()
    {
        BillboardScene& scene = Scene();
        if (scene.writer == nullptr)
            return false;
        scene.Write();
        // A buffer of its own, so that the writer's result in scene.output survives for the
        // comparison.
        std::vector<BillboardVertex> plain(kParticles * 4);
        WritePlainQuads(scene, plain.data());
        for (size_t k = 0; k < plain.size(); ++k)
        {
            // Positions may differ by 1e-4 and normals by 1e-6, which allows for a different order
            // of float operations. Colours and UVs are copied values and must match exactly.
            const BillboardVertex &a = scene.output[k], &b = plain[k];
            for (int c = 0; c < 3; ++c)
                if (std::fabs(a.position[c] - b.position[c]) > 1e-4f || std::fabs(a.normal[c] - b.normal[c]) > 1e-6f)
                    return false;
            if (a.color != b.color || a.uv[0] != b.uv[0] || a.uv[1] != b.uv[1])
                return false;
        }
        return true;
    }
}

BENCHMARK(BM_BillboardWriterView)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PlainQuadLoopBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv)
{
    // Runs before the benchmarks, since a time ratio means nothing if the two paths produce
    // different quads.
    if (!SameQuads())
    {
        std::printf("The billboard writer does not write the plain loop's quads\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double writer = reporter.BestRate("BM_BillboardWriterView"), baseline = reporter.BestRate("BM_PlainQuadLoopBaseline");
    // Time ratio: the writer's time per particle over the plain loop's.
    const double ratio = MeasuredRatio(baseline, writer);
    // The goal is an upper bound: if the plain loop took 1.0 ms and the writer 1.4 ms, the ratio
    // would be 1.4 and within 1.5. The figure is printed just when it is finite, but ReportGoal is
    // called either way.
    if (std::isfinite(ratio))
        std::printf("100,000 View billboards through the billboard writer / the plain quad loop: %.2fx the time\n", ratio);
    ReportGoal("ParticleGeometry", ratio, 1.5, GoalBound::kAtMost);
    benchmark::Shutdown();
    return 0;
}
