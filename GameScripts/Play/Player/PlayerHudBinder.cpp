/*
 * Draws the player's figures on the in-game HUD and holds small HUD helpers that the player's
 * status display uses too. Start launches a coroutine that waits for the end of a frame, sets
 * bound and fills the references that are still empty. From then on Update pushes stats, weapon
 * and director values into bars and texts, and turns the icons by scaled game time. While the
 * clock stands or binding is pending, RefreshBars takes a reduced path that leaves heat, counts,
 * score and coins alone. The last two functions connect the display to the service record and the
 * managed runtime.
 */
#include "GameScripts/Play/Player/PlayerHudBinder.h"

#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerSkin.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // False for a null pointer and also for an object the engine has already destroyed, which a
    // plain null check would miss.
    bool HbLive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    managed::Iterator HbBind(PlayerHudBinder* self)
    {
        co_yield ve::NewWaitForEndOfFrame();
        // The flag goes up before the lookups, yet RefreshBars cannot see a half-bound display: no
        // yield follows, so the rest of the body runs in one go.
        self->bound = true;
        if (!HbLive(self->player))
        {
            self->player = PlayerHud::FindPlayer(self);
            // FindPlayer turns a destroyed controller into null, so the plain comparison is
            // enough.
            if (self->player == nullptr)
            {
                LogTool_Log(GamePlayer::kBinderNoPlayerText + GameData::TextOf(ve::Object_get_name(ve::Component_get_gameObject(self))), 5, 12);
                ve::Object_Destroy(self);
            }
        }
        // Each lookup fills a reference that is empty or dead, so a widget assigned beforehand
        // wins. The two round count texts and the spinners have no lookup here and must be
        // assigned to show anything.
        if (!HbLive(self->healthBar))
            self->healthBar = PlayerHud::WidgetImage(kHudHealthBar);
        if (!HbLive(self->heatBar))
            self->heatBar = PlayerHud::WidgetImage(kHudHeatBar);
        if (!HbLive(self->chargeBar))
            self->chargeBar = PlayerHud::WidgetImage(kHudChargeBar);
        if (!HbLive(self->coinsText))
            self->coinsText = PlayerHud::WidgetText(kHudCoinsLabel);
        if (!HbLive(self->scoreText))
            self->scoreText = PlayerHud::WidgetText(kHudScoreLabel);
    }
}

// ---- Shared with the player's status display ----
ve::GameObject* PlayerHud::WidgetObject(int32_t widget)
{
    const GameServices& services = GetGameServices();
    ve::GameObject* object = services.getGameHudPlayerWidget != nullptr ? services.getGameHudPlayerWidget(widget) : nullptr;
    // Dead objects become null here, which lets WidgetImage and WidgetText test with a plain
    // comparison.
    return HbLive(object) ? object : nullptr;
}

ve::UI::ImageGraphic* PlayerHud::WidgetImage(int32_t widget)
{
    ve::GameObject* object = WidgetObject(widget);
    return object != nullptr ? ve::GameObject_GetComponent<ve::UI::ImageGraphic>(object) : nullptr;
}

ve::UI::Text* PlayerHud::WidgetText(int32_t widget)
{
    ve::GameObject* object = WidgetObject(widget);
    return object != nullptr ? ve::GameObject_GetComponent<ve::UI::Text>(object) : nullptr;
}

ve::UI::ImageGraphic* PlayerHud::ButtonImage(int32_t part)
{
    const GameServices& services = GetGameServices();
    ve::GameObject* object = services.getGameHudInputPart != nullptr ? services.getGameHudInputPart(part) : nullptr;
    return HbLive(object) ? ve::GameObject_GetComponent<ve::UI::ImageGraphic>(object) : nullptr;
}

// A controller on the component's own object wins over one higher up. A destroyed one found in
// either place is treated as not found.
PlayerController* PlayerHud::FindPlayer(ve::Component* component)
{
    if (PlayerController* own = ve::Component_GetComponent<PlayerController>(component); HbLive(own))
        return own;
    auto* above = ve::CastAs<PlayerController>(ve::Component_GetComponentInParent(component, ve::TypeOf<PlayerController>()));
    return HbLive(above) ? above : nullptr;
}

