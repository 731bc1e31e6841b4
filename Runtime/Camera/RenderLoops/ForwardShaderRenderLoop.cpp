/*
 * Turns a culled object list into a sorted list of shader pass entries and draws it. Preparation
 * copies the objects, picks a sub-shader and lights for each, gathers the bounds that receive
 * shadows per light, and appends one entry for each pass the filter lets through. The shadow
 * records then get a cached map or a caster culling, which is later drawn into a map. The entries
 * sort on a worker while the main thread draws shadow maps and clears, and the render jobs wait
 * for that sort. The reference-counted loop object carries all of this state between the steps and
 * jobs.
 */
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderJobs.h"
#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/ShadowMapJobs.h"
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/GrabPassCache.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
    // Stands in when the context has no culled lights, so the loop's light pointer is not null and
    // later code can index it after a size check alone. The list is allocated once and not
    // destroyed at exit, which keeps references to it valid during shutdown.
    const ActiveLightList& EmptyLightList()
    {
        static const ActiveLightList* empty = new ActiveLightList();
        return *empty;
    }

    // The loop keeps the address of the returned list for its whole life and does not copy it, so
    // the context's light list has to stay in place as long as the loop exists.
    const ActiveLightList& LightsOf(const RenderLoopContext& context)
    {
        if (context.shared != nullptr && context.shared->lights.culledLights != nullptr)
            return *context.shared->lights.culledLights;
        return EmptyLightList();
    }
}

ForwardShaderRenderLoop::ForwardShaderRenderLoop(RenderLoopContext& renderContext) : context(&renderContext), lights(&LightsOf(renderContext))
{
    // Pairs with the Release in the destructor. Jobs can hold the loop after the function that
    // created it has returned, and they reach the queue and matrices through this context.
    renderContext.AddRef();
}

ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    // A run prepared but never drawn (or drawn without its release) still holds its culling.
    ReleaseForwardShadowMaps(*this);
    // AppendPasses creates this cache only when it meets a grab pass, so it is often null. The
    // memory label has to match the one used there.
    if (grabPasses != nullptr)
        VELTO_DELETE(grabPasses, kMemTempJobAlloc);
    context->Release();
}

// ---- Passes ----------------------------------------------------------------------------------------

bool ForwardPassFilter(const Prism::Pass& pass, bool vertexLitRecord, bool lightmapped, bool hasAdditionalPixelLights, bool softVegetation,
                       const SharedMaterialData* material)
{
    // Passes flagged for soft vegetation drop out when the quality level turns it off, whatever
    // their pass type is.
    if ((pass.m_LightingFlags & Prism::kPassLightingSoftVegetation) != 0 && !softVegetation)
        return false;
    const int type = pass.m_PassType;
    // A record that fell back to a vertex-lit sub-shader draws its lightmapped or its plain vertex
    // pass, not both, and none of the forward passes. The other records take the base pass, and
    // the additive pass only when the object has additional pixel lights.
    if (vertexLitRecord)
    {
        if (!(type == kPassAlways || (type == kPassVertex && !lightmapped) || (type == kPassVertexLM && lightmapped)))
            return false;
    }
    else if (!(type == kPassAlways || type == kPassForwardBase || (type == kPassForwardAdd && hasAdditionalPixelLights)))
        return false;
    // The range check protects the tag table, which has one slot per pass type. With no material
    // there is no list of disabled passes, and the pass stays in.
    if (material != nullptr && type >= 0 && type < kShaderPassTypeCount)
    {
        // A tag of 0 does not match, so a 0 in the material's disabled list leaves passes without
        // a tag enabled.
        const int32_t tag = gShaderPassTypeTagIDs[type];
        for (int32_t disabled : material->disabledPasses)
            if (disabled == tag && tag != 0)
                return false;
    }
    return true;
}

// ---- Sort orders -----------------------------------------------------------------------------------

namespace
{
    // Reduces a distance to its sign and the upper seven exponent bits, so one bucket spans a
    // factor of four: 2.0 and 7.9 both give 0x40, while 8.0 gives 0x41. Negative values get bytes
    // from 0x80 up that grow with magnitude: -1.0 gives 0xBF and -8.0 gives 0xC1, so -1.0 sorts
    // first, as it also does in the exact opaque comparison.
    uint32_t TopByte(float value)
    {
        uint32_t bits;
        // Copies the bits instead of casting the pointer, because reading a float through an
        // integer pointer breaks the aliasing rules.
        std::memcpy(&bits, &value, sizeof(bits));
        return bits >> 24;
    }

    // Puts the realtime index above the baked one, so sorting by this word groups by realtime
    // lightmap first. Baked 2 with realtime 1 gives 0x00010002, which sorts after baked 5 with
    // realtime 0, 0x00000005.
    uint32_t LightmapWord(const RenderNode& node) { return uint32_t(node.lightmapIndex) | (uint32_t(node.realtimeLightmapIndex) << 16); }

    // Gives a stable number to order shaders by. Ordering by pointer would change the draw order
    // between runs with the memory layout. A null shader counts as 0.
    int32_t ShaderID(const Shader* shader) { return shader != nullptr ? shader->GetInstanceID() : 0; }

