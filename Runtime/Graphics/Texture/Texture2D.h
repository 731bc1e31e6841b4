#pragma once
// Texture2D: the ordinary image texture. One or more images of one size and format, each with an
// optional mip chain, kept in a shared pixel block while the texture is readable and uploaded to the
// device under its texture id. Sizes the device cannot take as they are go up as a scaled copy under
// the texture id and a padded copy under a second id.
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Color.h"

class Texture2D : public Texture
{
public:
    enum CreationFlags : uint32_t
    {
        kMipmapMask = 1u << 0,
        kDontFillMask = 1u << 2,
        kKeepDeviceTexturesMask = 1u << 3,
        kNativeTextureMask = 1u << 4,
        kUploadFlag8Mask = 1u << 5,
    };

    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;

    const TypeRecord* GetType() const override { return TYPEOF(Texture2D); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Texture2D); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void ApplySettings() override;
    TextureID GetTextureID() const override { return m_UsesScaledPair ? m_UnscaledTexID : m_TexID; }
    int GetDeviceWidth() const override { return m_GLWidth; }
    int GetDeviceHeight() const override { return m_GLHeight; }
    void GetTexelSize(float& x, float& y) const override;
    bool IsNonPowerOfTwoAllowed() const override;
    bool HasUploadableData() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return m_TextureDimension; }
    // The plain texture's part of a streamed upload: the whole chain from the file, or device-size
    // images made from it where the device cannot take the data's size.
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int ignored) override;
    bool UploadFromStreamData() override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromDevice(bool force) override;
    void UploadToDevice() override;
    bool ExtractImage(ImageReference& destination, int blitMode, bool useBestMip, int imageIndex) const override;

    virtual void UploadTexture(bool ignored = false);
    int GetTextureFormat() const { return m_TextureFormat; }
    [[nodiscard]] virtual bool InitTexture(int width, int height, int format, uint32_t flags, int imageCount = 1, int mipCount = -1,
                                           intptr_t nativeTexture = 0, int nativeDimension = 2);
    virtual void RebuildMipsAndUpload();
    virtual void UploadImageData() { UploadTexture(); }
    virtual void RebuildMipMap();

    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    int CountDataMipmaps() const;
    [[nodiscard]] bool GetWritableImageReference(ImageReference& out, int image, int mip);
    [[nodiscard]] bool ShareImageData(SharedTextureData* data);
    void ReleaseImageDataAndDeviceTextures();
    void DestroyDeviceTextures();
    void UnshareImageData();

    SharedTextureData* GetImageData() { return m_TexData; }
    const SharedTextureData* GetImageData() const { return m_TexData; }
    int GetImageCount() const { return m_ImageCount; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    bool IsUploaded() const { return m_Uploaded; }
    bool UsesScaledPair() const { return m_UsesScaledPair; }
    TextureID GetMainTextureID() const { return m_TexID; }
    TextureID GetUnscaledTextureID() const { return m_UnscaledTexID; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // The texture keeps its device copy only: global reloads leave it alone.
    void MarkMadeUnreadable() { m_MadeUnreadable = true; }
    // The format of the block, else the stored one (-1 read as 5).
    int GetEffectiveFormat() const;

    // Pixel access for scripts and engine services; none of them uploads (Apply does). Each failure is
    // logged with the texture as context; the readability messages once per texture.
    [[nodiscard]] bool CheckReadable() const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    void SetPixels(int x, int y, int width, int height, int64_t count, const ColorRGBAf* colors, int mip, int image);
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    [[nodiscard]] bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int image) const;
    [[nodiscard]] bool GetPixelsColor32(int x, int y, int width, int height, int mip, ColorRGBA32* out, int image) const;
    [[nodiscard]] bool GetPixels32(int mip, ColorRGBA32* buffer, int64_t bufferSize) const;
    void SetPixels32(int mip, const ColorRGBA32* colors, int64_t count);
    void ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destinationX, int destinationY, bool flip, bool recalculateMips);

    // The size of the device texture for a data size: rounded to whole blocks and, where the device
    // needs it, to a power of two.
    static int RoundToDeviceSize(int size, bool hasMips, int format);

private:
    // The pixels of a readable level and image for a rectangle read, with the level's size; null,
    // with the error logged, when the texture is not readable or the level or image does not exist.
    const uint8_t* PixelsOfLevelToRead(int mip, int image, int& width, int& height) const;
    void PrepareUploadImages(SharedTextureData*& a, SharedTextureData*& b);
    SharedTextureData* NewDeviceSizeImage(int format) const;
    MemLabelId BlockLabel() const;
    void UpdatePowerOfTwo();

protected:
    // The cube map keeps the same stored layout and replaces the upload and the mip rebuild.
    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TextureFormat = -1;
    int32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_GLWidth = 0;
    int32_t m_GLHeight = 0;
    uint32_t m_CreationFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_UsesScaledPair = false;
    bool m_IsReadable = true;
    bool m_MadeUnreadable = false;
    TextureID m_UnscaledTexID;
    mutable uint32_t m_ReadableMessagesShown = 0;  // bit per readability message already logged
};

// Hands the classes' factories to the object model; call before the engine classes are registered.
void ProvideTextureClassImplementations();
// Swaps the pixel bytes of a file written with the other byte order in place: 16-bit units for
// formats 2, 7 and 13, 32-bit units for format 6; other formats stay.
void SwapTexturePixelBytes(int32_t format, uint8_t* bytes, uint64_t size);
// The texture format a copy from the object reads, by its class: a 2D texture's (and a cubemap's)
// format; a render texture's created colour surface format, else its descriptor's (unset reads as
// 5); a volume or array texture's stored format; -1 for null and every other class.
int32_t GetTextureFormatForCopy(const Object* object);
