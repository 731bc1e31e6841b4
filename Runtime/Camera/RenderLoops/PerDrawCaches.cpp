/*
 * Applies the built-in shader values that can differ from draw to draw, and tracks the light-probe
 * proxy volumes some of them come from. An Init function pairs a cache with its batch and starting
 * values; afterwards a setter either drops an unchanged value or flushes the batch and writes to
 * both the device built-ins and the batch's per-draw sheet. When the instancing layout carries a
 * value per instance, the sheet and the flush are skipped. For proxy volumes, the manager's update
 * fills a record list, a renderer is mapped to an index into it, and the record found there is
 * handed to the batch.
 */
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolume.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    // NaN fails both comparisons and so counts as 0, the same as no fade.
    int Sign(float value) { return value < 0.0f ? -1 : (value > 0.0f ? 1 : 0); }

    Vector4f ToVector(const ColorRGBAf& color) { return Vector4f(color.r, color.g, color.b, color.a); }

    // The alpha of an absent light is 0 too, so the result is a plain zero vector when the index
    // is out of range or the light has no data.
    Vector4f MainLightColor(const ObjectLightRecord& record, const ActiveLightList& lights)
    {
        if (record.mainLight < 0 || size_t(record.mainLight) >= lights.lights.size())
            return Vector4f(0, 0, 0, 0);
        const SharedLightData* data = lights.lights[size_t(record.mainLight)].lightData;
        return data != nullptr ? ToVector(data->m_FinalColor) : Vector4f(0, 0, 0, 0);
    }

    void SetBuiltinTexture(BuiltinShaderParamValues& builtins, int index, int32_t textureID, int32_t dimension)
    {
        AssignTexturePropertyValue(builtins.textures[index], textureID, dimension, 0, 0, GetBuiltinTextureParamName(index));
        // The texture slot is written in place rather than through a setter of the block, so the
        // dirty flag has to be raised here.
        builtins.dirty = true;
    }

    // Writes without flushing, like its matrix and vector counterparts: the caller flushes once
    // before a group of writes, or nodes already collected would be drawn with the new value.
    void SetPerDrawBuiltinTexture(BatchRenderer& batch, int index, int32_t textureID, int32_t dimension)
    {
        SetBuiltinTexture(batch.GetBuiltins(), index, textureID, dimension);
        // The sheet is keyed by a tagged id, not by the bare index: texture index 20 becomes
        // 0xC0000014. The tag bits keep vectors, matrices and textures of equal index apart.
        batch.GetPerDrawProperties().SetTextureParams(BuiltinTextureID(index), textureID, dimension, 0);
        batch.MarkPerDrawPending();
    }

    void SetPerDrawBuiltinMatrix(BatchRenderer& batch, int index, const Matrix4x4f& value)
    {
        batch.GetBuiltins().SetMatrix(index, value);
        batch.GetPerDrawProperties().SetMatrix(BuiltinMatrixID(index), value, 0);
        batch.MarkPerDrawPending();
    }

    void SetKeyword(ShaderPassContext& state, int keyword, bool on)
    {
        if (on)
            state.keywords.Enable(keyword);
        else
            state.keywords.Disable(keyword);
    }
}

// Does not flush. The caller has to do so before the first of its writes while the batch holds
// nodes that need the old value.
void SetPerDrawBuiltinVector(BatchRenderer& batch, int index, const Vector4f& value)
{
    batch.GetBuiltins().SetVector(index, value);
    batch.GetPerDrawProperties().SetVector(BuiltinVectorID(index), value, 0);
    batch.MarkPerDrawPending();
}

// ---- LOD fade ------------------------------------------------------------------------------------

Vector4f MakeLODFadeVector(float fade)
{
    const float magnitude = std::fabs(fade);
    // 0.3 gives floor(4.8) / 16 = 0.25. A full fade of 1.0 would give 16 / 16, so the cap holds it
    // at 15 / 16 = 0.9375. The sign is lost here; SetLODFadeDirect passes it on through the
    // keywords.
    const float quantised = std::min(std::floor(16.0f * magnitude), 15.0f) / 16.0f;
    return Vector4f(magnitude, quantised, 0, 0);
}

