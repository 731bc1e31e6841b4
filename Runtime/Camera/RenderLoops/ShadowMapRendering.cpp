/*
 * Renders a light's shadow map from the matrices and casters that its job header carries.
 * RenderShadowMap waits for the job's fence, deals the casters out to scratches, then sets up the
 * device pass by pass (cascade, cube face or spot) and hands that pass's scratches to the device.
 * There DrawShadowCasterScratch picks the visibility rule and DrawShadowCasterList sorts and
 * batches the draws. The passes communicate through the device's matrices and built-in vectors, so
 * these must be set before the scratches run. The light's command buffers run around the whole map
 * and around each pass.
 */
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BillboardParameters.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace
{
    // Built-in vectors the shadow casters read.
    enum
    {
        kShadowMapVecWorldSpaceLightPos0 = 34,
        kShadowMapVecLightPositionRange = 42,
        kShadowMapVecLightProjectionParams = 43,
        kShadowMapVecLightShadowBias = 53,
    };

    // RenderShadowMap switches off the keyword that matches the device's stereo mode; the copies
    // made for the scratches also lose the last two whatever the mode is.
    enum
    {
        kShadowMapKeywordSinglePassStereo = 28,
        kShadowMapKeywordStereoInstancing = 30,
        kShadowMapKeywordStereoMultiview = 31,
    };

    // The three stack limits are the largest counts that still use the fixed arrays. With 124 sort
    // records the stack array is used, with 125 a vector.
    enum
    {
        kShadowMapRenderTextureFormat = 3,  // the native shadow-map format
        kShadowMapClearAll = 7,
        kShadowMapTargetFlags = kTargetColorNotNeeded | kTargetDepthNotNeeded,
        kShadowMapCullOff = 0,
        kShadowMapCullNone = -1,
        kShadowMapStackScratches = 249,
        kShadowMapStackSortRecords = 124,
        kShadowMapStackVisibility = 499,
        kShadowMapCastersPerScratch = 128,
    };

    // White agrees with the clear depth of 1, so texels that no caster covers read as farthest
    // away.
    const float kShadowMapClearColor[4] = {1, 1, 1, 1};

    // The depth of the caster bounds' centre under the camera's view-projection, 0..1 in 14 bits.
    uint32_t ShadowCasterDepthBits(const Matrix4x4f& m, const Vector3f& p)
    {
        // Worked example: z 3 and w 6 give depth 0.5, and 0.5 * 16383 = 8191.5 is cut to 8191. The
        // result fills the low 14 bits of a sort key.
        const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
        const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
        float depth = w != 0.0f ? z / w : 0.0f;
        // The negated comparison also catches NaN, which would otherwise reach the conversion to
        // an unsigned integer, where its result is undefined.
        if (!(depth > 0.0f))
            depth = 0.0f;
        depth = std::min(depth, 1.0f);
        return uint32_t(depth * 16383.0f) & 0x3FFFu;
    }

    // Line, trail and particle casters (renderer types 5 to 8) are drawn without normal bias: their
    // normals face the camera, not the light.
    bool ShadowCasterSkipsNormalBias(const RenderNode& node)
    {
        const uint32_t type = node.rendererFlags & kRendererTypeMask;
        return type >= 5 && type <= 8;
    }

    // The index counts from the node's own first material, not from the start of the job's
    // material array. Per-material entries win over the single sheet, and an index outside the
    // node's materials gives null.
    const ShaderPropertySheet* ShadowCasterCustomProperties(const RenderNode& node, int materialIndex)
    {
        if (const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray())
            return materialIndex >= 0 && materialIndex < node.materialCount ? entries[materialIndex].sheet : nullptr;
        return node.GetSingleCustomProperties();
    }

    // A box lies entirely behind a plane when even its corner farthest along the normal is behind.
    bool ShadowBoxBehindPlane(const AABB& box, const Vector4f& plane)
    {
        const Vector3f& c = box.m_Center;
        const Vector3f& e = box.m_Extent;
        // Example: for the plane (1, 0, 0, 0), a box centred at x = -3 with extent 2 gives -3 + 2
        // = -1 and is behind; centred at x = -1 it gives 1 and is kept. Only the sign matters, so
        // the plane need not be normalised.
        const float distance = plane.x * c.x + plane.y * c.y + plane.z * c.z + plane.w;
        const float radius = std::fabs(plane.x) * e.x + std::fabs(plane.y) * e.y + std::fabs(plane.z) * e.z;
        return distance + radius < 0.0f;
    }

    // The left, right, bottom and top planes of a view-projection (the near and far ones are not
    // tested for cube faces).
    void ShadowFaceSidePlanes(const Matrix4x4f& m, Vector4f planes[4])
    {
        // A point is inside the side planes when -w <= x <= w and -w <= y <= w in clip space.
        // Rewritten as w + x >= 0, w - x >= 0 and so on, each plane is the w row plus or minus the
        // x or y row. The planes are left unnormalised, which the sign test in
        // ShadowBoxBehindPlane allows.
        auto row = [&m](int r) { return Vector4f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3)); };
        const Vector4f x = row(0), y = row(1), w = row(3);
        planes[0] = Vector4f(w.x + x.x, w.y + x.y, w.z + x.z, w.w + x.w);
        planes[1] = Vector4f(w.x - x.x, w.y - x.y, w.z - x.z, w.w - x.w);
        planes[2] = Vector4f(w.x + y.x, w.y + y.y, w.z + y.z, w.w + y.w);
        planes[3] = Vector4f(w.x - y.x, w.y - y.y, w.z - y.z, w.w - y.w);
    }

    // Applied to point and spot lights. Directional cascades scale their bias by the device
    // projection instead.
    float ShadowDepthBiasScale() { return GetGraphicsCaps().doublesShadowDepthBias ? 2.0f : 1.0f; }

    // The bias parameters of one directional cascade.
    Vector4f DirectionalCascadeBias(const ShadowMapJobHeader& header, const CascadeRecord& cascade, const GfxDevice& device)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        // Read from the device, so the cascade's projection must already be set. The device matrix
        // carries the device's depth convention, which gives the bias its sign as well as its
        // scale: a bias of 0.05 with an entry of -0.02 becomes 0.001.
        const float m22 = device.GetDeviceProjectionMatrix().Get(2, 2);
        float normalBias = header.normalBias;
        // The larger normal bias applies only when every condition for soft cascaded filtering
        // holds; if one fails, the light's plain normal bias is used.
        if (header.shadowType == 2 && caps.permitsSoftShadowFilter && header.useCascadedShadowMaps && header.hasShadows && header.hasSoftShadows &&
            !caps.isLowestFeatureLevel && header.qualityShadows > 1 && header.qualityShadowDistance > 0.0f)
            normalBias *= 3.65f;
        // Normal bias is given in texels and turned into world units by the larger texel side, so
        // it suffices along both axes. A normal bias of 0.4 with texels of 0.05 by 0.04 gives
        // 0.02, or 0.073 with the soft filter's factor.
        return Vector4f(-(header.bias * m22), 1.0f, normalBias * std::max(cascade.texelSizeX, cascade.texelSizeY), 0.0f);
    }

    // Single-pass stereo is switched off while the map renders, and its keyword with it.
    int StereoKeywordOfMode(int mode)
    {
        // Modes without a keyword return -1, which the caller must test before touching the
        // keyword set.
        switch (mode)
        {
            case 1: return kShadowMapKeywordSinglePassStereo;
            case 2: return kShadowMapKeywordStereoInstancing;
            case 3: return kShadowMapKeywordStereoMultiview;
            default: return -1;
        }
    }

    // The scratches of one map, on the stack up to a fixed count.
    class ShadowMapScratchSet
    {
    public:
        // Creates every scratch up front on the calling thread and reads the batching setting once
        // for all of them. Without build settings dynamic batching stays off.
        explicit ShadowMapScratchSet(int count) : m_Count(count)
        {
            // The vector must have its final size before Data() is called, because Data() hands
            // out its storage.
            if (count > kShadowMapStackScratches)
                m_Heap.resize(size_t(count), nullptr);
            ShadowMapJobHeaderScratch** slots = Data();
            const BuildSettings* build = GetBuildSettingsPtr();
            const bool dynamicBatching = build != nullptr && build->EnableDynamicBatching();
            for (int i = 0; i < count; ++i)
            {
                slots[i] = new ShadowMapJobHeaderScratch();
                slots[i]->dynamicBatching = dynamicBatching;
            }
        }
        // Gives the scratches back through the device rather than deleting them, since they are
        // command arguments whose lifetime the device manages.
        ~ShadowMapScratchSet()
        {
            GfxDevice& device = GetGfxDevice();
            ShadowMapJobHeaderScratch** slots = Data();
            for (int i = 0; i < m_Count; ++i)
                device.ReleaseAsyncCommandArg(slots[i]);
        }
        // A copy would release the same scratches a second time.
        ShadowMapScratchSet(const ShadowMapScratchSet&) = delete;
        ShadowMapScratchSet& operator=(const ShadowMapScratchSet&) = delete;

        // Chooses by the same test as the constructor. The count does not change afterwards, so
        // the pointer stays valid for the life of the set.
        ShadowMapJobHeaderScratch** Data() { return m_Count > kShadowMapStackScratches ? m_Heap.data() : m_Stack; }

    private:
        int m_Count;
        ShadowMapJobHeaderScratch* m_Stack[kShadowMapStackScratches] = {};
        std::vector<ShadowMapJobHeaderScratch*> m_Heap;
    };

    // Copies the context into a pass's scratches and draws them; all are done when this returns.
    void ExecuteShadowPassScratches(GfxDevice& device, ShadowMapJobHeader& header, ShadowMapJobHeaderScratch** scratches, int count,
                                    const ShaderPassContext& passContext)
    {
        // A light without casters has zero scratches per pass, and then no job is started.
        if (count <= 0)
            return;
        // The context is copied here, after the pass's own command buffers have run, so keyword
        // changes they made reach the casters.
        CopyPassContextToScratches(scratches, count, passContext);
        // An array of derived pointers cannot be passed as an array of base pointers, so each one
        // is converted into a new array. The header goes along as the user data that
        // DrawShadowCasterScratch casts back.
        std::vector<GfxDeviceAsyncCommandArg*> arguments(scratches, scratches + count);
        device.ExecuteAsyncJobs(count, &DrawShadowCasterScratch, arguments.data(), &header, header.jobFence);
    }
}

