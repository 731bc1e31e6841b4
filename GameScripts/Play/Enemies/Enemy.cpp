/*
 * Drives an enemy from its spawn to its removal, through functions that take the instance as their
 * first argument. Enemy_Begin fills the stats from the stored definition, scales them by
 * difficulty and starts coroutines that create one main behaviour and a list of slot behaviours,
 * at once or when the enemy's z has come down to a set distance. Enemy_FixedUpdate then steps
 * those behaviours, halts the slot ones near the target and removes an enemy the target has left
 * behind. Enemy_OnHit takes health off, and a kill pays out and goes on to Enemy_DeathSequence or
 * to the Actor's own death. The stats object, the behaviour list and the engaged, dying and
 * crashed flags are shared by these steps, so Enemy_Begin has to run before hits and physics steps
 * arrive.
 */
#include "GameScripts/Play/Enemies/Enemy.h"

#include <cmath>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/Play/Actors/NumberPopup.h"
#include "GameScripts/Play/Enemies/EnemyBehaviours.h"
#include "GameScripts/Play/Enemies/FlightEffects.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace ge = GameEnemies;
    using ve::Transform;
    using ve::Vector3;

    struct EnemyMethods
    {
        managed::Method* die = nullptr;
        managed::Method* despawn = nullptr;
    };
    EnemyMethods g_EnemyMethods;

    std::string EnUtf8(managed::String* text) { return GameData::TextOf(text); }
    std::string EnName(Enemy* self) { return EnUtf8(ve::Object_get_name(ve::Component_get_gameObject(self))); }
    Transform* EnTransform(Enemy* self) { return ve::Component_get_transform(self); }
    // World z is the axis distances are measured on: an enemy ahead of its target has the larger
    // z, and one the target has passed has the smaller.
    float EnZ(Enemy* self) { return ve::Transform_get_position(EnTransform(self)).z; }

    GameDirector* EnDirector() { return GameDirector_Find(); }
    // Without a director the difficulty counts as 0, so curves are read at their start and the
    // engage distance takes its easy end.
    float EnDifficulty()
    {
        GameDirector* director = EnDirector();
        return director != nullptr ? director->GetDifficulty() : 0.0f;
    }
    // A curve's factor at the difficulty; a prefab without the curve keeps its value.
    float EnCurve(ve::AnimationCurve* curve, float at) { return curve != nullptr ? ve::AnimationCurve_Evaluate(curve, at) : 1.0f; }
    // Cuts toward zero and never rounds: 2.9 gives 2 and -0.5 gives 0. Scaled stats lose their
    // fraction here, so a small stat times a factor below one can become 0. The value has to fit
    // an int32_t, as the cast is undefined beyond it.
    int32_t EnTruncate(float value) { return int32_t(value); }

    int32_t EnListCount(managed::Object* list) { return list != nullptr ? managed::ListOf<int32_t>(list).Count() : 0; }
    int32_t EnListAt(managed::Object* list, int32_t i) { return managed::ListOf<int32_t>(list)[i]; }

    // Takes the handle by reference and clears it, so a second call for the same routine does
    // nothing.
    void EnStop(Enemy* self, ve::Coroutine*& routine)
    {
        if (routine != nullptr)
            ve::MonoBehaviour_StopCoroutine(self, routine);
        routine = nullptr;
    }
    ve::Coroutine* EnStart(Enemy* self, managed::Object* routine) { return ve::MonoBehaviour_StartCoroutine(self, routine); }

    // Switches the objects of a dead enemy on or off. An entry that is empty or already destroyed
    // is logged and skipped, so one bad entry in a prefab doesn't keep the rest from switching.
    void EnSetDeathObjects(Enemy* self, bool shown)
    {
        const size_t count = managed::ArrayGetLengthOrZero(self->deathObjects);
        for (size_t i = 0; i < count; ++i)
        {
            auto* object = pm::RefAt<ve::GameObject>(self->deathObjects, i);
            if (!pm::Exists(object))
            {
                LogTool_Log(ge::kMissingDeathObjectText + EnName(self), 4, 12);
                continue;
            }
            ve::GameObject_SetActive(object, shown);
        }
    }
    void EnSetLive(Enemy* self, bool shown)
    {
        if (pm::Exists(self->liveObject))
            ve::GameObject_SetActive(self->liveObject, shown);
    }

    // Gives the looping sound back to the sound pool. A sound that has been destroyed meanwhile is
    // just forgotten. The handle is cleared in both cases, so that a later call can't release a
    // pooled sound that may by then be playing for something else.
    void EnReleaseLoop(Enemy* self)
    {
        if (self->loopSound == nullptr)
            return;
        const GameServices& services = GetGameServices();
        if (pm::Exists(self->loopSound) && services.pooledSoundRelease != nullptr)
            services.pooledSoundRelease(self->loopSound, false);
        self->loopSound = nullptr;
    }

    void EnAddLive(Enemy* self)
    {
        GameDirector* director = EnDirector();
        if (director != nullptr)
            director->RegisterObject(self);
    }
    void EnRemoveLive(Enemy* self)
    {
        GameDirector* director = EnDirector();
        if (director != nullptr)
            director->UnregisterObject(self);
    }
    // Reads stats without a check: Enemy_Begin makes sure the object exists before it starts the
    // routines that call this.
    void EnCountSeen(Enemy* self)
    {
        GameDirector* director = EnDirector();
        if (director != nullptr)
            director->CountSpawn(self->stats->kind);
    }
    void EnAddScore(int32_t points)
    {
        GameDirector* director = EnDirector();
        if (director != nullptr)
            director->AddPoints(points);
    }
    void EnAddCoins(int32_t coins)
    {
        GameDirector* director = EnDirector();
        if (director != nullptr)
            director->AddCoins(coins);
    }

    // The director's player wins whenever there is one, even over a target set earlier. Without it
    // a target that still exists is kept, and the search by tag is the last resort. If that fails
    // too the target stays unset, and Enemy_FixedUpdate then skips its passing, stopping and
    // collider checks.
    void EnFindTarget(Enemy* self)
    {
        GameDirector* director = EnDirector();
        if (director != nullptr && pm::Exists(director->player))
        {
            self->target = ve::Component_get_transform(director->player);
            return;
        }
        if (pm::Exists(self->target))
            return;
        ve::GameObject* tagged = ve::GameObject_FindGameObjectWithTag(managed::StringNew(ge::kPlayerTag));
        if (pm::Exists(tagged))
            self->target = ve::GameObject_get_transform(tagged);
    }

    // Stops the behaviours but leaves the references in place; callers drop them where needed.
    // Null entries are normal here: Enemy_CreateBehaviour may return null, and
    // Enemy_ClearBehaviour blanks a slot.
    void EnStopAll(Enemy* self)
    {
        if (self->mainBehaviour != nullptr)
            EnemyBehaviour_Stop(self->mainBehaviour);
        const int32_t count = pm::Count(self->behaviours);
        for (int32_t i = 0; i < count; ++i)
            if (managed::Object* b = pm::At<managed::Object*>(self->behaviours, i); b != nullptr)
                EnemyBehaviour_Stop(b);
    }

    // Reads a flag of the player through a pointer to member, so one function serves both stunts.
    // No director or no player reads as false, and then no stunt bonus is paid.
    bool EnPlayerFlag(bool PlayerController::*flag)
    {
        GameDirector* director = EnDirector();
        if (director == nullptr || !pm::Exists(director->player))
            return false;
        auto* player = static_cast<PlayerController*>(director->player);
        return player->*flag;
    }

    // A chance of 1 or more succeeds without drawing a random number; a chance of 0 never
    // succeeds, since the draw isn't below 0.
    bool EnDrawSucceeds(float chance) { return chance >= 1.0f || ve::Random_Range(0.0f, 1.0f) < chance; }

    // Pays the extra share of a stunt kill and shows the whole multiplier. The two numbers differ
    // by one because Enemy_OnHit pays the plain kill points itself: with killPoints 100 and extra
    // 4, this adds 400 and the hit adds 100, which makes the 5 shown. The points are paid before
    // the pool is looked up, so a missing pool or popup costs just the display.
    void EnStuntKill(Enemy* self, const char* event, int32_t extra, int32_t shown)
    {
        AnalyticsFacade* facade = AnalyticsFacade::GetInstance();
        if (pm::Exists(facade))
            AnalyticsFacade_LogEventValue(facade, managed::StringNew(event), managed::StringNew(ge::kStuntParameter), ge::kStuntEventValue);
        Enemy_AwardPoints(self, extra);
        PrefabPool* pool = PrefabPoolInstance();
        if (pool == nullptr)
            return;
        Transform* popup = PrefabPool_SpawnByKeyAt(pool, managed::StringNew(ge::kPopupKey), ve::Transform_get_position(EnTransform(self)));
        if (!pm::Exists(popup))
            return;
        NumberPopup* number = ve::Component_GetComponent<NumberPopup>(popup);
        if (pm::Exists(number))
            NumberPopup_ShowValue(number, shown);
    }

    float EnDelta(Enemy*) { return EnemyDelta(); }
    // Tells the fall routines when to end. Before a crash they go on. After one they end at once,
    // unless fallAfterCrash is set, in which case they go on until the enemy is at or below
    // floorY.
    bool EnFallEnds(Enemy* self)
    {
        if (!self->crashed)
            return false;
        return !(self->fallAfterCrash && ve::Transform_get_position(EnTransform(self)).y > self->floorY);
    }
    // Carries a falling enemy on along its own forward direction while its speed runs down by one
    // unit per second, so a cruiseSpeed of 5 lasts about five seconds. With matchWorldSpeed set,
    // Enemy_Update writes cruiseSpeed afresh, and the slowdown doesn't build up.
    void EnCruiseForward(Enemy* self, float dt)
    {
        if (self->stats->cruiseSpeed <= 0.0f)
            return;
        self->stats->cruiseSpeed -= dt;
        Vector3 forward = ve::Transform_get_forward(EnTransform(self));
        const float step = self->stats->cruiseSpeed * dt;
        ve::Transform_Translate(EnTransform(self), Vector3{forward.x * step, forward.y * step, forward.z * step}, int32_t(ve::Space::World));
    }

    // StartCoroutine runs a routine up to its first yield, so the position is tested during
    // Enemy_Begin already. The enemy therefore has to be placed before it is begun. Later tests
    // come once per pollWait, not once per frame, so activation can lag by up to about that wait.
    managed::Iterator EnWaitToActivate(Enemy* self)
    {
        while (EnZ(self) > self->stats->activationDistance)
            co_yield self->pollWait;
        EnStart(self, Enemy_StartMainBehaviour(self));
    }
    managed::Iterator EnWaitToEngage(Enemy* self)
    {
        while (EnZ(self) > self->stats->engageDistance)
            co_yield self->pollWait;
        // The sighting check belongs to this waiting path: an enemy whose engageDistance is 0
        // doesn't run this routine, and Enemy_Begin makes no check for it.
        Enemy_CheckFirstSighting(self);
        EnStart(self, Enemy_StartSlotBehaviours(self));
        // From here on hits count without force and Enemy_FixedUpdate does its work. The slot
        // behaviours appear at the end of the frame, so until then the steps find no slot
        // behaviours to run.
        self->engaged = true;
        EnCountSeen(self);
    }
    managed::Iterator EnStartMain(Enemy* self)
    {
        EnAddLive(self);
        EnCountSeen(self);
        // The target is looked for before the wait, so that a behaviour created after it can
        // already read the target in its Begin.
        EnFindTarget(self);
        co_yield ve::NewWaitForEndOfFrame();
        Enemy_CreateMainBehaviour(self);
        const GameServices& services = GetGameServices();
        // The handle is kept because the sound comes from a pool: EnReleaseLoop needs it to hand
        // the sound back when the enemy is killed or passed.
        if (pm::Exists(self->loopClip) && services.soundBoardPlayAttached != nullptr)
            self->loopSound = services.soundBoardPlayAttached(self->loopClip, EnTransform(self), -1, managed::StringNew("Enemy"), 1.0f, 1.0f);
    }
    managed::Iterator EnStartSlots(Enemy* self)
    {
        EnAddLive(self);
        EnFindTarget(self);
        co_yield ve::NewWaitForEndOfFrame();
        Enemy_CreateSlotBehaviours(self);
    }
    // Falls nose and roll first. Local angles are read as 0 to 360, so a bank of 30 degrees is to
    // one side and 330 is to the other; the sign keeps the roll turning the way the enemy already
    // leans. A level enemy (0) takes the negative way.
    managed::Iterator EnTumble(Enemy* self)
    {
        const float roll = ve::Transform_get_localEulerAngles(EnTransform(self)).z;
        const float sign = (roll > 0.0f && roll < 180.0f) ? 1.0f : -1.0f;
        float fall = 0.0f;
        for (;;)
        {
            const float dt = EnDelta(self);
            if (EnFallEnds(self))
                co_return;
            Transform* transform = EnTransform(self);
            const float pitch = ve::Transform_get_localEulerAngles(transform).x;
            // The pitch turns at 14 degrees per second until the local x angle lies between 60 and
            // 180, and then holds. The turn is about the world's x axis, so the roll added below
            // doesn't change its direction.
            if (pitch < 60.0f || pitch > 180.0f)
                ve::Transform_Rotate(transform, Vector3{-14.0f * dt, 0.0f, 0.0f}, int32_t(ve::Space::World));
            ve::Transform_Rotate(transform, Vector3{0.0f, 0.0f, 40.0f * dt * sign}, int32_t(ve::Space::Self));
            ve::Transform_Translate(transform, Vector3{0.0f, -fall * dt, 0.0f}, int32_t(ve::Space::World));
            EnCruiseForward(self, dt);
            // The fall speed grows by 3.91 units per second each second, about 7.8 after two
            // seconds. It is raised after the move, so the first frame doesn't drop the enemy.
            fall += 3.91f * dt;
            co_yield ve::NewWaitForEndOfFrame();
        }
    }
    // Sinks slowly with a random lazy spin. Roll is -1, 0 or 1 with chances of 0.3, 0.4 and 0.3,
    // and pitch is -0.7, 0 or 0.7 with the same chances. They give up to 10 degrees per second of
    // roll and 2.8 of pitch.
    managed::Iterator EnDrift(Enemy* self)
    {
        float r = ve::Random_Range(0.0f, 1.0f);
        float roll = r < 0.3f ? -1.0f : (r < 0.7f ? 0.0f : 1.0f);
        co_yield ve::NewWaitForEndOfFrame();
        r = ve::Random_Range(0.0f, 1.0f);
        float pitch = 0.7f;
        if (r < 0.3f)
            pitch = -0.7f;
        else if (r < 0.7f)
        {
            pitch = 0.0f;
            // Both draws may come out as 0, which would let the enemy sink without turning; the
            // roll is then forced to 1.
            if (roll == 0.0f)
                roll = 1.0f;
        }
        float fall = 0.0f;
        for (;;)
        {
            if (EnFallEnds(self))
                co_return;
            const float dt = EnDelta(self);
            Transform* transform = EnTransform(self);
            // Here the fall speed grows before the move, by 1.2 units per second each second,
            // roughly a third of the tumble's rate.
            fall += 1.2f * dt;
            ve::Transform_Translate(transform, Vector3{0.0f, -fall * dt, 0.0f}, int32_t(ve::Space::World));
            EnCruiseForward(self, dt);
            ve::Transform_Rotate(transform, Vector3{pitch * 4.0f * dt, 0.0f, roll * 10.0f * dt}, int32_t(ve::Space::Self));
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // The service receives a plain MonoBehaviour, so the class is tested before the cast. Other
    // objects, and destroyed ones, are ignored without a log line.
    void EnBeginService(ve::MonoBehaviour* enemy)
    {
        if (pm::Exists(enemy) && managed::ObjectIsInstanceOf(enemy, managed::ClassOf<Enemy>()))
            Enemy_Begin(static_cast<Enemy*>(enemy));
    }
}

// A base damage or rate of -1 means "not given": Enemy_TuneGuns applies products above 0, so with
// a curve that isn't negative the gun keeps its own values.
void BehaviourSettings_ctor(BehaviourSettings* self)
{
    self->projectileSpeed = 150.0f;
    self->baseDamage = -1;
    self->baseRate = -1;
    self->yawRange = 60.0f;
    self->pitchRange = 20.0f;
}

void Enemy_OnDestroy(Enemy* self)
{
    // The engine stops a destroyed enemy's routines; a handle kept here would otherwise hold the
    // routine's record through the managed instance past the end of the run.
    self->mainStartRoutine = nullptr;
    self->slotStartRoutine = nullptr;
    // The behaviours keep their own routines' handles.
    self->mainBehaviour = nullptr;
    self->behaviours = nullptr;
}

// Sets the defaults a prefab's own values may replace. Lists, arrays and keys start empty and not
// null. flyOnAfterPath starts true, which sends a kill to Enemy_DeathSequence and not to the
// Actor's death.
void Enemy_ctor(Enemy* self)
{
    Actor_ctor(self);
    self->enemyKey = managed::StringEmpty();
    self->speciesKey = managed::StringEmpty();
    self->mainBehaviourKeys = pm::NewList(pm::StringClass());
    self->slotBehaviourKeys = pm::NewList(pm::StringClass());
    self->behaviours = pm::NewList(EnemyBehaviourInterface());
    self->flyOnAfterPath = true;
    self->deathObjects = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 0);
    self->deathTrigger = managed::StringEmpty();
    self->spawnTrigger = managed::StringEmpty();
    self->floorY = ge::kDefaultFloorY;
    self->colliders = managed::ArrayNew(managed::ClassOf<ve::Collider>(), 0);
    self->colliderRange = ge::kDefaultColliderRange;
    self->pollWait = ve::NewWaitForSeconds(ge::kPollSeconds);
    self->worldSpeedFactor = ge::kDefaultWorldSpeedFactor;
    self->despawnWhenPassed = true;
}

