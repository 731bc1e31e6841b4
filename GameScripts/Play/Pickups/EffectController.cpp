/*
 * Runs the timed power-ups, one at a time, and draws how much of the current one is left.
 * StartEffect takes all effects back and then starts EcRoutine, the coroutine body that the six
 * effects share: it applies the change through EcApply, counts down in game time and reverts it
 * through EcUndo. A coroutine stopped midway does not reach its EcUndo, so StopAllEffects does
 * that work itself. On each frame the routine hands the fraction left and the current colour to
 * the timer display, whose row of sprites advances step by step. The changes land on shared
 * objects: the player, the director and the time scaler.
 */
#include "GameScripts/Play/Pickups/EffectController.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerSkin.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Track/TrackText.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace gp = GamePickups;
    using ve::Color;

    // The effects in the order a start compares their keys.
    enum EcEffect : int32_t
    {
        // These values index kEcNames, the table in EcKey and the field array in EcField, so a
        // change of order or a new effect has to be made in all of them, and in the cases of
        // EcApply and EcUndo.
        kEcShield = 0,
        kEcPhase,
        kEcPowerShot,
        kEcEffectObject,
        kEcFreeze,
        kEcArmor,
    };
    // Translates this file's order into that of GameNames: kEcPhase is 1 here and reads entry 0
    // there. The effect is not range-checked.
    const char* EcKey(int32_t effect)
    {
        // GameNames lists them in the counting order: phase, shield, power shot, effect object, freeze, armor.
        static const int32_t kNameIndex[gp::kPowerUpCount] = {1, 0, 2, 3, 4, 5};
        return GameNames::kPowerUpKeys[kNameIndex[effect]];
    }
    const char* const kEcNames[gp::kPowerUpCount] = {"shield", "phase", "power shot", "effect object", "freeze", "armor"};

    // Returns a reference to the controller's own member, so callers can read, set or clear the
    // handle through it. The effect must lie between 0 and kPowerUpCount - 1.
    ve::Coroutine*& EcField(EffectController* self, int32_t effect)
    {
        ve::Coroutine** fields[gp::kPowerUpCount] = {&self->shieldRoutine, &self->phaseRoutine,  &self->powerShotRoutine,
                                                     &self->effectObjectRoutine, &self->freezeRoutine, &self->armorRoutine};
        return *fields[effect];
    }
    // Stops the coroutine but leaves the handle in its field, so a set field does not prove that
    // the effect is still running. Reverting the effect is left to the caller.
    void EcStop(EffectController* self, int32_t effect)
    {
        if (ve::Coroutine* routine = EcField(self, effect); routine != nullptr)
            ve::MonoBehaviour_StopCoroutine(self, routine);
    }

    // Fetched anew by each caller, so an effect that outlives its player object acts on the one
    // the director holds now. Gives null without a director, without a live player or for a player
    // of another class.
    PlayerController* EcPlayer()
    {
        GameDirector* director = GameDirector_Find();
        if (director == nullptr || !pm::Exists(director->player))
            return nullptr;
        return ve::CastAs<PlayerController>(director->player);
    }
    TimeScaler* EcClock()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return pm::Exists(clock) ? clock : nullptr;
    }
    void EcSetEnemyScale(float scale)
    {
        if (TimeScaler* clock = EcClock())
            TimeScaler_SetEnemyTimeScale(clock, scale);
    }
    void EcSetBossPhase(bool value)
    {
        if (GameDirector* director = GameDirector_Find())
            director->SetBossPhase(value);
    }
    // The flag is set even when the shield object is missing. The player must not be null; callers
    // test that first.
    void EcShowShield(PlayerController* player, bool shown)
    {
        player->shieldActive = shown;
        if (pm::Exists(player->shieldObject))
            ve::GameObject_SetActive(ve::Component_get_gameObject(player->shieldObject), shown);
    }
    void EcSkin(PlayerController* player, bool hit)
    {
        if (!pm::Exists(player->skin))
            return;
        if (hit)
            PlayerSkin_ApplyHitMaterials(player->skin);
        else
            PlayerSkin_RestoreMaterials(player->skin);
    }
    void EcSetObject(ve::GameObject* object, bool shown)
    {
        if (pm::Exists(object))
            ve::GameObject_SetActive(object, shown);
    }
    void EcSetBehaviour(ve::Behaviour* behaviour, bool enabled)
    {
        if (pm::Exists(behaviour))
            ve::Behaviour_set_enabled(behaviour, enabled);
    }
    void EcResetDisplay(EffectController* self)
    {
        if (pm::Exists(self->timerDisplay))
            EffectTimerDisplay_ResetColours(self->timerDisplay);
    }

    // Each case has its counterpart in EcUndo, and StopAllEffects reverts the same changes, so a
    // change here belongs in all three. With no player the player's part is skipped, while the
    // director, the time scaler and the controller's own objects are still changed.
    void EcApply(EffectController* self, int32_t effect, PlayerController* player)
    {
        switch (effect)
        {
        case kEcShield:
            if (player != nullptr)
                EcShowShield(player, true);
            break;
        case kEcPhase:
            // The director's boss phase is switched off for as long as this effect lasts. EcUndo
            // switches it on again whatever it was before, since the earlier value is not kept.
            EcSetBossPhase(false);
            if (player != nullptr)
                EcSkin(player, true);
            break;
        case kEcPowerShot:
            if (player != nullptr)
                player->powerShotActive = true;
            break;
        case kEcEffectObject:
            EcSetObject(self->effectObject, true);
            break;
        case kEcFreeze:
            EcSetEnemyScale(0.0f);
            EcSetBehaviour(self->freezeBehaviour, true);
            break;
        case kEcArmor:
            // Armor works by switching off the drain in the player's stats, so the flag is false
            // while the effect is on.
            if (player != nullptr && player->stats != nullptr)
                player->stats->drainEnabled = false;
            break;
        default:
            break;
        }
    }
    void EcUndo(EffectController* self, int32_t effect, PlayerController* player)
    {
        switch (effect)
        {
        case kEcShield:
            if (player != nullptr)
                EcShowShield(player, false);
            break;
        case kEcPhase:
            EcSetBossPhase(true);
            if (player != nullptr)
                EcSkin(player, false);
            break;
        case kEcPowerShot:
            if (player != nullptr)
                player->powerShotActive = false;
            break;
        case kEcEffectObject:
            EcSetObject(self->effectObject, false);
            break;
        case kEcFreeze:
            EcSetBehaviour(self->freezeBehaviour, false);
            // Goes back to the fixed scale 1, not to the scale that was in force before the
            // freeze.
            EcSetEnemyScale(1.0f);
            break;
        case kEcArmor:
            if (player != nullptr && player->stats != nullptr)
                player->stats->drainEnabled = true;
            break;
        default:
            break;
        }
    }

    // The life of one effect, from lookup to clean-up. Everything up to the first yield runs in
    // the first step, so an effect that cannot start ends there. The definition's effectLevel is
    // the duration in game time: a level of 5 with a delta of 0.5 per frame lasts ten frames and
    // shows 1.0, 0.9, 0.8 and so on.
    managed::Iterator EcRoutine(EffectController* self, int32_t effect)
    {
        EffectDefinition* definition = DataStore_FindEffectDefinition(managed::StringNew(EcKey(effect)));
        if (definition == nullptr)
        {
            EcField(self, effect) = nullptr;
            co_return;
        }
        const int32_t colour = effect == kEcShield ? 2 : 3;
        LogTool_Log(std::string(gp::kEffectBeginText) + kEcNames[effect], colour, 12);
        PlayerController* player = EcPlayer();
        // Armor acts on nothing but the player, so without one it ends before anything is applied
        // and needs no undo.
        if (effect == kEcArmor && player == nullptr)
            co_return;
        EcApply(self, effect, player);
        const float duration = float(definition->effectLevel);
        float remaining = duration;
        // A duration of 0 skips the loop, and with it the division by duration; the effect is then
        // applied and undone in the same step.
        while (remaining > 0.0f)
        {
            // Armor stays with the player it started on. Once that player is gone the countdown is
            // cut short, and the clean-up below still runs.
            if (effect == kEcArmor && !pm::Exists(player))
                break;
            if (effect == kEcShield)
            {
                // The shield looks up the player again on each frame and shows the shield object,
                // so one that was hidden or replaced midway comes back. Only the object is shown
                // again; shieldActive is not set here.
                player = EcPlayer();
                if (player != nullptr && pm::Exists(player->shieldObject))
                    ve::GameObject_SetActive(ve::Component_get_gameObject(player->shieldObject), true);
            }
            // Drawn before the time is subtracted, so the first frame shows a full fraction of 1.
            // The colour is read from the controller on each pass, which lets RefreshEffectColour
            // change it while an effect runs.
            if (pm::Exists(self->timerDisplay))
                EffectTimerDisplay_SetProgress(self->timerDisplay, remaining / duration, self->currentColour);
            TimeScaler* clock = EcClock();
            // Without a clock the delta counts as 0, so the effect holds its remaining time
            // instead of running out.
            remaining -= clock != nullptr ? TimeScaler_GetDeltaTime(clock) : 0.0f;
            co_yield ve::NewWaitForEndOfFrame();
        }
        // Armor may only be undone on the player it was applied to, and on none if that one is
        // gone. The other effects are undone on the director's current player.
        player = effect == kEcArmor ? (pm::Exists(player) ? player : nullptr) : EcPlayer();
        EcUndo(self, effect, player);
        LogTool_Log(std::string(gp::kEffectEndText) + kEcNames[effect], colour, 12);
        EcResetDisplay(self);
        // Clearing the handle last marks the effect as idle once all its changes are reverted.
        EcField(self, effect) = nullptr;
    }

    void EcServiceStopAll()
    {
        if (EffectController* controller = EffectController_Find())
            EffectController_StopAllEffects(controller);
    }
    void EcColourCtor(EffectColour* self) { self->colour = Color{1.0f, 1.0f, 1.0f, 1.0f}; }
}

