// The internal calls of immediate-mode vertices and texture coordinates, the device's reversed
// culling, the instancing limit of Graphics and the gizmo drawing of scripts (which the player does
// not draw).
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace immediate_drawing_bindings
{
    // The most instances one instanced draw of a script may ask for.
    constexpr int32_t kMaxDrawMeshInstanceCount = 1023;

    void Vertex3(float x, float y, float z) { GetGfxDevice().ImmediateVertex(x, y, z); }
    void TexCoord3(float x, float y, float z) { GetGfxDevice().ImmediateTexCoordAll(x, y, z); }
    int32_t GetInvertCulling() { return GetGfxDevice().GetRenderState().userBackface ? 1 : 0; }
    void SetInvertCulling(int32_t value) { GetGfxDevice().SetUserBackfaceMode(value != 0); }

    int32_t GetMaxDrawMeshInstanceCount() { return kMaxDrawMeshInstanceCount; }

    // Gizmos are drawn by the editor only.
    void DrawLine(const void*, const void*) {}
    void DrawWireSphere(const void*, float) {}
    void DrawWireCube(const void*, const void*) {}
    void SetGizmoColor(const void*) {}

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.GL::Vertex3", &Vertex3);
        RegisterInternalCallFunction("VeltoEngine.GL::TexCoord3", &TexCoord3);
        RegisterInternalCallFunction("VeltoEngine.GL::get_invertCulling", &GetInvertCulling);
        RegisterInternalCallFunction("VeltoEngine.GL::set_invertCulling", &SetInvertCulling);
        RegisterInternalCallFunction("VeltoEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount", &GetMaxDrawMeshInstanceCount);
        RegisterInternalCallFunction("VeltoEngine.Gizmos::INTERNAL_CALL_DrawLine", &DrawLine);
        RegisterInternalCallFunction("VeltoEngine.Gizmos::INTERNAL_CALL_DrawWireSphere", &DrawWireSphere);
        RegisterInternalCallFunction("VeltoEngine.Gizmos::INTERNAL_CALL_DrawWireCube", &DrawWireCube);
        RegisterInternalCallFunction("VeltoEngine.Gizmos::INTERNAL_set_color", &SetGizmoColor);
    }

    const InternalCallRegistration registration(&Register);
}
