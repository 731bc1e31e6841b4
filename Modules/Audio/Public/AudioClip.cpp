/*
 * Chooses how a clip's FMOD sound is opened, opens it through the sound manager, and feeds it from
 * a resource file, a download, a movie or a script. ReloadSound drops the old handle and lets
 * CreateSound pick the path from the legacy data; clips without such data go through LoadSound.
 * FMOD calls back with the sound alone, and ClipOfSound leads from its user record over the
 * SoundClipLink to the clip. AudioClipMutex guards that lookup, the data queue and the script
 * domain, and an AudioClip cuts the link under it before deletion.
 */
#include "Modules/Audio/Public/AudioClip.h"

#include <cctype>
#include <cstring>

#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    const char kClipPath[] = "Modules/Audio/Public/AudioClip";
#define CLIP_CHECK(call) AUDIO_CHECK_AT(kClipPath, call)

    // Audio counts as running only with a manager, with audio not disabled and with an FMOD system
    // present. Callers treat false as a quiet way out, not as an error.
    bool AudioRuns()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr && !manager->m_DisableAudio && manager->GetFMODSystem() != nullptr;
    }

    // The clip of a kit sound's user record (a sound handle instance); null without one. The caller
    // holds AudioClipMutex.
    AudioClip* ClipOfSound(FMOD::Sound* sound, bool& recordFound)
    {
        // Cleared first so that it holds on every early return. It turns true once a record of the
        // right type is found, even if the clip behind it is already gone, so a null result with
        // true means a sound that outlived its clip.
        recordFound = false;
        void* user = nullptr;
        if (sound == nullptr || sound->getUserData(&user) != FMOD_OK || user == nullptr)
            return nullptr;
        const SoundUserDataGeneric* record = static_cast<const SoundUserDataGeneric*>(user);
        // The user record is untyped, so the hash must match before the object pointer may be cast
        // to a sound handle instance.
        if (record->typeHash != SoundUserDataGeneric::GetTypeHash<SoundHandle::Instance>())
            return nullptr;
        recordFound = true;
        const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(record->object);
        // The link is counted on its own and can outlive the clip, which sets owner to null when
        // it is cleaned up. The cast also filters out a SampleClip that is not an AudioClip.
        SoundClipLink* link = instance != nullptr ? instance->m_Clip : nullptr;
        return link != nullptr && link->owner != nullptr ? dynamic_cast<AudioClip*>(link->owner) : nullptr;
    }

    // The thread is attached to the scripting runtime for one call (the kit's threads may end at any
    // time, and the collector must not wait for them afterwards).
    struct ScriptThreadAttachment
    {
        explicit ScriptThreadAttachment(managed::Domain* domain)
        {
            // Attaches only a thread that is not attached yet. A thread that came in attached
            // keeps that state, because the destructor detaches only what was attached here.
            if (domain != nullptr && !managed::IsThreadAttached())
                thread = managed::ThreadAttach(domain);
        }
        ~ScriptThreadAttachment()
        {
            if (thread != nullptr)
                managed::ThreadDetach(thread);
        }
        // Set only when this object did the attaching; null tells the destructor to leave the
        // thread alone.
        managed::Thread* thread = nullptr;
    };

    // Download file callbacks: the record of one open.
    struct StreamFileRecord
    {
        // Borrowed: opening takes no reference. The clip's own reference keeps the stream alive,
        // so the sound has to be released before the stream, as CleanupBeforeDelete does.
        AudioDownloadStream* stream;
        // Byte offset of the next read, moved on by reads and replaced by seeks.
        uint32_t position;
        // The total as known when the file was opened; seeks are checked against it.
        uint32_t size;
    };

    // The name is not a path. CreateStreamSound passes the stream's address in its place, and it
    // is cast back here.
    FMOD_RESULT StreamFileOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
    {
        AudioDownloadStream* stream = reinterpret_cast<AudioDownloadStream*>(const_cast<char*>(name));
        if (stream == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        stream->Lock();
        // Without a single byte the open is refused as not ready. One byte is enough to go on,
        // since later reads check for themselves how much has arrived.
        if (stream->GetReceivedBytes() == 0)
        {
            stream->Unlock();
            return FMOD_ERR_NOTREADY;
        }
        const uint32_t size = stream->GetTotalBytes();
        if (fileSize != nullptr)
            *fileSize = size;
        *handle = VELTO_NEW(StreamFileRecord, kMemAudio, StreamFileRecord{stream, 0, size});
        stream->Unlock();
        return FMOD_OK;
    }

    FMOD_RESULT StreamFileClose(void* handle, void*)
    {
        if (handle == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        // Frees the record only; the stream belongs to the clip.
        VELTO_DELETE(static_cast<StreamFileRecord*>(handle), kMemAudio);
        return FMOD_OK;
    }

    FMOD_RESULT StreamFileRead(void* handle, void* buffer, unsigned int bytes, unsigned int* bytesRead, void*)
    {
        if (handle == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        StreamFileRecord& file = *static_cast<StreamFileRecord*>(handle);
        file.stream->Lock();
        const uint32_t received = file.stream->GetReceivedBytes();
        // Keeps the unsigned subtraction below from wrapping. A position equal to the received
        // count passes and copies nothing.
        if (received < file.position)
        {
            file.stream->Unlock();
            return FMOD_ERR_NOTREADY;
        }
        // A read gives what is there: at position 1000 with 1500 bytes received, a request for 800
        // copies 500, moves the position to 1500, reports 500 and returns the end-of-file code
        // because the request was not filled.
        const uint32_t copied = std::min(received - file.position, bytes);
        if (copied != 0)
            std::memcpy(buffer, file.stream->GetData() + file.position, copied);
        file.position += copied;
        file.stream->Unlock();
        if (bytesRead != nullptr)
            *bytesRead = copied;
        return copied < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }

    FMOD_RESULT StreamFileSeek(void* handle, unsigned int position, void*)
    {
        if (handle == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        StreamFileRecord& file = *static_cast<StreamFileRecord*>(handle);
        file.stream->Lock();
        // Seeking just behind the last received byte is allowed, anything further fails. A failed
        // seek leaves the old position in force.
        if (position > file.stream->GetReceivedBytes() || position > file.size)
        {
            file.stream->Unlock();
            return FMOD_ERR_FILE_COULDNOTSEEK;
        }
        file.position = position;
        file.stream->Unlock();
        return FMOD_OK;
    }
}

// Recursive because the holder may need it again on the same thread: moviepcmread holds it while
// GetQueuedAudioData locks it, and a script called from the read callback may come back into the
// clip. As a local static it is made on first use, whatever the order of static initialisation.
std::recursive_mutex& AudioClipMutex()
{
    static std::recursive_mutex s_Mutex;
    return s_Mutex;
}

// ---- SampleClip -------------------------------------------------------------------------------------

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) { m_Link = SoundClipLink::Create(this); }

SampleClip::~SampleClip()
{
    if (m_Link != nullptr)
    {
        // Others may still hold a reference to the link, so the owner is cleared before the clip
        // gives up its own; they then see null and not a dead clip.
        m_Link->owner = nullptr;
        m_Link->Release();
        m_Link = nullptr;
    }
}

void SampleClip::CleanupBeforeDelete()
{
    if (m_Link != nullptr)
    {
        // A clip on the sound manager's modified list is unloaded while the link still names its
        // owner. The link itself stays until the destructor releases it.
        if (SoundManager* sounds = GetSoundManager(); sounds != nullptr && m_Link->inModifiedList)
            sounds->UnloadClip(m_Link);
        m_Link->owner = nullptr;
    }
    NamedObject::CleanupBeforeDelete();
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(SampleClip)

FMOD_MODE SampleClip::CalculateSoundMode() const
{
    // These three formats ask for a hardware sound, the others for a software one. Looping and 3D
    // are set either way.
    const bool hardware = m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8;
    FMOD_MODE mode = hardware ? (FMOD_LOOP_NORMAL | FMOD_3D | FMOD_HARDWARE) : (FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE);
    if (m_IsTrackerFormat)
    {
        // Tracker clips never get FMOD_NONBLOCKING: a wish for background loading is answered with
        // the error below and the open blocks.
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will therefore block the system. Consider "
                              "changing the load type of the AudioClip such that it is loaded when the scene is initialized.",
                              Object::GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    // A working copy, as the rules below may override the load type without changing the stored
    // setting. Code that needs the real outcome must ask for the mode and not read m_LoadType.
    int loadType = m_LoadType;
    if (m_Channels >= 3)
    {
        // Three or more channels cannot stay compressed in memory and are streamed, unless the
        // format is 0. With fewer channels the opposite swap applies to short clips: a stereo
        // stream of 0.3 s becomes a compressed sample, while a six-channel stream of 0.3 s stays a
        // stream.
        if (m_CompressionFormat != 0 && loadType == kCompressedInMemory)
            loadType = kStreaming;
    }
    else if (loadType == kStreaming && m_Length < 0.5f)
        loadType = kCompressedInMemory;
    if (loadType == kStreaming)
        mode |= FMOD_CREATESTREAM;
    else if (loadType == kCompressedInMemory)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (loadType == kDecompressOnLoad)
        mode |= FMOD_CREATESAMPLE;
    return mode;
}

// An FMOD stream has one decoding position and can play only once at a time, so each channel needs
// its own sound. The mode is asked and not the load type, because a compressed clip with many
// channels may have been turned into a stream.
bool SampleClip::NeedsSoundPerChannel() const
{
    return (CalculateSoundMode() & FMOD_CREATESTREAM) != 0 || (m_IsTrackerFormat && m_LoadType == kCompressedInMemory);
}

void SampleClip::LoadSound()
{
    // A clip without a resource source has nothing to open here. In this case, and when audio is
    // not running, m_Sound keeps what it held.
    if (m_Resource.m_Source.empty() || !AudioRuns())
        return;
    if (SoundManager* sounds = GetSoundManager())
        m_Sound = sounds->GetHandle(m_Resource, m_SubsoundIndex, CalculateSoundMode(), NeedsSoundPerChannel() ? 1u : 0u, m_Link, false);
}

int SampleClip::GetLoadState() const
{
    // With audio off the answer is kNone, whatever the handle would say.
    if (!AudioRuns())
        return SoundHandle::kNone;
    return m_Sound.GetLoadState();
}

void SampleClip::ReleaseOwnHandleIfSame(const SoundHandle& handle)
{
    // Compares first, so a handle that has since been replaced by another sound is not dropped by
    // mistake.
    if (m_Sound == handle)
        m_Sound.Release();
}

// ---- AudioClip --------------------------------------------------------------------------------------

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip()
{
    if (m_LegacyData != nullptr)
    {
        // All bits set means no array. The handle must be freed by hand, as it would keep the
        // managed array alive after the record is gone.
        if (m_LegacyData->readerArray != 0xFFFFFFFFu)
            managed::GCHandleFree(m_LegacyData->readerArray);
        VELTO_DELETE(m_LegacyData, kMemAudio);
    }
}

// The order, the names and the alignment steps define the stored layout, so a field may not be
// moved or renamed without breaking existing data. Calling NamedObject directly skips nothing,
// because SampleClip's own transfer adds no fields.
template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Transfer(m_Ambisonic, "m_Ambisonic");
    // Pads after the flags so that the number behind them starts aligned; the later steps do the
    // same for theirs.
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(AudioClip)

void AudioClip::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    SampleClip::AwakeAfterLoad(mode);
    // Waking can happen more than once; the flag keeps the clip registered a single time and tells
    // the cleanup whether there is anything to undo.
    if (AudioManager* manager = GetAudioManagerPtr(); manager != nullptr && !m_Registered)
    {
        manager->RegisterClip(this);
        m_Registered = true;
    }
    // Clips that stop here are not lost: CreateChannel loads a missing sound when it is first
    // played.
    if (!AudioRuns() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    if ((mode & 2) != 0)
    {
        // Read from a file: the sound opens as the loader opens it and joins the sound manager.
        SoundManager* sounds = GetSoundManager();
        // A valid handle is left alone and nothing is opened twice. If the open fails, m_Sound
        // stays empty and CreateChannel tries again through LoadSound.
        SoundHandle::Instance* instance = nullptr;
        if (sounds != nullptr && !m_Sound.IsValid() &&
            sounds->CreateFMODSoundInstance(&instance, m_Resource.m_Source.c_str(), CalculateSoundMode(), m_Link, unsigned(m_Resource.m_Size),
                                            unsigned(m_Resource.m_Offset), nullptr) == FMOD_OK)
            m_Sound = sounds->IntegrateFMODSound(instance, m_Resource, NeedsSoundPerChannel() ? 1u : 0u, m_SubsoundIndex, SoundHandle::kLoadingContainer);
    }
    else
        (void)ReloadSound();
}

// The order matters. The sound goes first, since its open file record points at the stream; then
// the clip's reference to the stream is dropped; then the clip leaves the manager; and last the
// link is cut under the mutex.
void AudioClip::CleanupBeforeDelete()
{
    ReleaseSound();
    if (m_LegacyData != nullptr && m_LegacyData->stream != nullptr)
    {
        m_LegacyData->stream->Release();
        m_LegacyData->stream = nullptr;
    }
    if (m_Registered)
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnregisterClip(this);
        m_Registered = false;
    }
    // A kit callback still holding a sound of the clip finds no clip once this is done.
    std::lock_guard<std::recursive_mutex> guard(AudioClipMutex());
    SampleClip::CleanupBeforeDelete();
}

void AudioClip::LoadAudioData()
{
    LoadSound();
    // A clip is listed as modified when its state departs from its preload setting: here one
    // loaded although preload is off, in UnloadAudioData one unloaded although preload is on.
    // ReloadFromDisk reads that mark later.
    if (!m_PreloadAudioData)
        if (SoundManager* sounds = GetSoundManager())
            sounds->RegisterModifiedClip(m_Link);
}

void AudioClip::UnloadAudioData()
{
    SoundManager* sounds = GetSoundManager();
    if (sounds == nullptr)
        return;
    // Read before the release, which empties the handle. The warning does not hold up the
    // unloading.
    const int state = m_Sound.GetLoadState();
    if (m_Sound.IsValid() && state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
        WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be doing "
                            "too many dynamic load/unload operations which will negatively affect performance.",
                            Object::GetInstanceID());
    m_Sound.Release();
    sounds->UnloadClip(m_Link);
    if (m_PreloadAudioData)
        sounds->RegisterModifiedClip(m_Link);
}

bool AudioClip::ReloadSound()
{
    // Must come first: some paths of CreateSound return m_Sound as it stands, and would hand back
    // the old sound as if it were new. It also clears the script domain, which CreateUserSound
    // therefore sets afterwards.
    ReleaseSound();
    m_Sound = CreateSound();
    return m_Sound.IsValid();
}

SoundHandle AudioClip::CreateSound()
{
    AudioClipLegacyData* legacy = m_LegacyData;
    AudioManager* manager = GetAudioManagerPtr();
    SoundManager* sounds = GetSoundManager();
    // Ordinary clips have no legacy data and load from their resource. The same way is taken when
    // a manager is missing; LoadSound then does nothing and the current handle is returned.
    if (legacy == nullptr || manager == nullptr || sounds == nullptr || !AudioRuns())
    {
        LoadSound();
        return m_Sound;
    }
    if (legacy->externalSource)
    {
        SoundHandle::Instance* sound = nullptr;
        // The stream is asked before the movie, which is why SetMovie drops the stream. A download
        // that has to be complete gives an empty handle until a later ReloadSound finds it done.
        if (legacy->stream != nullptr)
        {
            // A download that is not streamed waits for the whole file.
            if (!legacy->streamFlag && !legacy->stream->IsDone())
                return SoundHandle();
            sound = manager->CreateStreamSound(legacy->stream, legacy->audioType, legacy->format, m_Frequency, m_Channels, legacy->streamFlag,
                                               legacy->compressedFlag, this);
        }
        else if (legacy->movie != nullptr)
            sound = manager->CreateSoundFromMovie(this);
        else
            return m_Sound;
        if (sound == nullptr)
            return SoundHandle();
        return sounds->GetHandleFromFMODSound(sound, 0, m_Link);
    }
    if (legacy->scriptCreated)
    {
        // FMOD_OPENUSER means there is no file: the samples come from the read callback. As a
        // stream they are fetched piece by piece during playback, as a sample all at once while
        // the sound is made.
        const FMOD_MODE mode = legacy->scriptStream ? (FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL)
                                                    : (FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL);
        FMOD_CREATESOUNDEXINFO exinfo;
        // FMOD takes zero as not given, so each field not set below must be zero; cbsize tells it
        // which form of the structure it gets.
        std::memset(&exinfo, 0, sizeof(exinfo));
        exinfo.cbsize = int(sizeof(exinfo));
        exinfo.suggestedsoundtype = legacy->audioType;
        exinfo.format = legacy->format;
        exinfo.defaultfrequency = m_Frequency;
        exinfo.numchannels = m_Channels;
        // Length in bytes of 32-bit floats: 2 channels and 44100 frames give 352800. The product
        // fits in 32 bits because CreateUserSound refuses longer clips.
        exinfo.length = unsigned(m_Channels) * 4u * legacy->lengthFrames;
        exinfo.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
        exinfo.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
        // The result is written into m_Sound. A failure is logged, and the caller sees it by
        // testing the returned handle.
        const FMOD_RESULT result = sounds->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, m_Link);
        if (result != FMOD_OK)
            ErrorStringFormat("%s(%d) : Error executing %s (%s)", kClipPath, __LINE__,
                              "GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this)", FMOD_ErrorString(result));
        return m_Sound;
    }
    LoadSound();
    return m_Sound;
}

void AudioClip::ReleaseSound()
{
    m_Sound.Release();
    // Only clips with a resource source are unloaded from the sound manager; for the others
    // releasing the handle is all.
    if (!m_Resource.m_Source.empty())
        if (SoundManager* sounds = GetSoundManager())
            sounds->UnloadClip(m_Link);
    if (m_LegacyData != nullptr)
    {
        // The read and position callbacks look at the domain under the same mutex. Once it is null
        // they run scripts only on a thread that is already attached.
        std::lock_guard<std::recursive_mutex> guard(AudioClipMutex());
        m_LegacyData->domain = nullptr;
    }
}

// Making the record has an effect of its own: from then on GetLength measures the sound while
// audio runs and no longer returns the stored length.
AudioClipLegacyData& AudioClip::GetOrCreateLegacyData()
{
    if (m_LegacyData == nullptr)
        m_LegacyData = VELTO_NEW(AudioClipLegacyData, kMemAudio);
    return *m_LegacyData;
}

bool AudioClip::InitStream(AudioDownloadStream* stream, const char* url, void* movie, bool streamFlag, bool compressed, int audioType)
{
    AudioClipLegacyData& legacy = GetOrCreateLegacyData();
    if (stream != nullptr)
    {
        // A type given by the caller wins; the extension is looked at only when it is 0.
        const int type = audioType != 0 ? audioType : GetTypeFromExtension(url);
        if (type == 0)
        {
            ErrorStringFormat("Unable to determine the audio type from the URL (%s) . Please specify the type.", url != nullptr ? url : "");
            return false;
        }
        // The four tracker types, the same numbers as in the table of GetTypeFromExtension. Like
        // the check above, this leaves before the stream is retained, so a refused call keeps the
        // earlier stream and sound.
        if (streamFlag && (type == 10 || type == 12 || type == 17 || type == 21))
        {
            ErrorString("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.");
            return false;
        }
        // Retained before the old one is released: if both are the same stream, its count could
        // otherwise reach zero in between.
        stream->Retain();
        if (legacy.stream != nullptr)
            legacy.stream->Release();
        legacy.stream = stream;
        legacy.audioType = type;
        legacy.externalSource = true;
        legacy.streamFlag = streamFlag;
        legacy.compressedFlag = compressed;
        {
            // Reserving may move the queue's memory, so it is done under the mutex that
            // GetQueuedAudioData reads with.
            std::lock_guard<std::recursive_mutex> guard(AudioClipMutex());
            legacy.queue.reserve(65536);
        }
        (void)ReloadSound();
    }
    // Called with null as well, which clears an earlier movie. A real movie drops the stream set
    // above, and the sound is then made anew from the movie.
    SetMovie(movie);
    if (movie != nullptr)
    {
        legacy.externalSource = true;
        (void)ReloadSound();
    }
    return true;
}

void AudioClip::SetMovie(void* movie)
{
    AudioClipLegacyData& legacy = GetOrCreateLegacyData();
    // Kept as a bare pointer with no reference taken, so the movie must outlive its use by the
    // clip.
    legacy.movie = movie;
    if (movie == nullptr)
        return;
    legacy.externalSource = true;
    if (legacy.stream != nullptr)
    {
        legacy.stream->Release();
        legacy.stream = nullptr;
    }
    // The same 22050 Hz, one channel and 16 bits are written out again in CreateSoundFromMovie;
    // change both together.
    m_Frequency = 22050;
    m_Channels = 1;
    m_BitsPerSample = 16;
    legacy.audioType = FMOD_SOUND_TYPE_RAW;
    legacy.format = FMOD_SOUND_FORMAT_PCM16;
}

bool AudioClip::CreateUserSound(const char* name, uint32_t lengthFrames, int channels, int frequency, bool stream)
{
    // All checks come before the first change, so a refused call leaves the name, format and sound
    // as they were.
    if (lengthFrames == 0 || channels <= 0 || frequency <= 0)
        return false;
    // The kit takes the length in bytes of 32-bit floats as one 32-bit number.
    if (uint64_t(lengthFrames) * uint64_t(channels) * 4u > 0xFFFFFFFFull)
    {
        ErrorStringFormat("AudioClip \"%s\" cannot be made: %u sample frames of %d channels exceed 4 GB.", name != nullptr ? name : "", lengthFrames,
                          channels);
        return false;
    }
    SetName(name != nullptr ? name : "");
    AudioClipLegacyData& legacy = GetOrCreateLegacyData();
    legacy.scriptCreated = true;
    legacy.scriptStream = stream;
    legacy.lengthFrames = lengthFrames;
    legacy.audioType = FMOD_SOUND_TYPE_USER;
    legacy.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = 32;
    // Divided as doubles so that long clips keep their precision: 66150 frames at 44100 Hz give
    // 1.5 s.
    m_Length = float(double(lengthFrames) / double(frequency));
    m_LoadType = stream ? kStreaming : kDecompressOnLoad;
    // The managed methods are looked up once here. Without them the callbacks return before
    // calling any script.
    if (AudioScriptingClasses* classes = GetAudioScriptingClasses())
    {
        legacy.readerMethod = classes->audioClip_InvokePCMReaderCallback_Internal;
        legacy.setPositionMethod = classes->audioClip_InvokePCMSetPositionCallback_Internal;
    }
    // The domain has to be set after this, since ReloadSound clears it. While the sound is being
    // made the callbacks therefore reach the script only on an attached thread, such as that of
    // the calling script.
    const bool made = ReloadSound();
    // The sound is made: the callbacks run in the root domain from now on.
    std::lock_guard<std::recursive_mutex> guard(AudioClipMutex());
    legacy.domain = managed::GetRootDomain();
    return made;
}

void AudioClip::OnBeforeDomainUnload()
{
    if (m_LegacyData == nullptr)
        return;
    {
        // The lock covers this one store. ReleaseSound below runs outside it and takes it again
        // for itself.
        std::lock_guard<std::recursive_mutex> guard(AudioClipMutex());
        m_LegacyData->domain = nullptr;
    }
    // A clip scripts feed cannot outlive them.
    if (m_LegacyData->scriptCreated)
        ReleaseSound();
}

// Bytes go in at the end and GetQueuedAudioData takes them from the front, so they play in the
// order they came. Both sides hold the mutex, as the reader may be on one of FMOD's threads.
void AudioClip::QueueAudioData(const void* data, size_t bytes)
{
    AudioClipLegacyData& legacy = GetOrCreateLegacyData();
    std::lock_guard<std::recursive_mutex> guard(AudioClipMutex());
    const uint8_t* from = static_cast<const uint8_t*>(data);
    legacy.queue.insert(legacy.queue.end(), from, from + bytes);
}

FMOD_RESULT AudioClip::GetQueuedAudioData(void* out, unsigned int bytes)
{
    std::lock_guard<std::recursive_mutex> guard(AudioClipMutex());
    // All or nothing: with 1000 bytes queued, a request for 1024 is not ready and takes nothing;
    // with 1500 it gets 1024 and 476 remain, moved to the front by the erase.
    if (m_LegacyData == nullptr || m_LegacyData->queue.size() < bytes)
        return FMOD_ERR_NOTREADY;
    std::vector<uint8_t>& queue = m_LegacyData->queue;
    std::memcpy(out, queue.data(), bytes);
    queue.erase(queue.begin(), queue.begin() + long(bytes));
    return FMOD_OK;
}

FMOD_RESULT AudioClip::moviepcmread(FMOD::Sound* sound, void* data, unsigned int length)
{
    // Held until the data is copied, so the clip found below cannot be cut from its link and
    // deleted in the middle of the read.
    std::lock_guard<std::recursive_mutex> guard(AudioClipMutex());
    bool recordFound = false;
    AudioClip* clip = ClipOfSound(sound, recordFound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    // Only reports. GetQueuedAudioData makes the same test and answers not ready.
    if (clip->m_LegacyData == nullptr)
        ErrorStringFormat("Trying to call %s on non-legacy AudioClip!", "static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND *, void *, unsigned int)");
    return clip->GetQueuedAudioData(data, length);
}

FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int length)
{
    // Held for the whole call, the script included, so cleanup of the clip on another thread waits
    // until the reader is finished.
    std::lock_guard<std::recursive_mutex> guard(AudioClipMutex());
    bool recordFound = false;
    AudioClip* clip = ClipOfSound(sound, recordFound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_EOF;
    AudioClipLegacyData* legacy = clip->m_LegacyData;
    if (legacy == nullptr)
    {
        ErrorStringFormat("Trying to call %s on non-legacy AudioClip!", "static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)");
        return FMOD_OK;
    }
    ScriptingObjectPtr instance = clip->GetCachedScriptingObject();
    ScriptingMethodPtr method = static_cast<ScriptingMethodPtr>(legacy->readerMethod);
    // No wrapper, no method or no way into the runtime: the script is not called and FMOD's buffer
    // is left as it is. A null domain is still fine on an attached thread, which is the case while
    // CreateUserSound makes the sound.
    if (instance == nullptr || method == nullptr || (legacy->domain == nullptr && !managed::IsThreadAttached()))
        return FMOD_OK;
    // Declared after the lock, so the thread is detached before the mutex is let go. It has to
    // live until the last managed call below.
    ScriptThreadAttachment attachment(legacy->domain);
    // The reader's array: as long as the request (a longer one grows it past the usual 4096 floats).
    const size_t count = length / 4u;
    // The array is kept between calls and made again only when the request changes size. A request
    // of 16384 bytes needs 4096 floats; one of 8192 bytes then replaces the array with one of
    // 2048, so the script always sees exactly the length it has to fill.
    managed::Array* array = legacy->readerArray != 0xFFFFFFFFu ? reinterpret_cast<managed::Array*>(managed::GCHandleGetTarget(legacy->readerArray)) : nullptr;
    if (array == nullptr || managed::ArrayGetLength(array) != count)
    {
        static managed::Class* single = managed::ClassFromName(managed::GetCoreImage(), "System", "Single");
        array = single != nullptr ? managed::ArrayNew(single, count) : nullptr;
        if (legacy->readerArray != 0xFFFFFFFFu)
            managed::GCHandleFree(legacy->readerArray);
        // The handle keeps the array alive between calls and, by its second argument, pinned: the
        // address taken below must still hold after the script has run.
        legacy->readerArray = array != nullptr ? managed::GCHandleNew(reinterpret_cast<managed::Object*>(array), true) : 0xFFFFFFFFu;
    }
    if (array == nullptr)
        return FMOD_OK;
    float* samples = count != 0 ? static_cast<float*>(managed::ArrayElementAddress(array, sizeof(float), 0)) : nullptr;
    // The array is reused, so it is cleared first; otherwise a script that fills only part of it
    // would let the last request's samples sound again.
    if (samples != nullptr)
        std::memset(samples, 0, count * sizeof(float));
    // An array is a reference and is passed as itself; the position callback passes the address of
    // its number, as the runtime expects for value types.
    void* args[] = {array};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(method, instance, args, &exception);
    // An exception is logged and goes no further than this callback, and the half-filled array is
    // not copied to FMOD.
    if (exception != nullptr)
    {
        LogScriptingException(exception, clip->GetInstanceID(), nullptr, true);
        return FMOD_OK;
    }
    if (samples != nullptr)
        std::memcpy(data, samples, count * sizeof(float));
    return FMOD_OK;
}

// Takes the same steps as the read callback: lock, find the clip, attach, call. Only a missing
// clip makes the seek fail; without a script to tell, or after an exception, it still counts as
// done.
FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD::Sound* sound, int, unsigned int position, unsigned int)
{
    std::lock_guard<std::recursive_mutex> guard(AudioClipMutex());
    bool recordFound = false;
    AudioClip* clip = ClipOfSound(sound, recordFound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    AudioClipLegacyData* legacy = clip->m_LegacyData;
    if (legacy == nullptr)
    {
        ErrorStringFormat("Trying to call %s on non-legacy AudioClip!",
                          "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, FMOD_TIMEUNIT)");
        return FMOD_OK;
    }
    ScriptingObjectPtr instance = clip->GetCachedScriptingObject();
    ScriptingMethodPtr method = static_cast<ScriptingMethodPtr>(legacy->setPositionMethod);
    if (instance == nullptr || method == nullptr || (legacy->domain == nullptr && !managed::IsThreadAttached()))
        return FMOD_OK;
    ScriptThreadAttachment attachment(legacy->domain);
    int32_t value = int32_t(position);
    void* args[] = {&value};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(method, instance, args, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, clip->GetInstanceID(), nullptr, true);
    return FMOD_OK;
}

// ---- AudioManager: sounds of clips fed from outside ----------------------------------------------

SoundHandle::Instance* AudioManager::CreateStreamSound(AudioDownloadStream* stream, int audioType, int format, int frequency, int channels, bool streamFlag,
                                             bool compressed, AudioClip* clip)
{
    SoundManager* sounds = GetSoundManager();
    if (sounds == nullptr || stream == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = int(sizeof(exinfo));
    exinfo.suggestedsoundtype = audioType;
    exinfo.format = format;
    exinfo.numchannels = channels;
    exinfo.defaultfrequency = frequency;
    exinfo.decodebuffersize = 16384;
    // These four take the place of file access, so the stream's address can stand in for the file
    // name in the open call below.
    exinfo.useropen = &StreamFileOpen;
    exinfo.userclose = &StreamFileClose;
    exinfo.userread = &StreamFileRead;
    exinfo.userseek = &StreamFileSeek;
    FMOD_MODE mode = audioType == FMOD_SOUND_TYPE_MPEG ? (FMOD_MPEGSEARCH | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF)
                                                       : (FMOD_IGNORETAGS | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF);
    // Streaming wins over compressed; the compressed flag counts only for a sound held in memory.
    mode |= streamFlag ? FMOD_CREATESTREAM : (compressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE);
    // Raw data has no header, so FMOD relies on the format, channels and frequency filled in
    // above.
    if (audioType == FMOD_SOUND_TYPE_RAW)
        mode |= FMOD_OPENRAW;
    SoundHandle::Instance* instance = nullptr;
    if (sounds->CreateFMODSoundInstance(&instance, reinterpret_cast<const char*>(stream), mode, clip != nullptr ? clip->GetLink() : nullptr, 0, 0,
                                        &exinfo) != FMOD_OK)
        return nullptr;
    return instance;
}

SoundHandle::Instance* AudioManager::CreateSoundFromMovie(AudioClip* clip)
{
    SoundManager* sounds = GetSoundManager();
    if (sounds == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = int(sizeof(exinfo));
    // The greatest possible length, because a movie's sound has no known end here; GetLength
    // accordingly answers 0 for such clips.
    exinfo.length = 0xFFFFFFFFu;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 22050;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    exinfo.decodebuffersize = 4096;
    // The samples come from the clip's queue, filled by QueueAudioData, so no file name is given
    // to the open call.
    exinfo.pcmreadcallback = &AudioClip::moviepcmread;
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = sounds->CreateFMODSoundInstance(&instance, nullptr, FMOD_IGNORETAGS | FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE |
                                                                                       FMOD_3D | FMOD_LOOP_OFF,
                                                              clip != nullptr ? clip->GetLink() : nullptr, 0, 0, &exinfo);
    if (!CheckFMODResult(result, "Failed to create FMOD sound from movie"))
        return nullptr;
    return instance;
}

void AudioClip::ReloadFromDisk()
{
    // Takes back what scripts loaded or unloaded by hand before the clip returns to its stored
    // state.
    if (m_Link != nullptr && m_Link->inModifiedList)
        if (SoundManager* sounds = GetSoundManager())
            sounds->UnloadClip(m_Link);
    // Only clips that preload get their sound back at once; the rest wait for CreateChannel.
    if (IsPersistent() && m_PreloadAudioData && m_LoadType != kStreaming)
        (void)ReloadSound();
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startClock)
{
    if (!AudioRuns())
        return SoundChannel();
    // Loads on demand: streams and clips without preload usually arrive here with no sound yet.
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start clock of 0 means no set start. The 64-bit clock goes to FMOD in two halves:
    // 0x100000010 becomes 1 and 16. Off the main thread the check keeps the delay from being set.
    if (channel.IsValid() && startClock != 0 && SoundMainThreadCheck("SoundChannel AudioClip::CreateChannel(bool, UInt64)"))
        CLIP_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(startClock >> 32), unsigned(startClock & 0xffffffffu)));
    return channel;
}

float AudioClip::GetLength() const
{
    if (m_LegacyData == nullptr || !AudioRuns())
        return m_Length;
    // A movie has no known length. Other legacy clips are measured: 1500 ms gives 1.5, and no
    // valid sound gives 0 even if a length is stored.
    if (m_LegacyData->movie != nullptr)
        return 0.0f;
    return m_Sound.IsValid() ? m_Sound.GetLengthMS() * 0.001f : 0.0f;
}

int AudioClip::GetTypeFromExtension(const char* url)
{
    if (url == nullptr)
        return 0;
    const char* slash = std::strrchr(url, '/');
    const char* dot = std::strrchr(url, '.');
    // A dot before the last slash belongs to a folder, so "music.v2/clip" has no extension and
    // gives 0.
    if (dot == nullptr || (slash != nullptr && dot < slash))
        return 0;
    std::string extension;
    // The cast is needed because tolower is undefined for negative values, which a plain char may
    // hold. Everything after the dot is kept and must match an entry whole.
    for (const char* c = dot + 1; *c != '\0'; ++c)
        extension.push_back(char(std::tolower(static_cast<unsigned char>(*c))));
    // The numbers are used as FMOD sound types: InitStream stores them as the clip's audio type,
    // which goes to FMOD as it is. 0 stays free for unknown.
    static const struct
    {
        const char* extension;
        int type;
    } kTypes[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20}, {"it", 10}, {"xm", 21}, {"s3m", 17}, {"mod", 12}};
    for (const auto& entry : kTypes)
        if (extension == entry.extension)
            return entry.type;
    return 0;
}

bool AudioClip::IsURLTypeSupported(const char* url)
{
    const int type = GetTypeFromExtension(url);
    // Type 13, the mp2 and mp3 entries, is known to the table but reported as not supported.
    // InitStream does not ask this function and goes by the type alone.
    return type != 0 && type != 13;
}

void ProvideAudioClipClassImplementations()
{
    EngineClassImplementation sample;
    // SampleClip serves only as a base: its factory makes no object, yet its size is still
    // provided. AudioClip gets a full implementation below.
    sample.factory = &ProduceNothing;
    sample.size = int32_t(sizeof(SampleClip));
    ProvideEngineClassImplementation(ClassID::SampleClip, sample);
    ProvideEngineClassImplementation(ClassID::AudioClip, ConcreteClassImplementation<AudioClip>());
}
