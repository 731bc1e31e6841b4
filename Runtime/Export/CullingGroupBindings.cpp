// The engine side of VeltoEngine.CullingGroup's disposal: Dispose from scripts, and the failure
// report of a group that reached its finaliser undisposed (queued by the finaliser thread, run on the
// main thread). Both destroy the native group and clear the managed object's pointer.
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Export/ScriptingBindings.h"

namespace culling_group_bindings
{
    void Dispose(ScriptingObjectPtr self)
    {
        CullingGroup* group = static_cast<CullingGroup*>(ScriptingObjectTakeNativeRecord(self));
        if (group != nullptr)
            CullingGroup::Dispose(group);
    }

    void FinalizerFailure(ScriptingObjectPtr self)
    {
        CullingGroup* group = static_cast<CullingGroup*>(ScriptingObjectTakeNativeRecord(self));
        if (group != nullptr)
            CullingGroup::FinalizerFailure(group);
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.CullingGroup::Dispose", &Dispose);
        RegisterInternalCallFunction("VeltoEngine.CullingGroup::FinalizerFailure", &FinalizerFailure);
    }

    const InternalCallRegistration registration(&Register);
}
