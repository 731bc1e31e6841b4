/*
 * Fills the service tables of the camera, materials, texture, settings, player, shader and device
 * code with functions that work on Material, RenderTexture and the current camera. Callers on the
 * far side mostly pass instance ids or base objects, which the helpers here resolve and cast; a
 * failed lookup ends in null, 0, -1, false or no action. InstallMaterialsLayer changes its own
 * entries in each table, and the static LayerRegistration at the end hands it over together with
 * the clean-up. The functions keep no state of their own: they ask the render manager, the buffer
 * manager or the global pass context anew on each call.
 */
#include "Runtime/Shaders/Material/MaterialsLayer.h"

#include <vector>

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Shaders/Material/CameraCubemap.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Material/GrabTextures.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/Material/CGProgram.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsServices.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/Material/ShaderVariantWarmUp.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Id 0 means no material and skips the lookup. An id that belongs to an object of another type
    // also gives null, because the cast checks the type.
    Material* MaterialOf(int32_t instanceID) { return instanceID != 0 ? dynamic_engine_cast<Material>(PPtr<Object>(instanceID)) : nullptr; }

    // --- Render nodes ----------------------------------------------------------------------------
    SharedMaterialData* AcquireMaterialData(int32_t instanceID, bool loadedOnly, int32_t& customRenderQueue)
    {
        // With loadedOnly the id is looked up among the registered objects alone, and the snapshot
        // is then asked for through the Try variant; otherwise both steps take the ordinary route
        // through PPtr.
        Material* material = loadedOnly ? dynamic_engine_cast<Material>(FindRegisteredObject(instanceID)) : MaterialOf(instanceID);
        if (material == nullptr)
            return nullptr;
        // A null snapshot is a normal result here. The queue is written only together with a
        // snapshot, so the caller's customRenderQueue keeps its former value whenever null is
        // returned.
        SharedMaterialData* data = loadedOnly ? material->TryAcquireSharedMaterialData() : material->AcquireSharedMaterialData();
        if (data != nullptr)
            customRenderQueue = material->GetCustomRenderQueue();
        return data;
    }

    // A renderer slot without material draws with the default material's snapshot. Null comes back
    // when there is no default material, and no render queue is reported, unlike
    // AcquireMaterialData.
    SharedMaterialData* AcquireEmptySlotData()
    {
        Material* material = Material::GetDefault();
        return material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
    }

    // Adds count references at once, for a snapshot that several users will share. Each of them is
    // given back by one ReleaseMaterialData call; a count of 0 or less adds none. The snapshot
    // must not be null.
    void RetainMaterialData(SharedMaterialData* data, int count)
    {
        for (int i = 0; i < count; ++i)
            data->AddRef();
    }

    // Gives back exactly one reference, so the caller must not use the pointer afterwards unless
    // it holds another one.
    void ReleaseMaterialData(SharedMaterialData* data) { data->Release(); }

    // Flag bit 0 skips the edit-mode warning.
    int32_t InstantiateMaterial(int32_t instanceID, Renderer& renderer, int flags)
    {
        // An id that resolves to no material is passed on as null, which stands for the pipeline
        // default, so an empty slot can still get an instance. Other flag bits are ignored: flags
        // 3 skips the warning, flags 2 does not.
        Material* instance = Material::GetInstantiatedMaterial(MaterialOf(instanceID), renderer, (flags & 1) != 0);
        return instance != nullptr ? instance->GetInstanceID() : 0;
    }

    // Uses GetShaderPtr rather than GetShader, so a material that names no shader yields null here
    // and not the error shader.
    Shader* ShaderOfMaterial(int32_t instanceID)
    {
        Material* material = MaterialOf(instanceID);
        return material != nullptr ? material->GetShaderPtr() : nullptr;
    }

    // --- Keywords of intermediate renderers' materials ---------------------------------------------
    int MaterialKeyword(int32_t instanceID, const char* keyword)
    {
        // Three results: -1 when the id names no material, 0 when the keyword is off, 1 when it is
        // on. Testing the result as a plain bool would take a missing material for an enabled
        // keyword.
        Material* material = MaterialOf(instanceID);
        return material == nullptr ? -1 : (material->IsKeywordEnabled(keyword) ? 1 : 0);
    }

    // Does nothing when the id names no material; a caller that needs to know can ask
    // MaterialKeyword, which returns -1 then.
    void SetMaterialKeyword(int32_t instanceID, const char* keyword, bool enabled)
    {
        Material* material = MaterialOf(instanceID);
        if (material == nullptr)
            return;
        if (enabled)
            material->EnableKeyword(keyword);
        else
            material->DisableKeyword(keyword);
    }

    // --- Settings --------------------------------------------------------------------------------
    int32_t CreateMaterialForSettings(int32_t shaderID, int32_t hideFlags)
    {
        Shader* shader = PPtr<Shader>(shaderID);
        return Material::CreateMaterial(shader, hideFlags)->GetInstanceID();
    }

    // Returns 0 both for a missing material and for a material without shader, so the caller
    // cannot tell the two apart. The error shader's id is not substituted.
    int32_t MaterialShaderID(int32_t materialID)
    {
        Material* material = MaterialOf(materialID);
        return material != nullptr ? material->GetShaderPtr() != nullptr ? material->GetShaderPtr()->GetInstanceID() : 0 : 0;
    }

    void SetMaterialShader(int32_t materialID, int32_t shaderID)
    {
        // A shader id of 0 still reaches SetShader, as a null shader; only a missing material
        // makes the call do nothing.
        if (Material* material = MaterialOf(materialID))
            material->SetShader(PPtr<Shader>(shaderID));
    }

    // --- Shutdown and shader changes -------------------------------------------------------------
    void ClearMaterialPropertySheets()
    {
        // The materials are gathered into a list first and cleared afterwards. The static_cast
        // below relies on the collection being limited to the Material type.
        std::vector<Object*> materials;
        Object::CollectObjectsOfType(TYPEOF(Material), materials, false);
        for (Object* object : materials)
            static_cast<Material*>(object)->ClearProperties();
    }

    // Called for a shader whose runtime side is gone, whether or not the shader itself is deleted.
    // Only deletion moves its materials to the error shader; the remembered SetPass result is
    // dropped in both cases.
    void ShaderRuntimeGone(Shader* shader, bool deleted)
    {
        if (deleted)
            Material::OnShaderDeleted(shader);
        // A null shader is looked up as id 0, which is also the shaderID a fresh
        // MaterialSetPassMemory starts with.
        ForgetMaterialSetPassOfShader(shader != nullptr ? shader->GetInstanceID() : 0);
    }
}

