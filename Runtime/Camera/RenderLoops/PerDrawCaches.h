#pragma once
// The per-draw built-in value caches of a render job. Each remembers the last value it applied and
// writes a new one only when it changes: to the device's built-in values and, unless the batch's
// instancing layout carries the value per instance, to the batch renderer's per-draw sheet, after
// flushing the open batch so that the nodes already collected keep the old value. Also the
// light-probe proxy volume of a renderer and the proxy-volume manager's per-frame switch.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class BatchRenderer;
class Renderer;
struct ActiveLightList;
struct BuiltinShaderParamValues;
struct ObjectLightRecord;
struct ShaderPassContext;

// Built-in value indices the caches write.
enum PerDrawBuiltinVector
{
    kBuiltinVecWorldTransformParams = 37,
    kBuiltinVecLightColor0 = 35,
    kBuiltinVecProbesOcclusion = 47,
    kBuiltinVecLODFade = 64,
    kBuiltinVecLightmapST = 65,
    kBuiltinVecDynamicLightmapST = 66,
    kBuiltinVecSHAr = 67,
    kBuiltinVecSHC = 73,
    kBuiltinVecSpecCube0HDR = 99,
    kBuiltinVecSpecCube1HDR = 103,
    kBuiltinVecProbeVolumeMin = 110,
    kBuiltinVecProbeVolumeSizeInv = 111,
    kBuiltinVecProbeVolumeParams = 112,
};
enum PerDrawBuiltinMatrix
{
    kBuiltinMatLightmapMatrix = 10,
    kBuiltinMatProbeVolumeWorldToObject = 18,
};
enum PerDrawBuiltinTexture
{
    kBuiltinTexSpecCube0 = 20,
    kBuiltinTexSpecCube1 = 21,
    kBuiltinTexProbeVolumeSH = 22,
};
// The property-name ids of built-in values.
inline int32_t BuiltinVectorID(int index) { return int32_t(0x40000000u | uint32_t(index)); }
inline int32_t BuiltinMatrixID(int index) { return int32_t(0x80000000u | uint32_t(index)); }
inline int32_t BuiltinTextureID(int index) { return int32_t(0xC0000000u | uint32_t(index)); }

// The per-instance built-in groups of an instancing layout (its built-in mask) the caches look at.
enum PerInstanceBuiltinBits : uint32_t
{
    kPerInstanceLODFadeBits = 1u << 0,
    kPerInstanceSHBits = 0x3F8u,  // the seven SH vectors
    kPerInstanceProbeOcclusionBits = 1u << 10,
    kPerInstanceLightmapSTBits = (1u << 11) | (1u << 12),
};

// Built-in keywords the caches switch.
enum { kKeywordLightProbeSH = 16, kKeywordLODFadePercentage = 24, kKeywordLODFadeCrossfade = 25 };

// Writes a built-in vector to the device block and to the batch's per-draw sheet.
void SetPerDrawBuiltinVector(BatchRenderer& batch, int index, const Vector4f& value);

// ---- LOD fade ------------------------------------------------------------------------------------
struct LODFadeCache
{
    BatchRenderer* batch = nullptr;
    BuiltinShaderParamValues* builtins = nullptr;
    float fade = 0.0f;
};
void InitLODFadeCache(LODFadeCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins);
void SetLODFade(LODFadeCache& cache, float fade);
// Whether two fade values draw the same: same sign, and negative within 1e-6, or positive in the
// same sixteenth.
bool IsSameLODFade(float cached, float fade);
// (|f|, min(floor(16 |f|), 15) / 16, 0, 0).
Vector4f MakeLODFadeVector(float fade);
// -1 percentage, 1 cross-fade, anything else neither.
void SetLODFadeKeywordMode(ShaderPassContext& state, int mode);
void SetLODFadeDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& state, float fade);

// ---- Light-probe SH ------------------------------------------------------------------------------
struct SHBlock
{
    Vector4f vectors[7];
    bool operator==(const SHBlock& other) const;
};
struct SHCache
{
    BatchRenderer* batch = nullptr;
    BuiltinShaderParamValues* builtins = nullptr;
    ShaderPassContext* state = nullptr;
    SHBlock block = {};
    bool zeroBlock = true;
};
void InitSHCache(SHCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins, ShaderPassContext& state);
void SetSH(BatchRenderer& batch, ShaderPassContext& state, const SHBlock& block, bool on);
void SetSHDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& state, const SHBlock& block, bool on);

// ---- Probe occlusion -----------------------------------------------------------------------------
struct ProbeOcclusionCache
{
    BatchRenderer* batch = nullptr;
    BuiltinShaderParamValues* builtins = nullptr;
    Vector4f value = Vector4f(0, 0, 0, 0);
};
void InitProbeOcclusionCache(ProbeOcclusionCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins);
void SetProbeOcclusion(ProbeOcclusionCache& cache, const Vector4f& value);

