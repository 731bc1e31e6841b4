/*
 * Owns the kit's System and runs the audio frame around it: start-up with fallbacks, channel
 * groups, pausing, device changes, restart and shutdown. Sources, listeners, clips, mixers and
 * script filters enter themselves in lists of plain pointers, and the manager walks copies of most
 * of these lists to update them or make them let go of kit objects. Loading the settings starts
 * the System or restarts it when they differ from the active configuration. Update then advances
 * the clients, runs the kit's own update and afterwards carries out any reset or configuration
 * event left pending. Every restart goes through CloseFMOD and InitFMOD, in that order, and keeps
 * the System object itself unless start-up fails. The kit's memory and file access go through the
 * engine by way of the callbacks defined first.
 */
#include "Modules/Audio/Public/AudioManager.h"

#include <algorithm>
#include <cstring>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player/PlayerLifecycle.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
    const char kAudioManagerPath[] = "Modules/Audio/Public/AudioManager";
#define AUDIO_CHECK(call) AUDIO_CHECK_AT(kAudioManagerPath, call)

    AudioManager* g_AudioManager = nullptr;

    // ---- Kit memory: the engine allocator, 16-byte aligned, labelled by the kit's memory type ----
}

MemLabelId LabelForKitMemory(unsigned int type)
{
    // The low 16 bits alone choose the label, so extra flag bits higher up do not matter: 0x10004
    // is treated as 4 and gets the sample label.
    switch (type & 0xffff)
    {
        case 1:
        case 2: return kMemFMODStream;
        case 4: return kMemFMODSample;
        case 8: return kMemFMODExtraDSP;
        default: return kMemFMOD;
    }
}

namespace
{
    void* FMODAlloc(unsigned int size, unsigned int type, const char*) { return VELTO_MALLOC_ALIGNED(LabelForKitMemory(type), size, 16); }
    void* FMODRealloc(void* ptr, unsigned int size, unsigned int type, const char*) { return VELTO_REALLOC_ALIGNED(LabelForKitMemory(type), ptr, size, 16); }
    // The label is derived again from the type, so a block is freed under the label it was
    // allocated with as long as the kit passes the same type.
    void FMODFree(void* ptr, unsigned int type, const char*) { VELTO_FREE(LabelForKitMemory(type), ptr); }

    // ---- Kit files: every file the kit opens goes through the engine's file system ----
}

