// The internal calls of VeltoEngine.LineRenderer: the start and end widths, the position count and
// single positions.
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/LineRenderer/LineRenderer.h"
#include "Runtime/Math/Vector3.h"

namespace line_renderer_bindings
{
    // Each bindings namespace defines its own Self with external linkage, so the namespace name
    // must stay unique across the program.
    LineRenderer& Self(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<LineRenderer>(self); }

    void SetStartWidth(ScriptingObjectPtr self, float value) { Self(self).SetStartWidth(value); }
    void SetEndWidth(ScriptingObjectPtr self, float value) { Self(self).SetEndWidth(value); }
    void SetPositionCount(ScriptingObjectPtr self, int32_t value) { Self(self).SetPositionsCount(value); }
    // The position arrives as an address, and ValueIn reads a Vector3f from it. The index is
    // passed on unchecked.
    void SetPosition(ScriptingObjectPtr self, int32_t index, const void* position) { Self(self).SetPosition(index, ValueIn<Vector3f>(position)); }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.LineRenderer::set_startWidth", &SetStartWidth);
        RegisterInternalCallFunction("VeltoEngine.LineRenderer::set_endWidth", &SetEndWidth);
        RegisterInternalCallFunction("VeltoEngine.LineRenderer::set_positionCount", &SetPositionCount);
        // The _Injected suffix goes with the function that takes its struct by address.
        RegisterInternalCallFunction("VeltoEngine.LineRenderer::SetPosition_Injected", &SetPosition);
    }

    // Constructing this namespace-scope object hands Register over during static initialisation,
    // so nothing here calls Register by name.
    const InternalCallRegistration registration(&Register);
}
