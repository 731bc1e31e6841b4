/*
 * Keeps a light's settings in a SharedLightData block that can have several holders, so setters
 * and loads call UnshareLightData first and change a private copy. A setter, also the way in for
 * animation curves, then stores its value, tells the LightManager and in several cases runs
 * UpdateDerivedState, which refreshes derived values, halo and flare. AddToManager and
 * RemoveFromManager tie the light to the manager's list and to its halo and flare handles.
 * Transfer reads and writes the stored form and upgrades older data; AwakeAfterLoad then rebuilds
 * the runtime state. InitializeClass and CleanupClass own the table of animatable properties.
 */
#include "Runtime/Camera/Lighting/Light.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/GenericPropertyBinding.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    enum : uint32_t
    {
        kMetaFlagBitFieldBits = 0x400001,
        kMetaFlagAreaSize = 0x200000,
    };

    // Like the other field wrappers below, holds only a reference, so a read lands directly in the
    // light's data block. Build it on the stack after the block has been unshared, and don't keep
    // it past the transfer.
    struct ShadowSettingsField
    {
        ShadowSettings& value;
        static const char* GetTypeString() { return "ShadowSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.m_Type, "m_Type");
            transfer.Transfer(value.m_Resolution, "m_Resolution");
            transfer.Transfer(value.m_CustomResolution, "m_CustomResolution");
            transfer.Transfer(value.m_Strength, "m_Strength");
            transfer.Transfer(value.m_Bias, "m_Bias");
            transfer.Transfer(value.m_NormalBias, "m_NormalBias");
            transfer.Transfer(value.m_NearPlane, "m_NearPlane");
        }
    };

    // The two values sit flat in LightBakingOutput but are stored one level deeper, under
    // "lightmapBakeMode"; this wrapper supplies that extra level.
    struct LightmapBakeModeField
    {
        LightBakingOutput& value;
        static const char* GetTypeString() { return "LightmapBakeMode"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.lightmapBakeType, "lightmapBakeType");
            transfer.Transfer(value.mixedLightingMode, "mixedLightingMode");
        }
    };

    struct LightBakingOutputField
    {
        LightBakingOutput& value;
        static const char* GetTypeString() { return "LightBakingOutput"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(value.probeOcclusionLightIndex, "probeOcclusionLightIndex");
            transfer.Transfer(value.occlusionMaskChannel, "occlusionMaskChannel");
            LightmapBakeModeField mode{value};
            transfer.Transfer(mode, "lightmapBakeMode");
            transfer.Transfer(value.isBaked, "isBaked");
            // Pads the stream after the bool. Moving or dropping it would shift everything stored
            // behind it.
            transfer.Align();
            // Version 1 had one bit mask in place of the separate fields, so the values above are
            // first set to "not baked, realtime" and then derived from the mask. The bits are
            // tested from the lowest up and the first hit wins: a mask of 6 takes the branch for 2
            // and becomes baked, and a mask of 0 keeps the defaults.
            if (transfer.IsSafeRead() && transfer.IsOldVersion(1))
            {
                value.isBaked = false;
                value.probeOcclusionLightIndex = -1;
                value.occlusionMaskChannel = -1;
                value.lightmapBakeType = kLightBakeRealtime;
                int32_t mask = 0;
                transfer.Transfer(mask, "lightmapBakeMask");
                if ((mask & 1) != 0)
                {
                    value.isBaked = true;
                    // Bit 17 counts only together with bit 0. Mask 0x20001 gives mixed with
                    // mixed-lighting mode 0, while mask 1 stays realtime, yet both have isBaked
                    // set.
                    if ((mask & (1 << 17)) != 0)
                    {
                        value.lightmapBakeType = kLightBakeMixed;
                        value.mixedLightingMode = 0;
                    }
                    else
                        value.lightmapBakeType = kLightBakeRealtime;
                }
                else if ((mask & 2) != 0)
                {
                    value.lightmapBakeType = kLightBakeBaked;
                    value.isBaked = true;
                }
                else if ((mask & 4) != 0)
                {
                    value.lightmapBakeType = kLightBakeMixed;
                    value.mixedLightingMode = 1;
                    value.isBaked = true;
                }
                else if ((mask & 8) != 0)
                {
                    value.lightmapBakeType = kLightBakeMixed;
                    value.mixedLightingMode = 2;
                    value.isBaked = true;
                }
            }
        }
    };

    struct BitFieldField
    {
        uint32_t& bits;
        static const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(bits, "m_Bits", kMetaFlagBitFieldBits);
        }
    };

    struct Vector2Field
    {
        Vector2f& value;
        static const char* GetTypeString() { return "Vector2f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.x, "x");
            transfer.Transfer(value.y, "y");
        }
    };

    // Stores an object reference by its instance id. The type name is a template argument because
    // GetTypeString is static and can't read it from a member.
    template<const char* kTypeName>
    struct PointerField
    {
        int32_t& instanceID;
        static const char* GetTypeString() { return kTypeName; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField);
        }
    };
    // Named arrays are needed here, since C++ doesn't accept a string literal as a template
    // argument.
    constexpr char kCookieTypeName[] = "PPtr<Texture>";
    constexpr char kFlareTypeName[] = "PPtr<Flare>";

    // Null when the light has no GameObject, so callers that can run that early test the result.
    Transform* TransformOf(const Light& light)
    {
        GameObject* gameObject = light.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    }

    // True only for an enabled light on an active GameObject. UpdateHalo and UpdateFlare also rely
    // on it as their null check: past this test GetGameObjectPtr can be dereferenced for the
    // layer.
    bool IsLightShowing(const Light& light)
    {
        GameObject* gameObject = light.GetGameObjectPtr();
        return gameObject != nullptr && gameObject->IsActiveInHierarchy() && light.GetEnabled();
    }

    // The light-vector colour in gamma space (converted back when the project is linear).
    ColorRGBAf GammaLightColor(const SharedLightData& data)
    {
        // A copy, so the block keeps its own colour. Alpha is left out of the conversion below.
        ColorRGBAf color = data.m_LightVectors.Color();
        if (GetActiveColorSpace() == kLinearColorSpace)
        {
            color.r = LinearToGammaSpaceValue(color.r);
            color.g = LinearToGammaSpaceValue(color.g);
            color.b = LinearToGammaSpaceValue(color.b);
        }
        return color;
    }

    // Clamps first, so colours brighter than 1 saturate instead of wrapping around in the byte.
    // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
    uint8_t PackChannel(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }
}

