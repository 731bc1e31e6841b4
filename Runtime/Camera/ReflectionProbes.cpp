/*
 * Owns the registered reflection probes, the per-frame bounds and data arrays built from them, and
 * the queues of refresh work. A frame's update queues refreshes for the every-frame realtime
 * probes, rebuilds the arrays, then runs the queued steps: render faces, filter the mip levels,
 * and finish by copying the result into the probe's visible texture. The steps of one refresh
 * share a pair of work textures that the probe borrows from a cache at the first render and gives
 * back at the finish, so they must run in that order. A single hidden camera does all captures, so
 * each capture sets the state it relies on.
 */
#include "Runtime/Camera/ReflectionProbes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/Material/CameraCubemap.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    ReflectionProbes* s_ReflectionProbes = nullptr;
    // A depth count and not a flag, so that a capture inside another capture does not end the
    // outer one's state when it returns.
    int s_RenderingReflectionProbes = 0;

    enum { kProbeHideFlags = 61, kReflectionCameraType = 16 };

    // ---- The render data key: the 128-bit short-message hash, fed field by field --------------------
    inline uint64_t ProbeHashRotate(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    // Each line uses what the line before it left, and the comma expressions run from left to
    // right, so neither the lines nor the parts within them may be reordered. Any change gives
    // different cache keys.
    void ProbeHashShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
    {
        h3 ^= h2, h2 = ProbeHashRotate(h2, 15), h3 += h2;
        h0 ^= h3, h3 = ProbeHashRotate(h3, 52), h0 += h3;
        h1 ^= h0, h0 = ProbeHashRotate(h0, 26), h1 += h0;
        h2 ^= h1, h1 = ProbeHashRotate(h1, 51), h2 += h1;
        h3 ^= h2, h2 = ProbeHashRotate(h2, 28), h3 += h2;
        h0 ^= h3, h3 = ProbeHashRotate(h3, 9), h0 += h3;
        h1 ^= h0, h0 = ProbeHashRotate(h0, 47), h1 += h0;
        h2 ^= h1, h1 = ProbeHashRotate(h1, 54), h2 += h1;
        h3 ^= h2, h2 = ProbeHashRotate(h2, 32), h3 += h2;
        h0 ^= h3, h3 = ProbeHashRotate(h3, 25), h0 += h3;
        h1 ^= h0, h0 = ProbeHashRotate(h0, 63), h1 += h0;
    }

    // Hashes a field of at most 15 bytes into the running pair (the short form needs no mixing rounds).
    void ProbeHashField(const void* data, size_t length, uint64_t& hash1, uint64_t& hash2)
    {
        const uint64_t kConstant = 0xdeadbeefdeadbeefull;
        // The zeroed 16-byte buffer lets both 8-byte words be read whole for a short field without
        // reading past the caller's data.
        uint8_t bytes[16] = {};
        std::memcpy(bytes, data, std::min<size_t>(length, 15));
        uint64_t a = hash1, b = hash2, c = kConstant, d = kConstant;
        // The length goes into the top byte, so a one-byte 0 and a four-byte 0 hash differently
        // although their data words are equal.
        d += uint64_t(length) << 56;
        if (length == 0)
            c += kConstant, d += kConstant;
        else
        {
            uint64_t low = 0, high = 0;
            std::memcpy(&low, bytes, 8);
            std::memcpy(&high, bytes + 8, 8);
            // Only the field's own bytes count: for length 4 the mask is (1 << 32) - 1, or
            // 0xFFFFFFFF. Lengths of 8 and more skip the mask, since a shift by 64 bits would be
            // undefined.
            c += length >= 8 ? low : low & ((uint64_t(1) << (8 * length)) - 1);
            if (length > 8)
                d += high & ((uint64_t(1) << (8 * (length - 8))) - 1);
        }
        ProbeHashShortEnd(a, b, c, d);
        // The result replaces the running pair and seeds the next field, which chains the fields:
        // the same values hashed in another order give another key.
        hash1 = a;
        hash2 = b;
    }

    template<class T>
    void ProbeHashValue(const T& value, uint64_t& hash1, uint64_t& hash2)
    {
        // The raw bytes of the value are hashed, so a type with padding would bring in undefined
        // bytes. The callers pass plain integers.
        static_assert(sizeof(T) <= 15 || sizeof(T) == 8, "short fields only");
        ProbeHashField(&value, sizeof(T), hash1, hash2);
    }

    // Null when the probe has no game object or that object has no Transform, so callers must test
    // the result.
    Transform* ProbeTransform(const ReflectionProbe& probe) { return probe.gameObject != nullptr ? probe.gameObject->QueryComponent<Transform>() : nullptr; }

    Vector3f ProbePosition(const ReflectionProbe& probe)
    {
        Transform* transform = ProbeTransform(probe);
        return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    }

    // ID 0 means "no texture" and skips the lookup. An ID whose object is gone must be expected
    // too, so callers handle null in both cases.
    Texture* ResolveTexture(int32_t instanceID) { return instanceID != 0 ? static_cast<Texture*>(PPtrResolveInstanceID(instanceID, TYPEOF(Texture))) : nullptr; }

    TextureID BlackCubeTextureID()
    {
        Texture* black = GetBlackCubeTexture();
        return black != nullptr ? black->GetTextureID() : TextureID();
    }

    int CurrentFrame()
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFrameCount() : 0;
    }

    int ReflectionBounces()
    {
        // Without render settings one bounce is assumed, which also selects the single-bounce path
        // in RenderFaces.
        const RenderSettings* settings = GetRenderSettings();
        return settings != nullptr ? settings->m_ReflectionBounces : 1;
    }

    bool CubeRenderTargetsMipmapped()
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        return caps.hasMipMappedRenderTextures && caps.hasCubeRenderTextures;
    }

    // The realtime global illumination would hold back probes that refresh on awake until its
    // lighting is complete; this engine runs none, so its lighting always counts as complete.
    bool RealtimeLightingFullyUpdated() { return true; }

    // The culling override of a capture without a probe: nothing is visible.
    void ReflectionProbeCullNothing(Camera&, CullResults& results, void*)
    {
        // The wait comes first, so that no culling job can still fill the lists after they are
        // emptied.
        results.WaitForAllJobs();
        for (IndexList& list : results.output.visible)
            list.size = 0;
    }

    void OnProbesActiveSceneChanged(RuntimeScene*, RuntimeScene*)
    {
        // Only records no probe is using go away, together with their textures. A refresh that is
        // under way keeps its pair across the scene change.
        if (s_ReflectionProbes != nullptr)
            s_ReflectionProbes->ReleaseFreeRenderData(true);
    }

    void OnRefreshAllReflectionProbes()
    {
        if (s_ReflectionProbes != nullptr)
            s_ReflectionProbes->RefreshAll();
    }

    struct RenderingReflectionProbeScope
    {
        // The count is tied to the object's lifetime, so every return path of a capture lowers it
        // again.
        RenderingReflectionProbeScope() { ++s_RenderingReflectionProbes; }
        ~RenderingReflectionProbeScope() { --s_RenderingReflectionProbes; }
    };

    // The current quality level's shadow distance is the probe's while it renders.
    struct ProbeShadowDistanceScope
    {
        explicit ProbeShadowDistanceScope(float distance)
        {
            quality = GetQualitySettingsPtr();
            if (quality != nullptr)
            {
                // The old distance is saved before it is overwritten and put back by the
                // destructor. Without quality settings both ends do nothing.
                saved = quality->GetShadowDistance();
                quality->SetShadowDistance(distance);
            }
        }
        ~ProbeShadowDistanceScope()
        {
            if (quality != nullptr)
                quality->SetShadowDistance(saved);
        }
        QualitySettings* quality = nullptr;
        float saved = 0.0f;
    };
}

