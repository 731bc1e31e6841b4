#include "Runtime/Director/Core/DirectorLayer.h"

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    bool IsPlayableHandleValid(void* node, uint32_t version)
    {
        HPlayable handle;
        handle.node = static_cast<PlayableHandleNode*>(node);
        handle.version = int32_t(version);
        return handle.IsValid();
    }

    void SetPlayablesPaused(bool paused)
    {
        if (DirectorManager* director = GetDirectorManager())
            director->SetPlayerPaused(paused);
    }

    // The managed handle: the node, then the version.
    bool PlayableHandleIsValid(const HPlayable* handle) { return handle != nullptr && handle->IsValid(); }

    ScriptingObjectPtr PlayableHandleGetPlayableType(const HPlayable* handle)
    {
        Playable* playable = handle != nullptr ? handle->Resolve() : nullptr;
        return playable != nullptr ? ScriptingClassGetSystemType(playable->GetScriptingType()) : nullptr;
    }
}

void RegisterDirectorInternalCalls()
{
    AddInternalCall("VeltoEngine.Playables.PlayableHandle::IsValid_Injected(VeltoEngine.Playables.PlayableHandle&)",
                    reinterpret_cast<const void*>(&PlayableHandleIsValid));
    AddInternalCall("VeltoEngine.Playables.PlayableHandle::GetPlayableType_Injected(VeltoEngine.Playables.PlayableHandle&)",
                    reinterpret_cast<const void*>(&PlayableHandleGetPlayableType));
}

void InstallDirectorLayer()
{
    MonoServices mono = GetMonoServices();
    mono.isPlayableHandleValid = &IsPlayableHandleValid;
    InstallMonoServices(mono);

    PlayerServices player = GetPlayerServices();
    player.setPlayablesPaused = &SetPlayablesPaused;
    InstallPlayerServices(player);

    RegisterDirectorInternalCalls();
}

namespace
{
    LayerRegistration s_DirectorLayer({"VeltoDirector", &InstallDirectorLayer, nullptr, nullptr});
}