// Without a clock the scale reads 1, not 0, so RefreshBars takes its full path instead of treating
// the game as stopped.
float PlayerHud::TimeScale()
{
    TimeScaler* clock = TimeScaler::GetInstance();
    return HbLive(clock) ? TimeScaler_GetTimeScale(clock) : 1.0f;
}

// Without a clock the delta is 0: eased values and spinning icons hold still, although TimeScale
// reports 1 then.
float PlayerHud::ScaledDelta()
{
    TimeScaler* clock = TimeScaler::GetInstance();
    return HbLive(clock) ? TimeScaler_GetDeltaTime(clock) : 0.0f;
}

void PlayerHud::SetFill(ve::UI::ImageGraphic* image, float fill)
{
    // The engine keeps a fill between 0 and 1, so the comparison uses the clamped value. A request
    // of 1.3 on a full bar compares 1 with 1 and writes nothing; the raw 1.3 would differ on each
    // call.
    if (HbLive(image) && ve::UI::Image_get_fillAmount(image) != ve::Mathf_Clamp01(fill))
        ve::UI::Image_set_fillAmount(image, fill);
}

void PlayerHud::SetLine(ve::UI::Text* text, const char* line)
{
    if (!HbLive(text))
        return;
    managed::String* current = ve::UI::Text_get_text(text);
    // A managed string is allocated only when the text really changes, which matters because
    // callers come here each frame. A null text counts as different.
    if (current == nullptr || !managed::StringEquals(current, line))
        ve::UI::Text_set_text(text, managed::StringNew(line));
}

// The temporary string lives until SetLine returns, so its character pointer stays valid for the
// whole call.
void PlayerHud::SetNumber(ve::UI::Text* text, int32_t value) { SetLine(text, std::to_string(value).c_str()); }

void PlayerHud::SetShown(ve::GameObject* object, bool shown)
{
    // Compares the object's own active flag, not its visibility in the hierarchy, so an object
    // under a hidden parent is not set again on each call.
    if (HbLive(object) && ve::GameObject_get_activeSelf(object) != shown)
        ve::GameObject_SetActive(object, shown);
}

void PlayerHud::Spin(managed::Array* spinners, float degrees)
{
    // A null array counts as empty. Dead entries are skipped, and the turn is about each
    // transform's own z axis.
    const size_t count = managed::ArrayGetLengthOrZero(spinners);
    for (size_t i = 0; i < count; ++i)
        if (auto* spinner = static_cast<ve::Transform*>(managed::ArrayGetRef(spinners, i)); HbLive(spinner))
            ve::Transform_Rotate(spinner, ve::Vector3{0.0f, 0.0f, degrees}, int32_t(ve::Space::Self));
}

// ---- PlayerHudBinder ----
void PlayerHudBinder_ctor(PlayerHudBinder* self) { self->spinSpeed = 800.0f; }

void PlayerHudBinder_Start(PlayerHudBinder* self) { (void)ve::MonoBehaviour_StartCoroutine(self, PlayerHudBinder_Bind(self)); }

void PlayerHudBinder_Update(PlayerHudBinder* self)
{
    PlayerHudBinder_RefreshBars(self);
    PlayerHudBinder_SpinIcons(self);
}

