#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"

#include "Runtime/Camera/RenderLoops/BatchRenderer.h"

void SetPerDrawBuiltinVector(BatchRenderer&, int, const Vector4f&) {}
void InitLODFadeCache(LODFadeCache&, BatchRenderer&, BuiltinShaderParamValues&) {}
void SetLODFade(LODFadeCache&, float) {}
bool IsSameLODFade(float, float) { return false; }
Vector4f MakeLODFadeVector(float) { return Vector4f(0, 0, 0, 0); }
void SetLODFadeKeywordMode(ShaderPassContext&, int) {}
void SetLODFadeDirect(BuiltinShaderParamValues&, ShaderPassContext&, float) {}
bool SHBlock::operator==(const SHBlock&) const { return false; }
void InitSHCache(SHCache&, BatchRenderer&, BuiltinShaderParamValues&, ShaderPassContext&) {}
void SetSH(BatchRenderer&, ShaderPassContext&, const SHBlock&, bool) {}
void SetSHDirect(BuiltinShaderParamValues&, ShaderPassContext&, const SHBlock&, bool) {}
void InitProbeOcclusionCache(ProbeOcclusionCache&, BatchRenderer&, BuiltinShaderParamValues&) {}
void SetProbeOcclusion(ProbeOcclusionCache&, const Vector4f&) {}
void InitLightColorCache(LightColorCache&, BatchRenderer&, BuiltinShaderParamValues&) {}
void SetMainLightFade(LightColorCache&, const ObjectLightRecord&, const ActiveLightList&) {}
void SetMainLightColorDirect(LightColorCache&, const ObjectLightRecord&, const ActiveLightList&) {}
bool ReflectionProbeBlock::operator==(const ReflectionProbeBlock&) const { return false; }
void InitReflectionProbeCache(ReflectionProbeCache&, BatchRenderer&, BuiltinShaderParamValues&) {}
void SetReflectionProbes(BatchRenderer&, const ReflectionProbeBlock&) {}
ProxyVolumeRecord MakeDefaultProxyVolumeRecord() { return ProxyVolumeRecord(); }
void InitProxyVolumeCache(ProxyVolumeCache&, BatchRenderer&, BuiltinShaderParamValues&) {}
void GetProxyVolumeRecord(const ProxyVolumeRecord*, int, int, ProxyVolumeRecord&) {}
void SetProxyVolume(BatchRenderer&, const ProxyVolumeRecord&, int, bool) {}
int16_t LightProbeProxyVolumeManager::GetRendererVolumeIndex(const Renderer&) const { return -1; }
void LightProbeProxyVolumeManager::UpdateEnabled(bool, bool, bool) {}
LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager()
{
    static LightProbeProxyVolumeManager manager;
    return manager;
}