// Starts the enemy once it has been placed. The order matters: stats must exist before the
// definition is written into them, the definition may set both distances, and the distances decide
// which routines start. The wait object is made again if missing, since both waiting routines
// yield it.
void Enemy_Begin(Enemy* self)
{
    if (self->useAnimator && pm::Exists(self->animator))
    {
        ve::Animator_SetTrigger(self->animator, self->spawnTrigger);
        LogTool_Log("Enemy: spawn trigger " + EnUtf8(self->spawnTrigger), 3, 18);
    }
    if (self->stats == nullptr)
        self->stats = static_cast<EnemyStats*>(managed::ObjectNew(managed::ClassOf<EnemyStats>()));
    if (self->pollWait == nullptr)
        self->pollWait = ve::NewWaitForSeconds(ge::kPollSeconds);
    Enemy_ApplyDefinition(self);
    // Known before the routines start: one that finds the enemy already within its engage distance
    // checks the first sighting at once, and the tutorial's enemy opens no card.
    const GameServices& services = GetGameServices();
    self->inTutorial = services.findTutorialDirector != nullptr && pm::Exists(services.findTutorialDirector()) &&
                       services.getTutorialDirectorFinished != nullptr && !services.getTutorialDirectorFinished();
    ve::Coroutine* main = nullptr;
    ve::Coroutine* slots = nullptr;
    // The two distances are independent. One above 0 starts a routine that waits for the enemy to
    // come near; otherwise the behaviours are started right here.
    if (self->stats->activationDistance > 0.0f)
        EnStart(self, Enemy_WaitToActivate(self));
    else
    {
        main = EnStart(self, Enemy_StartMainBehaviour(self));
        LogTool_Log("Enemy: main behaviour at once on " + EnName(self), 1, 12);
    }
    if (self->stats->engageDistance > 0.0f)
        EnStart(self, Enemy_WaitToEngage(self));
    else
    {
        slots = EnStart(self, Enemy_StartSlotBehaviours(self));
        LogTool_Log("Enemy: slot behaviours at once on " + EnName(self), 1, 12);
    }
    // The handles are kept just for an enemy that starts completely at once, so that Enemy_OnHit
    // can stop the start routines. With either distance above 0 they stay as they were.
    if (self->stats->activationDistance == 0.0f && self->stats->engageDistance == 0.0f)
    {
        LogTool_Log("Enemy: engaged at once: " + EnName(self), 1, 12);
        self->engaged = true;
        self->mainStartRoutine = main;
        self->slotStartRoutine = slots;
    }
    // Puts the look back to that of a living enemy, undoing what Enemy_DeathSequence switched when
    // the same instance was used before.
    EnSetLive(self, true);
    EnSetDeathObjects(self, false);
    if (pm::Exists(self->optionObject))
    {
        DataStore* store = DataStore::GetInstance();
        // Without a store or a save the option counts as off and the object is hidden.
        const bool on = pm::Exists(store) && store->save != nullptr && store->save->optionFlag2;
        ve::GameObject_SetActive(self->optionObject, on);
    }
}

