#pragma once
// The reflection probe manager: the probes of the running scenes, turned once per frame into the
// flat bounds and data arrays every camera's culling copies (with the default blend data a renderer
// gets when no probe covers it), and the refreshes of realtime probes, rendered by a hidden camera
// into cube render textures, optionally spread over several frames.
//
// Probes are records the reflection probe component (ReflectionProbeComponent.h) lists while it is
// enabled on an active game object; without probes every renderer sees the default (sky)
// reflection. All of it runs on the main thread; the culling jobs read the two arrays.
#include <cstdint>
#include <deque>

#include "Runtime/Camera/ReflectionProbeTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class GameObject;
class RenderTexture;
class Texture;

enum ReflectionProbeType { kReflectionProbeTypeCube = 0, kReflectionProbeTypeCard = 1 };
enum ReflectionProbeMode { kReflectionProbeBaked = 0, kReflectionProbeRealtime = 1, kReflectionProbeCustom = 2 };
// Any other value: only on request.
enum ReflectionProbeRefreshMode { kReflectionProbeRefreshOnAwake = 0, kReflectionProbeRefreshEveryFrame = 1, kReflectionProbeRefreshOnRequest = 2 };
enum ReflectionProbeTimeSlicing
{
    kReflectionProbeAllFacesAtOnce = 0,
    kReflectionProbeIndividualFaces = 1,
    kReflectionProbeNoTimeSlicing = 2,
};
enum ReflectionProbeUpdateStep
{
    kReflectionProbeStepRenderFaces = 0,
    kReflectionProbeStepConvolve = 1,
    kReflectionProbeStepFinish = 2,
    kReflectionProbeStepFullRefresh = 3,
};
enum { kReflectionProbeAllFaces = 63, kReflectionProbeMinResolution = 16, kReflectionProbeMaxResolution = 2048 };

// A pair of render textures a refresh renders and convolves in, kept for reuse while free.
struct ReflectionProbeRenderData
{
    Hash128 key;
    bool free = false;
    RenderTexture* target = nullptr;
    RenderTexture* scratch = nullptr;
    bool ownsTextures = true;
};

// The probe record as the manager reads and writes it.
struct ReflectionProbe
{
    int32_t instanceID = 0;                  // the context of its log messages
    GameObject* gameObject = nullptr;        // its Transform gives position and orientation
    int32_t type = kReflectionProbeTypeCube;
    int32_t mode = kReflectionProbeBaked;
    int32_t refreshMode = kReflectionProbeRefreshOnAwake;
    int32_t timeSlicingMode = kReflectionProbeAllFacesAtOnce;
    int32_t resolution = 128;
    int16_t importance = 1;
    Vector3f boxSize = Vector3f(10, 10, 10);
    Vector3f boxOffset = Vector3f(0, 0, 0);
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 100.0f;
    int32_t cullingMask = -1;
    int32_t clearFlags = 1;
    ColorRGBAf backgroundColor = ColorRGBAf(0.192f, 0.302f, 0.475f, 0.0f);
    int32_t bakedTexture = 0;
    int32_t customTexture = 0;
    float intensity = 1.0f;
    float blendDistance = 1.0f;
    uint8_t hdr = 1;
    uint8_t boxProjection = 0;
    uint8_t dynamicObjects = 0;
    uint8_t refreshPending = 0;
    int32_t lastRefreshFrame = 0;
    int32_t renderID = 0;
    int64_t index = -1;                      // into the bounds and data arrays; -1 when not placed
    uint8_t refreshRequested = 0;
    RenderTexture* realtimeTexture = nullptr;
    ReflectionProbeRenderData* renderData = nullptr;
    int32_t targetTexture = 0;
    uint8_t realtimeRendered = 0;

    // The game object's name ("" without one).
    const char* GetName() const;
};

struct ReflectionProbeUpdateRequest
{
    ReflectionProbe* probe = nullptr;
    int32_t faceMask = kReflectionProbeAllFaces;
    int32_t step = kReflectionProbeStepRenderFaces;
};

class ReflectionProbes
{
public:
    ReflectionProbes();
    // Frees the cached render data records (their textures stay with the object registry).
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    // The probe component's registration while it is enabled (appended; removal keeps the order).
    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(ReflectionProbe& probe);
    bool IsRegistered(const ReflectionProbe& probe) const;
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    // The render settings' default reflection (texture instance id, 0 none) and intensity; the probe
    // data is rebuilt.
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    int32_t GetDefaultReflectionTexture() const { return m_DefaultTexture; }
    float GetDefaultReflectionIntensity() const { return m_DefaultIntensity; }

