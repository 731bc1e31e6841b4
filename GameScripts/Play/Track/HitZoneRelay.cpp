/*
 * Turns a collider's trigger contacts into deaths, push-backs and damage, chosen by the tag of the
 * touched object. HitZoneRelay_Start fills in a missing owner, and the contact handler then reads
 * owner, alternateOwner and enemy without changing them. DeclareHitZoneRelayClasses registers the
 * fields and both methods by name with the managed runtime.
 */
#include "GameScripts/Play/Track/HitZoneRelay.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Track/TrackText.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;

    // The handler accepts a plain Component; this adapter fixes the registered parameter type to
    // Collider.
    void HzOnTriggerEnter(HitZoneRelay* self, ve::Collider* other) { HitZoneRelay_OnTriggerEnter(self, other); }
}

void HitZoneRelay_Start(HitZoneRelay* self)
{
    // An owner set beforehand is kept. The search may find none, which leaves the enemy or the
    // alternate owner to act.
    if (!pm::Exists(self->owner))
        self->owner = ve::Component_GetComponentInParent<PlayerController>(self);
}

void HitZoneRelay_OnTriggerEnter(HitZoneRelay* self, ve::Component* other)
{
    if (!pm::Exists(other))
        return;
    ve::GameObject* object = ve::Component_get_gameObject(other);
    managed::String* tag = ve::GameObject_get_tag(object);
    if (tracktext::Same(tag, GameNames::kBlockingTag))
    {
        // A finished player is not killed again: the wall's later contacts would start its game-over
        // routine a second time.
        if (pm::Exists(self->owner))
        {
            if (!self->owner->isFinished)
                PlayerController_KilledBy(self->owner, object);
        }
        else if (pm::Exists(self->enemy))
            Enemy_PushBack(self->enemy, ve::Object_get_name(object));
    }
    if (!tracktext::Same(tag, GameNames::kCrashTag))
        return;
    PlayerController* player = pm::Exists(self->owner) ? self->owner : nullptr;
    if (player == nullptr && pm::Exists(self->alternateOwner))
        player = ve::CastAs<PlayerController>(self->alternateOwner);
    if (player == nullptr && !pm::Exists(self->alternateOwner))
        return;
    // A finished player skips the death check, yet the damage below is still dealt.
    if (pm::Exists(player) && !player->isFinished)
        (void)PlayerController_CheckDeath(player);
    if (Actor* actor = ve::GameObject_GetComponent<Actor>(object); pm::Exists(actor))
        Actor_CallTakeDamage(actor, GameTrack::kCrashDamage);
}

void DeclareHitZoneRelayClasses(managed::Image* image)
{
    using namespace managed;
    auto relay = DeclareClass<HitZoneRelay>(image, "", "HitZoneRelay", ClassOf<ve::MonoBehaviour>());
    relay.Field("owner", &HitZoneRelay::owner);
    relay.FieldOf("alternateOwner", &HitZoneRelay::alternateOwner, TypeRef{ClassOf<ve::MonoBehaviour>()});
    relay.Field("enemy", &HitZoneRelay::enemy);
    relay.InstanceMethod<&HitZoneRelay_Start>("Start", kMethodPrivate);
    relay.InstanceMethod<&HzOnTriggerEnter>("OnTriggerEnter", kMethodPrivate);
}