    // The ordering both lists end with: static batches, lightmaps, shader, material, pass; then (opaque
    // only) static-batch key, distance and canvas order; last the record index.
    bool CommonTailLess(const ForwardShaderRenderLoop& loop, const RenderPassEntry& a, const RenderPassEntry& b, bool opaque)
    {
        const RenderObjectData& ra = loop.records[size_t(a.recordIndex)];
        const RenderObjectData& rb = loop.records[size_t(b.recordIndex)];
        const RenderNodeQueue& queue = *loop.context->queue;
        const RenderNode& na = queue.GetNode(int(ra.nodeIndex));
        const RenderNode& nb = queue.GetNode(int(rb.nodeIndex));
        const bool sa = na.staticBatchSubsetCount != 0, sb = nb.staticBatchSubsetCount != 0;
        // Nodes in a static batch go before the others. The two groups then use different keys, so
        // this split has to come before either set of keys is compared.
        if (sa != sb)
            return sa;
        // Material, mesh and first subset bring the pieces of one combined mesh next to each other
        // in subset order, which lets neighbouring entries share state.
        if (sa)
        {
            if (ra.materialKey != rb.materialKey)
                return ra.materialKey < rb.materialKey;
            if (na.meshID != nb.meshID)
                return int32_t(na.meshID) < int32_t(nb.meshID);
            if (na.staticBatchFirstSubset != nb.staticBatchFirstSubset)
                return na.staticBatchFirstSubset < nb.staticBatchFirstSubset;
        }
        else
        {
            // Lightmaps, shader and material are state a job has to apply again when it changes,
            // so equal values are kept adjacent.
            const uint32_t la = LightmapWord(na), lb = LightmapWord(nb);
            if (la != lb)
                return la < lb;
            if (ra.shader != rb.shader)
                return ShaderID(ra.shader) < ShaderID(rb.shader);
            if (ra.materialKey != rb.materialKey)
                return ra.materialKey < rb.materialKey;
            // Two later passes of one record agree on every key above, so the pass index keeps
            // them in the order the shader lists them.
            if (a.GetPassIndex() != b.GetPassIndex())
                return a.GetPassIndex() < b.GetPassIndex();
            // The transparent order has already compared distance and tie break, in the opposite
            // direction, before it reaches this tail. Here the larger value goes first.
            if (opaque)
            {
                if (ra.staticBatchKey != rb.staticBatchKey)
                    return ra.staticBatchKey > rb.staticBatchKey;
                if (ra.sortDistance != rb.sortDistance)
                    return ra.sortDistance > rb.sortDistance;
                if (na.sortingTieBreak != nb.sortingTieBreak)
                    return na.sortingTieBreak > nb.sortingTieBreak;
            }
        }
        return a.recordIndex < b.recordIndex;
    }

    // The ordering both lists start with: sorting key, then render queue. Negative when a goes
    // first, positive when b does, 0 when they are equal on both.
    int CompareKeyAndQueue(const RenderObjectData& ra, const RenderObjectData& rb)
    {
        // The sorting key outranks the render queue: an entry with key 1 and queue 3000 goes
        // before one with key 2 and queue 2000.
        if (ra.sortingKey != rb.sortingKey)
            return ra.sortingKey < rb.sortingKey ? -1 : 1;
        if (ra.renderQueue != rb.renderQueue)
            return ra.renderQueue < rb.renderQueue ? -1 : 1;
        return 0;
    }

    // The steps both lists take before the common tail: first passes first, then (when asked) the
    // coarse distance, the top byte of the sort distance.
    bool FirstPassCoarseDistanceThenTailLess(const ForwardShaderRenderLoop& loop, const RenderPassEntry& a, const RenderPassEntry& b,
                                             bool coarseDistance, bool opaque)
    {
        // Within one sorting key and queue, the first pass of every object goes before any
        // object's later passes, so an object's passes need not be neighbours in the list.
        if (a.IsFirstPass() != b.IsFirstPass())
            return a.IsFirstPass();
        const RenderObjectData& ra = loop.records[size_t(a.recordIndex)];
        const RenderObjectData& rb = loop.records[size_t(b.recordIndex)];
        // This comes before the state keys of the tail, so objects in nearer buckets win over
        // state grouping. Within one bucket the state keys decide, and exact distance counts only
        // near the end.
        if (coarseDistance && TopByte(ra.sortDistance) != TopByte(rb.sortDistance))
            return TopByte(ra.sortDistance) < TopByte(rb.sortDistance);
        return CommonTailLess(loop, a, b, opaque);
    }
}

bool ForwardOpaqueEntryLess(const ForwardShaderRenderLoop& loop, const RenderPassEntry& a, const RenderPassEntry& b, bool coarseDistance)
{
    const RenderObjectData& ra = loop.records[size_t(a.recordIndex)];
    const RenderObjectData& rb = loop.records[size_t(b.recordIndex)];
    if (const int order = CompareKeyAndQueue(ra, rb); order != 0)
        return order < 0;
    return FirstPassCoarseDistanceThenTailLess(loop, a, b, coarseDistance, true);
}

bool ForwardTransparentEntryLess(const ForwardShaderRenderLoop& loop, const RenderPassEntry& a, const RenderPassEntry& b, bool coarseDistance)
{
    const RenderObjectData& ra = loop.records[size_t(a.recordIndex)];
    const RenderObjectData& rb = loop.records[size_t(b.recordIndex)];
    if (const int order = CompareKeyAndQueue(ra, rb); order != 0)
        return order < 0;
    // Blending depends on draw order, so the exact distance is compared ahead of the state keys.
    // The smaller value goes first, the reverse of the opaque tail.
    if (ra.sortDistance != rb.sortDistance)
        return ra.sortDistance < rb.sortDistance;
    // The group decides only when at least one of the two is not above kNoSortingGroup. Two
    // objects that both have a real group fall through to the tie break, even if their groups
    // differ.
    if (ra.sortingGroup != rb.sortingGroup && !(ra.sortingGroup > kNoSortingGroup && rb.sortingGroup > kNoSortingGroup))
        return ra.sortingGroup < rb.sortingGroup;
    const RenderNodeQueue& queue = *loop.context->queue;
    const RenderNode& na = queue.GetNode(int(ra.nodeIndex));
    const RenderNode& nb = queue.GetNode(int(rb.nodeIndex));
    if (na.sortingTieBreak != nb.sortingTieBreak)
        return na.sortingTieBreak < nb.sortingTieBreak;
    // Several materials on one renderer draw in the order of their slots, not of their keys. Equal
    // keys fall through, because then the slot order makes no difference to the state.
    if (ra.nodeIndex == rb.nodeIndex && ra.materialKey != rb.materialKey)
        return ra.materialIndex < rb.materialIndex;
    return FirstPassCoarseDistanceThenTailLess(loop, a, b, coarseDistance, false);
}

