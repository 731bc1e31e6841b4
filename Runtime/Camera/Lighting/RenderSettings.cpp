/*
 * Keeps a scene's ambient, fog, halo, reflection and sun settings and turns them into what
 * rendering reads: an ambient probe, fog constants and keywords, shared shader properties and the
 * default reflection. Loading fills the fields through Transfer, which also upgrades old data.
 * Apply then derives the runtime state, and runs when the instance in the manager slot is loaded
 * or the active scene changes. The global pass context and the graphics device may both be absent,
 * so writes to them are guarded while the fields stay authoritative. Class set-up also creates and
 * destroys the light manager and the reflection probes.
 */
#include "Runtime/Camera/Lighting/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Keyword indices for the fog variants. SetupFogParameters clears the three before it enables
    // one, so at most one is on afterwards.
    enum { kKeywordFogLinear = 17, kKeywordFogExp = 18, kKeywordFogExp2 = 19 };

    // Presents a plain instance ID to the transfer as a typed object pointer. The type name is a
    // template argument because GetTypeString is static and cannot read it from an instance.
    template<const char* kTypeName>
    struct SettingsPointerField
    {
        // A reference, so reading through the temporary wrapper writes straight into the settings
        // field.
        int32_t& instanceID;
        static const char* GetTypeString() { return kTypeName; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField);
        }
    };
    // Named arrays are needed here: a string literal cannot be a template argument.
    constexpr char kMaterialPointer[] = "PPtr<Material>";
    constexpr char kTexture2DPointer[] = "PPtr<Texture2D>";
    constexpr char kCubemapPointer[] = "PPtr<Cubemap>";
    constexpr char kLightPointer[] = "PPtr<Light>";

    // Transfers a probe as one named float per coefficient. The names and their order are part of
    // the stored format.
    struct SphericalHarmonicsField
    {
        SphericalHarmonicsL2& value;
        static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
                transfer.Transfer(value.sh[i], GetSphericalHarmonicsCoefficientName(i));
        }
    };

    // Converts the three colour channels; alpha is not a colour and passes through unchanged.
    ColorRGBAf GammaToLinearRGB(const ColorRGBAf& c)
    {
        return ColorRGBAf(GammaToLinearSpaceValue(c.r), GammaToLinearSpaceValue(c.g), GammaToLinearSpaceValue(c.b), c.a);
    }

    // The colour fields are kept in gamma space, so they need converting only when the project
    // renders in linear space.
    ColorRGBAf ToActiveSpace(const ColorRGBAf& c) { return GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearRGB(c) : c; }

    // Adds a cube whose faces are constant colours (+X, -X, +Y, -Y, +Z, -Z), 2 x 2 texels a face,
    // each texel weighted by its solid angle.
    void AddCubeFaces(SphericalHarmonicsL2& sh, const ColorRGBAf faces[6])
    {
        // The three tables share one face index, in the order of the faces argument. Each normal
        // and its two axes must stay perpendicular, or the texel directions below tilt.
        const Vector3f normals[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
        const Vector3f axisA[6] = {Vector3f(0, 0, -1), Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(-1, 0, 0)};
        const Vector3f axisB[6] = {Vector3f(0, -1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(0, -1, 0)};
        const float coords[2] = {-0.5f, 0.5f};
        // Every texel sits at (+-0.5, +-0.5) of its face: all have the same solid angle.
        const float texelWeight = 4.0f * 3.14159265f / 24.0f;
        // Divided out of every weight before AddDirectionalLight is called. Each of the 24 texels
        // gets 0.5236 / 2.956793, about 0.177 of its face's colour.
        const float directionalScale = 2.956793f;
        for (int face = 0; face < 6; ++face)
            for (float u : coords)
                for (float v : coords)
                {
                    // Goes from the cube's centre to the texel, then normalizes. For face 0 with u
                    // = v = -0.5 this gives (1, 0.5, 0.5), which becomes about (0.816, 0.408,
                    // 0.408).
                    Vector3f d = normals[face] + axisA[face] * u + axisB[face] * v;
                    d = d / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                    const float w = texelWeight / directionalScale;
                    sh.AddDirectionalLight(d, ColorRGBAf(faces[face].r * w, faces[face].g * w, faces[face].b * w, 1.0f));
                }
    }

    // Callbacks that were provided for this class earlier.
    // ProvideRenderSettingsClassImplementation saves them; the clean-up is chained at the end of
    // CleanupClass and the post-init is passed on in the new implementation.
    TypeCallback s_PreviousCleanup = nullptr;
    TypeCallback s_PreviousPostInit = nullptr;

    // Ignores both scenes and applies whatever settings the manager slot holds at the time of the
    // call.
    void OnActiveSceneChanged(RuntimeScene*, RuntimeScene*)
    {
        if (RenderSettings* settings = GetRenderSettings())
            settings->Apply();
    }

    void SetTexture(ShaderPropertySheet& sheet, const char* name, Texture2D* texture)
    {
        // Without a texture the sheet keeps its previous entry; nothing is cleared.
        if (texture == nullptr)
            return;
        float tx = 0.0f, ty = 0.0f;
        texture->GetTexelSize(tx, ty);
        sheet.SetTextureById(ShaderTexturePropertyNames(ShaderPropertyNameToID(name)), int32_t(texture->GetTextureID().id), texture->GetDataWidth(),
                             texture->GetDataHeight(), tx, ty);
    }
}

RenderSettings* GetRenderSettings()
{
    GameManager* manager = GetManagerInSlot(kRenderSettingsSlot);
    // The slot hands out the base type, so the exact type is compared before the cast. An empty
    // slot or another type gives null, which callers have to handle.
    return manager != nullptr && manager->GetType() == TYPEOF(RenderSettings) ? static_cast<RenderSettings*>(manager) : nullptr;
}

// Rounds to the nearest power of two, ties going up, then clamps to 16..2048. For 150, n stops at
// 256 and 150 is nearer to 128 (22 against 106), so the result is 128; 192 is equally far from
// both and gives 256. Zero and negative input end at 16.
int RoundReflectionResolution(int r)
{
    const unsigned value = unsigned(std::max(r, 0));
    unsigned n = 1;
    // The upper bound keeps the shift from running past the top bit for huge input; such values
    // end at 2048 through the clamp anyway.
    while (n < value && n < (1u << 30))
        n <<= 1;
    unsigned result = n;
    if (value - n / 2 < n - value)
        result = n / 2;
    return std::clamp(int(result), 16, 2048);
}

RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    // Reset does not touch the probes, so they are zeroed here before anything can read them.
    m_AmbientProbe.SetZero();
    m_AmbientProbeForRendering.SetZero();
    Reset();
}