// ---- Command buffers -----------------------------------------------------------------------------

uint32_t GetShadowMapWholeMask(int lightType)
{
    // Any light type other than point and directional counts as a spot, the same split
    // RenderShadowMap uses for its drawing branches.
    if (lightType == kLightPoint)
        return kShadowPassAllCubeFaces;
    if (lightType == kLightDirectional)
        return kShadowPassAllCascades;
    return kShadowPassSpot;
}

// Runs the light's buffers attached to one event, in their stored order. An event out of range is
// ignored, which must be tested before it indexes the buffer table.
void ExecuteLightCommandBuffers(const SharedLightData& light, LightRenderEvent event, uint32_t mask, ShaderPassContext& passContext)
{
    if (int(event) < 0 || int(event) >= kLightEventCount)
        return;
    // Only the four shadow map events look at the mask: they need at least one shadow pass bit to
    // run. Other events ignore it.
    const bool masked = event == kLightEventBeforeShadowMap || event == kLightEventAfterShadowMap || event == kLightEventBeforeShadowMapPass ||
                        event == kLightEventAfterShadowMapPass;
    if (masked && (mask & kShadowPassAll) == 0)
        return;
    const CameraServices& services = GetCameraServices();
    if (services.executeCommandBuffer == nullptr || light.m_CommandBuffers[event].empty())
        return;
    // A buffer may detach buffers of the light while it runs: run over a copy.
    const std::vector<RenderingCommandBuffer*> buffers = light.m_CommandBuffers[event];
    // The old flag is put back instead of cleared, so a call made from inside another command
    // buffer leaves the outer one's flag set.
    const bool wasInside = passContext.insideCommandBuffer;
    passContext.insideCommandBuffer = true;
    for (RenderingCommandBuffer* buffer : buffers)
        if (buffer != nullptr)
            services.executeCommandBuffer(*buffer, passContext, nullptr, 0);
    passContext.insideCommandBuffer = wasInside;
}

