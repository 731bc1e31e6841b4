/*
 * Passes the engine's audio calls on to the audio manager and hooks audio into the player loop.
 * AudioModuleInitialize creates the one module, publishes it through SetIAudio and puts three step
 * functions into the loop; from then on the steps call the module. The manager pointer is fetched
 * again for each call that needs it and not kept, so a call made while there is none does nothing
 * or gives a fixed result. AudioModuleCleanup undoes the set-up.
 */
#include "Modules/Audio/Public/AudioModule.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
    AudioModule* g_AudioModule = nullptr;
}

void AudioModule::SetPause(bool pause)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(pause);
}
void AudioModule::SetPausedBySystem(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPausedBySystem(paused);
}
void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}
void AudioModule::Update()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->Update();
    // Runs after the manager's own step, and the pointer is read only then, so a sound manager
    // replaced or dropped during that step is not used stale.
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}
uint64_t AudioModule::GetDSPClock() { return GetAudioManagerPtr() != nullptr ? GetAudioManagerPtr()->GetDSPClock() : 0; }
int AudioModule::GetOutputSampleRate() { return GetAudioManagerPtr() != nullptr ? GetAudioManagerPtr()->GetOutputSampleRate() : 0; }
int AudioModule::GetDSPBufferSize() { return GetAudioManagerPtr() != nullptr ? GetAudioManagerPtr()->GetDSPBufferSize() : 0; }
// The video registry stays empty in this system: the walks find nothing.
void AudioModule::OnApplicationQuit() {}
void AudioModule::UpdateVideoTextures() {}
void AudioModule::OnBeforeScenesUnload() {}
void AudioModule::VideoRegistryFourthWalk() {}
void AudioModule::VideoRegistryFifthWalk() {}
// Nothing in this system downloads audio: no clip is made from a stream.
AudioClip* AudioModule::CreateAudioClipFromStream(void* stream, const char* url, bool streamFlag, bool compressed, int audioType)
{
    AudioClip* clip = CreateObjectOfType<AudioClip>(kMemBaseObject);
    if (clip == nullptr)
        return nullptr;
    (void)clip->GetOrCreateLegacyData();
    clip->Reset();
    // A clip whose stream set-up fails is deleted here, so the caller gets either an initialised
    // clip or null and has no clip to dispose of.
    if (!clip->InitStream(static_cast<AudioDownloadStream*>(stream), url, nullptr, streamFlag, compressed, audioType))
    {
        DeleteEngineObject(clip);
        return nullptr;
    }
    return clip;
}
bool AudioModule::IsURLTypeSupported(const char* path) { return AudioClip::IsURLTypeSupported(path); }
FMOD::DSP* AudioModule::GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) { return filter != nullptr ? filter->GetDSP() : nullptr; }
// Allocated under kMemAudio, so it has to go back through DestroyAudioCustomFilter, which frees
// under the same label.
AudioCustomFilter* AudioModule::CreateAudioCustomFilter(MonoBehaviour* behaviour) { return VELTO_NEW(AudioCustomFilter, kMemAudio, behaviour); }
void AudioModule::DestroyAudioCustomFilter(AudioCustomFilter* filter)
{
    if (filter != nullptr)
        VELTO_DELETE(filter, kMemAudio);
}
FMOD::DSP* AudioModule::GetCustomFilterDSP(AudioCustomFilter* filter) { return filter != nullptr ? filter->GetUnit() : nullptr; }
void AudioModule::SetDSPBypass(FMOD::DSP* dsp, bool bypass)
{
    if (dsp != nullptr)
        (void)dsp->setBypass(bypass);
}
void AudioModule::AwakeAudioManager(int loadMode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AwakeAfterLoad(AwakeFromLoadMode(loadMode));
}
bool AudioModule::SetOutputDriver(const FMOD_GUID* guid) { return GetAudioManagerPtr() != nullptr && GetAudioManagerPtr()->SetOutputDriver(guid); }
void AudioModule::SetRequestedDevice(const uint8_t* identifier)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetRequestedDevice(identifier);
}
int AudioModule::GetNumOutputDrivers() { return GetAudioManagerPtr() != nullptr ? GetAudioManagerPtr()->GetNumOutputDrivers() : 0; }
// A missing manager counts as disabled, so this returns true where the other queries fall back to
// 0 or false.
bool AudioModule::IsAudioDisabled() { return GetAudioManagerPtr() == nullptr || GetAudioManagerPtr()->m_DisableAudio; }

void AudioFixedUpdateStep()
{
    // Only while the world plays this frame (not while the player is paused).
    if (IsWorldPlayingThisFrame() && g_AudioModule != nullptr)
        g_AudioModule->FixedUpdate();
}

void UpdateAudioStep()
{
    if (g_AudioModule != nullptr)
        g_AudioModule->Update();
}

void UpdateVideoTexturesStep()
{
    if (IsPlayerLoopRendering() && g_AudioModule != nullptr)
        g_AudioModule->UpdateVideoTextures();
}

namespace
{
    struct AudioStep
    {
        const char* phase;
        const char* name;
        PlayerLoopFunction function;
    };
    // Both strings have to equal the player loop's own names letter for letter: an entry that
    // matches no slot is passed over without a message.
    const AudioStep kSteps[] = {
        {"FixedUpdate", "AudioFixedUpdate", &AudioFixedUpdateStep},
        {"PostLateUpdate", "UpdateAudio", &UpdateAudioStep},
        {"PostLateUpdate", "UpdateVideoTextures", &UpdateVideoTexturesStep},
    };

    // Goes through every slot for each table entry and compares step name and phase, so a step
    // name used in two phases is hooked only in the listed one. Removing uses the same match and
    // writes null to the same slots.
    void SetSteps(bool install)
    {
        for (const AudioStep& step : kSteps)
            for (int i = 0; i < kPlayerLoopStepCount; ++i)
                if (std::strcmp(GetPlayerLoopStepName(i), step.name) == 0 && std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(i)), step.phase) == 0)
                    GetPlayerLoopCallbacks().steps[i] = install ? step.function : nullptr;
    }
}

void AudioModuleInitialize()
{
    if (g_AudioModule == nullptr)
        g_AudioModule = VELTO_NEW(AudioModule, kMemAudio);
    SetIAudio(g_AudioModule);
    SetSteps(true);
}

void AudioModuleCleanup()
{
    // The steps go first, then the interface, and the module last, so neither the loop nor the
    // published interface still holds the pointer when it is freed.
    SetSteps(false);
    SetIAudio(nullptr);
    if (g_AudioModule != nullptr)
        VELTO_DELETE(g_AudioModule, kMemAudio);
    g_AudioModule = nullptr;
}