// Gives a usable string even without a game object, because the result goes straight into %s
// formatting in the warnings.
const char* ReflectionProbe::GetName() const { return gameObject != nullptr ? gameObject->GetName() : ""; }

// ---- Lifetime ---------------------------------------------------------------------------------------

ReflectionProbes::ReflectionProbes()
    : m_Probes(kMemDynamicArray), m_RenderDataCache(kMemDynamicArray), m_ImmediateRequests(kMemDynamicArray), m_ProbeBounds(kMemRenderer),
      m_ProbeData(kMemRenderer)
{
    // With no probes registered yet this still fills the default blend, so renderers have valid
    // data before the first frame update.
    UpdateProbeData();
}

ReflectionProbes::~ReflectionProbes()
{
    // The cache owns the records. A probe's renderData pointer only borrows one, so it is not to
    // be deleted through the probe.
    for (ReflectionProbeRenderData* data : m_RenderDataCache)
        VELTO_DELETE(data, kMemRenderer);
    m_RenderDataCache.clear();
}

ReflectionProbes* GetReflectionProbes() { return s_ReflectionProbes; }

void CreateReflectionProbes()
{
    // A second call returns here, which keeps the callbacks from being registered twice.
    if (s_ReflectionProbes != nullptr)
        return;
    s_ReflectionProbes = new ReflectionProbes();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.onActiveSceneChanged.Register(&OnProbesActiveSceneChanged);
    callbacks.onRefreshReflectionProbes.Register(&OnRefreshAllReflectionProbes);
    CreateProbeAnchorManager();
}

void DestroyReflectionProbes()
{
    if (s_ReflectionProbes == nullptr)
        return;
    delete s_ReflectionProbes;
    // Both callbacks test this pointer, so once it is null they do nothing, even in the short time
    // before they are unregistered.
    s_ReflectionProbes = nullptr;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.onActiveSceneChanged.Unregister(&OnProbesActiveSceneChanged);
    callbacks.onRefreshReflectionProbes.Unregister(&OnRefreshAllReflectionProbes);
    DestroyProbeAnchorManager();
}

bool IsRenderingReflectionProbe() { return s_RenderingReflectionProbes > 0; }

// ---- The probe list ---------------------------------------------------------------------------------