// Writes the stored definition over the prefab's stats. With no definition for the key the
// prefab's values stay as they are, and neither the scaling by difficulty nor the gun tuning runs.
void Enemy_ApplyDefinition(Enemy* self)
{
    EnemyDefinition* definition = DataStore_FindEnemyDefinition(self->enemyKey);
    if (definition == nullptr)
    {
        LogTool_Log(ge::kNoDefinitionText + EnUtf8(self->enemyKey), 5, 12);
        return;
    }
    EnemyStats* stats = self->stats;
    stats->dropChance = definition->enemyFloat3;
    stats->coinsMin = EnTruncate(definition->enemyFloat1);
    stats->coinsMax = EnTruncate(definition->enemyFloat2);
    // The low end of the range is the health and the high end is the speed, not two bounds of one
    // value. Without a range both become 0.
    const int32_t health = definition->range != nullptr ? definition->range->low : 0;
    stats->speed = definition->range != nullptr ? float(EnTruncate(definition->range->high)) : 0.0f;
    stats->health = health;
    stats->maxHealth = health;
    stats->hitPoints = definition->enemyValue1;
    stats->killPoints = definition->enemyValue2;
    self->speciesKey = definition->speciesKey;
    GameDirector* director = EnDirector();
    const float curve = director != nullptr ? director->EvaluateDifficultyCurve() : 1.0f;
    stats->stopDistance = EnTruncate(curve * float(definition->enemyValue3));
    const float c = ve::Mathf_Clamp01(EnDifficulty());
    const float hard = float(definition->enemyValue4);
    const float easy = float(definition->enemyValue5);
    // Blends from the easy distance at difficulty 0 to the hard one at 1. With easy 100, hard 200
    // and a difficulty of 0.25 this gives 0.25 * 100 + 100 = 125. The clamp keeps a difficulty
    // above 1 from going past the hard value.
    stats->engageDistance = float(EnTruncate(c * (hard - easy) + easy));
    // A value below 1 means the definition has no say, and the prefab's activation distance stays.
    if (definition->enemyValue6 >= 1)
        stats->activationDistance = float(definition->enemyValue6);
    const int32_t rates = EnListCount(definition->valueListB);
    // A definition without rates ends here, so its enemy keeps the unscaled numbers and its guns
    // keep their own settings.
    if (rates == 0)
        return;
    const int32_t settingsCount = int32_t(managed::ArrayGetLengthOrZero(stats->settings));
    // Rates and damages are matched to the settings by position, so they are copied just when the
    // counts of settings and rates agree. On a mismatch the settings keep their values and a line
    // is logged, but the scaling and tuning below still run. A damage list shorter than the rates
    // leaves the later settings with their own damage.
    if (settingsCount == rates)
    {
        const int32_t damages = EnListCount(definition->valueListA);
        for (int32_t i = 0; i < rates; ++i)
        {
            auto* settings = pm::RefAt<BehaviourSettings>(stats->settings, size_t(i));
            if (settings == nullptr)
                continue;
            settings->baseRate = EnListAt(definition->valueListB, i);
            if (i < damages)
                settings->baseDamage = EnListAt(definition->valueListA, i);
            else
                LogTool_Log(ge::kDamageCountText + std::to_string(damages) + " / " + std::to_string(rates), 5, 12);
        }
    }
    else
        LogTool_Log(ge::kSlotCountText + std::to_string(settingsCount) + " / " + std::to_string(rates), 4, 12);
    // The scaling has to follow the copying above, as it multiplies the stats in place. The guns
    // come last because they read the base damage and rate copied above.
    Enemy_ScaleStatsByDifficulty(self);
    Enemy_TuneGuns(self);
}