// ---- Scratches -----------------------------------------------------------------------------------

ShadowMapJobHeaderScratch::ShadowMapJobHeaderScratch() = default;
ShadowMapJobHeaderScratch::~ShadowMapJobHeaderScratch() = default;

// Takes the device's job count, but no more than one job per started group of 128 casters. For 300
// casters the limit is (300 + 127) / 128 = 3, so a device offering 8 jobs gets 3. With at least
// one caster the result is never below 1.
int CountShadowMapScratchesPerPass(const GfxDevice& device, int casterCount)
{
    if (casterCount <= 0)
        return 0;
    const int jobs = std::max(1, device.GetParallelRenderJobCount(casterCount));
    const int limit = (casterCount + kShadowMapCastersPerScratch - 1) / kShadowMapCastersPerScratch;
    return std::min(jobs, limit);
}

// Every pass receives the full caster list, cut into the same ranges; which casters a pass really
// draws is decided later, while drawing. Scratches lie pass after pass, and RenderShadowMap relies
// on that layout when it offsets the array by pass index times perPass. The array must hold
// perPass * passCount entries.
void SplitShadowCastersAmongScratches(ShadowMapJobHeaderScratch* const* scratches, int perPass, int passCount, const CasterNodeRecord* casters,
                                      int casterCount)
{
    // Also keeps the division below from dividing by zero.
    if (perPass <= 0)
        return;
    const int share = casterCount / perPass;
    for (int pass = 0; pass < passCount; ++pass)
        for (int s = 0; s < perPass; ++s)
        {
            ShadowMapJobHeaderScratch& scratch = *scratches[pass * perPass + s];
            const int first = s * share;
            // The last scratch takes the remainder. Ten casters over three scratches are split
            // into 0 to 3, 3 to 6 and 6 to 10, ends excluded.
            const int end = s == perPass - 1 ? casterCount : first + share;
            scratch.passIndex = pass;
            scratch.casterNodes.assign(casters + first, casters + end);
        }
}

