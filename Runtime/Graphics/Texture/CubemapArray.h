#pragma once
// CubemapArray: several cube maps of one size and format, uploaded to the device as one cube-array
// texture. It keeps its own pixel buffer (every face of every cube, back to back, each face with its
// mip levels largest first), can be created empty against the device's limits, given mips, uploaded
// and released, and read from and written to its stored form. The class is not in the type registry;
// objects come from CubemapArray::Produce.
#include <cstdint>

#include "Runtime/Graphics/Texture/AsyncUploadCommand.h"
#include "Runtime/Graphics/Texture/Texture.h"

class CubemapArray : public Texture
{
public:
    CubemapArray(MemLabelId label, ObjectCreationMode mode);
    ~CubemapArray() override;

    // A new object under the label: a new instance id, reset and awoken with the mode.
    static CubemapArray* Produce(MemLabelId label, AwakeFromLoadMode mode);

    const TypeRecord* GetType() const override;
    static const TypeRecord* GetClassTypeRecord();

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    size_t GetAdditionalMemorySize() const override { return m_DataSize; }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Width; }
    int GetDataDepth() const override { return m_CubemapCount * 6; }
    int GetDimension() const override { return 6; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromDevice(bool) override { ReleaseDeviceTexture(); }
    void UploadToDevice() override;
    bool ExtractImage(ImageReference& destination, int blitMode, bool useBestMip, int imageIndex) const override;
    // True while the pixels are in memory or the persistent manager can load them again.
    bool CanReloadData() const;

    // Makes an empty array of count cubes of width x width faces (the height is only checked), every
    // byte 0xFF. False, with the reason logged and the texture unchanged, when the device or the
    // arguments do not allow it.
    [[nodiscard]] bool Create(int width, int height, int cubemapCount, int format, bool mipmaps);
    void Apply(bool rebuildMipmaps);
    void RebuildMipmaps();
    void UploadTexture();
    void ReleaseDeviceTexture();

    // Fills the cube-array part of the upload command for streamed data (the common part, its mip
    // count among it, filled first), and marks the texture uploaded.
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int ignored) override;

    int GetCubemapCount() const { return m_CubemapCount; }
    int GetFormat() const { return m_Format; }
    uint8_t* GetPixelData() { return m_Data; }
    const uint8_t* GetPixelData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint32_t GetFaceSize() const { return m_FaceSize; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

private:
    void FreePixelData();

    int32_t m_Width = 0;
    int32_t m_CubemapCount = 0;
    int32_t m_Format = 5;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    uint32_t m_FaceSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
};

// The built-in cube array: one cube of 1 x 1 faces in RGBA32, every texel the colour, hidden, sRGB
// data, named. Null when the device has no cube arrays.
CubemapArray* MakeBuiltinCubemapArray(const char* name, const uint8_t colour[4]);