// The light holds one reference to its block, given back either in CleanupBeforeDelete or in the
// destructor.
Light::Light(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_LightData = VELTO_NEW(SharedLightData, label, label);
}

Light::~Light()
{
    // A light destroyed without being deactivated first leaves the manager's list and its halo and
    // flare slots here: the list would point at freed memory on the next walk.
    if (IsInList() || m_HaloHandle != 0 || m_FlareHandle != -1)
        RemoveFromManager();
    // Null when CleanupBeforeDelete has already given the block back; the test prevents a second
    // Release.
    if (m_LightData != nullptr)
        m_LightData->Release();
}

// ---- Animatable properties ------------------------------------------------------------------------

namespace
{
    // Null until InitializeClass has run with the animation module present. It also serves as the
    // "already registered" mark.
    GenericPropertyBinding* s_AnimationBinding = nullptr;

    // The cast is unchecked. It holds because the table is registered for the Light type alone.
    Light& Target(Object* object) { return *static_cast<Light*>(object); }
    const SharedLightData& DataOf(Object* object) { return Target(object).GetLightData(); }

    template<int Channel>
    float GetColorChannel(Object* o, const BoundCurve&) { return DataOf(o).m_Color.GetPtr()[Channel]; }
    // Replaces one channel of a copied colour and passes the whole through SetColor, so unsharing,
    // notification and derived state are handled there. A clip that animates all four channels
    // therefore runs SetColor four times per sample.
    template<int Channel>
    void SetColorChannel(Object* o, const BoundCurve&, float value)
    {
        ColorRGBAf color = DataOf(o).m_Color;
        color.GetPtr()[Channel] = value;
        Target(o).SetColor(color);
    }
    float GetRange(Object* o, const BoundCurve&)
    {
        const SharedLightData& d = DataOf(o);
        return d.m_Type == kLightArea ? d.m_AreaRange : d.m_Range;
    }
}

