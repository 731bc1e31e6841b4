#pragma once
// What sound handles and channels share: the user data the engine sets on kit sounds and channels,
// the resource a sound is opened from, the main-thread check, and the owning clip's link.
#include <atomic>
#include <cstdint>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Utilities/CoreString.h"

// The record set as the kit's user data of every engine-owned sound and channel. A callback accepts
// it only when its type hash is the expected type's.
struct SoundUserDataGeneric
{
    uint32_t typeHash = 0;
    void* object = nullptr;
    const char* tag = nullptr;

    template<class T>
    static const char* GetUserDataString();
    template<class T>
    static uint32_t GetTypeHash();
    template<class T>
    void Set(T* owner)
    {
        typeHash = GetTypeHash<T>();
        object = owner;
        tag = GetUserDataString<T>();
    }
};

class SoundHandle;

// What the sound system asks of the clip that owns a sound (the audio clip implements it).
class SoundClipOwner
{
public:
    virtual ~SoundClipOwner() = default;
    virtual StreamedResource GetStreamedResource() const = 0;
    virtual int GetCompressionFormat() const = 0;  // 7: AAC
    virtual float GetLengthSeconds() const = 0;
    virtual int GetFrequency() const = 0;
    virtual int GetInstanceID() const = 0;
    // Leaving play mode: reload preloaded data from its file, unload the rest.
    virtual void RestoreAfterPlayMode() = 0;
    // The managed domain is about to unload.
    virtual void OnBeforeDomainUnload() = 0;
    // A stream's last play ended: the clip releases its own handle when it is this one.
    virtual void ReleaseOwnHandleIfSame(const SoundHandle& handle) = 0;
};

// The clip's counted control block: the sound instances keep it to learn whether their clip
// still exists. The clip clears `owner` when it is destroyed.
struct SoundClipLink
{
    std::atomic<int> references{1};
    SoundClipOwner* owner = nullptr;
    // The clip's node in the sound manager's modified-clips list.
    SoundClipLink* modifiedPrevious = nullptr;
    SoundClipLink* modifiedNext = nullptr;
    bool inModifiedList = false;

    static SoundClipLink* Create(SoundClipOwner* owner);
    void Retain() { references.fetch_add(1); }
    void Release();
};

// Logs "Function %s may only be called from main thread!" with the signature when the calling
// thread is not the main thread; answers whether it is.
bool SoundMainThreadCheck(const char* signature);
