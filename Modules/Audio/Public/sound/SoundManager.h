#pragma once
// The sound manager: owns every kit sound the engine opens and hands out counted handles to them;
// opens blocking or non-blocking, tracks load states, starts channels requested while their sound
// loaded, clones sounds that serve one channel at a time, and releases a sound only after its last
// handle is gone and its loading has ended. Main thread only.
#include <vector>

#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"

// What SoundHandle's operator-> shows of an instance.
class SoundHandleAPI
{
public:
    SoundHandle::LoadState GetLoadState() const { return m_LoadState; }
    float GetLengthMS() const;

protected:
    friend class SoundHandle;
    friend class SoundManager;
    SoundHandle::LoadState m_LoadState = SoundHandle::kNone;
    FMOD::Sound* m_Sound = nullptr;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    Instance();
    ~Instance();

    void UpdateLoadState();
    SoundChannel CreateChannel(const SoundHandle& handle, bool paused);
    void ReleaseIfNotReferenced();
    void Dispose();
    // Resolves the container's sub-sound: the sub-sound becomes the playable sound, else the
    // container itself.
    void ResolveSubSound();

    SoundUserDataGeneric m_UserData;
    int m_SubSoundIndex = -1;
    std::vector<SoundChannelInstance*> m_Channels;
    FMOD::Sound* m_FSB = nullptr;
    FMOD_MODE m_Mode = 0;
    SoundClipLink* m_Clip = nullptr;
    uint32_t m_HandleFlags = 0;  // bit 0: one kit sound serves one channel at a time
    StreamedResource m_Resource;
    std::vector<SoundChannelInstance*> m_Pending;
    Instance* m_ClonePrevious = this;
    Instance* m_CloneNext = this;
    bool m_Disposed = false;
    SoundHandle::SharedData* m_Shared = nullptr;

    FMOD::Sound* GetSound() const { return m_Sound; }
    void SetLoadState(SoundHandle::LoadState state) { m_LoadState = state; }
    void LeaveCloneRing();
};

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();

    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t handleFlags, SoundClipLink* clip, bool forceNew);
    FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance** out, const char* path, FMOD_MODE mode, SoundClipLink* clip, unsigned int length,
                                        unsigned int fileOffset, FMOD_CREATESOUNDEXINFO* exinfo);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t handleFlags, int subSoundIndex,
                                   SoundHandle::LoadState loadState);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t handleFlags, SoundClipLink* clip);
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& handle, uint32_t handleFlags,
                                    SoundClipLink* clip);

    void DisposeSound(SoundHandle::Instance* instance);
    void Update();
    void UpdateChannels();
    void FlushDisposedSounds();
    void RegisterModifiedClip(SoundClipLink* clip);
    void UnloadClip(SoundClipLink* clip);

    static void OnExitPlayModeStatic();
    static void OnBeforeDomainUnloadStatic();

    // Lists (in order).
    std::vector<SoundChannelInstance*> m_Channels;
    std::vector<SoundHandle::Instance*> m_Loading;
    std::vector<SoundHandle::Instance*> m_Loaded;
    std::vector<SoundHandle::Instance*> m_Disposed;
    SoundClipLink* m_ModifiedFirst = nullptr;
    SoundClipLink* m_ModifiedLast = nullptr;

private:
    void StartPendingChannels(SoundHandle::Instance& instance);
    void UnlinkModifiedClip(SoundClipLink* clip);
    static void RemoveFrom(std::vector<SoundHandle::Instance*>& list, SoundHandle::Instance* instance);
};

// The audio manager's sound manager (null while no sound system runs).
SoundManager* GetSoundManager();
