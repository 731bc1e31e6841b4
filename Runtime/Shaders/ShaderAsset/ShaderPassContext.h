#pragma once
// What applying a pass needs besides the material: the keywords in effect and the global shader
// property values. One global context lives while graphics run (global keyword and property changes
// go into it); render loops copy it, adjust their copy and hand it to pass application.
#include <cstdint>

#include "Runtime/Shaders/ShaderAsset/PrismPassState.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class GfxDevice;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

struct ShaderPassContext
{
    ShaderPassContext() : properties(kMemShader) {}
    ShaderPassContext(const ShaderPassContext&) = delete;
    ShaderPassContext& operator=(const ShaderPassContext&) = delete;

    // Keywords, the sheet's values and hashes (not its label or reference count) and the stencil flag.
    void CopyFrom(const ShaderPassContext& other);

    ShaderKeywordSet keywords;
    ShaderPropertySheet properties;
    // A pass sets its full stencil state when true, only the stencil reference when false.
    bool setStencilState = true;
    // Set while a command buffer runs in this context.
    bool insideCommandBuffer = false;
};

// The global context: null while graphics do not run.
ShaderPassContext* GetGlobalPassContext();
void CreateGlobalPassContext();
void DestroyGlobalPassContext();

struct BuiltinShaderParamValues;

// The per-frame built-in time values ("_Time", "_LastTime", "_SinTime", "_CosTime", "_PiTime",
// "velto_DeltaTime") for time t, the frame's delta time and the smoothed delta time; the deltas of
// "velto_DeltaTime" are clamped to 0.005..0.2, "_LastTime" uses the delta as given.
void SetBuiltinTimeValues(BuiltinShaderParamValues& builtins, double time, float deltaTime, float smoothDeltaTime);

// Device states that replace a pass's own when the pass is applied. The mask says which: bit 0 (1)
// blend, bit 1 (2) raster, bit 2 (4) depth, bit 3 (8) stencil state and reference together; other
// bits are ignored.
struct RenderStateOverride
{
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int stencilRef = 0;
    uint32_t mask = 0;
};

// Replaces, in the pass's resolved states and stencil reference, what the override's mask selects.
void ApplyRenderStateOverride(const RenderStateOverride& stateOverride, Prism::StateVariant& states, int& stencilRef);

// Applies a normal pass on the device: chooses its sub-programs for the context's keywords (the
// error shader's programs when it cannot draw, `outSelection` then saying how the shader must be
// queued), binds them with the values they read from the local and global sheets (a threadable
// device through its value streams), resolves its states and stencil reference, applies the override
// when one is given, then sets blend, depth and raster states and the stencil state with its reference
// (or only the reference). Returns the vertex sub-program's required channels, or
// -1 when there is no vertex sub-program.
int ApplyPassState(GfxDevice& device, Prism::PassState& state, uint32_t stateKey, const ShaderPropertySheet* local, ShaderPassContext& context,
                   Prism::Program* const errorPrograms[kShaderStageSlotCount], Prism::SubProgram* outPrograms[kShaderStageSlotCount],
                   const RenderStateOverride* stateOverride, Prism::SubProgramSelection* outSelection);
