#include "GameScripts/Play/Pool/PlayWorld.h"

// Until the director and the data store are built, the world stands still, there is no player and
// no store (the plain variants show).
float PlayWorldSpeed() { return 0.0f; }
VeltoEngine::MonoBehaviour* PlayWorldPlayer() { return nullptr; }
PlayWorldEffects PlayWorldEffectsOption() { return PlayWorldEffects{}; }
void PlayWorldTriggerPlayerReaction(VeltoEngine::MonoBehaviour* player) { (void)player; }
void PlayWorldReportPassed(managed::String* passKey) { (void)passKey; }
