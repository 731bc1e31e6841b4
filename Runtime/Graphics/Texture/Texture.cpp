/*
 * Holds what concrete textures share: a device id, sampling settings, a streamed-upload fence and
 * a few process-wide quality values. A texture takes its id in the constructor, is entered in the
 * static id map when it is uploaded, and gives both up in CleanupBeforeDelete. The setters store a
 * value and call the virtual ApplySettings, which ends in ApplySamplerSettings, where device
 * capabilities and the global anisotropy limits are combined with the stored settings. Pixels
 * reach the device either directly through UploadTexture2DData or from a resource file through
 * QueueStreamedUpload, whose fence UploadFromStreamData later waits on. The global values are read
 * when settings are applied or pixels uploaded, so existing textures must be reapplied or reloaded
 * to follow a change.
 */
#include "Runtime/Graphics/Texture/Texture.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
    // The map is built on first use, so it does not depend on the order in which statics are
    // initialised. It holds plain pointers and owns nothing, so an entry has to go before its
    // texture does.
    std::map<uint32_t, Texture*>& TextureIDMap()
    {
        static std::map<uint32_t, Texture*> s_Map;
        return s_Map;
    }

    int s_MasterTextureLimit = 0;
    // These two are the limits in force. SetAnisotropicMode rewrites them, so values given
    // directly to SetAnisoLimits last until the next mode change.
    int s_UserMinAniso = 1;
    int s_UserMaxAniso = 16;
    int s_AnisoMode = 1;
    int s_ForcedMinAniso = 9;
    int s_ForcedMaxAniso = 16;

    // v & (v - 1) clears the lowest set bit: 8 & 7 is 0, while 12 & 11 is 8. Zero and negative
    // sizes are turned down first.
    bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

    // Callers cast each result to Texture without a check, which relies on the type filter in this
    // call.
    void CollectTextures(std::vector<Object*>& out) { Object::CollectObjectsOfType(TYPEOF(Texture), out, true); }

    void RefreshSprites()
    {
        // The hook is optional; where none is set, a reload simply skips this step.
        if (GetTextureServices().refreshSprites != nullptr)
            GetTextureServices().refreshSprites();
    }
}

// Zero bytes per pixel is what marks a block format here. The validity test comes first so that a
// number which is no format at all is not taken for a compressed one.
bool IsBlockCompressedTextureFormat(int32_t format) { return IsValidTextureFormat(format) && GetUncompressedBytesPerPixel(format) == 0; }
bool IsCrunchedTextureFormat(int32_t format) { return format == 28 || format == 29 || format == 64 || format == 65; }

Texture::Texture(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_StreamData()
{
    m_TexID = NewTextureID();
}

Texture::~Texture() {}

TextureID Texture::NewTextureID()
{
    // Ids are taken from the real device, whatever front device is in use, and FreeTextureID gives
    // them back to the same one.
    GfxDevice* device = GetRealGfxDevicePointer();
    return device != nullptr ? device->CreateTextureID() : TextureID();
}

void Texture::FreeTextureID(TextureID id)
{
    GfxDevice* device = GetRealGfxDevicePointer();
    // Id 0 stands for no id, so an object that never got one, or has already cleared it, frees
    // nothing.
    if (device != nullptr && id.id != 0)
        device->FreeTextureID(id);
}

void Texture::RegisterTextureID(TextureID id)
{
    // Uploads repeat this call; for an id that is already entered by the same texture the map
    // stays as it was.
    if (id.id != 0)
        TextureIDMap().emplace(id.id, this);
}

void Texture::UnregisterTextureID(TextureID id)
{
    // The entry is erased by id alone, without a look at which texture it names. It must therefore
    // happen before the id is freed and can be given to another texture.
    if (id.id != 0)
        TextureIDMap().erase(id.id);
}

Texture* Texture::FindTextureByTextureID(TextureID id)
{
    // No test for 0 is needed: RegisterTextureID does not store it, so the lookup ends in nullptr.
    auto it = TextureIDMap().find(id.id);
    return it != TextureIDMap().end() ? it->second : nullptr;
}

// The steps need m_TexID, so it is cleared near the end. Derived classes do their own device
// clean-up first and call this last, as Texture2D does.
void Texture::CleanupBeforeDelete()
{
    // A pending streamed upload must not reach the id once it is freed (another texture may get it).
    AsyncUploadManager::CancelUpload(m_UploadFence.command, m_UploadFence.version);
    m_UploadFence = AsyncUploadFence();
    UnregisterTextureID(m_TexID);
    // No global shader property may keep a handle of a texture that is gone.
    if (m_TexID.id != 0 && GetTextureServices().clearGlobalTextureReferences != nullptr)
        GetTextureServices().clearGlobalTextureReferences(m_TexID.id);
    // The id is given back after the map and the global shader properties have let go of it,
    // because from here on a new texture may receive the same number.
    FreeTextureID(m_TexID);
    m_TexID = TextureID();
    NamedObject::CleanupBeforeDelete();
}

void Texture::CheckConsistency()
{
    NamedObject::CheckConsistency();
    // Settings read from a file or changed through GetSettingsForWrite bypass the setters, so
    // their ranges are enforced here.
    m_TextureSettings.ClampValues();
}

void Texture::Reset()
{
    // The sampling settings are not reset here; Texture2D::Reset restores them itself after
    // calling this.
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    // The comparison needs the old name, so the device is told before NamedObject::SetName
    // replaces it. The name must not be null, since strcmp reads it.
    if (m_TexID.id != 0 && strcmp(name, GetName()) != 0)
    {
        if (GfxDevice* device = GetFrontGfxDevicePointer())
            device->SetTextureName(m_TexID, name);
    }
    NamedObject::SetName(name);
}

int Texture::GetActiveTextureColorSpace() const { return GetActiveColorSpace() == 1 ? m_ColorSpace : 0; }

void Texture::ApplySettings()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return;
    // The device size counts here, which a derived class may answer differently from the data
    // size. Both sides must be powers of two, so 256x100 is npot.
    const bool npot = !(IsPowerOfTwo(GetDeviceWidth()) && IsPowerOfTwo(GetDeviceHeight()));
    ApplySamplerSettings(m_TextureSettings, *device, GetTextureID(), GetDimension(), HasMipMap(), GetActiveTextureColorSpace(),
                         GetDepthCompareMode(), npot);
}

