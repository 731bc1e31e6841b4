#pragma once
// The native side of a scriptable render pipeline: whether the graphics settings name a pipeline
// asset, the call of the managed render loop for a list of cameras with a fresh render context, the
// context's lifetime (its blit material and the command buffers it executed), and the pipeline's
// default materials.
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Material;
struct CullResults;

enum RenderPipelineMaterialKind
{
    kRenderPipelineDefaultMaterial = 0,
    kRenderPipelineDefaultParticleMaterial = 1,
    kRenderPipelineDefaultLineMaterial = 2,
    kRenderPipelineDefaultTerrainMaterial = 3,
    kRenderPipelineDefaultUIMaterial = 4,
    kRenderPipelineDefaultUIOverdrawMaterial = 5,
    kRenderPipelineDefaultUIETC1SupportedMaterial = 6,
    kRenderPipelineDefault2DMaterialKind = 7,
    kRenderPipelineMaterialKindCount = 8,
};

using RenderLoopCallback = void (*)(void* argument);

// One per render-loop invocation, on the caller's stack.
class ScriptableRenderContext
{
public:
    // The render callback and its argument are what the invocation's managed loop calls back into.
    explicit ScriptableRenderContext(RenderLoopCallback callback = nullptr, void* argument = nullptr);
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // Holds the buffer (one reference) until the context goes, so its temporaries and material data
    // last for the whole pipeline call.
    void AddExecutedCommandBuffer(RenderingCommandBuffer* buffer);
    // Keeps the culling result (allocated under the renderer label with VELTO_NEW) until the context
    // goes; the last one kept is what the render loop's invocation returns.
    void AddCullResults(CullResults* results);
    CullResults* GetLastCullResults() const { return m_CullResults.empty() ? nullptr : m_CullResults.back(); }
    TempRTPairs& GetTemporaries() { return m_Temporaries; }
    const dynamic_array<RenderingCommandBuffer*>& GetExecutedCommandBuffers() const { return m_ExecutedCommandBuffers; }
    RenderLoopCallback GetRenderCallback() const { return m_Callback; }
    void* GetRenderCallbackArgument() const { return m_CallbackArgument; }

    // The process-wide blit material ("Hidden/BlitCopyWithDepth"); null until the shader exists.
    static Material* GetBlitMaterial();
    // Forgets the blit material (the end of the run).
    static void ReleaseBlitMaterial();

private:
    PageAllocator m_Pages;
    PerThreadPageAllocator m_PageCursor;
    TempRTPairs m_Temporaries;
    dynamic_array<RenderingCommandBuffer*> m_ExecutedCommandBuffers;
    dynamic_array<CullResults*> m_CullResults;
    const RenderLoopCallback m_Callback;
    void* const m_CallbackArgument;
};

bool IsScriptableRenderPipelineActive();
// The pipeline asset's fallback material of the kind (0..7); null otherwise and without a pipeline.
Material* GetRenderPipelineDefaultMaterial(int kind);
Material* CallRenderPipelineMaterialGetter(const char* methodName);
// Runs the managed render loop for the cameras with a fresh context, destroys the context (also when
// the managed call failed) and clears every camera's intermediate renderers.
void RenderWithScriptableRenderPipeline(const std::vector<Camera*>& cameras, RenderLoopCallback callback, void* argument);
// The managed render loop over the context (which carries the render callback); the last culling
// result the context keeps, null without a script manager.
void* InvokeRenderLoop(const std::vector<Camera*>& cameras, ScriptableRenderContext& context);