// Only builds the entry; it takes part in FindEffectColour once the caller has added it to a
// controller's effectColours.
EffectColour* NewEffectColour(managed::String* key, Color colour)
{
    auto* entry = static_cast<EffectColour*>(managed::ObjectNew(managed::ClassOf<EffectColour>()));
    entry->key = key;
    entry->colour = colour;
    return entry;
}

// ---- EffectTimerDisplay ----
void EffectTimerDisplay_ctor(EffectTimerDisplay* self) { self->currentColour = Color{1.0f, 1.0f, 1.0f, 1.0f}; }

// Sets how much elapsed time moves the display by one step. The ramp has to travel along the whole
// row until its last entry reaches the last sprite: 8 sprites and a ramp of 3 need 8 + 3 - 1 = 10
// steps, so each stands for 0.1 of the duration. The camera is taken once and not looked up again.
void EffectTimerDisplay_Start(EffectTimerDisplay* self)
{
    ve::Camera* camera = ve::Camera_get_main();
    self->cameraTransform = pm::Exists(camera) ? ve::Component_get_transform(camera) : nullptr;
    const float units = float(managed::ArrayGetLengthOrZero(self->sprites)) + float(managed::ArrayGetLengthOrZero(self->ramp)) - 1.0f;
    self->step = 1.0f / units;
}

