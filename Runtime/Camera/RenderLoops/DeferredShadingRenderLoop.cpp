/*
 * Draws a camera's opaque records into a G-buffer, lights them from there, and hands the records
 * that cannot take this route back to the caller as leftovers. DoDeferredRenderLoop drives it from
 * the calling thread: it copies the records into a reference-counted DeferredRenderLoop, has them
 * sorted, then classified, and splits the sorted order among G-buffer jobs. Each job draws through
 * its own DeferredGBufferDrawer with its own copy of the shader state. Classification also yields
 * the stencil layer table and the receiver bounds, which the light steps use once the fences are
 * synced. After that come depth, reflections, lights and the final pass, in that order. A null
 * render texture stands for the back buffer throughout.
 */
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DeferredDepth.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
    enum
    {
        // Built-in render-texture types of the G-buffer targets 0 to 4.
        kDeferredBuiltinGBuffer0 = 10,
        kDeferredBuiltinGBuffer4 = 16,
        // Colour formats of the temporary pool: 8-bit RGBA and 10:10:10:2.
        kDeferredFormatARGB32 = 0,
        kDeferredFormatARGB2101010 = 8,
        kDeferredFilterPoint = 0,
        kDeferredReadWriteSRGB = 0,
        kDeferredReadWriteLinear = 1,
        // Camera clear flags 4: nothing, so only the colour is cleared.
        kDeferredCameraClearNothing = 4,
        // Camera command-buffer events.
        kEventBeforeGBuffer = 4,
        kEventAfterGBuffer = 5,
        kEventBeforeFinalPass = 8,
        kEventAfterFinalPass = 9,
        // Stencil compare "always", pass "replace", "keep".
        kDeferredStencilAlways = 8,
        kDeferredStencilReplace = 2,
        kDeferredStencilKeep = 0,
        // 0xCF is 1100 1111 in binary, so a G-buffer draw writes stencil bits 0 to 3, 6 and 7 and
        // leaves bits 4 and 5 as they were. The layer bits handed out by
        // BuildDeferredLayerStencilTable, 0 to 3, lie inside the mask.
        kDeferredStencilWriteMask = 0xCF,
        kDeferredKeywordInstancing = 26,
        kDeferredKeywordProceduralInstancing = 27,
        kDeferredDepthTextureModeDepth = 1,
        kDeferredDepthTextureModeDepthNormals = 2,
    };

    // Indexed by G-buffer target. The types are not contiguous (target 3 is 13, target 4 is 16),
    // so a type cannot be computed as the first one plus the index.
    const int kDeferredBuiltinTypes[kDeferredGBufferCount] = {10, 11, 12, 13, 16};

    // Instance IDs rather than pointers: the material can be destroyed between two frames, and a
    // lookup by ID then finds nothing where a pointer would dangle. 0 means that no material is
    // held.
    int32_t s_ShadingLoopMaterial = 0;
    int32_t s_ShadingLoopReflectionsMaterial = 0;

    // Looks up or makes the material of one built-in shader slot, with its ID kept in the caller's
    // variable across calls. Returns null when there are no graphics settings, when requireEnabled
    // is set and the slot's mode is 0, when no material comes out, or when the material has no
    // shader. The mode is tested first, so a slot that is switched off creates nothing.
    Material* ShadingLoopMaterialOfSlot(int slot, int32_t& kept, int minimumPasses, bool requireEnabled)
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr)
            return nullptr;
        const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(slot);
        if (requireEnabled && builtin.mode == 0)
            return nullptr;
        builtin.CreateMaterialIfNeeded(kept, minimumPasses);
        if (kept == 0)
            return nullptr;
        Material* material = dynamic_cast<Material*>(FindRegisteredObject(kept));
        if (material == nullptr)
        {
            // A scene unload destroyed the unsaved material: it is made anew next time.
            kept = 0;
            return nullptr;
        }
        return material->GetShader() != nullptr ? material : nullptr;
    }

    // The loop's own material of the deferred shading shader: its final pass is the second.
    Material* DeferredShadingLoopMaterial()
    {
        return ShadingLoopMaterialOfSlot(GraphicsSettings::kDeferredShading, s_ShadingLoopMaterial, 2, false);
    }

    // Unlike the shading material, this one has to be enabled in the settings. A null result
    // leaves kDeferredLoopReflections unset, and the G-buffer pass then uses the default
    // reflections itself instead of black ones.
    Material* ShadingLoopReflectionsMaterial()
    {
        return ShadingLoopMaterialOfSlot(GraphicsSettings::kDeferredReflections, s_ShadingLoopReflectionsMaterial, 1, true);
    }

    const Prism::RuntimeShader* ShadingLoopRuntimeOf(const Shader* shader) { return shader != nullptr ? shader->GetRuntimeShader() : nullptr; }

    // The upper 16 bits of the key are the batch: a key of 0x00030005 belongs to batch 3. The sort
    // compares this part alone for static batches and the whole key for other records.
    uint32_t ShadingLoopStaticBatchID(const RenderObjectData& record) { return record.staticBatchKey >> 16; }

    // Float bits as an unsigned key whose order follows the float's.
    uint32_t DeferredOrderedFloatBits(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        // Negative values are inverted, because their magnitude bits grow as the value falls; the
        // others just get the top bit, which puts them above every negative. For example -2 gives
        // 0x3FFFFFFF, -1 gives 0x407FFFFF and 1 gives 0xBF800000, in the same order as the floats.
        return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    }

    void DeferredPublishTexture(ShaderPassContext& passContext, const char* name, const RenderTexture* texture)
    {
        passContext.properties.SetTexture(ShaderTexturePropertyNames(ShaderPropertyNameToID(name)),
                                          texture != nullptr ? ResolveMaterialTexture(texture->GetInstanceID()) : nullptr);
    }

    // Gives null for ID 0, for an ID that is no longer registered and for an object that is not a
    // render texture, so callers need just one null test.
    RenderTexture* DeferredRenderTextureOf(int32_t instanceID)
    {
        return instanceID != 0 ? dynamic_cast<RenderTexture*>(FindRegisteredObject(instanceID)) : nullptr;
    }

    // A temporary built-in texture of the camera stack (a plain temporary without a stack, which the
    // caller's pool scope then gives back), named and point-filtered.
    RenderTexture* DeferredTemporary(int builtinType, int depthCode, int colorFormat, int readWrite, const char* name)
    {
        // Stays 0 when there is no camera stack. The lookup below then finds nothing and the
        // function returns null, so callers must expect null.
        int32_t id = 0;
        RenderManager* manager = GetRenderManager();
        CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
        if (stack != nullptr)
            id = GetTemporaryBuiltinRenderTexture(*stack, builtinType, -1, -1, depthCode, colorFormat, 0, readWrite, 0, 1);
        RenderTexture* texture = DeferredRenderTextureOf(id);
        if (texture == nullptr)
            return nullptr;
        texture->SetName(name);
        texture->SetFilterMode(kDeferredFilterPoint);
        return RenderTexture::EnsureCreated(texture);
    }

    // A temporary of the current camera stack goes back with the stack, not before.
    bool ShadingLoopHeldByStack(const RenderTexture& texture)
    {
        RenderManager* manager = GetRenderManager();
        const CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
        if (stack == nullptr)
            return false;
        // Entries of 0 are empty slots and are skipped, so a texture can match only a real entry.
        // The caller uses the answer to avoid giving the pool a texture that the stack still
        // holds.
        for (int32_t held : stack->builtinTemporaries)
            if (held != 0 && held == texture.GetInstanceID())
                return true;
        return false;
    }

    bool DeferredFormatRenders(int renderTextureFormat)
    {
        return GetGraphicsCaps().IsFormatSupported(int(GetGraphicsFormatForRenderTexture(renderTextureFormat, false)), 0, 0);
    }

    RenderTexture* ShadingLoopCameraTarget(const Camera& camera) { return DeferredRenderTextureOf(camera.GetCurrentTargetTexture()); }

    // The depth the camera draws with: its explicit depth target, else its target's, else the back
    // buffer's.
    RenderSurfaceBase* ShadingLoopCameraDepth(const Camera& camera, RenderTexture* target)
    {
        // An explicit depth target wins over the one that belongs to the camera's texture. The
        // same surface is then passed to every later step, because the G-buffer's depth and
        // stencil marks live in it.
        if (camera.GetTargetDepthBuffer() != nullptr)
            return camera.GetTargetDepthBuffer();
        if (target != nullptr && target->GetDepthSurface() != nullptr)
            return target->GetDepthSurface();
        return GetGfxDevice().GetBackBufferDepthSurface();
    }

    RenderSurfaceBase* ShadingLoopColorSurface(RenderTexture* target)
    {
        return target != nullptr ? target->GetColorSurface() : GetGfxDevice().GetBackBufferColorSurface();
    }

    // Binds one colour surface with the given depth. With a null target the colour comes from the
    // back buffer, so callers need no separate case for a camera that draws to the screen.
    void ShadingLoopBindTarget(RenderTexture* target, RenderSurfaceBase* depth)
    {
        RenderSurfaceBase* color = ShadingLoopColorSurface(target);
        (void)RenderTexture::SetRenderTargetSurfaces(1, &color, depth, &target, 0, -1, 0, 0);
    }

    bool ShadingLoopIsReceiver(const RenderNode& node) { return (node.rendererFlags & kRendererReceiveShadowsBit) != 0; }

    // The two job entry points take the loop as their user data. DoDeferredRenderLoop also calls
    // them directly, in the same order, when there is no job queue.
    void DeferredSortJob(void* userData) { SortDeferredDrawOrder(*static_cast<DeferredRenderLoop*>(userData)); }
    void DeferredClassifyJob(void* userData) { ClassifyDeferredRecords(*static_cast<DeferredRenderLoop*>(userData)); }

    void DeferredInstancingOff(ShaderPassContext& state)
    {
        state.keywords.Disable(kDeferredKeywordInstancing);
        state.keywords.Disable(kDeferredKeywordProceduralInstancing);
    }

    // The forward loop's block of the blend, but with the box centres' w at 1 as the legacy loop's.
    ReflectionProbeBlock ShadingLoopDefaultReflections(const ReflectionProbeBlendData& blend)
    {
        ReflectionProbeBlock block = MakeReflectionProbeBlock(blend);
        for (ReflectionProbeEntry& probe : block.probes)
            probe.boxCenter.w = 1.0f;
        return block;
    }

    // The reflection probes bound once when the reflections pass adds reflections later: the black
    // cube with unit decode values in both slots.
    ReflectionProbeBlock ShadingLoopBlackReflections()
    {
        ReflectionProbeBlock block;
        const Texture* black = GetBlackCubeTexture();
        for (ReflectionProbeEntry& entry : block.probes)
        {
            // Both slots get the same cube, so the blend factor of 1 set below has no influence on
            // the result. An ID of 0 is used when the black cube does not exist.
            entry.cubeTextureID = black != nullptr ? int32_t(black->GetTextureID().id) : 0;
            entry.hdrDecode = Vector4f(1, 1, 0, 0);
        }
        block.blend = 1.0f;
        return block;
    }

    // What the G-buffer job applies per node; it applies the pass again when it changes.
    struct ShadingLoopDrawState
    {
        // Materials and shaders are compared by address, so two materials with equal contents
        // still break a batch.
        const SharedMaterialData* material = nullptr;
        const Shader* shader = nullptr;
        // Bits 0 to 14 hold the subshader index, bit 15 the odd negative scale, bit 16 a fade
        // other than 0 and bit 17 a negative fade. Subshader 1 with a fade of -0.5 gives 0x30001.
        // The fade's amount is left out, so nodes that differ only in how far they have faded
        // still compare equal.
        uint32_t flags = 0xFFFFFFFFu;  // subshader, odd negative scale, LOD fade bits
        // The baked lightmap index is in the low 16 bits and the realtime one in the high 16 bits,
        // packed as in DeferredRecordLess, so that records the sort places together also compare
        // equal here.
        uint32_t lightmapIndices = 0xFFFFFFFFu;
        int stencil = -1;
        bool operator==(const ShadingLoopDrawState& o) const
        {
            return material == o.material && shader == o.shader && flags == o.flags && lightmapIndices == o.lightmapIndices && stencil == o.stencil;
        }
    };
}