void SortForwardDrawList(ForwardShaderRenderLoop& loop, bool opaque, bool coarseDistance)
{
    // Both orders end with the record index, so any comparison sort gives the same list.
    if (opaque)
        std::sort(loop.entries.begin(), loop.entries.end(),
                  [&](const RenderPassEntry& a, const RenderPassEntry& b) { return ForwardOpaqueEntryLess(loop, a, b, coarseDistance); });
    else
        std::sort(loop.entries.begin(), loop.entries.end(),
                  [&](const RenderPassEntry& a, const RenderPassEntry& b) { return ForwardTransparentEntryLess(loop, a, b, coarseDistance); });
}

// Mode 1 turns the coarse distance on, mode 0 leaves it to the hardware, and other values turn it
// off. With (0, false), as the loop below calls it, the answer is true; with (0, true) it is
// false.
bool UseCoarseSortDistance(int opaqueSortMode, bool hiddenSurfaceRemoval) { return opaqueSortMode == 1 || (opaqueSortMode == 0 && !hiddenSurfaceRemoval); }

// ---- Shadow receivers ------------------------------------------------------------------------------

void AddShadowReceiverBounds(ForwardShaderRenderLoop& loop, int32_t lightIndex, const AABB& bounds, float shadowDistance)
{
    // Both corners go into the light's bounds, so these end up as the box around every object that
    // receives its shadows. The caster culling works from that box.
    const Vector3f lo = bounds.m_Center - bounds.m_Extent, hi = bounds.m_Center + bounds.m_Extent;
    // The main shadow light has a record of its own outside the array. The caller has to set
    // mainShadowLight before adding bounds, or the light would land in the array instead.
    if (lightIndex == loop.mainShadowLight)
    {
        loop.mainShadow.lightIndex = lightIndex;
        loop.mainShadow.receiverBounds.Encapsulate(lo);
        loop.mainShadow.receiverBounds.Encapsulate(hi);
        return;
    }
    // There is one record per light, so a light that is already listed just grows its bounds. The
    // distance test below therefore applies only while the light has no record.
    for (ForwardShadowRecord& record : loop.shadowRecords)
    {
        if (record.lightIndex == lightIndex)
        {
            record.receiverBounds.Encapsulate(lo);
            record.receiverBounds.Encapsulate(hi);
            return;
        }
    }
    const CulledLight& light = loop.lights->lights[size_t(lightIndex)];
    if (light.type != kLightDirectional)
    {
        const Matrix4x4f& v = loop.context->viewMatrix;
        const Vector3f& p = light.position;
        // The negated third row of the view matrix gives the distance in front of the camera, as
        // view space looks down negative z. With a shadow distance of 40, a light at depth 60 with
        // range 10 starts at 50 and is skipped, while one with range 25 starts at 35 and gets a
        // record.
        const float depth = -(v.Get(2, 0) * p.x + v.Get(2, 1) * p.y + v.Get(2, 2) * p.z + v.Get(2, 3));
        if (depth - light.range > shadowDistance)
            return;
    }
    ForwardShadowRecord record;
    record.lightIndex = lightIndex;
    record.receiverBounds.Encapsulate(lo);
    record.receiverBounds.Encapsulate(hi);
    loop.shadowRecords.push_back(record);
}

const ForwardShadowRecord* FindForwardShadowRecord(const ForwardShaderRenderLoop& loop, int32_t lightIndex)
{
    // The early exit is needed because mainShadowLight is -1 when no main light casts shadows. An
    // index of -1 would otherwise match it and return the reset main record.
    if (lightIndex < 0)
        return nullptr;
    if (lightIndex == loop.mainShadowLight)
        return &loop.mainShadow;
    // The returned pointer leads into the loop's array. SetupForwardShadowRecords erases from that
    // array, so look records up only after the preparation has finished.
    for (const ForwardShadowRecord& record : loop.shadowRecords)
        if (record.lightIndex == lightIndex)
            return &record;
    return nullptr;
}

namespace
{
    // The map, matrices and cascades of a cached entry.
    void TakeCachedShadowMap(ForwardShadowRecord& record, const ShadowMapCacheEntry& entry)
    {
        // The cache keeps ownership of the entry and its texture. The record only points at them,
        // and temporaryMap stays false so that the release does not hand the texture to the pool.
        record.cached = &entry;
        record.shadowMap = entry.shadowMap;
        record.screenSpace = (entry.flags & kShadowCacheScreenSpaceTexture) != 0;
        record.cascadeCount = entry.cascadeCount;
        for (int i = 0; i < 4; ++i)
        {
            record.worldToShadow[i] = entry.worldToShadow[i];
            record.splitSpheres[i] = entry.splitSpheres[i];
            record.splits[i] = entry.splitDistances[i];
        }
        // The cache keeps four split distances; the fifth continues the last by 1%, as the
        // cascade parameters do for unused cascades.
        record.splits[4] = record.splits[3] * 1.01f;
    }

    // A record keeps its light when the frame's cache has its map or its casters could be culled.
    bool FinishForwardShadowRecord(ForwardShaderRenderLoop& loop, ForwardShadowRecord& record, CullResults* results)
    {
        if (record.lightIndex < 0 || size_t(record.lightIndex) >= loop.lights->lights.size())
            return false;
        const CulledLight& light = loop.lights->lights[size_t(record.lightIndex)];
        // RenderForwardLightShadowMap dereferences the light data without a test, so a record
        // without it has to be dropped here.
        if (light.lightData == nullptr)
            return false;
        // A map already in the cache wins over drawing a new one, and then neither the receiver
        // bounds nor the culling results matter. Entries are keyed by the instance ID of the
        // light's owner.
        if (ShadowMapCache* cache = loop.context->shadowMaps)
            if (const ShadowMapCacheEntry* entry = cache->Find(light.lightData->m_OwnerInstanceID); entry != nullptr && entry->shadowMap != nullptr)
            {
                TakeCachedShadowMap(record, *entry);
                return true;
            }
        // A minimum above the maximum marks bounds that no receiver was added to. Without culling
        // results there is nothing to find casters in, so only a cached map could have kept the
        // record.
        if (results == nullptr || record.receiverBounds.m_Min.x > record.receiverBounds.m_Max.x)
            return false;
        // Gives flat receivers some volume. A ground plane with minimum and maximum y both 0
        // becomes a box from -0.01 to 0.01.
        const Vector3f widen(0.01f, 0.01f, 0.01f);
        record.receiverBounds.m_Min = record.receiverBounds.m_Min - widen;
        record.receiverBounds.m_Max = record.receiverBounds.m_Max + widen;
        // The record owns this culling from here. It is released when the map is prepared, or by
        // ReleaseForwardShadowMaps when no map is drawn.
        record.casterCulling = CullShadowCasters(*results, light, record.receiverBounds);
        return record.casterCulling != nullptr;
    }

