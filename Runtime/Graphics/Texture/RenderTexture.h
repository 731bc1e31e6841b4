#pragma once
// RenderTexture: a texture the GPU renders into. It keeps a description (size, samples, formats,
// dimension, option bits) and, once created, the device's colour, resolve and depth surfaces. Every
// render texture is on one process-wide list; the surface map finds the texture that owns a surface.
#include <cstdint>

#include "Runtime/Graphics/Texture/Texture.h"

struct RenderSurfaceBase;
struct RenderTargetSetup;

// The flags of SetActive and SetRenderTargetSurfaces.
enum RenderTargetFlags : uint32_t
{
    kTargetKeepViewport = 0x01,
    kTargetResolveStaying = 0x02,   // resolve anti-aliased textures even when they stay bound
    kTargetColorNotNeeded = 0x04,   // the colour's old contents are not loaded
    kTargetDepthNotNeeded = 0x08,   // the depth's old contents are not loaded
    kTargetDevicePassThrough = 0x10,
    kTargetNoResolve = 0x20,        // the previous targets are not resolved
};

// Copies the active target's rectangle into the surface and counts the grab.
void GrabIntoSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height);

// The twelve description fields, in the order of the texture's own fields.
struct RenderTextureDescriptor
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t samples = 1;
    int32_t volumeDepth = 1;
    int32_t bindMS = 0;
    int32_t colorFormat = 0;
    int32_t depthFormat = 2;
    int32_t dimension = 2;
    int32_t depthCompareMode = 2;
    int32_t stereoUsage = 0;
    uint32_t flags = 0x82;
    int32_t memorylessMode = 0;
};

enum RenderTextureFlags : uint32_t
{
    kRTMipMap = 0x0001,
    kRTGenerateMips = 0x0002,
    kRTSRGB = 0x0004,
    kRTNoAniso = 0x0008,
    kRTRandomWrite = 0x0010,
    kRTCreatedFromPool = 0x0020,
    kRTDepthOption = 0x0040,
    kRTAllowFlip = 0x0080,
    kRTNoResolve = 0x0100,
    kRTSampleableDepthMSAA = 0x0200,
    kRTDynamicScale = 0x0400,
    kRTForceDepthTexture = 0x1000,
};

class RenderTexture : public Texture
{
public:
    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~RenderTexture() override;

    const TypeRecord* GetType() const override { return TYPEOF(RenderTexture); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(RenderTexture); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    size_t GetAdditionalMemorySize() const override;

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void ApplySettings() override;
    int GetDepthCompareMode() const override { return m_DepthCompareMode; }
    bool IsDepthLikeFormat() const override { return m_ColorFormat == 1 || m_ColorFormat == 3; }
    bool IsMemoryless() const override;
    bool IsBoundMultisampled() const override { return m_BindMS != 0; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDataDepth() const override;
    int GetDimension() const override { return m_Dimension; }
    int GetRenderTextureUsageMode() const override { return m_StereoUsage; }
    void UnloadFromDevice(bool) override {}
    void UploadToDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }
    virtual bool IsDepthBoundMultisampled() const { return m_DepthBoundMultisampled; }

    // Makes the surfaces (true at once when they exist). Every failure logs one message and leaves
    // no surface.
    [[nodiscard]] bool Create();
    // The texture once it has surfaces after trying to create them; null otherwise or for null.
    static RenderTexture* EnsureCreated(RenderTexture* texture);
    // Releases the surfaces; warns and binds the back buffer first when they are still bound.
    void Release();
    // The release without checks.
    void DestroySurfaces();
    // Binds the back buffer and releases every render texture (their descriptions stay).
    static void ReleaseAll();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    void SetWidth(int width);
    void SetHeight(int height);
    void SetAntiAliasing(int samples);
    void SetVolumeDepth(int depth);
    void SetBindTextureMS(bool bind);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetDimension(int dimension);
    void SetMipMap(bool mipMap);
    void SetAutoGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetUseDynamicScale(bool dynamic);
    void SetRenderTextureDesc(const RenderTextureDescriptor& desc);
    void SetDepthCompareMode(int mode);
    RenderTextureDescriptor GetRenderTextureDesc() const;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    bool GetMipMap() const { return (m_Flags & kRTMipMap) != 0; }
    bool GetSRGBReadWrite() const;
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    bool IsDepthTexture() const { return m_DepthIsTexture; }

    // Binds the texture (created first when needed) as the render target, or the back buffer for
    // null or a texture that cannot be made. The mip level counts only when the texture has mips
    // and is clamped to its last level. Flags: the kTarget* bits.
    static bool SetActive(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags);
    // Binds explicit surfaces (null colour or depth: the back buffer's); textures names the render
    // texture behind each colour surface (entries may be null). The surfaces' one-shot load and
    // store actions go into the binding and are reset unless the surface keeps them. Anti-aliased
    // textures that stop being targets are resolved; the viewport follows the new target (the
    // rendering camera's pixel rectangle or the screen for the back buffer) and the projection is
    // inverted for textures that render upside down on the device.
    static bool SetRenderTargetSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* const* textures, int mipLevel,
                                        int cubeFace, int depthSlice, uint32_t flags);
    // The render texture whose colour (else depth) surface is bound at the index; null for the back buffer.
    static RenderTexture* GetActive(int index);

