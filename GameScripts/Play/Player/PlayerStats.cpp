/*
 * Creates the player's statistics record, guards changes to its health and describes the record to
 * the managed runtime. NewPlayerStats allocates a record and runs the constructor, whose values
 * hold until other code replaces them. The declaration at the end ties names to struct members and
 * functions, so a renamed or retyped member has to be changed there too.
 */
#include "GameScripts/Play/Player/PlayerStats.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

void PlayerStats_ctor(PlayerStats* self)
{
    self->maxYaw = 10.0f;
    self->handling = 1.0f;
    self->bankAngle = 40.0f;
    self->minSpeed = 8.0f;
    self->cruiseSpeed = 10.0f;
    self->maxSpeed = 13.0f;
    self->speedFactor = 25.0f;
    self->maxCharge = 100;
    self->charge = 100;
    self->drainEnabled = true;
    self->maxHealth = 16.0f;
    self->health = 16.0f;
}

float PlayerStats_GetHealth(PlayerStats* self)
{
    VeltoEngine::RequireReceiver(self);
    return self->health;
}

void PlayerStats_SetHealth(PlayerStats* self, float value)
{
    VeltoEngine::RequireReceiver(self);
    // With drain off and health at 16 of 16, setting 12 is stored because health is still full;
    // setting 10 then returns early, while 14 is stored. Nothing is clamped here: a value above
    // maxHealth or below zero is stored as given.
    if (value < self->health && self->health < self->maxHealth && !self->drainEnabled)
        return;
    self->health = value;
}

PlayerStats* NewPlayerStats()
{
    auto* stats = static_cast<PlayerStats*>(managed::ObjectNew(managed::ClassOf<PlayerStats>()));
    PlayerStats_ctor(stats);
    return stats;
}

void DeclarePlayerStatsClasses(managed::Image* image)
{
    using namespace managed;
    auto stats = DeclareClass<PlayerStats>(image, "", "PlayerStats", nullptr, kClassPublic | kClassSerializable);
    stats.Field("maxYaw", &PlayerStats::maxYaw);
    stats.Field("handling", &PlayerStats::handling);
    stats.Field("bankAngle", &PlayerStats::bankAngle);
    stats.Field("minSpeed", &PlayerStats::minSpeed);
    stats.Field("cruiseSpeed", &PlayerStats::cruiseSpeed);
    stats.Field("maxSpeed", &PlayerStats::maxSpeed);
    stats.Field("speedFactor", &PlayerStats::speedFactor);
    stats.Field("maxCharge", &PlayerStats::maxCharge);
    stats.Field("charge", &PlayerStats::charge);
    stats.Field("drainEnabled", &PlayerStats::drainEnabled);
    stats.Field("maxHealth", &PlayerStats::maxHealth);
    stats.Field("health", &PlayerStats::health);
    stats.InstanceMethod<&PlayerStats_ctor>(".ctor");
    stats.InstanceMethod<&PlayerStats_GetHealth>("GetHealth");
    stats.InstanceMethod<&PlayerStats_SetHealth>("SetHealth");
}