bool IsSameLODFade(float cached, float fade)
{
    const int sign = Sign(fade);
    if (sign != Sign(cached))
        return false;
    // Negative fades are compared almost exactly, since no sixteenth step is applied to them.
    if (sign < 0)
        return std::fabs(cached - fade) <= 1e-6f;
    if (sign == 0)
        return true;
    // 0.50 and 0.55 both floor to 8 and count as equal, so the unquantised magnitude in x may lag
    // behind by up to a sixteenth. 0.55 and 0.57 floor to 8 and 9 and cause a write.
    return std::floor(16.0f * cached) == std::floor(16.0f * fade);
}

void InitLODFadeCache(LODFadeCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins)
{
    cache.batch = &batch;
    cache.builtins = &builtins;
    // Zero matches the vector written next, so cache and device agree from the start and a first
    // fade of 0 costs no flush.
    cache.fade = 0.0f;
    builtins.SetVector(kBuiltinVecLODFade, Vector4f(0, 0, 0, 0));
}

// Changes the fade vector only; the percentage and cross-fade keywords are left as they are,
// unlike in SetLODFadeDirect.
void SetLODFade(LODFadeCache& cache, float fade)
{
    BatchRenderer& batch = *cache.batch;
    // Nodes with different fades can share a batch when each instance brings its own, so neither a
    // flush nor a sheet entry is needed.
    if (batch.HasPerInstance(kPerInstanceLODFadeBits))
    {
        cache.builtins->SetVector(kBuiltinVecLODFade, MakeLODFadeVector(fade));
        cache.fade = fade;
        return;
    }
    if (IsSameLODFade(cache.fade, fade))
        return;
    // Has to come before the writes below, because the nodes collected so far belong to the old
    // fade.
    batch.Flush();
    const Vector4f value = MakeLODFadeVector(fade);
    cache.builtins->SetVector(kBuiltinVecLODFade, value);
    batch.GetPerDrawProperties().SetVector(BuiltinVectorID(kBuiltinVecLODFade), value, 0);
    batch.MarkPerDrawPending();
    cache.fade = fade;
}

// Both keywords are set on every call, so going from 1 to -1 also turns cross-fade off, and 0
// turns off both.
void SetLODFadeKeywordMode(ShaderPassContext& state, int mode)
{
    SetKeyword(state, kKeywordLODFadePercentage, mode == -1);
    SetKeyword(state, kKeywordLODFadeCrossfade, mode == 1);
}

void SetLODFadeDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& state, float fade)
{
    builtins.SetVector(kBuiltinVecLODFade, MakeLODFadeVector(fade));
    SetLODFadeKeywordMode(state, Sign(fade));
}

// ---- Light-probe SH ------------------------------------------------------------------------------

