/*
 * Lends out temporary render textures and takes them back for reuse. GetTempBuffer turns its
 * arguments into a descriptor; GetTempBufferWithDesc settles the sRGB flag and size, then reuses a
 * matching free texture or makes a new one. An entry sits in m_InUse while its texture is lent and
 * moves to m_Free in ReleaseTempBuffer, keeping its descriptor. GarbageCollect advances the
 * counter that dates the free entries and deletes those that have waited too long. One shared
 * manager does this, and its getter returns null before creation and after destruction.
 */
#include "Runtime/Graphics/Texture/RenderBufferManager.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    RenderBufferManager* s_RenderBufferManager = nullptr;
    // Selects bits 2, 4, 6, 8, 10 and 11. A difference in another bit, such as bit 5, does not
    // keep a free texture from being reused.
    const uint32_t kComparedFlags = 0xD54;

    bool IsPowerOfTwoSide(int v) { return v > 0 && (v & (v - 1)) == 0; }

    bool DescriptorsMatch(const RenderTextureDescriptor& a, const RenderTextureDescriptor& b)
    {
        return a.width == b.width && a.height == b.height && a.samples == b.samples && a.volumeDepth == b.volumeDepth && a.bindMS == b.bindMS &&
               a.colorFormat == b.colorFormat && a.depthFormat == b.depthFormat && a.dimension == b.dimension && a.stereoUsage == b.stereoUsage &&
               a.memorylessMode == b.memorylessMode && (a.flags & kComparedFlags) == (b.flags & kComparedFlags);
    }

    // The pool stores ids, not pointers, and its callers skip an entry whose id no longer gives a
    // render texture.
    RenderTexture* ResolvePooledTexture(int32_t instanceID) { return dynamic_engine_cast<RenderTexture>(ResolveInstanceID(instanceID)); }
}

RenderBufferManager* GetRenderBufferManager() { return s_RenderBufferManager; }

void CreateRenderBufferManager()
{
    if (s_RenderBufferManager == nullptr)
        s_RenderBufferManager = new RenderBufferManager();
}

void DestroyRenderBufferManager()
{
    // Deleting the manager drops only its records; Cleanup has to run first if the pooled textures
    // are to go too.
    delete s_RenderBufferManager;
    s_RenderBufferManager = nullptr;
}

RenderBufferManager::~RenderBufferManager() = default;

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t requestFlags, int readWrite,
                                                  int antiAliasing, int memorylessMode)
{
    RenderTextureDescriptor desc;
    desc.width = width;
    desc.height = height;
    desc.samples = antiAliasing;
    desc.volumeDepth = 1;
    desc.bindMS = int32_t((requestFlags >> 11) & 1);
    desc.colorFormat = colorFormat;
    desc.depthFormat = depthFormat;
    // Bit 0 wins over bit 5: request flags 0x21 give dimension 4, 0x20 gives 5, and neither bit
    // gives 2.
    desc.dimension = (requestFlags & 1) != 0 ? 4 : (requestFlags & 0x20) != 0 ? 5 : 2;
    desc.depthCompareMode = 2;
    desc.stereoUsage = 0;
    desc.memorylessMode = memorylessMode;
    // Request bits move to other places in the descriptor: 4 to 4, 1 to 5, 2 to 6, 6 to 10 and 11
    // to 11. Request flags 0x42 thus give 0x4A2 before the sRGB flag is added.
    uint32_t flags = 0x82;
    flags |= ((requestFlags >> 4) & 1) << 4;
    flags |= ((requestFlags >> 1) & 1) << 5;
    flags |= ((requestFlags >> 2) & 1) << 6;
    flags |= ((requestFlags >> 6) & 1) << 10;
    flags |= ((requestFlags >> 11) & 1) << 11;
    if (readWrite != 1)
        flags |= kRTSRGB;
    desc.flags = flags;
    return GetTempBufferWithDesc(desc);
}

