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
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class GrabPassCache;
class RenderTexture;
class ShadowMapJobHeader;
struct ActiveLightList;
struct CulledLight;
struct CullResults;
struct ShadowCasterCullRecord;
struct ShadowMapCacheEntry;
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

// A shadow-casting light of the run: the bounds of the objects receiving its shadows, and what its
// receivers' shadows come from. Until its map is drawn a record keeps the light's caster culling (or
// the frame's cached map); then the texture receivers sample as "_ShadowMapTexture" (the map, or a
// directional light's screen-space shadow texture) with the matrices and cascades of the map.
struct ForwardShadowRecord
{
    int32_t lightIndex = -1;
    MinMaxAABB receiverBounds;
    const ShadowMapCacheEntry* cached = nullptr;
    ShadowCasterCullRecord* casterCulling = nullptr;
    RenderTexture* shadowMap = nullptr;
    // The texture is the screen-space shadow texture (receivers take SHADOWS_SCREEN).
    bool screenSpace = false;
    Matrix4x4f worldToShadow[4];
    float splits[5] = {};
    Vector4f splitSpheres[4];
    int32_t cascadeCount = 0;
    // The run owns the texture and gives it back to the temporary pool after its jobs.
    bool temporaryMap = false;
};

// Bits of a shadow-map cache entry's flags the forward loop writes.
enum { kShadowCacheScreenSpaceTexture = 1 };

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
    // What the receivers' shadow fade is computed from: the camera's far plane, the shadow distance
    // and the fade radius of the camera's shadow culling data.
    float shadowFarClip = 0.0f;
    float shadowDistance = 0.0f;
    float shadowFadeRadius = 0.0f;
    // The culling output the run's shadow casters are culled from (null: no shadow maps).
    CullResults* results = nullptr;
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

// The record of the light's shadows in the run (the main shadow light's or its own), or null.
const ForwardShadowRecord* FindForwardShadowRecord(const ForwardShaderRenderLoop& loop, int32_t lightIndex);

// Finishes the shadow records: a light with a map in the frame's cache takes it; one without has its
// receiver bounds widened by 0.01 and its casters culled. A light left with neither loses its record
// (the main shadow light too).
void SetupForwardShadowRecords(ForwardShaderRenderLoop& loop, CullResults* results);
// Renders (or takes from the cache) every record's map and sets the receiver values of the light;
// a directional light on a tier with cascaded shadow maps collects a freshly drawn map into the
// screen-space shadow texture. Fresh textures go into the frame's cache (or are the run's own when
// it has none). Leaves the camera's target, viewport and matrices set up again and the shadow
// keywords clear.
void RenderForwardShadowMaps(ForwardShaderRenderLoop& loop, ShaderPassContext& passContext);
// Gives the run's own shadow textures back to the temporary pool and drops any caster culling still
// held; the records keep no texture afterwards.
void ReleaseForwardShadowMaps(ForwardShaderRenderLoop& loop);

// Prepares the loop argument for the list (subshaders, light blocks, the unsorted draw list, the
// shadow records when culling results are given) without drawing. The caller sorts the list and
// releases the argument.
ForwardShaderRenderLoop* PrepareForwardShaderRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& list, int renderingPath,
                                                        bool opaque, CullResults* results = nullptr);

// Stencil flag of a run over a deferred loop's leftovers.
enum { kForwardStencilDeferredLeftovers = 128 };

// Draws the list: prepares it, renders the shadow maps of its receivers' lights, clears (clearFirst)
// or resets the surface write flags, runs the camera events 10 and 11 (opaque) or 16 and 17 around
// the render jobs.
void DoForwardShaderRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& list, CullResults& results, int renderingPath,
                               bool opaque, bool deferredLeftovers, bool clearFirst, int stencilFlags);
