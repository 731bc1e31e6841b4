#pragma once
// The enemy behaviours ("Assembly-CSharp.dll", global namespace): plain objects implementing the
// managed interface EnemyBehaviour (Begin, Step, Stop in that slot order) that fly, hover, swing
// and aim an enemy. Each is created by the enemy's factory, begun at once, stepped from the enemy's
// fixed step on the enemy fixed clock, and stopped when the enemy leaves play; what lasts over many
// frames runs as coroutines on the enemy, resumed once per frame after drawing on the enemy clock.
//
// A step that needs a missing part or target does nothing and warns once per behaviour. A missing
// waypoint is passed as if reached. A dive without a target never scans; a sweeping turret without
// a target sweeps but does not pitch. A turret's soundKey write to a gun outside the weapon's list
// is skipped with a warning.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

class Enemy;
class BehaviourSettings;

namespace GameEnemies
{
    inline constexpr float kTurretClearDistance = 15.0f;
    inline constexpr float kWaypointRaise = 0.5f;
    // The texts the turrets write into a gun's soundKey.
    inline constexpr const char* kAimSoundKey = "turret";
    inline constexpr const char* kSweepSoundSeparator = "-";
    inline constexpr const char* kSweepSoundSuffix = "-gun";
    inline constexpr const char* kMissingPartText = "Enemy behaviour: a part or target is missing on ";
    inline constexpr const char* kMissingWaypointText = "Enemy behaviour: a waypoint is missing on ";
    inline constexpr const char* kNoGunText = "Enemy behaviour: no gun at index ";
}

managed::Class* EnemyBehaviourInterface();
// New behaviours (not yet begun); the turrets and the swing take their slot's settings.
managed::Object* NewHoverBehaviour();
managed::Object* NewPathFlightBehaviour();
managed::Object* NewPathDiveBehaviour();
managed::Object* NewAimTurretBehaviour(BehaviourSettings* settings);
managed::Object* NewSweepTurretBehaviour(BehaviourSettings* settings);
managed::Object* NewSwingBehaviour(BehaviourSettings* settings);
// The interface's three operations (through the object's class).
void EnemyBehaviour_Begin(managed::Object* behaviour, Enemy* enemy);
void EnemyBehaviour_Step(managed::Object* behaviour);
void EnemyBehaviour_Stop(managed::Object* behaviour);
// The behaviour's class name (for tests and logs).
const char* EnemyBehaviour_ClassName(managed::Object* behaviour);

// The enemy clocks (the time scaler's, or the engine's without one).
float EnemyDelta();
float EnemyFixedDelta();

// The interface, declared by the enemy's declaration (its Begin takes the enemy, whose fields hold
// behaviours), then the six classes.
void DeclareEnemyBehaviourInterface(managed::Image* image, managed::Class* enemyClass);
void DeclareEnemyBehaviourClasses(managed::Image* image);
