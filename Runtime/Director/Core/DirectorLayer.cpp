/*
 * Connects the director to the script runtime, the player and the managed bindings. A static
 * registration hands InstallDirectorLayer to the layer registry; when run, it adds two hooks to
 * the service tables and registers the internal calls. Each entry point turns raw handle parts
 * into an HPlayable before asking anything of it.
 */
#include "Runtime/Director/Core/DirectorLayer.h"

#include "ManagedApi/CoreModule/PlayableApi.h"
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
        // With no director, before creation or after teardown, the pause request is dropped.
        if (DirectorManager* director = GetDirectorManager())
            director->SetPlayerPaused(paused);
    }

    // The managed handle has the engine handle's layout: the node, then the version.
    HPlayable EngineHandle(const VeltoEngine::PlayableHandle* handle)
    {
        HPlayable engine;
        engine.node = static_cast<PlayableHandleNode*>(handle->m_Handle);
        engine.version = handle->m_Version;
        return engine;
    }

    bool PlayableHandleIsValid(VeltoEngine::PlayableHandle* handle) { return handle != nullptr && EngineHandle(handle).IsValid(); }

    managed::Object* PlayableHandleGetPlayableType(VeltoEngine::PlayableHandle* handle)
    {
        // A null handle and one that no longer resolves both yield a null type, so script code
        // gets null rather than an error.
        Playable* playable = handle != nullptr ? EngineHandle(handle).Resolve() : nullptr;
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
    // The table is read, changed in one field and installed again; installing a fresh one would
    // wipe the hooks other layers have set.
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