// Multiplies in place, so two calls in a row would apply the factors twice. Enemy_ApplyDefinition
// avoids that by writing the six values anew before it calls this. A health of 3 with a factor of
// 1.5 becomes 4. Health and maxHealth go through the same curve, so an enemy that starts full
// stays full.
void Enemy_ScaleStatsByDifficulty(Enemy* self)
{
    const float d = EnDifficulty();
    EnemyStats* s = self->stats;
    s->coinsMin = EnTruncate(EnCurve(s->coinsCurve, d) * float(s->coinsMin));
    s->coinsMax = EnTruncate(EnCurve(s->coinsCurve, d) * float(s->coinsMax));
    s->health = EnTruncate(EnCurve(s->healthCurve, d) * float(s->health));
    s->maxHealth = EnTruncate(EnCurve(s->healthCurve, d) * float(s->maxHealth));
    s->killPoints = EnTruncate(EnCurve(s->pointsCurve, d) * float(s->killPoints));
    s->hitPoints = EnTruncate(EnCurve(s->pointsCurve, d) * float(s->hitPoints));
}

// Carries damage and fire rate from the settings to the guns they name. attackKind 0 points into
// the weapon's guns and 1 into its secondary guns; other kinds have no gun to tune. An index
// outside the chosen list is skipped.
void Enemy_TuneGuns(Enemy* self)
{
    if (!pm::Exists(self->weapon))
        return;
    const float d = EnDifficulty();
    const size_t count = managed::ArrayGetLengthOrZero(self->stats->settings);
    for (size_t i = 0; i < count; ++i)
    {
        auto* settings = pm::RefAt<BehaviourSettings>(self->stats->settings, i);
        if (settings == nullptr || (settings->attackKind != 0 && settings->attackKind != 1))
            continue;
        managed::ListObject* list = settings->attackKind == 0 ? self->weapon->guns : self->weapon->secondaryGuns;
        if (settings->gunIndex < 0 || settings->gunIndex >= pm::Count(list))
            continue;
        WeaponGun* gun = pm::At<WeaponGun*>(list, settings->gunIndex);
        if (!pm::Exists(gun))
            continue;
        const int32_t damage = EnTruncate(float(settings->baseDamage) * EnCurve(settings->damageCurve, d));
        // A result of 0 or less leaves the gun's own value. A base of 3 with a factor of 1.5 sets
        // 4, while a base of 1 with 0.5 is cut to 0 and sets nothing.
        if (damage > 0)
            gun->damageOverride = damage;
        const int32_t rate = EnTruncate(float(settings->baseRate) * EnCurve(settings->rateCurve, d));
        if (rate > 0)
            gun->roundsPerMinute = rate;
        // Called after roundsPerMinute is written, so that it works from the new rate.
        WeaponGun_SetFireRate(gun);
    }
}

// Picks one of the main keys at random; the upper end of the draw is exclusive, so the index stays
// in the list. The warning about missing keys is logged once per instance, as its flag is never
// cleared here.
void Enemy_CreateMainBehaviour(Enemy* self)
{
    const int32_t count = pm::Count(self->mainBehaviourKeys);
    if (count == 0)
    {
        // A prefab without main keys has no main behaviour (the pick would index an empty list).
        if (!self->warnedNoMainKeys)
            LogTool_Log(ge::kNoMainKeysText + EnName(self), 4, 12);
        self->warnedNoMainKeys = true;
        self->mainBehaviour = nullptr;
        return;
    }
    managed::String* key = pm::At<managed::String*>(self->mainBehaviourKeys, ve::Random_Range(0, count));
    // The main behaviour borrows settings entry 0. An enemy without settings therefore gets no
    // main behaviour, even for a kind that takes no settings.
    self->mainBehaviour = Enemy_CreateBehaviour(self, key, 0);
}