// Each scratch gets a context of its own, so jobs can change keywords while drawing without
// disturbing each other or the caller.
void CopyPassContextToScratches(ShadowMapJobHeaderScratch* const* scratches, int count, const ShaderPassContext& passContext)
{
    for (int i = 0; i < count; ++i)
    {
        ShaderPassContext& copy = scratches[i]->passContext;
        copy.CopyFrom(passContext);
        copy.keywords.Disable(kShadowMapKeywordStereoInstancing);
        copy.keywords.Disable(kShadowMapKeywordStereoMultiview);
        // The caller may itself be running inside a command buffer; the casters are not drawn as
        // part of one.
        copy.insideCommandBuffer = false;
    }
}

// ---- Caster drawing ------------------------------------------------------------------------------

void AppendCasterSortRecords(const CasterNodeRecord& caster, uint32_t casterIndex, const RenderNode* queueNodes, const CasterMaterialRecord* casterMaterials,
                             const Matrix4x4f& viewProjection, int& count, CasterSortRecord* records)
{
    // Adds one record per material of the caster. From high to low the key holds the material's
    // sorting ID from bit 40, the batch key from bit 24, the sub-mesh from bit 16 and the depth
    // below that, besides the two flags. Sorting ID 5, batch key 3, sub-mesh 1 and depth 8191 give
    // 0x50003011FFF. The caller must provide room for all the records.
    const RenderNode& node = queueNodes[caster.nodeIndex];
    const bool staticBatched = node.staticBatchSubsetCount != 0;
    uint64_t base = 0;
    if (((node.rendererFlags >> kRendererCastShadowsShift) & 3u) == 2u)
        base |= kCasterKeyTwoSided;
    if ((node.transformType & 4u) != 0)
        base |= kCasterKeyNegativeScale;
    base |= uint64_t(node.batchKey & 0x7FFFu) << 24;
    // Static batched casters are ordered by their first subset instead of by depth, which keeps
    // neighbours in the batch next to each other. Their sub-mesh field stays 0 for the same
    // reason.
    base |= staticBatched ? uint64_t(node.staticBatchFirstSubset) : uint64_t(ShadowCasterDepthBits(viewProjection, node.worldBounds.m_Center));
    for (uint32_t m = caster.firstMaterial; m < caster.endMaterial; ++m)
    {
        const CasterMaterialRecord& material = casterMaterials[m];
        // A missing material sorts with ID 0; the record is still added, and the drawing loop
        // skips it.
        const uint64_t sortingID = material.material != nullptr ? uint64_t(uint32_t(material.material->shadowCasterKey) & 0x7FFFFFu) : 0;
        const uint64_t subset = staticBatched ? 0 : uint64_t(uint32_t(material.subsetIndex) & 0xFFu);
        records[count++] = CasterSortRecord{base | (sortingID << 40) | (subset << 16), casterIndex, m};
    }
}

// Any result other than kCustomPropertiesFit makes DrawShadowCasterList start a new batch.
int CheckBatchContinuation(BatchRenderer& batch, const ShaderPropertySheet* propertyData, uint32_t nodeFlags)
{
    return batch.CustomPropertiesFitBatch(propertyData, nodeFlags);
}

