#pragma once
// The player's statistics record: running, turning, charge and health values of the player
// controller, a plain serializable object the player's scene data fills. Health has one guarded
// setter: with drain off a health below its maximum can only rise (a full health may still drop
// once); every other field is read and written directly.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedHandles.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

class PlayerStats : public managed::Object
{
public:
    float maxYaw;        // degrees
    float handling;      // level; the controller turns it into 1 + level / 5 at set-up
    float bankAngle;     // degrees at full yaw
    float minSpeed;
    float cruiseSpeed;
    float maxSpeed;
    float speedFactor;   // derived at set-up
    int32_t maxCharge;
    int32_t charge;      // hits lower it, 0 kills
    bool drainEnabled;
    float maxHealth;
    float health;
};

void PlayerStats_ctor(PlayerStats* self);
float PlayerStats_GetHealth(PlayerStats* self);
void PlayerStats_SetHealth(PlayerStats* self, float value);
// A new record with its defaults.
PlayerStats* NewPlayerStats();

void DeclarePlayerStatsClasses(managed::Image* image);