// Covers the three classes whose factories belong to this layer. InstallMaterialsLayer does not
// call it, so installing the services does not provide the factories.
void ProvideMaterialsClassImplementations()
{
    ProvideMaterialClassImplementation();
    ProvideCGProgramClassImplementation();
    ProvideComputeShaderClassImplementation();
}

namespace
{
    // Out must have room for four floats when color is set and for one otherwise. On false nothing
    // is written to it.
    bool ReadMaterialPropertyFromScript(int32_t materialInstanceID, int nameID, bool color, float* out)
    {
        // The expected type is passed to the lookup, which the static_cast depends on. The
        // property is checked before a getter runs, so an unknown name ends in false instead of a
        // getter's fallback value.
        Material* material = static_cast<Material*>(PPtrResolveInstanceID(materialInstanceID, TYPEOF(Material)));
        if (material == nullptr || !material->HasPropertyFromScript(nameID))
            return false;
        if (color)
        {
            const Vector4f value = material->GetColorFromScript(nameID);
            out[0] = value.x, out[1] = value.y, out[2] = value.z, out[3] = value.w;
        }
        else
            out[0] = material->GetFloatFromScript(nameID);
        return true;
    }

    // This is a device-side TextureID, not an instance id, so it cannot be resolved through PPtr.
    // 0 means that there is no white texture.
    int32_t WhiteTextureID()
    {
        const Texture2D* white = GetWhiteTexture();
        return white != nullptr ? int32_t(white->GetTextureID().id) : 0;
    }

    // --- The camera being rendered, as render targets see it ---------------------------------------
    Camera* CameraBeingRendered()
    {
        RenderManager* manager = GetRenderManager();
        return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    }

    // Null covers both a camera without target texture and a target that is not a RenderTexture.
    // CurrentGrabTarget then describes the default target instead.
    RenderTexture* CameraTargetTexture(const Camera& camera)
    {
        const int32_t id = camera.GetTargetTextureID();
        return id != 0 ? dynamic_engine_cast<RenderTexture>(PPtr<Object>(id)) : nullptr;
    }