// ---- Loop argument and scratches ------------------------------------------------------------------

DeferredRenderLoop::DeferredRenderLoop(RenderLoopContext& owner) : context(&owner), records(kMemTempJobAlloc), drawOrder(kMemTempJobAlloc), recordFlags(kMemTempJobAlloc)
{
    // The loop holds a reference on the context until its destructor runs, because the jobs reach
    // the queue, the view matrix and the probes through it.
    owner.AddRef();
}

DeferredRenderLoop::~DeferredRenderLoop() { context->Release(); }

// Each scratch holds a reference on the loop, so the records and the draw order stay alive for as
// long as a job's scratch exists, even after DoDeferredRenderLoop has given up its own hold.
DeferredRenderLoopScratch::DeferredRenderLoopScratch(DeferredRenderLoop& owner) : loop(&owner) { owner.AddRef(); }

DeferredRenderLoopScratch::~DeferredRenderLoopScratch() { (void)loop->Release(); }

// ---- Sort -----------------------------------------------------------------------------------------

bool DeferredRecordLess(const RenderObjectData& a, const RenderObjectData& b, const RenderNode& nodeA, const RenderNode& nodeB, bool coarseDistance)
{
    // The sorting key and then the render queue decide before anything that serves batching, so no
    // later test can move a record across either of them.
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if (coarseDistance)
    {
        // Only the top 8 bits are compared: the sign and the upper 7 bits of the exponent. One
        // step therefore spans a factor of four in distance: 2 and 7.9 both give 0xC0, while 8
        // gives 0xC1. Records within one step fall through to the tests below and can still be
        // grouped by material.
        const uint32_t da = DeferredOrderedFloatBits(a.sortDistance) >> 24, db = DeferredOrderedFloatBits(b.sortDistance) >> 24;
        if (da != db)
            return da < db;
    }
    const bool batchA = nodeA.staticBatchSubsetCount != 0, batchB = nodeB.staticBatchSubsetCount != 0;
    // Static batch records come ahead of the others. The two kinds use different keys from here
    // on, so they must be separated first for the order to stay consistent.
    if (batchA != batchB)
        return batchA;
    if (batchA)
    {
        if (a.materialKey != b.materialKey)
            return a.materialKey < b.materialKey;
        if (ShadingLoopStaticBatchID(a) != ShadingLoopStaticBatchID(b))
            return int32_t(ShadingLoopStaticBatchID(a)) < int32_t(ShadingLoopStaticBatchID(b));
        // Within one material and one batch the records follow their first subset, which puts
        // neighbouring subsets next to each other in the draw order.
        return nodeA.staticBatchFirstSubset < nodeB.staticBatchFirstSubset;
    }
    // The realtime index is the more significant half: baked index 2 with realtime index 1 gives
    // 0x00010002, which sorts after every pair whose realtime index is 0. Lightmaps come before
    // the material because a change of either index makes the drawer flush its batch.
    const uint32_t lightmapsA = uint32_t(nodeA.lightmapIndex) | (uint32_t(nodeA.realtimeLightmapIndex) << 16);
    const uint32_t lightmapsB = uint32_t(nodeB.lightmapIndex) | (uint32_t(nodeB.realtimeLightmapIndex) << 16);
    if (lightmapsA != lightmapsB)
        return lightmapsA < lightmapsB;
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey;
    if (a.staticBatchKey != b.staticBatchKey)
        return a.staticBatchKey > b.staticBatchKey;
    // The last resort puts the larger sortDistance first. Records that tie here too are equal to
    // the comparison, and since std::sort is not stable their relative order is unspecified.
    return a.sortDistance > b.sortDistance;
}