// On success the accessor belongs to the kit as its opaque handle and lives until FMODFileClose
// deletes it. On failure it is deleted here and *handle is left untouched.
FMOD_RESULT FMODFileOpen(const char* name, int, unsigned int* filesize, void** handle, void**)
{
    FileAccessor* file = VELTO_NEW(FileAccessor, kMemAudio);
    if (file == nullptr)
        return FMOD_ERR_MEMORY;
    if (!file->OpenPath(PathToAbsolutePath(core::string(name)).c_str(), kFileOpenRead))
    {
        VELTO_DELETE(file, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    // The kit takes a 32-bit size. A 5 GiB file is reported as 4294967295 bytes, where a plain
    // cast would wrap to 1073741824.
    const uint64_t size = file->GetFileLength();
    *filesize = size > 0xffffffffu ? 0xffffffffu : unsigned(size);
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT FMODFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    // The accessor is deleted even when closing fails, so the handle must not be used again
    // whatever this returns.
    const bool closed = file->Close();
    VELTO_DELETE(file, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
FMOD_RESULT FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesread, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(size, buffer, &read))
        return FMOD_ERR_FILE_BAD;
    *bytesread = unsigned(read);
    // A short read still hands over its bytes. With 4096 asked and 1000 left, *bytesread is 1000
    // and the result is the end-of-file code, which the kit needs in order to tell the end from a
    // failure.
    return read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT FMODFileSeek(void* handle, unsigned int position, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    return static_cast<FileAccessor*>(handle)->Seek(int64_t(position), kFileOriginBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

namespace
{
    // A constant factor of 1 takes the kit's own distance attenuation out of play for 3D channels.
    float FMODRolloffCallback(FMOD::Channel*, float) { return 1.0f; }

    // ---- The recorder output plug-in: bookkeeping only ----
    struct RecorderState
    {
        FMOD_OUTPUT_STATE* output = nullptr;
        int rate = 0;
        int channels = 0;
    } g_Recorder;
    FMOD_RESULT RecorderGetNumDrivers(FMOD_OUTPUT_STATE*, int* count)
    {
        *count = 1;
        return FMOD_OK;
    }
    FMOD_RESULT RecorderGetDriverName(FMOD_OUTPUT_STATE*, int, char* name, int length)
    {
        if (length > 0)
        {
            // strncpy writes no terminator when the name fills the buffer, so the last byte is set
            // by hand. A length of 8 gives "VeltoAu" and the terminator.
            std::strncpy(name, "VeltoAudioRenderer", size_t(length));
            name[length - 1] = 0;
        }
        return FMOD_OK;
    }
    FMOD_RESULT RecorderInit(FMOD_OUTPUT_STATE* state, int, unsigned int, int* rate, int channels, int* format, int, int, void*)
    {
        g_Recorder.output = state;
        g_Recorder.rate = rate != nullptr ? *rate : 0;
        g_Recorder.channels = channels;
        // The format pointer is written back to the kit, so the output receives its samples as
        // floats.
        if (format != nullptr)
            *format = FMOD_SOUND_FORMAT_PCMFLOAT;
        return FMOD_OK;
    }

    // The master unit: advances the host clock by each block and passes the signal on.
    int MasterDSPProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
    {
        // Relaxed order is enough because the clock is a lone counter and no other data is
        // published through it. A block of 1024 frames moves it on by 1024, whatever the channel
        // count.
        state->hostInternal->dspClock.fetch_add(frames, std::memory_order_relaxed);
        std::memcpy(out, in, sizeof(float) * frames * unsigned(inChannels));
        return 0;
    }

    void ReallocateScriptSampleBuffersCallback()
    {
        // The callback carries no manager of its own, so it looks up the current one and does
        // nothing when there is none.
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->AllocateScriptSampleBuffers();
    }

    bool IsZero(const FMOD_GUID& guid)
    {
        static const FMOD_GUID kZero{};
        return std::memcmp(&guid, &kZero, sizeof(guid)) == 0;
    }
    bool SameGuid(const FMOD_GUID& a, const FMOD_GUID& b)
    {
        uint64_t wa[2], wb[2];
        // Copying into integers compares all 16 bytes in two steps without assuming that the GUIDs
        // are aligned for 64-bit reads.
        std::memcpy(wa, &a, 16);
        std::memcpy(wb, &b, 16);
        return wa[0] == wb[0] && wa[1] == wb[1];
    }

    bool ManagedCodeRuns() { return ScriptingGetRootDomain() != nullptr; }
}

bool ReportFMODResult(FMOD_RESULT result, const char* sourcePath, int line, const char* expression)
{
    if (result == FMOD_OK)
        return true;
    ErrorStringFormat("%s(%d) : Error executing %s (%s)", sourcePath, line, expression, FMOD_ErrorString(result));
    return false;
}

AudioManager* GetAudioManagerPtr() { return g_AudioManager; }
// Dereferences without a check, so callers must know that a manager exists; others use
// GetAudioManagerPtr and test it.
AudioManager& GetAudioManager() { return *g_AudioManager; }

SoundManager* GetSoundManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

// ---- Script sample buffers -------------------------------------------------------------------------

float* ScriptSampleBuffers::GetReaderArray(size_t count, size_t* oldLength)
{
    // The length in use is tracked apart from the storage, which grows here but does not shrink:
    // asking for 1024 after 4096 returns the same storage with length 1024. Growth may move the
    // array, so a pointer from an earlier call must not be kept across a larger request.
    if (oldLength != nullptr)
        *oldLength = m_ReaderLength;
    // A request past the room grows the array.
    if (count > m_Reader.size())
        m_Reader.resize(count);
    m_ReaderLength = count;
    return m_Reader.data();
}

float* ScriptSampleBuffers::GetFilterArray(size_t count, size_t* oldLength)
{
    // Works like the reader array, with its own storage and length, so the two can be in use at
    // the same time.
    if (oldLength != nullptr)
        *oldLength = m_FilterLength;
    if (count > m_Filter.size())
        m_Filter.resize(count);
    m_FilterLength = count;
    return m_Filter.data();
}

void ScriptSampleBuffers::Reallocate(int dspBufferLength, int outputChannels, int inputChannels)
{
    m_Reader.assign(4096, 0.0f);
    // Room for one block at the larger of the two channel counts: 1024 frames with 2 outputs and 0
    // inputs give 2048 floats. Negative values count as 0, since a cast to size_t would otherwise
    // ask for a huge array.
    m_Filter.assign(size_t(std::max(dspBufferLength, 0)) * size_t(std::max({outputChannels, inputChannels, 0})), 0.0f);
    m_ReaderLength = m_Reader.size();
    m_FilterLength = m_Filter.size();
}

// ---- AudioManager: settings ----------------------------------------------------------------------

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode), m_SpatializerPlugin(kMemString), m_AmbisonicDecoderPlugin(kMemString)
{
    for (int i = 0; i < 16; ++i)
    {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both matrices start as
        // identity.
        m_SpatializerData.listenerMatrix[i] = (i % 5) == 0 ? 1.0f : 0.0f;
        m_SpatializerData.sourceMatrix[i] = (i % 5) == 0 ? 1.0f : 0.0f;
    }
    std::memset(m_SpatializerData.values, 0, sizeof(m_SpatializerData.values));
    g_AudioManager = this;
    // The managed arrays are made anew whenever the script manager has (re)loaded.
    GetGlobalCallbacks().onScriptManagerLoaded.Register(&ReallocateScriptSampleBuffersCallback);
}

AudioManager::~AudioManager()
{
    // The pointer is cleared just when it still refers to this object; a manager constructed later
    // has already replaced it and must stay reachable.
    if (g_AudioManager == this)
        g_AudioManager = nullptr;
}

void AudioManager::Reset()
{
    GlobalGameManager::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    // Zero stands for no choice here: InitOutputDevice then takes the kit's own software rate and
    // the buffer length the device first reported.
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    std::memset(m_RequestedDevice, 0, sizeof(m_RequestedDevice));
}

void AudioManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = std::clamp(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = std::clamp(m_DopplerFactor, 0.0f, 10.0f);
    // Clamping lets NaN through, because its comparisons are all false. NaN is the one value that
    // differs from itself, so this test catches it and restores full volume.
    if (!(m_Volume == m_Volume))
        m_Volume = 1.0f;
    m_DefaultSpeakerMode = std::clamp(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = std::clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = std::clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = std::clamp(m_RealVoiceCount, 1, 255);
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    // Two one-byte bools end the data, so padding brings whatever follows back to an aligned
    // position.
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(AudioManager)

int AudioManager::GetSpeakerModeChannelCount() const
{
    // Stereo is assumed while there is no System or when it cannot answer, so callers get a usable
    // channel count in both cases.
    if (m_FMODSystem == nullptr)
        return 2;
    int mode = 0;
    if (m_FMODSystem->getSpeakerMode(&mode) != FMOD_OK)
        return 2;
    return FMOD_SpeakerModeChannels(mode);
}

bool AudioManager::CheckFMODResult(FMOD_RESULT result, const char* message)
{
    if (result == FMOD_OK)
        return true;
    // Unlike ReportFMODResult this logs a readable message and the numeric result instead of a
    // source position; start-up uses it to stop at the failing step.
    ErrorStringFormat("%s: \"%s\" (%d)", message, FMOD_ErrorString(result), result);
    return false;
}

// ---- Start-up ----------------------------------------------------------------------------------------

bool AudioManager::InitFMOD(int outputType)
{
    // Brings the kit up in a fixed order: memory and file callbacks, System, output and callbacks,
    // device, master unit, groups, and last the SoundManager. A failure once the System exists
    // releases it and leaves m_FMODSystem null, which is what the other methods test before
    // touching the kit.
    if (m_DisableAudio)
        return false;
    unsigned int level = 0;
    if (FMOD_Debug_GetLevel(&level) == FMOD_OK && level != 0x09000000)
        if (FMOD_Debug_SetLevel(0x09000000) == FMOD_ERR_UNSUPPORTED)
            ErrorString("This version of FMOD does not support debug output. Please rebuild Velto with the Debug (-D postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");
    // Runs when there is no System yet; a restart keeps the closed one and skips this block. The
    // memory callbacks have to be installed before the System is created, since the kit does not
    // accept a change of allocator once it has allocated.
    if (m_FMODSystem == nullptr)
    {
        (void)FMOD_Memory_Initialize(nullptr, 0, &FMODAlloc, &FMODRealloc, &FMODFree, FMOD_MEMORY_ALL);
        if (!CheckFMODResult(FMOD_System_Create(&m_FMODSystem), "FMOD failed to create System object ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        (void)m_FMODSystem->setFileSystem(&FMODFileOpen, &FMODFileClose, &FMODFileRead, &FMODFileSeek, nullptr, nullptr, -1);
    }
    // A start-up that fails from here closes and releases the System, so that nothing later finds a
    // system without its groups and sound manager.
    auto fail = [this]() {
        // CloseFMOD must run before the release, as it calls close() on the System and gives back
        // whatever groups and units were already made. It copes with a partial start-up by testing
        // those pointers for null.
        CloseFMOD();
        (void)m_FMODSystem->release();
        m_FMODSystem = nullptr;
        return false;
    };
    unsigned int version = 0;
    AUDIO_CHECK(m_FMODSystem->getVersion(&version));

    // Static storage keeps the description and its callbacks alive after this call, for as long as
    // the kit may use them.
    static FMOD_OUTPUT_DESCRIPTION recorder{"VeltoAudioRenderer", 0x10000, 0, &RecorderGetNumDrivers, &RecorderGetDriverName, &RecorderInit};
    if (!CheckFMODResult(m_FMODSystem->registerOutput(&recorder, &m_RecorderOutputHandle), "FMOD failed to register internal output recorder ... "))
        return fail();
    if (!CheckFMODResult(m_FMODSystem->createOutputInstance(m_RecorderOutputHandle, &m_RecorderInstance), "FMOD failed to create internal output recorder ... "))
        return fail();
    if (!CheckFMODResult(m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_PCMBYTES), "FMOD failed to set stream buffer size ... "))
        return fail();
    if (!CheckFMODResult(m_FMODSystem->setCallback(&AudioManager::SystemCallback), "FMOD failed to setup system callbacks ... "))
        return fail();
    if (!CheckFMODResult(m_FMODSystem->set3DRolloffCallback(&FMODRolloffCallback), "FMOD failed to setup 3D rolloffs ... "))
        return fail();

    m_EmulatedNoSound = false;
    // Three attempts, stopping at the first that works: the wanted output with the custom or
    // software rate, the same output at the device's own rate, and then the kit's silent output.
    if (!InitOutputDevice(false, outputType) && !InitOutputDevice(true, outputType))
    {
        if (!InitOutputDevice(false, FMOD_OUTPUTTYPE_NOSOUND))
        {
            ErrorString("Unable to initalize any audio device (even FMOD nosound device), please check your audio drivers and/or hardware for malfunction");
            CloseFMOD();
            (void)m_FMODSystem->release();
            m_FMODSystem = nullptr;
            // With even the silent output failing, audio is switched off, so a later
            // AwakeAfterLoad returns early and does not try the start-up again.
            m_DisableAudio = true;
            return false;
        }
        if (!IsBatchmode())
        {
            LogString("FMOD failed to initialize any audio devices, running on emulated software output with no sound. Please check your audio drivers and/or hardware for malfunction.");
            // Remembered so that SetPausedBySystem can try for a real device on resume. In batch
            // mode silence is accepted and the flag stays false.
            m_EmulatedNoSound = true;
        }
        else
            LogString("FMOD initialized on nosound output\n");
    }

    if (!CheckFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), "FMOD failed to setup master channel groups ... "))
        return fail();

    AudioHostRecord& host = GetAudioHostRecord();
    int rate = 0;
    unsigned int bufferLength = 0;
    unsigned int hi = 0, lo = 0;
    (void)m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    (void)m_FMODSystem->getDSPBufferSize(&bufferLength, nullptr);
    (void)m_FMODSystem->getDSPClock(&hi, &lo);
    host.sampleRate = uint32_t(rate);
    host.dspBufferLength = bufferLength;
    // Seeds the host clock from the kit's two 32-bit halves, hi 1 and lo 5 giving 4294967301. From
    // here on the master unit adds the frames of the blocks it processes.
    host.dspClock = uint64_t(hi) * 4294967296ull + lo;

    // Callbacks other than process stay null and there are no parameters. The two sizes must match
    // the record layouts that the header asserts, 136 and 64.
    AudioEffectDefinition master{};
    master.structSize = 136;
    master.parameterStructSize = 64;
    std::strcpy(master.name, "MasterDSP");
    master.process = &MasterDSPProcess;
    AudioEffectWrapper* wrapper = CreateAudioEffectWrapper(master);
    m_MasterDSP = CreateAudioEffectUnit(wrapper, m_FMODSystem, &host, nullptr, nullptr, nullptr);
    // Gives back the reference that came with CreateAudioEffectWrapper. The manager holds no other
    // one to this wrapper, so the local pointer must not be used after this line.
    wrapper->Release();
    // A missing unit does not stop the start-up, but the host clock then keeps its seeded value
    // because nothing else in this class advances it.
    if (m_MasterDSP != nullptr)
        AUDIO_CHECK(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    const char* kGroupsFailed = "FMOD failed to setup channel groups ... ";
    // Builds two branches under the master: FX_IgnoreVol holding FX_UseVol, and NoFX_IgnoreVol
    // holding NoFX_UseVol. The volume is set on the inner groups, so sound put on an outer group
    // escapes it, while an effect on FX_IgnoreVol still hears both groups of its branch. The ||
    // chain stops at the first failure, so addGroup does not see a group that was not created.
    if (!CheckFMODResult(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume), kGroupsFailed) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVolume), kGroupsFailed) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume), kGroupsFailed) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume), kGroupsFailed) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), kGroupsFailed) ||
        !CheckFMODResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), kGroupsFailed) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), kGroupsFailed) ||
        !CheckFMODResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume), kGroupsFailed))
        return fail();
    // The groups are new, so after a restart they need the volume that was in force before.
    SetGroupVolumes();

    RerouteSFXReverb();
    // Recorded again because InitOutputDevice may have lowered the speaker mode and has put the
    // real block length into m_DSPBufferSize, for example 1024 in place of 0. AwakeAfterLoad
    // compares these values with the settings; a leftover difference would make it restart the kit
    // for nothing.
    m_ActiveConfiguration.speakerMode = m_DefaultSpeakerMode;
    m_ActiveConfiguration.sampleRate = m_SampleRate;
    m_ActiveConfiguration.dspBufferSize = m_DSPBufferSize;
    m_ActiveConfiguration.virtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveConfiguration.realVoiceCount = m_RealVoiceCount;
    m_SoundManager = VELTO_NEW(SoundManager, kMemAudio);
    return true;
}

