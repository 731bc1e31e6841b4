/*
 * Runs the player: it builds the chosen character from its definition, moves it from the steering
 * input and takes it through hits, exhaustion, death and reset. Start and ResetForNewGame both go
 * through Initialise, which applies the definition, then the upgrades, then the derived
 * statistics, in that order. Input events write steerInput or start a flip or jump, whose
 * coroutines share isFlipping, isJumping and moveProgress with Update. Charge at zero leads to
 * CheckDeath; health at zero starts a fall. Other systems reach the player through the function
 * pointers of FillPlayerServices.
 */
#include "GameScripts/Play/Player/PlayerController.h"

#include <cmath>
#include <string>

#include "GameScripts/Game/Core/GameEvents.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ResourceRegistry.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Game/Flow/UpgradeApplication.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Player/PlayerLinks.h"
#include "GameScripts/Play/Player/PlayerSkin.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pickups/ActiveItems.h"
#include "GameScripts/Play/Pickups/EffectController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Vector3;

    // The class's own virtual methods, as declared: the calls below go through the method table so
    // that a derived player's replacements run.
    struct PlayerMethods
    {
        managed::Method* subscribeInputRoutine = nullptr;
        managed::Method* gameOverRoutine = nullptr;
        managed::Method* refreshAfterRevival = nullptr;
        managed::Method* drainHealth = nullptr;
        managed::Method* checkDeath = nullptr;
        managed::Method* flipLeft = nullptr;
        managed::Method* flipRight = nullptr;
        managed::Method* jump = nullptr;
        managed::Method* moveCostRoutine = nullptr;
        managed::Method* onJumpLanded = nullptr;
        managed::Method* onFlipLanded = nullptr;
    };
    // Filled by DeclarePlayerControllerClasses as it registers the methods, and read by the
    // PlayerController_Call functions and by PcLanding for its two landing hooks.
    PlayerMethods g_PlayerMethods;

    // ---- Neighbours ----
    GameDirector* PcDirector() { return GameDirector_Find(); }
    // A scene without a director counts as not playing, so Update does not move the player there
    // and presses are ignored.
    bool PcPlaying()
    {
        GameDirector* director = PcDirector();
        return director != nullptr && director->state == GameFlow::kStatePlaying;
    }
    // Gives null for a missing or destroyed clock, so the helpers below can test one pointer and
    // fall back to the engine's own time.
    TimeScaler* PcClock()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return ve::Object_op_Implicit(clock) ? clock : nullptr;
    }
    float PcDelta() { return PcClock() != nullptr ? TimeScaler_GetDeltaTime(PcClock()) : ve::Time_get_deltaTime(); }
    // Without a clock the scale reads 1. Code that tests for 0 to detect a stopped game then takes
    // the game as running.
    float PcScale() { return PcClock() != nullptr ? TimeScaler_GetTimeScale(PcClock()) : 1.0f; }
    // The runner's presses, swipes and item keys count only while the run plays: the director's state
    // is playing and the game clock runs. The pause, a card, the continue offer and the resume
    // countdown stop the clock, and what is pressed under them is theirs, not the runner's.
    bool PcTakesHands() { return PcPlaying() && PcScale() != 0.0f; }
    float PcGameTime() { return PcClock() != nullptr ? TimeScaler_GetGameTime(PcClock()) : ve::Time_get_time(); }
    // Does nothing without a clock, so slow motion and the stop at death have no effect in such a
    // scene.
    void PcSetScale(float scale)
    {
        if (PcClock() != nullptr)
            TimeScaler_SetTimeScale(PcClock(), scale);
    }
    // The services are function pointers filled in elsewhere, and an entry can be null. The code
    // in this file tests an entry before calling it, and new calls need the same test.
    const GameServices& PcServices() { return GetGameServices(); }
    managed::String* PcText(const char* text) { return managed::StringNew(text); }
    std::string PcUtf8(managed::String* text) { return GameData::TextOf(text); }
    // Asks the engine instead of comparing with null, because a destroyed engine object can still
    // be held through a pointer that is not null.
    bool PcLive(ve::Object* object) { return ve::Object_op_Implicit(object); }
    ve::Transform* PcOwn(PlayerController* self) { return ve::Component_get_transform(self); }
    // A null array counts as empty. Loops over it do not run, and the random picks that first test
    // the length are skipped.
    int32_t PcLength(managed::Array* array) { return array != nullptr ? int32_t(array->Length()) : 0; }

    // Like the sound helpers after it, this does nothing when the sound is gone or the service is
    // not filled in, so callers need no test of their own.
    void PcSoundStopNow(ve::MonoBehaviour* sound)
    {
        if (PcLive(sound) && PcServices().pooledSoundStopNow != nullptr)
            PcServices().pooledSoundStopNow(sound);
    }
    void PcSoundStop(ve::MonoBehaviour* sound)
    {
        if (PcLive(sound) && PcServices().pooledSoundStop != nullptr)
            PcServices().pooledSoundStop(sound);
    }
    void PcSoundRelease(ve::MonoBehaviour* sound)
    {
        if (PcLive(sound) && PcServices().pooledSoundRelease != nullptr)
            PcServices().pooledSoundRelease(sound, false);
    }
    void PcSoundPlayClip(ve::MonoBehaviour* sound, ve::AudioClip* clip)
    {
        if (PcLive(sound) && PcServices().pooledSoundPlayClip != nullptr)
            PcServices().pooledSoundPlayClip(sound, clip, 1.0f);
    }
    // A field of the effects library's sound request (volume, pitch, loop), by name.
    template <class T>
    T* PcRequestField(ve::MonoBehaviour* sound, const char* name)
    {
        if (!PcLive(sound) || PcServices().pooledSoundGetRequest == nullptr)
            return nullptr;
        managed::Object* request = PcServices().pooledSoundGetRequest(sound);
        if (request == nullptr)
            return nullptr;
        // The field is found by name at run time and its offset added to the request's address, so
        // the request's type need not be known here. T has to be the field's real type, because
        // the cast does not check it. Null comes back when the sound, the service, the request or
        // the field is missing, and callers then leave the value as it was.
        managed::Field* field = managed::ClassGetFieldFromName(managed::ObjectGetClass(request), name);
        return field != nullptr ? reinterpret_cast<T*>(reinterpret_cast<char*>(request) + managed::FieldGetOffset(field)) : nullptr;
    }

    // The continue offer must not be lost: a request made while a screen switch runs (a hit just
    // as the countdown hands back to the HUD) is held until the switch is over.
    void PcOpenScreen(const char* name)
    {
        const GameServices& services = PcServices();
        if (services.getUIScreenStack == nullptr || !PcLive(services.getUIScreenStack()))
            return;
        GameFlow::OpenScreenWhenFree(name);
    }

    AnalyticsFacade* PcAnalytics()
    {
        AnalyticsFacade* facade = AnalyticsFacade::GetInstance();
        return PcLive(facade) ? facade : nullptr;
    }
    managed::String* PcCurrentCharacterKey()
    {
        CharacterRecord* record = DataStore_GetCurrentCharacter();
        return record != nullptr ? record->key : nullptr;
    }
    // Callers test first that the player still has charge and is neither dead nor finished, so the
    // first cause of a run's end is not overwritten by a later one.
    void PcDeathEvent(const char* cause)
    {
        // Recorded before the facade is looked for, so the run has its end cause even where no
        // analytics object is alive.
        GameFlow::SetRunEndCause(cause);
        if (AnalyticsFacade* facade = PcAnalytics())
            AnalyticsFacade_LogEvent(facade, PcText(GamePlayer::kDeathEvent), PcCurrentCharacterKey(), PcText(cause));
    }

    void PcSetTrigger(ve::Animator* animator, const char* trigger)
    {
        if (PcLive(animator))
            ve::Animator_SetTrigger(animator, PcText(trigger));
    }
    void PcResetTrigger(ve::Animator* animator, const char* trigger)
    {
        if (PcLive(animator))
            ve::Animator_ResetTrigger(animator, PcText(trigger));
    }
    void PcTriggerAll(PlayerController* self, const char* trigger)
    {
        for (int32_t i = 0; i < PcLength(self->animators); ++i)
            PcSetTrigger(self->animators->Elements<ve::Animator*>()[i], trigger);
    }

    // Takes the handle by reference and clears it with the stop. A second call then finds null and
    // does nothing, and no stale handle is left to stop a later routine.
    void PcStop(PlayerController* self, ve::Coroutine*& routine)
    {
        if (routine != nullptr)
            ve::MonoBehaviour_StopCoroutine(self, routine);
        routine = nullptr;
    }
    ve::Coroutine* PcStart(PlayerController* self, managed::Iterator routine) { return ve::MonoBehaviour_StartCoroutine(self, routine.Get()); }
    // Accepts the object a virtual routine method returns. A null one starts nothing and gives a
    // null handle, which PcStop accepts later.
    ve::Coroutine* PcStartObject(PlayerController* self, managed::Object* routine)
    {
        return routine != nullptr ? ve::MonoBehaviour_StartCoroutine(self, routine) : nullptr;
    }

    // Signed angle (-180..180) of an Euler angle in 0..360.
    float PcSigned(float angle) { return angle > 180.0f ? angle - 360.0f : angle; }
    // The absolute yaw of a local yaw in 0..360.
    float PcAbsYaw(float yaw) { return yaw < 180.0f ? yaw : 360.0f - yaw; }

    // Hides the direct children of the body except keptBodyChild. They are switched off and not
    // removed, so the child count and the indices stay valid during the loop. Death uses this to
    // hide the model, and a reset uses it before a new model is made.
    void PcDeactivateBodyChildren(PlayerController* self)
    {
        if (!PcLive(self->body))
            return;
        for (int32_t i = 0; i < ve::Transform_get_childCount(self->body); ++i)
        {
            ve::Transform* child = ve::Transform_GetChild(self->body, i);
            if (child != self->keptBodyChild)
                ve::GameObject_SetActive(ve::Component_get_gameObject(child), false);
        }
    }

    // Destroys an object at the end of the frame, inactive from now on: nothing of it runs meanwhile.
    void PcDiscard(ve::Component* part)
    {
        if (!PcLive(part))
            return;
        ve::GameObject* object = ve::Component_get_gameObject(part);
        ve::GameObject_SetActive(object, false);
        ve::Object_Destroy(object);
    }

    // A reset sets the current character up afresh: the model and the guns of the last set-up go
    // (kept, every reset would leave one more of each behind, and the old guns would fire with the new).
    void PcDiscardLastSetUp(PlayerController* self)
    {
        PcDiscard(self->characterModel);
        self->characterModel = nullptr;
        // This is still the weapon of the last set-up. The discard therefore has to run before
        // Initialise, which looks the weapon up again and appends new guns to the same lists.
        Weapon* weapon = self->weapon;
        if (!PcLive(weapon))
            return;
        for (managed::ListObject* list : {weapon->guns, weapon->secondaryGuns})
        {
            managed::ListOf<WeaponGun*> guns(list);
            for (int32_t i = 0; i < guns.Count(); ++i)
                PcDiscard(guns[i]);
            // The lists outlive the guns. Without this the next set-up would append its guns
            // behind entries whose objects are being destroyed.
            managed::ListClearRaw(list);
        }
        PcDiscard(weapon->specialGun);
        weapon->specialGun = nullptr;
    }

    void PcSetShadowActive(PlayerController* self, bool active)
    {
        if (PcLive(self->shadow))
            ve::GameObject_SetActive(ve::Component_get_gameObject(self->shadow), active);
    }

    // The local pose is zeroed after the parent is set, so the instance sits exactly on its mount
    // whatever pose the prefab was saved with. Done before, the zero pose would be a place in the
    // world and not on the mount. The scale is not touched.
    ve::Transform* PcInstantiateUnder(ve::GameObject* prefab, ve::Transform* parent)
    {
        ve::GameObject* instance = ve::Object_Instantiate<ve::GameObject>(prefab);
        ve::Transform* transform = ve::GameObject_get_transform(instance);
        ve::Transform_SetParent(transform, parent);
        ve::Transform_set_localPosition(transform, Vector3{0.0f, 0.0f, 0.0f});
        ve::Transform_set_localEulerAngles(transform, Vector3{0.0f, 0.0f, 0.0f});
        return transform;
    }

    ResourceRegistry* PcRegistry()
    {
        ResourceRegistry* registry = ResourceRegistry::GetInstance();
        return PcLive(registry) ? registry : nullptr;
    }

    // Mounts one gun of the key under the mount; null when the prefab is missing or carries no gun.
    WeaponGun* PcMountGun(managed::String* key, ve::Transform* mount)
    {
        ResourceRegistry* registry = PcRegistry();
        ve::GameObject* prefab = registry != nullptr ? ResourceRegistry_GetWeaponPrefab(registry, key) : nullptr;
        if (!PcLive(prefab))
            return nullptr;
        ve::Transform* instance = PcInstantiateUnder(prefab, mount);
        WeaponGun* gun = ve::Component_GetComponent<WeaponGun>(instance);
        if (!PcLive(gun))
        {
            LogTool_Log("Player: the gun prefab has no gun: " + PcUtf8(key), 4, 12);
            return nullptr;
        }
        return gun;
    }

    // Pairs keys and mounts by index and stops at the shorter list: three keys and two mounts give
    // two guns, and the third key is dropped. A key whose gun cannot be mounted is skipped without
    // shifting the later pairs, so a gun's index in the gun list can be lower than its mount's.
    void PcMountList(Weapon* weapon, managed::Object* keys, managed::ListObject* mounts, managed::ListObject* guns, int32_t kind, bool logCounts)
    {
        const int32_t keyCount = keys != nullptr ? managed::ListOf<managed::String*>(keys).Count() : 0;
        managed::ListOf<ve::Transform*> mountList(mounts);
        if (logCounts && keyCount != mountList.Count())
            LogTool_LogPlain(std::string(GamePlayer::kMountCountText) + std::to_string(keyCount) + " keys, " + std::to_string(mountList.Count()) +
                             " mounts");
        for (int32_t i = 0; i < keyCount && i < mountList.Count(); ++i)
        {
            WeaponGun* gun = PcMountGun(managed::ListOf<managed::String*>(keys)[i], mountList[i]);
            if (gun == nullptr)
                continue;
            managed::ListOf<WeaponGun*>(guns).Add(gun);
            // Main guns get their kind before they are attached, the others after. In the second
            // case the passed kind stands whatever WeaponGun_AttachToOwner does to that field, so
            // the order matters.
            if (kind == 0)
            {
                gun->shotKind = 0;
                WeaponGun_AttachToOwner(gun);
            }
            else
            {
                WeaponGun_AttachToOwner(gun);
                gun->shotKind = kind;
            }
        }
        (void)weapon;
    }

    // ---- Routines ----
    managed::Iterator PcSubscribeRoutine(PlayerController* self)
    {
        // Waiting for the end of the frame gives objects that start in the same frame, such as the
        // input hub, time to be ready. SubscribeInput gives up without a retry if it finds no hub.
        co_yield ve::NewWaitForEndOfFrame();
        PlayerController_SubscribeInput(self);
    }

    // Turns the shield at a random rate of -40 to 40 degrees a second about each axis and draws
    // new rates after each second of game time. At 40 degrees a second a frame of 0.02 s turns it
    // by 0.8 degrees. The loop has no end of its own: PcIntro stops it before starting another,
    // and ResetForNewGame stops it for good.
    managed::Iterator PcShieldSpin(PlayerController* self)
    {
        Vector3 rates{ve::Random_Range(-40.0f, 40.0f), ve::Random_Range(-40.0f, 40.0f), ve::Random_Range(-40.0f, 40.0f)};
        float t = 0.0f;
        for (;;)
        {
            if (t >= 1.0f)
            {
                rates = Vector3{ve::Random_Range(-40.0f, 40.0f), ve::Random_Range(-40.0f, 40.0f), ve::Random_Range(-40.0f, 40.0f)};
                t = 0.0f;
            }
            const float delta = PcDelta();
            t += delta;
            if (PcLive(self->shieldObject))
                ve::Transform_Rotate(self->shieldObject, ve::Vector3_op_Multiply(rates, delta), int32_t(ve::Space::Self));
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    void PcShowShield(PlayerController* self, bool shown)
    {
        if (PcLive(self->shieldObject))
            ve::GameObject_SetActive(ve::Component_get_gameObject(self->shieldObject), shown);
    }

    // Counts introDuration down on the game clock with the shield shown. BeginRun has set inIntro
    // beforehand, and while it stands OnHit, HazardKill and KilledBy do nothing. Clearing the flag
    // is the last step, so the protection lasts until the shield is hidden.
    managed::Iterator PcIntro(PlayerController* self)
    {
        float remaining = self->introDuration;
        // A spin left from an earlier intro is stopped first. Two of them would turn the shield
        // together and the older handle would be lost.
        PcStop(self, self->shieldSpinRoutine);
        self->shieldSpinRoutine = PcStart(self, PcShieldSpin(self));
        PcShowShield(self, true);
        co_yield ve::NewWaitForEndOfFrame();
        LogTool_Log("Player: intro", 2, 12);
        while (remaining > 0.0f)
        {
            remaining -= PcDelta();
            // Shown again on each frame, so if something else hides the shield during the intro,
            // it is back one frame later.
            PcShowShield(self, true);
            co_yield ve::NewWaitForEndOfFrame();
        }
        PcShowShield(self, false);
        LogTool_Log("Player: intro over", 2, 12);
        self->inIntro = false;
    }

    managed::Iterator PcHeal(PlayerController* self, float fraction)
    {
        // The heal is spread evenly over healDuration. With a maximum of 100, a fraction of 0.2
        // and 0.3 s, the amount is 20 and the rate about 66.7 a second, so a frame of 0.1 s adds
        // about 6.7. healDuration divides here and must not be 0.
        const float amount = self->stats->maxHealth * fraction;
        const float rate = amount / self->healDuration;
        float remaining = amount;
        while (remaining > 0.0f)
        {
            // The last frame adds only what is left, so a heal never gives more than its share.
            const float step = std::fmin(rate * PcDelta(), remaining);
            remaining -= step;
            // Capped against the maximum as well, because drain, move costs or a second heal can
            // change the health while this one runs.
            PlayerStats_SetHealth(self->stats, std::fmin(self->stats->maxHealth, PlayerStats_GetHealth(self->stats) + step));
            co_yield ve::NewWaitForEndOfFrame();
        }
        // The low-health alarm can sound again once the heal has ended. A fraction of 0 skips the
        // loop and still arms it.
        self->alarmArmed = true;
    }

    managed::Iterator PcFall(PlayerController* self)
    {
        // The roll is read once, as an angle in 0..360, to choose the way the model keeps rolling:
        // 30 gives 1, while 330 and an exact 0 give -1.
        const float roll = ve::Transform_get_localEulerAngles(self->body).z;
        const float side = roll > 0.0f && roll < 180.0f ? 1.0f : -1.0f;
        const float frame = ve::Time_get_deltaTime();
        // The sideways speed at the moment of the fall is carried on. Update stored lastX before
        // this frame's steering, so the difference is what the player has moved since: 0.5 in a
        // frame of 0.02 s gives 25 a second. A frame time of 0 gives 0 and not a division by zero.
        const float lateral = frame > 0.0f ? (ve::Transform_get_position(PcOwn(self)).x - self->lastX) / frame : 0.0f;
        LogTool_Log("Player: falling, sideways " + std::to_string(lateral), 3, 12);
        ve::Transform* spinning = nullptr;
        for (int32_t i = 0; i < ve::Transform_get_childCount(self->body); ++i)
        {
            ve::Transform* child = ve::Transform_GetChild(self->body, i);
            // The loop does not stop at the first match, so the last active child is the one that
            // spins. If none is active, the first child is taken.
            if (ve::GameObject_get_activeSelf(ve::Component_get_gameObject(child)))
                spinning = child;
        }
        if (spinning == nullptr && ve::Transform_get_childCount(self->body) > 0)
            spinning = ve::Transform_GetChild(self->body, 0);
        float fallSpeed = 0.0f;
        // The fall has no floor of its own. It goes on until CheckDeath sets isFinished, or until
        // a reset stops the routine through fallRoutine.
        while (!self->isFinished)
        {
            const float delta = PcDelta();
            // The speed grows by 5 a second and is capped at 5, which it reaches after one second.
            fallSpeed = std::fmin(5.0f, fallSpeed + delta * 5.0f);
            const float pitch = ve::Transform_get_localEulerAngles(self->body).x;
            // Angles come back in 0..360, so a value above 180 is a negative pitch. Both cases
            // keep tilting until the pitch reaches 15 degrees, which takes 1.5 s from level at 10
            // degrees a second.
            if (pitch < 15.0f || pitch > 180.0f)
                ve::Transform_Rotate(self->body, Vector3{10.0f * delta, 0.0f, 0.0f}, int32_t(ve::Space::Self));
            if (spinning != nullptr)
                ve::Transform_Rotate(spinning, Vector3{0.0f, 0.0f, 20.0f * delta * side}, int32_t(ve::Space::Self));
            // World space makes the body sink straight down although it is tilted. The sideways
            // drift goes to the player's own transform instead, so whatever hangs on the player
            // moves with it.
            ve::Transform_Translate(self->body, Vector3{0.0f, -fallSpeed * delta, 0.0f}, int32_t(ve::Space::World));
            ve::Transform_Translate(PcOwn(self), Vector3{lateral * delta, 0.0f, 0.0f}, int32_t(ve::Space::World));
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    managed::Iterator PcGameOver(PlayerController* self)
    {
        (void)self;
        // Leaves the death effects, which CheckDeath starts first, 0.6 s before the director hears
        // of the end.
        co_yield ve::NewWaitForSeconds(0.6f);
        if (GameDirector* director = PcDirector())
            director->PlayerDown();
    }

    // ---- Moves ----
    void PcSetBodyYaw(PlayerController* self, float from, float to, float t)
    {
        // Pitch and roll are read afresh and written back, so the yaw alone changes. Both yaws are
        // expected as signed angles: from -10 to 0 the halfway point is -5, while from 350 it
        // would be 175, a turn the long way round.
        const Vector3 angles = ve::Transform_get_localEulerAngles(self->body);
        const Vector3 start{angles.x, from, angles.z};
        const Vector3 end{angles.x, to, angles.z};
        ve::Transform_set_localEulerAngles(self->body, ve::Vector3_Lerp(start, end, t));
    }

    // Brings the body from storedYaw to straight ahead in 0.3 s of game time, since t grows by
    // 3.33 a second. With a stored yaw of 30 the body stands at 15 when t is 0.5.
    managed::Iterator PcStraighten(PlayerController* self)
    {
        float t = 0.0f;
        for (;;)
        {
            if (t >= 1.0f)
            {
                // The last step before t reaches 1 leaves a small rest of yaw, so the exact 0 is
                // written here.
                const Vector3 angles = ve::Transform_get_localEulerAngles(self->body);
                ve::Transform_set_localEulerAngles(self->body, Vector3{angles.x, 0.0f, angles.z});
                co_return;
            }
            PcSetBodyYaw(self, self->storedYaw, 0.0f, t);
            t += PcDelta() * 3.3333333f;
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // The reverse of PcStraighten, run near the end of a flip. It makes no exact final write: the
    // last step can stop a little short of storedYaw, and PcTurnBody steers on from there once the
    // flip flag is cleared.
    managed::Iterator PcRestoreYaw(PlayerController* self)
    {
        float t = 0.0f;
        while (t < 1.0f)
        {
            PcSetBodyYaw(self, 0.0f, self->storedYaw, t);
            t += PcDelta() * 3.3333333f;
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    void PcSetGlowIntensity(PlayerController* self, float intensity)
    {
        if (PcLive(self->glow))
            self->glow->intensity = intensity;
    }

    // Raises the light from its base to about 14 times that in 0.3 s of game time: a base of 4
    // climbs towards 56. The light then stays bright until PcLanding starts PcGlowDown.
    managed::Iterator PcGlowUp(PlayerController* self)
    {
        float t = 0.0f;
        while (t < 1.0f)
        {
            const float factor = ve::Mathf_Lerp(1.0f, 14.0f, t);
            t += PcDelta() * 3.3333333f;
            PcSetGlowIntensity(self, self->glowBase * factor);
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    managed::Iterator PcGlowDown(PlayerController* self)
    {
        float t = 0.0f;
        while (t < 1.0f)
        {
            const float factor = ve::Mathf_Lerp(14.0f, 1.0f, t);
            t += PcDelta() * 3.3333333f;
            PcSetGlowIntensity(self, self->glowBase * factor);
            co_yield ve::NewWaitForEndOfFrame();
        }
        // The loop ends just above the base value. This write restores it exactly, so repeated
        // moves do not leave the light brighter.
        PcSetGlowIntensity(self, self->glowBase);
    }

    // Spreads a move's price over its duration and publishes moveProgress for the speed curve.
    // isJumping is read at the start, so the caller must set it before starting this routine. With
    // a cost of 0.3, a duration of 0.7 s and a maximum of 100, the rate is about 0.43 of the
    // maximum a second and the move takes 30 in all.
    managed::Iterator PcMoveCost(PlayerController* self)
    {
        const float duration = self->isJumping ? self->jumpDuration : self->flipDuration;
        const float cost = self->isJumping ? self->jumpCost : self->flipCost;
        float remaining = duration;
        const float rate = cost / duration;
        while (remaining > 0.0f)
        {
            // The last frame takes only what is left, so a long frame never costs more than the move.
            const float delta = std::fmin(PcDelta(), remaining);
            // Computed before the step is taken off, so the progress starts at exactly 0 and its
            // last written value stays below 1.
            self->moveProgress = 1.0f - remaining / duration;
            PlayerStats_SetHealth(self->stats, PlayerStats_GetHealth(self->stats) - rate * self->stats->maxHealth * delta);
            remaining -= delta;
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // Eases the game's scale from 1 to 0.3 in about 0.2 s. It steps by the engine's frame time and
    // not by the game clock, because the ease would otherwise slow itself down as the scale falls.
    managed::Iterator PcSlowMotionIn()
    {
        float t = 0.0f;
        for (;;)
        {
            t += 5.0f * ve::Time_get_deltaTime();
            PcSetScale(ve::Mathf_Lerp(1.0f, 0.3f, t));
            co_yield ve::NewWaitForEndOfFrame();
            if (t >= 1.0f)
            {
                PcSetScale(ve::Mathf_Lerp(1.0f, 0.3f, t));
                co_return;
            }
        }
    }

    // Eases the scale from 0.3 back to 1. A frame of 0.05 s moves t by 0.25 and sets the scale to
    // 0.475. The test at the top runs again after each wait, so a clock stopped in the meantime is
    // not started again from here.
    managed::Iterator PcSlowMotionOut()
    {
        float t = 0.0f;
        for (;;)
        {
            // A pause or the continue screen keeps its own scale.
            if (!PcPlaying() || PcScale() == 0.0f)
                co_return;
            t += 5.0f * ve::Time_get_deltaTime();
            PcSetScale(ve::Mathf_Lerp(0.3f, 1.0f, t));
            co_yield ve::NewWaitForEndOfFrame();
            if (t >= 1.0f)
                co_return;
        }
    }

    // The landing waits count engine time while the moves run on the game clock, so the duration
    // is stretched by the scale: 0.7 s at a scale of 0.3 becomes about 2.33 s.
    float PcWaitFor(float duration)
    {
        // The moves never start at a scale of 0, so the quotient stays finite.
        const float scale = PcScale();
        return scale > 0.0f ? duration / scale : duration;
    }

    // Sees a flip or a jump through to its end: waits the move out, calls the landing hook, clears
    // the flags and takes the glow down. The same routine serves both moves and decides by
    // isFlipping which one it follows.
    managed::Iterator PcLanding(PlayerController* self)
    {
        GameDirector* director = PcDirector();
        const int32_t alive = director != nullptr ? director->GetRegisteredCount() : 0;
        LogTool_Log("Player: landing with " + std::to_string(alive) + " enemies", 5, 12);
        // With five or more registered enemies the move is played in slow motion. Without a
        // director the count is 0 and the speed stays normal.
        const bool slow = alive >= 5;
        if (slow)
            co_yield PcStart(self, PcSlowMotionIn());
        // Read once the game has slowed: a right flip may have joined a jump meanwhile.
        const bool flip = self->isFlipping;
        if (flip)
        {
            // The wait is split so that the yaw comes back during the last 0.4 s. At normal speed
            // a 0.7 s flip waits 0.3 s, starts PcRestoreYaw, which needs 0.3 s, and waits the
            // remaining 0.4 s.
            co_yield ve::NewWaitForSeconds(PcWaitFor(self->flipDuration) - 0.4f);
            PcStart(self, PcRestoreYaw(self));
            co_yield ve::NewWaitForSeconds(0.4f);
            // Called through the method table, so a derived player's landing hook runs. The flags
            // are still set at this moment, and the hook can see which move has landed.
            pm::CallVirtual(g_PlayerMethods.onFlipLanded, g_PlayerMethods.onFlipLanded, &PlayerController_OnFlipLanded, self);
        }
        else
        {
            co_yield ve::NewWaitForSeconds(PcWaitFor(self->jumpDuration));
            pm::CallVirtual(g_PlayerMethods.onJumpLanded, g_PlayerMethods.onJumpLanded, &PlayerController_OnJumpLanded, self);
        }
        LogTool_Log(GamePlayer::kFlipLandedText, 3, 12);
        // Both flags go, whichever move was followed, because a right flip can join a jump. From
        // here Update turns the body and the camera again, and new moves are accepted.
        self->isFlipping = false;
        self->isJumping = false;
        if (slow)
            co_yield PcStart(self, PcSlowMotionOut());
        PcStart(self, PcGlowDown(self));
        // A normal landing leaves the player steering to the side of its last flip until the next
        // horizontal input.
        if (!slow)
            self->steerInput.x = self->flipToLeft ? -1.0f : 1.0f;
        co_yield ve::NewWaitForSeconds(0.1f);
    }

    // The cost is a share of the maximum health: 0.3 of 100 needs 30, and exactly 30 is enough.
    bool PcCanAfford(PlayerController* self, float cost) { return PlayerStats_GetHealth(self->stats) >= cost * self->stats->maxHealth; }

    // The order matters. The yaw is stored before PcStraighten begins to change it, and isFlipping
    // is set before PcLanding starts, since that routine reads it to choose its branch. The flag
    // also keeps PcTurnBody from working against the straightening.
    void PcStartFlip(PlayerController* self, bool left)
    {
        self->storedYaw = PcSigned(ve::Transform_get_localEulerAngles(self->body).y);
        PcStart(self, PcStraighten(self));
        PcStart(self, PcGlowUp(self));
        self->isFlipping = true;
        PcSetTrigger(self->animator, left ? GamePlayer::kFlipLeftTrigger : GamePlayer::kFlipRightTrigger);
        self->flipToLeft = left;
        self->flipLandingRoutine = PcStart(self, PcLanding(self));
        self->costRoutine = PcStartObject(self, PlayerController_CallMoveCostRoutine(self));
    }

    // ---- Movement steps ----
    float PcHandlingFactor(PlayerController* self) { return self->stats->handling * 0.25f + 0.7f; }

    void PcUpdateTargetAndSpeed(PlayerController* self)
    {
        PlayerStats* s = self->stats;
        // The vertical axis picks a speed between the limits, with cruise speed at 0. For a
        // minimum of 40, a cruise of 60 and a maximum of 100, an input of 0.5 aims at 80, -0.5 at
        // 50 and -1 at 40.
        const float v = self->steerInput.y;
        self->targetSpeed = v > 0.0f ? s->cruiseSpeed + (s->maxSpeed - s->cruiseSpeed) * v : s->cruiseSpeed + (s->cruiseSpeed - s->minSpeed) * v;
        // The speed closes a share of the gap to its target at each call. With a handling of 1.4
        // and a response of 0.03 that share is 4.2 percent, so better handling reacts faster.
        self->speed = ve::Mathf_Lerp(self->speed, self->targetSpeed, s->handling * self->speedResponse);
    }

    void PcSetWorldSpeed(float worldSpeed)
    {
        if (GameDirector* director = PcDirector())
            director->worldSpeed = worldSpeed;
    }

    // The world moves past the player, so the running speed ends up as the director's worldSpeed.
    // turnSpeedLoss comes from PcSteer, which has to run earlier in the same frame for the loss to
    // match the present turn.
    void PcUpdateSpeed(PlayerController* self)
    {
        PcUpdateTargetAndSpeed(self);
        PcSetWorldSpeed(self->speed * self->worldSpeedFactor - self->turnSpeedLoss);
    }

    // The version for flips and jumps: the move's curve at moveProgress shapes the speed, and the
    // loss through turning is left out. A missing curve counts as a factor of 1.
    void PcUpdateMoveSpeed(PlayerController* self)
    {
        PcUpdateTargetAndSpeed(self);
        const float curve = self->moveSpeedCurve != nullptr ? ve::AnimationCurve_Evaluate(self->moveSpeedCurve, self->moveProgress) : 1.0f;
        PcSetWorldSpeed(self->speed * self->worldSpeedFactor * curve);
    }

    // The body's yaw, and not the input itself, moves the player sideways. Without a curve, a yaw
    // of 330 with maxYaw 60, speed 60, a handling factor of 1.05 and lateralFactor 2 gives a share
    // of 0.5 and a sideways speed of 63 to the left. Half of that, 31.5, becomes turnSpeedLoss.
    // maxYaw divides here and must not be 0.
    void PcSteer(PlayerController* self)
    {
        const float yaw = ve::Transform_get_localEulerAngles(self->body).y;
        const float a = PcAbsYaw(yaw);
        const float c = self->yawSpeedCurve != nullptr ? ve::AnimationCurve_Evaluate(self->yawSpeedCurve, a / self->stats->maxYaw) : a / self->stats->maxYaw;
        const float f = self->lateralFactor * (c * self->speed * PcHandlingFactor(self));
        const float h = yaw > 180.0f ? -f : f;
        self->turnSpeedLoss = std::fabs(f) * 0.5f;
        ve::Transform* own = PcOwn(self);
        ve::Transform_Translate(own, Vector3{h * PcDelta(), 0.0f, 0.0f}, int32_t(ve::Space::World));
        // Read back after the step and held within laneLimitX on both sides, so a long frame
        // cannot carry the player past the edge.
        Vector3 position = ve::Transform_get_position(own);
        if (position.x > self->laneLimitX)
            position.x = self->laneLimitX;
        else if (position.x < -self->laneLimitX)
            position.x = -self->laneLimitX;
        ve::Transform_set_position(own, position);
    }

    // Steers the body towards maxYaw times the horizontal input and leans it by the yaw it has
    // already reached. With maxYaw 20 and bankAngle 80, a yaw of 10 leans by -40 and a yaw of 350
    // by 40. turnBlend is the share of the way covered at each call.
    void PcTurnBody(PlayerController* self)
    {
        const float yaw = ve::Transform_get_localEulerAngles(self->body).y;
        float bank = PcAbsYaw(yaw) / self->stats->maxYaw * self->stats->bankAngle;
        if (yaw < 180.0f)
            bank = -bank;
        const ve::Quaternion target = ve::Quaternion_Euler(0.0f, self->stats->maxYaw * self->steerInput.x, bank);
        ve::Transform_set_rotation(self->body, ve::Quaternion_Lerp(ve::Transform_get_rotation(self->body), target, self->turnBlend));
    }

    // A flip drifts by its own direction and ignores the steering. If it has joined a jump,
    // isJumping is set too and the smaller jump factor applies. After the flip PcSteer brings the
    // player back within laneLimitX.
    void PcFlipDrift(PlayerController* self)
    {
        const float s = self->flipToLeft ? -1.0f : 1.0f;
        float x = self->lateralFactor * (self->speed * s * PcHandlingFactor(self));
        x *= self->isJumping ? self->jumpLateralFactor : self->flipLateralFactor;
        ve::Transform_Translate(PcOwn(self), Vector3{x * PcDelta(), 0.0f, 0.0f}, int32_t(ve::Space::World));
    }

    // Limits the world position of the body, which is separate from the lane limit that PcSteer
    // puts on the player itself. The transform is written only when the body is outside.
    void PcClampBody(PlayerController* self)
    {
        Vector3 position = ve::Transform_get_position(self->body);
        if (position.x > self->bodyLimitX)
            position.x = self->bodyLimitX;
        else if (position.x < -self->bodyLimitX)
            position.x = -self->bodyLimitX;
        else
            return;
        ve::Transform_set_position(self->body, position);
    }

    // Besides the three transforms this asks for a maxSpeed other than 0, so the camera is left
    // alone while the speed statistics are empty.
    bool PcRigReady(PlayerController* self)
    {
        return PcLive(self->cameraRig) && PcLive(self->rigSlowPose) && PcLive(self->rigFastPose) && self->stats->maxSpeed != 0.0f;
    }
    // The place of the speed in its range: 70 between 40 and 100 gives 0.5. The maximum and the
    // minimum must differ.
    float PcSpeedShare(PlayerController* self)
    {
        return (self->speed - self->stats->minSpeed) / (self->stats->maxSpeed - self->stats->minSpeed);
    }

    void PcUpdateRigRotation(PlayerController* self)
    {
        if (PcScale() == 0.0f)
            return;
        const float delta = PcDelta();
        if (PcRigReady(self))
        {
            const float t = PcSpeedShare(self);
            // Pitches are made signed before they are blended. Between 350 and 10 the blend then
            // passes through 0, while the raw angles would swing the camera through 180.
            const float slow = PcSigned(ve::Transform_get_localEulerAngles(self->rigSlowPose).x);
            const float fast = PcSigned(ve::Transform_get_localEulerAngles(self->rigFastPose).x);
            const float target = ve::Mathf_Lerp(slow, fast, t);
            Vector3 angles = ve::Transform_get_localEulerAngles(self->cameraRig);
            angles.x = ve::Mathf_Lerp(PcSigned(angles.x), target, delta * 5.0f);
            ve::Transform_set_localEulerAngles(self->cameraRig, angles);
        }
        // A rigRollLock other than 0 keeps the roll untouched. Otherwise the camera rolls against
        // the turn: with maxYaw 60 and a roll factor of 5, a yaw of 30 gives -2.5 and a yaw of 330
        // gives 2.5. The pitch is read again because the block above may just have changed it.
        if (self->rigRollLock == 0.0f && PcLive(self->cameraRig))
        {
            const float yaw = ve::Transform_get_localEulerAngles(self->body).y;
            const float r = yaw < 180.0f ? -yaw : 360.0f - yaw;
            const float pitch = ve::Transform_get_localEulerAngles(self->cameraRig).x;
            ve::Transform_set_localEulerAngles(self->cameraRig, Vector3{pitch, 0.0f, r / self->stats->maxYaw * self->rigRollFactor});
        }
    }

    void PcUpdateRigPosition(PlayerController* self)
    {
        if (PcScale() == 0.0f || !PcRigReady(self))
            return;
        const float t = PcSpeedShare(self);
        GameDirector* director = PcDirector();
        // The camera effect sets in above half of the speed range: a share of 0.5 or less gives 0,
        // and full speed gives 0.5.
        if (director != nullptr && PcLive(director->cameraFx) && PcServices().cameraFxControlSetEffectAmount != nullptr)
            PcServices().cameraFxControlSetEffectAmount(ve::Mathf_Clamp(t - 0.5f, 0.0f, 1.0f));
        const float delta = PcDelta();
        const Vector3 rig = ve::Transform_get_position(self->cameraRig);
        const Vector3 slow = ve::Transform_get_position(self->rigSlowPose);
        const Vector3 fast = ve::Transform_get_position(self->rigFastPose);
        // Both poses are given the rig's own x, so this blend changes height and depth alone. The
        // sideways part is left to the local step below.
        const Vector3 target = ve::Vector3_Lerp(Vector3{rig.x, slow.y, slow.z}, Vector3{rig.x, fast.y, fast.z}, t);
        ve::Transform_set_position(self->cameraRig, ve::Vector3_Slerp(rig, target, delta));
        // Read after the world position has been written, so the move just made is kept while the
        // local x is eased back towards 0.
        const Vector3 local = ve::Transform_get_localPosition(self->cameraRig);
        ve::Transform_set_localPosition(self->cameraRig, ve::Vector3_Slerp(local, Vector3{0.0f, local.y, local.z}, delta));
    }

    // Above cruise speed the streaks take the colour of the speed and fly down the screen with the
    // world.
    void PcUpdateStreaks(PlayerController* self)
    {
        if (!PcLive(self->speedStreaks) || !(self->speed > self->stats->cruiseSpeed) || !self->streaksEnabled)
            return;
        const ve::Color colour = ve::Color_Lerp(self->streakColorSlow, self->streakColorFast, self->speed / self->streakColorSpeed);
        GameDirector* director = PcDirector();
        const float worldSpeed = director != nullptr ? director->worldSpeed : 0.0f;
        const int32_t live = ve::ParticleSystem_get_particleCount(self->speedStreaks);
        // The array is sized by the number of live particles, and the count returned by the read
        // decides how many records are touched. A count of 0 ends the update here.
        managed::Array* particles = ve::NewParticleArray(size_t(live > 0 ? live : 0));
        const int32_t read = ve::ParticleSystem_GetParticles(self->speedStreaks, particles);
        if (read <= 0)
            return;
        // Points straight at the array's first record, so the setters below change the particles
        // in place.
        auto* records = static_cast<ve::ParticleSystem_Particle*>(managed::ArrayElementAddress(particles, sizeof(ve::ParticleSystem_Particle), 0));
        for (int32_t i = 0; i < read; ++i)
        {
            // Tied to the world's speed: at a worldSpeed of 200 the streaks fall at 140.
            ve::Particle_set_velocity(&records[i], Vector3{0.0f, worldSpeed * -0.7f, 0.0f});
            ve::Particle_set_startColor(&records[i], ve::Color32_FromColor(colour));
        }
        // The array holds copies of the particles, so the changes show only once it is handed back
        // to the system.
        ve::ParticleSystem_SetParticles(self->speedStreaks, particles, read);
    }

    void PcUpdateEngineSound(PlayerController* self)
    {
        if (!PcLive(self->engineSound))
            return;
        // Places the speed between cruise and maximum and blends pitch and volume by it. Halfway,
        // the default limits give a pitch of 0.975 and a volume of 0.5. The values are written
        // into the running sound's request.
        const float t = (self->speed - self->stats->cruiseSpeed) / (self->stats->maxSpeed - self->stats->cruiseSpeed);
        if (float* pitch = PcRequestField<float>(self->engineSound, "pitch"))
            *pitch = ve::Mathf_Lerp(self->enginePitchMin, self->enginePitchMax, t);
        if (float* volume = PcRequestField<float>(self->engineSound, "volume"))
            *volume = ve::Mathf_Lerp(self->engineVolumeMin, self->engineVolumeMax, t);
    }

    void PcUpdateOverheatWarning(PlayerController* self)
    {
        // The warning belongs to a first gun at a heat of exactly 1, during the 3 s after
        // overheatTime: with an overheatTime of 12 it ends at a game time of 15.
        if (!PcLive(self->weapon) || Weapon_GetFirstGunHeat(self->weapon) != 1.0f || !(PcGameTime() < self->overheatTime + 3.0f))
            return;
        if (PcServices().soundBoardPlayOneShot != nullptr)
            PcServices().soundBoardPlayOneShot(self->overheatClip, 1.0f);
    }

    void PcUpdateShadow(PlayerController* self)
    {
        if (!PcLive(self->shadow) || PcServices().blobShadowSetAspectRatio == nullptr)
            return;
        const float y = ve::Transform_get_eulerAngles(self->body).y;
        const float a = y > 180.0f ? 360.0f - y : y;
        // The shadow narrows as the body turns: the ratio is 1 when it faces straight ahead and
        // 0.5 at the full yaw.
        PcServices().blobShadowSetAspectRatio(self->shadow, a * -0.5f / self->stats->maxYaw + 1.0f);
    }

    void PcListen(ve::Events::VeltoEvent* event, PlayerController* self, const char* method)
    {
        if (event == nullptr)
            return;
        // The listener is found by its registered name and a parameter count of 0. The name must
        // match the one given in DeclarePlayerControllerClasses, so a renamed handler has to
        // change in both places.
        managed::Method* listener = managed::ClassGetMethodFromName(managed::ClassOf<PlayerController>(), method, 0);
        ve::Events::VeltoEvent_AddListener(event, managed::DelegateNew(ve::Events::VeltoActionClass(), self, listener));
    }
    void PcListenAxis(AxisEvent* event, PlayerController* self, const char* method)
    {
        if (event == nullptr)
            return;
        managed::Class* single = managed::GetCoreClass("System", "Single");
        // The axis events carry a float, so the one-argument action type is first built for it.
        // The handler is then looked up with a parameter count of 1.
        managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &single, 1);
        managed::Method* listener = managed::ClassGetMethodFromName(managed::ClassOf<PlayerController>(), method, 1);
        ve::Events::VeltoEvent1_AddListener(event, managed::DelegateNew(action, self, listener));
    }

    // An item slot's input uses that slot's item through the run's in-play items; a scene without
    // them (the tutorial's, the menu's) takes the input as nothing.
    void PcUseItemSlot(int32_t slot)
    {
        if (ActiveItems* items = ActiveItems_Find())
            ActiveItems_TryUseSlot(items, slot);
    }
}

PlayerCharacterSetup PlayerCharacterSetupOf(CharacterDefinition* definition)
{
    PlayerCharacterSetup setup;
    if (definition == nullptr)
        return setup;
    setup.found = true;
    // Gives the numbered values of the stat block their meaning. Without a block the numbers keep
    // the defaults of PlayerCharacterSetup, while the bonus and the model and gun keys are still
    // taken over. Handling is not among them and stays the player record's own.
    if (StatBlock* block = definition->statBlock)
    {
        setup.maxCharge = block->stat1;
        setup.minSpeed = block->stat2;
        setup.cruiseSpeed = block->stat3;
        setup.maxSpeed = block->stat4;
        setup.maxYaw = block->stat5;
        setup.maxHealth = block->stat6;
    }
    setup.difficultyBonus = definition->charValue;
    setup.modelKey = definition->charA;
    setup.mainKeys = definition->keyListA;
    setup.secondaryKeys = definition->keyListB;
    setup.specialKey = definition->extraA;
    return setup;
}

void PlayerController_ctor(PlayerController* self)
{
    // The base constructor runs first, so the values below replace its defaults, scrollWithWorld
    // among them.
    Actor_ctor(self);
    self->scrollWithWorld = false;  // the world comes to the player, never the player to it
    self->appliedTimeScale = 1.0f;
    self->stats = NewPlayerStats();
    // This and turnResponse are multiplied by the handling to give the share of a change made at
    // each step, so larger values make the runner react faster.
    self->speedResponse = 0.03f;
    self->turnResponse = 0.03f;
    self->targetSpeed = 10.0f;
    self->bodyLimitX = 26.0f;
    self->worldSpeedFactor = 4.0f;
    // Multiplied by maxYaw in DeriveStats to give the bank angle at full yaw.
    self->bankFactor = 4.0f;
    self->healDuration = 0.3f;
    self->rigRollFactor = 5.0f;
    self->lateralFactor = 2.0f;
    self->alarmArmed = true;
    self->engineVolumeMin = 0.3f;
    self->engineVolumeMax = 0.7f;
    self->enginePitchMin = 0.85f;
    self->enginePitchMax = 1.1f;
    self->chargeMultiplier = 1.5f;
    self->healthMultiplier = 1.5f;
    self->streakColorSlow = ve::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->streakColorFast = ve::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->streakColorSpeed = 120.0f;
    self->glowBase = 4.0f;
    // The costs of flip and jump are shares of the maximum health, not points, so they grow with a
    // character's health.
    self->flipCost = 0.3f;
    self->flipDuration = 0.7f;
    self->flipLateralFactor = 2.0f;
    self->jumpCost = 0.3f;
    self->jumpDuration = 0.7f;
    self->jumpLateralFactor = 0.5f;
    self->introDuration = 2.0f;
    self->laneLimitX = 240.0f;
    // A passing shot counts as near below this sideways distance, and nearMissChance then decides
    // whether it is heard.
    self->nearMissDistance = 80.0f;
    self->nearMissChance = 0.3f;
}

void PlayerController_OnDestroy(PlayerController* self)
{
    // The engine stops a destroyed player's routines; a handle kept here would otherwise hold the
    // routine's record through the managed instance past the end of the run.
    self->fallRoutine = nullptr;
    self->flipLandingRoutine = nullptr;
    self->costRoutine = nullptr;
    self->jumpLandingRoutine = nullptr;
    self->shieldSpinRoutine = nullptr;
    self->characterModel = nullptr;
}

void PlayerController_Start(PlayerController* self)
{
    if (!PcLive(self->weapon))
        self->weapon = ve::Component_GetComponent<Weapon>(self);
    PcStartObject(self, PlayerController_CallSubscribeInputRoutine(self));
    // Has to come before the loop sounds are prepared, because the engine's clip is taken from the
    // skin that Initialise finds.
    PlayerController_Initialise(self);
    PlayerController_PrepareLoopSound(self);
    // The place to which a reset and the snap-to-start service bring the player back.
    self->startPosition = ve::Transform_get_position(PcOwn(self));
    if (PcLive(self->body))
    {
        ve::Transform_set_localPosition(self->body, Vector3{0.0f, 0.0f, 0.0f});
        ve::Transform_set_localEulerAngles(self->body, Vector3{0.0f, 0.0f, 0.0f});
    }
    // The intensity set on the light replaces the constructor's default, so the glow of a move
    // returns to what the scene shows.
    if (PcLive(self->glow))
        self->glowBase = self->glow->intensity;
    self->streaksEnabled = PlayerSkinStreakOption();
    if (PcLive(self->speedStreaks))
        ve::GameObject_SetActive(ve::Component_get_gameObject(self->speedStreaks), self->streaksEnabled);
    // The director holds the scene's one player; a scene that does not name it gets this one.
    if (GameDirector* director = PcDirector(); director != nullptr && !PcLive(director->player))
        director->player = self;
}

void PlayerController_Initialise(PlayerController* self)
{
    ve::RequireReceiver(self);
    PlayerController_ResetAnimator(self);
    PlayerStats* s = self->stats;
    // The record's own values are kept once, before the first set-up changes them. Without this
    // each reset would multiply the last result again: a maximum health of 100 would become 150,
    // then 225.
    if (!self->baseKept)
    {
        self->baseKept = true;
        self->baseHandling = s->handling;
        self->baseMaxCharge = s->maxCharge;
        self->baseMaxHealth = s->maxHealth;
    }
    // The derivation below multiplies these; start each set-up from the record's own values.
    s->handling = self->baseHandling;
    s->maxCharge = self->baseMaxCharge;
    s->maxHealth = self->baseMaxHealth;
    // The definition replaces values, upgrades add to them and DeriveStats multiplies the sum. A
    // capacity of 3 with an upgrade of 1 becomes 6 at the factor 1.5; added after the factor it
    // would be 5. The guns are mounted before the upgrades, so that a bought special gun can
    // replace the character's.
    PlayerController_ApplyCharacterDefinition(self);
    PlayerController_SpawnCharacterModel(self);
    PlayerController_MountWeapons(self);
    PlayerController_ApplyUpgrades(self);
    PlayerController_DeriveStats(self);
    // Looked up after the model has been spawned, since the search runs through the player's
    // children and the model is one of them.
    self->skin = ve::Component_GetComponentInChildren<PlayerSkin>(self);
    self->stats->drainEnabled = true;
}

void PlayerController_ResetAnimator(PlayerController* self)
{
    ve::RequireReceiver(self);
    LogTool_Log("Player: animator reset", 3, 18);
    // Pending triggers are cleared before the run trigger is set, so a flip or jump asked for just
    // before does not play afterwards.
    PcResetTrigger(self->animator, GamePlayer::kFlipLeftTrigger);
    PcResetTrigger(self->animator, GamePlayer::kFlipRightTrigger);
    PcResetTrigger(self->animator, GamePlayer::kJumpTrigger);
    PcSetTrigger(self->animator, GamePlayer::kRunTrigger);
    // Stopped before the flags are cleared. A landing routine left running would later call its
    // hook and clear the flags in the middle of a new move.
    PcStop(self, self->flipLandingRoutine);
    self->isFlipping = false;
    self->isJumping = false;
    PcStop(self, self->jumpLandingRoutine);
    self->isFlipping = false;
    self->isJumping = false;
    PcStop(self, self->costRoutine);
    if (PcLive(self->animator))
        ve::Animator_set_speed(self->animator, 1.0f);
    // Matches the animator speed just set. If the game runs at another scale, Update sees the
    // difference and applies it.
    self->appliedTimeScale = 1.0f;
}

void PlayerController_ApplyCharacterDefinition(PlayerController* self)
{
    ve::RequireReceiver(self);
    managed::String* key = nullptr;
    if (CharacterRecord* record = DataStore_GetCharacter(DataStore_GetCurrentCharacterIndex()))
        key = record->key;
    // A non-empty override wins over the character chosen in the data store. If the key finds no
    // definition, the statistics stay as they are, and the model and guns are then left out.
    if (self->characterKeyOverride != nullptr && managed::StringGetLength(self->characterKeyOverride) > 0)
        key = self->characterKeyOverride;
    self->characterDefinition = key != nullptr ? DataStore_FindCharacterDefinition(key) : nullptr;
    if (self->characterDefinition == nullptr)
        return;
    const PlayerCharacterSetup setup = PlayerCharacterSetupOf(self->characterDefinition);
    PlayerStats* s = self->stats;
    s->cruiseSpeed = float(setup.cruiseSpeed);
    s->maxSpeed = float(setup.maxSpeed);
    s->minSpeed = float(setup.minSpeed);
    s->maxYaw = float(setup.maxYaw);
    s->maxCharge = setup.maxCharge;
    s->charge = s->maxCharge;
    s->maxHealth = float(setup.maxHealth);
    PlayerStats_SetHealth(s, s->maxHealth);
    if (GameDirector* director = PcDirector())
    {
        // The bonus is assigned and not added, so setting the player up again does not pile it up.
        director->difficultyOffset = 0.0f;
        director->difficultyOffset = setup.difficultyBonus;
    }
}

void PlayerController_SpawnCharacterModel(PlayerController* self)
{
    ve::RequireReceiver(self);
    if (self->characterDefinition == nullptr)
    {
        LogTool_Log(GamePlayer::kNoDefinitionText, 5, 12);
        return;
    }
    ResourceRegistry* registry = PcRegistry();
    if (registry == nullptr || !PcLive(self->body))
        return;
    ve::GameObject* prefab = ResourceRegistry_GetCharacterPrefab(registry, self->characterDefinition->charA);
    // The instance is remembered so that the next reset can discard it. Without a live prefab the
    // field is left as it is.
    if (PcLive(prefab))
        self->characterModel = PcInstantiateUnder(prefab, self->body);
}

void PlayerController_MountWeapons(PlayerController* self)
{
    ve::RequireReceiver(self);
    if (self->characterDefinition == nullptr)
    {
        // Without a character the weapon is still found, but nothing is mounted.
        self->weapon = ve::Component_GetComponentInChildren<Weapon>(self);
        LogTool_Log(std::string(GamePlayer::kNoDefinitionText) + ": no guns mounted", 5, 12);
        return;
    }
    PlayerController_MountWeaponsFrom(self, PlayerCharacterSetupOf(self->characterDefinition));
}

void PlayerController_MountWeaponsFrom(PlayerController* self, const PlayerCharacterSetup& setup)
{
    ve::RequireReceiver(self);
    self->weapon = ve::Component_GetComponentInChildren<Weapon>(self);
    if (!PcLive(self->weapon))
    {
        LogTool_Log("Player: no weapon system", 5, 12);
        return;
    }
    Weapon* weapon = self->weapon;
    // The main guns are mounted ahead of the mode test below, so the player has them in all modes.
    PcMountList(weapon, setup.mainKeys, weapon->gunMounts, weapon->guns, 0, true);
    GameDirector* director = PcDirector();
    // Mode 1 of the target and weapon runs keeps the bought guns off the player.
    if (director != nullptr && director->mode == 1 &&
        (managed::ObjectIsInstanceOf(director, managed::ClassOf<TargetRunDirector>()) ||
         managed::ObjectIsInstanceOf(director, managed::ClassOf<WeaponRunDirector>())))
        return;
    PcMountList(weapon, setup.secondaryKeys, weapon->secondaryMounts, weapon->secondaryGuns, 1, false);
    // The special gun needs both a key that is not empty and a live mount. As with the secondary
    // guns, its kind is written after it has been attached.
    if (setup.specialKey != nullptr && managed::StringGetLength(setup.specialKey) > 0 && PcLive(weapon->specialMount))
    {
        if (WeaponGun* gun = PcMountGun(setup.specialKey, weapon->specialMount))
        {
            weapon->specialGun = gun;
            WeaponGun_AttachToOwner(gun);
            gun->shotKind = 2;
        }
    }
}

void PlayerController_ApplyUpgrades(PlayerController* self)
{
    ve::RequireReceiver(self);
    managed::Object* keys = DataStore_GetCurrentUpgradeKeys();
    if (keys == nullptr)
        return;
    managed::ListOf<managed::String*> list(keys);
    for (int32_t i = 0; i < list.Count(); ++i)
        FlowUpgrades::ApplyUpgradeToPlayer(list[i], self);
}

// Turns the summed values into the ones the movement uses. It must run once for each set-up:
// handling is replaced by a value computed from itself, so 2 becomes 1.4 and a second pass would
// make it 1.28. Initialise restores the base values beforehand for this reason.
void PlayerController_DeriveStats(PlayerController* self)
{
    ve::RequireReceiver(self);
    PlayerStats* s = self->stats;
    s->bankAngle = s->maxYaw * self->bankFactor;
    s->handling = s->handling / 5.0f + 1.0f;
    // Uses the handling just rescaled: a cruise speed of 60 and a handling of 1.4 give 60 / 0.84,
    // about 71.4.
    s->speedFactor = s->cruiseSpeed / (s->handling * 0.1f + 0.7f);
    // The fraction is cut off: a capacity of 5 times 1.5 is 7.5 and becomes 7. The charge is then
    // filled to the new capacity.
    s->maxCharge = int32_t(self->chargeMultiplier * float(s->maxCharge));
    s->charge = s->maxCharge;
    // A stored setting of 1 multiplies both charge and capacity by 100, turning 7 into 700. Both
    // change together, so the cap in AddCharge still fits.
    if (ve::PlayerPrefs_GetInt(PcText(GamePlayer::kDeveloperChargeKey), 0) == 1)
    {
        s->charge *= 100;
        s->maxCharge *= 100;
    }
    s->maxHealth = float(int32_t(s->maxHealth * self->healthMultiplier));
    PlayerStats_SetHealth(s, s->maxHealth);
    // The handling counts twice here, so the turn quickens faster than the handling grows. With a
    // handling of 1.4 and a response of 0.03 the blend is about 0.062.
    self->turnBlend = s->handling * self->turnResponse * (s->handling * 0.33333334f + 1.0f);
    self->isDead = false;
}

void PlayerController_PrepareLoopSound(PlayerController* self)
{
    ve::RequireReceiver(self);
    const GameServices& services = PcServices();
    // The alarm is started here only to get its sound object. It is set to loop and stopped at
    // once, and DrainHealth plays it when the health runs low.
    if (services.soundBoardPlayAttached != nullptr)
        self->alarmSound = services.soundBoardPlayAttached(self->alarmClip, PcOwn(self), -1, PcText(GamePlayer::kAlarmSoundKey), 1.0f, 1.0f);
    if (bool* loop = PcRequestField<bool>(self->alarmSound, "loop"))
        *loop = true;
    PcSoundStopNow(self->alarmSound);
    self->alarmArmed = true;
    self->engineClip = PcLive(self->skin) ? self->skin->loopClip : nullptr;
    // Without an engine clip from the skin, or without the two services, the engine and effects
    // sounds are left as they are.
    if (!PcLive(self->engineClip) || services.newSoundRequest == nullptr || services.soundBoardPlayRequest == nullptr)
        return;
    // Builds a fresh looping request with the engine clip for each of the two sounds, so that they
    // do not share one settings object. The fields are found by name, and one that is missing is
    // skipped.
    auto request = [&]() {
        managed::Object* made = services.newSoundRequest();
        managed::Class* klass = managed::ObjectGetClass(made);
        if (managed::Field* volume = managed::ClassGetFieldFromName(klass, "volume"))
            *reinterpret_cast<float*>(reinterpret_cast<char*>(made) + managed::FieldGetOffset(volume)) = 0.3f;
        if (managed::Field* loop = managed::ClassGetFieldFromName(klass, "loop"))
            *reinterpret_cast<bool*>(reinterpret_cast<char*>(made) + managed::FieldGetOffset(loop)) = true;
        if (managed::Field* clips = managed::ClassGetFieldFromName(klass, "clips"))
            if (managed::ListObject* list = *reinterpret_cast<managed::ListObject**>(reinterpret_cast<char*>(made) + managed::FieldGetOffset(clips)))
                managed::ListOf<ve::AudioClip*>(list).Add(self->engineClip);
        return made;
    };
    // The previous sound goes back to the pool before its handle is overwritten, since nothing
    // else here could release it afterwards.
    PcSoundRelease(self->engineSound);
    self->engineSound = services.soundBoardPlayRequest(request(), PcOwn(self), -1, PcText(GamePlayer::kEngineSoundKey));
    PcSoundRelease(self->effectsSound);
    // Starts with the engine clip too, but this sound is the one that later plays the hurt, gain,
    // ammunition and near-miss clips.
    self->effectsSound = services.soundBoardPlayRequest(request(), PcOwn(self), -1, PcText(GamePlayer::kEngineSoundKey));
}

void PlayerController_StopSounds(PlayerController* self)
{
    ve::RequireReceiver(self);
    if (PcLive(self->engineSound))
    {
        PcSoundStop(self->engineSound);
        PcSoundRelease(self->engineSound);
    }
    // The engine and effects sounds are released to the pool, so their handles are dropped and
    // effect clips stay silent until PrepareLoopSound makes new ones. The alarm is only stopped,
    // and its handle is kept.
    self->engineSound = nullptr;
    if (PcLive(self->alarmSound))
        PcSoundStop(self->alarmSound);
    else
        LogTool_Log("Player: no alarm sound", 5, 12);
    if (PcLive(self->effectsSound))
    {
        PcSoundStop(self->effectsSound);
        PcSoundRelease(self->effectsSound);
    }
    else
        LogTool_Log("Player: no effects sound", 5, 12);
    self->effectsSound = nullptr;
}

void PlayerController_ResetForNewGame(PlayerController* self)
{
    ve::RequireReceiver(self);
    if (!PcLive(self->weapon))
        self->weapon = ve::Component_GetComponent<Weapon>(self);
    if (PcLive(self->weapon))
    {
        // Done while the old guns still exist. PcDiscardLastSetUp takes them away further down.
        Weapon_ResetGuns(self->weapon);
        Weapon_ResetSecondary(self->weapon);
    }
    self->powerShotActive = false;
    self->isDead = false;
    self->isFinished = false;
    // A fall still running would go on sinking and turning the body after it has been put back in
    // place.
    PcStop(self, self->fallRoutine);
    PcStop(self, self->shieldSpinRoutine);
    if (PcLive(self->shadow))
        ve::Transform_set_localEulerAngles(ve::Component_get_transform(self->shadow), Vector3{0.0f, 0.0f, 0.0f});
    ve::Transform_set_position(PcOwn(self), self->startPosition);
    for (ve::Transform* pivot : {self->resetPivot, self->body})
        if (PcLive(pivot))
        {
            ve::Transform_set_localPosition(pivot, Vector3{0.0f, 0.0f, 0.0f});
            ve::Transform_set_localEulerAngles(pivot, Vector3{0.0f, 0.0f, 0.0f});
        }
    // Must come before Initialise, which puts the new model under the same body. Run later, this
    // would hide the new model as well.
    PcDeactivateBodyChildren(self);
    PcDiscardLastSetUp(self);
    LogTool_Log("Player: reset for a new game", 2, 12);
    if (PcLive(Actor_GetBody(self)))
        ve::GameObject_SetActive(ve::Component_get_gameObject(Actor_GetBody(self)), true);
    PcSetShadowActive(self, true);
    PcStartObject(self, PlayerController_CallSubscribeInputRoutine(self));
    PlayerController_Initialise(self);
    PlayerController_PrepareLoopSound(self);
    PlayerStats_SetHealth(self->stats, self->stats->maxHealth);
    self->stats->charge = self->stats->maxCharge;
    self->stats->drainEnabled = true;
    // Ends the protection of an intro that was cut short. BeginRun sets it again when the next run
    // starts.
    self->inIntro = false;
}

void PlayerController_BeginRun(PlayerController* self)
{
    ve::RequireReceiver(self);
    // Without a shield object there is no intro, and hits count from the first moment.
    if (!PcLive(self->shieldObject))
        return;
    // Set before the routine starts, since PcIntro only clears it at its end.
    self->inIntro = true;
    PcStart(self, PcIntro(self));
}

// Puts the camera's parent at the player's x and then zeroes the rig's own sideways offset, so the
// camera stands behind the player at once and does not ease there. Height and depth are kept.
void PlayerController_RecentreCameraRig(PlayerController* self)
{
    ve::RequireReceiver(self);
    if (!PcLive(self->cameraRig))
        return;
    ve::Transform* parent = ve::Transform_get_parent(self->cameraRig);
    if (PcLive(parent))
    {
        Vector3 position = ve::Transform_get_position(parent);
        position.x = ve::Transform_get_position(PcOwn(self)).x;
        ve::Transform_set_position(parent, position);
    }
    const Vector3 local = ve::Transform_get_localPosition(self->cameraRig);
    ve::Transform_set_localPosition(self->cameraRig, Vector3{0.0f, local.y, local.z});
}

void PlayerController_SubscribeInput(PlayerController* self)
{
    ve::RequireReceiver(self);
    InputHub* hub = InputHub::GetInstance();
    // No retry follows: without a live hub this call binds no input.
    if (!PcLive(hub))
        return;
    PcListenAxis(InputHub_GetHorizontalAxisEvent(hub), self, "OnHorizontalAxis");
    PcListenAxis(InputHub_GetVerticalAxisEvent(hub), self, "OnVerticalAxis");
    PcListen(InputHub_GetPrimaryPressEvent(hub), self, "OnPrimaryPress");
    PcListen(InputHub_GetPrimaryReleaseEvent(hub), self, "OnPrimaryRelease");
    PcListen(InputHub_GetSecondaryPressEvent(hub), self, "OnSecondaryPress");
    PcListen(InputHub_GetSecondaryReleaseEvent(hub), self, "OnSecondaryRelease");
    PcListen(InputHub_GetTertiaryPressEvent(hub), self, "OnTertiaryPress");
    PcListen(InputHub_GetSwipeLeftEvent(hub), self, "OnSwipeLeft");
    PcListen(InputHub_GetSwipeRightEvent(hub), self, "OnSwipeRight");
    PcListen(InputHub_GetSwipeUpEvent(hub), self, "OnSwipeUp");
    PcListen(InputHub_GetPauseEvent(hub), self, "OnPauseInput");
    if (managed::Array* items = InputHub_GetItemEvents(hub))
    {
        const char* names[] = {"OnItemInput0", "OnItemInput1", "OnItemInput2"};
        // At most three item events are bound, one for each handler, even if the hub offers more.
        for (int32_t i = 0; i < PcLength(items) && i < 3; ++i)
            PcListen(items->Elements<ve::Events::VeltoEvent*>()[i], self, names[i]);
    }
}

namespace
{
    // Where the runner stands when the player lets go of the steering: its x and the body's place on
    // the screen (fractions of its width and height; off the screen outside 0..1).
    void PcLogSteeringLetGo(PlayerController* self)
    {
        const float x = ve::Transform_get_position(PcOwn(self)).x;
        std::string line = "Player: steering let go at x " + std::to_string(x);
        ve::Camera* camera = ve::Camera_get_main();
        const float width = float(ve::Screen_get_width()), height = float(ve::Screen_get_height());
        // The size is tested because the position is divided by it to give fractions of the
        // screen.
        if (PcLive(camera) && PcLive(self->body) && width > 0.0f && height > 0.0f)
        {
            const Vector3 shown = ve::Camera_WorldToScreenPoint(camera, ve::Transform_get_position(self->body));
            line += ", the body on the screen at (" + std::to_string(shown.x / width) + ", " + std::to_string(shown.y / height) + ")";
        }
        LogTool_Log(line, 3, 12);
    }
}

void PlayerController_OnHorizontalAxis(PlayerController* self, float value)
{
    // Logged only when a running game's input changes from steering to none, and before the old
    // value is overwritten.
    if (value == 0.0f && self->steerInput.x != 0.0f && PcPlaying())
        PcLogSteeringLetGo(self);
    // Stored even under a pause or a card, so a key let go there does not keep the runner steering
    // afterwards.
    self->steerInput.x = value;
}
void PlayerController_OnVerticalAxis(PlayerController* self, float value) { self->steerInput.y = value; }
void PlayerController_OnPrimaryPress(PlayerController* self)
{
    if (PcTakesHands() && PcLive(self->weapon))
    {
        LogTool_Log("Player: fire", 3, 12);
        Weapon_PullAllTriggers(self->weapon);
    }
}
void PlayerController_OnPrimaryRelease(PlayerController* self)
{
    // A release ends what a press began and counts under a screen too: guns pulled before a card
    // or the pause do not fire on after it for a key let go meanwhile.
    if (PcPlaying() && PcLive(self->weapon))
        Weapon_ResetGuns(self->weapon);
}
void PlayerController_OnSecondaryPress(PlayerController* self)
{
    if (PcTakesHands() && PcLive(self->weapon))
    {
        LogTool_Log("Player: second gun", 3, 12);
        Weapon_UpdateSecondary(self->weapon);
    }
}
void PlayerController_OnSecondaryRelease(PlayerController* self)
{
    // Taken under a screen too, as the primary release.
    if (PcPlaying() && PcLive(self->weapon))
        Weapon_ResetSecondary(self->weapon);
}
void PlayerController_OnTertiaryPress(PlayerController* self)
{
    if (PcTakesHands() && PcLive(self->weapon))
    {
        LogTool_Log("Player: special", 3, 12);
        Weapon_FireSpecial(self->weapon);
    }
}
// The swipe passes the wish on through the method table. Whether the flip happens is decided in
// FlipLeft, which tests the clock, the moves under way, the steering and the health.
void PlayerController_OnSwipeLeft(PlayerController* self)
{
    if (!PcTakesHands())
        return;
    LogTool_Log("Player: swipe left", 3, 12);
    PlayerController_CallFlipLeft(self);
}
void PlayerController_OnSwipeRight(PlayerController* self)
{
    if (!PcTakesHands())
        return;
    LogTool_Log("Player: swipe right", 3, 12);
    PlayerController_CallFlipRight(self);
}
void PlayerController_OnSwipeUp(PlayerController* self)
{
    if (!PcTakesHands())
        return;
    LogTool_Log("Player: swipe up", 3, 12);
    PlayerController_CallJump(self);
}
void PlayerController_OnPauseInput(PlayerController*)
{
    // Without a screen stack there is no pause screen to open; over an open one nothing more.
    if (PcDirector() != nullptr && GameFlow::ScreenStackPresent() && !GameFlow::PauseScreenOpen())
        GameFlow::OpenPause();
}
void PlayerController_OnItemInput0(PlayerController*)
{
    if (PcTakesHands())
        PcUseItemSlot(0);
}
void PlayerController_OnItemInput1(PlayerController*)
{
    if (PcTakesHands())
        PcUseItemSlot(1);
}
void PlayerController_OnItemInput2(PlayerController*)
{
    if (PcTakesHands())
        PcUseItemSlot(2);
}

void PlayerController_RequestEffect(PlayerController* self, managed::String* key)
{
    ve::RequireReceiver(self);
    // A power-up starts only in a playing run on a running clock, for a living player with charge.
    EffectController* controller = EffectController_Find();
    // A refusal is logged with its key and nothing is queued, so the caller has to ask again.
    if (PcPlaying() && PcScale() != 0.0f && controller != nullptr && !self->isDead && !self->isFinished && self->stats != nullptr &&
        self->stats->charge > 0)
    {
        EffectController_StartEffect(controller, key);
        return;
    }
    LogTool_Log(std::string(GamePlayer::kEffectRefusedText) + PcUtf8(key), 5, 12);
}

void PlayerController_TriggerAllAnimators(PlayerController* self)
{
    ve::RequireReceiver(self);
    PcTriggerAll(self, GamePlayer::kReactTrigger);
}

void PlayerController_Celebrate(PlayerController* self)
{
    ve::RequireReceiver(self);
    const float now = PcGameTime();
    // At most one celebration in 8 s of game time: after one at 20, the next needs a time later
    // than 28. A stored time of 0 stands for none yet.
    if (self->lastCelebrateTime != 0.0f && !(now > self->lastCelebrateTime + 8.0f))
        return;
    self->lastCelebrateTime = now;
    LogTool_Log(GamePlayer::kCelebrateText, 3, 20);
    PcTriggerAll(self, GamePlayer::kCelebrateTrigger);
}

void PlayerController_SetGlow(PlayerController* self, float amount)
{
    ve::RequireReceiver(self);
    if (PcLive(self->skin))
        PlayerSkin_SetGlow(self->skin, amount);
    else
        LogTool_Log("Player: no skin for the glow", 4, 12);
}

void PlayerController_Update(PlayerController* self)
{
    // Toggles the engine's own time scale, not the game clock, so it also slows the waits and
    // eases that run on engine time. A scale other than 0.1 becomes 0.1.
    if (ve::Input_GetKeyDown(GamePlayer::kSlowMotionKey))
        ve::Time_set_timeScale(ve::Time_get_timeScale() == 0.1f ? 1.0f : 0.1f);
    // Taken before this frame's movement. deltaX therefore holds the move made since the last
    // update, and lastX stays the frame's starting point, which PcFall needs for its sideways
    // speed.
    const float x = ve::Transform_get_position(PcOwn(self)).x;
    self->deltaX = x - self->lastX;
    self->lastX = x;
    if (PcPlaying() && PcScale() != 0.0f && !self->isDead && !self->isFinished && PcLive(self->body))
    {
        if (self->stats->charge > 0)
            PcUpdateEngineSound(self);
        // During a move the yaw belongs to PcStraighten and PcRestoreYaw, so the body and the
        // camera are not turned here. A flip drifts by its direction, while a jump can still be
        // steered.
        if (self->isFlipping || self->isJumping)
        {
            PcUpdateMoveSpeed(self);
            if (self->isFlipping)
                PcFlipDrift(self);
            else
                PcSteer(self);
        }
        else
        {
            // Steering comes first because it sets the turnSpeedLoss that PcUpdateSpeed takes off
            // below.
            PcSteer(self);
            PcTurnBody(self);
            PcUpdateSpeed(self);
            PcUpdateRigRotation(self);
        }
        PcUpdateStreaks(self);
        PcUpdateRigPosition(self);
        PcClampBody(self);
        // Runs after the movement. If the health ends here, the fall it starts still finds this
        // frame's sideways step.
        PlayerController_CallDrainHealth(self);
        PcUpdateOverheatWarning(self);
        PcUpdateShadow(self);
    }
    // Stands outside the test for a playing run, so the animator also follows the clock when a
    // pause or the continue offer stops it.
    if (self->appliedTimeScale != PcScale())
    {
        self->appliedTimeScale = PcScale();
        if (PcLive(self->animator))
            ve::Animator_set_speed(self->animator, self->appliedTimeScale);
    }
}

// Takes a hit and returns whether it was stopped by the shield or ended the player. False covers a
// hit that was ignored as well as one survived. During the intro, a flip or a jump nothing gets
// through, so the moves serve as dodges.
bool PlayerController_OnHit(PlayerController* self, managed::Object* hitter, bool)
{
    ve::RequireReceiver(self);
    if (hitter == nullptr || self->inIntro || self->isFlipping || self->isJumping)
        return false;
    ShotInfo* shot = IDamageSource_GetShot(hitter);
    ve::Transform* source = IDamageSource_GetTransform(hitter);
    if (shot == nullptr)
    {
        LogTool_Log(std::string(GamePlay::kActorNoShotText) + (PcLive(source) ? PcUtf8(ve::Object_get_name(source)) : "(no transform)"), 5, 12);
        return false;
    }
    const bool fired = PcLive(shot->shooter);
    // The shield stops shots that have a live shooter. A hit without one goes on and costs charge.
    if (fired && self->shieldActive)
        return true;
    if (fired && PcLive(self->skin) && PcLength(self->skin->hurtClips) > 0 && PcLive(self->effectsSound))
    {
        ve::AudioClip* clip = self->skin->hurtClips->Elements<ve::AudioClip*>()[ve::Random_Range(0, PcLength(self->skin->hurtClips))];
        if (PcLive(clip))
        {
            PcSoundPlayClip(self->effectsSound, clip);
            LogTool_Log("Player: hurt", 3, 12);
        }
    }
    if (PcLive(source) && PcServices().gameHudShowHitIndicator != nullptr)
    {
        // The indicator gets the direction from the player to the source on the ground plane, so
        // the height plays no part.
        const Vector3 d = ve::Vector3_op_Subtraction(ve::Transform_get_position(source), ve::Transform_get_position(PcOwn(self)));
        PcServices().gameHudShowHitIndicator(d.x, d.z);
    }
    // The damage is cut to a whole number: 2.7 takes 2, and a damage below 1 takes nothing.
    self->stats->charge -= int32_t(shot->damage);
    // Reported before CheckDeath runs, because that call sets isFinished and this test would then
    // fail.
    if (self->stats->charge <= 0 && !self->isDead && !self->isFinished)
        PcDeathEvent(GamePlayer::kCauseHit);
    return PlayerController_CallCheckDeath(self);
}

void PlayerController_AddCharge(PlayerController* self, float fraction)
{
    ve::RequireReceiver(self);
    if (PcLive(self->effectsSound))
        PcSoundPlayClip(self->effectsSound, self->gainClip);
    // The fraction is a share of the capacity and the gain is cut to a whole number: a quarter of
    // 10 is 2.5 and adds 2. The result is capped at the capacity.
    const float x = float(self->stats->maxCharge) * fraction;
    LogTool_Log("Player: charge +" + std::to_string(x), 6, 12);
    self->stats->charge += int32_t(x);
    if (self->stats->charge > self->stats->maxCharge)
        self->stats->charge = self->stats->maxCharge;
}

void PlayerController_AddRandomCharge(PlayerController* self, float lowest, float highest)
{
    ve::RequireReceiver(self);
    if (self->isDead || self->isFinished)
        return;
    PlayerController_AddCharge(self, ve::Random_Range(lowest, highest));
}

// A slower runner gains more when b is the larger share: at maximum speed the fraction is a, at
// minimum speed b. With a at 0.1, b at 0.3 and a speed of 70 between 40 and 100, it is 0.2. The
// two speed limits must differ.
void PlayerController_GainHealth(PlayerController* self, float a, float b)
{
    ve::RequireReceiver(self);
    LogTool_Log("Player: health pick-up", 6, 18);
    if (self->isDead || self->isFinished)
        return;
    if (PcLive(self->alarmSound))
        PcSoundStop(self->alarmSound);
    else
        LogTool_Log("Player: no alarm sound", 5, 12);
    PlayerStats* s = self->stats;
    PlayerController_Heal(self, a + (b - a) * (s->maxSpeed - self->speed) / (s->maxSpeed - s->minSpeed));
}

void PlayerController_Heal(PlayerController* self, float fraction)
{
    ve::RequireReceiver(self);
    LogTool_Log("Player: heal", 6, 18);
    const float ratio = PlayerStats_GetHealth(self->stats) / self->stats->maxHealth;
    // Cut to what is missing: at 90 percent health a heal of 0.2 becomes 0.1. PcHeal then spreads
    // this smaller amount over the full duration.
    if (ratio + fraction > 1.0f)
        fraction = 1.0f - ratio;
    LogTool_Log("Player: heal " + std::to_string(fraction * 100.0f) + " %", 6, 12);
    if (PcLive(self->effectsSound))
        PcSoundPlayClip(self->effectsSound, self->gainClip);
    PcStart(self, PcHeal(self, fraction));
}

// Uses the same scale as GainHealth, a at maximum speed and b at minimum. A dead or finished
// player gets nothing, and the call returns false.
bool PlayerController_AddAmmoScaled(PlayerController* self, float a, float b)
{
    ve::RequireReceiver(self);
    if (self->isDead || self->isFinished)
        return false;
    PlayerStats* s = self->stats;
    return PlayerController_AddAmmo(self, a + (b - a) * (s->maxSpeed - self->speed) / (s->maxSpeed - s->minSpeed));
}

bool PlayerController_AddAmmo(PlayerController* self, float fraction)
{
    ve::RequireReceiver(self);
    if (PcLive(self->effectsSound))
        PcSoundPlayClip(self->effectsSound, self->ammoClip);
    LogTool_Log("Player: ammunition " + std::to_string(fraction * 100.0f) + " %", 6, 12);
    // False without a live weapon; otherwise the weapon's own answer is passed on. The sound has
    // been played by then in either case.
    return PcLive(self->weapon) && Weapon_AddAmmoFraction(self->weapon, fraction);
}

void PlayerController_OnProjectileNear(PlayerController* self, managed::Object* shot)
{
    ve::RequireReceiver(self);
    if (shot == nullptr || PcLength(self->nearMissClips) == 0 || !PcLive(self->effectsSound))
        return;
    ve::Transform* transform = IDamageSource_GetTransform(shot);
    if (!PcLive(transform))
        return;
    // Only the sideways distance counts, so a shot well ahead or above in the same lane still
    // passes as near. With the defaults, one below 80 is heard with a chance of 0.3.
    const float distance = std::fabs(ve::Transform_get_position(transform).x - ve::Transform_get_position(PcOwn(self)).x);
    if (!(self->nearMissDistance > distance) || !(ve::Random_Range(0.0f, 1.0f) < self->nearMissChance))
        return;
    ve::AudioClip* clip = self->nearMissClips->Elements<ve::AudioClip*>()[ve::Random_Range(0, PcLength(self->nearMissClips))];
    if (PcLive(clip))
    {
        PcSoundPlayClip(self->effectsSound, clip);
        LogTool_Log("Player: near miss", 6, 12);
    }
}

// Kills at once by emptying the charge. Unlike OnHit it does not look at flips, jumps or the
// shield; the intro alone protects.
void PlayerController_HazardKill(PlayerController* self)
{
    ve::RequireReceiver(self);
    if (self->inIntro)
        return;
    // The cause is reported while the charge is still there. A player already falling from
    // exhaustion has isDead set and so keeps that cause, while CheckDeath below still finishes the
    // run.
    if (!self->isDead && !self->isFinished && self->stats->charge > 0)
        PcDeathEvent(GamePlayer::kCauseHazard);
    self->stats->charge = 0;
    (void)PlayerController_CallCheckDeath(self);
}

void PlayerController_KilledBy(PlayerController* self, ve::GameObject* killer)
{
    ve::RequireReceiver(self);
    if (self->inIntro)
        return;
    // A director in another state than playing ends the call. Without a director it goes on.
    GameDirector* director = PcDirector();
    if (director != nullptr && director->state != GameFlow::kStatePlaying)
        return;
    // The cause is set here as well, because the block below needs a live facade and a character
    // key and may be skipped.
    if (!self->isDead && !self->isFinished && self->stats->charge > 0)
        GameFlow::SetRunEndCause(GamePlayer::kCauseCollision);
    if (PcAnalytics() != nullptr && !self->isDead && !self->isFinished && self->stats->charge > 0 && PcCurrentCharacterKey() != nullptr)
    {
        PcDeathEvent(GamePlayer::kCauseCollision);
        if (director != nullptr)
            AnalyticsFacade_LogEvent(PcAnalytics(), PcText(GamePlayer::kKillerEvent), PcCurrentCharacterKey(),
                                     PcLive(killer) ? ve::Object_get_name(killer) : PcText(""));
    }
    self->stats->charge = 0;
    (void)PlayerController_CallCheckDeath(self);
}

// Running uses up health in step with the speed: 1 point a second at maximum speed, half a point
// at half of it. During a flip or jump this pauses, since PcMoveCost charges for the move. The
// alarm and the end by exhaustion are tested in both cases.
void PlayerController_DrainHealth(PlayerController* self)
{
    ve::RequireReceiver(self);
    PlayerStats* s = self->stats;
    if (!self->isFlipping && !self->isJumping)
        PlayerStats_SetHealth(s, PlayerStats_GetHealth(s) - PcDelta() * (self->speed / s->maxSpeed));
    // alarmArmed lets the alarm start once when the health falls to 0.3 of the maximum or less. It
    // is armed again when a heal ends or the loop sounds are prepared.
    if (self->alarmArmed && PlayerStats_GetHealth(s) / s->maxHealth <= 0.3f)
    {
        LogTool_LogPlain(std::string(GamePlayer::kAlarmText) + " " + std::to_string(PlayerStats_GetHealth(s) / s->maxHealth));
        self->alarmArmed = false;
        if (bool* loop = PcRequestField<bool>(self->alarmSound, "loop"))
            *loop = true;
        if (PcLive(self->alarmSound))
        {
            ve::GameObject_SetActive(ve::Component_get_gameObject(self->alarmSound), true);
            if (PcServices().pooledSoundPlayVaried != nullptr)
                PcServices().pooledSoundPlayVaried(self->alarmSound, self->alarmClip);
        }
        for (int i = 0; i < 3; ++i)
            LogTool_Log("Player: alarm", 3, 18);
    }
    if (PlayerStats_GetHealth(s) <= 0.0f && !self->isDead)
    {
        s->health = 0.0f;
        // Stops the movement in Update, so this branch is not reached again. The run itself is not
        // over: the charge is still there, and the fall goes on until a later call of CheckDeath
        // finds it at 0.
        self->isDead = true;
        if (!self->isFinished && s->charge > 0)
            PcDeathEvent(GamePlayer::kCauseExhausted);
        self->fallRoutine = PcStart(self, PcFall(self));
    }
}

// Decides by charge alone, not by health. With none left it stops sounds and effects, then either
// spends a life and offers to continue or starts the end of the game. Both ways set isFinished,
// which also ends a running PcFall.
bool PlayerController_CheckDeath(PlayerController* self)
{
    ve::RequireReceiver(self);
    if (self->stats->charge > 0)
        return false;
    PlayerController_StopSounds(self);
    if (PcServices().effectControllerStopAllEffects != nullptr)
        PcServices().effectControllerStopAllEffects();
    GameDirector* director = PcDirector();
    if (director != nullptr && director->livesLeft >= 1)
    {
        // The clock stops before the life is taken, so nothing that runs on game time moves on
        // behind the continue offer.
        PcSetScale(0.0f);
        director->livesLeft -= 1;
        director->worldSpeed = 0.0f;
        Actor_CallPlayDeathEffects(self);
        self->isFinished = true;
        PcSetShadowActive(self, false);
        PcDeactivateBodyChildren(self);
        LogTool_Log("Player: down, continue offered", 2, 12);
        // The resume countdown the continue screen starts revives the runner: play, not resume.
        ve::PlayerPrefs_SetString(PcText(GameNames::kAfterCountdownKey), PcText(GameNames::kAfterCountdownPlay));
        // Written to storage at once, so the choice is in place before the screen that leads to
        // the countdown opens.
        ve::PlayerPrefs_Save();
        PcOpenScreen(GameNames::kContinueScreen);
        // Set once more after the screen has been asked for, so the clock stands at 0 whatever
        // opening it did.
        PcSetScale(0.0f);
        return true;
    }
    if (director != nullptr)
        director->worldSpeed = 0.0f;
    Actor_CallPlayDeathEffects(self);
    // The routine runs on this component. Only the shadow and the body's children are switched off
    // below, so the player object stays active and the wait before the director's call can finish.
    PcStartObject(self, PlayerController_CallGameOverRoutine(self));
    self->isFinished = true;
    PcSetShadowActive(self, false);
    PcDeactivateBodyChildren(self);
    LogTool_Log("Player: down, game over", 2, 12);
    return true;
}

void PlayerController_PlayDeathEffects(PlayerController* self)
{
    ve::RequireReceiver(self);
    if (PcLength(self->deathSounds) > 0)
    {
        // The clip drawn here only decides whether a sound is played at all. The service is given
        // the whole array and not this clip.
        ve::AudioClip* clip = self->deathSounds->Elements<ve::AudioClip*>()[ve::Random_Range(0, PcLength(self->deathSounds))];
        if (PcLive(clip) && PcServices().soundBoardPlayRandom != nullptr)
            PcServices().soundBoardPlayRandom(self->deathSounds);
    }
    if (PcLength(self->deathEffectPrefabs) > 0)
    {
        // One effect is drawn at random and spawned from the pool at the body's place, or at the
        // player's own without a body. It takes the player's yaw but not its pitch or roll.
        ve::GameObject* prefab = self->deathEffectPrefabs->Elements<ve::GameObject*>()[ve::Random_Range(0, PcLength(self->deathEffectPrefabs))];
        PrefabPool* pool = PrefabPool::GetInstance();
        ve::Transform* body = PcLive(self->body) ? self->body : PcOwn(self);
        if (PcLive(prefab) && PcLive(pool))
            if (ve::Transform* effect = PrefabPool_Spawn(pool, ve::GameObject_get_transform(prefab), ve::Transform_get_position(body), ve::Quaternion_get_identity()))
                ve::Transform_set_localEulerAngles(effect, Vector3{0.0f, ve::Transform_get_localEulerAngles(PcOwn(self)).y, 0.0f});
    }
}

void PlayerController_FlipLeft(PlayerController* self)
{
    ve::RequireReceiver(self);
    // A move needs a running game clock: at a scale of 0 its landing wait would never end.
    if (PcScale() == 0.0f || self->isFlipping || self->isJumping || self->steerInput.x > 0.4f || !PcCanAfford(self, self->flipCost))
        return;
    PcStartFlip(self, true);
}

// Unlike FlipLeft this does not test isJumping, so a right flip can join a jump. PcLanding and
// PcFlipDrift allow for both flags being set.
void PlayerController_FlipRight(PlayerController* self)
{
    ve::RequireReceiver(self);
    if (PcScale() == 0.0f || self->isFlipping || self->steerInput.x < -0.4f || !PcCanAfford(self, self->flipCost))
        return;
    PcStartFlip(self, false);
}

void PlayerController_Jump(PlayerController* self)
{
    ve::RequireReceiver(self);
    if (PcScale() == 0.0f || self->isFlipping || self->isJumping || !PcCanAfford(self, self->jumpCost))
        return;
    // Lets go of the main guns' triggers, so they do not fire on through the jump.
    if (PcLive(self->weapon))
        Weapon_ResetGuns(self->weapon);
    PcStart(self, PcGlowUp(self));
    // Set before the two routines below start, because PcMoveCost reads it to choose between the
    // jump's and the flip's cost and duration.
    self->isJumping = true;
    PcSetTrigger(self->animator, GamePlayer::kJumpTrigger);
    self->jumpLandingRoutine = PcStart(self, PcLanding(self));
    self->costRoutine = PcStartObject(self, PlayerController_CallMoveCostRoutine(self));
}

// This and the methods below only create a routine and hand it back. Nothing of it runs until the
// caller starts it as a coroutine.
managed::Object* PlayerController_SubscribeInputRoutine(PlayerController* self)
{
    ve::RequireReceiver(self);
    return PcSubscribeRoutine(self).Get();
}

managed::Object* PlayerController_GameOverRoutine(PlayerController* self)
{
    ve::RequireReceiver(self);
    return PcGameOver(self).Get();
}

managed::Object* PlayerController_MoveCostRoutine(PlayerController* self)
{
    ve::RequireReceiver(self);
    return PcMoveCost(self).Get();
}

// Registered for managed callers. The flip code in this file starts PcStraighten directly, so a
// change meant for both belongs in that function. The same holds for the glow and landing methods
// below.
managed::Object* PlayerController_StraightenRoutine(PlayerController* self)
{
    ve::RequireReceiver(self);
    return PcStraighten(self).Get();
}

managed::Object* PlayerController_GlowUpRoutine(PlayerController* self)
{
    ve::RequireReceiver(self);
    return PcGlowUp(self).Get();
}

managed::Object* PlayerController_LandingRoutine(PlayerController* self)
{
    ve::RequireReceiver(self);
    return PcLanding(self).Get();
}

void PlayerController_ConsumeCharge(PlayerController* self)
{
    ve::RequireReceiver(self);
    AnalyticsFacade* facade = PcAnalytics();
    // These tests stand ahead of the clearing too: without a live facade, or for a dead player,
    // the charge stays as it is.
    if (facade == nullptr || self->isDead || self->stats == nullptr)
        return;
    // Logged before the charge is cleared, since the event carries the amount given up. CheckDeath
    // is not called from here, so emptying the charge this way does not end the run by itself.
    if (self->stats->charge > 0)
        AnalyticsFacade_LogEventValue(facade, PcText(GamePlayer::kChargeReleasedEvent), PcCurrentCharacterKey(), float(self->stats->charge));
    self->stats->charge = 0;
}

// Hooks for derived players; the runner itself does nothing there.
void PlayerController_RefreshAfterRevival(PlayerController* self) { ve::RequireReceiver(self); }
void PlayerController_OnJumpLanded(PlayerController* self) { ve::RequireReceiver(self); }
void PlayerController_OnFlipLanded(PlayerController* self) { ve::RequireReceiver(self); }

// The code here uses this and the Call functions below to reach the virtual methods. Calling the
// plain function instead would skip a derived player's replacement.
managed::Object* PlayerController_CallSubscribeInputRoutine(PlayerController* self)
{
    return pm::CallVirtual(g_PlayerMethods.subscribeInputRoutine, g_PlayerMethods.subscribeInputRoutine, &PlayerController_SubscribeInputRoutine, self);
}
managed::Object* PlayerController_CallGameOverRoutine(PlayerController* self)
{
    return pm::CallVirtual(g_PlayerMethods.gameOverRoutine, g_PlayerMethods.gameOverRoutine, &PlayerController_GameOverRoutine, self);
}
managed::Object* PlayerController_CallMoveCostRoutine(PlayerController* self)
{
    return pm::CallVirtual(g_PlayerMethods.moveCostRoutine, g_PlayerMethods.moveCostRoutine, &PlayerController_MoveCostRoutine, self);
}
void PlayerController_CallRefreshAfterRevival(PlayerController* self)
{
    pm::CallVirtual(g_PlayerMethods.refreshAfterRevival, g_PlayerMethods.refreshAfterRevival, &PlayerController_RefreshAfterRevival, self);
}
void PlayerController_CallDrainHealth(PlayerController* self)
{
    pm::CallVirtual(g_PlayerMethods.drainHealth, g_PlayerMethods.drainHealth, &PlayerController_DrainHealth, self);
}
bool PlayerController_CallCheckDeath(PlayerController* self)
{
    return pm::CallVirtual(g_PlayerMethods.checkDeath, g_PlayerMethods.checkDeath, &PlayerController_CheckDeath, self);
}
void PlayerController_CallFlipLeft(PlayerController* self)
{
    pm::CallVirtual(g_PlayerMethods.flipLeft, g_PlayerMethods.flipLeft, &PlayerController_FlipLeft, self);
}
void PlayerController_CallFlipRight(PlayerController* self)
{
    pm::CallVirtual(g_PlayerMethods.flipRight, g_PlayerMethods.flipRight, &PlayerController_FlipRight, self);
}
void PlayerController_CallJump(PlayerController* self) { pm::CallVirtual(g_PlayerMethods.jump, g_PlayerMethods.jump, &PlayerController_Jump, self); }

PlayerController* PlayerController_Find()
{
    // The director's player is preferred, as long as it is alive and really a PlayerController.
    // The search through the scene is the fallback and costs far more, so results are better kept
    // than asked for on each frame.
    if (GameDirector* director = PcDirector())
        if (PlayerController* player = ve::CastAs<PlayerController>(director->player); PcLive(player))
            return player;
    return ve::CastAs<PlayerController>(ve::Object_FindObjectOfType(ve::TypeOf<PlayerController>()));
}

ve::MonoBehaviour* PlayerLinks::FindControllerInParent(ve::GameObject* object)
{
    return PcLive(object) ? ve::GameObject_GetComponentInParent<PlayerController>(object) : nullptr;
}

ve::Transform* PlayerLinks::ActivePowerShotPrefab(ve::MonoBehaviour* owner)
{
    // Null unless the owner is a live player with the power shot running and a live prefab, so one
    // test of the result is enough for the caller.
    PlayerController* player = ve::CastAs<PlayerController>(owner);
    return PcLive(player) && player->powerShotActive && PcLive(player->powerShotPrefab) ? player->powerShotPrefab : nullptr;
}

namespace
{
    // Null for a null pointer or for another kind of component. The services below rely on this to
    // ignore foreign objects or to answer 0 or null for them.
    PlayerController* PcOf(ve::MonoBehaviour* player) { return ve::CastAs<PlayerController>(player); }
}

// Fills in the player's entries so that other systems can use the player as a plain MonoBehaviour,
// without including its header. The lambdas capture nothing, which lets them be stored as function
// pointers.
void FillPlayerServices(GameServices& services)
{
    services.playerControllerResetForNewGame = [](ve::MonoBehaviour* p) {
        if (PlayerController* player = PcOf(p))
            PlayerController_ResetForNewGame(player);
    };
    services.playerControllerBeginRun = [](ve::MonoBehaviour* p) {
        if (PlayerController* player = PcOf(p))
            PlayerController_BeginRun(player);
    };
    // Moves the player alone. The body, the camera and the statistics stay as they are, unlike in
    // a reset.
    services.playerControllerSnapToStart = [](ve::MonoBehaviour* p) {
        if (PlayerController* player = PcOf(p))
            ve::Transform_set_position(PcOwn(player), player->startPosition);
    };
    services.playerControllerSetGlow = [](ve::MonoBehaviour* p, float amount) {
        if (PlayerController* player = PcOf(p))
            PlayerController_SetGlow(player, amount);
    };
    services.playerControllerCelebrate = [](ve::MonoBehaviour* p) {
        if (PlayerController* player = PcOf(p))
            PlayerController_Celebrate(player);
    };
    services.playerControllerRefreshAfterRevival = [](ve::MonoBehaviour* p) {
        if (PlayerController* player = PcOf(p))
            PlayerController_CallRefreshAfterRevival(player);
    };
    services.findPlayerController = []() -> ve::MonoBehaviour* { return PlayerController_Find(); };
    // The level-end contact ends a run for an actor that keeps a statistics record: the player.
    services.getActorStatsCount = [](ve::MonoBehaviour* actor) {
        PlayerController* player = PcOf(actor);
        return player != nullptr && player->stats != nullptr ? 1 : 0;
    };
    services.getPlayerControllerPivot = [](ve::MonoBehaviour* p) -> ve::Transform* {
        PlayerController* player = PcOf(p);
        return player != nullptr ? player->resetPivot : nullptr;
    };
    services.getPlayerControllerRunSpeed = [](ve::MonoBehaviour* p) {
        PlayerController* player = PcOf(p);
        return player != nullptr ? player->speed : 0.0f;
    };
    services.getPlayerControllerSkin = [](ve::MonoBehaviour* p) -> ve::MonoBehaviour* {
        PlayerController* player = PcOf(p);
        return player != nullptr ? player->skin : nullptr;
    };
    services.getPlayerStatsCharge = [](ve::MonoBehaviour* p) {
        PlayerController* player = PcOf(p);
        return player != nullptr ? player->stats->charge : 0;
    };
    // Sets the charge without a cap and without a death test. A caller that sets 0 does not end
    // the run through this.
    services.setPlayerStatsCharge = [](ve::MonoBehaviour* p, int32_t charge) {
        if (PlayerController* player = PcOf(p))
            player->stats->charge = charge;
    };
    services.getPlayerStatsChargeCapacity = [](ve::MonoBehaviour* p) {
        PlayerController* player = PcOf(p);
        return player != nullptr ? player->stats->maxCharge : 0;
    };
    services.getPlayerStatsHealthMaximum = [](ve::MonoBehaviour* p) {
        PlayerController* player = PcOf(p);
        return player != nullptr ? player->stats->maxHealth : 0.0f;
    };
    services.playerStatsSetHealth = [](ve::MonoBehaviour* p, float health) {
        if (PlayerController* player = PcOf(p))
            PlayerStats_SetHealth(player->stats, health);
    };
    services.getPlayerStatsHealth = [](ve::MonoBehaviour* p) {
        PlayerController* player = PcOf(p);
        return player != nullptr ? PlayerStats_GetHealth(player->stats) : 0.0f;
    };
    services.weaponLoad = [](ve::MonoBehaviour* p, ve::Transform* prefab, int32_t count) {
        if (PlayerController* player = PcOf(p); player != nullptr && PcLive(player->weapon))
            Weapon_Load(player->weapon, prefab, count);
    };
    services.weaponSetMagazine = [](ve::MonoBehaviour* p, ve::Transform* prefab, int32_t count) {
        if (PlayerController* player = PcOf(p); player != nullptr && PcLive(player->weapon))
            Weapon_AddSpecialRounds(player->weapon, prefab, count);
    };
    services.getWeaponSharedMagazine = [](ve::MonoBehaviour* p) {
        PlayerController* player = PcOf(p);
        return player != nullptr && PcLive(player->weapon) && player->weapon->sharedReserve;
    };
    // The bought guns: one on the special mount made the special gun (mount mode 2), or one on each
    // secondary mount appended to the secondary guns (mount mode 1).
    services.getWeaponMountPoint = [](ve::MonoBehaviour* p) -> ve::Transform* {
        PlayerController* player = PcOf(p);
        return player != nullptr && PcLive(player->weapon) ? player->weapon->specialMount : nullptr;
    };
    services.getWeaponMounts = [](ve::MonoBehaviour* p) -> managed::Array* {
        PlayerController* player = PcOf(p);
        if (player == nullptr || !PcLive(player->weapon))
            return nullptr;
        managed::ListOf<ve::Transform*> mounts(player->weapon->secondaryMounts);
        // The mounts are copied into a new array, so a caller that changes it does not change the
        // weapon's own list.
        managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Transform>(), size_t(mounts.Count()));
        for (int32_t i = 0; i < mounts.Count(); ++i)
            array->Elements<ve::Transform*>()[i] = mounts[i];
        return array;
    };
    services.weaponAttachGun = [](ve::MonoBehaviour* p, ve::MonoBehaviour* g, int32_t mountMode) {
        PlayerController* player = PcOf(p);
        WeaponGun* gun = ve::CastAs<WeaponGun>(g);
        if (player == nullptr || !PcLive(player->weapon) || !PcLive(gun))
            return;
        // Attached before the kind is written, as in MountWeaponsFrom, so the kind set below is
        // the one that stays.
        WeaponGun_AttachToOwner(gun);
        if (mountMode == 2)
        {
            // The weapon has one special gun: a bought one replaces the character's (or an earlier
            // bought one), which goes; kept, it stayed mounted for the rest of the game, and every
            // set-up left one more.
            if (player->weapon->specialGun != gun)
                PcDiscard(player->weapon->specialGun);
            player->weapon->specialGun = gun;
            gun->shotKind = 2;
        }
        else
        {
            // Modes other than 2 end up here. The gun is appended to the guns the character
            // already has, and PcDiscardLastSetUp removes it with them at the next reset.
            managed::ListOf<WeaponGun*>(player->weapon->secondaryGuns).Add(gun);
            gun->shotKind = 1;
        }
    };
    // An upgrade's statistics: the integers are the charge capacity and the charge, the floats the
    // cruise speed, the maximum speed, the handling, the minimum speed, the maximum yaw and the
    // maximum health, in the upgrade block's order.
    services.playerStatsAddInt = [](ve::MonoBehaviour* p, int32_t member, int32_t amount) {
        // Member 0 is the capacity, and other numbers mean the charge. Amounts added during
        // Initialise are still multiplied in DeriveStats, so a capacity raised from 3 to 4 ends as
        // 6.
        if (PlayerController* player = PcOf(p))
            (member == 0 ? player->stats->maxCharge : player->stats->charge) += amount;
    };
    services.playerStatsAddFloat = [](ve::MonoBehaviour* p, int32_t member, float amount) {
        PlayerController* player = PcOf(p);
        // The number is used as an index into the array below, so a value outside 0..5 is turned
        // away first.
        if (player == nullptr || member < 0 || member > 5)
            return;
        PlayerStats* s = player->stats;
        // The order is the contract with the callers: member 2, for example, is the handling. A
        // new statistic has to go at the end, with the bound above raised to match.
        float* members[] = {&s->cruiseSpeed, &s->maxSpeed, &s->handling, &s->minSpeed, &s->maxYaw, &s->maxHealth};
        *members[member] += amount;
    };
    services.getGunOf = [](ve::GameObject* instance) -> ve::MonoBehaviour* {
        return PcLive(instance) ? ve::GameObject_GetComponent<WeaponGun>(instance) : nullptr;
    };
}

// Describes the class to the managed runtime: its fields with their offsets, and its methods by
// name. PcListen and PcListenAxis look handlers up by these names.
void DeclarePlayerControllerClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    Class* clips = ArrayClassOf(ClassOf<ve::AudioClip>(), 1);
    auto player = DeclareClass<PlayerController>(image, "", "PlayerController", ClassOf<Actor>());
    // FieldOf is used where the field's type has to be stated for the runtime, as for arrays and
    // sounds held as a MonoBehaviour. Field takes it from the member itself.
    player.FieldOf("animators", &PlayerController::animators, TypeRef{ArrayClassOf(ClassOf<ve::Animator>(), 1)});
    player.Field("animator", &PlayerController::animator);
    player.Field("appliedTimeScale", &PlayerController::appliedTimeScale);
    player.Field("weapon", &PlayerController::weapon);
    player.Field("stats", &PlayerController::stats);
    player.Field("steerInput", &PlayerController::steerInput);
    player.Field("speedResponse", &PlayerController::speedResponse);
    player.Field("turnResponse", &PlayerController::turnResponse);
    player.Field("turnBlend", &PlayerController::turnBlend);
    player.Field("speed", &PlayerController::speed);
    player.Field("targetSpeed", &PlayerController::targetSpeed);
    player.Field("bodyLimitX", &PlayerController::bodyLimitX);
    player.Field("worldSpeedFactor", &PlayerController::worldSpeedFactor);
    player.Field("bankFactor", &PlayerController::bankFactor);
    player.Field("healDuration", &PlayerController::healDuration);
    // Marked as not serialized because it is found afresh at each set-up. Run-time objects such as
    // the sounds and coroutine handles below carry the same mark.
    player.FieldOf("characterDefinition", &PlayerController::characterDefinition, TypeRef{ClassOf<CharacterDefinition>()}, kFieldPublic | kFieldNotSerialized);
    player.Field("characterKeyOverride", &PlayerController::characterKeyOverride);
    player.Field("yawSpeedCurve", &PlayerController::yawSpeedCurve);
    player.Field("cameraRig", &PlayerController::cameraRig);
    player.Field("rigSlowPose", &PlayerController::rigSlowPose);
    player.Field("rigFastPose", &PlayerController::rigFastPose);
    player.Field("rigRollFactor", &PlayerController::rigRollFactor);
    player.Field("lateralFactor", &PlayerController::lateralFactor);
    player.Field("alarmClip", &PlayerController::alarmClip);
    player.Field("alarmArmed", &PlayerController::alarmArmed);
    player.Field("engineClip", &PlayerController::engineClip);
    player.Field("engineVolumeMin", &PlayerController::engineVolumeMin);
    player.Field("engineVolumeMax", &PlayerController::engineVolumeMax);
    player.Field("enginePitchMin", &PlayerController::enginePitchMin);
    player.Field("enginePitchMax", &PlayerController::enginePitchMax);
    player.Field("overheatClip", &PlayerController::overheatClip);
    player.Field("overheatTime", &PlayerController::overheatTime);
    player.Field("isDead", &PlayerController::isDead);
    player.Field("isFinished", &PlayerController::isFinished);
    player.Field("chargeMultiplier", &PlayerController::chargeMultiplier);
    player.Field("healthMultiplier", &PlayerController::healthMultiplier);
    player.Field("rigRollLock", &PlayerController::rigRollLock);
    player.FieldOf("alarmSound", &PlayerController::alarmSound, TypeRef{ClassOf<ve::MonoBehaviour>()}, kFieldPublic | kFieldNotSerialized);
    player.Field("resetPivot", &PlayerController::resetPivot);
    player.Field("speedStreaks", &PlayerController::speedStreaks);
    player.Field("streaksEnabled", &PlayerController::streaksEnabled);
    player.Field("streakColorSlow", &PlayerController::streakColorSlow);
    player.Field("streakColorFast", &PlayerController::streakColorFast);
    player.Field("streakColorSpeed", &PlayerController::streakColorSpeed);
    player.FieldOf("engineSound", &PlayerController::engineSound, TypeRef{ClassOf<ve::MonoBehaviour>()}, kFieldPublic | kFieldNotSerialized);
    player.Field("glow", &PlayerController::glow);
    player.Field("glowBase", &PlayerController::glowBase);
    player.Field("body", &PlayerController::body);
    player.Field("keptBodyChild", &PlayerController::keptBodyChild);
    player.FieldOf("shadow", &PlayerController::shadow, TypeRef{ClassOf<ve::MonoBehaviour>()});
    player.Field("startPosition", &PlayerController::startPosition);
    player.FieldOf("fallRoutine", &PlayerController::fallRoutine, TypeRef{ClassOf<ve::Coroutine>()}, kFieldPrivate | kFieldNotSerialized);
    player.Field("isFlipping", &PlayerController::isFlipping);
    player.Field("flipToLeft", &PlayerController::flipToLeft);
    player.Field("flipCost", &PlayerController::flipCost);
    player.Field("flipDuration", &PlayerController::flipDuration);
    player.Field("flipLateralFactor", &PlayerController::flipLateralFactor);
    player.Field("storedYaw", &PlayerController::storedYaw);
    player.Field("isJumping", &PlayerController::isJumping);
    player.Field("jumpCost", &PlayerController::jumpCost);
    player.Field("jumpDuration", &PlayerController::jumpDuration);
    player.Field("jumpLateralFactor", &PlayerController::jumpLateralFactor);
    player.Field("moveSpeedCurve", &PlayerController::moveSpeedCurve);
    player.Field("moveProgress", &PlayerController::moveProgress);
    player.Field("skin", &PlayerController::skin);
    player.FieldOf("flipLandingRoutine", &PlayerController::flipLandingRoutine, TypeRef{ClassOf<ve::Coroutine>()}, kFieldPrivate | kFieldNotSerialized);
    player.FieldOf("costRoutine", &PlayerController::costRoutine, TypeRef{ClassOf<ve::Coroutine>()}, kFieldPrivate | kFieldNotSerialized);
    player.FieldOf("jumpLandingRoutine", &PlayerController::jumpLandingRoutine, TypeRef{ClassOf<ve::Coroutine>()}, kFieldPrivate | kFieldNotSerialized);
    player.Field("lastX", &PlayerController::lastX);
    player.Field("deltaX", &PlayerController::deltaX);
    player.Field("turnSpeedLoss", &PlayerController::turnSpeedLoss);
    player.Field("inIntro", &PlayerController::inIntro);
    player.Field("introDuration", &PlayerController::introDuration);
    player.Field("shieldObject", &PlayerController::shieldObject);
    player.Field("lastCelebrateTime", &PlayerController::lastCelebrateTime);
    player.Field("laneLimitX", &PlayerController::laneLimitX);
    player.Field("shieldActive", &PlayerController::shieldActive);
    player.Field("powerShotPrefab", &PlayerController::powerShotPrefab);
    player.Field("powerShotActive", &PlayerController::powerShotActive);
    player.FieldOf("effectsSound", &PlayerController::effectsSound, TypeRef{ClassOf<ve::MonoBehaviour>()}, kFieldPublic | kFieldNotSerialized);
    player.Field("gainClip", &PlayerController::gainClip);
    player.Field("ammoClip", &PlayerController::ammoClip);
    player.Field("nearMissDistance", &PlayerController::nearMissDistance);
    player.FieldOf("nearMissClips", &PlayerController::nearMissClips, TypeRef{clips});
    player.Field("nearMissChance", &PlayerController::nearMissChance);
    player.FieldOf("shieldSpinRoutine", &PlayerController::shieldSpinRoutine, TypeRef{ClassOf<ve::Coroutine>()}, kFieldPrivate | kFieldNotSerialized);
    player.Field("characterModel", &PlayerController::characterModel, kFieldPrivate | kFieldNotSerialized);
    // The kept base values are run-time state as well. Saved with a scene, a set baseKept would
    // make Initialise skip taking the record's values.
    player.Field("baseKept", &PlayerController::baseKept, kFieldPrivate | kFieldNotSerialized);
    player.Field("baseHandling", &PlayerController::baseHandling, kFieldPrivate | kFieldNotSerialized);
    player.Field("baseMaxCharge", &PlayerController::baseMaxCharge, kFieldPrivate | kFieldNotSerialized);
    player.Field("baseMaxHealth", &PlayerController::baseMaxHealth, kFieldPrivate | kFieldNotSerialized);
    player.InstanceMethod<&PlayerController_ctor>(".ctor");
    // The virtual methods in their table order: the actor's two replaced, then the class's own.
    player.InstanceMethod<&PlayerController_OnHit>("OnHit", kVirtual).Param(0, IDamageSourceClass(), "hitter");
    player.InstanceMethod<&PlayerController_PlayDeathEffects>("PlayDeathEffects", kVirtual);
    player.InstanceMethod<&PlayerController_Start>("Start", kVirtual);
    Class* enumerator = GetCoreClass("System.Collections", "IEnumerator");
    // The registered method is stored for the Call functions. A new virtual method needs its place
    // in the table order here, its field in PlayerMethods and a Call function.
    g_PlayerMethods.subscribeInputRoutine =
        player.InstanceMethod<&PlayerController_SubscribeInputRoutine>("SubscribeInputRoutine", kVirtual).Returns(enumerator).Get();
    g_PlayerMethods.gameOverRoutine = player.InstanceMethod<&PlayerController_GameOverRoutine>("GameOverRoutine", kVirtual).Returns(enumerator).Get();
    g_PlayerMethods.refreshAfterRevival = player.InstanceMethod<&PlayerController_RefreshAfterRevival>("RefreshAfterRevival", kVirtual).Get();
    g_PlayerMethods.drainHealth = player.InstanceMethod<&PlayerController_DrainHealth>("DrainHealth", kVirtual).Get();
    g_PlayerMethods.checkDeath = player.InstanceMethod<&PlayerController_CheckDeath>("CheckDeath", kVirtual).Get();
    player.InstanceMethod<&PlayerController_Update>("Update", kVirtual);
    g_PlayerMethods.flipLeft = player.InstanceMethod<&PlayerController_FlipLeft>("FlipLeft", kVirtual).Get();
    g_PlayerMethods.flipRight = player.InstanceMethod<&PlayerController_FlipRight>("FlipRight", kVirtual).Get();
    g_PlayerMethods.jump = player.InstanceMethod<&PlayerController_Jump>("Jump", kVirtual).Get();
    g_PlayerMethods.moveCostRoutine = player.InstanceMethod<&PlayerController_MoveCostRoutine>("MoveCostRoutine", kVirtual).Returns(enumerator).Get();
    g_PlayerMethods.onJumpLanded = player.InstanceMethod<&PlayerController_OnJumpLanded>("OnJumpLanded", kVirtual).Get();
    g_PlayerMethods.onFlipLanded = player.InstanceMethod<&PlayerController_OnFlipLanded>("OnFlipLanded", kVirtual).Get();
    player.InstanceMethod<&PlayerController_OnDestroy>("OnDestroy", kMethodPrivate);
    player.InstanceMethod<&PlayerController_Initialise>("Initialise");
    player.InstanceMethod<&PlayerController_PrepareLoopSound>("PrepareLoopSound");
    player.InstanceMethod<&PlayerController_ResetForNewGame>("ResetForNewGame");
    player.InstanceMethod<&PlayerController_BeginRun>("BeginRun");
    player.InstanceMethod<&PlayerController_RecentreCameraRig>("RecentreCameraRig");
    player.InstanceMethod<&PlayerController_SubscribeInput>("SubscribeInput");
    player.InstanceMethod<&PlayerController_RequestEffect>("RequestEffect");
    player.InstanceMethod<&PlayerController_TriggerAllAnimators>("TriggerAllAnimators");
    player.InstanceMethod<&PlayerController_Celebrate>("Celebrate");
    player.InstanceMethod<&PlayerController_SetGlow>("SetGlow");
    // Private to managed code, but still found by name when SubscribeInput binds the events, so a
    // handler missing from this list could not be bound.
    player.InstanceMethod<&PlayerController_OnHorizontalAxis>("OnHorizontalAxis", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnVerticalAxis>("OnVerticalAxis", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnPrimaryPress>("OnPrimaryPress", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnPrimaryRelease>("OnPrimaryRelease", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnSecondaryPress>("OnSecondaryPress", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnSecondaryRelease>("OnSecondaryRelease", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnTertiaryPress>("OnTertiaryPress", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnSwipeLeft>("OnSwipeLeft", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnSwipeRight>("OnSwipeRight", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnSwipeUp>("OnSwipeUp", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnPauseInput>("OnPauseInput", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnItemInput0>("OnItemInput0", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnItemInput1>("OnItemInput1", kMethodPrivate);
    player.InstanceMethod<&PlayerController_OnItemInput2>("OnItemInput2", kMethodPrivate);
    player.InstanceMethod<&PlayerController_AddCharge>("AddCharge");
    player.InstanceMethod<&PlayerController_AddRandomCharge>("AddRandomCharge");
    player.InstanceMethod<&PlayerController_GainHealth>("GainHealth");
    player.InstanceMethod<&PlayerController_Heal>("Heal");
    player.InstanceMethod<&PlayerController_AddAmmoScaled>("AddAmmoScaled");
    player.InstanceMethod<&PlayerController_AddAmmo>("AddAmmo");
    // The parameter's type is stated explicitly, since the native function takes a plain object
    // while the runtime should see the damage-source interface.
    player.InstanceMethod<&PlayerController_OnProjectileNear>("OnProjectileNear").Param(0, IDamageSourceClass(), "shot");
    player.InstanceMethod<&PlayerController_HazardKill>("HazardKill");
    player.InstanceMethod<&PlayerController_KilledBy>("KilledBy");
    player.InstanceMethod<&PlayerController_StraightenRoutine>("StraightenRoutine").Returns(enumerator);
    player.InstanceMethod<&PlayerController_GlowUpRoutine>("GlowUpRoutine").Returns(enumerator);
    player.InstanceMethod<&PlayerController_LandingRoutine>("LandingRoutine").Returns(enumerator);
    player.InstanceMethod<&PlayerController_ConsumeCharge>("ConsumeCharge");
}
