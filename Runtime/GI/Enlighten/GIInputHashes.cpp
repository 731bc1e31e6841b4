// Fingerprints of the realtime GI solver's inputs.
#include "Runtime/GI/Enlighten/GIInputHashes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/LightTypes.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersServices.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
    // The GI unit's shared small-block pool sizes (the core declares them too; each is made once).
    PoolAllocPoolDeclaration s_GIPoolAlloc72(72);
    PoolAllocPoolDeclaration s_GIPoolAlloc80(80);

    // Closes every environment fingerprint, after the ambient mode.
    const uint32_t kGIEnvironmentSalt = 0x0C02D526u;

    // Hashed as raw bytes, so its size and field order are part of the fingerprint.
    struct GIHashColor
    {
        float r, g, b, a;
    };

    // R, G and B converted from gamma to linear space, alpha kept.
    GIHashColor GIHashLinearColor(const ColorRGBAf& color)
    {
        return {GammaToLinearSpaceValue(color.r), GammaToLinearSpaceValue(color.g), GammaToLinearSpaceValue(color.b), color.a};
    }

    // Adds the name's characters without the terminator, so the result depends on the text and not
    // on the numeric id.
    void GIHashPropertyName(GIInputHash& hash, int32_t nameID)
    {
        FastPropertyName name;
        name.index = nameID;
        const char* text = name.GetName();
        hash.Add(text, std::strlen(text));
    }

    // Without a render pipeline that says otherwise, mixed lighting is supported.
    bool GIMixedLightingSupported()
    {
        // A null callback counts as support.
        bool (*supported)(int) = GetMeshRenderersServices().isLightmapBakeTypeSupported;
        return supported == nullptr || supported(kLightBakeMixed);
    }

    // The effective bake type: area lights bake, other lights as their baking output says when it
    // says they were baked, else realtime.
    int32_t GIEffectiveBakeType(const SharedLightData& light)
    {
        if (light.m_Type == kLightArea)
            return kLightBakeBaked;
        return light.m_BakingOutput.isBaked ? light.m_BakingOutput.lightmapBakeType : int32_t(kLightBakeRealtime);
    }
}

// The two halves go in as the seeds and come out as the new hash, so each call continues from the
// one before. The order of the calls therefore matters: the same values added in another order
// give another fingerprint.
void GIInputHash::Add(const void* data, uint64_t length)
{
    SpookyHash::Hash128(data, length, &m_First, &m_Second);
}

// Keeps three decimals, so that tiny changes do not alter a fingerprint: 1.2341 and 1.2344 both
// become 1234, while 1.2346 becomes 1235.
int32_t RoundForGIHash(float value)
{
    return int32_t(value * 1000.0f + 0.5f);
}

Hash128 HashRoundedMatrix(const Matrix4x4f& matrix)
{
    int32_t rounded[16];
    for (int i = 0; i < 16; ++i)
        rounded[i] = RoundForGIHash(matrix[i]);  // column after column
    GIInputHash hash;
    hash.Add(rounded, sizeof(rounded));
    return hash.Get();
}

Hash128 HashRoundedVector3(const Vector3f& vector)
{
    const int32_t rounded[3] = {RoundForGIHash(vector.x), RoundForGIHash(vector.y), RoundForGIHash(vector.z)};
    GIInputHash hash;
    hash.Add(rounded, sizeof(rounded));
    return hash.Get();
}

// Without render settings the result is a default Hash128, with neither mode nor salt mixed in.
Hash128 HashEnvironment()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? HashEnvironmentOf(*settings) : Hash128();
}

// Follows the same choice of source as CaptureEnvironment, including the fall to the flat colour
// when the skybox material does not resolve, so the hash covers the inputs that are really used.
Hash128 HashEnvironmentOf(const RenderSettings& settings)
{
    GIInputHash hash;
    const bool skybox = settings.m_AmbientMode == kAmbientSkybox && settings.m_SkyboxMaterial != 0 &&
                        PPtrResolveInstanceID(settings.m_SkyboxMaterial, TYPEOF(Material)) != nullptr;
    // Continues from the skybox hash as the starting state, instead of adding it as data.
    if (skybox)
        hash = GIInputHash(HashSkyboxEnvironmentOf(settings));
    else if (settings.m_AmbientMode == kAmbientTrilight)
    {
        hash.AddValue(GIHashLinearColor(settings.m_AmbientSkyColor));
        hash.AddValue(GIHashLinearColor(settings.m_AmbientEquatorColor));
        hash.AddValue(GIHashLinearColor(settings.m_AmbientGroundColor));
    }
    else
    {
        const ColorRGBAf& sky = settings.m_AmbientSkyColor;
        // A black sky adds no colour at all, whatever its alpha, which leaves just the mode and
        // the salt.
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            hash.AddValue(GIHashLinearColor(sky));
    }
    // The mode keeps apart two settings whose colours happen to add the same bytes.
    const int32_t mode = settings.m_AmbientMode;
    hash.AddValue(mode);
    hash.AddValue(kGIEnvironmentSalt);
    return hash.Get();
}

