#pragma once
// Audio clips: SampleClip (class 271) describes the samples and names the data's resource; AudioClip
// (class 83) is the clip scenes and scripts use. A clip turns its settings into the kit's open mode,
// gets its sound from the sound manager and hands out channels of it.
#include <cstdint>
#include <mutex>
#include <vector>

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

namespace managed
{
    struct Domain;
}

// A download an audio clip plays from: the web layer's download handler implements it. Any thread
// may call it (the kit's stream thread reads it under its lock).
class AudioDownloadStream
{
public:
    virtual ~AudioDownloadStream() = default;
    virtual void Retain() = 0;
    virtual void Release() = 0;
    virtual bool IsDone() const = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The whole size once known (0 until then), the bytes received so far and their count.
    virtual uint32_t GetTotalBytes() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetReceivedBytes() const = 0;
};

// What a clip fed from outside keeps: a download, a movie's audio queue or a script's reader.
struct AudioClipLegacyData
{
    int audioType = 0;  // the kit's sound type
    int format = 0;     // the kit's sample format
    std::vector<uint8_t> queue;  // the movie's PCM queue, under AudioClipMutex
    bool scriptCreated = false;
    uint32_t lengthFrames = 0;
    bool scriptStream = true;
    AudioDownloadStream* stream = nullptr;  // a counted reference
    bool externalSource = false;
    void* movie = nullptr;
    managed::Domain* domain = nullptr;
    void* readerMethod = nullptr;       // ScriptingMethodPtr
    void* setPositionMethod = nullptr;  // ScriptingMethodPtr
    bool streamFlag = false;
    bool compressedFlag = false;
    uint32_t readerArray = 0xFFFFFFFFu;  // the float array lent to the reader (a strong handle), or none
};

// Guards the legacy clips' queues and the kit callbacks' use of their clip against its deletion.
std::recursive_mutex& AudioClipMutex();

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

    // Clips fed from outside.
    AudioClipLegacyData& GetOrCreateLegacyData();
    AudioClipLegacyData* GetLegacyData() const { return m_LegacyData; }
    // Attaches a download (with its URL; type 0: from the URL's extension) and/or a movie; false
    // when the type cannot be known or a tracker would be streamed.
    [[nodiscard]] bool InitStream(AudioDownloadStream* stream, const char* url, void* movie, bool streamFlag = true, bool compressed = false,
                                  int audioType = 0);
    void SetMovie(void* movie);
    void* GetMovie() const { return m_LegacyData != nullptr ? m_LegacyData->movie : nullptr; }
    // A clip a script feeds: lengthFrames frames of channels at frequency, read from the clip's
    // managed reader (streamed, or read whole when it opens).
    [[nodiscard]] bool CreateUserSound(const char* name, uint32_t lengthFrames, int channels, int frequency, bool stream);
    // The movie decoder appends PCM to the queue (under AudioClipMutex).
    void QueueAudioData(const void* data, size_t bytes);
    FMOD_RESULT GetQueuedAudioData(void* out, unsigned int bytes);
    void OnBeforeDomainUnload() override;

    // Kit callbacks.
    static FMOD_RESULT moviepcmread(FMOD::Sound* sound, void* data, unsigned int length);
    static FMOD_RESULT ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int length);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD::Sound* sound, int subSound, unsigned int position, unsigned int positionType);

    // The audio type of a URL's extension: "ogg" 14, "mp2" and "mp3" 13, "wav" 20, "it" 10, "xm" 21,
    // "s3m" 17, "mod" 12, else 0.
    static int GetTypeFromExtension(const char* url);
    // True when the extension gives a type other than 0 and MPEG.
    static bool IsURLTypeSupported(const char* url);

private:
    bool m_Registered = false;
    AudioClipLegacyData* m_LegacyData = nullptr;
};

void ProvideAudioClipClassImplementations();