bool SHBlock::operator==(const SHBlock& other) const
{
    // Compared bit for bit, as 64-bit words.
    uint64_t a[14];
    // Seven vectors of four floats take 112 bytes, exactly fourteen words. Comparing bits means
    // 0.0 and -0.0 differ, while a NaN equals an identical NaN. The copies avoid reading floats
    // through an integer pointer.
    uint64_t b[14];
    std::memcpy(a, vectors, sizeof(a));
    std::memcpy(b, other.vectors, sizeof(b));
    for (int i = 0; i < 14; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The vectors are written even when the keyword goes off. The seventh lands in slot 67 + 6 = 73,
// which is kBuiltinVecSHC, so a main-light fade stored in its w lasts only until the next SH
// write.
void SetSHDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& state, const SHBlock& block, bool on)
{
    SetKeyword(state, kKeywordLightProbeSH, on);
    for (int i = 0; i < 7; ++i)
        builtins.SetVector(kBuiltinVecSHAr + i, block.vectors[i]);
}

// Neither compares nor flushes, and does not take the SHCache: the caller decides whether the
// block changed, flushes the batch, and keeps the cache's block and zeroBlock current.
void SetSH(BatchRenderer& batch, ShaderPassContext& state, const SHBlock& block, bool on)
{
    ShaderPropertySheet& sheet = batch.GetPerDrawProperties();
    // Makes room up front for the most entries this call can add, one per SH vector.
    sheet.Reserve(sheet.GetPropertyCount() + 7);
    SetSHDirect(batch.GetBuiltins(), state, block, on);
    for (int i = 0; i < 7; ++i)
        sheet.SetVector(BuiltinVectorID(kBuiltinVecSHAr + i), block.vectors[i], 0);
    batch.MarkPerDrawPending();
}

void InitSHCache(SHCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins, ShaderPassContext& state)
{
    cache.batch = &batch;
    cache.builtins = &builtins;
    cache.state = &state;
    cache.block = SHBlock();
    cache.zeroBlock = true;
    SetSHDirect(builtins, state, cache.block, false);
}

// ---- Probe occlusion -----------------------------------------------------------------------------

void InitProbeOcclusionCache(ProbeOcclusionCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins)
{
    cache.batch = &batch;
    cache.builtins = &builtins;
    cache.value = Vector4f(0, 0, 0, 0);
    builtins.SetVector(kBuiltinVecProbesOcclusion, cache.value);
}

void SetProbeOcclusion(ProbeOcclusionCache& cache, const Vector4f& value)
{
    BatchRenderer& batch = *cache.batch;
    if (batch.HasPerInstance(kPerInstanceProbeOcclusionBits))
    {
        cache.value = value;
        cache.builtins->SetVector(kBuiltinVecProbesOcclusion, value);
        return;
    }
    const Vector4f d(value.x - cache.value.x, value.y - cache.value.y, value.z - cache.value.z, value.w - cache.value.w);
    // The limit is on the squared distance, so it amounts to a distance of 1e-5: a change of 0.001
    // in one component gives 1e-6 and is written. A skipped value does not move the cache, so slow
    // drift still adds up until it passes the limit.
    if (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w <= 1e-10f)
        return;
    cache.value = value;
    batch.Flush();
    cache.builtins->SetVector(kBuiltinVecProbesOcclusion, value);
    batch.GetPerDrawProperties().SetVector(BuiltinVectorID(kBuiltinVecProbesOcclusion), value, 0);
    batch.MarkPerDrawPending();
}

// ---- Main light colour ---------------------------------------------------------------------------

void InitLightColorCache(LightColorCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins)
{
    cache.batch = &batch;
    cache.builtins = &builtins;
    // No colour is written here. A first fade of 0 therefore counts as unchanged in
    // SetMainLightFade, while a first fade of 1 writes the colour.
    cache.fade = 0.0f;
}

void SetMainLightFade(LightColorCache& cache, const ObjectLightRecord& record, const ActiveLightList& lights)
{
    BatchRenderer& batch = *cache.batch;
    const float fade = record.mainLightFade;
    if (batch.HasPerInstance(kPerInstanceSHBits))
    {
        // The instanced light values carry the fade in "velto_SHC".w.
        cache.fade = fade;
        // Read back first so that only w changes; x, y and z belong to the SH values.
        Vector4f shc = cache.builtins->GetVector(kBuiltinVecSHC);
        shc.w = fade;
        cache.builtins->SetVector(kBuiltinVecSHC, shc);
        return;
    }
    if (std::fabs(cache.fade - fade) <= 1e-6f)
        return;
    cache.fade = fade;
    const Vector4f color = MainLightColor(record, lights);
    // Alpha is scaled along with the colour: (2, 1, 0.5, 1) at fade 0.5 becomes (1, 0.5, 0.25,
    // 0.5).
    const Vector4f faded(color.x * fade, color.y * fade, color.z * fade, color.w * fade);
    batch.Flush();
    cache.builtins->SetVector(kBuiltinVecLightColor0, faded);
    batch.GetPerDrawProperties().SetVector(BuiltinVectorID(kBuiltinVecLightColor0), faded, 0);
    batch.MarkPerDrawPending();
}

// Writes the colour without the fade multiplied in and without comparing; the cached fade goes
// separately into the w of kBuiltinVecSHC.
void SetMainLightColorDirect(LightColorCache& cache, const ObjectLightRecord& record, const ActiveLightList& lights)
{
    BatchRenderer& batch = *cache.batch;
    const Vector4f color = MainLightColor(record, lights);
    cache.builtins->SetVector(kBuiltinVecLightColor0, color);
    Vector4f shc = cache.builtins->GetVector(kBuiltinVecSHC);
    shc.w = cache.fade;
    cache.builtins->SetVector(kBuiltinVecSHC, shc);
    batch.Flush();
    batch.GetPerDrawProperties().SetVector(BuiltinVectorID(kBuiltinVecLightColor0), color, 0);
    batch.MarkPerDrawPending();
}

// ---- Reflection probes ---------------------------------------------------------------------------

namespace
{
    // Comparing field by field keeps any padding around the texture id out of the result. The
    // vectors are compared as bits, so 0.0 and -0.0 count as different.
    bool SameEntry(const ReflectionProbeEntry& a, const ReflectionProbeEntry& b)
    {
        return std::memcmp(&a.boxCenter, &b.boxCenter, sizeof(Vector4f)) == 0 && std::memcmp(&a.boxExtents, &b.boxExtents, sizeof(Vector4f)) == 0 &&
               a.cubeTextureID == b.cubeTextureID && std::memcmp(&a.hdrDecode, &b.hdrDecode, sizeof(Vector4f)) == 0 &&
               std::memcmp(&a.position, &b.position, sizeof(Vector4f)) == 0;
    }

    // The four vectors of probe p: HDR, box max, box min, position.
    void ReflectionProbeVectors(const ReflectionProbeBlock& block, int p, Vector4f out[4])
    {
        const ReflectionProbeEntry& probe = block.probes[p];
        const Vector4f& c = probe.boxCenter;
        const Vector4f& e = probe.boxExtents;
        out[0] = probe.hdrDecode;
        out[1] = Vector4f(c.x + e.x, c.y + e.y, c.z + e.z, 1.0f);
        // The blend factor between the two probes travels in the spare w of the first probe's box
        // minimum; the second probe has a constant 1 there. A centre of (1, 2, 3) with extents of
        // 2 gives a maximum of (3, 4, 5) and a minimum of (-1, 0, 1).
        out[2] = Vector4f(c.x - e.x, c.y - e.y, c.z - e.z, p == 0 ? block.blend : 1.0f);
        out[3] = probe.position;
    }
}

bool ReflectionProbeBlock::operator==(const ReflectionProbeBlock& other) const
{
    return SameEntry(probes[0], other.probes[0]) && SameEntry(probes[1], other.probes[1]) && blend == other.blend;
}

void InitReflectionProbeCache(ReflectionProbeCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins)
{
    cache.batch = &batch;
    cache.block = ReflectionProbeBlock();
    for (int p = 0; p < 2; ++p)
    {
        Vector4f values[4];
        ReflectionProbeVectors(cache.block, p, values);
        // The four vectors fill consecutive slots: 99 to 102 for the first probe and 103 to 106
        // for the second. The order set by ReflectionProbeVectors must match them.
        const int base = p == 0 ? kBuiltinVecSpecCube0HDR : kBuiltinVecSpecCube1HDR;
        for (int i = 0; i < 4; ++i)
            builtins.SetVector(base + i, values[i]);
        SetBuiltinTexture(builtins, p == 0 ? kBuiltinTexSpecCube0 : kBuiltinTexSpecCube1, cache.block.probes[p].cubeTextureID, kTexDimCube);
    }
}

// Writes unconditionally; comparing with the cached block is left to the caller. One flush covers
// all the writes, as the helpers do none.
void SetReflectionProbes(BatchRenderer& batch, const ReflectionProbeBlock& block)
{
    batch.Flush();
    for (int p = 0; p < 2; ++p)
    {
        Vector4f values[4];
        ReflectionProbeVectors(block, p, values);
        const int base = p == 0 ? kBuiltinVecSpecCube0HDR : kBuiltinVecSpecCube1HDR;
        for (int i = 0; i < 4; ++i)
            SetPerDrawBuiltinVector(batch, base + i, values[i]);
    }
    for (int p = 0; p < 2; ++p)
        SetPerDrawBuiltinTexture(batch, p == 0 ? kBuiltinTexSpecCube0 : kBuiltinTexSpecCube1, block.probes[p].cubeTextureID, kTexDimCube);
}

// ---- Light-probe proxy volumes -------------------------------------------------------------------

ProxyVolumeRecord MakeDefaultProxyVolumeRecord()
{
    ProxyVolumeRecord record;
    const int32_t texture = GetBuiltinDefaultTextureID(kTexDim3D, 0);
    record.textureA = texture;
    record.textureB = texture;
    record.parameter = 1.0f;
    record.center = Vector3f(0, 0, 0);
    // With infinite extents the box minimum becomes -infinity, and if SetProxyVolume is called as
    // enabled the inverse size becomes 0.5 / infinity = 0.
    const float infinity = std::numeric_limits<float>::infinity();
    record.extents = Vector3f(infinity, infinity, infinity);
    record.worldToObject.SetIdentity();
    record.flag = 1;
    return record;
}

void InitProxyVolumeCache(ProxyVolumeCache& cache, BatchRenderer& batch, BuiltinShaderParamValues& builtins)
{
    cache.batch = &batch;
    cache.volumeIndex = -1;
    // Any class other than 3 selects textureA, which is the texture set below.
    cache.lightingClass = 4;
    const ProxyVolumeRecord record = MakeDefaultProxyVolumeRecord();
    const Vector3f min = record.center - record.extents;
    builtins.SetVector(kBuiltinVecProbeVolumeMin, Vector4f(min.x, min.y, min.z, 0));
    builtins.SetVector(kBuiltinVecProbeVolumeSizeInv, Vector4f(1, 1, 1, 0));
    builtins.SetVector(kBuiltinVecProbeVolumeParams, Vector4f(0, 1, record.parameter, 0));
    builtins.SetMatrix(kBuiltinMatProbeVolumeWorldToObject, record.worldToObject);
    SetBuiltinTexture(builtins, kBuiltinTexProbeVolumeSH, record.textureA, kTexDim3D);
}

// Accepts the -1 of GetRendererVolumeIndex, and also an index past the end, which occurs while the
// records are emptied or a volume was added after the last update.
void GetProxyVolumeRecord(const ProxyVolumeRecord* records, int count, int index, ProxyVolumeRecord& out)
{
    if (index < 0 || records == nullptr || index >= count)
    {
        out = MakeDefaultProxyVolumeRecord();
        return;
    }
    out = records[index];
}

void SetProxyVolume(BatchRenderer& batch, const ProxyVolumeRecord& record, int lightingClass, bool enabled)
{
    batch.Flush();
    const Vector3f min = record.center - record.extents;
    SetPerDrawBuiltinVector(batch, kBuiltinVecProbeVolumeMin, Vector4f(min.x, min.y, min.z, 0));
    const Vector3f& e = record.extents;
    Vector4f sizeInverse(1, 1, 1, 0);
    // The full size is twice the extents, so its inverse is 0.5 / extent: (2, 1, 4) gives (0.25,
    // 0.5, 0.125). A volume that is disabled or has almost no extent keeps the scale of 1, which
    // avoids dividing by zero extents.
    if (enabled && e.x * e.x + e.y * e.y + e.z * e.z > 1e-10f)
        sizeInverse = Vector4f(0.5f / e.x, 0.5f / e.y, 0.5f / e.z, 0);
    SetPerDrawBuiltinVector(batch, kBuiltinVecProbeVolumeSizeInv, sizeInverse);
    SetPerDrawBuiltinMatrix(batch, kBuiltinMatProbeVolumeWorldToObject, record.worldToObject);
    SetPerDrawBuiltinVector(batch, kBuiltinVecProbeVolumeParams, Vector4f(enabled ? 1.0f : 0.0f, record.flag != 0 ? 1.0f : 0.0f, record.parameter, 0));
    SetPerDrawBuiltinTexture(batch, kBuiltinTexProbeVolumeSH, lightingClass == 3 ? record.textureB : record.textureA, kTexDim3D);
}

// A volume on the renderer's own object wins over the override, and among several on one object
// the first registered wins. The result indexes both the volumes and, after an update, the
// records.
int16_t LightProbeProxyVolumeManager::GetRendererVolumeIndex(const Renderer& renderer) const
{
    if (!m_Enabled)
        return -1;
    const uint32_t usage = (renderer.GetRendererData().flags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift;
    if (usage != 2)
        return -1;
    const GameObject* own = renderer.GetGameObjectPtr();
    for (size_t i = 0; i < m_Volumes.size(); ++i)
        if (own != nullptr && m_Volumes[i]->GetGameObject() == own)
            return int16_t(i);
    // An id of 0 means no override is set.
    const int32_t overrideID = renderer.GetLightProbeVolumeOverride();
    if (overrideID == 0)
        return -1;
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        const GameObject* other = m_Volumes[i]->GetGameObject();
        if (other != nullptr && other->GetInstanceID() == overrideID)
            return int16_t(i);
    }
    return -1;
}

void LightProbeProxyVolumeManager::UpdateEnabled(bool hasLightProbeData, bool probesPresent, bool tierEnablesProxyVolumes)
{
    // Indices found before the next Update then lie past the end, and GetProxyVolumeRecord answers
    // them with the default record.
    m_Records.resize_uninitialized(0);
    m_Enabled = hasLightProbeData && probesPresent && tierEnablesProxyVolumes;
}

bool LightProbeProxyVolumeManager::IsSupported()
{
    // Has to come first, as the checks below query the device and its capabilities.
    if (!IsGfxDeviceCreated())
        return false;
    switch (int(GetGfxDevice().GetRenderer()))
    {
        case 2: case 13: case 14: case 16: case 17: case 18: case 21: case 23:
            break;
        default:
            return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.features.has3DTextures)
        return false;
    return caps.IsFormatSupported(kProxyVolumeTexelFormat, 0, 0) || caps.IsFormatSupported(kProxyVolumeFallbackFormat, 0, 0);
}

void LightProbeProxyVolumeManager::Update(const LightProbeProxyVolumeFrame& frame)
{
    m_Records.resize_uninitialized(0);
    // Leaves m_Enabled as it was, so with no volumes the value from UpdateEnabled stands.
    if (m_Volumes.empty())
        return;
    m_Enabled = frame.hasLightProbes && frame.supported && frame.tierEnablesProxyVolumes;
    // Devices without the preferred float format take the texels rotated.
    const bool rotate = m_Enabled && !GetGraphicsCaps().IsFormatSupported(kProxyVolumeTexelFormat, 0, 0);
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        LightProbeProxyVolume& volume = *m_Volumes[i];
        volume.volumeIndex = int16_t(i);
        volume.UpdateBounds();
        volume.UpdateResolution();
        if (m_Enabled && frame.lighting != nullptr)
        {
            const bool hasRealtime = volume.GetRealtimeTexture() != nullptr;
            if (hasRealtime != frame.realtimeTexturesNeeded || volume.refreshMode == kProxyVolumeRefreshEveryFrame || volume.dirty)
            {
                // If the textures cannot be created, the dirty flag stays as it was, so a dirty
                // volume is tried again at the next update.
                if (volume.CreateTextures(frame.realtimeTexturesNeeded))
                {
                    volume.FillTextures(*frame.lighting, rotate);
                    volume.UploadTextures();
                    volume.dirty = false;
                }
            }
        }
        // Appended even when disabled or not refilled, so that record i always belongs to volume
        // i. It is taken after the refill to reflect this update's textures.
        m_Records.push_back(volume.GetRendererData());
    }
}

