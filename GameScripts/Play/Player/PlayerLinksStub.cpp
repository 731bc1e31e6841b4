/*
 * Answers both lookups with null, whatever object or owner is passed in.
 */
#include "GameScripts/Play/Player/PlayerLinks.h"
VeltoEngine::MonoBehaviour* PlayerLinks::FindControllerInParent(VeltoEngine::GameObject*) { return nullptr; }
VeltoEngine::Transform* PlayerLinks::ActivePowerShotPrefab(VeltoEngine::MonoBehaviour*) { return nullptr; }