// Fills one place in the list per slot key. The list is new, so behaviours left from an earlier
// run don't mix in.
void Enemy_CreateSlotBehaviours(Enemy* self)
{
    self->behaviours = pm::NewList(EnemyBehaviourInterface());
    const int32_t slots = pm::Count(self->slotBehaviourKeys);
    for (int32_t i = 0; i < slots; ++i)
    {
        const std::string entry = EnUtf8(pm::At<managed::String*>(self->slotBehaviourKeys, i));
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;)
        {
            // An entry may name several behaviours with commas between them, one of which is
            // drawn: "a,b" gives each an even chance, and "a,a,b" favours a by two to one. Spaces
            // aren't trimmed, so "a, b" offers " b", which is a different key. An empty entry
            // still yields one part, so the draw below never has an empty range.
            const size_t comma = entry.find(',', start);
            parts.push_back(entry.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        const std::string& part = parts[size_t(ve::Random_Range(0, int32_t(parts.size())))];
        // A null result is added as well, so that a behaviour's place in the list stays the same
        // as its slot and settings number.
        pm::Add<managed::Object*>(self->behaviours, Enemy_CreateBehaviour(self, managed::StringNew(part.c_str()), i));
    }
}

// Makes the behaviour a key names and begins it on this enemy. The slot must have a settings
// entry, which is checked before the key is looked at. A missing or unknown key gives null, and
// callers must accept that.
managed::Object* Enemy_CreateBehaviour(Enemy* self, managed::String* key, int32_t slot)
{
    const size_t settingsCount = managed::ArrayGetLengthOrZero(self->stats != nullptr ? self->stats->settings : nullptr);
    if (slot < 0 || size_t(slot) >= settingsCount)
    {
        LogTool_Log(ge::kSlotPastSettingsText + std::to_string(slot) + " on " + EnName(self), 4, 12);
        return nullptr;
    }
    if (key == nullptr)
        return nullptr;
    auto* settings = pm::RefAt<BehaviourSettings>(self->stats->settings, size_t(slot));
    const std::string text = EnUtf8(key);
    managed::Object* made = nullptr;
    if (text == ge::kHoverKey)
        made = NewHoverBehaviour();
    else if (text == ge::kPathKey)
        made = managed::ArrayGetLengthOrZero(self->stats->path) > 1 ? NewPathFlightBehaviour() : NewHoverBehaviour();
    else if (text == ge::kDiveKey)
        made = NewPathDiveBehaviour();
    else if (text == ge::kAimKey)
        made = NewAimTurretBehaviour(settings);
    else if (text == ge::kSweepKey)
        made = NewSweepTurretBehaviour(settings);
    else if (text == ge::kSwingKey)
        made = NewSwingBehaviour(settings);
    // Begin runs before the caller has stored the result, so at that time neither mainBehaviour
    // nor the slot list holds this object yet.
    if (made != nullptr)
        EnemyBehaviour_Begin(made, self);
    return made;
}

// Puts a hover in place of the main behaviour. The field is set before Begin, so the new behaviour
// is already the enemy's main one while it begins. The replaced behaviour isn't stopped here.
void Enemy_FallBackToHover(Enemy* self)
{
    managed::Object* hover = NewHoverBehaviour();
    self->mainBehaviour = hover;
    EnemyBehaviour_Begin(hover, self);
}

// Blanks the entry and keeps the list's length. Enemy_FixedUpdate may be walking the list when a
// behaviour clears itself, and removing the entry would shift the next one into its place and make
// the loop skip it.
void Enemy_ClearBehaviour(Enemy* self, managed::Object* behaviour)
{
    const int32_t count = pm::Count(self->behaviours);
    for (int32_t i = 0; i < count; ++i)
        if (pm::At<managed::Object*>(self->behaviours, i) == behaviour)
            pm::At<managed::Object*>(self->behaviours, i) = nullptr;
}

// Maps an attack kind to the weapon: 0 pulls the trigger of the gun at the index, 1 works the
// secondary guns and 2 fires the special. The index matters for kind 0 alone. Without a weapon
// nothing happens.
void Enemy_StartAttack(Enemy* self, int32_t kind, int32_t index)
{
    if (!pm::Exists(self->weapon))
        return;
    if (kind == 0)
        Weapon_PullTrigger(self->weapon, index);
    else if (kind == 1)
        Weapon_UpdateSecondary(self->weapon);
    else if (kind == 2)
        Weapon_FireSpecial(self->weapon);
}

// Kind 0 releases the one trigger, while kinds 1 and 2 reset the weapon's guns as a whole.
// Stopping a secondary attack therefore also affects a primary one under way on the same weapon.
void Enemy_StopAttack(Enemy* self, int32_t kind, int32_t index)
{
    if (!pm::Exists(self->weapon))
        return;
    if (kind == 0)
        Weapon_ReleaseTrigger(self->weapon, index);
    else if (kind == 1 || kind == 2)
        Weapon_ResetGuns(self->weapon);
}

// Forgets the behaviours without stopping them and clears dying and crashed. Because it clears
// dying, Enemy_OnHit has to call it before Enemy_DeathSequence, which sets the flag.
void Enemy_ResetBehaviours(Enemy* self)
{
    self->behaviours = pm::NewList(EnemyBehaviourInterface());
    self->mainBehaviour = nullptr;
    self->dying = false;
    self->crashed = false;
}

bool Enemy_IsEngaged(Enemy* self) { return self->engaged; }

// Opens the discovery card the first time a species is met at a suitable moment. The entry's value
// is true once the card was shown. When the card isn't due or the run is held, the value stays
// false, so a later enemy of the species can raise it.
void Enemy_CheckFirstSighting(Enemy* self)
{
    SpeciesEntry* entry = DataStore_GetSpeciesEntry(self->speciesKey);
    if (entry == nullptr)
    {
        LogTool_Log(ge::kNoSpeciesText + EnUtf8(self->speciesKey), 4, 18);
        return;
    }
    DataStore* store = DataStore::GetInstance();
    TimeScaler* clock = TimeScaler::GetInstance();
    const float now = pm::Exists(clock) ? TimeScaler_GetGameTime(clock) : 0.0f;
    SaveData* save = pm::Exists(store) ? store->save : nullptr;
    // The game clock starts again with every session while the save keeps the last card's time: a
    // stored time ahead of the clock is from an earlier session and counts as long past. The
    // interval spaces cards: before the first (a save that never showed one) a card is due at once,
    // so that the species met in a run's first seconds opens its card too.
    const bool firstCard = save != nullptr && (save->lastDiscoveryKey == nullptr || managed::StringGetLength(save->lastDiscoveryKey) == 0);
    // With a last card at 500, a clock of 20 counts as a new session and is due at once, while a
    // clock of 501 still has to wait out the interval. Without a save no card is due.
    const bool cardDue = save != nullptr && (firstCard || now > save->lastDiscoveryTime + ge::kCardInterval || now < save->lastDiscoveryTime);
    // A card opens over a run that plays, never over the pause, the continue offer, the countdown,
    // another card, the level's end or a summary, nor in the tutorial: the species stays unseen and
    // raises its card at a later sighting.
    GameDirector* director = GameDirector_Find();
    auto* runner = director != nullptr ? ve::CastAs<PlayerController>(director->player) : nullptr;
    const char* held = GameFlow::WhatHoldsTheRun();
    // Without a player the run still counts as playing; with one, it must be neither dead nor
    // finished.
    const bool runPlays = director != nullptr && held == nullptr && (runner == nullptr || (!runner->isDead && !runner->isFinished)) && !self->inTutorial;
    if (!entry->value && cardDue && held != nullptr)
    {
        LogTool_Log(std::string(ge::kCardPassedOverText) + held + ": " + EnUtf8(self->speciesKey), 1, 12);
        return;
    }
    if (!entry->value && cardDue && runPlays)
    {
        save->lastDiscoveryKey = self->speciesKey;
        // The species is marked, the time stored and the save written before the screen opens, so
        // another sighting finds this one already recorded.
        DataStore_SetSpeciesValue(self->speciesKey, true);
        save->lastDiscoveryTime = now;
        DataStore_Save();
        GameFlow::OpenScreen(ge::kCardScreen);
        return;
    }
    LogTool_Log("Enemy: species already seen or card too soon: " + EnUtf8(self->speciesKey), 1, 12);
}

// Keeps the colliders on just while the enemy is near its target. The first collider stands for
// the state of the others, so they are written when the state changes and not at each step. With a
// range of 50 and a target at z 80, an enemy at 120 (gap 40) has them on and one at 130 (gap 50)
// has them off. Past the target the gap is negative, so they stay on.
void Enemy_ToggleColliders(Enemy* self)
{
    const size_t count = managed::ArrayGetLengthOrZero(self->colliders);
    if (count == 0 || self->colliderRange <= 0.0f || !pm::Exists(self->target))
        return;
    const float gap = EnZ(self) - ve::Transform_get_position(self->target).z;
    auto* first = pm::RefAt<ve::Collider>(self->colliders, 0);
    if (!pm::Exists(first))
        return;
    const bool enabled = ve::Collider_get_enabled(first);
    bool wanted = enabled;
    if (gap < self->colliderRange && !enabled)
        wanted = true;
    else if (gap >= self->colliderRange && enabled)
        wanted = false;
    if (wanted == enabled)
        return;
    for (size_t i = 0; i < count; ++i)
        if (auto* collider = pm::RefAt<ve::Collider>(self->colliders, i); pm::Exists(collider))
            ve::Collider_set_enabled(collider, wanted);
}

void Enemy_Update(Enemy* self)
{
    SpawnedObject_Update(self);
    // An enemy tied to the world's speed takes it over each frame, for flying and for falling
    // alike. Without a director the speed is 0.
    if (self->matchWorldSpeed && self->stats != nullptr)
    {
        GameDirector* director = EnDirector();
        const float speed = (director != nullptr ? director->worldSpeed : 0.0f) * self->worldSpeedFactor;
        self->stats->speed = speed;
        self->stats->cruiseSpeed = speed;
    }
}

// Does nothing of its own until the enemy is engaged. A dying enemy no longer steps its behaviours
// but still goes through the checks below, so a wreck left behind is removed like a living enemy.
void Enemy_FixedUpdate(Enemy* self)
{
    Actor_FixedUpdate(self);
    if (!self->engaged)
        return;
    if (!self->dying)
    {
        // Index by count each time: a behaviour may clear itself (its entry goes null).
        for (int32_t i = 0; i < pm::Count(self->behaviours); ++i)
            if (managed::Object* b = pm::At<managed::Object*>(self->behaviours, i); b != nullptr)
                EnemyBehaviour_Step(b);
        if (self->mainBehaviour != nullptr)
            EnemyBehaviour_Step(self->mainBehaviour);
    }
    if (!pm::Exists(self->target))
        return;
    GameDirector* director = EnDirector();
    // Outside play, or on an inactive object, enemies are neither removed nor stopped; just the
    // colliders follow the distance.
    if (!ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(self)) || director == nullptr || director->state != GameFlow::kStatePlaying)
    {
        Enemy_ToggleColliders(self);
        return;
    }
    const float targetZ = ve::Transform_get_position(self->target).z;
    const float z = EnZ(self);
    // The target has to be ahead by more than the set distance, so an enemy level with it isn't
    // removed yet.
    if (z + ge::kPassedDistance < targetZ && self->despawnWhenPassed)
    {
        Enemy_ResetBehaviours(self);
        ve::MonoBehaviour_StopAllCoroutines(self);
        EnReleaseLoop(self);
        EnSetDeathObjects(self, false);
        EnRemoveLive(self);
        LogTool_Log("Enemy: passed and removed: " + EnName(self), 1, 12);
        // Despawning comes last, after the routines, the sound and the director's entry are gone.
        // Nothing may touch the enemy after it, hence the return.
        Actor_CallDespawn(self);
        return;
    }
    // With a stopDistance of 30 and the enemy at z 100, this holds once the target reaches z 70.
    // Slot behaviours stop for good, as the list is emptied, and the count in the condition keeps
    // this from running again. The main behaviour goes on.
    if (targetZ >= z - float(self->stats->stopDistance) && pm::Count(self->behaviours) > 0)
    {
        LogTool_Log("Enemy: stop distance " + std::to_string(self->stats->stopDistance) + " at " + std::to_string(z) + " / " + std::to_string(targetZ), 1, 12);
        for (int32_t i = 0; i < pm::Count(self->behaviours); ++i)
            if (managed::Object* b = pm::At<managed::Object*>(self->behaviours, i); b != nullptr)
                EnemyBehaviour_Stop(b);
        pm::Clear(self->behaviours);
    }
    Enemy_ToggleColliders(self);
}

