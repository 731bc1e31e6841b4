#pragma once
// Texture: the abstract base of every texture kind. It owns what they share: the device texture id,
// the sampling settings and how they reach the device, the texel size and mip count renderers read,
// the fallback-format fields, the reference to streamed pixel data, and the map from texture ids
// back to textures. Three global knobs reach every texture: the master texture limit (top mip
// levels dropped at upload), the anisotropic limits and the anisotropic mode.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture/AsyncUploadCommand.h"
#include "Runtime/Graphics/Format/GLTextureSettings.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/StreamingInfo.h"

class GfxDevice;
class SharedTextureData;
class ImageReference;

// True for the block-compressed texture formats (DXT, BC, PVRTC, ETC, EAC, ASTC and the crunched ones).
bool IsBlockCompressedTextureFormat(int32_t format);
// True for the crunched formats 28, 29, 64 and 65.
bool IsCrunchedTextureFormat(int32_t format);

// One upload of two-dimensional pixel data through the shared upload step.
struct TextureUploadRequest
{
    TextureID textureID;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    int32_t format = 0;
    int32_t forcedFallbackFormat = 4;  // carried, not acted on
    uint32_t uploadFlags = 0;
    int32_t usageMode = 0;
    int32_t colorSpace = 0;
    int32_t masterTextureLimit = 0;
    GfxDevice* device = nullptr;
    bool paddedCopy = false;           // the image is a padded copy larger than the data
    bool downscaleFallback = false;    // carried, not acted on
};

class Texture : public NamedObject
{
public:
    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;

    const TypeRecord* GetType() const override { return TYPEOF(Texture); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Texture); }
    bool AnswersBaseQuery() const override { return true; }

    void CleanupBeforeDelete() override;
    // After every read of the stored data: a texture whose pixels lie in a resource file queues their
    // upload.
    void AfterReload() override;
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char* name) override;

    VELTO_DECLARE_OBJECT_TRANSFERS()
    // The shared fields: the name, "m_ForcedFallbackFormat", "m_DownscaleFallback", then alignment.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual void ApplySettings();
    virtual TextureID GetTextureID() const { return m_TexID; }
    virtual int GetDeviceWidth() const { return GetDataWidth(); }
    virtual int GetDeviceHeight() const { return GetDataHeight(); }
    virtual void GetTexelSize(float& x, float& y) const { x = m_TexelSizeX; y = m_TexelSizeY; }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int CountMipmaps() const { return m_MipCount; }
    virtual int GetDepthCompareMode() const { return 2; }
    virtual bool IsDepthLikeFormat() const { return false; }
    virtual bool IsNonPowerOfTwoAllowed() const { return false; }
    virtual bool HasUploadableData() const { return true; }
    virtual bool IsMemoryless() const { return false; }
    virtual bool IsBoundMultisampled() const { return false; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetDataDepth() const { return 1; }
    virtual int GetDimension() const = 0;
    virtual int GetRenderTextureUsageMode() const { return 0; }
    // The class's part of a streamed upload command, after the common part is filled.
    virtual void FillAsyncUploadCommand(AsyncUploadCommand&, int) {}
    virtual bool UploadFromStreamData();
    virtual bool IsReadable() const { return true; }
    virtual void UnloadFromDevice(bool force) = 0;
    virtual void UploadToDevice() = 0;
    virtual bool ExtractImage(ImageReference& destination, int blitMode, bool useBestMip, int imageIndex) const = 0;

    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    void SetWrapMode(int mode);
    void SetStoredColorSpace(int colorSpace);
    void SetStoredColorSpaceNoDirtyNoApply(int colorSpace) { m_ColorSpace = colorSpace; }
    void SetUsageMode(int mode);
    int GetStoredColorSpace() const { return m_ColorSpace; }
    int GetUsageMode() const { return m_LightmapFormat; }
    // The colour space handed to the device: the stored one while the project renders linear, else 0.
    int GetActiveTextureColorSpace() const;
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettingsForWrite() { return m_TextureSettings; }
    int GetForcedFallbackFormat() const { return m_ForcedFallbackFormat; }
    bool GetDownscaleFallback() const { return m_DownscaleFallback; }
    StreamingInfo& GetStreamData() { return m_StreamData; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    int GetContentVersion() const { return m_ContentVersion; }
    void IncrementContentVersion() { ++m_ContentVersion; }

    static Texture* FindTextureByTextureID(TextureID id);
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetMasterTextureLimit();
    static void SetAnisotropicMode(int mode, bool force);
    static int GetAnisotropicMode();
    static void SetAnisoLimits(int minimum, int maximum);
    static void GetAnisoLimits(int& minimum, int& maximum);
    static void SetForcedAnisoRange(int minimum, int maximum);
    static void ReloadAllTextures(bool unload, bool upload, bool unloadForce);
    // Back to the start-up values (limit 0, limits 1 and 16, mode 1, forced range 9 to 16).
    static void ResetGlobalTextureSettings();

    // Queues the asynchronous upload of the streamed data (the common part of the command, then the
    // class's part); false without a streamed-data path or an upload manager. A still pending earlier
    // upload of this texture is cancelled.
    bool QueueStreamedUpload(uint32_t uploadFlags, int argument);
    // The upload queued last; done once its command's version moved on.
    AsyncUploadFence GetUploadFence() const { return m_UploadFence; }

    bool IsPersistentAndAvailable() const;
    [[nodiscard]] bool ReloadFromDiskKeepingSettings(const SharedTextureData* data, bool readable);

    static void ApplySamplerSettings(const GLTextureSettings& settings, GfxDevice& device, TextureID id, int dimension, bool hasMips,
                                     int colorSpace, int depthCompareMode, bool isNonPowerOfTwo);
    static void RestrictFilterForTextureFormat(GLTextureSettings& settings, int textureFormat);
    static void RestrictFilterForRenderTextureFormat(GLTextureSettings& settings, int renderTextureFormat);
    static void ClampSettings(GLTextureSettings& settings) { settings.ClampValues(); }
    [[nodiscard]] static bool UploadTexture2DData(TextureUploadRequest request);

protected:
    // Enters the id into the texture-id map (an existing entry for the id stays).
    void RegisterTextureID(TextureID id);
    static void UnregisterTextureID(TextureID id);
    // A new id from the real device (0 without one).
    static TextureID NewTextureID();
    static void FreeTextureID(TextureID id);

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    SharedTextureData* m_TexData = nullptr;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    int32_t m_ContentVersion = 0;
    AsyncUploadFence m_UploadFence;
};