    void SetForwardShadowOffsets(BuiltinShaderParamValues& builtins, const RenderTexture& texture)
    {
        // Half a texel in texture coordinates: a map 1024 wide gives 0.5 / 1024, about 0.00049.
        // The lower limit of 1 avoids a division by zero.
        const float x = 0.5f / float(std::max(1, texture.GetWidth())), y = 0.5f / float(std::max(1, texture.GetHeight()));
        SetBuiltinVector(builtins, "_ShadowOffsets0", Vector4f(-x, -y, 0, 0));
        SetBuiltinVector(builtins, "_ShadowOffsets1", Vector4f(x, -y, 0, 0));
        SetBuiltinVector(builtins, "_ShadowOffsets2", Vector4f(-x, y, 0, 0));
        SetBuiltinVector(builtins, "_ShadowOffsets3", Vector4f(x, y, 0, 0));
    }

    bool TierUsesCascadedShadowMaps()
    {
        const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
        // The clamp keeps the active tier inside the three tier settings. Without graphics
        // settings the answer is false, and directional maps are then sampled directly rather than
        // collected into a screen-space texture.
        const int tier = std::clamp(int(GetGraphicsCaps().activeTier), 0, 2);
        return graphics != nullptr && graphics->GetTierSettings(tier).useCascadedShadowMaps;
    }

    void GiveShadowTextureBack(RenderTexture* texture)
    {
        if (texture == nullptr)
            return;
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(texture);
    }

    // One light's map: drawn from its caster culling (or taken from the cache), its receiver values
    // set, and for a directional light with cascaded shadow maps collected into the screen-space
    // texture. No texture leaves the light unshadowed.
    void RenderForwardLightShadowMap(ForwardShaderRenderLoop& loop, ForwardShadowRecord& record, ShaderPassContext& passContext, bool softAllowed)
    {
        const CulledLight& light = loop.lights->lights[size_t(record.lightIndex)];
        SharedLightData& data = *light.lightData;
        const int shadowType = data.m_Shadows.m_Type;
        GfxDevice& device = GetGfxDevice();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        ShadowMapCache* cache = loop.context->shadowMaps;

        RenderTexture* map = record.cached != nullptr ? record.cached->shadowMap : nullptr;
        bool fresh = false;
        if (map == nullptr && record.casterCulling != nullptr && loop.results != nullptr)
        {
            ShadowMapJobHeader* job = PrepareShadowMapJob(*loop.results, light, *record.casterCulling, record.receiverBounds);
            // The culling is no longer needed once the job is prepared. Clearing the pointer keeps
            // ReleaseForwardShadowMaps from releasing it a second time.
            ReleaseShadowCasterCulling(record.casterCulling);
            record.casterCulling = nullptr;
            if (job != nullptr)
            {
                SetupShadowKeywordFlags(passContext, light.type, shadowType, loop.shadowProjection, false, softAllowed);
                map = RenderShadowMap(*job, passContext, 0);
                fresh = map != nullptr;
                // The matrices, spheres and splits belong to the job, so they are copied into the
                // record before the job is released below.
                record.cascadeCount = job->cascadeCount;
                for (int i = 0; i < kMaxShadowCascades; ++i)
                {
                    record.worldToShadow[i] = job->worldToShadow[i];
                    record.splitSpheres[i] = job->splitSpheres[i];
                }
                // There is one more split than there are cascades, because the splits are the
                // borders between them, including both ends.
                for (int i = 0; i <= kMaxShadowCascades; ++i)
                    record.splits[i] = job->splits[i];
                device.ReleaseAsyncCommandArg(job);
            }
        }
        // Cleared first, so that every early return below leaves the record without a texture and
        // the light unshadowed.
        record.shadowMap = nullptr;
        if (map == nullptr)
        {
            ClearShadowKeywordFlags(passContext);
            return;
        }

        // The receiver values of the light, which the collection below reads too.
        Vector4f fade;
        // Uses the far clip, shadow distance and fade radius that RenderForwardShadowMaps stored
        // in the loop, together with this light's own strength.
        ComputeLightShadowFadeVector(loop.shadowFarClip, fade, data.m_Shadows.m_Strength, loop.shadowDistance, loop.shadowFadeRadius);
        SetBuiltinVector(builtins, "_LightShadowData", fade);
        const bool directional = light.type == kLightDirectional;
        if (light.type == kLightSpot || directional)
            builtins.SetMatrix(kShaderMatWorldToShadow, record.worldToShadow[0]);
        if (directional)
            SetShadowCascadeShaderParams(record.worldToShadow, record.cascadeCount, record.splits, record.splitSpheres, passContext);
        // The offsets follow the size of the shadow map itself, not of the screen-space texture,
        // and must be set while the map is still held: the collection gives it away.
        SetForwardShadowOffsets(builtins, *map);

        // A stereo camera would collect a cached map again for each render; no render is stereo here.
        const bool collect = directional && !(record.cached != nullptr && record.screenSpace) && TierUsesCascadedShadowMaps() && fresh;
        if (collect)
        {
            // The collection reads the camera's values (its depth texture's depth parameters and
            // its camera-to-world matrix), which the map's passes replaced, and the light's.
            Camera& camera = *loop.context->camera;
            camera.SetupRenderDefault(passContext, 0);
            SetPassLight(data, builtins, passContext.keywords, &passContext.properties, 1.0f, loop.attenuationTexture, loop.spotCookie);
            // The collection takes the map over and gives it back to the pool.
            RenderTexture* screen = RenderScreenSpaceShadowMap(*loop.context->camera, data, map, shadowType, loop.shadowProjection, passContext, 0);
            // The collection has already taken the map, so there is nothing to give back on
            // failure. The record keeps its null texture and the shadow keywords go off.
            if (screen == nullptr)
            {
                ClearShadowKeywordFlags(passContext);
                return;
            }
            record.shadowMap = screen;
            record.screenSpace = true;
        }
        else
        {
            record.shadowMap = map;
            // A map drawn just now and not collected is not in screen space. For a cached one, the
            // kind recorded in its cache entry holds.
            record.screenSpace = record.cached != nullptr && record.screenSpace;
        }
        // A cached texture already has an owner, so the storing below is for textures drawn in
        // this call.
        if (!fresh)
            return;
        // A texture drawn in this run serves the frame's later runs through the cache, which gives
        // it back when the camera is done; without a cache the run gives it back itself.
        if (cache != nullptr)
        {
            ShadowMapCacheEntry entry;
            entry.shadowMap = record.shadowMap;
            for (int i = 0; i < 4; ++i)
            {
                // The entry has room for four splits. TakeCachedShadowMap works out the fifth when
                // a later run reads the entry.
                entry.worldToShadow[i] = record.worldToShadow[i];
                entry.splitDistances[i] = record.splits[i];
                entry.splitSpheres[i] = record.splitSpheres[i];
            }
            entry.cascadeCount = record.cascadeCount;
            entry.flags = record.screenSpace ? kShadowCacheScreenSpaceTexture : 0;
            // Ownership of the texture passes to the cache here, so temporaryMap must stay false
            // on this path.
            record.cached = &cache->Insert(data.m_OwnerInstanceID, entry);
        }
        else
            record.temporaryMap = true;
    }
}