// Sets up and opens one output. The output type, speaker mode, buffer size, rate and channel count
// have to be set before init(), which is why that call comes last. A false result leaves the
// System unopened, so InitFMOD can call again with other arguments.
bool AudioManager::InitOutputDevice(bool skipCustomRate, int outputType)
{
    CheckConsistency();
    const int output = m_DisableAudio ? FMOD_OUTPUTTYPE_NOSOUND : outputType;
    char message[128];
    std::snprintf(message, sizeof(message), "FMOD was unable to select requested output: %d", output);
    if (!CheckFMODResult(m_FMODSystem->setOutput(output), message))
        return false;
    int numDrivers = 0;
    if (!CheckFMODResult(m_FMODSystem->getNumDrivers(&numDrivers), "FMOD failed to get number of drivers ... "))
        return false;
    // An output without a driver counts as failed, which sends InitFMOD on to its next attempt.
    if (numDrivers < 1)
        return false;
    int driver = 0;
    if (!CheckFMODResult(m_FMODSystem->getDriver(&driver), "FMOD failed to get driver the current driver ... "))
        return false;
    int deviceRate = 0;
    if (!CheckFMODResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, &deviceRate, &m_DriverSpeakerMode), "FMOD failed to get driver capabilities ... "))
        return false;

    m_ActiveConfiguration.speakerMode = m_DefaultSpeakerMode;
    m_ActiveConfiguration.sampleRate = m_SampleRate;
    m_ActiveConfiguration.dspBufferSize = m_DSPBufferSize;
    m_ActiveConfiguration.virtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveConfiguration.realVoiceCount = m_RealVoiceCount;
    // Does not ask the device for more than it reports: setting 6 on a driver reporting 2 becomes
    // 2. Mode 7 is exempt and is passed on as set.
    if (m_DriverSpeakerMode < m_ActiveConfiguration.speakerMode && m_ActiveConfiguration.speakerMode != 7)
        m_ActiveConfiguration.speakerMode = m_DriverSpeakerMode;

    // Passed to init() by address as the driver's extra data, so it has to live until that call
    // returns. The values given here apply when there are no player settings.
    struct PlatformRecord
    {
        int32_t session;
        bool forceSpeakers;
        bool mixWithOthers;
    } record{1, false, true};
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        const AudioSessionSettings session = settings->GetAudioSessionSettings();
        record = PlatformRecord{session.session, session.forceSpeakers, session.mixWithOthers};
    }

    if (m_FMODSystem->setSpeakerMode(m_ActiveConfiguration.speakerMode) != FMOD_OK)
    {
        WarningStringFormat("FMOD could not set speaker mode to the one specified in the project settings (%d). Falling back to stereo.", m_DefaultSpeakerMode);
        if (!CheckFMODResult(m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), "FMOD failed to set speaker mode ... "))
            return false;
    }

    unsigned int bufferLength = 0;
    int bufferCount = 0;
    if (!CheckFMODResult(m_FMODSystem->getDSPBufferSize(&bufferLength, &bufferCount), "FMOD failed to get number of DSP buffers"))
        return false;
    // Keeps the length the device reported before this method first changed it. After a run with a
    // custom 256, a setting of 0 can then return to the original 1024 and not to the 256 the kit
    // would report by now.
    if (m_DeviceDefaultDSPBufferLength == 0)
        m_DeviceDefaultDSPBufferLength = bufferLength;
    const unsigned int wanted = m_DSPBufferSize != 0 ? unsigned(m_DSPBufferSize) : m_DeviceDefaultDSPBufferLength;
    if (!CheckFMODResult(m_FMODSystem->setDSPBufferSize(wanted, bufferCount), "FMOD failed to set DSP Buffer size ... "))
        return false;

    int softwareRate = 0, format = 0, resampler = 0;
    if (!CheckFMODResult(m_FMODSystem->getSoftwareFormat(&softwareRate, &format, nullptr, nullptr, &resampler, nullptr), "FMOD failed to get software format ... "))
        return false;
    const int activeRate = m_ActiveConfiguration.sampleRate;
    bool rateSet = false;
    // Rates are tried in turn: the custom one if set, then the kit's software rate, then the
    // device's. With a custom 96000 refused and a software rate of 48000 accepted, the last step
    // is skipped. With skipCustomRate the device's rate is used directly.
    if (!skipCustomRate)
    {
        if (activeRate != 0)
        {
            rateSet = m_FMODSystem->setSoftwareFormat(activeRate, format, 0, 8, resampler) == FMOD_OK;
            if (!rateSet)
                WarningStringFormat("FMOD failed to set the software format to the custom sample rate %d, trying software fallback rate %d", activeRate, softwareRate);
        }
        if (!rateSet)
        {
            rateSet = m_FMODSystem->setSoftwareFormat(softwareRate, format, 0, 8, resampler) == FMOD_OK;
            if (!rateSet)
                WarningStringFormat("FMOD failed to set the software format to the previously acquired software sample rate %d, trying device driver's system output rate %d",
                                    softwareRate, deviceRate);
        }
    }
    if (!rateSet)
    {
        WarningStringFormat("Forced to initialize FMOD to to the device driver's system output rate %d, this may impact performance and/or give inconsistent experiences compared to selected sample rate %d",
                            deviceRate, activeRate != 0 ? activeRate : softwareRate);
        if (!CheckFMODResult(m_FMODSystem->setSoftwareFormat(deviceRate, format, 0, 8, resampler), "FMOD failed to set the software format to the device driver's system output rate"))
            return false;
    }
    if (!CheckFMODResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem->init(m_VirtualVoiceCount, 0, &record), "FMOD failed to initialize the output device."))
        return false;
    // Stores the length the kit really uses, which may differ from the wanted one; the setting
    // thus stops being 0 after a successful start.
    if (m_FMODSystem->getDSPBufferSize(&bufferLength, nullptr) == FMOD_OK)
        m_DSPBufferSize = int(bufferLength);
    return true;
}