// Sorts indices and leaves the records in place. Each entry of drawOrder is a position in
// loop.records, and recordFlags uses that same position, so flags stay with their record whatever
// the order. The context's queue must stay unchanged meanwhile, as each comparison reads two of
// its nodes.
void SortDeferredDrawOrder(DeferredRenderLoop& loop)
{
    const RenderNodeQueue& queue = *loop.context->queue;
    const dynamic_array<RenderObjectData>& records = loop.records;
    const bool coarse = loop.coarseDistance;
    std::sort(loop.drawOrder.begin(), loop.drawOrder.end(), [&](int32_t x, int32_t y) {
        const RenderObjectData& a = records[size_t(x)];
        const RenderObjectData& b = records[size_t(y)];
        return DeferredRecordLess(a, b, queue.GetNode(int(a.nodeIndex)), queue.GetNode(int(b.nodeIndex)), coarse);
    });
}

// ---- Classification -------------------------------------------------------------------------------

uint32_t GetDeferredLightExcludedLayers(const ActiveLights& lights)
{
    // Starts with all layers and keeps those that every light includes, so the complement holds
    // the layers that at least one light leaves out. Masks of 0xFFFFFFFF and 0xFFFFFEFF give
    // 0x100, which is layer 8. Without lights the result is 0.
    uint32_t included = 0xFFFFFFFFu;
    for (const ActiveLightRecord& light : lights.lights)
        if (light.cullingMask != 0)
            included &= light.cullingMask;
    return ~included;
}

// One mixed light with mixed lighting mode 2 is enough to need a shadowmask. It takes a fifth
// G-buffer target, so a device with fewer than five render targets gets the forward mode instead,
// in which ClassifyDeferredRecords turns the affected records into leftovers.
int ChooseDeferredShadowmaskMode(const ActiveLightList* lights, int renderTargetCount)
{
    if (lights == nullptr)
        return kDeferredShadowmaskNone;
    for (const CulledLight& light : lights->lights)
        if (light.lightmapBakeType == kLightBakeMixed && light.mixedLightingMode == 2)
            return renderTargetCount >= 5 ? kDeferredShadowmaskTarget : kDeferredShadowmaskForward;
    return kDeferredShadowmaskNone;
}

bool DeferredMainLightBakesLightmapped(const ActiveLights& lights)
{
    // The front of the culled list is taken as the main light, which holds only while hasMainLight
    // is set; the empty test guards the access to front().
    const ActiveLightList* culled = lights.culledLights.get();
    return lights.hasMainLight && culled != nullptr && !culled->lights.empty() &&
           GetDeferredLightmappingMode(culled->lights.front()) == kDeferredLightMixedLightmapped;
}

// Gives stencil bits 3, 2, 1 and 0, in that order, to the lowest four layers that are set. For
// layers 8 and 10 (0x500), layer 8 gets bit 3 and layer 10 gets bit 2. The loop stops once four
// bits are handed out, so a fifth layer keeps the table's default entry.
void BuildDeferredLayerStencilTable(uint32_t layers, DeferredLayerStencilTable& table)
{
    table = DeferredLayerStencilTable();
    for (int layer = 0; layer < 32 && table.count < 4; ++layer)
        if ((layers & (1u << layer)) != 0)
            table.bits[layer] = int8_t(3 - table.count++);
}

// An index stored in the record wins; otherwise the shader's best subshader for the deferred path
// is used. A negative result means the record cannot be drawn deferred. Classification and
// DrawRecord both ask here, so they agree on which subshader a record uses.
int GetDeferredSubShaderIndex(const RenderObjectData& record)
{
    if (record.subShaderIndex >= 0)
        return record.subShaderIndex;
    const Prism::RuntimeShader* runtime = ShadingLoopRuntimeOf(record.shader);
    return runtime != nullptr ? runtime->m_BestSubShaderForPath[kSubShaderPathDeferred] : -1;
}

// Runs after the sort and walks drawOrder, so the leftovers reach the caller already sorted. It
// fills the record flags, the receiver bounds, the leftover list and the layer table in one pass.
// The G-buffer jobs read the flags and the table, and must not start before it is done.
void ClassifyDeferredRecords(DeferredRenderLoop& loop)
{
    const RenderNodeQueue& queue = *loop.context->queue;
    const Matrix4x4f& view = loop.context->viewMatrix;
    uint32_t collectedLayers = 0;
    loop.recordFlags.resize_initialized(loop.records.size(), 0);
    for (int32_t index : loop.drawOrder)
    {
        const RenderObjectData& record = loop.records[size_t(index)];
        const RenderNode& node = queue.GetNode(int(record.nodeIndex));
        // Beyond the shadow distance by more than the bounds reach along the view direction.
        const Vector3f& extent = node.worldBounds.m_Extent;
        // The half size of the box projected on the view's depth axis. An extent of (1, 2, 3) seen
        // straight along z gives 3. With a shadow distance of 40, a record at view depth -50 is 10
        // beyond it and counts as outside, while one at -42 is only 2 beyond and still counts as
        // inside.
        const float reach = std::fabs(extent.x * view.Get(2, 0)) + std::fabs(extent.y * view.Get(2, 1)) + std::fabs(extent.z * view.Get(2, 2));
        // Written as a negated "greater than", so a depth that is not a number counts as inside
        // and keeps its shadow instead of losing it.
        const bool inside = !(-record.viewDepth - loop.shadowDistance > reach);
        const bool receiverInside = inside && ShadingLoopIsReceiver(node);
        // Done before the leftover test, so receivers that will be drawn forward also widen the
        // bounds from which the light list is built.
        if (receiverInside)
        {
            loop.receiverBounds.Encapsulate(node.worldBounds.m_Center - extent);
            loop.receiverBounds.Encapsulate(node.worldBounds.m_Center + extent);
        }

        bool leftover = GetDeferredSubShaderIndex(record) < 0;
        if (!leftover)
        {
            const bool lightmapped = node.lightmapIndex < kLightmapIndexNotBaked;
            const uint8_t sceneFlags = GetProbeContextSceneFlags(loop.context->probes);
            const int lightingClass = GetRendererLightingMode(sceneFlags, node.rendererFlags, lightmapped,
                                                              node.realtimeLightmapIndex < kLightmapIndexNotBaked, 0, false);
            // A record with a deferred subshader is still refused in two cases: the main light
            // bakes into lightmaps and the record gets baked light from a lightmap or probes, or a
            // shadowmask is needed that the G-buffer has no target for and the record has a
            // lightmap index.
            leftover = ((lightmapped || lightingClass >= kLightingClassBakedProbes) && loop.mainLightBakesLightmapped) ||
                       (node.lightmapIndex != kLightmapIndexNone && loop.shadowmaskMode == kDeferredShadowmaskForward);
        }
        if (leftover)
        {
            loop.recordFlags[size_t(index)] |= kDeferredRecordLeftover;
            if (receiverInside)
                loop.receiversAmongLeftovers = true;
            // This writes to the caller's own array, possibly from a job thread. Nothing may read
            // or change that array until the classification fence has been synced.
            if (loop.leftovers != nullptr)
                loop.leftovers->push_back(record);
            // Leftovers skip the layer collection below, so a layer that occurs only among them
            // does not use up one of the four stencil bits.
            continue;
        }
        if (node.layer >= 0 && node.layer < 32)
            collectedLayers |= 1u << node.layer;
    }
    // Only layers that are both drawn here and left out by some light need a mark; a layer that
    // all lights include does not have to be told apart.
    BuildDeferredLayerStencilTable(collectedLayers & loop.lightExcludedLayers, loop.layers);
}