// Takes a hit. An enemy not yet engaged ignores it unless it is forced. The result doesn't mean
// "damaged": a hit the enemy survives returns false in normal play and true in the tutorial, and a
// kill returns true in both.
bool Enemy_OnHit(Enemy* self, managed::Object* hitter, bool force)
{
    if (hitter == nullptr)
        return false;
    if (!self->engaged && !force)
        return false;
    // A dying enemy is past its kill: a further hit would pay it again.
    if (self->dying)
        return false;
    EnStop(self, self->mainStartRoutine);
    EnStop(self, self->slotStartRoutine);
    ShotInfo* shot = IDamageSource_GetShot(hitter);
    if (shot == nullptr)
        return false;
    EnemyStats* stats = self->stats;
    // Damage loses its fraction, so 1.9 takes one point and 0.5 takes none. Health may drop below
    // 0.
    stats->health -= EnTruncate(shot->damage);
    if (pm::Exists(self->flightEffects))
        FlightEffects_Flash(self->flightEffects, 1.0f - float(stats->health) / float(stats->maxHealth));
    else
        LogTool_Log(ge::kNoFlashText + EnName(self), 4, 12);
    if (self->inTutorial)
    {
        // A tutorial kill pays nothing and isn't counted as a kill; it reports the tutorial step
        // in place of that, if the service is there.
        if (stats->health > 0)
            return true;
        const GameServices& services = GetGameServices();
        if (services.tutorialDirectorMarkStep6Done != nullptr)
            services.tutorialDirectorMarkStep6Done();
        Actor_CallPlayDeathEffects(self);
    }
    else
    {
        if (stats->health > 0)
        {
            EnAddScore(stats->hitPoints);
            return false;
        }
        GameDirector* director = EnDirector();
        if (director != nullptr)
            director->CountKill(stats->kind);
        Enemy_DropReward(self);
        EnAddScore(stats->killPoints);
        DataStore_AddKill(stats->kind);
        LogTool_Log("Enemy: killed " + EnName(self), 2, 12);
    }
    // Has to run before the death below, because it clears the dying flag that Enemy_DeathSequence
    // sets. The other way round, the wreck could be hit and paid for again.
    Enemy_ResetBehaviours(self);
    EnReleaseLoop(self);
    if (self->flyOnAfterPath)
        Enemy_DeathSequence(self);
    else
        Actor_CallDie(self);
    return true;
}

// Pays the coins and stunt bonuses of a kill. A failed draw ends it all, so without a drop there
// is no bonus for a flip or a jump either.
void Enemy_DropReward(Enemy* self)
{
    EnemyStats* s = self->stats;
    if (s->dropChance < 1.0f && ve::Random_Range(0.0f, 1.0f) >= s->dropChance)
        return;
    // The upper bound is exclusive for whole numbers: a minimum of 2 and a maximum of 5 give 2, 3
    // or 4 coins.
    EnAddCoins(ve::Random_Range(s->coinsMin, s->coinsMax));
    // The two stunts are tested separately. A player who flips during a jump gets both, 4 and 9
    // extra shares, and two popups.
    if (EnPlayerFlag(&PlayerController::isFlipping))
        EnStuntKill(self, ge::kFlipKillEvent, 4, 5);
    if (EnPlayerFlag(&PlayerController::isJumping))
        EnStuntKill(self, ge::kJumpKillEvent, 9, 10);
}

