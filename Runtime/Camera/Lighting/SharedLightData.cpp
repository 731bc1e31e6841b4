#include "Runtime/Camera/Lighting/SharedLightData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(LightingServices)

// ---- Colour spaces and attenuation ------------------------------------------------------------

float LightAttenuationFalloff(float x)
{
    const float start = 0.8f * 0.8f;  // computed in single precision on purpose
    const float span = start - 1.0f;
    const float a = 1.0f / (25.0f * x + 1.0f);
    if (x < start)
        return a;
    if (x > 1.0f)
        return 0.0f;
    return a * ((x - start) / span + 1.0f);
}

void FillLightFalloffTable(float out[kLightFalloffTableSize])
{
    static const float kDistances[kLightFalloffTableSize] = {
        1.0f, 1.0f, 0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f, 0.2857143f,
        0.25f, 0.21821789f, 0.18898223f, 0.1611646f, 0.13363062f, 0.10482848f, 0.07142857f, 0.0f,
    };
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        out[i] = LightAttenuationFalloff(kDistances[i] * kDistances[i]);
}

LightFalloffTable::LightFalloffTable()
{
    m_Values = static_cast<float*>(VELTO_MALLOC(kMemGI, sizeof(float) * kLightFalloffTableSize));
    FillLightFalloffTable(m_Values);
}

LightFalloffTable::~LightFalloffTable() { VELTO_FREE(kMemGI, m_Values); }

void LightFalloffTable::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        delete this;
    }
}

// ---- The record -------------------------------------------------------------------------------

SharedLightData::SharedLightData(MemLabelId label) : m_Label(label)
{
    m_CookieRecord = LightCookieRecord();
    std::memset(m_LightVectors.v, 0, sizeof(m_LightVectors.v));
    m_LightVectors.v[3] = 1.0f;  // position (0, 0, 0, 1)
    m_LightVectors.v[6] = 1.0f;  // direction (0, 0, 1)
    m_LocalToWorld.SetIdentity();
    m_WorldToLocal.SetIdentity();
    // Settings wait for Reset or a read; give them sane values meanwhile.
    SetDefaultSettings();
}

SharedLightData::SharedLightData(const SharedLightData& other)
    : m_OwnerInstanceID(other.m_OwnerInstanceID), m_Color(other.m_Color), m_CullingMask(other.m_CullingMask), m_Type(other.m_Type),
      m_Intensity(other.m_Intensity), m_Range(other.m_Range), m_AreaSize(other.m_AreaSize), m_SpotAngle(other.m_SpotAngle),
      m_CookieSize(other.m_CookieSize), m_SpotCotangent(other.m_SpotCotangent), m_SpotSecant(other.m_SpotSecant),
      m_RenderMode(other.m_RenderMode), m_BakingOutput(other.m_BakingOutput), m_Lightmapping(other.m_Lightmapping),
      m_HasCookie(other.m_HasCookie), m_DrawHalo(other.m_DrawHalo), m_Cookie(other.m_Cookie), m_CookieRecord(other.m_CookieRecord),
      m_ColorTemperature(other.m_ColorTemperature), m_UseColorTemperature(other.m_UseColorTemperature), m_Shadows(other.m_Shadows),
      m_LightVectors(other.m_LightVectors), m_FinalColor(other.m_FinalColor), m_AreaRange(other.m_AreaRange),
      m_LocalToWorld(other.m_LocalToWorld), m_WorldToLocal(other.m_WorldToLocal), m_BounceIntensity(other.m_BounceIntensity),
      m_Label(other.m_Label), m_FalloffTable(other.m_FalloffTable)
{
    // The copy holds the same command buffers, with a reference of its own on each.
    const CameraServices& services = GetCameraServices();
    for (int event = 0; event < kLightEventCount; ++event)
    {
        m_CommandBuffers[event] = other.m_CommandBuffers[event];
        if (services.retainCommandBuffer)
            for (RenderingCommandBuffer* buffer : m_CommandBuffers[event])
                services.retainCommandBuffer(*buffer);
    }
    if (m_FalloffTable != nullptr)
        m_FalloffTable->Retain();
}

SharedLightData::~SharedLightData() { RemoveAllCommandBuffers(); }

void SharedLightData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const MemLabelId label = m_Label;
    ReleaseFalloffTable();
    VELTO_DELETE(this, label);
}

void SharedLightData::Reset()
{
    m_Shadows = ShadowSettings();
    SetDefaultSettings();
    m_CookieRecord.textureID = 0;
    AcquireFalloffTable();
}