// Builds the stencil reference of a node. The drawn mark is always present, the realtime mark is
// added for a node that has no baked lightmap and whose lighting class is below baked probes, and
// a layer from the table adds its bit: the first table layer has bit 3 and so adds 8.
int GetDeferredStencilValue(const RenderNode& node, int lightingClass, const DeferredLayerStencilTable& layers)
{
    int value = kDeferredStencilDrawn;
    if (node.lightmapIndex >= kLightmapIndexNotBaked && lightingClass < kLightingClassBakedProbes)
        value |= kDeferredStencilRealtimeLit;
    if (node.layer >= 0 && node.layer < 32 && layers.bits[node.layer] >= 0)
        value |= 1 << layers.bits[node.layer];
    return value;
}

// ---- The G-buffer job -----------------------------------------------------------------------------

namespace
{
    // One job's drawing state. It gathers consecutive records that share the same state into
    // batches and changes the device only between batches. It owns the batcher and the per-node
    // caches, and refers to the scratch, the loop and the context, which must outlive it.
    class DeferredGBufferDrawer
    {
    public:
        DeferredGBufferDrawer(DeferredRenderLoopScratch& scratch, DeferredRenderLoop& loop)
            : m_Scratch(scratch), m_Loop(loop), m_Context(*loop.context), m_Device(*scratch.device), m_State(scratch.state),
              m_Builtins(m_Device.GetBuiltinParamValues()), m_Queue(*m_Context.queue),
              m_Batch(m_Queue, (loop.flags & kDeferredLoopDynamicBatching) != 0, true)
        {
            // The batcher gets its device before the caches are set up, since each of them is
            // initialised with the batcher.
            m_Batch.BindDevice(m_Device);
            SetLightmapDecodeValues(loop.lightmapDecode, loop.realtimeLightmapDecode, m_State.properties);
            InitLightmapScaleOffsetCache(m_Lightmaps, m_Batch, m_Builtins);
            InitLODFadeCache(m_LODFade, m_Batch, m_Builtins);
            InitSHCache(m_SH, m_Batch, m_Builtins, m_State);
            InitProbeOcclusionCache(m_ProbeOcclusion, m_Batch, m_Builtins);
            InitReflectionProbeCache(m_Reflections, m_Batch, m_Builtins);
            SetLightmapScaleOffsets(m_Lightmaps, Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0));
            m_SceneFlags = GetProbeContextSceneFlags(m_Context.probes);
            // When the reflections pass runs later, the shaders must see black here; the
            // reflections would otherwise enter the light buffer twice, once from this pass and
            // once from ComposeDeferredReflections.
            if ((loop.flags & kDeferredLoopReflections) != 0)
                SetReflectionProbes(m_Batch, ShadingLoopBlackReflections());
            else
                SetReflectionProbes(m_Batch, loop.defaultReflections);
        }

        void Run()
        {
            for (int i = m_Scratch.first; i < m_Scratch.end; ++i)
            {
                const int32_t index = m_Loop.drawOrder[size_t(i)];
                // Classification wrote this flag. A leftover stays in drawOrder and is skipped
                // here, because the caller draws it from the leftovers list and it must not be
                // drawn twice.
                if ((m_Loop.recordFlags[size_t(index)] & kDeferredRecordLeftover) != 0)
                    continue;
                DrawRecord(m_Loop.records[size_t(index)]);
            }
            // Nodes passed to Add wait in the batcher until a flush, so without this call the last
            // batch of the range would be lost.
            m_Batch.Flush();
            DeferredInstancingOff(m_State);
            m_Device.SetBackfaceMode(false);
        }

