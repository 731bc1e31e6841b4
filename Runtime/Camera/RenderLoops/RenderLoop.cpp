/*
 * Draws one camera's culled scene. DoRenderLoop takes or makes a context, copies the camera's
 * state into it, turns the visible nodes into opaque and transparent records, and hands these to
 * the deferred or forward loop, with skybox, motion vectors, halos and opaque image filters in
 * between. The context holds a reference on the shared culling output because its node queue lives
 * there. Camera state must be captured before the lists are built, since sort distances are
 * computed from it. Final image filters are not run by the driver; they go through a separate call
 * to RenderCameraImageFilters.
 */
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/GrabPassCache.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(RenderLoopServices)

// ---- Loops and contexts ----------------------------------------------------------------------------

RenderLoopContext::RenderLoopContext(Camera& renderCamera) : camera(&renderCamera), opaque(kMemTempJobAlloc), transparent(kMemTempJobAlloc)
{
    // Gives the matrix a defined value until PrepareRenderLoopCamera copies the camera's.
    viewMatrix.SetIdentity();
}

RenderLoopContext::~RenderLoopContext()
{
    // Returns the reference taken in CreateRenderLoopContext. The queue pointer points into this
    // data, so it must not be used afterwards.
    if (shared != nullptr)
        shared->Release();
}

void RenderLoopContext::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes by other holders visible before the delete, and the
    // label has to match the one used for the allocation.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELTO_DELETE(this, kMemTempJobAlloc);
}

RenderLoop* CreateRenderLoop(Camera& camera) { return VELTO_NEW(RenderLoop, kMemCamera, camera); }

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop == nullptr)
        return;
    // Only the loop's own reference is dropped; a context that others still hold outlives the
    // loop.
    if (loop->context != nullptr)
        ReleaseRenderLoopContext(*loop);
    VELTO_DELETE(loop, kMemCamera);
}

ImageFilters& GetRenderLoopImageFilters(RenderLoop& loop) { return loop.filters; }

// The new context starts with one reference, which belongs to the slot. The slot must be empty on
// entry, because a context already there would be overwritten without being released.
RenderLoopContext* CreateRenderLoopContext(Camera& camera, SharedSceneRenderData* shared, RenderLoop& slot)
{
    RenderLoopContext* context = VELTO_NEW(RenderLoopContext, kMemTempJobAlloc, camera);
    // Without shared data the queue stays null, and BuildRenderObjectLists then leaves both lists
    // empty.
    if (shared != nullptr)
    {
        // Keeps the queue inside the shared data alive for as long as the context.
        shared->AddRef();
        context->shared = shared;
        context->queue = &shared->queue;
        if (shared->sceneSettings != nullptr)
            context->sceneSettings = *shared->sceneSettings;
    }
    // Runs after the settings copy so it picks up the scene's ambient values; with no scene
    // settings it copies the defaults.
    for (int i = 0; i < kSphericalHarmonicsShaderVectorCount; ++i)
        context->probes.ambientSH.vectors[i] = context->sceneSettings.ambientShaderConstants[i];
    CaptureSceneLightProbes(context->probes);
    context->slot = &slot;
    // Outside a camera stack the target type keeps its initial value of 2.
    if (RenderManager* manager = GetRenderManager())
        if (const CameraStackRenderingState* stack = manager->GetCurrentStackState())
            context->stackTargetType = stack->targetType;
    slot.context = context;
    return context;
}

void ReleaseRenderLoopContext(RenderLoop& loop)
{
    ReleaseGrabTextures();
    RenderLoopContext* context = loop.context;
    // The slot is emptied before the release, so the loop never points at a context that may just
    // have been freed.
    loop.context = nullptr;
    if (context != nullptr)
        context->Release();
}

void CreateRenderLoopContextForCull(RenderLoop& loop, Camera& camera, CullResults& results)
{
    // Makes room in the slot, as CreateRenderLoopContext does not release what it replaces.
    if (loop.context != nullptr)
        ReleaseRenderLoopContext(loop);
    CreateRenderLoopContext(camera, CullResults::GetOrCreateSharedSceneRenderData(results), loop);
}