// An unchanged value returns early and costs no device call. The same holds for the setters below,
// so a value already written through GetSettingsForWrite is not sent by calling its setter;
// ApplySettings must be called instead.
void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    GLTextureSettings& s = m_TextureSettings;
    // All three axes must already match to skip the work; if one differs, all three are
    // overwritten.
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    // The sampler parameters carry the new value at once, but the graphics format is chosen from
    // it in UploadTexture2DData, so that part follows at the next upload.
    m_ColorSpace = colorSpace;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_LightmapFormat == mode)
        return;
    // ApplySamplerSettings takes no usage mode. Uploads pass it on as usageMode, and in Texture2D
    // the value 6 also selects the padded-only image.
    m_LightmapFormat = mode;
    ApplySettings();
}

// Turns the stored settings into parameters the device can honour. The settings are const and
// fallbacks go into params, so what the user chose is kept. Being static, it can serve both device
// ids of a Texture2D.
void Texture::ApplySamplerSettings(const GLTextureSettings& settings, GfxDevice& device, TextureID id, int dimension, bool hasMips,
                                   int colorSpace, int depthCompareMode, bool isNonPowerOfTwo)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxTextureSamplingParams params;
    params.dimension = dimension;
    // Settings may arrive here without having passed ClampValues, so the wrap modes are bounded
    // again.
    params.wrapU = std::clamp(settings.m_WrapU, 0, 3);
    params.wrapV = std::clamp(settings.m_WrapV, 0, 3);
    params.wrapW = std::clamp(settings.m_WrapW, 0, 3);
    // Below npotSupport 2, a two-dimensional npot texture gets mode 1 on each axis, whatever was
    // set. This comes before the mirror-once test, so a replaced mode 3 causes no warning.
    if (isNonPowerOfTwo && dimension == 2 && caps.features.npotSupport < 2)
        params.wrapU = params.wrapV = params.wrapW = 1;
    if (!caps.features.hasMirrorOnceWrap && (params.wrapU == 3 || params.wrapV == 3 || params.wrapW == 3))
    {
        WarningString("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode instead, "
                      "check SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
        // Axes with another mode are left alone: 3, 0, 3 becomes 2, 0, 2.
        for (int* wrap : {&params.wrapU, &params.wrapV, &params.wrapW})
            if (*wrap == 3)
                *wrap = 2;
    }
    // Filter mode 2 works between mip levels, so without mips it drops to 1.
    params.filterMode = settings.m_FilterMode == 2 && !hasMips ? 1 : settings.m_FilterMode;
    // Level 0 or filter mode 0 opts out, and even a forced minimum does not raise it. With limits
    // 9 and 16, level 1 becomes 9, level 12 stays 12 and level 0 becomes 1.
    if (settings.m_Aniso == 0 || params.filterMode == 0)
        params.anisoLevel = 1;
    else if (settings.m_Aniso < s_UserMinAniso)
        params.anisoLevel = s_UserMinAniso;
    else
        params.anisoLevel = std::min(settings.m_Aniso, s_UserMaxAniso);
    params.mipBias = settings.m_MipBias;
    params.hasMips = hasMips;
    params.colorSpace = colorSpace;
    params.compareMode = depthCompareMode;
    device.SetTextureParams(id, params);
}