    private:
        // Sets the node's own values, then adds the node once for each deferred pass of its
        // subshader. A record whose subshader, material slot or shared material data is missing is
        // skipped without an error.
        void DrawRecord(const RenderObjectData& record)
        {
            const int subShaderIndex = GetDeferredSubShaderIndex(record);
            const Prism::RuntimeShader* runtime = ShadingLoopRuntimeOf(record.shader);
            if (subShaderIndex < 0 || runtime == nullptr || subShaderIndex >= runtime->GetSubShaderCount())
                return;
            const RenderNode& node = m_Queue.GetNode(int(record.nodeIndex));
            if (node.materials == nullptr || record.materialIndex >= node.materialCount)
                return;
            const SharedMaterialData* material = node.materials[record.materialIndex].sharedData;
            if (material == nullptr)
                return;
            const bool lightmapped = node.lightmapIndex < kLightmapIndexNotBaked;
            const int lightingClass =
                GetRendererLightingMode(m_SceneFlags, node.rendererFlags, lightmapped, node.realtimeLightmapIndex < kLightmapIndexNotBaked, 0, false);

            ShadingLoopDrawState state;
            state.material = material;
            state.shader = record.shader;
            state.flags = uint32_t(subShaderIndex) & 0x7FFFu;
            if ((node.transformType & 4u) != 0)
                state.flags |= 1u << 15;
            if (node.lodFade != 0.0f)
                state.flags |= 1u << 16;
            if (node.lodFade < 0.0f)
                state.flags |= 1u << 17;
            // The indices are part of the state because lightmap textures are bound once per
            // batch, so nodes with different lightmaps cannot share one.
            state.lightmapIndices = uint32_t(node.lightmapIndex) | (uint32_t(node.realtimeLightmapIndex) << 16);
            state.stencil = GetDeferredStencilValue(node, lightingClass, m_Loop.layers);

            const ShaderPropertySheet* properties = node.GetSingleCustomProperties();
            // A per-material property array takes precedence over the single sheet of the node,
            // and its entry is chosen by the record's material index.
            if (const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray())
                properties = entries[record.materialIndex].sheet;

            ApplyNodeLightmapScaleOffsets(m_Lightmaps, node);
            SetLODFade(m_LODFade, node.lodFade);
            ApplyNodeProbeSH(m_SH, m_Context.probes, lightingClass, node, properties);
            // Probe occlusion is only set up when the shadowmask target is being written and the
            // node has no baked lightmap. The same condition is passed to ApplyShaderPass below,
            // and the two must stay in step.
            if (m_Scratch.shadowmaskMode == kDeferredShadowmaskTarget && !lightmapped)
                ApplyNodeProbeOcclusion(m_ProbeOcclusion, m_Context.probes, true, lightingClass, node, properties);

            const Prism::SubShader& subShader = runtime->GetSubShader(subShaderIndex);
            const int32_t disabledTag = gShaderPassTypeTagIDs[kPassDeferred];
            bool passDisabled = false;
            // A material can switch the deferred pass off by its tag. A tag ID of 0 matches
            // nothing, so an unset tag cannot disable the pass by accident.
            for (int32_t disabled : material->disabledPasses)
                passDisabled = passDisabled || (disabled == disabledTag && disabledTag != 0);
            if (passDisabled)
                return;
            for (int p = 0; p < subShader.GetPassCount(); ++p)
            {
                Prism::Pass& pass = *subShader.GetPass(p);
                if (pass.m_PassType != kPassDeferred)
                    continue;
                const bool fits = m_Batch.CustomPropertiesFitBatch(properties, node.batchFlags) == kCustomPropertiesFit;
                // A new batch starts for the first record, for a changed state, for custom
                // properties that do not fit the open batch, or for another pass. With two
                // deferred passes in one subshader, the pass alternates from node to node and
                // every Add opens a new batch.
                if (!m_HasLast || !(state == m_Last) || !fits || m_LastPass != &pass)
                {
                    // The flush has to come before any of the state below changes, because the
                    // waiting nodes belong to the state that was applied for them.
                    m_Batch.Flush();
                    m_Last = state;
                    m_LastPass = &pass;
                    m_HasLast = true;
                    // The mode is 0 without a fade, 1 for a positive fade and -1 for a negative
                    // one, read back from bits 16 and 17 so that it always matches the compared
                    // state.
                    SetLODFadeKeywordMode(m_State, (state.flags & (1u << 16)) == 0 ? 0 : (state.flags & (1u << 17)) != 0 ? -1 : 1);
                    SetNegativeScaleSign(m_Builtins, (state.flags & (1u << 15)) != 0);
                    const uint16_t indices[2] = {node.lightmapIndex, node.realtimeLightmapIndex};
                    ApplyRenderNodeLightmaps(m_Loop.sceneSettings.lightmaps, indices, m_State.keywords, m_Builtins);
                    m_Batch.ApplyShaderPass(m_State, *material, record.shader, pass, p, node.batchFlags, false,
                                            m_Scratch.shadowmaskMode == kDeferredShadowmaskTarget && !lightmapped, nullptr);
                    // Set after the shader pass, so this stencil state is the one in force for the
                    // batch. The reference value is the mark that the state replaces in the
                    // stencil buffer, limited by the write mask.
                    m_Device.SetStencilState(m_Scratch.stencil, state.stencil);
                }
                m_Batch.Add(int(record.nodeIndex), record.subMeshIndex);
            }
        }

        // Members are initialised in declaration order, and m_Device, m_Builtins, m_Queue and
        // m_Batch are each built from members or scratch data named before them. Moving m_Queue
        // below m_Batch, for example, would hand the batcher an unbound reference.
        DeferredRenderLoopScratch& m_Scratch;
        DeferredRenderLoop& m_Loop;
        RenderLoopContext& m_Context;
        GfxDevice& m_Device;
        ShaderPassContext& m_State;
        BuiltinShaderParamValues& m_Builtins;
        RenderNodeQueue& m_Queue;
        BatchRenderer m_Batch;
        LightmapScaleOffsetCache m_Lightmaps;
        LODFadeCache m_LODFade;
        SHCache m_SH;
        ProbeOcclusionCache m_ProbeOcclusion;
        ReflectionProbeCache m_Reflections;
        uint8_t m_SceneFlags = 0;
        ShadingLoopDrawState m_Last;
        const Prism::Pass* m_LastPass = nullptr;
        bool m_HasLast = false;
    };
}

void DeferredGBufferJob(GfxDeviceAsyncCommandArg* argument, void* loop)
{
    // The argument must be one of the scratches that ScheduleDeferredGBufferJobs made, as the cast
    // does not check it. That function leaves the device unset; when it is still null here, the
    // current device is used.
    DeferredRenderLoopScratch& scratch = *static_cast<DeferredRenderLoopScratch*>(argument);
    if (scratch.device == nullptr)
        scratch.device = &GetGfxDevice();
    DeferredGBufferDrawer drawer(scratch, *static_cast<DeferredRenderLoop*>(loop));
    drawer.Run();
}

// ---- The loop -------------------------------------------------------------------------------------

void ReleaseDeferredShadingLoopMaterials()
{
    // Only forgets the IDs and destroys nothing. The next loop then finds 0 and goes through
    // material creation again.
    s_ShadingLoopMaterial = 0;
    s_ShadingLoopReflectionsMaterial = 0;
}

namespace
{
    // The targets this loop made. The light entry stays null with HDR, where the camera's target
    // takes its place, and the fifth entry stays null without a shadowmask target, so users must
    // check or substitute before using one.
    struct ShadingLoopGBuffer
    {
        RenderTexture* targets[kDeferredGBufferCount] = {};
        int count = 0;
    };

