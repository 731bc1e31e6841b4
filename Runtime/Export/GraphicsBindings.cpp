// The internal calls of VeltoEngine.GL and of the Renderer's materials and lightmap settings:
// immediate-mode begin and end, clear, the matrix stack and the orthographic load on the device.
#include <algorithm>

#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace graphics_bindings
{
    // ---- GL --------------------------------------------------------------------------------------
    // Immediate vertices carry every channel; the draw reads what the applied pass uses.
    constexpr uint32_t kAllImmediateChannels = 0xFFFFFFFFu;

    void Begin(int32_t mode)
    {
        GfxPrimitiveType topology;
        if (!GetGLBeginTopology(mode, &topology))
            RaiseArgumentException("Invalid mode for GL.Begin: %i", mode);
        GetGfxDevice().ImmediateBegin(topology, kAllImmediateChannels);
    }
    void End() { GetGfxDevice().ImmediateEnd(); }
    void Clear(int32_t clearDepth, int32_t clearColor, const void* color, float depth)
    {
        const ColorRGBAf& c = ValueIn<ColorRGBAf>(color);
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        GraphicsHelperClear(GetGfxDevice(), GetGLClearFlags(clearDepth != 0, clearColor != 0), rgba, depth, 0, nullptr);
    }
    void PushMatrix() { GLPushMatrix(GetGfxDevice()); }
    void PopMatrix() { GLPopMatrix(GetGfxDevice()); }
    void LoadOrtho()
    {
        GfxDevice& device = GetGfxDevice();
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        if (device.GetSinglePassStereoMode() != 0)
        {
            for (int eye = 0; eye < 2; ++eye)
            {
                device.SetStereoMatrix(eye, 0, device.GetProjectionMatrix());
                device.SetStereoMatrix(eye, 1, Matrix4x4f::identity);
                device.SetStereoMatrix(eye, 4, Matrix4x4f::identity);
            }
        }
    }

    // ---- Renderer --------------------------------------------------------------------------------
    Renderer& RendererSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Renderer>(self); }

    void SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
    {
        Renderer& renderer = RendererSelf(self);
        Object* native = ScriptingObjectGetCachedPtr(material);
        renderer.SetMaterialCount(std::max(1, renderer.GetMaterialCount()));
        renderer.SetMaterial(0, native != nullptr ? native->GetInstanceID() : 0);
    }
    void SetStaticLightmapST(ScriptingObjectPtr self, const void* value)
    {
        Renderer& renderer = RendererSelf(self);
        if (renderer.GetRendererData().staticBatchSubMeshCount != 0)
            WarningStringFormat("The renderer %s is a part of a static batch. Setting the lightmap scale and offset will not affect the rendering. The scale and "
                                "offset is already burnt into the lightmapping UVs in the static batch.",
                                renderer.GetName());
        renderer.SetLightmapST(0, ValueIn<Vector4f>(value));
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.GL::Begin", &Begin);
        RegisterInternalCallFunction("VeltoEngine.GL::End", &End);
        RegisterInternalCallFunction("VeltoEngine.GL::GLClear_Injected", &Clear);
        RegisterInternalCallFunction("VeltoEngine.GL::PushMatrix", &PushMatrix);
        RegisterInternalCallFunction("VeltoEngine.GL::PopMatrix", &PopMatrix);
        RegisterInternalCallFunction("VeltoEngine.GL::LoadOrtho", &LoadOrtho);
        RegisterInternalCallFunction("VeltoEngine.Renderer::SetMaterial", &SetMaterial);
        RegisterInternalCallFunction("VeltoEngine.Renderer::SetStaticLightmapST_Injected", &SetStaticLightmapST);
    }

    const InternalCallRegistration registration(&Register);
}