    // Once per frame: requests the refresh of every realtime probe that refreshes every frame,
    // rebuilds the probe data and runs the pending refresh steps. True when a finish step ran.
    bool Update();
    // Queues a refresh of the probe (time-slicing mode, target texture instance id or 0, force) and
    // answers the render id: the frame of the request, or the pending refresh's unless forced.
    int RequestRefresh(ReflectionProbe& probe, int timeSlicingMode, int32_t targetTexture, bool force);
    // Every probe refreshes at once, forced, into its own texture.
    void RefreshAll();
    // Frees the cache records that are free (with their textures when asked and owned).
    void ReleaseFreeRenderData(bool destroyTextures);

    // Rebuilds the bounds, data and default blend from the registered probes.
    void UpdateProbeData();
    // Only the placed probes' positions: their boxes and matrices follow their transforms (the
    // textures stay, so a refresh in progress keeps its probes out of each other's view).
    void UpdateProbeTransforms();
    const dynamic_array<AABB>& GetProbeBounds() const { return m_ProbeBounds; }
    const dynamic_array<ReflectionProbeData>& GetProbeData() const { return m_ProbeData; }
    const ReflectionProbeBlendData& GetDefaultBlendData() const { return m_DefaultBlend; }

    // The instance id of the texture the probe shows now (0: none, or an unknown mode).
    int32_t GetProbeTexture(const ReflectionProbe& probe) const;
    Vector4f GetProbeDecodeValues(const ReflectionProbe& probe) const;
    // The decode values of a texture (null: the gamma default) with an intensity.
    static Vector4f GetDecodeValues(const Texture* texture, float intensity);
    AABB GetProbeBox(const ReflectionProbe& probe) const;
    Vector3f GetProbeBoxCenter(const ReflectionProbe& probe) const;
    // The deferred pass's box: the half extents only.
    static Vector3f GetProbeBoxExtents(const ReflectionProbe& probe);

    // The cube edge a refresh renders the probe at: the resolution asked for, clamped to 16..2048
    // with a warning naming the probe.
    static int ClampResolution(const ReflectionProbe& probe, int resolution);

    // The hidden camera of the refreshes, made on first use.
    Camera* GetProbeCamera();

    // What waits (tests look at the queues).
    const dynamic_array<ReflectionProbeUpdateRequest>& GetImmediateRequests() const { return m_ImmediateRequests; }
    const std::deque<ReflectionProbeUpdateRequest>& GetTimeSlicedQueue() const { return m_TimeSlicedQueue; }
    const dynamic_array<ReflectionProbeRenderData*>& GetRenderDataCache() const { return m_RenderDataCache; }
    bool IsUpdating() const { return m_NotUpdating == 0; }

private:
    // False when the step is not queued (an unlisted probe, or a step already running).
    bool ScheduleStep(ReflectionProbe& probe, int step, int faceMask);
    bool ProcessRequests();
    // True when the step finished a refresh.
    bool ExecuteStep(const ReflectionProbeUpdateRequest& request);
    void RenderFaces(ReflectionProbe& probe, int faceMask);
    void Convolve(ReflectionProbe& probe, bool blurFromFirst, int faceMask, int firstLevel, int lastLevel, bool glossy);
    void FinishRefresh(ReflectionProbe& probe);
    void FillProbeEntries(ReflectionProbe& probe);
    ReflectionProbeRenderData* AcquireRenderData(ReflectionProbe& probe);
    RenderTexture* CreateProbeTexture(const ReflectionProbe& probe, bool mipmaps);
    void RenderCubeProbe(ReflectionProbe* probe, RenderTexture& texture, int faceMask);
    void RenderCardProbe(ReflectionProbe& probe, RenderTexture& texture);

    int32_t m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    int32_t m_ProbeCamera = 0;
    dynamic_array<ReflectionProbe*> m_Probes;
    int32_t m_CachedRealtimeSetting = -1;
    uint8_t m_NotUpdating = 1;
    dynamic_array<ReflectionProbeRenderData*> m_RenderDataCache;
    dynamic_array<ReflectionProbeUpdateRequest> m_ImmediateRequests;
    std::deque<ReflectionProbeUpdateRequest> m_TimeSlicedQueue;
    dynamic_array<AABB> m_ProbeBounds;
    dynamic_array<ReflectionProbeData> m_ProbeData;
    ReflectionProbeBlendData m_DefaultBlend;
};

// The one manager; null before CreateReflectionProbes and after DestroyReflectionProbes.
ReflectionProbes* GetReflectionProbes();
// Makes the manager, registers its active-scene and refresh-all callbacks and makes the anchor
// manager (a second call does nothing).
void CreateReflectionProbes();
void DestroyReflectionProbes();

// Whether a probe refresh is rendering now (the sky then shows no sun colour).
bool IsRenderingReflectionProbe();