Hash128 HashSkyboxEnvironment()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? HashSkyboxEnvironmentOf(*settings) : Hash128();
}

// Combines what the rendered skybox depends on: the material, the sun's direction and the ambient
// intensity.
Hash128 HashSkyboxEnvironmentOf(const RenderSettings& settings)
{
    Vector3f direction(0.0f, 0.0f, -1.0f);
    // Without a sun, or with one lacking a Transform, the default direction is hashed.
    if (Light* sun = settings.ResolveSunLight())
        if (Transform* transform = sun->GetGameObject().QueryComponent<Transform>())
            direction = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    const Material* skybox = settings.m_SkyboxMaterial != 0 ? static_cast<Material*>(PPtrResolveInstanceID(settings.m_SkyboxMaterial, TYPEOF(Material))) : nullptr;
    GIInputHash hash(HashMaterialForGI(skybox));
    // These sixteen zero bytes are a constant part of the sequence; leaving them out would change
    // every skybox fingerprint.
    const uint8_t zeros[16] = {};
    hash.Add(zeros, sizeof(zeros));
    // Rounded to thousandths, so a very slight turn of the sun can leave the fingerprint alone.
    hash.AddHash(HashRoundedVector3(direction));
    hash.AddValue(settings.m_AmbientIntensity);
    return hash.Get();
}

// Hashes each saved property by itself, sorts those hashes and hashes the sorted list. A null
// material gives the default Hash128, without the flags and global settings added at the end.
Hash128 HashMaterialForGI(const Material* material)
{
    if (material == nullptr)
        return Hash128();
    const SavedShaderProperties& saved = const_cast<Material*>(material)->GetSavedProperties();
    std::vector<Hash128> entries;
    entries.reserve(saved.textures.size() + saved.floats.size() + saved.colors.size());
    for (const auto& [nameID, env] : saved.textures)
    {
        GIInputHash entry;
        GIHashPropertyName(entry, nameID);
        entry.AddValue(env.scale);
        entry.AddValue(env.offset);
        // A texture counts through its wrap and filter modes, not its instance id. With none
        // assigned, or one that does not resolve, the entry holds just name, scale and offset.
        if (env.textureInstanceID != 0)
            if (Object* object = PPtrResolveInstanceID(env.textureInstanceID, TYPEOF(Texture)))
            {
                const GLTextureSettings& sampling = static_cast<Texture*>(object)->GetSettings();
                const int32_t values[4] = {sampling.m_WrapU, sampling.m_WrapV, sampling.m_WrapW, sampling.m_FilterMode};
                entry.Add(values, sizeof(values));
            }
        entries.push_back(entry.Get());
    }
    for (const auto& [nameID, value] : saved.floats)
    {
        GIInputHash entry;
        GIHashPropertyName(entry, nameID);
        entry.AddValue(value);
        entries.push_back(entry.Get());
    }
    for (const auto& [nameID, value] : saved.colors)
    {
        GIInputHash entry;
        GIHashPropertyName(entry, nameID);
        entry.AddValue(value);
        entries.push_back(entry.Get());
    }
    // Sorting removes the influence of the order in which the containers hand out their
    // properties.
    std::sort(entries.begin(), entries.end());
    GIInputHash hash;
    const uint8_t none = 0;
    // An empty vector may have a null data pointer, so a real address is passed instead, with a
    // length of 0.
    hash.Add(entries.empty() ? static_cast<const void*>(&none) : entries.data(), entries.size() * sizeof(Hash128));
    const uint32_t flags = material->GetLightmapFlags();
    hash.AddValue(flags);
    const core::string& keywords = material->GetShaderKeywordString();
    hash.Add(keywords.c_str(), keywords.size());
    // Colour space and albedo boost are global and not part of the material, so changing either
    // one changes the fingerprint of materials that were not edited.
    const int32_t colorSpace = GetActiveColorSpace();
    hash.AddValue(colorSpace);
    hash.AddValue(GetGISettings().m_AlbedoBoost);
    return hash.Get();
}

