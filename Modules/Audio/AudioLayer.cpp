// The audio module's registration: its requirement pairs and start-up with the static modules, and
// the player's audio members of the layers below, and the module's managed image.
#include "ManagedApi/AudioModule/AudioModule.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/Misc/AudioModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    void SetAudioPausedBySystem(bool paused)
    {
        if (IAudio* audio = GetIAudio())
            audio->SetPausedBySystem(paused);
    }

    void StopAudioAtQuit()
    {
        if (IAudio* audio = GetIAudio())
            audio->OnApplicationQuit();
    }

    void AudioBeforeScenesUnload()
    {
        if (IAudio* audio = GetIAudio())
            audio->OnBeforeScenesUnload();
    }

    // Audio listeners and sources need a transform.
    const ModuleTypePair kAudioRequirements[] = {{TYPEOF(AudioListener), TYPEOF(Transform)}, {TYPEOF(AudioSource), TYPEOF(Transform)}};

    void RegisterAudioModule()
    {
        ModuleRegistry::Get().classTables.push_back(ModuleClassTable{kAudioRequirements, uint32_t(std::size(kAudioRequirements))});
    }

    struct AudioModuleRegistration
    {
        AudioModuleRegistration() { AddStaticModuleRegistration(&RegisterAudioModule); }
    } s_AudioModuleRegistration;
}

void InstallAudioLayer()
{
    // Scripts reach AudioSettings, and the audio manager its hooks, through the module's image.
    RegisterAudioModuleImage();
    PlayerServices player = GetPlayerServices();
    player.setAudioPaused = &SetAudioPausedBySystem;
    player.stopAudio = &StopAudioAtQuit;
    InstallPlayerServices(player);
    LoadingServices loading = GetLoadingServices();
    loading.audioSceneChange = &AudioBeforeScenesUnload;
    InstallLoadingServices(loading);
}

namespace
{
    LayerRegistration s_AudioLayer({"VeltoAudio", &InstallAudioLayer, &AudioModuleInitialize, &AudioModuleCleanup});
}
