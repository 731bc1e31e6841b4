/*
 * Runs the player's status display and switches the player's look between normal, hit and glowing.
 * Start launches two coroutines: one binds the player and the HUD widgets at the end of a frame,
 * the other puts the gun icons on the buttons, once early and once three frame ends later. Update
 * then refreshes bars, counts and run figures and turns the spinners. While the clock stands, the
 * score, coins and lives are still kept current. The hit look and the glow share hitLookOn: while
 * it is set, glow changes are ignored.
 */
#include "GameScripts/Play/Player/PlayerSkin.h"

#include <algorithm>
#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerHudBinder.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // A null array has length 0, so loops bounded by this need no null check of their own.
    int32_t SkinLength(managed::Array* array) { return array != nullptr ? int32_t(array->Length()) : 0; }

    // Gives every hit renderer the material of the same index. The three arrays are meant to be
    // equally long; a shorter one ends the switch there instead of reading past its end.
    void SkinSwitch(PlayerSkin* self, managed::Array* materials)
    {
        // Four renderers with three materials give three switches, and the fourth renderer keeps
        // what it has.
        const int32_t count = std::min(SkinLength(self->hitRenderers), SkinLength(materials));
        for (int32_t i = 0; i < count; ++i)
        {
            ve::Renderer* renderer = self->hitRenderers->Elements<ve::Renderer*>()[i];
            // A dead renderer is skipped without shifting the index, so the later ones still get
            // their own material.
            if (ve::Object_op_Implicit(renderer))
                ve::Renderer_set_material(renderer, materials->Elements<ve::Material*>()[i]);
        }
    }
}

namespace
{
    bool SkinLive(ve::Object* object) { return ve::Object_op_Implicit(object); }
    // Null for a missing or destroyed component; SetShown accepts that and does nothing.
    ve::GameObject* SkinObjectOf(ve::Component* component) { return SkinLive(component) ? ve::Component_get_gameObject(component) : nullptr; }

    // The first entry is returned unchecked, so it may itself be null or destroyed. Callers test
    // it with SkinLive.
    WeaponGun* SkinFirstSecondary(Weapon* weapon)
    {
        if (!SkinLive(weapon) || weapon->secondaryGuns == nullptr)
            return nullptr;
        managed::ListOf<WeaponGun*> guns(weapon->secondaryGuns);
        return guns.Count() > 0 ? guns[0] : nullptr;
    }

    // Step 1 of the weapon icons: secondary gun 0's icon on the secondary button, the special gun's
    // on the tertiary one.
    void SkinSetIcons(PlayerSkin* self)
    {
        if (!SkinLive(self->player) || !SkinLive(self->player->weapon))
            return;
        Weapon* weapon = self->player->weapon;
        // The two buttons are handled independently: a missing secondary gun does not keep the
        // special gun's icon from being set. A button without a matching gun keeps its current
        // sprite.
        if (WeaponGun* gun = SkinFirstSecondary(weapon); SkinLive(gun) && SkinLive(self->gunIcon))
            ve::UI::Image_set_sprite(self->gunIcon, gun->icon);
        if (SkinLive(weapon->specialGun) && SkinLive(self->specialIcon))
            ve::UI::Image_set_sprite(self->specialIcon, weapon->specialGun->icon);
    }

    managed::Iterator SkinBind(PlayerSkin* self)
    {
        co_yield ve::NewWaitForEndOfFrame();
        // RefreshStatus waits for this flag. Nothing below yields, so all the lookups are done
        // before the next Update can see it.
        self->bound = true;
        // A skin without a glow renderer has no glow material; it binds the rest all the same.
        if (SkinLive(self->glowRenderer))
            self->glowMaterial = ve::Renderer_get_material(self->glowRenderer);
        if (!SkinLive(self->player))
        {
            self->player = PlayerHud::FindPlayer(self);
            if (self->player == nullptr)
            {
                LogTool_Log(GamePlayer::kBinderNoPlayerText + GameData::TextOf(ve::Object_get_name(ve::Component_get_gameObject(self))), 5, 12);
                ve::Object_Destroy(self);
            }
        }
        // Fills what is still empty or dead and keeps references assigned beforehand. The health,
        // heat, charge, coins and score widgets have the same indices that PlayerHudBinder binds,
        // so a change to how one class draws them has to fit the other.
        if (!SkinLive(self->healthBar))
            self->healthBar = PlayerHud::WidgetImage(kHudHealthBar);
        if (!SkinLive(self->gunIcon))
            self->gunIcon = PlayerHud::ButtonImage(kHudSecondaryButton);
        if (!SkinLive(self->specialIcon))
            self->specialIcon = PlayerHud::ButtonImage(kHudTertiaryButton);
        if (!SkinLive(self->readyCountText))
            self->readyCountText = PlayerHud::WidgetText(kHudReadyCountLabel);
        if (!SkinLive(self->reserveCountText))
            self->reserveCountText = PlayerHud::WidgetText(kHudReserveCountLabel);
        if (!SkinLive(self->gunFillBar))
            self->gunFillBar = PlayerHud::WidgetImage(kHudHeatBar);
        if (!SkinLive(self->chargeBar))
            self->chargeBar = PlayerHud::WidgetImage(kHudChargeBar);
        if (!SkinLive(self->coinsText))
            self->coinsText = PlayerHud::WidgetText(kHudCoinsLabel);
        if (!SkinLive(self->scoreText))
            self->scoreText = PlayerHud::WidgetText(kHudScoreLabel);
        if (!SkinLive(self->continuesText))
            self->continuesText = PlayerHud::WidgetText(kHudContinueLabel);
        if (!SkinLive(self->continuesPanel))
            self->continuesPanel = PlayerHud::WidgetObject(kHudContinueObject);
    }

