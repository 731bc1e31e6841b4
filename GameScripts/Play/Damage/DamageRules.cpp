/*
 * Turns a dealer's contacts into damage, statistics, bonuses, effects and the return to the pool.
 * The dealers keep their own state and pass in what a step needs; the one thing held here is the
 * class handle of LandingSurface. Arming fills the owner tag that the blast, the hit queries and
 * the hit counter later compare against, so it has to come before them. Engine objects and
 * services are looked up again on every call, and a missing clock, director, player or pool leads
 * to a neutral value or a skipped step.
 */
#include "GameScripts/Play/Damage/DamageRules.h"

#include <algorithm>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Actors/NumberPopup.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Transform;
    using ve::Vector3;

    // Null until DeclareDamageRulesClasses has run, so LandingSurfaceClass() has nothing to give
    // before that.
    managed::Class* g_LandingSurfaceClass = nullptr;

    // Folds a clock that fails the Exists check into plain null, so the callers below need just
    // one null test.
    TimeScaler* RulesClock()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return pm::Exists(clock) ? clock : nullptr;
    }

    Vector3 RulesPosition(ve::Component* component) { return ve::Transform_get_position(ve::Component_get_transform(component)); }

    // Gives the address of element 0, from which the queries index the records in place. The array
    // must hold at least one hit, which is why the callers test their count first.
    ve::RaycastHit* RulesHits(managed::Array* hits)
    {
        return static_cast<ve::RaycastHit*>(managed::ArrayElementAddress(hits, sizeof(ve::RaycastHit), 0));
    }

    // Gives null without a director, when the director's player is not a PlayerController, or when
    // that player no longer exists.
    PlayerController* RulesPlayer()
    {
        GameDirector* director = GameDirector_Find();
        if (director == nullptr)
            return nullptr;
        PlayerController* player = ve::CastAs<PlayerController>(director->player);
        return pm::Exists(player) ? player : nullptr;
    }

    // Takes pointers to the dealer's fields, not their values, so every look sees the present
    // pooled flag and systems array and writes the applied scale back into the dealer. Those
    // fields must therefore outlive the running watch.
    managed::Iterator RulesWatch(ve::MonoBehaviour* dealer, const bool* pooled, managed::Array* const* systems, float* applied)
    {
        for (;;)
        {
            // Tested ahead of the systems on every round, so a dealer switched off or taken out of
            // pooling during the wait ends the watch without touching its particles again.
            if (!ve::GameObject_get_activeSelf(ve::Component_get_gameObject(dealer)) || !*pooled)
                co_return;
            DamageApplyTimeScale(*systems, *applied);
            co_yield ve::NewWaitForSeconds(GameDamage::kParticleWatchSeconds);
        }
    }
}

// ---- Shared steps ----
namespace GameDamage
{
    // Without a clock the delta is 0, so motion and fuses that are multiplied by it stand still.
    float Delta()
    {
        TimeScaler* clock = RulesClock();
        return clock != nullptr ? TimeScaler_GetDeltaTime(clock) : 0.0f;
    }
    // Falls back to 1, not 0, because 0 would make DamageApplyTimeScale pause the particles when
    // there is no clock.
    float TimeScale()
    {
        TimeScaler* clock = RulesClock();
        return clock != nullptr ? TimeScaler_GetTimeScale(clock) : 1.0f;
    }
    float GameTime()
    {
        TimeScaler* clock = RulesClock();
        return clock != nullptr ? TimeScaler_GetGameTime(clock) : 0.0f;
    }
    float WorldSpeed()
    {
        GameDirector* director = GameDirector_Find();
        return director != nullptr ? director->worldSpeed : 0.0f;
    }
    std::string Utf8(managed::String* text) { return GameData::TextOf(text); }
    std::string NameOf(ve::Component* component)
    {
        if (!pm::Exists(component))
            return std::string();
        return Utf8(ve::Object_get_name(ve::Component_get_gameObject(component)));
    }
}

// ---- Sides and actors ----
Actor* DamageActorOf(ve::Component* component)
{
    if (!pm::Exists(component))
        return nullptr;
    if (Actor* own = ve::Component_GetComponent<Actor>(component); pm::Exists(own))
        return own;
    return DamageActorInParents(component);
}

Actor* DamageActorInParents(ve::Component* component)
{
    if (!pm::Exists(component))
        return nullptr;
    Actor* actor = ve::Component_GetComponentInParent<Actor>(component);
    return pm::Exists(actor) ? actor : nullptr;
}

