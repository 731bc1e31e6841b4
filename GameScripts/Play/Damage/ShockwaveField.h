#pragma once
// The shockwave field and its relay ("Assembly-CSharp.dll", global namespace). The field is a
// player-side dealer that does not fly: launched, it fires the player's animator trigger, shows its
// visual root and grows its growing part from startScale to exactly endScale over growDuration
// seconds of game time while its mover drifts toward the player with the world; 5 engine seconds
// after the growth it hides its parts and itself. Every enemy entering the growing part's trigger
// (through ShockwaveRelay) is hit, forced, each time it enters; the player entering it celebrates.
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"

namespace VeltoEngine
{
    class Collider;
}

namespace GameDamage
{
    inline constexpr float kShockwaveHoldSeconds = 5.0f;
    inline constexpr const char* kShockwaveEnterText = "ShockwaveField: entered by ";
    inline constexpr const char* kShockwaveStrayText = "ShockwaveField: neither enemy nor player: ";
    inline constexpr const char* kShockwaveParentText = " under ";
}

class ShockwaveField : public VeltoEngine::MonoBehaviour
{
public:
    float growDuration;              // [5]
    VeltoEngine::Vector3 startScale; // [1, 1, 1]
    VeltoEngine::Vector3 endScale;   // [15, 15, 15]
    VeltoEngine::Transform* growingPart;
    ShotInfo* shot;
    VeltoEngine::Transform* mover;
    VeltoEngine::Vector3 startPosition;
};

void ShockwaveField_ctor(ShockwaveField* self);
void ShockwaveField_Launch(ShockwaveField* self);
void ShockwaveField_SetShot(ShockwaveField* self, ShotInfo* shot);
VeltoEngine::Transform* ShockwaveField_GetTransform(ShockwaveField* self);
ShotInfo* ShockwaveField_GetShot(ShockwaveField* self);
void ShockwaveField_OnFieldEnter(ShockwaveField* self, VeltoEngine::Collider* other);
void ShockwaveField_Update(ShockwaveField* self);
managed::Object* ShockwaveField_GrowRoutine(ShockwaveField* self);  // IEnumerator

class ShockwaveRelay : public VeltoEngine::MonoBehaviour
{
public:
    ShockwaveField* owner;
};

void ShockwaveRelay_OnTriggerEnter(ShockwaveRelay* self, VeltoEngine::Collider* other);

void DeclareShockwaveFieldClasses(managed::Image* image);