RenderSettings::~RenderSettings() = default;

// Restores the defaults. The stored ambient probe, skybox material, sun and the two reflection
// cubemaps are not assigned here and keep their values.
void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_UseRadianceAmbientProbe = false;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    // The script getters at the end repeat these fog defaults for the case without settings, so
    // both places have to change together.
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    const LightingServices& services = GetLightingServices();
    // The built-in cookie comes through an optional service. If that is not installed yet the ID
    // stays 0, and Apply tries again.
    m_SpotCookie = services.getBuiltinSpotCookie != nullptr ? services.getBuiltinSpotCookie() : 0;
    m_HaloTexture = 0;
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::CheckConsistency()
{
    LevelGameManager::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = RoundReflectionResolution(m_DefaultReflectionResolution);
    // Keeps the fog range positive, since SetupFogParameters divides by it. A start of 50 with an
    // end of 20 moves the end to 50.01.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    LevelGameManager::AwakeAfterLoad(mode);
    // An instance that is not in the manager slot must not overwrite the state of the one that is.
    // It is applied later if it occupies the slot when the active scene changes.
    if (mode == kDefaultAwakeFromLoad && GetRenderSettings() == this)
        Apply();
}

// Reads or writes the fields in their stored order. Names, order and alignment form the data
// format, so a changed layout needs a new version number and an upgrade step below.
template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(9);
    transfer.Transfer(m_Fog, "m_Fog");
    // The bool is smaller than the values after it; aligning puts the colour back on an aligned
    // offset.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SubtractiveShadowColor, "m_SubtractiveShadowColor");
    SettingsPointerField<kMaterialPointer> skybox{m_SkyboxMaterial};
    transfer.Transfer(skybox, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    SettingsPointerField<kTexture2DPointer> halo{m_HaloTexture};
    transfer.Transfer(halo, "m_HaloTexture");
    SettingsPointerField<kTexture2DPointer> cookie{m_SpotCookie};
    transfer.Transfer(cookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    SettingsPointerField<kCubemapPointer> custom{m_CustomReflection};
    transfer.Transfer(custom, "m_CustomReflection");
    // Only the source probe is stored. The one used for rendering is derived from it and the other
    // settings by ComputeRenderingAmbientProbe.
    SphericalHarmonicsField probe{m_AmbientProbe};
    transfer.Transfer(probe, "m_AmbientProbe");
    SettingsPointerField<kCubemapPointer> generated{m_GeneratedSkyboxReflection};
    transfer.Transfer(generated, "m_GeneratedSkyboxReflection");
    SettingsPointerField<kLightPointer> sun{m_Sun};
    transfer.Transfer(sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");
    transfer.Transfer(m_UseRadianceAmbientProbe, "m_UseRadianceAmbientProbe");
    // The upgrades below look up fields by their former names and convert old values, which is
    // done for safe reads alone.
    if (!transfer.IsSafeRead())
        return;
    if (transfer.IsOldVersion(1))
    {
        // Old data had a single ambient colour. It is copied to sky, equator and ground, and the
        // mode becomes flat to match.
        ColorRGBAf ambient = m_AmbientSkyColor;
        transfer.Transfer(ambient, "m_AmbientLight");
        m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
        m_AmbientMode = kAmbientFlat;
    }
    // Flat mode takes its colour from the sky field, so the value is moved there from the equator
    // field.
    if (transfer.IsOldVersion(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsOldVersion(5))
    {
        // ComputeRenderingAmbientProbe converts the intensity from gamma to linear. Storing the
        // gamma value here cancels that, so upgraded scenes keep their brightness.
        if (m_AmbientMode != kAmbientTrilight && GetActiveColorSpace() == kLinearColorSpace)
            m_AmbientIntensity = LinearToGammaSpaceValue(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaSpaceValue(m_ReflectionIntensity);
    }
    if (transfer.IsOldVersion(6))
    {
        // The colour modes do not multiply by the intensity when the probe is built, so it is
        // baked into the colours: 0.4 at intensity 1.5 becomes 0.6. Alpha is scaled as well.
        for (ColorRGBAf* c : {&m_AmbientSkyColor, &m_AmbientEquatorColor, &m_AmbientGroundColor})
            *c = ColorRGBAf(c->r * m_AmbientIntensity, c->g * m_AmbientIntensity, c->b * m_AmbientIntensity, c->a * m_AmbientIntensity);
    }
    // The colour was stored under another name; this read replaces the value taken above.
    if (transfer.IsOldVersion(7))
        transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
    if (transfer.IsOldVersion(8))
        m_UseRadianceAmbientProbe = false;
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(RenderSettings)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(RenderSettings)

bool RenderSettings::HasSkyboxMaterial() const
{
    // A non-zero ID is not enough: one that no longer resolves to a material counts as no skybox.
    return m_SkyboxMaterial != 0 && PPtrResolveInstanceID(m_SkyboxMaterial, TYPEOF(Material)) != nullptr;
}

// Fills the probe for rendering from one of three sources: the stored probe scaled by intensity,
// the stored probe as it is, or a probe built from the ambient colours. The colours are converted
// to linear whatever the active colour space is.
void RenderSettings::ComputeRenderingAmbientProbe()
{
    SphericalHarmonicsL2& result = m_AmbientProbeForRendering;
    if (m_AmbientMode == kAmbientSkybox && HasSkyboxMaterial())
    {
        const float scale = GammaToLinearSpaceValue(m_AmbientIntensity);
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            result.sh[i] = m_AmbientProbe.sh[i] * scale;
        return;
    }
    if (m_AmbientMode == kAmbientCustom)
    {
        result = m_AmbientProbe;
        return;
    }
    const ColorRGBAf sky = GammaToLinearRGB(m_AmbientSkyColor);
    ColorRGBAf equator = GammaToLinearRGB(m_AmbientEquatorColor);
    ColorRGBAf ground = GammaToLinearRGB(m_AmbientGroundColor);
    // Skybox mode gets here when it has no usable material, and then behaves like flat mode with
    // the sky colour.
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
        equator = ground = sky;
    result.SetZero();
    if (m_UseRadianceAmbientProbe)
    {
        // The equator colour fills all directions, and lights from above and below add the
        // differences, which may be negative. With linear values sky 0.8, equator 0.5 and ground
        // 0.2 they add 0.3 and -0.3. Equal colours leave just the ambient term.
        result.AddAmbient(equator);
        result.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b, sky.a - equator.a));
        result.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(ground.r - equator.r, ground.g - equator.g, ground.b - equator.b, ground.a - equator.a));
        return;
    }
    // Follows the face order of AddCubeFaces: sky on +Y, ground on -Y and the equator colour on
    // the four sides.
    const ColorRGBAf faces[6] = {equator, equator, sky, ground, equator, equator};
    AddCubeFaces(result, faces);
}

// Writes the fog constants and selects the matching keyword. Disabled fog still writes every
// constant, so no values from an earlier scene remain.
void RenderSettings::SetupFogParameters(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords) const
{
    const int mode = m_Fog ? m_FogMode : kFogDisabled;
    float s = 10000.0f, e = 20000.0f, d = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != kFogDisabled)
    {
        s = m_LinearFogStart;
        e = m_LinearFogEnd;
        d = m_FogDensity;
        const float range = mode == kFogLinear ? e - s : 0.0f;
        // Guards against a range of zero, which large distances can still produce when adding 0.01
        // is lost to float rounding. Both linear terms are then 0.
        const float inv = std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
        // For linear fog z and w make depth * z + w run from 1 at the start to 0 at the end. With
        // 0 and 300, z is -1/300 and w is 1, so depth 150 gives 0.5. The other modes need just the
        // scaled densities in x and y.
        params = mode == kFogLinear ? Vector4f(d * 1.2011224f, d * 1.442695f, -inv, e * inv) : Vector4f(d * 1.2011224f, d * 1.442695f, 0.0f, 0.0f);
    }
    SetBuiltinVector(builtins, "velto_FogParams", params);
    SetBuiltinVector(builtins, "velto_FogStart", Vector4f(s, s, s, s));
    SetBuiltinVector(builtins, "velto_FogEnd", Vector4f(e, e, e, e));
    SetBuiltinVector(builtins, "velto_FogDensity", Vector4f(d, d, d, d));
    const ColorRGBAf fog = ToActiveSpace(m_FogColor);
    SetBuiltinVector(builtins, "velto_FogColor", Vector4f(fog.r, fog.g, fog.b, fog.a));
    // The keywords exclude each other, so the earlier choice is cleared first. Disabled fog leaves
    // all three off.
    keywords.Disable(kKeywordFogLinear);
    keywords.Disable(kKeywordFogExp);
    keywords.Disable(kKeywordFogExp2);
    if (mode == kFogExp2)
        keywords.Enable(kKeywordFogExp2);
    else if (mode == kFogExp)
        keywords.Enable(kKeywordFogExp);
    else if (mode == kFogLinear)
        keywords.Enable(kKeywordFogLinear);
}

// The field is always updated, but the constants and keyword are refreshed at once only if a pass
// context and a device exist. Otherwise the next successful Apply carries the change over.
void RenderSettings::SetFogEnabled(bool enabled)
{
    m_Fog = enabled;
    ShaderPassContext* context = GetGlobalPassContext();
    if (context != nullptr && IsGfxDeviceCreated())
        SetupFogParameters(GetGfxDevice().GetBuiltinParamValues(), context->keywords);
}

void RenderSettings::ApplyAmbientToDevice(BuiltinShaderParamValues& builtins) const
{
    const ColorRGBAf sky = ToActiveSpace(m_AmbientSkyColor);
    // This constant takes half the sky colour, alpha included, while velto_AmbientSky below gets
    // the full value.
    SetBuiltinVector(builtins, "glstate_lightmodel_ambient", Vector4f(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f));
    SetBuiltinVector(builtins, "velto_AmbientSky", Vector4f(sky.r, sky.g, sky.b, sky.a));
    const ColorRGBAf equator = ToActiveSpace(m_AmbientEquatorColor);
    SetBuiltinVector(builtins, "velto_AmbientEquator", Vector4f(equator.r, equator.g, equator.b, equator.a));
    const ColorRGBAf ground = ToActiveSpace(m_AmbientGroundColor);
    SetBuiltinVector(builtins, "velto_AmbientGround", Vector4f(ground.r, ground.g, ground.b, ground.a));
    // Written without conversion, because ComputeIndirectSpecularColor has already produced it for
    // the active colour space. It must have run before for this to be current.
    const ColorRGBAf& specular = m_IndirectSpecularColor;
    SetBuiltinVector(builtins, "velto_IndirectSpecColor", Vector4f(specular.r, specular.g, specular.b, specular.a));
    const ColorRGBAf shadow = ToActiveSpace(m_SubtractiveShadowColor);
    SetBuiltinVector(builtins, "velto_ShadowColor", Vector4f(shadow.r, shadow.g, shadow.b, shadow.a));
}

// Derives one average specular colour from the constant term of the stored probe, times the
// reflection intensity, which also goes into alpha. Because it reads the stored probe, the ambient
// intensity has no influence. Without a skybox material the result is black.
void RenderSettings::ComputeIndirectSpecularColor()
{
    if (!HasSkyboxMaterial())
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    float c[3];
    for (int ch = 0; ch < 3; ++ch)
    {
        c[ch] = m_AmbientProbe.GetCoefficient(ch, 0) * m_ReflectionIntensity;
        if (GetActiveColorSpace() != kLinearColorSpace)
            c[ch] = LinearToGammaSpaceValue(c[ch]);
    }
    m_IndirectSpecularColor = ColorRGBAf(c[0], c[1], c[2], m_ReflectionIntensity);
}

// An assigned sun that still resolves wins; otherwise the light manager chooses. The result is
// null when there is neither a sun nor a manager, or when the manager finds no light.
Light* RenderSettings::ResolveSunLight() const
{
    if (Object* sun = m_Sun != 0 ? PPtrResolveInstanceID(m_Sun, TYPEOF(Light)) : nullptr)
        return static_cast<Light*>(sun);
    LightManager* manager = GetLightManager();
    return manager != nullptr ? manager->FindMainLight(false) : nullptr;
}

// Recomputes the derived state from the fields and publishes it. It can be repeated at any time,
// and without a pass context it still updates the probe, halos, flares, reflection and specular
// colour.
void RenderSettings::Apply()
{
    ShaderPassContext* context = GetGlobalPassContext();
    if (context != nullptr)
    {
        ShaderPropertySheet& sheet = context->properties;
        // Neutral light inputs for draws made before a light sets its own: white cookie and shadow
        // textures, and a black light colour.
        SetTexture(sheet, "_LightTextureB0", GetAttenuationTexture());
        SetTexture(sheet, "_LightTexture0", GetWhiteTexture());
        SetTexture(sheet, "_ShadowMapTexture", GetWhiteTexture());
        sheet.SetFloat(ShaderPropertyNameToID("_LightAsQuad"), 0, 0.0f);
        sheet.SetVector(ShaderPropertyNameToID("_LightPos"), Vector4f(0, 0, 0, 1), 0);
        sheet.SetVector(ShaderPropertyNameToID("_LightDir"), Vector4f(0, 0, 1, 0), 0);
        sheet.SetVector(ShaderPropertyNameToID("_LightColor"), Vector4f(0, 0, 0, 0), 0);
        sheet.SetVector(ShaderPropertyNameToID("velto_Lightmap_HDR"), Vector4f(0, 0, 0, 0), 0);
        sheet.SetVector(ShaderPropertyNameToID("velto_DynamicLightmap_HDR"), Vector4f(0, 0, 0, 0), 0);
    }
    const LightingServices& services = GetLightingServices();
    // Replaces a cookie that is unset or no longer resolves. This changes the field itself, so the
    // replacement is what gets saved afterwards.
    if (m_SpotCookie == 0 || PPtrResolveInstanceID(m_SpotCookie, TYPEOF(Texture2D)) == nullptr)
        m_SpotCookie = services.getBuiltinSpotCookie != nullptr ? services.getBuiltinSpotCookie() : 0;
    ComputeRenderingAmbientProbe();
    if (context != nullptr && IsGfxDeviceCreated())
        SetupFogParameters(GetGfxDevice().GetBuiltinParamValues(), context->keywords);
    if (context != nullptr)
    {
        Object* halo = m_HaloTexture != 0 ? PPtrResolveInstanceID(m_HaloTexture, TYPEOF(Texture2D)) : nullptr;
        // Falls back to the built-in halo texture. The cast relies on the lookup above having
        // asked for a Texture2D.
        SetTexture(context->properties, "_HaloFalloff", halo != nullptr ? static_cast<Texture2D*>(halo) : GetHaloTexture());
    }
    RefreshLightHalosAndFlares(kRefreshHalosAndFlares);
    // Mode 0 picks the generated skybox cubemap, any other value the custom one.
    if (services.setDefaultReflection != nullptr)
        services.setDefaultReflection(m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection : m_CustomReflection, m_ReflectionIntensity);
    ComputeIndirectSpecularColor();
}

// Updates the halos, flares or both of every listed light. Each test excludes the opposite kind,
// so a value that is neither of the two single kinds refreshes both.
void RenderSettings::RefreshLightHalosAndFlares(int kind)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    for (Light* light = manager->First(); light != nullptr; light = manager->Next(*light))
    {
        if (kind != kRefreshFlaresOnly)
            light->UpdateHalo();
        if (kind != kRefreshHalosOnly)
            light->UpdateFlare();
    }
}