void EffectTimerDisplay_Update(EffectTimerDisplay* self)
{
    if (pm::Exists(self->cameraTransform))
        ve::Transform_LookAt(ve::Component_get_transform(self), ve::Transform_get_position(self->cameraTransform));
}

// Moves at most one step per call, so after a long frame the display catches up over the following
// calls. With step 0.1 and 3 steps shown, 0.65 remaining gives 0.3 < 0.35 and moves to step 4; at
// 0.62 the test is 0.4 < 0.38 and nothing moves. A new colour is stored at once but reaches the
// sprites with the next step.
void EffectTimerDisplay_SetProgress(EffectTimerDisplay* self, float remainingFraction, Color colour)
{
    ve::RequireReceiver(self);
    self->currentColour = colour;
    if (self->step * float(self->stepsShown) < 1.0f - remainingFraction)
    {
        self->stepsShown += 1;
        EffectTimerDisplay_Refresh(self);
    }
}

// Paints the sprites in the effect's colour and varies only their alpha by how far the steps have
// passed them. With 4 steps shown and a ramp of 3, sprite 0 is idle, sprites 1, 2 and 3 take ramp
// entries 2, 1 and 0, and sprite 4 onwards is pending.
void EffectTimerDisplay_Refresh(EffectTimerDisplay* self)
{
    const size_t sprites = managed::ArrayGetLengthOrZero(self->sprites);
    const int32_t rampCount = int32_t(managed::ArrayGetLengthOrZero(self->ramp));
    for (size_t i = 0; i < sprites; ++i)
    {
        auto* sprite = pm::RefAt<ve::SpriteRenderer>(self->sprites, i);
        if (!pm::Exists(sprite))
            continue;
        // The sprite's place in the ramp: negative while the steps have not reached it, and
        // rampCount or more once the ramp has passed it.
        const int32_t k = self->stepsShown - 1 - int32_t(i);
        float alpha = self->idleColour.a;
        if (k < 0)
            alpha = self->pendingColour.a;
        else if (k < rampCount)
            alpha = self->ramp->Elements<Color>()[k].a;
        ve::SpriteRenderer_set_color(sprite, Color{self->currentColour.r, self->currentColour.g, self->currentColour.b, alpha});
    }
}

