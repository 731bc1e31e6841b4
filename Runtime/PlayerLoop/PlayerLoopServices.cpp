/*
 * Gives each slot of the loop's service table a single owner and reports who holds it.
 * Registration writes into the record the caller passes, so a claim made in a copy shows up in the
 * listing only after that copy is installed.
 */
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

#include <iterator>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(PlayerLoopServices)

namespace
{
    // Looked up by the service's enum value, so the names must stand in enum order; the assertion
    // below checks only their number.
    const char* const kServiceNames[] = {
        "AdvanceRendererFrame", "PrepareCamerasForFrame", "AsyncUploadTimeSliced", "ExecuteMainThreadJobs", "RunManagedMainThreadCalls",
        "ProcessMouseInWindow", "PresentBeforeUpdate", "ResetFrameStats", "UpdatePreloading", "RendererNotifyInvisible",
        "CleanupRenderBuffers", "UpdateInputManager", "DeliverPlatformEvents", "RunFixedBehaviourUpdate",
        "RunBehaviourUpdate", "RunLateBehaviourUpdate", "UpdateCustomRenderTextures", "UpdateAllRenderers",
        "ProcessWebSendMessages", "RenderFrame", "BatchModeFrame", "PresentAfterDraw", "ClearImmediateRenderers",
        "UpdateResolution", "InputEndFrame", "EndOfFrameCallbacks", "ClearInputEvents", "ShaderHandleErrors",
        "ResetInputAxes", "MemoryFrameMaintenance", "ProfilerEndFrame"};
    static_assert(std::size(kServiceNames) == size_t(kPlayerLoopServiceCount), "one name per service");

    // Compares the text, since equal literals in different libraries may have different addresses.
    bool SameOwner(const char* a, const char* b) { return std::string(a) == b; }
}

bool RegisterPlayerLoopService(PlayerLoopServices& services, PlayerLoopService service, const char* owner, void (*run)())
{
    const int index = int(service);
    if (index < 0 || index >= kPlayerLoopServiceCount || owner == nullptr || run == nullptr)
    {
        ErrorString("A player-loop service was registered without a valid service, owner or function");
        return false;
    }
    PlayerLoopServiceEntry& entry = services.steps[index];
    if (entry.owner == nullptr)
    {
        // Only the pointer is kept, so the owner text must outlive the record and its copies, as a
        // string literal does.
        entry.owner = owner;
        entry.run = run;
        return true;
    }
    // Both must match: a second function from the same owner is refused too, and the first
    // registration stays in place.
    if (SameOwner(entry.owner, owner) && entry.run == run)
        return true;
    const std::string message = std::string("The player-loop service \"") + kServiceNames[index] + "\" is owned by " + entry.owner +
                                "; " + owner + " cannot own it too";
    ErrorString(message.c_str());
    return false;
}

const char* GetPlayerLoopServiceName(PlayerLoopService service)
{
    const int index = int(service);
    // An out-of-range value, Count included, gives an empty string rather than null.
    return index >= 0 && index < kPlayerLoopServiceCount ? kServiceNames[index] : "";
}

std::vector<PlayerLoopServiceOwner> ListPlayerLoopServices()
{
    std::vector<PlayerLoopServiceOwner> owners;
    owners.reserve(kPlayerLoopServiceCount);
    const PlayerLoopServices& services = GetPlayerLoopServices();
    for (int i = 0; i < kPlayerLoopServiceCount; ++i)
        owners.push_back({PlayerLoopService(i), kServiceNames[i], services.steps[i].owner});
    return owners;
}
