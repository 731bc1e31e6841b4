#pragma once
// AudioModule: the implementation of IAudio, the one interface through which the rest of the engine
// reaches audio. The module's start-up installs it (GetIAudio) and the three player-loop steps.
#include <cstdint>

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Misc/AudioModuleInterface.h"


// A video object the audio module walks (none are registered in this system).
class AudioVideoRegistryEntry
{
public:
    virtual ~AudioVideoRegistryEntry() = default;
    virtual void OnApplicationQuit() {}
    virtual void UpdateVideoTexture() {}
    virtual void OnBeforeScenesUnload() {}
    virtual void FourthWalk() {}
    virtual void FifthWalk() {}
};

class AudioModule : public IAudio
{
public:
    void SetPause(bool pause) override;
    void SetPausedBySystem(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    uint64_t GetDSPClock() override;
    int GetOutputSampleRate() override;
    int GetDSPBufferSize() override;
    void OnApplicationQuit() override;
    void UpdateVideoTextures() override;
    void OnBeforeScenesUnload() override;
    void VideoRegistryFourthWalk() override;
    void VideoRegistryFifthWalk() override;
    AudioClip* CreateAudioClipFromStream(void* stream, const char* url, bool stream3D, bool compressed, int audioType) override;
    bool IsURLTypeSupported(const char* path) override;
    FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) override;
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override;
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override;
    void SetDSPBypass(FMOD::DSP* dsp, bool bypass) override;
    void NoOperation1() override {}
    void NoOperation2() override {}
    void NoOperation3() override {}
    void AwakeAudioManager(int loadMode) override;
    bool SetOutputDriver(const FMOD_GUID* guid) override;
    void SetRequestedDevice(const uint8_t* identifier) override;
    int GetNumOutputDrivers() override;
    bool IsAudioDisabled() override;
};

// The module's start-up and clean-up: IAudio and the player-loop steps.
void AudioModuleInitialize();
void AudioModuleCleanup();
// The player-loop steps.
void AudioFixedUpdateStep();
void UpdateAudioStep();
void UpdateVideoTexturesStep();
