// CPU skinning of a 10,000-vertex grid (position, normal and tangent, four bones per vertex over 32
// bones) through SkinRecord::Skin, against a plain matrix-palette loop on the same data: blend the
// four bone matrices, then MultiplyPoint3 the position and MultiplyVector3 the normal and the
// tangent. Both run on one thread. The ratio of the best rates is printed; SkinRecord::Skin is
// expected at least 1.5 times as fast.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Runtime/Graphics/Mesh/MeshTypes.h"
#include "Runtime/Graphics/Mesh/SkinRecord.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    // One Fixture owns the grid, the weights and the pose, and both benchmarks reach it through
    // s_Fixture: the record writes its result to skinned, the plain loop to baseline. main starts
    // the engine, builds the fixture and compares the two outputs once before any timing, so rates
    // are printed only for paths that agree. The benchmark functions dereference s_Fixture without
    // a test, so it has to be set before the runs start and stay valid until they end.
    constexpr int kSide = 100;
    constexpr int kVertices = kSide * kSide;
    constexpr int kBones = 32;

    struct Vertex
    {
        Vector3f position;
        Vector3f normal;
        Vector4f tangent;
    };
    // Three, three and four floats with no padding. The byte offsets given to the record and the
    // ten-float walk in Check both rest on this layout.
    static_assert(sizeof(Vertex) == 40);

    // The record keeps raw pointers into weights, source and skinned, so none of these vectors may
    // be resized once the constructor has run.
    struct Fixture
    {
        std::vector<Vertex> source, skinned, baseline;
        std::vector<BoneWeights4> weights;
        std::vector<Matrix4x4f> pose;
        SkinRecord* record = nullptr;

        Fixture() : source(kVertices), skinned(kVertices), baseline(kVertices), weights(kVertices), pose(kBones)
        {
            for (int z = 0; z < kSide; ++z)
                for (int x = 0; x < kSide; ++x)
                {
                    const int i = z * kSide + x;
                    source[i].position = Vector3f(0.1f * float(x), 0.0f, 0.1f * float(z));
                    source[i].normal = Vector3f(0, 1, 0);
                    source[i].tangent = Vector4f(1, 0, 0, 1);
                    // The weights sum to 1, so blending affine matrices gives an affine matrix
                    // again.
                    const float w[4] = {0.4f, 0.3f, 0.2f, 0.1f};
                    for (int k = 0; k < 4; ++k)
                    {
                        weights[i].weight[k] = w[k];
                        // Blocks of 4 x 4 vertices share their bones, and the steps of 5 keep a
                        // vertex's four bones distinct. For x = 9 and z = 4 the bones are 3, 8, 13
                        // and 18; the modulo keeps each index inside the pose.
                        weights[i].boneIndex[k] = (x / 4 + z / 4 + k * 5) % kBones;
                    }
                }
            for (int b = 0; b < kBones; ++b)
            {
                Matrix4x4f& m = pose[b];
                // A rotation about z that grows with the bone, from none for bone 0 to 1.55
                // radians for bone 31.
                const float a = 0.05f * float(b), c = std::cos(a), s = std::sin(a);
                m = Matrix4x4f::identity;
                m.Get(0, 0) = c;
                m.Get(0, 1) = -s;
                m.Get(1, 0) = s;
                m.Get(1, 1) = c;
                // Get takes row, then column, so column 3 holds the translation: bone 10 moves by
                // (0.1, 0.2, 0).
                m.Get(0, 3) = 0.01f * float(b);
                m.Get(1, 3) = 0.02f * float(b);
            }
            record = SkinRecord::Create(kBones, 0);
            if (record == nullptr)
                return;
            // The baseline reads the vector and the record its own array, so a change to one pose
            // must be made to the other too.
            std::memcpy(record->pose, pose.data(), sizeof(Matrix4x4f) * kBones);
            record->boneCount = kBones;
            record->bonesPerVertex = 4;
            record->boneInfluences = weights.data();
            record->sourceVertices = source.data();
            record->destinationVertices = skinned.data();
            record->sourceStride = record->destinationStride = int32_t(sizeof(Vertex));
            // Bytes from the start of a Vertex: the normal follows 12 bytes of position, the
            // tangent another 12 of normal.
            record->normalOffset = 12;
            record->tangentOffset = 24;
            record->hasNormals = record->hasTangents = true;
            record->vertexCount = kVertices;
        }
        // The destructor's body runs before the vectors are destroyed, so the record's pointers
        // are still valid here.
        ~Fixture() { SkinRecord::Release(record); }

        void RunBaseline()
        {
            for (int i = 0; i < kVertices; ++i)
            {
                const BoneWeights4& w = weights[i];
                Matrix4x4f m;
                // All sixteen elements are blended once per vertex, and the result serves the
                // position, the normal and the tangent.
                for (int e = 0; e < 16; ++e)
                    m.m_Data[e] = pose[w.boneIndex[0]].m_Data[e] * w.weight[0] + pose[w.boneIndex[1]].m_Data[e] * w.weight[1] +
                                  pose[w.boneIndex[2]].m_Data[e] * w.weight[2] + pose[w.boneIndex[3]].m_Data[e] * w.weight[3];
                const Vertex& in = source[i];
                Vertex& out = baseline[i];
                out.position = m.MultiplyPoint3(in.position);
                out.normal = m.MultiplyVector3(in.normal);
                // Only the tangent's direction is transformed; its w is carried over unchanged,
                // and Check compares that too.
                const Vector3f t = m.MultiplyVector3(Vector3f(in.tangent.x, in.tangent.y, in.tangent.z));
                out.tangent = Vector4f(t.x, t.y, t.z, in.tangent.w);
            }
        }

        // Both paths must give the same vertices.
        bool Check()
        {
            record->Skin();
            RunBaseline();
            for (int i = 0; i < kVertices; ++i)
            {
                const float* a = &skinned[i].position.x;
                const float* b = &baseline[i].position.x;
                // Floats 0 to 2 are the position, 3 to 5 the normal and 6 to 9 the tangent, which
                // tells what a printed index refers to.
                for (int k = 0; k < 10; ++k)
                    if (std::fabs(a[k] - b[k]) > 1e-4f)
                    {
                        std::fprintf(stderr, "vertex %d float %d differs: %f and %f\n", i, k, double(a[k]), double(b[k]));
                        return false;
                    }
            }
            return true;
        }
    };

    Fixture* s_Fixture = nullptr;

    void BM_SkinRecordSkin(benchmark::State& state)
    {
        for (auto _ : state)
        {
            s_Fixture->record->Skin();
            benchmark::DoNotOptimize(s_Fixture->skinned.data());
            benchmark::ClobberMemory();
        }
        // An item is one vertex, so main multiplies by kVertices to get back to the time of a
        // whole grid.
        state.SetItemsProcessed(state.iterations() * kVertices);
    }
    BENCHMARK(BM_SkinRecordSkin)->Repetitions(5);

    void BM_MatrixPaletteLoop(benchmark::State& state)
    {
        for (auto _ : state)
        {
            s_Fixture->RunBaseline();
            benchmark::DoNotOptimize(s_Fixture->baseline.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kVertices);
    }
    BENCHMARK(BM_MatrixPaletteLoop)->Repetitions(5);
}

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    Fixture fixture;
    // The null test comes first because Check dereferences the record.
    if (fixture.record == nullptr || !fixture.Check())
    {
        std::printf("the skinned grid does not match the matrix-palette loop\n");
        return 1;
    }
    s_Fixture = &fixture;
    BestRateReporter reporter;
    InitializeInterleaved(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double skin = reporter.BestRate("BM_SkinRecordSkin");
    const double loop = reporter.BestRate("BM_MatrixPaletteLoop");
    // Both figures are rates, so the record's goes on top: a ratio of 2 means half the loop's
    // time.
    const double ratio = MeasuredRatio(skin, loop);
    if (std::isfinite(ratio))
    {
        std::printf("10,000 vertices, four bones, position, normal and tangent: %.1f us through SkinRecord::Skin, %.1f us through the "
                    "matrix-palette loop: %.2fx faster\n",
                    1e6 * kVertices / skin, 1e6 * kVertices / loop, ratio);
    }
    // Reported even when the ratio was not measured, which counts as a miss. A missed goal does
    // not change the exit code.
    ReportGoal("Skinning", ratio, 1.5, GoalBound::kAtLeast);
    s_Fixture = nullptr;
    return 0;
}
