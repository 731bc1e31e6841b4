#include "GameScripts/Play/Player/PlayerSkin.h"

#include <algorithm>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    int32_t SkinLength(managed::Array* array) { return array != nullptr ? int32_t(array->Length()) : 0; }

    // Gives every hit renderer the material of the same index. The three arrays are meant to be
    // equally long; a shorter one ends the switch there instead of reading past its end.
    void SkinSwitch(PlayerSkin* self, managed::Array* materials)
    {
        const int32_t count = std::min(SkinLength(self->hitRenderers), SkinLength(materials));
        for (int32_t i = 0; i < count; ++i)
        {
            ve::Renderer* renderer = self->hitRenderers->Elements<ve::Renderer*>()[i];
            if (ve::Object_op_Implicit(renderer))
                ve::Renderer_set_material(renderer, materials->Elements<ve::Material*>()[i]);
        }
    }
}

bool PlayerSkinStreakOption()
{
    SaveData* save = ve::Object_op_Implicit(DataStore::GetInstance()) ? DataStore::GetInstance()->save : nullptr;
    return save != nullptr && save->altVisuals;
}

void PlayerSkin_ctor(PlayerSkin* self) { self->spinSpeed = 800.0f; }

void PlayerSkin_Awake(PlayerSkin* self)
{
    if (!ve::Object_op_Implicit(DataStore::GetInstance()) || PlayerSkinStreakOption())
        return;
    for (int32_t i = 0; i < SkinLength(self->streakDecorations); ++i)
    {
        ve::GameObject* decoration = self->streakDecorations->Elements<ve::GameObject*>()[i];
        if (ve::Object_op_Implicit(decoration) && ve::GameObject_get_activeSelf(decoration))
            ve::GameObject_SetActive(decoration, false);
    }
}

void PlayerSkin_SetGlow(PlayerSkin* self, float intensity)
{
    ve::RequireReceiver(self);
    if (self->hitLookOn)
        return;
    const ve::Color colour = ve::Color_Lerp(self->glowColourLow, self->glowColourHigh, ve::Mathf_Clamp01(intensity));
    if (self->glowMaterial == nullptr && ve::Object_op_Implicit(self->glowRenderer))
        self->glowMaterial = ve::Renderer_get_material(self->glowRenderer);
    if (ve::Object_op_Implicit(self->glowMaterial) && ve::Object_op_Implicit(self->glowRenderer))
    {
        ve::Material_set_color(self->glowMaterial, colour);
        ve::Renderer_set_material(self->glowRenderer, self->glowMaterial);
    }
}

void PlayerSkin_ApplyHitMaterials(PlayerSkin* self)
{
    ve::RequireReceiver(self);
    LogTool_Log("PlayerSkin: hit look", 6, 12);
    SkinSwitch(self, self->hitMaterials);
    self->hitLookOn = true;
}

void PlayerSkin_RestoreMaterials(PlayerSkin* self)
{
    ve::RequireReceiver(self);
    LogTool_Log("PlayerSkin: normal look", 6, 12);
    SkinSwitch(self, self->normalMaterials);
    self->hitLookOn = false;
}

void DeclarePlayerSkinClasses(managed::Image* image)
{
    using namespace managed;
    auto glow = DeclareClass<PlayerGlow>(image, "", "PlayerGlow", ClassOf<ve::MonoBehaviour>());
    glow.Field("intensity", &PlayerGlow::intensity);

    Class* renderers = ArrayClassOf(ClassOf<ve::Renderer>(), 1);
    Class* materials = ArrayClassOf(ClassOf<ve::Material>(), 1);
    auto skin = DeclareClass<PlayerSkin>(image, "", "PlayerSkin", ClassOf<ve::MonoBehaviour>());
    skin.Field("gunFillBar", &PlayerSkin::gunFillBar);
    skin.Field("healthBar", &PlayerSkin::healthBar);
    skin.Field("chargeBar", &PlayerSkin::chargeBar);
    skin.Field("readyCountText", &PlayerSkin::readyCountText);
    skin.Field("reserveCountText", &PlayerSkin::reserveCountText);
    skin.Field("coinsText", &PlayerSkin::coinsText);
    skin.Field("scoreText", &PlayerSkin::scoreText);
    skin.Field("gunIcon", &PlayerSkin::gunIcon);
    skin.Field("specialIcon", &PlayerSkin::specialIcon);
    skin.FieldOf("player", &PlayerSkin::player, TypeRef{ClassOf<ve::MonoBehaviour>()});
    skin.FieldOf("spinners", &PlayerSkin::spinners, TypeRef{ArrayClassOf(ClassOf<ve::Transform>(), 1)});
    skin.Field("continuesText", &PlayerSkin::continuesText);
    skin.Field("continuesPanel", &PlayerSkin::continuesPanel);
    skin.Field("spinSpeed", &PlayerSkin::spinSpeed);
    skin.Field("shownGunFill", &PlayerSkin::shownGunFill);
    skin.Field("bound", &PlayerSkin::bound);
    skin.Field("loopClip", &PlayerSkin::loopClip);
    skin.Field("glowColourLow", &PlayerSkin::glowColourLow);
    skin.Field("glowColourHigh", &PlayerSkin::glowColourHigh);
    skin.Field("glowRenderer", &PlayerSkin::glowRenderer);
    skin.Field("glowMaterial", &PlayerSkin::glowMaterial);
    skin.FieldOf("streakDecorations", &PlayerSkin::streakDecorations, TypeRef{ArrayClassOf(ClassOf<ve::GameObject>(), 1)});
    skin.FieldOf("hitRenderers", &PlayerSkin::hitRenderers, TypeRef{renderers});
    skin.FieldOf("normalMaterials", &PlayerSkin::normalMaterials, TypeRef{materials});
    skin.FieldOf("hitMaterials", &PlayerSkin::hitMaterials, TypeRef{materials});
    skin.Field("hitLookOn", &PlayerSkin::hitLookOn);
    skin.FieldOf("hurtClips", &PlayerSkin::hurtClips, TypeRef{ArrayClassOf(ClassOf<ve::AudioClip>(), 1)});
    skin.InstanceMethod<&PlayerSkin_ctor>(".ctor");
    skin.InstanceMethod<&PlayerSkin_Awake>("Awake", kMethodPrivate);
    skin.InstanceMethod<&PlayerSkin_SetGlow>("SetGlow");
    skin.InstanceMethod<&PlayerSkin_ApplyHitMaterials>("ApplyHitMaterials");
    skin.InstanceMethod<&PlayerSkin_RestoreMaterials>("RestoreMaterials");
}
