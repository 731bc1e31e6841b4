#pragma once
// A light's settings and the values rendering derives from them, in one reference-counted record.
// The light holds one count; culling, render loops and the particle lights take counts of their own
// so that jobs read a light while the main thread goes on editing it. A writer that does not hold
// the only count copies the record first (the light's UnshareLightData); the holder that releases
// the last count frees it, on whatever thread that happens.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Camera/LightTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"

class Transform;
class RenderingCommandBuffer;

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

enum LightmapBakeType
{
    kLightBakeMixed = 1,
    kLightBakeBaked = 2,
    kLightBakeRealtime = 4,
};

enum { kLightEventCount = 6, kLightFalloffTableSize = 16 };

struct ShadowSettings
{
    int32_t m_Type = 0;  // 0 none, 1 hard, 2 soft
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;
};

struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmapBakeType = kLightBakeRealtime;
    int32_t mixedLightingMode = 2;
    bool isBaked = false;
};

// What shaders need of the cookie texture; textureID 0 means no cookie.
struct LightCookieRecord
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The sixteen floats shaders and the vertex-light set-up take of a light (layout by light type:
// position or direction, spot direction, colour, range, 25 / range^2, spot angle, type).
struct LightVectors
{
    float v[16];
    Vector4f Position() const { return Vector4f(v[0], v[1], v[2], v[3]); }
    Vector4f SpotDirection() const { return Vector4f(v[4], v[5], v[6], v[7]); }
    ColorRGBAf Color() const { return ColorRGBAf(v[8], v[9], v[10], v[11]); }
    float Range() const { return v[12]; }
    float QuadraticAttenuation() const { return v[13]; }
    float SpotAngle() const { return v[14]; }
};

// The global-illumination falloff table: sixteen attenuation values, shared by every record.
class LightFalloffTable
{
public:
    LightFalloffTable();
    LightFalloffTable(const LightFalloffTable&) = delete;
    LightFalloffTable& operator=(const LightFalloffTable&) = delete;
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int RefCount() const { return m_RefCount.load(); }
    const float* Values() const { return m_Values; }

private:
    ~LightFalloffTable();
    std::atomic<int> m_RefCount{1};
    float* m_Values;
};

class SharedLightData
{
public:
    explicit SharedLightData(MemLabelId label);
    // A copy holds count 1 and its own reference on the falloff table.
    SharedLightData(const SharedLightData& other);
    SharedLightData& operator=(const SharedLightData&) = delete;

    // One more holder.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    // One holder less; the last one frees the record under its own label.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    // The label the last holder frees the record under: a record allocated elsewhere than its source
    // (a copy placed in another owner's memory) names its own.
    void SetMemoryLabel(MemLabelId label) { m_Label = label; }

    void Reset();
    // Clamps every setting into its range and drops cookies of the wrong shape.
    void ClampSettings();
    // Final colour, spot cotangent and secant, light vectors and area-light range.
    void UpdateDerivedValues();
    void ComputeFinalColor(bool useLinearIntensity);
    // The transform's local-to-world and world-to-local matrices without scale.
    void StoreTransformMatrices(Transform& transform);
    void RefreshCookieRecord();
    // (bake type, mixed lighting mode) as lighting sees them.
    void GetEffectiveBakeMode(int& bakeType, int& mixedMode) const;
    // 2 baked, 1 mixed with mixed mode 1, 0 otherwise.
    int GetBakeStatus() const;
    // The six events' command buffers: each entry holds one reference (taken and dropped through the
    // camera services' command-buffer members).
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    // Removes every appearance of the buffer from the event, dropping one reference each.
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveAllCommandBuffers();
    // Takes the current falloff table of the global-illumination manager, when there is one.
    void AcquireFalloffTable();
    void ReleaseFalloffTable();
    const LightFalloffTable* GetFalloffTable() const { return m_FalloffTable; }
    // The light vectors of the current settings and matrices (Unsupported light type for area and
    // unknown types, which keep their position and spot parts).
    void ComputeLightVectors();
    // intensity x luminance of the colour.
    float GetImportance() const { return m_Intensity * (0.3f * m_Color.r + 0.59f * m_Color.g + 0.11f * m_Color.b); }
    // The area-light range for area lights, the range otherwise.
    float GetEffectiveRange() const { return m_Type == kLightArea ? m_AreaRange : m_Range; }

    int32_t m_OwnerInstanceID = 0;
    ColorRGBAf m_Color;
    uint32_t m_CullingMask;
    int32_t m_Type;
    float m_Intensity;
    float m_Range;
    Vector2f m_AreaSize;
    float m_SpotAngle;
    float m_CookieSize;
    float m_SpotCotangent;
    float m_SpotSecant;
    int32_t m_RenderMode;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping;
    bool m_HasCookie;
    bool m_DrawHalo;
    int32_t m_Cookie = 0;  // PPtr<Texture> instance id
    LightCookieRecord m_CookieRecord;
    float m_ColorTemperature;
    bool m_UseColorTemperature;
    ShadowSettings m_Shadows;
    LightVectors m_LightVectors;
    ColorRGBAf m_FinalColor;
    float m_AreaRange;
    // Command buffers of the six light events, one reference per entry.
    std::vector<RenderingCommandBuffer*> m_CommandBuffers[kLightEventCount];
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;
    float m_BounceIntensity;

    // Only Release destroys a record.
    ~SharedLightData();

private:
    // The settings a new or reset light starts with.
    void SetDefaultSettings();

    MemLabelId m_Label;
    std::atomic<int> m_RefCount{1};
    LightFalloffTable* m_FalloffTable = nullptr;
};

// The cookie record of a texture (instance id); texture id 0 when it resolves to none.
LightCookieRecord BuildLightCookieRecord(int32_t cookieInstanceID);

// Attenuation of a light at x = squared distance / squared range.
float LightAttenuationFalloff(float x);
// The sixteen falloff table entries.
void FillLightFalloffTable(float out[kLightFalloffTableSize]);
