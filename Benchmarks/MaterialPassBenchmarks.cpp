// Applying a material's pass on a real headless ES context: Material::SetPassWithShader for two
// materials of one shader (six properties each) in turn, no draws; against binding the same programs
// with value streams prebuilt from plain arrays of the same values and setting the same three state
// objects directly. The ratio of the best rates is printed; the material path is expected within 5
// times the direct binding.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/HeadlessGLESDevice.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Registers the shader, script mapper and material classes, which Build needs to create its
    // objects.
    class MaterialBenchmarkEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideShaderClassImplementation();
            ProvideScriptMapperClassImplementation();
            ProvideMaterialsClassImplementations();
        }
    };

    // Build pairs entry i of these lists with entry i of its value arrays, and the program text
    // declares a uniform of each name. A renamed or added property has to change in all of these
    // places.
    const char* const kColorNames[] = {"_Color", "_EmissionColor", "_Offset"};
    const char* const kFloatNames[] = {"_Glossiness", "_Metallic", "_Scale"};

    contentbuilder::ShaderAssetDescription SixPropertyShader()
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = "Bench/Six";
        for (const char* name : kColorNames)
        {
            contentbuilder::ShaderPropertyDescription property;
            property.name = name;
            // Type 1 marks the properties that are set as vectors, type 2 below those set as
            // floats.
            property.type = 1;
            description.properties.push_back(property);
        }
        for (const char* name : kFloatNames)
        {
            contentbuilder::ShaderPropertyDescription property;
            property.name = name;
            property.type = 2;
            description.properties.push_back(property);
        }
        contentbuilder::ShaderVariantDescription variant;
        // One text serves both stages, with VERTEX and FRAGMENT picking the half. Every uniform
        // feeds an output, since a linker may drop unused ones and there would then be fewer
        // values to bind: _Scale and _Offset go to the vertex stage, the other four to the
        // fragment stage.
        variant.programText = "#version 300 es\n"
                              "uniform lowp vec4 _Color;\nuniform lowp vec4 _EmissionColor;\nuniform highp vec4 _Offset;\n"
                              "uniform lowp float _Glossiness;\nuniform lowp float _Metallic;\nuniform highp float _Scale;\n"
                              "#ifdef VERTEX\nvoid main() { gl_Position = vec4(float(gl_VertexID), 0.0, 0.0, 1.0) * _Scale + _Offset; }\n#endif\n"
                              "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = _Color * _Glossiness + _EmissionColor * _Metallic; }\n#endif\n";
        // A single variant, pass and subshader, so index 0 finds the pass everywhere below.
        contentbuilder::ShaderPassDescription pass;
        pass.variants.push_back(variant);
        contentbuilder::ShaderSubShaderDescription subShader;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // main sets the device and Build the rest before any benchmark runs; the benchmarks rely on
    // them being filled.
    GfxDeviceGLES* s_Device = nullptr;
    Shader* s_Shader = nullptr;
    Material* s_Materials[2] = {};
    ShaderPassContext* s_Context = nullptr;

    // The direct binding: programs, descriptions and each material's value stream, and the states.
    struct Direct
    {
        // Programs and parameters are common to both materials, while the streams and value
        // pointers are kept per material.
        GpuProgram* programs[kShaderStageCount] = {};
        const GpuProgramParameters* parameters[kShaderStageCount] = {};
        GpuProgramValueStream streams[2];
        const uint8_t* values[2][kShaderStageCount] = {};
        Prism::StateVariant states;
    } s_Direct;

    void BM_MaterialSetPass(benchmark::State& state)
    {
        Prism::Pass& pass = *s_Shader->GetRuntimeShader()->GetSubShader(0).GetPass(0);
        int k = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(s_Materials[k]->SetPassWithShader(pass, *s_Context, s_Shader, 0));
            // Alternates 0, 1, 0, 1, so each application follows one of the other material and has
            // different values to bind.
            k ^= 1;
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_MaterialSetPass)->Repetitions(7);

    void BM_DirectBinding(benchmark::State& state)
    {
        GfxDeviceGLES& device = *s_Device;
        int k = 0;
        for (auto _ : state)
        {
            // Only the values depend on k; programs and states stay the same, as both materials
            // use one shader and one pass.
            device.SetShadersThreadable(s_Direct.programs, s_Direct.parameters, s_Direct.values[k]);
            device.SetBlendState(s_Direct.states.blend);
            device.SetDepthState(s_Direct.states.depth);
            device.SetRasterState(s_Direct.states.raster);
            k ^= 1;
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_DirectBinding)->Repetitions(7);

    bool Build()
    {
        const contentbuilder::ShaderAssetDescription description = SixPropertyShader();
        const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
        // The program blob and the parsed form are both filled in before AfterReload and
        // AwakeAfterLoad, and the runtime shader is read only after those two calls.
        s_Shader = CreateObjectOfType<Shader>();
        s_Shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
        contentbuilder::FillSerializedShader(description, *s_Shader->GetParsedForm());
        s_Shader->AfterReload();
        s_Shader->AwakeAfterLoad(kDidLoadFromDisk);
        if (s_Shader->GetRuntimeShader() == nullptr || !s_Shader->IsSupported())
            return false;
        Prism::Pass& pass = *s_Shader->GetRuntimeShader()->GetSubShader(0).GetPass(0);

        // A copy of the global context, so main must have created that one first. main deletes
        // this copy with the same memory label.
        s_Context = VELTO_NEW(ShaderPassContext, kMemShader);
        s_Context->CopyFrom(*GetGlobalPassContext());
        for (int m = 0; m < 2; ++m)
        {
            // Plain arrays of the material's values: its sheet and the direct path's stream alike.
            const Vector4f colors[3] = {Vector4f(0.1f * m, 0.2f, 0.3f, 1), Vector4f(0.5f, 0.1f * m, 0.2f, 1), Vector4f(0, 0, 0.5f * m, 0)};
            // The material's index shifts the values: _Glossiness is 0.25 then 1.25 and _Scale 1
            // then 2, while _Metallic stays 0.5.
            const float floats[3] = {0.25f + m, 0.5f, 1.0f + m};
            s_Materials[m] = Material::CreateMaterial(s_Shader, 0);
            // This sheet lasts for one turn of the loop, so the material's stream has to be
            // written before the turn ends.
            ShaderPropertySheet plain(kMemShader);
            for (int i = 0; i < 3; ++i)
            {
                s_Materials[m]->SetColorFromScript(ShaderPropertyNameToID(kColorNames[i]), colors[i]);
                s_Materials[m]->SetFloatFromScript(ShaderPropertyNameToID(kFloatNames[i]), floats[i]);
                // Mind the argument order: SetVector takes the value before the zero, SetFloat
                // after it.
                plain.SetVector(ShaderPropertyNameToID(kColorNames[i]), colors[i], 0);
                plain.SetFloat(ShaderPropertyNameToID(kFloatNames[i]), 0, floats[i]);
            }
            // One application makes the programs and states; the direct path reuses them.
            Prism::SubProgram* chosen[kShaderStageSlotCount] = {};
            SharedMaterialData* data = s_Materials[m]->AcquireSharedMaterialData();
            // Fills chosen with the subprogram picked for each stage, which the records below
            // read; -1 means the pass could not be applied.
            if (ApplyPassWithMaterialKeywords(*data, *s_Context, s_Shader, pass, 0, chosen) == -1)
                return false;
            data->Release();
            // Two sets of indices meet here: chosen is indexed by kShaderStageVertex and
            // kShaderStageFragment, records by kShaderVertex and kShaderFragment. The arrays are
            // sized by different constants, so the names must not be mixed.
            GpuProgramStageRecord records[kShaderStageCount];
            records[kShaderVertex].program = chosen[kShaderStageVertex]->GetGpuProgram();
            records[kShaderVertex].parameters = &chosen[kShaderStageVertex]->GetParameters();
            records[kShaderFragment].program = chosen[kShaderStageFragment]->GetGpuProgram();
            records[kShaderFragment].parameters = &chosen[kShaderStageFragment]->GetParameters();
            ParameterLookupContext lookup;
            // The sheet with the six plain values comes first, the context's properties second.
            lookup.first = &plain;
            lookup.second = &s_Context->properties;
            // Each turn fills its own stream and value pointers. The second turn writes the shared
            // programs and parameters again, for the same shader and pass.
            WriteStageValueStreams(s_Direct.streams[m], s_Direct.programs, s_Direct.parameters, s_Direct.values[m], records, lookup);
        }
        // Selected once from the context's properties, after the loop, and set for both materials
        // in the direct path.
        s_Direct.states = pass.m_State.SelectStates(*s_Device, 0, nullptr, &s_Context->properties);
        return true;
    }
}

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    MaterialBenchmarkEnvironment environment;
    environment.SetUp();
    InstallEGLLayer();
    InitializeShaderPropertyNames();
    RegisterBuiltinShaderKeywords();
    RegisterBuiltinShaderTags();
    GfxDevice* device = CreateHeadlessGLESDevice();
    if (device == nullptr)
        return 1;
    // Made before Build first uses the device, and destroyed only after the device is gone.
    TextureIdMap::Create();
    s_Device = static_cast<GfxDeviceGLES*>(device);
    SetGfxDeviceForTests(device);
    // Build copies this context, so it has to exist by then.
    CreateGlobalPassContext();
    if (!Build())
    {
        printf("the benchmark shader could not be built\n");
        return 1;
    }

    BestRateReporter reporter;
    RunInterleavedBenchmarks(argc, argv, reporter);
    const double material = reporter.BestRate("BM_MaterialSetPass"), direct = reporter.BestRate("BM_DirectBinding");
    // The rates are applications per second, so direct over material is the material path's time
    // over the direct time. With 10 million a second direct and 2.5 million through the material,
    // that is 100 ns against 400 ns, a ratio of 4.
    const double ratio = MeasuredRatio(direct, material);
    // Without two usable rates there is no finite ratio and the line is left out; ReportGoal is
    // called either way.
    if (std::isfinite(ratio))
    {
        printf("Material pass: %.1f ns through Material::SetPassWithShader, %.1f ns binding prebuilt streams and states: %.2fx the direct time\n",
               1e9 / material, 1e9 / direct, ratio);
    }
    ReportGoal("MaterialPass", ratio, 5.0, GoalBound::kAtMost);

    // Taken down against the order of making: materials before the shader they use, then the
    // contexts, and the device once nothing made on it remains.
    for (Material* material : s_Materials)
        DeleteEngineObject(material);
    DeleteEngineObject(s_Shader);
    VELTO_DELETE(s_Context, kMemShader);
    DestroyGlobalPassContext();
    SetGfxDeviceForTests(nullptr);
    DestroyHeadlessGLESDevice(device);
    TextureIdMap::Destroy();
    environment.TearDown();
    return 0;
}
