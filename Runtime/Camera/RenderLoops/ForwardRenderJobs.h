#pragma once
// The forward loop's render jobs: the sorted draw list is split into consecutive ranges, one per
// job, that the device runs (on its render-job threads when it has them). A job sets each entry's
// lights, lightmaps and probe values only when they change, hands the objects to a batch renderer,
// and calls the node queue's callback nodes when the render queue passes theirs.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

class ForwardShaderRenderLoop;
class Shader;
struct ForwardLightBlock;
struct JobFence;
struct SharedMaterialData;
namespace Prism
{
    class Pass;
}

// One render job's part of the work.
class ForwardShaderRenderLoopScratch : public GfxDeviceAsyncCommandArg
{
public:
    // Takes a reference on the loop argument.
    explicit ForwardShaderRenderLoopScratch(ForwardShaderRenderLoop& loop);
    ~ForwardShaderRenderLoopScratch() override;
    ForwardShaderRenderLoopScratch(const ForwardShaderRenderLoopScratch&) = delete;
    ForwardShaderRenderLoopScratch& operator=(const ForwardShaderRenderLoopScratch&) = delete;

    ForwardShaderRenderLoop* loop;
    ShaderPassContext state;
    int first = 0;
    int end = 0;
    int callbackCursor = 0;
    int startQueue = 0;
    int firstQueue = 0;
    int endQueue = 0;
    bool shadowmask = false;
    bool lastJob = false;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
};

// What one entry needs applied; the job keeps the last applied one.
struct ForwardDrawState
{
    enum FlagBits : uint32_t
    {
        kSubShaderMask = 0x7FFF,
        kOddNegativeScale = 1u << 15,
        kLODFade = 1u << 16,
        kLODFadeNegative = 1u << 17,
        kReceivesShadows = 1u << 18,
    };
    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    const Prism::Pass* pass = nullptr;
    uint32_t flags = 0xFFFFFFFFu;
    uint32_t lightmapIndices = 0xFFFFFFFFu;
    const ForwardLightBlock* lightBlock = nullptr;
};

// Reasons ForwardLightStateDiffers gives.
enum ForwardStateDifference
{
    kForwardStateEqual = 0,
    kForwardStateFlags = 1,
    kForwardStateMaterial = 3,
    kForwardStatePass = 4,
    kForwardStateNegativeScale = 5,
    kForwardStateReceivesShadows = 6,
    kForwardStateLightBlock = 7,
    kForwardStateLightmaps = 14,
};

int ForwardLightStateDiffers(const ForwardDrawState& next, const ForwardDrawState& last);
bool ForwardLightBlocksEqual(const ForwardLightBlock& a, const ForwardLightBlock& b);

// Whether a job applies an entry's state again: always for a "FORWARDADD" entry and the entry after
// one, for the first entry, and when the state differs from the last remembered one or the node's
// properties do not fit the open batch.
class ForwardJobReapplyTracker
{
public:
    bool NeedsReapply(int passType, const ForwardDrawState& next, bool propertiesFitBatch);
    void Remember(const ForwardDrawState& state);
    // A callback node drew in between: the next entry applies its state again.
    void Forget();

private:
    ForwardDrawState m_Last;
    bool m_HasLast = false;
    bool m_LastWasForwardAdd = false;
};

// Splits the loop's draw list into jobs and has the device run them after the dependency.
void ScheduleForwardRenderJobs(ForwardShaderRenderLoop& loop, JobFence& dependency, bool opaque, bool shadowmask, const ShaderPassContext& state);
// Fills each scratch's starting callback cursor and render queue by walking the draw list.
void PrepareForwardJobCursors(ForwardShaderRenderLoopScratch* const* scratches, int count, const ForwardShaderRenderLoop& loop, int firstQueue,
                              int entriesPerJob);
// The job function the device calls once per scratch (the user data is the loop argument).
void ForwardRenderJob(GfxDeviceAsyncCommandArg* scratch, void* loop);
// The receiver values of a shadowed light from its record's texture: "velto_WorldToShadow0",
// "_ShadowMapTexture" in the state's properties, for point lights "_LightPositionRange" and
// "_LightProjectionParams", the shadow fade as "velto_LightmapFade" and "_LightShadowData", the four
// half-texel "_ShadowOffsets", and the shadow keywords of the light's type and shadow type; true then.
// Without a record or texture the shadow keywords go off and the answer is false.
bool ApplyForwardShadowMap(ShaderPassContext& state, BuiltinShaderParamValues& builtins, const ForwardShaderRenderLoop& loop, const struct CulledLight& light,
                           const struct ForwardShadowRecord* record);
