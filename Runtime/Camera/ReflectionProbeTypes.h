#pragma once
// The compact reflection-probe records the probe manager builds once per frame and every camera's
// culling copies: per cube probe a bounds box and a data record (same index), the blend data handed
// to a renderer (two probe entries and the first entry's factor), and the camera's visible-probe list.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct ReflectionProbeData
{
    TextureID textureID;                     // the probe's current texture, or the black cube's
    Vector4f hdrDecode = Vector4f(0, 0, 0, 0);
    Vector3f boxOffset = Vector3f(0, 0, 0);
    float blendDistance = 0.0f;
    Matrix4x4f probeMatrix;                  // local-to-world without scale; translation = position
    int32_t importance = 0;
    int32_t textureInstanceID = 0;           // 0 when the probe has no texture
    uint8_t boxProjection = 0;
    int32_t probeInstanceID = 0;
    uint64_t sceneCullingMask = 0;
    int32_t cullingMask = 0;
};

struct ReflectionProbeBlendEntry
{
    Vector3f boxCenter = Vector3f(0, 0, 0);
    Vector3f boxExtents = Vector3f(0, 0, 0);
    int32_t textureID = 0;
    Vector4f hdrDecode = Vector4f(0, 0, 0, 0);
    Vector3f position = Vector3f(0, 0, 0);
    float boxProjection = 0.0f;              // 1.0 or 0.0
};

struct ReflectionProbeBlendData
{
    ReflectionProbeBlendEntry probes[2];
    float blendFactor = 0.0f;                // the weight of probes[0]
};

// One entry of a camera's visible-probe list.
struct CulledReflectionProbe
{
    ReflectionProbeData data;
    AABB bounds;
    int64_t index = -1;                      // into the manager's bounds and data arrays
    uint8_t passedFrustumCulling = 0;
    uint8_t anchoredByVisibleRenderer = 0;
};