void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    // Adding a listed probe again changes nothing. A new probe gets its place in the bounds and
    // data arrays at the next UpdateProbeData, not here.
    if (!IsRegistered(probe))
        m_Probes.push_back(&probe);
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    m_Probes.erase(std::remove(m_Probes.begin(), m_Probes.end(), &probe), m_Probes.end());
    // The arrays are left as they are, so the indices of the other probes stay valid; the removed
    // probe's old entry disappears at the next rebuild. With -1, FillProbeEntries and
    // UpdateProbeTransforms pass over the probe.
    probe.index = -1;
    // Its queued steps would point at a record that may go away.
    m_ImmediateRequests.erase(std::remove_if(m_ImmediateRequests.begin(), m_ImmediateRequests.end(),
                                             [&](const ReflectionProbeUpdateRequest& r) { return r.probe == &probe; }),
                              m_ImmediateRequests.end());
    m_TimeSlicedQueue.erase(std::remove_if(m_TimeSlicedQueue.begin(), m_TimeSlicedQueue.end(),
                                           [&](const ReflectionProbeUpdateRequest& r) { return r.probe == &probe; }),
                            m_TimeSlicedQueue.end());
    if (probe.renderData != nullptr)
    {
        // An unfinished refresh hands its pair back to the cache for another probe with the same
        // key; the textures are not destroyed here.
        probe.renderData->free = true;
        probe.renderData = nullptr;
    }
}

bool ReflectionProbes::IsRegistered(const ReflectionProbe& probe) const { return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end(); }

// ---- Textures and decode values ---------------------------------------------------------------------

int32_t ReflectionProbes::GetProbeTexture(const ReflectionProbe& probe) const
{
    switch (probe.mode)
    {
        case kReflectionProbeCustom:
            return probe.customTexture;
        case kReflectionProbeRealtime:
            // Order of preference for a realtime probe: the caller's target while it still
            // resolves, then the probe's own texture once a refresh has finished, then the baked
            // one. The baked texture therefore stands in until the first refresh is done.
            if (probe.targetTexture != 0 && ResolveTexture(probe.targetTexture) != nullptr)
                return probe.targetTexture;
            if (probe.realtimeTexture != nullptr && probe.realtimeRendered)
                return probe.realtimeTexture->GetInstanceID();
            return probe.bakedTexture;
        case kReflectionProbeBaked:
            return probe.bakedTexture;
        default:
            // An unknown mode is logged and yields 0, which resolves to no texture, so the probe's
            // entry falls back to the black cube.
            ErrorStringObject(Format("Unknown probe mode: %d", probe.mode).c_str(), probe.instanceID);
            return 0;
    }
}

Vector4f ReflectionProbes::GetDecodeValues(const Texture* texture, float intensity)
{
    // Without a texture the intensity plays no part, because the black cube shown instead has
    // nothing to scale.
    const TextureDecodeValues values = texture == nullptr ? GetTextureDecodeValues(0, false)
                                                          : GetTextureDecodeValuesWithIntensity(texture->GetUsageMode(), texture->GetActiveTextureColorSpace() != 0,
                                                                                                GetActiveColorSpace(), intensity);
    return Vector4f(values.x, values.y, values.z, values.w);
}

Vector4f ReflectionProbes::GetProbeDecodeValues(const ReflectionProbe& probe) const { return GetDecodeValues(ResolveTexture(GetProbeTexture(probe)), probe.intensity); }

// The offset is added along the world axes; the probe's rotation and scale do not turn or stretch
// it.
Vector3f ReflectionProbes::GetProbeBoxCenter(const ReflectionProbe& probe) const { return ProbePosition(probe) + probe.boxOffset; }

Vector3f ReflectionProbes::GetProbeBoxExtents(const ReflectionProbe& probe)
{
    // Half the size on each axis, made positive so that a negative size cannot turn the box inside
    // out: a size of (-4, 2, 6) gives extents of (2, 1, 3).
    return Vector3f(std::fabs(probe.boxSize.x * 0.5f), std::fabs(probe.boxSize.y * 0.5f), std::fabs(probe.boxSize.z * 0.5f));
}

AABB ReflectionProbes::GetProbeBox(const ReflectionProbe& probe) const { return AABB(GetProbeBoxCenter(probe), GetProbeBoxExtents(probe)); }

// ---- Probe data -------------------------------------------------------------------------------------

void ReflectionProbes::SetDefaultReflection(int32_t textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    // The default blend is built only during a full rebuild, so the new texture and intensity take
    // effect through this call.
    UpdateProbeData();
}

void ReflectionProbes::UpdateProbeData()
{
    // The arrays are rebuilt from nothing, so an index taken from them earlier is valid only until
    // the next call. Bounds and data get one push each per cube probe, which keeps the same index
    // valid in both.
    m_ProbeBounds.clear();
    m_ProbeData.clear();
    (void)m_ProbeBounds.reserve(m_Probes.size());
    (void)m_ProbeData.reserve(m_Probes.size());

    const Texture* texture = ResolveTexture(m_DefaultTexture);
    ReflectionProbeBlendEntry entry;
    const float infinity = std::numeric_limits<float>::infinity();
    entry.boxCenter = Vector3f(0, 0, 0);
    // Infinite extents make the default box contain every point, so it applies wherever no other
    // probe does.
    entry.boxExtents = Vector3f(infinity, infinity, infinity);
    entry.textureID = int32_t(texture != nullptr ? texture->GetTextureID().id : BlackCubeTextureID().id);
    entry.hdrDecode = GetDecodeValues(texture, m_DefaultIntensity);
    entry.position = Vector3f(0, 0, 0);
    entry.boxProjection = 0.0f;
    m_DefaultBlend.probes[0] = entry;
    // Both entries are the same, so a blend of the two gives the default reflection whatever the
    // factor.
    m_DefaultBlend.probes[1] = entry;
    m_DefaultBlend.blendFactor = 0.0f;

    for (ReflectionProbe* probe : m_Probes)
    {
        // Cards get no entry and do not use up an index: a list of cube, card, cube gets the
        // indices 0, -1, 1.
        if (probe->type == kReflectionProbeTypeCard)
            probe->index = -1;
        else
        {
            // Taken before the push, so that the size is the index of the entry about to be added.
            probe->index = int64_t(m_ProbeBounds.size());
            m_ProbeBounds.push_back(AABB());
            m_ProbeData.push_back(ReflectionProbeData());
        }
        // For a card this returns at once, because its index is -1.
        FillProbeEntries(*probe);
    }
}