void SetupForwardShadowRecords(ForwardShaderRenderLoop& loop, CullResults* results)
{
    // A main light that can get no map is reset to -1 together with its record, so that later code
    // sees no main shadow light instead of an empty record.
    if (loop.mainShadowLight >= 0 && !FinishForwardShadowRecord(loop, loop.mainShadow, results))
    {
        loop.mainShadowLight = -1;
        loop.mainShadow = ForwardShadowRecord();
    }
    // The index moves on only when a record stays. Erasing shifts the next record into the same
    // slot, which must be checked too.
    for (size_t i = 0; i < loop.shadowRecords.size();)
    {
        if (FinishForwardShadowRecord(loop, loop.shadowRecords[i], results))
            ++i;
        else
            loop.shadowRecords.erase(loop.shadowRecords.begin() + std::ptrdiff_t(i));
    }
}

void RenderForwardShadowMaps(ForwardShaderRenderLoop& loop, ShaderPassContext& passContext)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool hasLevel = quality != nullptr && quality->GetLevelCount() > 0;
    if (build != nullptr && hasLevel &&
        IsSoftShadowFilterAllowed(build->HasShadows(), build->HasSoftShadows(), quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance))
        loop.flags |= kForwardLoopSoftShadows;
    // Leaves before the target, viewport and matrices are touched, so a run without shadows needs
    // no camera setup afterwards. The soft shadow flag above is set either way.
    if (loop.mainShadowLight < 0 && loop.shadowRecords.empty())
        return;
    loop.flags |= kForwardLoopAnyShadows;

    // The shadow-distance fade of the camera's shadow culling data.
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    Camera& camera = *loop.context->camera;
    loop.shadowFarClip = camera.GetFar();
    if (loop.results != nullptr)
    {
        Vector4f centerAndType;
        GetShadowFadeCenterAndType(loop.results->shadowCullData, centerAndType, loop.shadowDistance, loop.shadowFadeRadius);
        Vector4f fade;
        // This general fade uses a strength of 1. The fade of each light is worked out later from
        // the same distance and radius, so this block has to run before the maps are drawn.
        ComputeLightShadowFadeVector(loop.shadowFarClip, fade, 1.0f, loop.shadowDistance, loop.shadowFadeRadius);
        SetBuiltinVector(builtins, "velto_LightmapFade", fade);
        SetBuiltinVector(builtins, "velto_ShadowFadeCenterAndType", centerAndType);
    }

    const bool softAllowed = (loop.flags & kForwardLoopSoftShadows) != 0;
    if (loop.mainShadowLight >= 0)
        RenderForwardLightShadowMap(loop, loop.mainShadow, passContext, softAllowed);
    for (ForwardShadowRecord& record : loop.shadowRecords)
        RenderForwardLightShadowMap(loop, record, passContext, softAllowed);

    // The maps took over the target, viewport and matrices.
    camera.SetupRenderDefault(passContext, kRenderFlagSetViewport);
    // Clears what the last map left on. Otherwise its shadow keywords would leak into draws whose
    // light has no shadow.
    ClearShadowKeywordFlags(passContext);
}

void ReleaseForwardShadowMaps(ForwardShaderRenderLoop& loop)
{
    // Every field is reset after its release, so a second call finds nothing to do. That matters
    // because the loop's destructor calls this again after a normal run. Only textures marked
    // temporary go back to the pool; the others belong to the cache.
    const auto release = [](ForwardShadowRecord& record) {
        if (record.casterCulling != nullptr)
            ReleaseShadowCasterCulling(record.casterCulling);
        record.casterCulling = nullptr;
        if (record.temporaryMap)
            GiveShadowTextureBack(record.shadowMap);
        record.temporaryMap = false;
        record.shadowMap = nullptr;
        record.cached = nullptr;
    };
    release(loop.mainShadow);
    for (ForwardShadowRecord& record : loop.shadowRecords)
        release(record);
}

