// The texture layer's one installer: the crunched-texture decoder, the graphics device's texture
// reload and the conversion of formats a device cannot sample, the render-texture surface map,
// back-buffer binding and re-creation, the pool of GPU fence records (made with a device that has
// fences, polled as its frames end), the quality settings' anisotropic mode and master texture
// limit, the temporary render-texture pool (made at start-up and collected once a frame), the
// built-in cube, volume and array textures, and the streamed texture upload (its manager made at
// start-up, its step run at the start of every frame and of every loading step, and the upload fence
// the loading waits on before it wakes a texture).
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/CrunchDecoder.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/GPUFencePool.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/SoftwareDecoding.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureArrays.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The member this layer found installed, for the services other than the texture reload.
    void (*s_PreviousTextureService)(GfxTextureService) = nullptr;

    void RunTextureService(GfxTextureService service)
    {
        switch (service)
        {
            case GfxTextureService::ReloadAllTextures: Texture::ReloadAllTextures(true, true, false); return;
            case GfxTextureService::CreateRenderTextureList: RenderTexture::InitializeSurfaceMap(); return;
            case GfxTextureService::DestroyRenderTextureList: RenderTexture::CleanupSurfaceMap(); return;
            case GfxTextureService::ActivateBackBuffer: RenderTexture::SetActive(nullptr, 0, -1, 0, 0); return;
            case GfxTextureService::RecreateRenderTextures: RenderTexture::ReleaseAll(); return;
            case GfxTextureService::CreateGpuFenceQueue: CreateGPUFencePool(); return;
            case GfxTextureService::DestroyGpuFenceQueue: DestroyGPUFencePool(); return;
            case GfxTextureService::PollGpuFenceQueue:
                if (GPUFencePool* pool = GetGPUFencePool())
                    UpdateGPUFences(*pool);
                return;
            default: break;
        }
        if (s_PreviousTextureService != nullptr)
            s_PreviousTextureService(service);
    }

    void SetAnisoLimit(int32_t mode) { Texture::SetAnisotropicMode(mode, false); }
    void SetMasterTextureLimit(int32_t limit) { Texture::SetMasterTextureLimit(limit, true); }

    void CollectTemporaryRenderTextures()
    {
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->GarbageCollect(15);
    }

    // The colour format the texture's surfaces are (or would be) made in: the device's defaults stand
    // for codes 7 and 9 once the surfaces exist.
    int32_t RenderTextureFormatOf(const Object& object)
    {
        if (!object.Is(TYPEOF(RenderTexture)))
            return -1;
        const RenderTexture* texture = static_cast<const RenderTexture*>(&object);
        const int format = texture->GetColorFormat();
        GfxDevice* device = GetGfxDevicePointer();
        if (!texture->IsCreated() || device == nullptr)
            return format;
        return format == 9 ? device->GetDefaultHDRRenderTextureFormat() : format == 7 ? device->GetDefaultRenderTextureFormat() : format;
    }

    // One-channel data (masks, lookup values) is not colour and is never converted from sRGB.
    int32_t StoredArrayOrVolumeFormatOf(const Object& object)
    {
        if (object.Is(TYPEOF(Texture3D)))
            return static_cast<const Texture3D&>(object).GetTextureFormat();
        if (object.Is(TYPEOF(Texture2DArray)))
            return static_cast<const Texture2DArray&>(object).GetTextureFormat();
        return -1;
    }

    bool TexturesLayerIsOneChannelFormat(int format)
    {
        return format == kTexFormatAlpha8 || format == kTexFormatAlpha16 || format == kTexFormatRHalf || format == kTexFormatRFloat ||
               format == kTexFormatR8;
    }

    template<class T>
    T* NewBuiltinTextureStack()
    {
        T* texture = CreateObjectOfType<T>();
        if (texture == nullptr)
            return nullptr;
        texture->Reset();
        texture->AwakeAfterLoad(AwakeFromLoadMode(4));
        texture->SetHideFlags(61);
        return texture;
    }

    Texture* MakeBuiltinVolumeTexture(const char* name, int width, int height, int depth, int format, const uint8_t* pixels, bool pointFilter)
    {
        Texture3D* texture = NewBuiltinTextureStack<Texture3D>();
        if (texture == nullptr)
            return nullptr;
        if (!texture->InitTexture(width, height, depth, format, false))
        {
            DeleteEngineObject(texture);
            return nullptr;
        }
        if (pixels != nullptr)
            memcpy(texture->GetData(), pixels, size_t(texture->GetDataSize()));
        texture->SetStoredColorSpaceNoDirtyNoApply(TexturesLayerIsOneChannelFormat(format) ? 0 : 1);
        texture->SetName(name);
        if (pointFilter)
        {
            texture->GetSettingsForWrite().m_FilterMode = 0;
            texture->GetSettingsForWrite().m_Aniso = 0;
        }
        texture->Apply(false, false);
        return texture;
    }

    // Only single layers are made here; a built-in cube array (dimension 6) needs the cube array class.
    Texture* MakeBuiltinArrayTexture(const char* name, int dimension, const uint8_t colour[4])
    {
        if (dimension != 5)
            return nullptr;
        Texture2DArray* texture = NewBuiltinTextureStack<Texture2DArray>();
        if (texture == nullptr)
            return nullptr;
        if (!texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
        {
            DeleteEngineObject(texture);
            return nullptr;
        }
        memcpy(texture->GetData(), colour, 4);
        texture->SetStoredColorSpaceNoDirtyNoApply(1);
        texture->SetName(name);
        texture->Apply(false, false);
        return texture;
    }

    bool TexturesLayerUploadFence(Object* object, const std::atomic<uint64_t>** fence, uint64_t* value)
    {
        const AsyncUploadFence upload = AsyncUploadManager::GetTextureUploadFence(object);
        if (upload.command == nullptr)
            return false;
        *fence = &upload.command->version;
        *value = upload.version;
        return true;
    }

    void StartTexturesLayer()
    {
        CreateRenderBufferManager();
        CreateAsyncUploadManager();
    }

    void CleanupTexturesLayer()
    {
        DestroyAsyncUploadManager();
        Texture::ResetGlobalTextureSettings();
    }
}

