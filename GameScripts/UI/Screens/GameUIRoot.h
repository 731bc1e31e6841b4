#pragma once
// The game's persistent UI root ("Assembly-CSharp.dll", global namespace): the component on the
// "GameUI" object beside the screen stack. The achievement tracker lives on the launch scene's root
// and a stored reference cannot point into another scene, so when the root starts it hands its
// badge objects to the tracker's eight records, in the records' order. A later scene's copy of the
// root (one whose stack stood down) hands nothing; it removes itself.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

class GameUIRoot : public VeltoEngine::MonoBehaviour
{
public:
    managed::Array* badges;  // GameObject[], one per tracker record
};

void GameUIRoot_Start(GameUIRoot* self);
// Gives the badges to the registered tracker's records (the first ones when there are fewer).
void GameUIRoot_HandBadges(GameUIRoot* self);

void DeclareGameUIRootClasses(managed::Image* image);
