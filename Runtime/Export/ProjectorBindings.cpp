// VeltoEngine.Projector's aspect ratio: written, then the projector's settings are made consistent
// (an aspect of magnitude below 1e-8 keeps that smallest magnitude).
#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Export/ScriptingBindings.h"

namespace projector_bindings
{
    void SetAspectRatio(ScriptingObjectPtr self, float value) { ScriptingObjectToNativeOrThrow<Projector>(self).SetAspectRatio(value); }

    void Register() { RegisterInternalCallFunction("VeltoEngine.Projector::set_aspectRatio", &SetAspectRatio); }
    const InternalCallRegistration registration(&Register);
}