namespace
{
    void HoldSharedTextureData(SharedTextureData* data, bool hold)
    {
        if (hold)
            data->AddRef();
        else
            data->Release();
    }
}

void InstallTexturesLayer()
{
    GfxDeviceServices gfx = GetGfxDeviceServices();
    if (gfx.runTextureService != &RunTextureService)
        s_PreviousTextureService = gfx.runTextureService;
    gfx.runTextureService = &RunTextureService;
    gfx.convertImages = &ConvertImages;
    gfx.getDefaultTextureID = &GetBuiltinDefaultTextureID;
    gfx.asyncUploadProcess = &ProcessAsyncUploads;
    gfx.asyncUploadSync = &SyncAsyncUpload;
    gfx.holdSharedTextureData = &HoldSharedTextureData;
    InstallGfxDeviceServices(gfx);

    LoadingServices loading = GetLoadingServices();
    loading.runAsyncUploadStep = &RunAsyncUploadStep;
    loading.getUploadFence = &TexturesLayerUploadFence;
    InstallLoadingServices(loading);

    SettingsServices settings = GetSettingsServices();
    settings.setAnisoLimit = &SetAnisoLimit;
    settings.setMasterTextureLimit = &SetMasterTextureLimit;
    InstallSettingsServices(settings);

    TextureServices textures = GetTextureServices();
    textures.getRenderTextureFormat = &RenderTextureFormatOf;
    textures.decrunch = &DecrunchTextureData;
    textures.getStoredTextureFormat = &StoredArrayOrVolumeFormatOf;
    textures.makeBuiltinCubemap = &MakeBuiltinCubemap;
    textures.makeBuiltinVolumeTexture = &MakeBuiltinVolumeTexture;
    textures.makeBuiltinArrayTexture = &MakeBuiltinArrayTexture;
    InstallTextureServices(textures);

    PlayerLoopServices loop = GetPlayerLoopServices();
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::CleanupRenderBuffers, "VeltoTextures", &CollectTemporaryRenderTextures);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::AsyncUploadTimeSliced, "VeltoTextures", &RunAsyncUploadStep);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_TexturesLayer({"VeltoTextures", &InstallTexturesLayer, &StartTexturesLayer, &CleanupTexturesLayer});
}