void ReflectionProbes::UpdateProbeTransforms()
{
    for (ReflectionProbe* probe : m_Probes)
    {
        // Skips cards and probes that have no entry in the arrays. For the others only the box and
        // the matrix are renewed, which suits a probe that has moved; texture, decode values and
        // masks keep their last values.
        if (probe->index < 0 || size_t(probe->index) >= m_ProbeData.size())
            continue;
        m_ProbeBounds[size_t(probe->index)] = GetProbeBox(*probe);
        Transform* transform = ProbeTransform(*probe);
        m_ProbeData[size_t(probe->index)].probeMatrix = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
    }
}

void ReflectionProbes::FillProbeEntries(ReflectionProbe& probe)
{
    // A probe without an entry is ignored, so a finished refresh may call this for a card as well.
    if (probe.index < 0 || size_t(probe.index) >= m_ProbeData.size())
        return;
    m_ProbeBounds[size_t(probe.index)] = GetProbeBox(probe);
    ReflectionProbeData& data = m_ProbeData[size_t(probe.index)];
    const Texture* texture = ResolveTexture(GetProbeTexture(probe));
    // An entry always gets a texture ID to bind. Whether the texture is the probe's own shows in
    // textureInstanceID, which stays 0 when the black cube stands in.
    data.textureID = texture != nullptr ? texture->GetTextureID() : BlackCubeTextureID();
    data.hdrDecode = GetDecodeValues(texture, probe.intensity);
    data.boxProjection = probe.boxProjection;
    data.importance = probe.importance;
    Transform* transform = ProbeTransform(probe);
    data.probeMatrix = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
    data.boxOffset = probe.boxOffset;
    data.blendDistance = probe.blendDistance;
    data.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
    data.probeInstanceID = probe.instanceID;
    // Without a game object there is no scene to ask, so all bits are set and the probe belongs to
    // every scene.
    data.sceneCullingMask = probe.gameObject != nullptr ? probe.gameObject->GetSceneMask() : ~uint64_t(0);
    data.cullingMask = probe.cullingMask;
}

// ---- Requests ---------------------------------------------------------------------------------------

bool ReflectionProbes::Update()
{
    // Not forced, so a probe whose time-sliced refresh is still pending goes on with it and does
    // not start over each frame.
    for (ReflectionProbe* probe : m_Probes)
        if (probe->refreshMode == kReflectionProbeRefreshEveryFrame && probe->mode == kReflectionProbeRealtime)
            RequestRefresh(*probe, probe->timeSlicingMode, 0, false);
    // Comes after the requests, because they change targetTexture, which decides the texture an
    // entry gets, and before the steps, because captures are to use this frame's entries.
    UpdateProbeData();
    return ProcessRequests();
}

int ReflectionProbes::RequestRefresh(ReflectionProbe& probe, int timeSlicingMode, int32_t targetTexture, bool force)
{
    // This only warns. The request is dropped further down, when ScheduleStep refuses the unlisted
    // probe.
    if (!IsRegistered(probe))
        WarningStringObject("Attempting to update a disabled Reflection Probe. Action will be ignored.", probe.instanceID);
    // The caller gets the ID of the refresh already under way, and its own time slicing mode and
    // target are ignored.
    if (probe.refreshPending && !force)
        return probe.renderID;
    probe.refreshPending = 0;
    if (probe.renderData != nullptr)
    {
        // A forced refresh starts over: the pair the interrupted one held is free again.
        probe.renderData->free = true;
        probe.renderData = nullptr;
    }
    // Must be set before the first step runs: the size of the work textures and the place where
    // the result ends up both depend on it.
    probe.targetTexture = targetTexture;
    probe.refreshRequested = 1;
    // A refused step (an unlisted probe, or a refresh step running) drops the request: nothing is
    // left pending that no step would ever finish.
    bool accepted = true;
    if (timeSlicingMode == kReflectionProbeIndividualFaces)
    {
        // One bit per face, so the masks are 1, 2, 4, 8, 16 and 32. With the convolve and finish
        // steps that makes eight queue entries, and since ProcessRequests takes one per call, a
        // probe alone in the queue needs eight calls.
        for (int face = 0; face < 6; ++face)
            accepted = ScheduleStep(probe, kReflectionProbeStepRenderFaces, 1 << face) && accepted;
        accepted = ScheduleStep(probe, kReflectionProbeStepConvolve, kReflectionProbeAllFaces) && accepted;
        accepted = ScheduleStep(probe, kReflectionProbeStepFinish, kReflectionProbeAllFaces) && accepted;
        // ScheduleStep marks the probe as pending only for a full refresh, so the sliced modes do
        // it here.
        probe.refreshPending = 1;
    }
    else if (timeSlicingMode == kReflectionProbeNoTimeSlicing)
        accepted = ScheduleStep(probe, kReflectionProbeStepFullRefresh, kReflectionProbeAllFaces);
    else
    {
        // The same three stages with all faces in one step, which makes three queue entries in
        // place of eight.
        accepted = ScheduleStep(probe, kReflectionProbeStepRenderFaces, kReflectionProbeAllFaces) && accepted;
        accepted = ScheduleStep(probe, kReflectionProbeStepConvolve, kReflectionProbeAllFaces) && accepted;
        accepted = ScheduleStep(probe, kReflectionProbeStepFinish, kReflectionProbeAllFaces) && accepted;
        probe.refreshPending = 1;
    }
    if (!accepted)
    {
        probe.refreshPending = 0;
        probe.refreshRequested = 0;
    }
    // The ID is the frame number, so requests made in the same frame share it. It is set for a
    // refused request too.
    probe.renderID = CurrentFrame();
    return probe.renderID;
}