// Uses the whole idle colour, not just its alpha, so the last effect's tint goes too. The step
// count returns to 0, or the next effect would begin partway along the row.
void EffectTimerDisplay_ResetColours(EffectTimerDisplay* self)
{
    ve::RequireReceiver(self);
    const size_t sprites = managed::ArrayGetLengthOrZero(self->sprites);
    for (size_t i = 0; i < sprites; ++i)
        if (auto* sprite = pm::RefAt<ve::SpriteRenderer>(self->sprites, i); pm::Exists(sprite))
            ve::SpriteRenderer_set_color(sprite, self->idleColour);
    self->stepsShown = 0;
}

// ---- EffectController ----
void EffectController_ctor(EffectController* self)
{
    self->currentColour = Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->effectColours = pm::NewList(managed::ClassOf<EffectColour>());
}

// Only drops the handles; reverting the effects is the work of StopAllEffects.
void EffectController_OnDestroy(EffectController* self)
{
    for (int32_t effect = 0; effect < gp::kPowerUpCount; ++effect)
        EcField(self, effect) = nullptr;
}

// Allows one effect at a time, since all the others are stopped and reverted first. A null or
// unknown key still does that and sets the colour to white, but starts nothing.
void EffectController_StartEffect(EffectController* self, managed::String* key)
{
    ve::RequireReceiver(self);
    EffectController_StopAllEffects(self);
    // Set before the coroutine starts, because its first step already passes this colour to the
    // timer display.
    self->currentColour = EffectController_FindEffectColour(self, key);
    if (key != nullptr)
    {
        for (int32_t effect = 0; effect < gp::kPowerUpCount; ++effect)
        {
            if (!tracktext::Same(key, EcKey(effect)))
                continue;
            EcStop(self, effect);
            EcField(self, effect) = nullptr;
            ve::Coroutine* routine = ve::MonoBehaviour_StartCoroutine(self, EcRoutine(self, effect).Get());
            // A routine that ended in its first step already cleared its field; it keeps its
            // finished handle, which reads as idle.
            EcField(self, effect) = routine;
            break;
        }
    }
    LogTool_Log(gp::kEffectStartRequestText + tracktext::Utf8(key), 3, 18);
}

