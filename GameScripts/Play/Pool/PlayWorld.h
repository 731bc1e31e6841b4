#pragma once
// What the pooled world reads of the run around it: the world speed (units per second of game time
// at which the world scrolls toward the player, along -z), the player, the save's effects option,
// and the two calls it makes into the run (the player's reaction, the pass report). One place, so
// the pooled objects and actors do not each reach for the director and the data store.
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine
{
    class MonoBehaviour;
}

// The director's world speed; 0 without a director.
float PlayWorldSpeed();
// The director's player (a PlayerController), null without a director or a player.
VeltoEngine::MonoBehaviour* PlayWorldPlayer();
// Whether a data store exists and, when it does, whether its save's effects option is on.
struct PlayWorldEffects
{
    bool storeExists = false;
    bool detailed = false;
};
PlayWorldEffects PlayWorldEffectsOption();
// The player fires its reaction trigger on all its animators.
void PlayWorldTriggerPlayerReaction(VeltoEngine::MonoBehaviour* player);
// Hands an actor's pass key to the director.
void PlayWorldReportPassed(managed::String* passKey);