void AudioManager::SetGroupVolumes()
{
    // Just the two UseVol groups take the volume. The null checks let this run while the groups do
    // not exist.
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        AUDIO_CHECK(m_ChannelGroup_FX_UseVolume->setVolume(m_AppliedVolume));
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        AUDIO_CHECK(m_ChannelGroup_NoFX_UseVolume->setVolume(m_AppliedVolume));
}

// Moves the kit's "SFX Reverb" unit from beside the master group to a point beneath it, so that
// its output passes through the master's chain. It finds the unit among the inputs of the master
// head's parent and connects it two levels down from the head. The method gives up quietly where a
// link of the graph is missing, leaving the reverb where it was.
void AudioManager::RerouteSFXReverb()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    (void)m_FMODSystem->update();
    FMOD::DSP* dspMaster = nullptr;
    FMOD::DSP* dspMasterParent = nullptr;
    FMOD::DSP* dspTarget = nullptr;
    if (!AUDIO_CHECK(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)) || dspMaster == nullptr)
        return;
    if (!AUDIO_CHECK(dspMaster->getOutput(0, &dspMasterParent, NULL)) || dspMasterParent == nullptr)
        return;
    if (!AUDIO_CHECK(dspMaster->getInput(0, &dspTarget, NULL)) || dspTarget == nullptr)
        return;
    // Goes one level further down by reading and writing the same variable: the target is the
    // first input of the head's first input.
    if (!AUDIO_CHECK(dspTarget->getInput(0, &dspTarget, NULL)) || dspTarget == nullptr)
        return;
    int numInputs = 0;
    if (!AUDIO_CHECK(dspMasterParent->getNumInputs(&numInputs)))
        return;
    for (int n = 0; n < numInputs; ++n)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        if (!AUDIO_CHECK(dspMasterParent->getInput(n, &dspToBeRerouted, NULL)) || dspToBeRerouted == nullptr)
            continue;
        // The kit writes up to 32 bytes of name, so the buffer must not be smaller.
        char namebuf[32] = {};
        if (!AUDIO_CHECK(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)))
            continue;
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        // The arguments are inputs and outputs: the reverb keeps what feeds it and loses its old
        // outputs. Without that it would be heard twice, once by the old path and once through the
        // new target.
        AUDIO_CHECK(dspToBeRerouted->disconnectAll(false, true));
        AUDIO_CHECK(dspTarget->addInput(dspToBeRerouted, NULL));
    }
}

void AudioManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    if (m_DisableAudio)
        return;
    // The first load starts the kit here; later loads find the System and go on to compare the
    // settings.
    if (m_FMODSystem == nullptr)
    {
        (void)InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT);
        m_UserPause = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    // The kit takes these five values at start-up only in this code, so a change such as 32 real
    // voices to 64 means a restart. Volume and rolloff are not part of the test because they can
    // be applied to the running System below.
    if (m_DefaultSpeakerMode != m_ActiveConfiguration.speakerMode || m_SampleRate != m_ActiveConfiguration.sampleRate ||
        m_DSPBufferSize != m_ActiveConfiguration.dspBufferSize || m_VirtualVoiceCount != m_ActiveConfiguration.virtualVoiceCount ||
        m_RealVoiceCount != m_ActiveConfiguration.realVoiceCount)
    {
        ReinitFMOD(nullptr);
        if (m_FMODSystem == nullptr)
            return;
    }
    m_AppliedVolume = m_Volume;
    SetGroupVolumes();
    // The arguments are Doppler scale, distance factor and rolloff scale. The Doppler scale of 0
    // turns the kit's own Doppler shift off.
    AUDIO_CHECK(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

// Restarts the kit and rebuilds what hung on it, in order of need: clips first, then the sources
// that play them, then listener filters, and last the bypass states. Does nothing without a
// System, so it cannot serve as a first start.
void AudioManager::ReinitFMOD(int* previous)
{
    if (m_FMODSystem == nullptr)
        return;
    // Has to be read before the close and re-initialisation below, which choose the output anew.
    if (previous != nullptr)
        AUDIO_CHECK(m_FMODSystem->getOutput(previous));
    CloseFMOD();
    (void)InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT);
    // Walks a copy, since reloading a clip may register or unregister clips and would otherwise
    // invalidate the iteration.
    for (AudioClipClient* clip : std::vector<AudioClipClient*>(m_Clips))
    {
        if (SoundClipLink* link = clip->GetClipLink())
        {
            // Old neighbours are dropped before the reload, so the clip does not carry list links
            // from before the restart into the new SoundManager's time.
            link->modifiedPrevious = link->modifiedNext = nullptr;
            link->inModifiedList = false;
        }
        // Clips backed by an asset can fetch their data again; the others are merely unlinked
        // here.
        if (clip->IsPersistent())
            clip->ReloadFromDisk();
    }
    for (AudioSourceClient* source : std::vector<AudioSourceClient*>(m_AllSources))
        source->AwakeAfterLoad(0);
    for (AudioListenerClient* listener : std::vector<AudioListenerClient*>(m_Listeners))
        listener->ApplyFilters();
    // Puts back the bypass states that CloseFMOD saved. It comes after sources and listeners have
    // applied their filters, when the units are in place again.
    for (AudioScriptFilterClient* customFilter : m_ScriptFilters)
        if (FMOD::DSP* dsp = customFilter->GetUnit())
            AUDIO_CHECK(dsp->setBypass(customFilter->m_SavedBypassState));
    // Marked and dispatched at once, so that by the time this returns the configuration handlers
    // have been told.
    m_ConfigurationChangedPending = true;
    DispatchConfigurationChanged();
}

// Takes apart everything made on the System but leaves the System itself, closed, in m_FMODSystem.
// ReinitFMOD opens it again; callers that are finished with it must release it and null the
// pointer themselves.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // Saved first, while the units still exist, because the steps below let go of them.
    for (AudioScriptFilterClient* customFilter : m_ScriptFilters)
        if (FMOD::DSP* dsp = customFilter->GetUnit())
            AUDIO_CHECK(dsp->getBypass(&customFilter->m_SavedBypassState));
    for (AudioSourceClient* source : std::vector<AudioSourceClient*>(m_AllSources))
        source->ReleaseChannelGroups();
    for (AudioListenerClient* listener : std::vector<AudioListenerClient*>(m_Listeners))
        listener->ReleaseFilterUnits();
    for (AudioMixerClient* mixer : std::vector<AudioMixerClient*>(m_Mixers))
        mixer->ReleaseRuntime();
    // Walking the addresses of the members lets one loop both release and null them. Methods such
    // as SetGroupVolumes rely on the null to know that the groups are gone.
    for (FMOD::ChannelGroup** group : {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_NoFX_UseVolume})
    {
        if (*group != nullptr)
            AUDIO_CHECK((*group)->release());
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        AUDIO_CHECK(m_MasterDSP->release());
    m_MasterDSP = nullptr;
    // Just forgotten, not released: the master group was obtained from the System and not created
    // here.
    m_ChannelGroup_FMODMaster = nullptr;
    // Clips give up their sounds before the SoundManager is deleted and the System closed, while
    // both can still take part.
    for (AudioClipClient* clip : std::vector<AudioClipClient*>(m_Clips))
        clip->ReleaseSound();
    if (m_SoundManager != nullptr)
    {
        // Deleting through a local keeps m_SoundManager set while the destructor runs, so code
        // called from it still reaches the manager through GetSoundManager.
        SoundManager* manager = m_SoundManager;
        VELTO_DELETE(manager, kMemAudio);
        m_SoundManager = nullptr;
    }
    AUDIO_CHECK(m_FMODSystem->close());
}