// Reverts all six effects whether or not they were running, so it also serves as a plain reset.
// Each coroutine is stopped before its changes are reverted. The handles stay in their fields, and
// the boss phase ends up on even if no phase effect was active.
void EffectController_StopAllEffects(EffectController* self)
{
    ve::RequireReceiver(self);
    PlayerController* player = EcPlayer();
    EcStop(self, kEcShield);
    if (player != nullptr)
    {
        EcShowShield(player, false);
        LogTool_Log(gp::kShieldResetText, 2, 12);
    }
    EcStop(self, kEcPhase);
    EcSetBossPhase(true);
    if (player != nullptr)
        EcSkin(player, false);
    EcStop(self, kEcPowerShot);
    if (player != nullptr)
        player->powerShotActive = false;
    EcStop(self, kEcEffectObject);
    EcSetObject(self->effectObject, false);
    EcStop(self, kEcFreeze);
    EcSetBehaviour(self->freezeBehaviour, false);
    EcSetEnemyScale(1.0f);
    EcStop(self, kEcArmor);
    if (player != nullptr && player->stats != nullptr)
        player->stats->drainEnabled = true;
    EcResetDisplay(self);
}

// The first entry with the same key wins, and entries that are null or have no key are passed
// over. No match, or a null key, gives white.
Color EffectController_FindEffectColour(EffectController* self, managed::String* key)
{
    const int32_t count = pm::Count(self->effectColours);
    for (int32_t i = 0; i < count; ++i)
    {
        EffectColour* entry = pm::At<EffectColour*>(self->effectColours, i);
        if (entry != nullptr && entry->key != nullptr && key != nullptr && tracktext::Same(entry->key, key))
            return entry->colour;
    }
    return Color{1.0f, 1.0f, 1.0f, 1.0f};
}

// Changes only the stored colour; a running effect picks it up on its next frame through
// EcRoutine.
void EffectController_RefreshEffectColour(EffectController* self, managed::String* key) { self->currentColour = EffectController_FindEffectColour(self, key); }

void EffectController_CancelPhase(EffectController* self)
{
    GameDirector* director = GameDirector_Find();
    if (self->phaseRoutine == nullptr || (director != nullptr && !director->GetBossPhase()))
        return;
    LogTool_Log(gp::kPhaseCancelText, 3, 18);
    EcSetBossPhase(true);
    if (PlayerController* player = EcPlayer())
        EcSkin(player, false);
    EcStop(self, kEcPhase);
    // Cleared before the call below, so that StopAllEffects finds no phase handle to stop a second
    // time.
    self->phaseRoutine = nullptr;
    EffectController_StopAllEffects(self);
}

// These six only create the iterator. A routine that a caller starts from one is not recorded in
// the controller's fields, so StopAllEffects cannot stop it, though it still reverts its own
// changes when it runs to the end.
managed::Object* EffectController_ShieldRoutine(EffectController* self) { return EcRoutine(self, kEcShield).Get(); }
managed::Object* EffectController_PhaseRoutine(EffectController* self) { return EcRoutine(self, kEcPhase).Get(); }
managed::Object* EffectController_PowerShotRoutine(EffectController* self) { return EcRoutine(self, kEcPowerShot).Get(); }
managed::Object* EffectController_EffectObjectRoutine(EffectController* self) { return EcRoutine(self, kEcEffectObject).Get(); }
managed::Object* EffectController_FreezeRoutine(EffectController* self) { return EcRoutine(self, kEcFreeze).Get(); }
managed::Object* EffectController_ArmorRoutine(EffectController* self) { return EcRoutine(self, kEcArmor).Get(); }

EffectController* EffectController_Find()
{
    EffectController* controller = EffectController::GetInstance();
    return pm::Exists(controller) ? controller : nullptr;
}

void FillEffectControllerServices(GameServices& services) { services.effectControllerStopAllEffects = &EcServiceStopAll; }

