#pragma once
// The audio manager (class 11, manager slot 3): the project's audio settings and the running sound
// system: the kit System, the master group with its four fixed groups, the master effect unit and
// the sound manager. Start-up with its output fall-backs, re-initialisation after a settings or
// device change, shutdown, the frame and fixed steps, pause, scheduled starts and device changes.
#include <mutex>
#include <vector>

#include "Modules/Audio/Public/AudioClients.h"
#include "Modules/Audio/Public/AudioEffectHost.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/CoreString.h"

class SoundManager;

// The managed float arrays lent to clips and script filters, each with its mutex.
class ScriptSampleBuffers
{
public:
    // The array with visible length count, and its old length; the caller holds the matching mutex.
    float* GetReaderArray(size_t count, size_t* oldLength);
    float* GetFilterArray(size_t count, size_t* oldLength);
    void Reallocate(int dspBufferLength, int outputChannels, int inputChannels);
    size_t ReaderCapacity() const { return m_Reader.size(); }
    size_t FilterCapacity() const { return m_Filter.size(); }

    std::recursive_mutex readerMutex;
    std::recursive_mutex filterMutex;

private:
    std::vector<float> m_Reader;
    std::vector<float> m_Filter;
    size_t m_ReaderLength = 0;
    size_t m_FilterLength = 0;
};

class AudioManager : public GlobalGameManager
{
public:
    AudioManager(MemLabelId label, ObjectCreationMode mode);
    ~AudioManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(AudioManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(AudioManager); }

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDelete() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Start-up and shutdown.
    bool InitFMOD(int outputType);
    bool InitOutputDevice(bool skipCustomRate, int outputType);
    void ReinitFMOD(int* previousOutput = nullptr);
    void CloseFMOD();
    bool CheckFMODResult(FMOD_RESULT result, const char* message);
    void RerouteSFXReverb();

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // Sounds of clips fed from outside: a download read through its file callbacks, a movie's queue
    // read through its PCM callback (null on failure).
    SoundHandle::Instance* CreateStreamSound(class AudioDownloadStream* stream, int audioType, int format, int frequency, int channels, bool streamFlag,
                                   bool compressed, class AudioClip* clip);
    SoundHandle::Instance* CreateSoundFromMovie(class AudioClip* clip);
    int GetSpeakerModeChannelCount() const;
    ScriptSampleBuffers& GetScriptSampleBuffers();
    void AllocateScriptSampleBuffers();

    // Frame steps, pause, clock and devices.
    void Update();
    void FixedUpdate();
    void ProcessScheduledSources();
    void SetPause(bool pause);
    void SetPausedBySystem(bool paused);
    bool IsPaused(bool ignoreListenerPause) const;
    void UpdatePauseState();
    uint64_t GetDSPClock() const;
    int GetOutputSampleRate() const;
    int GetDSPBufferSize() const;
    int GetNumOutputDrivers() const;
    bool SetOutputDriver(const FMOD_GUID* guid);
    void SetRequestedDevice(const uint8_t* identifier);
    static FMOD_RESULT SystemCallback(FMOD::System* system, int type, void* data1, void* data2);
    void DispatchConfigurationChanged();

    // Clients.
    void ScheduleSource(AudioSourceClient* source, double time);
    void AddActiveSource(AudioSourceClient* source);
    void RemoveSource(AudioSourceClient* source);
    void RegisterSource(AudioSourceClient* source);
    void UnregisterSource(AudioSourceClient* source);
    void AddListener(AudioListenerClient* listener);
    void RemoveListener(AudioListenerClient* listener);
    AudioListenerClient* GetActiveListener() const { return m_Listeners.empty() ? nullptr : m_Listeners.front(); }
    void RegisterClip(AudioClipClient* clip);
    void UnregisterClip(AudioClipClient* clip);
    void RegisterScriptFilter(AudioScriptFilterClient* filter);
    void UnregisterScriptFilter(AudioScriptFilterClient* filter);
    void AddMixer(AudioMixerClient* mixer);
    void RemoveMixer(AudioMixerClient* mixer);
    // Re-routes every active source, and every mixer whose output is a group of the given mixer (all
    // mixers when none is given).
    void ReassignMixerOutputs(const AudioMixerClient* mixer);