void DrawShadowCasterList(int passIndex, const ShadowCullingInput& cullData, ShaderPassContext& passContext, const CasterNodeRecord* casterNodes,
                          int casterCount, const dynamic_array<CasterMaterialRecord>& casterMaterials, RenderNodeQueue& casterQueue, bool dynamicBatching,
                          const uint32_t* visibility)
{
    // Draws one pass in two steps: it collects and sorts a record per visible caster material,
    // then walks them in key order and opens a new batch whenever the state changes. The caller
    // must have set the projection, view, viewport and the light's bias vector before this runs.
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();

    // A visibility array replaces the casters' own pass masks; point lights use it for their
    // per-face test. The range check comes first because shifting a 32-bit value by 32 or more is
    // undefined.
    auto visible = [&](int i) {
        const uint32_t bits = visibility != nullptr ? visibility[i] : casterNodes[i].passMask;
        return passIndex >= 0 && passIndex < 32 && ((bits >> passIndex) & 1u) != 0;
    };
    // Counted with the same visibility test as the loop that appends, so the records can never
    // overrun the array chosen here.
    int capacity = 0;
    for (int i = 0; i < casterCount; ++i)
        if (visible(i))
            capacity += int(casterNodes[i].endMaterial - casterNodes[i].firstMaterial);
    CasterSortRecord stackRecords[kShadowMapStackSortRecords];
    std::vector<CasterSortRecord> heapRecords;
    if (capacity > kShadowMapStackSortRecords)
        heapRecords.resize(size_t(capacity));
    CasterSortRecord* records = capacity > kShadowMapStackSortRecords ? heapRecords.data() : stackRecords;
    int count = 0;
    const RenderNode* nodes = casterQueue.GetNodes();
    for (int i = 0; i < casterCount; ++i)
        if (visible(i))
            AppendCasterSortRecords(casterNodes[i], uint32_t(i), nodes, casterMaterials.data(), cullData.worldToClip, count, records);
    // Equal keys keep their order, so that repeated frames batch alike.
    std::stable_sort(records, records + count, [](const CasterSortRecord& a, const CasterSortRecord& b) { return a.key < b.key; });

    device.AddShadowCasterStats(count);
    // Leaves before any device state is changed, so nothing needs restoring.
    if (count == 0)
        return;

    device.SetGlobalDepthBias(1.0f, 1.0f);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    BatchRenderer batch(casterQueue, dynamicBatching, true);
    batch.BindDevice(device);
    LODFadeCache fade;
    InitLODFadeCache(fade, batch, builtins);

    // The built-in holds the bias of the current cascade, face or spot, so it is read again for
    // each list and not taken from the header.
    const Vector4f bias = builtins.GetVector(kShadowMapVecLightShadowBias);
    Vector4f noNormalBias = bias;
    noNormalBias.z = 0.0f;
    int biasKind = 0;  // what the built-in holds: 0 the light's bias, 1 the copy without normal bias

    // Forces a full setup for the first record, whose state bits could equal the initial zero by
    // chance.
    bool first = true;
    uint64_t lastState = 0;
    int lastFade = 0;
    bool twoSided = false;
    Prism::Pass* pass = nullptr;
    int shaderPassIndex = 0;
    for (int r = 0; r < count; ++r)
    {
        const CasterSortRecord& record = records[r];
        const CasterNodeRecord& caster = casterNodes[record.casterIndex];
        const RenderNode& node = casterQueue.GetNode(int(caster.nodeIndex));
        const CasterMaterialRecord& material = casterMaterials[record.materialIndex];

        SetLODFade(fade, node.lodFade);
        // Only the sign selects the keyword, so fades of 0.3 and 0.6 share one state, while 0.3
        // and -0.3 need separate batches.
        const int fadeState = node.lodFade > 0.0f ? 1 : node.lodFade < 0.0f ? -1 : 0;
        const int kind = ShadowCasterSkipsNormalBias(node) ? 1 : 0;
        const uint64_t state = record.key & kCasterKeyStateMask;
        // Record indices count through the whole job's materials. For a caster whose materials
        // start at 10, record 11 is its local material 1.
        const ShaderPropertySheet* properties = ShadowCasterCustomProperties(node, int(record.materialIndex - caster.firstMaterial));
        const bool stateChanged = first || state != lastState || kind != biasKind;
        // A batch ends when the key's state bits or the bias kind change, when the fade changes
        // sign, or when the node's properties do not fit the batch.
        if (stateChanged || fadeState != lastFade || CheckBatchContinuation(batch, properties, node.batchFlags) != kCustomPropertiesFit)
        {
            // Nodes already gathered belong to the old state, so they must be drawn before any of
            // the settings below change.
            batch.Flush();
            if (kind != biasKind)
            {
                builtins.SetVector(kShadowMapVecLightShadowBias, kind == 1 ? noNormalBias : bias);
                biasKind = kind;
            }
            SetLODFadeKeywordMode(passContext, fadeState == 0 ? 0 : fadeState < 0 ? -1 : 1);
            device.SetBackfaceMode((record.key & kCasterKeyNegativeScale) != 0);
            const bool nextTwoSided = (record.key & kCasterKeyTwoSided) != 0;
            if (first || nextTwoSided != twoSided)
                device.SetForceCullMode(nextTwoSided ? kShadowMapCullOff : kShadowMapCullNone);
            twoSided = nextTwoSided;
            // A break caused only by fade or properties keeps the pass and pass index found
            // earlier.
            if (stateChanged)
                pass = material.shader != nullptr ? material.shader->GetShadowCasterPassToUse(material.subShaderIndex, shaderPassIndex) : nullptr;
            first = false;
            lastState = state;
            lastFade = fadeState;
            // Applied at every break, not just for a new pass, because the fade keyword set above
            // is part of the context the pass is applied with.
            if (pass != nullptr && material.material != nullptr)
                (void)batch.ApplyShaderPass(passContext, *material.material, material.shader, *pass, shaderPassIndex, node.batchFlags, false, false, nullptr);
        }
        // A material without a usable pass draws nothing until the next batch.
        if (pass != nullptr && material.material != nullptr)
            batch.Add(int(caster.nodeIndex), material.subsetIndex);
    }
    // Draws what the last batch still holds, which must happen before the state is put back.
    batch.Flush();

    // The next scratch of the pass reads the light's bias from the built-ins again.
    builtins.SetVector(kShadowMapVecLightShadowBias, bias);
    device.SetBackfaceMode(false);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(kShadowMapCullNone);
}