// The getters read the block without unsharing it; the setters go through the Light methods, so
// animated values get the same clamping and notifications as scripted ones. The lambdas must stay
// without captures to convert to plain function pointers.
void RegisterLightAnimationProperties(GenericPropertyBinding& binding)
{
    const TypeRecord* floatKind = TYPEOF_BUILTIN(float);
    const TypeRecord* boolKind = TYPEOF_BUILTIN(bool);
    bool ok = true;
    ok &= binding.Register("m_Color.r", floatKind, &GetColorChannel<0>, &SetColorChannel<0>, 0);
    ok &= binding.Register("m_Color.g", floatKind, &GetColorChannel<1>, &SetColorChannel<1>, 0);
    ok &= binding.Register("m_Color.b", floatKind, &GetColorChannel<2>, &SetColorChannel<2>, 0);
    ok &= binding.Register("m_Color.a", floatKind, &GetColorChannel<3>, &SetColorChannel<3>, 0);
    ok &= binding.Register("m_CookieSize", floatKind, [](Object* o, const BoundCurve&) { return DataOf(o).m_CookieSize; },
                           [](Object* o, const BoundCurve&, float v) { Target(o).SetCookieSize(v); }, 0);
    // Curves carry floats, so the bool reads as 1 or 0 and is written back with a small dead zone
    // around zero: 0.5 and -1 switch the halo on, 0.0005 switches it off.
    ok &= binding.Register("m_DrawHalo", boolKind, [](Object* o, const BoundCurve&) { return DataOf(o).m_DrawHalo ? 1.0f : 0.0f; },
                           [](Object* o, const BoundCurve&, float v) { Target(o).SetDrawHalo(std::fabs(v) > 0.001f); }, 0);
    ok &= binding.Register("m_Intensity", floatKind, [](Object* o, const BoundCurve&) { return DataOf(o).m_Intensity; },
                           [](Object* o, const BoundCurve&, float v) { Target(o).SetIntensity(v); }, 0);
    ok &= binding.Register("m_Range", floatKind, &GetRange, [](Object* o, const BoundCurve&, float v) { Target(o).SetRange(v); }, 0);
    ok &= binding.Register("m_Shadows.m_Strength", floatKind, [](Object* o, const BoundCurve&) { return DataOf(o).m_Shadows.m_Strength; },
                           [](Object* o, const BoundCurve&, float v) { Target(o).SetShadowStrength(v); }, 0);
    ok &= binding.Register("m_Shadows.m_Bias", floatKind, [](Object* o, const BoundCurve&) { return DataOf(o).m_Shadows.m_Bias; },
                           [](Object* o, const BoundCurve&, float v) { Target(o).SetShadowBias(v); }, 0);
    ok &= binding.Register("m_Shadows.m_NormalBias", floatKind, [](Object* o, const BoundCurve&) { return DataOf(o).m_Shadows.m_NormalBias; },
                           [](Object* o, const BoundCurve&, float v) { Target(o).SetShadowNormalBias(v); }, 0);
    ok &= binding.Register("m_Shadows.m_NearPlane", floatKind, [](Object* o, const BoundCurve&) { return DataOf(o).m_Shadows.m_NearPlane; },
                           [](Object* o, const BoundCurve&, float v) { Target(o).SetShadowNearPlane(v); }, 0);
    ok &= binding.Register("m_SpotAngle", floatKind, [](Object* o, const BoundCurve&) { return DataOf(o).m_SpotAngle; },
                           [](Object* o, const BoundCurve&, float v) { Target(o).SetSpotAngle(v); }, 0);
    ok &= binding.Register("m_ColorTemperature", floatKind, [](Object* o, const BoundCurve&) { return DataOf(o).m_ColorTemperature; },
                           [](Object* o, const BoundCurve&, float v) { Target(o).SetColorTemperature(v); }, 0);
    (void)ok;  // fourteen properties fit the binding's sixteen places
}

GenericPropertyBinding* GetLightAnimationBinding() { return s_AnimationBinding; }

