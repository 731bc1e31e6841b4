// The play library's layer: its installer fills the game's service record members of the classes
// this library builds (the pool and its actors, the input hub, the player, the enemies, the track
// and pick-ups). Each part of the library adds its members through its own fill function, called
// here; tests that reset the record call InstallGamePlayLayer() again.
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "GameScripts/Play/Player/PlayerHudBinder.h"
#include "GameScripts/Play/GamePlayScripts.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "Runtime/Utilities/LayerRegistry.h"
#include "GameScripts/Play/Track/TrackManager.h"
#include "GameScripts/Play/Pickups/ActiveItems.h"
#include "GameScripts/Play/Pickups/EffectController.h"

void InstallGamePlayLayer()
{
    GameServices services = GetGameServices();
    FillPoolServices(services);
    FillInputServices(services);
    FillPlayerServices(services);
    FillEnemyServices(services);
    FillTrackServices(services);
    FillEffectControllerServices(services);
    FillActiveItemsServices(services);
    FillPlayerDisplayServices(services);
    FillEnemyCardServices(services);
    InstallGameServices(services);
}

namespace
{
    LayerRegistration s_GamePlayLayer({"VeltoGamePlay", &InstallGamePlayLayer, nullptr, nullptr});
}