void SharedLightData::SetDefaultSettings()
{
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_SpotCotangent = 3.7320507f;
    m_SpotSecant = 1.0352762f;
    m_RenderMode = 0;
    m_Lightmapping = kLightBakeRealtime;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_CullingMask = 0xFFFFFFFFu;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
    m_FinalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_AreaRange = 7.0533681f;
    m_BounceIntensity = 1.0f;
}

namespace
{
    Texture* ResolveCookie(int32_t instanceID)
    {
        return instanceID != 0 ? static_cast<Texture*>(PPtrResolveInstanceID(instanceID, TYPEOF(Texture))) : nullptr;
    }
}

void SharedLightData::ClampSettings()
{
    if (Texture* cookie = ResolveCookie(m_Cookie))
    {
        const bool cube = cookie->GetDimension() == kTexDimCube;
        if ((m_Type == kLightPoint) != cube)
            m_Cookie = 0;
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", m_OwnerInstanceID);
            m_Cookie = 0;
        }
    }
    m_Type = std::clamp(m_Type, 0, 3);
    if (m_Lightmapping != 1 && m_Lightmapping != 2 && m_Lightmapping != 4)
        m_Lightmapping = kLightBakeRealtime;
    if (m_Type == kLightArea)
        m_Lightmapping = kLightBakeBaked;
    for (float* value : {&m_Range, &m_Intensity, &m_AreaSize.x, &m_AreaSize.y, &m_CookieSize, &m_BounceIntensity})
        if (*value < 0.0f)
            *value = 0.0f;
    if (m_SpotAngle > 179.0f)
        m_SpotAngle = 179.0f;
    if (m_SpotAngle < 1.0f)
        m_SpotAngle = 1.0f;
    m_Shadows.m_Bias = m_Shadows.m_Bias < 0.0f ? 0.0f : std::min(m_Shadows.m_Bias, 10.0f);
    m_Shadows.m_NormalBias = m_Shadows.m_NormalBias < 0.0f ? 0.0f : std::min(m_Shadows.m_NormalBias, 3.0f);
    const float nearest = std::min(0.01f * m_Range, 0.1f);
    m_Shadows.m_NearPlane = m_Shadows.m_NearPlane < nearest ? nearest : std::min(m_Shadows.m_NearPlane, 10.0f);
    m_Shadows.m_Strength = m_Shadows.m_Strength < 0.0f ? 0.0f : std::min(m_Shadows.m_Strength, 1.0f);
}

void SharedLightData::ComputeFinalColor(bool useLinearIntensity)
{
    const float i = m_Intensity;
    if (useLinearIntensity)
    {
        ColorRGBAf t(1.0f, 1.0f, 1.0f, 1.0f);
        if (m_UseColorTemperature)
            t = ColorTemperatureToRGB(m_ColorTemperature);
        m_FinalColor = ColorRGBAf(t.r * GammaToLinearSpaceValue(m_Color.r) * i, t.g * GammaToLinearSpaceValue(m_Color.g) * i,
                                  t.b * GammaToLinearSpaceValue(m_Color.b) * i, t.a * m_Color.a * i);
    }
    else
    {
        m_FinalColor = ColorRGBAf(GammaToLinearSpaceValue(i * m_Color.r), GammaToLinearSpaceValue(i * m_Color.g), GammaToLinearSpaceValue(i * m_Color.b),
                                  i * m_Color.a);
    }
}

