#pragma once
// The forward shader render loop: draws one list of a camera's records, opaque or transparent, with
// the forward ("FORWARDBASE", "FORWARDADD"), vertex-lit or "ALWAYS" passes of their shaders. On the
// main thread it chooses every record's subshader, builds its light block (the lights chosen for the
// object), turns the passes to draw into a draw list and sorts it; the device's render jobs then
// draw the list (ForwardRenderJobs.h).
#include <cstdint>
#include <vector>

#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"

class GrabPassCache;
struct ActiveLightList;
struct SharedMaterialData;
namespace Prism
{
    class Pass;
}

// Rendering paths as the loops see them.
enum RenderingPath
{
    kRenderingPathVertexLit = 0,
    kRenderingPathForward = 1,
    kRenderingPathLegacyDeferred = 2,
    kRenderingPathDeferred = 3,
};

// The lighting paths of the runtime shader's per-path subshader choices.
enum { kSubShaderPathVertex = 0, kSubShaderPathVertexLightmapped = 1, kSubShaderPathForward = 2 };

// Flags of a draw-list entry.
enum RenderPassEntryFlags : uint32_t
{
    kPassEntryIndexMask = 0xFF,
    kPassEntryTypeShift = 8,
    kPassEntryFirstPass = 1u << 24,
    kPassEntryMultiPass = 1u << 25,
    kPassEntryGrabPass = 1u << 26,
};

// One pass of one record to draw.
struct RenderPassEntry
{
    Prism::Pass* pass = nullptr;
    int32_t recordIndex = 0;
    uint32_t flags = 0;

    int GetPassIndex() const { return int(flags & kPassEntryIndexMask); }
    int GetPassType() const { return int((flags >> kPassEntryTypeShift) & 0xFF); }
    bool IsFirstPass() const { return (flags & kPassEntryFirstPass) != 0; }
};

// Bits of the loop's flags byte.
enum ForwardLoopFlags : uint8_t
{
    kForwardLoopAnyShadows = 1 << 0,
    kForwardLoopDynamicBatching = 1 << 1,
    kForwardLoopInstancing = 1 << 2,
    kForwardLoopSoftShadows = 1 << 3,
    kForwardLoopHasGrabPass = 1 << 4,
};

// A shadow-casting light of the run and the bounds of the objects receiving its shadows. No shadow
// map is rendered yet, so a record never keeps a map.
struct ForwardShadowRecord
{
    int32_t lightIndex = -1;
    MinMaxAABB receiverBounds;
    int32_t shadowMap = 0;
    bool temporaryMap = false;
};

// The lights of one record's object, with its lighting class (0 lightmapped .. 5 renderer SH).
struct ForwardLightBlock
{
    ObjectLightRecord lights;
    int lightingClass = 1;
};

// The argument of one run's render jobs.
class ForwardShaderRenderLoop : public GfxDeviceAsyncCommandArg
{
public:
    // Takes a reference on the context.
    explicit ForwardShaderRenderLoop(RenderLoopContext& context);
    ~ForwardShaderRenderLoop() override;
    ForwardShaderRenderLoop(const ForwardShaderRenderLoop&) = delete;
    ForwardShaderRenderLoop& operator=(const ForwardShaderRenderLoop&) = delete;

    RenderLoopContext* context;
    // The culling output's lights (an empty list without light culling).
    const ActiveLightList* lights;
    int32_t mainShadowLight = -1;
    int32_t spotCookie = 0;
    int32_t attenuationTexture = 0;
    std::vector<RenderObjectData> records;
    std::vector<int32_t> lightBlockOffsets;  // per record, -1 none
    std::vector<ForwardLightBlock> lightBlocks;
    std::vector<RenderPassEntry> entries;
    ForwardShadowRecord mainShadow;
    std::vector<ForwardShadowRecord> shadowRecords;
    int32_t shadowProjection = 1;
    GrabPassCache* grabPasses = nullptr;
    SceneRenderSettings sceneSettings;
    uint8_t flags = 0;
    bool opaque = true;

    const ForwardLightBlock* GetLightBlock(int recordIndex) const
    {
        const int32_t offset = lightBlockOffsets[size_t(recordIndex)];
        return offset >= 0 ? &lightBlocks[size_t(offset)] : nullptr;
    }
};

// Whether a pass of the subshader is drawn for the record.
bool ForwardPassFilter(const Prism::Pass& pass, bool vertexLitRecord, bool lightmapped, bool hasAdditionalPixelLights, bool softVegetation,
                       const SharedMaterialData* material);

// Strict weak orders of the draw list (true when a goes first).
bool ForwardOpaqueEntryLess(const ForwardShaderRenderLoop& loop, const RenderPassEntry& a, const RenderPassEntry& b, bool coarseDistance);
bool ForwardTransparentEntryLess(const ForwardShaderRenderLoop& loop, const RenderPassEntry& a, const RenderPassEntry& b, bool coarseDistance);
void SortForwardDrawList(ForwardShaderRenderLoop& loop, bool opaque, bool coarseDistance);
// Coarse distance: the camera's opaque sort mode 1, or 0 on a GPU without hidden-surface removal.
bool UseCoarseSortDistance(int opaqueSortMode, bool hiddenSurfaceRemoval);

// Grows the light's receiver bounds by the box, adding a record for a light seen for the first time
// (none for a non-directional light farther than the shadow distance).
void AddShadowReceiverBounds(ForwardShaderRenderLoop& loop, int32_t lightIndex, const AABB& bounds, float shadowDistance);

// Prepares the loop argument for the list (subshaders, light blocks, the unsorted draw list) without
// drawing. The caller sorts the list and releases the argument.
ForwardShaderRenderLoop* PrepareForwardShaderRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& list, int renderingPath,
                                                        bool opaque);

// Stencil flag of a run over a deferred loop's leftovers.
enum { kForwardStencilDeferredLeftovers = 128 };

// Draws the list: prepares it, clears (clearFirst) or resets the surface write flags, runs the
// camera events 10 and 11 (opaque) or 16 and 17 around the render jobs.
void DoForwardShaderRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& list, int renderingPath, bool opaque,
                               bool deferredLeftovers, bool clearFirst, int stencilFlags);