bool RenderLoopHasImageFilters(const RenderLoop& loop)
{
    // Idle filters do not count, so a loop whose lists hold only idle entries reports false.
    for (const std::vector<ImageFilter>* list : {&loop.filters.opaque, &loop.filters.final})
        for (const ImageFilter& filter : *list)
            if (!filter.IsIdle())
                return true;
    return false;
}

// ---- The camera block and sort distances -------------------------------------------------------------

void PrepareRenderLoopCamera(RenderLoopContext& context, bool callbacksDisabled, bool replacementShaderInUse)
{
    Camera& camera = *context.camera;
    context.viewMatrix = camera.GetWorldToCameraMatrix();
    context.cameraPosition = camera.GetPosition();
    context.viewport = camera.GetViewportForTarget();
    context.cameraKind = camera.GetCameraKind();
    int mode = camera.GetTransparencySortMode();
    context.sortAxis = camera.GetTransparencySortAxis();
    // The default is resolved here, so the context's sort mode is never kTransparencySortDefault
    // and the distance code needs no case for it.
    if (mode == kTransparencySortDefault)
        mode = camera.GetOrthographic() ? kTransparencySortOrthographic : kTransparencySortPerspective;
    context.sortMode = mode;
    context.callbacksDisabled = callbacksDisabled ? 1 : 0;
    context.replacementShaderInUse = replacementShaderInUse ? 1 : 0;
}

// In each mode a larger sortDistance means nearer, and a positive bias pushes the object farther
// away. The viewDepth output is the raw view-space z and ignores both mode and bias.
void CalculateRenderObjectSortDistance(const RenderLoopContext& context, const Vector3f& p, float& sortDistance, float& viewDepth, float sortBias)
{
    const Matrix4x4f& v = context.viewMatrix;
    // Only the third row of the view matrix is needed for z. It grows towards the camera: a point
    // 10 units ahead gives -10, one 5 units ahead gives -5.
    const float d = v.Get(2, 0) * p.x + v.Get(2, 1) * p.y + v.Get(2, 2) * p.z + v.Get(2, 3);
    viewDepth = d;
    switch (context.sortMode)
    {
        case kTransparencySortOrthographic:
            sortDistance = d - sortBias;
            break;
        case kTransparencySortCustomAxis:
        {
            const Vector3f& a = context.sortAxis;
            // Position along the axis, negated: with axis (0, 0, 1) and no bias, z = 5 gives -5
            // and z = 2 gives -2, so the second counts as nearer.
            sortDistance = -(p.x * a.x + p.y * a.y + p.z * a.z + sortBias);
            break;
        }
        default:
        {
            const Vector3f& c = context.cameraPosition;
            const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
            const float s = dx * dx + dy * dy + dz * dz;
            // Squared distance orders the same way as distance, so the square root is skipped when
            // there is no bias to add.
            if (sortBias == 0.0f)
                sortDistance = -s;
            else
            {
                // The bias is in units of distance, so it is added before squaring. At distance 3,
                // a bias of 2 gives h = 5 and a result of -25.
                const float h = std::sqrt(s) + sortBias;
                // Keeps the sign that squaring would lose. At distance 3 with bias -5, h is -2 and
                // the result is +4, nearer than an unbiased object at the camera itself (0); a
                // plain square would give -4 and place it behind.
                const float signedSquare = h < 0.0f ? -(h * h) : h * h;
                sortDistance = -signedSquare;
            }
            break;
        }
    }
}

// ---- The object lists ------------------------------------------------------------------------------

namespace
{
    enum { kCastShadowsShadowsOnly = 3 };
    enum { kSharedMaterialStaticBatchAware = 2 };

    // The low 20 bits of the full hash of the slot's property sheet (0 without one).
    uint32_t CustomPropertyHash(const RenderNode& node, int slot)
    {
        // A per-slot array takes precedence over the single sheet. The shift drops the lowest flag
        // bit, and the result is not masked here: the caller keeps the low 20 bits.
        if (const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray())
            return entries[slot].sheet != nullptr ? (entries[slot].flags >> 1) : 0;
        return node.GetSingleCustomProperties() != nullptr ? (node.customPropertiesFlags >> 1) : 0;
    }

