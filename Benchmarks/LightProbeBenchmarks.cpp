// 100,000 light-probe lookups along a path through a chain of 1,000 tetrahedra, each lookup walking
// from the cell the previous one found, against a plain search that tests the cells in order until
// one holds the position.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Runtime/Camera/Lighting/LightProbeInterpolation.h"
#include "Runtime/Camera/Lighting/LightProbes.h"

namespace
{
    const int kCellCount = 1000;
    const int kLookups = 100000;

    // Probes on a twisted triangular column: every four consecutive probes span a tetrahedron, and
    // tetrahedron i shares its face opposite vertex 0 with i + 1 and its face opposite vertex 3 with i - 1.
    LightProbeData MakeProbeChain()
    {
        LightProbeData data;
        const float turn = 2.0943951f;  // a third of a turn, so that no four consecutive probes are coplanar
        for (int i = 0; i < kCellCount + 3; ++i)
            data.m_Positions.push_back(Vector3f(0.4f * float(i), std::cos(turn * float(i) * 1.1f), std::sin(turn * float(i) * 1.1f)));
        for (int i = 0; i < kCellCount; ++i)
        {
            Tetrahedron cell;
            for (int k = 0; k < 4; ++k)
                cell.indices[k] = i + k;
            cell.neighbors[0] = i + 1 < kCellCount ? i + 1 : -1;
            cell.neighbors[3] = i - 1;
            const Vector3f& p3 = data.m_Positions[size_t(i + 3)];
            const Vector3f a = data.m_Positions[size_t(i)] - p3, b = data.m_Positions[size_t(i + 1)] - p3, c = data.m_Positions[size_t(i + 2)] - p3;
            const float volume = Dot(a, Cross(b, c));
            const Vector3f rows[3] = {Cross(b, c) / volume, Cross(c, a) / volume, Cross(a, b) / volume};
            for (int r = 0; r < 3; ++r)
            {
                cell.matrix.e[r][0] = rows[r].x;
                cell.matrix.e[r][1] = rows[r].y;
                cell.matrix.e[r][2] = rows[r].z;
            }
            data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        }
        return data;
    }

    // 100 points inside each tetrahedron in chain order: from its centre out towards its corners.
    std::vector<Vector3f> MakeProbePath(const LightProbeData& data)
    {
        std::vector<Vector3f> path;
        path.reserve(kLookups);
        for (int j = 0; j < kLookups; ++j)
        {
            const int cell = j / (kLookups / kCellCount);
            Vector3f centre(0, 0, 0);
            for (int k = 0; k < 4; ++k)
                centre = centre + data.m_Positions[size_t(cell + k)] * 0.25f;
            const float reach = 0.5f * float(j % (kLookups / kCellCount)) / float(kLookups / kCellCount);
            path.push_back(centre + (data.m_Positions[size_t(cell + j % 4)] - centre) * reach);
        }
        return path;
    }

    // The plain search: the first cell, in order, whose weights are all non-negative.
    int32_t FindProbeCellByTestingEveryCell(const LightProbeData& data, const Vector3f& position, float weights[4])
    {
        const int32_t count = int32_t(data.m_Tetrahedralization.m_Tetrahedra.size());
        for (int32_t c = 0; c < count; ++c)
        {
            const Tetrahedron& cell = data.m_Tetrahedralization.m_Tetrahedra[size_t(c)];
            const Vector3f d = position - data.m_Positions[size_t(cell.indices[3])];
            for (int r = 0; r < 3; ++r)
                weights[r] = cell.matrix.e[r][0] * d.x + cell.matrix.e[r][1] * d.y + cell.matrix.e[r][2] * d.z;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
            if (weights[0] >= 0 && weights[1] >= 0 && weights[2] >= 0 && weights[3] >= 0)
                return c;
        }
        return -1;
    }

    void BM_LightProbeWalkFromPreviousHint(benchmark::State& state)
    {
        const LightProbeData data = MakeProbeChain();
        const std::vector<Vector3f> path = MakeProbePath(data);
        for (auto _ : state)
        {
            int32_t hint = -1;
            float sum = 0.0f;
            for (const Vector3f& position : path)
            {
                float weights[4];
                LocateProbeCell(data, position, hint, weights);
                sum += weights[0];
            }
            benchmark::DoNotOptimize(sum);
            benchmark::DoNotOptimize(hint);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
    }

    void BM_LightProbeEveryCellBaseline(benchmark::State& state)
    {
        const LightProbeData data = MakeProbeChain();
        const std::vector<Vector3f> path = MakeProbePath(data);
        for (auto _ : state)
        {
            int64_t cells = 0;
            float sum = 0.0f;
            for (const Vector3f& position : path)
            {
                float weights[4];
                cells += FindProbeCellByTestingEveryCell(data, position, weights);
                sum += weights[0];
            }
            benchmark::DoNotOptimize(sum);
            benchmark::DoNotOptimize(cells);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
    }

    // Both find the same cell for every point of the path, and the walk's data is as a load accepts it.
    bool SameCells()
    {
        const LightProbeData data = MakeProbeChain();
        if (!DescribeLightProbeDataFault(data, data.m_Positions.size(), data.m_Positions.size()).empty())
            return false;
        const std::vector<Vector3f> path = MakeProbePath(data);
        int32_t hint = -1;
        for (const Vector3f& position : path)
        {
            float walked[4], searched[4];
            LocateProbeCell(data, position, hint, walked);
            if (FindProbeCellByTestingEveryCell(data, position, searched) != hint)
                return false;
        }
        return true;
    }
}

BENCHMARK(BM_LightProbeWalkFromPreviousHint)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LightProbeEveryCellBaseline)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char** argv)
{
    if (!SameCells())
    {
        std::printf("The walk and the search of every cell disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double fast = reporter.BestRate("BM_LightProbeWalkFromPreviousHint"), baseline = reporter.BestRate("BM_LightProbeEveryCellBaseline");
    const double ratio = MeasuredRatio(fast, baseline);
    if (std::isfinite(ratio))
    {
        std::printf("Light probes, 100,000 lookups through 1,000 tetrahedra walked from the previous hint / tested cell by cell: %.2fx faster\n",
                    ratio);
    }
    ReportGoal("LightProbe", ratio, 20.0, GoalBound::kAtLeast);
    benchmark::Shutdown();
    return 0;
}
