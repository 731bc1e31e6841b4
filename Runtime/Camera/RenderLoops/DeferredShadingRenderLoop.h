#pragma once
// The deferred shading loop (rendering path 3): the opaque records that have a deferred subshader
// are drawn into a geometry buffer of four or five render textures with a stencil mark per pixel;
// then reflections and lights are drawn from it into the light buffer, which, in low dynamic range,
// is resolved into the camera target. The records it cannot draw (no deferred subshader, or lit in a
// way the G-buffer cannot hold) go back to the caller, which draws them with the forward loop right
// after. Records are sorted and classified in jobs; the device's render jobs fill the G-buffer.
#include <cstdint>

#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderTexture;
struct ActiveLightList;
struct ActiveLights;
struct CullResults;

// How the G-buffer holds shadowmask lights: not at all, in a fifth render target, or not (the GPU has
// fewer than five targets), the lightmapped objects then going to the forward loop.
enum DeferredShadowmaskMode
{
    kDeferredShadowmaskNone = 0,
    kDeferredShadowmaskTarget = 1,
    kDeferredShadowmaskForward = 2,
};

// Bits of the loop's flags byte and of its per-record bytes.
enum DeferredLoopFlags : uint8_t
{
    kDeferredLoopReflections = 1 << 0,
    kDeferredLoopDynamicBatching = 1 << 1,
};
enum DeferredRecordFlags : uint8_t
{
    kDeferredRecordLeftover = 1 << 0,
};

// The lighting path of the deferred subshader choice.
enum { kSubShaderPathDeferred = 4 };

// The argument of one deferred render: the records, their draw order and classification, which the
// G-buffer jobs read.
class DeferredRenderLoop : public GfxDeviceAsyncCommandArg
{
public:
    // Takes a reference on the context.
    explicit DeferredRenderLoop(RenderLoopContext& context);
    ~DeferredRenderLoop() override;
    DeferredRenderLoop(const DeferredRenderLoop&) = delete;
    DeferredRenderLoop& operator=(const DeferredRenderLoop&) = delete;

    RenderLoopContext* context;
    dynamic_array<RenderObjectData> records;
    dynamic_array<int32_t> drawOrder;
    // The bounds of the shadow receivers inside the shadow distance (empty until one grows them).
    MinMaxAABB receiverBounds;
    // Where the records not drawn deferred go (the caller's list), and whether shadow receivers
    // inside the shadow distance are among them.
    dynamic_array<RenderObjectData>* leftovers = nullptr;
    bool receiversAmongLeftovers = false;
    Vector4f lightmapDecode = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapDecode = Vector4f(1, 1, 0, 0);
    dynamic_array<uint8_t> recordFlags;
    DeferredLayerStencilTable layers;
    SceneRenderSettings sceneSettings;
    // The scene's default reflection, which objects start from when no reflections pass draws.
    ReflectionProbeBlock defaultReflections;
    uint8_t flags = 0;

    // What the classification reads.
    int32_t shadowmaskMode = kDeferredShadowmaskNone;
    bool mainLightBakesLightmapped = false;
    uint32_t lightExcludedLayers = 0;
    float shadowDistance = 0.0f;
    bool coarseDistance = false;
};

// One G-buffer job's part: its device state and range of the draw order.
class DeferredRenderLoopScratch : public GfxDeviceAsyncCommandArg
{
public:
    // Takes a reference on the loop argument.
    explicit DeferredRenderLoopScratch(DeferredRenderLoop& loop);
    ~DeferredRenderLoopScratch() override;
    DeferredRenderLoopScratch(const DeferredRenderLoopScratch&) = delete;
    DeferredRenderLoopScratch& operator=(const DeferredRenderLoopScratch&) = delete;

    DeferredRenderLoop* loop;
    ShaderPassContext state;
    const DeviceStencilState* stencil = nullptr;
    int first = 0;
    int end = 0;
    int32_t shadowmaskMode = kDeferredShadowmaskNone;
    bool mainLightBakesLightmapped = false;
};

// The draw order of the G-buffer (true when a goes first): sorting key, render queue, optionally the
// top byte of the sort distance, then static batches before the rest and their grouping, then
// lightmaps, material, static-batch key (descending) and distance (nearest first).
bool DeferredRecordLess(const RenderObjectData& a, const RenderObjectData& b, const RenderNode& nodeA, const RenderNode& nodeB, bool coarseDistance);
void SortDeferredDrawOrder(DeferredRenderLoop& loop);

// The layers some visible light excludes: the complement of the AND of the non-zero culling masks.
uint32_t GetDeferredLightExcludedLayers(const ActiveLights& lights);
// The shadowmask mode of the lights for a GPU with that many render targets.
int ChooseDeferredShadowmaskMode(const ActiveLightList* lights, int renderTargetCount);
// Whether the first visible light is the main light and is mixed with lightmapped objects baked.
bool DeferredMainLightBakesLightmapped(const ActiveLights& lights);
// The layer-to-stencil table of the layers: the first four set bits from bit 0 upwards get stencil
// bits 3, 2, 1 and 0; all other layers none.
void BuildDeferredLayerStencilTable(uint32_t layers, DeferredLayerStencilTable& table);
// The subshader the record draws its deferred passes with (-1 none).
int GetDeferredSubShaderIndex(const RenderObjectData& record);
// Classifies every record in draw order (the classification job): leftovers, receiver bounds, the
// layer table.
void ClassifyDeferredRecords(DeferredRenderLoop& loop);
// The G-buffer stencil value of a node drawn deferred.
int GetDeferredStencilValue(const RenderNode& node, int lightingClass, const DeferredLayerStencilTable& layers);
// The job function the device calls once per scratch (the user data is the loop argument).
void DeferredGBufferJob(GfxDeviceAsyncCommandArg* scratch, void* loop);

// What the loop hands back besides the leftovers: G-buffer target 0, the depth-normals texture the
// camera asked for, and whether a depth texture was made (null and false when nothing was).
struct DeferredLoopOutputs
{
    RenderTexture* gbuffer0 = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool depthTextureMade = false;
};

// Draws the opaque list on path 3 and appends what it leaves to the forward loop to `leftovers`.
// Without the built-in deferred shading shader nothing is drawn and nothing is left over.
void DoDeferredRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& leftovers,
                          CullResults& results, DeferredLoopOutputs& outputs);

// Forgets the loop's kept materials of the built-in deferred shading and reflections shaders
// (shutdown and tests).
void ReleaseDeferredShadingLoopMaterials();
