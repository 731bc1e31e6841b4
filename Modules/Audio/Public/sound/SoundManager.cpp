/*
 * Opens kit sounds, follows each one through loading, and starts the channels that were waiting
 * for it. GetHandle opens a sound with CreateFMODSoundInstance and files it with
 * IntegrateFMODSound; SoundManager::Update then polls the open state and moves the instance from
 * m_Loading to m_Loaded. Disposal has two stages: DisposeSound puts the instance on m_Disposed,
 * and a later pass of Update deletes it once its loading has ended. Handles share a counted
 * control block in which the instance holds one reference itself, so a count of 1 means that no
 * handle is left. The instances reach the manager's lists through GetSoundManager(), and the lists
 * carry no lock.
 */
#include "Modules/Audio/Public/sound/SoundManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    const char kSoundManagerPath[] = "Modules/Audio/Public/sound/SoundManager";
#define MANAGER_CHECK(call) AUDIO_CHECK_AT(kSoundManagerPath, call)

    // Hashes the characters without the terminating zero.
    uint32_t HashOf(const char* text)
    {
        return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
    }

    // Looked up at each call and null when there is no audio manager, so the result is not for
    // keeping.
    FMOD::System* KitSystem()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetFMODSystem() : nullptr;
    }

    // Gives 0 for a null clip and for a clip whose owner is gone; log messages use the result as
    // their object.
    int ClipInstanceID(const SoundClipLink* clip) { return clip != nullptr && clip->owner != nullptr ? clip->owner->GetInstanceID() : 0; }

    // Results that say the bytes of a sound's file are wrong or missing, not that the kit failed.
    bool IsFileResult(FMOD_RESULT result)
    {
        return result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FILE_COULDNOTSEEK || result == FMOD_ERR_FILE_EOF || result == FMOD_ERR_FILE_NOTFOUND ||
               result == FMOD_ERR_FORMAT;
    }

    // A sound of the player's data whose resource does not read is damaged data: the clip would
    // stay silent for the whole run.
    void NoteDamagedSoundResource(const StreamedResource& resource, const char* problem)
    {
        // Sounds integrated with an empty StreamedResource have no file to report.
        if (resource.m_Source.empty())
            return;
        char text[256];
        // The second number is one past the last byte: offset 4096 with size 1000 prints "4096 to
        // 5096".
        std::snprintf(text, sizeof(text), "The sound at bytes %llu to %llu does not read: %s", (unsigned long long)resource.m_Offset,
                      (unsigned long long)(resource.m_Offset + resource.m_Size), problem);
        NoteDamagedDataFile(PathToAbsolutePath(resource.m_Source).c_str(), text);
    }
}

// GetTypeHash hashes this text to tell the user-data types apart, so an edit to the text changes
// the type's hash.
template<>
const char* SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}
template<>
const char* SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}
template<>
uint32_t SoundUserDataGeneric::GetTypeHash<SoundHandle::Instance>()
{
    // Computed on the first call and kept, since the text never changes during a run.
    static const uint32_t hash = HashOf(GetUserDataString<SoundHandle::Instance>());
    return hash;
}
template<>
uint32_t SoundUserDataGeneric::GetTypeHash<SoundChannelInstance>()
{
    static const uint32_t hash = HashOf(GetUserDataString<SoundChannelInstance>());
    return hash;
}

// Logs and returns false off the main thread. The callers in this file then return an empty or
// failing result before they touch any shared list.
bool SoundMainThreadCheck(const char* signature)
{
    if (CurrentThreadIsMainThread())
        return true;
    ErrorStringFormat("Function %s may only be called from main thread!", signature);
    return false;
}

SoundClipLink* SoundClipLink::Create(SoundClipOwner* owner)
{
    SoundClipLink* link = VELTO_NEW(SoundClipLink, kMemAudio);
    link->owner = owner;
    return link;
}

void SoundClipLink::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference.
    if (references.fetch_sub(1) == 1)
    {
        SoundClipLink* self = this;
        VELTO_DELETE(self, kMemAudio);
    }
}

// ---- SoundHandle ---------------------------------------------------------------------------------