    // Makes the targets, clears them and binds them all with the camera's depth.
    void SetupDeferredGBuffer(ShadingLoopGBuffer& gbuffer, Camera& camera, RenderTexture* cameraTarget, RenderSurfaceBase* depth, bool hdr, int shadowmaskMode)
    {
        GfxDevice& device = GetGfxDevice();
        // Where 10:10:10:2 cannot be rendered to, targets 2 and 3 fall back to 8-bit RGBA; the
        // other targets use that format anyway.
        const bool tenBit = DeferredFormatRenders(kDeferredFormatARGB2101010);
        const int wideFormat = tenBit ? kDeferredFormatARGB2101010 : kDeferredFormatARGB32;
        const int formats[kDeferredGBufferCount] = {kDeferredFormatARGB32, kDeferredFormatARGB32, wideFormat, wideFormat, kDeferredFormatARGB32};
        const int readWrite[kDeferredGBufferCount] = {kDeferredReadWriteSRGB, kDeferredReadWriteSRGB, kDeferredReadWriteLinear, kDeferredReadWriteLinear,
                                                      kDeferredReadWriteLinear};
        gbuffer.count = shadowmaskMode == kDeferredShadowmaskTarget ? 5 : 4;
        for (int i = 0; i < gbuffer.count; ++i)
        {
            if (i == kDeferredGBufferLight && hdr)
                continue;
            gbuffer.targets[i] = DeferredTemporary(kDeferredBuiltinTypes[i], 0, formats[i], readWrite[i], "Deferred GBuffer");
        }
        if (hdr)
        {
            // The camera's own target is the light buffer: it is cleared the camera's way first.
            ShadingLoopBindTarget(cameraTarget, depth);
            camera.Clear(false);
        }

        RenderSurfaceBase* colors[kDeferredGBufferCount] = {};
        RenderTexture* textures[kDeferredGBufferCount] = {};
        for (int i = 0; i < gbuffer.count; ++i)
        {
            textures[i] = i == kDeferredGBufferLight && hdr ? cameraTarget : gbuffer.targets[i];
            colors[i] = ShadingLoopColorSurface(textures[i]);
        }
        // 1 clears the colour alone. 7 sets the other bits too, so the depth and stencil values
        // given to Clear (1.0 and 0) take effect as well. A camera that clears nothing must keep
        // the depth it already has.
        const int clearFlags = camera.GetClearFlags() == kDeferredCameraClearNothing ? 1 : 7;
        const float black[4] = {0, 0, 0, 0};
        const float white[4] = {1, 1, 1, 1};
        // With high dynamic range target 3 keeps the camera's own clear (its background is what the
        // lights add to); only the G-buffer's own targets start from black.
        const int blackCount = hdr ? kDeferredGBufferLight : 4;
        // In this stereo mode the targets are bound and cleared one at a time. With HDR,
        // blackCount is 3, so target 3 is passed over and keeps the camera's clear; otherwise it
        // is 4 and none is skipped.
        if (device.GetSinglePassStereoMode() == 1)
        {
            for (int i = 0; i < gbuffer.count; ++i)
            {
                if (i >= blackCount && i < 4)
                    continue;
                (void)RenderTexture::SetRenderTargetSurfaces(1, &colors[i], depth, &textures[i], 0, -1, 0, 0);
                device.Clear(i == 4 ? 1 : clearFlags, i == 4 ? white : black, 1.0f, 0);
            }
        }
        else
        {
            (void)RenderTexture::SetRenderTargetSurfaces(blackCount, colors, depth, textures, 0, -1, 0, 0);
            device.Clear(clearFlags, black, 1.0f, 0);
            // One Clear call has one colour, so the white target needs its own bind. Only its
            // colour is cleared, as the depth and stencil were handled by the call before.
            if (gbuffer.count == 5)
            {
                (void)RenderTexture::SetRenderTargetSurfaces(1, &colors[4], depth, &textures[4], 0, -1, 0, 0);
                device.Clear(1, white, 1.0f, 0);
            }
        }
        (void)RenderTexture::SetRenderTargetSurfaces(gbuffer.count, colors, depth, textures, 0, -1, 0, 0);
    }

    void ScheduleDeferredGBufferJobs(DeferredRenderLoop& loop, JobFence& classification, const DeviceStencilState* stencil, int shadowmaskMode,
                                     bool mainLightBakes, const ShaderPassContext& state)
    {
        GfxDevice& device = GetGfxDevice();
        // Only the size is read, because the sort may still be reordering the contents on another
        // thread. Leftovers are counted too; the jobs skip them, so a range can hold fewer draws
        // than records.
        const int count = int(loop.drawOrder.size());
        int jobCount = std::max(1, device.GetParallelRenderJobCount(count));
        const int batchSize = device.GetParallelRenderJobBatchSize();
        // For 1000 records, 4 jobs and a batch size of 100, a job takes max(100, 251) = 251
        // records. With a batch size of 400 it takes 400, and the next line cuts the jobs to (1000
        // + 399) / 400 = 3. The lower bound of 1 prevents a division by zero when there are no
        // records.
        const int perJob = jobCount == 1 ? std::max(count, 1) : std::max(batchSize, count / jobCount + 1);
        jobCount = std::max(1, std::min(jobCount, (count + perJob - 1) / perJob));
        std::vector<GfxDeviceAsyncCommandArg*> arguments;
        std::vector<DeferredRenderLoopScratch*> scratches;
        for (int j = 0; j < jobCount; ++j)
        {
            DeferredRenderLoopScratch* scratch = new DeferredRenderLoopScratch(loop);
            // Each job gets its own copy of the shader state, because the drawers change keywords
            // and properties while they run side by side.
            scratch->state.CopyFrom(state);
            scratch->stencil = stencil;
            // Both ends are clamped to the record count. In the example of 400 per job, the ranges
            // are 0 to 400, 400 to 800 and 800 to 1000; with no records a single job gets an empty
            // range.
            scratch->first = std::min(j * perJob, count);
            scratch->end = std::min(scratch->first + perJob, count);
            scratch->shadowmaskMode = shadowmaskMode;
            scratch->mainLightBakesLightmapped = mainLightBakes;
            scratches.push_back(scratch);
            arguments.push_back(scratch);
        }
        // The fence makes the jobs wait for the classification, whose flags and layer table they
        // read.
        device.ExecuteAsyncJobs(jobCount, &DeferredGBufferJob, arguments.data(), &loop, classification);
        // The scratches are given up directly after the call, so nothing below may touch them.
        for (DeferredRenderLoopScratch* scratch : scratches)
            device.ReleaseAsyncCommandArg(scratch);
    }