// Only sets flags; the refill waits for the next Update that runs enabled with lighting. Volumes
// refreshed every frame need no mark.
void LightProbeProxyVolumeManager::OnLightProbesChanged()
{
    for (LightProbeProxyVolume* volume : m_Volumes)
        if (volume->refreshMode == kProxyVolumeRefreshAutomatic)
            volume->MarkDirty();
}

// Adding a volume twice has no effect. The manager keeps a bare pointer and does not own it, so a
// volume must be removed before it is destroyed.
void LightProbeProxyVolumeManager::AddVolume(LightProbeProxyVolume& volume)
{
    for (LightProbeProxyVolume* existing : m_Volumes)
        if (existing == &volume)
            return;
    m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::RemoveVolume(LightProbeProxyVolume& volume)
{
    for (size_t i = 0; i < m_Volumes.size(); ++i)
        if (m_Volumes[i] == &volume)
        {
            // Later volumes move down one place, but their volumeIndex keeps the old number until
            // the next Update. Returning right after the erase ends the loop over the changed
            // array.
            m_Volumes.erase(m_Volumes.begin() + i);
            // The records follow the volumes by index: drop them until the next update.
            m_Records.resize_uninitialized(0);
            return;
        }
}

LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager()
{
    // Built on the first call and shared by all callers; its methods take no lock.
    static LightProbeProxyVolumeManager manager;
    return manager;
}

namespace
{
    // A free function gives the callback list a fixed address, which both registering and
    // unregistering need.
    void ProxyVolumesOnLightProbesChanged() { GetLightProbeProxyVolumeManager().OnLightProbesChanged(); }
}

void ConnectLightProbeProxyVolumesToProbeChanges()
{
    CallbackArray<>& callbacks = GetGlobalCallbacks().lightProbesChanged;
    // Removing first keeps a repeated call from registering the function twice and marking the
    // volumes twice per change.
    callbacks.Unregister(&ProxyVolumesOnLightProbesChanged);
    (void)callbacks.Register(&ProxyVolumesOnLightProbesChanged);
}

void DisconnectLightProbeProxyVolumesFromProbeChanges()
{
    GetGlobalCallbacks().lightProbesChanged.Unregister(&ProxyVolumesOnLightProbesChanged);
}