void RenderSettings::InitializeClass()
{
    CreateLightManager();
    // The probe functions are optional services; a null pointer skips the step.
    if (void (*create)() = GetLightingServices().createReflectionProbes)
        create();
    GetGlobalCallbacks().onActiveSceneChanged.Register(&OnActiveSceneChanged);
}

void RenderSettings::CleanupClass()
{
    // Unregistered first, so that a scene change cannot call Apply while the managers are being
    // destroyed.
    GetGlobalCallbacks().onActiveSceneChanged.Unregister(&OnActiveSceneChanged);
    DestroyLightManager();
    if (void (*destroy)() = GetLightingServices().destroyReflectionProbes)
        destroy();
    // The earlier clean-up runs last, after this class has released its own parts.
    if (s_PreviousCleanup != nullptr)
        s_PreviousCleanup();
}

// Installs this class's callbacks over an implementation provided before, keeping the earlier
// callbacks so that they still run.
void ProvideRenderSettingsClassImplementation()
{
    EngineClassImplementation previous;
    const bool had = GetProvidedEngineClassImplementation(ClassID::RenderSettings, previous);
    EngineClassImplementation implementation = ConcreteClassImplementation<RenderSettings>(&RenderSettings::InitializeClass, &RenderSettings::CleanupClass);
    if (had)
    {
        s_PreviousPostInit = previous.postInitCallback;
        // On a second call the previous clean-up is CleanupClass itself. Saving it would make that
        // function call itself without end, so the pointer kept from the first call stays.
        if (previous.cleanupCallback != &RenderSettings::CleanupClass)
            s_PreviousCleanup = previous.cleanupCallback;
    }
    implementation.postInitCallback = s_PreviousPostInit;
    ProvideEngineClassImplementation(ClassID::RenderSettings, implementation);
}