// Writes into the settings it is given, so a caller that wants to keep the stored filter passes a
// copy, as Texture2D::ApplySettings does.
void Texture::RestrictFilterForTextureFormat(GLTextureSettings& settings, int format)
{
    const GraphicsFeatureCaps& caps = GetGraphicsCaps().features;
    if (format >= 15 && format <= 17 && !caps.hasHalfFloatFiltering)
        settings.m_FilterMode = 0;
    if ((format == 6 || format == 18 || format == 19 || format == 20 || format == 23) && !caps.hasFloatFiltering)
        settings.m_FilterMode = 0;
}

// The numbers are render texture formats, a different numbering from the texture formats above, so
// the two functions cannot stand in for each other.
void Texture::RestrictFilterForRenderTextureFormat(GLTextureSettings& settings, int format)
{
    const GraphicsFeatureCaps& caps = GetGraphicsCaps().features;
    if ((format == 2 || format == 13 || format == 15) && !caps.hasHalfFloatFiltering)
        settings.m_FilterMode = 0;
    if ((format == 11 || format == 12 || format == 14) && !caps.hasFloatFiltering)
        settings.m_FilterMode = 0;
    if (format == 1 && !caps.hasNativeDepthTexture)
        settings.m_FilterMode = 0;
}

// The forced range is read here and nowhere else. After SetForcedAnisoRange, setting the same mode
// again changes nothing unless force is true.
void Texture::SetAnisotropicMode(int mode, bool force)
{
    if (mode == s_AnisoMode && !force)
        return;
    s_AnisoMode = mode;
    if (mode == 0)
        SetAnisoLimits(1, 1);
    else if (mode == 2)
        SetAnisoLimits(s_ForcedMinAniso, s_ForcedMaxAniso);
    else
        SetAnisoLimits(1, s_ForcedMaxAniso);
    std::vector<Object*> textures;
    CollectTextures(textures);
    // The limits are baked into each texture's sampler parameters, so the collected textures have
    // to send theirs again.
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

int Texture::GetAnisotropicMode() { return s_AnisoMode; }

void Texture::SetAnisoLimits(int minimum, int maximum)
{
    s_UserMinAniso = minimum;
    s_UserMaxAniso = maximum;
    if (minimum <= 0)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void Texture::GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = s_UserMinAniso;
    maximum = s_UserMaxAniso;
}

void Texture::SetForcedAnisoRange(int minimum, int maximum)
{
    s_ForcedMinAniso = minimum;
    s_ForcedMaxAniso = maximum;
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == s_MasterTextureLimit)
        return;
    // Levels are dropped during upload, so without a reload the new limit reaches a texture at its
    // next upload.
    s_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    std::vector<Object*> textures;
    CollectTextures(textures);
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        // A texture that cannot supply its pixels again is left as it is; unloading it would lose
        // its device copy.
        if (!texture->HasUploadableData())
            continue;
        texture->UnloadFromDevice(false);
        texture->UploadToDevice();
    }
    RefreshSprites();
}

int Texture::GetMasterTextureLimit() { return s_MasterTextureLimit; }

// Unload and upload are separate switches, so device copies can be dropped in one call and
// restored in a later one. Nothing is filtered here; UnloadFromDevice and UploadToDevice decide
// for themselves whether to act.
void Texture::ReloadAllTextures(bool unload, bool upload, bool unloadForce)
{
    std::vector<Object*> textures;
    CollectTextures(textures);
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        if (unload)
            texture->UnloadFromDevice(unloadForce);
        if (upload)
            texture->UploadToDevice();
    }
    RefreshSprites();
}

// Changes the static values alone; textures keep the parameters the device was last given.
void Texture::ResetGlobalTextureSettings()
{
    s_MasterTextureLimit = 0;
    s_UserMinAniso = 1;
    s_UserMaxAniso = 16;
    s_AnisoMode = 1;
    s_ForcedMinAniso = 9;
    s_ForcedMaxAniso = 16;
}

