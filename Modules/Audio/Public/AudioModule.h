#pragma once
// IAudio: the one interface through which the rest of the engine reaches audio, implemented by
// AudioModule. The module's start-up installs it and the three player-loop steps.
#include <cstdint>

#include "Platform/SoundKit/SoundKit.h"

class AudioClip;
class MonoBehaviour;
class AudioCustomFilter;

class IAudio
{
public:
    virtual ~IAudio() = default;
    virtual void SetPause(bool pause) = 0;
    virtual void SetPausedBySystem(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual uint64_t GetDSPClock() = 0;
    virtual int GetOutputSampleRate() = 0;
    virtual int GetDSPBufferSize() = 0;
    virtual void OnApplicationQuit() = 0;
    virtual void UpdateVideoTextures() = 0;
    virtual void OnBeforeScenesUnload() = 0;
    virtual void VideoRegistryFourthWalk() = 0;
    virtual void VideoRegistryFifthWalk() = 0;
    virtual AudioClip* CreateAudioClipFromStream(void* stream, const char* url, bool stream3D, bool compressed, int audioType) = 0;
    virtual bool IsURLTypeSupported(const char* path) = 0;
    virtual FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) = 0;
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) = 0;
    virtual void SetDSPBypass(FMOD::DSP* dsp, bool bypass) = 0;
    virtual void NoOperation1() = 0;
    virtual void NoOperation2() = 0;
    virtual void NoOperation3() = 0;
    virtual void AwakeAudioManager(int loadMode) = 0;
    virtual bool SetOutputDriver(const FMOD_GUID* guid) = 0;
    virtual void SetRequestedDevice(const uint8_t* identifier) = 0;
    virtual int GetNumOutputDrivers() = 0;
    virtual bool IsAudioDisabled() = 0;
};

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

IAudio* GetAudioModuleInterface();
// The module's start-up and clean-up: IAudio and the player-loop steps.
void AudioModuleInitialize();
void AudioModuleCleanup();
// The player-loop steps.
void AudioFixedUpdateStep();
void UpdateAudioStep();
void UpdateVideoTexturesStep();