// ---- Preparation -----------------------------------------------------------------------------------

namespace
{
    // The defaults hold when there are no quality levels: four pixel lights and no shadows.
    struct RunSettings
    {
        int pixelLightCount = 4;
        int shadowProjection = 1;
        int shadowmaskMode = 0;
        bool softVegetation = false;
        bool shadows = false;
        bool localLightShadows = false;
        float shadowDistance = 0.0f;
    };

    RunSettings ReadRunSettings(bool opaque)
    {
        RunSettings run;
        if (const QualitySettings* quality = GetQualitySettingsPtr(); quality != nullptr && quality->GetLevelCount() > 0)
        {
            const QualitySetting& level = quality->GetCurrent();
            run.pixelLightCount = level.pixelLightCount;
            run.shadowProjection = level.shadowProjection;
            run.shadowmaskMode = level.shadowmaskMode;
            run.softVegetation = level.softVegetation;
            run.shadowDistance = level.shadowDistance;
            const BuildSettings* build = GetBuildSettingsPtr();
            // Transparent runs collect no shadow receivers, since this needs an opaque run as well
            // as a build and a quality level with shadows.
            run.shadows = opaque && build != nullptr && build->HasShadows() && level.shadows != 0 && level.shadowDistance > 0.0f;
            // The build pointer is tested through run.shadows, which is false when the pointer is
            // null, so the call is not reached then.
            run.localLightShadows = run.shadows && build->HasLocalLightShadows();
        }
        return run;
    }

    // Whether the node's bounds centre lies inside the receiver volume (the shadow distance from the
    // camera; the camera's own receiver volume replaces it once shadows exist).
    bool InsideReceiverVolume(const RenderLoopContext& context, const Vector3f& center, float shadowDistance)
    {
        // Compares squares to avoid a square root. Only the centre counts: with a shadow distance
        // of 50, an offset of (30, 40, 0) gives 2500 <= 2500 and is inside, while a large object
        // centred just beyond gets no shadows even if part of it is nearer.
        const Vector3f d = center - context.cameraPosition;
        return d.x * d.x + d.y * d.y + d.z * d.z <= shadowDistance * shadowDistance;
    }

    void AppendPasses(ForwardShaderRenderLoop& loop, int recordIndex, const Prism::SubShader& subShader, const RenderObjectData& record,
                      const SharedMaterialData* material, bool lightmapped, bool hasAdditionalPixelLights, const RunSettings& run)
    {
        // The first walk only has to tell none, one and several passes apart, so it stops at two.
        // The answer is needed before the first entry is written, because that entry already
        // carries the multi-pass flag.
        int drawn[2] = {-1, -1};
        int count = 0;
        for (int p = 0; p < subShader.GetPassCount() && count < 2; ++p)
            if (ForwardPassFilter(*subShader.GetPass(p), record.vertexLit != 0, lightmapped, hasAdditionalPixelLights, run.softVegetation, material))
                drawn[count++] = p;
        if (count == 0)
            return;
        bool first = true;
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            Prism::Pass& pass = *subShader.GetPass(p);
            if (!ForwardPassFilter(pass, record.vertexLit != 0, lightmapped, hasAdditionalPixelLights, run.softVegetation, material))
                continue;
            RenderPassEntry entry;
            entry.pass = &pass;
            entry.recordIndex = recordIndex;
            // The pass index takes the low byte and the pass type a byte at kPassEntryTypeShift.
            // Sorting reads the index back from here, so it has to fit in 0 to 255.
            entry.flags = uint32_t(p & 0xFF) | (uint32_t(pass.m_PassType & 0xFF) << kPassEntryTypeShift);
            if (first)
                entry.flags |= kPassEntryFirstPass;
            if (count >= 2)
                entry.flags |= kPassEntryMultiPass;
            // If there is no current grab target or it cannot be prepared, the entry is still
            // added, but without the grab flag.
            if (pass.m_Kind == Prism::kPassKindGrab)
            {
                const ShaderAssetServices& services = GetShaderAssetServices();
                GrabTargetDescription target;
                if (loop.grabPasses == nullptr)
                    loop.grabPasses = VELTO_NEW(GrabPassCache, kMemTempJobAlloc, kMemTempJobAlloc);
                if (services.getCurrentGrabTarget != nullptr && services.getCurrentGrabTarget(target) && loop.grabPasses->Prepare(pass, target))
                {
                    entry.flags |= kPassEntryGrabPass;
                    loop.flags |= kForwardLoopHasGrabPass;
                }
            }
            loop.entries.push_back(entry);
            first = false;
        }
    }
}