// Compares the characters exactly, case included. A null tag matches nothing, so a dealer whose
// owner tag is null spares no actor by its side.
bool DamageHasTag(ve::Component* component, managed::String* tag)
{
    if (!pm::Exists(component) || tag == nullptr)
        return false;
    managed::String* own = ve::Component_get_tag(component);
    if (own == nullptr)
        return false;
    // The lengths must agree before the characters are compared, since std::equal is given just
    // the first string's end and would read past a shorter tag.
    const int32_t length = managed::StringGetLength(own);
    if (length != managed::StringGetLength(tag))
        return false;
    return std::equal(managed::StringGetChars(own), managed::StringGetChars(own) + length, managed::StringGetChars(tag));
}

bool DamageIsPlayerTag(managed::String* tag)
{
    return tag != nullptr && managed::StringEquals(tag, GameNames::kPlayerTag);
}

// Reads the lifetime straight away, so shot must not be null. ownerTag is the dealer's own field,
// passed by reference and overwritten when a shooter actor is found.
DamageArming DamageArm(managed::String*& ownerTag, ShotInfo* shot, bool countWithoutActor)
{
    DamageArming arming;
    arming.fuse = shot->lifetime;
    Actor* shooter = pm::Exists(shot->shooter) ? DamageActorInParents(shot->shooter) : nullptr;
    if (shooter != nullptr)
    {
        arming.shooterActorFound = true;
        ownerTag = ve::Component_get_tag(shooter);
    }
    // Runs after the tag has been taken, so the shot counts for its present shooter. With no actor
    // found, the tag kept from before decides: if it is the player's, countWithoutActor true still
    // counts the shot and false does not.
    if ((arming.shooterActorFound || countWithoutActor) && DamageIsPlayerTag(ownerTag))
        DataStore_AddBulletFired();
    return arming;
}

// The data store's hit goes in first, so it is counted even when no director exists to hold the
// per-run counter.
void DamageCountHit(managed::String* ownerTag, DamageHitCounter counter)
{
    if (!DamageIsPlayerTag(ownerTag))
        return;
    DataStore_AddHit();
    GameDirector* director = GameDirector_Find();
    if (director == nullptr)
        return;
    switch (counter)
    {
    case DamageHitCounter::Bolt: ++director->primaryHits; break;
    case DamageHitCounter::Burst: ++director->secondaryHits; break;
    case DamageHitCounter::Thrown: ++director->specialHits; break;
    }
}

// ---- The area blast ----
DamageBlastResult DamageAreaBlast(const DamageBlastOptions& options)
{
    DamageBlastResult result;
    std::vector<Vector3> killPositions;
    std::vector<Enemy*> killedEnemies;
    Transform* self = ve::Component_get_transform(options.projectile);
    // The overlap is taken once, around the position the dealer has on entry. Moving the dealer
    // inside the loop therefore does not change who is caught.
    managed::Array* colliders = ve::Physics_OverlapSphere(ve::Transform_get_position(self), options.shot->blastRadius, options.mask);
    const size_t count = managed::ArrayGetLengthOrZero(colliders);
    for (size_t i = 0; i < count; ++i)
    {
        auto* collider = pm::RefAt<ve::Collider>(colliders, i);
        Actor* actor = DamageActorOf(collider);
        if (actor == nullptr || DamageHasTag(actor, options.ownerTag))
            continue;
        // Read before the hit, so that a pop-up for a kill appears where the actor stood, whatever
        // the hit does to it.
        const Vector3 at = ve::Transform_get_position(ve::Component_get_transform(actor));
        if (options.moveToActors)
            ve::Transform_set_position(self, at);
        // A true answer is counted as a kill. An actor that is not an Enemy still raises the kill
        // count and gets a pop-up position, but it is not in the list that receives points.
        if (Actor_CallOnHit(actor, options.hitter, false))
        {
            killPositions.push_back(at);
            ++result.kills;
            if (Enemy* enemy = ve::CastAs<Enemy>(actor); enemy != nullptr)
                killedEnemies.push_back(enemy);
        }
        DamageCountHit(options.ownerTag, options.counter);
        ++result.hits;
    }
    // Leaves before the summary and the bonus, but after the hits have been dealt and counted, so
    // the returned totals and the statistics are complete.
    if (options.burstOrder && result.kills < 2)
        return result;
    const std::string summary = std::string(GameDamage::kBlastSummaryText) + std::to_string(result.kills) + GameDamage::kBlastHitsText + std::to_string(result.hits);
    if (options.burstOrder)
        LogTool_Log(summary, 3, 18);
    if (result.kills >= 2)
    {
        // The bonus equals the kills up to kMaxBonus: 3 kills give 3, and 7 kills give 5. The
        // pop-ups show this number.
        const int32_t bonus = std::min(result.kills, GameDamage::kMaxBonus);
        PlayerController* player = RulesPlayer();
        // A flipping or jumping player gets no pop-ups and no extra points, yet the analytics
        // event below is still sent. A missing player counts as being on the ground.
        const bool airborne = player != nullptr && (player->isFlipping || player->isJumping);
        if (!airborne)
        {
            PrefabPool* pool = PrefabPoolInstance();
            for (const Vector3& at : killPositions)
            {
                // One pop-up per kill. Without a pool, or when the spawned object has no
                // NumberPopup, a warning is logged for that kill and the loop goes on, so the
                // points are still awarded.
                Transform* popup = pool != nullptr ? PrefabPool_SpawnByKeyAt(pool, managed::StringNew(GameNames::kPoolPopupKey), at) : nullptr;
                NumberPopup* number = pm::Exists(popup) ? ve::Component_GetComponent<NumberPopup>(popup) : nullptr;
                if (pm::Exists(number))
                    NumberPopup_ShowValue(number, bonus);
                else
                    LogTool_Log(std::string(GameDamage::kNoPopupText), 4, 12);
            }
            // Passes one less than the bonus: with 3 kills each listed enemy is awarded 2, and
            // with 7 kills each is awarded 4.
            for (Enemy* enemy : killedEnemies)
                Enemy_AwardPoints(enemy, bonus - 1);
        }
        AnalyticsFacade* facade = AnalyticsFacade::GetInstance();
        if (pm::Exists(facade))
            AnalyticsFacade_LogEventValue(facade, managed::StringNew(GameDamage::kMultiKillEvent), managed::StringNew(GameDamage::kMultiKillParameter),
                                          float(bonus));
    }
    if (!options.burstOrder)
        LogTool_Log(summary, 3, 18);
    return result;
}