void ReflectionProbes::RefreshAll()
{
    // Every registered probe is queued whatever its mode, and a pending refresh is replaced. A
    // target given by an earlier request is reset to 0. The rendering itself waits for
    // ProcessRequests.
    for (ReflectionProbe* probe : m_Probes)
        RequestRefresh(*probe, kReflectionProbeNoTimeSlicing, 0, true);
}

bool ReflectionProbes::ScheduleStep(ReflectionProbe& probe, int step, int faceMask)
{
    if (!IsRegistered(probe))
        return false;
    // The flag is 0 while ProcessRequests runs. Rendering a probe can lead back here, and refusing
    // the step keeps the queues from changing while they are being worked through and stops a
    // probe from refreshing itself without end.
    if (m_NotUpdating == 0)
    {
        WarningStringObject(
            Format("Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.", probe.GetName()).c_str(),
            probe.instanceID);
        return false;
    }
    ReflectionProbeUpdateRequest request;
    request.probe = &probe;
    request.step = step;
    request.faceMask = faceMask;
    if (step == kReflectionProbeStepFullRefresh)
    {
        // One full refresh per probe is enough, so a second request joins the one already queued
        // and still counts as accepted.
        const bool queued = std::any_of(m_ImmediateRequests.begin(), m_ImmediateRequests.end(), [&](const ReflectionProbeUpdateRequest& r) {
            return r.probe == &probe && r.step == kReflectionProbeStepFullRefresh;
        });
        if (!queued)
            m_ImmediateRequests.push_back(request);
        probe.refreshPending = 1;
    }
    else
        m_TimeSlicedQueue.push_back(request);
    // Sliced steps go to the back of the queue without a duplicate test. This first-in, first-out
    // order is what keeps render, convolve and finish in sequence.
    return true;
}

bool ReflectionProbes::ProcessRequests()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    m_CachedRealtimeSetting = quality != nullptr && quality->GetCurrent().realtimeReflectionProbes ? 1 : 0;
    // With realtime probes off, or no quality settings, nothing is dropped: the queued steps stay
    // and run once the setting is on again.
    if (m_CachedRealtimeSetting == 0)
        return false;
    m_NotUpdating = 0;
    bool finished = false;
    for (size_t i = 0; i < m_ImmediateRequests.size();)
    {
        // Copied, because the erase below would leave a reference pointing at the next element or
        // past the end.
        const ReflectionProbeUpdateRequest request = m_ImmediateRequests[i];
        if (request.probe->refreshMode == kReflectionProbeRefreshOnAwake && !RealtimeLightingFullyUpdated())
        {
            ++i;
            continue;
        }
        // The index does not move, since the next request has slid into this place. All immediate
        // requests are worked off in one call.
        m_ImmediateRequests.erase(m_ImmediateRequests.begin() + i);
        // ExecuteStep stands on the left of the || so that it runs even when an earlier step has
        // already set finished.
        finished = ExecuteStep(request) || finished;
    }
    // One sliced step per call, shared by all probes. With two probes at three steps each, the
    // last one finishes on the sixth call.
    if (!m_TimeSlicedQueue.empty())
    {
        const ReflectionProbeUpdateRequest request = m_TimeSlicedQueue.front();
        m_TimeSlicedQueue.pop_front();
        finished = ExecuteStep(request) || finished;
    }
    // Opens scheduling again. It has to be reached after every pass, or each later request would
    // be refused as recursive.
    m_NotUpdating = 1;
    return finished;
}

// ---- Steps ------------------------------------------------------------------------------------------

bool ReflectionProbes::ExecuteStep(const ReflectionProbeUpdateRequest& request)
{
    ReflectionProbe& probe = *request.probe;
    switch (request.step)
    {
        case kReflectionProbeStepRenderFaces:
            RenderFaces(probe, request.faceMask);
            break;
        case kReflectionProbeStepConvolve:
            // Fills level 1 from the rendered level 0. The finish step starts at level 2, so this
            // must have run before it.
            Convolve(probe, true, request.faceMask, 1, 1, false);
            break;
        case kReflectionProbeStepFinish:
            // Filters the remaining levels while the probe still holds its work textures, since
            // FinishRefresh copies them out and gives them up.
            Convolve(probe, true, kReflectionProbeAllFaces, 2, -1, true);
            FinishRefresh(probe);
            return true;
        case kReflectionProbeStepFullRefresh:
        {
            const int bounces = ReflectionBounces();
            // Every bounce is a complete refresh: the finish publishes the result in the probe's
            // entry, and that is what the next bounce can reflect. The finish also returns the
            // work textures, so the next RenderFaces has to acquire a pair again.
            for (int bounce = 0; bounce < bounces; ++bounce)
            {
                RenderFaces(probe, kReflectionProbeAllFaces);
                Convolve(probe, true, kReflectionProbeAllFaces, 1, 1, false);
                Convolve(probe, true, kReflectionProbeAllFaces, 2, -1, true);
                FinishRefresh(probe);
            }
            // Nothing rendered: the request is over all the same.
            if (bounces <= 0)
                probe.refreshPending = 0;
            // Each bounce ends with a finish.
            return bounces > 0;
        }
        default:
            break;
    }
    return false;
}

