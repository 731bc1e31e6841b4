#pragma once
// Two passes that draw a camera's visible objects with other than their normal passes: the depth pass
// (every opaque object with its shadow caster pass) and the replacement pass (the subshader of a
// replacement shader chosen by a tag), each sorted in a job and drawn in render jobs on the device.
// Both build a list of small records on the calling thread, sort it on a worker, and hand ranges of
// the sorted list to the device's render jobs, one scratch per job.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

struct CullResults;
struct RenderNode;
struct RenderObjectData;
struct SharedMaterialData;
struct SharedSceneRenderData;
class Shader;

// The replacement shader (may be null) and the interned tag name id (0 none).
struct ReplacementRequest
{
    Shader* shader = nullptr;
    int32_t tagID = 0;
};

// One object of the depth pass: its shadow caster pass is drawn with the shader's subshader.
struct DepthPassEntry
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    uint32_t subShaderIndex;
    Shader* shader;  // the replacement shader when one is given, else the material's
    uint32_t materialIndex;
};

// One object of the replacement pass: every pass of the replacement subshader is drawn.
struct ReplacementPassEntry
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    uint32_t subShaderIndex;
    Shader* shader;
    uint32_t materialIndex;
    float lodFade;
    uint32_t sortingKey;
    uint32_t sortingGroup;
    uint16_t canvasOrder;
};

// The key both passes sort by (an unsigned comparison): subshader, static batch, coarse depth (the
// top 10 bits of the depth's bit pattern, so nearer objects first within a group), material group,
// first sub-mesh and static batch id.
uint64_t MakeDepthPassSortKey(const RenderNode& node, int subShaderIndex, float depth, const SharedMaterialData* material);

// Strict weak orders of the two lists (true when a goes first).
bool DepthPassEntryLess(const DepthPassEntry& a, const DepthPassEntry& b);
bool ReplacementPassEntryLess(const ReplacementPassEntry& a, const ReplacementPassEntry& b);
// The sort of both lists: an introsort (median of three, of nine above 64 entries, heap sort when
// the depth budget runs out, insertion sort for runs up to 31 entries).
void SortDepthPassEntries(DepthPassEntry* entries, int count);
void SortReplacementPassEntries(ReplacementPassEntry* entries, int count);

// The first index and count of each of jobCount jobs over n entries (the last takes the rest), and
// the job count the device and the entry count allow.
int GetDepthPassJobCount(const GfxDevice& device, int entryCount);
void GetDepthPassJobRange(int entryCount, int jobCount, int job, int& first, int& count);

// The argument of one depth pass's jobs: the shared culling output (a reference held), the sorted
// entries and the sort's fence, the view matrix and the drawing flags.
class DepthPass : public GfxDeviceAsyncCommandArg
{
public:
    explicit DepthPass(SharedSceneRenderData& shared);
    ~DepthPass() override;
    DepthPass(const DepthPass&) = delete;
    DepthPass& operator=(const DepthPass&) = delete;

    SharedSceneRenderData* shared;
    dynamic_array<DepthPassEntry> entries;
    JobFence sortFence;
    Matrix4x4f viewMatrix;
    int32_t shadowProjection = 1;
    bool dynamicBatching = false;
    bool instancing = true;
};

class ReplacementPass : public GfxDeviceAsyncCommandArg
{
public:
    explicit ReplacementPass(SharedSceneRenderData& shared);
    ~ReplacementPass() override;
    ReplacementPass(const ReplacementPass&) = delete;
    ReplacementPass& operator=(const ReplacementPass&) = delete;

    SharedSceneRenderData* shared;
    dynamic_array<ReplacementPassEntry> entries;
    JobFence sortFence;
    Matrix4x4f viewMatrix;
    int32_t dynamicBatching = 0;
};

// One render job's part of either pass: a copy of the caller's pass context and the job's range.
class DepthOrReplacementPassScratch : public GfxDeviceAsyncCommandArg
{
public:
    DepthOrReplacementPassScratch() = default;
    ~DepthOrReplacementPassScratch() override = default;
    // The device that ran the job is forgotten.
    void OnJobComplete() override { device = nullptr; }

    ShaderPassContext state;
    int first = 0;
    int count = 0;
};

// The entries of the passes, built on the calling thread without drawing (the depth pass's flags
// are set too). The view matrix is the current camera's world-to-camera matrix, or the device's view
// without a current camera.
void BuildDepthPassEntries(DepthPass& pass, const RenderObjectData* records, int count, const ReplacementRequest& replacement, bool noDynamicBatching);
void BuildReplacementPassEntries(ReplacementPass& pass, const RenderObjectData* records, int count, const ReplacementRequest& replacement);

// The job functions the device calls once per scratch (the user data is the pass).
void DepthPassRenderJob(GfxDeviceAsyncCommandArg* scratch, void* pass);
void ReplacementPassRenderJob(GfxDeviceAsyncCommandArg* scratch, void* pass);

// Depth pass over every node of the culling output's node queue (records null) or over a list's
// records; nothing happens for an empty queue or list. The calls return once the jobs are with the
// device.
void RenderDepthPass(CullResults& results, const ReplacementRequest& replacement, bool noDynamicBatching, ShaderPassContext& passContext);
void RenderDepthPassForList(const RenderObjectData* records, int count, CullResults& results, const ReplacementRequest& replacement,
                            bool noDynamicBatching, ShaderPassContext& passContext);
// Replacement pass over every node (the tag name is interned first) or over a list's records.
void RenderReplacementPass(CullResults& results, Shader* replacementShader, const char* tagName, ShaderPassContext& passContext);
void RenderReplacementPassForList(const RenderObjectData* records, int count, CullResults& results, const ReplacementRequest& replacement,
                                  ShaderPassContext& passContext);