// Pays extra shares of the kill and hit points. The coins are drawn anew and not copied from the
// drop already paid: a draw of 3 with extra 4 adds 12, and with a drop chance below 1 this second
// draw may fail.
void Enemy_AwardPoints(Enemy* self, int32_t extra)
{
    EnemyStats* s = self->stats;
    EnAddScore(s->killPoints * extra);
    EnAddScore(s->hitPoints * extra);
    if (EnDrawSucceeds(s->dropChance))
        EnAddCoins(ve::Random_Range(s->coinsMin, s->coinsMax) * extra);
    LogTool_Log("Enemy: award x" + std::to_string(extra) + " on " + EnName(self), 6, 12);
}

void Enemy_Die(Enemy* self)
{
    Actor_Die(self);
    EnRemoveLive(self);
}

// The behaviours are stopped while the enemy is still whole; the Actor's part, which takes it out
// of the world, follows.
void Enemy_Despawn(Enemy* self)
{
    EnStopAll(self);
    Actor_Despawn(self);
}

// Turns the enemy into a wreck. It either tumbles, drifts or plays its death effects where it is,
// and tumbling wins if both falls are set.
void Enemy_DeathSequence(Enemy* self)
{
    self->dying = true;
    EnSetLive(self, false);
    EnStopAll(self);
    // Must come before a fall routine is started below, or it would stop that one as well. The two
    // start handles are dropped next, as their routines have just ended.
    ve::MonoBehaviour_StopAllCoroutines(self);
    self->mainStartRoutine = nullptr;
    self->slotStartRoutine = nullptr;
    SpawnedObject_PlayEffects(self);
    if (FlightEffects* effects = ve::Component_GetComponent<FlightEffects>(self); pm::Exists(effects))
        FlightEffects_SetFlying(effects, false);
    if (pm::Exists(self->weapon))
        Weapon_ResetGuns(self->weapon);
    self->mainBehaviour = nullptr;
    pm::Clear(self->behaviours);
    // A tumbling enemy plays no death effects yet: they come from Enemy_PushBack when it strikes
    // something. A drifting one plays them now.
    if (self->tumbleOnDeath)
        EnStart(self, Enemy_TumbleRoutine(self));
    else if (self->driftOnDeath)
    {
        Actor_CallPlayDeathEffects(self);
        EnStart(self, Enemy_DriftRoutine(self));
    }
    else
    {
        if (self->useAnimator && pm::Exists(self->animator))
        {
            ve::Animator_SetTrigger(self->animator, self->deathTrigger);
            LogTool_Log("Enemy: death trigger " + EnUtf8(self->deathTrigger), 3, 18);
        }
        Actor_CallPlayDeathEffects(self);
    }
    EnSetLive(self, false);
    self->dying = true;
    EnSetDeathObjects(self, true);
}

// Called for a wreck that strikes something; a living enemy ignores it. The push is one unit long,
// about 0.707 down and 0.707 toward smaller z.
void Enemy_PushBack(Enemy* self, managed::String* hitterName)
{
    if (!self->dying)
        return;
    const float n = 1.0f / std::sqrt(2.0f);
    ve::Transform_Translate(EnTransform(self), Vector3{0.0f, -n, -n}, int32_t(ve::Space::World));
    // A hitter whose name holds the soft marker just pushes the wreck, which goes on falling.
    // Other hitters set off the death effects and set crashed, which EnFallEnds reads to end the
    // fall.
    if (EnUtf8(hitterName).find(ge::kSoftBlockMarker) != std::string::npos)
        return;
    Actor_CallPlayDeathEffects(self);
    self->crashed = true;
}

// These wrap the file's own iterators as the managed objects that StartCoroutine takes. Calling
// one starts nothing by itself; the result has to be passed to StartCoroutine.
managed::Object* Enemy_WaitToActivate(Enemy* self) { return EnWaitToActivate(self).Get(); }
managed::Object* Enemy_WaitToEngage(Enemy* self) { return EnWaitToEngage(self).Get(); }
managed::Object* Enemy_StartMainBehaviour(Enemy* self) { return EnStartMain(self).Get(); }
managed::Object* Enemy_StartSlotBehaviours(Enemy* self) { return EnStartSlots(self).Get(); }
managed::Object* Enemy_TumbleRoutine(Enemy* self) { return EnTumble(self).Get(); }
managed::Object* Enemy_DriftRoutine(Enemy* self) { return EnDrift(self).Get(); }

void FillEnemyServices(GameServices& services) { services.enemyBegin = &EnBeginService; }

