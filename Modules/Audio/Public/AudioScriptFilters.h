#pragma once
// Walks the script filters of a game object: each script component that has a filter and its kit
// unit, in component order.
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

// visit(filter, unit) answers whether to go on.
template<class Visit>
void ForEachScriptFilter(GameObject& go, Visit visit)
{
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component* component = go.GetComponentPtrAtIndex(i);
        if (!MonoBehaviour::IsObjectMonoBehaviour(component))
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        FMOD::DSP* dsp = behaviour->GetAudioCustomFilterDSP();
        AudioCustomFilter* filter = behaviour->GetAudioCustomFilter();
        if (dsp == nullptr || filter == nullptr)
            continue;
        if (!visit(filter, dsp))
            return;
    }
}