// ---- Script getters -------------------------------------------------------------------------------

namespace
{
    // Without a scene's render settings the getters answer the values of a reset instance.
    bool RenderSettings_GetFog()
    {
        const RenderSettings* s = GetRenderSettings();
        return s != nullptr && s->m_Fog;
    }
    int32_t RenderSettings_GetFogMode()
    {
        const RenderSettings* s = GetRenderSettings();
        // The enum is returned as a plain 32-bit integer, the same form in which the field is
        // held.
        return s != nullptr ? s->m_FogMode : int32_t(kFogExp2);
    }
    // The managed colour is written through an untyped pointer, as managed callers pass it.
    void RenderSettings_GetFogColor(void* result)
    {
        const RenderSettings* s = GetRenderSettings();
        *static_cast<ColorRGBAf*>(result) = s != nullptr ? s->m_FogColor : ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    }
    float RenderSettings_GetFogDensity()
    {
        const RenderSettings* s = GetRenderSettings();
        return s != nullptr ? s->m_FogDensity : 0.01f;
    }
    float RenderSettings_GetFogStartDistance()
    {
        const RenderSettings* s = GetRenderSettings();
        return s != nullptr ? s->m_LinearFogStart : 0.0f;
    }
    float RenderSettings_GetFogEndDistance()
    {
        const RenderSettings* s = GetRenderSettings();
        return s != nullptr ? s->m_LinearFogEnd : 300.0f;
    }
}