void PlayerHudBinder_RefreshBars(PlayerHudBinder* self)
{
    ve::RequireReceiver(self);
    // Both cases end in the return below, so the heat easing, the counts and the run's figures are
    // left at their last values.
    if (PlayerHud::TimeScale() == 0.0f || !self->bound)
    {
        PlayerHudBinder_ClearEmptyCharge(self);
        // While the game clock stands the figures and the heat stay, but the health and charge
        // bars show the stats as they are: the runner the continue offer's countdown revives shows
        // its full bars under the countdown, not the empty ones of its fall.
        if (self->bound && HbLive(self->player) && self->player->stats != nullptr)
        {
            PlayerStats* stats = self->player->stats;
            // A maximum of 0 leaves the bar as it is rather than dividing by it.
            if (HbLive(self->healthBar) && stats->maxHealth > 0.0f)
                ve::UI::Image_set_fillAmount(self->healthBar, PlayerStats_GetHealth(stats) / stats->maxHealth);
            if (HbLive(self->chargeBar) && stats->maxCharge > 0)
                ve::UI::Image_set_fillAmount(self->chargeBar, stats->charge > 0 ? float(stats->charge) / float(stats->maxCharge) : 0.0f);
        }
        return;
    }
    PlayerController* player = self->player;
    // Score and coins come after this return, so they too keep their last values while there is no
    // live player with stats.
    if (!HbLive(player) || player->stats == nullptr)
        return;
    PlayerStats* stats = player->stats;
    if (HbLive(self->healthBar))
        ve::UI::Image_set_fillAmount(self->healthBar, PlayerStats_GetHealth(stats) / stats->maxHealth);
    if (Weapon* weapon = player->weapon; HbLive(weapon))
    {
        // Eases towards the gun's heat by five times the frame delta. With a delta of 0.02 the
        // step is a tenth of the gap: from 0 towards 1 the bar shows 0.1, then 0.19.
        self->shownHeat = ve::Mathf_Lerp(self->shownHeat, Weapon_GetFirstGunHeat(weapon), PlayerHud::ScaledDelta() * 5.0f);
        if (HbLive(self->heatBar))
            ve::UI::Image_set_fillAmount(self->heatBar, self->shownHeat);
        PlayerHud::SetNumber(self->secondaryCountText, Weapon_CountReady(weapon));
        PlayerHud::SetNumber(self->specialCountText, Weapon_CountReserve(weapon));
    }
    // Both operands are converted first, since integer division would turn 3 of 4 into 0 instead
    // of 0.75.
    const float f = float(stats->charge) / float(stats->maxCharge);
    if (HbLive(self->chargeBar))
        ve::UI::Image_set_fillAmount(self->chargeBar, f);
    PlayerHudBinder_UpdateChargeSegments(f);
    // An empty or negative charge leaves exactly 0 on the bar, whatever the quotient above gave.
    if (stats->charge <= 0 && HbLive(self->chargeBar))
        ve::UI::Image_set_fillAmount(self->chargeBar, 0.0f);
    if (GameDirector* director = GameDirector_Find())
    {
        PlayerHud::SetNumber(self->scoreText, director->score);
        PlayerHud::SetNumber(self->coinsText, director->runCoins);
    }
}

// Takes no binder, so the player's status display can call it as well. The HUD is tested before
// its segments are asked for.
void PlayerHudBinder_UpdateChargeSegments(float fraction)
{
    const GameServices& services = GetGameServices();
    if (services.getGameHud == nullptr || !HbLive(services.getGameHud()) || services.getGameHudChargeSegments == nullptr)
        return;
    managed::Array* segments = services.getGameHudChargeSegments();
    const size_t n = managed::ArrayGetLengthOrZero(segments);
    // Segment i is active while its threshold (i + 1) / (n + 1) is at least the fraction. Three
    // segments have thresholds 0.25, 0.5 and 0.75: at 0.6 only the last stays active, at 0 all
    // are, at 1 none is.
    for (size_t i = 0; i < n; ++i)
        if (auto* segment = static_cast<ve::GameObject*>(managed::ArrayGetRef(segments, i)); HbLive(segment))
            ve::GameObject_SetActive(segment, float(i + 1) / float(n + 1) >= fraction);
}

// Needs neither bound nor a positive maximum charge, so it empties the bar even in cases the rest
// of the stopped path passes over.
void PlayerHudBinder_ClearEmptyCharge(PlayerHudBinder* self)
{
    ve::RequireReceiver(self);
    if (HbLive(self->player) && self->player->stats != nullptr && HbLive(self->chargeBar) && self->player->stats->charge <= 0)
        ve::UI::Image_set_fillAmount(self->chargeBar, 0.0f);
}