    // Resolves the anti-aliased colour surface into the single-sample one (when there is one).
    void ResolveAntiAliasedSurface();
    // Builds the mip chain of the colour surface; logs why not when it has none, no mips or
    // generates them by itself.
    void GenerateMips();
    // The old contents of the surfaces are not needed any more (when created).
    void DiscardContents();
    void DiscardContentsSelected(bool color, bool depth);
    // For null: the back buffer's surfaces.
    static void DiscardSurfaceContents(RenderTexture* texture, bool color, bool depth);
    // On a device whose render textures come out upside down, the vertical texel size becomes
    // positive or negative; elsewhere nothing changes.
    void SetVerticalTexelSizeSign(bool positive);
    bool UsesFlippedProjection() const;
    // The size with the dynamic scale applied (when the texture scales and the device can).
    int GetScaledWidth() const;
    int GetScaledHeight() const;
    // A texel of the scaled size: what a shader sampling the (scaled) storage steps by.
    void GetTexelSize(float& x, float& y) const override;
    // Hands the load/store action to the device for the colour, resolve and depth surfaces.
    void SetSurfacesLoadStoreAction(int value);
    // Mask bits: 0x02 colour, 0x04 resolve, 0x08 depth (kind 0), 0x10 depth (kind 1).
    void SetSurfacesResolveOptions(int mask, int a, int b, int c, float value);

    // Copies the active render target's rectangle into this texture (created first when needed).
    // The rectangle is clamped to the texture; nothing is grabbed when less than a pixel is left.
    void GrabFromActiveTarget(int x, int y, int width, int height);
    // Clamps a grab rectangle in place: a negative x or y shrinks the width or height and becomes 0,
    // and the size is capped at the texture's. False when less than a pixel is left.
    [[nodiscard]] bool ClampGrabRect(int& x, int& y, int& width, int& height) const;

    // The surface map, made and dropped with the graphics device.
    static void InitializeSurfaceMap();
    static void CleanupSurfaceMap();
    static RenderTexture* FindRenderTextureBySurface(const RenderSurfaceBase* surface);
    // How many render textures are on the list of all render textures.
    static size_t CountRenderTextures();

    // Hands a ready setup to the device: resolves the targets it leaves, then the viewport and the
    // projection flip as SetRenderTargetSurfaces does.
    static bool SetRenderTargetsAndViewport(const RenderTargetSetup& setup, RenderTexture* const* textures, int textureCount, uint32_t flags);

private:
    void UpdateTexelSizeAndMipCount();
    void LinkIntoList();
    void UnlinkFromList();

    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    int32_t m_VolumeDepth = 1;
    int32_t m_BindMS = 0;
    int32_t m_ColorFormat = 0;
    int32_t m_DepthFormat = 2;
    int32_t m_Dimension = 2;
    int32_t m_DepthCompareMode = 2;
    int32_t m_StereoUsage = 0;
    uint32_t m_Flags = kRTGenerateMips | kRTAllowFlip;
    int32_t m_MemorylessMode = 0;
    TextureID m_SecondaryTexID;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolvedColorSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    uint64_t m_RegisteredMemorySize = 0;
    RenderTexture* m_ListNext = nullptr;
    RenderTexture* m_ListPrevious = nullptr;
    bool m_Linked = false;
    bool m_DepthBoundMultisampled = false;
    bool m_DepthIsTexture = false;
};

// Bytes of colour (a third more with mips) and depth for one sample.
uint64_t EstimateRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension, bool mipped);

// Registers the class with the engine's class registry.
void ProvideRenderTextureClassImplementation();
