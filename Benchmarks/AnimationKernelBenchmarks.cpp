// The pose of a 64-node chain taken to global transforms and skin matrices: PoseToGlobal then
// PoseToMatrices over 1,000 local poses, against composing the same local poses as TRS matrices and
// multiplying them down the chain in a plain loop.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Testing/AnimationWriter/HumanRigWriter.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    // Shared by the chain, every pose and the baseline array, so one index i names the same node
    // in all of them.
    const uint32_t kNodes = 64;
    const int kPoses = 1000;

    // The local poses are built once and then only read. The global pose, the matrices and the
    // baseline are scratch that each pose overwrites, so after a full pass they hold the last pose
    // alone.
    struct Fixture
    {
        jorvane::memory::ChainedAllocator allocator{1 << 20, kMemAnimation};
        jorvane::Skeleton* skeleton = nullptr;
        std::vector<jorvane::SkeletonPose*> locals;
        jorvane::SkeletonPose* global = nullptr;
        jorvane::MatrixPose* matrices = nullptr;
        std::vector<Matrix4x4f> baseline;

        Fixture()
        {
            const auto chain = animationwriter::BuildChain(allocator, kNodes);
            skeleton = chain.first;
            for (int p = 0; p < kPoses; ++p)
            {
                jorvane::SkeletonPose* pose = jorvane::NewSkeletonPose(kNodes, allocator);
                jorvane::CopyPose(*chain.second, *pose);
                // Every pose turns its nodes a little further.
                for (uint32_t i = 0; i < kNodes; ++i)
                {
                    jorvane::xform& x = pose->m_X[i];
                    // The angle grows with the pose and is the same for each node of it. Pose 0
                    // leaves the chain's rotations as they are; at pose 500, a = 0.5 and an
                    // identity rotation becomes about (0, 0.479, 0, 0.878).
                    const float a = 0.001f * float(p), s = std::sin(a), c = std::cos(a);
                    const jorvane::float4 q = x.q;
                    x.q = jorvane::float4(q.x * c + q.w * s * 0.0f, q.y * c + s * q.w, q.z * c, q.w * c - s * q.y);
                    // The step above keeps y² + w² but scales x and z by c, so the length has to
                    // be restored. The largest angle is 0.999, where c is about 0.54, so a unit
                    // rotation never gets near a division by zero.
                    const float l = std::sqrt(x.q.x * x.q.x + x.q.y * x.q.y + x.q.z * x.q.z + x.q.w * x.q.w);
                    x.q = jorvane::float4(x.q.x / l, x.q.y / l, x.q.z / l, x.q.w / l);
                }
                locals.push_back(pose);
            }
            global = jorvane::NewSkeletonPose(kNodes, allocator);
            matrices = jorvane::NewMatrixPose(kNodes, allocator);
            baseline.resize(kNodes);
            // Both paths must give the same matrices.
            for (int p = 0; p < kPoses; p += 97)
            {
                // Steps of 97 check eleven poses, 0 to 970, which covers the whole range of
                // angles.
                RunKernel(p);
                RunBaseline(p);
                for (uint32_t i = 0; i < kNodes; ++i)
                    for (int k = 0; k < 4; ++k)
                    {
                        const jorvane::float4& column = matrices->m_X[i].columns[k];
                        // Only the upper three rows are compared; column 3 holds the translation.
                        const float lanes[3] = {column.x, column.y, column.z};
                        for (int r = 0; r < 3; ++r)
                            if (std::fabs(lanes[r] - baseline[i].Get(r, k)) > 1e-3f)
                            {
                                std::fprintf(stderr, "pose %d node %u column %d differs\n", p, i, k);
                                std::abort();
                            }
                    }
            }
        }

        void RunKernel(int p)
        {
            // The second call reads the global pose that the first has just written, so the order
            // is fixed.
            jorvane::PoseToGlobal(*skeleton, *locals[p], *global);
            jorvane::PoseToMatrices(*global, *matrices);
        }

        void RunBaseline(int p)
        {
            const jorvane::SkeletonPose& local = *locals[p];
            for (uint32_t i = 0; i < kNodes; ++i)
            {
                const jorvane::xform& x = local.m_X[i];
                Matrix4x4f trs;
                trs.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), Vector3f(x.s.x, x.s.y, x.s.z));
                const int32_t parent = skeleton->m_Node[i].m_ParentId;
                // Needs parents stored before their children: baseline[parent] must already belong
                // to this pose, or the node would be composed with the previous pose's matrix. A
                // negative parent marks a root, whose local matrix is its global one.
                baseline[i] = parent < 0 ? trs : baseline[parent] * trs;
            }
        }
    };

    Fixture& GetFixture()
    {
        // Built on the first call, which both benchmarks make ahead of their timed loop, so
        // neither setup nor comparison is timed.
        static Fixture fixture;
        return fixture;
    }

    void PoseToGlobalAndMatrices(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        for (auto _ : state)
            for (int p = 0; p < kPoses; ++p)
            {
                fixture.RunKernel(p);
                benchmark::DoNotOptimize(fixture.matrices->m_X.Get());
            }
        // One iteration counts 64,000 nodes, the same as in the baseline, so the two rates compare
        // directly.
        state.SetItemsProcessed(state.iterations() * kPoses * kNodes);
    }
    BENCHMARK(PoseToGlobalAndMatrices);

    void TRSMatrixChainBaseline(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        for (auto _ : state)
            for (int p = 0; p < kPoses; ++p)
            {
                fixture.RunBaseline(p);
                benchmark::DoNotOptimize(fixture.baseline.data());
            }
        state.SetItemsProcessed(state.iterations() * kPoses * kNodes);
    }
    BENCHMARK(TRSMatrixChainBaseline);
}

// The two names must stay equal to the functions registered with BENCHMARK above.
int main(int argc, char** argv) { return RunSpeedUpGoalMain(argc, argv, "AnimationKernel", "PoseToGlobalAndMatrices", "TRSMatrixChainBaseline", 1.3); }