void DrawShadowCasterScratch(GfxDeviceAsyncCommandArg* argument, void* userData)
{
    // Entry point of one scratch's job, run through the device. The casts match what
    // ExecuteShadowPassScratches passes: a scratch as the argument and the shared header as user
    // data. A scratch without a device of its own draws on the current one.
    ShadowMapJobHeaderScratch& scratch = *static_cast<ShadowMapJobHeaderScratch*>(argument);
    ShadowMapJobHeader& header = *static_cast<ShadowMapJobHeader*>(userData);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    // In wireframe the casters would leave only their edges in the map, so it is off while they
    // draw and restored at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);

    const CasterNodeRecord* casters = scratch.casterNodes.data();
    const int casterCount = int(scratch.casterNodes.size());
    if (header.lightType == kLightDirectional)
        DrawShadowCasterList(scratch.passIndex, header.cullData, scratch.passContext, casters, casterCount, header.casterMaterials, header.casterQueue,
                             scratch.dynamicBatching, nullptr);
    else if (header.lightType == kLightPoint)
    {
        // The clamp keeps the face a valid index into the cube matrix arrays and the shift below.
        const int face = std::clamp(int(scratch.passIndex), 0, kShadowCubeFaceCount - 1);
        Vector4f planes[4];
        ShadowFaceSidePlanes(header.cubeProjections[face] * header.cubeViews[face], planes);
        uint32_t stackVisibility[kShadowMapStackVisibility];
        std::vector<uint32_t> heapVisibility;
        if (casterCount > kShadowMapStackVisibility)
            heapVisibility.resize(size_t(casterCount));
        uint32_t* visibility = casterCount > kShadowMapStackVisibility ? heapVisibility.data() : stackVisibility;
        for (int i = 0; i < casterCount; ++i)
        {
            // Casters without bounds cannot be tested and are left out of the face.
            bool inside = casters[i].bounds != nullptr;
            for (int p = 0; p < 4 && inside; ++p)
                inside = !ShadowBoxBehindPlane(*casters[i].bounds, planes[p]);
            // The result is stored at the face's own bit because DrawShadowCasterList tests that
            // bit: face 2 stores 4.
            visibility[i] = inside ? 1u << face : 0u;
        }
        DrawShadowCasterList(face, header.cullData, scratch.passContext, casters, casterCount, header.casterMaterials, header.casterQueue,
                             scratch.dynamicBatching, visibility);
    }
    else
        DrawShadowCasterList(0, header.cullData, scratch.passContext, casters, casterCount, header.casterMaterials, header.casterQueue,
                             scratch.dynamicBatching, nullptr);
    device.SetWireframe(wireframe);
}

// ---- The map -------------------------------------------------------------------------------------

RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& passContext, uint32_t activeFlags)
{
    // Returns null when there is no pool, no light or an empty size, or when no texture can be
    // had. On success the caller receives a temporary buffer still taken from the pool.
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr || header.lightData == nullptr || header.width <= 0 || header.height <= 0)
        return nullptr;
    // No back end honours a wider depth choice for shadow maps.
    const int depthChoice = 1;
    RenderTexture* map = pool->GetTempBuffer(header.width, header.height, depthChoice, header.format, header.isCube ? 1u : 0u, 0, 1, 0);
    if (map == nullptr)
        return nullptr;
    map->SetName("Shadowmap");
    // The job writes the light parameters the filter choice reads.
    SyncFence(header.jobFence);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Filtering needs the native shadow map format and one of the three conditions; a soft shadow
    // type in another format still gets filter mode 0.
    const bool filtered =
        header.format == kShadowMapRenderTextureFormat && (caps.filtersShadowMaps || header.useCascadedShadowMaps || header.shadowType == 2);
    map->SetFilterMode(filtered ? 1 : 0);
    map->ApplySettings();
    // On failure the buffer goes back to the pool here, since the caller gets no pointer to
    // release.
    if (!map->IsCreated() && !map->Create())
    {
        pool->ReleaseTempBuffer(map);
        return nullptr;
    }

    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const int lightType = header.lightType;
    const bool directional = lightType == kLightDirectional;
    const bool point = lightType == kLightPoint;
    const Vector3f& position = header.lightPosition;
    // The fourth component tells shaders which case applies: 0 for a direction, 1 for a position.
    if (directional)
        builtins.SetVector(kShadowMapVecWorldSpaceLightPos0, Vector4f(header.lightForward.x, header.lightForward.y, header.lightForward.z, 0.0f));
    else
        builtins.SetVector(kShadowMapVecWorldSpaceLightPos0, Vector4f(position.x, position.y, position.z, 1.0f));
    if (point)
    {
        const float range = header.lightRange;
        const float f = 1.01f * range;
        // For range 10 and a near plane of 0.05, f is 10.1 and n is max(0.05, min(0.1, 0.1)) =
        // 0.1. The projection parameters then are 10.1 / -10 = -1.01 and 1.01 / -10 = -0.101,
        // which map distance n to depth 0 and f to 1.
        const float n = std::max(header.nearPlane, std::min(0.01f * range, 0.1f));
        builtins.SetVector(kShadowMapVecLightPositionRange, Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / range : 0.0f));
        builtins.SetVector(kShadowMapVecLightProjectionParams, Vector4f(f / (n - f), f * n / (n - f), header.bias, 0.97f));
        builtins.SetVector(kShadowMapVecLightShadowBias, Vector4f(header.bias * ShadowDepthBiasScale(), 0, 0, 0));
    }

    const int casterCount = int(header.casterNodes.size());
    // The clamp keeps a cascade count from indexing past the fixed cascade array.
    const int passCount = directional ? std::clamp(header.cascadeRecordCount, 0, int(kMaxShadowCascades)) : point ? int(kShadowCubeFaceCount) : 1;
    const int perPass = CountShadowMapScratchesPerPass(device, casterCount);
    // With 3 scratches per pass and 4 cascades this makes 12. The set lives until the function
    // returns, so the scratches outlast every pass. Without casters it is empty, yet the map is
    // still cleared and the command buffers still run.
    ShadowMapScratchSet scratchSet(perPass * passCount);
    ShadowMapJobHeaderScratch** scratches = scratchSet.Data();
    SplitShadowCastersAmongScratches(scratches, perPass, passCount, header.casterNodes.data(), casterCount);

    const int stereoMode = device.GetSinglePassStereoMode();
    const int stereoKeyword = StereoKeywordOfMode(stereoMode);
    // The map has a single view per pass, so stereo must be off before the context is copied into
    // the scratches.
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(0);
        if (stereoKeyword >= 0)
            passContext.keywords.Disable(stereoKeyword);
    }
    const bool savedUserBackface = device.GetRenderState().userBackface;
    // Cube faces are rendered mirrored.
    device.SetUserBackfaceMode(point);

    const SharedLightData& light = *header.lightData;
    const uint32_t targetFlags = activeFlags | kShadowMapTargetFlags;
    if (directional)
    {
        (void)RenderTexture::SetActive(map, 0, -1, 0, targetFlags);
        // Clears the whole atlas once; the cascades below only move the viewport and must not
        // clear again.
        device.Clear(kShadowMapClearAll, kShadowMapClearColor, 1.0f, 0);
        ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMap, kShadowPassAllCascades, passContext);
        const bool oneCascade = header.cascadeCount == 1;
        BillboardStateSaver billboard;
        billboard.Save(passContext.keywords, builtins);
        for (int row = 0; row < header.rows; ++row)
            for (int column = 0; column < header.columns; ++column)
            {
                // Cells are filled row by row: in a 2 by 2 atlas of 1024 texel cells, row 1,
                // column 0 is cascade 2 at x 0, y 1024.
                const int index = row * header.columns + column;
                // Three cascades in a 2 by 2 atlas leave the last cell unused; such cells, and
                // those of invalid cascades, keep the clear value.
                if (index >= passCount || !header.cascades[index].valid)
                    continue;
                const CascadeRecord& cascade = header.cascades[index];
                device.SetProjectionMatrix(cascade.projection);
                device.SetViewMatrix(cascade.worldToLightView);
                UpdateDeviceCameraClipPlanes(device);
                billboard.Set(false, cascade.worldToLightView, position);
                // Must follow SetProjectionMatrix, because the bias is scaled by the projection
                // the device holds.
                builtins.SetVector(kShadowMapVecLightShadowBias, DirectionalCascadeBias(header, cascade, device));
                RectInt cell;
                cell.x = column * header.cellWidth;
                cell.y = row * header.cellHeight;
                cell.width = header.cellWidth;
                cell.height = header.cellHeight;
                device.SetViewport(cell);
                if (oneCascade)
                {
                    // The border texels stay cleared: receivers outside the cascade read them as lit.
                    RectInt inner;
                    // A 1024 texel cell leaves 1022 by 1022 texels open to drawing, starting at 1,
                    // 1.
                    inner.x = cell.x + 1;
                    inner.y = cell.y + 1;
                    inner.width = cell.width - 2;
                    inner.height = cell.height - 2;
                    device.SetScissorRect(inner);
                }
                // The cascade bits are consecutive, so cascade 2 is the first bit shifted by 2.
                const uint32_t mask = uint32_t(kShadowPassCascade0) << index;
                ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMapPass, mask, passContext);
                ExecuteShadowPassScratches(device, header, scratches + index * perPass, perPass, passContext);
                ExecuteLightCommandBuffers(light, kLightEventAfterShadowMapPass, mask, passContext);
                // Otherwise the buffers that run after the whole map would be clipped to the inner
                // rectangle.
                if (oneCascade)
                    device.DisableScissor();
            }
        billboard.Restore();
    }
    else if (point)
    {
        for (int face = 0; face < kShadowCubeFaceCount; ++face)
        {
            (void)RenderTexture::SetActive(map, 0, face, 0, targetFlags);
            // Each face is a render target of its own and needs its own clear, unlike the shared
            // atlas of the cascades.
            device.Clear(kShadowMapClearAll, kShadowMapClearColor, 1.0f, 0);
            // Runs once per map, but only after the first face is bound and cleared, so the
            // buffers have a target to draw to.
            if (face == 0)
                ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMap, kShadowPassAllCubeFaces, passContext);
            BillboardStateSaver billboard;
            billboard.Save(passContext.keywords, builtins);
            billboard.Set(true, header.cubeViews[face], position);
            device.SetProjectionMatrix(header.cubeProjections[face]);
            device.SetViewMatrix(header.cubeViews[face]);
            UpdateDeviceCameraClipPlanes(device);
            const uint32_t mask = uint32_t(kShadowPassPositiveX) << face;
            ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMapPass, mask, passContext);
            ExecuteShadowPassScratches(device, header, scratches + face * perPass, perPass, passContext);
            ExecuteLightCommandBuffers(light, kLightEventAfterShadowMapPass, mask, passContext);
            billboard.Restore();
        }
    }
    else
    {
        (void)RenderTexture::SetActive(map, 0, -1, 0, targetFlags);
        device.Clear(kShadowMapClearAll, kShadowMapClearColor, 1.0f, 0);
        ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMap, kShadowPassSpot, passContext);
        device.SetProjectionMatrix(header.spotProjection);
        device.SetViewMatrix(header.spotView);
        UpdateDeviceCameraClipPlanes(device);
        BillboardStateSaver billboard;
        billboard.Save(passContext.keywords, builtins);
        billboard.Set(false, header.spotView, position);
        // With reversed depth, farther means a smaller value, so the sign flips: a bias of 0.05
        // with a scale of 2 becomes -0.1.
        const float bias = header.bias * ShadowDepthBiasScale() * (header.reversedDepth ? -1.0f : 1.0f);
        builtins.SetVector(kShadowMapVecLightShadowBias, Vector4f(bias, 0, 0, 0));
        ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMapPass, kShadowPassSpot, passContext);
        ExecuteShadowPassScratches(device, header, scratches, perPass * passCount, passContext);
        ExecuteLightCommandBuffers(light, kLightEventAfterShadowMapPass, kShadowPassSpot, passContext);
        billboard.Restore();
    }

    device.SetUserBackfaceMode(savedUserBackface);
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(stereoMode);
        if (stereoKeyword >= 0)
            passContext.keywords.Enable(stereoKeyword);
    }
    // Runs after the culling and stereo settings are restored, so these buffers see the caller's
    // state again.
    ExecuteLightCommandBuffers(light, kLightEventAfterShadowMap, GetShadowMapWholeMask(lightType), passContext);
    return map;
}
