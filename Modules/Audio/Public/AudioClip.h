#pragma once
// Audio clips: SampleClip (class 271) describes the samples and names the data's resource; AudioClip
// (class 83) is the clip scenes and scripts use. A clip turns its settings into the kit's open mode,
// gets its sound from the sound manager and hands out channels of it.
#include <cstdint>

#include "Modules/Audio/Public/AudioClients.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Objects/NamedObject.h"

enum AudioClipLoadType
{
    kDecompressOnLoad = 0,
    kCompressedInMemory = 1,
    kStreaming = 2,
};

class SampleClip : public NamedObject, public SoundClipOwner
{
public:
    SampleClip(MemLabelId label, ObjectCreationMode mode);
    ~SampleClip() override;

    const TypeRecord* GetType() const override { return TYPEOF(SampleClip); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(SampleClip); }
    void CleanupBeforeDelete() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The kit's open mode from the settings (logs the tracker background-loading error).
    FMOD_MODE CalculateSoundMode() const;
    bool NeedsSoundPerChannel() const;
    void LoadSound();
    virtual int GetLoadState() const;

    // SoundClipOwner.
    StreamedResource GetStreamedResource() const override { return m_Resource; }
    int GetCompressionFormat() const override { return m_CompressionFormat; }
    float GetLengthSeconds() const override { return m_Length; }
    int GetFrequency() const override { return m_Frequency; }
    int GetInstanceID() const override { return Object::GetInstanceID(); }
    void RestoreAfterPlayMode() override {}
    void OnBeforeDomainUnload() override {}
    void ReleaseOwnHandleIfSame(const SoundHandle& handle) override;

    SoundClipLink* GetLink() const { return m_Link; }
    const SoundHandle& GetSound() const { return m_Sound; }

    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0.0f;
    int m_LoadType = kDecompressOnLoad;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = 0;
    std::atomic<int> m_PlayCount{0};

protected:
    SoundHandle m_Sound;
    SoundClipLink* m_Link = nullptr;
};

class AudioClip : public SampleClip, public AudioClipClient
{
public:
    AudioClip(MemLabelId label, ObjectCreationMode mode);
    ~AudioClip() override;

    const TypeRecord* GetType() const override { return TYPEOF(AudioClip); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(AudioClip); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDelete() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void LoadAudioData();
    void UnloadAudioData();
    bool ReloadSound();
    SoundHandle CreateSound();
    // A channel of the clip's sound, paused or not, delayed to the DSP clock when startClock is not 0.
    SoundChannel CreateChannel(bool paused, uint64_t startClock = 0);
    float GetLength() const;
    bool IsLoaded() const { return GetLoadState() == SoundHandle::kLoaded; }

    // AudioClipClient.
    void ReleaseSound() override;
    bool IsPersistent() const override { return Object::IsPersistent(); }
    void ReloadFromDisk() override;
    SoundClipLink* GetClipLink() override { return m_Link; }

    // The audio type of a URL's extension: "ogg" 14, "mp2" and "mp3" 13, "wav" 20, "it" 10, "xm" 21,
    // "s3m" 17, "mod" 12, else 0.
    static int GetTypeFromExtension(const char* url);
    // True when the extension gives a type other than 0 and MPEG.
    static bool IsURLTypeSupported(const char* url);

private:
    bool m_Registered = false;
};

void ProvideAudioClipClassImplementations();