void AudioManager::CleanupBeforeDelete()
{
    if (m_FMODSystem != nullptr)
    {
        // Sources, listeners and script filters let go of their groups and units before the
        // System that owns them goes.
        CloseFMOD();
        // CloseFMOD detached the filters' owners; the units themselves go now, before the System
        // that made them is released.
        for (AudioScriptFilterClient* customFilter : std::vector<AudioScriptFilterClient*>(m_ScriptFilters))
            customFilter->ReleaseUnit();
        (void)m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    // The lists hold plain pointers to clients owned elsewhere, so clearing them deletes nothing.
    m_Listeners.clear();
    m_ActiveSources.clear();
    m_ScheduledSources.clear();
    m_AllSources.clear();
    m_Mixers.clear();
    m_ScriptFilters.clear();
    if (m_ScriptSampleBuffers != nullptr)
    {
        VELTO_DELETE(m_ScriptSampleBuffers, kMemAudio);
        m_ScriptSampleBuffers = nullptr;
    }
    // Each entry owns one reference, taken when GetEffectWrappers created the wrapper, and gives
    // it back here.
    for (AudioEffectWrapperRef& ref : m_EffectWrappers)
        ref.wrapper->Release();
    m_EffectWrappers.clear();
    // Pairs with the registration in the constructor.
    GetGlobalCallbacks().onScriptManagerLoaded.Unregister(&ReallocateScriptSampleBuffersCallback);
    GlobalGameManager::CleanupBeforeDelete();
}

ScriptSampleBuffers& AudioManager::GetScriptSampleBuffers()
{
    if (m_ScriptSampleBuffers == nullptr)
    {
        // The member is set before the call below because AllocateScriptSampleBuffers comes back
        // through this method. The nested call then finds the object and returns; in the other
        // order the two would call each other without end.
        m_ScriptSampleBuffers = VELTO_NEW(ScriptSampleBuffers, kMemAudio);
        AllocateScriptSampleBuffers();
    }
    return *m_ScriptSampleBuffers;
}

void AudioManager::AllocateScriptSampleBuffers()
{
    if (m_DisableAudio)
        return;
    ScriptSampleBuffers& buffers = GetScriptSampleBuffers();
    // Both locks are held because Reallocate may move either array while a pointer to it is in
    // use. The order is reader, then filter; code that needs both must keep it or risk a deadlock.
    std::lock_guard<std::recursive_mutex> reader(buffers.readerMutex);
    std::lock_guard<std::recursive_mutex> filter(buffers.filterMutex);
    unsigned int length = 0;
    // Without a System the length stays 0, so the filter array becomes empty while the reader
    // array still gets its 4096 floats.
    int outputs = 2, inputs = 0;
    if (m_FMODSystem != nullptr)
    {
        (void)m_FMODSystem->getDSPBufferSize(&length, nullptr);
        (void)m_FMODSystem->getSoftwareFormat(nullptr, nullptr, &outputs, &inputs, nullptr, nullptr);
    }
    buffers.Reallocate(int(length), outputs, inputs);
}

// ---- Frame steps ------------------------------------------------------------------------------------

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    TimeManager* time = GetTimeManagerPtr();
    // The lists are copied here and below because a client's update may add or remove clients. The
    // delta time is chosen per mixer, so one can go on at normal speed while game time is slowed.
    for (AudioMixerClient* mixer : std::vector<AudioMixerClient*>(m_Mixers))
        mixer->Update(time == nullptr ? 0.0f : mixer->UsesUnscaledTime() ? time->GetUnscaledDeltaTime() : time->GetDeltaTime());
    // Comes before the source loop, so a source started here is already in the active list and
    // gets its first Update in the same frame.
    ProcessScheduledSources();
    for (AudioListenerClient* listener : std::vector<AudioListenerClient*>(m_Listeners))
        listener->Update();
    for (AudioSourceClient* source : std::vector<AudioSourceClient*>(m_ActiveSources))
        source->Update();
    AudioHostRecord& host = GetAudioHostRecord();
    int rate = 0;
    if (m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) == FMOD_OK)
        host.sampleRate = uint32_t(rate);
    const uint32_t paused = GetPlayerPauseState() == kPlayerPaused ? 2u : 0u;
    // Replaces bits 0 and 1 and keeps the rest: flags of 4 with the player paused become 4 | 1 | 2
    // = 7. Bit 0 is set on each pass, paused or not.
    host.flags = (host.flags.load() & ~3u) | 1u | paused;
    // Runs after the clients, so the positions and volumes they set this frame take effect in it.
    AUDIO_CHECK(m_FMODSystem->update());
    // SystemCallback asks for a reset through this flag because it is called by the kit itself,
    // and the System must not be closed from within its own callback. The flag is cleared first,
    // so a request made during the restart survives to the next frame.
    if (m_ResetPending)
    {
        m_ResetPending = false;
        ReinitFMOD(nullptr);
    }
    DispatchConfigurationChanged();
    if (ManagedCodeRuns())
        (void)InvokeAudioSettingsOnAudioManagerUpdate();
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    // Listeners go before sources, as in Update, so sources are updated against the new listener
    // pose.
    for (AudioListenerClient* listener : std::vector<AudioListenerClient*>(m_Listeners))
        listener->FixedUpdate();
    for (AudioSourceClient* source : std::vector<AudioSourceClient*>(m_ActiveSources))
        source->FixedUpdate();
}

void AudioManager::ProcessScheduledSources()
{
    const uint64_t now = GetDSPClock();
    std::vector<AudioSourceClient*> scheduled;
    // Takes the whole list away first. A source scheduled while the loop runs lands in the now
    // empty member and waits for the next pass.
    scheduled.swap(m_ScheduledSources);
    for (AudioSourceClient* source : scheduled)
    {
        source->inScheduledList = false;
        const double t = source->scheduledTime;
        if (t != 0.0)
        {
            const double rate = double(GetOutputSampleRate());
            // A positive time is a point on the audio clock in seconds, moved back by the samples
            // spent paused: 2.0 at 48000 Hz with 4800 paused samples gives 100800. A negative time
            // is a delay from now: -0.5 with the clock at 1000000 gives 1024000. Zero skips this
            // block and starts without a delay.
            const uint64_t start = t > 0 ? uint64_t(t * rate) + m_TotalPausedSamples : uint64_t(-t * rate) + now;
            SoundMainThreadCheck("void AudioManager::ProcessScheduledSources()");
            SoundChannel channel = source->GetMainChannel();
            // The kit takes the 64-bit start clock as two 32-bit halves, high half first.
            if (channel.IsValid())
                (void)channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(start >> 32), unsigned(start));
            source->SetStartDelayInPlace();
        }
        AddActiveSource(source);
        // Left until after setDelay, so the start clock is in place before the source settles
        // whether its channel may run.
        source->UpdatePauseState();
    }
    scheduled.clear();
    if (m_ScheduledSources.empty())
        m_ScheduledSources.swap(scheduled);  // keeps the capacity
}

void AudioManager::SetPause(bool pause)
{
    if (pause == m_UserPause)
        return;
    m_UserPause = pause;
    UpdatePauseState();
}

void AudioManager::SetPausedBySystem(bool paused)
{
    if (!paused && m_EmulatedNoSound)
    {
        // A device that was missing at start-up is tried again on resume.
        ReinitFMOD(nullptr);
        m_EmulatedNoSound = false;
    }
    if (paused == m_SystemPause)
        return;
    m_SystemPause = paused;
    UpdatePauseState();
}

// A source that ignores the listener pause still stops for the system pause; the flag lifts just
// the user's one.
bool AudioManager::IsPaused(bool ignoreListenerPause) const { return m_SystemPause || (m_UserPause && !ignoreListenerPause); }

void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    if (m_UserPause || m_SystemPause)
    {
        // User and system pause share one interval. If the second begins while the first lasts,
        // the start clock stays as it was, so the overlap is not counted twice.
        if (!m_PauseInProgress)
        {
            m_PauseStartClock = now;
            m_PauseInProgress = true;
        }
    }
    else if (m_PauseInProgress)
    {
        // Reached when both pauses are off. Paused at 100000 and resumed at 148000, this adds
        // 48000, and ProcessScheduledSources shifts absolute start times by the total.
        m_TotalPausedSamples += now - m_PauseStartClock;
        m_PauseStartClock = 0;
        m_PauseInProgress = false;
    }
    for (AudioSourceClient* source : std::vector<AudioSourceClient*>(m_ActiveSources))
        source->UpdatePauseState();
}