void ReflectionProbes::RenderFaces(ReflectionProbe& probe, int faceMask)
{
    const bool oneBounce = ReflectionBounces() == 1;
    if (oneBounce)
    {
        // Probes do not see each other in a single bounce.
        const TextureID black = BlackCubeTextureID();
        const Vector4f decode = GetDecodeValues(nullptr, 1.0f);
        // Only the per-frame entries are blackened, the capturing probe's own among them. The
        // probes themselves are untouched, which is why the rebuild at the end of this function
        // can restore everything.
        for (ReflectionProbeData& data : m_ProbeData)
        {
            data.textureID = black;
            data.hdrDecode = decode;
        }
    }
    ReflectionProbeRenderData* renderData = AcquireRenderData(probe);
    if (renderData != nullptr && renderData->target != nullptr)
    {
        // A card is a single image, so the face mask is not passed on.
        if (probe.type == kReflectionProbeTypeCard)
            RenderCardProbe(probe, *renderData->target);
        else
            RenderCubeProbe(&probe, *renderData->target, faceMask);
    }
    // Puts back the textures and decode values blackened above. Without it the cameras of this
    // frame would show black reflections.
    if (oneBounce)
        UpdateProbeData();
}

void ReflectionProbes::Convolve(ReflectionProbe& probe, bool blurFromFirst, int faceMask, int firstLevel, int lastLevel, bool glossy)
{
    // Uses the pair acquired by RenderFaces and does not fetch one itself: before the render there
    // would be nothing to filter. Cards and textures without mip levels are passed over.
    ReflectionProbeRenderData* data = probe.renderData;
    if (data == nullptr || data->target == nullptr || data->scratch == nullptr || !data->target->GetMipMap() || probe.type != kReflectionProbeTypeCube)
        return;
    (void)CubemapFilterMips(data->target, data->scratch, blurFromFirst, faceMask, firstLevel, lastLevel < 0 ? 16 : lastLevel, glossy);
}

void ReflectionProbes::FinishRefresh(ReflectionProbe& probe)
{
    ReflectionProbeRenderData* data = probe.renderData;
    RenderTexture* rendered = data != nullptr ? data->target : nullptr;
    Texture* target = ResolveTexture(probe.targetTexture);
    if (target != nullptr)
    {
        // Both sources are the same texture, so the blend amounts to a plain copy of the rendered
        // cube.
        if (rendered != nullptr && target->Is<RenderTexture>())
            (void)CubemapBlend(rendered, rendered, static_cast<RenderTexture*>(target), 1.0f);
        // A probe with a live target shows that target, so its own texture is dropped. A later
        // refresh without a target creates it anew.
        if (probe.realtimeTexture != nullptr)
        {
            DeleteEngineObject(probe.realtimeTexture);
            probe.realtimeTexture = nullptr;
        }
        target->IncrementContentVersion();
    }
    else
    {
        // Created at the first refresh and then reused, so the instance ID stays the same from one
        // refresh to the next.
        if (probe.realtimeTexture == nullptr)
            probe.realtimeTexture = CreateProbeTexture(probe, CubeRenderTargetsMipmapped());
        if (probe.realtimeTexture != nullptr)
        {
            if (rendered != nullptr)
                (void)CubemapBlend(rendered, rendered, probe.realtimeTexture, 1.0f);
            probe.realtimeTexture->IncrementContentVersion();
        }
    }
    // Has to come before FillProbeEntries, which would otherwise still pick the baked texture on
    // the first refresh.
    probe.realtimeRendered = 1;
    probe.refreshPending = 0;
    probe.lastRefreshFrame = CurrentFrame();
    FillProbeEntries(probe);
    probe.refreshRequested = 0;
    if (data != nullptr)
        data->free = true;
    probe.renderData = nullptr;
}

// ---- Render data and textures -----------------------------------------------------------------------

