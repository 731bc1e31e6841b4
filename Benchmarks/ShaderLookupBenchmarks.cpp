// One draw's program values resolved through the property lookups (two floats, four vectors, a
// matrix and a texture from a material sheet of 13 properties and a global sheet of 64) against
// copying the same values from a plain array at offsets computed beforehand. A third run resolves
// the same values from one sheet holding both sheets' properties: what the lookups cost without
// searching the material sheet before the global one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    // The copies write 4, 16, 64 and 4 bytes into these fields, 140 bytes a draw, so a field that
    // changes type needs its copy size changed in all three runs and in Build.
    struct DrawValues
    {
        float floats[2];
        Vector4f vectors[4];
        Matrix4x4f matrix;
        int32_t texture;
    };

    // One instance is shared by the three runs. Build fills it once, and the runs read it only
    // through a const reference, so each of them sees the same values.
    struct Fixture
    {
        ShaderPropertySheet material{kMemShader};
        ShaderPropertySheet global{kMemShader};
        ShaderPropertySheet merged{kMemShader};  // the material's properties, then the global ones
        BuiltinShaderParamValues builtins;
        int32_t floatIDs[2];
        int32_t vectorIDs[4];
        int32_t matrixID;
        int32_t textureID;
        // The baseline: the same values in one block at known offsets.
        std::vector<uint8_t> plain;
        // Byte offsets into plain, as returned by place in Build.
        size_t floatOffsets[2], vectorOffsets[4], matrixOffset, textureOffset;

        // The order matters: the sheets are filled first, then the IDs are chosen, and last the
        // plain block is filled by looking those IDs up. A property set after that would not reach
        // the baseline.
        void Build()
        {
            builtins.SetDefaults();
            // Turns a name into the integer ID that the sheets are keyed by, so that no string
            // work is left for the timed loops.
            auto id = [](const std::string& name) { return ShaderPropertyNameToID(name.c_str()); };
            material.SetFloat(id("_Glossiness"), 0, 0.5f);
            material.SetFloat(id("_Metallic"), 0, 0.1f);
            material.SetFloat(id("_Cutoff"), 0, 0.3f);
            material.SetVector(id("_Color"), Vector4f(1, 0.5f, 0.25f, 1), kShaderPropertyFlagColor);
            material.SetVector(id("_EmissionColor"), Vector4f(0, 0, 0, 1), kShaderPropertyFlagColor);
            // The textures are added without a default. No line sets _MainTex_ST by name, although
            // vectorIDs[1] asks for it below.
            material.AddTexture(ShaderTexturePropertyNames(id("_MainTex")), nullptr);
            material.AddTexture(ShaderTexturePropertyNames(id("_BumpMap")), nullptr);
            material.SetTextureParams(id("_MainTex"), 7, kTexDim2D, 0);
            // The four loops add 20 + 36 + 4 + 4 = 64 properties. Values follow the index, so
            // _GlobalF10 holds 10 and _GlobalV20 holds (20, 0, 0, 1), and a lookup that lands on
            // the wrong float or vector shows up in the comparison.
            for (int i = 0; i < 20; ++i)
                global.SetFloat(id("_GlobalF" + std::to_string(i)), 0, float(i));
            for (int i = 0; i < 36; ++i)
                global.SetVector(id("_GlobalV" + std::to_string(i)), Vector4f(float(i), 0, 0, 1), 0);
            for (int i = 0; i < 4; ++i)
                global.SetMatrix(id("_GlobalM" + std::to_string(i)), Matrix4x4f::identity, 0);
            for (int i = 0; i < 4; ++i)
                global.SetTextureParams(id("_GlobalT" + std::to_string(i)), 100 + i, kTexDim2D, 0);

            // The copy comes first and the global properties are added to it. The loops below must
            // repeat the names and values of the loops above, or OneSheetAgrees fails for a value
            // that is asked for. The two groups share no name, so nothing is overwritten.
            merged.CopyFrom(material);
            for (int i = 0; i < 20; ++i)
                merged.SetFloat(id("_GlobalF" + std::to_string(i)), 0, float(i));
            for (int i = 0; i < 36; ++i)
                merged.SetVector(id("_GlobalV" + std::to_string(i)), Vector4f(float(i), 0, 0, 1), 0);
            for (int i = 0; i < 4; ++i)
                merged.SetMatrix(id("_GlobalM" + std::to_string(i)), Matrix4x4f::identity, 0);
            for (int i = 0; i < 4; ++i)
                merged.SetTextureParams(id("_GlobalT" + std::to_string(i)), 100 + i, kTexDim2D, 0);

            // The eight IDs are split between the sheets. _GlobalF10, _GlobalV20, _GlobalV35 and
            // _GlobalM2 are set in the global sheet alone, so these four lookups pay for a search
            // of the material sheet that finds nothing.
            floatIDs[0] = id("_Glossiness");
            floatIDs[1] = id("_GlobalF10");
            vectorIDs[0] = id("_Color");
            vectorIDs[1] = id("_MainTex_ST");
            vectorIDs[2] = id("_GlobalV20");
            vectorIDs[3] = id("_GlobalV35");
            matrixID = id("_GlobalM2");
            textureID = id("_MainTex");

            // The values take 8 + 64 + 64 + 4 = 140 bytes. Because place does not check the size,
            // a larger set of values has to stay within this block or enlarge it.
            plain.resize(1024);
            size_t at = 0;
            // Appends a value and returns the offset where it starts. The floats land at 0 and 4,
            // the vectors at 8, 24, 40 and 56, the matrix at 72 and the texture at 136. Nothing is
            // padded for alignment, which is why the values are read back with memcpy.
            auto place = [&](const void* value, size_t size) {
                std::memcpy(plain.data() + at, value, size);
                at += size;
                return at - size;
            };
            // The bytes come from the two-sheet lookups themselves, so the baseline copies exactly
            // what the first run resolves.
            for (int i = 0; i < 2; ++i)
                floatOffsets[i] = place(LookupFloat(&material, &global, floatIDs[i], builtins).value, 4);
            for (int i = 0; i < 4; ++i)
                vectorOffsets[i] = place(LookupVector(&material, &global, vectorIDs[i], builtins).value, 16);
            matrixOffset = place(LookupMatrix(&material, &global, matrixID, builtins).value, 64);
            // A texture lookup yields its ID as a member of the result, not through a value
            // pointer, so it goes through a local that place can copy from.
            const int32_t texture = LookupTexture(&material, &global, textureID, kTexDim2D, 0, builtins).textureID;
            textureOffset = place(&texture, 4);
        }

        // The one-sheet run resolves the same values.
        bool OneSheetAgrees() const
        {
            // Each comparison is on raw bytes and is gathered with &=, so one mismatch in any
            // value leaves the result false.
            bool same = true;
            for (int i = 0; i < 2; ++i)
                same &= std::memcmp(LookupFloat(&merged, nullptr, floatIDs[i], builtins).value, plain.data() + floatOffsets[i], 4) == 0;
            for (int i = 0; i < 4; ++i)
                same &= std::memcmp(LookupVector(&merged, nullptr, vectorIDs[i], builtins).value, plain.data() + vectorOffsets[i], 16) == 0;
            same &= std::memcmp(LookupMatrix(&merged, nullptr, matrixID, builtins).value, plain.data() + matrixOffset, 64) == 0;
            const int32_t texture = LookupTexture(&merged, nullptr, textureID, kTexDim2D, 0, builtins).textureID;
            return same && std::memcmp(&texture, plain.data() + textureOffset, 4) == 0;
        }
    };
    // The object is constructed before main, but Build has to wait until main has started the
    // engine and initialized the property names.
    Fixture gFixture;
    // One benchmark iteration covers this many draws, which spreads the cost of the loop around
    // them thinly.
    const int kDraws = 1000;

    void BM_DrawValuesThroughLookups(benchmark::State& state)
    {
        const Fixture& f = gFixture;
        DrawValues out;
        for (auto _ : state)
        {
            for (int draw = 0; draw < kDraws; ++draw)
            {
                for (int i = 0; i < 2; ++i)
                    std::memcpy(&out.floats[i], LookupFloat(&f.material, &f.global, f.floatIDs[i], f.builtins).value, 4);
                for (int i = 0; i < 4; ++i)
                    std::memcpy(&out.vectors[i], LookupVector(&f.material, &f.global, f.vectorIDs[i], f.builtins).value, 16);
                std::memcpy(&out.matrix, LookupMatrix(&f.material, &f.global, f.matrixID, f.builtins).value, 64);
                out.texture = LookupTexture(&f.material, &f.global, f.textureID, kTexDim2D, 0, f.builtins).textureID;
                // Makes the compiler treat the result as used. Without it the copies into out
                // could be dropped and the loop would measure nothing.
                benchmark::DoNotOptimize(out);
            }
        }
        // Items are draws, not iterations, so 1e9 divided by the rate is nanoseconds per draw in
        // main.
        state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    }

    // The same loop as the two-sheet run, with the merged sheet as material and null as the global
    // sheet, so the difference in time comes from how the properties are spread over sheets.
    void BM_DrawValuesThroughOneSheet(benchmark::State& state)
    {
        const Fixture& f = gFixture;
        DrawValues out;
        for (auto _ : state)
        {
            for (int draw = 0; draw < kDraws; ++draw)
            {
                for (int i = 0; i < 2; ++i)
                    std::memcpy(&out.floats[i], LookupFloat(&f.merged, nullptr, f.floatIDs[i], f.builtins).value, 4);
                for (int i = 0; i < 4; ++i)
                    std::memcpy(&out.vectors[i], LookupVector(&f.merged, nullptr, f.vectorIDs[i], f.builtins).value, 16);
                std::memcpy(&out.matrix, LookupMatrix(&f.merged, nullptr, f.matrixID, f.builtins).value, 64);
                out.texture = LookupTexture(&f.merged, nullptr, f.textureID, kTexDim2D, 0, f.builtins).textureID;
                benchmark::DoNotOptimize(out);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    }

    void BM_DrawValuesFromPlainArray(benchmark::State& state)
    {
        const Fixture& f = gFixture;
        DrawValues out;
        for (auto _ : state)
        {
            for (int draw = 0; draw < kDraws; ++draw)
            {
                const uint8_t* plain = f.plain.data();
                // Hides where the pointer came from and forces memory to be read again. Otherwise
                // the compiler could load the values once and reuse them for all 1,000 draws.
                benchmark::DoNotOptimize(plain);
                for (int i = 0; i < 2; ++i)
                    std::memcpy(&out.floats[i], plain + f.floatOffsets[i], 4);
                for (int i = 0; i < 4; ++i)
                    std::memcpy(&out.vectors[i], plain + f.vectorOffsets[i], 16);
                std::memcpy(&out.matrix, plain + f.matrixOffset, 64);
                std::memcpy(&out.texture, plain + f.textureOffset, 4);
                benchmark::DoNotOptimize(out);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    }
}

// The five repetitions give the reporter several rates to choose the best from.
BENCHMARK(BM_DrawValuesThroughLookups)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_DrawValuesThroughOneSheet)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_DrawValuesFromPlainArray)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    // Has to come before Build, which turns names into IDs.
    InitializeShaderPropertyNames();
    gFixture.Build();
    // A mismatch ends the program before anything is timed, since the one-sheet figure would then
    // describe different work.
    if (!gFixture.OneSheetAgrees())
    {
        std::printf("The one-sheet lookups do not resolve the two sheets' values\n");
        return 1;
    }

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Rates are fetched by the benchmark's registered name, so renaming a function means changing
    // its string here too.
    const double lookups = reporter.BestRate("BM_DrawValuesThroughLookups"), plain = reporter.BestRate("BM_DrawValuesFromPlainArray");
    // Rates are the inverse of times, so the plain rate goes first. With 10 million draws a second
    // plain (100 ns) and 2.5 million through the lookups (400 ns) the ratio is 4.00, within the
    // goal of 5.
    const double ratio = MeasuredRatio(plain, lookups);
    if (std::isfinite(ratio))
    {
        std::printf("Draw values through the lookups: %.1f ns per draw, from a plain array: %.1f ns; %.2f times as long\n",
                    1e9 / lookups, 1e9 / plain, ratio);
    }
    ReportGoal("ShaderLookup", ratio, 5.0, GoalBound::kAtMost);
    const double oneSheet = reporter.BestRate("BM_DrawValuesThroughOneSheet");
    // This figure is only printed and takes no part in the goal. It is skipped if either rate is
    // missing, which also avoids dividing by zero.
    if (oneSheet > 0 && plain > 0)
        std::printf("Draw values through the lookups in one sheet of both sheets' properties: %.1f ns per draw; %.2f times the plain array's\n", 1e9 / oneSheet,
                    plain / oneSheet);
    benchmark::Shutdown();
    return 0;
}