// Gives the bake type from the light's own setting, with area lights counted as baked, and hands
// the mode back unchanged.
std::pair<int32_t, int32_t> GetLightBakeTypeForGI(const SharedLightData& light, int mode)
{
    int32_t bakeType = light.m_Type == kLightArea ? int32_t(kLightBakeBaked) : light.m_Lightmapping;
    // Mixed lights turn realtime when the render pipeline reports no support for mixed lighting.
    if (bakeType == kLightBakeMixed && !GIMixedLightingSupported())
        bakeType = kLightBakeRealtime;
    // Mode 2 overrides all of the above, area lights included: a light with shadows is baked, and
    // one without gets 0.
    if (mode == 2)
        bakeType = light.m_Shadows.m_Type != 0 ? int32_t(kLightBakeBaked) : 0;
    return {bakeType, mode};
}

// Appends to the list without clearing it and returns how many lights this call added, which
// differs from the list's size if it was not empty before.
int CollectLights(std::vector<Light*>& lights, int mode, bool requirePositiveIntensity, int fallbackMode)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return 0;
    int added = 0;
    for (Light* light = manager->First(); light != nullptr; light = manager->Next(*light))
    {
        if (light->IsPersistent() || !light->GetEnabled() || !light->GetGameObject().IsActiveInHierarchy())
            continue;
        if (requirePositiveIntensity && light->GetLightData().m_Intensity <= 0.0f)
            continue;
        bool take = true;
        // The two filters use different sources and are not opposites: this one reads the light's
        // setting, the other its baking output. A light set to baked but not yet baked passes
        // both. Other mode values take every light that got this far.
        if (mode == kGICollectNotRealtime)
        {
            light->SyncTransform();
            take = GetLightBakeTypeForGI(light->GetLightData(), fallbackMode).first != kLightBakeRealtime;
        }
        else if (mode == kGICollectRealtime)
            take = GIEffectiveBakeType(light->GetLightData()) == kLightBakeRealtime;
        if (!take)
            continue;
        lights.push_back(light);
        ++added;
    }
    return added;
}

// The last argument is read only by the not-realtime filter, so the 0 has no effect here.
int CollectRealtimeLights(std::vector<Light*>& lights)
{
    return CollectLights(lights, kGICollectRealtime, true, 0);
}

// Syncs first because the hash reads the light's stored matrix; HashLightData on its own uses that
// matrix as it finds it.
Hash128 HashLight(Light& light)
{
    light.SyncTransform();
    return HashLightData(light.GetLightData());
}

Hash128 HashLightData(const SharedLightData& light)
{
    GIInputHash hash;
    hash.AddValue(light.m_Type);
    Matrix4x4f matrix = light.m_LocalToWorld;
    // A directional light shines the same from wherever it stands, so its position is cleared and
    // moving it leaves the fingerprint unchanged.
    if (light.m_Type == kLightDirectional)
    {
        matrix.Get(0, 3) = 0.0f;
        matrix.Get(1, 3) = 0.0f;
        matrix.Get(2, 3) = 0.0f;
        matrix.Get(3, 3) = 1.0f;
    }
    // The matrix alone is rounded. The values below go in bit for bit, so even the smallest change
    // to the intensity or colour counts.
    hash.AddHash(HashRoundedMatrix(matrix));
    hash.AddValue(light.GetEffectiveRange());
    hash.AddValue(light.m_SpotAngle);
    hash.AddValue(light.m_Color);
    hash.AddValue(light.m_Intensity);
    hash.AddValue(light.m_BounceIntensity);
    hash.AddValue(light.m_Shadows.m_Type);
    hash.AddValue(light.m_ColorTemperature);
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    // Project-wide switches, hashed as one byte each; without graphics settings both count as off.
    const uint8_t linearIntensity = graphics != nullptr && graphics->LightsUseLinearIntensity() ? 1 : 0;
    const uint8_t colorTemperature = graphics != nullptr && graphics->LightsUseColorTemperature() ? 1 : 0;
    hash.AddValue(linearIntensity);
    hash.AddValue(colorTemperature);
    // Sixteen constant zero bytes close the sequence, and removing them would change every light's
    // fingerprint.
    const int32_t zero32[2] = {0, 0};
    const int64_t zero64 = 0;
    hash.Add(zero32, sizeof(zero32));
    hash.AddValue(zero64);
    return hash.Get();
}

void* NotifyOptionalGIListener()
{
    // The optional module interface has no implementation in this player, so there is nobody to
    // tell; GetIOptionalModule() answers null.
    return nullptr;
}