void Light::InitializeClass()
{
    // The animatable properties exist only with the animation module.
    IAnimation* animation = GetIAnimation();
    // The second test makes a repeated call harmless: it would otherwise leak the first table and
    // register the handler twice.
    if (animation == nullptr || s_AnimationBinding != nullptr)
        return;
    s_AnimationBinding = VELTO_NEW(GenericPropertyBinding, kMemAnimation);
    RegisterLightAnimationProperties(*s_AnimationBinding);
    animation->RegisterBindingHandler(TYPEOF(Light), kLightBindingKind, s_AnimationBinding);
}

// Undoes InitializeClass and returns at once if no table was made. The table is freed even when
// the animation module is no longer there, and the null set at the end lets InitializeClass run
// again.
void Light::CleanupClass()
{
    if (s_AnimationBinding == nullptr)
        return;
    // The cache lets go of the table before it is freed.
    if (IAnimation* animation = GetIAnimation())
        animation->UnregisterBinding(TYPEOF(Light), kLightBindingKind);
    VELTO_DELETE(s_AnimationBinding, kMemAnimation);
    s_AnimationBinding = nullptr;
}

// Copy on write: a sole holder writes in place, otherwise the light swaps its reference for a
// private copy and the other holders keep the old values. Call it before every write to the block.
// m_LightData may point elsewhere afterwards, so take references to the block after this call, not
// before.
void Light::UnshareLightData()
{
    if (m_LightData->GetRefCount() == 1)
        return;
    // The copy is made before the Release, while the light's own reference still keeps the source
    // alive.
    SharedLightData* copy = VELTO_NEW(SharedLightData, GetMemoryLabel(), *m_LightData);
    m_LightData->Release();
    m_LightData = copy;
}

// Does nothing without a LightManager, so setters also work before one exists.
void Light::NotifyChanged()
{
    if (LightManager* manager = GetLightManager())
        manager->NotifyLightChanged(*this);
}

// Brings everything computed from the settings up to date. The order matters: the cookie flag is
// written before UpdateDerivedValues runs, and the halo and flare come last because they take
// their colour from the block's light vectors.
void Light::UpdateDerivedState()
{
    UnshareLightData();
    SharedLightData& data = *m_LightData;
    // A stored id alone isn't enough: a cookie whose id doesn't resolve to a Texture counts as no
    // cookie.
    data.m_HasCookie = data.m_Cookie != 0 && PPtrResolveInstanceID(data.m_Cookie, TYPEOF(Texture)) != nullptr;
    data.UpdateDerivedValues();
    UpdateHalo();
    UpdateFlare();
}

void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData();
    m_LightData->m_Color = color;
    NotifyChanged();
    UpdateDerivedState();
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    // Negative intensities become 0; there is no upper limit here.
    m_LightData->m_Intensity = intensity < 0.0f ? 0.0f : intensity;
    NotifyChanged();
    UpdateDerivedState();
}

void Light::SetRange(float range)
{
    UnshareLightData();
    // Written so that NaN, which fails every comparison, ends up as 0 just like a negative range.
    m_LightData->m_Range = range > 0.0f ? range : 0.0f;
    NotifyChanged();
    UpdateDerivedState();
}

void Light::SetSpotAngle(float angle)
{
    UnshareLightData();
    m_LightData->m_SpotAngle = angle;
    // The raw angle is stored first and then clamped in place by ClampSettings, so the manager and
    // the derived values see only the clamped one. SetCookieSize works the same way.
    CheckConsistency();
    NotifyChanged();
    UpdateDerivedState();
}

void Light::SetCookieSize(float size)
{
    UnshareLightData();
    m_LightData->m_CookieSize = size;
    CheckConsistency();
    NotifyChanged();
    UpdateDerivedState();
}

// The four shadow setters store the value as given and only notify. Neither the halo nor the flare
// reads a shadow setting, so those aren't refreshed.
void Light::SetShadowStrength(float value)
{
    UnshareLightData();
    m_LightData->m_Shadows.m_Strength = value;
    NotifyChanged();
}

void Light::SetShadowBias(float value)
{
    UnshareLightData();
    m_LightData->m_Shadows.m_Bias = value;
    NotifyChanged();
}

void Light::SetShadowNormalBias(float value)
{
    UnshareLightData();
    m_LightData->m_Shadows.m_NormalBias = value;
    NotifyChanged();
}

