// Choosing a pass's sub-programs: PassState::SelectSubPrograms for a pass of two programs of 32
// variants each, eight keyword sets in turn (answers remembered per keyword set), against scanning
// every variant for the best match at each selection.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderAsset/PrismPassState.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    // Adds nothing to its base. It gives each sub-program a GPU program object to adopt.
    class SupportedProgram : public GpuProgram
    {
    };

    ShaderKeywordSet Keys(std::initializer_list<int> indices)
    {
        ShaderKeywordSet set;
        for (int i : indices)
            set.Enable(i);
        return set;
    }

    struct Fixture
    {
        Prism::PassState pass;
        Prism::Program* programs[2] = {};
        std::vector<ShaderKeywordSet> asked;

        // Main calls this after starting the engine, because it allocates engine objects. Slots
        // are numbered from 1 here: programs[0] is attached at 1 and programs[1] at 2.
        void Build()
        {
            for (int stage = 0; stage < 2; ++stage)
            {
                programs[stage] = VELTO_NEW(Prism::Program, kMemShader, kMemShader, 32, stage + 1);
                for (int v = 0; v < 32; ++v)
                {
                    // Five keyword groups: on/off bits 40..44 of the variant number.
                    ShaderKeywordSet keys;
                    // Each set bit of v enables one keyword, so the 32 variants cover every
                    // combination of the five. For example, v = 5 has bits 0 and 2 set and gets
                    // keywords 40 and 42.
                    for (int bit = 0; bit < 5; ++bit)
                        if (v & (1 << bit))
                            keys.Enable(40 + bit);
                    Prism::SubProgram* sub = VELTO_NEW(Prism::SubProgram, kMemShader, "Bench", kGpuProgramTypeGLSL, nullptr, 0, nullptr, keys);
                    sub->AdoptGpuProgram(VELTO_NEW(SupportedProgram, kMemGfxDevice));
                    programs[stage]->AddSubProgram(sub);
                }
                pass.AttachProgram(stage + 1, programs[stage]);
            }
            // Keywords 60 to 67 belong to no variant but keep the eight sets distinct: k = 2 gives
            // {42, 43, 62} and k = 3 gives {43, 42, 63}, which differ only there. For k = 7 the
            // first two indices are both 42.
            for (int k = 0; k < 8; ++k)
                asked.push_back(Keys({40 + k % 5, 41 + (k * 3) % 4, 60 + k}));
        }
    };
    Fixture gFixture;

    void BM_SelectSubPrograms(benchmark::State& state)
    {
        Fixture& f = gFixture;
        Prism::SubProgram* chosen[kShaderStageSlotCount];
        // All entries are null, so the call is given no program through this argument.
        Prism::Program* none[kShaderStageSlotCount] = {};
        size_t k = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(f.pass.SelectSubPrograms(f.asked[k], chosen, none));
            benchmark::DoNotOptimize(chosen);
            // Steps through the sets and wraps from 7 to 0. The mask works only while asked holds
            // exactly eight sets.
            k = (k + 1) & 7;
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    void BM_BestMatchScan(benchmark::State& state)
    {
        Fixture& f = gFixture;
        Prism::SubProgram* chosen[kShaderStageSlotCount] = {};
        size_t k = 0;
        for (auto _ : state)
        {
            for (int stage = 0; stage < 2; ++stage)
            {
                // A negative index means no variant fits, and the slot then becomes null. The
                // result is stored at stage + 1 to match the slots used in Build.
                const int best = f.programs[stage]->FindBestVariant(f.asked[k]);
                chosen[stage + 1] = best >= 0 ? f.programs[stage]->GetSubProgram(size_t(best)) : nullptr;
            }
            benchmark::DoNotOptimize(chosen);
            k = (k + 1) & 7;
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
}

BENCHMARK(BM_SelectSubPrograms)->Repetitions(5);
BENCHMARK(BM_BestMatchScan)->Repetitions(5);

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    gFixture.Build();

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double select = reporter.BestRate("BM_SelectSubPrograms"), scan = reporter.BestRate("BM_BestMatchScan");
    // The selection rate comes first here, so the ratio says how many times faster it is: 20 ns
    // against 200 ns gives 10, which meets a goal of at least 5.
    const double ratio = MeasuredRatio(select, scan);
    if (std::isfinite(ratio))
    {
        std::printf("Sub-program selection: %.1f ns per pass, best-match scan: %.1f ns; %.1f times faster\n", 1e9 / select,
                    1e9 / scan, ratio);
    }
    ReportGoal("ShaderVariant", ratio, 5.0, GoalBound::kAtLeast);
    // The programs are released only after the runs, which read them through gFixture.
    for (Prism::Program* program : gFixture.programs)
        program->Release();
    benchmark::Shutdown();
    return 0;
}