// ---- Impact, return, particle watch ----
void DamageImpactEffects(ve::Component* projectile, managed::Array* impactSounds, managed::Array* impactEffects)
{
    Transform* self = ve::Component_get_transform(projectile);
    const size_t sounds = managed::ArrayGetLengthOrZero(impactSounds);
    if (sounds > 0)
    {
        // The upper bound must be exclusive for the index to stay in range: 3 clips give 0, 1 or
        // 2. The cast to int32_t selects whole-number picking.
        auto* clip = pm::RefAt<ve::AudioClip>(impactSounds, size_t(ve::Random_Range(0, int32_t(sounds))));
        const GameServices& services = GetGameServices();
        if (pm::Exists(clip) && services.soundBoardPlayAtPosition != nullptr)
            services.soundBoardPlayAtPosition(clip, ve::Transform_get_position(self));
    }
    const size_t effects = managed::ArrayGetLengthOrZero(impactEffects);
    if (effects > 0)
    {
        auto* prefab = pm::RefAt<Transform>(impactEffects, size_t(ve::Random_Range(0, int32_t(effects))));
        PrefabPool* pool = PrefabPoolInstance();
        if (pm::Exists(prefab) && pool != nullptr)
            (void)PrefabPool_Spawn(pool, prefab, ve::Transform_get_position(self), ve::Transform_get_rotation(self));
    }
}

// Does nothing without a pool, so the projectile then stays in the scene. A dealer with no pool
// prefab set goes through DespawnAny, which is not given one.
void DamageReturnToPool(ve::Component* projectile, Transform* poolPrefab)
{
    PrefabPool* pool = PrefabPoolInstance();
    if (pool == nullptr)
        return;
    Transform* self = ve::Component_get_transform(projectile);
    if (pm::Exists(poolPrefab))
        PrefabPool_Despawn(pool, self, poolPrefab, false);
    else
        PrefabPool_DespawnAny(pool, self, false);
}

void DamageApplyTimeScale(managed::Array* systems, float& appliedTimeScale)
{
    const float scale = GameDamage::TimeScale();
    if (scale == appliedTimeScale)
        return;
    appliedTimeScale = scale;
    const size_t count = managed::ArrayGetLengthOrZero(systems);
    for (size_t i = 0; i < count; ++i)
    {
        auto* system = pm::RefAt<ve::ParticleSystem>(systems, i);
        if (!pm::Exists(system) || !ve::GameObject_get_activeSelf(ve::Component_get_gameObject(system)))
            continue;
        if (scale != 0.0f)
        {
            // Play is kept to paused systems, so one that has finished or was stopped is not
            // started again by a change of scale.
            if (ve::ParticleSystem_get_isPaused(system))
                ve::ParticleSystem_Play(system, true);
        }
        else if (!ve::ParticleSystem_get_isPaused(system))
            ve::ParticleSystem_Pause(system, true);
        ve::ParticleSystem_MainModule main = ve::ParticleSystem_get_main(system);
        if (ve::MainModule_get_simulationSpeed(&main) != scale)
            ve::MainModule_set_simulationSpeed(&main, scale);
    }
}

