/*
 * Keeps the pixels of all images and mip levels in one byte array and computes where each level
 * starts. The factories place a block in labelled memory with a count of 1, and Release destroys
 * and frees it when the last reference goes. Level lookups on the block go through the const
 * GetLevelData, which checks ranges, while the free GetImageReference works on an unowned view and
 * checks only for null pixels. Nothing here locks the bytes or the layout; only the count is
 * atomic.
 */
#include "Runtime/Graphics/Texture/SharedTextureData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Memory/MemoryMacros.h"

SharedTextureData::SharedTextureData(MemLabelId label)
    : m_Label(label)
    , m_Bytes(label)
{
}

// 256 allocates without filling and 257 does both; a value such as 1 asks for a fill but allocates
// nothing, so the fill has no effect.
SharedTextureData::SharedTextureData(MemLabelId label, int32_t width, int32_t height, int32_t format, uint64_t imageSize,
                                     int32_t imageCount, int32_t mipCount, uint32_t allocationFlags)
    : SharedTextureData(label, width, height, format, imageSize, imageCount, mipCount, allocationFlags >= kSharedTextureAllocate,
                        (allocationFlags & 0xFFu) != 0)
{
}

SharedTextureData::SharedTextureData(MemLabelId label, int32_t width, int32_t height, int32_t format, uint64_t imageSize,
                                     int32_t imageCount, int32_t mipCount, bool allocate, bool fill)
    : m_Label(label)
    , m_Bytes(label)
    , m_Width(width)
    , m_Height(height)
    , m_Format(format)
    , m_ImageSize(imageSize)
    , m_ImageCount(imageCount)
    , m_MipCount(mipCount)
{
    if (allocate)
        AllocateBytes(fill);
}

// A single 4x4 image without mips at 4 bytes per pixel takes 64 + 4 = 68 bytes. Without fill the
// new bytes are indeterminate until the caller writes them.
void SharedTextureData::AllocateBytes(bool fill)
{
    const uint64_t spare = IsBlockCompressedTextureFormat(m_Format) ? 0 : uint64_t(GetBytesPerPixel(m_Format));
    m_Bytes.resize_uninitialized(size_t(m_ImageSize * uint64_t(m_ImageCount) + spare));
    if (fill && !m_Bytes.empty())
        memset(m_Bytes.data(), 0xCD, m_Bytes.size());
}

void SharedTextureData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last owner. The
    // acquire-release order makes other owners' earlier writes visible before destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~SharedTextureData();
        VELTO_FREE(m_Label, this);
    }
}

SharedTextureData* SharedTextureData::Clone() const
{
    // The constructor is told not to allocate because assign sizes the array itself, spare pixel
    // included. A source without bytes yields a copy with the same layout and no bytes.
    void* memory = VELTO_MALLOC(kMemTexture, sizeof(SharedTextureData));
    SharedTextureData* copy = new (memory) SharedTextureData(kMemTexture, m_Width, m_Height, m_Format, m_ImageSize, m_ImageCount,
                                                             m_MipCount, false, false);
    copy->m_Label = kMemTexture;
    if (!m_Bytes.empty())
        copy->m_Bytes.assign(m_Bytes.begin(), m_Bytes.end());
    return copy;
}

bool SharedTextureData::HasSameLayout(const SharedTextureData& o) const
{
    return m_Width == o.m_Width && m_Height == o.m_Height && m_Format == o.m_Format && m_ImageSize == o.m_ImageSize &&
           m_ImageCount == o.m_ImageCount && m_MipCount == o.m_MipCount;
}

uint64_t SharedTextureData::GetMipOffset(int32_t mip) const
{
    return CalculateMipChainSize(m_Width, m_Height, m_Format, mip);
}

// The view takes no reference, so it must not outlive the block or a later AllocateBytes, which
// can move the pixels.
SharedTextureDataView SharedTextureData::GetView()
{
    SharedTextureDataView view;
    view.pixels = GetData();
    view.imageSize = m_ImageSize;
    view.width = m_Width;
    view.height = m_Height;
    view.format = m_Format;
    return view;
}

ImageReference GetImageReference(const SharedTextureDataView& view, int32_t image, int32_t mip)
{
    // The shift can reach 0 on the short side: 8x2 at level 2 gives 2x0, clamped to 2x1.
    const int32_t w = std::max(view.width >> mip, 1), h = std::max(view.height >> mip, 1);
    uint8_t* pixels = view.pixels == nullptr ? nullptr
                                             : view.pixels + view.imageSize * uint64_t(image) +
                                                   CalculateMipChainSize(view.width, view.height, view.format, mip);
    return ImageReference(w, h, GetRowBytesFromWidthAndFormat(w, view.format), view.format, pixels);
}

const uint8_t* SharedTextureData::GetLevelData(int32_t image, int32_t mip) const
{
    if (m_Bytes.empty() || image < 0 || image >= m_ImageCount || mip < 0 || mip >= m_MipCount)
        return nullptr;
    const uint64_t start = m_ImageSize * uint64_t(image) + GetMipOffset(mip);
    // The next level's offset is this level's end, so the check covers the whole level, and end <
    // start catches a wrapped sum.
    const uint64_t end = m_ImageSize * uint64_t(image) + GetMipOffset(mip + 1);
    if (end < start || end > uint64_t(m_Bytes.size()))
        return nullptr;
    return m_Bytes.data() + start;
}

uint8_t* SharedTextureData::GetLevelData(int32_t image, int32_t mip)
{
    // The const cast selects the const overload; without it this method would call itself.
    return const_cast<uint8_t*>(static_cast<const SharedTextureData&>(*this).GetLevelData(image, mip));
}

// On the early false returns, out is left untouched.
bool SharedTextureData::GetImageReference(ImageReference& out, int32_t image, int32_t mip)
{
    if (IsBlockCompressedTextureFormat(m_Format))
        return false;
    uint8_t* pixels = GetLevelData(image, mip);
    if (pixels == nullptr)
        return false;
    const int32_t w = std::max(m_Width >> mip, 1), h = std::max(m_Height >> mip, 1);
    out = ImageReference(w, h, GetRowBytesFromWidthAndFormat(w, m_Format), m_Format, pixels);
    return out.HasPixels();
}

SharedTextureData* NewSharedTextureData(MemLabelId label, int32_t width, int32_t height, int32_t format, uint64_t imageSize,
                                        int32_t imageCount, int32_t mipCount, bool allocate, bool fill)
{
    // Release hands this memory to VELTO_FREE under the stored label, so allocation and
    // constructor must receive the same one.
    void* memory = VELTO_MALLOC(label, sizeof(SharedTextureData));
    return new (memory) SharedTextureData(label, width, height, format, imageSize, imageCount, mipCount, allocate, fill);
}

SharedTextureData* NewSharedTextureData(MemLabelId label, int32_t width, int32_t height, int32_t format, uint64_t imageSize,
                                        int32_t imageCount, int32_t mipCount, uint32_t allocationFlags)
{
    void* memory = VELTO_MALLOC(label, sizeof(SharedTextureData));
    return new (memory) SharedTextureData(label, width, height, format, imageSize, imageCount, mipCount, allocationFlags);
}
