#pragma once
// The game's persistent UI root ("Assembly-CSharp.dll", global namespace): the component on the
// "GameUI" object beside the screen stack. The achievement tracker stands on a scene's services
// root, and a stored reference cannot point into another scene, so the root hands its badge
// objects to the registered tracker's eight records, in the records' order: when it starts, and
// again in the first frame a new tracker is registered (the launch scene's tracker goes with its
// root when the tutorial ends, and every scene loaded after that brings its own). A later scene's
// copy of the root (one whose stack stood down) hands nothing; it removes itself.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

class GameUIRoot : public VeltoEngine::MonoBehaviour
{
public:
    managed::Array* badges;                // GameObject[], one per tracker record
    VeltoEngine::MonoBehaviour* handedTo;  // the tracker the badges were last handed to, not serialized
};

void GameUIRoot_Start(GameUIRoot* self);
// Hands the badges again when the registered tracker is not the one they were handed to.
void GameUIRoot_Update(GameUIRoot* self);
// Gives the badges to the registered tracker's records (the first ones when there are fewer).
void GameUIRoot_HandBadges(GameUIRoot* self);

void DeclareGameUIRootClasses(managed::Image* image);