    int ShaderQueue(const Shader* shader, int subShader)
    {
        const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            return 2000;
        // A negative index means no subshader has been chosen yet, so the shader's overall queue
        // is used.
        return subShader >= 0 ? runtime->GetQueue(subShader) : runtime->m_Queue;
    }

    // Adds up to one record for each material slot of a node. Slots without a usable shader, or
    // without a matching replacement subshader, are skipped, so a node may add nothing.
    void AppendRecords(RenderLoopContext& context, const RenderNode& node, int nodeIndex, const Vector3f& center, uint32_t sortingKey, Shader* replacement,
                       int32_t replacementTag)
    {
        float sortDistance = 0.0f, viewDepth = 0.0f;
        // Computed once from the given centre, so all materials of the node share the same
        // distance.
        CalculateRenderObjectSortDistance(context, center, sortDistance, viewDepth, 0.0f);
        for (int j = 0; j < node.materialCount; ++j)
        {
            const RenderNodeMaterial& slot = node.materials[j];
            const SharedMaterialData* material = slot.sharedData;
            Shader* shader = material != nullptr ? material->shader : nullptr;
            int subShader = -1;
            if (replacement != nullptr)
            {
                // The material's own tag overrides take part in the match, so two materials with
                // the same shader can end up with different replacement subshaders.
                std::vector<ShaderTagPair> tags;
                if (material != nullptr)
                    for (const SharedMaterialData::TagOverride& entry : material->tagOverrides)
                        tags.push_back(ShaderTagPair{entry.first, entry.second});
                subShader = GetReplacementSubShaderIndex(shader, replacement, replacementTag, tags.data(), int(tags.size()));
                // No match means the object is not drawn at all under replacement; it does not
                // fall back to its own shader.
                if (subShader < 0)
                    continue;
                shader = replacement;
            }
            if (shader == nullptr)
                continue;
            // A queue set on the slot wins; a negative value defers to the shader. The result also
            // picks the list: 2500 still goes to opaque, 2501 to transparent.
            int queue = slot.customRenderQueue;
            if (queue < 0)
                queue = ShaderQueue(shader, subShader);
            RenderObjectData record;
            record.shader = shader;
            const bool staticBatchAware = material != nullptr && (material->flags & kSharedMaterialStaticBatchAware) != 0;
            // Only 12 bits of the id fit above the property hash. Id 0x1234 with hash 0xABCDE
            // gives 0x234ABCDE, and since 0x2234 would give the same key, equal keys do not prove
            // equal materials.
            const uint32_t key = material != nullptr ? uint32_t(material->ownerMaterial) & 0xFFFu : 0u;
            record.materialKey = key << 20;
            // For static-batch-aware materials the low 20 bits stay zero, so differing property
            // sheets do not give their records different keys.
            if (!staticBatchAware)
                record.materialKey |= CustomPropertyHash(node, j) & 0xFFFFFu;
            record.nodeIndex = uint32_t(nodeIndex);
            record.renderQueue = int16_t(queue);
            const int count = node.staticBatchSubsetCount;
            // Slots past the last subset reuse it. With first subset 5, a count of 2 and four
            // materials, the sub-meshes are 5, 6, 6, 6; with a count of 0 they are simply 5, 6, 7,
            // 8.
            const int offset = count != 0 ? std::min(j, count - 1) : j;
            record.subMeshIndex = uint16_t(node.staticBatchFirstSubset + offset);
            record.subShaderIndex = int16_t(subShader);
            record.materialIndex = uint16_t(j);
            record.sortDistance = sortDistance;
            // The sign is flipped so that depth is positive in front of the camera.
            record.viewDepth = -viewDepth;
            // Mesh 3 with sub-mesh 5 gives 0x00030005. Zero is used for records whose material is
            // not static-batch aware.
            record.staticBatchKey = staticBatchAware ? ((node.meshID << 16) | record.subMeshIndex) : 0;
            record.sortingKey = sortingKey;
            record.sortingGroup = node.rendererWord;
            (queue <= kOpaqueRenderQueueLast ? context.opaque : context.transparent).push_back(record);
        }
    }
}