SoundHandle::SoundHandle(Instance* instance) : m_Shared(instance != nullptr ? instance->m_Shared : nullptr)
{
    // Adds to the reference the instance holds itself: the first handle of a new instance brings
    // the count from 1 to 2.
    if (m_Shared != nullptr)
        m_Shared->references.fetch_add(1);
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Shared(other.m_Shared)
{
    if (m_Shared != nullptr)
        m_Shared->references.fetch_add(1);
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // The new reference first, then the old one goes.
    if (other.m_Shared != nullptr)
        other.m_Shared->references.fetch_add(1);
    // On self-assignment the count goes up and down again, for instance 2, 3, 2, so it never
    // touches the value that would dispose the sound.
    SharedData* old = m_Shared;
    m_Shared = other.m_Shared;
    if (old != nullptr)
    {
        // Read before the reference is given up, because the block may be freed by the next
        // statement.
        Instance* instance = old->object;
        if (old->references.fetch_sub(1) == 1)
            VELTO_DELETE(old, kMemAudio);
        else if (instance != nullptr)
            instance->ReleaseIfNotReferenced();
    }
    return *this;
}

SoundHandle::~SoundHandle() { Drop(); }

// Clears m_Shared first, so a second call, such as the destructor after Release, does nothing.
// With one handle left the count goes from 2 to 1 and the instance is asked to dispose itself. The
// count reaches 0 here only after the instance has given up its own reference, and then the last
// handle frees the block.
void SoundHandle::Drop()
{
    SharedData* old = m_Shared;
    m_Shared = nullptr;
    if (old == nullptr)
        return;
    Instance* instance = old->object;
    if (old->references.fetch_sub(1) == 1)
        VELTO_DELETE(old, kMemAudio);
    else if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

void SoundHandle::Release()
{
    if (!SoundMainThreadCheck("void SoundHandle::Release()"))
        return;
    Drop();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    if (!SoundMainThreadCheck("SoundChannel SoundHandle::CreateChannel(bool)"))
        return SoundChannel();
    Instance* instance = GetInstance();
    // An empty handle and a failed sound both give an empty channel. A sound that is still loading
    // passes, and its channel waits in m_Pending.
    if (instance == nullptr || instance->GetLoadState() == kFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

SoundHandle::LoadState SoundHandle::GetLoadState() const
{
    const Instance* instance = GetInstance();
    return instance != nullptr ? instance->GetLoadState() : kNone;
}

float SoundHandle::GetLengthMS() const
{
    const Instance* instance = GetInstance();
    return instance != nullptr ? instance->GetLengthMS() : 0.0f;
}

float SoundHandleAPI::GetLengthMS() const
{
    if (!SoundMainThreadCheck("float SoundHandleAPI::GetLengthMS()"))
        return 0.0f;
    // The length is known only once loading has ended, so 0 can also mean "not loaded yet".
    if (m_LoadState != SoundHandle::kLoaded)
        return 0.0f;
    unsigned int length = 0;
    const SoundHandleAPI* instance = this;
    MANAGER_CHECK(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS));
    return float(length);
}

// ---- SoundHandle::Instance -----------------------------------------------------------------------

SoundHandle::Instance::Instance()
{
    // The address of m_UserData is later given to the kit as the sound's user data, so the
    // instance must stay where it is while its kit sound exists.
    m_UserData.Set(this);
    // The block starts with a count of 1, which is the instance's own reference;
    // ReleaseIfNotReferenced compares against that value.
    m_Shared = VELTO_NEW(SoundHandle::SharedData, kMemAudio);
    m_Shared->object = this;
}

SoundHandle::Instance::~Instance()
{
    // Works on a copy, so that m_Channels may change while the channels stop.
    std::vector<SoundChannelInstance*> channels = m_Channels;
    for (SoundChannelInstance* channel : channels)
        channel->Stop();
    // Handles can outlive the instance. Clearing the pointer first makes them read as empty, and
    // the block stays until the last of them goes.
    m_Shared->object = nullptr;
    if (m_Shared->references.fetch_sub(1) == 1)
        VELTO_DELETE(m_Shared, kMemAudio);
    m_Shared = nullptr;
    LeaveCloneRing();
    // Exactly one kit sound is released. While m_FSB is set, m_Sound is one of its sub-sounds and
    // goes with it; otherwise m_Sound is the opened sound itself.
    if (m_FSB != nullptr)
        MANAGER_CHECK(m_FSB->release());
    else if (m_Sound != nullptr)
        MANAGER_CHECK(m_Sound->release());
    // Removes the instance from whichever list holds it. FlushDisposedSounds depends on this,
    // since its loop ends only when m_Disposed is empty.
    if (SoundManager* manager = GetSoundManager())
    {
        auto drop = [this](std::vector<SoundHandle::Instance*>& list) { list.erase(std::remove(list.begin(), list.end(), this), list.end()); };
        drop(manager->m_Loading);
        drop(manager->m_Loaded);
        drop(manager->m_Disposed);
    }
    // Gives back the reference taken in CreateFMODSoundInstance.
    if (m_Clip != nullptr)
        m_Clip->Release();
}

// The clones form a circular list. When B leaves the ring A, B, C, A and C become neighbours and B
// points at itself. A repeated call therefore changes nothing, which matters because both Dispose
// and the destructor make it.
void SoundHandle::Instance::LeaveCloneRing()
{
    m_ClonePrevious->m_CloneNext = m_CloneNext;
    m_CloneNext->m_ClonePrevious = m_ClonePrevious;
    m_ClonePrevious = m_CloneNext = this;
}

// Decides what will be played once the opened sound is ready. With sub-sounds, m_FSB stays as the
// container and m_Sound becomes the chosen sub-sound. With none, or when the sub-sound can't be
// fetched, the opened sound moves to m_Sound and m_FSB becomes null. From then on a non-null m_FSB
// means that there is a container to release.
void SoundHandle::Instance::ResolveSubSound()
{
    FMOD::Sound* sound = m_FSB;
    int numSubSounds = 0;
    FMOD::Sound* subSound = nullptr;
    MANAGER_CHECK(sound->getNumSubSounds(&numSubSounds));
    // An index of -1, passed for sounds without a chosen sub-sound, becomes 0 and so selects the
    // first one.
    if (numSubSounds >= 1 && sound->getSubSound(std::max(m_SubSoundIndex, 0), &subSound) != FMOD_OK)
        subSound = nullptr;
    if (subSound != nullptr)
        m_Sound = subSound;
    else
    {
        m_Sound = m_FSB;
        m_FSB = nullptr;
    }
}

// Moves the load state by at most one step per call. A container goes from kLoadingContainer to
// kLoadingSubSound and then to kLoaded, as its sub-sound has an open state of its own; a plain
// sound goes straight to kLoaded. If the open state can't be read, nothing changes and the next
// call asks again.
void SoundHandle::Instance::UpdateLoadState()
{
    if (m_LoadState == SoundHandle::kLoadingSubSound)
    {
        int state = 0;
        if (m_Sound->getOpenState(&state, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_READY)
        {
            // Set on the sound that will be played, which in the container case is the sub-sound
            // and not the container.
            MANAGER_CHECK(m_Sound->setUserData(&m_UserData));
            m_LoadState = SoundHandle::kLoaded;
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandle::kFailed;
    }
    else if (m_LoadState == SoundHandle::kLoadingContainer)
    {
        int state = 0;
        if (m_FSB->getOpenState(&state, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_READY)
        {
            ResolveSubSound();
            m_LoadState = m_FSB != nullptr ? SoundHandle::kLoadingSubSound : SoundHandle::kLoaded;
            if (m_LoadState == SoundHandle::kLoaded)
                MANAGER_CHECK(m_Sound->setUserData(&m_UserData));
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandle::kFailed;
    }
}

// Takes one of three ways: a sound limited to one channel that is already in use plays through a
// clone, a loaded sound starts at once, and a sound still loading queues the channel until
// StartPendingChannels runs. In the queued cases the caller gets a valid channel that has no kit
// channel yet.
SoundChannel SoundHandle::Instance::CreateChannel(const SoundHandle& handle, bool paused)
{
    if (!SoundMainThreadCheck("SoundChannel SoundHandle::Instance::CreateChannel(const SoundHandle &, bool)"))
        return SoundChannel();
    if (m_LoadState == SoundHandle::kFailed)
        return SoundChannel();
    // DisposeSound, unlike Dispose, leaves the handles' object pointer set, so a disposed instance
    // has to be turned away here.
    if (m_Disposed)
    {
        ErrorStringObject("Error: Trying to play disposed sound!\n", ClipInstanceID(m_Clip));
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundChannel();
    if ((m_HandleFlags & 1u) != 0 && !m_Channels.empty())
    {
        // One kit sound serves one channel at a time: a further play opens a clone.
        SoundHandle clone = manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_HandleFlags, m_Clip, true);
        Instance* other = clone.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        // Links the clone in right after this instance. m_CloneNext is overwritten last because
        // the lines before it still need the old neighbour.
        other->m_ClonePrevious = this;
        other->m_CloneNext = m_CloneNext;
        m_CloneNext->m_ClonePrevious = other;
        m_CloneNext = other;
        if (other->m_LoadState == SoundHandle::kFailed)
        {
            manager->DisposeSound(other);
            return SoundChannel();
        }
        // The new clone has no channels yet, so this call can't reach the clone branch again and
        // goes on to the loaded one.
        if (other->m_LoadState == SoundHandle::kLoaded)
            return other->CreateChannel(clone, paused);
        SoundChannel channel = SoundChannel::Create(clone, paused);
        // m_Pending holds the channels still to be started. m_Channels holds the started ones as
        // well; it marks the clone as in use and lets Dispose stop the channel.
        other->m_Pending.push_back(channel.Get());
        other->m_Channels.push_back(channel.Get());
        return channel;
    }
    if (m_LoadState == SoundHandle::kLoaded)
    {
        SoundChannel channel = SoundChannel::Create(handle, paused);
        FMOD::Channel* fmodChannel = nullptr;
        // The kit channel starts paused whatever the caller asked for, so nothing is heard before
        // the channel's own settings reach it. The caller's choice has already gone to
        // SoundChannel::Create.
        const FMOD_RESULT result = KitSystem()->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &fmodChannel);
        if (result == FMOD_OK)
        {
            channel->SetFMODChannel(fmodChannel);
            m_Channels.push_back(channel.Get());
            return channel;
        }
        // No voice is to be had, so the play is given up and the caller gets an empty channel.
        if (result == FMOD_ERR_CHANNEL_ALLOC)
        {
            WarningStringObject("Ran out of virtual channels. Sound will not be played.", ClipInstanceID(m_Clip));
            channel->Stop();
            return SoundChannel();
        }
        // The stream has no data ready yet. The channel stays valid and pending, and
        // SoundManager::Update tries it again.
        if (result == FMOD_ERR_NOTREADY)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, ClipInstanceID(m_Clip), "Streaming system overload -- deferring playback. FMOD Error: %s",
                                 FMOD_ErrorString(result));
            m_Pending.push_back(channel.Get());
            m_Channels.push_back(channel.Get());
            return channel;
        }
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, ClipInstanceID(m_Clip), "Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
        channel->Stop();
        return SoundChannel();
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    m_Pending.push_back(channel.Get());
    m_Channels.push_back(channel.Get());
    return channel;
}

// Called by handles right after they give up a reference. It only queues the instance for deletion
// by a later Update, so the instance still exists when this returns.
void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // Only the instance's own reference left, and its loading has ended.
    if (m_Shared != nullptr && m_Shared->references.load() == 1 && (m_LoadState == SoundHandle::kLoaded || m_LoadState == SoundHandle::kFailed))
        if (SoundManager* manager = GetSoundManager())
            manager->DisposeSound(this);
}

// Ends the sound even while handles to it exist: its channels stop, the handles turn empty and the
// instance is queued for deletion. Stopping the channels may already have queued it through a
// dropped handle; DisposeSound ignores the second request.
void SoundHandle::Instance::Dispose()
{
    std::vector<SoundChannelInstance*> channels = m_Channels;
    for (SoundChannelInstance* channel : channels)
        channel->Stop();
    m_Shared->object = nullptr;
    LeaveCloneRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// ---- SoundManager --------------------------------------------------------------------------------

SoundManager::SoundManager()
{
    // The callbacks are static and find the manager through GetSoundManager(). The destructor
    // unregisters the same two functions.
    GetGlobalCallbacks().onPlayStopped.Register(&SoundManager::OnExitPlayModeStatic);
    GetGlobalCallbacks().onBeforeDomainUnload.Register(&SoundManager::OnBeforeDomainUnloadStatic);
}

// Shuts down in a fixed order: let loading finish, dispose the loaded sounds, wait for their
// deletion, then stop the channels that are left. GetSoundManager() must still return this object
// meanwhile, because Dispose and the instance's destructor use it to reach the lists.
SoundManager::~SoundManager()
{
    GetGlobalCallbacks().onPlayStopped.Unregister(&SoundManager::OnExitPlayModeStatic);
    GetGlobalCallbacks().onBeforeDomainUnload.Unregister(&SoundManager::OnBeforeDomainUnloadStatic);
    FMOD::System* system = KitSystem();
    // Update moves each instance out of m_Loading once its open succeeds or fails. The kit's own
    // update runs in between, and the short sleep keeps the wait from spinning.
    while (!m_Loading.empty())
    {
        Update();
        if (system != nullptr)
            MANAGER_CHECK(system->update());
        if (!m_Loading.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A copy, because Dispose takes the instance off m_Loaded.
    std::vector<SoundHandle::Instance*> loaded = m_Loaded;
    for (SoundHandle::Instance* instance : loaded)
        instance->Dispose();
    FlushDisposedSounds();
    // Stopping one channel may remove others, so each pointer in the copy is looked up in the live
    // list before it is used.
    std::vector<SoundChannelInstance*> channels = m_Channels;
    for (SoundChannelInstance* channel : channels)
        if (std::find(m_Channels.begin(), m_Channels.end(), channel) != m_Channels.end())
            channel->Stop();
    // Each call moves m_ModifiedFirst to the next clip, which ends the loop.
    while (m_ModifiedFirst != nullptr)
        UnlinkModifiedClip(m_ModifiedFirst);
}

// An instance that is not in the list is no error, so callers need not know which list holds it.
void SoundManager::RemoveFrom(std::vector<SoundHandle::Instance*>& list, SoundHandle::Instance* instance)
{
    list.erase(std::remove(list.begin(), list.end(), instance), list.end());
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t handleFlags, SoundClipLink* clip, bool forceNew)
{
    if (!SoundMainThreadCheck("SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, UInt32, SampleClip *, bool)"))
        return SoundHandle();
    // An open sound is shared only when resource, sub-sound and mode all match and neither side
    // has bit 0 set, the bit that limits a sound to one channel. Only m_Loaded is searched, so a
    // request made while the same sound is loading opens another instance. Clones pass forceNew to
    // skip the search.
    if (!forceNew)
        for (SoundHandle::Instance* instance : m_Loaded)
            if (instance->m_Resource == resource && instance->m_SubSoundIndex == subSoundIndex && instance->m_Mode == mode && (instance->m_HandleFlags & 1u) == 0 &&
                (handleFlags & 1u) == 0 && !instance->m_Disposed)
                return SoundHandle(instance);
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateFMODSoundInstance(&instance, resource.m_Source.c_str(), mode, clip, unsigned(resource.m_Size), unsigned(resource.m_Offset), nullptr);
    if (result != FMOD_OK)
    {
        // Only results that blame the file are recorded as damaged data; a missing kit system, for
        // example, is not.
        if (IsFileResult(result))
            NoteDamagedSoundResource(resource, FMOD_ErrorString(result));
        return SoundHandle();
    }
    // The state passed here fits a non-blocking open. IntegrateFMODSound turns it into kLoaded
    // when the mode was blocking.
    return IntegrateFMODSound(instance, resource, handleFlags, subSoundIndex, SoundHandle::kLoadingContainer);
}

// Opens the kit sound and wraps it in an instance that is not yet in any list; IntegrateFMODSound
// has to follow. On failure *out is null and nothing is kept, except when the main-thread or
// argument checks at the top return before *out is written.
FMOD_RESULT SoundManager::CreateFMODSoundInstance(SoundHandle::Instance** out, const char* path, FMOD_MODE mode, SoundClipLink* clip, unsigned int length,
                                                  unsigned int fileOffset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    if (!SoundMainThreadCheck("FMOD_RESULT SoundManager::CreateFMODSoundInstance(SoundHandle::Instance **, const char *, FMOD_MODE, SampleClip *, UInt32, UInt32, FMOD_CREATESOUNDEXINFO *)"))
        return FMOD_ERR_INTERNAL;
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD::System* system = KitSystem();
    if (system == nullptr)
        return FMOD_ERR_UNINITIALIZED;
    // Declared outside the if block because exinfo may point to it until the function ends.
    FMOD_CREATESOUNDEXINFO built;
    if (exinfo == nullptr)
    {
        std::memset(&built, 0, sizeof(built));
        built.cbsize = 216;
        built.length = length;
        built.fileoffset = fileOffset;
        // A blocking open names the bank type as a first guess; the retry below covers files of
        // other types.
        if ((mode & FMOD_NONBLOCKING) == 0)
            built.suggestedsoundtype = FMOD_SOUND_TYPE_BANK;
        exinfo = &built;
    }
    SoundHandle::Instance* instance = VELTO_NEW(SoundHandle::Instance, kMemAudio);
    instance->SetLoadState((mode & FMOD_NONBLOCKING) != 0 ? SoundHandle::kLoadingContainer : SoundHandle::kLoadingSubSound);
    instance->m_Mode = mode;
    if (clip != nullptr)
    {
        // The instance keeps the clip link alive. Its destructor releases it, so the failure path
        // below gives the reference back too.
        clip->Retain();
        instance->m_Clip = clip;
    }
    // This also writes into a structure passed in by the caller, as does the retry below, so the
    // caller must not expect it back unchanged.
    exinfo->userdata = &instance->m_UserData;
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = system->createSound(path, mode, exinfo, &sound);
    // The suggested type didn't fit, so the kit is left to find the type itself. Other errors are
    // not retried.
    if (result == FMOD_ERR_FORMAT)
    {
        exinfo->suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = system->createSound(path, mode, exinfo, &sound);
    }
    if (result != FMOD_OK)
    {
        ErrorStringFormat("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", path != nullptr ? path : "", FMOD_ErrorString(result));
        VELTO_DELETE(instance, kMemAudio);
        *out = nullptr;
        return result;
    }
    // Kept in m_FSB until it is known whether the sound is a container; ResolveSubSound or
    // CreateSoundInternal moves it on.
    instance->m_FSB = sound;
    *out = instance;
    return FMOD_OK;
}

// Completes a new instance and puts it on m_Loading or m_Loaded, according to the final load
// state. The returned handle adds the second reference, next to the instance's own.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t handleFlags, int subSoundIndex,
                                             SoundHandle::LoadState loadState)
{
    if (!SoundMainThreadCheck("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance *, const StreamedResource &, UInt32, int, SoundHandle::LoadState)"))
        return SoundHandle();
    instance->m_SubSoundIndex = subSoundIndex;
    if (loadState == SoundHandle::kLoadingContainer && (instance->m_Mode & FMOD_NONBLOCKING) == 0)
    {
        // A blocking open has ended already.
        if (instance->m_FSB != nullptr)
            instance->ResolveSubSound();
        loadState = SoundHandle::kLoaded;
    }
    instance->m_HandleFlags = handleFlags;
    instance->SetLoadState(loadState);
    instance->m_Resource = resource;
    // While a non-blocking open is running, the sound to play is not known yet; UpdateLoadState
    // then sets the user data when it is ready.
    if (instance->GetSound() != nullptr)
        MANAGER_CHECK(instance->GetSound()->setUserData(&instance->m_UserData));
    if (loadState == SoundHandle::kLoaded)
        m_Loaded.push_back(instance);
    else
        m_Loading.push_back(instance);
    // AAC data: looping skips the encoder's priming frames.
    SoundClipOwner* owner = instance->m_Clip != nullptr ? instance->m_Clip->owner : nullptr;
    FMOD::Sound* target = instance->m_FSB != nullptr ? instance->m_FSB : instance->GetSound();
    if (owner != nullptr && owner->GetCompressionFormat() == 7 && target != nullptr)
    {
        // The end point moves by the same 2112 frames as the start. Two seconds at 44100 Hz are
        // 88200 frames, so the loop runs from 2112 to 90312.
        const unsigned int end = unsigned(owner->GetLengthSeconds() * float(owner->GetFrequency()) + 2112.0f);
        MANAGER_CHECK(target->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM));
    }
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t handleFlags, SoundClipLink*)
{
    if (!SoundMainThreadCheck("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance *, UInt32, SampleClip *)"))
        return SoundHandle();
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->GetSound();
    if (sound == nullptr)
        return SoundHandle();
    // When a loaded instance already plays this kit sound, its handle is returned and the instance
    // passed in is left out of the lists.
    for (SoundHandle::Instance* loaded : m_Loaded)
        if (loaded->GetSound() == sound)
            return SoundHandle(loaded);
    // Puts the sound back in the place of a freshly opened one, so that the container step runs on
    // it. The index -1 makes ResolveSubSound take the first sub-sound, if there is one.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), handleFlags, -1, SoundHandle::kLoadingContainer);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& handle, uint32_t handleFlags,
                                              SoundClipLink* clip)
{
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateFMODSoundInstance(&instance, name, mode, clip, 0, 0, exinfo);
    if (result != FMOD_OK)
    {
        handle = SoundHandle();
        return result;
    }
    // Here the opened sound itself is played, with no search for sub-sounds. Clearing m_FSB keeps
    // to the rule that it is set only for a container, which the destructor relies on.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    handle = IntegrateFMODSound(instance, StreamedResource(), handleFlags, -1, SoundHandle::kLoaded);
    return FMOD_OK;
}

// Only moves the instance to m_Disposed; Update deletes it. The early return keeps the instance
// from being listed twice, which would have Update delete it twice.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    if (instance->m_Disposed)
        return;
    RemoveFrom(m_Loading, instance);
    RemoveFrom(m_Loaded, instance);
    m_Disposed.push_back(instance);
    instance->m_Disposed = true;
}

void SoundManager::UpdateChannels()
{
    std::vector<SoundChannelInstance*> channels = m_Channels;
    for (SoundChannelInstance* channel : channels)
        channel->Update();
}

// Tries to start each waiting channel on a sound that has loaded. Channels the kit is not ready
// for stay in m_Pending for the next Update.
void SoundManager::StartPendingChannels(SoundHandle::Instance& instance)
{
    FMOD::System* system = KitSystem();
    // A copy, because started channels are erased from m_Pending inside the loop.
    std::vector<SoundChannelInstance*> pending = instance.m_Pending;
    for (SoundChannelInstance* channel : pending)
    {
        FMOD::Channel* fmodChannel = nullptr;
        const FMOD_RESULT result = system != nullptr ? system->playSound(FMOD_CHANNEL_FREE, instance.GetSound(), true, &fmodChannel) : FMOD_ERR_UNINITIALIZED;
        if (result == FMOD_OK)
        {
            // The order matters: the kit channel must be set before the buffered parameters can be
            // sent to it, and the pause state comes last because playSound started the channel
            // paused. Until then nothing is heard with default settings.
            channel->SetFMODChannel(fmodChannel);
            channel->ApplyBufferedParameters();
            channel->UpdateVolume();
            channel->UpdatePauseState();
            instance.m_Pending.erase(std::remove(instance.m_Pending.begin(), instance.m_Pending.end(), channel), instance.m_Pending.end());
        }
        else if (result == FMOD_ERR_CHANNEL_ALLOC)
            WarningStringObject("Ran out of virtual channels. Sound will not be played.", ClipInstanceID(instance.m_Clip));
        else if (result == FMOD_ERR_NOTREADY)
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, ClipInstanceID(instance.m_Clip),
                                 "Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result));
        else
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, ClipInstanceID(instance.m_Clip), "Sound could not be played. FMOD Error: %s",
                                 FMOD_ErrorString(result));
    }
}

// One step of the whole system: channels first, then sounds that are loading, then retries on
// loaded sounds, then deletions. Deleting last keeps the instance pointers in the copies made
// above usable throughout the pass.
void SoundManager::Update()
{
    if (!SoundMainThreadCheck("void SoundManager::Update()"))
        return;
    UpdateChannels();
    // Taken before the loading loop, so that a sound which finishes loading in this pass does not
    // have its pending channels tried twice.
    const std::vector<SoundHandle::Instance*> loadedBefore = m_Loaded;
    std::vector<SoundHandle::Instance*> loading = m_Loading;
    for (SoundHandle::Instance* instance : loading)
    {
        instance->UpdateLoadState();
        if (instance->GetLoadState() == SoundHandle::kLoaded)
        {
            StartPendingChannels(*instance);
            RemoveFrom(m_Loading, instance);
            m_Loaded.push_back(instance);
        }
        else if (instance->GetLoadState() == SoundHandle::kFailed)
        {
            // A failed background open is reported here, since GetHandle had already returned a
            // handle without an error.
            NoteDamagedSoundResource(instance->m_Resource, "its open failed while it loaded");
            DisposeSound(instance);
        }
    }
    // A channel deferred because its sound was not ready keeps its promise: loaded sounds retry
    // their pending channels until they start or fail otherwise.
    for (SoundHandle::Instance* instance : loadedBefore)
        if (std::find(m_Loaded.begin(), m_Loaded.end(), instance) != m_Loaded.end() && !instance->m_Pending.empty())
            StartPendingChannels(*instance);
    // Only an instance whose loading has ended is deleted; the others are polled further. A
    // container sound disposed while opening needs at least three passes: one to reach its
    // sub-sound, one to reach kLoaded and one to be deleted. The copy is needed because the
    // destructor removes the instance from m_Disposed.
    std::vector<SoundHandle::Instance*> disposed = m_Disposed;
    for (SoundHandle::Instance* instance : disposed)
    {
        if (instance->GetLoadState() == SoundHandle::kLoaded || instance->GetLoadState() == SoundHandle::kFailed)
            VELTO_DELETE(instance, kMemAudio);
        else
            instance->UpdateLoadState();
    }
}

// Blocks until no disposed sound is left. Each turn runs a full Update, so other channels and
// loading sounds advance as well. Sounds that had finished loading go in the first turn, without a
// sleep.
void SoundManager::FlushDisposedSounds()
{
    FMOD::System* system = KitSystem();
    while (!m_Disposed.empty())
    {
        Update();
        if (system != nullptr)
            MANAGER_CHECK(system->update());
        if (!m_Disposed.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SoundManager::UnlinkModifiedClip(SoundClipLink* clip)
{
    // A clip that is not in the list has two null links, just like one that is alone in it.
    // Without the flag, unlinking such a clip would set both ends to null and lose the whole list.
    if (!clip->inModifiedList)
        return;
    (clip->modifiedPrevious != nullptr ? clip->modifiedPrevious->modifiedNext : m_ModifiedFirst) = clip->modifiedNext;
    (clip->modifiedNext != nullptr ? clip->modifiedNext->modifiedPrevious : m_ModifiedLast) = clip->modifiedPrevious;
    clip->modifiedPrevious = clip->modifiedNext = nullptr;
    clip->inModifiedList = false;
}

// Puts the clip at the end, moving it if it is already listed: with A, B, C in the list,
// registering A gives B, C, A. The list takes no reference, so a clip must be unlinked before its
// link is freed.
void SoundManager::RegisterModifiedClip(SoundClipLink* clip)
{
    UnlinkModifiedClip(clip);
    clip->modifiedPrevious = m_ModifiedLast;
    (m_ModifiedLast != nullptr ? m_ModifiedLast->modifiedNext : m_ModifiedFirst) = clip;
    m_ModifiedLast = clip;
    clip->inModifiedList = true;
}

// Disposes the clip's sounds, loading or loaded, and returns only when they are deleted. The
// caller needs its own reference to the link, because the instances give theirs back during the
// flush and the link is still used afterwards.
void SoundManager::UnloadClip(SoundClipLink* clip)
{
    if (!SoundMainThreadCheck("void SoundManager::UnloadClip(SampleClip *)"))
        return;
    const StreamedResource resource = clip->owner != nullptr ? clip->owner->GetStreamedResource() : StreamedResource();
    for (std::vector<SoundHandle::Instance*>* list : {&m_Loading, &m_Loaded})
    {
        std::vector<SoundHandle::Instance*> copy = *list;
        // Dispose removes the instance from the list being walked, hence the copy.
        for (SoundHandle::Instance* instance : copy)
        {
            // An instance whose clip is missing or has lost its owner can't be matched by clip
            // alone, so it is matched by its resource.
            const bool clipGone = instance->m_Clip == nullptr || instance->m_Clip->owner == nullptr;
            if (instance->m_Clip == clip || (clipGone && instance->m_Resource == resource))
                instance->Dispose();
        }
    }
    FlushDisposedSounds();
    UnlinkModifiedClip(clip);
}

void SoundManager::OnExitPlayModeStatic()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    for (SoundClipLink* clip = manager->m_ModifiedFirst; clip != nullptr;)
    {
        // Read before the owner is called, as restoring a clip may take it off the list and clear
        // its links.
        SoundClipLink* next = clip->modifiedNext;
        if (clip->owner != nullptr)
            clip->owner->RestoreAfterPlayMode();
        clip = next;
    }
}

void SoundManager::OnBeforeDomainUnloadStatic()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    // A copy, since an owner's answer may dispose sounds and so change m_Loaded. An owner with
    // several loaded instances is called once for each.
    std::vector<SoundHandle::Instance*> loaded = manager->m_Loaded;
    for (SoundHandle::Instance* instance : loaded)
        if (instance->m_Clip != nullptr && instance->m_Clip->owner != nullptr)
            instance->m_Clip->owner->OnBeforeDomainUnload();
}
