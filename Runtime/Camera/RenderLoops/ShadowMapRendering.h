#pragma once
// Drawing a prepared shadow map: the temporary "Shadowmap" texture, the light's caster parameters,
// one pass per cascade, cube face or spot frustum with the light's command buffers around it, and
// the casters of each pass divided among scratch jobs that sort and batch them with their materials'
// shadow caster passes.
#include <cstdint>

#include "Runtime/Camera/RenderLoops/ShadowMapJobs.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

class BatchRenderer;
class GfxDevice;
class RenderTexture;
class ShaderPropertySheet;

// Indices into a light's command-buffer lists.
enum LightRenderEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
};

// Which passes a light's command buffer runs in.
enum ShadowPassMask : uint32_t
{
    kShadowPassPositiveX = 1,
    kShadowPassNegativeX = 2,
    kShadowPassPositiveY = 4,
    kShadowPassNegativeY = 8,
    kShadowPassPositiveZ = 16,
    kShadowPassNegativeZ = 32,
    kShadowPassAllCubeFaces = 63,
    kShadowPassCascade0 = 64,
    kShadowPassCascade1 = 128,
    kShadowPassCascade2 = 256,
    kShadowPassCascade3 = 512,
    kShadowPassAllCascades = 960,
    kShadowPassSpot = 1024,
    kShadowPassAll = 2047,
};

// Waits for the header's job and draws its map; the temporary texture (the caller gives it back to the
// pool when the light is done), or null: the light is then drawn without shadows. activeFlags are the
// caller's render-target flags.
[[nodiscard]] RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& passContext, uint32_t activeFlags);

// Runs the light's command buffers of one event whose shadow pass mask shares a bit with mask, with
// the context's command-buffer flag raised while they run. The light's lists keep no mask of their
// own, so every attached buffer counts as running in all passes.
void ExecuteLightCommandBuffers(const SharedLightData& light, LightRenderEvent event, uint32_t mask, ShaderPassContext& passContext);

// The whole-map mask of a light type (events 0 and 1).
uint32_t GetShadowMapWholeMask(int lightType);

// One asynchronous caster-drawing job of a shadow map pass: its own copy of the pass context and its
// share of the pass's caster nodes.
class ShadowMapJobHeaderScratch : public GfxDeviceAsyncCommandArg
{
public:
    ShadowMapJobHeaderScratch();
    ~ShadowMapJobHeaderScratch() override;

    ShaderPassContext passContext;
    dynamic_array<CasterNodeRecord> casterNodes;
    bool dynamicBatching = false;
    int32_t passIndex = 0;  // cascade for directional lights, cube face for point lights, 0 for spot lights
};

// The scratches of one pass of a map with casterCount casters: the device's parallel job count, at
// most one per 128 casters (0 without casters).
int CountShadowMapScratchesPerPass(const GfxDevice& device, int casterCount);
// Hands the casters out: perPass scratches per pass, in pass order; within a pass the casters are
// split evenly in order and the last scratch takes the remainder.
void SplitShadowCastersAmongScratches(ShadowMapJobHeaderScratch* const* scratches, int perPass, int passCount, const CasterNodeRecord* casters,
                                      int casterCount);
// Copies the context into each scratch with the stereo instancing and multiview keywords cleared and
// the command-buffer flag lowered.
void CopyPassContextToScratches(ShadowMapJobHeaderScratch* const* scratches, int count, const ShaderPassContext& passContext);

// The asynchronous job: draws the scratch's casters for its pass of the header's light.
void DrawShadowCasterScratch(GfxDeviceAsyncCommandArg* scratch, void* header);

// The sort record of one material of one caster: key, index of the caster node in the drawn list,
// index of its CasterMaterialRecord.
typedef uint64_t CasterSortKey;
struct CasterSortRecord
{
    CasterSortKey key;
    uint32_t casterIndex;
    uint32_t materialIndex;
};

// Key bits: 63 two-sided caster, 62..40 the material's shadow caster key, 39 odd negative scale,
// 38..24 the node's batch key, 23..16 the subset, 15..0 the static batch's first subset or the
// depth of the bounds centre in 14 bits.
enum : uint64_t
{
    kCasterKeyTwoSided = uint64_t(1) << 63,
    kCasterKeyNegativeScale = uint64_t(1) << 39,
    kCasterKeyStateMask = ~((uint64_t(1) << 39) - 1),  // bits 63..39
};

// Appends one record per material of the caster to records (at records[count]), counting them.
void AppendCasterSortRecords(const CasterNodeRecord& caster, uint32_t casterIndex, const RenderNode* queueNodes, const CasterMaterialRecord* casterMaterials,
                             const Matrix4x4f& viewProjection, int& count, CasterSortRecord* records);

// Whether a draw with the property block and renderer batch flags can join the open batch: 0 joins,
// 1 the instanced batch's renderer bits differ, 12 the batch has no instancing and another block hash,
// 13 the block does not fit the batch's instancing layout.
int CheckBatchContinuation(BatchRenderer& batch, const ShaderPropertySheet* propertyData, uint32_t nodeFlags);

// Draws the casters whose visibility says so (bit passIndex of visibility[i], or of the caster's pass
// mask without visibility), sorted and batched, with the shadow caster pass of each material.
void DrawShadowCasterList(int passIndex, const ShadowCullingInput& cullData, ShaderPassContext& passContext, const CasterNodeRecord* casterNodes,
                          int casterCount, const dynamic_array<CasterMaterialRecord>& casterMaterials, RenderNodeQueue& casterQueue, bool dynamicBatching,
                          const uint32_t* visibility);