void BuildRenderObjectLists(RenderLoopContext& context, const CullResults& results)
{
    // Cleared before the early return, so a context without a queue does not keep records from an
    // earlier build.
    context.opaque.clear();
    context.transparent.clear();
    if (context.queue == nullptr)
        return;
    Shader* replacement = nullptr;
    // An id that resolves to no object, or to one that is not a Shader, leaves this null, and the
    // objects are then listed with their own shaders.
    if (results.replacementShader != 0)
        replacement = dynamic_cast<Shader*>(FindRegisteredObject(results.replacementShader));
    const RenderNodeQueue& queue = *context.queue;
    for (int i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        if (node.typeValue == kRenderNodeKindCallback)
            continue;
        // Objects that only cast shadows are not drawn in the camera's view, so they get no
        // records.
        if (((node.rendererFlags >> kRendererCastShadowsShift) & 3u) == kCastShadowsShadowsOnly)
            continue;
        Vector3f center = node.worldBounds.m_Center;
        uint32_t sortingKey = node.sortingKey;
        // The group index is the upper 20 bits of the word: 0x00003007 is group 3. All ones means
        // no group, and an index beyond the table is treated the same way.
        const uint32_t group = node.rendererWord >> 12;
        if (group != 0xFFFFFu && context.shared != nullptr && group < context.shared->sortingGroups.size())
        {
            const SharedSceneRenderData::SortingGroupRecord& entry = context.shared->sortingGroups[group];
            // Members of a group take its centre and key in place of their own, so they share one
            // sort distance and are ordered against other objects as a unit.
            center = entry.bounds.m_Center;
            sortingKey = entry.sortingKey;
        }
        AppendRecords(context, node, i, center, sortingKey, replacement, results.replacementTag);
    }
}

// ---- The driver ------------------------------------------------------------------------------------

ShaderPassContext& GetRenderLoopPassContext()
{
    if (ShaderPassContext* global = GetGlobalPassContext())
        return *global;
    // Without graphics (tools, tests) the loops run in a context of their own.
    static ShaderPassContext* fallback = new ShaderPassContext();
    // Made on first use and never deleted, so the returned reference stays valid until the process
    // ends.
    return *fallback;
}

namespace
{
    // Puts the device's wireframe flag back however the render ends.
    class WireframeScope
    {
    public:
        WireframeScope() : m_Device(GetGfxDevice()), m_Wireframe(m_Device.GetWireframe()) {}
        ~WireframeScope()
        {
            // The device is touched only if the flag really changed during the render.
            if (m_Device.GetWireframe() != m_Wireframe)
                m_Device.SetWireframe(m_Wireframe);
        }
        WireframeScope(const WireframeScope&) = delete;
        WireframeScope& operator=(const WireframeScope&) = delete;

    private:
        // Must stay declared before m_Wireframe: members are initialized in declaration order, and
        // the flag is read through this reference.
        GfxDevice& m_Device;
        bool m_Wireframe;
    };
}

void RenderDeferredLeftovers(int renderingPath, RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& leftovers)
{
    if (leftovers.empty())
        return;
    // Deferred shading fogs its objects in the final pass: the leftovers draw without fog.
    RenderSettings* render = renderingPath == kRenderingPathDeferred ? GetRenderSettings() : nullptr;
    // Remembers whether fog was on, so a scene without fog does not have it switched on at the
    // end. On other rendering paths the settings pointer is null and fog is left as it is.
    const bool fog = render != nullptr && render->m_Fog;
    if (fog)
        render->SetFogEnabled(false);
    // The forward path is passed regardless of the camera's own path, with the stencil mode
    // reserved for deferred leftovers.
    DoForwardShaderRenderLoop(context, leftovers, results, kRenderingPathForward, true, true, false, kForwardStencilDeferredLeftovers);
    if (fog)
        render->SetFogEnabled(true);
}

void SetupCameraViewProjection(Camera& camera, bool jittered)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(jittered ? camera.GetProjectionMatrix() : camera.GetNonJitteredProjectionMatrix());
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
}