void DeclareEffectControllerClasses(managed::Image* image)
{
    using namespace managed;
    // For handles and display progress that belong to a run and are not to be serialized with the
    // component.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* colour = ClassOf<Color>();

    auto entry = DeclareClass<EffectColour>(image, "", "EffectColour", nullptr, kClassPublic | kClassSerializable);
    entry.Field("key", &EffectColour::key);
    entry.Field("colour", &EffectColour::colour);
    entry.InstanceMethod<&EcColourCtor>(".ctor");

    auto display = DeclareClass<EffectTimerDisplay>(image, "", "EffectTimerDisplay", ClassOf<ve::MonoBehaviour>());
    display.FieldOf("sprites", &EffectTimerDisplay::sprites, TypeRef{ArrayClassOf(ClassOf<ve::SpriteRenderer>(), 1)});
    display.FieldOf("ramp", &EffectTimerDisplay::ramp, TypeRef{ArrayClassOf(colour, 1)});
    display.Field("idleColour", &EffectTimerDisplay::idleColour);
    display.Field("pendingColour", &EffectTimerDisplay::pendingColour);
    display.Field("cameraTransform", &EffectTimerDisplay::cameraTransform, kState);
    display.Field("step", &EffectTimerDisplay::step, kState);
    display.Field("stepsShown", &EffectTimerDisplay::stepsShown, kState);
    display.Field("currentColour", &EffectTimerDisplay::currentColour, kState);
    display.InstanceMethod<&EffectTimerDisplay_ctor>(".ctor");
    display.InstanceMethod<&EffectTimerDisplay_Start>("Start", kMethodPrivate);
    display.InstanceMethod<&EffectTimerDisplay_Update>("Update", kMethodPrivate);
    display.InstanceMethod<&EffectTimerDisplay_SetProgress>("SetProgress");
    display.InstanceMethod<&EffectTimerDisplay_Refresh>("Refresh");
    display.InstanceMethod<&EffectTimerDisplay_ResetColours>("ResetColours");

    auto controller = DeclareClass<EffectController>(image, "", "EffectController", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(controller);
    controller.Field("shieldRoutine", &EffectController::shieldRoutine, kState);
    controller.Field("phaseRoutine", &EffectController::phaseRoutine, kState);
    controller.Field("powerShotRoutine", &EffectController::powerShotRoutine, kState);
    controller.Field("effectObjectRoutine", &EffectController::effectObjectRoutine, kState);
    controller.Field("freezeRoutine", &EffectController::freezeRoutine, kState);
    controller.Field("armorRoutine", &EffectController::armorRoutine, kState);
    controller.Field("effectObject", &EffectController::effectObject);
    controller.FieldOf("freezeBehaviour", &EffectController::freezeBehaviour, TypeRef{ClassOf<ve::Behaviour>()});
    controller.Field("timerDisplay", &EffectController::timerDisplay);
    controller.Field("currentColour", &EffectController::currentColour);
    // The list type is formed from the EffectColour class, which is why that class is declared
    // first.
    controller.FieldOf("effectColours", &EffectController::effectColours, TypeRef{pm::ListClassOf(entry.Get())});
    controller.InstanceMethod<&EffectController_ctor>(".ctor");
    controller.InstanceMethod<&EffectController_OnDestroy>("OnDestroy", kMethodPrivate);
    controller.InstanceMethod<&EffectController_StartEffect>("StartEffect");
    controller.InstanceMethod<&EffectController_StopAllEffects>("StopAllEffects");
    controller.InstanceMethod<&EffectController_FindEffectColour>("FindEffectColour");
    controller.InstanceMethod<&EffectController_RefreshEffectColour>("RefreshEffectColour");
    controller.InstanceMethod<&EffectController_CancelPhase>("CancelPhase");
    controller.InstanceMethod<&EffectController_ShieldRoutine>("ShieldRoutine");
    controller.InstanceMethod<&EffectController_PhaseRoutine>("PhaseRoutine");
    controller.InstanceMethod<&EffectController_PowerShotRoutine>("PowerShotRoutine");
    controller.InstanceMethod<&EffectController_EffectObjectRoutine>("EffectObjectRoutine");
    controller.InstanceMethod<&EffectController_FreezeRoutine>("FreezeRoutine");
    controller.InstanceMethod<&EffectController_ArmorRoutine>("ArmorRoutine");
}