// ---- Main light colour ---------------------------------------------------------------------------
struct LightColorCache
{
    BatchRenderer* batch = nullptr;
    BuiltinShaderParamValues* builtins = nullptr;
    float fade = 0.0f;
};
void InitLightColorCache(LightColorCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins);
// The main light of the record (an index into the lights) with its fade factor.
void SetMainLightFade(LightColorCache& cache, const ObjectLightRecord& record, const ActiveLightList& lights);
void SetMainLightColorDirect(LightColorCache& cache, const ObjectLightRecord& record, const ActiveLightList& lights);

// ---- Reflection probes ---------------------------------------------------------------------------
struct ReflectionProbeEntry
{
    Vector4f boxCenter = Vector4f(0, 0, 0, 0);
    Vector4f boxExtents = Vector4f(0, 0, 0, 0);
    int32_t cubeTextureID = 0;
    Vector4f hdrDecode = Vector4f(0, 0, 0, 0);
    Vector4f position = Vector4f(0, 0, 0, 0);
};
struct ReflectionProbeBlock
{
    ReflectionProbeEntry probes[2];
    float blend = 0.0f;
    bool operator==(const ReflectionProbeBlock& other) const;
};
struct ReflectionProbeCache
{
    BatchRenderer* batch = nullptr;
    ReflectionProbeBlock block;
};
void InitReflectionProbeCache(ReflectionProbeCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins);
void SetReflectionProbes(BatchRenderer& batch, const ReflectionProbeBlock& block);

// ---- Light-probe proxy volumes -------------------------------------------------------------------
struct ProxyVolumeRecord
{
    int32_t textureA = 0;
    int32_t textureB = 0;  // for nodes of lighting class 3
    float parameter = 1.0f;
    Vector3f center = Vector3f(0, 0, 0);
    Vector3f extents;
    Matrix4x4f worldToObject;
    uint8_t flag = 1;
};
// The default record (no volume): the built-in default 3D texture, parameter 1, infinite extents,
// identity matrix, flag 1.
ProxyVolumeRecord MakeDefaultProxyVolumeRecord();
struct ProxyVolumeCache
{
    BatchRenderer* batch = nullptr;
    int16_t volumeIndex = -1;
    int32_t lightingClass = 4;
};
void InitProxyVolumeCache(ProxyVolumeCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins);
void GetProxyVolumeRecord(const ProxyVolumeRecord* records, int count, int index, ProxyVolumeRecord& out);
void SetProxyVolume(BatchRenderer& batch, const ProxyVolumeRecord& record, int lightingClass, bool enabled);

// What a renderer using a proxy volume receives; the default record stands for no volume.
using LightProbeProxyVolumeRendererData = ProxyVolumeRecord;

class LightProbeProxyVolume;
struct ProbeContext;

// What one frame's update of the proxy volumes reads of the scene and the device.
struct LightProbeProxyVolumeFrame
{
    bool hasLightProbes = false;          // the scene's light probe data with at least one probe
    bool supported = false;               // LightProbeProxyVolumeManager::IsSupported()
    bool tierEnablesProxyVolumes = false; // the current graphics tier's "enableLPPV"
    bool realtimeTexturesNeeded = false;  // realtime global illumination needs the realtime textures
    const ProbeContext* lighting = nullptr;  // the scene's lighting captured for the fills; null: none
};

// The proxy volumes of the scene, in registration order, and one renderer record per volume,
// rebuilt by every update. No component registers volumes in this engine yet, so at run time the
// list stays empty and every renderer that asks for a volume gets the default record.
class LightProbeProxyVolumeManager
{
public:
    // -1 unless enabled and the renderer's light-probe usage asks for a proxy volume (2); then the
    // index of the volume on the renderer's game object or else on its override object, -1 when
    // neither has one.
    int16_t GetRendererVolumeIndex(const Renderer& renderer) const;
    // Empties the records; enabled = scene light-probe data, its probes present, and the graphics
    // tier's "enableLPPV".
    void UpdateEnabled(bool hasLightProbeData, bool probesPresent, bool tierEnablesProxyVolumes);
    // Once per frame (nothing with no volumes): every volume gets its index, bounds and resolution;
    // when enabled, a volume that is dirty, refreshes every frame, or whose realtime textures are
    // missing or superfluous is refilled and uploaded; then its record is appended.
    void Update(const LightProbeProxyVolumeFrame& frame);
    // Marks every volume of automatic refresh dirty (the scene's light probes changed).
    void OnLightProbesChanged();
    // Whether the device can sample the volumes' textures: device kinds 2, 13, 14, 16, 17, 18, 21
    // and 23 (not the OpenGL ES kinds), 3D textures, and graphics format 87 or else 52.
    static bool IsSupported();

    void AddVolume(LightProbeProxyVolume& volume);
    void RemoveVolume(LightProbeProxyVolume& volume);
    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }

    bool IsEnabled() const { return m_Enabled; }
    const dynamic_array<ProxyVolumeRecord>& GetRecords() const { return m_Records; }

private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    dynamic_array<ProxyVolumeRecord> m_Records;
    bool m_Enabled = false;
};
LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager();
// Connects the manager to the global lightProbesChanged callbacks, and back off; the render loops'
// start-up and clean-up call them.
void ConnectLightProbeProxyVolumesToProbeChanges();
void DisconnectLightProbeProxyVolumesFromProbeChanges();