uint64_t AudioManager::GetDSPClock() const
{
    // Zero stands for both no System and a failed query, so a caller cannot tell these from a
    // clock that has just started.
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    if (!AUDIO_CHECK(m_FMODSystem->getDSPClock(&hi, &lo)))
        return 0;
    return uint64_t(hi) << 32 | lo;
}

int AudioManager::GetOutputSampleRate() const
{
    int rate = 0;
    if (m_FMODSystem == nullptr || m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) != FMOD_OK)
        return 0;
    return rate;
}

int AudioManager::GetDSPBufferSize() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int blockSize = 0;
    if (!AUDIO_CHECK(m_FMODSystem->getDSPBufferSize(&blockSize, NULL)))
        return 0;
    return int(blockSize);
}

int AudioManager::GetNumOutputDrivers() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int numDrivers = 0;
    if (!AUDIO_CHECK(m_FMODSystem->getNumDrivers(&numDrivers)))
        return 0;
    return numDrivers;
}

bool AudioManager::SetOutputDriver(const FMOD_GUID* guid)
{
    if (m_FMODSystem == nullptr)
        return false;
    // No GUID or a zero one means the default device: the saved choice is dropped and driver 0
    // selected. SystemCallback gets here when no particular driver was ever chosen.
    if (guid == nullptr || IsZero(*guid))
    {
        m_SavedDriverGUID = FMOD_GUID{};
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    }
    // Copied because the pointer may refer to m_SavedDriverGUID itself, as it does when
    // SystemCallback calls.
    const FMOD_GUID requested = *guid;
    int numDrivers = 0, current = -1;
    if (m_FMODSystem->getNumDrivers(&numDrivers) != FMOD_OK || m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    FMOD_GUID currentGuid{};
    char name[64];
    // The wanted driver is already in use, so nothing is switched and no configuration event is
    // raised.
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &currentGuid) == FMOD_OK && SameGuid(currentGuid, requested))
        return true;
    for (int i = 0; i < numDrivers; ++i)
    {
        FMOD_GUID each{};
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &each) != FMOD_OK || !SameGuid(each, requested))
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(i);
        if (result == FMOD_OK)
        {
            // The event is just marked here. DispatchConfigurationChanged sends it later from
            // Update, outside any kit callback this may be running in.
            m_ConfigurationChangedPending = true;
            m_DeviceWasChanged = true;
            if (guid != &m_SavedDriverGUID)
                m_SavedDriverGUID = requested;
            return true;
        }
        // The driver exists but would not open, so the previous one is selected again and the
        // search ends. With other errors the loop goes on to the next driver.
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            (void)m_FMODSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

void AudioManager::SetRequestedDevice(const uint8_t* identifier)
{
    // Copies the full size of m_RequestedDevice, so the identifier must hold at least that many
    // bytes; null clears the request.
    if (identifier != nullptr)
        std::memcpy(m_RequestedDevice, identifier, sizeof(m_RequestedDevice));
    else
        std::memset(m_RequestedDevice, 0, sizeof(m_RequestedDevice));
}

FMOD_RESULT AudioManager::SystemCallback(FMOD::System* system, int type, void*, void* data2)
{
    // The kit passes no manager, so the current one is looked up, and a device change arriving
    // when there is none is ignored.
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return FMOD_OK;
        int numDrivers = 0;
        const FMOD_RESULT result = system->getNumDrivers(&numDrivers);
        if (result != FMOD_OK)
            return result;
        // With no device left there is nothing to switch to; the list change that brings one back
        // calls this again.
        if (numDrivers == 0)
            return FMOD_OK;
        // Tries the chosen driver again, or driver 0 when the saved GUID is zero. If that fails,
        // the restart is left to the next pass of Update.
        if (!manager->SetOutputDriver(&manager->m_SavedDriverGUID))
        {
            WarningString("Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system.");
            manager->m_ResetPending = true;
        }
        return FMOD_OK;
    }
    if (type == 7)
        return data2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    return FMOD_OK;
}

void AudioManager::DispatchConfigurationChanged()
{
    if (!m_ConfigurationChangedPending)
        return;
    // Both flags are read and cleared before the handlers run, so a change made by a handler
    // raises a new event and is not wiped out afterwards.
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigurationChangedPending = false;
    m_DeviceWasChanged = false;
    // The depth counts nested dispatches. The first event sees 0 and one raised from its handler
    // sees 1, and both are delivered; a third level sees 2 and is refused with the error. This
    // ends the loop of a handler that changes the configuration each time it is told of a change.
    const int depth = m_ConfigurationEventDepth++;
    if (depth >= 2)
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.");
    else
    {
        GetGlobalCallbacks().onAudioConfigurationChanged.Invoke();
        if (ManagedCodeRuns())
            (void)InvokeAudioSettingsOnAudioConfigurationChanged(deviceWasChanged);
    }
    --m_ConfigurationEventDepth;
}

// ---- Clients -----------------------------------------------------------------------------------