void RenderCameraImageFilters(RenderLoop& loop, bool opaque)
{
    Camera& camera = *loop.camera;
    ShaderPassContext& passContext = GetRenderLoopPassContext();
    enum { kStereoCubemapKeyword = 32 };
    // The keyword is off for the filters and for the command buffers on both sides of them, and
    // comes back at the end only if it was on before.
    const bool stereoCubemap = passContext.keywords.IsEnabled(kStereoCubemapKeyword);
    passContext.keywords.Disable(kStereoCubemapKeyword);
    RenderNodeQueue temporary(kMemTempAlloc);
    // Events 12 and 13 bracket the opaque filters, 18 and 19 the final ones. They run even when
    // there is no active filter.
    camera.ExecuteCommandBuffers(opaque ? 12 : 18, passContext, temporary);
    const std::vector<ImageFilter>& list = opaque ? loop.filters.opaque : loop.filters.final;
    // An empty final list still copies a stack's intermediate target into its final one.
    const bool anyActive = std::any_of(list.begin(), list.end(), [](const ImageFilter& filter) { return !filter.IsIdle(); });
    if (anyActive || !opaque)
    {
        RenderTexture* target = opaque ? RenderImageFiltersOpaque(loop.filters) : RenderImageFiltersFinal(loop.filters);
        // The filters may finish in a different texture, so later drawing has to follow it; a null
        // result is recorded as id 0.
        camera.SetCurrentTargetTexture(target != nullptr ? static_cast<Object*>(target)->GetInstanceID() : 0);
        // The target may have changed, so the camera's render setup and viewport are applied again
        // before the closing command buffers run.
        camera.SetupRenderDefault(passContext, kRenderFlagSetViewport);
    }
    camera.ExecuteCommandBuffers(opaque ? 13 : 19, passContext, temporary);
    if (stereoCubemap)
        passContext.keywords.Enable(kStereoCubemapKeyword);
}

void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, ShadowMapCache* shadowMaps, bool callbacksDisabled)
{
    Camera& camera = *loop.camera;
    SharedSceneRenderData* shared = CullResults::GetOrCreateSharedSceneRenderData(results);
    const bool ownContext = loop.context == nullptr;
    // A context already in the slot should come from the same culling results: the node list is
    // read from the context's queue, while the replacement shader comes from the results passed
    // in.
    RenderLoopContext& context = ownContext ? *CreateRenderLoopContext(camera, shared, loop) : *loop.context;
    context.shadowMaps = shadowMaps;
    WireframeScope wireframe;

    // Has to precede the list build, which reads the view matrix, camera position, sort mode and
    // axis set here.
    PrepareRenderLoopCamera(context, callbacksDisabled, results.replacementShader != 0);
    BuildRenderObjectLists(context, results);

    const RenderLoopServices& services = GetRenderLoopServices();
    // Without a registered deferred loop, a deferred camera falls through to the forward loop.
    if ((renderingPath == kRenderingPathDeferred || renderingPath == kRenderingPathLegacyDeferred) && services.renderDeferredLoop != nullptr)
    {
        // Receives the opaque objects that the deferred loop does not draw itself; they are drawn
        // right after it, before the skybox.
        dynamic_array<RenderObjectData> leftovers(kMemTempJobAlloc);
        services.renderDeferredLoop(renderingPath, context, results, context.opaque, leftovers);
        RenderDeferredLeftovers(renderingPath, context, results, leftovers);
    }
    else
        DoForwardShaderRenderLoop(context, context.opaque, results, renderingPath, true, false, true, 0);

    // Drawn after the opaque objects and before the transparent ones, which can then blend over
    // it.
    camera.RenderSkybox();
    if (services.renderMotionVectors != nullptr)
        services.renderMotionVectors(context, results);
    // Halos are left out when the scene is drawn with a replacement shader.
    if (services.renderHalos != nullptr && results.replacementShader == 0)
        services.renderHalos(context);

    // Runs before the transparent list, so these filters see only what has been drawn so far and
    // leave transparent objects unaffected.
    RenderCameraImageFilters(loop, true);

    // The camera chooses whether transparent objects use the jittered projection, so the matrices
    // are loaded again for this list alone.
    SetupCameraViewProjection(camera, camera.GetUseJitteredProjectionForTransparentRendering());
    DoForwardShaderRenderLoop(context, context.transparent, results, renderingPath, false, false, false, 0);
    // Puts the jittered projection back for whatever the camera draws next, even if the
    // transparent list did not use it.
    SetupCameraViewProjection(camera, true);

    // A context that was already in the slot stays there for its creator to release.
    if (ownContext)
        ReleaseRenderLoopContext(loop);
}
