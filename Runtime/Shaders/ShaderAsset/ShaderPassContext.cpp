/*
 * Owns the single global pass context, computes the per-frame time vectors and puts a pass onto
 * the device. In pass application the context's keywords choose the sub-programs, and its property
 * sheet is used beside the local sheet to resolve render states and the stencil reference.
 * Programs are bound first; states are then resolved, overridden and set, so an override has no
 * influence on which sub-programs run. A pointer to the global context is valid only until that
 * context is destroyed.
 */
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    ShaderPassContext* s_GlobalPassContext = nullptr;

    // Prism stage slot (1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain) to the device's stage.
    const int kDeviceStageOfSlot[kShaderStageSlotCount] = {-1, kShaderVertex, kShaderFragment, kShaderGeometry, kShaderHull, kShaderDomain};
}

void ShaderPassContext::CopyFrom(const ShaderPassContext& other)
{
    keywords = other.keywords;
    properties.CopyFrom(other.properties);
    setStencilState = other.setStencilState;
    insideCommandBuffer = other.insideCommandBuffer;
}

ShaderPassContext* GetGlobalPassContext() { return s_GlobalPassContext; }

void CreateGlobalPassContext()
{
    // A repeated call keeps the existing context, so its keywords and properties survive and
    // pointers to it stay valid.
    if (s_GlobalPassContext == nullptr)
        s_GlobalPassContext = VELTO_NEW(ShaderPassContext, kMemShader);
}

void DestroyGlobalPassContext()
{
    if (s_GlobalPassContext != nullptr)
        VELTO_DELETE(s_GlobalPassContext, kMemShader);
    // Reset so that a later create allocates anew and a second destroy does nothing.
    s_GlobalPassContext = nullptr;
}

void SetBuiltinTimeValues(BuiltinShaderParamValues& builtins, double time, float deltaTime, float smoothDeltaTime)
{
    const float t = float(time);
    // Both deltas are bounded before they are inverted below: a frame with delta 0 gives 0.005 and
    // a reciprocal of 200 instead of a division by zero.
    auto clampDelta = [](float d) { return d < 0.005f ? 0.005f : (d > 0.2f ? 0.2f : d); };
    const float dt = clampDelta(deltaTime), sdt = clampDelta(smoothDeltaTime);
    const float last = float(time - double(deltaTime));
    const float pi = 3.14159265358979f;
    builtins.SetVector(kShaderVecTime, Vector4f(t / 20.0f, t, 2.0f * t, 3.0f * t));
    builtins.SetVector(kShaderVecTime + 1, Vector4f(last / 20.0f, last, 2.0f * last, 3.0f * last));
    builtins.SetVector(kShaderVecTime + 2, Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
    builtins.SetVector(kShaderVecTime + 3, Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
    // Each multiple is wrapped on its own to stay below pi: t = 2 gives about 2, 0.858, 2.858 and
    // 1.717.
    builtins.SetVector(kShaderVecTime + 4, Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi), std::fmod(4.0f * t, pi)));
    builtins.SetVector(kShaderVecTime + 5, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));
}

void ApplyRenderStateOverride(const RenderStateOverride& stateOverride, Prism::StateVariant& states, int& stencilRef)
{
    // Members whose bit is clear keep the pass's values: a mask of 9 replaces blend and the
    // stencil pair and leaves depth and raster alone. Pointers are copied unchecked, so a null one
    // under a set bit also replaces the pass's state.
    const uint32_t mask = stateOverride.mask;
    if (mask & 1u)
        states.blend = stateOverride.blend;
    if (mask & 4u)
        states.depth = stateOverride.depth;
    if (mask & 2u)
        states.raster = stateOverride.raster;
    if (mask & 8u)
    {
        states.stencil = stateOverride.stencil;
        stencilRef = stateOverride.stencilRef;
    }
}

int ApplyPassState(GfxDevice& device, Prism::PassState& state, uint32_t stateKey, const ShaderPropertySheet* local, ShaderPassContext& context,
                   Prism::Program* const errorPrograms[kShaderStageSlotCount], Prism::SubProgram* outPrograms[kShaderStageSlotCount],
                   const RenderStateOverride* stateOverride, Prism::SubProgramSelection* outSelection)
{
    device.AddSetPassCallStat();
    Prism::SubProgram* chosen[kShaderStageSlotCount] = {};
    const Prism::SubProgramSelection selection = state.SelectSubPrograms(context.keywords, chosen, errorPrograms);
    if (outSelection != nullptr)
        *outSelection = selection;
    if (outPrograms != nullptr)
        for (int s = 0; s < kShaderStageSlotCount; ++s)
            outPrograms[s] = chosen[s];

    GpuProgramStageRecord records[kShaderStageCount];
    // Starts at 1 because slot 0 has no device stage: its table entry is -1, which would index
    // before the array.
    for (int s = 1; s < kShaderStageSlotCount; ++s)
    {
        if (chosen[s] == nullptr)
            continue;
        records[kDeviceStageOfSlot[s]].program = chosen[s]->GetGpuProgram();
        records[kDeviceStageOfSlot[s]].parameters = &chosen[s]->GetParameters();
    }
    GpuProgram* programs[kShaderStageCount];
    const GpuProgramParameters* parameters[kShaderStageCount];
    if (device.IsThreadable())
    {
        ParameterLookupContext lookup;
        lookup.first = local;
        lookup.second = &context.properties;
        // The device takes the values during the call: one stream per thread keeps its capacity.
        thread_local GpuProgramValueStream stream;
        // The stream outlives the call, so the values of this thread's previous pass must be
        // dropped before new ones are written.
        stream.clear();
        const uint8_t* values[kShaderStageCount];
        WriteStageValueStreams(stream, programs, parameters, values, records, lookup);
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, parameters, values);
    }
    else
    {
        for (int stage = 0; stage < kShaderStageCount; ++stage)
        {
            programs[stage] = records[stage].program;
            parameters[stage] = records[stage].parameters;
        }
        device.SetShadersMainThread(programs, parameters, local);
    }
    const int channels = chosen[kShaderStageVertex] != nullptr ? chosen[kShaderStageVertex]->m_RequiredChannels : -1;

    Prism::StateVariant states = state.SelectStates(device, stateKey, local, &context.properties);
    int stencilRef = Prism::FloatToIntSaturated(Prism::ResolveFloatVal(state.m_StencilRef, local, &context.properties));
    // Runs after resolving and before the first state is set, so the device receives only the
    // final states.
    if (stateOverride != nullptr)
        ApplyRenderStateOverride(*stateOverride, states, stencilRef);
    device.SetBlendState(states.blend);
    device.SetDepthState(states.depth);
    device.SetRasterState(states.raster);
    // The reference is sent either way; with the flag off, the resolved or overridden stencil
    // state is not sent.
    if (context.setStencilState)
        device.SetStencilState(states.stencil, stencilRef);
    else
        device.SetStencilRefOnly(stencilRef);
    return channels;
}