ReflectionProbeRenderData* ReflectionProbes::AcquireRenderData(ReflectionProbe& probe)
{
    // A sliced refresh comes here once for each face step. Returning the held pair makes all six
    // faces land in the same texture.
    if (probe.renderData != nullptr)
        return probe.renderData;
    GfxDevice& device = GetGfxDevice();
    const Texture* target = ResolveTexture(probe.targetTexture);
    // HDR needs both the probe's wish and a device whose default HDR format really is one.
    // CreateProbeTexture applies the same test, and the two must agree, or the key would describe
    // another format than the texture has.
    const bool hdr = probe.hdr != 0 && IsHDRRenderTextureFormat(device.GetDefaultHDRRenderTextureFormat());
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t sRGB = colorSpace == 1 && !hdr ? 1 : 0;
    // The OpenGL ES and Metal devices report no display identifier.
    const uint64_t display = 0;
    const int32_t type = probe.type;
    // A target sets the size in place of the probe's own resolution, as it does in
    // CreateProbeTexture.
    const int32_t resolution = target != nullptr ? target->GetDataWidth() : probe.resolution;
    const uint8_t hdrByte = hdr ? 1 : 0;
    uint64_t hash1 = 0, hash2 = 0;
    // The key covers what the textures are created from, so that a record can serve another probe.
    // A new creation setting that differs between probes belongs in here as well.
    ProbeHashValue(display, hash1, hash2);
    ProbeHashValue(type, hash1, hash2);
    ProbeHashValue(resolution, hash1, hash2);
    ProbeHashValue(hdrByte, hash1, hash2);
    ProbeHashValue(colorSpace, hash1, hash2);
    ProbeHashValue(sRGB, hash1, hash2);
    const Hash128 key(hash1, hash2);

    for (ReflectionProbeRenderData* data : m_RenderDataCache)
        if (data->free && data->key == key)
        {
            data->free = false;
            probe.renderData = data;
            return data;
        }
    ReflectionProbeRenderData* data = VELTO_NEW(ReflectionProbeRenderData, kMemRenderer);
    data->key = key;
    data->free = false;
    const bool mips = CubeRenderTargetsMipmapped();
    data->target = CreateProbeTexture(probe, mips);
    data->scratch = CreateProbeTexture(probe, mips);
    // Marks the textures as the record's own, which allows ReleaseFreeRenderData to destroy them.
    data->ownsTextures = true;
    m_RenderDataCache.push_back(data);
    probe.renderData = data;
    return data;
}