bool Texture::IsPersistentAndAvailable() const
{
    PersistentManager* persistent = GetPersistentManager();
    return IsPersistent() && persistent != nullptr && persistent->IsObjectAvailable(GetInstanceID());
}

bool Texture::ReloadFromDiskKeepingSettings(const SharedTextureData* data, bool readable)
{
    // False tells the caller to upload the pixels it holds. True means there were none in memory
    // and the reload path was taken, so the caller has nothing to send.
    if (data != nullptr || readable)
        return false;
    // Reading the object again replaces the settings with the stored ones, so run-time changes are
    // saved across it and then sent to the device.
    const GLTextureSettings saved = m_TextureSettings;
    PersistentManager* persistent = GetPersistentManager();
    if (IsPersistent() && persistent != nullptr)
        (void)persistent->ReloadFromDisk(*this);
    m_TextureSettings = saved;
    ApplySettings();
    return true;
}

void Texture::AfterReload()
{
    NamedObject::AfterReload();
    // If no upload manager exists, nothing is queued and m_UploadFence keeps its value; an empty
    // one makes UploadFromStreamData report the lack of data.
    if (!m_StreamData.path.empty())
        (void)QueueStreamedUpload(0, m_MipCount);
}

bool Texture::QueueStreamedUpload(uint32_t uploadFlags, int argument)
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (m_StreamData.path.empty() || manager == nullptr)
        return false;
    // The fence is the texture's handle on its earlier upload and is overwritten below, so that
    // upload is cancelled while it can still be named.
    AsyncUploadManager::CancelUpload(m_UploadFence.command, m_UploadFence.version);
    AsyncUploadCommand& command = *manager->AllocateCommand();
    command.textureID = m_TexID.id;
    command.name = GetName();
    command.forcedFallbackFormat = m_ForcedFallbackFormat;
    command.dataWidth = GetDataWidth();
    command.dataHeight = GetDataHeight();
    command.mipBias = m_TextureSettings.m_MipBias;
    command.uploadFlags = uploadFlags;
    // Bits 0 to 7 hold the mip count, 8 to 13 the aniso level, 14 to 17 the dimension, 18 to 21
    // the usage mode and 22 to 24 the filter mode. Each mask keeps a large value out of its
    // neighbour. Ten mips, aniso 4, dimension 2, usage 0 and filter 1 give 10 + 1024 + 32768 +
    // 4194304 = 4228106.
    command.packed = (uint32_t(CountMipmaps()) & 0xFFu) | ((uint32_t(m_TextureSettings.m_Aniso) & 0x3Fu) << 8) |
                     ((uint32_t(GetDimension()) & 0xFu) << 14) | ((uint32_t(m_LightmapFormat) & 0xFu) << 18) |
                     ((uint32_t(m_TextureSettings.m_FilterMode) & 0x7u) << 22);
    command.SetWrapModes(m_TextureSettings.m_WrapU, m_TextureSettings.m_WrapV, m_TextureSettings.m_WrapW);
    command.flags = uint8_t((GetActiveTextureColorSpace() & kAsyncUploadColorSpaceMask) | (m_DownscaleFallback ? kAsyncUploadDownscaleFallback : 0));
    command.texture = this;
    // The class may overwrite common fields, as Texture2D does with the dimension bits, so this
    // stays after them and before the command is queued.
    FillAsyncUploadCommand(command, argument);
    m_UploadFence = manager->QueueUploadCommand(&command);
    return true;
}

// True means the texture is a streamed one, not that its upload succeeded; callers take it as a
// sign not to upload from memory.
bool Texture::UploadFromStreamData()
{
    if (m_StreamData.path.empty())
        return false;
    RegisterTextureID(m_TexID);
    // Without a command in the fence there is no upload to wait for, so the lack of data is
    // reported.
    if (m_UploadFence.command == nullptr)
    {
        ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.", GetInstanceID());
        return true;
    }
    if (!AsyncUploadManager::IsUploadDone(m_UploadFence.command, m_UploadFence.version))
    {
        GfxDevice* device = GetFrontGfxDevicePointer();
        GfxDevice* real = GetRealGfxDevicePointer();
        if (device != nullptr && real != nullptr)
        {
            // The upload finishes here, on the real device, borrowed from a render worker.
            const bool borrowed = device != real;
            if (borrowed)
                device->AcquireThreadOwnership();
            real->AsyncUploadSync(m_TexID.id, m_UploadFence.command, m_UploadFence.version, GetAsyncUploadBufferSizeSetting());
            if (borrowed)
                device->ReleaseThreadOwnership();
        }
    }
    return true;
}

