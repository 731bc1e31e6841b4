#pragma once
// A light-probe proxy volume: a small 3D grid over a game object's renderers (or a box of its own)
// whose cells sample the scene's light probes, packed into two double-buffered 3D textures, the
// combined (baked and realtime) lighting and, when realtime global illumination needs it, the
// realtime lighting alone. Renderers that use the volume get one record with the current textures
// and the mapping from world space into the grid. The volume lives here, with the probe context
// that its fill samples through; the manager (PerDrawCaches.h) updates it once per frame.
#include <cstdint>

#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class Texture3D;
struct ProbeContext;

enum ProxyVolumeBoundingBoxMode
{
    kProxyVolumeBoxAutomaticLocal = 0,
    kProxyVolumeBoxAutomaticWorld = 1,
    kProxyVolumeBoxCustom = 2,
};
enum ProxyVolumeResolutionMode { kProxyVolumeResolutionAutomatic = 0, kProxyVolumeResolutionCustom = 1 };
enum ProxyVolumeRefreshMode { kProxyVolumeRefreshAutomatic = 0, kProxyVolumeRefreshEveryFrame = 1, kProxyVolumeRefreshViaScripting = 2 };
// 0: probes on the cell corners, so the outer probes lie on the box faces; otherwise cell centres.
enum ProxyVolumeProbePositionMode { kProxyVolumeProbesCellCorner = 0, kProxyVolumeProbesCellCenter = 1 };

// The most cells along one axis.
constexpr int kProxyVolumeMaxResolution = 32;
// The graphics formats the device must sample: the preferred four-float format, else the one whose
// channels come rotated.
constexpr int kProxyVolumeTexelFormat = 87;
constexpr int kProxyVolumeFallbackFormat = 52;

class LightProbeProxyVolume
{
public:
    // The owner's Transform places the volume; a volume without one sits at the origin, unscaled.
    explicit LightProbeProxyVolume(GameObject* gameObject);
    // Leaves the scene's manager and destroys the volume's textures.
    ~LightProbeProxyVolume();
    LightProbeProxyVolume(const LightProbeProxyVolume&) = delete;
    LightProbeProxyVolume& operator=(const LightProbeProxyVolume&) = delete;

    GameObject* GetGameObject() const { return m_GameObject; }

    // ---- Settings (the component's fields) ----------------------------------------------------
    int32_t boundingBoxMode = kProxyVolumeBoxAutomaticLocal;
    int32_t resolutionMode = kProxyVolumeResolutionAutomatic;
    int32_t refreshMode = kProxyVolumeRefreshAutomatic;
    int32_t customResolution[3] = {4, 4, 4};
    float probeDensity = 1.0f;              // probes per world unit in automatic resolution mode
    Vector3f customBoxSize;                 // (+inf, +inf, +inf): not set yet
    Vector3f customBoxOrigin = Vector3f(0, 0, 0);
    int32_t probePositionMode = kProxyVolumeProbesCellCorner;

    // ---- State of the last update -------------------------------------------------------------
    AABB localBounds;
    AABB worldBounds;
    int32_t resolution[3] = {1, 1, 1};
    int16_t volumeIndex = -1;
    bool dirty = true;

    // Marks the volume for a refill in the next update.
    void MarkDirty() { dirty = true; }

    // The box in the volume's space (sized from the hierarchy's proxy-volume renderers unless
    // custom), the box in world space, and, in automatic refresh mode, dirty on any movement.
    void UpdateBounds();
    // The cells per axis, from the custom resolution or the probe density, at most 32; in automatic
    // refresh mode dirty when they change.
    void UpdateResolution();
    // Makes sure the current combined textures have the grid's size, and the realtime textures
    // exist exactly when they are needed. False when a texture could not be made (the volume is
    // then not filled).
    [[nodiscard]] bool CreateTextures(bool realtimeTexturesNeeded);
    // Switches to the other buffer and fills it from the captured lighting, one job per 64 cells.
    // rotateTexels writes every texel as (w, x, y, z), for devices without the preferred float
    // format.
    void FillTextures(const ProbeContext& lighting, bool rotateTexels);
    // Uploads the current textures without mip generation.
    void UploadTextures();

    Matrix4x4f GetVolumeLocalToWorld() const;
    Matrix4x4f GetVolumeWorldToLocal() const;
    // The local half extents, stretched so that corner probes land on the box faces in cell-corner
    // mode.
    Vector3f GetProbeGridExtents() const;
    // The sample positions of the cells, z then y then x slowest first, in world space.
    void GetSamplePositions(dynamic_array<Vector3f>& out) const;

    // The record the volume's renderers get.
    ProxyVolumeRecord GetRendererData() const;

    Texture3D* GetCombinedTexture() const;  // current buffer; null before the first fill
    Texture3D* GetRealtimeTexture() const;  // current buffer; null when none
    int GetCurrentBuffer() const { return m_CurrentBuffer; }

private:
    // Instance ids of the textures, two buffers of each kind (0: none).
    void DestroyTextures(int32_t* textures);

    GameObject* m_GameObject;
    int32_t m_CombinedTextures[2] = {0, 0};
    int32_t m_RealtimeTextures[2] = {0, 0};
    int32_t m_CurrentBuffer = 0;
};