ForwardShaderRenderLoop* PrepareForwardShaderRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& list, int renderingPath,
                                                        bool opaque, CullResults* results)
{
    RunSettings run = ReadRunSettings(opaque);
    const bool vertexLitRun = renderingPath == kRenderingPathVertexLit;
    // The vertex-lit path has no per-pixel lights and no shadow receivers, so both are switched
    // off before any object is looked at.
    if (vertexLitRun)
    {
        run.pixelLightCount = 0;
        run.shadows = false;
    }

    // Released through its reference count (the device argument deletes itself).
    ForwardShaderRenderLoop* loop = new ForwardShaderRenderLoop(context);
    loop->opaque = opaque;
    // Copied because the preparation writes the chosen sub-shader and the vertex-lit mark into the
    // records, and the caller's list is const. The entries refer to records by index into this
    // copy.
    loop->records.assign(list.begin(), list.end());
    loop->lightBlockOffsets.reserve(list.size());
    loop->lightBlocks.reserve(list.size());
    loop->shadowProjection = run.shadowProjection;
    loop->sceneSettings = context.sceneSettings;
    if (const Texture2D* attenuation = GetAttenuationTexture())
        loop->attenuationTexture = int32_t(attenuation->GetTextureID().id);
    if (const RenderSettings* render = GetRenderSettings(); render != nullptr && render->GetSpotCookieFallback() != 0)
        if (const Texture* cookie = dynamic_cast<const Texture*>(FindRegisteredObject(render->GetSpotCookieFallback())))
            loop->spotCookie = int32_t(cookie->GetTextureID().id);

    if (context.shared != nullptr)
    {
        // The light offsets and the probe samples are read below, so the jobs behind these fences
        // must have finished first.
        SyncFenceNoClear(context.shared->perObjectLists.lightFence);
        SyncFenceNoClear(context.shared->perObjectLists.probeFence);
    }
    const ActiveLightList& lights = *loop->lights;
    const PerObjectLightingLists* perObject = context.shared != nullptr ? &context.shared->perObjectLists : nullptr;
    SphericalHarmonicsL2 ambient;
    std::copy(context.sceneSettings.ambientProbe, context.sceneSettings.ambientProbe + SphericalHarmonicsL2::kFloatCount, ambient.sh);
    std::vector<LightCandidate> candidates;
    // The scene's light probes: objects whose lighting class blends them take their probe cell's
    // lighting into their harmonics.
    const ProbeContext& probes = context.probes;
    const uint8_t probeSceneFlags = GetProbeContextSceneFlags(probes);

    for (size_t i = 0; i < loop->records.size(); ++i)
    {
        RenderObjectData& record = loop->records[i];
        const RenderNode& node = context.queue->GetNode(int(record.nodeIndex));
        // Indices from kLightmapIndexNotBaked upwards mean that the node has no lightmap.
        const bool lightmapped = node.lightmapIndex < kLightmapIndexNotBaked;
        const bool realtimeLightmapped = node.realtimeLightmapIndex < kLightmapIndexNotBaked;
        const int lightingClass = GetRendererLightingMode(probeSceneFlags, node.rendererFlags, lightmapped, realtimeLightmapped, 0, false);

        const Prism::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
        // An index of -1 means that no sub-shader was chosen yet; any other value from the caller
        // is kept. Without a forward sub-shader, or on the vertex-lit path, the record falls back
        // to a vertex sub-shader and is marked vertexLit, which steers both the light selection
        // and the pass filter.
        if (record.subShaderIndex == -1 && runtime != nullptr)
        {
            const int forward = runtime->m_BestSubShaderForPath[kSubShaderPathForward];
            if (!vertexLitRun && forward >= 0)
                record.subShaderIndex = int16_t(forward);
            else
            {
                record.subShaderIndex = int16_t(runtime->m_BestSubShaderForPath[lightmapped ? kSubShaderPathVertexLightmapped : kSubShaderPathVertex]);
                record.vertexLit = 1;
            }
        }
        // The fallback above can still give a negative index when the shader has no sub-shader for
        // that path, so the range is checked once more.
        const Prism::SubShader* subShader = runtime != nullptr && record.subShaderIndex >= 0 && record.subShaderIndex < runtime->GetSubShaderCount()
                                                ? &runtime->GetSubShader(record.subShaderIndex)
                                                : nullptr;

        // The object's lights.
        loop->lightBlockOffsets.push_back(int32_t(loop->lightBlocks.size()));
        // One block is added for every record, before any skip, so block offsets can be looked up
        // by record index.
        ForwardLightBlock& block = loop->lightBlocks.emplace_back();
        block.lightingClass = lightingClass;
        candidates.clear();
        // A node's lights run from its own offset to the next node's, so entry nodeIndex + 1 must
        // exist. Offsets 4 and 7 mean entries 4, 5 and 6; equal offsets mean no lights.
        if (perObject != nullptr && record.nodeIndex + 1 < perObject->lightOffsets.size())
        {
            // One bit of the offset is a flag and is masked off before the value serves as an
            // index.
            const uint32_t begin = perObject->lightOffsets[record.nodeIndex] & ~kLightOffsetLateRunBit;
            const uint32_t end = perObject->lightOffsets[record.nodeIndex + 1] & ~kLightOffsetLateRunBit;
            for (uint32_t e = begin; e < end && e < perObject->lightEntries.size(); ++e)
                if (size_t(perObject->lightEntries[e].lightIndex) < lights.lights.size())
                    candidates.push_back(LightCandidate{perObject->lightEntries[e].lightIndex, perObject->lightEntries[e].importance});
        }
        uint32_t lightFlags = uint32_t(lightingClass) << kLightFlagLightingModeShift;
        if (record.vertexLit != 0)
            lightFlags |= kLightFlagVertexLitOnly;
        else if (subShader != nullptr && !subShader->m_HasForwardAddPass)
            lightFlags |= kLightFlagNoPixelLights;
        ObjectLightingInputs inputs;
        inputs.rendererHarmonics = &ambient;
        // The inputs hold pointers to this local and to the ambient harmonics, so both have to
        // outlive the SelectLightsForObject call below.
        SphericalHarmonicsL2 probeLighting;
        if (lightingClass >= kLightingClassBakedProbes && lightingClass <= kLightingClassAllProbes)
        {
            InterpolateProbeSH(probes, node.lightProbeSample, lightingClass, probeLighting.sh);
            inputs.probeHarmonics = &probeLighting;
        }
        SelectLightsForObject(block.lights, candidates.data(), int(candidates.size()), lights, uint32_t(node.layer), node.worldBounds.m_Center,
                              node.worldBounds.m_Extent, false, lightFlags, run.pixelLightCount, &inputs);
        // An object without a usable sub-shader keeps its light block, so the offsets stay in step
        // with the records, but it adds no shadow receiver and no entries.
        if (subShader == nullptr)
            continue;

        // Shadow receivers: the lights that will cast shadows on this object.
        if (run.shadows && (node.rendererFlags & kRendererReceiveShadowsBit) != 0 &&
            InsideReceiverVolume(context, node.worldBounds.m_Center, run.shadowDistance))
        {
            const int main = block.lights.mainLight;
            if (main >= 0 && lights.lights[size_t(main)].castsShadowsHere)
            {
                // The first object whose main light casts shadows decides the loop's main shadow
                // light. Objects with another main light put theirs into the record array.
                if (loop->mainShadowLight < 0)
                    loop->mainShadowLight = main;
                AddShadowReceiverBounds(*loop, main, node.worldBounds, run.shadowDistance);
            }
            // Additional lights are drawn by the additive pass, so their maps would be wasted on a
            // sub-shader whose additive pass takes no shadows.
            if (run.localLightShadows && subShader->m_ForwardAddSupportsShadows)
            {
                for (int p = 0; p < block.lights.pixelLightCount; ++p)
                {
                    const int32_t index = block.lights.lights[size_t(p)];
                    if (index != loop->mainShadowLight && lights.lights[size_t(index)].castsShadowsHere)
                        AddShadowReceiverBounds(*loop, index, node.worldBounds, run.shadowDistance);
                }
            }
        }

        // A material index beyond the node's materials gives null, and the pass filter then skips
        // the disabled-pass check.
        const SharedMaterialData* material = node.materials != nullptr && record.materialIndex < node.materialCount ? node.materials[record.materialIndex].sharedData
                                                                                                                    : nullptr;
        AppendPasses(*loop, int(i), *subShader, record, material, lightmapped, block.lights.pixelLightCount > 0, run);
    }

    // Kept because the shadow maps are drawn from these results later, so the caller has to keep
    // them alive until then.
    loop->results = results;
    // Runs after the object loop because a light's receiver bounds are complete only once all
    // objects have been added.
    SetupForwardShadowRecords(*loop, results);
    return loop;
}