// The request is taken by value because skipping levels moves its pointer and shrinks its sizes,
// while Texture2D reuses its own request for a second upload. False is returned for crunched data
// that is absent or cannot be decoded; a missing device still gives true.
bool Texture::UploadTexture2DData(TextureUploadRequest request)
{
    // Once decoded, request.data points into this buffer, so it is freed after the device call and
    // not before.
    uint8_t* decoded = nullptr;
    if (IsCrunchedTextureFormat(request.format))
    {
        if (request.data == nullptr)
            return false;
        int32_t format = 0;
        uint64_t size = 0;
        const TextureServices& services = GetTextureServices();
        if (services.decrunch == nullptr || !services.decrunch(request.format, request.data, request.dataSize, &format, &decoded, &size))
        {
            ErrorStringFormat("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", request.width, request.height,
                              request.format, request.mipCount);
            return false;
        }
        // From here on the request describes the decoded pixels, so the level sizes below are
        // worked out from the new format.
        request.format = format;
        request.data = decoded;
        request.dataSize = size;
        request.uploadFlags &= ~1u;
    }

    const int maxSize = GetGraphicsCaps().maxTextureSize;
    int skipped = 0;
    auto skipLevel = [&]() {
        // The size must be taken before the sides are halved. A 256x64 level at 4 bytes a pixel
        // moves the data on by 65536 bytes and leaves 128x32. Sides stop at 1 and the remaining
        // size stops at 0.
        const uint64_t levelSize = CalculateImageSize(request.width, request.height, request.format);
        request.data += levelSize;
        request.dataSize = request.dataSize > levelSize ? request.dataSize - levelSize : 0;
        request.width = std::max(request.width / 2, 1);
        request.height = std::max(request.height / 2, 1);
        ++skipped;
    };
    const int requested = std::min(request.masterTextureLimit, request.mipCount - 1);
    int take = 0;
    // The largest drop is tried first and both sides must keep at least 8 texels. For 64x32 with 7
    // levels and a limit of 3, k = 3 leaves 8x4 and fails, and k = 2 leaves 16x8 and is taken.
    for (int k = requested; k >= 1; --k)
    {
        if ((request.width >> k) >= 8 && (request.height >> k) >= 8)
        {
            // A padded copy is larger than its real content, so it gives up one level fewer.
            take = request.paddedCopy ? k - 1 : k;
            break;
        }
    }
    take = std::max(0, std::min(request.mipCount - 1, take));
    while (skipped < take)
        skipLevel();
    // Further levels go until the image fits the device, but the last one is kept. With a maximum
    // of 4096, a 16384x1024 image loses two and starts at 4096x256.
    while (skipped < request.mipCount - 1 && (request.width > maxSize || request.height > maxSize))
        skipLevel();

    GfxDevice* device = request.device != nullptr ? request.device : GetFrontGfxDevicePointer();
    if (device == nullptr)
    {
        VELTO_FREE(kMemTempAlloc, decoded);
        return true;
    }
    // If even the last level is too large, a 1x1 image is uploaded instead, so the id still has a
    // texture behind it.
    if (request.width > maxSize || request.height > maxSize)
    {
        static const uint8_t kPlaceholder[4] = {0xFF, 0x80, 0x80, 0xFF};
        device->UploadTexture2D(request.textureID, 2, kPlaceholder, 4, 1, 1, (int)GetGraphicsFormat(kTexFormatARGB32, false), 1,
                                request.uploadFlags, request.usageMode);
    }
    else
    {
        uint32_t graphicsFormat = GetGraphicsFormat(request.format, request.colorSpace != 0);
        // 0 means there is no graphics format for the requested colour space, so the plain variant
        // is used.
        if (graphicsFormat == 0)
            graphicsFormat = GetGraphicsFormat(request.format, false);
        device->UploadTexture2D(request.textureID, 2, request.data, (int)request.dataSize, request.width, request.height,
                                (int)graphicsFormat, request.mipCount - skipped, request.uploadFlags, request.usageMode);
    }
    VELTO_FREE(kMemTempAlloc, decoded);
    return true;
}

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout. Texture2D::Transfer runs this before its own
    // fields, so a field added here moves everything after it.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
    transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
    transfer.Align();
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(Texture)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Texture)
