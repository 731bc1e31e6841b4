/*
 * Connects the managed API to render textures, volume textures, blits, culling groups and camera
 * callbacks by filling function pointers in three service records. InstallExportLayer copies each
 * current record, sets the members implemented here and installs the copy, so members set by other
 * providers survive. The functions in the first unnamed namespace are reached through those
 * pointers; where they receive a plain Object, they cast it to the concrete type themselves and
 * treat a failed cast like a missing object. The static registration at the end hands the
 * installer to the layer registry, and the pointers take effect only once it has run.
 */
#include "Runtime/Export/ExportLayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Export/ExportServices.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureArrays.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Null and an object of another type both give null, which the blits pass on as the
    // destination.
    RenderTexture* RenderTextureOf(Object* object) { return object != nullptr ? dynamic_engine_cast<RenderTexture>(object) : nullptr; }
    Texture* TextureOf(Object* object) { return object != nullptr ? dynamic_engine_cast<Texture>(object) : nullptr; }

    void SetScriptRenderTargets(const ScriptRenderTargets& targets)
    {
        // Without a setup there are no surfaces to activate, and the count below is read from it.
        if (targets.setup == nullptr)
            return;
        // Cleared in full, so slots that the loop does not reach hold null rather than a stray
        // pointer.
        RenderTexture* textures[kMaxColorRenderTargets] = {};
        const int count = targets.setup->colorCount;
        // Instance id 0 stands for the screen and stays null; other ids are resolved to their
        // object. With a count of 2 and ids 12 and 0, slot 0 gets render texture 12 and slot 1
        // gets null.
        for (int i = 0; i < count && i < kMaxColorRenderTargets; ++i)
            textures[i] = targets.colorTextures[i] != 0 ? dynamic_engine_cast<RenderTexture>(PPtr<Object>(targets.colorTextures[i])) : nullptr;
        (void)RenderTexture::SetRenderTargetsAndViewport(*targets.setup, textures, count, 0);
    }

    void BlitScriptTexture(Object* source, Object* destination)
    {
        ShaderPassContext* context = GetGlobalPassContext();
        // Both blits draw through the global pass context; without one they return quietly.
        if (context == nullptr)
            return;
        BlitTexture(*context, TextureOf(source), RenderTextureOf(destination), 0, Vector2f(1, 1), Vector2f(0, 0), false);
    }

    void BlitScriptTextureWithMaterial(Object* source, Object* destination, Object& material, int32_t pass, bool setRenderTarget, int32_t slice)
    {
        ShaderPassContext* context = GetGlobalPassContext();
        // The service record knows the material only as an Object, so its type is tested here;
        // anything but a Material draws nothing.
        Material* nativeMaterial = dynamic_engine_cast<Material>(&material);
        if (context == nullptr || nativeMaterial == nullptr)
            return;
        // With setRenderTarget false the flags are 0, and the blit is not asked to set the
        // destination as render target.
        BlitTextureWithMaterial(*context, TextureOf(source), RenderTextureOf(destination), slice, *nativeMaterial, pass, setRenderTarget ? kBlitSetRenderTarget : 0,
                                -1, Vector2f(1, 1), Vector2f(0, 0));
    }

    Object* NewScriptRenderTexture()
    {
        RenderTexture* texture = CreateObjectOfType<RenderTexture>();
        // Reset before it is handed out; a failed creation goes back to the caller as null.
        if (texture != nullptr)
            texture->Reset();
        return texture;
    }

    // A script's volume texture: nothing is left behind when the size or format is refused (the
    // refusal is logged by InitTexture).
    Object* NewScriptTexture3D(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipChain)
    {
        Texture3D* texture = CreateObjectOfType<Texture3D>();
        if (texture == nullptr)
            return nullptr;
        // The order matters: reset first, then size and format, and the awake call only after
        // InitTexture has accepted them.
        texture->Reset();
        if (!texture->InitTexture(width, height, depth, format, mipChain))
        {
            // The engine object exists already, so returning null alone would leave a texture that
            // no caller can reach.
            DeleteEngineObject(texture);
            return nullptr;
        }
        texture->AwakeAfterLoad(AwakeFromLoadMode(4));
        return texture;
    }

    void ApplyScriptTexture3D(Object& texture, bool updateMipmaps, bool makeNoLongerReadable)
    {
        // An object that is not a volume texture is passed over without an error;
        // SetScriptTexture3DPixels does the same.
        if (Texture3D* volume = dynamic_engine_cast<Texture3D>(&texture))
            volume->Apply(updateMipmaps, makeNoLongerReadable);
    }

    bool IsScriptTexture3DReadable(Object& texture)
    {
        Texture3D* volume = dynamic_engine_cast<Texture3D>(&texture);
        // Any other type of object answers false, the same answer as a volume texture without its
        // CPU copy.
        return volume != nullptr && volume->IsReadable();
    }

    void SetScriptTexture3DPixels(Object& texture, const ColorRGBAf* colors, size_t count, int32_t miplevel)
    {
        if (Texture3D* volume = dynamic_engine_cast<Texture3D>(&texture))
            (void)volume->SetPixels(int64_t(count), colors, miplevel);
    }

    // A cull's events of a group go to its managed object's SendEvents; a group without one (made
    // by the engine alone) hears nothing. A raised exception is logged by the invocation.
    void SendCullingGroupEventsToScript(CullingGroup& group, const CullingGroupEvent* events, int count)
    {
        if (void* object = group.GetManagedObject())
            (void)InvokeCullingGroupSendEvents(static_cast<ScriptingObjectPtr>(object), events, count);
    }

    // The camera's managed callbacks (the handlers scripts combine into Camera's static fields); a
    // raised exception is logged by the invocation and the render goes on.
    void InvokeCameraPreCull(Camera& camera) { (void)InvokeCameraFireOnPreCull(GetOrCreateScriptingWrapper(&camera)); }
    // As in the other two callbacks, the wrapper is made when the camera has none, so handlers
    // also get a camera that no script has touched before.
    void InvokeCameraPreRender(Camera& camera) { (void)InvokeCameraFireOnPreRender(GetOrCreateScriptingWrapper(&camera)); }
    void InvokeCameraPostRender(Camera& camera) { (void)InvokeCameraFireOnPostRender(GetOrCreateScriptingWrapper(&camera)); }
}