    // Used without HDR only: it draws the separate light buffer into the camera's target with the
    // shading material's second pass. With HDR the lights already went into that target.
    void ShadingLoopFinalPass(Camera& camera, RenderNodeQueue& queue, RenderTexture* cameraTarget, RenderSurfaceBase* depth, RenderTexture* lightBuffer,
                           Material& material, ShaderPassContext& passContext)
    {
        GfxDevice& device = GetGfxDevice();
        ShadingLoopBindTarget(cameraTarget, depth);
        // Wireframe is switched off because the blit has to fill its whole area, and it is
        // restored at the end for whatever is drawn next.
        const bool wireframe = device.GetWireframe();
        device.SetWireframe(false);
        passContext.properties.SetFloat(ShaderPropertyNameToID("_StencilNonBackground"), 0, float(kDeferredStencilDrawn));
        // Colour only: the G-buffer's depth and stencil marks are what the final pass tests and the
        // forward leftovers and transparent objects draw against.
        camera.Clear(true);
        const int32_t lightBufferName = ShaderPropertyNameToID("_LightBuffer");
        // Without a light buffer the pass reads the white texture, so the property never keeps a
        // texture from an earlier camera.
        if (lightBuffer != nullptr)
            DeferredPublishTexture(passContext, "_LightBuffer", lightBuffer);
        else if (const Texture2D* white = GetWhiteTexture())
            passContext.properties.SetTextureById(ShaderTexturePropertyNames(lightBufferName), int32_t(white->GetTextureID().id), 1, 1, 1.0f, 1.0f);
        camera.ExecuteCommandBuffers(kEventBeforeFinalPass, passContext, queue);
        BlitTextureWithMaterial(passContext, nullptr, cameraTarget, 0, material, 1, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
        camera.ExecuteCommandBuffers(kEventAfterFinalPass, passContext, queue);
        device.SetWireframe(wireframe);
    }
}

// Runs the whole deferred path for one camera. Without a shading material it returns early, with
// outputs at their defaults and leftovers untouched, so the opaque records then appear in neither.
// On the full path, leftovers has received the refused records in sorted order by the time the
// function returns.
void DoDeferredRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& leftovers,
                          CullResults& results, DeferredLoopOutputs& outputs)
{
    outputs = DeferredLoopOutputs();
    Material* shading = DeferredShadingLoopMaterial();
    if (shading == nullptr)
        return;

    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = GetRenderLoopPassContext();
    const GraphicsCaps& caps = GetGraphicsCaps();

    // 2 to 7: the argument, the sort and the classification.
    DeferredRenderLoop* loop = new DeferredRenderLoop(context);
    if (const BuildSettings* build = GetBuildSettingsPtr(); build != nullptr && build->EnableDynamicBatching())
        loop->flags |= kDeferredLoopDynamicBatching;
    // The jobs work on a copy, so they do not depend on the caller's array of records. The draw
    // order starts as the identity and is then permuted by the sort.
    loop->records.assign(opaque.begin(), opaque.end());
    loop->drawOrder.resize_uninitialized(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i)
        loop->drawOrder[i] = int32_t(i);
    loop->leftovers = &leftovers;
    loop->coarseDistance = UseCoarseSortDistance(0, false);
    loop->sceneSettings = context.sceneSettings;
    if (const LightmapSettings* lightmaps = GetLightmapSettings())
        loop->lightmapDecode = lightmaps->GetLightmapDecodeValues();
    loop->realtimeLightmapDecode = LightmapSettings::GetDynamicLightmapDecodeValues();
    loop->defaultReflections = ShadingLoopDefaultReflections(results.defaultReflectionBlend);

    // Light culling may still be running in a job. Everything below that reads visibleLights,
    // including the choices made for the classification, depends on this wait.
    SyncFenceNoClear(results.lightCullingFence);
    const ActiveLights& lights = results.visibleLights;
    const int shadowmaskMode = ChooseDeferredShadowmaskMode(lights.culledLights.get(), caps.supportedRenderTargetCount);
    const bool mainLightBakes = DeferredMainLightBakesLightmapped(lights);
    loop->shadowmaskMode = shadowmaskMode;
    loop->mainLightBakesLightmapped = mainLightBakes;
    loop->lightExcludedLayers = GetDeferredLightExcludedLayers(lights);

    Vector4f fadeCenterAndType(0, 0, 0, 0);
    float shadowDistance = 0.0f, fadeRadius = 0.0f;
    GetShadowFadeCenterAndType(results.shadowCullData, fadeCenterAndType, shadowDistance, fadeRadius);
    // The last value the classification needs. All fields that the sort and the classification
    // read have to be set before the jobs are scheduled below.
    loop->shadowDistance = shadowDistance;

    // Both jobs finish before the loop argument goes (the G-buffer jobs wait for them, the main
    // thread syncs on them below).
    JobFence sortFence, classifyFence;
    const bool jobs = IsJobQueueCreated();
    if (jobs)
    {
        ScheduleJob(sortFence, &DeferredSortJob, loop);
        // The classification depends on the sort because it walks the same drawOrder that the sort
        // is rearranging.
        ScheduleJobDepends(classifyFence, &DeferredClassifyJob, loop, sortFence);
    }
    else
    {
        DeferredSortJob(loop);
        DeferredClassifyJob(loop);
    }

    // 8. Shadow fade and ambient for the passes that follow.
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    SetBuiltinVector(builtins, "velto_ShadowFadeCenterAndType", fadeCenterAndType);
    if (const RenderSettings* render = GetRenderSettings())
    {
        ColorRGBAf ambient = render->m_AmbientSkyColor;
        // The ambient colour is converted to linear for a linear project, channel by channel;
        // alpha is passed on unchanged.
        if (GetActiveColorSpace() == kLinearColorSpace)
        {
            ambient = ColorRGBAf(GammaToLinearSpaceValue(ambient.r), GammaToLinearSpaceValue(ambient.g), GammaToLinearSpaceValue(ambient.b), ambient.a);
        }
        SetBuiltinVector(builtins, "velto_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    }

    // 9. The camera's target and the reflections material.
    RenderTexture* cameraTarget = RenderTexture::EnsureCreated(ShadingLoopCameraTarget(camera));
    // This flag may be set while the sort and the classification are running, as neither reads
    // flags. The G-buffer jobs do read it, so it must be in place before they are scheduled.
    if (ShadingLoopReflectionsMaterial() != nullptr)
        loop->flags |= kDeferredLoopReflections;
    const bool hdr = camera.IsHDRActive();
    RenderSurfaceBase* depth = ShadingLoopCameraDepth(camera, cameraTarget);

    // 10. The G-buffer.
    device.SetBackfaceMode(false);
    GfxStencilState stencilDesc;
    stencilDesc.stencilEnable = 1;
    stencilDesc.readMask = 0xFF;
    stencilDesc.writeMask = kDeferredStencilWriteMask;
    stencilDesc.front = GfxStencilFaceState{kDeferredStencilAlways, kDeferredStencilReplace, kDeferredStencilKeep, kDeferredStencilKeep};
    stencilDesc.back = stencilDesc.front;
    const DeviceStencilState* stencil = device.CreateStencilState(stencilDesc);
    ShadingLoopGBuffer gbuffer;
    SetupDeferredGBuffer(gbuffer, camera, cameraTarget, depth, hdr, shadowmaskMode);
    // Kept for the end of the function, so that the caller finds the device's view matrix as it
    // was.
    const Matrix4x4f savedView = device.GetViewMatrix();
    device.SetViewMatrix(context.viewMatrix);
    RenderNodeQueue& queue = *context.queue;
    camera.ExecuteCommandBuffers(kEventBeforeGBuffer, passContext, queue);
    if ((loop->flags & kDeferredLoopReflections) == 0 && context.shared != nullptr)
        SyncFenceNoClear(context.shared->perObjectLists.probeFence);
    ScheduleDeferredGBufferJobs(*loop, jobs ? classifyFence : sortFence, stencil, shadowmaskMode, mainLightBakes, passContext);
    // From here on the main thread may read what the classification wrote: the receiver bounds,
    // the layer table, the leftovers and the flag for receivers among them.
    SyncFence(classifyFence);
    SyncFence(sortFence);
    camera.ExecuteCommandBuffers(kEventAfterGBuffer, passContext, queue);
    // Turns the G-buffer's stencil writing off, so that later draws do not overwrite the marks
    // which the lights and the final pass rely on.
    const DeviceStencilState* noStencil = device.CreateStencilState(GfxStencilState());
    device.SetStencilState(noStencil, 0);

    // 11. The lights and their receivers.
    MinMaxAABB receivers = loop->receiverBounds;
    // Min above max means that no receiver was found, and such a box is passed on unchanged.
    // Testing x is enough, since a point widens all axes together. The padding gives a perfectly
    // flat receiver a thickness of 0.02.
    if (receivers.m_Min.x <= receivers.m_Max.x)
    {
        receivers.m_Min = receivers.m_Min - Vector3f(0.01f, 0.01f, 0.01f);
        receivers.m_Max = receivers.m_Max + Vector3f(0.01f, 0.01f, 0.01f);
    }
    DeferredLightList* lightList = BuildDeferredLightList(lights, results, context.shadowMaps, receivers);

    // 12. Depth.
    const bool depthReadable = caps.hasSampleableDepthTextures;
    const ActiveLightList* culled = lights.culledLights.get();
    const bool mainDirectionalShadows = lights.hasMainLight && culled != nullptr && !culled->lights.empty() && culled->lights.front().type == kLightDirectional &&
                                        culled->lights.front().castsShadowsHere;
    const bool cameraWantsDepth = (camera.GetDepthTextureMode() & kDeferredDepthTextureModeDepth) != 0;
    // Leftovers are missing from the G-buffer's depth, so they are added when something will read
    // that depth: the shadows of the main directional light or the camera's own depth texture. It
    // has to happen before the resolve below, or the resolved copy would lack them.
    if (depthReadable && (mainDirectionalShadows || cameraWantsDepth))
    {
        RenderLeftoverDepth(context, results, cameraTarget, leftovers, gbuffer.targets[0] != nullptr ? gbuffer.targets[0]->GetColorSurface() : nullptr, depth,
                            cameraWantsDepth);
        if (hdr)
            ShadingLoopBindTarget(cameraTarget, depth);
    }
    RenderTexture* resolvedDepth = nullptr;
    TextureID resolvedID;
    bool resolved = false;
    ResolveDeferredDepth(device, depth, cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : 2, resolvedDepth, resolvedID, resolved);
    if (depthReadable)
    {
        const int32_t depthName = ShaderPropertyNameToID("_CameraDepthTexture");
        const int32_t lastDepthName = ShaderPropertyNameToID("_LastCameraDepthTexture");
        if (resolvedDepth != nullptr)
        {
            DeferredPublishTexture(passContext, "_CameraDepthTexture", resolvedDepth);
            DeferredPublishTexture(passContext, "_LastCameraDepthTexture", resolvedDepth);
        }
        else
        {
            // The depth of the camera's explicit depth target, else of its target.
            RenderTexture* owner = RenderTexture::FindRenderTextureBySurface(depth);
            // When the surface belongs to no render texture, both depth properties keep their
            // earlier values.
            if (owner != nullptr)
            {
                // The lower bound of 1 keeps the texel sizes below from dividing by zero.
                const int width = std::max(1, owner->GetWidth()), height = std::max(1, owner->GetHeight());
                // A texture with both a colour surface and a secondary texture carries its depth
                // in the secondary one; otherwise its main texture is taken as the depth.
                const int32_t id = int32_t(owner->GetSecondaryTextureID().id != 0 && owner->GetColorSurface() != nullptr ? owner->GetSecondaryTextureID().id
                                                                                                                     : owner->GetTextureID().id);
                passContext.properties.SetTextureById(ShaderTexturePropertyNames(depthName), id, width, height, 1.0f / float(width), 1.0f / float(height));
                passContext.properties.SetTextureById(ShaderTexturePropertyNames(lastDepthName), id, width, height, 1.0f / float(width),
                                                      1.0f / float(height));
            }
        }
        outputs.depthTextureMade = true;
    }

    // 13. The G-buffer for the passes that follow.
    static const char* const kGBufferNames[kDeferredGBufferCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
                                                                    "_CameraGBufferTexture3", "_CameraGBufferTexture4"};
    for (int i = 0; i < gbuffer.count; ++i)
    {
        RenderTexture* texture = i == kDeferredGBufferLight && hdr ? cameraTarget : gbuffer.targets[i];
        // A target that could not be made is skipped, which leaves the earlier binding of that
        // name in place.
        if (texture != nullptr)
            DeferredPublishTexture(passContext, kGBufferNames[i], texture);
    }
    if (gbuffer.targets[kDeferredGBufferNormals] != nullptr)
    {
        DeferredPublishTexture(passContext, "_CameraNormalsTexture", gbuffer.targets[kDeferredGBufferNormals]);
        DeferredPublishTexture(passContext, "_LastCameraNormalsTexture", gbuffer.targets[kDeferredGBufferNormals]);
    }

    // 14. Reflections.
    RenderTexture* lightBuffer = hdr ? cameraTarget : gbuffer.targets[kDeferredGBufferLight];
    // Runs before the lights, and both add into the same light buffer. The G-buffer jobs bound
    // black reflections on the strength of this same flag, so the flag must not change in between.
    if ((loop->flags & kDeferredLoopReflections) != 0)
    {
        RenderTexture* reflections = nullptr;
        RenderDeferredReflections(context, results, cameraTarget, depth, reflections);
        ComposeDeferredReflections(context, reflections, lightBuffer, depth);
        // A texture that the camera stack holds goes back with the stack; releasing it here as
        // well would return it to the pool while the stack still lists it.
        if (reflections != nullptr && !ShadingLoopHeldByStack(*reflections))
            if (RenderBufferManager* pool = GetRenderBufferManager())
                pool->ReleaseTempBuffer(reflections);
    }

    // 15. Lights, with the shadow fade of the camera's shadow distance.
    Vector4f shadowFade(0, 0, 0, 0);
    ComputeLightShadowFadeVector(camera.GetFar(), shadowFade, 1.0f, shadowDistance, fadeRadius);
    SetBuiltinVector(builtins, "velto_LightmapFade", shadowFade);
    if (lightList != nullptr)
    {
        RenderTexture* targets[kDeferredGBufferCount] = {};
        // Copies all five entries, so the light entry is null with HDR and the fifth is null
        // without a shadowmask target.
        for (int i = 0; i < kDeferredGBufferCount; ++i)
            targets[i] = gbuffer.targets[i];
        RenderDeferredLights(context, results, *lightList, cameraTarget, targets, shadowFade, loop->layers, loop->receiversAmongLeftovers, depth);
    }

    // 16. The final pass.
    if (hdr)
    {
        camera.ExecuteCommandBuffers(kEventBeforeFinalPass, passContext, queue);
        camera.ExecuteCommandBuffers(kEventAfterFinalPass, passContext, queue);
    }
    else
        ShadingLoopFinalPass(camera, queue, cameraTarget, depth, gbuffer.targets[kDeferredGBufferLight], *shading, passContext);

    // 17. Depth-normals.
    if ((camera.GetDepthTextureMode() & kDeferredDepthTextureModeDepthNormals) != 0)
        outputs.depthNormals = CombineDepthNormals(passContext);
    // Null when the target could not be made, so the caller has to check it.
    outputs.gbuffer0 = gbuffer.targets[0];

    // 18. Back to the camera's target and state.
    ShadingLoopBindTarget(cameraTarget, depth);
    device.SetStencilState(noStencil, 0);
    device.SetViewMatrix(savedView);
    device.SetBackfaceMode(false);
    SetNegativeScaleSign(builtins, false);
    // The list was built before the depth step and its last use was the light pass. It can be null
    // here, as the test before that pass shows.
    FreeDeferredLightList(lightList);
    if (camera.GetTargetDepthBuffer() != nullptr)
        ShadingLoopBindTarget(cameraTarget, camera.GetTargetDepthBuffer());
    // The scratches can keep the loop alive after this function returns, while the array belongs
    // to the caller. The pointer is cleared so that a surviving loop does not refer to it.
    loop->leftovers = nullptr;
    device.ReleaseAsyncCommandArg(loop);
}