    // It is enough that a current camera is set; RenderingCamera also asks that it is rendering.
    // Width and height stay untouched on false.
    bool CurrentCameraPixelSize(int& width, int& height)
    {
        Camera* camera = CameraBeingRendered();
        if (camera == nullptr)
            return false;
        const RectInt rect = camera->GetScreenViewportRectInt();
        width = rect.width;
        height = rect.height;
        return true;
    }

    // Both arrays are filled in the order x, y, width, height, and only on true. A camera that is
    // current but not rendering counts as none.
    bool RenderingCamera(float pixelRect[4], float normalizedRect[4])
    {
        Camera* camera = CameraBeingRendered();
        if (camera == nullptr || !camera->IsRendering())
            return false;
        const Rectf pixels = camera->GetScreenViewportRect();
        const Rectf& normalized = camera->GetNormalizedViewportRect();
        const float p[4] = {pixels.x, pixels.y, pixels.width, pixels.height};
        const float n[4] = {normalized.x, normalized.y, normalized.width, normalized.height};
        std::copy(p, p + 4, pixelRect);
        std::copy(n, n + 4, normalizedRect);
        return true;
    }

    void ScreenSize(int& width, int& height)
    {
        width = height = 0;
        // The service is looked up on each call and may be absent; the size then stays 0 by 0, as
        // set above.
        if (void (*size)(int, int&, int&) = GetCameraServices().getScreenSize)
            size(0, width, height);
    }

    bool CurrentGrabTarget(GrabTargetDescription& out)
    {
        Camera* camera = CameraBeingRendered();
        if (camera == nullptr)
            return false;
        // The description is reset first, because the two branches below fill different fields:
        // without a render texture the size, sample count and dimension keep their defaults
        // instead of values from an earlier call.
        out = GrabTargetDescription();
        const Rectf pixels = camera->GetScreenViewportRect();
        out.pixelRect[0] = pixels.x;
        out.pixelRect[1] = pixels.y;
        out.pixelRect[2] = pixels.width;
        out.pixelRect[3] = pixels.height;
        GfxDevice* device = GetFrontGfxDevicePointer();
        if (RenderTexture* target = CameraTargetTexture(*camera))
        {
            out.renderTexture = true;
            out.textureWidth = target->GetWidth();
            out.textureHeight = target->GetHeight();
            out.antiAliasing = target->GetAntiAliasing();
            out.colorFormat = target->GetColorFormat();
            out.dimension = target->GetDimension();
            out.sRGB = target->GetSRGBReadWrite();
        }
        else
        {
            // Reads as a chain: no device gives format 0, a camera that allows HDR gives the
            // device's default HDR format, any other camera its default format.
            out.colorFormat = device == nullptr ? 0 : camera->GetAllowHDR() ? device->GetDefaultHDRRenderTextureFormat() : device->GetDefaultRenderTextureFormat();
            out.sRGB = GetActiveColorSpace() == 1;
        }
        return true;
    }

    // --- Render textures for the cameras ---------------------------------------------------------
    void EnsureRenderTextureCreated(Object& texture)
    {
        // The result is dropped, so the caller does not learn of a failed creation. Objects that
        // are not render textures are ignored.
        if (RenderTexture* renderTexture = dynamic_engine_cast<RenderTexture>(&texture))
            (void)RenderTexture::EnsureCreated(renderTexture);
    }

    void ReleaseRenderTexture(Object& texture)
    {
        if (RenderTexture* renderTexture = dynamic_engine_cast<RenderTexture>(&texture))
            renderTexture->Release();
    }

    // The scaled size is the one under dynamic scaling, the other the size the texture was set up
    // with. An object that is not a render texture reports 0 by 0.
    void RenderTextureSize(Object& texture, bool scaled, int& width, int& height)
    {
        width = height = 0;
        if (RenderTexture* renderTexture = dynamic_engine_cast<RenderTexture>(&texture))
        {
            width = scaled ? renderTexture->GetScaledWidth() : renderTexture->GetWidth();
            height = scaled ? renderTexture->GetScaledHeight() : renderTexture->GetHeight();
        }
    }

