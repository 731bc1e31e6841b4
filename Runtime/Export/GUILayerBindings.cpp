// VeltoEngine.GUILayer's hit test: the legacy GUI element under a screen position as the layer's
// camera sees it, as its managed object, or null.
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace gui_layer_bindings
{
    ScriptingObjectPtr HitTest(ScriptingObjectPtr self, const void* screenPosition)
    {
        GUILayer& layer = ScriptingObjectToNativeOrThrow<GUILayer>(self);
        return GetOrCreateScriptingWrapper(layer.HitTest(ValueIn<Vector3f>(screenPosition)));
    }

    void Register() { RegisterInternalCallFunction("VeltoEngine.GUILayer::INTERNAL_CALL_HitTest", &HitTest); }
    const InternalCallRegistration registration(&Register);
}
