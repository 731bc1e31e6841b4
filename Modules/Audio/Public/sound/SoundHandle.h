#pragma once
// SoundHandle: a counted reference to an opened sound's control block; empty once the sound is
// disposed or destroyed. Main thread only.
#include <atomic>

#include "Modules/Audio/Public/sound/SoundTypes.h"

class SoundChannel;

class SoundHandle
{
public:
    class Instance;

    // The instance's control block: the handles' count and the instance while it lives.
    struct SharedData
    {
        std::atomic<int> references{1};
        Instance* object = nullptr;
    };

    enum LoadState
    {
        kNone = 0,
        kLoadingContainer = 1,
        kLoadingSubSound = 2,
        kLoaded = 3,
        kFailed = 4,
    };

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    bool IsValid() const { return m_Shared != nullptr && m_Shared->object != nullptr; }
    Instance* GetInstance() const { return m_Shared != nullptr ? m_Shared->object : nullptr; }
    bool operator==(const SoundHandle& other) const { return GetInstance() == other.GetInstance(); }

    // A channel of this sound (empty when the handle is empty or the sound failed).
    SoundChannel CreateChannel(bool paused);
    LoadState GetLoadState() const;
    float GetLengthMS() const;
    void Release();

private:
    void Drop();
    SharedData* m_Shared = nullptr;
};

template<>
const char* SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>();
template<>
uint32_t SoundUserDataGeneric::GetTypeHash<SoundHandle::Instance>();
