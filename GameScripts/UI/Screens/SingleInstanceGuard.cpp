#include "GameScripts/UI/Screens/SingleInstanceGuard.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

void SingleInstanceGuard_Start(SingleInstanceGuard* self)
{
    ve::RequireReceiver(self);
    // Any other live guard counts, whichever order the engine lists them in: the search for one
    // object of the type may answer this very component while an older copy exists.
    managed::Array* guards = ve::Object_FindObjectsOfType<SingleInstanceGuard>();
    const int32_t count = guards == nullptr ? 0 : int32_t(managed::ArrayGetLength(guards));
    for (int32_t i = 0; i < count; ++i)
    {
        SingleInstanceGuard* other = guards->Elements<SingleInstanceGuard*>()[i];
        if (other != self && ve::Object_op_Implicit(other))
        {
            ve::Object_Destroy(ve::Component_get_gameObject(self));
            return;
        }
    }
}

void DeclareSingleInstanceGuardClasses(managed::Image* image)
{
    using namespace managed;
    auto guard = DeclareClass<SingleInstanceGuard>(image, "", "SingleInstanceGuard", ClassOf<ve::MonoBehaviour>());
    guard.InstanceMethod<&SingleInstanceGuard_Start>("Start", kMethodPrivate);
}