RenderTexture* RenderBufferManager::GetTempBufferWithDesc(RenderTextureDescriptor& desc)
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    const int hdr = device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : 2;
    // Used only for the sRGB decision. The descriptor keeps the 9 or 7 it came with, so such a
    // request does not match a free texture requested by the resolved format itself.
    int resolved = desc.colorFormat;
    if (resolved == 9)
        resolved = hdr;
    else if (resolved == 7)
        resolved = device != nullptr ? device->GetDefaultRenderTextureFormat() : 0;
    // The sRGB flag survives only in colour space 1 and with a format other than the HDR default.
    // It is settled before the search, so compared and stored descriptors hold the final flags.
    if (!((desc.flags & kRTSRGB) != 0 && GetActiveColorSpace() == 1 && resolved != hdr))
        desc.flags &= ~uint32_t(kRTSRGB);

    if (desc.width < 1 || desc.height < 1)
    {
        if (desc.dimension == 4)
            return nullptr;
        const TextureServices& services = GetTextureServices();
        int cameraWidth = 0, cameraHeight = 0;
        if (services.getCurrentCameraPixelSize == nullptr || !services.getCurrentCameraPixelSize(cameraWidth, cameraHeight))
            return nullptr;
        // A negative side divides the camera's size: -2 by -2 with a 1920x1080 camera gives
        // 960x540. A quotient of 0 is raised to 1 below. The result is written to the caller's
        // descriptor.
        desc.width = desc.width < 0 ? cameraWidth / -desc.width : cameraWidth;
        desc.height = desc.height < 0 ? cameraHeight / -desc.height : cameraHeight;
        desc.width = std::max(desc.width, 1);
        desc.height = std::max(desc.height, 1);
    }
    // Dimension 4 needs equal power-of-two sides: 256x256 passes, while 256x128 and 300x300 return
    // null.
    if (desc.dimension == 4 && (desc.width != desc.height || !IsPowerOfTwoSide(desc.width)))
        return nullptr;
    if (desc.samples < 1)
        return nullptr;

    RenderTexture* texture = nullptr;
    // Releases append to the list, so the match released longest ago is taken first.
    for (auto entry = m_Free.begin(); entry != m_Free.end(); ++entry)
    {
        RenderTexture* candidate = ResolvePooledTexture(entry->texture);
        if (candidate == nullptr || !DescriptorsMatch(entry->desc, desc))
            continue;
        texture = candidate;
        // Keeps the entry's own descriptor, not the request's, as the two may differ in fields
        // that are not compared. It must precede the erase, after which entry is invalid; the loop
        // breaks before using it again.
        m_InUse[entry->texture] = entry->desc;
        m_Free.erase(entry);
        // The previous borrower may have changed the sampler state, so a reused texture gets these
        // fixed values.
        GLTextureSettings& settings = texture->GetSettingsForWrite();
        settings.m_FilterMode = 1;
        settings.m_Aniso = 0;
        settings.m_MipBias = 0.0f;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
        texture->ApplySettings();
        // The flag follows the present request, not the earlier one. When it is set, the old
        // contents are discarded.
        const bool noSurfaces = (desc.flags & kRTCreatedFromPool) != 0;
        texture->SetFlags(noSurfaces ? (texture->GetFlags() | kRTCreatedFromPool) : (texture->GetFlags() & ~uint32_t(kRTCreatedFromPool)));
        if (noSurfaces && device != nullptr)
        {
            if (texture->GetColorSurface() != nullptr)
                device->DiscardContents(texture->GetColorSurface());
            if (texture->GetDepthSurface() != nullptr)
                device->DiscardContents(texture->GetDepthSurface());
        }
        break;
    }
    if (texture == nullptr)
    {
        ++m_NameCounter;
        texture = CreateObjectOfType<RenderTexture>();
        texture->Reset();
        texture->SetHideFlags(61);
        texture->SetName(Format("TempBuffer %d %ix%i", m_NameCounter, desc.width, desc.height).c_str());
        texture->SetRenderTextureDesc(desc);
        if ((desc.flags & kRTDynamicScale) != 0 && GetGraphicsCaps().hasDynamicResolution)
            texture->SetUseDynamicScale(true);
        texture->AwakeAfterLoad(AwakeFromLoadMode(4));
        // A new texture with this flag is handed out without a call to Create.
        if ((desc.flags & kRTCreatedFromPool) == 0)
            (void)texture->Create();
        m_InUse[texture->GetInstanceID()] = desc;
    }
    // From here on, new and reused textures are treated alike, which undoes a sign or resolve
    // option left by an earlier use.
    texture->SetVerticalTexelSizeSign(true);
    if (device != nullptr)
    {
        RenderSurfaceBase* surfaces[3] = {texture->GetColorSurface(), texture->GetResolvedColorSurface(), texture->GetDepthSurface()};
        for (RenderSurfaceBase* surface : surfaces)
            if (surface != nullptr)
                device->SetSurfaceResolveOptions(surface, 0, 1, 0);
    }
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    auto found = m_InUse.find(texture->GetInstanceID());
    // Also reached by a second release of the same texture, since the first took it out of
    // m_InUse; it is logged and the free list stays as it was.
    if (found == m_InUse.end())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", texture->GetInstanceID());
        return;
    }
    // Copies the id and descriptor before the erase destroys them, and stamps the entry with the
    // current count for GarbageCollect.
    m_Free.push_back({m_FrameCounter, found->first, found->second});
    m_InUse.erase(found);
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device != nullptr)
    {
        if (texture->GetColorSurface() != nullptr)
            device->SetColorSurfaceLoadStore(texture->GetColorSurface(), 0);
        if (texture->GetResolvedColorSurface() != nullptr)
            device->SetColorSurfaceLoadStore(texture->GetResolvedColorSurface(), 0);
        if (texture->GetDepthSurface() != nullptr)
            device->SetDepthSurfaceLoadStore(texture->GetDepthSurface(), 0);
    }
}

void RenderBufferManager::GarbageCollect(int maximumAge)
{
    ++m_FrameCounter;
    for (auto entry = m_Free.begin(); entry != m_Free.end();)
    {
        // With a maximum age of 3, a texture released at count 10 is kept at 13 and deleted at 14.
        // A negative age, from a counter below the stamp, counts as expired.
        const int32_t age = m_FrameCounter - entry->releaseFrame;
        if (age > maximumAge || age < 0)
        {
            if (RenderTexture* texture = ResolvePooledTexture(entry->texture))
                DeleteEngineObject(texture);
            // The entry goes even if its texture is already gone. erase returns the next entry, so
            // only the other branch steps forward.
            entry = m_Free.erase(entry);
        }
        else
            ++entry;
    }
}

void RenderBufferManager::Cleanup()
{
    for (const FreeEntry& entry : m_Free)
        if (RenderTexture* texture = ResolvePooledTexture(entry.texture))
            DeleteEngineObject(texture);
    // Textures still lent out are deleted too, so borrowers must not use their pointers after
    // this.
    for (const auto& used : m_InUse)
        if (RenderTexture* texture = ResolvePooledTexture(used.first))
            DeleteEngineObject(texture);
    m_Free.clear();
    m_InUse.clear();
}