    // Sets the icons in two passes. The early pass is skipped while the player is not bound yet.
    // The later one comes after four frame ends in total and repeats the assignment, so guns or
    // buttons that appeared in between are picked up.
    managed::Iterator SkinIcons(PlayerSkin* self)
    {
        co_yield ve::NewWaitForEndOfFrame();
        if (SkinLive(self->player))
            SkinSetIcons(self);
        for (int i = 0; i < 3; ++i)
            co_yield ve::NewWaitForEndOfFrame();
        PlayerSkin_ShowWeaponIcons(self);
    }

    // The special mode's own counter (the target mode's shots left) while a special mode runs.
    bool SkinSpecialCounter(int32_t& counter)
    {
        GameDirector* director = GameDirector_Find();
        if (director == nullptr || director->mode == 0)
            return false;
        auto* target = ve::CastAs<TargetRunDirector>(director);
        if (target == nullptr)
            return false;
        counter = target->shotsLeft;
        return true;
    }
}

// False when the data store or its save is missing, the same answer as for an option that is
// switched off.
bool PlayerSkinStreakOption()
{
    SaveData* save = ve::Object_op_Implicit(DataStore::GetInstance()) ? DataStore::GetInstance()->save : nullptr;
    return save != nullptr && save->altVisuals;
}

// Degrees per second of game time, a little over two turns each second.
void PlayerSkin_ctor(PlayerSkin* self) { self->spinSpeed = 800.0f; }

void PlayerSkin_Awake(PlayerSkin* self)
{
    // Without a data store the decorations stay as they were set up. With a store, a missing save
    // or a cleared option hides them. Nothing here switches a decoration on.
    if (!ve::Object_op_Implicit(DataStore::GetInstance()) || PlayerSkinStreakOption())
        return;
    for (int32_t i = 0; i < SkinLength(self->streakDecorations); ++i)
    {
        ve::GameObject* decoration = self->streakDecorations->Elements<ve::GameObject*>()[i];
        if (ve::Object_op_Implicit(decoration) && ve::GameObject_get_activeSelf(decoration))
            ve::GameObject_SetActive(decoration, false);
    }
}

// Neither coroutine waits for the other. ShowWeaponIcons copes with a player or button that is not
// bound yet, so the icon passes do not rely on the binding having finished.
void PlayerSkin_Start(PlayerSkin* self)
{
    ve::RequireReceiver(self);
    (void)ve::MonoBehaviour_StartCoroutine(self, SkinBind(self).Get());
    (void)ve::MonoBehaviour_StartCoroutine(self, SkinIcons(self).Get());
}

void PlayerSkin_Update(PlayerSkin* self)
{
    PlayerSkin_RefreshStatus(self);
    PlayerSkin_Spin(self);
}

void PlayerSkin_ShowWeaponIcons(PlayerSkin* self)
{
    ve::RequireReceiver(self);
    // Does its own check for a player, so it may run before the test below, which exists to log
    // the missing player.
    SkinSetIcons(self);
    if (!SkinLive(self->player))
    {
        LogTool_Log("PlayerSkin: no player for the weapon icons", 4, 12);
        return;
    }
    // Reads back the sprite the button shows now. That can be an earlier one if the weapon had no
    // live secondary gun to supply a new icon.
    ve::Sprite* icon = SkinLive(self->gunIcon) ? ve::UI::Image_get_sprite(self->gunIcon) : nullptr;
    // Both branches of the choice must have the same type, hence the explicit string around
    // "none".
    LogTool_Log("PlayerSkin: gun icon " + (SkinLive(icon) ? GameData::TextOf(ve::Object_get_name(icon)) : std::string("none")), 3, 12);
}