// Registers the classes with the managed runtime. The order matters: the settings class must exist
// before the stats name an array of it, and the behaviour interface is declared from the Enemy
// class before the fields that use it.
void DeclareEnemyClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    // Marks run state that isn't serialized, so it is not stored with a prefab. A new field that
    // designers set must not carry this flag, and one that changes during play should.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* transform = ClassOf<Transform>();
    Class* curve = ClassOf<ve::AnimationCurve>();

    auto settings = DeclareClass<BehaviourSettings>(image, "", "BehaviourSettings", nullptr, kClassPublic | kClassSerializable);
    settings.Field("part", &BehaviourSettings::part);
    settings.Field("fireAngle", &BehaviourSettings::fireAngle);
    settings.Field("leadTarget", &BehaviourSettings::leadTarget);
    settings.Field("armed", &BehaviourSettings::armed);
    settings.Field("turnSpeed", &BehaviourSettings::turnSpeed);
    settings.Field("projectileSpeed", &BehaviourSettings::projectileSpeed);
    settings.Field("damageCurve", &BehaviourSettings::damageCurve);
    settings.Field("baseDamage", &BehaviourSettings::baseDamage);
    settings.Field("rateCurve", &BehaviourSettings::rateCurve);
    settings.Field("baseRate", &BehaviourSettings::baseRate);
    settings.Field("attackKind", &BehaviourSettings::attackKind);
    settings.Field("gunIndex", &BehaviourSettings::gunIndex);
    settings.Field("twoPartAim", &BehaviourSettings::twoPartAim);
    settings.Field("yawPart", &BehaviourSettings::yawPart);
    settings.Field("pitchPart", &BehaviourSettings::pitchPart);
    settings.Field("clampAngles", &BehaviourSettings::clampAngles);
    settings.Field("yawRange", &BehaviourSettings::yawRange);
    settings.Field("pitchRange", &BehaviourSettings::pitchRange);
    settings.InstanceMethod<&BehaviourSettings_ctor>(".ctor");

    auto stats = DeclareClass<EnemyStats>(image, "", "EnemyStats", nullptr, kClassPublic | kClassSerializable);
    stats.Field("hitPoints", &EnemyStats::hitPoints);
    stats.Field("killPoints", &EnemyStats::killPoints);
    stats.Field("pointsCurve", &EnemyStats::pointsCurve);
    stats.Field("coinsMin", &EnemyStats::coinsMin);
    stats.Field("coinsMax", &EnemyStats::coinsMax);
    stats.Field("coinsCurve", &EnemyStats::coinsCurve);
    stats.Field("dropChance", &EnemyStats::dropChance);
    stats.Field("speed", &EnemyStats::speed);
    stats.Field("cruiseSpeed", &EnemyStats::cruiseSpeed);
    stats.Field("healthCurve", &EnemyStats::healthCurve);
    stats.Field("health", &EnemyStats::health);
    stats.Field("maxHealth", &EnemyStats::maxHealth);
    stats.Field("kind", &EnemyStats::kind);
    stats.Field("stopDistance", &EnemyStats::stopDistance);
    stats.Field("activationDistance", &EnemyStats::activationDistance);
    stats.Field("engageDistance", &EnemyStats::engageDistance);
    stats.Field("hover", &EnemyStats::hover);
    stats.Field("hoverHeightA", &EnemyStats::hoverHeightA);
    stats.Field("hoverHeightB", &EnemyStats::hoverHeightB);
    stats.Field("hoverLegTime", &EnemyStats::hoverLegTime);
    // Arrays and lists name their element class here, because the native field type doesn't tell
    // it.
    stats.FieldOf("path", &EnemyStats::path, TypeRef{ArrayClassOf(transform, 1)});
    stats.Field("loopPath", &EnemyStats::loopPath);
    stats.FieldOf("settings", &EnemyStats::settings, TypeRef{ArrayClassOf(settings.Get(), 1)});
    (void)curve;

    auto enemy = DeclareClass<Enemy>(image, "", "Enemy", ClassOf<Actor>());
    DeclareEnemyBehaviourInterface(image, enemy.Get());
    enemy.Field("enemyKey", &Enemy::enemyKey);
    enemy.Field("speciesKey", &Enemy::speciesKey);
    enemy.Field("weapon", &Enemy::weapon);
    enemy.Field("stats", &Enemy::stats);
    enemy.FieldOf("mainBehaviourKeys", &Enemy::mainBehaviourKeys, TypeRef{pm::ListClassOf(pm::StringClass())});
    enemy.FieldOf("slotBehaviourKeys", &Enemy::slotBehaviourKeys, TypeRef{pm::ListClassOf(pm::StringClass())});
    enemy.FieldOf("behaviours", &Enemy::behaviours, TypeRef{pm::ListClassOf(EnemyBehaviourInterface())}, kState);
    enemy.FieldOf("mainBehaviour", &Enemy::mainBehaviour, TypeRef{EnemyBehaviourInterface()}, kState);
    enemy.Field("target", &Enemy::target, kState);
    enemy.Field("engaged", &Enemy::engaged, kState);
    enemy.Field("loopClip", &Enemy::loopClip);
    enemy.FieldOf("loopSound", &Enemy::loopSound, TypeRef{ClassOf<ve::MonoBehaviour>()}, kState);
    enemy.Field("routeName", &Enemy::routeName, kState);
    enemy.Field("flyOnAfterPath", &Enemy::flyOnAfterPath);
    enemy.Field("slowDownAfterPath", &Enemy::slowDownAfterPath);
    enemy.FieldOf("deathObjects", &Enemy::deathObjects, TypeRef{ArrayClassOf(ClassOf<ve::GameObject>(), 1)});
    enemy.Field("dying", &Enemy::dying, kState);
    enemy.Field("liveObject", &Enemy::liveObject);
    enemy.Field("tumbleOnDeath", &Enemy::tumbleOnDeath);
    enemy.Field("crashed", &Enemy::crashed, kState);
    enemy.Field("driftOnDeath", &Enemy::driftOnDeath);
    enemy.Field("fallAfterCrash", &Enemy::fallAfterCrash);
    enemy.Field("useAnimator", &Enemy::useAnimator);
    enemy.Field("deathTrigger", &Enemy::deathTrigger);
    enemy.Field("spawnTrigger", &Enemy::spawnTrigger);
    enemy.Field("animator", &Enemy::animator);
    enemy.Field("floorY", &Enemy::floorY);
    enemy.Field("inTutorial", &Enemy::inTutorial, kState);
    enemy.FieldOf("colliders", &Enemy::colliders, TypeRef{ArrayClassOf(ClassOf<ve::Collider>(), 1)});
    enemy.Field("colliderRange", &Enemy::colliderRange);
    enemy.Field("pollWait", &Enemy::pollWait, kState);
    enemy.Field("optionObject", &Enemy::optionObject);
    enemy.Field("flightEffects", &Enemy::flightEffects);
    enemy.Field("mirrored", &Enemy::mirrored, kState);
    enemy.Field("worldSpeedFactor", &Enemy::worldSpeedFactor);
    enemy.Field("matchWorldSpeed", &Enemy::matchWorldSpeed);
    enemy.Field("mainStartRoutine", &Enemy::mainStartRoutine, kState);
    enemy.Field("slotStartRoutine", &Enemy::slotStartRoutine, kState);
    enemy.Field("despawnWhenPassed", &Enemy::despawnWhenPassed);
    enemy.Field("warnedNoMainKeys", &Enemy::warnedNoMainKeys, kState);
    enemy.InstanceMethod<&Enemy_ctor>(".ctor");
    enemy.InstanceMethod<&Enemy_Update>("Update", kVirtual);
    enemy.InstanceMethod<&Enemy_OnDestroy>("OnDestroy", kMethodPrivate);
    enemy.InstanceMethod<&Enemy_FixedUpdate>("FixedUpdate", kVirtual);
    // The native parameter is a plain object, so its interface type is given by hand.
    enemy.InstanceMethod<&Enemy_OnHit>("OnHit", kVirtual).Param(0, IDamageSourceClass(), "hitter");
    g_EnemyMethods.die = enemy.InstanceMethod<&Enemy_Die>("Die", kVirtual).Get();
    g_EnemyMethods.despawn = enemy.InstanceMethod<&Enemy_Despawn>("Despawn", kVirtual).Get();
    enemy.InstanceMethod<&Enemy_Begin>("Begin");
    enemy.InstanceMethod<&Enemy_ApplyDefinition>("ApplyDefinition");
    enemy.InstanceMethod<&Enemy_ScaleStatsByDifficulty>("ScaleStatsByDifficulty");
    enemy.InstanceMethod<&Enemy_TuneGuns>("TuneGuns");
    enemy.InstanceMethod<&Enemy_CreateMainBehaviour>("CreateMainBehaviour");
    enemy.InstanceMethod<&Enemy_CreateSlotBehaviours>("CreateSlotBehaviours");
    enemy.InstanceMethod<&Enemy_FallBackToHover>("FallBackToHover");
    enemy.InstanceMethod<&Enemy_StartAttack>("StartAttack");
    enemy.InstanceMethod<&Enemy_StopAttack>("StopAttack");
    enemy.InstanceMethod<&Enemy_ResetBehaviours>("ResetBehaviours");
    enemy.InstanceMethod<&Enemy_IsEngaged>("IsEngaged");
    enemy.InstanceMethod<&Enemy_CheckFirstSighting>("CheckFirstSighting");
    enemy.InstanceMethod<&Enemy_ToggleColliders>("ToggleColliders");
    enemy.InstanceMethod<&Enemy_AwardPoints>("AwardPoints");
    enemy.InstanceMethod<&Enemy_DropReward>("DropReward");
    enemy.InstanceMethod<&Enemy_DeathSequence>("DeathSequence");
    enemy.InstanceMethod<&Enemy_PushBack>("PushBack");
}
