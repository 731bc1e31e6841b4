#pragma once
// The reference-counted pixel block of a two-dimensional texture: all images one after the other,
// each holding its mip levels from the largest down. One block may be shared by several textures and
// by pending device uploads; writers make it private first (copy on write).
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class ImageReference;

// Allocation flags of a block: 256 and above size the bytes, a non-zero low byte fills them with 0xCD.
// Two-dimensional textures pass kSharedTextureAllocateAndFill.
enum : uint32_t
{
    kSharedTextureAllocate = 256,
    kSharedTextureAllocateAndFill = 257,
};

// The addressing of a block without owning it: the pixels, one image's bytes and the level-0 size.
struct SharedTextureDataView
{
    uint8_t* pixels = nullptr;
    uint64_t imageSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
};

class SharedTextureData
{
public:
    // An empty block (no bytes, all sizes 0, count 1): a temporary for decompression and pixel reads.
    explicit SharedTextureData(MemLabelId label);
    // The same as the boolean form with allocate = flags >= 256 and fill = (flags & 0xFF) != 0.
    SharedTextureData(MemLabelId label, int32_t width, int32_t height, int32_t format, uint64_t imageSize, int32_t imageCount,
                      int32_t mipCount, uint32_t allocationFlags);
    // allocate: the bytes are sized to imageCount x imageSize plus one pixel of the format (nothing
    // extra for block-compressed formats); fill: the bytes are set to 0xCD.
    SharedTextureData(MemLabelId label, int32_t width, int32_t height, int32_t format, uint64_t imageSize, int32_t imageCount,
                      int32_t mipCount, bool allocate, bool fill);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block when the count reaches 0.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // A private copy with count 1 (label "Texture").
    SharedTextureData* Clone() const;
    // Whether width, height, format, image size, image count and mip count all match.
    bool HasSameLayout(const SharedTextureData& other) const;

    MemLabelId GetLabel() const { return m_Label; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetFormat() const { return m_Format; }
    uint64_t GetImageSize() const { return m_ImageSize; }
    int32_t GetImageCount() const { return m_ImageCount; }
    int32_t GetMipCount() const { return m_MipCount; }
    uint8_t* GetData() { return m_Bytes.empty() ? nullptr : m_Bytes.data(); }
    const uint8_t* GetData() const { return m_Bytes.empty() ? nullptr : m_Bytes.data(); }
    // The bytes of all images (without the spare pixel).
    uint64_t GetDataSize() const { return m_Bytes.empty() ? 0 : m_ImageSize * uint64_t(m_ImageCount); }
    bool HasBytes() const { return !m_Bytes.empty(); }
    // Every allocated byte, the spare pixel included.
    size_t GetAllocatedSize() const { return m_Bytes.size(); }
    SharedTextureDataView GetView();
    void AllocateBytes(bool fill);

    // The view of image `image`, level `mip`; false for block-compressed formats, an empty byte array
    // or an image or level out of range.
    [[nodiscard]] bool GetImageReference(ImageReference& out, int32_t image, int32_t mip);
    // The byte offset of level `mip` inside one image.
    uint64_t GetMipOffset(int32_t mip) const;
    // The first byte of image `image`, level `mip`, or null unless the image and level are in range
    // and the whole level lies inside the allocated bytes.
    uint8_t* GetLevelData(int32_t image, int32_t mip);
    const uint8_t* GetLevelData(int32_t image, int32_t mip) const;
    // Whether the bytes hold at least one whole image: what an upload of one image reads.
    bool HoldsImages() const { return m_ImageCount >= 1 && uint64_t(m_Bytes.size()) >= m_ImageSize * uint64_t(m_ImageCount); }

private:
    ~SharedTextureData() = default;

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<uint8_t> m_Bytes;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Format = 0;
    uint64_t m_ImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_MipCount = 0;
};

// The view's image `image`, level `mip` (level sizes never below 1); no format check: the caller
// knows the format is addressable.
ImageReference GetImageReference(const SharedTextureDataView& view, int32_t image, int32_t mip);

// A new block with count 1, allocated under the label.
SharedTextureData* NewSharedTextureData(MemLabelId label, int32_t width, int32_t height, int32_t format, uint64_t imageSize,
                                        int32_t imageCount, int32_t mipCount, bool allocate, bool fill);
SharedTextureData* NewSharedTextureData(MemLabelId label, int32_t width, int32_t height, int32_t format, uint64_t imageSize,
                                        int32_t imageCount, int32_t mipCount, uint32_t allocationFlags);