    // Effect plug-ins.
    std::vector<AudioEffectWrapperRef>& GetEffectWrappers();
    AudioEffectWrapper* FindSpatializerPlugin();
    core::string GetSpatializerPluginName();
    AudioEffectWrapper* FindAmbisonicDecoderPlugin(uint64_t flag);
    core::string GetAmbisonicDecoderPluginName(uint64_t flag);
    bool HasSpatializerPlugin() const { return !m_SpatializerPlugin.empty(); }
    AudioSpatializerData& GetSpatializerData() { return m_SpatializerData; }

    // Settings.
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int m_DefaultSpeakerMode = 2;
    int m_SampleRate = 0;
    int m_DSPBufferSize = 0;
    int m_VirtualVoiceCount = 512;
    int m_RealVoiceCount = 32;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;

    struct Configuration
    {
        int speakerMode = 2;
        int sampleRate = 0;
        int dspBufferSize = 0;
        int virtualVoiceCount = 512;
        int realVoiceCount = 32;
    };
    const Configuration& GetActiveConfiguration() const { return m_ActiveConfiguration; }
    bool IsEmulatingNoSound() const { return m_EmulatedNoSound; }
    uint64_t GetTotalPausedSamples() const { return m_TotalPausedSamples; }
    uint64_t GetPauseStartClock() const { return m_PauseStartClock; }
    const FMOD_GUID& GetSavedDriverGUID() const { return m_SavedDriverGUID; }
    bool IsResetPending() const { return m_ResetPending; }

private:
    template<class T>
    static void Unlink(std::vector<T*>& list, T* item);
    bool TryOutput(bool skipCustomRate, int outputType);
    void SetGroupVolumes();

    float m_AppliedVolume = 1.0f;
    bool m_UserPause = false;
    bool m_SystemPause = false;
    std::vector<AudioSourceClient*> m_ActiveSources;
    std::vector<AudioSourceClient*> m_ScheduledSources;
    std::vector<AudioSourceClient*> m_AllSources;
    std::vector<AudioListenerClient*> m_Listeners;
    std::vector<AudioClipClient*> m_Clips;
    std::vector<AudioScriptFilterClient*> m_ScriptFilters;
    std::vector<AudioMixerClient*> m_Mixers;
    FMOD::System* m_FMODSystem = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    unsigned int m_DriverCaps = 0;
    int m_DriverSpeakerMode = 2;
    AudioSpatializerData m_SpatializerData;
    Configuration m_ActiveConfiguration;
    uint64_t m_TotalPausedSamples = 0;
    uint64_t m_PauseStartClock = 0;
    bool m_PauseInProgress = false;
    unsigned int m_DeviceDefaultDSPBufferLength = 0;
    SoundManager* m_SoundManager = nullptr;
    bool m_ConfigurationChangedPending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetPending = false;
    int m_ConfigurationEventDepth = 0;
    FMOD::DSP* m_MasterDSP = nullptr;
    std::vector<AudioEffectWrapperRef> m_EffectWrappers;
    uint8_t m_RequestedDevice[16] = {};
    FMOD_GUID m_SavedDriverGUID{};
    bool m_EmulatedNoSound = false;
    unsigned int m_RecorderOutputHandle = 0;
    void* m_RecorderInstance = nullptr;
    ScriptSampleBuffers* m_ScriptSampleBuffers = nullptr;
    core::string m_CachedSpatializerName;
    core::string m_CachedAmbisonicName;
};

AudioManager* GetAudioManagerPtr();
AudioManager& GetAudioManager();

// The audio classes: the manager, clips, listeners and sources.
void ProvideAudioManagerClassImplementation();

// The kit's memory goes through the engine allocator under the label of its memory type; its files
// through the engine's file system.
MemLabelId LabelForKitMemory(unsigned int type);
FMOD_RESULT FMODFileOpen(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
FMOD_RESULT FMODFileClose(void* handle, void* userdata);
FMOD_RESULT FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesread, void* userdata);
FMOD_RESULT FMODFileSeek(void* handle, unsigned int position, void* userdata);