void SharedLightData::ComputeLightVectors()
{
    float* v = m_LightVectors.v;
    ColorRGBAf color = m_FinalColor;
    if (GetActiveColorSpace() != kLinearColorSpace)
    {
        color.r = LinearToGammaSpaceValue(color.r);
        color.g = LinearToGammaSpaceValue(color.g);
        color.b = LinearToGammaSpaceValue(color.b);
    }
    const Vector3f position = m_LocalToWorld.GetPosition();
    const Vector3f forward = m_LocalToWorld.GetAxisZ();
    switch (m_Type)
    {
        case kLightSpot:
        case kLightPoint:
        {
            const float spot[8] = {position.x, position.y, position.z, 1.0f, forward.x, forward.y, forward.z, 0.0f};
            const float point[8] = {position.x, position.y, position.z, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
            std::memcpy(v, m_Type == kLightSpot ? spot : point, sizeof(spot));
            v[12] = m_Range;
            v[13] = 25.0f / (m_Range * m_Range);
            v[14] = m_Type == kLightSpot ? m_SpotAngle : -1.0f;
            break;
        }
        case kLightDirectional:
        {
            const float dir[8] = {forward.x, forward.y, forward.z, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
            std::memcpy(v, dir, sizeof(dir));
            v[12] = m_Range;
            v[13] = 0.0f;
            v[14] = -1.0f;
            break;
        }
        case kLightArea:
            v[12] = m_AreaRange;
            break;
        default:
            ErrorStringObject("Unsupported light type", m_OwnerInstanceID);
            break;
    }
    v[8] = color.r;
    v[9] = color.g;
    v[10] = color.b;
    v[11] = color.a;
    v[15] = float(m_Type);
}

void SharedLightData::UpdateDerivedValues()
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    ComputeFinalColor(graphics != nullptr && graphics->LightsUseLinearIntensity());
    const float h = m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.14159265f;
    m_SpotCotangent = std::cos(h) / std::sin(h);
    m_SpotSecant = 1.0f / std::cos(h);
    m_AreaRange = std::sqrt(m_Intensity / 0.005f - 1.0f) * std::max(m_AreaSize.x, m_AreaSize.y) * 0.5f;
    ComputeLightVectors();
}

void SharedLightData::StoreTransformMatrices(Transform& transform)
{
    m_LocalToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

LightCookieRecord BuildLightCookieRecord(int32_t cookieInstanceID)
{
    LightCookieRecord record;
    Texture* cookie = ResolveCookie(cookieInstanceID);
    if (cookie == nullptr)
        return record;
    record.textureID = int32_t(cookie->GetTextureID().id);
    record.dimension = cookie->GetDimension();
    cookie->GetTexelSize(record.texelSizeX, record.texelSizeY);
    record.width = float(cookie->GetDataWidth());
    record.height = float(cookie->GetDataHeight());
    return record;
}

void SharedLightData::RefreshCookieRecord() { m_CookieRecord = BuildLightCookieRecord(m_Cookie); }

void SharedLightData::GetEffectiveBakeMode(int& bakeType, int& mixedMode) const
{
    if (m_Type == kLightArea)
        bakeType = kLightBakeBaked;
    else
        bakeType = m_BakingOutput.isBaked ? m_BakingOutput.lightmapBakeType : kLightBakeRealtime;
    mixedMode = m_BakingOutput.mixedLightingMode;
}

int SharedLightData::GetBakeStatus() const
{
    int bakeType = 0, mixedMode = 0;
    GetEffectiveBakeMode(bakeType, mixedMode);
    if (bakeType == kLightBakeBaked)
        return 2;
    if (bakeType == kLightBakeMixed && mixedMode == 1)
        return 1;
    return 0;
}

void SharedLightData::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= kLightEventCount || buffer == nullptr)
        return;
    const CameraServices& services = GetCameraServices();
    if (services.retainCommandBuffer)
        services.retainCommandBuffer(*buffer);
    m_CommandBuffers[event].push_back(buffer);
}

void SharedLightData::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= kLightEventCount || buffer == nullptr)
        return;
    std::vector<RenderingCommandBuffer*>& list = m_CommandBuffers[event];
    const auto removed = std::remove(list.begin(), list.end(), buffer);
    const size_t count = size_t(list.end() - removed);
    list.erase(removed, list.end());
    const CameraServices& services = GetCameraServices();
    if (services.releaseCommandBuffer)
        for (size_t i = 0; i < count; ++i)
            services.releaseCommandBuffer(*buffer);
}

void SharedLightData::RemoveAllCommandBuffers()
{
    const CameraServices& services = GetCameraServices();
    for (std::vector<RenderingCommandBuffer*>& list : m_CommandBuffers)
    {
        if (services.releaseCommandBuffer)
            for (RenderingCommandBuffer* buffer : list)
                services.releaseCommandBuffer(*buffer);
        list.clear();
    }
}

void SharedLightData::AcquireFalloffTable()
{
    const LightingServices& services = GetLightingServices();
    if (services.acquireFalloffTable == nullptr)
        return;
    LightFalloffTable* table = services.acquireFalloffTable();
    if (table == nullptr)
        return;
    LightFalloffTable* old = m_FalloffTable;
    m_FalloffTable = table;
    if (old != nullptr)
        old->Release();
}

void SharedLightData::ReleaseFalloffTable()
{
    if (m_FalloffTable != nullptr)
        m_FalloffTable->Release();
    m_FalloffTable = nullptr;
}