namespace
{
    // The run's figures the director keeps: the score, the run's coins and the lives left. A fall
    // spends a life while the game clock stands, so they are shown in stopped frames too.
    void SkinShowRunFigures(PlayerSkin* self)
    {
        GameDirector* director = GameDirector_Find();
        if (director == nullptr)
            return;
        PlayerHud::SetNumber(self->scoreText, director->score);
        PlayerHud::SetNumber(self->coinsText, director->runCoins);
        // With no lives left the panel is hidden and its text is left alone; the text is rewritten
        // when a life is there again. Two lives read "x 2".
        if (director->livesLeft < 1)
        {
            PlayerHud::SetShown(self->continuesPanel, false);
            return;
        }
        PlayerHud::SetShown(self->continuesPanel, true);
        PlayerHud::SetLine(self->continuesText, ("x " + std::to_string(director->livesLeft)).c_str());
    }
}

void PlayerSkin_RefreshStatus(PlayerSkin* self)
{
    ve::RequireReceiver(self);
    // A destroyed player is treated as null from here on, so stats is null as well and a single
    // test below covers both.
    PlayerController* player = SkinLive(self->player) ? self->player : nullptr;
    PlayerStats* stats = player != nullptr ? player->stats : nullptr;
    if (PlayerHud::TimeScale() == 0.0f || !self->bound)
    {
        // In stopped or unbound frames an empty charge is the one stat still drawn, and it is
        // written only if the bar shows something else.
        if (stats != nullptr && SkinLive(self->chargeBar) && stats->charge <= 0 && ve::UI::Image_get_fillAmount(self->chargeBar) != 0.0f)
            ve::UI::Image_set_fillAmount(self->chargeBar, 0.0f);
        if (self->bound)
            SkinShowRunFigures(self);
        return;
    }
    // While the clock runs, this return also skips the run's figures at the end of the method.
    if (stats == nullptr)
        return;
    PlayerHud::SetFill(self->healthBar, PlayerStats_GetHealth(stats) / stats->maxHealth);
    if (Weapon* weapon = player->weapon; SkinLive(weapon))
    {
        ve::GameObject* gunIconObject = SkinObjectOf(self->gunIcon);
        // With a shared reserve the button shows how many rounds the weapon counts as ready.
        // Otherwise it shows the rounds left in the first secondary gun.
        if (weapon->sharedReserve)
        {
            const int32_t ready = Weapon_CountReady(weapon);
            PlayerHud::SetNumber(self->readyCountText, ready);
            PlayerHud::SetShown(gunIconObject, ready >= 1);
        }
        else if (WeaponGun* gun = SkinFirstSecondary(weapon); SkinLive(gun))
        {
            // A gun whose maxRounds is 0 or less leaves the number untouched, but its icon still
            // follows the rounds left.
            if (gun->maxRounds > 0)
                PlayerHud::SetNumber(self->readyCountText, WeaponGun_GetRoundsLeft(gun));
            PlayerHud::SetShown(gunIconObject, WeaponGun_GetRoundsLeft(gun) >= 1);
        }
        ve::GameObject* specialIconObject = SkinObjectOf(self->specialIcon);
        // In a special mode the counter takes the place of the reserve. At 0 the icon is hidden
        // and the old number stays in the text, whereas the branch below writes the 0 as well.
        if (int32_t counter = 0; SkinSpecialCounter(counter))
        {
            PlayerHud::SetShown(specialIconObject, counter >= 1);
            if (counter >= 1)
                PlayerHud::SetNumber(self->reserveCountText, counter);
        }
        else
        {
            const int32_t reserve = Weapon_CountReserve(weapon);
            PlayerHud::SetNumber(self->reserveCountText, reserve);
            PlayerHud::SetShown(specialIconObject, reserve > 0);
        }
        // Moves a share of the remaining gap each frame. With a delta of 0.02 the share is 0.1, so
        // a shown 0.2 with a heat of 0.8 becomes 0.26. Without a live weapon the last value is
        // kept.
        self->shownGunFill = ve::Mathf_Lerp(self->shownGunFill, Weapon_GetFirstGunHeat(weapon), 5.0f * PlayerHud::ScaledDelta());
        PlayerHud::SetFill(self->gunFillBar, self->shownGunFill);
    }
    const float f = float(stats->charge) / float(stats->maxCharge);
    // The segment markers are updated together with the bar, so they are left alone in frames
    // where the fill already equals the fraction.
    if (SkinLive(self->chargeBar) && ve::UI::Image_get_fillAmount(self->chargeBar) != f)
    {
        ve::UI::Image_set_fillAmount(self->chargeBar, f);
        PlayerHudBinder_UpdateChargeSegments(f);
        // Comes after the general write so that an empty or negative charge ends at exactly 0.
        if (stats->charge < 1)
            ve::UI::Image_set_fillAmount(self->chargeBar, 0.0f);
    }
    SkinShowRunFigures(self);
}