namespace
{
    struct ForwardSortJobData
    {
        ForwardShaderRenderLoop* loop;
        bool opaque;
        bool coarseDistance;
    };

    void ForwardSortJob(void* userData)
    {
        ForwardSortJobData* data = static_cast<ForwardSortJobData*>(userData);
        SortForwardDrawList(*data->loop, data->opaque, data->coarseDistance);
        // Gives back the reference that was taken before scheduling, so the loop cannot go away
        // while the sort is still working on it. The loop must not be touched after this.
        data->loop->Release();
        VELTO_DELETE(data, kMemTempJobAlloc);
    }
}

void DoForwardShaderRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& list, CullResults& results, int renderingPath,
                               bool opaque, bool deferredLeftovers, bool clearFirst, int stencilFlags)
{
    (void)stencilFlags;
    ForwardShaderRenderLoop* loop = PrepareForwardShaderRenderLoop(context, list, renderingPath, opaque, &results);
    // The draw list sorts on a worker while the main thread clears and runs the first events; the
    // render jobs wait for it.
    JobFence sortFence;
    // The extra reference taken below belongs to the sort job, which releases it whether it runs
    // on a worker or inline.
    ForwardSortJobData* sort = VELTO_NEW(ForwardSortJobData, kMemTempJobAlloc, ForwardSortJobData{loop, opaque, UseCoarseSortDistance(0, false)});
    loop->AddRef();
    // From here until the fence completes, the worker reorders the entries and reads the records,
    // so the main thread must leave both alone. The shadow map drawing below works on the shadow
    // records and flags instead.
    if (IsJobQueueCreated())
        ScheduleJob(sortFence, &ForwardSortJob, sort);
    else
        ForwardSortJob(sort);
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = GetRenderLoopPassContext();
    Camera& camera = *context.camera;

    // The shadow maps draw before the camera's target is cleared: they take over the device's
    // target and matrices and set the camera's up again.
    RenderForwardShadowMaps(*loop, passContext);
    // The baked and realtime lightmaps' decode values for this run's draws.
    const TextureDecodeValues plain = GetTextureDecodeValues(0, false);
    const LightmapSettings* lightmaps = GetLightmapSettings();
    // Without lightmap settings the plain decode values are used. They go into the shared pass
    // properties, so they have to be set before the jobs are scheduled with this state.
    SetLightmapDecodeValues(lightmaps != nullptr ? lightmaps->GetLightmapDecodeValues() : Vector4f(plain.x, plain.y, plain.z, plain.w),
                            LightmapSettings::GetDynamicLightmapDecodeValues(), passContext.properties);

    // Saved here and put back after the draws, so the caller's view matrix survives this run.
    const Matrix4x4f savedView = device.GetViewMatrix();
    device.SetViewMatrix(context.viewMatrix);
    if (clearFirst)
        camera.Clear(false);
    else
        device.ResetSurfaceWriteFlags();
    if (const RenderSettings* render = GetRenderSettings())
    {
        render->SetupFogParameters(device.GetBuiltinParamValues(), passContext.keywords);
        render->ApplyAmbientToDevice(device.GetBuiltinParamValues());
    }

    RenderNodeQueue& queue = *context.queue;
    // Runs the camera's command buffers for the event ahead of this run's draws; the call near the
    // end runs those for the event behind them. Opaque and transparent runs use different events.
    camera.ExecuteCommandBuffers(opaque ? 10 : 16, passContext, queue);

    const BuildSettings* build = GetBuildSettingsPtr();
    // The flags belong to the loop the render jobs share, so they are settled before the jobs are
    // scheduled. Objects left over from deferred rendering do not use dynamic batching.
    if (build != nullptr && build->EnableDynamicBatching() && !deferredLeftovers)
        loop->flags |= kForwardLoopDynamicBatching;
    if (context.cameraKind != 4)
        loop->flags |= kForwardLoopInstancing;

    // Read again only for the shadowmask mode; the vertex-lit changes made during preparation do
    // not matter here.
    const RunSettings run = ReadRunSettings(opaque);
    ScheduleForwardRenderJobs(*loop, sortFence, opaque, run.shadowmaskMode == 0, passContext);
    SyncFence(sortFence);

    device.SetViewMatrix(savedView);
    camera.ExecuteCommandBuffers(opaque ? 11 : 17, passContext, queue);
    // Comes after the draws and the command buffers that follow them, since both may still use the
    // shadow textures.
    ReleaseForwardShadowMaps(*loop);
    // Drops this function's reference. Render jobs hold references of their own, so the loop is
    // destroyed when the last of them lets go.
    device.ReleaseAsyncCommandArg(loop);
}