    // Both pointers are cleared first, so null surfaces tell the caller that the object is no
    // render texture. The surfaces still belong to the texture.
    void RenderTextureSurfaces(Object& texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
    {
        color = depth = nullptr;
        if (RenderTexture* renderTexture = dynamic_engine_cast<RenderTexture>(&texture))
        {
            color = renderTexture->GetColorSurface();
            depth = renderTexture->GetDepthSurface();
        }
    }

    // Returns 0 when no render texture is active. Passing that 0 to SetActiveRenderTexture sets
    // null again, so the pair can save and restore the active target.
    int32_t ActiveRenderTexture()
    {
        RenderTexture* active = RenderTexture::GetActive(0);
        return active != nullptr ? active->GetInstanceID() : 0;
    }

    RenderTexture* RenderTextureOfInstanceID(int32_t id) { return id != 0 ? dynamic_engine_cast<RenderTexture>(PPtr<Object>(id)) : nullptr; }

    void SetActiveRenderTexture(int32_t id) { (void)RenderTexture::SetActive(RenderTextureOfInstanceID(id), 0, -1, 0, 0); }

    // On false the outputs are left as they were, unlike RenderTextureSize, which zeroes them; the
    // caller has to check the result.
    bool RenderTextureFormat(Object& texture, int& colorFormat, int& samples, bool& dynamicScale)
    {
        RenderTexture* renderTexture = dynamic_engine_cast<RenderTexture>(&texture);
        if (renderTexture == nullptr)
            return false;
        colorFormat = renderTexture->GetColorFormat();
        samples = renderTexture->GetAntiAliasing();
        dynamicScale = (renderTexture->GetFlags() & kRTDynamicScale) != 0;
        return true;
    }

    // Returns 0 when there is no buffer manager or it hands out no texture. The id is meant to go
    // back through ReleaseTemporaryRenderTexture once the caller is done.
    int32_t TemporaryRenderTexture(int width, int height, int depthCode, int colorFormat, uint32_t requestFlags, int readWrite, int samples,
                                   int memorylessMode)
    {
        RenderBufferManager* manager = GetRenderBufferManager();
        if (manager == nullptr)
            return 0;
        RenderTexture* texture = manager->GetTempBuffer(width, height, depthCode, colorFormat, requestFlags, readWrite, samples, memorylessMode);
        return texture != nullptr ? texture->GetInstanceID() : 0;
    }

    void ReleaseTemporaryRenderTexture(int32_t id)
    {
        RenderBufferManager* manager = GetRenderBufferManager();
        // An id of 0, an id that is no longer a render texture and a missing manager are all
        // ignored, so the result of a failed request can be passed here.
        if (RenderTexture* texture = RenderTextureOfInstanceID(id); texture != nullptr && manager != nullptr)
            manager->ReleaseTempBuffer(texture);
    }

    // A stack's first camera starts from what its final target already holds.
    void CopyActiveTargetRect(int32_t destinationID, const RectInt& rect, bool clearDepth)
    {
        RenderTexture* destination = RenderTextureOfInstanceID(destinationID);
        GfxDevice* device = GetFrontGfxDevicePointer();
        // Create has to succeed before the surfaces are used as a copy target; otherwise the whole
        // call ends, the depth clear included.
        if (destination == nullptr || device == nullptr || !destination->Create())
            return;
        // The active target is the source of the copy, so it must still be active during the grab.
        // That is why SetActive for the clear comes last. With no active render texture the source
        // counts as having one sample.
        RenderTexture* source = RenderTexture::GetActive(0);
        const int sourceSamples = source != nullptr ? source->GetAntiAliasing() : 1;
        if (sourceSamples == destination->GetAntiAliasing())
        {
            // The size is cut to what fits in the destination. With a destination 256 wide, x 50
            // and width 300 give min(300, 206) = 206; x 300 gives -44, and the copy is skipped.
            const int x = std::max(rect.x, 0), y = std::max(rect.y, 0);
            const int width = std::min(rect.width, destination->GetWidth() - x);
            const int height = std::min(rect.height, destination->GetHeight() - y);
            if (width > 0 && height > 0)
                device->GrabIntoRenderTexture(destination->GetColorSurface(), destination->GetDepthSurface(), x, y, width, height);
        }
        else if (RenderBufferManager* manager = GetRenderBufferManager())
        {
            // With differing sample counts the pixels are first grabbed into a temporary texture
            // of the rectangle's size with the source's sample count, and then drawn into the
            // destination by a blit.
            RenderTexture* grab = manager->GetTempBuffer(rect.width, rect.height, 0, destination->GetColorFormat(), 0, 0, source != nullptr ? sourceSamples : 1, 0);
            if (grab != nullptr && grab->Create())
            {
                device->GrabIntoRenderTexture(grab->GetColorSurface(), grab->GetDepthSurface(), rect.x, rect.y, rect.width, rect.height);
                grab->SetVerticalTexelSizeSign(false);
                // The blit needs the global pass context; without one the destination keeps its
                // content, although the grab was made.
                if (ShaderPassContext* context = GetGlobalPassContext())
                    BlitTexture(*context, grab, destination, 0, Vector2f(1, 1), Vector2f(0, 0), false);
            }
            // Placed outside the block above so that the buffer also goes back to the pool when
            // its creation failed.
            if (grab != nullptr)
                manager->ReleaseTempBuffer(grab);
        }
        // Runs after either copy path, and also when nothing was copied. The destination remains
        // the active render texture on return, as the clear works on the active target.
        if (clearDepth)
        {
            (void)RenderTexture::SetActive(destination, 0, -1, 0, 0);
            const float black[4] = {0, 0, 0, 0};
            device->Clear(2 | 4, black, 1.0f, 0);
        }
    }

    // --- The rendering camera's stack, as image effects see it ------------------------------------
    CameraStackRenderingState* CurrentStackState()
    {
        RenderManager* manager = GetRenderManager();
        return manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    }

    int StackTargetColorFormat(bool hdr)
    {
        // Without a stack the format is chosen as for a camera that is not deferred.
        const CameraStackRenderingState* state = CurrentStackState();
        return GetCameraTargetColorFormat(hdr, state != nullptr && state->deferred, true);
    }

    // Outside a stack the answer is false, so a caller must not read false as proof that another
    // camera follows.
    bool LastCameraOfStack()
    {
        const CameraStackRenderingState* state = CurrentStackState();
        return state != nullptr && IsLastCameraOfStack(*state);
    }

    bool CurrentStackTargets(int32_t& source, int32_t& destination, int32_t& finalTarget, int32_t& current)
    {
        CameraStackRenderingState* state = CurrentStackState();
        if (state == nullptr)
            return false;
        source = GetStackSourceTarget(*state);
        destination = GetStackDestinationTarget(*state);
        finalTarget = GetStackFinalTarget(*state);
        // While a camera of the stack is rendering, its own current target counts; between cameras
        // the stack's current target is used. The four ids are written only when a stack exists.
        current = state->currentCamera != nullptr ? state->currentCamera->GetCurrentTargetTexture() : GetCurrentStackTarget(*state);
        return true;
    }

    // The temporary render-texture pool's part of the engine's clean-ups.
    void ReleaseTemporaryRenderTextures()
    {
        // Without a manager there is no pool to empty, so the call does nothing and can come
        // before the manager exists.
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->Cleanup();
    }

    void ReleaseUnusedTemporaryRenderTextures()
    {
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->GarbageCollect(0);
    }
}

namespace
{
    // A render pass's input attachment: the texture registered under the surface's texture id becomes
    // the global shader texture of the name (none when no texture is registered under it).
    void SetGlobalTextureByID(int nameID, int32_t textureID)
    {
        // Without a global pass context there is nowhere to store the texture, and the call is
        // dropped.
        ShaderPassContext* global = GetGlobalPassContext();
        if (global == nullptr)
            return;
        TextureID id;
        id.id = uint32_t(textureID);
        // The id goes through three forms: TextureID to Texture, Texture to instance id, and
        // instance id to the texture source that the property sheet stores. An invalid id skips
        // the lookup.
        Texture* texture = id.IsValid() ? Texture::FindTextureByTextureID(id) : nullptr;
        // Null is stored too, on purpose of the call: it replaces what an earlier pass left under
        // the name, so a shader does not go on reading that texture.
        global->properties.SetTexture(ShaderTexturePropertyNames(nameID), texture != nullptr ? ResolveMaterialTexture(texture->GetInstanceID()) : nullptr);
    }
}

void InstallMaterialsLayer()
{
    // Each block below copies the current table, replaces this layer's entries and installs the
    // whole table. Starting from an empty table instead would wipe the entries that other layers
    // have already set.
    CameraServices camera = GetCameraServices();
    camera.acquireSharedMaterialData = &AcquireMaterialData;
    camera.acquireEmptySlotMaterialData = &AcquireEmptySlotData;
    camera.retainSharedMaterialData = &RetainMaterialData;
    camera.releaseSharedMaterialData = &ReleaseMaterialData;
    camera.getMaterialShader = &ShaderOfMaterial;
    camera.getMaterialKeyword = &MaterialKeyword;
    camera.setMaterialKeyword = &SetMaterialKeyword;
    camera.getInstantiatedMaterial = &InstantiateMaterial;
    camera.getWhiteTextureID = &WhiteTextureID;
    camera.ensureRenderTextureCreated = &EnsureRenderTextureCreated;
    camera.releaseRenderTexture = &ReleaseRenderTexture;
    camera.getRenderTextureSize = &RenderTextureSize;
    camera.getRenderTextureSurfaces = &RenderTextureSurfaces;
    camera.getActiveRenderTexture = &ActiveRenderTexture;
    camera.setActiveRenderTexture = &SetActiveRenderTexture;
    camera.getRenderTextureFormat = &RenderTextureFormat;
    camera.getTemporaryRenderTexture = &TemporaryRenderTexture;
    camera.releaseTemporaryRenderTexture = &ReleaseTemporaryRenderTexture;
    camera.copyActiveTargetRect = &CopyActiveTargetRect;
    camera.readMaterialPropertyFromScript = &ReadMaterialPropertyFromScript;
    InstallCameraServices(camera);

    // These three entries let image effects ask about the camera stack through the table instead
    // of reaching for the render manager themselves.
    MaterialsServices materials = GetMaterialsServices();
    materials.getCameraTargetColorFormat = &StackTargetColorFormat;
    materials.isLastCameraOfStack = &LastCameraOfStack;
    materials.getCameraStackTargets = &CurrentStackTargets;
    InstallMaterialsServices(materials);

    TextureServices textures = GetTextureServices();
    textures.getCurrentCameraPixelSize = &CurrentCameraPixelSize;
    textures.getRenderingCamera = &RenderingCamera;
    textures.getScreenSize = &ScreenSize;
    InstallTextureServices(textures);

    SettingsServices settings = GetSettingsServices();
    settings.createMaterial = &CreateMaterialForSettings;
    settings.getMaterialShader = &MaterialShaderID;
    settings.setMaterialShader = &SetMaterialShader;
    settings.warmUpShaderVariantCollection = &WarmUpShaderVariantCollection;
    InstallSettingsServices(settings);

    PlayerServices player = GetPlayerServices();
    player.clearMaterialPropertySheets = &ClearMaterialPropertySheets;
    player.releaseTemporaryRenderTextures = &ReleaseTemporaryRenderTextures;
    player.releaseUnusedTemporaryRenderTextures = &ReleaseUnusedTemporaryRenderTextures;
    player.destroyRenderBufferManager = &DestroyRenderBufferManager;
    InstallPlayerServices(player);

    // The grab textures come from the material side, while CurrentGrabTarget describes the
    // camera's target they have to match.
    ShaderAssetServices shaders = GetShaderAssetServices();
    shaders.shaderRuntimeGone = &ShaderRuntimeGone;
    shaders.getTemporaryGrabTexture = &GetTemporaryGrabTexture;
    shaders.releaseTemporaryGrabTexture = &ReleaseTemporaryGrabTexture;
    shaders.getCurrentGrabTarget = &CurrentGrabTarget;
    InstallShaderAssetServices(shaders);

    GfxDeviceServices device = GetGfxDeviceServices();
    device.setGlobalTextureByID = &SetGlobalTextureByID;
    InstallGfxDeviceServices(device);
}

namespace
{
    // The built-in blit materials live until the engine shuts down.
    void CleanupMaterialsLayer()
    {
        ClearBlitMaterials();
        ClearCubemapMaterials();
    }

    // Constructing this static object registers the layer by name with its install and clean-up
    // functions; the hook between the two is left null.
    LayerRegistration s_MaterialsLayer({"VeltoMaterials", &InstallMaterialsLayer, nullptr, &CleanupMaterialsLayer});
}
