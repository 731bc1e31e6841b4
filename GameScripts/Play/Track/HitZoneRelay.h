#pragma once
// The relay on a collider of the player, or of another actor ("Assembly-CSharp.dll", global
// namespace): it hands the collider's trigger contacts to its owner. A blocking-tagged contact kills
// the owning player (KilledBy), or pushes the relay's enemy back when there is no owner; a
// crash-tagged contact runs the owner's death check (the player dies when its charge is already
// gone) and deals 1000 damage to the actor it touched. The owner is the player controller above the
// relay unless the scene sets one; the alternate owner stands in for it where the scene sets one.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

class Enemy;
class PlayerController;

namespace GameTrack
{
    inline constexpr float kCrashDamage = 1000.0f;
}

class HitZoneRelay : public VeltoEngine::MonoBehaviour
{
public:
    PlayerController* owner;
    VeltoEngine::MonoBehaviour* alternateOwner;  // a player-like component (its death check runs when it is a player controller)
    Enemy* enemy;
};

void HitZoneRelay_Start(HitZoneRelay* self);
void HitZoneRelay_OnTriggerEnter(HitZoneRelay* self, VeltoEngine::Component* other);

void DeclareHitZoneRelayClasses(managed::Image* image);
