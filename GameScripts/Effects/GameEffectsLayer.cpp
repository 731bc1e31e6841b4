// The effects library's layer: its installer fills the game's service record members of the classes
// this library builds (the sound board, the pooled sounds, the blob shadow). Each part of the
// library adds its members through its own fill function, called here; tests that reset the record
// call InstallGameEffectsLayer() again.
#include "GameScripts/Effects/GameEffectsScripts.h"
#include "GameScripts/Effects/Camera/CameraImageEffects.h"
#include "GameScripts/Effects/Sound/SoundBoard.h"
#include "GameScripts/Effects/World/BlobShadow.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallGameEffectsLayer()
{
    GameServices services = GetGameServices();
    FillSoundServices(services);
    FillBlobShadowServices(services);
    FillCameraFxServices(services);
    InstallGameServices(services);
}

namespace
{
    LayerRegistration s_GameEffectsLayer({"VeltoGameEffects", &InstallGameEffectsLayer, nullptr, nullptr});
}
