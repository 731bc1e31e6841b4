#pragma once
// Texture2DArray and Texture3D: a stack of equally sized slices in one plain byte buffer the texture
// owns (no shared block, no copy on write). The array keeps slice after slice, each with its mip
// chain; the volume keeps level after level, each level all its slices. Neither rescales: a size the
// device cannot take is refused at creation, and a refused creation leaves the old contents alone.
#include <cstdint>

#include "Runtime/Graphics/Texture/AsyncUploadCommand.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Color.h"

// What the array and the volume share: the slices' size and format, the owned byte buffer, and
// the device texture's life (upload, unload, reload, extraction of the first slice).
class StackedTexture : public Texture
{
public:
    StackedTexture(MemLabelId label, ObjectCreationMode mode);
    ~StackedTexture() override;

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDataDepth() const override { return m_Depth; }
    bool IsReadable() const override { return m_IsReadable; }
    bool HasUploadableData() const override { return m_Data != nullptr || IsPersistentAndAvailable(); }
    void UnloadFromDevice(bool force) override;
    void UploadToDevice() override;
    bool ExtractImage(ImageReference& destination, int blitMode, bool useBestMip, int imageIndex) const override;

    virtual void UploadTexture() = 0;
    virtual void RebuildMipMap() = 0;
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // Fills this texture's part of the upload command for streamed data (after the common part) and
    // marks the texture uploaded.
    void PrepareStreamedUpload(AsyncUploadCommand& command);
    // The streamed upload's class part: the preparation above, and one slice's bytes per element.
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int) override
    {
        PrepareStreamedUpload(command);
        command.elementSize = command.depth > 0 ? command.dataSize / uint64_t(command.depth) : command.dataSize;
    }

    int GetTextureFormat() const { return m_Format; }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    size_t GetAdditionalMemorySize() const override { return size_t(m_DataSize); }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

protected:
    void FreeData();
    // The bytes the streamed data holds when not crunched.
    virtual uint64_t StreamedImageBytes() const = 0;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    int32_t m_Format = 5;
    uint8_t* m_Data = nullptr;
    uint64_t m_DataSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_MadeUnreadable = false;
};

class Texture2DArray : public StackedTexture
{
public:
    Texture2DArray(MemLabelId label, ObjectCreationMode mode) : StackedTexture(label, mode) {}

    const TypeRecord* GetType() const override { return TYPEOF(Texture2DArray); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Texture2DArray); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetDimension() const override { return 5; }

    [[nodiscard]] bool InitTexture(int width, int height, int depth, int format, bool mipChain);
    void UploadTexture() override;
    void RebuildMipMap() override;

    uint64_t GetSliceSize() const { return m_SliceSize; }

private:
    uint64_t StreamedImageBytes() const override;
    uint64_t m_SliceSize = 0;
};

class Texture3D : public StackedTexture
{
public:
    Texture3D(MemLabelId label, ObjectCreationMode mode) : StackedTexture(label, mode) {}

    const TypeRecord* GetType() const override { return TYPEOF(Texture3D); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Texture3D); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetDimension() const override { return 3; }

    [[nodiscard]] bool InitTexture(int width, int height, int depth, int format, bool mipChain);
    void UploadTexture() override;
    void RebuildMipMap() override;
    // Writes the whole of a mip level: count colours of a (width >> mip) x (height >> mip) x
    // (depth >> mip) level. False, with the problem logged, when the level or count is wrong.
    [[nodiscard]] bool SetPixels(int64_t count, const ColorRGBAf* colors, int mip);

    // Bytes of every level of a volume of the size, format and level count.
    static uint64_t VolumeSize(int width, int height, int depth, int format, int mipCount);

private:
    uint64_t StreamedImageBytes() const override { return VolumeSize(m_Width, m_Height, m_Depth, m_Format, m_MipCount); }
};

// Registers the two classes with the object model.
void ProvideTextureArrayClassImplementations();