// Binds the getters to their managed names. The signatures are lost in the casts, so each function
// must match its managed declaration by hand; the compiler will not notice a mismatch.
void RegisterRenderSettingsBindings()
{
    managed::AddInternalCall("VeltoEngine.RenderSettings::get_fog", reinterpret_cast<const void*>(&RenderSettings_GetFog));
    managed::AddInternalCall("VeltoEngine.RenderSettings::get_fogMode", reinterpret_cast<const void*>(&RenderSettings_GetFogMode));
    // The colour is returned through a pointer argument instead of a return value, so the managed
    // side has to pass room for four floats.
    managed::AddInternalCall("VeltoEngine.RenderSettings::get_fogColor_Injected", reinterpret_cast<const void*>(&RenderSettings_GetFogColor));
    managed::AddInternalCall("VeltoEngine.RenderSettings::get_fogDensity", reinterpret_cast<const void*>(&RenderSettings_GetFogDensity));
    managed::AddInternalCall("VeltoEngine.RenderSettings::get_fogStartDistance", reinterpret_cast<const void*>(&RenderSettings_GetFogStartDistance));
    managed::AddInternalCall("VeltoEngine.RenderSettings::get_fogEndDistance", reinterpret_cast<const void*>(&RenderSettings_GetFogEndDistance));
}