void InstallExportLayer()
{
    // This is a copy, not a reference: changing it has no effect until it is installed again. The
    // two records below work the same way.
    ScriptingServices scripting = GetScriptingServices();
    scripting.registerInternalCalls = &RegisterExportInternalCalls;
    InstallScriptingServices(scripting);

    // Starting from the current record keeps drawGUITexture, which VeltoIMGUI fills. Installing a
    // fresh record would set it back to null, because the whole record is replaced.
    ExportServices exports = GetExportServices();
    exports.setScriptRenderTargets = &SetScriptRenderTargets;
    exports.blitTexture = &BlitScriptTexture;
    exports.blitTextureWithMaterial = &BlitScriptTextureWithMaterial;
    exports.newScriptRenderTexture = &NewScriptRenderTexture;
    exports.newTexture3D = &NewScriptTexture3D;
    exports.applyTexture3D = &ApplyScriptTexture3D;
    exports.isTexture3DReadable = &IsScriptTexture3DReadable;
    exports.setTexture3DPixels = &SetScriptTexture3DPixels;
    InstallExportServices(exports);

    CameraServices camera = GetCameraServices();
    camera.sendCullingGroupEvents = &SendCullingGroupEventsToScript;
    camera.invokeManagedPreCull = &InvokeCameraPreCull;
    camera.invokeManagedPreRender = &InvokeCameraPreRender;
    camera.invokeManagedPostRender = &InvokeCameraPostRender;
    InstallCameraServices(camera);
}

namespace
{
    // Constructing this static object registers the installer under the layer's name; nothing else
    // in the file calls InstallExportLayer.
    LayerRegistration s_ExportLayer({"VeltoExport", &InstallExportLayer, nullptr, nullptr});
}