template<class T>
void AudioManager::Unlink(std::vector<T*>& list, T* item)
{
    // Does nothing for an item that is not in the list. The adding methods call it first, so an
    // entry appears once, and adding it again moves it instead of doubling it.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

void AudioManager::ScheduleSource(AudioSourceClient* source, double time)
{
    // Scheduling a waiting source again replaces its time and moves it to the end of the queue.
    Unlink(m_ScheduledSources, source);
    source->scheduledTime = time;
    m_ScheduledSources.push_back(source);
    source->inScheduledList = true;
}

void AudioManager::AddActiveSource(AudioSourceClient* source)
{
    Unlink(m_ActiveSources, source);
    m_ActiveSources.push_back(source);
    source->inActiveList = true;
}

void AudioManager::RemoveSource(AudioSourceClient* source)
{
    // Leaves m_AllSources alone: a stopped source still has to be found when the kit closes or
    // restarts. UnregisterSource is the call that removes it from there too.
    Unlink(m_ActiveSources, source);
    Unlink(m_ScheduledSources, source);
    source->inActiveList = source->inScheduledList = false;
}

void AudioManager::RegisterSource(AudioSourceClient* source)
{
    Unlink(m_AllSources, source);
    m_AllSources.push_back(source);
}

void AudioManager::UnregisterSource(AudioSourceClient* source)
{
    RemoveSource(source);
    Unlink(m_AllSources, source);
}

void AudioManager::AddListener(AudioListenerClient* listener)
{
    Unlink(m_Listeners, listener);
    // Inserted at the front, unlike the other lists.
    m_Listeners.insert(m_Listeners.begin(), listener);  // the most recent is the active one
}

void AudioManager::RemoveListener(AudioListenerClient* listener) { Unlink(m_Listeners, listener); }
void AudioManager::RegisterClip(AudioClipClient* clip)
{
    Unlink(m_Clips, clip);
    m_Clips.push_back(clip);
}
void AudioManager::UnregisterClip(AudioClipClient* clip) { Unlink(m_Clips, clip); }
void AudioManager::RegisterScriptFilter(AudioScriptFilterClient* filter)
{
    Unlink(m_ScriptFilters, filter);
    m_ScriptFilters.push_back(filter);
}
void AudioManager::UnregisterScriptFilter(AudioScriptFilterClient* filter) { Unlink(m_ScriptFilters, filter); }
void AudioManager::AddMixer(AudioMixerClient* mixer)
{
    Unlink(m_Mixers, mixer);
    m_Mixers.push_back(mixer);
}
void AudioManager::RemoveMixer(AudioMixerClient* mixer) { Unlink(m_Mixers, mixer); }

void AudioManager::ReassignMixerOutputs(const AudioMixerClient* mixer)
{
    // Sources are reassigned first, then the mixers that feed the given one; a null mixer
    // reassigns all of them.
    for (AudioSourceClient* source : std::vector<AudioSourceClient*>(m_ActiveSources))
        source->AssignOutputGroup();
    for (AudioMixerClient* each : std::vector<AudioMixerClient*>(m_Mixers))
        if (mixer == nullptr || each->GetOutputMixer() == mixer)
            each->ReassignOutput();
}

// ---- Effect plug-ins ----------------------------------------------------------------------------

std::vector<AudioEffectWrapperRef>& AudioManager::GetEffectWrappers()
{
    if (m_DisableAudio || m_FMODSystem == nullptr)
    {
        // The caller receives a reference it could change, so the shared empty list is cleared
        // again before each return.
        static std::vector<AudioEffectWrapperRef> empty;
        empty.clear();
        return empty;
    }
    // Reserving ahead keeps entries from moving while the list grows to 1024, so references to
    // them stay valid that far.
    if (m_EffectWrappers.capacity() < 1024)
        m_EffectWrappers.reserve(1024);
    // Mark and sweep against the registered plug-ins: all marks are cleared, definitions still
    // present set theirs, and unmarked wrappers are let go at the end.
    for (AudioEffectWrapperRef& ref : m_EffectWrappers)
        ref.seen = false;
    const int plugins = GetAudioPluginCount();
    for (int i = 0; i < plugins; ++i)
    {
        int count = 0;
        AudioEffectDefinition* const* definitions = GetAudioPluginDefinitions(i, &count);
        for (int d = 0; d < count; ++d)
        {
            bool found = false;
            // Wrappers are matched by name, up to 32 bytes. A plug-in registered again under the
            // same name therefore keeps its existing wrapper, with the definition that wrapper was
            // made from.
            for (AudioEffectWrapperRef& ref : m_EffectWrappers)
                if (std::strncmp(ref.wrapper->GetDefinition().name, definitions[d]->name, 32) == 0)
                {
                    ref.seen = true;
                    found = true;
                    break;
                }
            if (!found)
                m_EffectWrappers.push_back(AudioEffectWrapperRef{CreateAudioEffectWrapper(*definitions[d]), true});
        }
    }
    // The last entry fills the freed place, so the index stays put to examine it: removing B from
    // A, B, C leaves A, C and looks at C next. Releasing gives up the list's reference; the order
    // of the list is not kept.
    for (size_t i = 0; i < m_EffectWrappers.size();)
    {
        if (!m_EffectWrappers[i].seen)
        {
            m_EffectWrappers[i].wrapper->Release();
            m_EffectWrappers[i] = m_EffectWrappers.back();
            m_EffectWrappers.pop_back();
        }
        else
            ++i;
    }
    return m_EffectWrappers;
}

AudioEffectWrapper* AudioManager::FindSpatializerPlugin()
{
    // Both the capability flag and the full name must match. The wrapper is returned without an
    // extra reference, so it holds good just until a later refresh drops it; a caller keeping it
    // longer must Retain it.
    if (m_SpatializerPlugin.empty())
        return nullptr;
    for (AudioEffectWrapperRef& ref : GetEffectWrappers())
        if ((ref.wrapper->GetDefinition().flags & kAudioEffectSpatializer) != 0 && m_SpatializerPlugin == ref.wrapper->GetDefinition().name)
            return ref.wrapper;
    return nullptr;
}

core::string AudioManager::GetSpatializerPluginName()
{
    // Once a name has been found it is answered from here, without refreshing the wrapper list. A
    // changed setting no longer equals the cached name and leads to a new search.
    if (!m_CachedSpatializerName.empty() && m_CachedSpatializerName == m_SpatializerPlugin)
        return m_SpatializerPlugin;
    AudioEffectWrapper* wrapper = FindSpatializerPlugin();
    if (wrapper == nullptr)
        return core::string();
    // Stored after a successful search alone, so a plug-in that is not registered yet is looked
    // for again on the next call.
    m_CachedSpatializerName = m_SpatializerPlugin;
    return core::string(wrapper->GetDefinition().name);
}

AudioEffectWrapper* AudioManager::FindAmbisonicDecoderPlugin(uint64_t flag)
{
    if (m_AmbisonicDecoderPlugin.empty())
        return nullptr;
    // Same search as for the spatializer, except that the caller chooses which capability flag is
    // required.
    for (AudioEffectWrapperRef& ref : GetEffectWrappers())
        if ((ref.wrapper->GetDefinition().flags & flag) != 0 && m_AmbisonicDecoderPlugin == ref.wrapper->GetDefinition().name)
            return ref.wrapper;
    return nullptr;
}

core::string AudioManager::GetAmbisonicDecoderPluginName(uint64_t flag)
{
    if (!m_CachedAmbisonicName.empty() && m_CachedAmbisonicName == m_AmbisonicDecoderPlugin)
        return m_AmbisonicDecoderPlugin;
    AudioEffectWrapper* wrapper = FindAmbisonicDecoderPlugin(flag);
    if (wrapper == nullptr)
        return core::string();
    m_CachedAmbisonicName = m_AmbisonicDecoderPlugin;
    return core::string(wrapper->GetDefinition().name);
}

void ProvideAudioManagerClassImplementation()
{
    EngineClassImplementation implementation;
    implementation.factory = &ProduceEngineObject<AudioManager>;
    implementation.size = int32_t(sizeof(AudioManager));
    ProvideEngineClassImplementation(ClassID::AudioManager, implementation);
    // Clips, listeners and sources are registered from here as well, so one call provides the
    // classes of all four.
    ProvideAudioClipClassImplementations();
    ProvideAudioListenerClassImplementation();
    ProvideAudioSourceClassImplementation();
}
