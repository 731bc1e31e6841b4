#pragma once
// What the rest of the engine sees of the audio module (its slot: GetIAudio, null without audio): the
// pause, the frame steps, the clock, the video registry walks, clips from download streams, the
// script filters of script components and the output devices. 27 operations, in this order.
#include <cstdint>

class AudioClip;
class AudioCustomFilter;
class MonoBehaviour;
struct FMOD_GUID;
namespace FMOD { class DSP; }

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