void Light::SetShadowNearPlane(float value)
{
    UnshareLightData();
    m_LightData->m_Shadows.m_NearPlane = value;
    NotifyChanged();
}

void Light::SetDrawHalo(bool draw)
{
    UnshareLightData();
    m_LightData->m_DrawHalo = draw;
    NotifyChanged();
    // Only the halo depends on this flag, so the full UpdateDerivedState isn't needed.
    UpdateHalo();
}

void Light::SetColorTemperature(float kelvin)
{
    UnshareLightData();
    m_LightData->m_ColorTemperature = kelvin;
    NotifyChanged();
}

// Makes sure the block holds the current transform before someone reads it. A listed light whose
// transform is current returns early; otherwise the manager applies its pending transform changes,
// not just this light's.
void Light::SyncTransform()
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    if (IsInList() && manager->IsTransformCurrent(*this))
        return;
    manager->ApplyTransformChanges();
}

void Light::ApplyTransformChange()
{
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    // Unsharing comes first because position and direction belong to this light alone; writing
    // them into a shared block would move the other holders too.
    UnshareLightData();
    m_LightData->StoreTransformMatrices(*transform);
    m_LightData->UpdateDerivedValues();
}

// Creates, refreshes or removes the halo so that it matches the current state; it can be called at
// any time and repeatedly. Handle 0 means "no halo", and the service entries are optional, so each
// is tested before its call.
void Light::UpdateHalo()
{
    const LightingServices& services = GetLightingServices();
    if (!m_LightData->m_DrawHalo || !IsLightShowing(*this))
    {
        if (m_HaloHandle != 0)
        {
            if (services.removeHalo != nullptr)
                services.removeHalo(m_HaloHandle);
            // Cleared even if there was no removeHalo to call, so the stale handle isn't used
            // again.
            m_HaloHandle = 0;
        }
        return;
    }
    RenderSettings* settings = GetRenderSettings();
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    if (m_HaloHandle == 0)
        m_HaloHandle = services.addHalo != nullptr ? services.addHalo() : 0;
    // No halo could be had; the next update tries again.
    if (m_HaloHandle == 0)
        return;
    const SharedLightData& data = *m_LightData;
    ColorRGBAf color = GammaLightColor(data);
    // The colour is in gamma space by now, so the strength is converted as well before scaling it.
    const float factor = LinearToGammaSpaceValue(strength);
    color = ColorRGBAf(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
    // An area light takes the longer side of its rectangle as its size, other types their range.
    // With strength 0.5, a range of 10 gives a halo of size 5.
    const float size = data.m_Type == kLightArea ? std::max(data.m_AreaSize.x, data.m_AreaSize.y) : data.m_Range;
    if (services.setHalo != nullptr)
        services.setHalo(m_HaloHandle, *TransformOf(*this), ColorRGBA32(PackChannel(color.r), PackChannel(color.g), PackChannel(color.b), PackChannel(color.a)),
                         strength * size, 1u << GetGameObjectPtr()->GetLayer());
}

// The flare's counterpart to UpdateHalo, with -1 as "no slot" since 0 is a valid handle here. The
// slot is given up when the flare is unset, its id no longer resolves or the light isn't showing.
void Light::UpdateFlare()
{
    const LightingServices& services = GetLightingServices();
    if (m_Flare == 0 || PPtrResolveInstanceID(m_Flare, nullptr) == nullptr || !IsLightShowing(*this))
    {
        if (m_FlareHandle != -1)
        {
            if (services.releaseFlareSlot != nullptr)
                services.releaseFlareSlot(m_FlareHandle);
            m_FlareHandle = -1;
        }
        return;
    }
    const bool infinite = m_LightData->m_Type == kLightDirectional;
    // Done before the slot is filled, so the light vectors read for the colour come from a block
    // with the current transform.
    SyncTransform();
    if (m_FlareHandle == -1)
        m_FlareHandle = services.acquireFlareSlot != nullptr ? services.acquireFlareSlot() : -1;
    if (m_FlareHandle == -1)
        return;
    // The whole slot is filled anew on each update, so a change of strength, colour or layer needs
    // no tracking of its own. Without RenderSettings, brightness 1 and fade speed 3 stand in.
    LightFlareSlot slot;
    slot.transform = TransformOf(*this);
    slot.flareInstanceID = m_Flare;
    slot.infinite = infinite;
    RenderSettings* settings = GetRenderSettings();
    slot.brightness = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
    slot.fadeSpeed = settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
    slot.color = GammaLightColor(*m_LightData);
    // One bit for the GameObject's layer: layer 5 gives 32.
    slot.layerMask = 1u << GetGameObjectPtr()->GetLayer();
    slot.ignoredLayers = 6;
    if (services.fillFlareSlot != nullptr)
        services.fillFlareSlot(m_FlareHandle, slot);
}

// The matrices are stored before the light joins the list, so the manager doesn't meet it with old
// ones. For a light already in the list, a call just refreshes matrices, halo and flare.
void Light::AddToManager()
{
    UnshareLightData();
    if (Transform* transform = TransformOf(*this))
        m_LightData->StoreTransformMatrices(*transform);
    if (!IsInList())
        if (LightManager* manager = GetLightManager())
            manager->AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

// Each of the three parts is tested on its own, so the halo and flare are freed even for a light
// that isn't in the list, and a second call does nothing. The destructor relies on this.
void Light::RemoveFromManager()
{
    if (IsInList())
        if (LightManager* manager = GetLightManager())
            manager->RemoveLight(*this);
    const LightingServices& services = GetLightingServices();
    if (m_HaloHandle != 0)
    {
        if (services.removeHalo != nullptr)
            services.removeHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        if (services.releaseFlareSlot != nullptr)
            services.releaseFlareSlot(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    UnshareLightData();
    // Written after unsharing, so this light's id never lands in a block that another holder still
    // uses.
    m_LightData->m_OwnerInstanceID = GetInstanceID();
    if ((mode & 1) == 0 && GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActiveInHierarchy())
        if (Transform* transform = TransformOf(*this))
            m_LightData->StoreTransformMatrices(*transform);
    // Runs before NotifyChanged, the reverse of the setters, so the manager hears of the light
    // once its loaded values are fully worked out.
    UpdateDerivedState();
    m_LightData->RefreshCookieRecord();
    NotifyChanged();
}

void Light::Reset()
{
    Behaviour::Reset();
    UnshareLightData();
    m_LightData->Reset();
}

void Light::CheckConsistency()
{
    Behaviour::CheckConsistency();
    UnshareLightData();
    // Clamps the whole block rather than one field, and so may change it. That is why it unshares
    // even when called from a setter that already did.
    m_LightData->ClampSettings();
}

// Gives the block back and leaves m_LightData null, which the destructor checks. No setter may be
// called after this: UnshareLightData reads the pointer without a test.
void Light::CleanupBeforeDelete()
{
    if (m_LightData != nullptr)
    {
        m_LightData->RemoveAllCommandBuffers();
        m_LightData->Release();
        m_LightData = nullptr;
    }
    Behaviour::CleanupBeforeDelete();
}

// Reads, writes and describes the stored light with one list of fields. Their order and the Align
// calls define the layout, so a change to either needs a new version and an upgrade path.
template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(8);
    // Only a transfer that changes values needs a private block; plain writing leaves sharing
    // intact. Remapping object ids changes the block only when it writes back, hence its separate
    // rule.
    bool unshare = transfer.IsReading();
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        unshare = transfer.IsWriteBack();
    if (unshare)
        UnshareLightData();
    // Must follow the unsharing above, which may replace the block.
    SharedLightData& data = *m_LightData;
    transfer.Transfer(data.m_Type, "m_Type");
    transfer.Transfer(data.m_Color, "m_Color");
    transfer.Transfer(data.m_Intensity, "m_Intensity");
    transfer.Transfer(data.m_Range, "m_Range");
    transfer.Transfer(data.m_SpotAngle, "m_SpotAngle");
    // Data of version 2 gets its cookie size from the spot angle just read, so a 30 degree spot
    // gets 60. m_SpotAngle therefore has to be transferred before this point.
    if (transfer.IsSafeRead() && transfer.IsOldVersion(2))
        data.m_CookieSize = 2.0f * data.m_SpotAngle;
    else
        transfer.Transfer(data.m_CookieSize, "m_CookieSize");
    ShadowSettingsField shadows{data.m_Shadows};
    transfer.Transfer(shadows, "m_Shadows");
    PointerField<kCookieTypeName> cookie{data.m_Cookie};
    transfer.Transfer(cookie, "m_Cookie");
    transfer.Transfer(data.m_DrawHalo, "m_DrawHalo");
    transfer.Align();
    LightBakingOutputField baking{data.m_BakingOutput};
    transfer.Transfer(baking, "m_BakingOutput");
    // Version 6 stored a single flag instead of the bake results. It overrides what the baking
    // field has just left behind: set means fully baked, clear means realtime and not baked. The
    // light index and mask channel are -1 in both cases.
    if (transfer.IsSafeRead() && transfer.IsOldVersion(6))
    {
        bool lightmapped = data.m_BakingOutput.isBaked;
        transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
        LightBakingOutput& output = data.m_BakingOutput;
        output.probeOcclusionLightIndex = -1;
        output.occlusionMaskChannel = -1;
        if (lightmapped)
        {
            output.lightmapBakeType = kLightBakeBaked;
            output.isBaked = true;
        }
        else
        {
            output.lightmapBakeType = kLightBakeRealtime;
            output.mixedLightingMode = 2;
            output.isBaked = false;
        }
    }
    PointerField<kFlareTypeName> flare{m_Flare};
    transfer.Transfer(flare, "m_Flare");
    transfer.Transfer(data.m_RenderMode, "m_RenderMode");
    BitFieldField mask{data.m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    // Goes through a local int32_t, so the stored form is a 32-bit integer whatever type the
    // member has.
    int32_t lightmapping = data.m_Lightmapping;
    transfer.Transfer(lightmapping, "m_Lightmapping");
    data.m_Lightmapping = lightmapping;
    Vector2Field area{data.m_AreaSize};
    transfer.Transfer(area, "m_AreaSize", kMetaFlagAreaSize);
    transfer.Transfer(data.m_BounceIntensity, "m_BounceIntensity");
    // Generating a type tree only describes the layout, so no table is acquired for it.
    if (!transfer.IsGeneratingTypeTree())
        data.AcquireFalloffTable();
    transfer.Transfer(data.m_ColorTemperature, "m_ColorTemperature");
    transfer.Transfer(data.m_UseColorTemperature, "m_UseColorTemperature");
    transfer.Align();
    if (transfer.IsSafeRead())
    {
        if (transfer.IsOldVersion(5))
        {
            // The doubling comes before the conversion, and the curve isn't linear, so swapping
            // the two would give another result. In a gamma project only the doubling applies: 1.5
            // becomes 3.
            data.m_Intensity *= 2.0f;
            if (GetActiveColorSpace() == kLinearColorSpace)
                data.m_Intensity = LinearToGammaSpaceValue(data.m_Intensity);
        }
        // Overrides the two temperature values transferred above, so lights of this version load
        // with colour temperature switched off.
        if (transfer.IsOldVersion(7))
        {
            data.m_ColorTemperature = 6570.0f;
            data.m_UseColorTemperature = false;
        }
    }
}

// Transfer is a template defined in this source file, so it has to be instantiated here for other
// files to link against it.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(Light)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Light)

void RecomputeAllLightColors(bool useLinearIntensity)
{
    // Walks the Light objects themselves rather than the manager's list, so lights that are
    // disabled or not registered there can be reached too.
    std::vector<Object*> lights;
    Object::CollectObjectsOfType(TYPEOF(Light), lights, false);
    for (Object* object : lights)
    {
        Light* light = static_cast<Light*>(object);
        // The final colour lives in the block, so each light gets its own copy before it is
        // recomputed. This refreshes the colour only: neither NotifyChanged nor UpdateDerivedState
        // runs.
        light->UnshareLightData();
        light->GetSharedLightData()->ComputeFinalColor(useLinearIntensity);
    }
}

void ProvideLightClassImplementation()
{
    // Hands over InitializeClass and CleanupClass as the pair that creates and frees the animation
    // table.
    ProvideEngineClassImplementation(ClassID::Light, ConcreteClassImplementation<Light>(&Light::InitializeClass, &Light::CleanupClass));
}
