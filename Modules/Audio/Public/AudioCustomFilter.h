#pragma once
// The script filter of a script component that implements OnAudioFilterRead: a kit unit whose read
// callback hands each block to the script on the kit's mixer thread. A source puts the filters of its
// game object into its wet group, a listener on the manager's "FX_IgnoreVol" group.
#include <mutex>

#include "Modules/Audio/Public/AudioClients.h"

namespace managed
{
    class Array;
    struct Domain;
}

class AudioListener;
class AudioSource;
class AudioCustomFilter;
class MonoBehaviour;

class GameObject;
namespace FMOD
{
    class DSP;
}

// Walks the script filters of a game object: each script component that has a filter and its kit
// unit, in component order; visit(filter, unit) answers whether to go on.
typedef bool (*ScriptFilterVisit)(void* context, AudioCustomFilter* filter, FMOD::DSP* unit);
void VisitScriptFilters(GameObject& go, ScriptFilterVisit visit, void* context);
template<class Visit>
void ForEachScriptFilter(GameObject& go, Visit visit)
{
    VisitScriptFilters(
        go, [](void* context, AudioCustomFilter* filter, FMOD::DSP* unit) { return (*static_cast<Visit*>(context))(filter, unit); }, &visit);
}

// The unit's user data: the filter (cleared by Cleanup, so that a block in flight passes nothing)
// and the mutex the read callback holds for the whole block.
struct AudioCustomFilterUserRecord
{
    AudioCustomFilter* filter = nullptr;
    std::recursive_mutex mutex;
};

class AudioCustomFilter : public AudioScriptFilterClient
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    ~AudioCustomFilter() override;

    // The unit, created when there is none (bypassed at creation).
    FMOD::DSP* GetDSP();
    FMOD::DSP* GetUnit() override { return m_DSP; }
    void ReleaseUnit() override { Cleanup(); }
    // Stops the owning source, releases the unit and detaches the record from this filter.
    void Cleanup();
    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }

    AudioSource* m_OwnerSource = nullptr;
    AudioListener* m_OwnerListener = nullptr;

    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
    static FMOD_RESULT ReleaseCallback(FMOD_DSP_STATE* state);

private:
    void Init();
    // On the mixer thread: the managed array of exactly count floats (kept between blocks).
    managed::Array* FilterArray(size_t count);

    FMOD::DSP* m_DSP = nullptr;
    managed::Domain* m_Domain = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    uint32_t m_Array = 0xFFFFFFFFu;  // a GC handle of the array, or none
    bool m_Registered = false;
};
