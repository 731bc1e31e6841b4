/*
 * Runs a script component's audio method as a unit in the kit's mixing graph. Init creates the
 * unit together with a heap record that the unit carries as user data. The read callback goes from
 * unit to record to filter, copies the block into a managed array, invokes the script and copies
 * the result back. Cleanup empties the record under its mutex and the release callback deletes it,
 * so the record can outlive the filter.
 */
#include "Modules/Audio/Public/AudioCustomFilter.h"

#include <cstring>

#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    const char kFilterPath[] = "Modules/Audio/Public/AudioCustomFilter";
#define FILTER_CHECK(call) AUDIO_CHECK_AT(kFilterPath, call)

    // A null return has two meanings, told apart by result: the lookup failed, or it worked and
    // the unit carries no record.
    AudioCustomFilterUserRecord* RecordOf(FMOD::DSP* unit, FMOD_RESULT& result)
    {
        void* userData = nullptr;
        result = unit->getUserData(&userData);
        return result == FMOD_OK ? static_cast<AudioCustomFilterUserRecord*>(userData) : nullptr;
    }
}

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour)
{
    Init();
    if (AudioManager* manager = GetAudioManagerPtr())
    {
        manager->RegisterScriptFilter(this);
        m_Registered = true;
    }
}

// The order matters: Cleanup still needs m_OwnerSource to stop the source, and it must empty the
// record before the array's handle is freed, because a block being mixed may still use that array.
AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
    if (m_OwnerSource != nullptr)
        m_OwnerSource->ForgetFilter(this);
    if (m_Registered)
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnregisterScriptFilter(this);
    if (m_Array != managed::kInvalidGCHandle)
        managed::GCHandleFree(m_Array);
}

void AudioCustomFilter::Init()
{
    // Set before the early return, so the domain is known even when audio is disabled and no unit
    // is made.
    m_Domain = managed::GetRootDomain();
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr)
        return;
    FMOD_DSP_DESCRIPTION description{};
    std::strncpy(description.name, "ScriptFilter", sizeof(description.name) - 1);
    description.read = &ReadCallback;
    description.release = &ReleaseCallback;
    AudioCustomFilterUserRecord* record = VELTO_NEW(AudioCustomFilterUserRecord, kMemAudio);
    record->filter = this;
    description.userdata = record;
    if (!FILTER_CHECK(GetAudioManager().GetFMODSystem()->createDSP(&description, &m_DSP)) || m_DSP == nullptr)
    {
        m_DSP = nullptr;
        // No unit took the record over, so the release callback will not delete it.
        VELTO_DELETE(record, kMemAudio);
        return;
    }
    FILTER_CHECK(m_DSP->setUserData(record));
    FILTER_CHECK(m_DSP->setBypass(true));
}

FMOD::DSP* AudioCustomFilter::GetDSP()
{
    // After a failed Init or a Cleanup the next call tries again, so null here means that there is
    // still no unit.
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP != nullptr)
    {
        if (m_OwnerSource != nullptr)
            m_OwnerSource->Stop(true);
        FMOD_RESULT result = FMOD_OK;
        // The record has to be fetched while the unit is still ours; after release() the pointer
        // must not be used.
        AudioCustomFilterUserRecord* record = RecordOf(m_DSP, result);
        FILTER_CHECK(m_DSP->release());
        if (record != nullptr)
        {
            // Taking the mutex waits for a block in progress to finish; a block that starts later
            // finds a null filter and leaves at once.
            std::lock_guard<std::recursive_mutex> guard(record->mutex);
            record->filter = nullptr;
        }
    }
    m_DSP = nullptr;
    m_Domain = nullptr;
}

// The length must match exactly because the script sees the array's own length. Blocks of 1024
// frames in 2 channels reuse one array of 2048 floats; a change to 6 channels replaces it with one
// of 6144. The caller holds the manager's filterMutex.
managed::Array* AudioCustomFilter::FilterArray(size_t count)
{
    managed::Array* array = m_Array != managed::kInvalidGCHandle ? reinterpret_cast<managed::Array*>(managed::GCHandleGetTarget(m_Array)) : nullptr;
    if (array != nullptr && managed::ArrayGetLength(array) == count)
        return array;
    static managed::Class* single = managed::ClassFromName(managed::GetCoreImage(), "System", "Single");
    array = single != nullptr ? managed::ArrayNew(single, count) : nullptr;
    if (m_Array != managed::kInvalidGCHandle)
        managed::GCHandleFree(m_Array);
    // When the allocation fails the handle becomes invalid, so the next block tries to allocate
    // again.
    m_Array = array != nullptr ? managed::GCHandleNew(reinterpret_cast<managed::Object*>(array), true) : managed::kInvalidGCHandle;
    return array;
}

FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    FMOD_RESULT result = FMOD_OK;
    AudioCustomFilterUserRecord* record = RecordOf(state->instance, result);
    if (result != FMOD_OK)
        return result;
    if (record == nullptr)
        return FMOD_OK;
    // Held until the callback returns, so the filter cannot be detached while its script runs.
    std::lock_guard<std::recursive_mutex> guard(record->mutex);
    AudioCustomFilter* filter = record->filter;
    if (filter == nullptr)
        return FMOD_OK;
    MonoBehaviour* behaviour = filter->m_Behaviour;
    if (behaviour == nullptr || !behaviour->GetEnabled())
        return FMOD_OK;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || filter->m_Domain == nullptr)
        return FMOD_OK;
    // The mixer thread is attached to the scripting runtime for the call only: the kit's output may
    // end the thread at any time, and the collector must not wait for it afterwards.
    struct Attachment
    {
        managed::Thread* thread = nullptr;
        ~Attachment()
        {
            if (thread != nullptr)
                managed::ThreadDetach(thread);
        }
    } attachment;
    // A thread that was already attached leaves attachment.thread null, so the destructor does not
    // detach a thread it did not attach.
    if (!managed::IsThreadAttached())
        attachment.thread = managed::ThreadAttach(filter->m_Domain);
    const size_t count = size_t(length) * size_t(inChannels);
    // Declared after the attachment, so this lock is released before the thread is detached.
    std::lock_guard<std::recursive_mutex> arrays(manager->GetScriptSampleBuffers().filterMutex);
    managed::Array* array = filter->FilterArray(count);
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingMethodPtr method = behaviour->GetAudioFilterReadMethod();
    if (array == nullptr || instance == nullptr || method == nullptr)
        return FMOD_OK;
    float* data = static_cast<float*>(managed::ArrayElementAddress(array, sizeof(float), 0));
    // The script edits the samples in place: the array starts as the input block and becomes the
    // output once the call has returned.
    std::memcpy(data, in, count * sizeof(float));
    int channels = inChannels;
    void* args[] = {array, &channels};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(method, instance, args, &exception);
    if (exception != nullptr)
    {
        // The exception is logged and the script's half-edited samples are not copied to out.
        LogScriptingException(exception, behaviour->GetInstanceID(), nullptr, true);
        return FMOD_OK;
    }
    std::memcpy(out, data, count * sizeof(float));
    return FMOD_OK;
}

FMOD_RESULT AudioCustomFilter::ReleaseCallback(FMOD_DSP_STATE* state)
{
    // The kit runs this from its update once the mixer thread has let go of the unit: nothing can
    // lock the record any more.
    FMOD_RESULT result = FMOD_OK;
    AudioCustomFilterUserRecord* record = RecordOf(state->instance, result);
    if (record != nullptr)
    {
        (void)state->instance->setUserData(nullptr);
        // Cleanup only empties the record; its memory is freed here, after the unit's user data
        // has stopped pointing to it.
        VELTO_DELETE(record, kMemAudio);
    }
    return FMOD_OK;
}

// The component count is read again on each pass, so the loop end follows a visitor that adds or
// removes components.
void VisitScriptFilters(GameObject& go, ScriptFilterVisit visit, void* context)
{
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component* component = go.GetComponentPtrAtIndex(i);
        if (!MonoBehaviour::IsObjectMonoBehaviour(component))
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        FMOD::DSP* unit = behaviour->GetAudioCustomFilterDSP();
        AudioCustomFilter* filter = behaviour->GetAudioCustomFilter();
        if (unit == nullptr || filter == nullptr)
            continue;
        if (!visit(context, filter, unit))
            return;
    }
}