void PlayerHudBinder_SpinIcons(PlayerHudBinder* self)
{
    ve::RequireReceiver(self);
    // The speed is in degrees per second of game time: 800 with a delta of 0.02 turns the icons by
    // 16 degrees.
    PlayerHud::Spin(self->spinners, self->spinSpeed * PlayerHud::ScaledDelta());
}

managed::Object* PlayerHudBinder_Bind(PlayerHudBinder* self)
{
    // The receiver is checked here because the coroutine body has no such check of its own.
    ve::RequireReceiver(self);
    return HbBind(self).Get();
}

// The entries take plain MonoBehaviour pointers and cast inside, so callers need not know the
// player classes. A player without a live skin yields null.
void FillPlayerDisplayServices(GameServices& services)
{
    services.getPlayerControllerWeaponDisplay = [](ve::MonoBehaviour* p) -> ve::MonoBehaviour* {
        PlayerController* player = ve::CastAs<PlayerController>(p);
        return HbLive(player) && HbLive(player->skin) ? player->skin : nullptr;
    };
    services.playerSkinApplySelectedSkin = [](ve::MonoBehaviour* s) {
        if (PlayerSkin* skin = ve::CastAs<PlayerSkin>(s); HbLive(skin))
            PlayerSkin_ShowWeaponIcons(skin);
    };
}

void DeclarePlayerHudBinderClasses(managed::Image* image)
{
    using namespace managed;
    // FieldOf states the managed type explicitly; for spinners the C++ type is a bare array that
    // does not tell its element class. Bind likewise names IEnumerator, as its C++ return type is
    // just an object. UpdateChargeSegments is registered through Method because it has no
    // receiver.
    auto binder = DeclareClass<PlayerHudBinder>(image, "", "PlayerHudBinder", ClassOf<ve::MonoBehaviour>());
    binder.FieldOf("heatBar", &PlayerHudBinder::heatBar, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    binder.FieldOf("healthBar", &PlayerHudBinder::healthBar, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    binder.FieldOf("chargeBar", &PlayerHudBinder::chargeBar, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    binder.FieldOf("coinsText", &PlayerHudBinder::coinsText, TypeRef{ClassOf<ve::UI::Text>()});
    binder.FieldOf("scoreText", &PlayerHudBinder::scoreText, TypeRef{ClassOf<ve::UI::Text>()});
    binder.FieldOf("player", &PlayerHudBinder::player, TypeRef{ClassOf<PlayerController>()});
    binder.FieldOf("spinners", &PlayerHudBinder::spinners, TypeRef{ArrayClassOf(ClassOf<ve::Transform>(), 1)});
    binder.FieldOf("secondaryCountText", &PlayerHudBinder::secondaryCountText, TypeRef{ClassOf<ve::UI::Text>()});
    binder.FieldOf("specialCountText", &PlayerHudBinder::specialCountText, TypeRef{ClassOf<ve::UI::Text>()});
    binder.Field("spinSpeed", &PlayerHudBinder::spinSpeed);
    binder.Field("shownHeat", &PlayerHudBinder::shownHeat);
    binder.Field("bound", &PlayerHudBinder::bound);
    binder.InstanceMethod<&PlayerHudBinder_ctor>(".ctor");
    binder.InstanceMethod<&PlayerHudBinder_Start>("Start", kMethodPrivate);
    binder.InstanceMethod<&PlayerHudBinder_Update>("Update", kMethodPrivate);
    binder.InstanceMethod<&PlayerHudBinder_RefreshBars>("RefreshBars");
    binder.Method<&PlayerHudBinder_UpdateChargeSegments>("UpdateChargeSegments");
    binder.InstanceMethod<&PlayerHudBinder_ClearEmptyCharge>("ClearEmptyCharge");
    binder.InstanceMethod<&PlayerHudBinder_SpinIcons>("SpinIcons");
    binder.InstanceMethod<&PlayerHudBinder_Bind>("Bind").Returns(GetCoreClass("System.Collections", "IEnumerator"));
}