// Runs from Update whether or not binding is done, since it uses just the spinners and the speed.
void PlayerSkin_Spin(PlayerSkin* self)
{
    ve::RequireReceiver(self);
    PlayerHud::Spin(self->spinners, self->spinSpeed * PlayerHud::ScaledDelta());
}

void PlayerSkin_SetGlow(PlayerSkin* self, float intensity)
{
    ve::RequireReceiver(self);
    // Without this the assignment at the end could put the glow material back over a hit material
    // while the hit look is on. The intensity passed in meanwhile is dropped, not stored for
    // later.
    if (self->hitLookOn)
        return;
    // Intensity is held to 0 to 1, so the result stays between the two colours: 0 gives the low
    // one, 1 the high one, 0.5 the midpoint.
    const ve::Color colour = ve::Color_Lerp(self->glowColourLow, self->glowColourHigh, ve::Mathf_Clamp01(intensity));
    // Covers a call that comes before the binding coroutine has fetched the material, or a
    // renderer assigned after it ran.
    if (self->glowMaterial == nullptr && ve::Object_op_Implicit(self->glowRenderer))
        self->glowMaterial = ve::Renderer_get_material(self->glowRenderer);
    if (ve::Object_op_Implicit(self->glowMaterial) && ve::Object_op_Implicit(self->glowRenderer))
    {
        ve::Material_set_color(self->glowMaterial, colour);
        // Assigned again after colouring, so the renderer shows this material even if another was
        // put on it since.
        ve::Renderer_set_material(self->glowRenderer, self->glowMaterial);
    }
}

void PlayerSkin_ApplyHitMaterials(PlayerSkin* self)
{
    ve::RequireReceiver(self);
    LogTool_Log("PlayerSkin: hit look", 6, 12);
    SkinSwitch(self, self->hitMaterials);
    // From here on SetGlow does nothing until RestoreMaterials clears the flag. The flag is set
    // even when there were no renderers to switch.
    self->hitLookOn = true;
}

void PlayerSkin_RestoreMaterials(PlayerSkin* self)
{
    ve::RequireReceiver(self);
    LogTool_Log("PlayerSkin: normal look", 6, 12);
    SkinSwitch(self, self->normalMaterials);
    // Lets SetGlow work again, but no colour is applied here: the glow returns with the next
    // SetGlow call.
    self->hitLookOn = false;
}

void DeclarePlayerSkinClasses(managed::Image* image)
{
    using namespace managed;
    auto glow = DeclareClass<PlayerGlow>(image, "", "PlayerGlow", ClassOf<ve::MonoBehaviour>());
    glow.Field("intensity", &PlayerGlow::intensity);

    // The array classes carry the element types that the bare array members lack; the materials
    // class serves both the normal and the hit set.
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
    // Registered as a plain MonoBehaviour, although the code uses the member as a
    // PlayerController.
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
    // RefreshStatus and Spin have no entry in this list; Update calls them directly.
    skin.InstanceMethod<&PlayerSkin_ctor>(".ctor");
    skin.InstanceMethod<&PlayerSkin_Awake>("Awake", kMethodPrivate);
    skin.InstanceMethod<&PlayerSkin_Start>("Start", kMethodPrivate);
    skin.InstanceMethod<&PlayerSkin_Update>("Update", kMethodPrivate);
    skin.InstanceMethod<&PlayerSkin_ShowWeaponIcons>("ShowWeaponIcons");
    skin.InstanceMethod<&PlayerSkin_SetGlow>("SetGlow");
    skin.InstanceMethod<&PlayerSkin_ApplyHitMaterials>("ApplyHitMaterials");
    skin.InstanceMethod<&PlayerSkin_RestoreMaterials>("RestoreMaterials");
}