managed::Object* DamageWatchTimeScale(ve::MonoBehaviour* dealer, const bool* pooled, managed::Array* const* systems, float* appliedTimeScale)
{
    return RulesWatch(dealer, pooled, systems, appliedTimeScale).Get();
}

// ---- Nearest-hit queries ----
Actor* DamageNearestActor(ve::Component* dealer, managed::Array* hits, managed::String* ownerTag)
{
    const size_t count = managed::ArrayGetLengthOrZero(hits);
    ve::RaycastHit* records = count > 0 ? RulesHits(hits) : nullptr;
    // Taken before the walk, and the dealer is moved after it, so all distances are measured from
    // the same place.
    const Vector3 from = RulesPosition(dealer);
    Actor* nearest = nullptr;
    Vector3 point{};
    float best = 0.0f;
    for (size_t i = count; i-- > 0;)
    {
        ve::Collider* collider = ve::RaycastHit_get_collider(&records[i]);
        // Looks at the collider's own object alone, unlike DamageActorOf, so a child collider of
        // an actor is passed over here.
        Actor* actor = pm::Exists(collider) ? ve::Component_GetComponent<Actor>(collider) : nullptr;
        if (!pm::Exists(actor) || DamageHasTag(actor, ownerTag))
            continue;
        const float distance = GameDamage::SqrLength(GameDamage::Sub(records[i].m_Point, from));
        if (nearest == nullptr || distance < best)
        {
            nearest = actor;
            best = distance;
            point = records[i].m_Point;
        }
    }
    if (nearest != nullptr)
        ve::Transform_set_position(ve::Component_get_transform(dealer), point);
    return nearest;
}

Actor* DamageNearestActorInPlace(ve::Component* dealer, managed::Array* hits, managed::String* ownerTag, Transform* shooter)
{
    const size_t count = managed::ArrayGetLengthOrZero(hits);
    ve::RaycastHit* records = count > 0 ? RulesHits(hits) : nullptr;
    const Vector3 from = RulesPosition(dealer);
    Actor* nearest = nullptr;
    float best = 0.0f;
    for (size_t i = count; i-- > 0;)
    {
        Actor* actor = DamageActorOf(ve::RaycastHit_get_collider(&records[i]));
        // The shooter is recognised by comparing transforms, so the argument has to be the
        // transform of the actor's own object. A null shooter excludes nobody.
        if (actor == nullptr || DamageHasTag(actor, ownerTag) || ve::Component_get_transform(actor) == shooter)
            continue;
        const float distance = GameDamage::SqrLength(GameDamage::Sub(records[i].m_Point, from));
        if (nearest == nullptr || distance < best)
        {
            nearest = actor;
            best = distance;
        }
    }
    return nearest;
}

// A hit with no actor, such as scenery, qualifies too; just actors carrying the owner tag are
// passed over.
bool DamageMoveToHitPoint(ve::Component* dealer, managed::Array* hits, managed::String* ownerTag)
{
    const size_t count = managed::ArrayGetLengthOrZero(hits);
    ve::RaycastHit* records = count > 0 ? RulesHits(hits) : nullptr;
    // Walked from the last hit to the first, the last qualifying one seen is the first in array order.
    bool found = false;
    Vector3 point{};
    for (size_t i = count; i-- > 0;)
    {
        Actor* actor = DamageActorOf(ve::RaycastHit_get_collider(&records[i]));
        if (actor != nullptr && DamageHasTag(actor, ownerTag))
            continue;
        found = true;
        point = records[i].m_Point;
    }
    // Tests the chosen hit alone. If hit 0 qualifies with a zero point and hit 1 has a real one,
    // the answer is still false and the dealer stays put.
    if (!found || GameDamage::IsZero(point))
        return false;
    ve::Transform_set_position(ve::Component_get_transform(dealer), point);
    return true;
}

// ---- LandingSurface ----
managed::Class* LandingSurfaceClass() { return g_LandingSurfaceClass; }

// Registers LandingSurface as a MonoBehaviour with no fields or methods, since its presence on an
// object is all it conveys, and keeps the handle for LandingSurfaceClass().
void DeclareDamageRulesClasses(managed::Image* image)
{
    using namespace managed;
    auto surface = DeclareClass<LandingSurface>(image, "", "LandingSurface", ClassOf<ve::MonoBehaviour>());
    g_LandingSurfaceClass = surface.Get();
}