int ReflectionProbes::ClampResolution(const ReflectionProbe& probe, int resolution)
{
    // Both limits are inclusive: a resolution equal to either passes without a warning. Outside
    // them the warning appears at each call, not once per probe.
    if (resolution < kReflectionProbeMinResolution)
    {
        WarningStringObject(Format("The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                                   int(kReflectionProbeMinResolution), probe.GetName())
                                .c_str(),
                            probe.instanceID);
        resolution = kReflectionProbeMinResolution;
    }
    else if (resolution > kReflectionProbeMaxResolution)
    {
        WarningStringObject(Format("The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                                   int(kReflectionProbeMaxResolution), probe.GetName())
                                .c_str(),
                            probe.instanceID);
        resolution = kReflectionProbeMaxResolution;
    }
    return resolution;
}

RenderTexture* ReflectionProbes::CreateProbeTexture(const ReflectionProbe& probe, bool mipmaps)
{
    GfxDevice& device = GetGfxDevice();
    const bool hdr = probe.hdr != 0 && IsHDRRenderTextureFormat(device.GetDefaultHDRRenderTextureFormat());
    const int format = hdr ? device.GetDefaultHDRRenderTextureFormat() : device.GetDefaultRenderTextureFormat();
    int resolution = probe.resolution;
    // A target overrides the size and also the caller's mipmap choice. The size is clamped
    // afterwards, so a target outside the limits is rendered at the nearest limit.
    if (const Texture* target = ResolveTexture(probe.targetTexture))
    {
        resolution = target->GetDataWidth();
        mipmaps = target->HasMipMap();
    }
    resolution = ClampResolution(probe, resolution);
    RenderTexture* texture = CreateObjectOfType<RenderTexture>(kMemRenderer);
    texture->SetHideFlags(kProbeHideFlags);
    texture->SetName(probe.GetName());
    texture->SetWidth(resolution);
    texture->SetHeight(resolution);
    texture->SetColorFormat(format);
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.type == kReflectionProbeTypeCard ? 2 : 4);
    // Matches the sRGB byte in the render data key; HDR formats hold linear values and need no
    // conversion.
    texture->SetSRGBReadWrite(GetActiveColorSpace() == 1 && !hdr);
    texture->SetMipMap(mipmaps);
    // Convolve writes the lower levels itself, and automatic generation would overwrite its
    // filtered results.
    texture->SetAutoGenerateMips(false);
    texture->SetFilterMode(mipmaps ? 2 : 1);
    texture->SetAnisoLevel(0);
    (void)texture->Create();
    texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return texture;
}

void ReflectionProbes::ReleaseFreeRenderData(bool destroyTextures)
{
    for (size_t i = 0; i < m_RenderDataCache.size();)
    {
        ReflectionProbeRenderData* data = m_RenderDataCache[i];
        // A record in use is kept, since a probe points at it. Wherever free is set to true the
        // probe's pointer is cleared too, so no probe is left holding a record deleted below.
        if (!data->free)
        {
            ++i;
            continue;
        }
        if (destroyTextures && data->ownsTextures)
        {
            if (data->target != nullptr)
                DeleteEngineObject(data->target);
            if (data->scratch != nullptr)
                DeleteEngineObject(data->scratch);
        }
        VELTO_DELETE(data, kMemRenderer);
        // The index stays, because the next record moves into this place.
        m_RenderDataCache.erase(m_RenderDataCache.begin() + i);
    }
}

// ---- Rendering ----------------------------------------------------------------------------------------

Camera* ReflectionProbes::GetProbeCamera()
{
    // The camera is remembered by instance ID and not by pointer, so if it has been destroyed in
    // the meantime the lookup fails and a new one is created.
    if (Object* existing = m_ProbeCamera != 0 ? PPtrResolveInstanceID(m_ProbeCamera, TYPEOF(Camera)) : nullptr)
        return static_cast<Camera*>(existing);
    const char* const components[] = {"Transform", "Camera"};
    GameObject* go = CreateGameObjectWithComponentsAndFlags("Reflection Probes Camera", true, kProbeHideFlags, components, 2);
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return nullptr;
    // Disabled, so that it takes no part in normal rendering and draws only when a capture asks it
    // to.
    camera->SetEnabled(false);
    camera->SetCameraKind(kReflectionCameraType);
    m_ProbeCamera = camera->GetInstanceID();
    return camera;
}

void ReflectionProbes::RenderCubeProbe(ReflectionProbe* probe, RenderTexture& texture, int faceMask)
{
    // Everything may be discarded only when all six faces are drawn again. A step for one face
    // must keep the faces drawn by earlier steps.
    texture.DiscardContentsSelected(faceMask == kReflectionProbeAllFaces, true);
    Camera* camera = GetProbeCamera();
    if (camera == nullptr)
        return;
    Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr ? camera->GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    if (cameraTransform != nullptr)
        cameraTransform->SetRotation(Quaternionf::identity);
    // A card capture leaves the shared camera orthographic, so this is set back each time.
    camera->SetOrthographic(false);
    camera->SetAllowHDR(IsHDRRenderTextureFormat(texture.GetColorFormat()));
    RenderingReflectionProbeScope rendering;
    // Without a probe the capture is of the sky alone: it is taken from the origin, clears to the
    // skybox, and its callback empties the visible lists.
    if (probe == nullptr)
    {
        if (cameraTransform != nullptr)
            cameraTransform->SetPosition(Vector3f(0, 0, 0));
        camera->SetClearFlags(kCameraClearSkybox);
        camera->SetAspect(1.0f);
        (void)RenderCameraToCubemap(*camera, &texture, faceMask, &ReflectionProbeCullNothing, nullptr);
        return;
    }
    if (cameraTransform != nullptr)
        cameraTransform->SetPosition(ProbePosition(*probe));
    // Lives to the end of the function and so covers the render call. Moving it into an inner
    // block would restore the distance too early.
    ProbeShadowDistanceScope shadows(probe->shadowDistance);
    camera->SetNear(probe->nearClip);
    camera->SetFar(probe->farClip);
    camera->SetClearFlags(probe->clearFlags);
    ColorRGBAf background = probe->backgroundColor;
    background.a = 1.0f;
    camera->SetBackgroundColor(background);
    // The cast keeps the bit pattern, so a mask of -1 becomes 0xFFFFFFFF and selects all layers.
    camera->SetCullingMask(uint32_t(probe->cullingMask));
    camera->SetAspect(1.0f);
    // The probe's dynamic-objects choice is a baking option: a capture at run time sees every object.
    (void)RenderCameraToCubemap(*camera, &texture, faceMask);
}

void ReflectionProbes::RenderCardProbe(ReflectionProbe& probe, RenderTexture& texture)
{
    Camera* camera = GetProbeCamera();
    Transform* transform = ProbeTransform(probe);
    if (camera == nullptr || transform == nullptr)
        return;
    Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr ? camera->GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    const Vector3f forward = transform->TransformDirection(Vector3f(0, 0, 1));
    const Vector3f up = transform->TransformDirection(Vector3f(0, 1, 0));
    RenderingReflectionProbeScope rendering;
    if (cameraTransform != nullptr)
    {
        // The camera stands nearClip in front of the card and looks back at it, so its near plane
        // passes through the card's position. With a near clip of 0.3 it stands 0.3 units ahead,
        // and what lies behind the card is captured.
        cameraTransform->SetPosition(transform->GetPosition() + forward * probe.nearClip);
        Quaternionf rotation;
        // When no rotation can be formed from the two directions the camera keeps the one it had.
        if (LookRotationToQuaternion(-forward, -up, &rotation))
            cameraTransform->SetRotation(rotation);
    }
    ProbeShadowDistanceScope shadows(probe.shadowDistance);
    ColorRGBAf background = probe.backgroundColor;
    background.a = 1.0f;
    camera->SetBackgroundColor(background);
    camera->SetNear(probe.nearClip);
    camera->SetFar(probe.farClip);
    camera->SetClearFlags(probe.clearFlags);
    camera->SetCullingMask(uint32_t(probe.cullingMask));
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    const Vector3f scale = transform->GetLossyScale();
    // The lower limit avoids a division by zero for a flat or mirrored card. A scale of (4, 2)
    // gives an orthographic size of 2 and an aspect of 2, a view 8 units wide and 4 high.
    const float sy = std::max(scale.y, 0.01f);
    camera->SetOrthographicSize(sy);
    camera->SetAspect(std::max(scale.x, 0.01f) / sy);
    camera->SetTargetTexture(texture.GetInstanceID());
    camera->RenderFromScript(kRenderFlagSetViewport, 0, 0);
    // Cleared so that the shared camera does not go on pointing at a work texture that the cache
    // may destroy or hand to another probe.
    camera->SetTargetTexture(0);
}
